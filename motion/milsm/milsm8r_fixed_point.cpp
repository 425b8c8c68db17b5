// Fixed-point camera-rotation solver of the least-squares facade (kind 5).
#include "motion/milsm/milsm8r_fixed_point.h"

#if VNR_HAS_MILSM

#include "motion/milsm/mi_lsm.h"
#include "motion/milsm/milsm_support.h"
#include "motion/wrap32.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_detail;
using Slot = MILsm8RFixedPointSlot;
using wrap32::mul;

// An image block holds six packed moments in slots 0 to 5 and the cross product with image 0 in
// slots 6 to 14. A pair block holds its count in slot 0 and the outer product in slots 1 to 9.
constexpr int kImageSlots = kMILsm8RFixedPointImageSlots;
constexpr int kPairSlots = kMILsm8RFixedPointPairSlots;
// A width or height above this makes setCameraParam leave integer mode.
constexpr int32_t kIntegerCameraLimit = 80;

uint64_t pair_count(int32_t n) {
  return count_mul(uint64_t(n - 1), uint64_t(n - 2)) / 2;
}

// Needs 1 <= i < j < n and counts blocks, not slots, so callers multiply by kPairSlots. With n =
// 4, (1, 2) gives 0, (1, 3) gives 1 and (2, 3) gives 1·3 + 2 - 3 = 2.
int64_t pair_index(int64_t n, int64_t i, int64_t j) {
  return (i - 1) * (n - 1) + (j - 1) - i * (i + 1) / 2;
}

bool has_arrays(const MILsm8RFixedPoint* lsm) {
  return lsm->angles != nullptr && lsm->image_blocks != nullptr && lsm->pair_blocks != nullptr;
}

ErrorCode check_ready(const MILsm8RFixedPoint* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->image_count < 2 || !has_arrays(lsm)) return VNR_ERROR_STATE;
  return VNR_OK;
}

ErrorCode check_add(const MILsm8RFixedPoint* lsm, int32_t i, int32_t j) {
  if (ErrorCode st = check_ready(lsm)) return st;
  if (i < 0 || i >= lsm->image_count || j < 0 || j >= lsm->image_count || i == j) return VNR_ERROR_PARAM;
  return VNR_OK;
}

bool camera_set(const MILsm8RFixedPoint* lsm) {
  return lsm->width > 0;
}

// Leaves the angles alone, which lets setCameraParam drop the sums without losing the current
// estimate.
void zero_blocks(MILsm8RFixedPoint* lsm) {
  zero_array(lsm->image_blocks, uint64_t(lsm->image_count - 1) * kImageSlots);
  zero_array(lsm->pair_blocks, pair_count(lsm->image_count) * kPairSlots);
}

// ---- Double accumulation.

void ray(double* r, const MILsm8RFixedPoint* lsm, double x, double y) {
  // Used in double mode only, where rays have unit length. The integer form in ray_q5 skips the
  // division and keeps the rays in pixel units.
  const double a = x - lsm->cx, b = y - lsm->cy, c = lsm->focal;
  const double len = RawDouble_sqrt((a * a + b * b) + c * c);
  r[0] = a / len;
  r[1] = b / len;
  r[2] = c / len;
}

void sym_real(Slot* s, const double* r, double w) {
  // This order of index pairs must match the packed order of accum_outer_sym and accum_cross_sym,
  // since dot multiplies slot by slot.
  const int pq[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int t = 0; t < 6; ++t) s[t].d += (w * r[pq[t][0]]) * r[pq[t][1]];
}

void outer_real(Slot* s, const double* a, const double* b, double w) {
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) s[3 * p + q].d += (w * a[p]) * b[q];
}

// ---- Integer accumulation: Q5 rays, Q5 weight, each term (u·v·w) >> 8 into a 32-bit slot.

void ray_q5(int32_t* v, const MILsm8RFixedPoint* lsm, int32_t x, int32_t y) {
  // Dropping 10 bits turns Q15 into Q5. With a centre of 40, x = 60 pixels arrives as 1966080,
  // becomes 1920, and 1920 - 1280 = 640 is 20 pixels. The Q5 camera values are zero until
  // setCameraParam runs, so in integer mode the camera has to be set before points are added.
  v[0] = wrap32::sub(x >> 10, lsm->cx5);
  v[1] = wrap32::sub(y >> 10, lsm->cy5);
  v[2] = lsm->focal5;
}

// Three Q5 factors make Q15, and the shift leaves Q7. With u = v = 1810 and weight 1.0 (32 in Q5),
// the product is 104835200 and the term 409512. The product wraps at 32 bits, so coordinates and
// weight have to stay small.
int32_t term(int32_t u, int32_t v, int32_t w) {
  return mul(mul(u, v), w) >> 8;
}

void sym_int(int32_t* acc, const int32_t* r, int32_t w) {
  const int pq[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int t = 0; t < 6; ++t) acc[t] = wrap32::add(acc[t], term(r[pq[t][0]], r[pq[t][1]], w));
}

// Goes through a plain array so that sym_int can serve both the slots and the caller's array in
// accumDiagF32.
void sym_int_slots(Slot* s, const int32_t* r, int32_t w) {
  int32_t acc[6];
  for (int t = 0; t < 6; ++t) acc[t] = s[t].i;
  sym_int(acc, r, w);
  for (int t = 0; t < 6; ++t) s[t].i = acc[t];
}

void outer_int(Slot* s, const int32_t* a, const int32_t* b, int32_t w) {
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) s[3 * p + q].i = wrap32::add(s[3 * p + q].i, term(a[p], b[q], w));
}

// ---- Q15 accumulation routines of the solve: Q15 x Q15 products rounded to Q27.

int32_t q27(int32_t u, int32_t v) {
  // Q15 times Q15 is Q30. Adding 4 before the shift by 3 rounds to the nearest Q27 value, so 1.0 ·
  // 1.0 gives 2^30 and then 2^27. The three spare bits leave room to add up the rows of a rotation
  // in 32 bits.
  return wrap32::add(mul(u, v), 4) >> 3;
}

void accum_outer_sym(int32_t* acc, const int32_t* v) {
  acc[0] += q27(v[0], v[0]);
  // Shifting by 2 instead of 3 doubles the Q27 value, which supplies the factor 2 for off-diagonal
  // moments that are stored once. The doubled product is rounded a single time.
  acc[1] += wrap32::add(mul(v[0], v[1]), 2) >> 2;
  acc[2] += wrap32::add(mul(v[0], v[2]), 2) >> 2;
  acc[3] += q27(v[1], v[1]);
  acc[4] += wrap32::add(mul(v[1], v[2]), 2) >> 2;
  acc[5] += q27(v[2], v[2]);
}

void accum_cross_sym(int32_t* acc, const int32_t* u, const int32_t* v) {
  acc[0] += q27(u[0], v[0]);
  // Here the two products are rounded separately and then added, so the result can differ in the
  // last bit from the doubled form in accum_outer_sym.
  acc[1] += q27(u[1], v[0]) + q27(u[0], v[1]);
  acc[2] += q27(u[2], v[0]) + q27(u[0], v[2]);
  acc[3] += q27(u[1], v[1]);
  acc[4] += q27(u[2], v[1]) + q27(u[1], v[2]);
  acc[5] += q27(u[2], v[2]);
}

void accum_outer(int32_t* acc, const int32_t* u, const int32_t* v) {
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) acc[3 * p + q] += q27(u[p], v[q]);
}

// The mode decides which member of a slot is meaningful. It has to be the mode in which the sums
// were gathered.
double slot_value(const Slot& s, bool integer) {
  return integer ? double(s.i) : s.d;
}

// Dot product, in slot order from 0.0, of n slots with the row sum of an accumulation routine.
double dot(const Slot* s, const int32_t* acc, int n, bool integer) {
  double sum = 0.0;
  for (int t = 0; t < n; ++t) sum += slot_value(s[t], integer) * double(acc[t]);
  return sum;
}

// Forms XᵀY in integers and then weighs it with the moments in double. The result carries the
// factor 2^27 of the accumulators, and solve has to match its other terms to that.
double sym_dot(const Slot* B, const int32_t* X, const int32_t* Y, bool same, bool integer) {
  int32_t acc[6] = {};
  for (int r = 0; r < 3; ++r) {
    if (same)
      accum_outer_sym(acc, X + 3 * r);
    else
      accum_cross_sym(acc, X + 3 * r, Y + 3 * r);
  }
  return dot(B, acc, 6, integer);
}

double full_dot(const Slot* D, const int32_t* X, const int32_t* Y, bool integer) {
  int32_t acc[9] = {};
  for (int r = 0; r < 3; ++r) accum_outer(acc, X + 3 * r, Y + 3 * r);
  return dot(D, acc, 9, integer);
}

int32_t m15(int32_t p, int32_t q) {
  return mul(p, q) >> 15;
}
// Negates before the shift, so it is not the same as -m15: a product of 1 gives -1 here and 0
// there. Swapping the two would change the low bits of the matrices.
int32_t n15(int32_t p, int32_t q) {
  return wrap32::neg(mul(p, q)) >> 15;
}

// R = Rz(θ2)·Rx(θ1)·Ry(θ0) in Q15 and its derivatives, from the table sine.
void rotation_q15(int32_t* R, int32_t* D0, int32_t* D1, int32_t* D2, const double* theta) {
  int32_t s[3], c[3];
  for (int m = 0; m < 3; ++m) {
    const int32_t a = to_q15(theta[m]);
    s[m] = mi_lsm_sin(a);
    // Cosine is taken as the sine a quarter turn further on; π/2 in Q15 is 51472 after rounding.
    c[m] = mi_lsm_sin(wrap32::add(a, 51472));
  }
  const int32_t s0 = s[0], s1 = s[1], s2 = s[2], c0 = c[0], c1 = c[1], c2 = c[2];
  R[0] = m15(c0, c2) - m15(m15(s1, s2), s0);
  R[1] = -m15(c1, s2);
  R[2] = m15(s0, c2) + m15(m15(s1, s2), c0);
  R[3] = m15(c0, s2) + m15(m15(s1, c2), s0);
  R[4] = m15(c1, c2);
  R[5] = m15(s0, s2) - m15(m15(s1, c2), c0);
  R[6] = n15(s0, c1);
  R[7] = s1;
  R[8] = m15(c0, c1);
  D0[0] = -m15(s0, c2) - m15(m15(s1, s2), c0);
  D0[1] = 0;
  // Several derivative entries equal entries of R and are reused. Ry stands rightmost, so the y
  // column does not depend on θ0 and its derivative is zero.
  D0[2] = R[0];
  D0[3] = m15(m15(s1, c2), c0) - m15(s0, s2);
  D0[4] = 0;
  D0[5] = R[3];
  D0[6] = n15(c0, c1);
  D0[7] = 0;
  D0[8] = R[6];
  D1[0] = n15(m15(c1, s2), s0);
  D1[1] = m15(s1, s2);
  D1[2] = m15(m15(c1, s2), c0);
  D1[3] = m15(m15(c1, c2), s0);
  D1[4] = -m15(s1, c2);
  D1[5] = n15(m15(c1, c2), c0);
  D1[6] = m15(s0, s1);
  D1[7] = c1;
  D1[8] = n15(c0, s1);
  D2[0] = -m15(c0, s2) - m15(m15(s1, c2), s0);
  D2[1] = -m15(c1, c2);
  D2[2] = m15(m15(s1, c2), c0) - m15(s0, s2);
  // Turning about z maps the first row of R into the derivative of the second. The third row does
  // not contain θ2 and stays zero.
  D2[3] = R[0];
  D2[4] = R[1];
  D2[5] = R[2];
  D2[6] = D2[7] = D2[8] = 0;
}

}  // namespace

namespace milsm_detail {

// Solves H·x = g by H = L·D·Lᵀ inside an envelope. The upper triangle is input, the diagonal
// becomes D and the lower triangle L. For H = [4 2; 2 3] and g = (8, 7), D is (4, 2), L10 is 0.5,
// and x comes out as (1.25, 1.5).
bool envelope_ldl_solve(double* H, const double* g, double* x, const int32_t* start, const uint8_t* map,
                        int64_t N) {
  for (int64_t k = 0; k < N; ++k) {
    double d = H[k * N + k];
    for (int64_t m = start[k]; m < k; ++m) d -= (H[k * N + m] * H[k * N + m]) * H[m * N + m];
    // A vanishing pivot ends the factorisation before x is written, but H is already partly
    // overwritten by then.
    if (magnitude(d) < 1e-16) return false;
    H[k * N + k] = d;
    const double inv = 1.0 / d;
    for (int64_t r = k + 1; r < N; ++r) {
      if (map[r * N + k] == 0) {
        H[r * N + k] = 0.0;
        continue;
      }
      // Reads the untouched upper triangle, as the lower one is being filled with L.
      double s = H[k * N + r];
      // Left of either row's start one of the two factors is zero, so the sum may begin at the
      // larger start.
      for (int64_t m = start[k] > start[r] ? start[k] : start[r]; m < k; ++m)
        s -= (H[k * N + m] * H[m * N + m]) * H[r * N + m];
      H[r * N + k] = s * inv;
    }
  }
  // Forward substitution with L, then division by D, then back substitution with Lᵀ. The order
  // cannot be changed, since all three stages work in place on x.
  for (int64_t k = 0; k < N; ++k) {
    double s = g[k];
    for (int64_t m = start[k]; m < k; ++m) s -= H[k * N + m] * x[m];
    x[k] = s;
  }
  for (int64_t k = 0; k < N; ++k) x[k] = x[k] / H[k * N + k];
  for (int64_t k = N - 1; k >= 0; --k) {
    double s = x[k];
    // This runs down a column, where start gives no bound because it describes rows. The map tells
    // which entries belong to the envelope.
    for (int64_t r = k + 1; r < N; ++r)
      if (map[r * N + k] != 0) s -= H[r * N + k] * x[r];
    x[k] = s;
  }
  return true;
}

// The zero-angle rotation and its derivatives, for the tests.
void milsm8r_fixed_point_rotation(int32_t* R, int32_t* D0, int32_t* D1, int32_t* D2, const double* theta) {
  rotation_q15(R, D0, D1, D2, theta);
}
}  // namespace milsm_detail

ErrorCode construct_MILsm8RFixedPoint(MILsm8RFixedPoint* lsm, Environment* heap) {
  if (lsm == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(lsm, 0, sizeof *lsm);
  lsm->angles = nullptr;
  lsm->image_blocks = lsm->pair_blocks = nullptr;
  lsm->failure_code = 4;
  lsm->focal = 250.0;
  lsm->cx = lsm->cy = 160.0;
  // A new record begins with integer sums and accepts points through addF32 alone. A larger camera
  // switches it to double sums.
  lsm->integer_mode = 1;
  lsm->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_MILsm8RFixedPoint(MILsm8RFixedPoint* lsm) {
  return MILsm8RFixedPoint_memClear(lsm);
}

ErrorCode MILsm8RFixedPoint_memClear(MILsm8RFixedPoint* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  release(lsm->heap, lsm->angles);
  release(lsm->heap, lsm->image_blocks);
  release(lsm->heap, lsm->pair_blocks);
  return VNR_OK;
}

ErrorCode MILsm8RFixedPoint_init(MILsm8RFixedPoint* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // Runs before n is checked, so a refused call still drops the old tables. The camera and the
  // integer mode survive.
  MILsm8RFixedPoint_memClear(lsm);
  if (n < 2) return VNR_ERROR_PARAM;
  lsm->image_count = n;
  lsm->angles = alloc_array<double>(lsm->heap, count_mul(uint64_t(n - 1), 3));
  lsm->image_blocks = alloc_array<Slot>(lsm->heap, count_mul(uint64_t(n - 1), kImageSlots));
  lsm->pair_blocks = alloc_array<Slot>(lsm->heap, count_mul(pair_count(n), kPairSlots));
  if (!has_arrays(lsm)) {
    MILsm8RFixedPoint_memClear(lsm);
    return VNR_ERROR_MALLOC;
  }
  return MILsm8RFixedPoint_clear(lsm);
}

ErrorCode MILsm8RFixedPoint_clear(MILsm8RFixedPoint* lsm) {
  if (ErrorCode st = check_ready(lsm)) return st;
  zero_array(lsm->angles, uint64_t(lsm->image_count - 1) * 3);
  zero_blocks(lsm);
  return VNR_OK;
}

ErrorCode MILsm8RFixedPoint_changeImageNum(MILsm8RFixedPoint* lsm, int32_t m) {
  if (lsm == nullptr || m < 2) return VNR_ERROR_PARAM;
  if (ErrorCode st = check_ready(lsm)) return st;
  // The record is changed only after all three allocations have succeeded.
  double* angles = alloc_array<double>(lsm->heap, count_mul(uint64_t(m - 1), 3));
  Slot* images = alloc_array<Slot>(lsm->heap, count_mul(uint64_t(m - 1), kImageSlots));
  Slot* pairs = alloc_array<Slot>(lsm->heap, count_mul(pair_count(m), kPairSlots));
  if (angles == nullptr || images == nullptr || pairs == nullptr) {
    release(lsm->heap, angles);
    release(lsm->heap, images);
    release(lsm->heap, pairs);
    return VNR_ERROR_MALLOC;
  }
  zero_array(angles, uint64_t(m - 1) * 3);
  zero_array(images, uint64_t(m - 1) * kImageSlots);
  zero_array(pairs, pair_count(m) * kPairSlots);
  const int32_t n = lsm->image_count, k = m < n ? m : n;
  copy_array(angles, lsm->angles, uint64_t(k - 1) * 3);
  copy_array(images, lsm->image_blocks, uint64_t(k - 1) * kImageSlots);
  // Whole blocks are copied to new positions because the row length in pair_index changes with the
  // image count. Pairs with a newly added image stay at zero.
  for (int32_t i = 1; i < k; ++i)
    for (int32_t j = i + 1; j < k; ++j)
      copy_array(pairs + pair_index(m, i, j) * kPairSlots,
                 lsm->pair_blocks + pair_index(n, i, j) * kPairSlots, kPairSlots);
  MILsm8RFixedPoint_memClear(lsm);
  lsm->angles = angles;
  lsm->image_blocks = images;
  lsm->pair_blocks = pairs;
  lsm->image_count = m;
  return VNR_OK;
}

ErrorCode MILsm8RFixedPoint_copy(MILsm8RFixedPoint* lsm, const MILsm8RFixedPoint* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (lsm == source) return VNR_OK;  // nothing to copy; the tables would overlap
  if (!has_arrays(lsm) || !has_arrays(source) || lsm->image_count != source->image_count)
    return VNR_ERROR_STATE;
  copy_camera(lsm, source);
  // The slots can be read only in the mode they were written in, so the mode goes along with them,
  // as do the Q5 camera values that later integer points need.
  lsm->integer_mode = source->integer_mode;
  lsm->focal5 = source->focal5;
  lsm->cx5 = source->cx5;
  lsm->cy5 = source->cy5;
  const int32_t n = source->image_count;
  copy_array(lsm->angles, source->angles, uint64_t(n - 1) * 3);
  copy_array(lsm->image_blocks, source->image_blocks, uint64_t(n - 1) * kImageSlots);
  copy_array(lsm->pair_blocks, source->pair_blocks, pair_count(n) * kPairSlots);
  return VNR_OK;
}

namespace {

// Expects indices that check_add has accepted and a record in double mode. It serves addReal and
// the double branch of addF32.
ErrorCode add_double(MILsm8RFixedPoint* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                     double w) {
  order_pair(i, xi, yi, j, xj, yj);
  double a[3], b[3];
  ray(a, lsm, xi, yi);
  ray(b, lsm, xj, yj);
  Slot* bj = lsm->image_blocks + int64_t(j - 1) * kImageSlots;
  if (i == 0) {
    sym_real(bj, b, w);
    outer_real(bj + 6, a, b, w);
    return VNR_OK;
  }
  sym_real(lsm->image_blocks + int64_t(i - 1) * kImageSlots, a, w);
  sym_real(bj, b, w);
  Slot* p = lsm->pair_blocks + pair_index(lsm->image_count, i, j) * kPairSlots;
  // The count stays an integer in double mode too, because solve tests this member in both modes.
  p[0].i = wrap32::add(p[0].i, 1);
  outer_real(p + 1, a, b, w);
  return VNR_OK;
}

}  // namespace

ErrorCode MILsm8RFixedPoint_addReal(MILsm8RFixedPoint* lsm, int32_t i, double xi, double yi, int32_t j,
                                    double xj, double yj, double w) {
  if (ErrorCode st = check_ready(lsm)) return st;
  // Integer slots cannot take double sums: observations then come through addF32 alone.
  if (lsm->integer_mode != 0) return VNR_ERROR_UNSUPPORTED;
  // Comes after the mode test, so in integer mode even a bad index is answered with
  // VNR_ERROR_UNSUPPORTED.
  if (ErrorCode st = check_add(lsm, i, j)) return st;
  return add_double(lsm, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm8RFixedPoint_add(MILsm8RFixedPoint* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                int32_t xj, int32_t yj, int32_t w) {
  return MILsm8RFixedPoint_addReal(lsm, i, double(xi), double(yi), j, double(xj), double(yj), double(w));
}

// The one entry that takes points in both modes. In double mode it scales the Q15 input and joins
// the path of addReal.
ErrorCode MILsm8RFixedPoint_addF32(MILsm8RFixedPoint* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                   int32_t xj, int32_t yj, int32_t w) {
  if (ErrorCode st = check_add(lsm, i, j)) return st;
  if (lsm->integer_mode == 0)
    return add_double(lsm, i, double(xi) * kQ15, double(yi) * kQ15, j, double(xj) * kQ15, double(yj) * kQ15,
                      double(w) * kQ15);
  order_pair(i, xi, yi, j, xj, yj);
  int32_t a[3], b[3];
  ray_q5(a, lsm, xi, yi);
  ray_q5(b, lsm, xj, yj);
  // Weights below 1/32 become zero: 1023 >> 10 is 0. Such a point adds nothing to the sums but
  // still raises the pair count below.
  const int32_t w5 = w >> 10;
  Slot* bj = lsm->image_blocks + int64_t(j - 1) * kImageSlots;
  if (i == 0) {
    sym_int_slots(bj, b, w5);
    outer_int(bj + 6, a, b, w5);
    return VNR_OK;
  }
  sym_int_slots(lsm->image_blocks + int64_t(i - 1) * kImageSlots, a, w5);
  sym_int_slots(bj, b, w5);
  Slot* p = lsm->pair_blocks + pair_index(lsm->image_count, i, j) * kPairSlots;
  p[0].i = wrap32::add(p[0].i, 1);
  outer_int(p + 1, a, b, w5);
  return VNR_OK;
}

// Adds the six packed Q7 moments of one point to the caller's array and leaves the record's own
// sums alone. The array must be initialised by the caller, as the terms are added to what it
// holds.
ErrorCode MILsm8RFixedPoint_accumDiagF32(MILsm8RFixedPoint* lsm, int32_t* acc, int32_t x, int32_t y,
                                         int32_t w) {
  if (lsm == nullptr || acc == nullptr) return VNR_ERROR_PARAM;
  int32_t v[3];
  ray_q5(v, lsm, x, y);
  sym_int(acc, v, w >> 10);
  return VNR_OK;
}

// Takes a single Gauss-Newton step from the stored angles and does not iterate, so refinement
// needs further calls. A singular system still returns VNR_OK and shows up in failure_code alone.
ErrorCode MILsm8RFixedPoint_solve(MILsm8RFixedPoint* lsm) {
  if (ErrorCode st = check_ready(lsm)) return st;
  const int32_t n = lsm->image_count;
  const int64_t N = int64_t(n - 1) * 3;
  const bool integer = lsm->integer_mode != 0;
  double* H = alloc_array<double>(lsm->heap, count_mul(uint64_t(N), uint64_t(N)));
  double* g = alloc_array<double>(lsm->heap, uint64_t(N));
  double* x = alloc_array<double>(lsm->heap, uint64_t(N));
  int32_t* mats = alloc_array<int32_t>(lsm->heap, count_mul(uint64_t(n - 1), 36));
  uint8_t* map = alloc_array<uint8_t>(lsm->heap, count_mul(uint64_t(N), uint64_t(N)));
  int32_t* start = alloc_array<int32_t>(lsm->heap, uint64_t(N));
  int32_t* first = alloc_array<int32_t>(lsm->heap, uint64_t(n - 1));
  lsm->failure_code = 0;
  auto release_work = [&] {
    release(lsm->heap, H);
    release(lsm->heap, g);
    release(lsm->heap, x);
    release(lsm->heap, mats);
    release(lsm->heap, map);
    release(lsm->heap, start);
    release(lsm->heap, first);
  };
  if (H == nullptr || g == nullptr || x == nullptr || mats == nullptr || map == nullptr || start == nullptr ||
      first == nullptr) {
    release_work();
    lsm->failure_code = 5;
    return VNR_ERROR_MALLOC;
  }
  // Envelope: every image's rows start at the first image it is linked with.
  for (int32_t k = 1; k < n; ++k) first[k - 1] = k;
  // With four images and a link between 1 and 3 only, first becomes 1, 2, 1. The rows of image 3
  // then start at column 0, and the columns of image 2 in between are part of the envelope because
  // elimination may fill them.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (lsm->pair_blocks[pair_index(n, i, j) * kPairSlots].i != 0 && i < first[j - 1]) first[j - 1] = i;
  zero_array(map, uint64_t(N * N));
  for (int32_t k = 1; k < n; ++k)
    for (int r = 0; r < 3; ++r) {
      const int64_t row = int64_t(k - 1) * 3 + r;
      start[row] = 3 * (first[k - 1] - 1);
      // The range runs to the end of the image's own 3x3 block, so the coupling among its three
      // angles is always included.
      for (int64_t c = start[row]; c <= int64_t(k - 1) * 3 + 2; ++c) map[row * N + c] = 1;
    }
  auto R = [&](int32_t k) { return mats + int64_t(k - 1) * 36; };
  auto Dm = [&](int32_t k, int a) { return mats + int64_t(k - 1) * 36 + 9 * (a + 1); };
  for (int32_t k = 1; k < n; ++k)
    rotation_q15(R(k), Dm(k, 0), Dm(k, 1), Dm(k, 2), lsm->angles + int64_t(k - 1) * 3);
  zero_array(H, uint64_t(N * N));
  zero_array(g, uint64_t(N));
  for (int32_t k = 1; k < n; ++k) {
    const int64_t o = int64_t(k - 1) * 3;
    const Slot* B = lsm->image_blocks + int64_t(k - 1) * kImageSlots;
    const Slot* C = B + 6;
    for (int p = 0; p < 3; ++p) {
      // Weighs the Q15 derivatives with the image's moments. Only the upper triangle is filled,
      // which is the half envelope_ldl_solve reads.
      for (int q = p; q < 3; ++q) H[(o + p) * N + o + q] = sym_dot(B, Dm(k, p), Dm(k, q), p == q, integer);
      double cd = 0.0;
      for (int e = 0; e < 9; ++e) cd += double(Dm(k, p)[e]) * slot_value(C[e], integer);
      // cd holds Q15 derivatives while sym_dot returns Q27, so 4096 = 2^12 brings both to one
      // scale. H and g then share that factor and the scale of the slots, and both cancel in the
      // solution, which comes out in radians.
      g[o + p] = 4096.0 * cd - sym_dot(B, R(k), Dm(k, p), false, integer);
    }
  }
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) {
      const Slot* P = lsm->pair_blocks + pair_index(n, i, j) * kPairSlots;
      const Slot* D = P + 1;
      const int64_t oi = int64_t(i - 1) * 3, oj = int64_t(j - 1) * 3;
      // A count of zero means no point links the two images, so their coupling is zero and the
      // products can be skipped.
      if (P[0].i == 0) {
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) H[(oi + p) * N + oj + q] = 0.0;
        continue;
      }
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) H[(oi + p) * N + oj + q] = -full_dot(D, Dm(i, p), Dm(j, q), integer);
      // Both images receive their half of the pair's cross term. The part that comes from their
      // own moments is already in g from the loop above.
      for (int p = 0; p < 3; ++p) g[oi + p] += full_dot(D, Dm(i, p), R(j), integer);
      for (int q = 0; q < 3; ++q) g[oj + q] += full_dot(D, R(i), Dm(j, q), integer);
    }
  bool ok = true;
  // Two images leave three unknowns, solved through the adjugate and the determinant without using
  // the envelope.
  if (N == 3) {
    const double h00 = H[0], h01 = H[1], h02 = H[2], h11 = H[4], h12 = H[5], h22 = H[8];
    const double det =
        (((2.0 * h01 * h12 * h02 + h00 * h11 * h22) - h12 * h12 * h00) - h02 * h02 * h11) - h01 * h01 * h22;
    if (magnitude(det) < 1e-8) {
      lsm->failure_code = 2;
      ok = false;
    } else {
      const double A00 = h11 * h22 - h12 * h12, A01 = h02 * h12 - h01 * h22, A02 = h01 * h12 - h02 * h11;
      const double A11 = h00 * h22 - h02 * h02, A12 = h01 * h02 - h00 * h12, A22 = h00 * h11 - h01 * h01;
      const double f = 1.0 / det;
      x[0] = ((A00 * g[0] + A01 * g[1]) + A02 * g[2]) * f;
      x[1] = ((A01 * g[0] + A11 * g[1]) + A12 * g[2]) * f;
      x[2] = ((A02 * g[0] + A12 * g[1]) + A22 * g[2]) * f;
    }
  } else {
    // An image without any points has a zero diagonal block, so its first pivot is zero and the
    // solve ends with code 1.
    if (!envelope_ldl_solve(H, g, x, start, map, N)) {
      lsm->failure_code = 1;
      ok = false;
    }
  }
  // After a failed solve the angles keep their former values.
  if (ok)
    for (int64_t q = 0; q < N; ++q) lsm->angles[q] += x[q];
  release_work();
  return VNR_OK;
}

ErrorCode MILsm8RFixedPoint_outputMvecReal(MILsm8RFixedPoint* lsm, Mvec8Real* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (lsm->angles == nullptr) return VNR_ERROR_STATE;
  if (k < 0 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  if (k == 0) return Mvec8Real_setIdentity(out);
  if (!camera_set(lsm)) return VNR_ERROR_STATE;
  const double* t = lsm->angles + int64_t(k - 1) * 3;
  const ErrorCode st =
      Mvec8Real_setRotationAngle(out, t[0], t[1], t[2], lsm->width, lsm->height, lsm->fov, 1);
  // The matrix is built from the angles as stored, but the reported ones have the opposite sign.
  // Callers that feed them back have to negate them.
  out->yaw = -t[0];
  out->pitch = -t[1];
  out->roll = -t[2];
  return st;
}

ErrorCode MILsm8RFixedPoint_outputMvec(MILsm8RFixedPoint* lsm, int32_t* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real m;
  const ErrorCode st = MILsm8RFixedPoint_outputMvecReal(lsm, &m, k);
  if (st == VNR_OK) to_q15_words(out, m);
  return st;
}

// Checks the index and ignores the matrix; setInitialMvecReal is the call that sets starting
// angles.
ErrorCode MILsm8RFixedPoint_setInitialMvec(MILsm8RFixedPoint* lsm, const Mvec8F32*, int32_t k) {
  return check_image_index(lsm, k);
}

ErrorCode MILsm8RFixedPoint_setInitialMvecReal(MILsm8RFixedPoint* lsm, const Mvec8Real* m, int32_t k) {
  if (lsm == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (lsm->angles == nullptr) return VNR_ERROR_STATE;
  if (k < 0 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  // Image 0 is accepted without storing anything. Motions of the other images are therefore used
  // as given and must already be relative to image 0.
  if (k == 0) return VNR_OK;
  if (!camera_set(lsm)) return VNR_ERROR_STATE;
  double* t = lsm->angles + int64_t(k - 1) * 3;
  Mvec8Real rebuilt;
  ErrorCode st = Mvec8Real_estimateRotationAngle(&t[0], &t[1], &t[2], m, lsm->width, lsm->height, lsm->fov);
  // The angles are turned into a matrix with the same last argument as in outputMvecReal and
  // estimated again, so the stored values follow from that form. All three calls run, and the
  // combined status is non-zero if one of them failed.
  st |= Mvec8Real_setRotationAngle(&rebuilt, t[0], t[1], t[2], lsm->width, lsm->height, lsm->fov, 1);
  st |= Mvec8Real_estimateRotationAngle(&t[0], &t[1], &t[2], &rebuilt, lsm->width, lsm->height, lsm->fov);
  return st;
}

ErrorCode MILsm8RFixedPoint_setCameraParam(MILsm8RFixedPoint* lsm, int32_t width, int32_t height,
                                           double fov) {
  if (lsm == nullptr || !set_camera(lsm, width, height, fov)) return VNR_ERROR_PARAM;
  // Adding 0.5 before the conversion rounds positive values to the nearest Q5 step: a centre of 40
  // becomes 1280.
  lsm->focal5 = real_convert::to_int32(lsm->focal * 32.0 + 0.5);
  lsm->cx5 = real_convert::to_int32(lsm->cx * 32.0 + 0.5);
  lsm->cy5 = real_convert::to_int32(lsm->cy * 32.0 + 0.5);
  // 80 x 80 keeps the integer sums, while 81 x 60 switches to double. A smaller camera set later
  // does not bring integer mode back.
  if ((width > kIntegerCameraLimit || height > kIntegerCameraLimit) && lsm->integer_mode != 0) {
    // Points added before the switch are lost and have to be added again, while the angles stay.
    // Set the camera first to avoid this.
    lsm->integer_mode = 0;
    // Integer sums read as doubles would be garbage: the switch starts the sums afresh.
    if (has_arrays(lsm) && lsm->image_count >= 2) zero_blocks(lsm);
  }
  return VNR_OK;
}

ErrorCode MILsm8RFixedPoint_getFailureCode(MILsm8RFixedPoint* lsm, int32_t* code) {
  return failure_code_of(lsm, code);
}

ErrorCode MILsm8RFixedPoint_clearBlock(MILsm8RFixedPoint*, int32_t, int32_t) {
  return VNR_ERROR_UNSUPPORTED;
}

ErrorCode MILsm8RFixedPoint_calcRotMat(MILsm8RFixedPoint* lsm, double* out, const double* h) {
  return calc_rot_mat(lsm, out, h);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
