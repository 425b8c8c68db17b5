// Homography solvers of the least-squares facade: MILsm8 (direct two-image solve, Gauss-Newton for more
// images) and MILsm8St (restrained Newton), on one implementation of the moment table, the pair terms,
// the outputs and the table management.
#include "motion/milsm/milsm8.h"

#if VNR_HAS_MILSM

#include "motion/milsm/milsm_support.h"
#include "motion/wrap32.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_detail;

// Limit on the passes of both iterative solves; using them up gives failure code 3.
constexpr int kIterations = 100;
// Parameters are the first eight elements of a homography whose ninth is fixed at 1. This vector
// is the starting value of an image and also stands for image 0 in the pair terms.
const double kIdentity8[8] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
// One scale per parameter, in parameter order; the solve penalises (change / scale)². The 1e10 of
// the two translations leaves them practically free, while 0.001 holds the two perspective terms
// tightly: a change of 0.002 already gives (0.002 / 0.001)² = 4.
const double kDefaultRestraint[8] = {1.0, 1.0, 1e10, 1.0, 1.0, 1e10, 0.001, 0.001};

// Position of the moment of (first-point monomial) x (second-point monomial); both monomials are taken
// from {1, a, b, a², ab, b²} with (a, b) = (x, y) for the first point and (u, v) for the second.
constexpr int kMoment[6][6] = {
    {0, 3, 4, 8, 10, 9},     {1, 11, 12, 21, 23, 22}, {2, 13, 14, 24, 26, 25},
    {5, 15, 16, 27, 29, 28}, {6, 17, 18, 30, 32, 31}, {7, 19, 20, 33, 35, 34},
};
// Monomial of the product of two linear terms of {a, b, 1}.
constexpr int kProduct[3][3] = {{3, 4, 1}, {4, 5, 2}, {1, 2, 0}};

// A polynomial Σ c[p][q]·f_p·s_q in the first point's terms f = (x, y, 1) and the second point's
// s = (u, v, 1): every residual of the model and every derivative of one has this form.
struct Poly {
  // Row p is the first point's term and column q the second point's, so c[0][2] is the coefficient
  // of x alone and c[2][2] the constant.
  double c[3][3];
  // Set when all coefficients are zero, so that weighted can return at once. Many derivatives of a
  // pair are of this kind.
  bool zero;
};

// Product of a linear form in the first point and one in the second, such as Xa·Wb.
Poly outer(const double* f, const double* s) {
  Poly r;
  r.zero = false;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) r.c[p][q] = f[p] * s[q];
  return r;
}

Poly zero_poly() {
  Poly r{};
  r.zero = true;
  return r;
}

// The weighted sum of a·b over the pair's correspondences, from its moment block.
double weighted(const double* s, const Poly& a, const Poly& b) {
  // Expands a·b into monomials and then looks up their sums, so the cost does not depend on how
  // many correspondences were added. For example x (p = 0, q = 2) times y·u (p2 = 1, q2 = 0) goes
  // to k[4][1], and kMoment[4][1] = 17 is the sum of w·x·y·u.
  if (a.zero || b.zero) return 0.0;
  double k[6][6] = {};
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      // Derivative polynomials are mostly zeros, and each one skipped saves nine products.
      if (a.c[p][q] == 0.0) continue;
      for (int p2 = 0; p2 < 3; ++p2)
        for (int q2 = 0; q2 < 3; ++q2) k[kProduct[p][p2]][kProduct[q][q2]] += a.c[p][q] * b.c[p2][q2];
    }
  double sum = 0.0;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) sum += k[i][j] * s[kMoment[i][j]];
  return sum;
}

// Residuals rX = Xa·Wb − Xb·Wa, rY = Ya·Wb − Yb·Wa of a pair and their derivatives with respect to the
// parameters of the first point's image (ja) and of the second's (jb).
struct PairModel {
  // The residuals are cross-multiplied, which keeps them polynomials without a division; that is
  // what lets the moment table replace the points.
  Poly rx, ry;
  // The last letter names the residual (x or y), and the index is the parameter. All of them
  // depend on the current parameters, so build_pair has to run again after each update.
  Poly jax[8], jay[8], jbx[8], jby[8];
};

// pa belongs to the image of the block's first point and pb to that of the second. The order must
// match the one in which add_int and add_real stored the moments.
void build_pair(PairModel& m, const double* pa, const double* pb) {
  const double xa[3] = {pa[0], pa[1], pa[2]}, ya[3] = {pa[3], pa[4], pa[5]}, wa[3] = {pa[6], pa[7], 1.0};
  const double xb[3] = {pb[0], pb[1], pb[2]}, yb[3] = {pb[3], pb[4], pb[5]}, wb[3] = {pb[6], pb[7], 1.0};
  const double e[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  // The perspective parameters of image a occur in −Xb·Wa and −Yb·Wa, hence the minus signs. There
  // are two of them because the third element of Wa is the constant 1.
  const double ne[2][3] = {{-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}};
  Poly a = outer(xa, wb), b = outer(wa, xb);
  // The copy brings over the cleared zero flag; the coefficients are overwritten below.
  m.rx = a;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) m.rx.c[p][q] = a.c[p][q] - b.c[p][q];
  a = outer(ya, wb);
  b = outer(wa, yb);
  m.ry = a;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) m.ry.c[p][q] = a.c[p][q] - b.c[p][q];
  // The loops below leave some entries unset: the X row does not act on rY, nor the Y row on rX.
  // Those must count as zero.
  for (int r = 0; r < 8; ++r) m.jax[r] = m.jay[r] = m.jbx[r] = m.jby[r] = zero_poly();
  for (int r = 0; r < 3; ++r) {
    // Xa is linear in its parameters, so the derivative by parameter r is just term r times Wb.
    // The Y row has the same derivative in rY, three places further on.
    m.jax[r] = m.jay[3 + r] = outer(e[r], wb);
    const double* s = e[r];
    const double minus_s[3] = {-s[0], -s[1], -s[2]};
    m.jbx[r] = m.jby[3 + r] = outer(wa, minus_s);
  }
  for (int r = 0; r < 2; ++r) {
    m.jax[6 + r] = outer(ne[r], xb);
    m.jay[6 + r] = outer(ne[r], yb);
    // Wb is multiplied by Xa in rX and by Ya in rY, so these derivatives are positive, unlike
    // those of image a above.
    m.jbx[6 + r] = outer(xa, e[r]);
    m.jby[6 + r] = outer(ya, e[r]);
  }
}

// Full weighted sum of squares of both residuals. MILsm8St_solve halves it to match gradient,
// which belongs to half the cost.
double pair_cost(const double* s, const PairModel& m) {
  return weighted(s, m.rx, m.rx) + weighted(s, m.ry, m.ry);
}

// Gauss-Newton block of one side into the upper triangle at (off, off).
void add_diag(double* H, int64_t D, int64_t off, const double* s, const Poly* jx, const Poly* jy) {
  // Adds to what is there, since an image collects a share from each pair it is in. Second
  // derivatives of the residuals are left out, as is usual for Gauss-Newton.
  for (int r = 0; r < 8; ++r)
    for (int c = r; c < 8; ++c)
      H[(off + r) * D + off + c] += weighted(s, jx[r], jx[c]) + weighted(s, jy[r], jy[c]);
}

// Gradient of half the pair cost with respect to one side's parameters.
void gradient(double* g, const double* s, const PairModel& m, const Poly* jx, const Poly* jy) {
  // Overwrites g rather than adding to it; the solves subtract it from the right-hand side
  // themselves.
  for (int r = 0; r < 8; ++r) g[r] = weighted(s, m.rx, jx[r]) + weighted(s, m.ry, jy[r]);
}

// Fills all 64 entries because a block between two images is not symmetric in itself. ra must be
// smaller than cb for it to lie in the upper triangle that the factorisations read.
void add_cross(double* H, int64_t D, int64_t ra, int64_t cb, const double* s, const PairModel& m) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const double v = weighted(s, m.jax[r], m.jbx[c]) + weighted(s, m.jay[r], m.jby[c]);
      if (v != 0.0) H[(ra + r) * D + cb + c] += v;
    }
}

// ---- Tables shared by both kinds.

template <class R>
uint64_t block_count(const R* lsm) {
  // Uses the record's image_count, so init stores that before it asks for the size.
  const uint64_t m = uint64_t(lsm->image_count - 1);
  return count_mul(count_mul(m, m), kMILsm8Moments);
}

template <class R>
double* block_of(R* lsm, int32_t i, int32_t j) {
  // i < j: the pair (0, j) owns the diagonal block of j, a pair of two other images its upper block.
  const int64_t m = lsm->image_count - 1;
  // With N = 4, pair (0, 2) gets block 1·3 + 1 = 4 and pair (1, 3) gets block 0·3 + 2 = 2. Blocks
  // below the diagonal stay unused.
  const int64_t b = i == 0 ? int64_t(j - 1) * m + (j - 1) : int64_t(i - 1) * m + (j - 1);
  return lsm->moments + b * kMILsm8Moments;
}

template <class R>
bool index_ok(const R* lsm, int32_t k) {
  // Accepts image 0. Functions that write parameters of an image test for k of at least 1
  // themselves, as image 0 has none.
  return k >= 0 && k < lsm->image_count;
}

template <class R>
ErrorCode check_pair(const R* lsm, int32_t i, int32_t j) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->moments == nullptr) return VNR_ERROR_STATE;
  if (!index_ok(lsm, i) || !index_ok(lsm, j) || i == j) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// The 36 moments of one correspondence from the weighted products that both add forms share.
struct Products {
  // The weight is already multiplied in except for u and v, which accumulate uses as plain
  // factors. Both callers fill the members by position, with wyy before wxy.
  double w, wx, wy, wu, wv, wxx, wyy, wxy, wxu, wxv, wyu, wyv, u, v;
};

// The position of each sum is fixed by kMoment and by the written-out system in MILsm8_solve, so
// the three must change together. Products of higher degree are formed here in double for both add
// forms.
void accumulate(double* s, const Products& p) {
  const double u = p.u, v = p.v;
  s[0] += p.w;
  s[1] += p.wx;
  s[2] += p.wy;
  s[3] += p.wu;
  s[4] += p.wv;
  s[5] += p.wxx;
  s[6] += p.wxy;
  s[7] += p.wyy;
  s[8] += p.wu * u;
  s[9] += p.wv * v;
  s[10] += p.wu * v;
  s[11] += p.wxu;
  s[12] += p.wxv;
  s[13] += p.wyu;
  s[14] += p.wyv;
  s[15] += p.wxx * u;
  s[16] += p.wxx * v;
  s[17] += p.wxy * u;
  s[18] += p.wxy * v;
  s[19] += p.wyy * u;
  s[20] += p.wyy * v;
  s[21] += p.wxu * u;
  s[22] += p.wxv * v;
  s[23] += p.wxu * v;
  s[24] += p.wyu * u;
  s[25] += p.wyv * v;
  s[26] += p.wyu * v;
  s[27] += (p.wxx * u) * u;
  s[28] += (p.wxx * v) * v;
  s[29] += (p.wxx * u) * v;
  s[30] += (p.wxy * u) * u;
  s[31] += (p.wxy * v) * v;
  s[32] += (p.wxy * u) * v;
  s[33] += (p.wyy * u) * u;
  s[34] += (p.wyy * v) * v;
  s[35] += (p.wyy * u) * v;
}

template <class R>
ErrorCode add_int(R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj, int32_t w) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  order_pair(i, xi, yi, j, xj, yj);
  // First point in the image of the block's rows: image i, or image j for a pair with image 0.
  int32_t x = xi, y = yi, u = xj, v = yj;
  // The diagonal block of image j needs j's own point first, because the solves build that pair
  // with j's parameters first and the identity second.
  if (i == 0) x = xj, y = yj, u = xi, v = yi;
  using wrap32::mul;
  // Products up to w·x·x or w·x·u are formed in 32-bit integers, so larger values do not keep
  // their full size; the addReal path has no such limit.
  const int32_t wx = mul(w, x), wy = mul(w, y);
  Products p{double(w),          double(wx),         double(wy),         double(mul(w, u)),
             double(mul(w, v)),  double(mul(wx, x)), double(mul(wy, y)), double(mul(wx, y)),
             double(mul(wx, u)), double(mul(wx, v)), double(mul(wy, u)), double(mul(wy, v)),
             double(u),          double(v)};
  accumulate(block_of(lsm, i, j), p);
  return VNR_OK;
}

template <class R>
ErrorCode add_real(R* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj, double w) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  order_pair(i, xi, yi, j, xj, yj);
  double x = xi, y = yi, u = xj, v = yj;
  if (i == 0) x = xj, y = yj, u = xi, v = yi;
  const double wx = w * x, wy = w * y;
  Products p{w, wx, wy, w * u, w * v, wx * x, wy * y, wx * y, wx * u, wx * v, wy * u, wy * v, u, v};
  accumulate(block_of(lsm, i, j), p);
  return VNR_OK;
}

template <class R>
ErrorCode add_f32(R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj, int32_t w) {
  // Going through add_real avoids 32-bit products of the unscaled words.
  return add_real(lsm, i, double(xi) * kQ15, double(yi) * kQ15, j, double(xj) * kQ15, double(yj) * kQ15,
                  double(w) * kQ15);
}

template <class R>
ErrorCode clear_block(R* lsm, int32_t i, int32_t j) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  // Block positions are defined for i < j, so the pair may be given in either order. Each pair has
  // its own block here, which is why one can be cleared without touching the others.
  if (i > j) {
    const int32_t t = i;
    i = j, j = t;
  }
  double* s = block_of(lsm, i, j);
  for (int m = 0; m < kMILsm8Moments; ++m) s[m] = 0.0;
  return VNR_OK;
}

// Inverse homography scaled to a ninth element of 1; nothing written when the upper-left 2x2 part is
// singular.
bool inv_mat(double* out, const double* h) {
  // D is also the ninth cofactor, so dividing by it makes the ninth element of the inverse 1. For
  // a scale of 2 with shift (6, 4), D = 4 and the result is scale 0.5 with shift (-3, -2).
  const double D = h[0] * h[4] - h[3] * h[1];
  if (magnitude(D) < 1e-16) return false;
  const double f = 1.0 / D;
  // All eight cofactors are computed before out is written.
  const double c[8] = {h[4] - h[7] * h[5],        h[2] * h[7] - h[1],       h[1] * h[5] - h[2] * h[4],
                       h[5] * h[6] - h[3],        h[0] - h[2] * h[6],       h[2] * h[3] - h[0] * h[5],
                       h[3] * h[7] - h[6] * h[4], h[6] * h[1] - h[0] * h[7]};
  for (int i = 0; i < 8; ++i) out[i] = c[i] * f;
  return true;
}

// The nine cofactors and 1/D of image k's parameters; false for image 0 or a singular vector.
template <class R>
bool output_cofactors(const R* lsm, int32_t k, double* c, double* f) {
  // Parameters map image k into image 0 while the outputs go the other way, hence the inverse.
  // Callers set the identity first, so a false return leaves that as the answer.
  if (k == 0) return false;
  const double* h = lsm->params + int64_t(k - 1) * 8;
  const double D = h[0] * h[4] - h[3] * h[1];
  if (magnitude(D) < 1e-16) return false;
  *f = 1.0 / D;
  // Cofactors and 1/D are returned apart so that output_f32 can scale by 32768 before it
  // multiplies by 1/D.
  const double cof[9] = {h[4] - h[7] * h[5],        h[2] * h[7] - h[1],        h[1] * h[5] - h[2] * h[4],
                         h[5] * h[6] - h[3],        h[0] - h[2] * h[6],        h[2] * h[3] - h[0] * h[5],
                         h[3] * h[7] - h[6] * h[4], h[6] * h[1] - h[0] * h[7], D};
  for (int i = 0; i < 9; ++i) c[i] = cof[i];
  return true;
}

template <class R>
ErrorCode output_real(const R* lsm, Mvec8Real* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (lsm->params == nullptr) return VNR_ERROR_STATE;
  if (!index_ok(lsm, k)) return VNR_ERROR_PARAM;
  // A singular image yields the identity with VNR_OK, not an error as in MILsm4.
  Mvec8Real_setIdentity(out);
  double c[9], f;
  if (output_cofactors(lsm, k, c, &f))
    for (int i = 0; i < 9; ++i) out->m[i] = c[i] * f;
  return VNR_OK;
}

template <class R>
ErrorCode output_f32(const R* lsm, Mvec8F32* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (lsm->params == nullptr) return VNR_ERROR_STATE;
  if (!index_ok(lsm, k)) return VNR_ERROR_PARAM;
  Mvec8F32_setIdentity(out);
  double c[9], f;
  // Element by element: a cofactor of 2 with D = 4 gives 65536 · 0.25 = 16384, which is 0.5 in
  // Q15.
  if (output_cofactors(lsm, k, c, &f))
    for (int i = 0; i < 9; ++i) out->m[i] = real_convert::round_to_int32((c[i] * 32768.0) * f);
  return VNR_OK;
}

// Starting parameters of image k from a motion of the output direction (its first eight elements, the
// ninth taken as 1). A singular motion leaves them.
template <class R>
ErrorCode set_initial(R* lsm, const double* m8, int32_t k) {
  if (lsm == nullptr || m8 == nullptr) return VNR_ERROR_PARAM;
  if (lsm->params == nullptr) return VNR_ERROR_STATE;
  // Image 0 has no parameters; k = 0 would address memory before the table.
  if (k < 1 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  // Inverted because parameters are kept in the direction image k to image 0.
  inv_mat(lsm->params + int64_t(k - 1) * 8, m8);
  return VNR_OK;
}

// ---- Factorisations.

// Cholesky L·Lᵀ of the upper triangle of a (order n, row stride n), written into the lower triangle and
// the diagonal; false for a pivot below 1e-8.
bool cholesky(double* a, int64_t n) {
  // Works row by row. The original entries are read from above the diagonal, which is not
  // overwritten. For 4, 2 over 5 it gives L00 = 2, L10 = 2/2 = 1 and L11 = √(5 − 1) = 2.
  for (int64_t k = 0; k < n; ++k) {
    double* Lk = a + k * n;
    for (int64_t j = 0; j < k; ++j) {
      const double* Lj = a + j * n;
      double s = a[j * n + k];
      for (int64_t i = 0; i < j; ++i) s -= Lk[i] * Lj[i];
      Lk[j] = s / Lj[j];
    }
    double sq = 0.0;
    for (int64_t j = 0; j < k; ++j) sq += Lk[j] * Lk[j];
    const double pivot = a[k * n + k] - sq;
    // Also catches negative pivots before the square root is taken.
    if (pivot < 1e-8) return false;
    Lk[k] = RawDouble_sqrt(pivot);
  }
  return true;
}

// Solves L·Lᵀ·x = b; false when a diagonal element is below 1e-16 in magnitude.
bool solve_triangular(double* x, const double* L, const double* b, int64_t n) {
  // Forward pass, L·y = b with y kept in x. For the factor 2; 1, 2 and b = (2, 5), y is (1, 2).
  for (int64_t i = 0; i < n; ++i) {
    double s = b[i];
    for (int64_t j = 0; j < i; ++j) s -= L[i * n + j] * x[j];
    x[i] = s / L[i * n + i];
  }
  // Backward pass with Lᵀ, read as columns of L. The same example gives x1 = 2/2 = 1 and x0 = (1 −
  // 1·1)/2 = 0.
  for (int64_t k = n - 1; k >= 0; --k) {
    const double d = L[k * n + k];
    if (magnitude(d) < 1e-16) return false;
    double s = 0.0;
    for (int64_t m = n - 1; m > k; --m) s += L[m * n + k] * x[m];
    x[k] = (x[k] - s) / d;
  }
  return true;
}

// Root-free L·diag(d)·Lᵀ of the upper triangle; false for a pivot below 1e-8 in magnitude. Then
// x = the solution for the right-hand side b.
bool ldl_solve_restrained(double* a, const double* b, double* x, int64_t n) {
  // The restrained system has mixed terms of either sign, so a pivot may be negative; a form
  // without square roots accepts that, where cholesky would stop. For 4, 2 over 5 the pivots are 4
  // and 5 − 4·0.5² = 4, with 0.5 below the diagonal.
  for (int64_t k = 0; k < n; ++k) {
    double d = a[k * n + k];
    for (int64_t m = 0; m < k; ++m) d -= a[m * n + m] * a[k * n + m] * a[k * n + m];
    if (magnitude(d) < 1e-8) return false;
    a[k * n + k] = d;
    for (int64_t i = k + 1; i < n; ++i) {
      double s = a[k * n + i];
      for (int64_t m = 0; m < k; ++m) s -= a[m * n + m] * a[k * n + m] * a[i * n + m];
      a[i * n + k] = s / d;
    }
  }
  // L has an implied diagonal of ones, because the diagonal of a holds d, so the two triangular
  // passes do not divide. With b = (2, 5) the passes give (2, 4), then (0.5, 1), then (0, 1).
  for (int64_t i = 0; i < n; ++i) {
    double s = b[i];
    for (int64_t m = 0; m < i; ++m) s -= a[i * n + m] * x[m];
    x[i] = s;
  }
  for (int64_t i = 0; i < n; ++i) x[i] /= a[i * n + i];
  for (int64_t i = n - 1; i >= 0; --i) {
    double s = x[i];
    for (int64_t m = i + 1; m < n; ++m) s -= a[m * n + i] * x[m];
    x[i] = s;
  }
  return true;
}

// Largest absolute change of the parameters, from 0.0.
double largest_change(const double* p, const double* old, int64_t n) {
  double m = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double d = magnitude(p[i] - old[i]);
    // A parameter that is not a number has not settled.
    if (d > m || d != d) m = d;
    // Later parameters cannot change the answer any more. The caller's test against 1e-8 is then
    // false, so such a step is not taken for convergence.
    if (m != m) break;
  }
  return m;
}

// ---- Memory of a record.

template <class R>
void release_tables(R* lsm);

// One specialisation per kind lets change_image_num free the old tables without knowing which ones
// the record has.
template <>
void release_tables(MILsm8* lsm) {
  release(lsm->heap, lsm->moments);
  release(lsm->heap, lsm->params);
}

// Frees the prior and the restraint scales as well, which belong to this kind alone.
template <>
void release_tables(MILsm8St* lsm) {
  release(lsm->heap, lsm->moments);
  release(lsm->heap, lsm->params);
  release(lsm->heap, lsm->prior);
  release(lsm->heap, lsm->restraint);
}

// Writes the same eight values into count consecutive vectors; a count of zero writes nothing.
void set_vectors(double* p, uint64_t count, const double* v) {
  for (uint64_t k = 0; k < count; ++k)
    for (int i = 0; i < 8; ++i) p[k * 8 + i] = v[i];
}

}  // namespace

// ======================================================================== MILsm8

ErrorCode construct_MILsm8(MILsm8* lsm, Environment* heap) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The pointers must be null before the first init, because init releases the tables it finds.
  lsm->image_count = 0;
  lsm->failure_code = 4;
  lsm->moments = nullptr;
  lsm->params = nullptr;
  lsm->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_MILsm8(MILsm8* lsm) {
  return MILsm8_memClear(lsm);
}

ErrorCode MILsm8_memClear(MILsm8* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  release_tables(lsm);
  return VNR_OK;
}

// Call after construct. Old tables are released before n is checked, so a bad n still empties the
// record.
ErrorCode MILsm8_init(MILsm8* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  MILsm8_memClear(lsm);
  if (n < 1) return VNR_ERROR_PARAM;
  lsm->image_count = n;
  lsm->moments = alloc_array<double>(lsm->heap, block_count(lsm));
  lsm->params = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), 8));
  if (lsm->moments == nullptr || lsm->params == nullptr) return VNR_ERROR_MALLOC;
  return MILsm8_clear(lsm);
}

// Resets the parameters along with the moments, unlike MILsm4_clear. Initial motions therefore
// have to be set after init or clear, not before.
ErrorCode MILsm8_clear(MILsm8* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->moments == nullptr || lsm->params == nullptr) return VNR_ERROR_STATE;
  zero_array(lsm->moments, block_count(lsm));
  set_vectors(lsm->params, uint64_t(lsm->image_count - 1), kIdentity8);
  return VNR_OK;
}

namespace {

// New tables for m images keeping the pairs and parameters of the images both counts share; the extra
// tables of MILsm8St (priors, restraints) follow the parameters.
template <class R>
ErrorCode change_image_num(R* lsm, int32_t m) {
  if (lsm == nullptr || m < 1) return VNR_ERROR_PARAM;
  if (lsm->moments == nullptr || lsm->params == nullptr) return VNR_ERROR_STATE;
  // True for the record type that has a prior member. The extra tables are then handled at compile
  // time, in code the other type never instantiates.
  constexpr bool kRestrained = requires {
    lsm->prior;
  };
  const uint64_t mm = uint64_t(m - 1);
  double* moments = alloc_array<double>(lsm->heap, count_mul(count_mul(mm, mm), kMILsm8Moments));
  double* params = alloc_array<double>(lsm->heap, count_mul(mm, 8));
  double* prior = nullptr;
  double* restraint = nullptr;
  bool ok = moments != nullptr && params != nullptr;
  if constexpr (kRestrained) {
    prior = alloc_array<double>(lsm->heap, count_mul(mm, 8));
    restraint = alloc_array<double>(lsm->heap, count_mul(mm, 8));
    ok = ok && prior != nullptr && restraint != nullptr;
  }
  // Nothing in the record has changed yet, so it keeps working with its old image count.
  if (!ok) {
    release(lsm->heap, moments);
    release(lsm->heap, params);
    release(lsm->heap, prior);
    release(lsm->heap, restraint);
    return VNR_ERROR_MALLOC;
  }
  zero_array(moments, mm * mm * kMILsm8Moments);
  set_vectors(params, mm, kIdentity8);
  const int64_t n1 = lsm->image_count - 1;
  // Number of moving images that both counts share: going from 5 to 3 images keeps 2.
  const int64_t keep = (m < lsm->image_count ? m : lsm->image_count) - 1;
  copy_array(params, lsm->params, uint64_t(keep) * 8);
  if constexpr (kRestrained) {
    // Defaults are written first and then overlaid with the kept vectors, so new images start with
    // an identity prior and the default scales.
    set_vectors(prior, mm, kIdentity8);
    set_vectors(restraint, mm, kDefaultRestraint);
    copy_array(prior, lsm->prior, uint64_t(keep) * 8);
    copy_array(restraint, lsm->restraint, uint64_t(keep) * 8);
  }
  // The row length of the block table changes, so each row moves on its own: from 3 to 4 images,
  // row 1 goes from block 2 to block 3.
  for (int64_t r = 0; r < keep; ++r)
    copy_array(moments + (r * int64_t(mm)) * kMILsm8Moments, lsm->moments + (r * n1) * kMILsm8Moments,
               uint64_t(keep) * kMILsm8Moments);
  // Has to come before the pointers are replaced, or the old tables could no longer be freed.
  release_tables(lsm);
  lsm->moments = moments;
  lsm->params = params;
  if constexpr (kRestrained) {
    lsm->prior = prior;
    lsm->restraint = restraint;
  }
  lsm->image_count = m;
  return VNR_OK;
}

}  // namespace

ErrorCode MILsm8_changeImageNum(MILsm8* lsm, int32_t m) {
  return change_image_num(lsm, m);
}

ErrorCode MILsm8_copy(MILsm8* lsm, const MILsm8* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (lsm == source) return VNR_OK;  // nothing to copy; the tables would overlap
  if (source->moments == nullptr || source->params == nullptr) return VNR_ERROR_STATE;
  ErrorCode st = VNR_OK;
  // Tables of the same size are reused; otherwise init builds them from lsm's own heap.
  if (lsm->image_count != source->image_count || lsm->moments == nullptr || lsm->params == nullptr) {
    st = MILsm8_init(lsm, source->image_count);
    if (st != VNR_OK) return st;
  }
  copy_array(lsm->moments, source->moments, block_count(source));
  copy_array(lsm->params, source->params, uint64_t(source->image_count - 1) * 8);
  return st;
}

ErrorCode MILsm8_add(MILsm8* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                     int32_t w) {
  return add_int(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8_addReal(MILsm8* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                         double w) {
  return add_real(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8_addF32(MILsm8* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                        int32_t w) {
  return add_f32(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8_solve(MILsm8* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->moments == nullptr || lsm->params == nullptr) return VNR_ERROR_STATE;
  // Numerical failure is reported here and not in the return value, which stays VNR_OK. Code 5
  // alone comes with an error return.
  lsm->failure_code = 0;
  const int32_t n = lsm->image_count;
  // A single image has no unknowns, so this counts as solved.
  if (n < 2) return VNR_OK;
  const int64_t D = int64_t(n - 1) * 8;
  double* H = alloc_array<double>(lsm->heap, count_mul(uint64_t(D), uint64_t(D)));
  double* rhs = alloc_array<double>(lsm->heap, uint64_t(D));
  double* saved = alloc_array<double>(lsm->heap, uint64_t(D));
  double* step = alloc_array<double>(lsm->heap, uint64_t(D));
  if (H == nullptr || rhs == nullptr || saved == nullptr || step == nullptr) {
    release(lsm->heap, H);
    release(lsm->heap, rhs);
    release(lsm->heap, saved);
    release(lsm->heap, step);
    lsm->failure_code = 5;
    return VNR_ERROR_MALLOC;
  }
  // Updates go straight into the record's parameters; saved holds the values from before each
  // pass.
  double* const p = lsm->params;
  if (n == 2) {
    // The cost of the pair (0, 1) is linear in image 1's parameters: one exact normal-equation solve.
    const double* s = lsm->moments;
    // Normal matrix of the residuals X − u·W and Y − v·W, with image 1's point as (x, y) and image
    // 0's as (u, v). Each correspondence gives two equations for eight unknowns, so fewer than
    // four leave it rank deficient.
    const double upper[8][8] = {
        {s[5], s[6], s[1], 0, 0, 0, -s[15], -s[17]},
        {0, s[7], s[2], 0, 0, 0, -s[17], -s[19]},
        {0, 0, s[0], 0, 0, 0, -s[11], -s[13]},
        {0, 0, 0, s[5], s[6], s[1], -s[16], -s[18]},
        {0, 0, 0, 0, s[7], s[2], -s[18], -s[20]},
        {0, 0, 0, 0, 0, s[0], -s[12], -s[14]},
        {0, 0, 0, 0, 0, 0, s[27] + s[28], s[30] + s[31]},
        {0, 0, 0, 0, 0, 0, 0, s[33] + s[34]},
    };
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) H[r * 8 + c] = upper[r][c];
    const double b[8] = {s[11], s[13], s[3], s[12], s[14], s[4], -(s[21] + s[22]), -(s[24] + s[25])};
    if (!cholesky(H, 8)) {
      lsm->failure_code = 1;
    } else if (!solve_triangular(step, H, b, 8)) {
      lsm->failure_code = 2;
    } else {
      // Replaces the parameters outright, so an initial motion has no influence for two images.
      // After a failure the old parameters stay.
      for (int i = 0; i < 8; ++i) p[i] = step[i];
    }
  } else {
    int it = 0;
    // With more images the residuals contain products of two images' parameters, so the system is
    // rebuilt around the current parameters on each pass and the starting values matter.
    for (; it < kIterations; ++it) {
      copy_array(saved, p, uint64_t(D));
      zero_array(H, uint64_t(D * D));
      zero_array(rhs, uint64_t(D));
      PairModel m;
      double g[8], gb[8];
      for (int32_t r = 0; r < n - 1; ++r) {
        // Diagonal block r holds the pair of image 0 and image r + 1. Image 0 enters as the
        // constant identity, so there are no terms for its side.
        const double* s = lsm->moments + (int64_t(r) * (n - 1) + r) * kMILsm8Moments;
        build_pair(m, p + r * 8, kIdentity8);
        add_diag(H, D, int64_t(r) * 8, s, m.jax, m.jay);
        gradient(g, s, m, m.jax, m.jay);
        // The right-hand side is the negative gradient, which makes the solution a step to add.
        for (int i = 0; i < 8; ++i) rhs[r * 8 + i] -= g[i];
        for (int32_t c = r + 1; c < n - 1; ++c) {
          const double* sp = lsm->moments + (int64_t(r) * (n - 1) + c) * kMILsm8Moments;
          build_pair(m, p + r * 8, p + c * 8);
          add_diag(H, D, int64_t(r) * 8, sp, m.jax, m.jay);
          // The same moments serve both sides of the pair; only the derivative polynomials differ.
          add_diag(H, D, int64_t(c) * 8, sp, m.jbx, m.jby);
          gradient(g, sp, m, m.jax, m.jay);
          gradient(gb, sp, m, m.jbx, m.jby);
          for (int i = 0; i < 8; ++i) {
            rhs[r * 8 + i] -= g[i];
            rhs[c * 8 + i] -= gb[i];
          }
          add_cross(H, D, int64_t(r) * 8, int64_t(c) * 8, sp, m);
        }
      }
      // An image without correspondences leaves its rows of H zero, which gives a zero pivot and
      // fails the whole solve with code 1.
      if (!cholesky(H, D)) {
        lsm->failure_code = 1;
        break;
      }
      if (!solve_triangular(step, H, rhs, D)) {
        lsm->failure_code = 2;
        break;
      }
      // The full step is taken, with no damping. After a break on failure the parameters of the
      // previous pass remain.
      for (int64_t i = 0; i < D; ++i) p[i] += step[i];
      if (largest_change(p, saved, D) < 1e-8) break;
    }
    // A break leaves it below the limit, even on the last pass, so equality means that no pass
    // settled.
    if (it == kIterations) lsm->failure_code = 3;
  }
  release(lsm->heap, H);
  release(lsm->heap, rhs);
  release(lsm->heap, saved);
  release(lsm->heap, step);
  return VNR_OK;
}

ErrorCode MILsm8_outputMvec(MILsm8* lsm, Mvec8F32* out, int32_t k) {
  return output_f32(lsm, out, k);
}

ErrorCode MILsm8_outputMvecReal(MILsm8* lsm, Mvec8Real* out, int32_t k) {
  return output_real(lsm, out, k);
}

ErrorCode MILsm8_setInitialMvec(MILsm8* lsm, const Mvec8F32* m, int32_t k) {
  // Checked here because the elements are read before set_initial makes its own test.
  if (m == nullptr) return VNR_ERROR_PARAM;
  double h[8];
  for (int i = 0; i < 8; ++i) h[i] = double(m->m[i]) * kQ15;
  return set_initial(lsm, h, k);
}

ErrorCode MILsm8_setInitialMvecReal(MILsm8* lsm, const Mvec8Real* m, int32_t k) {
  // A null motion is passed on as null, so set_initial rejects it.
  return set_initial(lsm, m != nullptr ? m->m : nullptr, k);
}

ErrorCode MILsm8_getFailureCode(MILsm8* lsm, int32_t* code) {
  return failure_code_of(lsm, code);
}

ErrorCode MILsm8_clearBlock(MILsm8* lsm, int32_t i, int32_t j) {
  return clear_block(lsm, i, j);
}

// ======================================================================== MILsm8St

ErrorCode construct_MILsm8St(MILsm8St* lsm, Environment* heap) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  lsm->image_count = 0;
  lsm->failure_code = 4;
  lsm->moments = lsm->params = lsm->prior = lsm->restraint = nullptr;
  lsm->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_MILsm8St(MILsm8St* lsm) {
  return MILsm8St_memClear(lsm);
}

ErrorCode MILsm8St_memClear(MILsm8St* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  release_tables(lsm);
  return VNR_OK;
}

ErrorCode MILsm8St_init(MILsm8St* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  MILsm8St_memClear(lsm);
  if (n < 1) return VNR_ERROR_PARAM;
  lsm->image_count = n;
  const uint64_t vec = count_mul(uint64_t(n - 1), 8);
  lsm->moments = alloc_array<double>(lsm->heap, block_count(lsm));
  lsm->params = alloc_array<double>(lsm->heap, vec);
  lsm->prior = alloc_array<double>(lsm->heap, vec);
  lsm->restraint = alloc_array<double>(lsm->heap, vec);
  if (lsm->moments == nullptr || lsm->params == nullptr || lsm->prior == nullptr ||
      lsm->restraint == nullptr) {
    // Leaves no table behind, so the other functions, which test just one or two pointers, cannot
    // meet a partly built record.
    release_tables(lsm);
    return VNR_ERROR_MALLOC;
  }
  return MILsm8St_clear(lsm);
}

ErrorCode MILsm8St_clear(MILsm8St* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->moments == nullptr || lsm->params == nullptr) return VNR_ERROR_STATE;
  const uint64_t m = uint64_t(lsm->image_count - 1);
  zero_array(lsm->moments, block_count(lsm));
  set_vectors(lsm->params, m, kIdentity8);
  // Priors and restraint scales go back to their defaults too, so setInitialMvec and setRestraint
  // must be called after this.
  set_vectors(lsm->prior, m, kIdentity8);
  set_vectors(lsm->restraint, m, kDefaultRestraint);
  return VNR_OK;
}

ErrorCode MILsm8St_changeImageNum(MILsm8St* lsm, int32_t m) {
  return change_image_num(lsm, m);
}

ErrorCode MILsm8St_copy(MILsm8St* lsm, const MILsm8St* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (lsm == source) return VNR_OK;  // nothing to copy; the tables would overlap
  if (source->moments == nullptr || source->params == nullptr) return VNR_ERROR_STATE;
  ErrorCode st = VNR_OK;
  if (lsm->image_count != source->image_count || lsm->moments == nullptr || lsm->params == nullptr) {
    st = MILsm8St_init(lsm, source->image_count);
    if (st != VNR_OK) return st;
  }
  const uint64_t vec = uint64_t(source->image_count - 1) * 8;
  copy_array(lsm->moments, source->moments, block_count(source));
  copy_array(lsm->params, source->params, vec);
  copy_array(lsm->prior, source->prior, vec);
  copy_array(lsm->restraint, source->restraint, vec);
  return st;
}

ErrorCode MILsm8St_add(MILsm8St* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                       int32_t w) {
  return add_int(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8St_addReal(MILsm8St* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                           double w) {
  return add_real(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8St_addF32(MILsm8St* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                          int32_t w) {
  return add_f32(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8St_clearBlock(MILsm8St* lsm, int32_t i, int32_t j) {
  return clear_block(lsm, i, j);
}

ErrorCode MILsm8St_setInitialMvec(MILsm8St* lsm, const Mvec8F32* m, int32_t k) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  double h[8];
  for (int i = 0; i < 8; ++i) h[i] = double(m->m[i]) * kQ15;
  const ErrorCode st = set_initial(lsm, h, k);
  // The starting parameters also become the prior, so the restraint pulls towards the motion given
  // here and not towards the identity.
  if (st == VNR_OK) copy_array(lsm->prior + int64_t(k - 1) * 8, lsm->params + int64_t(k - 1) * 8, 8);
  return st;
}

ErrorCode MILsm8St_setInitialMvecReal(MILsm8St* lsm, const Mvec8Real* m, int32_t k) {
  const ErrorCode st = set_initial(lsm, m != nullptr ? m->m : nullptr, k);
  if (st == VNR_OK) copy_array(lsm->prior + int64_t(k - 1) * 8, lsm->params + int64_t(k - 1) * 8, 8);
  return st;
}

ErrorCode MILsm8St_setRestraint(MILsm8St* lsm, const double* scales, int32_t k) {
  if (lsm == nullptr || scales == nullptr) return VNR_ERROR_PARAM;
  if (lsm->restraint == nullptr) return VNR_ERROR_STATE;
  if (k < 1 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  // The solve divides by the square of every scale.
  for (int i = 0; i < 8; ++i)
    if (!is_finite(scales[i]) || scales[i] == 0.0) return VNR_ERROR_PARAM;
  // Larger scales restrain less. The sign has no effect because the solve squares the scale.
  copy_array(lsm->restraint + int64_t(k - 1) * 8, scales, 8);
  return VNR_OK;
}

namespace {

// Terms that the restraint factors exp(E_a)·exp(E_b) add to one pair's share of the Newton system:
// C the pair's half cost, ga the gradient of image a, ra its restraint derivatives (g, h).
void restraint_diag(double* H, double* rhs, int64_t D, int64_t off, double C, const double* grad,
                    const double* g, const double* h) {
  for (int r = 0; r < 8; ++r) {
    // First derivative of C·exp(E), negated, without its exponential factor; the caller has
    // already subtracted the plain gradient. With two images the one factor would scale H and the
    // right-hand side alike and leave the step unchanged.
    rhs[off + r] -= C * g[r];
    // h already contains g², so the diagonal follows the same pattern as the entries beside it,
    // plus the curvature 2/scale² of the exponent.
    H[(off + r) * D + off + r] += C * h[r] + 2.0 * g[r] * grad[r];
    for (int c = r + 1; c < 8; ++c)
      H[(off + r) * D + off + c] += grad[r] * g[c] + g[r] * grad[c] + C * g[r] * g[c];
  }
}

}  // namespace

ErrorCode MILsm8St_solve(MILsm8St* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->moments == nullptr || lsm->params == nullptr) return VNR_ERROR_STATE;
  lsm->failure_code = 0;
  const int32_t n = lsm->image_count;
  if (n < 2) return VNR_OK;
  // There is no direct case for two images: the restraint makes even that cost non-quadratic, so
  // it is iterated as well.
  const int64_t D = int64_t(n - 1) * 8;
  double* H = alloc_array<double>(lsm->heap, count_mul(uint64_t(D), uint64_t(D)));
  double* rhs = alloc_array<double>(lsm->heap, uint64_t(D));
  double* saved = alloc_array<double>(lsm->heap, uint64_t(D));
  double* step = alloc_array<double>(lsm->heap, uint64_t(D));
  double* gs = alloc_array<double>(lsm->heap, uint64_t(D));
  double* hs = alloc_array<double>(lsm->heap, uint64_t(D));
  // Shared by the failed allocation and the normal end, so a new work array has to be added in one
  // place.
  auto release_work = [&] {
    release(lsm->heap, H);
    release(lsm->heap, rhs);
    release(lsm->heap, saved);
    release(lsm->heap, step);
    release(lsm->heap, gs);
    release(lsm->heap, hs);
  };
  if (H == nullptr || rhs == nullptr || saved == nullptr || step == nullptr || gs == nullptr ||
      hs == nullptr) {
    release_work();
    lsm->failure_code = 5;
    return VNR_ERROR_MALLOC;
  }
  double* const p = lsm->params;
  int it = 0;
  for (; it < kIterations; ++it) {
    copy_array(saved, p, uint64_t(D));
    zero_array(H, uint64_t(D * D));
    zero_array(rhs, uint64_t(D));
    // Derivatives of the restraint at the current parameters, computed once per pass. A parameter
    // 0.5 away from its prior with scale 1 gets gs = 1 and hs = 2 + 1 = 3; at the prior itself gs
    // is 0 and hs is 2.
    for (int64_t i = 0; i < D; ++i) {
      const double d = p[i] - lsm->prior[i];
      const double s = lsm->restraint[i] * lsm->restraint[i];
      gs[i] = (2.0 * d) / s;
      hs[i] = 2.0 / s + gs[i] * gs[i];
    }
    PairModel m;
    double ga[8], gb[8];
    for (int32_t r = 0; r < n - 1; ++r) {
      const int64_t ra = int64_t(r) * 8;
      const double* s = lsm->moments + (int64_t(r) * (n - 1) + r) * kMILsm8Moments;
      build_pair(m, p + ra, kIdentity8);
      gradient(ga, s, m, m.jax, m.jay);
      for (int i = 0; i < 8; ++i) rhs[ra + i] -= ga[i];
      // The restraint multiplies the cost instead of being added to it, so its pull grows with the
      // misfit, and a pair without misfit or without correspondences contributes none.
      const double C = 0.5 * pair_cost(s, m);
      restraint_diag(H, rhs, D, ra, C, ga, gs + ra, hs + ra);
      add_diag(H, D, ra, s, m.jax, m.jay);
      for (int32_t c = r + 1; c < n - 1; ++c) {
        const int64_t cb = int64_t(c) * 8;
        const double* sp = lsm->moments + (int64_t(r) * (n - 1) + c) * kMILsm8Moments;
        build_pair(m, p + ra, p + cb);
        const double Cp = 0.5 * pair_cost(sp, m);
        add_diag(H, D, ra, sp, m.jax, m.jay);
        add_diag(H, D, cb, sp, m.jbx, m.jby);
        // ga is reused from the diagonal pair above, whose values were already consumed; both
        // gradients are needed before the restraint terms below.
        gradient(ga, sp, m, m.jax, m.jay);
        gradient(gb, sp, m, m.jbx, m.jby);
        for (int i = 0; i < 8; ++i) {
          rhs[ra + i] -= ga[i];
          rhs[cb + i] -= gb[i];
        }
        // Both images of the pair carry a restraint factor, so each gets its own share from the
        // same half cost.
        restraint_diag(H, rhs, D, ra, Cp, ga, gs + ra, hs + ra);
        restraint_diag(H, rhs, D, cb, Cp, gb, gs + cb, hs + cb);
        // Mixed second derivatives of the product of cost and both factors, for parameter i of one
        // image and j of the other. add_cross then supplies the Gauss-Newton part of the same
        // block.
        for (int i = 0; i < 8; ++i)
          for (int j = 0; j < 8; ++j)
            H[(ra + i) * D + cb + j] +=
                ga[i] * gs[cb + j] + gs[ra + i] * gb[j] + Cp * gs[ra + i] * gs[cb + j];
        add_cross(H, D, ra, cb, sp, m);
      }
    }
    // Code 1 covers a pivot near zero of either sign; negative pivots of ordinary size are
    // accepted.
    if (!ldl_solve_restrained(H, rhs, step, D)) {
      lsm->failure_code = 1;
      break;
    }
    for (int64_t i = 0; i < D; ++i) p[i] += step[i];
    // Convergence is judged on the largest change of a single parameter, without regard to the
    // different magnitudes of translations and perspective terms.
    if (largest_change(p, saved, D) < 1e-8) break;
  }
  if (it == kIterations) lsm->failure_code = 3;
  release_work();
  return VNR_OK;
}

ErrorCode MILsm8St_outputMvec(MILsm8St* lsm, Mvec8F32* out, int32_t k) {
  return output_f32(lsm, out, k);
}

ErrorCode MILsm8St_outputMvecReal(MILsm8St* lsm, Mvec8Real* out, int32_t k) {
  return output_real(lsm, out, k);
}

ErrorCode MILsm8St_getFailureCode(MILsm8St* lsm, int32_t* code) {
  return failure_code_of(lsm, code);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
