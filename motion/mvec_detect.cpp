// The motion detector's record, settings and lifecycle: working size, pyramid set-up, begin and end,
// pyramids and feature lists, the per-frame entry and the result in input coordinates.
#include "motion/mvec_detect.h"

#if VNR_HAS_MVEC_DETECT

#include "image/image_uint8_mvec.h"
#include "runtime/memory.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Typed model and fitter operations behind the untyped slots of the record.
template <class M, M* (*F)(Environment*)>
void* mv_create(Environment* env) {
  // The typed function is a template argument, so each instance is an ordinary function with the
  // exact untyped signature its slot needs. The pointer passed in must be of the M it was
  // instantiated for; the casts check nothing.
  return F(env);
}
template <class M, ErrorCode (*F)(Environment*, M*)>
ErrorCode mv_destroy(Environment* env, void* m) {
  return F(env, static_cast<M*>(m));
}
template <class M, ErrorCode (*F)(M*, const M*)>
ErrorCode mv_copy(void* d, const void* s) {
  return F(static_cast<M*>(d), static_cast<const M*>(s));
}
template <class M, ErrorCode (*F)(M*)>
ErrorCode mv_identity(void* m) {
  return F(static_cast<M*>(m));
}
// One adapter serves shift, change of origin and scale, whose signatures agree.
template <class M, ErrorCode (*F)(M*, int32_t, int32_t)>
ErrorCode mv_two(void* m, int32_t a, int32_t b) {
  return F(static_cast<M*>(m), a, b);
}
template <class M, ErrorCode (*F)(const M*, int32_t*, int32_t*, int32_t, int32_t)>
ErrorCode mv_trans(const void* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y) {
  return F(static_cast<const M*>(m), xo, yo, x, y);
}
template <class S, void (*F)(S*)>
void fit_init(void* s) {
  F(static_cast<S*>(s));
}
template <class S, void (*F)(S*, int32_t, int32_t, int32_t, int32_t, int32_t)>
void fit_add(void* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  F(static_cast<S*>(s), x, y, w, xp, yp);
}
// Serves both the full solve and the one of lower degree; the model written must be of the
// fitter's own M.
template <class S, class M, void (*F)(const S*, M*)>
void fit_solve(const void* s, void* m) {
  F(static_cast<const S*>(s), static_cast<M*>(m));
}

// Installs the operations of one model kind.
template <class M, M* (*Create)(Environment*), ErrorCode (*Destroy)(Environment*, M*),
          ErrorCode (*Copy)(M*, const M*), ErrorCode (*Identity)(M*),
          ErrorCode (*Shift)(M*, int32_t, int32_t),
          ErrorCode (*Trans)(const M*, int32_t*, int32_t*, int32_t, int32_t),
          ErrorCode (*Origin)(M*, int32_t, int32_t), ErrorCode (*Scale)(M*, int32_t, int32_t)>
void install_kind(MvecDetect* md) {
  // All eight slots are set together for one M, since a record made by mvCreate goes through all
  // the others. This has to happen before the first mvCreate.
  md->mvCreate = mv_create<M, Create>;
  md->mvDestroy = mv_destroy<M, Destroy>;
  md->mvCopy = mv_copy<M, Copy>;
  md->mvSetIdentity = mv_identity<M, Identity>;
  md->mvShift = mv_two<M, Shift>;
  md->mvTrans = mv_trans<M, Trans>;
  md->mvChangeOrigin = mv_two<M, Origin>;
  md->mvScale = mv_two<M, Scale>;
}

// The fitter pointer leads into the detector record itself, so a record that has begun must not be
// moved or copied bytewise. The do/while wrapper makes the macro a single statement.
#define VNR_INSTALL_FITTER(md, state, S, M, prefix)                   \
  do {                                                                \
    (md)->fitter = &(md)->state;                                      \
    (md)->fitInit = fit_init<S, prefix##_init>;                       \
    (md)->fitAdd = fit_add<S, prefix##_add>;                          \
    (md)->fitSolve = fit_solve<S, M, prefix##_solve>;                 \
    (md)->fitSolveLowerDOF = fit_solve<S, M, prefix##_solveLowerDOF>; \
  } while (0)

// Installs the fitter of the model type; false where this build has no such fitter.
bool install_fitter(MvecDetect* md) {
  // The M of each fitter must match the kind MvecDetect_begin installed for the same type, because
  // fitSolve writes through an untyped pointer: Mvec6F32 for all types but 7, MvecRolling for 7.
  switch (md->modelType) {
    case 0:
      VNR_INSTALL_FITTER(md, lsm0, Lsm0, Mvec6F32, Lsm0);
      return true;
    case 2:
      VNR_INSTALL_FITTER(md, lsm2, Lsm2, Mvec6F32, Lsm2);
      return true;
    case 4:
      VNR_INSTALL_FITTER(md, lsm4, Lsm4, Mvec6F32, Lsm4);
      return true;
    case 6:
      VNR_INSTALL_FITTER(md, lsm6, Lsm6, Mvec6F32, Lsm6);
      return true;
#if VNR_HAS_ROTATION_SCALE_FITTERS
    case 3:
      VNR_INSTALL_FITTER(md, lsm3R, Lsm3R, Mvec6F32, Lsm3R);
      return true;
    case -3:
      VNR_INSTALL_FITTER(md, lsm3S, Lsm3S, Mvec6F32, Lsm3S);
      return true;
#endif
#if VNR_HAS_ROLLING_MODEL
    case 7:
      VNR_INSTALL_FITTER(md, lsmRolling, LsmRolling, MvecRolling, LsmRolling);
      return true;
#endif
    default:
      return false;
  }
}

#undef VNR_INSTALL_FITTER

// Slot 0 is the current image, 1 the base; every other value yields the sub pyramid, so the caller
// checks the range first.
Image* pyramid_of(MvecDetect* md, int32_t slot) {
  return slot == 0 ? md->curPyramid : slot == 1 ? md->basePyramid : md->subPyramid;
}

// One halving of a level size, as the pyramid halves its images.
int32_t halve(int32_t s) {
  // 180 gives 89, then 43, then 20. A size of 2 or 3 gives 0 and a size of 1 gives −1, so a result
  // can be below one pixel.
  return (s - 2) >> 1;
}

// Saturates instead of wrapping when a 64-bit result is stored in a 32-bit field.
int32_t clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

}  // namespace

ErrorCode construct_MvecDetect(MvecDetect* md, Environment* env) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  // Zeroing clears every pointer without freeing, so a record that has begun must go through
  // MvecDetect_end first. It also leaves the working size and levelNum at 0, which
  // MvecDetect_begin refuses until MvecDetect_setInputImageParam and MvecDetect_setResoParam have
  // run, in that order.
  mem_set(md, 0, uint32_t(sizeof(MvecDetect)));
  md->window = 4;
  md->blockSize = 15;
  md->modelType = 6;
  md->minMatches = 4;
  md->normalize = 1;
  md->rejectWeak = 1;
  md->strengthScale = 32768;
  md->minShrink = 2;
  md->featSpread = 65535;
  Mvec6F32_setIdentity(&md->result);
  md->env = env;
  return VNR_OK;
}

int32_t MvecDetect_setInputImageParam(MvecDetect* md, int32_t size, int32_t width, int32_t height) {
  // The result is a shrink factor, not a status: impossible requests give 0 and change nothing.
  if (md == nullptr || size < 1 || width < 1 || height < 1) return 0;
  const int32_t m = width > height ? width : height;
  // The shrink factor k is the whole number of times size fits into the longer side, but at least
  // minShrink. For 1000 × 700 and size 300, k is 3 and the longer side 333, cut to 300. The
  // working size becomes 300 × 210 and the crop runs from 50 to 950 and from 35 to 665.
  int32_t n = m / size;
  if (n < 1) n = 1;
  int32_t k = n > md->minShrink ? n : md->minShrink;
  if (k < 1) k = 1;  // a minShrink below 1 written by a caller
  int32_t longSide = m / k;
  if (longSide > size) longSide = size;
  // The products are 64-bit because width times longSide can pass 32 bits. The division rounds
  // down, so a very narrow image can get a side of 0, which the later steps refuse.
  md->workWidth = int32_t(int64_t(width) * longSide / m);
  md->workHeight = int32_t(int64_t(height) * longSide / m);
  // The crop is exactly k times the working size and centred, so one working pixel stands for k ×
  // k input pixels; what does not fit is left out at the borders.
  md->cropLeft = int32_t((int64_t(width) - int64_t(md->workWidth) * k) >> 1);
  md->cropRight = int32_t(md->cropLeft + int64_t(md->workWidth) * k);
  md->cropTop = int32_t((int64_t(height) - int64_t(md->workHeight) * k) >> 1);
  md->cropBottom = int32_t(md->cropTop + int64_t(md->workHeight) * k);
  return k;
}

int32_t MvecDetect_setResoParam(MvecDetect* md, int32_t minSize, int32_t maxFeat, int32_t minFeat,
                                int32_t range, int32_t rangePercent) {
  // Failure is −1 here and success 0, not an ErrorCode.
  if (md == nullptr || md->workWidth < 1 || md->workHeight < 1) return -1;
  int32_t s = md->workWidth < md->workHeight ? md->workWidth : md->workHeight;
  int32_t levels = 1;
  // Levels are added until the shorter side is no larger than minSize. From 320 × 180 with minSize
  // 40 the side runs 180, 89, 43, 20, which makes four levels if the maximum allows.
  while (s > minSize && levels < kMvecDetectMaxLevels) {
    s = halve(s);
    levels += 1;
  }
  md->levelNum = levels;
  md->featNum[0] = maxFeat;
  for (int32_t l = 1; l < levels; ++l) {
    // Each level gets half the features of the one above it, but not fewer than minFeat: 100 with
    // a minimum of 30 gives 100, 50, 30 over the first three levels.
    const int32_t half = md->featNum[l - 1] >> 1;
    md->featNum[l] = half > minFeat ? half : minFeat;
  }
  // The zero marks the coarsest level as having no features: MvecDetect_createMultiResoImages
  // reads it to choose the level's treatment. With a single level it replaces maxFeat.
  md->featNum[levels - 1] = 0;
  int32_t wc = md->workWidth, hc = md->workHeight;
  for (int32_t l = 0; l < levels - 1; ++l) {
    md->searchRange[l] = range;
    wc = halve(wc);
    hc = halve(hc);
  }
  // A level halved below one pixel has no area.
  const int64_t area = (wc > 0 && hc > 0) ? int64_t(wc) * hc : 0;
  const int32_t root = isqrt(area > INT32_MAX ? INT32_MAX : int32_t(area));
  // The coarsest level's range is a percentage of the root of its area, while the finer ones use
  // the fixed range. At 38 × 20 the area is 760 and the root about 27, so 50 percent gives about
  // 13.
  md->searchRange[levels - 1] = clamp32(int64_t(rangePercent) * root / 100);
  return 0;
}

ErrorCode MvecDetect_end(MvecDetect* md) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  // mvDestroy is set whenever a model exists, since MvecDetect_begin installs it before creating
  // one. The null tests let this run on a constructed record that never began, on one that began
  // only in part, or twice.
  if (md->outModel != nullptr) md->mvDestroy(md->env, md->outModel);
  md->outModel = nullptr;
  if (md->curModel != nullptr) md->mvDestroy(md->env, md->curModel);
  md->curModel = nullptr;
  // levelNum must still be the value the arrays were allocated with, so MvecDetect_setResoParam
  // must not change it between begin and end. The elements are emptied before the arrays that hold
  // them are released.
  for (int32_t l = 0; l < md->levelNum && l < kMvecDetectMaxLevels; ++l) {
    if (md->basePyramid != nullptr) Image_init(&md->basePyramid[l], 0, 0, nullptr, IMAGE_FORMAT_NONE);
    if (md->subPyramid != nullptr) Image_init(&md->subPyramid[l], 0, 0, nullptr, IMAGE_FORMAT_NONE);
    if (md->curPyramid != nullptr) Image_init(&md->curPyramid[l], 0, 0, nullptr, IMAGE_FORMAT_NONE);
    if (md->baseFeats != nullptr) destruct_FeatPntList(&md->baseFeats[l]);
    if (md->subFeats != nullptr) destruct_FeatPntList(&md->subFeats[l]);
  }
  env_release(md->env, md->basePyramid);
  env_release(md->env, md->baseFeats);
  env_release(md->env, md->subPyramid);
  env_release(md->env, md->subFeats);
  env_release(md->env, md->curPyramid);
  // A null curPyramid is what lets MvecDetect_begin run again.
  md->basePyramid = md->subPyramid = md->curPyramid = nullptr;
  md->baseFeats = md->subFeats = nullptr;
  return VNR_OK;
}

ErrorCode MvecDetect_begin(MvecDetect* md) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  // A non-null curPyramid means the detector has already begun; starting again would lose its
  // arrays.
  if (md->curPyramid != nullptr || md->workWidth < 1 || md->workHeight < 1 || md->levelNum < 1 ||
      md->levelNum > kMvecDetectMaxLevels) {
    return VNR_ERROR_STATE;
  }
  // The kind is chosen by the record type the model uses. Types 3 and −3 pass here in every build
  // and are refused below if their fitter is absent.
  switch (md->modelType) {
    case 0:
    case 2:
    case 3:
    case -3:
    case 4:
    case 6:
      install_kind<Mvec6F32, create_Mvec6F32, destroy_Mvec6F32, Mvec6F32_copy, Mvec6F32_setIdentity,
                   Mvec6F32_shift, Mvec6F32_trans, Mvec6F32_changeOrigin, Mvec6F32_scale>(md);
      break;
#if VNR_HAS_ROLLING_MODEL
    case 7:
      install_kind<MvecRolling, create_MvecRolling, destroy_MvecRolling, MvecRolling_copy,
                   MvecRolling_setIdentity, MvecRolling_shift, MvecRolling_trans, MvecRolling_changeOrigin,
                   MvecRolling_scale>(md);
      break;
#endif
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
  md->outModel = md->mvCreate(md->env);
  md->curModel = md->mvCreate(md->env);
  if (md->outModel == nullptr || md->curModel == nullptr) {
    // The pyramids are still null here, so only the model that was created is released.
    MvecDetect_end(md);
    return VNR_ERROR_MALLOC;
  }
  // The estimate and the result are read by the measures before any detection: start from the identity.
  md->mvSetIdentity(md->outModel);
  md->mvSetIdentity(md->curModel);
  if (!install_fitter(md)) {
    // A model type of the affine kind whose fitter this build lacks.
    MvecDetect_end(md);
    return VNR_ERROR_STATE;
  }

  const int32_t n = md->levelNum;
  md->basePyramid = static_cast<Image*>(env_alloc(md->env, n * int32_t(sizeof(Image))));
  md->baseFeats = static_cast<FeatPntList*>(env_alloc(md->env, n * int32_t(sizeof(FeatPntList))));
  md->subPyramid = static_cast<Image*>(env_alloc(md->env, n * int32_t(sizeof(Image))));
  md->subFeats = static_cast<FeatPntList*>(env_alloc(md->env, n * int32_t(sizeof(FeatPntList))));
  md->curPyramid = static_cast<Image*>(env_alloc(md->env, n * int32_t(sizeof(Image))));
  if (md->basePyramid == nullptr || md->baseFeats == nullptr || md->subPyramid == nullptr ||
      md->subFeats == nullptr || md->curPyramid == nullptr) {
    // The arrays hold nothing yet: free them before end walks the levels.
    void** arrays[5] = {reinterpret_cast<void**>(&md->basePyramid), reinterpret_cast<void**>(&md->baseFeats),
                        reinterpret_cast<void**>(&md->subPyramid), reinterpret_cast<void**>(&md->subFeats),
                        reinterpret_cast<void**>(&md->curPyramid)};
    for (void** a : arrays) {
      env_release(md->env, *a);
      *a = nullptr;
    }
    MvecDetect_end(md);
    return VNR_ERROR_MALLOC;
  }
  // Statuses are combined rather than returned at once, so every level is constructed before
  // anyone walks the arrays. On failure the arrays stay allocated, and the caller still has to
  // call MvecDetect_end.
  ErrorCode st = VNR_OK;
  for (int32_t l = 0; l < n; ++l) {
    construct_Image(&md->basePyramid[l], md->env);
    construct_Image(&md->subPyramid[l], md->env);
    construct_Image(&md->curPyramid[l], md->env);
    // Each list has room for twice the wanted number of features, so 100 gives 200; the coarsest
    // level needs none.
    const int64_t cap = l == n - 1 ? 0 : 2 * int64_t(md->featNum[l]);
    st |= construct_FeatPntList(&md->baseFeats[l], clamp32(cap), md->env);
    st |= construct_FeatPntList(&md->subFeats[l], clamp32(cap), md->env);
  }
  return st;
}

ErrorCode MvecDetect_createMultiResoImages(MvecDetect* md, int32_t slot) {
  if (md == nullptr || slot < 0 || slot > 2) return VNR_ERROR_PARAM;
  Image* p = pyramid_of(md, slot);
  if (p == nullptr) return VNR_ERROR_STATE;
  ErrorCode st = VNR_OK;
  // Normalisation works in place on level 0 and must come first, as all smaller levels are derived
  // from it.
  if (md->normalize != 0 && (st = ImageUint8_normForMvecDetect(&p[0], &p[0])) != VNR_OK) return st;
  for (int32_t l = 1; l < md->levelNum; ++l) {
    if ((st = ImageUint8_shrink2ForMvecDetect(&p[l], &p[l - 1])) != VNR_OK) return st;
  }
  // This needs its own loop after the halving: it changes a level in place, and a changed level
  // must not become the source of the next one.
  for (int32_t l = 0; l < md->levelNum; ++l) {
    if (md->featNum[l] == 0 && (st = ImageUint8_calcLocalY(&p[l], &p[l])) != VNR_OK) return st;
  }
  return VNR_OK;
}

ErrorCode MvecDetect_createFeatPntList(MvecDetect* md, int32_t slot) {
  if (md == nullptr || (slot != 1 && slot != 2)) return VNR_ERROR_PARAM;
  Image* p = slot == 1 ? md->basePyramid : md->subPyramid;
  FeatPntList* f = slot == 1 ? md->baseFeats : md->subFeats;
  if (p == nullptr || f == nullptr) return VNR_ERROR_STATE;
  // Values below 32768, 1.0 in Q15, are raised to it.
  const int32_t scale = md->strengthScale > 32768 ? md->strengthScale : 32768;
  // The coarsest level is left out, as it has no features.
  for (int32_t l = 0; l < md->levelNum - 1; ++l) {
    const ErrorCode st =
        calcFeatPntList(&f[l], &p[l], md->featNum[l], md->blockSize, md->rejectWeak, scale, md->window);
    if (st != VNR_OK) return st;
    for (int32_t i = 0; i < f[l].count; ++i) {
      FeatPnt& r = f[l].points[i];
      // The block mean is stored with the point, taken from the same image and block size the
      // point was found with.
      r.mean = MvecDetect_calcBlockMean(&p[l], r.x, r.y, md->blockSize);
    }
  }
  // The spread below describes the base image only, so the sub image must not overwrite it.
  if (slot == 2) return VNR_OK;

  const FeatPntList& f0 = f[0];
  const int64_t n = f0.count;
  const int64_t area = int64_t(p[0].width) * p[0].height;
  // With fewer than two points there is no pair, and the mean below would divide by zero.
  if (n < 2 || area < 1) {
    md->featSpread = 0;
    return VNR_OK;
  }
  // The strength products times the distance terms exceed 32 bits for strong points far apart.
  const int64_t q = (int64_t(1) << 25) / area;
  int64_t sum = 0;
  // Each unordered pair is visited once, n(n − 1)/2 in all, the number the sum is divided by.
  for (int64_t i = 1; i < n; ++i) {
    for (int64_t j = 0; j < i; ++j) {
      const FeatPnt& a = f0.points[i];
      const FeatPnt& b = f0.points[j];
      const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
      const int64_t d2 = dx * dx + dy * dy;
      sum += (int64_t(a.strength) * b.strength * ((d2 * q) >> 10)) >> 15;
    }
  }
  md->featSpread = clamp32(sum / (n * (n - 1) / 2));
  return VNR_OK;
}

ErrorCode MvecDetect_setBaseImage(MvecDetect* md) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  // Level 0 must hold an image, and its smaller levels must already be built by
  // MvecDetect_createMultiResoImages, as the features are read from them as they stand.
  if (md->curPyramid == nullptr || md->curPyramid[0].format == IMAGE_FORMAT_NONE) return VNR_ERROR_STATE;
  Image* t = md->curPyramid;
  // Only the pointers change places, no pixels are copied. The old base images become the current
  // slot, to be overwritten by the next frame, and the base feature lists are rebuilt because they
  // still describe the old base.
  md->curPyramid = md->basePyramid;
  md->basePyramid = t;
  return MvecDetect_createFeatPntList(md, 1);
}

ErrorCode MvecDetect_outputMvec(MvecDetect* md) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  if (md->outModel == nullptr || md->curModel == nullptr || md->workWidth < 1 || md->workHeight < 1) {
    return VNR_ERROR_STATE;
  }
  // The conversion works on a copy, so curModel stays in working coordinates.
  md->mvCopy(md->outModel, md->curModel);
  const int64_t cw = int64_t(md->cropRight) - md->cropLeft, ch = int64_t(md->cropBottom) - md->cropTop;
  // The factor is crop size over working size in Q15: 900 / 300 gives 98304, or 3.0. Scaling comes
  // first because the crop offsets used next are in input pixels.
  md->mvScale(md->outModel, clamp32((cw << 15) / md->workWidth), clamp32((ch << 15) / md->workHeight));
  // The model is now relative to the crop's corner. Seen from there the input's corner lies at
  // (−cropLeft, −cropTop), which becomes the new origin.
  md->mvChangeOrigin(md->outModel, -md->cropLeft, -md->cropTop);
  // For type 7 outModel holds a MvecRolling, which must not be read as a Mvec6F32, so result keeps
  // its previous value.
  if (md->modelType != 7) Mvec6F32_copy(&md->result, static_cast<const Mvec6F32*>(md->outModel));
  return VNR_OK;
}

ErrorCode MvecDetect_detectMvec(MvecDetect* md, const void* init, const void* sub) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  // Level 0 must be a UINT8 image of the working size: every level below is halved from it, and the
  // level steps compare base and current images of one size.
  const Image& c0 = md->curPyramid[0];
  if (c0.format != IMAGE_FORMAT_UINT8 || c0.width != md->workWidth || c0.height != md->workHeight) {
    return VNR_ERROR_STATE;
  }
  // An empty crop would give a scale factor of 0, which Mvec6F32_scale refuses.
  if (md->cropRight - int64_t(md->cropLeft) < 1 || md->cropBottom - int64_t(md->cropTop) < 1) {
    return VNR_ERROR_STATE;
  }
  ErrorCode st;
  if (sub != nullptr) {
    // The sub image is checked before any pyramid is built, because normalisation alters level 0
    // in place.
    const Image& s0 = md->subPyramid[0];
    if (s0.format != IMAGE_FORMAT_UINT8 || s0.width != md->workWidth || s0.height != md->workHeight) {
      return VNR_ERROR_STATE;
    }
    // All three steps run even if one fails; the combined status is tested afterwards.
    st = MvecDetect_createMultiResoImages(md, 0);
    st |= MvecDetect_createMultiResoImages(md, 2);
    st |= MvecDetect_createFeatPntList(md, 2);
  } else {
    st = MvecDetect_createMultiResoImages(md, 0);
  }
  if (st != VNR_OK) return st;
  // The first frame has nothing to be compared with: it becomes the base and the motion is the
  // identity. This comes after the pyramid was built, since the features are taken from its
  // levels.
  if (md->basePyramid[0].format == IMAGE_FORMAT_NONE) {
    st = MvecDetect_setBaseImage(md);
    md->mvSetIdentity(md->outModel);
    Mvec6F32_setIdentity(&md->result);
    return st;
  }
  // The search goes from the coarsest level to the finest, and init is passed only to the
  // coarsest. If a level fails, MvecDetect_outputMvec is not reached, so result keeps the value of
  // an earlier call.
  for (int32_t level = md->levelNum - 1; level >= 0; --level) {
    st = MvecDetect_detectMvecAtEachResolution(md, level, level == md->levelNum - 1 ? init : nullptr, sub);
    if (st != VNR_OK) return st;
  }
  return MvecDetect_outputMvec(md);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MVEC_DETECT
