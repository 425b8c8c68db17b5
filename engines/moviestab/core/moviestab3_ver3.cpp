// The live stabiliser variant: record, settings, init, detection, render and the motion outputs.
#include "engines/moviestab/core/moviestab3_ver3.h"

#include <initializer_list>

#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "image/image_shrink_dispatcher.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

constexpr int32_t kShrinkStep[3] = {720, 360, 180};
// Detector features wanted per mode: the most and the fewest.
constexpr int32_t kMaxFeatures[3] = {96, 48, 32};
constexpr int32_t kMinFeatures[3] = {48, 24, 16};

bool rect_empty(const Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// trunc(t x 32768) for a threshold already checked to lie in a small range.
int32_t q15_of(double t) {
  return int32_t(t * 32768.0);
}

void identity6(Mvec6F32* m) {
  Mvec6F32_setIdentity(m);
}

// The seven motion records of the variant back to the identity.
void reset_motions(MovieStab3_Ver3* obj) {
  for (Mvec6F32* m : {&obj->correction, &obj->outputScale, &obj->outputTransform, &obj->lastDetection,
                      &obj->accumulated, &obj->gyroMotion, &obj->prediction}) {
    identity6(m);
  }
}

// Takes n records for a ring when fewer than n are held (the old ring is returned first); all identity.
ErrorCode take_ring(Environment* heap, Mvec6F32** ring, int32_t* capacity, int32_t n) {
  if (*ring == nullptr || *capacity < n) {
    env_release(heap, *ring);
    *ring = nullptr;
    *capacity = 0;
    void* block = env_alloc(heap, int32_t(sizeof(Mvec6F32)) * n);
    if (block == nullptr) return VNR_ERROR_MALLOC;
    *ring = static_cast<Mvec6F32*>(block);
    *capacity = n;
  }
  for (int32_t i = 0; i < n; ++i) identity6(&(*ring)[i]);
  return VNR_OK;
}

// Rows of the shrink of one task: destination rows [first, end) of the level-0 image come from the
// source rows rect.top + k first .. rect.top + k end, the same samples as one shrink of the whole crop.
int32_t shrink_task(void* data) {
  auto* t = static_cast<MovieStab3_Ver3_ShrinkTask*>(data);
  Image part;
  construct_Image(&part, t->dst->env);
  ErrorCode s = Image_toYUint8Shrink(&part, t->src, &t->rect, t->k);
  if (s == VNR_OK) {
    const int32_t rows = part.height;
    const int32_t cols = part.width;
    for (int32_t j = 0; j < rows; ++j) {
      mem_copy(t->dst->dat0 + (int64_t(t->firstRow) + j) * t->dst->pitch0,
               part.dat0 + int64_t(j) * part.pitch0, uint32_t(cols));
    }
  }
  Image_init(&part, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return int32_t(s);
}

}  // namespace

int32_t ver3_shrink_factor(int32_t m, int32_t mode) {
  const int64_t step = kShrinkStep[mode];
  if (m <= 2 * step) return 2;
  const int64_t k = (int64_t(m) + step - 1) / step;
  return int32_t(k < 3 ? 3 : k);
}

int32_t MovieStab3_Ver3_getBufferSize(int32_t width, int32_t height, int32_t imageCount, int32_t mode) {
  (void)imageCount;
  if (mode < 0 || mode > 2) return -1;
  const int32_t k = ver3_shrink_factor(width > height ? width : height, mode);
  const int32_t w = width / k;
  const int32_t h = height / k;
  if (w < 4 || h < 4) return 0;
  const int64_t size = 3 * int64_t(w) * h + 524288;
  return size > INT32_MAX ? -1 : int32_t(size);
}

ErrorCode construct_MovieStab3_Ver3(MovieStab3_Ver3* obj, Environment* heap) {
  if (obj == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(obj, 0, sizeof *obj);
  obj->heap = heap;
  obj->outputImageWidth = -1;
  obj->outputImageHeight = -1;
  obj->firstFrame = 1;
  ErrorCode s = construct_MvecDetect(&obj->detector, heap);
  s |= construct_MovieStab3_Gyro(&obj->gyro, heap);
  s |= construct_Deshaker(&obj->smoother, heap, 1);
  s |= construct_MovieStab3_Renderer(&obj->renderer, heap);
  s |= construct_MovieStab3_RendererParams(&obj->renderGrid, heap);
  reset_motions(obj);
  obj->imageCount = 2;
  obj->rawRingLength = kVer3RawRingLength;
  obj->frameRate = 30;
  obj->movingSubjectThresh = 27852;
  obj->stabilityThresh = 1966;
  obj->errorSuppressionLevel = 4;
  obj->diffLimit = 15;
  obj->contrastLimit = 20;
  obj->featureLimit = 150;
  for (int32_t i = 0; i < kVer3FeatureHistory; ++i) obj->featureHistory[i] = 150;
  obj->noMovementMask = 1;
  return s;
}

ErrorCode destruct_MovieStab3_Ver3(MovieStab3_Ver3* obj) {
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

ErrorCode MovieStab3_Ver3_setDetectionRect(MovieStab3_Ver3* obj, const velnor_Rect* rect) {
  if (obj == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  obj->detectionRect = Rect{rect->left, rect->top, rect->right, rect->bottom};
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setRenderingRect(MovieStab3_Ver3* obj, const velnor_Rect* rect) {
  if (obj == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  obj->renderingRect = Rect{rect->left, rect->top, rect->right, rect->bottom};
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setDelayFrameNum(MovieStab3_Ver3* obj, int32_t n) {
  if (obj == nullptr || n < 0 || n > 8) return VNR_ERROR_PARAM;
  obj->delayFrameNum = n;
  return Deshaker_setDelayNum(&obj->smoother, n);
}

ErrorCode MovieStab3_Ver3_setOutputImageSize(MovieStab3_Ver3* obj, int32_t width, int32_t height) {
  if (obj == nullptr || width < 1 || height < 1) return VNR_ERROR_PARAM;
  obj->outputImageWidth = width;
  obj->outputImageHeight = height;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setRollingShutterCoeff(MovieStab3_Ver3* obj, double c) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  // The Q15 value must fit 32 bits (the interface gives -1..1).
  if (!(c > -65536.0 && c < 65536.0)) return VNR_ERROR_PARAM;
  obj->rollingShutterCoeff = q15_of(c);
  return Deshaker_setRollingShutterCoeff(&obj->smoother, c);
}

ErrorCode MovieStab3_Ver3_setScanlineOrientation(MovieStab3_Ver3* obj, int32_t o) {
  if (obj == nullptr || o < 0 || o > 1) return VNR_ERROR_PARAM;
  obj->scanlineOrientation = o;
  return Deshaker_setScanlineOrientation(&obj->smoother, o);
}

ErrorCode MovieStab3_Ver3_setFrameRate(MovieStab3_Ver3* obj, int32_t fps) {
  if (obj == nullptr || fps < 1) return VNR_ERROR_PARAM;
  obj->frameRate = fps;
  return Deshaker_setFrameRate(&obj->smoother, fps);
}

ErrorCode MovieStab3_Ver3_setFixLevel(MovieStab3_Ver3* obj, int32_t level) {
  if (obj == nullptr || level < 0) return VNR_ERROR_PARAM;
  return Deshaker_setFixLevel(&obj->smoother, level);
}

ErrorCode MovieStab3_Ver3_setErrorSuppressionLevel(MovieStab3_Ver3* obj, int32_t level) {
  if (obj == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  obj->errorSuppressionLevel = level;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setMovingSubjectThresh(MovieStab3_Ver3* obj, double t) {
  if (obj == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  obj->movingSubjectThresh = q15_of(t);
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setNoMovementThresh(MovieStab3_Ver3* obj, double t) {
  if (obj == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  obj->noMovementThresh = q15_of(t);
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setFeaturelessThresh(MovieStab3_Ver3* obj, double t) {
  // The Q15 value must fit 32 bits: thresholds up to 65535 (far beyond any useful one) are accepted.
  if (obj == nullptr || !(t >= 0.0 && t < 65536.0)) return VNR_ERROR_PARAM;
  obj->featurelessThresh = q15_of(t);
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setViewAngle(MovieStab3_Ver3* obj, double angle, int32_t dimension) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_setViewAngle(&obj->gyro, angle, dimension);
}

ErrorCode MovieStab3_Ver3_setParallelExecutor(MovieStab3_Ver3* obj, ParallelExecutor* executor) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  obj->executor = executor;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_init(MovieStab3_Ver3* obj, int32_t width, int32_t height, int32_t outWidth,
                               int32_t outHeight, int32_t format, int32_t imageCount, int32_t mode) {
  if (obj == nullptr || width < 1 || height < 1 || outWidth < 1 || outHeight < 1 || format < 0 ||
      format > 62 || imageCount < 2 || mode < 0 || mode > 2) {
    return VNR_ERROR_PARAM;
  }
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
                                              obj->outputImageHeight, kVer3RenderDivisions);

  s |= Deshaker_setMode(&obj->smoother, 0);
  s |= Deshaker_init(&obj->smoother, rr.right - rr.left, rr.bottom - rr.top, outWidth, outHeight);

  reset_motions(obj);
  obj->predictionPointer = nullptr;

  // Output image pixels to the input pixels of the init-output window around the centre.
  obj->outputScale.a = int32_t((int64_t(outWidth) << 15) / obj->outputImageWidth);
  obj->outputScale.d = int32_t((int64_t(outHeight) << 15) / obj->outputImageHeight);
  obj->outputScale.b = obj->outputScale.c = 0;
  obj->outputScale.tx = int32_t(int64_t(obj->centreX) - (int64_t(outWidth) << 14));
  obj->outputScale.ty = int32_t(int64_t(obj->centreY) - (int64_t(outHeight) << 14));

  obj->failureBits = 0;
  obj->gyroFlag = 0;
  obj->noMovementRegister = 0;
  obj->pseudoIndex = obj->motionIndex = obj->rawIndex = 0;
  // The no-movement window spans (frame rate x 8) / 30 frames, at least one.
  int32_t n = int32_t((int64_t(obj->frameRate) * 8) / 30);
  if (n < 1) n = 1;
  obj->noMovementMask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;

  int32_t pseudoCapacity = obj->pseudoRing != nullptr ? kVer3PseudoRingLength : 0;
  if (take_ring(obj->heap, &obj->pseudoRing, &pseudoCapacity, kVer3PseudoRingLength) != VNR_OK) {
    return s | VNR_ERROR_MALLOC;
  }
  // The motion ring spans (frame rate x 4) / 30 frames, at least one (stabilize indexes it modulo its
  // length); a longer ring than the one held is taken anew.
  int32_t length = int32_t((int64_t(obj->frameRate) * 4) / 30);
  if (length < 1) length = 1;
  obj->motionRingLength = length;
  if (take_ring(obj->heap, &obj->motionRing, &obj->motionRingCapacity, length) != VNR_OK) {
    obj->motionRingLength = 0;
    return s | VNR_ERROR_MALLOC;
  }
  int32_t rawCapacity = obj->rawRing != nullptr ? kVer3RawRingLength : 0;
  if (take_ring(obj->heap, &obj->rawRing, &rawCapacity, kVer3RawRingLength) != VNR_OK) {
    return s | VNR_ERROR_MALLOC;
  }

  obj->stabilityThresh = int32_t((int64_t(obj->stabilityThresh) * 30) / obj->frameRate);
  obj->noMovementThresh = int32_t((int64_t(obj->noMovementThresh) * 30) / obj->frameRate);

  ver3_apply_error_suppression(obj);
  return s;
}

ErrorCode MovieStab3_Ver3_addImage(MovieStab3_Ver3* obj, const Image* image) {
  if (obj == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  MvecDetect* md = &obj->detector;
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  Image* level0 = &md->curPyramid[0];
  const Rect crop{md->cropLeft, md->cropTop, md->cropRight, md->cropBottom};
  const int32_t k = obj->shrinkFactor;
  ErrorCode s = VNR_OK;
  if (obj->executor == nullptr) {
    s = Image_toYUint8Shrink(level0, image, &crop, k);
  } else {
    // Each task shrinks its own rows of the crop; together they give the one shrink of the whole crop.
    s = Image_init(level0, md->workWidth, md->workHeight, nullptr, IMAGE_FORMAT_UINT8);
    if (s == VNR_OK) {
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
        s |= ParallelExecutor_fork(obj->executor, shrink_task, &task, int32_t(sizeof task));
      }
      s |= ParallelExecutor_join(obj->executor);
    }
  }
  s |= MvecDetect_detectMvec(md, obj->predictionPointer, nullptr);
  obj->predictionPointer = nullptr;
  obj->failureBits = 0;
  return s;
}

ErrorCode MovieStab3_Ver3_updateGyroData(MovieStab3_Ver3* obj, const double* x, const double* y,
                                         const double* z, const int32_t* timestamps, int32_t count) {
  if (obj == nullptr || x == nullptr || y == nullptr || z == nullptr || timestamps == nullptr || count < 0) {
    return VNR_ERROR_PARAM;
  }
  ErrorCode s = MovieStab3_Gyro_updateGyroData(&obj->gyro, x, y, z, timestamps, count);
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  s |= MovieStab3_Gyro_outputMvec(&obj->gyro, &m);
  if (count == 0) {
    identity6(&obj->gyroMotion);
    obj->gyroFlag = 0;
  } else {
    MovieStab3_Util_Mvec8Real_toMvec6F32(&obj->gyroMotion, &m);
    obj->gyroFlag = 1;
  }
  return s;
}

ErrorCode MovieStab3_Ver3_setVerticalDirection(MovieStab3_Ver3* obj, double x, double y) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return Deshaker_setGravity(&obj->smoother, x, y);
}

ErrorCode MovieStab3_Ver3_getFailureCode(MovieStab3_Ver3* obj, uint32_t* bits) {
  if (obj == nullptr || bits == nullptr) return VNR_ERROR_PARAM;
  *bits = obj->failureBits;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setRenderEffect(MovieStab3_Ver3* obj, int32_t effect) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_RendererParams_setEffect(&obj->renderGrid, effect);
}

// Render and outputs.

ErrorCode MovieStab3_Ver3_outputMvec(MovieStab3_Ver3* obj, Mvec8Real* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Util_Mvec6F32_toMvec8Real(m, &obj->outputTransform);
}

ErrorCode MovieStab3_Ver3_outputMvec6F32(MovieStab3_Ver3* obj, Mvec6F32* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  *m = obj->outputTransform;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_outputRawMvec(MovieStab3_Ver3* obj, Mvec6F32* m, void* spare) {
  (void)spare;
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (obj->rawRing == nullptr) return VNR_ERROR_STATE;
  int32_t i = (kVer3RawRingLength + obj->rawIndex - obj->delayFrameNum - 1) % kVer3RawRingLength;
  if (i < 0) i += kVer3RawRingLength;
  return MovieStab3_Util_changeOriginMvecF(m, &obj->rawRing[i], -obj->centreX, -obj->centreY);
}

namespace {

ErrorCode update_clipping_quadr(MovieStab3_Ver3* obj, Mvec8Real* T) {
  ErrorCode s = MovieStab3_Util_Mvec6F32_toMvec8Real(T, &obj->outputTransform);
  s |= MovieStab3_Util_calcClippingQuadr(T, obj->clippingQuadr, &obj->renderingRect, &obj->outputRect,
                                         nullptr);
  return s;
}

double clamp_to(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Bends every lattice vertex by the fraction of the motions into and out of the rendered frame that
// belongs to its row, undoing the rolling shutter.
ErrorCode rolling_shutter_pass(MovieStab3_Ver3* obj) {
  if (obj->rawRing == nullptr || obj->height < 1) return VNR_ERROR_STATE;
  Mvec8Real S, Sinv, A, B;
  ErrorCode s = Mvec8Real_setIdentity(&S);
  s |= Deshaker_getRollingShutterMvec(&obj->smoother, &S);
  s |= Mvec8Real_inv(&Sinv, &S);
  s |= MovieStab3_Util_Mvec6F32_toMvec8Real(&A, &obj->rawRing[(kVer3RawRingLength + obj->rawIndex - 2) % 8]);
  s |= MovieStab3_Util_Mvec6F32_toMvec8Real(&B, &obj->rawRing[(kVer3RawRingLength + obj->rawIndex - 1) % 8]);
  double sinA = 0.0, sinB = 0.0;
  s |= Deshaker_Util_calcZRotSin(&A, &sinA, obj->scanlineOrientation);
  s |= Deshaker_Util_calcZRotSin(&B, &sinB, obj->scanlineOrientation);
  const double thetaA = RawDouble_asin(sinA);
  const double thetaB = RawDouble_asin(sinB);
  // Translations of the two motions (their m8 is 1: they come from affine records).
  const double ax = A.m[2] / A.m[8], ay = A.m[5] / A.m[8];
  const double bx = B.m[2] / B.m[8], by = B.m[5] / B.m[8];
  const double cx = obj->centreX / 32768.0;
  const double cy = obj->centreY / 32768.0;
  const double coeff = obj->rollingShutterCoeff / 32768.0;
  const double height = double(obj->height);
  const Rect& rr = obj->renderingRect;
  const double xlo = rr.left + 1, xhi = rr.right - 1, ylo = rr.top + 1, yhi = rr.bottom - 1;

  MovieStab3_RendererParams* grid = &obj->renderGrid;
  const int64_t n = int64_t(grid->columns) * grid->rows;
  for (int64_t i = 0; i < n; ++i) {
    Mvec8Real M = Sinv;
    for (int pass = 0; pass < 2; ++pass) {
      double px = grid->mappedX[i] - cx;
      double py = grid->mappedY[i] - cy;
      s |= Mvec8Real_trans2DReal(&M, &px, &py, px, py);
      const double t = (py / height) * coeff;
      const double wA = t * 0.5 * (1.0 - t);
      const double wB = t * 0.5 * (t + 1.0);
      const double theta = -(wA * thetaA + wB * thetaB);
      Mvec8Real R;
      Mvec8Real_setIdentity(&R);
      const double c = RawDouble_cos(theta);
      const double sn = RawDouble_sin(theta);
      R.m[0] = c;
      R.m[1] = sn;
      R.m[2] = wA * ax + wB * bx;
      R.m[3] = -sn;
      R.m[4] = c;
      R.m[5] = wA * ay + wB * by;
      s |= Mvec8Real_trans2DReal(&R, &px, &py, px, py);
      grid->mappedX[i] = clamp_to(px + cx, xlo, xhi);
      grid->mappedY[i] = clamp_to(py + cy, ylo, yhi);
      s |= Mvec8Real_inv(&M, &R);
    }
  }
  return s;
}

}  // namespace

ErrorCode MovieStab3_Ver3_getClippingQuadr(MovieStab3_Ver3* obj, double* quad) {
  if (obj == nullptr || quad == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real T;
  const ErrorCode s = update_clipping_quadr(obj, &T);
  for (int i = 0; i < 8; ++i) quad[i] = obj->clippingQuadr[i];
  return s;
}

ErrorCode MovieStab3_Ver3_render(MovieStab3_Ver3* obj, Image* output, const Image* input,
                                 const Mvec8Real* transform) {
  if (obj == nullptr || output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real T;
  ErrorCode s = update_clipping_quadr(obj, &T);
  s |= MovieStab3_RendererParams_calc(&obj->renderGrid, &T);
  if (obj->delayFrameNum == 1) s |= rolling_shutter_pass(obj);
  if (transform != nullptr) s |= MovieStab3_RendererParams_calc(&obj->renderGrid, transform);
  s |= MovieStab3_Renderer_render(&obj->renderer, output, input, &obj->renderGrid);
  return s;
}

// The slot table.

void ver3_install_slots(MovieStab3* ms) {
  using V = MovieStab3_Ver3;
  ms->construct = [](void* o, Environment* h) { return construct_MovieStab3_Ver3(static_cast<V*>(o), h); };
  ms->destruct = [](void* o) { return destruct_MovieStab3_Ver3(static_cast<V*>(o)); };
  ms->setDetectionRect = [](void* o, const velnor_Rect* r) {
    return MovieStab3_Ver3_setDetectionRect(static_cast<V*>(o), r);
  };
  ms->setRenderingRect = [](void* o, const velnor_Rect* r) {
    return MovieStab3_Ver3_setRenderingRect(static_cast<V*>(o), r);
  };
  ms->setDelayFrameNum = [](void* o, int32_t n) {
    return MovieStab3_Ver3_setDelayFrameNum(static_cast<V*>(o), n);
  };
  ms->setOutputImageSize = [](void* o, int32_t w, int32_t h) {
    return MovieStab3_Ver3_setOutputImageSize(static_cast<V*>(o), w, h);
  };
  ms->setRollingShutterCoeff = [](void* o, double c) {
    return MovieStab3_Ver3_setRollingShutterCoeff(static_cast<V*>(o), c);
  };
  ms->setScanlineOrientation = [](void* o, int32_t v) {
    return MovieStab3_Ver3_setScanlineOrientation(static_cast<V*>(o), v);
  };
  ms->setFrameRate = [](void* o, int32_t f) { return MovieStab3_Ver3_setFrameRate(static_cast<V*>(o), f); };
  ms->setFixLevel = [](void* o, int32_t l) { return MovieStab3_Ver3_setFixLevel(static_cast<V*>(o), l); };
  ms->setErrorSuppressionLevel = [](void* o, int32_t l) {
    return MovieStab3_Ver3_setErrorSuppressionLevel(static_cast<V*>(o), l);
  };
  ms->setMovingSubjectThresh = [](void* o, double t) {
    return MovieStab3_Ver3_setMovingSubjectThresh(static_cast<V*>(o), t);
  };
  ms->setNoMovementThresh = [](void* o, double t) {
    return MovieStab3_Ver3_setNoMovementThresh(static_cast<V*>(o), t);
  };
  ms->setFeaturelessThresh = [](void* o, double t) {
    return MovieStab3_Ver3_setFeaturelessThresh(static_cast<V*>(o), t);
  };
  ms->setViewAngle = [](void* o, double a, int32_t d) {
    return MovieStab3_Ver3_setViewAngle(static_cast<V*>(o), a, d);
  };
  ms->setImageGyroTimeLag = nullptr;
  ms->setParallelExecutor = [](void* o, ParallelExecutor* e) {
    return MovieStab3_Ver3_setParallelExecutor(static_cast<V*>(o), e);
  };
  ms->init = [](void* o, int32_t w, int32_t h, int32_t ow, int32_t oh, int32_t f, int32_t n, int32_t m) {
    return MovieStab3_Ver3_init(static_cast<V*>(o), w, h, ow, oh, f, n, m);
  };
  ms->addImage = [](void* o, const Image* im) { return MovieStab3_Ver3_addImage(static_cast<V*>(o), im); };
  ms->addImageTimestamp = nullptr;
  ms->updateGyroData = [](void* o, const double* x, const double* y, const double* z, const int32_t* t,
                          int32_t n) {
    return MovieStab3_Ver3_updateGyroData(static_cast<V*>(o), x, y, z, t, n);
  };
  ms->setVerticalDirection = [](void* o, double x, double y) {
    return MovieStab3_Ver3_setVerticalDirection(static_cast<V*>(o), x, y);
  };
  ms->stabilize = [](void* o) { return MovieStab3_Ver3_stabilize(static_cast<V*>(o)); };
  ms->outputMvec = [](void* o, Mvec8Real* m) { return MovieStab3_Ver3_outputMvec(static_cast<V*>(o), m); };
  ms->outputMvec6F32 = [](void* o, Mvec6F32* m) {
    return MovieStab3_Ver3_outputMvec6F32(static_cast<V*>(o), m);
  };
  ms->outputRawMvec = [](void* o, void* m, void* spare) {
    return MovieStab3_Ver3_outputRawMvec(static_cast<V*>(o), static_cast<Mvec6F32*>(m), spare);
  };
  ms->render = [](void* o, Image* out, const Image* in, const Mvec8Real* t) {
    return MovieStab3_Ver3_render(static_cast<V*>(o), out, in, t);
  };
  ms->getFailureCode = [](void* o, uint32_t* b) {
    return MovieStab3_Ver3_getFailureCode(static_cast<V*>(o), b);
  };
  ms->getClippingQuadr = [](void* o, double* q) {
    return MovieStab3_Ver3_getClippingQuadr(static_cast<V*>(o), q);
  };
  ms->setRenderEffect = [](void* o, int32_t e) {
    return MovieStab3_Ver3_setRenderEffect(static_cast<V*>(o), e);
  };
}

}  // namespace vnr::VNR_INSTANCE
