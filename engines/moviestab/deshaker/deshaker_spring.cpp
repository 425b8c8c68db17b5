/*
 * Steadies video by carrying one running correction through each new motion and letting damped
 * springs draw it back. The setters and init prepare the record: init takes the motion ring and
 * turns fix level and frame rate into spring constants. Both deshake entry points refuse to run
 * before that, then pass through run_frame, which stores the motion, builds a candidate from the
 * delayed motion and the previous correction, and repeats the spring sub-steps until the crop
 * fits. Ring, correction, spring states and accumulator live on between calls, so frames must
 * arrive in order.
 */
#include "engines/moviestab/deshaker/deshaker_spring.h"

#include <initializer_list>

#include "engines/moviestab/deshaker/deshaker_common.h"
#include "engines/moviestab/deshaker/deshaker_linearf.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

using deshaker::absd;
using deshaker::identity8;
using deshaker::quot;
using moviestab::pmod;

namespace {

constexpr int32_t kRingLength = 8;
constexpr int32_t kSubSteps = 32;
constexpr int32_t kPasses = 17;
constexpr int32_t kResidueSteps = 32;
constexpr double kLevelFactor[8] = {0.1, 0.4, 0.6, 0.8, 1.0, 1.2, 2.0, 4.0};

bool has_rings(const Deshaker_Spring* r) {
  return r->motionRing != nullptr;
}

// The sub-step factor e of a spring of stiffness k and the share q of the offset it takes per sub-step;
// false when the spring is too soft for a step below 1.
bool spring_factors(double k, double* e, double* q) {
  // Written as a negated comparison so that a NaN stiffness is refused along with zero and
  // negative ones.
  if (!(k > 0.0)) return false;
  *e = 1.0 / (32.0 * k);
  *q = *e * *e / 2.0;
  // A stiffness of 0.8 gives e = 1/25.6 = 0.0391 and q = 0.00076. Fix level 0 at 3 frames per
  // second gives a stiffness of 0.02, so e = 1.5625 and q = 1.22, which is refused.
  return *q <= 1.0;
}

// One sub-step of the horizontal (axis 0) or vertical (axis 1) spring on M, measured without M's roll.
ErrorCode translation_spring(Deshaker_Spring* r, Mvec8Real* M, int axis) {
  const double k = axis == 0 ? r->stiffnessX : r->stiffnessY;
  const double d = axis == 0 ? r->dampingX : r->dampingY;
  const double m = axis == 0 ? r->massX : r->massY;
  double& state = axis == 0 ? r->stateX : r->stateY;
  const double size = axis == 0 ? r->width : r->height;
  const int ix = axis == 0 ? 2 : 5;
  double e, q;
  // Returns before M or the spring state is touched. A mass of at least 1 keeps m - 1 from going
  // negative in the damping formula below.
  if (!spring_factors(k, &e, &q) || m < 1.0) return VNR_ERROR_PARAM;
  double s = 0.0;
  ErrorCode st = Deshaker_Util_calcZRotSin(M, &s, r->scanlineOrientation);
  Mvec8Real R0, R0inv;
  st |= deshaker::roll(&R0, s, 0);
  st |= Mvec8Real_inv(&R0inv, &R0);
  // Takes the roll out so that x is measured along the unrolled axes; the closing multiplication
  // by R0 puts it back.
  st |= Mvec8Real_mult(M, &R0inv, M);
  const double x = M->m[ix];
  if (d > 0.0) {
    // Damping depends on the offset as a share of the frame size. With d = 0.02 and m = 1.5, a
    // centred view gets 1.5 e, while u = 0.04 gives 0.03 / 0.04 = 0.75 e, so large offsets are
    // damped less. With m = 1, e stays as it was. q was computed earlier and is not affected.
    const double u = absd(quot(quot(x * 1.2, size), M->m[8]));
    e = d * e * m / (d + (m - 1.0) * u);
  }
  const double y = state + q * quot(x, M->m[8]);
  // The damping is split into two halves around the move: y2, after the first half, is applied to
  // M, and the state keeps the value after the second.
  const double y2 = y - e * y / 2.0;
  state = y2 - e * y2 / 2.0;
  M->m[ix] = x - y2;
  return st | Mvec8Real_mult(M, &R0, M);
}

// One sub-step of the roll spring on M, pulling the roll toward the gravity direction.
ErrorCode rotation_spring(Deshaker_Spring* r, Mvec8Real* M) {
  const double w0 = M->m[8];
  if (!(w0 > 0.0)) return VNR_ERROR_PARAM;
  const double d = r->dampingRotation, m = r->massRotation;
  double e, q;
  if (!spring_factors(r->stiffnessRotation, &e, &q) || m < 1.0) return VNR_ERROR_PARAM;
  double s = 0.0;
  ErrorCode st = Deshaker_Util_calcZRotSin(M, &s, r->scanlineOrientation);
  const double g = r->gravitySine;
  // Same damping rule as for the offsets, but driven by the distance of the roll sine from the
  // gravity sine, so damping is strongest when the view is already level with gravity.
  if (d > 0.0) e = m * d * e / (d + (m - 1.0) * absd(s - g));
  const double y = r->stateRotation + q * (s - g);
  double y2 = y - e * y / 2.0;
  r->stateRotation = y2 - e * y2 / 2.0;
  // y2 is used as the sine of a turn, so a magnitude of 1 or more cannot be used; the spring is
  // brought to rest and this sub-step turns nothing.
  if (absd(y2) >= 1.0) {
    y2 = 0.0;
    r->stateRotation = 0.0;
  }
  // The spring turns the view back by y2, toward gravity; turning by +y2 would drive the roll away.
  Mvec8Real R;
  st |= deshaker::roll(&R, y2, 1);
  st |= Deshaker_Util_changeOriginMvec(&R, &R, -(M->m[2] / w0), -(M->m[5] / w0));
  return st | Mvec8Real_mult(M, &R, M);
}

// Relaxes the perspective and scale residue of M away (the homography form only).
ErrorCode remove_residue(Deshaker_Spring* r, const Mvec8Real* rsInv, Mvec8Real* M) {
  double e, q;
  if (!spring_factors(r->tiltStiffness, &e, &q)) return VNR_ERROR_PARAM;
  const Mvec8Real I = identity8();
  Mvec8Real& acc = r->tiltAccumulator;
  ErrorCode st = VNR_OK;
  for (int32_t step = 0; step < kResidueSteps; ++step) {
    double s = 0.0;
    st |= Deshaker_Util_calcZRotSin(M, &s, r->scanlineOrientation);
    // No roll can be built from such a sine; the step is skipped with M and the accumulator
    // unchanged, and the error stays in the returned status.
    if (absd(s) > 1.0) {
      st |= VNR_ERROR_PARAM;
      continue;
    }
    Mvec8Real R, Rinv, X;
    st |= deshaker::rigid_part(&R, M, s);
    st |= Mvec8Real_inv(&Rinv, &R);
    st |= Mvec8Real_mult(&X, M, &Rinv);
    st |= Mvec8Real_mult(&X, rsInv, &X);
    // One relaxation step: q of the residue is taken out per step.
    st |= Deshaker_Util_approachRef(&X, &X, &I, q);
    // The inverse turns the small share of residue into a motion that undoes it, which the
    // accumulator then collects. The accumulator itself decays toward the identity in two halves,
    // before and after it is applied.
    st |= Mvec8Real_inv(&X, &X);
    st |= Mvec8Real_mult(&acc, &X, &acc);
    st |= Deshaker_Util_approachRef(&acc, &I, &acc, 1.1 * e / 2.0);
    Mvec8Real K;
    st |= Mvec8Real_mult(&K, &acc, &R);
    st |= Mvec8Real_mult(&K, &Rinv, &K);
    // Written out, the product is M · Rinv · acc · R: the accumulated correction acts between the
    // residue M · Rinv and the rigid part R, so the rigid motion is left for the springs.
    st |= Mvec8Real_mult(M, M, &K);
    st |= Deshaker_Util_approachRef(&acc, &I, &acc, 1.1 * e / 2.0);
  }
  return st;
}

ErrorCode run_frame(Deshaker_Spring* r, const Mvec8Real* in, bool affine) {
  const int32_t N = r->ringLength;
  const int32_t idx = pmod(r->ringIndex, N);
  // The frame being corrected lies delay entries behind the newest one. With N = 8, idx = 2 and
  // delay = 5, the difference -3 wraps to slot 5.
  const int32_t j = pmod(int64_t(idx) - r->delay, N);
  r->ringIndex = idx;
  r->failureCode = 0;
  r->motionRing[idx] = *in;
  ErrorCode st =
      deshaker::rolling_shutter_model(&r->rsMvec, r->motionRing, N, idx, j, r->delay, &r->correction,
                                      r->width, r->height, r->rsCoeff, r->scanlineOrientation);
  Mvec8Real M, rsInv;
  st |= Mvec8Real_inv(&rsInv, &r->rsMvec);
  st |= Mvec8Real_mult(&M, &r->motionRing[j], &r->correction);
  st |= Deshaker_Util_constrainScale(&M, &M, 0.8, 1.25);
  if (affine) {
    st |= deshaker::rigid_candidate(&M, &r->rsMvec, r->scanlineOrientation);
  } else {
    st |= remove_residue(r, &rsInv, &M);
  }
  bool fitted = false;
  // M and the spring states are not reset between passes, so each further pass continues the same
  // motion, up to 17 · 32 = 544 sub-steps in one call.
  for (int32_t pass = 0; pass < kPasses && !fitted; ++pass) {
    for (int32_t i = 0; i < kSubSteps; ++i) {
      if (affine) st |= rotation_spring(r, &M);
      st |= translation_spring(r, &M, 0);
      st |= translation_spring(r, &M, 1);
      if (!affine) st |= rotation_spring(r, &M);
    }
    if (deshaker::margin_of(&M, &r->bounds, &r->crop, &st) >= 0) {
      r->correction = M;
      fitted = true;
    } else {
      // Set as soon as one pass misses, and kept even if a later pass fits.
      r->failureCode |= 1u;
    }
  }
  // The springs could not keep the crop inside: the previous correction is pulled toward the identity.
  if (!fitted) {
    // M is dropped here; r->correction still holds the previous call's result because it is only
    // overwritten by a fitting pass. The spring states keep their advanced values.
    deshaker::pull_toward_identity(&r->correction, &r->bounds, &r->crop, true, kDeshakerLinearFPullSteps,
                                   &st);
  }
  // Gravity is used up by the frame, so setGravity has to be called again before the next one;
  // otherwise the roll spring pulls toward zero roll.
  r->gravitySine = 0.0;
  r->ringIndex = pmod(int64_t(idx) + 1, N);
  return st;
}

}  // namespace

namespace deshaker {

double gravity_sine(double gx, double gy) {
  if (gx == 0.0 && gy == 0.0) return 0.0;
  // A negative gy counts as 0, so any sideways part then gives a full sine of 1 in magnitude,
  // limited to 0.6. For gx = 3, gy = 4 the length is 5 and the result -0.6; gx = 4, gy = 3 gives
  // -0.8, limited to -0.6.
  const double up = gy > 0.0 ? gy : 0.0;
  const double n = RawDouble_sqrt(up * up + gx * gx);
  // Gravity straight up the picture (gx = 0, gy < 0) gives no roll direction.
  if (!(n > 0.0)) return 0.0;
  return clampd(-gx / n, -0.6, 0.6);
}

}  // namespace deshaker

ErrorCode construct_Deshaker_Spring(Deshaker_Spring* r, Environment* heap) {
  if (r == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(r, 0, sizeof *r);
  r->correction = r->tiltAccumulator = r->rsMvec = identity8();
  r->ringLength = kRingLength;
  r->fixLevel = 1;
  r->frameRate = 30;
  // -1 marks a constant as not yet chosen; init fills in only the negative ones.
  for (double* p : {&r->stiffnessX, &r->stiffnessY, &r->stiffnessRotation, &r->tiltStiffness, &r->dampingX,
                    &r->dampingY, &r->dampingRotation, &r->massX, &r->massY, &r->massRotation}) {
    *p = -1.0;
  }
  r->tiltGain = 1.0;
  r->smoothingLength = -1;
  r->rsCoeff = 0.8;
  r->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_Deshaker_Spring(Deshaker_Spring* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  deshaker::free_ring(r->heap, r->motionRing);
  return VNR_OK;
}

// Read only by init, and the constants derived from it are set once, so a change after the first
// init does not alter the springs. The same holds for the fix level.
ErrorCode Deshaker_Spring_setFrameRate(Deshaker_Spring* r, int32_t fps) {
  if (r == nullptr || fps < 1) return VNR_ERROR_PARAM;
  r->frameRate = fps;
  return VNR_OK;
}

ErrorCode Deshaker_Spring_setMode(Deshaker_Spring* r, int32_t) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode Deshaker_Spring_setFixLevel(Deshaker_Spring* r, int32_t level) {
  if (r == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  r->fixLevel = level;
  return VNR_OK;
}

ErrorCode Deshaker_Spring_setDelayNum(Deshaker_Spring* r, int32_t delay) {
  // A delay below the ring length keeps the delayed slot among the stored motions: 7 reaches the
  // oldest of the 8. The length is set by the constructor, so this check works before init.
  if (r == nullptr || delay < 0 || delay >= r->ringLength) return VNR_ERROR_PARAM;
  r->delay = delay;
  return VNR_OK;
}

ErrorCode Deshaker_Spring_setScanlineOrientation(Deshaker_Spring* r, int32_t orientation) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->scanlineOrientation = orientation;
  return VNR_OK;
}

ErrorCode Deshaker_Spring_setRollingShutterCoeff(Deshaker_Spring* r, double k) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->rsCoeff = k;
  return VNR_OK;
}

ErrorCode Deshaker_Spring_setGravity(Deshaker_Spring* r, double gx, double gy) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->gravitySine = deshaker::gravity_sine(gx, gy);
  return VNR_OK;
}

ErrorCode Deshaker_Spring_init(Deshaker_Spring* r, int32_t width, int32_t height, int32_t outWidth,
                               int32_t outHeight) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = width;
  r->height = height;
  r->outWidth = outWidth;
  r->outHeight = outHeight;
  deshaker::centred_boxes(&r->bounds, &r->crop, width, height, outWidth, outHeight);
  // On failure the new sizes and boxes are already stored, but the correction and spring states
  // have not been reset.
  if (deshaker::take_motion_ring(r->heap, r->motionRing, r->ringLength, &r->ringIndex) != VNR_OK)
    return VNR_ERROR_MALLOC;
  r->correction = r->tiltAccumulator = identity8();
  if (r->smoothingLength < 0) r->smoothingLength = int32_t(int64_t(r->frameRate) * 4 / 30);
  r->stateX = r->stateY = r->stateRotation = 0.0;
  // Parameters are fixed at the first init; a computed value below 0 counts as 0.
  const double v = kLevelFactor[r->fixLevel], F = r->frameRate;
  auto set = [](double* p, double value, double floor) {
    // The floor matters for the masses: at fix level 1, 1.5 · 0.4 = 0.6 becomes 1, which the
    // springs require. A later init finds no negative value and keeps the constants.
    if (*p < 0.0) *p = value > floor ? value : floor;
  };
  set(&r->stiffnessX, 2.0 * v * F / 30.0, 0.0);
  set(&r->stiffnessY, 2.0 * v * F / 30.0, 0.0);
  set(&r->stiffnessRotation, 2.5 * v * F / 30.0, 0.0);
  set(&r->tiltStiffness, 1.5 * r->tiltGain * F / 30.0, 0.0);
  set(&r->dampingX, 0.02 * v, 0.0);
  set(&r->dampingY, 0.02 * v, 0.0);
  set(&r->dampingRotation, 0.15 * v, 0.0);
  set(&r->massX, 1.5 * v, 1.0);
  set(&r->massY, 1.5 * v, 1.0);
  set(&r->massRotation, 2.0 * v, 1.0);
  r->gravitySine = 0.0;
  r->failureCode = 0;
  return VNR_OK;
}

ErrorCode Deshaker_Spring_deshake(Deshaker_Spring* r, Mvec8Real* out, Mvec8Real* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (!has_rings(r)) return VNR_ERROR_STATE;
  // Checked before run_frame writes the ring, so a refused motion leaves the history and the
  // pending gravity untouched.
  if (!deshaker::valid_motion(in)) return VNR_ERROR_PARAM;
  const ErrorCode st = run_frame(r, in, false);
  *out = r->correction;
  return st;
}

ErrorCode Deshaker_Spring_deshake6F32(Deshaker_Spring* r, Mvec6F32* out, const Mvec6F32* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (!has_rings(r)) return VNR_ERROR_STATE;
  Mvec8Real m;
  ErrorCode st = Deshaker_Util_Mvec6F32_toMvec8Real(&m, in);
  st |= run_frame(r, &m, true);
  Mvec8Real A;
  // The running correction stays in its eight-parameter form for the next frame; only the returned
  // copy is reduced to affine.
  st |= deshaker::affine_correction(&A, &r->correction, r->width, r->height);
  return st | Deshaker_Util_Mvec8Real_toMvec6F32(out, &A);
}

ErrorCode Deshaker_Spring_getFailureCode(Deshaker_Spring* r, uint32_t* code) {
  return deshaker::get_failure_code(r, code);
}

ErrorCode Deshaker_Spring_getRollingShutterMvec(Deshaker_Spring* r, Mvec8Real* out) {
  return deshaker::get_rolling_shutter_mvec(r, out);
}

}  // namespace vnr::VNR_INSTANCE
