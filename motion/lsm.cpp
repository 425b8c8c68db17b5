// Pairwise least-squares fitters: running sums in wrap-around integers, normal equations solved in the
// software double arithmetic in a fixed order of operations.
#include "motion/lsm.h"

#if VNR_HAS_AFFINE_MODEL

#include "motion/lsm_elimination.h"
#include "motion/wrap32.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace vnr::wrap32;

Double I(int32_t v) {
  return Int32ToDouble(v);
}
Double L(int64_t v) {
  return Int64ToDouble(v);
}

constexpr Double kSignBit = uint64_t(1) << 63;
constexpr Double kHalf = 0x3FE0000000000000;  // 0.5

// A solved value as a Q15 model word, rounded to the nearest step, halves away from zero. The solve keeps
// about 32 significant bits, so a model whose words are exact (the identity of two equal frames, a shift
// by whole pixels) comes out slightly to either side of them: truncated, a diagonal of 1 - 2^-32 would
// become 32767 and a shift of 3 - 10^-7 pixels 98303. For every word that fits in 32 bits the sum with
// the half, truncated, is exactly the nearest step of the product.
int32_t q(Double v) {
  const Double p = Double_mul(v, I(32768));
  return DoubleToInt32(Double_add(p, kHalf | (p & kSignBit)));
}

void init_bounds(Double& lower, Double& upper) {
  lower = Double_div(I(-1), I(256));
  upper = Double_div(I(1), I(256));
}

// A pivot strictly between the bounds is rejected; a pivot equal to a bound is accepted.
struct PivotOutsideBounds {
  Double lower, upper;
  bool operator()(Double p) const {
    const int c1 = p == lower ? 0 : (Double_isLessThan(lower, p) ? -1 : 1);
    if (p == upper) return true;
    const int c2 = Double_isLessThan(upper, p) ? -1 : 1;
    return c1 * c2 != -1;
  }
};

// The sums shared by the similarity, scale and rotation fitters.
template <typename Record>
void clear_similarity_sums(Record* s) {
  s->Sr = s->Sx = s->Sy = s->Sw = s->Sp = s->Sq = s->Sxp = s->Syp = 0;
  s->count = 0;
  init_bounds(s->lower, s->upper);
}

// The weighted sums of the translation: Σw, Σw·x, Σw·y, Σw·x', Σw·y'.
template <typename Record>
void add_translation_terms(Record* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  s->Sw = add(s->Sw, w);
  s->Sx = add(s->Sx, mul(x, w));
  s->Sy = add(s->Sy, mul(y, w));
  s->Sxp = add(s->Sxp, mul(xp, w));
  s->Syp = add(s->Syp, mul(yp, w));
}

template <typename Record>
void add_similarity_terms(Record* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  add_translation_terms(s, x, y, w, xp, yp);
  s->Sr = add(s->Sr, mul(w, add(mul(y, y), mul(x, x))));
  s->Sp = add(s->Sp, mul(w, add(mul(yp, y), mul(xp, x))));
  s->Sq = add(s->Sq, mul(w, sub(mul(xp, y), mul(x, yp))));
  if (w > 0) s->count = add(s->count, 1);
}

// Translation-only fit of the similarity, scale and rotation fitters: the weighted mean displacement,
// the difference taken in doubles.
template <typename Record>
void translation_fit(const Record* s, Mvec6F32* model) {
  Mvec6F32_setIdentity(model);
  if (s->Sw == 0) return;
  model->tx = q(Double_div(Double_sub(I(s->Sxp), I(s->Sx)), I(s->Sw)));
  model->ty = q(Double_div(Double_sub(I(s->Syp), I(s->Sy)), I(s->Sw)));
}

// Solves the similarity system for (a, b, tx, ty); false when a pivot is rejected.
template <typename Record>
bool solve_similarity(const Record* s, Double out[4]) {
  const Double zero = I(0);
  const Double Sr = I(s->Sr), Sx = I(s->Sx), Sy = I(s->Sy), Sw = I(s->Sw), nSx = I(neg(s->Sx));
  const Double A[4][4] = {{Sr, zero, Sx, Sy}, {zero, Sr, Sy, nSx}, {Sx, Sy, Sw, zero}, {Sy, nSx, zero, Sw}};
  const Double r[4] = {I(s->Sp), I(s->Sq), I(s->Sxp), I(s->Syp)};
  lsm::System sys = lsm::make_system(A, r);
  if (!lsm::solve(sys, PivotOutsideBounds{s->lower, s->upper})) return false;
  for (int i = 0; i < 4; ++i) out[i] = sys.u[0][i];
  return true;
}

// [a, b, tx, -b, a, ty], the negated word the integer negation of the converted b.
void write_similarity(Mvec6F32* model, Double a, Double b, Double tx, Double ty) {
  const int32_t qa = q(a), qb = q(b);
  *model = Mvec6F32{qa, qb, q(tx), neg(qb), qa, q(ty)};
}

}  // namespace

// ---- Lsm0: no motion.

void Lsm0_init(Lsm0*) {}
void Lsm0_add(Lsm0*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Lsm0_solve(const Lsm0*, Mvec6F32* model) {
  Mvec6F32_setIdentity(model);
}
void Lsm0_solveLowerDOF(const Lsm0*, Mvec6F32* model) {
  Mvec6F32_setIdentity(model);
}

// ---- Lsm2: translation.

void Lsm2_init(Lsm2* s) {
  *s = Lsm2{0, 0, 0, 0, 0};
}

void Lsm2_add(Lsm2* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  add_translation_terms(s, x, y, w, xp, yp);
}

void Lsm2_solve(const Lsm2* s, Mvec6F32* model) {
  Mvec6F32_setIdentity(model);
  if (s->Sw == 0) return;
  model->tx = q(Double_div(I(sub(s->Sxp, s->Sx)), I(s->Sw)));
  model->ty = q(Double_div(I(sub(s->Syp, s->Sy)), I(s->Sw)));
}

void Lsm2_solveLowerDOF(const Lsm2*, Mvec6F32* model) {
  Mvec6F32_setIdentity(model);
}

// ---- Lsm4: similarity.

void Lsm4_init(Lsm4* s) {
  clear_similarity_sums(s);
}

void Lsm4_add(Lsm4* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  add_similarity_terms(s, x, y, w, xp, yp);
}

void Lsm4_solve(const Lsm4* s, Mvec6F32* model) {
  Double v[4];
  if (s->count <= 4 || !solve_similarity(s, v)) return translation_fit(s, model);
  write_similarity(model, v[0], v[1], v[2], v[3]);
}

void Lsm4_solveLowerDOF(const Lsm4* s, Mvec6F32* model) {
  translation_fit(s, model);
}

// ---- Lsm6: affine.

void Lsm6_init(Lsm6* s) {
  s->Sxx = s->Syy = s->Sw = s->Sxy = s->Sy = s->Sx = 0;
  s->Sxpx = s->Sxpy = s->Sxp = 0;
  s->Sypx = s->Sypy = s->Syp = 0;
  init_bounds(s->lower, s->upper);
}

void Lsm6_add(Lsm6* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  // Each term is formed in 32 bits and sign-extended into its 64-bit sum.
  const int32_t wx = mul(w, x), wy = mul(w, y), wxp = mul(w, xp), wyp = mul(w, yp);
  s->Sxx = add64(s->Sxx, mul(wx, x));
  s->Syy = add64(s->Syy, mul(wy, y));
  s->Sw = add64(s->Sw, w);
  s->Sxy = add64(s->Sxy, mul(wx, y));
  s->Sy = add64(s->Sy, wy);
  s->Sx = add64(s->Sx, wx);
  s->Sxpx = add64(s->Sxpx, mul(wxp, x));
  s->Sxpy = add64(s->Sxpy, mul(wxp, y));
  s->Sxp = add64(s->Sxp, wxp);
  s->Sypx = add64(s->Sypx, mul(wyp, x));
  s->Sypy = add64(s->Sypy, mul(wyp, y));
  s->Syp = add64(s->Syp, wyp);
}

void Lsm6_solveLowerDOF(const Lsm6* s, Mvec6F32* model) {
  Mvec6F32_setIdentity(model);
  if (s->Sw == 0) return;
  // The low 32 bits of the sums, differences in 32-bit arithmetic.
  const int32_t w = int32_t(uint32_t(uint64_t(s->Sw)));
  const int32_t x = int32_t(uint32_t(uint64_t(s->Sx))), xp = int32_t(uint32_t(uint64_t(s->Sxp)));
  const int32_t y = int32_t(uint32_t(uint64_t(s->Sy))), yp = int32_t(uint32_t(uint64_t(s->Syp)));
  model->tx = q(Double_div(I(sub(xp, x)), I(w)));
  model->ty = q(Double_div(I(sub(yp, y)), I(w)));
}

void Lsm6_solve(const Lsm6* s, Mvec6F32* model) {
  const Double A[3][3] = {
      {L(s->Sxx), L(s->Sxy), L(s->Sx)}, {L(s->Sxy), L(s->Syy), L(s->Sy)}, {L(s->Sx), L(s->Sy), L(s->Sw)}};
  const Double rx[3] = {L(s->Sxpx), L(s->Sxpy), L(s->Sxp)};
  const Double ry[3] = {L(s->Sypx), L(s->Sypy), L(s->Syp)};
  lsm::System sys = lsm::make_system(A, rx, &ry);
  if (!lsm::solve(sys, PivotOutsideBounds{s->lower, s->upper})) return Lsm6_solveLowerDOF(s, model);
  *model = Mvec6F32{q(sys.u[0][0]), q(sys.u[0][1]), q(sys.u[0][2]),
                    q(sys.u[1][0]), q(sys.u[1][1]), q(sys.u[1][2])};
}

#if VNR_HAS_ROTATION_SCALE_FITTERS

// ---- Lsm3R: rotation and translation.

void Lsm3R_init(Lsm3R* s) {
  clear_similarity_sums(s);
  s->sumX = s->sumY = 0;
}

void Lsm3R_add(Lsm3R* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  add_similarity_terms(s, x, y, w, xp, yp);
  if (w > 0) {
    s->sumX = add(s->sumX, x);
    s->sumY = add(s->sumY, y);
  }
}

void Lsm3R_solve(const Lsm3R* s, Mvec6F32* model) {
  Double v[4];
  if (s->count <= 4 || !solve_similarity(s, v)) return translation_fit(s, model);
  const Double a = v[0], b = v[1], tx = v[2], ty = v[3];
  // The similarity's rotation part made unit length, with the translation chosen so that the centroid
  // of the points moves exactly as the similarity moves it.
  const Double n = I(s->count);
  const Double cx = Double_div(I(s->sumX), n);
  const Double cy = Double_div(I(s->sumY), n);
  const Double Dx = Double_sub(Double_add(Double_add(tx, Double_mul(a, cx)), Double_mul(b, cy)), cx);
  const Double Dy = Double_sub(Double_add(Double_sub(ty, Double_mul(b, cx)), Double_mul(a, cy)), cy);
  const Double m = Double_sqrt(Double_add(Double_mul(a, a), Double_mul(b, b)));
  // A similarity without rotation part (every point mapped onto one) has no direction to keep.
  if ((m & ~kSignBit) == 0) return translation_fit(s, model);
  const Double a1 = Double_div(a, m);
  const Double b1 = Double_div(b, m);
  const Double tx1 = Double_add(Double_sub(Double_sub(Dx, Double_mul(a1, cx)), Double_mul(b1, cy)), cx);
  const Double ty1 = Double_add(Double_sub(Double_add(Dy, Double_mul(b1, cx)), Double_mul(a1, cy)), cy);
  write_similarity(model, a1, b1, tx1, ty1);
}

void Lsm3R_solveLowerDOF(const Lsm3R* s, Mvec6F32* model) {
  translation_fit(s, model);
}

// ---- Lsm3S: uniform scale and translation.

void Lsm3S_init(Lsm3S* s) {
  clear_similarity_sums(s);
}

void Lsm3S_add(Lsm3S* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  add_similarity_terms(s, x, y, w, xp, yp);
}

void Lsm3S_solve(const Lsm3S* s, Mvec6F32* model) {
  if (s->count < 5) return translation_fit(s, model);
  const Double zero = I(0);
  const Double Sr = I(s->Sr), Sx = I(s->Sx), Sy = I(s->Sy), Sw = I(s->Sw);
  const Double A[3][3] = {{Sr, Sx, Sy}, {Sx, Sw, zero}, {Sy, zero, Sw}};
  const Double r[3] = {I(s->Sp), I(s->Sxp), I(s->Syp)};
  lsm::System sys = lsm::make_system(A, r);
  if (!lsm::solve(sys, PivotOutsideBounds{s->lower, s->upper})) return translation_fit(s, model);
  const int32_t qs = q(sys.u[0][0]);
  *model = Mvec6F32{qs, 0, q(sys.u[0][1]), 0, qs, q(sys.u[0][2])};
}

void Lsm3S_solveLowerDOF(const Lsm3S* s, Mvec6F32* model) {
  translation_fit(s, model);
}

#endif  // VNR_HAS_ROTATION_SCALE_FITTERS

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_AFFINE_MODEL
