// The affine motion model in Q15 fixed point: record, coordinate and algebra operations.
#include "motion/mvec6f32.h"

#if VNR_HAS_AFFINE_MODEL

#include "motion/wrap32.h"
#include "runtime/double.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace vnr::wrap32;

// 1.0 in Q15. A signed 32-bit word in this format spans -65536 up to just under 65536, for matrix
// entries and translations alike.
constexpr int32_t kOne = 32768;

// The linear part of A·B from full 32-bit products, shared by the two finer integer products and the
// quotient.
void linear_product(Mvec6F32& r, const Mvec6F32& A, const Mvec6F32& B) {
  // Two Q15 factors give a Q30 product, so the sum fits 32 bits only while the resulting entry
  // lies in [-2, 2). The shift rounds down.
  r.a = add(mul(A.a, B.a), mul(A.b, B.c)) >> 15;
  r.b = add(mul(A.a, B.b), mul(A.b, B.d)) >> 15;
  r.c = add(mul(A.c, B.a), mul(A.d, B.c)) >> 15;
  r.d = add(mul(A.c, B.b), mul(A.d, B.d)) >> 15;
}

Mvec6F32 product2(const Mvec6F32& A, const Mvec6F32& B) {
  Mvec6F32 r;
  linear_product(r, A, B);
  // The diagonal term is Q10 times Q5, which is already Q15: 1.0 times 10 pixels is 1024 * 320 =
  // 327680. The off-diagonal entry keeps all 15 fraction bits, so its product is Q20 and needs the
  // shift by 5. B's translation counts in steps of 1/32 pixel.
  r.tx = add(add(mul(A.a >> 5, B.tx >> 10), mul(A.b, B.ty >> 10) >> 5), A.tx);
  r.ty = add(add(mul(A.d >> 5, B.ty >> 10), mul(A.c, B.tx >> 10) >> 5), A.ty);
  return r;
}

// Sum of two products in the software double arithmetic, the first product first.
Double dot(Double p, Double q, Double r, Double s) {
  return Double_add(Double_mul(p, q), Double_mul(r, s));
}

// Flips the sign bit of the bit pattern, so zero becomes -0.0.
Double negate(Double v) {
  return v ^ (uint64_t(1) << 63);
}

bool is_zero(Double v) {
  return (v & ~(uint64_t(1) << 63)) == 0;
}

}  // namespace

// Sets no field itself; setIdentity, setZero or copy gives the record its values.
Mvec6F32* create_Mvec6F32(Environment* env) {
  return static_cast<Mvec6F32*>(env_alloc(env, int32_t(sizeof(Mvec6F32))));
}

ErrorCode destroy_Mvec6F32(Environment* env, Mvec6F32* m) {
  env_release(env, m);
  return VNR_OK;
}

ErrorCode Mvec6F32_copy(Mvec6F32* dst, const Mvec6F32* src) {
  *dst = *src;
  return VNR_OK;
}

// The words are stored in the order a, b, tx, c, d, ty, which puts the two ones on the diagonal.
ErrorCode Mvec6F32_setIdentity(Mvec6F32* m) {
  *m = Mvec6F32{kOne, 0, 0, 0, kOne, 0};
  return VNR_OK;
}

ErrorCode Mvec6F32_setZero(Mvec6F32* m) {
  *m = Mvec6F32{0, 0, 0, 0, 0, 0};
  return VNR_OK;
}

// dx and dy are whole pixels, added after the linear part has acted, so a to d stay as they are.
ErrorCode Mvec6F32_shift(Mvec6F32* m, int32_t dx, int32_t dy) {
  m->tx = add(m->tx, shl(dx, 15));
  m->ty = add(m->ty, shl(dy, 15));
  return VNR_OK;
}

ErrorCode Mvec6F32_trans(const Mvec6F32* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y) {
  // Adding 16384 before the shift rounds to the nearest pixel, with halves going up: 3.5 becomes 4
  // and -3.5 becomes -3.
  const int32_t X = add(add(add(mul(m->a, x), mul(m->b, y)), m->tx), 16384) >> 15;
  const int32_t Y = add(add(add(mul(m->c, x), mul(m->d, y)), m->ty), 16384) >> 15;
  *xo = X;
  *yo = Y;
  return VNR_OK;
}

// Re-expresses the motion for coordinates measured from (ox, oy), in whole pixels: the new
// translation is t - o + M·o. With a = 2, b = 0, tx = 0 and ox = 10, tx becomes 10 pixels.
ErrorCode Mvec6F32_changeOrigin(Mvec6F32* m, int32_t ox, int32_t oy) {
  m->tx = add(add(sub(m->tx, shl(ox, 15)), mul(m->a, ox)), mul(m->b, oy));
  m->ty = add(add(sub(m->ty, shl(oy, 15)), mul(m->c, ox)), mul(m->d, oy));
  return VNR_OK;
}

ErrorCode Mvec6F32_scale(Mvec6F32* m, int32_t sx, int32_t sy) {
  // Each ratio divides by the other factor; a zero factor has no meaningful result.
  if (sx == 0 || sy == 0) return VNR_ERROR_PARAM;
  // sx and sy are Q15 and the ratio is Q8, so sx = 2.0 with sy = 1.0 gives 512 and doubles b,
  // while c is halved below. a and d do not depend on the scale. The shift by 8 needs factors
  // below 256.0 in magnitude.
  const int32_t rx = div(shl(sx, 8), sy);
  m->tx = mul(sx >> 7, m->tx >> 8);
  m->b = mul(m->b, rx) >> 8;
  const int32_t ry = div(shl(sy, 8), sx);
  m->ty = mul(sy >> 7, m->ty >> 8);
  m->c = mul(m->c, ry) >> 8;
  return VNR_OK;
}

ErrorCode Mvec6F32_mult(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B) {
  if (out == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  // Every word in Q10, every product of two Q10 words shifted back by 5 before the sum.
  const Mvec6F32 a{A->a >> 5, A->b >> 5, A->tx >> 5, A->c >> 5, A->d >> 5, A->ty >> 5};
  const Mvec6F32 b{B->a >> 5, B->b >> 5, B->tx >> 5, B->c >> 5, B->d >> 5, B->ty >> 5};
  // Q10 times Q10 is Q20, and the shift returns it to Q15. Entries lose their low five bits first,
  // so 32790 times one comes out as 32768.
  auto p = [](int32_t u, int32_t v) { return mul(u, v) >> 5; };
  Mvec6F32 r;
  r.a = add(p(a.a, b.a), p(a.b, b.c));
  r.b = add(p(a.a, b.b), p(a.b, b.d));
  // A's own translation is added from the full Q15 word, so only B's contribution is coarsened.
  r.tx = add(add(p(a.a, b.tx), p(a.b, b.ty)), A->tx);
  r.c = add(p(a.c, b.a), p(a.d, b.c));
  r.d = add(p(a.c, b.b), p(a.d, b.d));
  r.ty = add(add(p(a.c, b.tx), p(a.d, b.ty)), A->ty);
  *out = r;
  return VNR_OK;
}

ErrorCode Mvec6F32_mult2(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B) {
  if (out == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  *out = product2(*A, *B);
  return VNR_OK;
}

ErrorCode Mvec6F32_mult3(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B) {
  if (out == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  Mvec6F32 r;
  linear_product(r, *A, *B);
  // Both products meet in Q20 before one common shift. The off-diagonal product starts in Q30, so
  // it must stay under 2 pixels in magnitude, whereas the diagonal one has room up to 2048.
  r.tx = add(A->tx, add(mul(A->a >> 5, B->tx >> 5), mul(A->b, B->ty) >> 10) >> 5);
  r.ty = add(A->ty, add(mul(A->d >> 5, B->ty >> 5), mul(A->c, B->tx) >> 10) >> 5);
  *out = r;
  return VNR_OK;
}

// Works in software doubles and converts each sum back once. The pointers must not be null, as
// they are read unchecked.
ErrorCode Mvec6F32_multDouble(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B) {
  const Double aa = F32ToDouble(A->a), ab = F32ToDouble(A->b), ac = F32ToDouble(A->c), ad = F32ToDouble(A->d);
  const Double ba = F32ToDouble(B->a), bb = F32ToDouble(B->b), bc = F32ToDouble(B->c), bd = F32ToDouble(B->d);
  const Double btx = F32ToDouble(B->tx), bty = F32ToDouble(B->ty);
  Mvec6F32 r;
  r.a = DoubleToF32(dot(aa, ba, ab, bc));
  r.b = DoubleToF32(dot(aa, bb, ab, bd));
  r.tx = add(DoubleToF32(dot(aa, btx, ab, bty)), A->tx);
  r.c = DoubleToF32(dot(ac, ba, ad, bc));
  r.d = DoubleToF32(dot(ac, bb, ad, bd));
  r.ty = add(DoubleToF32(dot(ac, btx, ad, bty)), A->ty);
  *out = r;
  return VNR_OK;
}

ErrorCode Mvec6F32_inv(Mvec6F32* out, const Mvec6F32* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  // Read before writing, so that an output aliasing the input still gets the inverse.
  const Mvec6F32 m = *in;
  // Determinant in Q21: a and d rounded to Q12, b·c rounded from Q30 to Q24.
  const int32_t det = sub(mul(add(m.d, 4) >> 3, add(m.a, 4) >> 3), add(mul(m.c, m.b), 32) >> 6) >> 3;
  // The determinant was shifted down to Q21, so a positive one below 2^-21 also counts as
  // singular. out is left untouched.
  if (det == 0) return VNR_ERROR_GENERIC;
  // For a = d = 2.0 and b = c = 0, det is 2^23 and k is 128, which makes r.a 16384, or 0.5.
  const int32_t k = div(0x40000000, det);  // 1 / det in Q9
  // Rounding to whole pixels lets the Q15 entries multiply the translation directly into Q15; a
  // shift of 0.25 pixel counts as 0 here.
  const int32_t tx0 = add(m.tx, 16384) >> 15;
  const int32_t ty0 = add(m.ty, 16384) >> 15;
  Mvec6F32 r;
  r.a = add(mul(k, m.d), 256) >> 9;
  r.b = neg(add(mul(m.b, k), 256) >> 9);
  // The inverse translation is -M⁻¹·t, so r.a and r.b must be ready first, as must r.c and r.d for
  // ty.
  r.tx = neg(add(mul(r.a, tx0), mul(r.b, ty0)));
  r.c = neg(add(mul(m.c, k), 256) >> 9);
  r.d = add(mul(m.a, k), 256) >> 9;
  r.ty = neg(add(mul(r.c, tx0), mul(r.d, ty0)));
  *out = r;
  return VNR_OK;
}

// Unlike Mvec6F32_inv it keeps the fraction of the translation and refuses only a determinant of
// exactly zero.
ErrorCode Mvec6F32_inv2(Mvec6F32* out, const Mvec6F32* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  const Double a = F32ToDouble(in->a), b = F32ToDouble(in->b), tx = F32ToDouble(in->tx);
  const Double c = F32ToDouble(in->c), d = F32ToDouble(in->d), ty = F32ToDouble(in->ty);
  const Double det = Double_sub(Double_mul(a, d), Double_mul(b, c));
  // The subtraction of two zero products gives -0.0, so a zero determinant of either sign is singular.
  if (is_zero(det)) return VNR_ERROR_GENERIC;
  const Double r = Double_div(Int32ToDouble(1), det);
  const Double a1 = Double_mul(d, r);
  const Double b1 = negate(Double_mul(b, r));
  const Double c1 = negate(Double_mul(c, r));
  const Double d1 = Double_mul(a, r);
  // Uses the inverse entries before their conversion to Q15, so their rounding does not get
  // multiplied by the translation.
  const Double tx1 = negate(dot(a1, tx, b1, ty));
  const Double ty1 = negate(dot(c1, tx, d1, ty));
  *out = Mvec6F32{DoubleToF32(a1), DoubleToF32(b1), DoubleToF32(tx1),
                  DoubleToF32(c1), DoubleToF32(d1), DoubleToF32(ty1)};
  return VNR_OK;
}

// Forms A·B⁻¹, the motion that undoes B and then applies A. B goes through the integer inverse
// with its whole-pixel translation, and a singular B returns that error with out unchanged.
ErrorCode Mvec6F32_div(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B) {
  if (out == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  Mvec6F32 inverse;
  const ErrorCode status = Mvec6F32_inv(&inverse, B);
  if (status != VNR_OK) return status;
  *out = product2(*A, inverse);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_AFFINE_MODEL
