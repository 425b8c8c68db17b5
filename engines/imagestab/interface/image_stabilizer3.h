// The engine context behind a velnor_ImageStabilizer3 handle, at the first address of the caller's work
// buffer that suits the record (runtime/context_place.h); the engine heap covers the rest of the buffer.
// It holds the settings of the public interface, the status bits that admit each call, and the stabiliser
// core with the objects of the noise reduction and the enhancement.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "engines/imagestab/core/imagestab3_core.h"
#include "engines/imagestab/core/imagestab3_enhance.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_imagestabilizer3.h"

#if defined(VNR_INSTANCE_istab3)

namespace vnr::VNR_INSTANCE {

// Status bits.
inline constexpr uint32_t kIs3Initialised = 1;
inline constexpr uint32_t kIs3Reflected = 2;
inline constexpr uint32_t kIs3Started = 4;
inline constexpr uint32_t kIs3Detected = 8;
inline constexpr uint32_t kIs3Rendered = 64;
inline constexpr uint32_t kIs3NoiseReduced = 128;
inline constexpr uint32_t kIs3Enhanced = 256;

struct ImageStabilizer3Context {
  uint32_t marker;
  Environment env;
  ImageStab3 core;
  DeNoise denoiser;
  ImageProc imageProc;
  ImageProcEnhanceParams enhanceParams;
  ParallelExecutor executor;
  Image resultImage;
  Image frameImage;
  Image alignedImage;
  Image outputImage;
  uint8_t* maskBuffer;
  uint32_t status;
  Rect detectionRect;
  Rect marginRect;
  Rect accumRect;
  Rect validRect;
  uint16_t gain;
  uint8_t dof;
  uint8_t objBlurLevel;
  uint8_t rotationLevel;
  uint8_t highFreqLevel;
  uint8_t featurelessLevel;
  uint8_t objBlurCorrectionLevel;
  uint8_t blockNoiseLevelIndex;
  uint8_t blockNoiseTypeIndex;
  int32_t gamma;
  int32_t objBlurBlockSize;
  int32_t finestWidth;
  int32_t finestHeight;
  int32_t unsharpWeight;
  int32_t autoScaling;
  uint16_t saturation;
  uint8_t shrinkRatio;
  uint8_t lumaNoiseLevel;
  uint8_t chromaNoiseLevel;
  uint8_t lumaNoiseType;
  uint8_t chromaNoiseType;
  uint8_t removeSpikeNoise;
  uint8_t shadowRatio;
  uint8_t highlightRatio;
  int32_t executorStarted;  // the enhancement's executor was initialised by an earlier enhanceImage
  uintptr_t guard;
};

// The level table: nine rows of eight values, indexed by a level 0..7; -1 switches a feature off.
enum Is3LevelRow {
  kRowRotation,
  kRowHighFreq,
  kRowFeatureless,
  kRowGhostStrength,
  kRowNoiseStrength,
  kRowGhostLuma,
  kRowGhostChroma,
  kRowCoarseThreshold,
  kRowCoarseLevel
};
extern const int32_t ImageStabilizer3LevelTable[9][8];

// Maps the settings into the core and the enhancement parameters (start runs it once per context).
void ImageStabilizer3_reflectParams(ImageStabilizer3Context* ctx);

}  // namespace vnr::VNR_INSTANCE

#endif
