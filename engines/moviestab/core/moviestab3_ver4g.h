// MovieStab3_Ver4G: the gyro-only stabiliser variant (number 5 of the core).
//
// It measures nothing in the picture: the frame motion is the gyro rotation of the frame, run through
// the stability and no-movement tests of the tracking variants, smoothed by Deshaker type 0 and rendered
// through a lattice that is bent row by row by the gyro's rotation about the optical axis, against the
// rolling shutter. The detection, moving-subject, featureless and error-suppression settings are
// accepted and do nothing. Motions are Mvec8Real homographies with the origin at the centre of the
// rendering rectangle unless a field says otherwise.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
#include "engines/moviestab/core/moviestab3_ver4g_rename.h"
#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/render/moviestab3_renderer.h"
#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kVer4GBufferSize = 1048576;

struct MovieStab3_Ver4G {
  Environment* heap;
  int32_t width;  // input frame
  int32_t height;
  int32_t initOutputWidth;  // output crop given to init
  int32_t initOutputHeight;
  int32_t outputImageWidth;  // -1 until set or init
  int32_t outputImageHeight;
  ParallelExecutor* executor;
  MovieStab3_Gyro gyro;
  Deshaker smoother;
  MovieStab3_Renderer renderer;
  MovieStab3_RendererParams renderGrid;
  double centreX;  // centre of the rendering rectangle, pixels
  double centreY;
  Mvec8Real correction;       // the smoother's output for the last frame
  Mvec8Real outputScale;      // output-image pixels to the input pixels of the uncorrected window
  Mvec8Real outputTransform;  // output pixels to input pixels, correction included
  Mvec8Real accumulated;      // product of the stability ring
  Mvec8Real gyroMotion;       // the gyro's rotation of the last frame
  int32_t delayFrameNum;
  uint32_t failureBits;
  Mvec8Real* history;  // the last three final frame motions
  int32_t historyIndex;
  Mvec8Real* stabilityRing;
  int32_t stabilityRingLength;
  int32_t stabilityIndex;
  Mvec8Real* rawRing;  // the gyro motions of the last 8 frames
  int32_t rawRingLength;
  int32_t rawIndex;
  double previousRotation;  // the gyro's z rotation used by the last row pass
  double clippingQuadr[8];
  Rect inputRect;
  Rect outputRect;
  Rect renderingRect;
  double rollingShutterCoeff;
  int32_t scanlineOrientation;
  int32_t frameRate;
  int32_t fixLevel;
  double stabilityThresh;
  double noMovementThresh;
  uint32_t noMovementRegister;  // one bit per frame, newest in bit 0
  uint32_t fullRegister;
  uint32_t halfRegister;
  uint32_t noMovementMask;
  int32_t stabilityRingCapacity;  // entries held by the stability ring's block
};

// 1048576 whatever the arguments.
VNR_API int32_t MovieStab3_Ver4G_getBufferSize();

VNR_API ErrorCode construct_MovieStab3_Ver4G(MovieStab3_Ver4G* obj, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_Ver4G(MovieStab3_Ver4G* obj);
// The four settings this variant has no use for: 0, also for a null record.
VNR_API ErrorCode MovieStab3_Ver4G_setDetectionRect(MovieStab3_Ver4G* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_Ver4G_setErrorSuppressionLevel(MovieStab3_Ver4G* obj, int32_t level);
VNR_API ErrorCode MovieStab3_Ver4G_setMovingSubjectThresh(MovieStab3_Ver4G* obj, double t);
VNR_API ErrorCode MovieStab3_Ver4G_setFeaturelessThresh(MovieStab3_Ver4G* obj, double t);

VNR_API ErrorCode MovieStab3_Ver4G_setRenderingRect(MovieStab3_Ver4G* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_Ver4G_setDelayFrameNum(MovieStab3_Ver4G* obj, int32_t n);
VNR_API ErrorCode MovieStab3_Ver4G_setOutputImageSize(MovieStab3_Ver4G* obj, int32_t width, int32_t height);
VNR_API ErrorCode MovieStab3_Ver4G_setRollingShutterCoeff(MovieStab3_Ver4G* obj, double c);
VNR_API ErrorCode MovieStab3_Ver4G_setScanlineOrientation(MovieStab3_Ver4G* obj, int32_t o);
VNR_API ErrorCode MovieStab3_Ver4G_setFrameRate(MovieStab3_Ver4G* obj, int32_t fps);
VNR_API ErrorCode MovieStab3_Ver4G_setFixLevel(MovieStab3_Ver4G* obj, int32_t level);
VNR_API ErrorCode MovieStab3_Ver4G_setNoMovementThresh(MovieStab3_Ver4G* obj, double t);
VNR_API ErrorCode MovieStab3_Ver4G_setViewAngle(MovieStab3_Ver4G* obj, double angle, int32_t dimension);
VNR_API ErrorCode MovieStab3_Ver4G_setImageGyroTimeLag(MovieStab3_Ver4G* obj, int32_t lag);
VNR_API ErrorCode MovieStab3_Ver4G_setParallelExecutor(MovieStab3_Ver4G* obj, ParallelExecutor* executor);
VNR_API ErrorCode MovieStab3_Ver4G_init(MovieStab3_Ver4G* obj, int32_t width, int32_t height,
                                        int32_t outWidth, int32_t outHeight, int32_t format,
                                        int32_t imageCount, int32_t mode);
// Only clears the failure bits (the picture is not measured).
VNR_API ErrorCode MovieStab3_Ver4G_addImage(MovieStab3_Ver4G* obj, const Image* image);
VNR_API ErrorCode MovieStab3_Ver4G_addImageTimestamp(MovieStab3_Ver4G* obj, int32_t timestamp);
VNR_API ErrorCode MovieStab3_Ver4G_updateGyroData(MovieStab3_Ver4G* obj, const double* x, const double* y,
                                                  const double* z, const int32_t* timestamps, int32_t count);
VNR_API ErrorCode MovieStab3_Ver4G_setVerticalDirection(MovieStab3_Ver4G* obj, double x, double y);
VNR_API ErrorCode MovieStab3_Ver4G_stabilize(MovieStab3_Ver4G* obj);
VNR_API ErrorCode MovieStab3_Ver4G_outputMvec(MovieStab3_Ver4G* obj, Mvec8Real* m);
VNR_API ErrorCode MovieStab3_Ver4G_outputRawMvec(MovieStab3_Ver4G* obj, Mvec8Real* m, void* spare);
VNR_API ErrorCode MovieStab3_Ver4G_render(MovieStab3_Ver4G* obj, Image* output, const Image* input,
                                          const Mvec8Real* transform);
VNR_API ErrorCode MovieStab3_Ver4G_getFailureCode(MovieStab3_Ver4G* obj, uint32_t* bits);
VNR_API ErrorCode MovieStab3_Ver4G_getClippingQuadr(MovieStab3_Ver4G* obj, double* quad);
VNR_API ErrorCode MovieStab3_Ver4G_setRenderEffect(MovieStab3_Ver4G* obj, int32_t effect);

void ver4g_install_slots(MovieStab3* ms);

}  // namespace vnr::VNR_INSTANCE
