// Similarity solver of the least-squares facade (kind 1).
#include "motion/milsm/milsm4.h"

#if VNR_HAS_MILSM

#include "motion/milsm/milsm_support.h"
#include "motion/wrap32.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_detail;

// Image 0 is fixed and owns no row, so n images need (n-1)² blocks: n = 4 gives 3·3·7 = 63
// doubles.
uint64_t block_count(int32_t n) {
  const uint64_t m = uint64_t(n - 1);
  return count_mul(count_mul(m, m), kMILsm4Sums);
}

bool has_tables(const MILsm4* lsm) {
  return lsm->blocks != nullptr && lsm->rhs != nullptr && lsm->results != nullptr;
}

ErrorCode check_pair(const MILsm4* lsm, int32_t i, int32_t j) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  // A pair of an image with itself is refused because its cross terms would land in that image's
  // diagonal block.
  if (i < 0 || i >= lsm->image_count || j < 0 || j >= lsm->image_count || i == j) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// k must be 1 or more. With N = 4, image 2 has block 1·3 + 1 = 4, which starts at double 28.
double* diag(MILsm4* lsm, int32_t k) {
  const int64_t m = lsm->unknown_count;
  return lsm->blocks + (int64_t(k - 1) * m + (k - 1)) * kMILsm4Sums;
}

// Adds one point to its image's own normal equations. Entry 1 stays zero because the a-b coupling
// −xy + xy cancels, and entries 4 and 5 belong to the lower-left quarter, which stays zero in a
// diagonal block. Products are formed as 32-bit integers before they are widened, so they match
// accum_block_real only while they fit.
void accum_block(double* s, int32_t x, int32_t y, int32_t w) {
  using wrap32::mul;
  s[0] += double(mul(w, wrap32::add(mul(x, x), mul(y, y))));
  s[2] += double(mul(w, x));
  s[3] += double(mul(w, y));
  s[6] += double(w);
}

void accum_block_real(double* s, double x, double y, double w) {
  s[0] += (x * x + y * y) * w;
  s[2] += x * w;
  s[3] += y * w;
  s[6] += w;
}

ErrorCode check_output(const MILsm4* lsm, const void* out, int32_t k) {
  if (lsm == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (lsm->results == nullptr) return VNR_ERROR_STATE;
  if (k < 0 || k >= lsm->image_count) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// The first two rows of image k's motion from image 0; false when a² + b² vanishes.
bool output_rows(const MILsm4* lsm, double* r, int32_t k) {
  // Image 0 has no row in results; its motion is the identity even before a solve.
  if (k == 0) {
    const double id[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    for (int i = 0; i < 6; ++i) r[i] = id[i];
    return true;
  }
  const double* p = lsm->results + int64_t(k - 1) * 4;
  const double a = p[0], b = p[1], tx = p[2], ty = p[3];
  // The stored similarity maps image k into image 0, so the rows written are its inverse. For a =
  // 2, b = 0, tx = 6, ty = 4, d is 4 and the rows are (0.5, 0, -3) and (0, 0.5, -2).
  const double d = a * a + b * b;
  // Results are zero after init, so an image that was never solved is refused here too.
  if (magnitude(d) < 1e-8) return false;
  const double f = 1.0 / d;
  r[0] = a * f;
  r[1] = b * f;
  r[2] = -(a * tx + b * ty) * f;
  r[3] = -b * f;
  r[4] = a * f;
  r[5] = (b * tx - a * ty) * f;
  return true;
}

}  // namespace

// Must run before init, which releases whatever the three table pointers hold.
ErrorCode construct_MILsm4(MILsm4* lsm, Environment* heap) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  lsm->image_count = lsm->unknown_count = 0;
  lsm->failure_code = 4;
  lsm->blocks = lsm->rhs = lsm->results = nullptr;
  lsm->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_MILsm4(MILsm4* lsm) {
  return MILsm4_memClear(lsm);
}

// Frees the tables but leaves the image counts, the failure code and the heap as they are.
ErrorCode MILsm4_memClear(MILsm4* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  release(lsm->heap, lsm->blocks);
  release(lsm->heap, lsm->rhs);
  release(lsm->heap, lsm->results);
  return VNR_OK;
}

ErrorCode MILsm4_init(MILsm4* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The old tables go before n is checked, so a bad n still empties the record.
  MILsm4_memClear(lsm);
  if (n < 1) return VNR_ERROR_PARAM;
  lsm->image_count = n;
  lsm->unknown_count = n - 1;
  const uint64_t vec = count_mul(uint64_t(n - 1), 4);
  lsm->blocks = alloc_array<double>(lsm->heap, block_count(n));
  lsm->rhs = alloc_array<double>(lsm->heap, vec);
  lsm->results = alloc_array<double>(lsm->heap, vec);
  if (!has_tables(lsm)) {
    MILsm4_memClear(lsm);
    return VNR_ERROR_MALLOC;
  }
  // Results carry no meaning before a solve; they start at zero.
  zero_array(lsm->results, vec);
  return MILsm4_clear(lsm);
}

// Zeroes the sums only. The last results stay readable until the next solve.
ErrorCode MILsm4_clear(MILsm4* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  zero_array(lsm->blocks, block_count(lsm->image_count));
  zero_array(lsm->rhs, uint64_t(lsm->unknown_count) * 4);
  return VNR_OK;
}

ErrorCode MILsm4_changeImageNum(MILsm4* lsm, int32_t m) {
  if (lsm == nullptr || m < 1) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  const uint64_t vec = count_mul(uint64_t(m - 1), 4);
  // The new tables are complete before the old ones are touched, so a failed allocation leaves the
  // record usable.
  double* blocks = alloc_array<double>(lsm->heap, block_count(m));
  double* rhs = alloc_array<double>(lsm->heap, vec);
  double* results = alloc_array<double>(lsm->heap, vec);
  if (blocks == nullptr || rhs == nullptr || results == nullptr) {
    release(lsm->heap, blocks);
    release(lsm->heap, rhs);
    release(lsm->heap, results);
    return VNR_ERROR_MALLOC;
  }
  zero_array(blocks, block_count(m));
  zero_array(rhs, vec);
  zero_array(results, vec);
  const int64_t n1 = lsm->unknown_count, m1 = m - 1;
  const int64_t keep = m1 < n1 ? m1 : n1;
  copy_array(rhs, lsm->rhs, uint64_t(keep) * 4);
  copy_array(results, lsm->results, uint64_t(keep) * 4);
  // Blocks are copied row by row because the row length changes: going from 3 to 4 images, row 1
  // moves from block 2 to block 3.
  for (int64_t r = 0; r < keep; ++r)
    copy_array(blocks + r * m1 * kMILsm4Sums, lsm->blocks + r * n1 * kMILsm4Sums,
               uint64_t(keep) * kMILsm4Sums);
  MILsm4_memClear(lsm);
  lsm->blocks = blocks;
  lsm->rhs = rhs;
  lsm->results = results;
  lsm->image_count = m;
  lsm->unknown_count = m - 1;
  return VNR_OK;
}

ErrorCode MILsm4_copy(MILsm4* lsm, const MILsm4* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (lsm == source) return VNR_OK;  // nothing to copy; the tables would overlap
  if (!has_tables(source)) return VNR_ERROR_STATE;
  ErrorCode st = VNR_OK;
  // Tables of the right size are reused; otherwise init makes them from lsm's own heap.
  if (lsm->image_count != source->image_count || !has_tables(lsm)) {
    st = MILsm4_init(lsm, source->image_count);
    if (st != VNR_OK) return st;
  }
  const uint64_t vec = uint64_t(source->unknown_count) * 4;
  copy_array(lsm->blocks, source->blocks, block_count(source->image_count));
  copy_array(lsm->rhs, source->rhs, vec);
  copy_array(lsm->results, source->results, vec);
  return st;
}

ErrorCode MILsm4_add(MILsm4* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                     int32_t w) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  // The code below tests only i for image 0 and writes only cross blocks above the diagonal, so
  // the smaller image number has to be in i.
  order_pair(i, xi, yi, j, xj, yj);
  using wrap32::add;
  using wrap32::mul;
  using wrap32::sub;
  // dot and cross are the products of the second point's a and b derivatives with the first point.
  const int32_t dot = add(mul(xi, xj), mul(yi, yj)), cross = sub(mul(xj, yi), mul(yj, xi));
  // Image 0 does not move, so its point is a constant target: the pair feeds image j's diagonal
  // block and right-hand side, and no cross block.
  if (i == 0) {
    accum_block(diag(lsm, j), xj, yj, w);
    double* r = lsm->rhs + int64_t(j - 1) * 4;
    r[0] += double(mul(w, dot));
    r[1] += double(mul(w, cross));
    r[2] += double(mul(w, xi));
    r[3] += double(mul(w, yi));
    return VNR_OK;
  }
  accum_block(diag(lsm, i), xi, yi, w);
  accum_block(diag(lsm, j), xj, yj, w);
  // With two moving images the residual is the difference of their mapped points. Both diagonal
  // blocks grow, and the coupling between the images enters with a minus sign.
  double* s = lsm->blocks + (int64_t(i - 1) * lsm->unknown_count + (j - 1)) * kMILsm4Sums;
  s[0] -= double(mul(w, dot));
  s[1] -= double(mul(w, cross));
  s[2] -= double(mul(w, xi));
  s[3] -= double(mul(w, yi));
  s[4] -= double(mul(w, xj));
  s[5] -= double(mul(w, yj));
  s[6] -= double(w);
  return VNR_OK;
}

ErrorCode MILsm4_addReal(MILsm4* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                         double w) {
  if (ErrorCode st = check_pair(lsm, i, j)) return st;
  order_pair(i, xi, yi, j, xj, yj);
  const double dot = xi * xj + yi * yj, cross = xj * yi - yj * xi;
  if (i == 0) {
    accum_block_real(diag(lsm, j), xj, yj, w);
    double* r = lsm->rhs + int64_t(j - 1) * 4;
    r[0] += dot * w;
    r[1] += cross * w;
    r[2] += xi * w;
    r[3] += yi * w;
    return VNR_OK;
  }
  accum_block_real(diag(lsm, i), xi, yi, w);
  accum_block_real(diag(lsm, j), xj, yj, w);
  double* s = lsm->blocks + (int64_t(i - 1) * lsm->unknown_count + (j - 1)) * kMILsm4Sums;
  s[0] -= dot * w;
  s[1] -= cross * w;
  s[2] -= xi * w;
  s[3] -= yi * w;
  s[4] -= xj * w;
  s[5] -= yj * w;
  s[6] -= w;
  return VNR_OK;
}

ErrorCode MILsm4_addF32(MILsm4* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                        int32_t w) {
  // Scaling to double first means this path does not go through the 32-bit products of MILsm4_add.
  return MILsm4_addReal(lsm, i, double(xi) * kQ15, double(yi) * kQ15, j, double(xj) * kQ15, double(yj) * kQ15,
                        double(w) * kQ15);
}

ErrorCode MILsm4_solve(MILsm4* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (!has_tables(lsm)) return VNR_ERROR_STATE;
  const int64_t n1 = lsm->unknown_count, m = n1 * 4;
  double* A = alloc_array<double>(lsm->heap, count_mul(uint64_t(m), uint64_t(m)));
  double* b = alloc_array<double>(lsm->heap, uint64_t(m));
  // A singular system still returns VNR_OK, so callers have to read failure_code to learn whether
  // results are usable.
  lsm->failure_code = 0;
  if (A == nullptr || b == nullptr) {
    release(lsm->heap, A);
    release(lsm->heap, b);
    lsm->failure_code = 5;
    return VNR_ERROR_MALLOC;
  }
  zero_array(A, uint64_t(m * m));
  for (int64_t r = 0; r < n1; ++r) {
    for (int q = 0; q < 4; ++q) b[4 * r + q] = lsm->rhs[4 * r + q];
    // Only blocks on and above the diagonal are filled; the lower part of A is not its mirror
    // image. With N = 3, the block r = 0, c = 1 goes to rows 0 to 3, columns 4 to 7.
    for (int64_t c = r; c < n1; ++c) {
      const double* s = lsm->blocks + (r * n1 + c) * kMILsm4Sums;
      // Seven sums give sixteen entries because the b derivative (−y, x) is the a derivative (x,
      // y) turned by 90 degrees, so entries repeat with changed signs.
      const double sub[4][4] = {{s[0], s[1], s[2], s[3]},
                                {-s[1], s[0], -s[3], s[2]},
                                {s[4], -s[5], s[6], 0.0},
                                {s[5], s[4], 0.0, s[6]}};
      for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) A[(4 * r + p) * m + 4 * c + q] = sub[p][q];
    }
  }
  if (!ldl_solve(A, b, lsm->results, m)) lsm->failure_code = 2;
  release(lsm->heap, A);
  release(lsm->heap, b);
  return VNR_OK;
}

ErrorCode MILsm4_outputMvec8Real(MILsm4* lsm, Mvec8Real* out, int32_t k) {
  if (ErrorCode st = check_output(lsm, out, k)) return st;
  double r[6];
  // The rows are built in a local array, so a refused image leaves out untouched.
  if (!output_rows(lsm, r, k)) return VNR_ERROR_GENERIC;
  for (int i = 0; i < 6; ++i) out->m[i] = r[i];
  out->m[6] = 0.0;
  out->m[7] = 0.0;
  out->m[8] = 1.0;
  return VNR_OK;
}

ErrorCode MILsm4_outputMvec(MILsm4* lsm, int32_t* out, int32_t k) {
  if (ErrorCode st = check_output(lsm, out, k)) return st;
  double r[6];
  if (!output_rows(lsm, r, k)) return VNR_ERROR_GENERIC;
  for (int i = 0; i < 6; ++i) out[i] = to_q15(r[i]);
  return VNR_OK;
}

ErrorCode MILsm4_outputMvec8(MILsm4* lsm, Mvec8F32* out, int32_t k) {
  if (ErrorCode st = check_output(lsm, out, k)) return st;
  // Supplies the last row, which outputMvec does not write. If outputMvec refuses the image, out
  // is left as the identity.
  Mvec8F32_setIdentity(out);
  return MILsm4_outputMvec(lsm, out->m, k);
}

ErrorCode MILsm4_getFailureCode(MILsm4* lsm, int32_t* code) {
  return failure_code_of(lsm, code);
}

// A diagonal block mixes the terms of all pairs its image takes part in, so one pair's share
// cannot be taken out again.
ErrorCode MILsm4_clearBlock(MILsm4*, int32_t, int32_t) {
  return VNR_ERROR_UNSUPPORTED;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
