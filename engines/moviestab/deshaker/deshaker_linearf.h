// Deshaker_LinearF: the live path smoother (Deshaker type 1), all in integer arithmetic.
//
// Each deshake6F32 call takes the frame-to-frame motion of the newest frame (Q15 affine, centred
// coordinates) and returns the correction for the frame being rendered, `delay` frames older: a rigid
// motion followed by a rolling-shutter model. The previous correction is carried through the frame's
// motion; each channel (x, y, rotation) then gives up its smoothed per-frame motion plus a share of the
// rest, so that the output follows the camera's path slowly. The carried output crop must stay inside
// the frame less a border; the smoother retries up to 17 times, then pulls the correction toward the
// identity (at most kPullSteps steps, then the identity itself) and restarts its history.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker_LinearF VNR_RENAME(construct_Deshaker_LinearF)
#define destruct_Deshaker_LinearF VNR_RENAME(destruct_Deshaker_LinearF)
#define Deshaker_LinearF_setFrameRate VNR_RENAME(Deshaker_LinearF_setFrameRate)
#define Deshaker_LinearF_setMode VNR_RENAME(Deshaker_LinearF_setMode)
#define Deshaker_LinearF_setFixLevel VNR_RENAME(Deshaker_LinearF_setFixLevel)
#define Deshaker_LinearF_setDelayNum VNR_RENAME(Deshaker_LinearF_setDelayNum)
#define Deshaker_LinearF_setScanlineOrientation VNR_RENAME(Deshaker_LinearF_setScanlineOrientation)
#define Deshaker_LinearF_setRollingShutterCoeff VNR_RENAME(Deshaker_LinearF_setRollingShutterCoeff)
#define Deshaker_LinearF_setGravity VNR_RENAME(Deshaker_LinearF_setGravity)
#define Deshaker_LinearF_init VNR_RENAME(Deshaker_LinearF_init)
#define Deshaker_LinearF_changeFixLevel VNR_RENAME(Deshaker_LinearF_changeFixLevel)
#define Deshaker_LinearF_deshake VNR_RENAME(Deshaker_LinearF_deshake)
#define Deshaker_LinearF_deshake6F32 VNR_RENAME(Deshaker_LinearF_deshake6F32)
#define Deshaker_LinearF_getFailureCode VNR_RENAME(Deshaker_LinearF_getFailureCode)
#define Deshaker_LinearF_getRollingShutterMvec VNR_RENAME(Deshaker_LinearF_getRollingShutterMvec)
#define Deshaker_LinearF_fitQuadratic VNR_RENAME(Deshaker_LinearF_fitQuadratic)
#define Deshaker_LinearF_fitLinear VNR_RENAME(Deshaker_LinearF_fitLinear)
#define Deshaker_LinearF_calcRotationSin VNR_RENAME(Deshaker_LinearF_calcRotationSin)
#define Deshaker_LinearF_setRotation VNR_RENAME(Deshaker_LinearF_setRotation)
#define Deshaker_LinearF_correctRollingShutter VNR_RENAME(Deshaker_LinearF_correctRollingShutter)
#define Deshaker_LinearF_limitToMargin VNR_RENAME(Deshaker_LinearF_limitToMargin)

namespace vnr::VNR_INSTANCE {

// One smoothing channel. x and y work in 1/32768 pixel, the rotation channel in Q15 sines.
struct DeshakerLinearFChannel {
  int32_t* values;   // ring of per-frame values
  int32_t* fitted;   // ring of quadratic-fit values
  int32_t level;     // smoothed per-frame value of the previous call
  int32_t capacity;  // 32
  int32_t index;     // slot of the newest value
  int32_t offset;    // the channel's share of the correction after the previous call
  int32_t window;    // fit window in frames
  int32_t g1;        // residual scale of the catch-up gain
  int32_t g0;        // scale of the prediction and pan-follow blends
  int32_t g2;        // dead-zone scale
  int32_t slope;     // smoothed change per frame of the level
  int32_t g3;        // catch-up gain limit
};

struct Deshaker_LinearF {
  int32_t width, height;        // measured region
  int32_t outWidth, outHeight;  // output crop
  Rect bounds;                  // the frame less a 5-pixel border, centred
  Rect crop;                    // the output crop, centred
  Mvec6F32 correction;          // the running correction, also the output
  Mvec6F32* motions;            // ring of frame-to-frame motions
  int32_t motionIndex;          // slot the next motion is written to
  int32_t motionCapacity;       // 32
  int32_t mode;                 // 0 rotation filtered, 1 followed, other locked
  int32_t fixLevel;             // 0 to 7
  int32_t delay;                // frames between the newest and the rendered frame
  int32_t frameRate;            // frames per second
  DeshakerLinearFChannel channelX, channelY, channelRot;
  Mvec6F32 rollingShutter;      // rolling-shutter model of the last call
  int32_t rollingShutterCoeff;  // Q15
  int32_t scanlineOrientation;  // 0 rows top to bottom, 1 columns left to right
  uint32_t failureCode;         // bit 0: the correction was limited in the last call
  Environment* heap;
};

// Steps of the pull toward the identity before the identity itself is taken.
inline constexpr int32_t kDeshakerLinearFPullSteps = 256;

VNR_API ErrorCode construct_Deshaker_LinearF(Deshaker_LinearF* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_LinearF(Deshaker_LinearF* r);
// fps must be at least 1 (VNR_ERROR_PARAM otherwise, unchanged).
VNR_API ErrorCode Deshaker_LinearF_setFrameRate(Deshaker_LinearF* r, int32_t fps);
VNR_API ErrorCode Deshaker_LinearF_setMode(Deshaker_LinearF* r, int32_t mode);
// Levels 0 to 7; any other is refused with VNR_ERROR_PARAM.
VNR_API ErrorCode Deshaker_LinearF_setFixLevel(Deshaker_LinearF* r, int32_t level);
VNR_API ErrorCode Deshaker_LinearF_setDelayNum(Deshaker_LinearF* r, int32_t delay);
VNR_API ErrorCode Deshaker_LinearF_setScanlineOrientation(Deshaker_LinearF* r, int32_t orientation);
// Stores trunc(k·32768).
VNR_API ErrorCode Deshaker_LinearF_setRollingShutterCoeff(Deshaker_LinearF* r, double k);
// Unsupported: VNR_ERROR_UNSUPPORTED.
VNR_API ErrorCode Deshaker_LinearF_setGravity(Deshaker_LinearF* r, double gx, double gy);
VNR_API ErrorCode Deshaker_LinearF_init(Deshaker_LinearF* r, int32_t width, int32_t height, int32_t outWidth,
                                        int32_t outHeight);
// Recomputes windows and gains for level >> 15 (0 to 7, else VNR_ERROR_PARAM) and the frame rate.
VNR_API ErrorCode Deshaker_LinearF_changeFixLevel(Deshaker_LinearF* r, int32_t levelQ15);
// The homography form: does nothing, VNR_OK.
VNR_API ErrorCode Deshaker_LinearF_deshake(Deshaker_LinearF* r, Mvec8Real* out, const Mvec8Real* in);
// VNR_ERROR_STATE before init.
VNR_API ErrorCode Deshaker_LinearF_deshake6F32(Deshaker_LinearF* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_LinearF_getFailureCode(Deshaker_LinearF* r, uint32_t* code);
VNR_API ErrorCode Deshaker_LinearF_getRollingShutterMvec(Deshaker_LinearF* r, Mvec8Real* out);

// The building blocks, exported for the variants and tests.
// Weighted quadratic least-squares value at the newest of n samples (ring positions modulo capacity).
VNR_API int32_t Deshaker_LinearF_fitQuadratic(const int32_t* values, int32_t index, int32_t n,
                                              int32_t capacity);
// Weighted linear fit with the newest sample at x = shift: the value at x = 0, and the slope when slope
// is not null (left unchanged when the fit is degenerate).
VNR_API int32_t Deshaker_LinearF_fitLinear(const int32_t* values, int32_t index, int32_t n, int32_t shift,
                                           int32_t capacity, int32_t* slope);
// The Q15 sine of the in-plane roll of a motion along axis 0 or 1.
VNR_API ErrorCode Deshaker_LinearF_calcRotationSin(const Mvec6F32* motion, int32_t* out, int32_t axis);
// The rotation by asin(s / 32768), or its inverse when flag is not 0.
VNR_API ErrorCode Deshaker_LinearF_setRotation(Mvec6F32* out, int32_t s, int32_t flag);
// The Q15 rolling-shutter model of a motion about centre's translation.
VNR_API ErrorCode Deshaker_LinearF_correctRollingShutter(Mvec6F32* out, const Mvec6F32* motion,
                                                         const Mvec6F32* centre, int32_t width,
                                                         int32_t height, int32_t k, int32_t orientation);
// The smallest inside distance of the crop corners carried through the correction.
VNR_API ErrorCode Deshaker_LinearF_limitToMargin(const Mvec6F32* correction, const Rect* bounds,
                                                 const Rect* crop, int32_t* out);

}  // namespace vnr::VNR_INSTANCE
