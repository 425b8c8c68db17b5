// MovieStab3_Ver3H: the live variant led by the gyro (number 4 of the core).
//
// One design with Ver3 (the shared steps are ver3_design's): the gyro module also learns the frame rate,
// image timestamps and the image-to-gyro time lag; with gyro samples the picture's motion is searched
// around the gyro's prediction by MSMvecDetect; a doubtful measurement is not replaced but blended
// toward the predicted motion with a weight that every failed test raises and that decays by 5 % a
// frame. There is no error-suppression test, the lattice has 4 bands and render bends no rows.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
#include "engines/moviestab/core/moviestab3_ver3.h"
#include "engines/moviestab/core/moviestab3_ver3_design.h"
#include "engines/moviestab/core/moviestab3_ver3h_rename.h"
#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/render/moviestab3_renderer.h"
#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "motion/mvec_detect.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kVer3HRenderDivisions = 4;

struct MovieStab3_Ver3H {
  Environment* heap;
  int32_t width;  // input frame
  int32_t height;
  int32_t initOutputWidth;  // output crop given to init
  int32_t initOutputHeight;
  int32_t outputImageWidth;  // -1 until set or init
  int32_t outputImageHeight;
  int32_t centreX;  // centre of the rendering rectangle, Q15 pixels
  int32_t centreY;
  int32_t shrinkFactor;  // detection shrink, fixed by the first init
  int32_t firstFrame;
  ParallelExecutor* executor;
  MvecDetect detector;
  MovieStab3_Gyro gyro;
  Deshaker smoother;
  MovieStab3_Renderer renderer;
  MovieStab3_RendererParams renderGrid;
  Mvec6F32 correction;       // the smoother's output for the last frame
  Mvec6F32 outputScale;      // output-image pixels to the input pixels of the uncorrected window
  Mvec6F32 outputTransform;  // output pixels to input pixels, correction included
  Mvec6F32 lastDetection;    // motion of the last frame against the detector's base
  Mvec6F32 accumulated;      // product of the stability ring
  Mvec6F32 prediction;       // the gyro's rotation of the frame, or the extrapolated motion
  int32_t imageCount;
  int32_t delayFrameNum;
  uint32_t failureBits;
  int32_t gyroFlag;      // the newest updateGyroData carried samples
  Mvec6F32* pseudoRing;  // the last three final motions
  int32_t pseudoIndex;
  Mvec6F32* motionRing;  // stability ring: frame motions, the gyro's where given
  int32_t motionRingLength;
  int32_t motionIndex;
  Mvec6F32* rawRing;  // measured image motions of the last 8 frames
  int32_t rawRingLength;
  int32_t rawIndex;
  double clippingQuadr[8];
  Rect inputRect;
  Rect outputRect;
  Rect renderingRect;
  Rect detectionRect;
  int32_t rollingShutterCoeff;  // Q15, stored only
  int32_t scanlineOrientation;
  int32_t frameRate;
  int32_t movingSubjectThresh;  // Q15
  int32_t stabilityThresh;      // Q15, scaled by 30 / frame rate at init
  int32_t noMovementThresh;     // Q15, scaled by 30 / frame rate at init
  int32_t featurelessThresh;    // Q15
  int32_t approachWeight;       // Q15 pull toward the predicted motion
  uint32_t noMovementRegister;  // one bit per frame, newest in bit 0
  uint32_t noMovementMask;
  int32_t motionRingCapacity;  // records taken for the stability ring
};

// Ver3's rule.
VNR_API int32_t MovieStab3_Ver3H_getBufferSize(int32_t width, int32_t height, int32_t imageCount,
                                               int32_t mode);

VNR_API ErrorCode construct_MovieStab3_Ver3H(MovieStab3_Ver3H* obj, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_Ver3H(MovieStab3_Ver3H* obj);
VNR_API ErrorCode MovieStab3_Ver3H_setDetectionRect(MovieStab3_Ver3H* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_Ver3H_setRenderingRect(MovieStab3_Ver3H* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_Ver3H_setDelayFrameNum(MovieStab3_Ver3H* obj, int32_t n);
VNR_API ErrorCode MovieStab3_Ver3H_setOutputImageSize(MovieStab3_Ver3H* obj, int32_t width, int32_t height);
VNR_API ErrorCode MovieStab3_Ver3H_setRollingShutterCoeff(MovieStab3_Ver3H* obj, double c);
VNR_API ErrorCode MovieStab3_Ver3H_setScanlineOrientation(MovieStab3_Ver3H* obj, int32_t o);
// Also tells the gyro module.
VNR_API ErrorCode MovieStab3_Ver3H_setFrameRate(MovieStab3_Ver3H* obj, int32_t fps);
VNR_API ErrorCode MovieStab3_Ver3H_setFixLevel(MovieStab3_Ver3H* obj, int32_t level);
// Checks the level (0..7) and stores nothing: this variant has no error-suppression test.
VNR_API ErrorCode MovieStab3_Ver3H_setErrorSuppressionLevel(MovieStab3_Ver3H* obj, int32_t level);
VNR_API ErrorCode MovieStab3_Ver3H_setMovingSubjectThresh(MovieStab3_Ver3H* obj, double t);
VNR_API ErrorCode MovieStab3_Ver3H_setNoMovementThresh(MovieStab3_Ver3H* obj, double t);
VNR_API ErrorCode MovieStab3_Ver3H_setFeaturelessThresh(MovieStab3_Ver3H* obj, double t);
VNR_API ErrorCode MovieStab3_Ver3H_setViewAngle(MovieStab3_Ver3H* obj, double angle, int32_t dimension);
VNR_API ErrorCode MovieStab3_Ver3H_setImageGyroTimeLag(MovieStab3_Ver3H* obj, int32_t lag);
VNR_API ErrorCode MovieStab3_Ver3H_setParallelExecutor(MovieStab3_Ver3H* obj, ParallelExecutor* executor);
VNR_API ErrorCode MovieStab3_Ver3H_init(MovieStab3_Ver3H* obj, int32_t width, int32_t height,
                                        int32_t outWidth, int32_t outHeight, int32_t format,
                                        int32_t imageCount, int32_t mode);
VNR_API ErrorCode MovieStab3_Ver3H_addImage(MovieStab3_Ver3H* obj, const Image* image);
VNR_API ErrorCode MovieStab3_Ver3H_addImageTimestamp(MovieStab3_Ver3H* obj, int32_t timestamp);
VNR_API ErrorCode MovieStab3_Ver3H_updateGyroData(MovieStab3_Ver3H* obj, const double* x, const double* y,
                                                  const double* z, const int32_t* timestamps, int32_t count);
VNR_API ErrorCode MovieStab3_Ver3H_setVerticalDirection(MovieStab3_Ver3H* obj, double x, double y);
VNR_API ErrorCode MovieStab3_Ver3H_stabilize(MovieStab3_Ver3H* obj);
VNR_API ErrorCode MovieStab3_Ver3H_outputMvec(MovieStab3_Ver3H* obj, Mvec8Real* m);
VNR_API ErrorCode MovieStab3_Ver3H_outputMvec6F32(MovieStab3_Ver3H* obj, Mvec6F32* m);
VNR_API ErrorCode MovieStab3_Ver3H_outputRawMvec(MovieStab3_Ver3H* obj, Mvec6F32* m, void* spare);
VNR_API ErrorCode MovieStab3_Ver3H_render(MovieStab3_Ver3H* obj, Image* output, const Image* input,
                                          const Mvec8Real* transform);
VNR_API ErrorCode MovieStab3_Ver3H_getFailureCode(MovieStab3_Ver3H* obj, uint32_t* bits);
VNR_API ErrorCode MovieStab3_Ver3H_getClippingQuadr(MovieStab3_Ver3H* obj, double* quad);
VNR_API ErrorCode MovieStab3_Ver3H_setRenderEffect(MovieStab3_Ver3H* obj, int32_t effect);

// Ver3's tasks under this variant's names.
VNR_API int32_t MovieStab3_Ver3H_shrinkTask(void* task);
VNR_API int32_t MovieStab3_Ver3H_calcResidualMaxTask(void* task);
VNR_API ErrorCode MovieStab3_Ver3H_calcResidualMax(MvecDetect* detector, int32_t* result, const Rect* band);
VNR_API int32_t MovieStab3_Ver3H_swapBaseImageTask(void* task);
VNR_API int32_t MovieStab3_Ver3H_deshakeTask(void* task);

// The approach-weight candidates of the three tests (Q15, 0..32768), in 64-bit arithmetic: the moving
// subject at score against threshold M = 2 (32768 - moving-subject threshold), the feature spread F
// above the detector's spread, and the feature-match sum S below G.
int32_t ver3h_moving_subject_weight(int32_t score, int32_t M);
// The moving-subject test of a frame: a score of at least M sets failure bit 2 and raises the approach
// weight to the candidate; a lower score changes nothing.
void ver3h_moving_subject_test(MovieStab3_Ver3H* obj, int32_t score);
int32_t ver3h_spread_weight(int32_t F, int32_t spread);
int32_t ver3h_match_weight(int64_t G, int64_t S);
// F: bits 5 to 21 of the featureless threshold, sign-extended.
int32_t ver3h_spread_limit(int32_t featurelessThresh);

void ver3h_install_slots(MovieStab3* ms);

}  // namespace vnr::VNR_INSTANCE
