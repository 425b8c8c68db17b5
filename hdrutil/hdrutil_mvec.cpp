// Tagged motion records and the Q15 affine inverse and product.
#include "hdrutil/hdrutil_mvec.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

#include "motion/real_convert.h"
#include "motion/wrap32.h"

namespace vnr::VNR_INSTANCE {

namespace detail {

// Real value to Q15: 1.5 becomes 49152 and -0.5 becomes -16384.
int32_t hdrutil_q15_round(double v) {
  return real_convert::round_to_int32(v * 32768.0);
}

// A Q15 coefficient times a half-pixel coordinate is a position in half pixels, so the translation
// is doubled to the same unit before the sum. With the identity and x = 3 the sum is 98304, which
// halves to 49152, or 1.5 pixels in Q15.
void hdrutil_affine_transform_point(const void* record, int32_t* outX, int32_t* outY, int32_t x, int32_t y) {
  using namespace wrap32;
  const Mvec6F32& m = static_cast<const HDRUtilMvec*>(record)->model.affine;
  // Q15 positions in half pixels, then halved to the nearest value with ties to even.
  const int32_t sx = add(add(mul(m.a, x), mul(m.b, y)), shl(m.tx, 1));
  // The ties to even below come from adding bit 1 of the sum before the shift: 3 becomes (3 + 1)
  // >> 1 = 2 and 5 becomes (5 + 0) >> 1 = 2. An even sum is halved exactly either way, since an
  // added 1 is shifted out again.
  const int32_t sy = add(add(mul(m.c, x), mul(m.d, y)), shl(m.ty, 1));
  *outX = add(sx, (sx >> 1) & 1) >> 1;
  *outY = add(sy, (sy >> 1) & 1) >> 1;
}

namespace {
// Nearest integer with ties to even, under the default rounding mode: adding and taking away 2^52
// leaves no fraction bits for |v| < 2^52 (beyond it v is already an integer). 2^53 would round to even
// integers, since doubles from 2^53 on are 2 apart.
double round_half_even(double v) {
  const double big = 4503599627370496.0;
  // Written as a negated range test so that NaN, which fails both comparisons, is also returned
  // unchanged.
  if (!(v < big && v > -big)) return v;
  // The sign of the offset follows v so that the sum stays in the range where doubles are 1 apart:
  // 2.5 gives 2 and 3.5 gives 4.
  return v >= 0.0 ? (v + big) - big : (v - big) + big;
}
}  // namespace

// Applies the 3x3 row-major matrix to (x/2, y/2, 1) and divides by the third component. The
// coordinates are halved first because the input is in half pixels while the matrix works in whole
// pixels.
void hdrutil_projective_transform_point(const void* record, int32_t* outX, int32_t* outY, int32_t x,
                                        int32_t y) {
  const double* h = static_cast<const HDRUtilMvec*>(record)->model.projective.m;
  const double hx = 0.5 * double(x), hy = 0.5 * double(y);
  const double w = (h[8] + hy * h[7]) + hx * h[6];
  // The Q15 scale is folded into the reciprocal, so one division serves both coordinates. For the
  // identity and x = 3, hx is 1.5, w is 1 and X is 49152.
  const double s = 32768.0 / w;
  const double X = ((h[2] + hy * h[1]) + hx * h[0]) * s;
  const double Y = ((h[5] + hy * h[4]) + hx * h[3]) * s;
  *outX = real_convert::to_int32(round_half_even(X));
  *outY = real_convert::to_int32(round_half_even(Y));
}

}  // namespace detail

namespace {

// Kind and function must change together: HDRUtilMvec_transform goes by the function pointer
// alone, while inv, mul and isIdentity go by the kind. The setters call this after the model is
// stored.
void tag_affine(HDRUtilMvec* r) {
  r->kind = kHDRUtilMvecAffine;
  r->transform = detail::hdrutil_affine_transform_point;
}
void tag_projective(HDRUtilMvec* r) {
  r->kind = kHDRUtilMvecProjective;
  r->transform = detail::hdrutil_projective_transform_point;
}

}  // namespace

// Works on the rows (a, b, tx) and (c, d, ty) with an implied third row (0, 0, 1): the 2x2 part is
// inverted through its adjugate, and the new translation is the old one sent through that inverse
// and negated.
ErrorCode HDRUtil_Mvec6F32_inv(Mvec6F32* dst, const Mvec6F32* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const double k = 1.0 / 32768.0;
  const double A = src->a * k, B = src->b * k, C = src->tx * k;
  const double D = src->c * k, E = src->d * k, F = src->ty * k;
  const double det = A * E - B * D;
  // Only an exact zero is refused. A very small determinant goes on, and results too large for Q15
  // saturate in the rounding.
  if (det == 0.0) return VNR_ERROR_GENERIC;
  const double r = 1.0 / det;
  const double q0 = E * r;
  const double q1 = -(r * B);
  const double q3 = -(r * D);
  const double q4 = A * r;
  // For a scale of 2 with tx of one pixel (a = d = 65536, tx = 32768), det is 4, q0 is 0.5 and q2
  // is -0.5, stored as 16384 and -16384.
  const double q2 = -(F * q1 + C * q0);
  const double q5 = -(F * q4 + C * q3);
  // The outputs are written only from here on, after every source field has been read, which is
  // what allows dst == src.
  dst->a = detail::hdrutil_q15_round(q0);
  dst->b = detail::hdrutil_q15_round(q1);
  dst->tx = detail::hdrutil_q15_round(q2);
  dst->c = detail::hdrutil_q15_round(q3);
  dst->d = detail::hdrutil_q15_round(q4);
  dst->ty = detail::hdrutil_q15_round(q5);
  return VNR_OK;
}

// The order of the operands matters. With A a shift by one pixel and B a scale by 2, the product's
// translation is 1 pixel; with the two exchanged it is 2 pixels, because the scale then acts on
// the shift as well.
ErrorCode HDRUtil_Mvec6F32_mul(Mvec6F32* dst, const Mvec6F32* A, const Mvec6F32* B) {
  if (dst == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  const double k = 1.0 / 32768.0;
  const double a0 = A->a * k, a1 = A->b * k, a2 = A->tx * k, a3 = A->c * k, a4 = A->d * k, a5 = A->ty * k;
  const double b0 = B->a * k, b1 = B->b * k, b2 = B->tx * k, b3 = B->c * k, b4 = B->d * k, b5 = B->ty * k;
  const double c0 = a1 * b3 + a0 * b0;
  const double c1 = a1 * b4 + a0 * b1;
  // A's 2x2 part acts on B's translation, and A's own translation is added afterwards unscaled.
  const double c2 = (a1 * b5 + a0 * b2) + a2;
  const double c3 = a4 * b3 + a3 * b0;
  const double c4 = a4 * b4 + a3 * b1;
  const double c5 = (a4 * b5 + a3 * b2) + a5;
  dst->a = detail::hdrutil_q15_round(c0);
  dst->b = detail::hdrutil_q15_round(c1);
  dst->tx = detail::hdrutil_q15_round(c2);
  dst->c = detail::hdrutil_q15_round(c3);
  dst->d = detail::hdrutil_q15_round(c4);
  dst->ty = detail::hdrutil_q15_round(c5);
  return VNR_OK;
}

ErrorCode HDRUtilMvec6F32_setIdentity(HDRUtilMvec* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode st = Mvec6F32_setIdentity(&r->model.affine);
  if (st != VNR_OK) return st;
  // The tag is set only once the model has been filled, so a failed call leaves the kind and
  // function as they were.
  tag_affine(r);
  return VNR_OK;
}

ErrorCode HDRUtilMvec6F32_initByMvec(HDRUtilMvec* r, const Mvec6F32* m) {
  if (r == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  r->model.affine = *m;
  tag_affine(r);
  return VNR_OK;
}

ErrorCode HDRUtilMvec6F32_set(HDRUtilMvec* r, int32_t a, int32_t b, int32_t tx, int32_t c, int32_t d,
                              int32_t ty) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->model.affine = Mvec6F32{a, b, tx, c, d, ty};
  tag_affine(r);
  return VNR_OK;
}

// The shift is the first operand, so it takes effect after the existing model: tx and ty are
// simply added to the stored translation, in Q15 pixels, whatever scale the model has.
ErrorCode HDRUtilMvec6F32_translate(HDRUtilMvec* r, int32_t tx, int32_t ty) {
  if (r == nullptr || r->kind != kHDRUtilMvecAffine) return VNR_ERROR_PARAM;
  const Mvec6F32 t{32768, 0, tx, 0, 32768, ty};
  return HDRUtil_Mvec6F32_mul(&r->model.affine, &t, &r->model.affine);
}

// The factors are Q15, 32768 meaning 1. Scaling after the model also scales its translation: sx =
// 65536 turns a stored tx of 100 into 200.
ErrorCode HDRUtilMvec6F32_expand(HDRUtilMvec* r, int32_t sx, int32_t sy) {
  if (r == nullptr || r->kind != kHDRUtilMvecAffine) return VNR_ERROR_PARAM;
  const Mvec6F32 s{sx, 0, 0, 0, sy, 0};
  return HDRUtil_Mvec6F32_mul(&r->model.affine, &s, &r->model.affine);
}

ErrorCode HDRUtilMvec8Real_setIdentity(HDRUtilMvec* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode st = Mvec8Real_setIdentity(&r->model.projective);
  if (st != VNR_OK) return st;
  tag_projective(r);
  return VNR_OK;
}

ErrorCode HDRUtilMvec8Real_initByMvec(HDRUtilMvec* r, const Mvec8Real* m) {
  if (r == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  r->model.projective = *m;
  tag_projective(r);
  return VNR_OK;
}

ErrorCode HDRUtilMvec8Real_set(HDRUtilMvec* r, double h0, double h1, double h2, double h3, double h4,
                               double h5, double h6, double h7, double h8) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  double* h = r->model.projective.m;
  h[0] = h0, h[1] = h1, h[2] = h2, h[3] = h3, h[4] = h4, h[5] = h5, h[6] = h6, h[7] = h7, h[8] = h8;
  tag_projective(r);
  return VNR_OK;
}

namespace {
// Shared body of translate and expand: builds the matrix with a and b on the diagonal, tx and ty
// in the last column and 1 in the corner, and multiplies it in from the left so that it acts after
// the stored model. A record of the other kind is refused before anything is written.
ErrorCode projective_premultiply(HDRUtilMvec* r, double a, double b, double tx, double ty) {
  if (r == nullptr || r->kind != kHDRUtilMvecProjective) return VNR_ERROR_PARAM;
  Mvec8Real t{};
  t.m[0] = a, t.m[2] = tx, t.m[4] = b, t.m[5] = ty, t.m[8] = 1.0;
  return Mvec8Real_mult(&r->model.projective, &t, &r->model.projective);
}
}  // namespace

ErrorCode HDRUtilMvec8Real_translate(HDRUtilMvec* r, double tx, double ty) {
  return projective_premultiply(r, 1.0, 1.0, tx, ty);
}

ErrorCode HDRUtilMvec8Real_expand(HDRUtilMvec* r, double sx, double sy) {
  return projective_premultiply(r, sx, sy, 0.0, 0.0);
}

ErrorCode HDRUtilMvec_setIdentity(HDRUtilMvec* r, int32_t kind) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  if (kind == kHDRUtilMvecAffine) return HDRUtilMvec6F32_setIdentity(r);
  if (kind == kHDRUtilMvecProjective) return HDRUtilMvec8Real_setIdentity(r);
  return VNR_ERROR_UNSUPPORTED;
}

ErrorCode HDRUtilMvec_inv(HDRUtilMvec* dst, const HDRUtilMvec* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // The tag is copied before the inversion can fail. After a zero affine determinant dst therefore
  // carries the source's kind and function but still its own earlier model, so the status has to
  // be checked before dst is used.
  dst->kind = src->kind;
  dst->transform = src->transform;
  if (src->kind == kHDRUtilMvecAffine) return HDRUtil_Mvec6F32_inv(&dst->model.affine, &src->model.affine);
  if (src->kind == kHDRUtilMvecProjective)
    return Mvec8Real_inv(&dst->model.projective, &src->model.projective);
  return VNR_ERROR_UNSUPPORTED;
}

ErrorCode HDRUtilMvec_mul(HDRUtilMvec* dst, const HDRUtilMvec* a, const HDRUtilMvec* b) {
  if (dst == nullptr || a == nullptr || b == nullptr || a->kind != b->kind) return VNR_ERROR_PARAM;
  const int32_t kind = a->kind;
  dst->kind = kind;
  // Only the kinds are compared above; the function is taken from a, and b's is not looked at.
  dst->transform = a->transform;
  if (kind == kHDRUtilMvecAffine) {
    return HDRUtil_Mvec6F32_mul(&dst->model.affine, &a->model.affine, &b->model.affine);
  }
  if (kind == kHDRUtilMvecProjective) {
    return Mvec8Real_mult(&dst->model.projective, &a->model.projective, &b->model.projective);
  }
  return VNR_ERROR_UNSUPPORTED;
}

// The comparison has no tolerance: an affine a of 32769, one Q15 unit off, already gives 0.
int32_t HDRUtilMvec_isIdentity(const HDRUtilMvec* r) {
  if (r == nullptr) return 0;
  if (r->kind == kHDRUtilMvecAffine) {
    const Mvec6F32& m = r->model.affine;
    return m.a == 32768 && m.b == 0 && m.tx == 0 && m.c == 0 && m.d == 32768 && m.ty == 0;
  }
  if (r->kind == kHDRUtilMvecProjective) {
    const double* h = r->model.projective.m;
    for (int i = 0; i < 9; ++i) {
      if (h[i] != ((i == 0 || i == 4 || i == 8) ? 1.0 : 0.0)) return 0;
    }
    return 1;
  }
  return 0;
}

// Dispatches through the stored function and does not look at the kind, so a record must have been
// through a setter, or be the result of inv or mul on such records.
ErrorCode HDRUtilMvec_transform(const HDRUtilMvec* r, int32_t* outX, int32_t* outY, int32_t x, int32_t y) {
  if (r == nullptr || outX == nullptr || outY == nullptr) return VNR_ERROR_PARAM;
  if (r->transform == nullptr) return VNR_ERROR_STATE;
  r->transform(r, outX, outY, x, y);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
