// The steps that the live variant Ver3 and its gyro-led sibling Ver3H have in common. Both records
// carry the fields these templates read under the same names; each variant's operations call them, so
// a shared step exists once. Motions are Q15 Mvec6F32 in centred coordinates unless noted.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/core/moviestab3_variant_ops.h"
#include "engines/moviestab/core/moviestab3_ver3_rename.h"
#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/render/moviestab3_renderer.h"
#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "image/image.h"
#include "image/image_shrink_dispatcher.h"
#include "runtime/environment.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "motion/mvec_detect.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kVer3RawRingLength = 8;

// Task records of the forked steps, for either record.
template <class V>
struct Ver3SwapTaskOf {
  V* obj;
};
template <class V>
struct Ver3DeshakeTaskOf {
  V* obj;
  const Mvec6F32* motion;
};
struct MovieStab3_Ver3_ResidualTask {
  MvecDetect* detector;
  const Rect* band;
  int32_t* result;
};
struct MovieStab3_Ver3_ShrinkTask {
  Image* dst;  // the detector's current level-0 image
  const Image* src;
  Rect rect;  // the source rows of those destination rows
  int32_t k;
  int32_t firstRow;  // first destination row written
};

// The moving-subject score of one band; result: three words, the second receives the band's score, the
// other two 0.
VNR_API ErrorCode MovieStab3_Ver3_calcResidualMax(MvecDetect* detector, int32_t* result, const Rect* band);
VNR_API int32_t MovieStab3_Ver3_calcResidualMaxTask(void* task);

// Detection shrink factor for the larger side m of the measured region at mode 0..2.
int32_t ver3_shrink_factor(int32_t m, int32_t mode);
// The shrink of one task's rows of the crop (a MovieStab3_Ver3_ShrinkTask).
int32_t ver3_shrink_task(void* task);

namespace ver3_design {

inline bool rect_empty(const Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// trunc(t x 32768) for a threshold already checked to lie in a small range.
inline int32_t q15_of(double t) {
  return int32_t(t * 32768.0);
}

// Sum of the match weights of the level-0 reference features.
inline int64_t base_feature_weight(const MvecDetect* md) {
  if (md->baseFeats == nullptr) return 0;
  const FeatPntList& list = md->baseFeats[0];
  int64_t total = 0;
  for (int32_t i = 0; i < list.count; ++i) total += list.points[i].weight;
  return total;
}

template <class V>
ErrorCode destruct(V* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = env_release(obj->heap, obj->pseudoRing);
  s |= env_release(obj->heap, obj->motionRing);
  s |= env_release(obj->heap, obj->rawRing);
  obj->pseudoRing = obj->motionRing = obj->rawRing = nullptr;
  obj->motionRingCapacity = 0;
  s |= MvecDetect_end(&obj->detector);
  s |= destruct_MovieStab3_Gyro(&obj->gyro);
  s |= destruct_MovieStab3_Renderer(&obj->renderer);
  s |= destruct_MovieStab3_RendererParams(&obj->renderGrid);
  s |= destruct_Deshaker(&obj->smoother);
  return s;
}

// The settings and getters every variant shares.
using variant_ops::get_failure_code;
using variant_ops::set_delay_frame_num;
using variant_ops::set_detection_rect;
using variant_ops::set_fix_level;
using variant_ops::set_output_image_size;
using variant_ops::set_parallel_executor;
using variant_ops::set_render_effect;
using variant_ops::set_rendering_rect;
using variant_ops::set_scanline_orientation;
using variant_ops::set_vertical_direction;
using variant_ops::set_view_angle;

template <class V>
ErrorCode set_rolling_shutter_coeff(V* obj, double c) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  // The Q15 value must fit 32 bits (the interface gives -1..1).
  if (!(c > -65536.0 && c < 65536.0)) return VNR_ERROR_PARAM;
  obj->rollingShutterCoeff = q15_of(c);
  return Deshaker_setRollingShutterCoeff(&obj->smoother, c);
}

template <class V>
ErrorCode set_moving_subject_thresh(V* obj, double t) {
  if (obj == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  obj->movingSubjectThresh = q15_of(t);
  return VNR_OK;
}

template <class V>
ErrorCode set_no_movement_thresh(V* obj, double t) {
  if (obj == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  obj->noMovementThresh = q15_of(t);
  return VNR_OK;
}

template <class V>
ErrorCode set_featureless_thresh(V* obj, double t) {
  // The Q15 value must fit 32 bits: thresholds up to 65535 (far beyond any useful one) are accepted.
  if (obj == nullptr || !(t >= 0.0 && t < 65536.0)) return VNR_ERROR_PARAM;
  obj->featurelessThresh = q15_of(t);
  return VNR_OK;
}

// The gyro's rotation of the frame into *target; *flag tells whether the call carried samples (without
// samples the target is the identity).
template <class V>
ErrorCode update_gyro_data(V* obj, Mvec6F32* target, int32_t* flag, const double* x, const double* y,
                           const double* z, const int32_t* timestamps, int32_t count) {
  if (obj == nullptr || x == nullptr || y == nullptr || z == nullptr || timestamps == nullptr || count < 0) {
    return VNR_ERROR_PARAM;
  }
  ErrorCode s = MovieStab3_Gyro_updateGyroData(&obj->gyro, x, y, z, timestamps, count);
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  s |= MovieStab3_Gyro_outputMvec(&obj->gyro, &m);
  if (count == 0) {
    Mvec6F32_setIdentity(target);
    *flag = 0;
  } else {
    MovieStab3_Util_Mvec8Real_toMvec6F32(target, &m);
    *flag = 1;
  }
  return s;
}

template <class V>
ErrorCode output_mvec(V* obj, Mvec8Real* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Util_Mvec6F32_toMvec8Real(m, &obj->outputTransform);
}

template <class V>
ErrorCode output_mvec6f32(V* obj, Mvec6F32* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  *m = obj->outputTransform;
  return VNR_OK;
}

template <class V>
ErrorCode output_raw_mvec(V* obj, Mvec6F32* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (obj->rawRing == nullptr) return VNR_ERROR_STATE;
  int32_t i = (kVer3RawRingLength + obj->rawIndex - obj->delayFrameNum - 1) % kVer3RawRingLength;
  if (i < 0) i += kVer3RawRingLength;
  return MovieStab3_Util_changeOriginMvecF(m, &obj->rawRing[i], -obj->centreX, -obj->centreY);
}

// The render correction as a homography, and the clipping quadrilateral it gives.
template <class V>
ErrorCode update_clipping_quadr(V* obj, Mvec8Real* T) {
  ErrorCode s = MovieStab3_Util_Mvec6F32_toMvec8Real(T, &obj->outputTransform);
  s |= MovieStab3_Util_calcClippingQuadr(T, obj->clippingQuadr, &obj->renderingRect, &obj->outputRect,
                                         nullptr);
  return s;
}

template <class V>
ErrorCode get_clipping_quadr(V* obj, double* quad) {
  if (obj == nullptr || quad == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real T;
  const ErrorCode s = update_clipping_quadr(obj, &T);
  for (int i = 0; i < 8; ++i) quad[i] = obj->clippingQuadr[i];
  return s;
}

// Init steps 1 to 4 and the output scaling: argument tests (false: refused), sizes, rectangles and
// centre, the detector for the mode, the gyro, renderer, a lattice of `bands` bands and the smoother.
template <class V>
bool init_frame(V* obj, int32_t width, int32_t height, int32_t outWidth, int32_t outHeight, int32_t format,
                int32_t imageCount, int32_t mode, int32_t bands, ErrorCode* status) {
  constexpr int32_t kMaxFeatures[3] = {96, 48, 32};
  constexpr int32_t kMinFeatures[3] = {48, 24, 16};
  if (obj == nullptr ||
      !variant_ops::init_args_ok(width, height, outWidth, outHeight, format, imageCount, mode))
    return false;
  obj->firstFrame = 1;
  obj->width = width;
  obj->height = height;
  obj->initOutputWidth = outWidth;
  obj->initOutputHeight = outHeight;
  obj->imageCount = imageCount;
  if (obj->outputImageWidth == -1) obj->outputImageWidth = outWidth;
  if (obj->outputImageHeight == -1) obj->outputImageHeight = outHeight;

  for (double& q : obj->clippingQuadr) q = 0.0;
  obj->inputRect = {0, 0, width, height};
  obj->outputRect = {0, 0, obj->outputImageWidth, obj->outputImageHeight};
  if (rect_empty(obj->renderingRect)) obj->renderingRect = obj->inputRect;
  if (rect_empty(obj->detectionRect)) obj->detectionRect = obj->inputRect;
  const Rect& rr = obj->renderingRect;
  obj->centreX = int32_t((int64_t(rr.left) + rr.right) << 14);
  obj->centreY = int32_t((int64_t(rr.top) + rr.bottom) << 14);

  // Detector: ended first so that a repeated init starts from nothing.
  MvecDetect* md = &obj->detector;
  ErrorCode s = MvecDetect_end(md);
  md->blockSize = 5;
  md->modelType = 6;
  md->normalize = 0;
  md->rejectWeak = 0;
  md->strengthScale = 32768;
  const Rect& dr = obj->detectionRect;
  const int32_t dw = dr.right - dr.left;
  const int32_t dh = dr.bottom - dr.top;
  if (obj->shrinkFactor == 0) obj->shrinkFactor = ver3_shrink_factor(dw > dh ? dw : dh, mode);
  const int32_t k = obj->shrinkFactor;
  md->workWidth = (dw / k) & ~1;
  md->workHeight = (dh / k) & ~1;
  md->cropLeft = dr.left;
  md->cropTop = dr.top;
  md->cropRight = dr.left + k * md->workWidth;
  md->cropBottom = dr.top + k * md->workHeight;
  const int32_t levels = MvecDetect_setResoParam(md, 24, kMaxFeatures[mode], kMinFeatures[mode], 2, 10);
  if (levels < 0) s |= VNR_ERROR_PARAM;
  s |= MvecDetect_begin(md);
  if (md->outModel != nullptr) md->mvSetIdentity(md->outModel);
  if (md->curModel != nullptr) md->mvSetIdentity(md->curModel);

  s |= MovieStab3_Gyro_init(&obj->gyro, width, height);
  s |= MovieStab3_Renderer_init(&obj->renderer, obj->outputImageWidth, obj->outputImageHeight, format, 0,
                                obj->executor);
  s |= MovieStab3_RendererParams_initVertical(&obj->renderGrid, &obj->renderingRect, obj->outputImageWidth,
                                              obj->outputImageHeight, bands);
  s |= Deshaker_setMode(&obj->smoother, 0);
  s |= Deshaker_init(&obj->smoother, rr.right - rr.left, rr.bottom - rr.top, outWidth, outHeight);
  *status = s;
  return true;
}

// Output image pixels to the input pixels of the init-output window around the centre.
template <class V>
void set_output_scale(V* obj) {
  const int32_t outWidth = obj->initOutputWidth, outHeight = obj->initOutputHeight;
  obj->outputScale.a = int32_t((int64_t(outWidth) << 15) / obj->outputImageWidth);
  obj->outputScale.d = int32_t((int64_t(outHeight) << 15) / obj->outputImageHeight);
  obj->outputScale.b = obj->outputScale.c = 0;
  obj->outputScale.tx = int32_t(int64_t(obj->centreX) - (int64_t(outWidth) << 14));
  obj->outputScale.ty = int32_t(int64_t(obj->centreY) - (int64_t(outHeight) << 14));
}

// Shrinks the frame's detection crop into the detector's level-0 image, in row strips over the
// executor's workers when there is one.
template <class V>
ErrorCode shrink_frame(V* obj, const Image* image) {
  MvecDetect* md = &obj->detector;
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  Image* level0 = &md->curPyramid[0];
  const Rect crop{md->cropLeft, md->cropTop, md->cropRight, md->cropBottom};
  const int32_t k = obj->shrinkFactor;
  if (obj->executor == nullptr) return Image_toYUint8Shrink(level0, image, &crop, k);
  // Each task shrinks its own rows of the crop; together they give the one shrink of the whole crop.
  ErrorCode s = Image_init(level0, md->workWidth, md->workHeight, nullptr, IMAGE_FORMAT_UINT8);
  if (s != VNR_OK) return s;
  const int32_t rows = md->workHeight;
  int32_t tasks = ParallelExecutor_getNumberOfWorkers(obj->executor);
  if (tasks < 1) tasks = 1;
  if (tasks > rows) tasks = rows;
  for (int32_t i = 0; i < tasks; ++i) {
    const int32_t first = int32_t(int64_t(rows) * i / tasks);
    const int32_t end = int32_t(int64_t(rows) * (i + 1) / tasks);
    MovieStab3_Ver3_ShrinkTask task{};
    task.dst = level0;
    task.src = image;
    task.rect = Rect{crop.left, crop.top + k * first, crop.right, crop.top + k * end};
    task.k = k;
    task.firstRow = first;
    s |= ParallelExecutor_fork(obj->executor, ver3_shrink_task, &task, int32_t(sizeof task));
  }
  s |= ParallelExecutor_join(obj->executor);
  return s;
}

// The frame motion from the previous frame to this one, centred: the detector's result against the
// last detection (which takes the result).
template <class V>
ErrorCode frame_motion(V* obj, Mvec6F32* m) {
  *m = obj->detector.result;
  ErrorCode s = MovieStab3_Util_changeOriginMvecF(m, m, obj->centreX, obj->centreY);
  Mvec6F32 inverse;
  Mvec6F32_setIdentity(&inverse);
  s |= Mvec6F32_inv2(&inverse, &obj->lastDetection);
  obj->lastDetection = *m;
  s |= Mvec6F32_multDouble(m, m, &inverse);
  return s;
}

// The product of the motion ring, newest entry applied first.
template <class V>
ErrorCode accumulate_motion_ring(V* obj) {
  const int32_t L = obj->motionRingLength;
  Mvec6F32_setIdentity(&obj->accumulated);
  ErrorCode s = VNR_OK;
  for (int32_t i = 1; i <= L; ++i) {
    s |= Mvec6F32_multDouble(&obj->accumulated, &obj->accumulated,
                             &obj->motionRing[(obj->motionIndex + i) % L]);
  }
  return s;
}

// The moving-subject score: the largest residual box sum over at most 8 bands (0 on the first frame)
// with an executor, over the whole image inline without.
template <class V>
ErrorCode residual_score(V* obj, int32_t* score) {
  constexpr int32_t kMaxResidualBands = 8;
  MvecDetect* md = &obj->detector;
  *score = 0;
  if (md->basePyramid == nullptr) return VNR_ERROR_STATE;
  const int32_t W = md->basePyramid[0].width;
  const int32_t H = md->basePyramid[0].height;
  ErrorCode s = VNR_OK;
  if (obj->executor != nullptr) {
    if (obj->firstFrame) return VNR_OK;
    int32_t n = ParallelExecutor_getNumberOfWorkers(obj->executor);
    if (n > kMaxResidualBands) n = kMaxResidualBands;
    if (n < 1) n = 1;
    Rect bands[kMaxResidualBands];
    int32_t scores[kMaxResidualBands];
    for (int32_t i = 0; i < n; ++i) {
      bands[i] = {0, int32_t(int64_t(i) * H / n), W, int32_t(int64_t(i + 1) * H / n)};
      scores[i] = 0;
      MovieStab3_Ver3_ResidualTask task{md, &bands[i], &scores[i]};
      s |= ParallelExecutor_fork(obj->executor, MovieStab3_Ver3_calcResidualMaxTask, &task,
                                 int32_t(sizeof task));
    }
    s |= ParallelExecutor_join(obj->executor);
    for (int32_t i = 0; i < n; ++i) {
      if (scores[i] > *score) *score = scores[i];
    }
  } else {
    const Rect whole{0, 0, W, H};
    int32_t result[3] = {0, 0, 0};
    s |= MovieStab3_Ver3_calcResidualMax(md, result, &whole);
    *score = result[1];
  }
  return s;
}

// The swap step: after the first frame the newest frame's images and features become the reference.
template <class V>
int32_t swap_base_image_task(void* data) {
  V* obj = static_cast<Ver3SwapTaskOf<V>*>(data)->obj;
  if (obj->firstFrame) return VNR_OK;
  MvecDetect* md = &obj->detector;
  Image* pyramid = md->basePyramid;
  md->basePyramid = md->subPyramid;
  md->subPyramid = pyramid;
  FeatPntList* feats = md->baseFeats;
  md->baseFeats = md->subFeats;
  md->subFeats = feats;
  const ErrorCode s = MvecDetect_setBaseImage(md);
  Mvec6F32_setIdentity(&obj->lastDetection);
  return int32_t(s);
}

// The smoother step: the correction (none at rest), the smoother's limit bit, and the render correction
// at the corner origin times the output scaling.
template <class V>
int32_t deshake_task(void* data) {
  auto* t = static_cast<Ver3DeshakeTaskOf<V>*>(data);
  V* obj = t->obj;
  ErrorCode s = VNR_OK;
  if ((obj->failureBits & kMovieStab3FailNoMovement) == 0) {
    s |= Deshaker_deshake6F32(&obj->smoother, &obj->correction, t->motion);
  }
  uint32_t code = 0;
  s |= Deshaker_getFailureCode(&obj->smoother, &code);
  if (code & 1u) obj->failureBits |= kMovieStab3FailSmoother;
  s |= MovieStab3_Util_changeOriginMvecF(&obj->outputTransform, &obj->correction, -obj->centreX,
                                         -obj->centreY);
  s |= Mvec6F32_multDouble(&obj->outputTransform, &obj->outputTransform, &obj->outputScale);
  return int32_t(s);
}

// The base image advances beside the smoother (the two touch disjoint fields); inline in that order
// without an executor.
template <class V>
ErrorCode swap_and_deshake(V* obj, const Mvec6F32* m, int32_t (*swap)(void*), int32_t (*deshake)(void*)) {
  Ver3SwapTaskOf<V> swapTask{obj};
  Ver3DeshakeTaskOf<V> deshakeTask{obj, m};
  ErrorCode s = VNR_OK;
  if (obj->executor != nullptr) {
    s |= ParallelExecutor_fork(obj->executor, swap, &swapTask, int32_t(sizeof swapTask));
    s |= ParallelExecutor_fork(obj->executor, deshake, &deshakeTask, int32_t(sizeof deshakeTask));
    s |= ParallelExecutor_join(obj->executor);
  } else {
    s |= ErrorCode(swap(&swapTask));
    s |= ErrorCode(deshake(&deshakeTask));
  }
  return s;
}

}  // namespace ver3_design
}  // namespace vnr::VNR_INSTANCE
