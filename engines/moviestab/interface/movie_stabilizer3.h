// The engine context behind a velnor_MovieStabilizer3 handle: the first block of the engine heap laid
// over the caller's work buffer. It holds the settings of the public interface, the worker pool, the
// stabiliser core built for the live variant, a copy of the previous frame and the last motion results.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/interface/movie_stabilizer3_rename.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"
#include "velnor_moviestabilizer3.h"

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kMs3GyroSamples = 256;
inline constexpr uint32_t kMs3Initialised = 1;
inline constexpr uint32_t kMs3Started = 2;

struct MovieStabilizer3Context {
  Environment environment;  // the engine heap, moved in after this block was taken from it
  ParallelExecutor executor;
  MovieStab3 stabiliser;
  int32_t variant;
  int32_t mode;
  int32_t imageCount;
  int32_t width;  // input frames
  int32_t height;
  int32_t initOutputWidth;  // output crop given to initialize
  int32_t initOutputHeight;
  int32_t outputImageWidth;  // output image size, passed on at start
  int32_t outputImageHeight;
  int32_t format;
  uint32_t state;  // kMs3Initialised | kMs3Started
  int32_t frameRate;
  double viewAngle;
  int32_t viewAngleDimension;
  int32_t imageGyroTimeLag;
  int32_t delayFrameNum;
  int32_t fixLevel;
  int32_t errorSuppressionLevel;
  int32_t movingSubjectLevel;
  int32_t noMovementLevel;
  int32_t featurelessLevel;
  int32_t rollingShutterCoeff;  // percent
  int32_t scanlineOrientation;
  int32_t firstFrame;
  velnor_ImageData frameCopy;  // the stored previous frame, planes in frameBuffer
  double gyroX[kMs3GyroSamples];
  double gyroY[kMs3GyroSamples];
  double gyroZ[kMs3GyroSamples];
  int32_t gyroTimestamps[kMs3GyroSamples];
  velnor_Rect detectionRect;
  velnor_Rect renderingRect;
  uint32_t statusFlags;
  double motion[9];
  uint8_t* frameBuffer;
  // Fixed at start: the output image size the core renders, and whether the output crop fits inside the
  // rendering rectangle with the smoother's margins (when not, every frame reports a limited correction).
  int32_t renderWidth;
  int32_t renderHeight;
  int32_t cropFits;
};

// Bytes of the context block: 8000 on the 32-bit target; the record rounded up to 16 where pointers are
// wider.
inline constexpr int32_t kMs3ContextBytes =
    sizeof(MovieStabilizer3Context) <= 8000 ? 8000
                                            : int32_t((sizeof(MovieStabilizer3Context) + 15) & ~size_t(15));
#if VNR_POINTER_IS_32BIT
static_assert(sizeof(MovieStabilizer3Context) <= 8000);
#endif

// Copies a caller's frame into the frame buffer by the context's width and height.
VNR_API ErrorCode storeFrameToBuffer(MovieStabilizer3Context* ctx, const velnor_ImageData* image);

}  // namespace vnr::VNR_INSTANCE
