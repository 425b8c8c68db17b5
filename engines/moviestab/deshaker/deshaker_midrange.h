// Deshaker_MidRange (Deshaker type 2): a look-ahead mid-range smoother on homographies.
//
// Per frame the previous correction is carried through the corrected frame's motion, then three
// quantities of it are filtered separately by Deshaker_MidRange_Filter: the roll, and the horizontal and
// vertical translation, both turned into small camera pans through the focal length. The perspective and
// scale residue is then taken out in 32 relaxation steps, and the correction is pulled toward the
// identity (at most 8 steps of a tenth, then the identity itself) while its crop leaves the frame.
//
// Limits: fix level 0 to 7 after rounding, delay 0 to 31, frame rate at least 1, a focal length that is
// not 0 or NaN (a negative one asks init for 0.8 · max(width, height)); other values are refused with
// VNR_ERROR_PARAM, the record unchanged.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker_MidRange VNR_RENAME(construct_Deshaker_MidRange)
#define destruct_Deshaker_MidRange VNR_RENAME(destruct_Deshaker_MidRange)
#define Deshaker_MidRange_setFrameRate VNR_RENAME(Deshaker_MidRange_setFrameRate)
#define Deshaker_MidRange_setFocalLength VNR_RENAME(Deshaker_MidRange_setFocalLength)
#define Deshaker_MidRange_setMode VNR_RENAME(Deshaker_MidRange_setMode)
#define Deshaker_MidRange_setFixLevel VNR_RENAME(Deshaker_MidRange_setFixLevel)
#define Deshaker_MidRange_setDelayNum VNR_RENAME(Deshaker_MidRange_setDelayNum)
#define Deshaker_MidRange_setScanlineOrientation VNR_RENAME(Deshaker_MidRange_setScanlineOrientation)
#define Deshaker_MidRange_setRollingShutterCoeff VNR_RENAME(Deshaker_MidRange_setRollingShutterCoeff)
#define Deshaker_MidRange_setGravity VNR_RENAME(Deshaker_MidRange_setGravity)
#define Deshaker_MidRange_init VNR_RENAME(Deshaker_MidRange_init)
#define Deshaker_MidRange_changeFixLevel VNR_RENAME(Deshaker_MidRange_changeFixLevel)
#define Deshaker_MidRange_deshake VNR_RENAME(Deshaker_MidRange_deshake)
#define Deshaker_MidRange_deshake6F32 VNR_RENAME(Deshaker_MidRange_deshake6F32)
#define Deshaker_MidRange_getFailureCode VNR_RENAME(Deshaker_MidRange_getFailureCode)
#define Deshaker_MidRange_getRollingShutterMvec VNR_RENAME(Deshaker_MidRange_getRollingShutterMvec)
#define construct_Deshaker_MidRange_Filter VNR_RENAME(construct_Deshaker_MidRange_Filter)
#define destruct_Deshaker_MidRange_Filter VNR_RENAME(destruct_Deshaker_MidRange_Filter)
#define Deshaker_MidRange_Filter_init VNR_RENAME(Deshaker_MidRange_Filter_init)
#define Deshaker_MidRange_Filter_clear VNR_RENAME(Deshaker_MidRange_Filter_clear)
#define Deshaker_MidRange_Filter_process VNR_RENAME(Deshaker_MidRange_Filter_process)

namespace vnr::VNR_INSTANCE {

// The mid-range filter of one quantity.
struct Deshaker_MidRange_Filter {
  Environment* heap;
  int32_t delay;      // copied by the smoother's setDelayNum; not used here
  int32_t window;     // samples looked at
  double gain;        // G
  double limit;       // L, the value range of the quantity
  double decay;       // weight ratio between successive samples
  int32_t mixedSign;  // 1: a window that straddles 0 shrinks, and the current value steers
  double* samples;    // bufferLength samples
  double previous;    // output of the last step
  int32_t writeIndex;
  int32_t bufferLength;  // 32
};

struct Deshaker_MidRange {
  int32_t width, height;        // measured region
  int32_t outWidth, outHeight;  // output crop
  Rect bounds;                  // measured box: the frame less a 5-pixel border, centred
  Rect crop;                    // output box, centred
  Mvec8Real correction;         // running correction
  Mvec8Real* motionRing;        // the newest input motions
  int32_t ringIndex;            // write position
  int32_t ringLength;           // 32
  int32_t mode;                 // stored only
  int32_t fixLevel;
  int32_t delay;
  int32_t frameRate;
  double focalLength;  // pixels; negative: 0.8 · max(width, height) at init
  Deshaker_MidRange_Filter xFilter, yFilter, rotationFilter;
  Mvec8Real tiltAccumulator;  // carried between the steps of the residue removal
  Mvec8Real rsMvec;           // rolling-shutter model of the last call
  Mvec8Real rsInverse;
  double stepScale;  // k of the residue removal
  double rsCoeff;
  int32_t scanlineOrientation;
  uint32_t failureCode;  // bit 0: the correction was clipped or pulled back in the last call
  Environment* heap;
};

VNR_API ErrorCode construct_Deshaker_MidRange(Deshaker_MidRange* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_MidRange(Deshaker_MidRange* r);
VNR_API ErrorCode Deshaker_MidRange_setFrameRate(Deshaker_MidRange* r, int32_t fps);
VNR_API ErrorCode Deshaker_MidRange_setFocalLength(Deshaker_MidRange* r, double f);
VNR_API ErrorCode Deshaker_MidRange_setMode(Deshaker_MidRange* r, int32_t mode);
VNR_API ErrorCode Deshaker_MidRange_setFixLevel(Deshaker_MidRange* r, int32_t level);
// Stored in the record and in the three filters.
VNR_API ErrorCode Deshaker_MidRange_setDelayNum(Deshaker_MidRange* r, int32_t delay);
VNR_API ErrorCode Deshaker_MidRange_setScanlineOrientation(Deshaker_MidRange* r, int32_t orientation);
VNR_API ErrorCode Deshaker_MidRange_setRollingShutterCoeff(Deshaker_MidRange* r, double k);
VNR_API ErrorCode Deshaker_MidRange_setGravity(Deshaker_MidRange* r, double gx, double gy);
VNR_API ErrorCode Deshaker_MidRange_init(Deshaker_MidRange* r, int32_t width, int32_t height,
                                         int32_t outWidth, int32_t outHeight);
// The level (q + 16384) >> 15, which must lie in 0..7.
VNR_API ErrorCode Deshaker_MidRange_changeFixLevel(Deshaker_MidRange* r, int32_t levelQ15);
// Divides the caller's motion by its m8 in place; VNR_ERROR_STATE before init; VNR_ERROR_PARAM, nothing
// changed, for m8 = 0 or an entry that is not finite.
VNR_API ErrorCode Deshaker_MidRange_deshake(Deshaker_MidRange* r, Mvec8Real* out, Mvec8Real* in);
VNR_API ErrorCode Deshaker_MidRange_deshake6F32(Deshaker_MidRange* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_MidRange_getFailureCode(Deshaker_MidRange* r, uint32_t* code);
VNR_API ErrorCode Deshaker_MidRange_getRollingShutterMvec(Deshaker_MidRange* r, Mvec8Real* out);

VNR_API ErrorCode construct_Deshaker_MidRange_Filter(Deshaker_MidRange_Filter* f, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_MidRange_Filter(Deshaker_MidRange_Filter* f);
// Takes and clears the samples on the first call; sets the limit and the write index 0.
VNR_API ErrorCode Deshaker_MidRange_Filter_init(Deshaker_MidRange_Filter* f, double limit);
// Zeroes the samples, the previous output and the write index.
VNR_API ErrorCode Deshaker_MidRange_Filter_clear(Deshaker_MidRange_Filter* f);
// One step with the newest sample and the current value; VNR_ERROR_STATE before init.
VNR_API ErrorCode Deshaker_MidRange_Filter_process(Deshaker_MidRange_Filter* f, double* out, double newest,
                                                   double current);

}  // namespace vnr::VNR_INSTANCE
