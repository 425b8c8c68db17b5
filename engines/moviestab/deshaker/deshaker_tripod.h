// Deshaker_Tripod (Deshaker type 4): locks the view to the first frame after init.
//
// The correction is the product of every frame motion so far (lagging `delay` frames), with no smoothing,
// no margin and no rolling-shutter handling; the failure code is always 0. Limits: delay 0 to 31, else
// VNR_ERROR_PARAM with the record unchanged.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker_Tripod VNR_RENAME(construct_Deshaker_Tripod)
#define destruct_Deshaker_Tripod VNR_RENAME(destruct_Deshaker_Tripod)
#define Deshaker_Tripod_setFrameRate VNR_RENAME(Deshaker_Tripod_setFrameRate)
#define Deshaker_Tripod_setMode VNR_RENAME(Deshaker_Tripod_setMode)
#define Deshaker_Tripod_setFixLevel VNR_RENAME(Deshaker_Tripod_setFixLevel)
#define Deshaker_Tripod_setDelayNum VNR_RENAME(Deshaker_Tripod_setDelayNum)
#define Deshaker_Tripod_setScanlineOrientation VNR_RENAME(Deshaker_Tripod_setScanlineOrientation)
#define Deshaker_Tripod_setRollingShutterCoeff VNR_RENAME(Deshaker_Tripod_setRollingShutterCoeff)
#define Deshaker_Tripod_setGravity VNR_RENAME(Deshaker_Tripod_setGravity)
#define Deshaker_Tripod_init VNR_RENAME(Deshaker_Tripod_init)
#define Deshaker_Tripod_deshake VNR_RENAME(Deshaker_Tripod_deshake)
#define Deshaker_Tripod_deshake6F32 VNR_RENAME(Deshaker_Tripod_deshake6F32)
#define Deshaker_Tripod_getFailureCode VNR_RENAME(Deshaker_Tripod_getFailureCode)
#define Deshaker_Tripod_getRollingShutterMvec VNR_RENAME(Deshaker_Tripod_getRollingShutterMvec)

namespace vnr::VNR_INSTANCE {

struct Deshaker_Tripod {
  int32_t width, height, outWidth, outHeight;
  Rect bounds, crop;              // set at init; not used by deshake
  Mvec8Real correction;           // accumulated motion
  Mvec8Real* motionRing;          // 32 motions
  int32_t ringIndex, ringLength;  // length 32
  int32_t mode;                   // stored only
  int32_t fixLevel;               // stored only
  int32_t delay;
  int32_t frameRate;            // stored only
  double gravitySine;           // stored only
  int32_t scanlineOrientation;  // stored only
  uint32_t failureCode;         // always 0 after a deshake call
  Environment* heap;
};

VNR_API ErrorCode construct_Deshaker_Tripod(Deshaker_Tripod* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_Tripod(Deshaker_Tripod* r);
VNR_API ErrorCode Deshaker_Tripod_setFrameRate(Deshaker_Tripod* r, int32_t fps);
VNR_API ErrorCode Deshaker_Tripod_setMode(Deshaker_Tripod* r, int32_t mode);
VNR_API ErrorCode Deshaker_Tripod_setFixLevel(Deshaker_Tripod* r, int32_t level);
VNR_API ErrorCode Deshaker_Tripod_setDelayNum(Deshaker_Tripod* r, int32_t delay);
VNR_API ErrorCode Deshaker_Tripod_setScanlineOrientation(Deshaker_Tripod* r, int32_t orientation);
// Stores nothing.
VNR_API ErrorCode Deshaker_Tripod_setRollingShutterCoeff(Deshaker_Tripod* r, double k);
// Stores the gravity sine as Deshaker_Spring does; it does not shape the correction.
VNR_API ErrorCode Deshaker_Tripod_setGravity(Deshaker_Tripod* r, double gx, double gy);
VNR_API ErrorCode Deshaker_Tripod_init(Deshaker_Tripod* r, int32_t width, int32_t height, int32_t outWidth,
                                       int32_t outHeight);
// Divides the caller's motion by its m8 in place; VNR_ERROR_STATE before init; VNR_ERROR_PARAM, nothing
// changed, for m8 = 0 or an entry that is not finite.
VNR_API ErrorCode Deshaker_Tripod_deshake(Deshaker_Tripod* r, Mvec8Real* out, Mvec8Real* in);
VNR_API ErrorCode Deshaker_Tripod_deshake6F32(Deshaker_Tripod* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_Tripod_getFailureCode(Deshaker_Tripod* r, uint32_t* code);
// Always the identity.
VNR_API ErrorCode Deshaker_Tripod_getRollingShutterMvec(Deshaker_Tripod* r, Mvec8Real* out);

}  // namespace vnr::VNR_INSTANCE
