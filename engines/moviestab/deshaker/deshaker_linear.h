// Deshaker_Linear (Deshaker type 0) and Deshaker_OIS (type 5): the double-precision predictive path
// smoother and its gain profile for lens-stabilised cameras.
//
// Each call takes the newest frame-to-frame motion (a homography, or a Q15 affine motion) and returns the
// correction of the frame `delayNum` frames back. The previous correction is carried through that frame's
// motion; three channel filters (horizontal and vertical translation in pixels, roll in radians) each let
// the smoothed per-frame motion through and keep the rest as the held offset, which leaks back to the
// path by a gain per frame. A shape step bleeds scale, shear and perspective away; the crop carried
// through the correction must stay inside the frame less a border, with up to 17 passes, then a bounded
// pull toward the identity and a restart of the filters.
//
// The two types share the record and every step; they differ only in their level parameters (their own
// table, interpolated levels or the integer level, scaled dead zones and gain bounds) and in the shape
// time constant, which the OIS profile keeps at 2.0. Limits of the record: fix level 0 to 7, delay 0 to
// 31, frame rate at least 1; setters refuse other values with VNR_ERROR_PARAM, the record unchanged.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker_Linear VNR_RENAME(construct_Deshaker_Linear)
#define destruct_Deshaker_Linear VNR_RENAME(destruct_Deshaker_Linear)
#define Deshaker_Linear_setFrameRate VNR_RENAME(Deshaker_Linear_setFrameRate)
#define Deshaker_Linear_setFocalLength VNR_RENAME(Deshaker_Linear_setFocalLength)
#define Deshaker_Linear_setMode VNR_RENAME(Deshaker_Linear_setMode)
#define Deshaker_Linear_setFixLevel VNR_RENAME(Deshaker_Linear_setFixLevel)
#define Deshaker_Linear_setDelayNum VNR_RENAME(Deshaker_Linear_setDelayNum)
#define Deshaker_Linear_setScanlineOrientation VNR_RENAME(Deshaker_Linear_setScanlineOrientation)
#define Deshaker_Linear_setRollingShutterCoeff VNR_RENAME(Deshaker_Linear_setRollingShutterCoeff)
#define Deshaker_Linear_setGravity VNR_RENAME(Deshaker_Linear_setGravity)
#define Deshaker_Linear_init VNR_RENAME(Deshaker_Linear_init)
#define Deshaker_Linear_changeFixLevel VNR_RENAME(Deshaker_Linear_changeFixLevel)
#define Deshaker_Linear_deshake VNR_RENAME(Deshaker_Linear_deshake)
#define Deshaker_Linear_deshake6F32 VNR_RENAME(Deshaker_Linear_deshake6F32)
#define Deshaker_Linear_getFailureCode VNR_RENAME(Deshaker_Linear_getFailureCode)
#define Deshaker_Linear_getRollingShutterMvec VNR_RENAME(Deshaker_Linear_getRollingShutterMvec)

#define construct_Deshaker_OIS VNR_RENAME(construct_Deshaker_OIS)
#define destruct_Deshaker_OIS VNR_RENAME(destruct_Deshaker_OIS)
#define Deshaker_OIS_setFrameRate VNR_RENAME(Deshaker_OIS_setFrameRate)
#define Deshaker_OIS_setMode VNR_RENAME(Deshaker_OIS_setMode)
#define Deshaker_OIS_setFixLevel VNR_RENAME(Deshaker_OIS_setFixLevel)
#define Deshaker_OIS_setDelayNum VNR_RENAME(Deshaker_OIS_setDelayNum)
#define Deshaker_OIS_setScanlineOrientation VNR_RENAME(Deshaker_OIS_setScanlineOrientation)
#define Deshaker_OIS_setRollingShutterCoeff VNR_RENAME(Deshaker_OIS_setRollingShutterCoeff)
#define Deshaker_OIS_setGravity VNR_RENAME(Deshaker_OIS_setGravity)
#define Deshaker_OIS_init VNR_RENAME(Deshaker_OIS_init)
#define Deshaker_OIS_changeFixLevel VNR_RENAME(Deshaker_OIS_changeFixLevel)
#define Deshaker_OIS_deshake VNR_RENAME(Deshaker_OIS_deshake)
#define Deshaker_OIS_deshake6F32 VNR_RENAME(Deshaker_OIS_deshake6F32)
#define Deshaker_OIS_getFailureCode VNR_RENAME(Deshaker_OIS_getFailureCode)
#define Deshaker_OIS_getRollingShutterMvec VNR_RENAME(Deshaker_OIS_getRollingShutterMvec)

namespace vnr::VNR_INSTANCE {

// One channel filter. Samples are pixels per frame (x, y) or radians per frame (roll).
struct PathFilter {
  double* samples;        // per-frame motion samples, `length` entries
  double* fitted;         // quadratic-fit values, one per frame
  double trend;           // filtered per-frame motion
  int32_t length;         // 32
  int32_t index;          // slot of the current frame
  double residual;        // the part of the path the correction kept at the last frame
  int32_t window;         // fit window in frames
  double deviationScale;  // scale of the deviation ratio of the leak gain
  double agreementScale;  // its square weighs prediction against fit, and the raw path against the leak
  double deadZone;        // size below which the trend and its slope shrink toward 0
  double trendSlope;      // rate of change of the trend
  double gainBound;       // bound of the leak gain
};

struct Deshaker_Linear {
  int32_t width, height;        // measured region
  int32_t outWidth, outHeight;  // output crop
  Rect bounds;                  // the frame less a 5-pixel border, centred
  Rect crop;                    // the output crop, centred
  Mvec8Real correction;         // running correction, the result of the last call
  Mvec8Real* motionRing;        // the input motions of the last frames
  int32_t ringHead;             // slot of the next motion
  int32_t ringSize;             // 32
  int32_t mode;                 // stored only
  int32_t fixLevel;             // 0 to 7, applied by init
  int32_t delayNum;             // frames between the newest motion and the corrected frame
  int32_t frameRate;            // frames per second
  PathFilter xFilter, yFilter, rollFilter;
  Mvec8Real shapeAccumulator;   // accumulated shape compensation
  Mvec8Real rsMvec;             // rolling-shutter model of the last call
  double shapeTimeConstant;     // frames
  double rsCoeff;               // rolling-shutter coefficient
  int32_t scanlineOrientation;  // 0 rows top to bottom, 1 columns left to right
  uint32_t failureCode;         // bit 0: the correction had to be pulled back in the last call
  Environment* heap;
};

// The OIS smoother is the same record under its own gain profile.
using Deshaker_OIS = Deshaker_Linear;

VNR_API ErrorCode construct_Deshaker_Linear(Deshaker_Linear* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_Linear(Deshaker_Linear* r);
VNR_API ErrorCode Deshaker_Linear_setFrameRate(Deshaker_Linear* r, int32_t fps);
// Accepted; the focal length does not shape this smoother.
VNR_API ErrorCode Deshaker_Linear_setFocalLength(Deshaker_Linear* r, double f);
VNR_API ErrorCode Deshaker_Linear_setMode(Deshaker_Linear* r, int32_t mode);
VNR_API ErrorCode Deshaker_Linear_setFixLevel(Deshaker_Linear* r, int32_t level);
VNR_API ErrorCode Deshaker_Linear_setDelayNum(Deshaker_Linear* r, int32_t delay);
VNR_API ErrorCode Deshaker_Linear_setScanlineOrientation(Deshaker_Linear* r, int32_t orientation);
VNR_API ErrorCode Deshaker_Linear_setRollingShutterCoeff(Deshaker_Linear* r, double k);
// Accepted; gravity does not shape this smoother.
VNR_API ErrorCode Deshaker_Linear_setGravity(Deshaker_Linear* r, double gx, double gy);
VNR_API ErrorCode Deshaker_Linear_init(Deshaker_Linear* r, int32_t width, int32_t height, int32_t outWidth,
                                       int32_t outHeight);
// Windows and gains for the level q / 32768, interpolated between table rows; q >> 15 must lie in 0..7.
VNR_API ErrorCode Deshaker_Linear_changeFixLevel(Deshaker_Linear* r, int32_t levelQ15);
// Divides the caller's motion by its m8 in place. VNR_ERROR_STATE before init; VNR_ERROR_PARAM, nothing
// changed, for a motion with m8 = 0 or an entry that is not finite.
VNR_API ErrorCode Deshaker_Linear_deshake(Deshaker_Linear* r, Mvec8Real* out, Mvec8Real* in);
// The affine form: the input is not changed; the output is the correction with its perspective removed.
VNR_API ErrorCode Deshaker_Linear_deshake6F32(Deshaker_Linear* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_Linear_getFailureCode(Deshaker_Linear* r, uint32_t* code);
VNR_API ErrorCode Deshaker_Linear_getRollingShutterMvec(Deshaker_Linear* r, Mvec8Real* out);

// shapeTimeConstant 2.0; no focal-length operation.
VNR_API ErrorCode construct_Deshaker_OIS(Deshaker_OIS* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_OIS(Deshaker_OIS* r);
VNR_API ErrorCode Deshaker_OIS_setFrameRate(Deshaker_OIS* r, int32_t fps);
VNR_API ErrorCode Deshaker_OIS_setMode(Deshaker_OIS* r, int32_t mode);
VNR_API ErrorCode Deshaker_OIS_setFixLevel(Deshaker_OIS* r, int32_t level);
VNR_API ErrorCode Deshaker_OIS_setDelayNum(Deshaker_OIS* r, int32_t delay);
VNR_API ErrorCode Deshaker_OIS_setScanlineOrientation(Deshaker_OIS* r, int32_t orientation);
VNR_API ErrorCode Deshaker_OIS_setRollingShutterCoeff(Deshaker_OIS* r, double k);
VNR_API ErrorCode Deshaker_OIS_setGravity(Deshaker_OIS* r, double gx, double gy);
VNR_API ErrorCode Deshaker_OIS_init(Deshaker_OIS* r, int32_t width, int32_t height, int32_t outWidth,
                                    int32_t outHeight);
// The integer level q >> 15 (0..7; the fraction is ignored); the shape time constant is left as it is.
VNR_API ErrorCode Deshaker_OIS_changeFixLevel(Deshaker_OIS* r, int32_t levelQ15);
VNR_API ErrorCode Deshaker_OIS_deshake(Deshaker_OIS* r, Mvec8Real* out, Mvec8Real* in);
VNR_API ErrorCode Deshaker_OIS_deshake6F32(Deshaker_OIS* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_OIS_getFailureCode(Deshaker_OIS* r, uint32_t* code);
VNR_API ErrorCode Deshaker_OIS_getRollingShutterMvec(Deshaker_OIS* r, Mvec8Real* out);

}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE::deshaker {

// Engine-internal: the weighted line fit of n ring values (newest at slot k, ring length len) placed at
// x = i + offset for i = 1 - n ... 0, weight 1 from x = n/3 on and 2 below. Writes the value at x = 0 and,
// when the fit is not degenerate, the slope.
void line_fit(const double* ring, int32_t k, int32_t n, int32_t offset, int32_t len, double* value,
              double* slope);
// Engine-internal: the weighted quadratic least-squares value at the newest of n ring values.
double quadratic_fit(const double* ring, int32_t k, int32_t n, int32_t len);
// Engine-internal: one channel-filter step after the path value t at the corrected frame and the newest
// motion's sample are known: records both, updates the trend and residual and returns the followed part
// of t. leak: 0 the x rule (the gain bound), 1 the y rule (the deviation ratio capped at the bound),
// 2 the roll rule (floored at the bound; the first fit limited to [-1, 1]).
double path_filter_follow(PathFilter* f, double t, double newest, int32_t d, int32_t leak);

}  // namespace vnr::VNR_INSTANCE::deshaker
