// One pyramid level of the motion detector: the whole-image translation search of the levels without
// feature points, the translation map of clustered features, and the feature fit with re-weighting.
#include "motion/mvec_detect.h"

#if VNR_HAS_MVEC_DETECT

#include "runtime/double.h"
#include "runtime/memory.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

namespace {

int32_t clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Q15 factor from a length in crop pixels to a length in level pixels.
int32_t level_factor(int32_t level_size, int64_t crop_size) {
  // The caller has checked that crop_size is at least 1. A level 80 pixels wide over a crop of 640
  // gives 80 * 32768 / 640 = 4096, one eighth in Q15.
  return clamp32((int64_t(level_size) << 15) / crop_size);
}

#if VNR_HAS_ROLLING_MODEL
// Whole pixels of a software double, rounded down.
int32_t double_floor(Double v) {
  // Stepping down when the converted value lies above v keeps negatives rounding downward: for
  // -2.5 a conversion to -2 becomes -3.
  const int32_t t = DoubleToInt32(v);
  return Double_isLessThan(v, Int32ToDouble(t)) ? t - 1 : t;
}
#endif

// The translation of the running estimate in whole pixels, rounded down.
void model_translation(const MvecDetect* md, int32_t* tx, int32_t* ty) {
#if VNR_HAS_ROLLING_MODEL
  if (md->modelType == 7) {
    const auto* m = static_cast<const MvecRolling*>(md->curModel);
    *tx = double_floor(m->cx);
    *ty = double_floor(m->cy);
    return;
  }
#endif
  const auto* m = static_cast<const Mvec6F32*>(md->curModel);
  *tx = m->tx >> 15;
  *ty = m->ty >> 15;
}

// Sum of |B(x, y) - C(x + dx, y + dy)| over the base pixels whose partner lies inside C; *overlap
// receives their count.
uint32_t overlap_sad(const Image* b, const Image* c, int32_t dx, int32_t dy, uint32_t* overlap) {
  // Clips the base rectangle so that both rows stay inside their images. At width 40, dx = 3
  // leaves base columns 0..36 and dx = -3 leaves 3..39.
  const int32_t x0 = dx < 0 ? -dx : 0, y0 = dy < 0 ? -dy : 0;
  const int32_t x1 = b->width < c->width - dx ? b->width : c->width - dx;
  const int32_t y1 = b->height < c->height - dy ? b->height : c->height - dy;
  *overlap = 0;
  if (x0 >= x1 || y0 >= y1) return 0;
  *overlap = uint32_t(x1 - x0) * uint32_t(y1 - y0);
  const int32_t pb = image_pitch(b, 0), pc = image_pitch(c, 0);
  uint32_t sum = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* rb = b->dat0 + int64_t(y) * pb + x0;
    const uint8_t* rc = c->dat0 + int64_t(y + dy) * pc + (x0 + dx);
    sum += detail::abs_diff_row_neon(rb, rc, x1 - x0);
  }
  return sum;
}

// Tries every whole-pixel offset within r of the estimate's translation and keeps the one with the
// lowest mean difference over its own overlap. The offsets are absolute, not relative to the
// estimate.
void whole_image_search(MvecDetect* md, const Image* b, const Image* c, int32_t r) {
  int32_t tx, ty;
  model_translation(md, &tx, &ty);
  const uint32_t area = uint32_t(b->width) * uint32_t(b->height);
  // The shift brings the area down to at most 2896, so the largest product, 2896 * 2896 * 256 =
  // 2147024896, fits 32 bits. An area of 160 * 90 = 14400 gives s = 3.
  int s = 0;
  if (area > 2896) {
    s = 1;
    while ((uint64_t(2896) << s) < area) ++s;
  }
  // Starts from a mean of 256, one above the largest possible byte difference. An overlap of fewer
  // than 1 << s pixels shifts to 0 and cannot win; if nothing wins, the offset stays (0, 0).
  uint32_t bestSum = 256u * area, bestArea = area;
  int32_t bx = 0, by = 0;
  // Offsets are kept where base and current images overlap: the window never reaches beyond the level.
  const int64_t ry = r < 0 ? 0 : r;
  const int64_t dylo =
      int64_t(ty) - ry > -(int64_t(c->height) - 1) ? int64_t(ty) - ry : -(int64_t(c->height) - 1);
  const int64_t dyhi = int64_t(ty) + ry < int64_t(b->height) - 1 ? int64_t(ty) + ry : int64_t(b->height) - 1;
  const int64_t dxlo =
      int64_t(tx) - ry > -(int64_t(c->width) - 1) ? int64_t(tx) - ry : -(int64_t(c->width) - 1);
  const int64_t dxhi = int64_t(tx) + ry < int64_t(b->width) - 1 ? int64_t(tx) + ry : int64_t(b->width) - 1;
  for (int64_t dy = dylo; dy <= dyhi; ++dy) {
    for (int64_t dx = dxlo; dx <= dxhi; ++dx) {
      uint32_t overlap;
      const uint32_t sum = overlap_sad(b, c, int32_t(dx), int32_t(dy), &overlap);
      if (overlap == 0) continue;
      // Mean differences compared by cross-multiplication, operands shifted to keep 32-bit products.
      if ((bestArea >> s) * (sum >> s) < (bestSum >> s) * (overlap >> s)) {
        // The comparison is strict, so equal means keep the offset met first in the scan.
        bestSum = sum;
        bestArea = overlap;
        bx = int32_t(dx);
        by = int32_t(dy);
      }
    }
  }
  // Since the offset already includes the estimate's translation, the model is reset before the
  // shift; shifting the old estimate would count that translation twice.
  md->mvSetIdentity(md->curModel);
  md->mvShift(md->curModel, bx, by);
}

// Finds one shift shared by all features: each feature adds its block differences to the same grid
// of offsets around its own predicted position, and the lowest total wins. For r = 8 the grid is
// 17 x 17, 2312 bytes.
ErrorCode translation_map(MvecDetect* md, const Image* b, const Image* c, FeatPntList* feats, int32_t r) {
  const int64_t side = 2 * int64_t(r < 0 ? 0 : r) + 1;
  const int64_t bytes = side * side * int64_t(sizeof(int64_t));
  if (bytes > INT32_MAX) return VNR_ERROR_MALLOC;
  // The sums are held in 64 bits: many features of poor match would exceed 32.
  auto* map = static_cast<int64_t*>(env_alloc(md->env, int32_t(bytes)));
  if (map == nullptr) return VNR_ERROR_MALLOC;
  mem_set(map, 0, uint32_t(bytes));
  const int32_t n = md->blockSize, h = n >> 1, rr = int32_t((side - 1) / 2);
  for (int32_t i = 0; i < feats->count; ++i) {
    FeatPnt& f = feats->points[i];
    md->mvTrans(md->curModel, &f.matchX, &f.matchY, f.x, f.y);
    f.weight = f.strength < 128 ? f.strength / 4 : 32;
    if (int64_t(f.matchX) - rr < h || int64_t(f.matchX) + rr >= int64_t(c->width) - h ||
        int64_t(f.matchY) - rr < h || int64_t(f.matchY) + rr >= int64_t(c->height) - h) {
      // A feature whose window would leave the image is dropped for all offsets, not just some;
      // otherwise the totals would cover different sets of features and could not be compared.
      f.weight = 0;
      continue;
    }
    int64_t* e = map;
    for (int32_t dy = -rr; dy <= rr; ++dy) {
      for (int32_t dx = -rr; dx <= rr; ++dx) {
        *e++ +=
            MvecDetect_calcBlockSad(b, f.x, f.y, f.mean, c, f.matchX + dx, f.matchY + dy, kMvecNoMatch, n);
      }
    }
  }
  // Equal totals go to the offset nearest the prediction. With every feature dropped the map is
  // all zero, and this rule settles on (0, 0), leaving the estimate as it was.
  int64_t best = kMvecNoMatch;
  int32_t bestDist = 0, bx = 0, by = 0;
  const int64_t* e = map;
  for (int32_t dy = -rr; dy <= rr; ++dy) {
    for (int32_t dx = -rr; dx <= rr; ++dx, ++e) {
      const int32_t dist = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
      if (*e < best || (*e == best && dist < bestDist)) {
        best = *e;
        bestDist = dist;
        bx = dx;
        by = dy;
      }
    }
  }
  // The grid was relative to the prediction, so the shift is added to the estimate without a
  // reset, unlike in whole_image_search.
  md->mvShift(md->curModel, bx, by);
  env_release(md->env, map);
  return VNR_OK;
}

// The re-weighting factor of a match d2 squared pixels from the fitted model.
int32_t reweight(int32_t weight, int32_t qx, int32_t qy, int32_t mx, int32_t my) {
  const int64_t ex = int64_t(qx) - mx, ey = int64_t(qy) - my;
  const int64_t d2 = ex * ex + ey * ey;
  // The weight falls linearly with the squared distance: 0 keeps all, 1 keeps 192/256, 2 keeps
  // half, and 4 or more drops the match. Weight 10 at distance 1 becomes 1920 >> 8 = 7.
  if (d2 >= 4) return 0;
  const int64_t w = (int64_t(weight) * (256 - 64 * d2)) >> 8;
  return w > 0 ? int32_t(w) : 0;
}

// Fits in two passes. The first searches a match for each feature and solves; the second keeps
// those matches, lowers the weight of the ones far from the solved model and solves again. The
// weights stored in the lists carry the first pass into the second.
ErrorCode feature_fit(MvecDetect* md, int32_t level, const Image* b, const Image* c, const void* S) {
  md->fitInit(md->fitter);
  void* T = md->mvCreate(md->env);
  if (T == nullptr) return VNR_ERROR_MALLOC;
  md->mvCopy(T, md->curModel);
  const int32_t r = md->searchRange[level], n = md->blockSize;
  FeatPntList& base = md->baseFeats[level];
  FeatPntList* subs = S != nullptr ? &md->subFeats[level] : nullptr;
  const Image* subImage = &md->subPyramid[level];
  // Strength 40 with match value 4 gives 160 / 8 = 20. A failed search reports kMvecNoMatch, whose
  // huge divisor brings ordinary strengths to 0, so such a feature drops out without a separate
  // check.
  auto quality = [](int32_t strength, int32_t m) {
    const int64_t q = (int64_t(strength) * 4) / (int64_t(m) + 4);
    return int32_t(q < 32 ? q : 32);
  };

  int32_t count = 0;
  for (int32_t i = 0; i < base.count; ++i) {
    FeatPnt& f = base.points[i];
    md->mvTrans(md->curModel, &f.matchX, &f.matchY, f.x, f.y);
    int32_t m;
    MvecDetect_searchBlock(&f.matchX, &f.matchY, &m, b, c, f.x, f.y, f.mean, r, n);
    f.weight = quality(f.strength, m) >> 1;
    if (f.weight != 0) {
      count += 1;
      md->fitAdd(md->fitter, f.x, f.y, f.weight, f.matchX, f.matchY);
    }
  }
  if (subs != nullptr) {
    for (int32_t i = 0; i < subs->count; ++i) {
      FeatPnt& g = subs->points[i];
      int32_t u, v;
      // S takes the point to its base position (u, v), and the estimate takes that to the current
      // frame. The block itself is still read from the additional image at (x, y), while the
      // fitter receives (u, v), so both lists fit one base-to-current model.
      md->mvTrans(S, &u, &v, g.x, g.y);
      md->mvTrans(md->curModel, &g.matchX, &g.matchY, u, v);
      int32_t m;
      MvecDetect_searchBlock(&g.matchX, &g.matchY, &m, subImage, c, g.x, g.y, g.mean, r, n);
      // Doubled here but halved for base features, so at equal quality these matches weigh about
      // four times as much.
      g.weight = quality(g.strength, m) << 1;
      if (g.weight != 0) {
        count += 1;
        md->fitAdd(md->fitter, u, v, g.weight, g.matchX, g.matchY);
      }
    }
  }
  if (count > md->minMatches) md->fitSolve(md->fitter, md->curModel);

  md->fitInit(md->fitter);
  int32_t recount = 0;
  for (int32_t i = 0; i < base.count; ++i) {
    FeatPnt& f = base.points[i];
    int32_t qx, qy;
    md->mvTrans(md->curModel, &qx, &qy, f.x, f.y);
    // A weight of 0 stays 0, so the second count can never exceed the first.
    f.weight = reweight(f.weight, qx, qy, f.matchX, f.matchY);
    if (f.weight != 0) {
      recount += 1;
      md->fitAdd(md->fitter, f.x, f.y, f.weight, f.matchX, f.matchY);
    }
  }
  if (subs != nullptr) {
    for (int32_t i = 0; i < subs->count; ++i) {
      FeatPnt& g = subs->points[i];
      int32_t u, v, qx, qy;
      md->mvTrans(S, &u, &v, g.x, g.y);
      md->mvTrans(md->curModel, &qx, &qy, u, v);
      g.weight = reweight(g.weight, qx, qy, g.matchX, g.matchY);
      if (g.weight != 0) {
        recount += 1;
        md->fitAdd(md->fitter, u, v, g.weight, g.matchX, g.matchY);
      }
    }
  }
  if (recount > md->minMatches) {
    md->fitSolve(md->fitter, md->curModel);
  } else {
    // Too few matches survived, so the prediction saved on entry returns, discarding the first
    // solve as well. This is also the outcome when the first pass had too few.
    md->mvCopy(md->curModel, T);
  }
  md->mvDestroy(md->env, T);
  return VNR_OK;
}

}  // namespace

// Refines curModel at one level. Without init, each call continues from the estimate the previous
// one left, so levels must run from coarsest to finest.
ErrorCode MvecDetect_detectMvecAtEachResolution(MvecDetect* md, int32_t level, const void* init,
                                                const void* sub) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  if (md->curPyramid == nullptr || md->curModel == nullptr) return VNR_ERROR_STATE;
  if (level < 0 || level >= md->levelNum) return VNR_ERROR_PARAM;
  const int64_t cw = int64_t(md->cropRight) - md->cropLeft, ch = int64_t(md->cropBottom) - md->cropTop;
  if (cw < 1 || ch < 1) return VNR_ERROR_STATE;
  const Image* b = &md->basePyramid[level];
  const Image* c = &md->curPyramid[level];
  // Both images of the level must have pixels, of one format and size, for the comparisons below.
  if (b->format != IMAGE_FORMAT_UINT8 || c->format != IMAGE_FORMAT_UINT8 || b->dat0 == nullptr ||
      c->dat0 == nullptr || b->width != c->width || b->height != c->height) {
    return VNR_ERROR_STATE;
  }
  const int32_t W = b->width, H = b->height;
  const int32_t sx = level_factor(W, cw), sy = level_factor(H, ch);

  if (level == md->levelNum - 1) {
    md->mvSetIdentity(md->outModel);
    md->mvSetIdentity(md->curModel);
  }
  void* S = nullptr;
  if (sub != nullptr) {
    S = md->mvCreate(md->env);
    if (S == nullptr) return VNR_ERROR_MALLOC;
    // Works on a copy, so the caller's model stays unchanged while it is moved to the crop's
    // origin and scaled to level pixels.
    md->mvCopy(S, sub);
    md->mvChangeOrigin(S, md->cropLeft, md->cropTop);
    md->mvScale(S, sx, sy);
  }
  // Must agree with the choice of search at the end, where only feature_fit uses more than the
  // translation.
  const bool translation_only = md->featNum[level] == 0 || md->featSpread < md->spreadThreshold;
  if (init != nullptr) {
    if (translation_only) {
      const int32_t cx = int32_t((int64_t(md->cropLeft) + md->cropRight) >> 1);
      const int32_t cy = int32_t((int64_t(md->cropTop) + md->cropBottom) >> 1);
      int32_t px, py;
      // Reduces the prediction to its displacement at the crop centre, where a rotation or scale
      // is represented by its middle value rather than by that of a corner.
      md->mvTrans(init, &px, &py, cx, cy);
      md->mvSetIdentity(md->curModel);
      md->mvShift(md->curModel, clamp32(int64_t(px) - cx), clamp32(int64_t(py) - cy));
      md->mvScale(md->curModel, sx, sy);
    } else {
      md->mvCopy(md->curModel, init);
      md->mvChangeOrigin(md->curModel, md->cropLeft, md->cropTop);
      md->mvScale(md->curModel, sx, sy);
    }
    // Halves the prediction, already in this level's pixels, to cancel the doubling below that
    // carries an estimate over from the coarser level. In Q15, 16384 is 0.5 and 65536 is 2.
    md->mvScale(md->curModel, 16384, 16384);
  }
  md->mvScale(md->curModel, 65536, 65536);

  ErrorCode st = VNR_OK;
  if (md->featNum[level] == 0) {
    whole_image_search(md, b, c, md->searchRange[level]);
  } else if (md->featSpread < md->spreadThreshold) {
    st = translation_map(md, b, c, &md->baseFeats[level], md->searchRange[level]);
  } else {
    st = feature_fit(md, level, b, c, S);
  }
  if (S != nullptr) md->mvDestroy(md->env, S);
  return st;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MVEC_DETECT
