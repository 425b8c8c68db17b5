// Deshaker_Spring (Deshaker type 3): the correction held by three damped springs.
//
// One spring holds the horizontal offset, one the vertical offset and one the roll, each advanced in 32
// small steps per frame; the roll spring can pull toward a gravity direction given with setGravity for
// the next call. Perspective and scale residue are relaxed away first; the crop carried through the
// correction must stay inside the frame less a border, with up to 17 passes, then a bounded pull of the
// previous correction toward the identity. Stiffness, damping and mass are fixed at the first init from
// the fix level and the frame rate.
//
// Limits: fix level 0 to 7, delay 0 to 7, frame rate at least 1; other values are refused with
// VNR_ERROR_PARAM, the record unchanged.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker_Spring VNR_RENAME(construct_Deshaker_Spring)
#define destruct_Deshaker_Spring VNR_RENAME(destruct_Deshaker_Spring)
#define Deshaker_Spring_setFrameRate VNR_RENAME(Deshaker_Spring_setFrameRate)
#define Deshaker_Spring_setMode VNR_RENAME(Deshaker_Spring_setMode)
#define Deshaker_Spring_setFixLevel VNR_RENAME(Deshaker_Spring_setFixLevel)
#define Deshaker_Spring_setDelayNum VNR_RENAME(Deshaker_Spring_setDelayNum)
#define Deshaker_Spring_setScanlineOrientation VNR_RENAME(Deshaker_Spring_setScanlineOrientation)
#define Deshaker_Spring_setRollingShutterCoeff VNR_RENAME(Deshaker_Spring_setRollingShutterCoeff)
#define Deshaker_Spring_setGravity VNR_RENAME(Deshaker_Spring_setGravity)
#define Deshaker_Spring_init VNR_RENAME(Deshaker_Spring_init)
#define Deshaker_Spring_deshake VNR_RENAME(Deshaker_Spring_deshake)
#define Deshaker_Spring_deshake6F32 VNR_RENAME(Deshaker_Spring_deshake6F32)
#define Deshaker_Spring_getFailureCode VNR_RENAME(Deshaker_Spring_getFailureCode)
#define Deshaker_Spring_getRollingShutterMvec VNR_RENAME(Deshaker_Spring_getRollingShutterMvec)

namespace vnr::VNR_INSTANCE {

struct Deshaker_Spring {
  int32_t width, height, outWidth, outHeight;
  Rect bounds;  // measured box: the frame less a 5-pixel border, centred
  Rect crop;    // output box, centred
  Mvec8Real correction;
  Mvec8Real* motionRing;          // the newest input motions
  int32_t ringIndex, ringLength;  // length 8
  int32_t fixLevel;
  int32_t delay;
  int32_t frameRate;
  double stiffnessX, stiffnessY, stiffnessRotation, tiltStiffness;  // negative until the first init
  double dampingX, dampingY, dampingRotation;
  double massX, massY, massRotation;
  double stateX, stateY, stateRotation;
  double tiltGain;
  int32_t smoothingLength;  // stored only
  Mvec8Real tiltAccumulator;
  double gravitySine;  // for the next call only
  Mvec8Real rsMvec;    // rolling-shutter model of the last call
  double rsCoeff;
  int32_t scanlineOrientation;
  uint32_t failureCode;  // bit 0: the correction had to be pulled back
  Environment* heap;
};

VNR_API ErrorCode construct_Deshaker_Spring(Deshaker_Spring* r, Environment* heap);
VNR_API ErrorCode destruct_Deshaker_Spring(Deshaker_Spring* r);
VNR_API ErrorCode Deshaker_Spring_setFrameRate(Deshaker_Spring* r, int32_t fps);
// Stores nothing.
VNR_API ErrorCode Deshaker_Spring_setMode(Deshaker_Spring* r, int32_t mode);
VNR_API ErrorCode Deshaker_Spring_setFixLevel(Deshaker_Spring* r, int32_t level);
VNR_API ErrorCode Deshaker_Spring_setDelayNum(Deshaker_Spring* r, int32_t delay);
VNR_API ErrorCode Deshaker_Spring_setScanlineOrientation(Deshaker_Spring* r, int32_t orientation);
VNR_API ErrorCode Deshaker_Spring_setRollingShutterCoeff(Deshaker_Spring* r, double k);
// The sine -gx / sqrt(max(gy, 0)² + gx²) limited to [-0.6, 0.6]; 0 when that has no direction.
VNR_API ErrorCode Deshaker_Spring_setGravity(Deshaker_Spring* r, double gx, double gy);
VNR_API ErrorCode Deshaker_Spring_init(Deshaker_Spring* r, int32_t width, int32_t height, int32_t outWidth,
                                       int32_t outHeight);
// VNR_ERROR_STATE before init; VNR_ERROR_PARAM, nothing changed, for m8 = 0 or an entry not finite.
VNR_API ErrorCode Deshaker_Spring_deshake(Deshaker_Spring* r, Mvec8Real* out, Mvec8Real* in);
VNR_API ErrorCode Deshaker_Spring_deshake6F32(Deshaker_Spring* r, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_Spring_getFailureCode(Deshaker_Spring* r, uint32_t* code);
VNR_API ErrorCode Deshaker_Spring_getRollingShutterMvec(Deshaker_Spring* r, Mvec8Real* out);

}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE::deshaker {

// Engine-internal: the gravity sine of Spring and Tripod.
double gravity_sine(double gx, double gy);

}  // namespace vnr::VNR_INSTANCE::deshaker
