// Engine-internal helpers of the double-precision path smoothers: small homography steps that several
// smoother types share, and the checks that keep them from working on rings that do not exist or on
// motions that would poison their history.
#pragma once

#include <cstdint>

#include "engines/moviestab/deshaker/deshaker_linearf.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"
#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE::deshaker {

inline Mvec8Real identity8() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

// a / b, or 0 when b is 0: the smoothers divide by projective weights and scales that only a degenerate
// record makes zero.
inline double quot(double a, double b) {
  return b != 0.0 ? a / b : 0.0;
}

inline double absd(double v) {
  return v < 0.0 ? -v : v;
}

inline double clampd(double v, double lo, double hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

inline bool finite(double v) {
  return v - v == 0.0;
}

// A caller's homography that can enter a history: nine finite entries and a non-zero m8.
inline bool valid_motion(const Mvec8Real* m) {
  for (double v : m->m) {
    if (!finite(v)) return false;
  }
  return m->m[8] != 0.0;
}

// All nine entries divided by the m8 they had; VNR_ERROR_PARAM, m unchanged, when m8 is 0.
inline ErrorCode divide_by_m8(Mvec8Real* m) {
  const double z = m->m[8];
  if (z == 0.0) return VNR_ERROR_PARAM;
  for (double& v : m->m) v /= z;
  return VNR_OK;
}

// The pure roll with sine s (inverse != 0: the roll by the opposite angle).
inline ErrorCode roll(Mvec8Real* out, double s, int32_t inverse) {
  Mvec8Real_setIdentity(out);
  return Deshaker_Util_setRotation(out, 0.0, 0.0, s, 1, inverse);
}

// The in-plane roll of m measured on the scanline axis, as an angle (its sine limited to [-1, 1]).
inline ErrorCode roll_angle(const Mvec8Real* m, int32_t axis, double* angle) {
  double s = 0.0;
  const ErrorCode st = Deshaker_Util_calcZRotSin(m, &s, axis);
  *angle = RawDouble_asin(clampd(s, -1.0, 1.0));
  return st;
}

// The crop margin of m; a failed measure counts as outside.
inline int32_t margin_of(const Mvec8Real* m, const Rect* bounds, const Rect* crop, ErrorCode* st) {
  int32_t n = -1;
  const ErrorCode s = Deshaker_Util_calcMargin(m, bounds, crop, &n);
  *st |= s;
  return s == VNR_OK ? n : -1;
}

// The rigid part of C for a roll of sine s: the pure roll carrying C's normalised translation.
inline ErrorCode rigid_part(Mvec8Real* Z, const Mvec8Real* C, double s) {
  const ErrorCode st = roll(Z, s, 0);
  Z->m[2] = quot(C->m[2], C->m[8]);
  Z->m[5] = quot(C->m[5], C->m[8]);
  return st;
}

// The roll and translation of C, with the rolling-shutter model rs applied: the affine form's candidate.
inline ErrorCode rigid_candidate(Mvec8Real* C, const Mvec8Real* rs, int32_t orientation) {
  double s = 0.0;
  ErrorCode st = Deshaker_Util_calcZRotSin(C, &s, orientation);
  if (absd(s) > 1.0) return st | VNR_ERROR_PARAM;
  Mvec8Real Z;
  st |= rigid_part(&Z, C, s);
  return st | Mvec8Real_mult(C, rs, &Z);
}

// Takes the overflow of C's crop beyond the frame on the x (axis 0) or y (axis 1) axis out of C's
// translation, in pixels (the affine form) or scaled by m8, and marks the failure.
inline ErrorCode take_overflow(Mvec8Real* C, int axis, const Rect* bounds, const Rect* crop, bool pixels,
                               uint32_t* failureCode) {
  int32_t e = 0;
  const ErrorCode st = axis == 0 ? Deshaker_Util_calcOutOfRangeX(C, bounds, crop, &e)
                                 : Deshaker_Util_calcOutOfRangeY(C, bounds, crop, &e);
  if (e != 0) {
    *failureCode |= 1u;
    C->m[axis == 0 ? 2 : 5] -= pixels ? double(e) : e * C->m[8];
  }
  return st;
}

// The affine form A of the correction c, measured at 1.2 times the larger frame side.
inline ErrorCode affine_correction(Mvec8Real* A, const Mvec8Real* c, int32_t width, int32_t height) {
  *A = *c;
  const int32_t big = width > height ? width : height;
  return Deshaker_Util_getAffineMvec(A, c, int32_t(int64_t(big) * 12 / 10));
}

// The rolling-shutter model of the frame `delay` frames before the newest: built from the newest motion
// alone with delay 0, else from half the two-frame motion ring[(r + 1) mod n]·ring[r] (normalised, every
// diagonal entry d becoming (d - 1)/2 + 1 and the others halved), about the previous correction.
ErrorCode rolling_shutter_model(Mvec8Real* out, const Mvec8Real* ring, int32_t n, int32_t head, int32_t r,
                                int32_t delay, const Mvec8Real* centre, int32_t width, int32_t height,
                                double k, int32_t orientation);

// Pulls c toward the identity by a tenth per step until its crop margin is non-negative. A pull that
// runs out of steps, or whose steps no longer change c, ends in the identity. pullFirst: pull once
// before the first test. Returns true when c ended in the identity for want of a fit.
bool pull_toward_identity(Mvec8Real* c, const Rect* bounds, const Rect* crop, bool pullFirst, int32_t steps,
                          ErrorCode* st);

// Takes a ring of n records on the first call (an existing ring is kept); VNR_ERROR_MALLOC when the heap is
// empty.
template <typename T>
ErrorCode take_ring(Environment* heap, T*& ring, int32_t n) {
  if (ring != nullptr) return VNR_OK;
  ring = static_cast<T*>(Heap2_malloc(heap, int32_t(sizeof(T)) * n));
  return ring == nullptr ? VNR_ERROR_MALLOC : VNR_OK;
}

template <typename T>
void free_ring(Environment* heap, T*& ring) {
  if (ring != nullptr) Heap2_free(heap, ring);
  ring = nullptr;
}

// The deshake operations of a smoother that divides each homography by its m8 before its frame step
// run (affine: the Q15 form), and answers the Q15 form with the affine form of its correction, pulled
// toward the identity until its crop fits. ready: the record holds its rings.
template <class R, bool (*Ready)(const R*), ErrorCode (*Run)(R*, const Mvec8Real*, bool)>
struct DividedSmoother {
  static ErrorCode deshake(R* r, Mvec8Real* out, Mvec8Real* in) {
    if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
    if (!Ready(r)) return VNR_ERROR_STATE;
    if (!valid_motion(in)) return VNR_ERROR_PARAM;
    ErrorCode st = divide_by_m8(in);
    st |= Run(r, in, false);
    *out = r->correction;
    return st;
  }

  static ErrorCode deshake6(R* r, Mvec6F32* out, const Mvec6F32* in) {
    if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
    if (!Ready(r)) return VNR_ERROR_STATE;
    Mvec8Real m;
    ErrorCode st = Deshaker_Util_Mvec6F32_toMvec8Real(&m, in);
    st |= Run(r, &m, true);
    Mvec8Real A;
    st |= affine_correction(&A, &r->correction, r->width, r->height);
    pull_toward_identity(&A, &r->bounds, &r->crop, false, kDeshakerLinearFPullSteps, &st);
    return st | Deshaker_Util_Mvec8Real_toMvec6F32(out, &A);
  }
};

// Takes a motion ring of n identities, its index at 0, on the first call (an existing ring is kept);
// VNR_ERROR_MALLOC when the heap is empty.
inline ErrorCode take_motion_ring(Environment* heap, Mvec8Real*& ring, int32_t n, int32_t* index) {
  if (ring != nullptr) return VNR_OK;
  if (take_ring(heap, ring, n) != VNR_OK) return VNR_ERROR_MALLOC;
  for (int32_t i = 0; i < n; ++i) ring[i] = identity8();
  *index = 0;
  return VNR_OK;
}

// The getters every smoother record answers alike.
template <typename R>
ErrorCode get_failure_code(const R* r, uint32_t* code) {
  if (r == nullptr || code == nullptr) return VNR_ERROR_PARAM;
  *code = r->failureCode;
  return VNR_OK;
}

template <typename R>
ErrorCode get_rolling_shutter_mvec(const R* r, Mvec8Real* out) {
  if (r == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  *out = r->rsMvec;
  return VNR_OK;
}

// The measured box (the frame less a 5-pixel border) and the output crop, centred.
inline void centred_boxes(Rect* bounds, Rect* crop, int32_t w, int32_t h, int32_t ow, int32_t oh) {
  *bounds = Rect{5 - w / 2, 5 - h / 2, w / 2 - 5, h / 2 - 5};
  *crop = Rect{-(ow / 2), -(oh / 2), ow / 2, oh / 2};
}

}  // namespace vnr::VNR_INSTANCE::deshaker
