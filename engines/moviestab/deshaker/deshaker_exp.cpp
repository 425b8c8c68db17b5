/*
 * Smooths a camera path by taking a followed part out of the roll and the two translations of a
 * running correction, frame by frame. The deshake entry points go through DividedSmoother to
 * run_frame, which stores the newest motion, multiplies the delayed motion with the last
 * correction and repeats the filters until the crop fits. Sample rings, previous outputs and the
 * shape accumulator carry over between frames, so motions must arrive in frame order, after init
 * has taken the rings.
 */
#include "engines/moviestab/deshaker/deshaker_exp.h"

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

constexpr int32_t kRingSize = 32;
constexpr int32_t kPasses = 17;
constexpr int32_t kShapeIterations = 16;
constexpr int32_t kTranslationSamples = 7;
constexpr int32_t kRollSamples = 5;
constexpr double kRollScale = 0.5235987755982988;  // π / 6

// The Ready test of DividedSmoother. An init that ran out of heap can leave some rings taken and
// others null, so all four are tested.
bool has_rings(const Deshaker_Exp* r) {
  return r->motionRing != nullptr && r->xFilter.samples != nullptr && r->yFilter.samples != nullptr &&
         r->rollFilter.samples != nullptr;
}

// Called when no pass gave a fit, so that the next frame does not follow the history that led
// there. The motion ring keeps its contents.
void reset_filters(Deshaker_Exp* r) {
  for (ExpFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    for (int32_t i = 0; i < f->length; ++i) f->samples[i] = 0.0;
    f->previous = 0.0;
    f->index = 0;
  }
  r->shapeAccumulator = identity8();
}

// The x (axis 0) or y (axis 1) filter on C (the rolling-shutter model already out of C).
ErrorCode translation_filter(Deshaker_Exp* r, Mvec8Real* C, int axis) {
  ExpFilter* f = axis == 0 ? &r->xFilter : &r->yFilter;
  const int it = axis == 0 ? 2 : 5, ip = axis == 0 ? 6 : 7;
  // Half the spare size on this axis: 1920 in and 1600 out leave 160 pixels on either side.
  const double margin =
      axis == 0 ? (double(r->width) - r->outWidth) * 0.5 : (double(r->height) - r->outHeight) * 0.5;
  const Mvec8Real& M = r->motionRing[r->ringHead];
  double s = 0.0;
  ErrorCode st = Deshaker_Util_calcZRotSin(C, &s, r->scanlineOrientation);
  Mvec8Real Z, Zinv;
  st |= deshaker::roll(&Z, s, 0);
  st |= Mvec8Real_inv(&Zinv, &Z);
  // With the roll taken out, the translation is measured along the unrolled axes; the last
  // multiplication puts the roll back.
  st |= Mvec8Real_mult(C, &Zinv, C);
  const double t = quot(C->m[it], C->m[8]);
  // Later passes of the same frame write the same value to the same slot, as both indices move on
  // at the end of run_frame.
  f->samples[f->index] = quot(M.m[it], M.m[8]);
  const double F =
      deshaker::range_filter(t, f->samples, f->index, kTranslationSamples, f->length, margin, f->previous);
  f->previous = F;
  // F is in normalised units while C may have any m8, hence the scaling.
  C->m[it] -= F * C->m[8];
  // Gives the remaining translation the perspective term of a pan: an offset of 100 at focal
  // length 1000 gives -0.0001.
  C->m[ip] = quot(-C->m[it], r->focalLength * r->focalLength);
  return st | Mvec8Real_mult(C, &Z, C);
}

// Measures the roll of C and of the newest motion as angles, filters them against kRollScale in
// place of a pixel margin, and multiplies the followed angle out of C about a centre taken from
// C's translation.
ErrorCode roll_filter(Deshaker_Exp* r, Mvec8Real* C) {
  // The negated comparison also refuses a NaN m8 before the divisions below.
  if (!(C->m[8] > 0.0)) return VNR_ERROR_PARAM;
  ExpFilter* f = &r->rollFilter;
  const int32_t axis = r->scanlineOrientation;
  const double cx = C->m[2] / C->m[8], cy = C->m[5] / C->m[8];
  double theta = 0.0, newest = 0.0;
  ErrorCode st = deshaker::roll_angle(C, axis, &theta);
  st |= deshaker::roll_angle(&r->motionRing[r->ringHead], axis, &newest);
  f->samples[f->index] = newest;
  const double F =
      deshaker::range_filter(theta, f->samples, f->index, kRollSamples, f->length, kRollScale, f->previous);
  f->previous = F;
  Mvec8Real Q;
  // roll() takes a sine, so the angle is converted back; inverse = 1 turns against F and removes
  // it.
  st |= deshaker::roll(&Q, RawDouble_sin(F), 1);
  st |= Deshaker_Util_changeOriginMvec(&Q, &Q, -cx, -cy);
  return st | Mvec8Real_mult(C, &Q, C);
}

// Bleeds the non-rigid part of C away, the rigid part being roll plus a pan and tilt.
ErrorCode shape_step(Deshaker_Exp* r, Mvec8Real* C) {
  const double f2 = r->focalLength * r->focalLength;
  const Mvec8Real I = identity8();
  Mvec8Real& S = r->shapeAccumulator;
  ErrorCode st = VNR_OK;
  for (int32_t i = 0; i < kShapeIterations; ++i) {
    const ErrorCode nst = Deshaker_Util_normalizeMvec(C, C);
    st |= nst;
    double s = 0.0;
    st |= Deshaker_Util_calcZRotSin(C, &s, r->scanlineOrientation);
    // A sine beyond 1 describes no roll. The changes that earlier iterations made to C and S
    // remain.
    if (nst != VNR_OK || absd(s) > 1.0) return st | VNR_ERROR_PARAM;
    Mvec8Real Z, K = I, Zinv, T;
    st |= deshaker::roll(&Z, s, 0);
    K.m[2] = C->m[2];
    K.m[5] = C->m[5];
    K.m[6] = quot(-C->m[2], f2);
    K.m[7] = quot(-C->m[5], f2);
    // Z now holds roll, translation and matching pan terms, so whatever its inverse leaves in T is
    // the part to bleed away.
    st |= Mvec8Real_mult(&Z, &K, &Z);
    st |= Mvec8Real_inv(&Zinv, &Z);
    st |= Mvec8Real_mult(&T, &r->rsInverse, C);
    st |= Mvec8Real_mult(&T, &Zinv, &T);
    st |= deshaker::divide_by_m8(&T);
    // Keeps 1/512 of the remainder: an entry 0.0512 away from the identity ends 0.0001 away. The
    // inverse taken next turns it into a counter-motion for S.
    for (int k = 0; k < 9; ++k) T.m[k] = I.m[k] + (T.m[k] - I.m[k]) / 512.0;
    st |= Mvec8Real_inv(&T, &T);
    st |= Mvec8Real_mult(&S, &T, &S);
    // S leaks back toward the identity before and after it is applied, 32 small pulls per call, so
    // old shape corrections fade.
    st |= Deshaker_Util_approachRef(&S, &I, &S, 1.1 / 32.0);
    st |= Mvec8Real_mult(C, C, &S);
    st |= Deshaker_Util_approachRef(&S, &I, &S, 1.1 / 32.0);
  }
  return st;
}

// One frame for both input forms. The affine form skips the shape step and the inverse model,
// works on a rigid candidate and takes overflow out in whole pixels.
ErrorCode run_frame(Deshaker_Exp* r, const Mvec8Real* in, bool affine) {
  const int32_t N = r->ringSize, d = r->delayNum;
  const int32_t head = pmod(r->ringHead, N);
  // Slot of the frame being corrected: head 2 with delay 5 gives slot 29 of 32.
  const int32_t j = pmod(int64_t(head) - d, N);
  r->ringHead = head;
  // Must come before the model is built, which reads this slot when the delay is 0.
  r->motionRing[head] = *in;
  r->failureCode = 0;
  ErrorCode st = deshaker::rolling_shutter_model(&r->rsMvec, r->motionRing, N, head, j, d, &r->correction,
                                                 r->width, r->height, r->rsCoeff, r->scanlineOrientation);
  if (!affine) st |= Mvec8Real_inv(&r->rsInverse, &r->rsMvec);
  Mvec8Real C;
  st |= Mvec8Real_mult(&C, &r->motionRing[j], &r->correction);
  st |= Deshaker_Util_constrainScale(&C, &C, 0.8, 1.25);
  if (affine) st |= deshaker::rigid_candidate(&C, &r->rsMvec, r->scanlineOrientation);
  bool fitted = false;
  for (int32_t pass = 0; pass < kPasses && !fitted; ++pass) {
    if (!affine) {
      // Once per frame, since every call advances the accumulator that carries over to later
      // frames.
      if (pass == 0) st |= shape_step(r, &C);
      // The filters work without the rolling-shutter model; it goes back in before the margin
      // test, which has to judge the complete correction.
      st |= Mvec8Real_mult(&C, &r->rsInverse, &C);
    }
    st |= roll_filter(r, &C);
    st |= translation_filter(r, &C, 0);
    // The x overflow leaves C before the y filter measures it.
    st |= deshaker::take_overflow(&C, 0, &r->bounds, &r->crop, affine, &r->failureCode);
    st |= translation_filter(r, &C, 1);
    st |= deshaker::take_overflow(&C, 1, &r->bounds, &r->crop, affine, &r->failureCode);
    if (!affine) st |= Mvec8Real_mult(&C, &r->rsMvec, &C);
    if (deshaker::margin_of(&C, &r->bounds, &r->crop, &st) >= 0) {
      r->correction = C;
      fitted = true;
    } else {
      // The bit stays set even when a later pass fits.
      r->failureCode |= 1u;
    }
  }
  if (!fitted) {
    // A pass stores C just when it fits, so this pull starts from the previous frame's correction.
    deshaker::pull_toward_identity(&r->correction, &r->bounds, &r->crop, true, kDeshakerLinearFPullSteps,
                                   &st);
    reset_filters(r);
  }
  for (ExpFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter})
    f->index = pmod(int64_t(f->index) + 1, f->length);
  r->ringHead = pmod(int64_t(head) + 1, N);
  return st;
}

using Steps = deshaker::DividedSmoother<Deshaker_Exp, has_rings, run_frame>;

}  // namespace

namespace deshaker {

// Weighs the position x against the centre c of the recent range. With x = 80, c = 40 and scale
// 160, a is 0.5, b is 0.25 and W about 0.28, so y is about 54.3 before averaging with previous.
double range_filter(double x, const double* samples, int32_t k, int32_t n, int32_t len, double scale,
                    double previous) {
  double hi = -1e10, lo = 1e10, w = 1.0;
  int32_t j = pmod(k, len);
  for (int32_t i = 0; i < n; ++i) {
    // Older samples shrink toward 0: a constant 10 over seven samples spans 10 down to about 5.31,
    // which puts the centre near 7.66.
    const double v = w * samples[j];
    if (v >= hi) hi = v;
    if (v < lo) lo = v;
    j = j == 0 ? len - 1 : j - 1;
    w *= 0.9;
  }
  double c = n < 1 ? 0.0 : (hi + lo) / 2.0;
  // A centre that changes sign is held back: previous 4 and c = -2 give 2.5.
  if (previous * c < 0.0) c = (c + 3.0 * previous) / 4.0;
  // A scale of 0, input and output being equally large, makes both ratios 0; y is then 0 and the
  // result half of previous.
  const double a = absd(quot(x, scale)), b = absd(quot(c, scale));
  const double W = (RawDouble_exp(1.5 * a) - 1.0) * b;
  double D = W + a;
  if (D <= 1e-6) D = 1e-6;
  double y = (W * x + c * a) / D;
  // Halves a y that overshoots x or has the opposite sign: x = 10 and y = 12 give 6.
  if ((x - y) * y < 0.0) y /= 2.0;
  return (y + previous) / 2.0;
}

}  // namespace deshaker

ErrorCode construct_Deshaker_Exp(Deshaker_Exp* r, Environment* heap) {
  if (r == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Null ring pointers are what tells init to allocate, so a record that holds rings must go
  // through destruct before it is constructed again.
  mem_set(r, 0, sizeof *r);
  r->ringSize = kRingSize;
  r->fixLevel = 4;
  r->frameRate = 30;
  // A negative value means not yet chosen; init replaces it.
  r->focalLength = -1.0;
  for (ExpFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) f->length = kRingSize;
  r->shapeAccumulator = identity8();
  r->rsCoeff = 0.8;
  r->heap = heap;
  return VNR_OK;
}

// Frees the rings but not the record. The pointers become null, so a second call frees nothing and
// deshake answers VNR_ERROR_STATE.
ErrorCode destruct_Deshaker_Exp(Deshaker_Exp* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  deshaker::free_ring(r->heap, r->motionRing);
  for (ExpFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) deshaker::free_ring(r->heap, f->samples);
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setFrameRate(Deshaker_Exp* r, int32_t fps) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->frameRate = fps;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setFocalLength(Deshaker_Exp* r, double f) {
  if (r == nullptr || f == 0.0 || f != f) return VNR_ERROR_PARAM;
  r->focalLength = f;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setMode(Deshaker_Exp* r, int32_t mode) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->mode = mode;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setFixLevel(Deshaker_Exp* r, int32_t level) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->fixLevel = level;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setDelayNum(Deshaker_Exp* r, int32_t delay) {
  // A delay equal to the ring size would wrap round to the newest frame.
  if (r == nullptr || delay < 0 || delay >= r->ringSize) return VNR_ERROR_PARAM;
  r->delayNum = delay;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setScanlineOrientation(Deshaker_Exp* r, int32_t orientation) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->scanlineOrientation = orientation;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setRollingShutterCoeff(Deshaker_Exp* r, double k) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->rsCoeff = k;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_setGravity(Deshaker_Exp*, double, double) {
  return VNR_OK;
}

ErrorCode Deshaker_Exp_init(Deshaker_Exp* r, int32_t width, int32_t height, int32_t outWidth,
                            int32_t outHeight) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = width;
  r->height = height;
  r->outWidth = outWidth;
  r->outHeight = outHeight;
  deshaker::centred_boxes(&r->bounds, &r->crop, width, height, outWidth, outHeight);
  r->correction = identity8();
  // A repeated init keeps the ring, its motions and ringHead.
  if (deshaker::take_motion_ring(r->heap, r->motionRing, r->ringSize, &r->ringHead) != VNR_OK)
    return VNR_ERROR_MALLOC;
  // 1920 x 1080 gives 1536. The result is positive, so a later init with another size keeps it.
  if (r->focalLength < 0.0) r->focalLength = 0.8 * double(width > height ? width : height);
  for (ExpFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    if (f->samples == nullptr) {
      if (deshaker::take_ring(r->heap, f->samples, f->length) != VNR_OK) return VNR_ERROR_MALLOC;
      for (int32_t i = 0; i < f->length; ++i) f->samples[i] = 0.0;
    }
    f->index = 0;
  }
  r->shapeAccumulator = r->rsMvec = r->rsInverse = identity8();
  r->failureCode = 0;
  return VNR_OK;
}

ErrorCode Deshaker_Exp_changeFixLevel(Deshaker_Exp* r, int32_t) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode Deshaker_Exp_deshake(Deshaker_Exp* r, Mvec8Real* out, Mvec8Real* in) {
  return Steps::deshake(r, out, in);
}

ErrorCode Deshaker_Exp_deshake6F32(Deshaker_Exp* r, Mvec6F32* out, const Mvec6F32* in) {
  return Steps::deshake6(r, out, in);
}

ErrorCode Deshaker_Exp_getFailureCode(Deshaker_Exp* r, uint32_t* code) {
  return deshaker::get_failure_code(r, code);
}

// Between init and the first frame the answer is the identity.
ErrorCode Deshaker_Exp_getRollingShutterMvec(Deshaker_Exp* r, Mvec8Real* out) {
  return deshaker::get_rolling_shutter_mvec(r, out);
}

}  // namespace vnr::VNR_INSTANCE
