// The temporal video denoise filter: operation table, tone tables from gammas, motion detector set-up,
// shrink factor and the two frame calls.
#include "engines/videodenoise/temporal/video_denoiser3d.h"

#include "image/image_shrink_dispatcher.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

void identity(uint8_t* t) {
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
}

// A base of zero or below gives 0 whatever the exponent, even g = 0. That pins luma entry 0 to 0
// and chroma entry 128 to 128 in the tables below.
double power(double x, double g) {
  return x <= 0.0 ? 0.0 : RawDouble_incomplete_pow(x, g);
}

// Truncates toward zero, so callers add 0.5 first to round. Both range tests come before the cast
// because converting an out-of-range double to int32_t is undefined; values between -1 and 0
// truncate to 0.
int32_t trunc_clamped(double v) {
  if (!(v > -1.0)) return 0;  // also NaN
  if (v >= 256.0) return 255;
  return int32_t(v);
}

// The initialiser is positional: the order of names must follow the fields of
// VideoDenoiser3DOperations. Entries with the same signature, such as the Y and UV level setters,
// would swap without a compile error.
#define VNR_VD3D_OPS(P)                                                                                      \
  VideoDenoiser3DOperations {                                                                                \
    construct_VideoDenoiser3D_##P, destruct_VideoDenoiser3D_##P, VideoDenoiser3D_##P##_setParallelExecutor,  \
        VideoDenoiser3D_##P##_setMode, VideoDenoiser3D_##P##_setDenoiseLevelY,                               \
        VideoDenoiser3D_##P##_setDenoiseLevelUV, VideoDenoiser3D_##P##_setRect,                              \
        VideoDenoiser3D_##P##_setNormalizeTableY, VideoDenoiser3D_##P##_setNormalizeTableUV,                 \
        VideoDenoiser3D_##P##_init, VideoDenoiser3D_##P##_setTrans, VideoDenoiser3D_##P##_setPreviousResult, \
        VideoDenoiser3D_##P##_process                                                                        \
  }

// Destructs through the current operation table, then returns the memory. Clearing the pointer
// makes a second call a no-op and makes the frame calls answer VNR_ERROR_STATE. A failing destruct
// does not stop the release; both codes are merged.
ErrorCode release_object(VideoDenoiser3D* vd) {
  if (vd->object == nullptr) return VNR_OK;
  ErrorCode s = vd->ops.destruct != nullptr ? vd->ops.destruct(vd->object) : VNR_OK;
  s |= env_release(vd->environment, vd->object);
  vd->object = nullptr;
  return s;
}

}  // namespace

// Maps i to 255 * (i / 255)^g, rounded. With g = 2, i = 128 gives 255 * 0.252 = 64.25, plus 0.5 is
// 64.75, stored as 64. Entries 0 and 255 stay fixed for any positive g.
void video_denoiser3d_luma_table(double g, uint8_t* table) {
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t v = trunc_clamped(0.5 + 255.0 * power(double(i) / 255.0, g));
    table[i] = uint8_t(v > 255 ? 255 : v);
  }
}

// Applies the curve to the distance from the neutral value 128, separately on each side, so the
// sign of the colour difference is kept. With g = 2, c = 64 lies 64 below: 128 * 0.25 = 32, giving
// 96; c = 192 mirrors it to 160.
void video_denoiser3d_chroma_table(double g, uint8_t* table) {
  for (int32_t c = 0; c < 128; ++c) {
    table[c] = uint8_t(trunc_clamped(128.5 - 128.0 * power(double(128 - c) / 128.0, g)));
  }
  // The distance here ends at 127, not 128, since 256 has no entry. An exponent of 0 would give
  // 256.5 for every entry above 128, which the clamp holds at 255.
  for (int32_t c = 128; c < 256; ++c) {
    table[c] = uint8_t(trunc_clamped(128.5 + 128.0 * power(double(c - 128) / 128.0, g)));
  }
}

// The matrix entries are fixed point with 32768 as one, while tx and ty are added after the shift
// and so are in output units. With a = 32768, b = 0, tx = 5 and x = 10, the result is 5 + (327680
// >> 15) = 15. The 64-bit products keep large coordinates from overflowing before the shift.
ErrorCode VideoDenoiser3D_transAffine(const void* model, int32_t* outX, int32_t* outY, int32_t x, int32_t y) {
  const auto* m = static_cast<const Mvec6F32*>(model);
  *outX = int32_t(uint32_t(int64_t(m->tx) + ((int64_t(m->a) * x + int64_t(m->b) * y) >> 15)));
  *outY = int32_t(uint32_t(int64_t(m->ty) + ((int64_t(m->c) * x + int64_t(m->d) * y) >> 15)));
  return VNR_OK;
}

// Has the same signature as the affine form so that either can be given to setTrans. The untyped
// model must then really be a Mvec8Real.
ErrorCode VideoDenoiser3D_transHomography(const void* model, int32_t* outX, int32_t* outY, int32_t x,
                                          int32_t y) {
  return Mvec8Real_trans2DF32(static_cast<const Mvec8Real*>(model), outX, outY, x, y);
}

// Expects raw storage: the memory is zeroed without releasing anything held before. Zeroing leaves
// no object, no executor and a shrink factor of 0, which tells init to choose one; levels of -1
// mean not set.
ErrorCode construct_VideoDenoiser3D(VideoDenoiser3D* vd, Environment* env) {
  if (vd == nullptr || env == nullptr) return VNR_ERROR_PARAM;
  mem_set(vd, 0, sizeof *vd);
  vd->environment = env;
  const ErrorCode s = construct_MvecDetect(&vd->detector, env);
  identity(vd->tableY);
  identity(vd->tableUV);
  vd->tableYEnabled = 1;
  vd->tableUVEnabled = 1;
  vd->levelY = vd->levelUV = -1;
  vd->mode = 0;
  vd->rect[0] = vd->rect[1] = vd->rect[2] = vd->rect[3] = -1;
  return s;
}

ErrorCode destruct_VideoDenoiser3D(VideoDenoiser3D* vd) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = MvecDetect_end(&vd->detector);
  s |= release_object(vd);
  return s;
}

// Only stores the pointer; init hands it to the object it builds. The executor is not released by
// destruct, so it stays the caller's.
ErrorCode VideoDenoiser3D_setParallelExecutor(VideoDenoiser3D* vd, ParallelExecutor* executor) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  vd->executor = executor;
  return VNR_OK;
}

ErrorCode VideoDenoiser3D_setMode(VideoDenoiser3D* vd, int32_t mode) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  vd->mode = mode;
  return VNR_OK;
}

// The forwarding setters answer VNR_ERROR_STATE until init has built the per-layout object.
ErrorCode VideoDenoiser3D_setDenoiseLevelY(VideoDenoiser3D* vd, int32_t level) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  // Stored before the object check, so a level set ahead of init is kept despite the
  // VNR_ERROR_STATE answer, and init forwards it.
  vd->levelY = level;
  // A negative level is not forwarded: an existing object keeps its level, and the next init
  // leaves the new object at its own default.
  if (level < 0) return VNR_OK;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  return vd->ops.setDenoiseLevelY(vd->object, level);
}

ErrorCode VideoDenoiser3D_setDenoiseLevelUV(VideoDenoiser3D* vd, int32_t level) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  vd->levelUV = level;
  if (level < 0) return VNR_OK;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  return vd->ops.setDenoiseLevelUV(vd->object, level);
}

ErrorCode VideoDenoiser3D_setRect(VideoDenoiser3D* vd, const int32_t* rect) {
  if (vd == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  // Clears the lowest bit so that each edge falls on a whole 4:2:0 chroma sample: 7 becomes 6, and
  // -1 becomes -2.
  for (int i = 0; i < 4; ++i) vd->rect[i] = rect[i] & ~1;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  return vd->ops.setRect(vd->object, vd->rect);
}

// Copies the 256 entries, so the caller's table need not outlive the call. Null restores the
// identity and clears the flag, which makes init pass a null table to the object. The change
// reaches the object at the next init.
ErrorCode VideoDenoiser3D_setNormalizeTableY(VideoDenoiser3D* vd, const uint8_t* table) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  if (table != nullptr)
    mem_copy(vd->tableY, table, 256);
  else
    identity(vd->tableY);
  vd->tableYEnabled = table != nullptr;
  return VNR_OK;
}

ErrorCode VideoDenoiser3D_setNormalizeTableUV(VideoDenoiser3D* vd, const uint8_t* table) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  if (table != nullptr)
    mem_copy(vd->tableUV, table, 256);
  else
    identity(vd->tableUV);
  vd->tableUVEnabled = table != nullptr;
  return VNR_OK;
}

// Unlike the table setter, this forwards to an existing object at once. Before init the table is
// still built and kept, and init passes it on.
ErrorCode VideoDenoiser3D_setNormalizeGammaY(VideoDenoiser3D* vd, double gamma) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  video_denoiser3d_luma_table(gamma, vd->tableY);
  vd->tableYEnabled = 1;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  return vd->ops.setNormalizeTableY(vd->object, vd->tableY);
}

ErrorCode VideoDenoiser3D_setNormalizeGammaUV(VideoDenoiser3D* vd, double gamma) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  video_denoiser3d_chroma_table(gamma, vd->tableUV);
  vd->tableUVEnabled = 1;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  return vd->ops.setNormalizeTableUV(vd->object, vd->tableUV);
}

ErrorCode VideoDenoiser3D_init(VideoDenoiser3D* vd, int32_t width, int32_t height, int32_t format) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  // Must come before vd->ops is replaced, because the old object has to be destructed by the
  // functions of its own layout.
  ErrorCode s = release_object(vd);
  if (format == IMAGE_FORMAT_YUV420_SEMIPLANAR || format == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
    vd->ops = VNR_VD3D_OPS(Yuv420Semiplanar);
  } else if (format == IMAGE_FORMAT_YUV420_PLANAR) {
    vd->ops = VNR_VD3D_OPS(Yuv420Planar);
  } else {
    // The old object is already gone here, so after an unsupported format the frame calls answer
    // VNR_ERROR_STATE until an init succeeds in building one.
    return VNR_ERROR_UNSUPPORTED;
  }
  vd->object =
      static_cast<VideoDenoiser3DBlend*>(env_alloc(vd->environment, int32_t(sizeof(VideoDenoiser3DBlend))));
  if (vd->object == nullptr) return s | VNR_ERROR_MALLOC;
  VideoDenoiser3DBlend* o = vd->object;
  // The new object is constructed first, then given the stored settings, and only then initialised
  // with the frame size.
  s |= vd->ops.construct(o, vd->environment);
  s |= vd->ops.setParallelExecutor(o, vd->executor);
  s |= vd->ops.setMode(o, vd->mode);
  s |= vd->ops.setNormalizeTableY(o, vd->tableYEnabled ? vd->tableY : nullptr);
  s |= vd->ops.setNormalizeTableUV(o, vd->tableUVEnabled ? vd->tableUV : nullptr);
  if (vd->levelY >= 0) s |= vd->ops.setDenoiseLevelY(o, vd->levelY);
  if (vd->levelUV >= 0) s |= vd->ops.setDenoiseLevelUV(o, vd->levelUV);
  s |= vd->ops.init(o, width, height, VideoDenoiser3D_transAffine);

  MvecDetect* md = &vd->detector;
  // The detector is ended before its settings change and begun again only once the working size
  // and crop are in place.
  s |= MvecDetect_end(md);
  md->blockSize = 5;
  md->modelType = 6;
  md->normalize = 0;
  md->rejectWeak = 0;
  md->strengthScale = 32768;
  // Picks the smallest factor, at least 2, that brings the longer side to 360 or less. For
  // 1920x1080, (1920 + 359) / 360 = 6, so detection works on 320x180. A nonzero factor is left as
  // it is.
  if (vd->shrinkFactor == 0) {
    const int32_t longer = width > height ? width : height;
    const int32_t k = (longer + 359) / 360;
    vd->shrinkFactor = k > 2 ? k : 2;
  }
  const int32_t k = vd->shrinkFactor;
  md->workWidth = width / k;
  md->workHeight = height / k;
  md->cropLeft = 0;
  md->cropTop = 0;
  // The crop is cut to a whole multiple of k so that it shrinks exactly to the working size. A
  // width of 1366 with k = 4 gives 341 columns from a crop of 1364; the last two are left out of
  // detection.
  md->cropRight = k * (width / k);
  md->cropBottom = k * (height / k);
  if (MvecDetect_setResoParam(md, 24, 48, 24, 2, 20) < 0) s |= VNR_ERROR_PARAM;
  s |= MvecDetect_begin(md);
  vd->width = width;
  vd->height = height;
  vd->format = format;
  vd->frameCount = 0;
  return s;
}

ErrorCode VideoDenoiser3D_setPreviousResult(VideoDenoiser3D* vd, Image* previous) {
  if (vd == nullptr || previous == nullptr) return VNR_ERROR_PARAM;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  return vd->ops.setPreviousResult(vd->object, previous);
}

ErrorCode VideoDenoiser3D_process(VideoDenoiser3D* vd, Image* result, Image* source) {
  if (vd == nullptr || result == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  MvecDetect* md = &vd->detector;
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  const Rect crop{md->cropLeft, md->cropTop, md->cropRight, md->cropBottom};
  // Detection reads the frame from level 0 of the current pyramid, so the shrink has to come
  // first.
  ErrorCode s = Image_toYUint8Shrink(&md->curPyramid[0], source, &crop, vd->shrinkFactor);
  s |= MvecDetect_detectMvec(md, nullptr, nullptr);
  Mvec6F32 inverse;
  const ErrorCode inv = Mvec6F32_inv2(&inverse, &md->result);
  // A motion without an inverse maps nothing: the frame is blended as if the camera had not moved.
  if (inv != VNR_OK) Mvec6F32_setIdentity(&inverse);
  // The failed inversion is still reported, although the frame is blended and written.
  s |= inv;
  if (vd->frameCount != 0) s |= MvecDetect_setBaseImage(md);
  // Set for every frame because processWithMvec may have left the homography mapping in place,
  // which would read the affine model as the wrong type.
  s |= vd->ops.setTrans(vd->object, VideoDenoiser3D_transAffine);
  s |= vd->ops.process(vd->object, result, source, &inverse);
  ++vd->frameCount;
  return s;
}

// Blends with a motion supplied by the caller and bypasses the detector. kind 0 means model is a
// Mvec6F32, kind 1 a Mvec8Real; the pointer is cast on that word alone.
ErrorCode VideoDenoiser3D_processWithMvec(VideoDenoiser3D* vd, Image* result, Image* source,
                                          const void* model, int32_t kind) {
  if (vd == nullptr || model == nullptr) return VNR_ERROR_PARAM;
  if (kind != 0 && kind != 1) return VNR_ERROR_UNSUPPORTED;
  if (vd->object == nullptr) return VNR_ERROR_STATE;
  ErrorCode s = VNR_OK;
  Mvec6F32 affine;
  Mvec8Real homography;
  // Points at one of the two locals above, which are declared outside the branches so that they
  // are still alive when process reads the model.
  const void* inverse;
  if (kind == 0) {
    const ErrorCode inv = Mvec6F32_inv2(&affine, static_cast<const Mvec6F32*>(model));
    if (inv != VNR_OK) Mvec6F32_setIdentity(&affine);
    s |= inv;
    s |= vd->ops.setTrans(vd->object, VideoDenoiser3D_transAffine);
    inverse = &affine;
  } else {
    // Works on a copy because the inversion is done in place and the caller's model is const.
    mem_copy(&homography, model, sizeof homography);
    // A singular model leaves the identity behind.
    s |= Mvec8Real_inv(&homography, &homography);
    s |= vd->ops.setTrans(vd->object, VideoDenoiser3D_transHomography);
    inverse = &homography;
  }
  s |= vd->ops.process(vd->object, result, source, inverse);
  ++vd->frameCount;
  return s;
}

}  // namespace vnr::VNR_INSTANCE
