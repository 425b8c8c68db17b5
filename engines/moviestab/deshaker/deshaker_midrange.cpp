/*
 * Steadies video one frame at a time by keeping a running homography correction. Each frame stores
 * its motion in a ring, carries the previous correction through the motion `delay` slots back, and
 * lets three filters (roll, x, y) decide how much of each deviation to take out. The homography
 * path then relaxes the remaining perspective and scale, while the affine path converts its result
 * to affine form; both retreat toward the identity when the crop leaves the frame. Construct, then
 * init, must come before either deshake call. Frame rate and fix level take effect only through
 * init or changeFixLevel.
 */
#include "engines/moviestab/deshaker/deshaker_midrange.h"

#include <initializer_list>

#include "engines/moviestab/deshaker/deshaker_common.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

using deshaker::absd;
using deshaker::clampd;
using deshaker::identity8;
using deshaker::quot;
using moviestab::pmod;

namespace {

constexpr int32_t kRingLength = 32;
constexpr int32_t kBufferLength = 32;
constexpr int32_t kResidueSteps = 32;
constexpr int32_t kMarginPulls = 8;
constexpr double kPi = 3.14159265358979323846;

// These tables are indexed by fix level and hold values for 30 frames per second; changeFixLevel
// rescales them. Higher levels look over longer windows and use a lower gain.
constexpr int32_t kTranslationWindow[8] = {5, 6, 7, 9, 11, 13, 15, 17};
constexpr int32_t kRotationWindow[8] = {3, 3, 3, 4, 5, 6, 7, 8};
constexpr double kGain[8] = {2.2, 2.0, 1.9, 1.8, 1.7, 1.6, 1.4, 1.2};
constexpr double kStepFactor[8] = {0.5, 1.0, 1.2, 1.3, 1.4, 1.6, 1.7, 2.0};

// The pointers are null from construct until init has allocated them, so this is how both deshake
// calls tell that init is still due or ran out of memory.
bool has_rings(const Deshaker_MidRange* r) {
  return r->motionRing != nullptr && r->xFilter.samples != nullptr && r->yFilter.samples != nullptr &&
         r->rotationFilter.samples != nullptr;
}

// The cosine of the camera pan that moves the image by t at focal length f.
double pan_cosine(double t, double f) {
  // Computes 1/sqrt(1 + t²/f²); t = f gives sqrt(0.5), about 0.707. The lower clamp keeps the
  // cosine at 0.001 or more, so the 1/c scale in pan stays at 1000 or less.
  return RawDouble_sqrt(clampd(quot(1.0, quot(t * t, f * f) + 1.0), 1e-6, 1.0));
}

// The pan term T of a horizontal (axis 0) or vertical (axis 1) translation t: identity with the
// translation `sign`·t, the other axis' scale 1/c and the perspective term -sign·t/f².
Mvec8Real pan(int axis, double t, double f, double sign) {
  Mvec8Real T = identity8();
  const double c = pan_cosine(t, f);
  if (axis == 0) {
    T.m[2] = sign * t;
    T.m[4] = 1.0 / c;
    T.m[6] = quot(-sign * t, f * f);
  } else {
    T.m[5] = sign * t;
    T.m[0] = 1.0 / c;
    T.m[7] = quot(-sign * t, f * f);
  }
  return T;
}

// Feeds the filter the newest frame's roll as the motion and the roll of M as the deviation. It
// relies on ringIndex still naming the newest slot, which holds because run_frame advances it
// last.
ErrorCode rotation_use(Deshaker_MidRange* r, Mvec8Real* M) {
  const int32_t axis = r->scanlineOrientation;
  double a = 0.0, b = 0.0, phi = 0.0;
  ErrorCode st = deshaker::roll_angle(&r->motionRing[r->ringIndex], axis, &a);
  st |= deshaker::roll_angle(M, axis, &b);
  st |= Deshaker_MidRange_Filter_process(&r->rotationFilter, &phi, a, b);
  // The filtered roll is taken out, as the translation uses take their filtered shift out: turning by
  // +phi would add the roll to itself and push the view further with every frame.
  Mvec8Real R;
  // The filter works in radians, whereas roll takes a sine, hence the conversion.
  st |= deshaker::roll(&R, RawDouble_sin(phi), 1);
  return st | Mvec8Real_mult(M, M, &R);
}

// Same scheme as rotation_use, for one translation axis. Dividing by m[8] makes the entry a true
// shift whatever the overall scale of the homography.
ErrorCode translation_use(Deshaker_MidRange* r, Mvec8Real* M, int axis) {
  const int e = axis == 0 ? 2 : 5;
  const Mvec8Real& newest = r->motionRing[r->ringIndex];
  double t = 0.0;
  ErrorCode st = Deshaker_MidRange_Filter_process(axis == 0 ? &r->xFilter : &r->yFilter, &t,
                                                  quot(newest.m[e], newest.m[8]), quot(M->m[e], M->m[8]));
  const Mvec8Real T = pan(axis, t, r->focalLength, -1.0);
  return st | Mvec8Real_mult(M, M, &T);
}

// Takes the perspective and scale residue out of M in 32 relaxation steps.
ErrorCode remove_residue(Deshaker_MidRange* r, Mvec8Real* M) {
  const double k = r->stepScale;
  // Written as a negated comparison so that a NaN is refused too. Both refusals come before M is
  // touched.
  if (!(k > 0.0)) return VNR_ERROR_PARAM;
  // With k = 1.4 (level 4 at 30 fps) e is about 0.0223 and q about 0.00025. A very small k is
  // refused: level 0 at 1 fps gives k = 0.0167, e = 1.875 and q = 1.76.
  const double e = 1.0 / (32.0 * k);
  const double q = e * e / 2.0;
  if (q > 1.0) return VNR_ERROR_PARAM;
  const double f = r->focalLength;
  const Mvec8Real I = identity8();
  // The accumulator outlives the call, so the correction of perspective and scale builds up over
  // frames; init sets it back to the identity.
  Mvec8Real& acc = r->tiltAccumulator;
  // The rolling-shutter model is taken off here and put back in the return statement, so that the
  // loop does not mistake it for residue.
  ErrorCode st = Mvec8Real_mult(M, &r->rsInverse, M);
  for (int32_t step = 0; step < kResidueSteps; ++step) {
    // P is stripped of its roll, vertical pan and horizontal pan in turn while Q collects the same
    // three. Undoing Q on M then leaves in S what those three cannot explain.
    Mvec8Real P = *M, R, Rinv, Q, Qinv, S;
    double s = 0.0;
    st |= Deshaker_Util_calcZRotSin(&P, &s, r->scanlineOrientation);
    // No roll has a sine beyond 1. Leaving by break rather than return still puts the
    // rolling-shutter model back.
    if (absd(s) > 1.0) {
      st |= VNR_ERROR_PARAM;
      break;
    }
    st |= deshaker::roll(&R, s, 0);
    Q = R;
    st |= Mvec8Real_inv(&Rinv, &R);
    st |= Mvec8Real_mult(&P, &P, &Rinv);
    const Mvec8Real T1 = pan(1, quot(P.m[5], P.m[8]), f, 1.0);
    Mvec8Real T1inv;
    st |= Mvec8Real_inv(&T1inv, &T1);
    st |= Mvec8Real_mult(&P, &P, &T1inv);
    st |= Mvec8Real_mult(&Q, &T1, &Q);
    const Mvec8Real T2 = pan(0, quot(P.m[2], P.m[8]), f, 1.0);
    st |= Mvec8Real_mult(&Q, &T2, &Q);
    st |= Mvec8Real_inv(&Qinv, &Q);
    st |= Mvec8Real_mult(&S, &Qinv, M);
    st |= Deshaker_Util_normalizeMvec(&S, &S);
    // One relaxation step: q of the residue is taken out per step (the whole residue inverted at each of
    // the 32 steps would pile up in the accumulator and skew the view).
    st |= Deshaker_Util_approachRef(&S, &S, &I, q);
    st |= Mvec8Real_inv(&S, &S);
    st |= Mvec8Real_mult(&acc, &S, &acc);
    // The accumulator leaks toward the identity once before and once after it is applied, or it
    // would grow without limit. The 64 leaks of a frame add up to about 1.1/k; for k = 1.4 roughly
    // 45% of an old value survives.
    st |= Deshaker_Util_approachRef(&acc, &I, &acc, 1.1 * e / 2.0);
    st |= Mvec8Real_mult(M, M, &acc);
    st |= Deshaker_Util_approachRef(&acc, &I, &acc, 1.1 * e / 2.0);
  }
  return st | Mvec8Real_mult(M, &r->rsMvec, M);
}

// A tenth of the way toward the identity.
ErrorCode pull(Mvec8Real* c) {
  const Mvec8Real I = identity8();
  return Deshaker_Util_approachRef(c, &I, c, 0.1);
}

// Shared core of both deshake forms. Errors are gathered in st rather than returned early, so the
// ring index moves on for each frame that enters.
ErrorCode run_frame(Deshaker_MidRange* r, const Mvec8Real* in, bool affine) {
  const int32_t N = r->ringLength;
  const int32_t idx = pmod(r->ringIndex, N);
  // The rendered frame lies `delay` slots behind the newest, wrapping round the ring: slot 2 with
  // delay 5 and N = 32 gives pmod(-3, 32) = 29.
  const int32_t j = pmod(int64_t(idx) - r->delay, N);
  r->ringIndex = idx;
  r->failureCode = 0;
  // Must precede the rolling-shutter model and the filters, which read the newest motion from the
  // ring.
  r->motionRing[idx] = *in;
  ErrorCode st =
      deshaker::rolling_shutter_model(&r->rsMvec, r->motionRing, N, idx, j, r->delay, &r->correction,
                                      r->width, r->height, r->rsCoeff, r->scanlineOrientation);
  st |= Mvec8Real_inv(&r->rsInverse, &r->rsMvec);
  Mvec8Real M;
  st |= Mvec8Real_mult(&M, &r->motionRing[j], &r->correction);
  // The correction is multiplied into itself frame after frame, so small zoom errors would
  // compound; the limits are reciprocal, 1/0.8 = 1.25.
  st |= Deshaker_Util_constrainScale(&M, &M, 0.8, 1.25);
  if (affine) st |= deshaker::rigid_candidate(&M, &r->rsMvec, r->scanlineOrientation);
  // Each step works on M as the previous one left it, so the vertical filter sees the shift that
  // remains after the horizontal overflow step.
  st |= rotation_use(r, &M);
  st |= translation_use(r, &M, 0);
  st |= deshaker::take_overflow(&M, 0, &r->bounds, &r->crop, false, &r->failureCode);
  st |= translation_use(r, &M, 1);
  st |= deshaker::take_overflow(&M, 1, &r->bounds, &r->crop, false, &r->failureCode);
  if (!affine) st |= remove_residue(r, &M);
  r->correction = M;
  if (deshaker::margin_of(&M, &r->bounds, &r->crop, &st) < 0) {
    // The bit is set even if a later pull makes the crop fit. Eight pulls leave about 0.9^8 = 43%
    // of the deviation; if that is still too much, the correction becomes the identity, while the
    // filters and the tilt accumulator keep their state.
    r->failureCode |= 1u;
    bool fits = false;
    ErrorCode ignored = VNR_OK;
    for (int32_t i = 0; i < kMarginPulls && !fits; ++i) {
      // Status from the repeated margin tests goes to `ignored`; only errors of the first test and
      // of the pulls reach the caller.
      st |= pull(&r->correction);
      fits = deshaker::margin_of(&r->correction, &r->bounds, &r->crop, &ignored) >= 0;
    }
    if (!fits) r->correction = identity8();
  }
  r->ringIndex = pmod(int64_t(idx) + 1, N);
  return st;
}

// The affine form of the correction; while its crop leaves the frame, the running correction is pulled a
// tenth toward the identity and the form recomputed, at most 8 times, then both become the identity.
ErrorCode affine_output(Deshaker_MidRange* r, Mvec8Real* A) {
  const int32_t f = moviestab::trunc_i32(r->focalLength);
  ErrorCode st = VNR_OK;
  ErrorCode ignored = VNR_OK;
  // Copying the correction first gives A a defined value even if the conversion fails.
  auto affine_of = [&]() {
    *A = r->correction;
    st |= Deshaker_Util_getAffineMvec(A, &r->correction, f);
  };
  affine_of();
  // run_frame has tested the homography, but the affine form can place the crop corners elsewhere,
  // so it needs its own test.
  if (deshaker::margin_of(A, &r->bounds, &r->crop, &st) >= 0) return st;
  r->failureCode |= 1u;
  for (int32_t i = 0; i < kMarginPulls; ++i) {
    // The running correction is pulled, not just A, so the next frame starts from the state that
    // was really output.
    st |= pull(&r->correction);
    affine_of();
    if (deshaker::margin_of(A, &r->bounds, &r->crop, &ignored) >= 0) return st;
  }
  r->correction = *A = identity8();
  return st;
}

}  // namespace

// The filter.

ErrorCode construct_Deshaker_MidRange_Filter(Deshaker_MidRange_Filter* f, Environment* heap) {
  // The tuning set here is provisional, as changeFixLevel replaces window, gain and decay. process
  // answers VNR_ERROR_STATE until init supplies the buffer.
  if (f == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(f, 0, sizeof *f);
  f->heap = heap;
  f->window = 12;
  f->gain = 1.0;
  f->decay = 1.0;
  f->bufferLength = kBufferLength;
  return VNR_OK;
}

ErrorCode destruct_Deshaker_MidRange_Filter(Deshaker_MidRange_Filter* f) {
  if (f == nullptr) return VNR_ERROR_PARAM;
  deshaker::free_ring(f->heap, f->samples);
  return VNR_OK;
}

// `limit` is the deviation that process treats as full scale. A repeated init keeps the buffer,
// its samples and `previous`; clear is the call that zeroes the history.
ErrorCode Deshaker_MidRange_Filter_init(Deshaker_MidRange_Filter* f, double limit) {
  if (f == nullptr) return VNR_ERROR_PARAM;
  if (f->samples == nullptr) {
    if (deshaker::take_ring(f->heap, f->samples, f->bufferLength) != VNR_OK) return VNR_ERROR_MALLOC;
    for (int32_t i = 0; i < f->bufferLength; ++i) f->samples[i] = 0.0;
  }
  f->limit = limit;
  f->writeIndex = 0;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_Filter_clear(Deshaker_MidRange_Filter* f) {
  if (f == nullptr) return VNR_ERROR_PARAM;
  if (f->samples != nullptr) {
    for (int32_t i = 0; i < f->bufferLength; ++i) f->samples[i] = 0.0;
  }
  f->previous = 0.0;
  f->writeIndex = 0;
  return VNR_OK;
}

// `a` is the newest per-frame motion and `b` the deviation carried so far. The result lies between
// a smoothed motion m and b: small deviations follow m, large ones are taken out more fully.
ErrorCode Deshaker_MidRange_Filter_process(Deshaker_MidRange_Filter* f, double* out, double a, double b) {
  if (f == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (f->samples == nullptr) return VNR_ERROR_STATE;
  const int32_t len = f->bufferLength;
  const int32_t wi = pmod(f->writeIndex, len);
  f->samples[wi] = a;
  // Mid-range of the decay-weighted window; a window longer than the buffer revisits samples.
  double hi = -1e10, lo = 1e10, w = 1.0, m = 0.0;
  // Weighting draws older samples toward zero: three samples of 10 with decay 0.9 count as 10, 9
  // and 8.1, giving a mid-range of 9.05.
  for (int32_t k = 0; k < f->window; ++k) {
    const double v = w * f->samples[pmod(int64_t(wi) - k, len)];
    if (v > hi) hi = v;
    if (v < lo) lo = v;
    w *= f->decay;
  }
  // A window can scale down to 0 frames, as 3 · 9 / 30 does at 9 fps; m then stays 0 instead of
  // using the sentinels.
  if (f->window >= 1) m = (hi + lo) / 2.0;
  if (f->mixedSign != 0) {
    // Samples on both sides of zero suggest shake rather than a pan, so m shrinks: hi = 10 and lo
    // = -6 give m = 2, scaled by (10 - 6)/10 to 0.8.
    if (hi * lo < 0.0) {
      const double A = absd(hi) > absd(lo) ? absd(hi) : absd(lo);
      const double B = absd(hi) > absd(lo) ? absd(lo) : absd(hi);
      m = (A - B) * m / (A > 1e-6 ? A : 1e-6);
    }
    // When m has the sign of b but is larger, it is drawn toward b. For b = 1, m = 8 becomes 6.75;
    // for b = 4 it becomes 6.
    if (b * (4.0 * b - m) < 0.0) {
      m = (m + b) * 3.0 / 4.0;
    } else if (b * (b - m) < 0.0) {
      m = (m + b) / 2.0;
    }
  }
  const double p = f->previous;
  // A reversal of direction is damped by the last output: p = 4 and m = -4 give 2.
  if (p * m < 0.0) m = (m + 3.0 * p) / 4.0;
  // Taking out m would carry the view past b here, so m is halved: b = 2 and m = 3 give 1.5.
  if ((b - m) * m < 0.0) m = m / 2.0;
  const double s = absd(quot(b, f->limit)), d = absd(quot(m, f->limit));
  // The weight of b grows exponentially with its share of the limit. With gain 1.7, limit 100 and
  // m = 10, b = 50 gives y of about 18.5 and b = 100 about 37.8. When m is 0, q and y are 0 too.
  const double q = (RawDouble_exp(f->gain * s) - 1.0) * d;
  const double den = q + s > 1e-6 ? q + s : 1e-6;
  const double y = (b * q + m * s) / den;
  f->previous = (y + p) / 2.0;
  *out = f->previous;
  f->writeIndex = pmod(int64_t(wi) + 1, len);
  return VNR_OK;
}

// The smoother.

ErrorCode construct_Deshaker_MidRange(Deshaker_MidRange* r, Environment* heap) {
  // Clears r without freeing anything, so an object that already owns rings must be destructed
  // first. The ring length is set here because setDelayNum checks against it, and the focal length
  // of -1 tells init to derive one.
  if (r == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(r, 0, sizeof *r);
  r->correction = r->tiltAccumulator = r->rsMvec = r->rsInverse = identity8();
  r->ringLength = kRingLength;
  r->fixLevel = 4;
  r->frameRate = 30;
  r->focalLength = -1.0;
  r->stepScale = 1.5;
  r->rsCoeff = 0.8;
  r->heap = heap;
  ErrorCode st = VNR_OK;
  for (Deshaker_MidRange_Filter* f : {&r->xFilter, &r->yFilter, &r->rotationFilter}) {
    st |= construct_Deshaker_MidRange_Filter(f, heap);
  }
  return st;
}

ErrorCode destruct_Deshaker_MidRange(Deshaker_MidRange* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  deshaker::free_ring(r->heap, r->motionRing);
  ErrorCode st = VNR_OK;
  for (Deshaker_MidRange_Filter* f : {&r->xFilter, &r->yFilter, &r->rotationFilter}) {
    st |= destruct_Deshaker_MidRange_Filter(f);
  }
  return st;
}

ErrorCode Deshaker_MidRange_setFrameRate(Deshaker_MidRange* r, int32_t fps) {
  if (r == nullptr || fps < 1) return VNR_ERROR_PARAM;
  r->frameRate = fps;
  return VNR_OK;
}

// Zero and NaN are refused; a negative value is accepted and makes the next init derive the focal
// length from the frame size.
ErrorCode Deshaker_MidRange_setFocalLength(Deshaker_MidRange* r, double f) {
  if (r == nullptr || f == 0.0 || f != f) return VNR_ERROR_PARAM;
  r->focalLength = f;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_setMode(Deshaker_MidRange* r, int32_t mode) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->mode = mode;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_setFixLevel(Deshaker_MidRange* r, int32_t level) {
  if (r == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  r->fixLevel = level;
  return VNR_OK;
}

// The delay must stay below the ring length, or the slot of the rendered frame would already hold
// a newer motion.
ErrorCode Deshaker_MidRange_setDelayNum(Deshaker_MidRange* r, int32_t delay) {
  if (r == nullptr || delay < 0 || delay >= r->ringLength) return VNR_ERROR_PARAM;
  r->delay = delay;
  for (Deshaker_MidRange_Filter* f : {&r->xFilter, &r->yFilter, &r->rotationFilter}) f->delay = delay;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_setScanlineOrientation(Deshaker_MidRange* r, int32_t orientation) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->scanlineOrientation = orientation;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_setRollingShutterCoeff(Deshaker_MidRange* r, double k) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->rsCoeff = k;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_setGravity(Deshaker_MidRange* r, double, double) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode Deshaker_MidRange_init(Deshaker_MidRange* r, int32_t width, int32_t height, int32_t outWidth,
                                 int32_t outHeight) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = width;
  r->height = height;
  r->outWidth = outWidth;
  r->outHeight = outHeight;
  deshaker::centred_boxes(&r->bounds, &r->crop, width, height, outWidth, outHeight);
  r->correction = identity8();
  if (deshaker::take_motion_ring(r->heap, r->motionRing, r->ringLength, &r->ringIndex) != VNR_OK)
    return VNR_ERROR_MALLOC;
  // For 1920 x 1080 this gives 1536. A focal length that is already positive is kept.
  if (r->focalLength < 0.0) r->focalLength = 0.8 * double(width > height ? width : height);
  // The limit is half the slack between frame and crop, the farthest a centred crop can shift:
  // 1920 against 1600 gives 160 pixels.
  ErrorCode st = Deshaker_MidRange_Filter_init(&r->xFilter, (double(width) - outWidth) * 0.5);
  st |= Deshaker_MidRange_Filter_init(&r->yFilter, (double(height) - outHeight) * 0.5);
  st |= Deshaker_MidRange_Filter_init(&r->rotationFilter, kPi / 6.0);
  if (st != VNR_OK) return st;
  r->tiltAccumulator = r->rsMvec = r->rsInverse = identity8();
  r->failureCode = 0;
  return Deshaker_MidRange_changeFixLevel(r, r->fixLevel << 15);
}

// Applies a level without storing it in fixLevel, so a later init returns to the stored one.
ErrorCode Deshaker_MidRange_changeFixLevel(Deshaker_MidRange* r, int32_t levelQ15) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  // Rounds to the nearest level, so 147456 (4.5 in Q15) selects level 5. The 64-bit sum cannot
  // overflow.
  const int64_t i = (int64_t(levelQ15) + 16384) >> 15;
  if (i < 0 || i > 7 || r->frameRate < 1) return VNR_ERROR_PARAM;
  const int32_t F = r->frameRate;
  const double Fd = F;
  // Window lengths stay roughly constant in seconds, rounded down: level 4 gives 22 frames at 60
  // fps and 9 at 25 fps.
  r->xFilter.window = r->yFilter.window = int32_t(int64_t(kTranslationWindow[i]) * F / 30);
  r->rotationFilter.window = int32_t(int64_t(kRotationWindow[i]) * F / 30);
  r->xFilter.gain = kGain[i] * 30.0 / Fd;
  r->yFilter.gain = 0.7 * kGain[i] * 30.0 / Fd;
  r->rotationFilter.gain = kGain[i] * 30.0 / Fd;
  for (Deshaker_MidRange_Filter* f : {&r->xFilter, &r->yFilter, &r->rotationFilter}) f->decay = 27.0 / Fd;
  r->xFilter.mixedSign = r->yFilter.mixedSign = 1;
  r->rotationFilter.mixedSign = 0;
  r->stepScale = kStepFactor[i] * Fd / 30.0;
  return VNR_OK;
}

ErrorCode Deshaker_MidRange_deshake(Deshaker_MidRange* r, Mvec8Real* out, Mvec8Real* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (!has_rings(r)) return VNR_ERROR_STATE;
  if (!deshaker::valid_motion(in)) return VNR_ERROR_PARAM;
  // Normalises the caller's matrix in place, after validation, so a refused motion is left
  // unchanged and does not enter the ring.
  ErrorCode st = Deshaker_Util_normalizeMvec(in, in);
  st |= run_frame(r, in, false);
  *out = r->correction;
  return st;
}

ErrorCode Deshaker_MidRange_deshake6F32(Deshaker_MidRange* r, Mvec6F32* out, const Mvec6F32* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (!has_rings(r)) return VNR_ERROR_STATE;
  Mvec8Real m, A;
  ErrorCode st = Deshaker_Util_Mvec6F32_toMvec8Real(&m, in);
  st |= run_frame(r, &m, true);
  // Must follow run_frame, which clears the failure code and produces the correction converted
  // here; this step may still pull that correction back.
  st |= affine_output(r, &A);
  return st | Deshaker_Util_Mvec8Real_toMvec6F32(out, &A);
}

ErrorCode Deshaker_MidRange_getFailureCode(Deshaker_MidRange* r, uint32_t* code) {
  return deshaker::get_failure_code(r, code);
}

ErrorCode Deshaker_MidRange_getRollingShutterMvec(Deshaker_MidRange* r, Mvec8Real* out) {
  return deshaker::get_rolling_shutter_mvec(r, out);
}

}  // namespace vnr::VNR_INSTANCE
