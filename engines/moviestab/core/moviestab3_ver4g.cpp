// The gyro-only stabiliser variant: settings, init, the per-frame tests and correction with the row
// pass against the rolling shutter, render and outputs.
#include "engines/moviestab/core/moviestab3_ver4g.h"

#include <initializer_list>

#include "engines/moviestab/core/moviestab3_rings.h"
#include "engines/moviestab/core/moviestab3_slots.h"
#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/core/moviestab3_variant_ops.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Both the size of the history ring and the number of final motions handed to the pseudo-motion
// calculation, so the two cannot drift apart.
constexpr int32_t kHistoryLength = 3;
// Gives outputRawMvec eight distinct delays, 0 to 7; a delay of 8 wraps round to the newest entry
// again.
constexpr int32_t kRawRingLength = 8;
constexpr double kPseudoWeight = 0.3;  // 30 % toward identity

// Runs in the constructor after the record is zeroed, and again in init, because an all-zero
// matrix is not a usable motion. It also resets outputScale, so init has to set the scale
// afterwards.
void reset_motions(MovieStab3_Ver4G* obj) {
  for (Mvec8Real* m :
       {&obj->correction, &obj->outputScale, &obj->outputTransform, &obj->accumulated, &obj->gyroMotion}) {
    Mvec8Real_setIdentity(m);
  }
}

// Clamps into [lo, hi]; a value that is not a number goes to lo, so that no lattice vertex leaves the
// rendering rectangle.
double clamp_to(double v, double lo, double hi) {
  // The comparison is negated on purpose: with a NaN, v >= lo is false and the value goes to lo,
  // whereas v < lo would also be false and let the NaN through.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// The three stability tests of the frame: half threshold, full threshold, and at rest.
ErrorCode stability_tests(MovieStab3_Ver4G* obj, double T, double N) {
  const int32_t L = obj->stabilityRingLength;
  const int32_t w = obj->width, h = obj->height;
  int32_t s1 = 1, s2 = 1, s3 = 1;
  // The bound on the product grows with the ring. With L = 8 and T = 0.03 this half pass uses
  // 0.015 on the ring and 8 x 0.03 x 0.125 = 0.03 on the product; the full pass below uses 0.03
  // and 0.06.
  ErrorCode s = MovieStab3_Util_isStable(obj->stabilityRing, L, &s1, w, h, T / 2.0);
  s |= MovieStab3_Util_isFixed(&obj->accumulated, &s2, w, h, L * T * 0.125);
  // The newest result enters at bit 0 and older ones move up, so bit k holds the result of k
  // frames ago.
  obj->halfRegister = (obj->halfRegister << 1) | ((s1 && s2) ? 1u : 0u);
  // Clears out the half-threshold results; from here s1 and s2 belong to the full threshold, and
  // the at-rest bit below relies on that.
  s1 = s2 = 1;
  s |= MovieStab3_Util_isStable(obj->stabilityRing, L, &s1, w, h, T);
  s |= MovieStab3_Util_isFixed(&obj->accumulated, &s2, w, h, L * T * 0.25);
  obj->fullRegister = (obj->fullRegister << 1) | ((s1 && s2) ? 1u : 0u);
  s |= MovieStab3_Util_isFixed(&obj->stabilityRing[obj->stabilityIndex], &s3, w, h, N);
  // At rest needs more than a small newest motion: the ring and its product must pass the
  // full-threshold tests as well.
  obj->noMovementRegister = (obj->noMovementRegister << 1) | ((s3 && s1 && s2) ? 1u : 0u);
  // Each bit of the mask must be set in the register. With a mask of 0b1111, four frames in a row
  // have to be at rest, and one moving frame blocks the flag until its 0 has been shifted out of
  // the mask.
  if ((obj->noMovementRegister & obj->noMovementMask) == obj->noMovementMask) {
    obj->failureBits |= kMovieStab3FailNoMovement;
  }
  return s;
}

// Moves every lattice vertex by the rotation about the optical axis that its row has seen while the
// frame was read out: a row t of the way down the frame turns by t times the frame's z rotation. The
// translation terms are those of the undone rolling-shutter matrix R, growing with the row.
ErrorCode rolling_shutter_pass(MovieStab3_Ver4G* obj) {
  Mvec8Real S, R;
  ErrorCode s = Mvec8Real_setIdentity(&S);
  s |= Deshaker_getRollingShutterMvec(&obj->smoother, &S);
  s |= Mvec8Real_inv(&R, &S);
  // One rotation term for the whole lattice: the gyro's newest.
  const double omega = obj->gyro.angleZ;
  obj->previousRotation = omega;
  const double cx = obj->centreX, cy = obj->centreY;
  const double coeff = obj->rollingShutterCoeff;
  const double height = double(obj->height);
  const Rect& rr = obj->renderingRect;
  // The limits lie one pixel inside the rendering rectangle: edges at 0 and 1920 give 1 to 1919.
  const double xlo = rr.left + 1, xhi = rr.right - 1, ylo = rr.top + 1, yhi = rr.bottom - 1;
  MovieStab3_RendererParams* grid = &obj->renderGrid;
  // The status is OR-ed in, so errors from the matrix steps above are still reported.
  if (grid->mappedX == nullptr || grid->mappedY == nullptr) return s | VNR_ERROR_STATE;
  // Widened before multiplying, so that the vertex count cannot overflow 32 bits.
  const int64_t n = int64_t(grid->columns) * grid->rows;
  for (int64_t i = 0; i < n; ++i) {
    double px, py;
    // The lattice holds pixel positions while R has its origin at the centre of the rendering
    // rectangle, hence the subtraction here and the addition when the result is stored.
    s |= Mvec8Real_trans2DReal(&R, &px, &py, grid->mappedX[i] - cx, grid->mappedY[i] - cy);
    // py is measured from the centre, so t is 0 on the centre row and negative above it. With
    // height 1080, coeff 0.8 and py = 270, t is 0.25 x 0.8 = 0.2; an omega of 0.01 then gives an
    // angle of 0.002.
    const double t = (py / height) * coeff;
    const double a = t * omega;
    const double c = RawDouble_cos(a), sn = RawDouble_sin(a);
    // height / coeff x t is py: the coefficient cancels, and the forms below hold at 0 as well.
    const double tx = -R.m[1] * py;
    const double ty = (1.0 - R.m[4]) * py;
    // For a small positive angle x gains a x py and y loses a x px. With px = 100, py = 270 and a
    // = 0.002, the point moves to about (100.54, 269.80) before tx and ty are added.
    const double qx = c * px + sn * py + tx;
    const double qy = -sn * px + c * py + ty;
    grid->mappedX[i] = clamp_to(qx + cx, xlo, xhi);
    grid->mappedY[i] = clamp_to(qy + cy, ylo, yhi);
  }
  return s;
}

}  // namespace

// The size is one constant, independent of the frame dimensions and the image count.
int32_t MovieStab3_Ver4G_getBufferSize() {
  return kVer4GBufferSize;
}

ErrorCode construct_MovieStab3_Ver4G(MovieStab3_Ver4G* obj, Environment* heap) {
  if (obj == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Must come before the sub-objects are constructed, since it would wipe them. It also leaves the
  // ring pointers null, which is how stabilize and outputRawMvec recognise an object that has not
  // been through init.
  mem_set(obj, 0, sizeof *obj);
  obj->heap = heap;
  obj->outputImageWidth = -1;
  obj->outputImageHeight = -1;
  obj->rawRingLength = kRawRingLength;
  obj->frameRate = 30;
  obj->fixLevel = 4;
  // Both thresholds are stated for 30 frames per second; stabilize rescales them to the actual
  // rate.
  obj->stabilityThresh = 0.03;
  obj->noMovementThresh = 0.0;
  obj->rollingShutterCoeff = 0.0;
  obj->noMovementMask = 1;
  // A failure does not stop the sequence: the remaining parts are still constructed and the error
  // codes are OR-ed together.
  ErrorCode s = construct_MovieStab3_Gyro(&obj->gyro, heap);
  s |= construct_Deshaker(&obj->smoother, heap, 0);
  s |= construct_MovieStab3_Renderer(&obj->renderer, heap);
  s |= construct_MovieStab3_RendererParams(&obj->renderGrid, heap);
  reset_motions(obj);
  return s;
}

ErrorCode destruct_MovieStab3_Ver4G(MovieStab3_Ver4G* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = env_release(obj->heap, obj->history);
  s |= env_release(obj->heap, obj->stabilityRing);
  s |= env_release(obj->heap, obj->rawRing);
  // With the pointers null, a later stabilize or outputRawMvec returns a state error instead of
  // touching released memory.
  obj->history = obj->stabilityRing = obj->rawRing = nullptr;
  obj->stabilityRingCapacity = 0;
  s |= destruct_MovieStab3_Renderer(&obj->renderer);
  s |= destruct_MovieStab3_RendererParams(&obj->renderGrid);
  s |= destruct_MovieStab3_Gyro(&obj->gyro);
  s |= destruct_Deshaker(&obj->smoother);
  return s;
}

// This and the next three setters accept their values and ignore them, because motion here comes
// from the gyro and no image features are tracked. They report success even for a null object, so
// a caller can configure the variants through the same slots.
ErrorCode MovieStab3_Ver4G_setDetectionRect(MovieStab3_Ver4G*, const velnor_Rect*) {
  return VNR_OK;
}
ErrorCode MovieStab3_Ver4G_setErrorSuppressionLevel(MovieStab3_Ver4G*, int32_t) {
  return VNR_OK;
}
ErrorCode MovieStab3_Ver4G_setMovingSubjectThresh(MovieStab3_Ver4G*, double) {
  return VNR_OK;
}
ErrorCode MovieStab3_Ver4G_setFeaturelessThresh(MovieStab3_Ver4G*, double) {
  return VNR_OK;
}

ErrorCode MovieStab3_Ver4G_setRenderingRect(MovieStab3_Ver4G* obj, const velnor_Rect* rect) {
  return variant_ops::set_rendering_rect(obj, rect);
}

ErrorCode MovieStab3_Ver4G_setDelayFrameNum(MovieStab3_Ver4G* obj, int32_t n) {
  return variant_ops::set_delay_frame_num(obj, n);
}

ErrorCode MovieStab3_Ver4G_setOutputImageSize(MovieStab3_Ver4G* obj, int32_t width, int32_t height) {
  return variant_ops::set_output_image_size(obj, width, height);
}

// The coefficient is held in three places: here for the row pass, in the smoother, which supplies
// the pass's matrix, and in the gyro. Change it through this setter so that they agree; the value
// is not range-checked.
ErrorCode MovieStab3_Ver4G_setRollingShutterCoeff(MovieStab3_Ver4G* obj, double c) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  obj->rollingShutterCoeff = c;
  ErrorCode s = Deshaker_setRollingShutterCoeff(&obj->smoother, c);
  s |= MovieStab3_Gyro_setRollingShutterCoeff(&obj->gyro, c);
  return s;
}

ErrorCode MovieStab3_Ver4G_setScanlineOrientation(MovieStab3_Ver4G* obj, int32_t o) {
  return variant_ops::set_scanline_orientation(obj, o);
}

// Rates below 1 are refused because stabilize divides by the rate. The no-movement mask is derived
// from the rate in init, so a later change rescales the thresholds but leaves the mask as it was.
ErrorCode MovieStab3_Ver4G_setFrameRate(MovieStab3_Ver4G* obj, int32_t fps) {
  if (obj == nullptr || fps < 1) return VNR_ERROR_PARAM;
  obj->frameRate = fps;
  ErrorCode s = Deshaker_setFrameRate(&obj->smoother, fps);
  s |= MovieStab3_Gyro_setFrameRate(&obj->gyro, fps);
  return s;
}

ErrorCode MovieStab3_Ver4G_setFixLevel(MovieStab3_Ver4G* obj, int32_t level) {
  if (obj == nullptr || level < 0) return VNR_ERROR_PARAM;
  obj->fixLevel = level;
  return Deshaker_setFixLevel(&obj->smoother, level);
}

ErrorCode MovieStab3_Ver4G_setNoMovementThresh(MovieStab3_Ver4G* obj, double t) {
  return variant_ops::set_unit_thresh(obj, &MovieStab3_Ver4G::noMovementThresh, t);
}

ErrorCode MovieStab3_Ver4G_setViewAngle(MovieStab3_Ver4G* obj, double angle, int32_t dimension) {
  return variant_ops::set_view_angle(obj, angle, dimension);
}

ErrorCode MovieStab3_Ver4G_setImageGyroTimeLag(MovieStab3_Ver4G* obj, int32_t lag) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_setImageGyroTimeLag(&obj->gyro, lag);
}

ErrorCode MovieStab3_Ver4G_setParallelExecutor(MovieStab3_Ver4G* obj, ParallelExecutor* executor) {
  return variant_ops::set_parallel_executor(obj, executor);
}

ErrorCode MovieStab3_Ver4G_init(MovieStab3_Ver4G* obj, int32_t width, int32_t height, int32_t outWidth,
                                int32_t outHeight, int32_t format, int32_t imageCount, int32_t mode) {
  // The arguments are checked before anything is written, so a rejected call leaves the object as
  // it was.
  if (obj == nullptr ||
      !variant_ops::init_args_ok(width, height, outWidth, outHeight, format, imageCount, mode))
    return VNR_ERROR_PARAM;
  variant_ops::init_geometry(obj, width, height, outWidth, outHeight);

  ErrorCode s = MovieStab3_Gyro_init(&obj->gyro, width, height);
  s |= variant_ops::init_render_and_smoother(obj, format, outWidth, outHeight);

  // Must precede set_output_scale, since it puts outputScale back to identity.
  reset_motions(obj);
  variant_ops::set_output_scale(obj, outWidth, outHeight);

  obj->failureBits = 0;
  // Empty registers mean that frames from before init cannot count toward the no-movement run.
  obj->noMovementRegister = obj->fullRegister = obj->halfRegister = 0;
  obj->noMovementMask = window_mask(frames_at_rate(obj->frameRate, 4));
  obj->previousRotation = 0.0;

  variant_ops::take_history_rings(obj, kHistoryLength, kRawRingLength, &s);
  return s;
}

// Reads no pixels; its work is to clear the failure bits for the new frame. stabilize only adds
// bits, so without this call a no-movement bit would stay set and keep replacing the measured
// motion.
ErrorCode MovieStab3_Ver4G_addImage(MovieStab3_Ver4G* obj, const Image* image) {
  if (obj == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  obj->failureBits = 0;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver4G_addImageTimestamp(MovieStab3_Ver4G* obj, int32_t timestamp) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_addImageTimestamp(&obj->gyro, timestamp);
}

// Call before stabilize, which takes its frame motion from gyroMotion. If no new samples are
// delivered in between, stabilize uses the previous motion again. A count of 0 is accepted.
ErrorCode MovieStab3_Ver4G_updateGyroData(MovieStab3_Ver4G* obj, const double* x, const double* y,
                                          const double* z, const int32_t* timestamps, int32_t count) {
  if (obj == nullptr || x == nullptr || y == nullptr || z == nullptr || timestamps == nullptr || count < 0) {
    return VNR_ERROR_PARAM;
  }
  ErrorCode s = MovieStab3_Gyro_updateGyroData(&obj->gyro, x, y, z, timestamps, count);
  s |= MovieStab3_Gyro_outputMvec(&obj->gyro, &obj->gyroMotion);
  return s;
}

ErrorCode MovieStab3_Ver4G_setVerticalDirection(MovieStab3_Ver4G* obj, double x, double y) {
  return variant_ops::set_vertical_direction(obj, x, y);
}

ErrorCode MovieStab3_Ver4G_stabilize(MovieStab3_Ver4G* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  // The rings come from init, and a length of at least 1 is needed because the ring index is taken
  // modulo L.
  if (obj->history == nullptr || obj->stabilityRing == nullptr || obj->rawRing == nullptr ||
      obj->stabilityRingLength < 1) {
    return VNR_ERROR_STATE;
  }
  // Motion per frame shrinks as the rate rises, so the limits shrink with it: 0.03 becomes 0.015
  // at 60 frames per second and 0.0375 at 24.
  const double T = obj->stabilityThresh * 30.0 / obj->frameRate;
  const double N = obj->noMovementThresh * 30.0 / obj->frameRate;
  const int32_t L = obj->stabilityRingLength;

  Mvec8Real A = obj->gyroMotion;
  // Both rings receive the measured motion, before any replacement below. The tests therefore keep
  // seeing the real movement and can end a no-movement run.
  obj->stabilityRing[obj->stabilityIndex] = A;
  obj->rawRing[obj->rawIndex] = A;
  ErrorCode s = Mvec8Real_setIdentity(&obj->accumulated);
  // Rebuilds the product from the oldest entry to the newest. With L = 4 and stabilityIndex = 2
  // the order is 3, 0, 1, 2; the last step always lands on the entry just written.
  for (int32_t i = 0; i < L; ++i) {
    s |= Mvec8Real_mult(&obj->accumulated, &obj->stabilityRing[(obj->stabilityIndex + 1 + i) % L],
                        &obj->accumulated);
  }
  s |= stability_tests(obj, T, N);

  // Runs before the history is written, so the ring still holds the final motions of the three
  // previous frames. The result replaces A for both the history and the smoother.
  if (obj->failureBits & kMovieStab3FailNoMovement) {
    s |= MovieStab3_Util_calcPseudoMvec(obj->history, kHistoryLength, &A, kPseudoWeight);
  }
  obj->history[obj->historyIndex] = A;

  s |= Deshaker_deshake(&obj->smoother, &obj->correction, &A);
  uint32_t code = 0;
  s |= Deshaker_getFailureCode(&obj->smoother, &code);
  // Bit 0 of the smoother's code is the one passed on; its other bits are dropped here.
  if (code & 1u) obj->failureBits |= kMovieStab3FailSmoother;

  // The correction has its origin at the centre of the rendering rectangle; shifting by the
  // negated centre makes it act on pixel coordinates. The scale is then the right-hand factor, so
  // an output pixel is first scaled to the input window and then corrected.
  s |=
      MovieStab3_Util_changeOriginMvec(&obj->outputTransform, &obj->correction, -obj->centreX, -obj->centreY);
  s |= Mvec8Real_mult(&obj->outputTransform, &obj->outputTransform, &obj->outputScale);
  // Computed from the matrix alone, before the row pass, so the per-row shifts appear in the
  // lattice but not in this quadrilateral or in outputTransform.
  s |= MovieStab3_Util_calcClippingQuadr(&obj->outputTransform, obj->clippingQuadr, &obj->renderingRect,
                                         &obj->outputRect, nullptr);
  s |= MovieStab3_RendererParams_calc(&obj->renderGrid, &obj->outputTransform);
  s |= rolling_shutter_pass(obj);

  // The indices advance last because the steps above treat them as the current frame. Afterwards
  // the newest entry sits one behind each index, which is why outputRawMvec subtracts 1.
  obj->historyIndex = (obj->historyIndex + 1) % kHistoryLength;
  obj->stabilityIndex = (obj->stabilityIndex + 1) % L;
  obj->rawIndex = (obj->rawIndex + 1) % kRawRingLength;
  return s;
}

ErrorCode MovieStab3_Ver4G_outputMvec(MovieStab3_Ver4G* obj, Mvec8Real* m) {
  return variant_ops::output_transform(obj, m);
}

// Returns the measured motion from delayFrameNum frames back, even where stabilize replaced it for
// a still scene, with the origin moved from the centre to pixel coordinates.
ErrorCode MovieStab3_Ver4G_outputRawMvec(MovieStab3_Ver4G* obj, Mvec8Real* m, void* spare) {
  (void)spare;
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (obj->rawRing == nullptr) return VNR_ERROR_STATE;
  // With rawIndex = 2 and delay 5 this is (8 + 2 - 5 - 1) % 8 = 4. In C++ a negative operand
  // leaves a negative remainder, so 8 is added and the modulo repeated: rawIndex 0 and delay 12
  // give -5, then 3.
  const int32_t i =
      ((kRawRingLength + obj->rawIndex - obj->delayFrameNum - 1) % kRawRingLength + kRawRingLength) %
      kRawRingLength;
  return MovieStab3_Util_changeOriginMvec(m, &obj->rawRing[i], -obj->centreX, -obj->centreY);
}

ErrorCode MovieStab3_Ver4G_render(MovieStab3_Ver4G* obj, Image* output, const Image* input,
                                  const Mvec8Real* transform) {
  if (obj == nullptr || output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  // The draw pointer is null until the renderer has been set up, so rendering too early returns a
  // state error.
  if (obj->renderer.draw == nullptr) return VNR_ERROR_STATE;
  return variant_ops::render_lattice(obj, output, input, transform);
}

ErrorCode MovieStab3_Ver4G_getFailureCode(MovieStab3_Ver4G* obj, uint32_t* bits) {
  return variant_ops::get_failure_code(obj, bits);
}

ErrorCode MovieStab3_Ver4G_getClippingQuadr(MovieStab3_Ver4G* obj, double* quad) {
  return variant_ops::held_clipping_quadr(obj, quad);
}

ErrorCode MovieStab3_Ver4G_setRenderEffect(MovieStab3_Ver4G* obj, int32_t effect) {
  return variant_ops::set_render_effect(obj, effect);
}

// Fills the shared table with this variant's functions. The table passes untyped object pointers,
// so the memory used with it must hold a MovieStab3_Ver4G, set up through the construct slot.
void ver4g_install_slots(MovieStab3* ms) {
  ms->construct = slot_of<&construct_MovieStab3_Ver4G>::call;
  ms->destruct = slot_of<&destruct_MovieStab3_Ver4G>::call;
  ms->setDetectionRect = slot_of<&MovieStab3_Ver4G_setDetectionRect>::call;
  ms->setRenderingRect = slot_of<&MovieStab3_Ver4G_setRenderingRect>::call;
  ms->setDelayFrameNum = slot_of<&MovieStab3_Ver4G_setDelayFrameNum>::call;
  ms->setOutputImageSize = slot_of<&MovieStab3_Ver4G_setOutputImageSize>::call;
  ms->setRollingShutterCoeff = slot_of<&MovieStab3_Ver4G_setRollingShutterCoeff>::call;
  ms->setScanlineOrientation = slot_of<&MovieStab3_Ver4G_setScanlineOrientation>::call;
  ms->setFrameRate = slot_of<&MovieStab3_Ver4G_setFrameRate>::call;
  ms->setFixLevel = slot_of<&MovieStab3_Ver4G_setFixLevel>::call;
  ms->setErrorSuppressionLevel = slot_of<&MovieStab3_Ver4G_setErrorSuppressionLevel>::call;
  ms->setMovingSubjectThresh = slot_of<&MovieStab3_Ver4G_setMovingSubjectThresh>::call;
  ms->setNoMovementThresh = slot_of<&MovieStab3_Ver4G_setNoMovementThresh>::call;
  ms->setFeaturelessThresh = slot_of<&MovieStab3_Ver4G_setFeaturelessThresh>::call;
  ms->setViewAngle = slot_of<&MovieStab3_Ver4G_setViewAngle>::call;
  ms->setImageGyroTimeLag = slot_of<&MovieStab3_Ver4G_setImageGyroTimeLag>::call;
  ms->setParallelExecutor = slot_of<&MovieStab3_Ver4G_setParallelExecutor>::call;
  ms->init = slot_of<&MovieStab3_Ver4G_init>::call;
  ms->addImage = slot_of<&MovieStab3_Ver4G_addImage>::call;
  ms->addImageTimestamp = slot_of<&MovieStab3_Ver4G_addImageTimestamp>::call;
  ms->updateGyroData = slot_of<&MovieStab3_Ver4G_updateGyroData>::call;
  ms->setVerticalDirection = slot_of<&MovieStab3_Ver4G_setVerticalDirection>::call;
  ms->stabilize = slot_of<&MovieStab3_Ver4G_stabilize>::call;
  ms->outputMvec = slot_of<&MovieStab3_Ver4G_outputMvec>::call;
  // This variant offers no such output; callers have to test the slot for null before using it.
  ms->outputMvec6F32 = nullptr;
  ms->outputRawMvec = [](void* o, void* m, void* spare) {
    return MovieStab3_Ver4G_outputRawMvec(static_cast<MovieStab3_Ver4G*>(o), static_cast<Mvec8Real*>(m),
                                          spare);
  };
  ms->render = slot_of<&MovieStab3_Ver4G_render>::call;
  ms->getFailureCode = slot_of<&MovieStab3_Ver4G_getFailureCode>::call;
  ms->getClippingQuadr = slot_of<&MovieStab3_Ver4G_getClippingQuadr>::call;
  ms->setRenderEffect = slot_of<&MovieStab3_Ver4G_setRenderEffect>::call;
}

}  // namespace vnr::VNR_INSTANCE
