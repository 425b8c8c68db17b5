// Deshaker_Exp (Deshaker type 6): a range-filter path smoother that treats translations as camera pans.
//
// Like Deshaker_Linear it keeps the last 32 homographies, corrects the frame `delayNum` frames back and
// splits the path into horizontal and vertical translation and roll. Each channel takes the centre of the
// decay-weighted range of its newest samples (seven, roll five), blends it with the current path position
// by a weight that grows exponentially with the position against the available margin, and averages it
// with its previous output. Translations get the perspective terms of a small pan at the focal length.
// The crop must stay inside the frame less a border (17 passes, then a bounded pull toward the identity
// and a restart). Fix level and frame rate do not shape this smoother.
//
// Limits: delay 0 to 31; a focal length that is not 0 or NaN (negative: 0.8 · max(width, height) at
// init). Other values are refused with VNR_ERROR_PARAM, the record unchanged.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker_Exp VNR_RENAME(construct_Deshaker_Exp)
#define destruct_Deshaker_Exp VNR_RENAME(destruct_Deshaker_Exp)
#define Deshaker_Exp_setFrameRate VNR_RENAME(Deshaker_Exp_setFrameRate)
#define Deshaker_Exp_setFocalLength VNR_RENAME(Deshaker_Exp_setFocalLength)
#define Deshaker_Exp_setMode VNR_RENAME(Deshaker_Exp_setMode)
#define Deshaker_Exp_setFixLevel VNR_RENAME(Deshaker_Exp_setFixLevel)
#define Deshaker_Exp_setDelayNum VNR_RENAME(Deshaker_Exp_setDelayNum)
#define Deshaker_Exp_setScanlineOrientation VNR_RENAME(Deshaker_Exp_setScanlineOrientation)
#define Deshaker_Exp_setRollingShutterCoeff VNR_RENAME(Deshaker_Exp_setRollingShutterCoeff)
#define Deshaker_Exp_setGravity VNR_RENAME(Deshaker_Exp_setGravity)
#define Deshaker_Exp_init VNR_RENAME(Deshaker_Exp_init)
#define Deshaker_Exp_changeFixLevel VNR_RENAME(Deshaker_Exp_changeFixLevel)
#define Deshaker_Exp_deshake VNR_RENAME(Deshaker_Exp_deshake)
#define Deshaker_Exp_deshake6F32 VNR_RENAME(Deshaker_Exp_deshake6F32)
#define Deshaker_Exp_getFailureCode VNR_RENAME(Deshaker_Exp_getFailureCode)
#define Deshaker_Exp_getRollingShutterMvec VNR_RENAME(Deshaker_Exp_getRollingShutterMvec)

namespace vnr::VNR_INSTANCE {

struct ExpFilter {
  double* samples;  // per-frame motion of the channel, `length` entries
  double previous;  // output at the last frame
  int32_t length;   // 32
  int32_t index;    // slot of the current frame
};

struct Deshaker_Exp {
  int32_t width, height, outWidth, outHeight;
  Rect bounds, crop;      // the frame less a 5-pixel border, and the output crop, centred
  Mvec8Real correction;   // running correction
  Mvec8Real* motionRing;  // the last 32 input motions
  int32_t ringHead, ringSize;
  int32_t mode;      // stored only
  int32_t fixLevel;  // stored only
  int32_t delayNum;
  int32_t frameRate;  // stored only
  double focalLength;
  ExpFilter xFilter, yFilter, rollFilter;
  Mvec8Real shapeAccumulator;
  Mvec8Real rsMvec;     // rolling-shutter model of the last call
  Mvec8Real rsInverse;  // its inverse, from the last homography call
  double rsCoeff;
  int32_t scanlineOrientation;
  uint32_t failureCode;  // bit 0: the correction had to be pulled back in the last call
  Environment* heap;
};

VNR_API ErrorCode construct_Deshaker_Exp(Deshaker_Exp* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_Exp(Deshaker_Exp* r);
VNR_API ErrorCode Deshaker_Exp_setFrameRate(Deshaker_Exp* r, int32_t fps);
VNR_API ErrorCode Deshaker_Exp_setFocalLength(Deshaker_Exp* r, double f);
VNR_API ErrorCode Deshaker_Exp_setMode(Deshaker_Exp* r, int32_t mode);
VNR_API ErrorCode Deshaker_Exp_setFixLevel(Deshaker_Exp* r, int32_t level);
VNR_API ErrorCode Deshaker_Exp_setDelayNum(Deshaker_Exp* r, int32_t delay);
VNR_API ErrorCode Deshaker_Exp_setScanlineOrientation(Deshaker_Exp* r, int32_t orientation);
VNR_API ErrorCode Deshaker_Exp_setRollingShutterCoeff(Deshaker_Exp* r, double k);
// VNR_OK for any record, a null one included; gravity does not shape this smoother.
VNR_API ErrorCode Deshaker_Exp_setGravity(Deshaker_Exp* r, double gx, double gy);
VNR_API ErrorCode Deshaker_Exp_init(Deshaker_Exp* r, int32_t width, int32_t height, int32_t outWidth,
                                    int32_t outHeight);
VNR_API ErrorCode Deshaker_Exp_changeFixLevel(Deshaker_Exp* r, int32_t levelQ15);
// Divides the caller's motion by its m8 in place; VNR_ERROR_STATE before init; VNR_ERROR_PARAM, nothing
// changed, for m8 = 0 or an entry that is not finite.
VNR_API ErrorCode Deshaker_Exp_deshake(Deshaker_Exp* r, Mvec8Real* out, Mvec8Real* in);
VNR_API ErrorCode Deshaker_Exp_deshake6F32(Deshaker_Exp* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_Exp_getFailureCode(Deshaker_Exp* r, uint32_t* code);
VNR_API ErrorCode Deshaker_Exp_getRollingShutterMvec(Deshaker_Exp* r, Mvec8Real* out);

}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE::deshaker {

// Engine-internal: the range filter of position x over the n newest samples (newest at slot k of a ring
// of len), against the margin `scale`, averaged with the previous output.
double range_filter(double x, const double* samples, int32_t k, int32_t n, int32_t len, double scale,
                    double previous);

}  // namespace vnr::VNR_INSTANCE::deshaker
