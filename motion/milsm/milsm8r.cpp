// Camera-rotation solver of the least-squares facade (kind 4), and the camera helpers it shares with
// the fixed-point form.
#include "motion/milsm/milsm8r.h"

#if VNR_HAS_MILSM

#include "motion/milsm/milsm_support.h"
#include "motion/wrap32.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace milsm_detail {

// Squares are formed in 64 bits so large image sizes cannot overflow before the conversion to
// double. For 640 x 480 and fov 90 the diagonal is 800, its half 400, and tan(45°) = 1, which
// gives a focal length of 400.
double camera_focal(int32_t width, int32_t height, double fov) {
  const double diag2 = double(int64_t(width) * width + int64_t(height) * height);
  return (0.5 * RawDouble_sqrt(diag2)) / RawDouble_tan(((fov * 3.141592653589793) / 180.0) * 0.5);
}

// Works out K⁻¹·h·K / f entry by entry, with f non-zero. Entries of h are read before the same
// entries of out are written, so the two may be the same array.
void camera_normalised(double* out, const double* h, double f, double cx, double cy) {
  out[0] = (h[0] - cx * h[6]) / f;
  out[1] = (h[1] - cx * h[7]) / f;
  out[3] = (h[3] - cy * h[6]) / f;
  out[4] = (h[4] - cy * h[7]) / f;
  out[6] = h[6];
  out[7] = h[7];
  out[8] = ((h[8] + cx * h[6]) + cy * h[7]) / f;
  // Undoes the line above and yields h[8] again up to rounding. The third column has to come last
  // because it also builds on out[0], out[1], out[3] and out[4].
  const double e = (f * out[8] - cx * h[6]) - cy * h[7];
  out[2] = (((h[2] - e * cx) / f + cx * out[0]) + cy * out[1]) / f;
  out[5] = (((h[5] - cy * e) / f + cx * out[3]) + cy * out[4]) / f;
}

void to_q15_words(int32_t* out, const Mvec8Real& m) {
  for (int i = 0; i < 9; ++i) out[i] = to_q15(m.m[i]);
}

}  // namespace milsm_detail

namespace {

using namespace milsm_detail;

constexpr int kIterations = 100;

// Pairs that include image 0 get no block, since its rotation is fixed and their sums live in
// image_sums. Five images give 4·3/2 = 6 blocks and two images give 0, yet has_tables still wants
// a non-null pairs pointer then.
uint64_t pair_count(int32_t n) {
  return count_mul(uint64_t(n - 1), uint64_t(n - 2)) / 2;
}

// Needs 1 <= s < l < n. With n = 5, (1, 2) maps to 0, (1, 4) to 2, (2, 3) to 1·4 + 2 - 3 = 3 and
// (3, 4) to 5. The result depends on n, so blocks move when the image count changes.
int64_t pair_index(int64_t n, int64_t s, int64_t l) {
  return (s - 1) * (n - 1) + (l - 1) - s * (s + 1) / 2;
}

bool has_tables(const MILsm8R* lsm) {
  return lsm->angles != nullptr && lsm->image_sums != nullptr && lsm->pairs != nullptr;
}

// Construction zeroes width, so this tells a chosen camera from the defaults. Adding points works
// with the default focal length and centre, while outputs and initial motions for k >= 1 refuse to
// run.
bool camera_set(const MILsm8R* lsm) {
  return lsm->width > 0;
}

// Unit viewing ray of a point.
void ray(double* r, const MILsm8R* lsm, double x, double y) {
  // The focal length as third component keeps the length above zero even for a point at the
  // principal point, which becomes (0, 0, 1). The sums store rays and not pixels, so set the
  // camera before the first point is added.
  const double a = x - lsm->cx, b = y - lsm->cy, c = lsm->focal;
  const double len = RawDouble_sqrt((a * a + b * b) + c * c);
  r[0] = a / len;
  r[1] = b / len;
  r[2] = c / len;
}

// Packs the upper triangle in the order 00, 01, 02, 11, 12, 22. Off-diagonal moments are stored
// once, and accum_outer_sym makes up for that with its factor 2.
void add_moments6(double* q, const double* e, double w) {
  q[0] += (w * e[0]) * e[0];
  q[1] += (w * e[0]) * e[1];
  q[2] += (w * e[0]) * e[2];
  q[3] += (w * e[1]) * e[1];
  q[4] += (w * e[1]) * e[2];
  q[5] += (w * e[2]) * e[2];
}

void add_cross9(double* m, const double* a, const double* b, double w) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] += (w * a[r]) * b[c];
}

// Coefficients of the quadratic forms (a·e)² and (a·e)(b·e), and the outer product a·bᵀ.
void accum_outer_sym(double* q, const double* a) {
  q[0] += a[0] * a[0];
  q[1] += 2.0 * a[0] * a[1];
  q[2] += 2.0 * a[0] * a[2];
  q[3] += a[1] * a[1];
  q[4] += 2.0 * a[1] * a[2];
  q[5] += a[2] * a[2];
}

// Both mixed products go into one packed entry because S is symmetric. With a equal to b this
// gives the same values as accum_outer_sym.
void accum_cross_sym(double* q, const double* a, const double* b) {
  q[0] += a[0] * b[0];
  q[1] += a[0] * b[1] + a[1] * b[0];
  q[2] += a[0] * b[2] + a[2] * b[0];
  q[3] += a[1] * b[1];
  q[4] += a[1] * b[2] + a[2] * b[1];
  q[5] += a[2] * b[2];
}

void accum_outer(double* m, const double* a, const double* b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] += a[r] * b[c];
}

// ⟨Xᵀ·Y, S⟩ for the packed symmetric moments S (X = Y uses the symmetric form of the outer product).
double sym_contract(const double* X, const double* Y, const double* s, bool same) {
  // Summing over the three rows turns the packed moments of rays e into Σw·(X·e)·(Y·e) without
  // going back to the points. A solve pass therefore costs the same however many points were
  // added.
  double q[6] = {};
  for (int r = 0; r < 3; ++r) {
    if (same)
      accum_outer_sym(q, X + 3 * r);
    else
      accum_cross_sym(q, X + 3 * r, Y + 3 * r);
  }
  double sum = 0.0;
  for (int i = 0; i < 6; ++i) sum += q[i] * s[i];
  return sum;
}

// ⟨Xᵀ·Y, T⟩ for a full 3x3 matrix T.
double full_contract(const double* X, const double* Y, const double* t) {
  // The counterpart for two different rays: with t = Σw·a·bᵀ the result is Σw·(X·a)·(Y·b).
  double m[9] = {};
  for (int r = 0; r < 3; ++r) accum_outer(m, X + 3 * r, Y + 3 * r);
  double sum = 0.0;
  for (int i = 0; i < 9; ++i) sum += m[i] * t[i];
  return sum;
}

// R = Ry(p0)·Rx(p1)·Rz(p2) and its three partial derivatives.
void rotation(double* R, double* D0, double* D1, double* D2, const double* p) {
  const double c0 = RawDouble_cos(p[0]), s0 = RawDouble_sin(p[0]);
  const double c1 = RawDouble_cos(p[1]), s1 = RawDouble_sin(p[1]);
  const double c2 = RawDouble_cos(p[2]), s2 = RawDouble_sin(p[2]);
  const double r[9] = {c0 * c2 + s0 * s1 * s2, s0 * s1 * c2 - c0 * s2, s0 * c1, c1 * s2, c1 * c2, -s1,
                       c0 * s1 * s2 - s0 * c2, c0 * s1 * c2 + s0 * s2, c0 * c1};
  // The middle row is zero because Ry stands leftmost and does not touch the y row. In d2 the
  // third column is zero because Rz stands rightmost and leaves the z axis alone.
  const double d0[9] = {-s0 * c2 + c0 * s1 * s2, c0 * s1 * c2 + s0 * s2,  c0 * c1, 0.0, 0.0, 0.0,
                        -s0 * s1 * s2 - c0 * c2, -s0 * s1 * c2 + c0 * s2, -s0 * c1};
  const double d1[9] = {s0 * c1 * s2, s0 * c1 * c2, -s0 * s1,     -s1 * s2, -s1 * c2,
                        -c1,          c0 * c1 * s2, c0 * c1 * c2, -c0 * s1};
  const double d2[9] = {-c0 * s2 + s0 * s1 * c2, -s0 * s1 * s2 - c0 * c2, 0.0, c1 * c2, -c1 * s2, 0.0,
                        c0 * s1 * c2 + s0 * s2,  -c0 * s1 * s2 + s0 * c2, 0.0};
  for (int i = 0; i < 9; ++i) {
    R[i] = r[i];
    D0[i] = d0[i];
    D1[i] = d1[i];
    D2[i] = d2[i];
  }
}

// The tables are tested before the indices because image_count means nothing without them. Equal
// images are refused, as pair_index has no slot for them.
ErrorCode check_add(const MILsm8R* lsm, int32_t i, int32_t j) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  if (i < 0 || i >= lsm->image_count || j < 0 || j >= lsm->image_count || i == j) return VNR_ERROR_PARAM;
  return VNR_OK;
}

}  // namespace

ErrorCode construct_MILsm8R(MILsm8R* lsm, Environment* heap) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The old contents are overwritten without being released, so do not call this on a record that
  // still owns tables. Failure code 4 stays until the first solve replaces it.
  mem_set(lsm, 0, sizeof *lsm);
  lsm->angles = nullptr;
  lsm->image_sums = nullptr;
  lsm->pairs = nullptr;
  lsm->heap = heap;
  lsm->focal = 250.0;
  lsm->cx = lsm->cy = 160.0;
  lsm->threshold = 1e-12;
  lsm->failure_code = 4;
  return VNR_OK;
}

ErrorCode destruct_MILsm8R(MILsm8R* lsm) {
  return MILsm8R_memClear(lsm);
}

ErrorCode MILsm8R_memClear(MILsm8R* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  release(lsm->heap, lsm->angles);
  release(lsm->heap, lsm->image_sums);
  release(lsm->heap, lsm->pairs);
  return VNR_OK;
}

ErrorCode MILsm8R_init(MILsm8R* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The old tables go first, so even a call refused for n < 2 drops them. The camera settings are
  // not touched and carry over to the new tables.
  MILsm8R_memClear(lsm);
  if (n < 2) return VNR_ERROR_PARAM;
  lsm->image_count = n;
  lsm->angles = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), 3));
  lsm->image_sums = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), kMILsm8RImageSums));
  lsm->pairs = alloc_array<MILsm8RPairBlock>(lsm->heap, pair_count(n));
  if (!has_tables(lsm)) {
    MILsm8R_memClear(lsm);
    return VNR_ERROR_MALLOC;
  }
  return MILsm8R_clear(lsm);
}

ErrorCode MILsm8R_clear(MILsm8R* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  const uint64_t m = uint64_t(lsm->image_count - 1);
  // Zero angles mean identity rotations, which are the starting point of the next solve unless
  // initial motions are given. The camera and the threshold stay as they are.
  zero_array(lsm->angles, m * 3);
  zero_array(lsm->image_sums, m * kMILsm8RImageSums);
  zero_array(lsm->pairs, pair_count(lsm->image_count));
  Mvec8Real_setIdentity(&lsm->reference);
  return VNR_OK;
}

ErrorCode MILsm8R_changeImageNum(MILsm8R* lsm, int32_t n) {
  if (lsm == nullptr || n < 2) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  // All new tables are allocated before the old ones are touched, so a failed allocation leaves
  // the record as it was.
  double* angles = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), 3));
  double* sums = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), kMILsm8RImageSums));
  MILsm8RPairBlock* pairs = alloc_array<MILsm8RPairBlock>(lsm->heap, pair_count(n));
  if (angles == nullptr || sums == nullptr || pairs == nullptr) {
    release(lsm->heap, angles);
    release(lsm->heap, sums);
    release(lsm->heap, pairs);
    return VNR_ERROR_MALLOC;
  }
  zero_array(angles, uint64_t(n - 1) * 3);
  zero_array(sums, uint64_t(n - 1) * kMILsm8RImageSums);
  zero_array(pairs, pair_count(n));
  const int32_t old = lsm->image_count;
  const int32_t m = n < old ? n : old;
  copy_array(angles, lsm->angles, uint64_t(m - 1) * 3);
  copy_array(sums, lsm->image_sums, uint64_t(m - 1) * kMILsm8RImageSums);
  // Blocks are moved one by one because their index depends on the image count: pair (2, 3) sits
  // at 3 with five images and at 2 with four.
  for (int32_t s = 1; s < m; ++s)
    for (int32_t l = s + 1; l < m; ++l) pairs[pair_index(n, s, l)] = lsm->pairs[pair_index(old, s, l)];
  // Must come before the new pointers are stored, otherwise it would release the new tables and
  // lose the old ones.
  MILsm8R_memClear(lsm);
  lsm->angles = angles;
  lsm->image_sums = sums;
  lsm->pairs = pairs;
  lsm->image_count = n;
  return VNR_OK;
}

ErrorCode MILsm8R_copy(MILsm8R* lsm, const MILsm8R* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (lsm == source) return VNR_OK;  // nothing to copy; the tables would overlap
  if (lsm->image_count != source->image_count || !has_tables(lsm) || !has_tables(source))
    return VNR_ERROR_STATE;
  // The sums are made of rays from the source's camera, so the camera has to travel with them.
  copy_camera(lsm, source);
  const uint64_t m = uint64_t(source->image_count - 1);
  copy_array(lsm->angles, source->angles, m * 3);
  copy_array(lsm->image_sums, source->image_sums, m * kMILsm8RImageSums);
  copy_array(lsm->pairs, source->pairs, pair_count(source->image_count));
  lsm->reference = source->reference;
  return VNR_OK;
}

ErrorCode MILsm8R_addReal(MILsm8R* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                          double w) {
  if (ErrorCode st = check_add(lsm, i, j)) return st;
  // From here on i must be the smaller index: the test for image 0 and pair_index both depend on
  // it.
  order_pair(i, xi, yi, j, xj, yj);
  double a[3], b[3];
  ray(a, lsm, xi, yi);
  ray(b, lsm, xj, yj);
  double* bj = lsm->image_sums + int64_t(j - 1) * kMILsm8RImageSums;
  // Image 0 has no unknown angles, so its own moments are not needed. The point of image j adds to
  // that image's moments, and the cross product with image 0 goes to the nine sums behind them.
  if (i == 0) {
    add_moments6(bj, b, w);
    add_cross9(bj + 6, a, b, w);
    return VNR_OK;
  }
  add_moments6(lsm->image_sums + int64_t(i - 1) * kMILsm8RImageSums, a, w);
  add_moments6(bj, b, w);
  MILsm8RPairBlock& p = lsm->pairs[pair_index(lsm->image_count, i, j)];
  // The count only tells solve whether the pair is linked. It ignores w, so a point of zero weight
  // still links the two images.
  p.count = wrap32::add(p.count, 1);
  add_cross9(p.t, a, b, w);
  return VNR_OK;
}

ErrorCode MILsm8R_add(MILsm8R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                      int32_t w) {
  return MILsm8R_addReal(lsm, i, double(xi), double(yi), j, double(xj), double(yj), double(w));
}

// Scales Q15 coordinates and weight to real values first: 5242880 stands for 160.0.
ErrorCode MILsm8R_addF32(MILsm8R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                         int32_t w) {
  return MILsm8R_addReal(lsm, i, double(xi) * kQ15, double(yi) * kQ15, j, double(xj) * kQ15,
                         double(yj) * kQ15, double(w) * kQ15);
}

// Minimises Σw·|R_i·a - R_j·b|² by Gauss-Newton, starting from the stored angles. Numerical
// failure is reported through failure_code while the return value stays VNR_OK, so callers have to
// ask for the code.
ErrorCode MILsm8R_solve(MILsm8R* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  const int32_t n = lsm->image_count;
  const int64_t M = int64_t(n - 1) * 3;
  lsm->failure_code = 0;
  double* H = alloc_array<double>(lsm->heap, count_mul(uint64_t(M), uint64_t(M)));
  double* g = alloc_array<double>(lsm->heap, uint64_t(M));
  double* step = alloc_array<double>(lsm->heap, uint64_t(M));
  double* mats = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), 36));
  if (H == nullptr || g == nullptr || step == nullptr || mats == nullptr) {
    release(lsm->heap, H);
    release(lsm->heap, g);
    release(lsm->heap, step);
    release(lsm->heap, mats);
    lsm->failure_code = 5;
    return VNR_ERROR_MALLOC;
  }
  double* p = lsm->angles;
  // mats: per image R, D0, D1, D2 (nine doubles each).
  auto R = [&](int32_t k) { return mats + int64_t(k - 1) * 36; };
  // Skips R and the derivatives before a: for k = 2 and a = 1 the offset is 36 + 18 = 54.
  auto Dm = [&](int32_t k, int a) { return mats + int64_t(k - 1) * 36 + 9 * (a + 1); };
  for (int it = 0;;) {
    // All rotations are refreshed before any sums are formed, because the pair terms mix the
    // matrices of two images.
    for (int32_t k = 1; k < n; ++k) rotation(R(k), Dm(k, 0), Dm(k, 1), Dm(k, 2), p + int64_t(k - 1) * 3);
    for (int32_t k = 1; k < n; ++k) {
      const int64_t o = int64_t(k - 1) * 3;
      const double* S = lsm->image_sums + int64_t(k - 1) * kMILsm8RImageSums;
      const double* C = S + 6;
      for (int a = 0; a < 3; ++a) {
        // Fills the upper triangle of the diagonal block with Σw·(D_a·e)·(D_b·e). The right side
        // below is the derivative applied to the residual, split into the image 0 part and the
        // image's own moments.
        for (int b = a; b < 3; ++b) H[(o + a) * M + o + b] = sym_contract(Dm(k, a), Dm(k, b), S, a == b);
        double cd = 0.0;
        for (int e = 0; e < 9; ++e) cd += C[e] * Dm(k, a)[e];
        g[o + a] = cd - sym_contract(R(k), Dm(k, a), S, false);
      }
    }
    for (int32_t s = 1; s < n; ++s)
      for (int32_t l = s + 1; l < n; ++l) {
        const MILsm8RPairBlock& pb = lsm->pairs[pair_index(n, s, l)];
        const int64_t os = int64_t(s - 1) * 3, ol = int64_t(l - 1) * 3;
        // Unlinked pairs get explicit zeros since H is not cleared between passes. The minus sign
        // comes from the residual R_s·a - R_l·b, in which the two images enter with opposite
        // signs.
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b)
            H[(os + a) * M + ol + b] = pb.count == 0 ? 0.0 : -full_contract(Dm(s, a), Dm(l, b), pb.t);
        if (pb.count == 0) continue;
        for (int a = 0; a < 3; ++a) g[os + a] += full_contract(Dm(s, a), R(l), pb.t);
        for (int b = 0; b < 3; ++b) g[ol + b] += full_contract(R(s), Dm(l, b), pb.t);
      }
    if (n == 2) {
      const double h00 = H[0], h01 = H[1], h02 = H[2], h11 = H[4], h12 = H[5], h22 = H[8];
      const double det =
          (((2.0 * h01 * h12 * h02 + h00 * h11 * h22) - h00 * h12 * h12) - h11 * h02 * h02) - h22 * h01 * h01;
      // A single correspondence ends here: turning about its ray changes nothing, so the 3x3
      // matrix has rank two at most and its determinant is close to zero.
      if (magnitude(det) < 1e-8) {
        lsm->failure_code = 2;
        break;
      }
      const double A00 = h11 * h22 - h12 * h12, A01 = h02 * h12 - h01 * h22, A02 = h01 * h12 - h02 * h11;
      const double A11 = h00 * h22 - h02 * h02, A12 = h01 * h02 - h00 * h12, A22 = h00 * h11 - h01 * h01;
      const double f = 1.0 / det;
      step[0] = ((A00 * g[0] + A01 * g[1]) + A02 * g[2]) * f;
      step[1] = ((A01 * g[0] + A11 * g[1]) + A12 * g[2]) * f;
      step[2] = ((A02 * g[0] + A12 * g[1]) + A22 * g[2]) * f;
    } else {
      // Lifts an empty diagonal slightly off zero. An entry of 1.0 or more is unchanged, as the
      // addition is lost in double rounding.
      for (int64_t q = 0; q < M; ++q) H[q * M + q] += 1e-16;
      if (!ldl_solve(H, g, step, M)) {
        lsm->failure_code = 1;
        break;
      }
    }
    double measure = 0.0;
    for (int64_t q = 0; q < M; ++q) {
      p[q] += step[q];
      // The step is relative for angles above 1 and absolute otherwise, negative angles included:
      // 0.002 counts as 0.001 at angle 2 but as 0.002 at angle -2.
      const double v = magnitude(step[q]) / (p[q] > 1.0 ? p[q] : 1.0);
      if (v > measure || v != v) measure = v;  // not a number never meets the threshold
    }
    if (lsm->threshold > measure) break;
    // The step has already been applied, so after the hundredth one the angles keep the last
    // estimate although code 3 is set.
    if (++it == kIterations) {
      lsm->failure_code = 3;
      break;
    }
  }
  release(lsm->heap, H);
  release(lsm->heap, g);
  release(lsm->heap, step);
  release(lsm->heap, mats);
  return VNR_OK;
}

ErrorCode MILsm8R_outputMvecReal(MILsm8R* lsm, Mvec8Real* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (lsm->angles == nullptr) return VNR_ERROR_STATE;
  if (k < 0 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  if (k == 0) return Mvec8Real_setIdentity(out);
  if (!camera_set(lsm)) return VNR_ERROR_STATE;
  const double* p = lsm->angles + int64_t(k - 1) * 3;
  // R_k maps image k into image 0 and the motion uses its transpose. Transposing Ry·Rx·Rz reverses
  // the factors and negates the angles, hence the minus signs.
  Mvec8Real_setRotationAngle(out, -p[0], -p[1], -p[2], lsm->width, lsm->height, lsm->fov, 0);
  out->yaw = -p[0];
  out->pitch = -p[1];
  out->roll = -p[2];
  return VNR_OK;
}

ErrorCode MILsm8R_outputMvec(MILsm8R* lsm, Mvec8F32* out, int32_t k) {
  if (out == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real m;
  if (ErrorCode st = MILsm8R_outputMvecReal(lsm, &m, k)) return st;
  to_q15_words(out->m, m);
  return VNR_OK;
}

// The matrix is ignored and only k is checked. Starting angles have to come through
// setInitialMvecReal.
ErrorCode MILsm8R_setInitialMvec(MILsm8R* lsm, const Mvec8F32*, int32_t k) {
  return check_image_index(lsm, k);
}

ErrorCode MILsm8R_setInitialMvecReal(MILsm8R* lsm, const Mvec8Real* m, int32_t k) {
  if (lsm == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (lsm->angles == nullptr) return VNR_ERROR_STATE;
  if (k < 0 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  // Give image 0 first: a later change of the reference does not recompute angles already derived
  // from the old one.
  if (k == 0) {
    lsm->reference = *m;
    return VNR_OK;
  }
  if (!camera_set(lsm)) return VNR_ERROR_STATE;
  Mvec8Real inv, rel;
  Mvec8Real_inv(&inv, &lsm->reference);
  Mvec8Real_mult(&rel, m, &inv);
  double* p = lsm->angles + int64_t(k - 1) * 3;
  Mvec8Real_estimateRotationAngle(&p[0], &p[1], &p[2], &rel, lsm->width, lsm->height, lsm->fov);
  // Matches the sign change in outputMvecReal, so the stored angles again describe the map from
  // image k to image 0.
  p[0] = -p[0];
  p[1] = -p[1];
  p[2] = -p[2];
  return VNR_OK;
}

ErrorCode MILsm8R_setCameraParam(MILsm8R* lsm, int32_t width, int32_t height, double fov) {
  if (lsm == nullptr || !set_camera(lsm, width, height, fov)) return VNR_ERROR_PARAM;
  return VNR_OK;
}

ErrorCode MILsm8R_calcRotMat(MILsm8R* lsm, double* out, const double* h) {
  return calc_rot_mat(lsm, out, h);
}

ErrorCode MILsm8R_getFailureCode(MILsm8R* lsm, int32_t* code) {
  return failure_code_of(lsm, code);
}

ErrorCode MILsm8R_clearBlock(MILsm8R*, int32_t, int32_t) {
  return VNR_ERROR_UNSUPPORTED;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
