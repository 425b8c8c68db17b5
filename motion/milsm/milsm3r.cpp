// Rotation-and-translation solver of the least-squares facade (kind 0).
#include "motion/milsm/milsm3r.h"

#if VNR_HAS_MILSM

#include "motion/milsm/milsm_profile.h"
#include "motion/milsm/milsm_support.h"
#include "motion/wrap32.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_detail;

// Upper limit on Gauss-Newton steps; using them all without settling is failure code 3.
constexpr int kIterations = 100;

// One block of thirteen sums for each ordered image pair, so 4 images need 4·4·13 = 208 doubles.
uint64_t sum_count(int32_t n) {
  return count_mul(count_mul(uint64_t(n), uint64_t(n)), kMILsm3RSums);
}

bool has_tables(const MILsm3R* lsm) {
  return lsm->sums != nullptr && lsm->params != nullptr;
}

// The order of the tests matters: the tables are looked at only once lsm is known to be non-null,
// and the image numbers only once there are tables.
ErrorCode check_pair(const MILsm3R* lsm, int32_t i, int32_t j) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  // Equal indices land on a diagonal block, which no solve reads.
  if (i < 0 || i >= lsm->image_count || j < 0 || j >= lsm->image_count) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// Blocks lie row by row with image_count as the stride. The 64-bit indices keep the product from
// overflowing for large counts.
double* block(MILsm3R* lsm, int64_t i, int64_t j) {
  return lsm->sums + (i * lsm->image_count + j) * kMILsm3RSums;
}

// Normal equations of one iteration: image k's rows, from the blocks in which k holds the first point.
void build_normal(const MILsm3R* lsm, double* A, double* b, int64_t m) {
  // Image k has an angle and a translation that carry its points into the frame of image 0: (c·x −
  // s·y + tx, s·x + c·y + ty). The residual of a pair is the difference between its two carried
  // points, and each block adds its weighted squares to the system.
  const int32_t n = lsm->image_count;
  const double* p = lsm->params;
  for (int32_t k = 1; k < n; ++k) {
    const int64_t rk = int64_t(k - 1) * 3;
    const double tk = p[k * 3], txk = p[k * 3 + 1], tyk = p[k * 3 + 2];
    const double ck = RawDouble_cos(tk), sk = RawDouble_sin(tk);
    // Start of the angle row of image k; m is the row stride, so Ak[m + …] and Ak[2m + …] are its
    // two translation rows.
    double* Ak = A + rk * m;
    for (int32_t l = 0; l < n; ++l) {
      if (l == k) continue;
      const double* u = lsm->sums + (int64_t(k) * n + l) * kMILsm3RSums;
      // The derivative by the angle is the rotated point turned a quarter circle. Its squared
      // length is x² + y² whatever the angle, which is why no sine or cosine appears here.
      Ak[rk] += u[1] + u[2];
      Ak[rk + 1] += -(ck * u[6] + sk * u[5]);
      Ak[m + rk] += -(ck * u[6] + sk * u[5]);
      Ak[rk + 2] += ck * u[5] - sk * u[6];
      Ak[2 * m + rk] += ck * u[5] - sk * u[6];
      Ak[m + rk + 1] += u[0];
      Ak[2 * m + rk + 2] += u[0];
      // Image 0 is fixed at the identity and has no unknowns, so it adds to the diagonal block and
      // right-hand side of k but has no columns of its own.
      if (l == 0) {
        b[rk] -= ck * (((u[5] * tyk - u[10]) - u[6] * txk) + u[11]) +
                 sk * (((u[12] + u[9]) - u[6] * tyk) - u[5] * txk);
        b[rk + 1] -= ((ck * u[5] - sk * u[6]) + u[0] * txk) - u[7];
        b[rk + 2] -= ((sk * u[5] + ck * u[6]) + u[0] * tyk) - u[8];
        continue;
      }
      const int64_t rl = int64_t(l - 1) * 3;
      const double tl = p[l * 3], txl = p[l * 3 + 1], tyl = p[l * 3 + 2];
      const double cl = RawDouble_cos(tl), sl = RawDouble_sin(tl);
      // Coupling of k with l, written only into the rows of k. The matching entries in the rows of
      // l appear when the outer loop reaches l, so the matrix is symmetric only because both
      // blocks of a pair hold consistent sums.
      Ak[rl] += (ck * sl - sk * cl) * (u[10] - u[11]) - (ck * cl + sk * sl) * (u[9] + u[12]);
      Ak[rl + 1] += ck * u[6] + sk * u[5];
      Ak[rl + 2] += sk * u[6] - ck * u[5];
      Ak[m + rl] += cl * u[8] + sl * u[7];
      Ak[2 * m + rl] += sl * u[8] - cl * u[7];
      Ak[m + rl + 1] -= u[0];
      Ak[2 * m + rl + 2] -= u[0];
      // The right-hand side is the negative gradient, so the solution is a step to be added to the
      // parameters. Slots 10 and 11 enter only through their difference, and the mirroring in
      // MILsm3R_solve relies on this.
      b[rk] -= (((((ck * u[5] - sk * u[6]) * (tyk - tyl) - (ck * u[6] + sk * u[5]) * (txk - txl)) -
                  ck * (cl * u[10] + sl * u[9])) +
                 sk * (cl * u[12] + sl * u[11])) +
                sk * (cl * u[9] - sl * u[10])) +
               ck * (cl * u[11] - sl * u[12]);
      b[rk + 1] -= ((ck * u[5] - sk * u[6]) + u[0] * txk) - ((cl * u[7] - sl * u[8]) + u[0] * txl);
      b[rk + 2] -= ((ck * u[6] + sk * u[5]) + u[0] * tyk) - ((cl * u[8] + sl * u[7]) + u[0] * tyl);
    }
  }
}

// The pointers start null, so that release_all can be called after an obtain that failed or did
// not run.
struct NormalArrays {
  double *A = nullptr, *b = nullptr, *x = nullptr;
};

// A failure may leave some of the arrays allocated; the caller must still call release_all.
bool obtain(Environment* heap, NormalArrays& w, int64_t m) {
  w.A = alloc_array<double>(heap, count_mul(uint64_t(m), uint64_t(m)));
  w.b = alloc_array<double>(heap, uint64_t(m));
  w.x = alloc_array<double>(heap, uint64_t(m));
  return w.A != nullptr && w.b != nullptr && w.x != nullptr;
}

void release_all(Environment* heap, NormalArrays& w) {
  release(heap, w.A);
  release(heap, w.b);
  release(heap, w.x);
}

// The parameters carry image k into image 0, while the output runs the other way, so this is the
// inverse: transposed rotation and −Rᵀ·t. With angle 0 and translation (5, 2) the offsets r[2] and
// r[5] are −5 and −2. The factor f only removes the rounding error of c² + s².
void output_rows(const MILsm3R* lsm, double* r, int32_t k) {
  const double* p = lsm->params + int64_t(k) * 3;
  const double c = RawDouble_cos(p[0]), s = RawDouble_sin(p[0]);
  const double f = 1.0 / (c * c + s * s);
  r[0] = c * f;
  r[1] = s * f;
  r[2] = -(c * p[1] + s * p[2]) * f;
  r[3] = -s * f;
  r[4] = c * f;
  r[5] = (s * p[1] - c * p[2]) * f;
}

ErrorCode check_output(const MILsm3R* lsm, const void* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  // Output reads the parameters alone, so the sums are not required. Before the first solve the
  // parameters are zero and the result is the identity.
  if (lsm->params == nullptr) return VNR_ERROR_STATE;
  if (k < 0 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  return VNR_OK;
}

}  // namespace

ErrorCode construct_MILsm3R(MILsm3R* lsm, Environment* heap) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  lsm->table_count = lsm->image_count = 0;
  // 4 means never solved; only MILsm3R_solve changes it.
  lsm->failure_code = 4;
  lsm->sums = lsm->params = nullptr;
  lsm->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_MILsm3R(MILsm3R* lsm) {
  return MILsm3R_memClear(lsm);
}

// Frees the tables but leaves the counts and the failure code. It reads both pointers, so
// construct_MILsm3R must have run.
ErrorCode MILsm3R_memClear(MILsm3R* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  release(lsm->heap, lsm->sums);
  release(lsm->heap, lsm->params);
  return VNR_OK;
}

ErrorCode MILsm3R_init(MILsm3R* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The old tables are released before the count is examined, so a refused count also discards the
  // old sums.
  MILsm3R_memClear(lsm);
  if (n < 1) return VNR_ERROR_PARAM;
  lsm->table_count = lsm->image_count = n;
  lsm->sums = alloc_array<double>(lsm->heap, sum_count(n));
  lsm->params = alloc_array<double>(lsm->heap, count_mul(uint64_t(n), 3));
  // If only one allocation succeeded, it stays with the record and goes at the next
  // MILsm3R_memClear.
  if (!has_tables(lsm)) return VNR_ERROR_MALLOC;
  return MILsm3R_clear(lsm);
}

// Empties sums and parameters but keeps the tables, their size and the failure code of the last
// solve.
ErrorCode MILsm3R_clear(MILsm3R* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  zero_array(lsm->sums, sum_count(lsm->table_count));
  zero_array(lsm->params, uint64_t(lsm->table_count) * 3);
  return VNR_OK;
}

ErrorCode MILsm3R_changeImageNum(MILsm3R* lsm, int32_t m) {
  if (lsm == nullptr || m < 1) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  const int32_t n = lsm->image_count;
  if (m == n) return VNR_OK;
  // Both new tables are obtained before the old ones are touched, so a failed allocation leaves
  // the solver as it was.
  double* sums = alloc_array<double>(lsm->heap, sum_count(m));
  double* params = alloc_array<double>(lsm->heap, count_mul(uint64_t(m), 3));
  if (sums == nullptr || params == nullptr) {
    release(lsm->heap, sums);
    release(lsm->heap, params);
    return VNR_ERROR_MALLOC;
  }
  // Blocks of added images are not covered by the copy below and must start as empty sums.
  zero_array(sums, sum_count(m));
  zero_array(params, uint64_t(m) * 3);
  const int64_t keep = m < n ? m : n;
  copy_array(params, lsm->params, uint64_t(keep) * 3);
  // The row stride changes with the count, so the sums are moved row by row. Going from 3 to 4
  // images, block (1, 0) moves from position 3 to position 4. When shrinking, blocks of dropped
  // images are left behind.
  for (int64_t r = 0; r < keep; ++r)
    copy_array(sums + r * m * kMILsm3RSums, lsm->sums + r * n * kMILsm3RSums, uint64_t(keep) * kMILsm3RSums);
  MILsm3R_memClear(lsm);
  lsm->sums = sums;
  lsm->params = params;
  lsm->table_count = lsm->image_count = m;
  return VNR_OK;
}

ErrorCode MILsm3R_copy(MILsm3R* lsm, const MILsm3R* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (lsm == source) return VNR_OK;  // nothing to copy; the tables would overlap
  if (!has_tables(source)) return VNR_ERROR_STATE;
  ErrorCode st = VNR_OK;
  // Tables of the right size are reused; otherwise they are allocated again from this record's own
  // heap. The failure code is not copied.
  if (lsm->table_count != source->table_count || !has_tables(lsm)) {
    st = MILsm3R_init(lsm, source->table_count);
    if (st != VNR_OK) return st;
  }
  copy_array(lsm->sums, source->sums, sum_count(source->table_count));
  copy_array(lsm->params, source->params, uint64_t(source->table_count) * 3);
  return st;
}

ErrorCode MILsm3R_add(MILsm3R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                      int32_t w) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  // Must precede the choice of block. A solve overwrites the blocks below the diagonal from those
  // above it, so sums have to be collected with the lower image number first.
  order_pair(i, xi, yi, j, xj, yj);
  using wrap32::mul;
  // The products are formed in 32 bits and widened only when added, so w·x·x and its like must fit
  // an int32_t for the sums to be exact.
  const int32_t wxa = mul(w, xi), wya = mul(w, yi), wxb = mul(w, xj), wyb = mul(w, yj);
  double* s = block(lsm, i, j);
  // Block layout, with a for the first point and b for the second: 0 is Σw; 1 to 4 are the
  // weighted squares of xa, ya, xb, yb; 5 to 8 are the same four to the first power; 9 to 12 are
  // the products xa·xb, xa·yb, ya·xb, ya·yb.
  s[0] += double(w);
  s[1] += double(mul(wxa, xi));
  s[2] += double(mul(wya, yi));
  s[3] += double(mul(wxb, xj));
  s[4] += double(mul(wyb, yj));
  s[5] += double(wxa);
  s[6] += double(wya);
  s[7] += double(wxb);
  s[8] += double(wyb);
  s[9] += double(mul(wxa, xj));
  s[10] += double(mul(wxa, yj));
  s[11] += double(mul(wya, xj));
  s[12] += double(mul(wya, yj));
  return VNR_OK;
}

ErrorCode MILsm3R_addReal(MILsm3R* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                          double w) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  order_pair(i, xi, yi, j, xj, yj);
  double* s = block(lsm, i, j);
  s[0] += w;
  s[1] += (xi * w) * xi;
  s[2] += (yi * w) * yi;
  s[3] += (xj * w) * xj;
  s[4] += (yj * w) * yj;
  s[5] += xi * w;
  s[6] += yi * w;
  s[7] += xj * w;
  s[8] += yj * w;
  s[9] += (xi * w) * xj;
  s[10] += (xi * w) * yj;
  s[11] += (yi * w) * xj;
  s[12] += (yi * w) * yj;
  return VNR_OK;
}

ErrorCode MILsm3R_addF32(MILsm3R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                         int32_t w) {
  // Weight and coordinates are scaled alike, and the validation is that of MILsm3R_addReal.
  return MILsm3R_addReal(lsm, i, double(xi) * kQ15, double(yi) * kQ15, j, double(xj) * kQ15,
                         double(yj) * kQ15, double(w) * kQ15);
}

ErrorCode MILsm3R_solve(MILsm3R* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  const int32_t n = lsm->image_count;
  double* saved = alloc_array<double>(lsm->heap, count_mul(uint64_t(n), 3));
  if (saved == nullptr) {
    lsm->failure_code = 5;
    return VNR_ERROR_MALLOC;
  }
  lsm->failure_code = 0;
  // Each solve starts from the identity for all images, so neither an earlier solve nor a supplied
  // initial motion influences it.
  zero_array(lsm->params, uint64_t(n) * 3);
  zero_array(saved, uint64_t(n) * 3);
  // Mirror every upper block below the diagonal, so that each pair reads alike from either image.
  for (int32_t r = 1; r < n; ++r)
    for (int32_t c = 0; c < r; ++c) {
      const double* s = block(lsm, c, r);
      double* t = block(lsm, r, c);
      // Exchanging the two points swaps their squares and first powers. Slots 10 and 11 would
      // change places, but since only their difference is used, negating both does the same: for 7
      // and 4, exchanged gives 4 − 7 and negated gives −7 + 4, both −3.
      const double v[13] = {s[0], s[3], s[4], s[1],   s[2],   s[7], s[8],
                            s[5], s[6], s[9], -s[10], -s[11], s[12]};
      for (int q = 0; q < kMILsm3RSums; ++q) t[q] = v[q];
    }
  // Three unknowns for each image except image 0. With a single image there is nothing to fit, and
  // the solve ends with failure code 0.
  const int64_t m = int64_t(n - 1) * 3;
  ErrorCode result = VNR_OK;
  NormalArrays w;
  // The profile decides whether the work arrays are obtained once or anew in each iteration; the
  // arithmetic is the same either way.
  constexpr bool kPerIteration = kMILsmProfile.normal_arrays_per_iteration;
  if (n > 1 && !kPerIteration && !obtain(lsm->heap, w, m)) {
    release_all(lsm->heap, w);
    lsm->failure_code = 5;
    result = VNR_ERROR_MALLOC;
  } else if (n > 1) {
    int it = 0;
    for (; it < kIterations; ++it) {
      if (kPerIteration && !obtain(lsm->heap, w, m)) {
        lsm->failure_code = 5;
        result = VNR_ERROR_MALLOC;
        break;
      }
      copy_array(saved, lsm->params, uint64_t(n) * 3);
      // build_normal accumulates, so the system must be emptied in every iteration.
      zero_array(w.A, uint64_t(m * m));
      zero_array(w.b, uint64_t(m));
      zero_array(w.x, uint64_t(m));
      build_normal(lsm, w.A, w.b, m);
      // A failed elimination keeps the parameters of the previous iteration and still returns
      // VNR_OK; only the failure code tells.
      if (!ldl_solve(w.A, w.b, w.x, m)) {
        lsm->failure_code = 1;
        break;
      }
      // The offset of 3 skips image 0, which stays at the identity.
      for (int64_t q = 0; q < m; ++q) lsm->params[3 + q] += w.x[q];
      double change = 0.0;
      for (int64_t q = 3; q < int64_t(n) * 3; ++q) {
        const double d = magnitude(lsm->params[q] - saved[q]);
        if (d > change || d != d) change = d;  // not a number: not settled
        if (change != change) break;
      }
      // Settled once the largest change of any parameter, angle or translation, is below 1e-8. A
      // change that is not a number fails this test and the loop goes on.
      if (change < 1e-8) break;
      // The breaks above skip this release and leave the arrays to the one after the loop.
      if (kPerIteration) release_all(lsm->heap, w);
    }
    // it reaches the limit only when no break ended the loop, so this cannot overwrite codes 1 or
    // 5.
    if (it == kIterations) lsm->failure_code = 3;
    release_all(lsm->heap, w);
  }
  release(lsm->heap, saved);
  return result;
}

ErrorCode MILsm3R_outputMvec8Real(MILsm3R* lsm, Mvec8Real* out, int32_t k) {
  if (ErrorCode st = check_output(lsm, out, k)) return st;
  double r[6];
  output_rows(lsm, r, k);
  for (int i = 0; i < 6; ++i) out->m[i] = r[i];
  // The last row 0, 0, 1 makes the rigid motion a homography without perspective.
  out->m[6] = 0.0;
  out->m[7] = 0.0;
  out->m[8] = 1.0;
  return VNR_OK;
}

// Writes only the six entries of the two upper rows; out must have room for those.
ErrorCode MILsm3R_outputMvec(MILsm3R* lsm, int32_t* out, int32_t k) {
  if (ErrorCode st = check_output(lsm, out, k)) return st;
  double r[6];
  output_rows(lsm, r, k);
  for (int i = 0; i < 6; ++i) out[i] = to_q15(r[i]);
  return VNR_OK;
}

ErrorCode MILsm3R_outputMvec8(MILsm3R* lsm, Mvec8F32* out, int32_t k) {
  // Checked before the identity is written, so a refused call leaves out unchanged. The identity
  // then supplies the entries that MILsm3R_outputMvec does not write.
  if (ErrorCode st = check_output(lsm, out, k)) return st;
  Mvec8F32_setIdentity(out);
  return MILsm3R_outputMvec(lsm, out->m, k);
}

// The motion is ignored, because MILsm3R_solve resets the parameters to zero before iterating;
// only the image number is checked.
ErrorCode MILsm3R_setInitialMvec(MILsm3R* lsm, const Mvec8F32*, int32_t k) {
  return check_image_index(lsm, k);
}

ErrorCode MILsm3R_setInitialMvecReal(MILsm3R* lsm, const Mvec8Real*, int32_t k) {
  return check_image_index(lsm, k);
}

ErrorCode MILsm3R_getFailureCode(MILsm3R* lsm, int32_t* code) {
  return failure_code_of(lsm, code);
}

ErrorCode MILsm3R_clearBlock(MILsm3R* lsm, int32_t i, int32_t j) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  // Both orders are emptied: one holds the collected sums and the other the mirror left by the
  // last solve. The caller may therefore name the images in either order, and the parameters stay
  // until the next solve.
  zero_array(block(lsm, i, j), kMILsm3RSums);
  zero_array(block(lsm, j, i), kMILsm3RSums);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
