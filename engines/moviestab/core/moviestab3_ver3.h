// MovieStab3_Ver3: the live stabiliser variant (number 2 of the core).
//
// Per frame it shrinks the input to a small luma image, measures the affine frame-to-frame motion by
// block matching, keeps short motion histories (with the gyro's rotation in place of the image motion
// where samples were given), decides whether the measurement can be trusted (texture, contrast,
// features, spread, moving subject, camera at rest), replaces a distrusted motion by a damped mean of
// the recent ones, smooths the camera path (Deshaker type 1) and renders the corrected frame through a
// band lattice, bending it row by row against the rolling shutter when the output lags by one frame.
//
// Motions are Mvec6F32 in centred coordinates (origin at the centre of the rendering rectangle) unless a
// field says otherwise.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
#include "engines/moviestab/core/moviestab3_ver3_design.h"
#include "engines/moviestab/core/moviestab3_ver3_rename.h"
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

inline constexpr int32_t kVer3PseudoRingLength = 3;
inline constexpr int32_t kVer3FeatureHistory = 7;
inline constexpr int32_t kVer3RenderDivisions = 8;

struct MovieStab3_Ver3 {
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
  Mvec6F32 accumulated;      // product of the motion ring
  Mvec6F32 gyroMotion;       // frame motion from the gyro, identity without samples
  Mvec6F32 prediction;       // identity: seeds the detection after a distrusted frame
  const Mvec6F32* predictionPointer;
  int32_t imageCount;
  int32_t delayFrameNum;
  uint32_t failureBits;
  int32_t gyroFlag;
  Mvec6F32* pseudoRing;  // the motions used for the last three frames
  int32_t pseudoIndex;
  Mvec6F32* motionRing;  // frame motions, the gyro's where given
  int32_t motionRingLength;
  int32_t motionIndex;
  Mvec6F32* rawRing;  // measured image motions of the last 8 frames
  int32_t rawRingLength;
  int32_t rawIndex;
  double clippingQuadr[8];  // output corners in input pixels: TL x, y, TR, BL, BR
  Rect inputRect;
  Rect outputRect;
  Rect renderingRect;
  Rect detectionRect;
  int32_t rollingShutterCoeff;  // Q15
  int32_t scanlineOrientation;
  int32_t frameRate;
  int32_t movingSubjectThresh;  // Q15
  int32_t stabilityThresh;      // Q15, scaled by 30 / frame rate at init
  int32_t noMovementThresh;     // Q15, scaled by 30 / frame rate at init
  int32_t errorSuppressionLevel;
  int32_t featurelessThresh;  // Q15
  int32_t diffLimit;
  int32_t contrastLimit;
  int32_t featureLimit;
  int32_t featureHistoryIndex;
  int32_t featureHistory[kVer3FeatureHistory];
  uint32_t noMovementRegister;  // one bit per frame, newest in bit 0
  uint32_t noMovementMask;
  int32_t motionRingCapacity;  // records taken for the motion ring
};

using MovieStab3_Ver3_SwapTask = Ver3SwapTaskOf<MovieStab3_Ver3>;
using MovieStab3_Ver3_DeshakeTask = Ver3DeshakeTaskOf<MovieStab3_Ver3>;

// Work-memory bytes for the stream (beyond the object); -1 for a mode outside 0..2, 0 when the working
// image would be smaller than 4 x 4.
VNR_API int32_t MovieStab3_Ver3_getBufferSize(int32_t width, int32_t height, int32_t imageCount,
                                              int32_t mode);

VNR_API ErrorCode construct_MovieStab3_Ver3(MovieStab3_Ver3* obj, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_Ver3(MovieStab3_Ver3* obj);
VNR_API ErrorCode MovieStab3_Ver3_setDetectionRect(MovieStab3_Ver3* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_Ver3_setRenderingRect(MovieStab3_Ver3* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_Ver3_setDelayFrameNum(MovieStab3_Ver3* obj, int32_t n);
VNR_API ErrorCode MovieStab3_Ver3_setOutputImageSize(MovieStab3_Ver3* obj, int32_t width, int32_t height);
VNR_API ErrorCode MovieStab3_Ver3_setRollingShutterCoeff(MovieStab3_Ver3* obj, double c);
VNR_API ErrorCode MovieStab3_Ver3_setScanlineOrientation(MovieStab3_Ver3* obj, int32_t o);
VNR_API ErrorCode MovieStab3_Ver3_setFrameRate(MovieStab3_Ver3* obj, int32_t fps);
VNR_API ErrorCode MovieStab3_Ver3_setFixLevel(MovieStab3_Ver3* obj, int32_t level);
VNR_API ErrorCode MovieStab3_Ver3_setErrorSuppressionLevel(MovieStab3_Ver3* obj, int32_t level);
VNR_API ErrorCode MovieStab3_Ver3_setMovingSubjectThresh(MovieStab3_Ver3* obj, double t);
VNR_API ErrorCode MovieStab3_Ver3_setNoMovementThresh(MovieStab3_Ver3* obj, double t);
VNR_API ErrorCode MovieStab3_Ver3_setFeaturelessThresh(MovieStab3_Ver3* obj, double t);
VNR_API ErrorCode MovieStab3_Ver3_setViewAngle(MovieStab3_Ver3* obj, double angle, int32_t dimension);
VNR_API ErrorCode MovieStab3_Ver3_setParallelExecutor(MovieStab3_Ver3* obj, ParallelExecutor* executor);
VNR_API ErrorCode MovieStab3_Ver3_init(MovieStab3_Ver3* obj, int32_t width, int32_t height, int32_t outWidth,
                                       int32_t outHeight, int32_t format, int32_t imageCount, int32_t mode);
VNR_API ErrorCode MovieStab3_Ver3_addImage(MovieStab3_Ver3* obj, const Image* image);
VNR_API ErrorCode MovieStab3_Ver3_updateGyroData(MovieStab3_Ver3* obj, const double* x, const double* y,
                                                 const double* z, const int32_t* timestamps, int32_t count);
VNR_API ErrorCode MovieStab3_Ver3_setVerticalDirection(MovieStab3_Ver3* obj, double x, double y);
VNR_API ErrorCode MovieStab3_Ver3_stabilize(MovieStab3_Ver3* obj);
VNR_API ErrorCode MovieStab3_Ver3_outputMvec(MovieStab3_Ver3* obj, Mvec8Real* m);
VNR_API ErrorCode MovieStab3_Ver3_outputMvec6F32(MovieStab3_Ver3* obj, Mvec6F32* m);
VNR_API ErrorCode MovieStab3_Ver3_outputRawMvec(MovieStab3_Ver3* obj, Mvec6F32* m, void* spare);
VNR_API ErrorCode MovieStab3_Ver3_render(MovieStab3_Ver3* obj, Image* output, const Image* input,
                                         const Mvec8Real* transform);
VNR_API ErrorCode MovieStab3_Ver3_getFailureCode(MovieStab3_Ver3* obj, uint32_t* bits);
VNR_API ErrorCode MovieStab3_Ver3_getClippingQuadr(MovieStab3_Ver3* obj, double* quad);
VNR_API ErrorCode MovieStab3_Ver3_setRenderEffect(MovieStab3_Ver3* obj, int32_t effect);

// The forked steps of stabilize.
VNR_API int32_t MovieStab3_Ver3_swapBaseImageTask(void* task);
VNR_API int32_t MovieStab3_Ver3_deshakeTask(void* task);

// The trust measures of stabilize on the coarsest pyramid images: the largest mean absolute
// difference over the shifts within the range (as sum and area), and the mean contrast.
void ver3_difference_search(const Image* base, const Image* cur, int32_t range, uint32_t* bestSum,
                            uint32_t* bestArea);
int32_t ver3_contrast(const Image* base);

// Copies the error-suppression tables at the level into the three limits and refills the feature
// history with the feature limit.
void ver3_apply_error_suppression(MovieStab3_Ver3* obj);

// Fills the core's slot table with this variant's operations.
void ver3_install_slots(MovieStab3* ms);

}  // namespace vnr::VNR_INSTANCE
