// Settings, getters and per-frame steps that several stabiliser variants share to the letter. Each
// variant's record carries the fields a template reads under the same names; a variant whose step
// differs keeps its own.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
#include "engines/moviestab/core/moviestab3_rings.h"
#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/render/moviestab3_renderer.h"
#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE::variant_ops {

template <class V>
ErrorCode set_detection_rect(V* obj, const velnor_Rect* rect) {
  if (obj == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  obj->detectionRect = Rect{rect->left, rect->top, rect->right, rect->bottom};
  return VNR_OK;
}

template <class V>
ErrorCode set_rendering_rect(V* obj, const velnor_Rect* rect) {
  if (obj == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  obj->renderingRect = Rect{rect->left, rect->top, rect->right, rect->bottom};
  return VNR_OK;
}

template <class V>
ErrorCode set_delay_frame_num(V* obj, int32_t n) {
  if (obj == nullptr || n < 0 || n > 8) return VNR_ERROR_PARAM;
  obj->delayFrameNum = n;
  return Deshaker_setDelayNum(&obj->smoother, n);
}

template <class V>
ErrorCode set_output_image_size(V* obj, int32_t width, int32_t height) {
  if (obj == nullptr || width < 1 || height < 1) return VNR_ERROR_PARAM;
  obj->outputImageWidth = width;
  obj->outputImageHeight = height;
  return VNR_OK;
}

template <class V>
ErrorCode set_scanline_orientation(V* obj, int32_t o) {
  if (obj == nullptr || o < 0 || o > 1) return VNR_ERROR_PARAM;
  obj->scanlineOrientation = o;
  return Deshaker_setScanlineOrientation(&obj->smoother, o);
}

// The fix level goes to the smoother only.
template <class V>
ErrorCode set_fix_level(V* obj, int32_t level) {
  if (obj == nullptr || level < 0) return VNR_ERROR_PARAM;
  return Deshaker_setFixLevel(&obj->smoother, level);
}

// A threshold kept as a double in [0, 1] (field: a member of the record or of its base).
template <class V, class R>
ErrorCode set_unit_thresh(V* obj, double R::*field, double t) {
  if (obj == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  obj->*field = t;
  return VNR_OK;
}

template <class V>
ErrorCode set_view_angle(V* obj, double angle, int32_t dimension) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_setViewAngle(&obj->gyro, angle, dimension);
}

template <class V>
ErrorCode set_parallel_executor(V* obj, ParallelExecutor* executor) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  obj->executor = executor;
  return VNR_OK;
}

template <class V>
ErrorCode set_vertical_direction(V* obj, double x, double y) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return Deshaker_setGravity(&obj->smoother, x, y);
}

template <class V>
ErrorCode get_failure_code(V* obj, uint32_t* bits) {
  if (obj == nullptr || bits == nullptr) return VNR_ERROR_PARAM;
  *bits = obj->failureBits;
  return VNR_OK;
}

template <class V>
ErrorCode set_render_effect(V* obj, int32_t effect) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_RendererParams_setEffect(&obj->renderGrid, effect);
}

// The gyro's samples into the gyro and its rotation into gyroMotion; the frame is marked as having
// gyro data.
template <class V>
ErrorCode update_gyro_motion(V* obj, const double* x, const double* y, const double* z, const int32_t* t,
                             int32_t count) {
  if (obj == nullptr || x == nullptr || y == nullptr || z == nullptr || t == nullptr || count < 0) {
    return VNR_ERROR_PARAM;
  }
  ErrorCode s = MovieStab3_Gyro_updateGyroData(&obj->gyro, x, y, z, t, count);
  s |= MovieStab3_Gyro_outputMvec(&obj->gyro, &obj->gyroMotion);
  obj->gyroFlag = 1;
  return s;
}

// The init arguments every variant accepts: positive sizes, a format number up to 62, at least two
// images and a mode 0 to 2.
inline bool init_args_ok(int32_t w, int32_t h, int32_t ow, int32_t oh, int32_t format, int32_t imageCount,
                         int32_t mode) {
  return w >= 1 && h >= 1 && ow >= 1 && oh >= 1 && format >= 0 && format <= 62 && imageCount >= 2 &&
         mode >= 0 && mode <= 2;
}

// The sizes, rectangles and centre of an init of a double-precision variant: the output image size
// defaults to the crop, an empty rendering rectangle becomes the whole frame, and the centre is the
// rendering rectangle's.
template <class V>
void init_geometry(V* obj, int32_t w, int32_t h, int32_t ow, int32_t oh) {
  obj->width = w;
  obj->height = h;
  obj->initOutputWidth = ow;
  obj->initOutputHeight = oh;
  if (obj->outputImageWidth == -1) obj->outputImageWidth = ow;
  if (obj->outputImageHeight == -1) obj->outputImageHeight = oh;
  for (double& q : obj->clippingQuadr) q = 0.0;
  obj->inputRect = {0, 0, w, h};
  obj->outputRect = {0, 0, obj->outputImageWidth, obj->outputImageHeight};
  const Rect& r = obj->renderingRect;
  if (r.left >= r.right || r.top >= r.bottom) obj->renderingRect = obj->inputRect;
  obj->centreX = (double(r.left) + r.right) / 2.0;
  obj->centreY = (double(r.top) + r.bottom) / 2.0;
}

// The homography outputs of the double-precision variants.

template <class V>
ErrorCode output_transform(V* obj, Mvec8Real* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  *m = obj->outputTransform;
  return VNR_OK;
}

// The clipping quadrilateral as the last stabilize left it.
template <class V>
ErrorCode held_clipping_quadr(V* obj, double* quad) {
  if (obj == nullptr || quad == nullptr) return VNR_ERROR_PARAM;
  for (int i = 0; i < 8; ++i) quad[i] = obj->clippingQuadr[i];
  return VNR_OK;
}

// Renders through the lattice, first recomputed for transform when one is given (the caller has checked
// its arguments).
template <class V>
ErrorCode render_lattice(V* obj, Image* output, const Image* input, const Mvec8Real* transform) {
  ErrorCode s = VNR_OK;
  if (transform != nullptr) s |= MovieStab3_RendererParams_calc(&obj->renderGrid, transform);
  s |= MovieStab3_Renderer_render(&obj->renderer, output, input, &obj->renderGrid);
  return s;
}

// The output scaling for an output crop of ow x oh about the rendering centre.
template <class V>
void set_output_scale(V* obj, int32_t ow, int32_t oh) {
  obj->outputScale.m[0] = double(ow) / obj->outputImageWidth;
  obj->outputScale.m[2] = obj->centreX - ow / 2.0;
  obj->outputScale.m[4] = double(oh) / obj->outputImageHeight;
  obj->outputScale.m[5] = obj->centreY - oh / 2.0;
}

// The renderer, its lattice and the smoother for the rendering rectangle and an output crop of ow x oh.
template <class V>
ErrorCode init_render_and_smoother(V* obj, int32_t format, int32_t ow, int32_t oh) {
  const Rect& rr = obj->renderingRect;
  ErrorCode s = MovieStab3_Renderer_init(&obj->renderer, obj->outputImageWidth, obj->outputImageHeight,
                                         format, 0, obj->executor);
  obj->renderGrid.executor = obj->executor;
  s |= MovieStab3_RendererParams_init(&obj->renderGrid, &obj->renderingRect, obj->outputImageWidth,
                                      obj->outputImageHeight, 8);
  s |= Deshaker_setFocalLength(&obj->smoother, obj->gyro.focalLength);
  s |= Deshaker_setMode(&obj->smoother, 0);
  s |= Deshaker_init(&obj->smoother, rr.right - rr.left, rr.bottom - rr.top, ow, oh);
  return s;
}

// The history, stability and raw rings, at their indices 0, the takes' statuses into *s. False, with
// VNR_ERROR_MALLOC in *s, when one cannot be had.
template <class V>
bool take_history_rings(V* obj, int32_t historyLength, int32_t rawLength, ErrorCode* s) {
  int32_t historyCapacity = obj->history != nullptr ? historyLength : 0;
  *s |= take_motion_ring(obj->heap, &obj->history, &historyCapacity, historyLength, Mvec8Real_setIdentity);
  if (obj->history == nullptr) {
    *s |= VNR_ERROR_MALLOC;
    return false;
  }
  obj->stabilityRingLength = frames_at_rate(obj->frameRate, 4);
  *s |= take_motion_ring(obj->heap, &obj->stabilityRing, &obj->stabilityRingCapacity,
                         obj->stabilityRingLength, Mvec8Real_setIdentity);
  if (obj->stabilityRing == nullptr) {
    obj->stabilityRingLength = 0;
    *s |= VNR_ERROR_MALLOC;
    return false;
  }
  int32_t rawCapacity = obj->rawRing != nullptr ? rawLength : 0;
  *s |= take_motion_ring(obj->heap, &obj->rawRing, &rawCapacity, rawLength, Mvec8Real_setIdentity);
  if (obj->rawRing == nullptr) {
    *s |= VNR_ERROR_MALLOC;
    return false;
  }
  obj->historyIndex = obj->stabilityIndex = obj->rawIndex = 0;
  return true;
}

// The moving-subject rule with its hold: while the half-threshold register (else the full one) is all
// set over the mask, a tracking ratio below 1.1 x thresh (below thresh) marks a moving subject and
// restarts the hold; a ratio above lets a running hold count down, still marking. Neither register set:
// no hold.
inline void hold_moving_subject(uint32_t halfRegister, uint32_t fullRegister, uint32_t mask, double ratio,
                                double thresh, int32_t holdLength, int32_t* holdCounter,
                                uint32_t* failureBits) {
  bool countDown = false;
  if ((halfRegister & mask) == mask) {
    if (ratio < 1.1 * thresh) {
      *failureBits |= kMovieStab3FailMovingSubject;
      *holdCounter = holdLength;
    } else {
      countDown = true;
    }
  } else if ((fullRegister & mask) == mask) {
    if (ratio < thresh) {
      *failureBits |= kMovieStab3FailMovingSubject;
      *holdCounter = holdLength;
    } else {
      countDown = true;
    }
  } else {
    *holdCounter = 0;
  }
  if (countDown) {
    if (*holdCounter > 0) {
      *failureBits |= kMovieStab3FailMovingSubject;
      --*holdCounter;
    } else {
      *holdCounter = 0;
    }
  }
}

}  // namespace vnr::VNR_INSTANCE::variant_ops
