// The gyro-led live variant: its own settings, init, detection from the gyro's prediction, the
// weighted blend toward the prediction in stabilize, and render without the row pass. Every other
// step is Ver3's, from ver3_design.
#include "engines/moviestab/core/moviestab3_ver3h.h"

#include <initializer_list>

#include "engines/moviestab/core/moviestab3_rings.h"
#include "engines/moviestab/core/moviestab3_slots.h"
#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/core/msmvec_detect.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Length of the pseudo ring. Its allocation, the averaging and the index wrap all use this value
// and must agree.
constexpr int32_t kHistoryLength = 3;
constexpr int32_t kPseudoWeight = 3277;  // 10 % toward identity
// 1.0 in Q15, the upper bound of every approach weight.
constexpr int32_t kFullWeight = 32768;

// Shared by construct and init. A zeroed matrix is not the identity, so clearing the memory alone
// would not give usable motions.
void reset_motions(MovieStab3_Ver3H* obj) {
  for (Mvec6F32* m : {&obj->correction, &obj->outputScale, &obj->outputTransform, &obj->lastDetection,
                      &obj->accumulated, &obj->prediction}) {
    Mvec6F32_setIdentity(m);
  }
}

// Takes 64 bits because the candidates are scaled by 65536 before the clamp and can exceed 32
// bits.
int32_t clamp_weight(int64_t w) {
  return w > kFullWeight ? kFullWeight : w < 0 ? 0 : int32_t(w);
}

// Takes the maximum, not the sum: with 8000 held, a candidate of 5000 changes nothing and one of
// 20000 replaces it. The order of the tests therefore does not affect the final weight.
void raise_weight(MovieStab3_Ver3H* obj, int32_t candidate) {
  const int32_t w = obj->approachWeight > 0 ? obj->approachWeight : 0;
  obj->approachWeight = candidate > w ? candidate : w;
}

// The at-rest test of the frame and failure bit 8.
ErrorCode no_movement_test(MovieStab3_Ver3H* obj) {
  const int32_t L = obj->motionRingLength;
  int32_t s1 = 1, s2 = 1, s3 = 1;
  // The frame counts as at rest only if three checks agree: the ring's motions are stable, their
  // product has not drifted, and the newest motion is itself small. The ring entry and the product
  // must be up to date before the call.
  ErrorCode s =
      MovieStab3_Util_isStableF(obj->motionRing, L, &s1, obj->width, obj->height, obj->stabilityThresh);
  // The drift allowance grows with the ring: for L = 4 it equals the stability threshold, for L =
  // 8 twice that.
  s |= MovieStab3_Util_isFixedF(&obj->accumulated, &s2, obj->width, obj->height,
                                int32_t((int64_t(L) * obj->stabilityThresh) / 4));
  s |= MovieStab3_Util_isFixedF(&obj->motionRing[obj->motionIndex], &s3, obj->width, obj->height,
                                obj->noMovementThresh);
  obj->noMovementRegister = (obj->noMovementRegister << 1) | ((s1 && s2 && s3) ? 1u : 0u);
  // All bits under the mask must be set, so the failure bit needs an unbroken run of frames at
  // rest; init clears the register, which restarts the run.
  if ((obj->noMovementRegister & obj->noMovementMask) == obj->noMovementMask) {
    obj->failureBits |= kMovieStab3FailNoMovement;
  }
  return s;
}

}  // namespace

// Grows linearly from 0 at score = M to full weight at 1.5 M. For M = 9832, a score of 12290 gives
// (2458 << 16) / 9832 = 16384, half weight.
int32_t ver3h_moving_subject_weight(int32_t score, int32_t M) {
  // A threshold of 1.0 leaves M = 0: the test fires on every frame, with the full weight.
  if (M <= 0) return kFullWeight;
  return clamp_weight(((int64_t(score) - M) << 16) / M);
}

void ver3h_moving_subject_test(MovieStab3_Ver3H* obj, int32_t score) {
  // The default threshold 27852 gives M = 9832. A score exactly on M sets the failure bit but
  // proposes weight 0, so the weight held from earlier frames stands.
  const int64_t M = 2 * (int64_t(32768) - obj->movingSubjectThresh);
  if (score >= M) {
    obj->failureBits |= kMovieStab3FailMovingSubject;
    raise_weight(obj, ver3h_moving_subject_weight(score, int32_t(M)));
  }
}

// The divisor is held to at least 1, so a spread of 0 cannot divide by zero. F = 102 against a
// spread of 80 gives 83558, which the clamp cuts to 32768.
int32_t ver3h_spread_weight(int32_t F, int32_t spread) {
  return clamp_weight((int64_t(F) << 16) / (spread > 1 ? spread : 1));
}

// Weight is twice the missing share of G, full once S is half of G or less. G = 400 and S = 300
// give 100 * 65536 / 400 = 16384. The guard also keeps G = 0 from dividing.
int32_t ver3h_match_weight(int64_t G, int64_t S) {
  if (G <= 0) return 0;
  return clamp_weight(((G - S) * 65536) / G);
}

// For thresholds from 0 up to 2^21 this equals a shift right by 5: 3277 gives 102. The left shift
// is done unsigned so that large values wrap instead of overflowing a signed integer.
int32_t ver3h_spread_limit(int32_t featurelessThresh) {
  return int32_t(uint32_t(featurelessThresh) << 10) >> 15;
}

int32_t MovieStab3_Ver3H_getBufferSize(int32_t width, int32_t height, int32_t imageCount, int32_t mode) {
  return MovieStab3_Ver3_getBufferSize(width, height, imageCount, mode);
}

// Clears the whole object first, so it must not be run on one that still holds rings or parts:
// their pointers would be lost. The null rings it leaves tell init that nothing has been allocated
// yet.
ErrorCode construct_MovieStab3_Ver3H(MovieStab3_Ver3H* obj, Environment* heap) {
  if (obj == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(obj, 0, sizeof *obj);
  obj->heap = heap;
  obj->outputImageWidth = -1;
  obj->outputImageHeight = -1;
  obj->firstFrame = 1;
  obj->rawRingLength = kVer3RawRingLength;
  obj->imageCount = 2;
  obj->frameRate = 30;
  // The defaults are Q15 fractions: 27852 is about 0.85 and 1966 about 0.06.
  obj->movingSubjectThresh = 27852;
  obj->stabilityThresh = 1966;
  obj->noMovementMask = 1;
  // Status codes are OR-ed together, so a failure in one part does not stop the others from being
  // constructed and the caller still sees it.
  ErrorCode s = construct_MvecDetect(&obj->detector, heap);
  s |= construct_MovieStab3_Gyro(&obj->gyro, heap);
  s |= construct_Deshaker(&obj->smoother, heap, 1);
  s |= construct_MovieStab3_Renderer(&obj->renderer, heap);
  s |= construct_MovieStab3_RendererParams(&obj->renderGrid, heap);
  reset_motions(obj);
  return s;
}

// This and the one-line functions below give the shared steps plain functions on Ver3H's own type,
// whose addresses the slot table takes.
ErrorCode destruct_MovieStab3_Ver3H(MovieStab3_Ver3H* obj) {
  return ver3_design::destruct(obj);
}
ErrorCode MovieStab3_Ver3H_setDetectionRect(MovieStab3_Ver3H* obj, const velnor_Rect* rect) {
  return ver3_design::set_detection_rect(obj, rect);
}
ErrorCode MovieStab3_Ver3H_setRenderingRect(MovieStab3_Ver3H* obj, const velnor_Rect* rect) {
  return ver3_design::set_rendering_rect(obj, rect);
}
ErrorCode MovieStab3_Ver3H_setDelayFrameNum(MovieStab3_Ver3H* obj, int32_t n) {
  return ver3_design::set_delay_frame_num(obj, n);
}
ErrorCode MovieStab3_Ver3H_setOutputImageSize(MovieStab3_Ver3H* obj, int32_t width, int32_t height) {
  return ver3_design::set_output_image_size(obj, width, height);
}
ErrorCode MovieStab3_Ver3H_setRollingShutterCoeff(MovieStab3_Ver3H* obj, double c) {
  return ver3_design::set_rolling_shutter_coeff(obj, c);
}
ErrorCode MovieStab3_Ver3H_setScanlineOrientation(MovieStab3_Ver3H* obj, int32_t o) {
  return ver3_design::set_scanline_orientation(obj, o);
}

// Call this before init: the ring length, the no-movement mask and the scaled thresholds are
// derived from the rate there and are not recomputed here. Rejecting rates below 1 also keeps
// init's division by the rate valid.
ErrorCode MovieStab3_Ver3H_setFrameRate(MovieStab3_Ver3H* obj, int32_t fps) {
  if (obj == nullptr || fps < 1) return VNR_ERROR_PARAM;
  obj->frameRate = fps;
  ErrorCode s = Deshaker_setFrameRate(&obj->smoother, fps);
  s |= MovieStab3_Gyro_setFrameRate(&obj->gyro, fps);
  return s;
}

ErrorCode MovieStab3_Ver3H_setFixLevel(MovieStab3_Ver3H* obj, int32_t level) {
  return ver3_design::set_fix_level(obj, level);
}

ErrorCode MovieStab3_Ver3H_setErrorSuppressionLevel(MovieStab3_Ver3H* obj, int32_t level) {
  if (obj == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  return VNR_OK;
}

ErrorCode MovieStab3_Ver3H_setMovingSubjectThresh(MovieStab3_Ver3H* obj, double t) {
  return ver3_design::set_moving_subject_thresh(obj, t);
}
ErrorCode MovieStab3_Ver3H_setNoMovementThresh(MovieStab3_Ver3H* obj, double t) {
  return ver3_design::set_no_movement_thresh(obj, t);
}
ErrorCode MovieStab3_Ver3H_setFeaturelessThresh(MovieStab3_Ver3H* obj, double t) {
  return ver3_design::set_featureless_thresh(obj, t);
}
ErrorCode MovieStab3_Ver3H_setViewAngle(MovieStab3_Ver3H* obj, double angle, int32_t dimension) {
  return ver3_design::set_view_angle(obj, angle, dimension);
}

ErrorCode MovieStab3_Ver3H_setImageGyroTimeLag(MovieStab3_Ver3H* obj, int32_t lag) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_setImageGyroTimeLag(&obj->gyro, lag);
}

ErrorCode MovieStab3_Ver3H_setParallelExecutor(MovieStab3_Ver3H* obj, ParallelExecutor* executor) {
  return ver3_design::set_parallel_executor(obj, executor);
}

// Sets up the frame, resets the per-stream state and then takes the three rings. A failed
// allocation returns at once with the malloc bit added to whatever status was already gathered.
ErrorCode MovieStab3_Ver3H_init(MovieStab3_Ver3H* obj, int32_t width, int32_t height, int32_t outWidth,
                                int32_t outHeight, int32_t format, int32_t imageCount, int32_t mode) {
  ErrorCode s = VNR_OK;
  if (!ver3_design::init_frame(obj, width, height, outWidth, outHeight, format, imageCount, mode,
                               kVer3HRenderDivisions, &s)) {
    return VNR_ERROR_PARAM;
  }
  reset_motions(obj);
  // Must follow reset_motions, which sets the output scale to identity.
  ver3_design::set_output_scale(obj);
  obj->failureBits = 0;
  obj->gyroFlag = 0;
  obj->noMovementRegister = 0;
  obj->pseudoIndex = obj->motionIndex = obj->rawIndex = 0;
  // A new stream starts with the full pull toward the prediction; stabilize lets it fade frame by
  // frame.
  obj->approachWeight = kFullWeight;
  // The at-rest window is tied to time, not to a frame count: a higher frame rate asks for more
  // frames in a row.
  obj->noMovementMask = window_mask(frames_at_rate(obj->frameRate, 8));

  // No capacity field is kept for this ring: it is requested only at the fixed length, so a
  // non-null pointer means room for three.
  int32_t historyCapacity = obj->pseudoRing != nullptr ? kHistoryLength : 0;
  if (take_motion_ring(obj->heap, &obj->pseudoRing, &historyCapacity, kHistoryLength, Mvec6F32_setIdentity) !=
      VNR_OK) {
    return s | VNR_ERROR_MALLOC;
  }
  // The stability ring spans (frame rate x 4) / 30 frames, at least one; a longer one than held is taken
  // anew.
  obj->motionRingLength = frames_at_rate(obj->frameRate, 4);
  if (take_motion_ring(obj->heap, &obj->motionRing, &obj->motionRingCapacity, obj->motionRingLength,
                       Mvec6F32_setIdentity) != VNR_OK) {
    // A zero length makes stabilize return a state error instead of working on a ring that could
    // not be taken.
    obj->motionRingLength = 0;
    return s | VNR_ERROR_MALLOC;
  }
  // The raw ring's block has room for four times its 8 entries.
  int32_t rawCapacity = obj->rawRing != nullptr ? 4 * kVer3RawRingLength : 0;
  if (take_motion_ring(obj->heap, &obj->rawRing, &rawCapacity, 4 * kVer3RawRingLength,
                       Mvec6F32_setIdentity) != VNR_OK) {
    return s | VNR_ERROR_MALLOC;
  }
  obj->stabilityThresh = int32_t((int64_t(obj->stabilityThresh) * 30) / obj->frameRate);
  obj->noMovementThresh = int32_t((int64_t(obj->noMovementThresh) * 30) / obj->frameRate);
  return s;
}

// First half of the per-frame work: shrinks the frame and measures its motion, which stabilize
// then judges. Gyro samples for the frame have to be passed to updateGyroData before this call,
// since the prediction and the flag are read here.
ErrorCode MovieStab3_Ver3H_addImage(MovieStab3_Ver3H* obj, const Image* image) {
  if (obj == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  MvecDetect* md = &obj->detector;
  // Without a current pyramid the detector has nowhere to put the shrunken frame.
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  ErrorCode s = ver3_design::shrink_frame(obj, image);
  // The detector works in input-frame coordinates.
  Mvec6F32 start;
  // The prediction is expressed about the rendering centre, so its origin is moved by minus the
  // centre before the detector uses it as a start.
  s |= MovieStab3_Util_changeOriginMvecF(&start, &obj->prediction, -obj->centreX, -obj->centreY);
  if (obj->gyroFlag) {
    s |= MSMvecDetect_detectMvec(md, &start, nullptr);
  } else {
    s |= MvecDetect_detectMvec(md, &start, nullptr);
    // Runs after the detection on purpose. Without gyro data the search starts from the identity
    // left by the last stabilize; the extrapolated motion written here is for stabilize to blend
    // toward. Computing it earlier would change the detector's start.
    s |= MovieStab3_Util_calcPseudoMvecF(obj->pseudoRing, kHistoryLength, &obj->prediction, kPseudoWeight);
  }
  // Clears the last frame's bits, so stabilize collects the failures of this frame only.
  obj->failureBits = 0;
  return s;
}

ErrorCode MovieStab3_Ver3H_addImageTimestamp(MovieStab3_Ver3H* obj, int32_t timestamp) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_addImageTimestamp(&obj->gyro, timestamp);
}

// Writes straight into the prediction and the gyro flag, which select the search in addImage and
// the motion stored in the stability ring; stabilize resets both.
ErrorCode MovieStab3_Ver3H_updateGyroData(MovieStab3_Ver3H* obj, const double* x, const double* y,
                                          const double* z, const int32_t* timestamps, int32_t count) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return ver3_design::update_gyro_data(obj, &obj->prediction, &obj->gyroFlag, x, y, z, timestamps, count);
}

ErrorCode MovieStab3_Ver3H_setVerticalDirection(MovieStab3_Ver3H* obj, double x, double y) {
  return ver3_design::set_vertical_direction(obj, x, y);
}

int32_t MovieStab3_Ver3H_shrinkTask(void* task) {
  return ver3_shrink_task(task);
}
// Can be shared with Ver3 because the residual task works on a detector, a band and a result, not
// on the variant's object.
int32_t MovieStab3_Ver3H_calcResidualMaxTask(void* task) {
  return MovieStab3_Ver3_calcResidualMaxTask(task);
}
ErrorCode MovieStab3_Ver3H_calcResidualMax(MvecDetect* detector, int32_t* result, const Rect* band) {
  return MovieStab3_Ver3_calcResidualMax(detector, result, band);
}
// Instantiated on Ver3H because the task receives an untyped pointer: Ver3's instance would read
// this object with another struct's layout.
int32_t MovieStab3_Ver3H_swapBaseImageTask(void* task) {
  return ver3_design::swap_base_image_task<MovieStab3_Ver3H>(task);
}
int32_t MovieStab3_Ver3H_deshakeTask(void* task) {
  return ver3_design::deshake_task<MovieStab3_Ver3H>(task);
}

// Second half of the per-frame work, after addImage. It records the motion, lets the tests raise
// the approach weight, settles the final motion and hands it to the base-image swap and the
// smoother.
ErrorCode MovieStab3_Ver3H_stabilize(MovieStab3_Ver3H* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  if (obj->motionRing == nullptr || obj->rawRing == nullptr || obj->pseudoRing == nullptr ||
      obj->motionRingLength < 1) {
    return VNR_ERROR_STATE;
  }
  MvecDetect* md = &obj->detector;
  const int32_t L = obj->motionRingLength;

  // The frame motion and the histories; the stability ring holds the gyro's motion where given.
  Mvec6F32 m;
  ErrorCode s = ver3_design::frame_motion(obj, &m);
  // Both entries go in before the product and the at-rest test, which read the newest one at the
  // unadvanced index.
  obj->motionRing[obj->motionIndex] = obj->gyroFlag ? obj->prediction : m;
  obj->rawRing[obj->rawIndex] = m;
  s |= ver3_design::accumulate_motion_ring(obj);

  s |= no_movement_test(obj);

  // Each failed test raises the pull toward the predicted motion.
  int32_t score = 0;
  s |= ver3_design::residual_score(obj, &score);
  ver3h_moving_subject_test(obj, score);
  const int32_t F = ver3h_spread_limit(obj->featurelessThresh);
  if (F > md->featSpread) {
    obj->failureBits |= kMovieStab3FailFeatureless;
    raise_weight(obj, ver3h_spread_weight(F, md->featSpread));
  }
  // The feature-weight floor is the threshold's share of 4000: 3277 gives 400.
  const int64_t G = (int64_t(4000) * obj->featurelessThresh) >> 15;
  const int64_t S = ver3_design::base_feature_weight(md);
  if (G > S) {
    obj->failureBits |= kMovieStab3FailFeatureless;
    raise_weight(obj, ver3h_match_weight(G, S));
  }

  // At rest the prediction is left out: the motion becomes the damped mean of the last three final
  // motions. Otherwise the blend runs even on a frame that passed every test, with the weight left
  // over from earlier frames.
  if (obj->failureBits & kMovieStab3FailNoMovement) {
    s |= MovieStab3_Util_calcPseudoMvecF(obj->pseudoRing, kHistoryLength, &m, kPseudoWeight);
  } else {
    s |= MovieStab3_Util_approachRefF(&m, &obj->prediction, &m, obj->approachWeight);
  }
  // Stores the final motion, not the measured one; the next frame's extrapolation and at-rest mean
  // are built from these entries.
  obj->pseudoRing[obj->pseudoIndex] = m;

  s |= ver3_design::swap_and_deshake(obj, &m, MovieStab3_Ver3H_swapBaseImageTask,
                                     MovieStab3_Ver3H_deshakeTask);

  obj->pseudoIndex = (obj->pseudoIndex + 1) % kHistoryLength;
  // Decays after use, so a weight raised in this frame acts at full strength once: 32768 becomes
  // 31129 for the next frame and falls below half after 14. Integer truncation lets small weights
  // reach 0.
  obj->approachWeight = int32_t((int64_t(obj->approachWeight) * 95) / 100);
  obj->motionIndex = (obj->motionIndex + 1) % L;
  obj->rawIndex = (obj->rawIndex + 1) % kVer3RawRingLength;
  obj->firstFrame = 0;
  // Drops the gyro's motion together with its flag. If the prediction were kept, a following frame
  // without samples would start its search from an outdated motion.
  obj->gyroFlag = 0;
  Mvec6F32_setIdentity(&obj->prediction);
  return s;
}

ErrorCode MovieStab3_Ver3H_outputMvec(MovieStab3_Ver3H* obj, Mvec8Real* m) {
  return ver3_design::output_mvec(obj, m);
}
ErrorCode MovieStab3_Ver3H_outputMvec6F32(MovieStab3_Ver3H* obj, Mvec6F32* m) {
  return ver3_design::output_mvec6f32(obj, m);
}
ErrorCode MovieStab3_Ver3H_outputRawMvec(MovieStab3_Ver3H* obj, Mvec6F32* m, void* spare) {
  (void)spare;
  return ver3_design::output_raw_mvec(obj, m);
}

// Ver3's render without the row pass: the delay does not change rendering here.
ErrorCode MovieStab3_Ver3H_render(MovieStab3_Ver3H* obj, Image* output, const Image* input,
                                  const Mvec8Real* transform) {
  if (obj == nullptr || output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real T;
  // Runs even when the caller passes a transform, and fills T with the object's own one.
  ErrorCode s = ver3_design::update_clipping_quadr(obj, &T);
  s |= MovieStab3_RendererParams_calc(&obj->renderGrid, &T);
  // A caller's transform is applied to the same grid after T and before the renderer reads it, so
  // this order has to stay.
  if (transform != nullptr) s |= MovieStab3_RendererParams_calc(&obj->renderGrid, transform);
  s |= MovieStab3_Renderer_render(&obj->renderer, output, input, &obj->renderGrid);
  return s;
}

ErrorCode MovieStab3_Ver3H_getFailureCode(MovieStab3_Ver3H* obj, uint32_t* bits) {
  return ver3_design::get_failure_code(obj, bits);
}
ErrorCode MovieStab3_Ver3H_getClippingQuadr(MovieStab3_Ver3H* obj, double* quad) {
  return ver3_design::get_clipping_quadr(obj, quad);
}
ErrorCode MovieStab3_Ver3H_setRenderEffect(MovieStab3_Ver3H* obj, int32_t effect) {
  return ver3_design::set_render_effect(obj, effect);
}

// Fills the dispatch table with this variant's functions. The slots work on untyped object
// pointers, so an object must be constructed, used and destroyed through the same variant's
// entries.
void ver3h_install_slots(MovieStab3* ms) {
  ms->construct = slot_of<&construct_MovieStab3_Ver3H>::call;
  ms->destruct = slot_of<&destruct_MovieStab3_Ver3H>::call;
  ms->setDetectionRect = slot_of<&MovieStab3_Ver3H_setDetectionRect>::call;
  ms->setRenderingRect = slot_of<&MovieStab3_Ver3H_setRenderingRect>::call;
  ms->setDelayFrameNum = slot_of<&MovieStab3_Ver3H_setDelayFrameNum>::call;
  ms->setOutputImageSize = slot_of<&MovieStab3_Ver3H_setOutputImageSize>::call;
  ms->setRollingShutterCoeff = slot_of<&MovieStab3_Ver3H_setRollingShutterCoeff>::call;
  ms->setScanlineOrientation = slot_of<&MovieStab3_Ver3H_setScanlineOrientation>::call;
  ms->setFrameRate = slot_of<&MovieStab3_Ver3H_setFrameRate>::call;
  ms->setFixLevel = slot_of<&MovieStab3_Ver3H_setFixLevel>::call;
  ms->setErrorSuppressionLevel = slot_of<&MovieStab3_Ver3H_setErrorSuppressionLevel>::call;
  ms->setMovingSubjectThresh = slot_of<&MovieStab3_Ver3H_setMovingSubjectThresh>::call;
  ms->setNoMovementThresh = slot_of<&MovieStab3_Ver3H_setNoMovementThresh>::call;
  ms->setFeaturelessThresh = slot_of<&MovieStab3_Ver3H_setFeaturelessThresh>::call;
  ms->setViewAngle = slot_of<&MovieStab3_Ver3H_setViewAngle>::call;
  ms->setImageGyroTimeLag = slot_of<&MovieStab3_Ver3H_setImageGyroTimeLag>::call;
  ms->setParallelExecutor = slot_of<&MovieStab3_Ver3H_setParallelExecutor>::call;
  ms->init = slot_of<&MovieStab3_Ver3H_init>::call;
  ms->addImage = slot_of<&MovieStab3_Ver3H_addImage>::call;
  ms->addImageTimestamp = slot_of<&MovieStab3_Ver3H_addImageTimestamp>::call;
  ms->updateGyroData = slot_of<&MovieStab3_Ver3H_updateGyroData>::call;
  ms->setVerticalDirection = slot_of<&MovieStab3_Ver3H_setVerticalDirection>::call;
  ms->stabilize = slot_of<&MovieStab3_Ver3H_stabilize>::call;
  ms->outputMvec = slot_of<&MovieStab3_Ver3H_outputMvec>::call;
  ms->outputMvec6F32 = slot_of<&MovieStab3_Ver3H_outputMvec6F32>::call;
  // Written out by hand: it casts the object and the motion back to their types and passes the
  // spare pointer through as it is.
  ms->outputRawMvec = [](void* o, void* m, void* spare) {
    return MovieStab3_Ver3H_outputRawMvec(static_cast<MovieStab3_Ver3H*>(o), static_cast<Mvec6F32*>(m),
                                          spare);
  };
  ms->render = slot_of<&MovieStab3_Ver3H_render>::call;
  ms->getFailureCode = slot_of<&MovieStab3_Ver3H_getFailureCode>::call;
  ms->getClippingQuadr = slot_of<&MovieStab3_Ver3H_getClippingQuadr>::call;
  ms->setRenderEffect = slot_of<&MovieStab3_Ver3H_setRenderEffect>::call;
}

}  // namespace vnr::VNR_INSTANCE
