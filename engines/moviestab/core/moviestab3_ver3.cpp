// The live stabiliser variant: record, settings, init, detection, render and the motion outputs.
#include "engines/moviestab/core/moviestab3_ver3.h"

#include <initializer_list>

#include "engines/moviestab/core/moviestab3_rings.h"
#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "image/image_shrink_dispatcher.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Largest allowed longer side of the shrunk image, indexed by mode 0 to 2. ver3_shrink_factor
// picks its divisor so that the result stays at or below this step.
constexpr int32_t kShrinkStep[3] = {720, 360, 180};
void identity6(Mvec6F32* m) {
  Mvec6F32_setIdentity(m);
}

// The seven motion records of the variant back to the identity.
void reset_motions(MovieStab3_Ver3* obj) {
  // Both construct and init depend on this: an all-zero record is not an identity motion. The
  // rings and predictionPointer are not covered, so init handles those itself.
  for (Mvec6F32* m : {&obj->correction, &obj->outputScale, &obj->outputTransform, &obj->lastDetection,
                      &obj->accumulated, &obj->gyroMotion, &obj->prediction}) {
    identity6(m);
  }
}

// Rows of the shrink of one task: destination rows [first, end) of the level-0 image come from the
// source rows rect.top + k first .. rect.top + k end, the same samples as one shrink of the whole crop.
}  // namespace

// Shrinks the task's own rectangle into a local image, then copies it row by row into the shared
// destination, starting at firstRow. Tasks that run side by side must therefore be given bands of
// destination rows that do not overlap.
int32_t ver3_shrink_task(void* data) {
  auto* t = static_cast<MovieStab3_Ver3_ShrinkTask*>(data);
  Image part;
  construct_Image(&part, t->dst->env);
  ErrorCode s = Image_toYUint8Shrink(&part, t->src, &t->rect, t->k);
  if (s == VNR_OK) {
    const int32_t rows = part.height;
    const int32_t cols = part.width;
    for (int32_t j = 0; j < rows; ++j) {
      // The row number is widened to 64 bits before it is multiplied by the pitch, so the byte
      // offset cannot overflow 32 bits on a large image.
      mem_copy(t->dst->dat0 + (int64_t(t->firstRow) + j) * t->dst->pitch0,
               part.dat0 + int64_t(j) * part.pitch0, uint32_t(cols));
    }
  }
  // Reached on success and on failure alike, so the temporary image is reset to empty whatever the
  // shrink returned.
  Image_init(&part, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return int32_t(s);
}

// The divisor is 2 up to twice the step and the rounded-up quotient m / step beyond it. In mode 0
// a longer side of 1440 gives 2, while 1920 gives (1920 + 719) / 720 = 3 and a shrunk side of 640.
// The mode indexes the table unchecked, so callers must pass 0 to 2.
int32_t ver3_shrink_factor(int32_t m, int32_t mode) {
  const int64_t step = kShrinkStep[mode];
  if (m <= 2 * step) return 2;
  const int64_t k = (int64_t(m) + step - 1) / step;
  return int32_t(k < 3 ? 3 : k);
}

// Returns -1 for a bad mode or a size beyond int32_t, and 0 when the shrunk frame would have a
// side under 4 pixels, so callers must treat zero and negative results as different failures.
int32_t MovieStab3_Ver3_getBufferSize(int32_t width, int32_t height, int32_t imageCount, int32_t mode) {
  (void)imageCount;
  if (mode < 0 || mode > 2) return -1;
  const int32_t k = ver3_shrink_factor(width > height ? width : height, mode);
  const int32_t w = width / k;
  const int32_t h = height / k;
  if (w < 4 || h < 4) return 0;
  // For 1920 x 1080 in mode 0 the divisor is 3, the shrunk frame 640 x 360, and the size 3 x 640 x
  // 360 + 524288 = 1215488. The product is formed in 64 bits so that the range test below sees the
  // true value.
  const int64_t size = 3 * int64_t(w) * h + 524288;
  return size > INT32_MAX ? -1 : int32_t(size);
}

ErrorCode construct_MovieStab3_Ver3(MovieStab3_Ver3* obj, Environment* heap) {
  if (obj == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Everything is overwritten, ring pointers included, so calling this on a record that still
  // holds rings would lose them. The null pointers left here are what tells init that no ring has
  // been taken yet.
  mem_set(obj, 0, sizeof *obj);
  obj->heap = heap;
  // A size of -1 marks the output size as not set; valid sizes are positive.
  obj->outputImageWidth = -1;
  obj->outputImageHeight = -1;
  obj->firstFrame = 1;
  // The statuses are OR-ed together and no failure stops the sequence, so every part gets its
  // constructor call and the caller sees the combined result.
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
  // The history starts full of the same value as featureLimit instead of the zeros left by
  // mem_set.
  for (int32_t i = 0; i < kVer3FeatureHistory; ++i) obj->featureHistory[i] = 150;
  obj->noMovementMask = 1;
  return s;
}

ErrorCode destruct_MovieStab3_Ver3(MovieStab3_Ver3* obj) {
  return ver3_design::destruct(obj);
}

ErrorCode MovieStab3_Ver3_setDetectionRect(MovieStab3_Ver3* obj, const velnor_Rect* rect) {
  return ver3_design::set_detection_rect(obj, rect);
}

ErrorCode MovieStab3_Ver3_setRenderingRect(MovieStab3_Ver3* obj, const velnor_Rect* rect) {
  return ver3_design::set_rendering_rect(obj, rect);
}

// A delay of exactly 1 also makes render run the rolling shutter pass.
ErrorCode MovieStab3_Ver3_setDelayFrameNum(MovieStab3_Ver3* obj, int32_t n) {
  return ver3_design::set_delay_frame_num(obj, n);
}

ErrorCode MovieStab3_Ver3_setOutputImageSize(MovieStab3_Ver3* obj, int32_t width, int32_t height) {
  return ver3_design::set_output_image_size(obj, width, height);
}

// The field is read back as Q15 by rolling_shutter_pass, where 32768 counts as 1.0.
ErrorCode MovieStab3_Ver3_setRollingShutterCoeff(MovieStab3_Ver3* obj, double c) {
  return ver3_design::set_rolling_shutter_coeff(obj, c);
}

ErrorCode MovieStab3_Ver3_setScanlineOrientation(MovieStab3_Ver3* obj, int32_t o) {
  return ver3_design::set_scanline_orientation(obj, o);
}

// The frame rate reaches the smoother only; this variant's gyro keeps its own default.
ErrorCode MovieStab3_Ver3_setFrameRate(MovieStab3_Ver3* obj, int32_t fps) {
  // Refusing rates below 1 also protects init, which divides by the stored rate. Init derives the
  // ring length, the no-movement window and two thresholds from it, so a rate set afterwards does
  // not change them until init runs again.
  if (obj == nullptr || fps < 1) return VNR_ERROR_PARAM;
  obj->frameRate = fps;
  return Deshaker_setFrameRate(&obj->smoother, fps);
}

ErrorCode MovieStab3_Ver3_setFixLevel(MovieStab3_Ver3* obj, int32_t level) {
  return ver3_design::set_fix_level(obj, level);
}

ErrorCode MovieStab3_Ver3_setErrorSuppressionLevel(MovieStab3_Ver3* obj, int32_t level) {
  if (obj == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  // Only stores the level; init is where ver3_apply_error_suppression is called after it.
  obj->errorSuppressionLevel = level;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3_setMovingSubjectThresh(MovieStab3_Ver3* obj, double t) {
  return ver3_design::set_moving_subject_thresh(obj, t);
}

// Init multiplies the stored threshold by 30 / frameRate, so a value set before init is taken as
// meant for 30 frames per second.
ErrorCode MovieStab3_Ver3_setNoMovementThresh(MovieStab3_Ver3* obj, double t) {
  return ver3_design::set_no_movement_thresh(obj, t);
}

ErrorCode MovieStab3_Ver3_setFeaturelessThresh(MovieStab3_Ver3* obj, double t) {
  return ver3_design::set_featureless_thresh(obj, t);
}

ErrorCode MovieStab3_Ver3_setViewAngle(MovieStab3_Ver3* obj, double angle, int32_t dimension) {
  return ver3_design::set_view_angle(obj, angle, dimension);
}

ErrorCode MovieStab3_Ver3_setParallelExecutor(MovieStab3_Ver3* obj, ParallelExecutor* executor) {
  return ver3_design::set_parallel_executor(obj, executor);
}

// Settings such as the frame rate, output size and rectangles belong before this call, because the
// lengths and scales are derived here. The rings are taken one after another, and a failed one
// returns at once with VNR_ERROR_MALLOC, leaving the later rings, the threshold scaling and the
// error suppression undone.
ErrorCode MovieStab3_Ver3_init(MovieStab3_Ver3* obj, int32_t width, int32_t height, int32_t outWidth,
                               int32_t outHeight, int32_t format, int32_t imageCount, int32_t mode) {
  ErrorCode s = VNR_OK;
  if (!ver3_design::init_frame(obj, width, height, outWidth, outHeight, format, imageCount, mode,
                               kVer3RenderDivisions, &s)) {
    return VNR_ERROR_PARAM;
  }
  reset_motions(obj);
  obj->predictionPointer = nullptr;

  // Has to follow reset_motions, which puts outputScale back to the identity and would wipe the
  // scale set here.
  ver3_design::set_output_scale(obj);

  obj->failureBits = 0;
  obj->gyroFlag = 0;
  obj->noMovementRegister = 0;
  obj->pseudoIndex = obj->motionIndex = obj->rawIndex = 0;
  // The no-movement window spans (frame rate x 8) / 30 frames, at least one.
  obj->noMovementMask = window_mask(frames_at_rate(obj->frameRate, 8));

  // This ring has a fixed length, so no capacity is stored: a ring already held from an earlier
  // init has the full length, and a missing one counts as 0.
  int32_t pseudoCapacity = obj->pseudoRing != nullptr ? kVer3PseudoRingLength : 0;
  if (take_motion_ring(obj->heap, &obj->pseudoRing, &pseudoCapacity, kVer3PseudoRingLength,
                       Mvec6F32_setIdentity) != VNR_OK) {
    return s | VNR_ERROR_MALLOC;
  }
  // The motion ring spans (frame rate x 4) / 30 frames, at least one (stabilize indexes it modulo its
  // length); a longer ring than the one held is taken anew.
  const int32_t length = frames_at_rate(obj->frameRate, 4);
  // At 30 frames per second the ring holds 4 motions, at 60 it holds 8. As the length varies
  // between inits, the capacity is kept in the record, unlike that of the two fixed rings.
  obj->motionRingLength = length;
  if (take_motion_ring(obj->heap, &obj->motionRing, &obj->motionRingCapacity, length, Mvec6F32_setIdentity) !=
      VNR_OK) {
    // The length set above is withdrawn, so the record does not claim motions that it has no
    // memory for.
    obj->motionRingLength = 0;
    return s | VNR_ERROR_MALLOC;
  }
  int32_t rawCapacity = obj->rawRing != nullptr ? kVer3RawRingLength : 0;
  if (take_motion_ring(obj->heap, &obj->rawRing, &rawCapacity, kVer3RawRingLength, Mvec6F32_setIdentity) !=
      VNR_OK) {
    return s | VNR_ERROR_MALLOC;
  }

  // Both thresholds are scaled from 30 frames per second to the actual rate: the default 1966
  // stays as it is at 30, becomes 983 at 60 and 2457 at 24. The product is taken in 64 bits before
  // the division.
  obj->stabilityThresh = int32_t((int64_t(obj->stabilityThresh) * 30) / obj->frameRate);
  obj->noMovementThresh = int32_t((int64_t(obj->noMovementThresh) * 30) / obj->frameRate);

  ver3_apply_error_suppression(obj);
  return s;
}

// Shrinks the frame for the detector and then detects its motion. Detection runs even when the
// shrink reports an error, and both statuses are returned together.
ErrorCode MovieStab3_Ver3_addImage(MovieStab3_Ver3* obj, const Image* image) {
  if (obj == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  MvecDetect* md = &obj->detector;
  // Without a current pyramid the detector has nothing to put the frame into, so this is reported
  // as a state error, not as a bad argument.
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  ErrorCode s = ver3_design::shrink_frame(obj, image);
  s |= MvecDetect_detectMvec(md, obj->predictionPointer, nullptr);
  // A prediction serves one frame only; unless a new one is set, the next detection runs without
  // it.
  obj->predictionPointer = nullptr;
  // The bits describe a single frame, so getFailureCode has to be read before the next image is
  // added.
  obj->failureBits = 0;
  return s;
}

// The motion and the flag are handed over by address. Init resets both, so samples meant for a
// frame have to come after init.
ErrorCode MovieStab3_Ver3_updateGyroData(MovieStab3_Ver3* obj, const double* x, const double* y,
                                         const double* z, const int32_t* timestamps, int32_t count) {
  return ver3_design::update_gyro_data(obj, &obj->gyroMotion, &obj->gyroFlag, x, y, z, timestamps, count);
}

ErrorCode MovieStab3_Ver3_setVerticalDirection(MovieStab3_Ver3* obj, double x, double y) {
  return ver3_design::set_vertical_direction(obj, x, y);
}

ErrorCode MovieStab3_Ver3_getFailureCode(MovieStab3_Ver3* obj, uint32_t* bits) {
  return ver3_design::get_failure_code(obj, bits);
}

ErrorCode MovieStab3_Ver3_setRenderEffect(MovieStab3_Ver3* obj, int32_t effect) {
  return ver3_design::set_render_effect(obj, effect);
}

// Render and outputs.

ErrorCode MovieStab3_Ver3_outputMvec(MovieStab3_Ver3* obj, Mvec8Real* m) {
  return ver3_design::output_mvec(obj, m);
}

ErrorCode MovieStab3_Ver3_outputMvec6F32(MovieStab3_Ver3* obj, Mvec6F32* m) {
  return ver3_design::output_mvec6f32(obj, m);
}

ErrorCode MovieStab3_Ver3_outputRawMvec(MovieStab3_Ver3* obj, Mvec6F32* m, void* spare) {
  (void)spare;
  return ver3_design::output_raw_mvec(obj, m);
}

namespace {

// A NaN fails both comparisons and is returned unchanged.
double clamp_to(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Bends every lattice vertex by the fraction of the motions into and out of the rendered frame that
// belongs to its row, undoing the rolling shutter.
ErrorCode rolling_shutter_pass(MovieStab3_Ver3* obj) {
  // The height is a divisor below and the raw ring supplies both motions, so neither may be
  // missing.
  if (obj->rawRing == nullptr || obj->height < 1) return VNR_ERROR_STATE;
  Mvec8Real S, Sinv, A, B;
  ErrorCode s = Mvec8Real_setIdentity(&S);
  s |= Deshaker_getRollingShutterMvec(&obj->smoother, &S);
  s |= Mvec8Real_inv(&Sinv, &S);
  // The length is added before subtracting so that the index never goes negative: with a length of
  // 8, rawIndex 0 reads slots 6 and 7, and rawIndex 1 reads slots 7 and 0. The literal 8 has to
  // agree with kVer3RawRingLength.
  s |= MovieStab3_Util_Mvec6F32_toMvec8Real(&A, &obj->rawRing[(kVer3RawRingLength + obj->rawIndex - 2) % 8]);
  s |= MovieStab3_Util_Mvec6F32_toMvec8Real(&B, &obj->rawRing[(kVer3RawRingLength + obj->rawIndex - 1) % 8]);
  double sinA = 0.0, sinB = 0.0;
  s |= Deshaker_Util_calcZRotSin(&A, &sinA, obj->scanlineOrientation);
  s |= Deshaker_Util_calcZRotSin(&B, &sinB, obj->scanlineOrientation);
  // The arcsine gives angles within a quarter turn either way, which is enough for the small
  // rotation between neighbouring frames.
  const double thetaA = RawDouble_asin(sinA);
  const double thetaB = RawDouble_asin(sinB);
  // Translations of the two motions (their m8 is 1: they come from affine records).
  const double ax = A.m[2] / A.m[8], ay = A.m[5] / A.m[8];
  const double bx = B.m[2] / B.m[8], by = B.m[5] / B.m[8];
  // Centre and coefficient are held in Q15, while the lattice is in plain pixels.
  const double cx = obj->centreX / 32768.0;
  const double cy = obj->centreY / 32768.0;
  const double coeff = obj->rollingShutterCoeff / 32768.0;
  const double height = double(obj->height);
  const Rect& rr = obj->renderingRect;
  // Vertices are kept one pixel inside the rendering rectangle: for columns 0 to 1920 the limits
  // are 1 and 1919.
  const double xlo = rr.left + 1, xhi = rr.right - 1, ylo = rr.top + 1, yhi = rr.bottom - 1;

  MovieStab3_RendererParams* grid = &obj->renderGrid;
  const int64_t n = int64_t(grid->columns) * grid->rows;
  for (int64_t i = 0; i < n; ++i) {
    Mvec8Real M = Sinv;
    // The first pass takes the centred vertex through the inverse of the smoother's rolling
    // shutter motion, bends it and stores it clamped. The second starts from that stored vertex,
    // goes back through the inverse of the first bend and works out the row fraction again from
    // there.
    for (int pass = 0; pass < 2; ++pass) {
      double px = grid->mappedX[i] - cx;
      double py = grid->mappedY[i] - cy;
      s |= Mvec8Real_trans2DReal(&M, &px, &py, px, py);
      // Row position relative to the centre, as a fraction of the frame height and scaled by the
      // coefficient. With a coefficient of 1 the top row has t = -0.5, the centre 0 and the bottom
      // 0.5.
      const double t = (py / height) * coeff;
      // The weights form a parabola through three frames: t = -1 gives minus motion A, t = 0 gives
      // no motion and t = 1 gives motion B. At t = 0.5 they are 0.125 and 0.375; at t = -0.5 they
      // are -0.375 and -0.125.
      const double wA = t * 0.5 * (1.0 - t);
      const double wB = t * 0.5 * (t + 1.0);
      const double theta = -(wA * thetaA + wB * thetaB);
      Mvec8Real R;
      Mvec8Real_setIdentity(&R);
      const double c = RawDouble_cos(theta);
      const double sn = RawDouble_sin(theta);
      // The bend is a pure rotation plus a shift, so any zoom in the two motions is left out. The
      // negated theta together with the sign placement of sn turns the vertex by the weighted sum
      // of the two angles.
      R.m[0] = c;
      R.m[1] = sn;
      R.m[2] = wA * ax + wB * bx;
      R.m[3] = -sn;
      R.m[4] = c;
      R.m[5] = wA * ay + wB * by;
      s |= Mvec8Real_trans2DReal(&R, &px, &py, px, py);
      grid->mappedX[i] = clamp_to(px + cx, xlo, xhi);
      grid->mappedY[i] = clamp_to(py + cy, ylo, yhi);
      // Prepares the way back from the bent position to the unbent one, which the next pass uses
      // in place of Sinv.
      s |= Mvec8Real_inv(&M, &R);
    }
  }
  return s;
}

}  // namespace

ErrorCode MovieStab3_Ver3_getClippingQuadr(MovieStab3_Ver3* obj, double* quad) {
  return ver3_design::get_clipping_quadr(obj, quad);
}

// The lattice is built in order: the stabilising transform, then the rolling shutter bend, then
// the caller's transform if there is one. Errors are collected and the renderer is still called,
// so a failing status does not mean that output was left untouched.
ErrorCode MovieStab3_Ver3_render(MovieStab3_Ver3* obj, Image* output, const Image* input,
                                 const Mvec8Real* transform) {
  if (obj == nullptr || output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real T;
  ErrorCode s = ver3_design::update_clipping_quadr(obj, &T);
  s |= MovieStab3_RendererParams_calc(&obj->renderGrid, &T);
  // The pass edits vertices already in the lattice, so it must follow the calculation above. Its
  // fixed offsets into the raw ring fit a delay of one frame, where the motion out of the rendered
  // frame is already known.
  if (obj->delayFrameNum == 1) s |= rolling_shutter_pass(obj);
  if (transform != nullptr) s |= MovieStab3_RendererParams_calc(&obj->renderGrid, transform);
  s |= MovieStab3_Renderer_render(&obj->renderer, output, input, &obj->renderGrid);
  return s;
}

// The slot table.

void ver3_install_slots(MovieStab3* ms) {
  using V = MovieStab3_Ver3;
  // Lambdas without captures convert to plain function pointers, so the table needs no state of
  // its own. Each one casts the untyped record back, so the slots may only be called with a
  // MovieStab3_Ver3.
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
  // This variant offers no time lag setting, and likewise no addImageTimestamp below. Calling
  // through a null slot is undefined, so it must be tested first.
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
  // The motion arrives untyped and is taken as a Mvec6F32 here, so callers must pass that type and
  // not a Mvec8Real.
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
