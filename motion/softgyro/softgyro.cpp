// The software gyro: set-up, base frames, the frame step and the conversions of its results.
#include "motion/softgyro/softgyro.h"

#if VNR_HAS_MILSM

#include "image/image_copy.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Estimates the motion of each frame against a base frame, from coarse to fine over an image
// pyramid. SoftGyro_init allocates the levels and sets state 1, SoftGyro_setBaseImage picks
// feature points on them and sets state 2, and SoftGyro_addImage, which needs state 2, tracks
// those points and refines one motion level by level. That motion is kept in level-0 coordinates
// in mvec, serves as the next frame's prediction, and is converted to frame coordinates by the
// output functions. Status codes are joined with OR so that later steps still run, while doubts
// about quality go into failureCode.
constexpr uint32_t kBitPoints = 1, kBitStrength = 2, kBitFit = 4;

template <class T>
T* take_array(Environment* heap, int32_t n) {
  // The byte count must fit the int32 size of env_alloc. The memory comes back without constructed
  // elements, so callers have to set them up.
  if (n < 1 || int64_t(n) * int64_t(sizeof(T)) > INT32_MAX) return nullptr;
  return static_cast<T*>(env_alloc(heap, n * int32_t(sizeof(T))));
}

// dst becomes a copy of src (size and format of src).
ErrorCode copy_image(Image* dst, const Image* src) {
  // Matching images keep their buffer, so the per-frame copy of the reference normally allocates
  // nothing.
  if (dst->format != src->format || dst->width != src->width || dst->height != src->height) {
    const ErrorCode st = Image_init(dst, src->width, src->height, nullptr, src->format);
    if (st != VNR_OK) return st;
  }
  if (src->width <= 0 || src->height <= 0) return VNR_OK;
  return Image_copy(dst, src);
}

Mvec8Real identity() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

// Conjugation of a motion by the translation (ox, oy): positions relative to the rectangle's corner
// become positions of the whole frame.
void conjugate_by_corner(Mvec8Real* m, double ox, double oy) {
  if (ox == 0.0 && oy == 0.0) return;
  // The product to * m * from moves the corner to the origin, applies the motion and moves back.
  // Doubling about a corner at x = 10 thus sends 12 to 2, 4 and then 14.
  Mvec8Real to = identity(), from = identity(), tmp;
  to.m[2] = ox, to.m[5] = oy;
  from.m[2] = -ox, from.m[5] = -oy;
  // The angles belong to the motion and not to the choice of origin, so they are carried around
  // the matrix products.
  const double a0 = m->yaw, a1 = m->pitch, a2 = m->roll;
  Mvec8Real_mult(&tmp, m, &from);
  Mvec8Real_mult(m, &to, &tmp);
  m->yaw = a0, m->pitch = a1, m->roll = a2;
}

ErrorCode track_list(SoftGyro* g, SoftGyroFPList* list, const Image* image, const Mvec8Real* cur,
                     const int32_t* ranges) {
  if (g->lutFlag != 0)
    return SoftGyroFPList_updatePos2(list, image, cur, ranges, g->lutMean, g->lutStd, g->lut);
  return SoftGyroFPList_updatePos(list, image, cur, ranges, g->executor);
}

}  // namespace

ErrorCode construct_SoftGyro(SoftGyro* g, Environment* heap) {
  if (g == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Zeroing comes before the defaults and leaves null arrays and resoNum 0, the state in which
  // SoftGyro_memClear has no levels to visit.
  mem_set(g, 0, uint32_t(sizeof(SoftGyro)));
  g->targetPixelNum = 76800;
  g->minResoPixelNum = 600;
  g->featPntNum = 256;
  g->coarseMode = 1;
  g->blockKind = 4;
  g->shiftRefMode = 1;
  g->shiftSearchRatio = 8192;
  g->trackRange[0] = g->trackRange[1] = 3;
  g->viewAngle = 61.0;
  g->shiftDiffLimit = 0x40000000;
  g->failureCodeEnable = 1;
  // This value is what SoftGyro_getFailureCode reports until a successful SoftGyro_init sets the
  // code to 0.
  g->failureCode = 0x40000000u;
  g->fullResoLsmKind = 4;
  g->fullResoTrackRange[0] = 3;
  g->fullResoTrackRange[1] = 1;
  g->normalizeFlag = 1;
  g->heap = heap;
  ErrorCode st = construct_Image(&g->refImage, heap);
  st |= construct_SoftGyroFPList(&g->fullResoFPList, heap);
  st |= construct_MILsm(&g->fullResoLsm, heap);
  return st;
}

ErrorCode destruct_SoftGyro(SoftGyro* g) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  // The levels go first, while the heap pointer and resoNum are still valid.
  const ErrorCode st = SoftGyro_memClear(g) | Image_init(&g->refImage, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_SoftGyroFPList(&g->fullResoFPList);
  destruct_MILsm(&g->fullResoLsm);
  return st;
}

ErrorCode SoftGyro_memClear(SoftGyro* g) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  // resoNum tells how many elements have been constructed; it is 0 when only the raw arrays exist,
  // and then just the arrays are released.
  const int32_t L = g->resoNum;
  for (int32_t l = 0; l < L; ++l) {
    if (g->baseImages != nullptr) Image_init(&g->baseImages[l], 0, 0, nullptr, IMAGE_FORMAT_NONE);
    if (g->curImages != nullptr) Image_init(&g->curImages[l], 0, 0, nullptr, IMAGE_FORMAT_NONE);
    if (g->levelFPLists != nullptr) destruct_SoftGyroFPList(&g->levelFPLists[l]);
    if (g->levelLsm != nullptr) destruct_MILsm(&g->levelLsm[l]);
  }
  env_release(g->heap, g->baseImages);
  env_release(g->heap, g->curImages);
  env_release(g->heap, g->levelFPLists);
  env_release(g->heap, g->levelLsm);
  env_release(g->heap, g->levelMvecs);
  env_release(g->heap, g->levelPredMvecs);
  env_release(g->heap, g->levelStats);
  // Null pointers and a zero level count make a second call harmless, which matters because init,
  // its failure path and the destructor all come here.
  g->baseImages = g->curImages = nullptr;
  g->levelFPLists = nullptr;
  g->levelLsm = nullptr;
  g->levelMvecs = g->levelPredMvecs = nullptr;
  g->levelStats = nullptr;
  g->resoNum = 0;
  SoftGyroFPList_clear(&g->fullResoFPList);
  // Without its set-up the tracker accepts only a new SoftGyro_init.
  g->state = 0;
  return Image_init(&g->refImage, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

ErrorCode SoftGyro_init(SoftGyro* g, int32_t width, int32_t height) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = SoftGyro_memClear(g);
  g->width = width;
  g->height = height;
  int32_t* rect = g->detectionRect;
  // An empty or reversed rectangle stands for the whole frame, and the replacement is stored for
  // the later steps.
  if (rect[0] >= rect[2] || rect[1] >= rect[3]) {
    rect[0] = 0, rect[1] = 0, rect[2] = width, rect[3] = height;
  }
  // Each failure after this point releases whatever was built and leaves state 0, so a
  // half-finished set-up cannot be used.
  const auto fail = [&](ErrorCode why) { return st | why | SoftGyro_memClear(g); };
  if (rect[0] < 0 || rect[1] < 0 || rect[2] > width || rect[3] > height) return fail(VNR_ERROR_PARAM);
  const int32_t rw = rect[2] - rect[0], rh = rect[3] - rect[1];
  // A positive ratio is taken as it stands, including one left by an earlier SoftGyro_init, since
  // SoftGyro_memClear does not reset it.
  if (g->shrinkRatio <= 0) st |= SoftGyroUtil_calcShrinkRatio(&g->shrinkRatio, g->targetPixelNum, rw, rh);
  if (g->shrinkRatio <= 0) return fail(VNR_ERROR_PARAM);
  int32_t L = 0;
  st |= SoftGyroUtil_calcResoNum(&L, g->minResoPixelNum, rw / g->shrinkRatio, rh / g->shrinkRatio);
  if (L < 1) return fail(VNR_ERROR_PARAM);
  if (g->lsmKind > 5) return fail(VNR_ERROR_PARAM);

  g->baseImages = take_array<Image>(g->heap, L);
  g->curImages = take_array<Image>(g->heap, L);
  g->levelFPLists = take_array<SoftGyroFPList>(g->heap, L);
  g->levelLsm = take_array<MILsm>(g->heap, L);
  g->levelMvecs = take_array<Mvec8Real>(g->heap, L);
  g->levelPredMvecs = take_array<Mvec8Real>(g->heap, L);
  g->levelStats = take_array<int32_t>(g->heap, 3 * L);
  if (g->baseImages == nullptr || g->curImages == nullptr || g->levelFPLists == nullptr ||
      g->levelLsm == nullptr || g->levelMvecs == nullptr || g->levelPredMvecs == nullptr ||
      g->levelStats == nullptr) {
    // Only the arrays exist: memClear must not visit their elements.
    return fail(VNR_ERROR_MALLOC);
  }
  // Set only once all seven arrays exist, because from here on SoftGyro_memClear visits their
  // elements.
  g->resoNum = L;
  // Every element gets its empty record before any set-up step can fail, so that memClear may visit all.
  for (int32_t l = 0; l < L; ++l) {
    construct_Image(&g->baseImages[l], g->heap);
    construct_Image(&g->curImages[l], g->heap);
    construct_SoftGyroFPList(&g->levelFPLists[l], g->heap);
    construct_MILsm(&g->levelLsm[l], g->heap);
  }
  ErrorCode setup = VNR_OK;
  int32_t w = rw / g->shrinkRatio, h = rh / g->shrinkRatio;
  for (int32_t l = 0; l < L; ++l) {
    const int32_t cw = w < 0 ? 0 : w, ch = h < 0 ? 0 : h;
    setup |= Image_init(&g->baseImages[l], cw, ch, nullptr, IMAGE_FORMAT_UINT8);
    setup |= Image_init(&g->curImages[l], cw, ch, nullptr, IMAGE_FORMAT_UINT8);
    setup |= MILsm_init(&g->levelLsm[l], g->lsmKind, 2);
    setup |= MILsm_setCameraParam(&g->levelLsm[l], cw, ch, g->viewAngle);
    // Each level loses two pixels and is then halved: 320x240 is followed by 159x119 and 78x58.
    // Sizes that would turn negative are clamped to 0 above.
    w = (w - 2) >> 1;
    h = (h - 2) >> 1;
  }
  const Image& top = g->baseImages[L - 1];
  // The reference for the global shift search is compared with the coarsest level, so it takes
  // that level's size.
  setup |= Image_init(&g->refImage, top.width, top.height, nullptr, IMAGE_FORMAT_UINT8);
  for (int32_t l = 0; l < L; ++l) {
    Mvec8Real_setIdentity(&g->levelMvecs[l]);
    Mvec8Real_setIdentity(&g->levelPredMvecs[l]);
  }
  // Three int32 statistics for each level make 12 bytes.
  mem_set(g->levelStats, 0, uint32_t(12 * L));
  g->randSeed = 12345678u;
  if (g->fullResoFlag != 0) {
    setup |= MILsm_init(&g->fullResoLsm, g->fullResoLsmKind, 2);
    setup |= MILsm_setCameraParam(&g->fullResoLsm, width, height, g->viewAngle);
  }
  // Only the top bit marks a failure here; other status bits are passed on to the caller and the
  // set-up stands.
  if ((setup & 0x80000000u) != 0) return fail(setup);
  st |= setup;
  Mvec8Real_setIdentity(&g->mvec);
  g->fullResoValid = 0;
  g->state = 1;
  g->failureCode = 0;
  return st;
}

ErrorCode SoftGyro_setBaseImage(SoftGyro* g, const Image* image) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 1 && g->state != 2) return VNR_ERROR_STATE;
  g->failureCode = 0;
  const int32_t L = g->resoNum;
  ErrorCode st = VNR_OK;
  if (image != nullptr) {
    // The ratio is passed in Q15, so a shrinkRatio of 4 becomes 131072.
    st |= SoftGyroUtil_shrinkImage(&g->baseImages[0], image, g->detectionRect, g->shrinkRatio * 32768,
                                   g->executor);
    st |= SoftGyro_createMultiResoImages(g, g->baseImages, L);
  } else if (g->rebuildFlag != 0) {
    st |= SoftGyro_createMultiResoImages(g, g->baseImages, L);
  }
  for (int32_t l = 0; l < L; ++l) {
    if (l == L - 1 && g->coarseMode != 0 && g->bandPassFlag != 0) continue;
    const Image* level = &g->baseImages[l];
    // Room for a point from every cell; the selection then keeps the featPntNum strongest.
    int32_t capacity = detail::softgyro_cell_count(level->width, level->height, g->featPntNum);
    if (capacity < g->featPntNum) capacity = g->featPntNum;
    FeatPntList points;
    ErrorCode ps = construct_FeatPntList(&points, capacity, g->heap);
    if (ps == VNR_OK) {
      FeatPntList_init(&points);
      st |= SoftGyroFeatPntList_calc(&points, level, g->featPntNum, 7, 0, 16384, 4, g->executor);
    } else {
      st |= ps;
      // With no room for the points the level continues with an empty list, so it does not keep
      // the points of an earlier base frame.
      points.count = 0;
    }
    // The coarsest level is exempt from the minimum of 50 points.
    if (points.count < 50 && l < L - 1) g->failureCode |= kBitPoints;
    st |= SoftGyroFPList_set(&g->levelFPLists[l], &points, level, g->blockKind);
    // The same points are reused at full resolution, so this must follow the level's own
    // SoftGyroFPList_set: their coordinates are overwritten in place.
    if (l == 0 && g->fullResoFlag != 0 && image != nullptr) {
      const int32_t r = g->shrinkRatio;
      for (int32_t i = 0; i < points.count; ++i) {
        // A level-0 pixel maps to the middle of the block it was shrunk from: x = 10 with ratio 4
        // and a rectangle starting at 100 gives 40 + 2 + 100 = 142.
        points.points[i].x = points.points[i].x * r + (r >> 1) + g->detectionRect[0];
        points.points[i].y = points.points[i].y * r + (r >> 1) + g->detectionRect[1];
        points.points[i].strength = -1;
      }
      st |= SoftGyroFPList_set(&g->fullResoFPList, &points, image, g->blockKind);
    }
    destruct_FeatPntList(&points);
  }
  Mvec8Real_setIdentity(&g->mvec);
  st |= copy_image(&g->refImage, &g->baseImages[L - 1]);
  const Image& b0 = g->baseImages[0];
  // An empty level 0 has no pixels for the seed, and returning here means state is not advanced to
  // 2.
  if (b0.width <= 0 || b0.height <= 0 || b0.dat0 == nullptr) return st | VNR_ERROR_STATE;
  const int32_t hw = b0.width >> 1, hh = b0.height >> 1, pitch = image_pitch(&b0, 0);
  const auto p = [&](int32_t x, int32_t y) { return uint32_t(b0.dat0[int64_t(y) * pitch + x]); };
  // Four pixels, from the corner, the middle of the top row, the middle of the left column and the
  // centre, form the seed, so the same base frame gives the same seed.
  g->randSeed = p(0, 0) << 24 | p(hw, 0) << 16 | p(0, hh) << 8 | p(hw, hh);
  g->state = 2;
  return st;
}

ErrorCode SoftGyro_addImage(SoftGyro* g, const Image* image) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 2) return VNR_ERROR_STATE;
  g->failureCode = 0;
  const int32_t L = g->resoNum;
  ErrorCode st = VNR_OK;
  // The previous frame's motion is the starting guess unless resetMvecFlag asks for a fresh start.
  Mvec8Real cur = g->mvec;
  if (g->resetMvecFlag != 0) Mvec8Real_setIdentity(&cur);
  if (image != nullptr) {
    int32_t ratio = g->shrinkRatio * 32768;
    if (image->width != g->width || image->height != g->height) {
      const int32_t base = g->width / g->shrinkRatio;
      // An image of another size gets the ratio that brings its width to the level-0 width of a
      // full frame: for a set-up width of 1920 and ratio 6 that is 320, so a 960-wide image gives
      // 98304, or 3.0 in Q15.
      ratio = base > 0 ? int32_t((int64_t(image->width) * 32768) / base) : 0;
    }
    st |= SoftGyroUtil_shrinkImage(&g->curImages[0], image, g->detectionRect, ratio, g->executor);
    st |= SoftGyro_createMultiResoImages(g, g->curImages, L);
  }
  const Image* base = g->baseImages;
  st |= SoftGyroUtil_scaleMvec(&cur, &cur, base[0].width, base[0].height, 0, base[L - 1].width,
                               base[L - 1].height, L - 1, g->viewAngle, int32_t(g->lsmKind));
  g->levelPredMvecs[L - 1] = cur;
  // A coarseMode of 0 leaves the prediction alone at the coarsest level, a negative one fits
  // feature points there too, and a positive one searches for a global shift. With a single level
  // and coarseMode not negative, the loop below does not run and that first result is final.
  int32_t start = L - 2;
  if (g->coarseMode < 0) {
    start = L - 1;
  } else if (g->coarseMode > 0) {
    if (g->shiftRefMode != 0) {
      Mvec8Real t = identity();
      // In this mode the shift is measured from the previous frame's coarsest image and then
      // chained onto the accumulated motion. The reference must be replaced after the search, or
      // the frame would be compared with itself.
      st |= SoftGyro_estimateGlobalShift(g, &t, &g->refImage, &g->curImages[L - 1]);
      st |= copy_image(&g->refImage, &g->curImages[L - 1]);
      const double a0 = cur.yaw, a1 = cur.pitch, a2 = cur.roll;
      st |= Mvec8Real_mult(&cur, &cur, &t);
      cur.yaw = a0, cur.pitch = a1, cur.roll = a2;
    } else {
      st |= SoftGyro_estimateGlobalShift(g, &cur, &base[L - 1], &g->curImages[L - 1]);
    }
  }
  g->levelMvecs[L - 1] = cur;
  for (int32_t l = start; l >= 0; --l) {
    if (l < L - 1) {
      // The motion is expressed in pixels of its own level, so it is rescaled before it can guide
      // the next finer one; the coarsest level needs no step.
      st |= SoftGyroUtil_scaleMvec(&cur, &cur, base[l + 1].width, base[l + 1].height, l + 1, base[l].width,
                                   base[l].height, l, g->viewAngle, int32_t(g->lsmKind));
    }
    g->levelPredMvecs[l] = cur;
    SoftGyroFPList* list = &g->levelFPLists[l];
    st |= track_list(g, list, &g->curImages[l], &cur, g->trackRange);
    int32_t T = 0, A = 0;
    int64_t S = 0;
    for (int32_t i = 0; i < list->num; ++i) {
      // A non-negative trackX is a tracked point. Among the negative values, kSoftGyroOutside
      // marks points that left the image, and these do not count against the tracking rate.
      if (list->trackX[i] >= 0) {
        ++T;
        S += list->strength[i];
      } else if (list->trackX[i] != kSoftGyroOutside) {
        ++A;
      }
    }
    // A now holds all points that stayed inside, tracked or not, and is therefore at least T.
    A += T;
    int32_t* stats = &g->levelStats[3 * l];
    // The cap keeps the product with 128 at or below 2^29, so the mean fits an int32 even when T
    // is 1.
    const int64_t Sc = S < 0 ? 0 : S > 0x400000 ? 0x400000 : S;
    // The shares are Q15 and the mean strength is in units of 1/128. With 200 points, 160 inside,
    // 120 tracked and a strength sum of 1200, the three values are 19660, 24576 and 1280.
    stats[0] = int32_t(int64_t(T) * 32768 / (list->num > 1 ? list->num : 1));
    stats[1] = int32_t(int64_t(T) * 32768 / (A > 1 ? A : 1));
    stats[2] = int32_t(Sc * 128 / (T > 1 ? T : 1));
    // Under 16 tracked points there is no fit, and the motion handed down from the coarser level
    // passes through unchanged.
    if (T < 16) {
      g->failureCode |= kBitPoints;
    } else {
      if (double(S) / double(T) < 3.0) g->failureCode |= kBitPoints;
      st |= SoftGyro_solveLevel(g, &cur, list, &g->levelLsm[l]);
      // After the fit the second statistic is replaced by the share of inside points that usedFlag
      // marks, and a share under a fifth is flagged. A is at least 16 here, so the division is
      // defined.
      int32_t U = 0;
      for (int32_t i = 0; i < list->num; ++i) U += list->usedFlag[i] != 0 ? 1 : 0;
      stats[1] = int32_t(int64_t(U) * 32768 / (A > 1 ? A : 1));
      if (double(U) / double(A) < 0.2) g->failureCode |= kBitPoints;
      // minMeanStrength is compared with the scaled mean, so it is in units of 1/128 as well.
      if (stats[2] < g->minMeanStrength) g->failureCode |= kBitStrength;
    }
    g->levelMvecs[l] = cur;
  }
  // Stored before the full-resolution pass, so the next prediction does not depend on that pass.
  g->mvec = cur;
  g->fullResoValid = 0;
  if (g->fullResoFlag != 0 && image != nullptr) {
    // The level-0 motion in input-frame coordinates: the rectangle's size brought to this image's scale,
    // then its corner.
    const double sx = g->width > 0 ? double(image->width) / double(g->width) : 1.0;
    const double sy = g->height > 0 ? double(image->height) / double(g->height) : 1.0;
    const int32_t rw = int32_t(double(g->detectionRect[2] - g->detectionRect[0]) * sx);
    const int32_t rh = int32_t(double(g->detectionRect[3] - g->detectionRect[1]) * sy);
    Mvec8Real t;
    st |= SoftGyroUtil_scaleMvec(&t, &cur, g->curImages[0].width, g->curImages[0].height, -1, rw, rh, -1,
                                 g->viewAngle, int32_t(g->fullResoLsmKind));
    // The corner is scaled like the rectangle, because the motion now has to hold for positions in
    // this image and not in the set-up frame.
    conjugate_by_corner(&t, g->detectionRect[0] * sx, g->detectionRect[1] * sy);
    st |= track_list(g, &g->fullResoFPList, image, &t, g->fullResoTrackRange);
    st |= SoftGyro_solveLevel(g, &t, &g->fullResoFPList, &g->fullResoLsm);
    g->fullResoValid = 1;
    // The angles are derived again from the finished full-resolution matrix, for this image's size
    // and the view angle.
    Mvec8Real_estimateRotationAngle(&t.yaw, &t.pitch, &t.roll, &t, image->width, image->height, g->viewAngle);
    g->fullResoMvec = t;
  }
  return st;
}

ErrorCode SoftGyro_outputMvecReal(SoftGyro* g, Mvec8Real* out) {
  if (g == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 1 && g->state != 2) return VNR_ERROR_STATE;
  // The full-resolution motion is already in frame coordinates and needs no conversion; otherwise
  // the level-0 motion is transformed.
  if (g->fullResoValid != 0) {
    *out = g->fullResoMvec;
    return VNR_OK;
  }
  const ErrorCode st =
      SoftGyroUtil_similarTransform(out, &g->mvec, g->detectionRect, double(g->shrinkRatio), 0);
  // Only these two kinds report angles; for the others the angles are set to 0 so that no old
  // values reach the caller.
  if (g->lsmKind == 4 || g->lsmKind == 5) {
    out->yaw = g->mvec.yaw, out->pitch = g->mvec.pitch, out->roll = g->mvec.roll;
  } else {
    out->yaw = out->pitch = out->roll = 0.0;
  }
  return st;
}

ErrorCode SoftGyro_outputMvec(SoftGyro* g, Mvec8F32* out) {
  if (g == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 2) return VNR_ERROR_STATE;
  Mvec8Real m;
  const ErrorCode st =
      SoftGyroUtil_similarTransform(&m, &g->mvec, g->detectionRect, double(g->shrinkRatio), 0);
  for (int i = 0; i < 9; ++i) {
    const double v = RawDouble_round(m.m[i] * 32768.0);
    // The entries become Q15, so 1.0 gives 32768. The negated comparisons also catch a NaN, which
    // ends up as INT32_MIN instead of reaching an undefined cast.
    out->m[i] = !(v > -2147483648.0) ? INT32_MIN : !(v < 2147483647.0) ? INT32_MAX : int32_t(v);
  }
  return st;
}

ErrorCode SoftGyro_setState(SoftGyro* g, const Image* image, const Mvec8Real* m) {
  if (g == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 1 && g->state != 2) return VNR_ERROR_STATE;
  ErrorCode st = VNR_OK;
  if (image != nullptr) st |= copy_image(&g->refImage, image);
  // The last argument 1 selects the opposite direction to the output functions: frame coordinates
  // go in and level-0 coordinates come out. The next SoftGyro_addImage starts from this motion
  // unless resetMvecFlag is set.
  st |= SoftGyroUtil_similarTransform(&g->mvec, m, g->detectionRect, double(g->shrinkRatio), 1);
  g->mvec.yaw = m->yaw, g->mvec.pitch = m->pitch, g->mvec.roll = m->roll;
  return st;
}

ErrorCode SoftGyro_getFailureCode(SoftGyro* g, uint32_t* code) {
  if (g == nullptr || code == nullptr) return VNR_ERROR_PARAM;
  *code = g->failureCodeEnable != 0 ? g->failureCode : 0;
  return VNR_OK;
}

ErrorCode SoftGyro_recalcMvec(SoftGyro* g, Mvec8Real* out, uint32_t kind) {
  if (g == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 2) return VNR_ERROR_STATE;
  MILsm lsm;
  ErrorCode st = construct_MILsm(&lsm, g->heap);
  ErrorCode calls = MILsm_init(&lsm, kind, 2);
  calls |= MILsm_setCameraParam(&lsm, g->curImages[0].width, g->curImages[0].height, g->viewAngle);
  const SoftGyroFPList* list = &g->levelFPLists[0];
  for (int32_t i = list->num - 1; i >= 0; --i) {
    // Only points that were tracked and marked as used in the last level-0 pass enter the new fit,
    // so no tracking is repeated for the other model kind.
    if (list->trackX[i] < 0 || list->usedFlag[i] == 0) continue;
    // The clamp bounds the weight passed below to 127 * 256 = 32512 in magnitude.
    const int32_t s = list->strength[i] < -127 ? -127 : list->strength[i] > 127 ? 127 : list->strength[i];
    // Reference positions are whole pixels brought to Q15; shifting them as unsigned values avoids
    // undefined behaviour for negative ones.
    calls |=
        MILsm_addF32(&lsm, 0, int32_t(uint32_t(list->refX[i]) << 15), int32_t(uint32_t(list->refY[i]) << 15),
                     1, list->trackX[i], list->trackY[i], s * 256);
  }
  Mvec8Real result = g->mvec;
  // Starting from -1 makes the fit count as failed if no code is ever written.
  int32_t code = -1;
  calls |= MILsm_setInitialMvecReal(&lsm, &g->mvec, 1);
  calls |= MILsm_solve(&lsm);
  calls |= MILsm_outputMvecReal(&lsm, &result, 1);
  calls |= MILsm_getFailureCode(&lsm, &code);
  // A failed fit leaves out unwritten and sets a bit that lasts until the next frame or base image
  // clears the code. The tracker's own mvec stays unchanged in both cases.
  if (code != 0 || (calls & 0x80000000u) != 0) {
    g->failureCode |= kBitFit;
  } else {
    st |= SoftGyroUtil_similarTransform(out, &result, g->detectionRect, double(g->shrinkRatio), 0);
  }
  destruct_MILsm(&lsm);
  return st | calls;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
