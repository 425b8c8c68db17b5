// Level fits of the software gyro and the global shift search of its coarsest level.
#include "motion/softgyro/softgyro.h"

#if VNR_HAS_MILSM

#include "motion/softgyro/softgyro_profile.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Bits joined into failureCode: the first for a fit that failed, the second for a global shift
// that was refused.
constexpr uint32_t kBitFit = 4, kBitShift = 8;
constexpr int32_t kDrawsPerBlock = 64;
constexpr int32_t kMaxJointLists = 31;  // levels whose scale 2^s stays a 32-bit integer  // draws allowed per
                                        // wanted block before a sample is given up

inline int32_t q15(int32_t v) {
  return int32_t(uint32_t(v) << 15);
}

// Q15 to a real position at 1/32 pixel, rounded down.
inline double real_of(int32_t t) {
  return double(t >> 15) + double((t >> 10) & 31) / 32.0;
}

inline int32_t saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Squared residual in 1/1024 pixel^2 of tracked (tx, ty) against predicted (px, py), all Q15.
inline int64_t residual2(int64_t tx, int64_t ty, int64_t px, int64_t py) {
  const int64_t dx = (tx - px) >> 10, dy = (ty - py) >> 10;
  return dx * dx + dy * dy;
}

// Solve with the initial motion and read the result and failure code. `failed` is set when the solver
// reports a failure or one of the facade calls was refused.
ErrorCode solve(MILsm* lsm, const Mvec8Real* init, Mvec8Real* out, bool* failed) {
  // Callers pass the same motion as init and out, so the start is copied before anything can be
  // written to it.
  const Mvec8Real start = *init;
  // Starts as a failure, so a code that is not delivered is not taken for success.
  int32_t code = -1;
  ErrorCode st = MILsm_setInitialMvecReal(lsm, &start, 1);
  st |= MILsm_solve(lsm);
  st |= MILsm_outputMvecReal(lsm, out, 1);
  st |= MILsm_getFailureCode(lsm, &code);
  *failed = code != 0 || (st & 0x80000000u) != 0;
  return st;
}

// Strengths are limited to 127 on both sides, so 200 gives 127 * 256 = 32512. Negative strengths
// stay negative here, unlike in SoftGyro_solveLevelF32, which makes them 0.
int32_t weight_f32(int32_t strength) {
  const int32_t s = strength < -127 ? -127 : strength > 127 ? 127 : strength;
  return s * 256;
}

// The lists that fit mode 5 joins for `list`: the list itself and the coarser levels but the coarsest,
// when it is a level list; the full-resolution list alone.
int32_t joint_lists(SoftGyro* g, SoftGyroFPList* list, SoftGyroFPList** out) {
  const int32_t L = g->resoNum;
  if (g->levelFPLists != nullptr && list >= g->levelFPLists && list < g->levelFPLists + L) {
    const int32_t l = int32_t(list - g->levelFPLists);
    int32_t n = 0;
    for (int32_t k = l; k <= L - 2 && n < kMaxJointLists; ++k) out[n++] = &g->levelFPLists[k];
    return n;
  }
  out[0] = list;
  return 1;
}

// a * b >= c * d for non-negative 64-bit values, exactly.
void mul_wide(uint64_t a, uint64_t b, uint64_t* hi, uint64_t* lo) {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  *lo = (p00 & 0xFFFFFFFFu) | (mid << 32);
  *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}
bool product_ge(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  uint64_t h1, l1, h2, l2;
  mul_wide(a, b, &h1, &l1);
  mul_wide(c, d, &h2, &l2);
  return h1 != h2 ? h1 > h2 : l1 >= l2;
}

// Keeps the shift with the lowest mean absolute difference over the overlap. Pixel (x, y) of a is
// compared with (x + dx, y + dy) of b. The best values are both input and output, so the caller
// must set them before the first candidate.
template <class Pixel>
ErrorCode shift_sad(const Image* a, const Image* b, int32_t dx, int32_t dy, int32_t* bestX, int32_t* bestY,
                    int64_t* bestSum, int64_t* bestArea) {
  if (a == nullptr || b == nullptr || bestX == nullptr || bestY == nullptr || bestSum == nullptr ||
      bestArea == nullptr) {
    return VNR_ERROR_PARAM;
  }
  const int64_t wa = a->width, ha = a->height, wb = b->width, hb = b->height;
  const int64_t x0 = dx < 0 ? -int64_t(dx) : 0, y0 = dy < 0 ? -int64_t(dy) : 0;
  // For two images 64 wide, dx = -5 starts at column 5 of a and column 0 of b and leaves 64 - 5 =
  // 59 columns.
  const int64_t cols = (wa < wb - dx ? wa : wb - dx) - x0;
  const int64_t rows = (ha < hb - dy ? ha : hb - dy) - y0;
  // A shift without overlap has no mean difference: it is no candidate.
  if (cols <= 0 || rows <= 0 || a->dat0 == nullptr || b->dat0 == nullptr) return VNR_OK;
  const int64_t area = cols * rows;
  const int64_t bx = x0 + dx, by = y0 + dy;
  const int32_t pa = image_pitch(a, 0), pb = image_pitch(b, 0);
  const bool neon = kSoftGyroProfile.shift_sad_neon;
  uint64_t sum = 0;
  for (int64_t r = 0; r < rows; ++r) {
    // The pitch counts bytes and x0 counts pixels, so the column is added after the cast.
    const auto* ra = reinterpret_cast<const Pixel*>(a->dat0 + (y0 + r) * pa) + x0;
    const auto* rb = reinterpret_cast<const Pixel*>(b->dat0 + (by + r) * pb) + bx;
    if constexpr (sizeof(Pixel) == 1) {
      sum += detail::shift_sad_row_u8(ra, rb, int32_t(cols), neon);
    } else {
      sum += detail::shift_sad_row_s32(ra, rb, int32_t(cols), neon);
    }
    // Compares the means without dividing: a best of 1000 over 100 against 810 over 90 is 81000
    // against 90000, so the new one wins. The sum can only grow, so a candidate that is already no
    // better is dropped at once. Equal means keep the earlier shift.
    if (product_ge(uint64_t(*bestArea), sum, uint64_t(*bestSum), uint64_t(area))) return VNR_OK;
  }
  *bestX = dx;
  *bestY = dy;
  *bestSum = int64_t(sum);
  *bestArea = area;
  return VNR_OK;
}

}  // namespace

namespace detail {

// Each 32-bit lane gains at most 510 per eight pixels, so a row would need over 67 million pixels
// to overflow it. The scalar loop takes the rest, or the whole row without neon, with the same
// sum.
uint64_t shift_sad_row_u8(const uint8_t* a, const uint8_t* b, int32_t n, bool neon) {
  uint64_t s = 0;
  int32_t i = 0;
  if (neon) {
    uint32x4_t acc = vdupq_n_u32(0);
    for (; i + 8 <= n; i += 8) acc = vpadalq_u16(acc, vabdl_u8(vld1_u8(a + i), vld1_u8(b + i)));
    const uint64x2_t wide = vpaddlq_u32(acc);
    s = vgetq_lane_u64(wide, 0) + vgetq_lane_u64(wide, 1);
  }
  for (; i < n; ++i) s += uint32_t(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return s;
}

// Differences are widened to 64 bits before the absolute value, because two 32-bit values can lie
// up to 2^32 - 1 apart.
uint64_t shift_sad_row_s32(const int32_t* a, const int32_t* b, int32_t n, bool neon) {
  uint64_t s = 0;
  int32_t i = 0;
  if (neon) {
    uint64x2_t acc = vdupq_n_u64(0);
    for (; i + 2 <= n; i += 2)
      acc = vaddq_u64(acc, vreinterpretq_u64_s64(vabdl_s32(vld1_s32(a + i), vld1_s32(b + i))));
    s = vgetq_lane_u64(acc, 0) + vgetq_lane_u64(acc, 1);
  }
  for (; i < n; ++i) {
    const int64_t d = int64_t(a[i]) - b[i];
    s += uint64_t(d < 0 ? -d : d);
  }
  return s;
}

}  // namespace detail

// Fits whole-pixel positions with equal weights, dropping the fraction of the tracked ones. A
// failure shows only in failureCode, as the return value is VNR_OK once the arguments pass.
ErrorCode SoftGyro_solveLevelInt(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  if (g == nullptr || cur == nullptr || list == nullptr || lsm == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = MILsm_clear(lsm);
  for (int32_t i = list->num - 1; i >= 0; --i) {
    // A negative trackX marks a block without a tracked position; all the fits skip it.
    if (list->trackX[i] < 0) continue;
    st |= MILsm_add(lsm, 0, list->refX[i], list->refY[i], 1, list->trackX[i] >> 15, list->trackY[i] >> 15, 1);
  }
  bool failed = false;
  st |= solve(lsm, cur, cur, &failed);
  if (failed || (st & 0x80000000u) != 0) g->failureCode |= kBitFit;
  return VNR_OK;
}

ErrorCode SoftGyro_solveLevelF32(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  if (g == nullptr || cur == nullptr || list == nullptr || lsm == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = MILsm_clear(lsm);
  for (int32_t i = list->num - 1; i >= 0; --i) {
    if (list->trackX[i] < 0) continue;
    const int32_t s = list->strength[i];
    // Negative strengths give weight 0, larger ones count up to 127.
    const int32_t w = s < 0 ? 0 : (s < 127 ? s : 127) * 256;
    st |=
        MILsm_addF32(lsm, 0, q15(list->refX[i]), q15(list->refY[i]), 1, list->trackX[i], list->trackY[i], w);
    list->usedFlag[i] = 1;
  }
  bool failed = false;
  st |= solve(lsm, cur, cur, &failed);
  if (failed || (st & 0x80000000u) != 0) g->failureCode |= kBitFit;
  return st;
}

// Fits twice: first with all tracked blocks, then with those the first result predicts well. The
// first result goes to a local motion, so cur is unchanged when that fit fails.
ErrorCode SoftGyro_solveLevelF32Warped(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  if (g == nullptr || cur == nullptr || list == nullptr || lsm == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = MILsm_clear(lsm);
  for (int32_t i = list->num - 1; i >= 0; --i) {
    if (list->trackX[i] < 0) continue;
    st |= MILsm_addF32(lsm, 0, q15(list->refX[i]), q15(list->refY[i]), 1, list->trackX[i], list->trackY[i],
                       weight_f32(list->strength[i]));
  }
  Mvec8Real first = *cur;
  bool failed = false;
  st |= solve(lsm, cur, &first, &failed);
  if (failed || (st & 0x80000000u) != 0) {
    g->failureCode |= kBitFit;
    return st;
  }
  st |= MILsm_clear(lsm);
  for (int32_t i = list->num - 1; i >= 0; --i) {
    if (list->trackX[i] < 0) continue;
    int32_t px = 0, py = 0;
    st |= Mvec8Real_trans2DF32(&first, &px, &py, q15(list->refX[i]), q15(list->refY[i]));
    // 3072 is three square pixels, a miss of about 1.73 pixels. usedFlag records the choice for
    // each tracked block.
    if (residual2(list->trackX[i], list->trackY[i], px, py) < 3072) {
      st |= MILsm_addF32(lsm, 0, q15(list->refX[i]), q15(list->refY[i]), 1, list->trackX[i], list->trackY[i],
                         weight_f32(list->strength[i]));
      list->usedFlag[i] = 1;
    } else {
      list->usedFlag[i] = 0;
    }
  }
  // Starts from the first result, which is already closer than the motion passed in.
  st |= solve(lsm, &first, cur, &failed);
  if (failed || (st & 0x80000000u) != 0) g->failureCode |= kBitFit;
  return st;
}

// Tries 256 random samples of up to 16 blocks, fits each starting from cur, and keeps the motion
// that agrees with the most tracked blocks. cur is written only after the last sample, so all of
// them start from the same motion.
ErrorCode SoftGyro_solveLevelRealWarped(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  if (g == nullptr || cur == nullptr || list == nullptr || lsm == nullptr) return VNR_ERROR_PARAM;
  const int32_t count = list->num > 0 ? list->num : 0;
  const int32_t n = count < 16 ? count : 16;
  uint32_t gen = g->randSeed;
  ErrorCode st = VNR_OK;
  Mvec8Real best = *cur;
  int32_t best_inliers = 0;
  for (int32_t h = 0; h < 256; ++h) {
    st |= MILsm_clear(lsm);
    int32_t added = 0;
    // Untracked blocks use up draws without being added, so the limit, 64 * 16 = 1024 for a full
    // sample, ends the search when few are tracked. An empty list has n = 0 and never reaches the
    // modulo.
    for (int32_t draws = 0; added < n && draws < kDrawsPerBlock * n; ++draws) {
      const uint32_t i = gen % uint32_t(count);
      // The generator wraps at 32 bits: 1, 3, 13, 183. Its state goes back to randSeed at the end,
      // so the next call continues the sequence.
      gen = gen * gen + gen + 1u;
      if (list->trackX[i] < 0) continue;
      st |= MILsm_addReal(lsm, 0, list->refX[i], list->refY[i], 1, real_of(list->trackX[i]),
                          real_of(list->trackY[i]), 1.0);
      ++added;
    }
    // An incomplete sample (too many untracked blocks drawn) gives no hypothesis.
    if (added < n) continue;
    Mvec8Real hyp = *cur;
    bool failed = false;
    st |= solve(lsm, cur, &hyp, &failed);
    if (failed) continue;
    int32_t inliers = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (list->trackX[i] < 0) continue;
      int32_t px = 0, py = 0;
      Mvec8Real_trans2D(&hyp, &px, &py, list->refX[i], list->refY[i]);
      // Less than one pixel off counts as agreement. The prediction is a whole pixel here and is
      // brought to Q15 for the comparison.
      if (residual2(list->trackX[i], list->trackY[i], int64_t(px) * 32768, int64_t(py) * 32768) < 1024)
        ++inliers;
    }
    // With equal counts the earlier motion stays.
    if (inliers > best_inliers) {
      best_inliers = inliers;
      best = hyp;
    }
  }
  if (best_inliers == 0) {
    g->failureCode |= kBitFit;
  } else {
    *cur = best;
  }
  g->randSeed = gen;
  return st | VNR_ERROR_UNSUPPORTED;
}

ErrorCode SoftGyro_solveLevelReal(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  if (g == nullptr || cur == nullptr || list == nullptr || lsm == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = MILsm_clear(lsm);
  for (int32_t i = list->num - 1; i >= 0; --i) {
    if (list->trackX[i] < 0) continue;
    double w = 1.0;
    if (list->stFrameNum > 2 && list->stErr != nullptr) {
      const int32_t c = list->stErr[2 * i + 1];
      // The weight falls with the error per count: 3000 over 20 gives 256 - 150 = 106. It never
      // drops below 1, so a poor block still takes part, and a count below 1 divides as 1.
      const int64_t v = 256 - int64_t(list->stErr[2 * i]) / (c > 1 ? c : 1);
      w = double(v > 1 ? v : 1);
    }
    st |= MILsm_addReal(lsm, 0, list->refX[i], list->refY[i], 1, real_of(list->trackX[i]),
                        real_of(list->trackY[i]), w);
  }
  bool failed = false;
  st |= solve(lsm, cur, cur, &failed);
  if (failed || (st & 0x80000000u) != 0) g->failureCode |= kBitFit;
  return st;
}

// Fits one motion to several levels at once in the coordinates of the given list, then refits with
// the blocks close to the first result. If the first fit fails, cur is left alone.
ErrorCode SoftGyro_solveLevelRealWarpedF32(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  if (g == nullptr || cur == nullptr || list == nullptr || lsm == nullptr) return VNR_ERROR_PARAM;
  SoftGyroFPList* lists[kMaxJointLists];
  const int32_t nl = joint_lists(g, list, lists);
  ErrorCode st = MILsm_clear(lsm);
  for (int32_t k = 0; k < nl; ++k) {
    const SoftGyroFPList* p = lists[k];
    // Each coarser list is half as fine, so position 10 in the list with k = 2 becomes 40.
    const double f = double(int64_t(1) << k);
    for (int32_t i = p->num - 1; i >= 0; --i) {
      if (p->trackX[i] < 0) continue;
      st |= MILsm_addReal(lsm, 0, p->refX[i] * f, p->refY[i] * f, 1, real_of(p->trackX[i]) * f,
                          real_of(p->trackY[i]) * f, double(p->strength[i]));
    }
  }
  Mvec8Real first = *cur;
  bool failed = false;
  st |= solve(lsm, cur, &first, &failed);
  if (failed || (st & 0x80000000u) != 0) {
    g->failureCode |= kBitFit;
    return st;
  }
  st |= MILsm_clear(lsm);
  for (int32_t k = 0; k < nl; ++k) {
    SoftGyroFPList* p = lists[k];
    const int64_t f = int64_t(1) << k;
    for (int32_t i = p->num - 1; i >= 0; --i) {
      if (p->trackX[i] < 0) continue;
      int32_t px = 0, py = 0;
      // A scaled Q15 position can exceed 32 bits, so it is limited instead of wrapping.
      st |= Mvec8Real_trans2DF32(&first, &px, &py, saturate(p->refX[i] * f * 32768),
                                 saturate(p->refY[i] * f * 32768));
      // Two square pixels at the scale of the given list, about 1.41 pixels. Flags are only set
      // here; a rejected block keeps the value it had.
      if (residual2(p->trackX[i] * f, p->trackY[i] * f, px, py) < 2048) {
        st |= MILsm_addReal(lsm, 0, double(p->refX[i] * f), double(p->refY[i] * f), 1,
                            real_of(p->trackX[i]) * double(f), real_of(p->trackY[i]) * double(f),
                            double(p->strength[i]));
        p->usedFlag[i] = 1;
      }
    }
  }
  // Unlike SoftGyro_solveLevelF32Warped, the second fit starts again from the motion passed in;
  // first only selects the blocks.
  st |= solve(lsm, cur, cur, &failed);
  if (failed || (st & 0x80000000u) != 0) g->failureCode |= kBitFit;
  return st;
}

ErrorCode SoftGyro_solveLevel(SoftGyro* g, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm) {
  // A null gyro goes to the default case, where the integer fit rejects it.
  switch (g != nullptr ? g->fitMode : 0) {
    case 1:
      return SoftGyro_solveLevelF32(g, cur, list, lsm);
    case 2:
      return SoftGyro_solveLevelRealWarped(g, cur, list, lsm);
    case 3:
      return SoftGyro_solveLevelF32Warped(g, cur, list, lsm);
    case 4:
      return SoftGyro_solveLevelReal(g, cur, list, lsm);
    case 5:
      return SoftGyro_solveLevelRealWarpedF32(g, cur, list, lsm);
    default:
      return SoftGyro_solveLevelInt(g, cur, list, lsm);
  }
}

ErrorCode SoftGyro_calcShiftSad(const Image* a, const Image* b, int32_t dx, int32_t dy, int32_t* bestX,
                                int32_t* bestY, int64_t* bestSum, int64_t* bestArea) {
  return shift_sad<uint8_t>(a, b, dx, dy, bestX, bestY, bestSum, bestArea);
}

ErrorCode SoftGyro_calcShiftSadPacked(const Image* a, const Image* b, int32_t dx, int32_t dy, int32_t* bestX,
                                      int32_t* bestY, int64_t* bestSum, int64_t* bestArea) {
  return shift_sad<int32_t>(a, b, dx, dy, bestX, bestY, bestSum, bestArea);
}

// Searches around the shift that the motion gives the image centre and corrects the motion by what
// the search finds beyond it. A centre mapped outside the image ends the search with the motion
// unchanged.
ErrorCode SoftGyro_estimateGlobalShift(SoftGyro* g, Mvec8Real* m, const Image* a, const Image* b) {
  if (g == nullptr || m == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  const int32_t wa = a->width, ha = a->height;
  int32_t mx = 0, my = 0;
  Mvec8Real_trans2D(m, &mx, &my, wa / 2, ha / 2);
  if (mx < 0 || mx >= wa || my < 0 || my >= ha) return VNR_OK;
  const int32_t cx = mx - wa / 2, cy = my - ha / 2;
  const int64_t side = wa < ha ? wa : ha;
  // The ratio is Q15 of the shorter side: 40 pixels with 8192 give a radius of 10.
  const int32_t R = saturate((side * g->shiftSearchRatio) >> 15);
  int32_t bx = cx, by = cy;
  int64_t measure = 0;
  // Both images must be read in one format; otherwise no correction.
  const bool bytes = a->format == IMAGE_FORMAT_UINT8, words = a->format == IMAGE_FORMAT_INT32;
  if ((bytes || words) && b->format == a->format) {
    int64_t area = int64_t(wa) * ha;
    // The starting mean for bytes is 256, above the largest possible difference of 255, so the
    // first shift with an overlap replaces it. For 32-bit pixels a shift needs a mean below 65536
    // to be taken.
    int64_t sum = area * (bytes ? 256 : 65536);
    detail::spiral_walk(cx, cy, R, [&](int32_t x, int32_t y) {
      if (bytes) {
        SoftGyro_calcShiftSad(a, b, x, y, &bx, &by, &sum, &area);
      } else {
        SoftGyro_calcShiftSadPacked(a, b, x, y, &bx, &by, &sum, &area);
      }
    });
    // Multiplied before the division to keep the fraction of the mean: for bytes, 5000 over 1000
    // pixels gives 163840, which is 5 in Q15.
    if (area > 0) measure = bytes ? sum * 32768 / area : sum * 256 / area;
  }
  // The motion already contains cx and cy, so only the rest is applied. It is stored even when the
  // shift is then refused.
  const double dx = double(bx - cx), dy = double(by - cy);
  g->shiftX = dx;
  g->shiftY = dy;
  // A measure equal to the limit is refused too, and m then stays as it was.
  if (g->shiftDiffLimit <= measure) {
    g->failureCode |= kBitShift;
    return VNR_OK;
  }
  if (g->lsmKind == 4) {
    SoftGyroUtil_shift8R(m, m, dx, dy, b->width, b->height, g->viewAngle);
  } else {
    m->m[2] += dx;
    m->m[5] += dy;
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
