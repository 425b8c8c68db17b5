// The live variant's per-frame decision: frame motion and histories, the trust tests, the pseudo motion
// for a distrusted frame, and the correction beside the advance of the detector's base image.
#include "engines/moviestab/core/moviestab3_ver3.h"

#include "engines/moviestab/core/moviestab3_util.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Error-suppression tables by level: difference, contrast and feature limits.
constexpr int32_t kDiffLimit[8] = {0, 2, 10, 10, 15, 20, 40, 150};
// Compared with ver3_contrast shifted right by 6, so one unit is a quarter of a grey level: the
// limit 20 asks for a mean distance of 5 levels from mid-grey.
constexpr int32_t kContrastLimit[8] = {0, 5, 20, 20, 20, 40, 100, 200};
constexpr int32_t kFeatureLimit[8] = {0, 10, 50, 100, 150, 200, 400, 800};

constexpr int32_t kPseudoWeightAtRest = 3277;  // 10 % toward identity
constexpr int32_t kPseudoWeight = 9830;        // 30 % toward identity

inline const uint8_t* pixel_row(const Image* im, int64_t y) {
  return im->dat0 + y * im->pitch0;
}

int32_t abs32(int32_t v) {
  return v < 0 ? -v : v;
}

// The error-suppression tests a to d; sets failure bit 2 where they find the picture untrustworthy.
void error_suppression_tests(MovieStab3_Ver3* obj) {
  MvecDetect* md = &obj->detector;
  const int32_t n = md->levelNum;
  bool featureless = false;
  // Both picture tests use the last pyramid level, levelNum - 1. Without pyramids, pixels or area
  // they are skipped and the feature history decides alone.
  if (n >= 1 && md->basePyramid != nullptr && md->curPyramid != nullptr) {
    const Image* B = &md->basePyramid[n - 1];
    const Image* C = &md->curPyramid[n - 1];
    const int64_t area = int64_t(B->width) * B->height;
    if (C->height > 0 && area > 0 && B->dat0 != nullptr && C->dat0 != nullptr) {
      uint32_t bestSum = 0, bestArea = 0;
      ver3_difference_search(B, C, md->searchRange[n - 1], &bestSum, &bestArea);
      // The search returns the offset that differs most, so this fires when even that shift
      // changes little. With limit 10 and an overlap of 1200 pixels, a sum below 12000 fires.
      if (uint64_t(bestSum) < uint64_t(uint32_t(obj->diffLimit)) * bestArea) featureless = true;
      if ((ver3_contrast(B) >> 6) < obj->contrastLimit) featureless = true;
    }
  }
  if (featureless) obj->failureBits |= kMovieStab3FailFeatureless;

  const int64_t total = ver3_design::base_feature_weight(md);
  obj->featureHistory[obj->featureHistoryIndex] = int32_t(total > INT32_MAX ? INT32_MAX : total);
  int64_t sum = 0;
  // Slot 0 stays outside the sum, matching the write index below, which wraps from 6 to 1; the
  // divisor 6 depends on that cycle.
  for (int32_t i = 1; i < kVer3FeatureHistory; ++i) sum += obj->featureHistory[i];
  if (sum / 6 < obj->featureLimit) obj->failureBits |= kMovieStab3FailFeatureless;
  obj->featureHistoryIndex = obj->featureHistoryIndex == 6 ? 1 : obj->featureHistoryIndex + 1;
}

// The no-movement register and failure bit 8.
ErrorCode no_movement_test(MovieStab3_Ver3* obj) {
  const int32_t L = obj->motionRingLength;
  int32_t S = 0, F = 0, F0 = 0;
  // Reads the newest entry at motionIndex and the accumulated product, so the caller must have
  // stored and accumulated the frame but not yet advanced the index.
  ErrorCode s =
      MovieStab3_Util_isStableF(obj->motionRing, L, &S, obj->width, obj->height, obj->stabilityThresh);
  s |= MovieStab3_Util_isFixedF(&obj->accumulated, &F, obj->width, obj->height,
                                int32_t((int64_t(L) * obj->stabilityThresh) / 4));
  s |= MovieStab3_Util_isFixedF(&obj->motionRing[obj->motionIndex], &F0, obj->width, obj->height,
                                obj->noMovementThresh);
  // One bit per frame: a single moving frame puts a 0 in the window, and the failure bit stays off
  // until that 0 has shifted past the mask.
  obj->noMovementRegister = (obj->noMovementRegister << 1) | ((F0 && S && F) ? 1u : 0u);
  if ((obj->noMovementRegister & obj->noMovementMask) == obj->noMovementMask) {
    obj->failureBits |= kMovieStab3FailNoMovement;
  }
  return s;
}

// The moving-subject test on the largest residual box after motion compensation.
ErrorCode moving_subject_test(MovieStab3_Ver3* obj) {
  int32_t residual = 0;
  const ErrorCode s = ver3_design::residual_score(obj, &residual);
  // A threshold of 27852 gives a limit of 2 * 4916 = 9832. At 32768 the limit is 0, so a residual
  // of 0 already sets the bit.
  if (int64_t(residual) >= 2 * (int64_t(32768) - obj->movingSubjectThresh)) {
    obj->failureBits |= kMovieStab3FailMovingSubject;
  }
  return s;
}

}  // namespace

// The level indexes the tables unchecked and must be 0 to 7. Filling the history with the limit
// puts the mean exactly on it, so the test fires only once weaker frames arrive: at limit 50, one
// weight of 0 gives 250 / 6 = 41.
void ver3_apply_error_suppression(MovieStab3_Ver3* obj) {
  const int32_t level = obj->errorSuppressionLevel;
  obj->diffLimit = kDiffLimit[level];
  obj->contrastLimit = kContrastLimit[level];
  obj->featureLimit = kFeatureLimit[level];
  for (int32_t i = 0; i < kVer3FeatureHistory; ++i) obj->featureHistory[i] = obj->featureLimit;
}

// Tries every offset within the range and keeps the one with the largest mean absolute difference
// over the overlap, returning its sum and area so that the caller can form the mean.
void ver3_difference_search(const Image* B, const Image* C, int32_t range, uint32_t* bestSumOut,
                            uint32_t* bestAreaOut) {
  // The shift s brings the area down to at most 2896, which keeps the cross products below 2^31,
  // as a sum is at most 255 times its area. An area of 4800 gives s = 1.
  const uint64_t area = uint64_t(int64_t(B->width) * B->height);
  int32_t s = 0;
  while (area > (uint64_t(2896) << s)) ++s;
  uint64_t bestSum = 0;
  uint64_t bestArea = area;
  for (int32_t dy = -range; dy <= range; ++dy) {
    const int32_t y0 = dy < 0 ? -dy : 0;
    const int32_t rows = (B->height < C->height - dy ? B->height : C->height - dy) - y0;
    if (rows < 1) continue;
    for (int32_t dx = -range; dx <= range; ++dx) {
      const int32_t x0 = dx < 0 ? -dx : 0;
      const int32_t cols = (B->width < C->width - dx ? B->width : C->width - dx) - x0;
      uint64_t sum = 0;
      if (cols > 0) {
        for (int32_t y = y0; y < y0 + rows; ++y) {
          const uint8_t* b = pixel_row(B, y);
          const uint8_t* c = pixel_row(C, int64_t(y) + dy);
          for (int32_t x = x0; x < x0 + cols; ++x) sum += uint64_t(abs32(int32_t(b[x]) - c[x + dx]));
        }
      }
      const uint64_t a = cols > 0 ? uint64_t(cols) * uint64_t(rows) : 0;
      // Compares sum / a with bestSum / bestArea without dividing. An offset with no overlapping
      // columns has sum and area 0, makes the right side 0 against 0, and cannot win.
      if ((bestArea >> s) * (sum >> s) > (bestSum >> s) * (a >> s)) {
        bestSum = sum;
        bestArea = a;
      }
    }
  }
  *bestSumOut = uint32_t(bestSum > UINT32_MAX ? UINT32_MAX : bestSum);
  *bestAreaOut = uint32_t(bestArea > UINT32_MAX ? UINT32_MAX : bestArea);
}

// Mean distance of the pixels from mid-grey 128, in 1/256 grey levels and rounded to nearest. A
// flat picture of value 118 gives 2560; an empty one gives 0.
int32_t ver3_contrast(const Image* B) {
  const int64_t area = int64_t(B->width) * B->height;
  if (area <= 0) return 0;
  int64_t sum = 0;
  for (int32_t y = 0; y < B->height; ++y) {
    const uint8_t* row = pixel_row(B, y);
    for (int32_t x = 0; x < B->width; ++x) sum += abs32(256 * int32_t(row[x]) - 32768);
  }
  return int32_t((sum + area / 2) / area);
}

// Builds a half-size picture of the differences between the base and the motion-compensated
// current level, then scores its brightest square box. The score goes to result[1]; the other two
// entries stay 0.
ErrorCode MovieStab3_Ver3_calcResidualMax(MvecDetect* md, int32_t* result, const Rect* band) {
  if (md == nullptr || result == nullptr || band == nullptr) return VNR_ERROR_PARAM;
  result[0] = result[1] = result[2] = 0;
  if (md->basePyramid == nullptr || md->curPyramid == nullptr || md->curModel == nullptr)
    return VNR_ERROR_STATE;
  const int32_t lv = md->levelNum >= 2 ? 1 : 0;
  const Image* B = &md->basePyramid[lv];
  const Image* C = &md->curPyramid[lv];
  // The box side follows the longer picture side: 320 pixels give 6, and below 54 the division
  // yields 0.
  const int32_t bs = ((B->width > B->height ? B->width : B->height) * 6) / 320;
  // Too small a level for a box: no score.
  if (bs < 1 || B->dat0 == nullptr) return VNR_OK;
  // Rounds down to a multiple of the box side, then to an even number, since pixels are read in 2
  // x 2 blocks. With bs = 3, 10 becomes 9 and then 8.
  auto snap = [bs](int32_t v, int32_t limit) {
    int32_t s = ((v / bs) * bs) & ~1;
    if (s > limit) s = limit & ~1;
    return s < 0 ? 0 : s;
  };
  const int32_t X0 = snap(band->left >> lv, B->width);
  const int32_t Y0 = snap(band->top >> lv, B->height);
  const int32_t X1 = snap(band->right >> lv, B->width);
  const int32_t Y1 = snap(band->bottom >> lv, B->height);
  const int32_t rw = (X1 - X0) >> 1;
  const int32_t rh = (Y1 - Y0) >> 1;
  if (rw < 1 || rh < 1) return VNR_OK;

  Image res;
  construct_Image(&res, md->env);
  ErrorCode s = Image_init(&res, rw, rh, nullptr, IMAGE_FORMAT_UINT8);
  if (s != VNR_OK) return s;
  const Mvec6F32& m = *static_cast<const Mvec6F32*>(md->curModel);
  const int64_t txh = m.tx / 2;
  const int64_t tyh = m.ty / 2;
  const bool cur_ok = C->dat0 != nullptr;
  for (int32_t y = Y0; y <= Y1 - 2; y += 2) {
    uint8_t* out = res.dat0 + int64_t((y - Y0) / 2) * res.pitch0;
    const uint8_t* b0 = pixel_row(B, y);
    const uint8_t* b1 = pixel_row(B, int64_t(y) + 1);
    for (int32_t x = X0; x <= X1 - 2; x += 2) {
      // Maps the block's top-left pixel into the current level in Q15; 16386, just over half a
      // pixel, makes the shift round to nearest. With a = 32768, b = 0 and tx = 65536, px is x +
      // 1.
      const int64_t X = int64_t(m.a) * x + int64_t(m.b) * y + txh + 16386;
      const int64_t Y = int64_t(m.c) * x + int64_t(m.d) * y + tyh + 16386;
      const int64_t px = X >> 15;
      const int64_t py = Y >> 15;
      uint8_t v = 0;
      // The bounds leave room for the block's second row and column. Blocks that map outside keep
      // 0 and so cannot raise the score.
      if (cur_ok && px >= 0 && px < int64_t(C->width) - 1 && py >= 0 && py < int64_t(C->height) - 1) {
        const uint8_t* c0 = pixel_row(C, py);
        const uint8_t* c1 = pixel_row(C, py + 1);
        const int32_t d = abs32(b0[x] - c0[px]) + abs32(b0[x + 1] - c0[px + 1]) + abs32(b1[x] - c1[px]) +
                          abs32(b1[x + 1] - c1[px + 1]);
        // Four differences reach at most 1020, so the shifted value is at most 127 and fits a
        // byte. Four differences of 40 store 20.
        v = uint8_t(d >> 3);
      }
      out[(x - X0) / 2] = v;
    }
  }
  int64_t best = 0;
  // Boxes do not overlap, and a remainder narrower than a box at the right or bottom is not
  // scored.
  for (int32_t by = 0; by + bs <= rh; by += bs) {
    for (int32_t bx = 0; bx + bs <= rw; bx += bs) {
      int64_t sum = 0;
      for (int32_t y = by; y < by + bs; ++y) {
        const uint8_t* row = res.dat0 + int64_t(y) * res.pitch0;
        for (int32_t x = bx; x < bx + bs; ++x) sum += row[x];
      }
      if (sum > best) best = sum;
    }
  }
  // Mean of the best box in 1/256 steps: a box filled with 20 scores 5120.
  result[1] = int32_t((best << 8) / (int64_t(bs) * bs));
  // Reinitialises the scratch image to zero size before it goes out of scope; a new early return
  // after its allocation needs the same step.
  Image_init(&res, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return VNR_OK;
}

int32_t MovieStab3_Ver3_calcResidualMaxTask(void* data) {
  auto* t = static_cast<MovieStab3_Ver3_ResidualTask*>(data);
  int32_t result[3] = {0, 0, 0};
  const ErrorCode s = MovieStab3_Ver3_calcResidualMax(t->detector, result, t->band);
  *t->result = result[1];
  return int32_t(s);
}

int32_t MovieStab3_Ver3_swapBaseImageTask(void* data) {
  return ver3_design::swap_base_image_task<MovieStab3_Ver3>(data);
}

int32_t MovieStab3_Ver3_deshakeTask(void* data) {
  return ver3_design::deshake_task<MovieStab3_Ver3>(data);
}

ErrorCode MovieStab3_Ver3_stabilize(MovieStab3_Ver3* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  if (obj->motionRing == nullptr || obj->rawRing == nullptr || obj->pseudoRing == nullptr ||
      obj->motionRingLength < 1) {
    return VNR_ERROR_STATE;
  }
  MvecDetect* md = &obj->detector;
  const int32_t L = obj->motionRingLength;

  // 1. The frame motion, from the previous frame to this one, centred.
  Mvec6F32 m;
  ErrorCode s = ver3_design::frame_motion(obj, &m);

  // 2. Histories; the accumulated motion applies the newest entry first.
  obj->motionRing[obj->motionIndex] = obj->gyroFlag ? obj->gyroMotion : m;
  // The raw ring keeps the measured motion even when the gyro's motion went into the stability
  // ring.
  obj->rawRing[obj->rawIndex] = m;
  s |= ver3_design::accumulate_motion_ring(obj);

  // 3. to 6. The trust tests.
  if (obj->errorSuppressionLevel != 0) error_suppression_tests(obj);
  s |= no_movement_test(obj);
  s |= moving_subject_test(obj);
  if (md->featSpread < (obj->featurelessThresh >> 5)) obj->failureBits |= kMovieStab3FailFeatureless;

  // 7. A distrusted frame moves by the damped mean of the last three, and the next detection starts
  // from the identity.
  if (obj->failureBits != 0) {
    // The no-movement bit decides the weight even when other failure bits are set too.
    const int32_t weight =
        (obj->failureBits & kMovieStab3FailNoMovement) ? kPseudoWeightAtRest : kPseudoWeight;
    s |= MovieStab3_Util_calcPseudoMvecF(obj->pseudoRing, kVer3PseudoRingLength, &m, weight);
    obj->predictionPointer = &obj->prediction;
  }
  // Stores the motion actually used, so a run of distrusted frames averages its own damped
  // substitutes and settles toward identity.
  obj->pseudoRing[obj->pseudoIndex] = m;

  // 8. The base image advances beside the smoother; the two touch disjoint fields.
  s |= ver3_design::swap_and_deshake(obj, &m, MovieStab3_Ver3_swapBaseImageTask, MovieStab3_Ver3_deshakeTask);

  // 9. Advance.
  obj->pseudoIndex = (obj->pseudoIndex + 1) % kVer3PseudoRingLength;
  // The indices move only now because the steps above address the current frame through them.
  obj->motionIndex = (obj->motionIndex + 1) % L;
  obj->rawIndex = (obj->rawIndex + 1) % kVer3RawRingLength;
  obj->firstFrame = 0;
  // Gyro data serves one frame: unless new samples arrive, the next frame stores its measured
  // motion.
  obj->gyroFlag = 0;
  Mvec6F32_setIdentity(&obj->gyroMotion);
  return s;
}

}  // namespace vnr::VNR_INSTANCE
