// The multi-frame noise-reduction engine's context behind a velnor_Hushwell handle, in the first bytes of
// the caller's work buffer at their first address that suits the record (runtime/context_place.h; the
// engine heap covers the rest of the buffer), the engine table and the steps of processing.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "engines/expander/expander.h"
#include "engines/hushwell/hushwell_rename.h"
#include "engines/imagestab/core/imagestab3_core.h"
#include "engines/imagestab/core/imagestab3_enhance.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/context_place.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_hushwell.h"

#if defined(VNR_INSTANCE_hsw)

namespace vnr::VNR_INSTANCE {

// Status bits.
inline constexpr uint32_t kHswInitialised = 1;
inline constexpr uint32_t kHswStarted = 2;

// The settings, in the order of the photo stabiliser's interface settings, which the parameter
// reflection reads; the fields without a setter here keep the values initialise gives them.
struct HushwellSettings {
  uint8_t* maskBuffer;  // the W/2 x H/2 blend mask, allocated by start
  Rect detectionRect;   // a margin of a twentieth of the half-size frame
  Rect marginRect;      // empty: no margin test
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
  uint16_t saturation;
  uint8_t lumaNoiseLevel;
  uint8_t chromaNoiseLevel;
  uint8_t lumaNoiseType;
  uint8_t chromaNoiseType;
  uint8_t shadowRatio;
  uint8_t highlightRatio;
};

struct HushwellContext {
  Environment env;
  int32_t frameWidth, frameHeight;    // W x H
  int32_t outputWidth, outputHeight;  // the same full size
  int32_t halfWidth, halfHeight;      // W/2 x H/2
  int32_t frameCount;                 // 1..15
  int32_t format;                     // 26 or 28
  int32_t threads;                    // given to initialise
  uint32_t state;
  Image workImage;     // half size, owned
  Image accumulator;   // half size, owned; ends holding the merged, finished photo
  Image shrinkTarget;  // half size, owned
  Image output;        // view of the caller's output planes
  ImageStab3 core;
  Denoiser denoiser;
  ImageProcEnhanceParams enhanceParams;
  HushwellSettings settings;
  ImageProc imageProc;
  ParallelExecutor executor;
  int32_t executorReady;  // the executor's workers were started by an earlier start
  SuperResolutionExpander expander;
  int32_t finalSharpenStrength;
  double sigma1, sigma2;
  int32_t sharpenLevel;
  int32_t adaSharpStrength;
};

// Bytes reserved for the context at the start of the work buffer: 75,648 on the 32-bit target, the record
// and its alignment padding rounded up to the heap's 16-byte granule elsewhere.
inline constexpr int32_t kHswContextBytes = context_reserve<HushwellContext>(75648);
#if VNR_POINTER_IS_32BIT
static_assert(kHswContextBytes == 75648);
#endif

// The engine table: rows 0 to 9 of eight words (rows 0 to 8 the level rows of the parameter reflection,
// row 9 unused), words 80 to 82 the format flags of ids 26 to 28, words 83 + L the adaptive-sharpening
// strength 100 + 30 L and words 100 + L the final-sharpening strength 1000 L of sharpen level L.
inline constexpr int32_t kHswTableWords = 117;
extern const int32_t HushwellTable[kHswTableWords];
enum HushwellLevelRow {
  kHswRowRotation,
  kHswRowHighFreq,
  kHswRowFeatureless,
  kHswRowGhostStrength,
  kHswRowNoiseStrength,
  kHswRowGhostLuma,
  kHswRowGhostChroma,
  kHswRowCoarseThreshold,
  kHswRowCoarseLevel
};
inline constexpr int32_t kHswFormatFlags = 80;
inline constexpr int32_t kHswAdaSharpStrength = 83;
inline constexpr int32_t kHswFinalSharpStrength = 100;

// Copies the settings into the core, the Denoiser and the enhancement parameters (no state test).
VNR_API void ImageStabilizer3_reflectParams(HushwellContext* ctx);

// The per-frame step over the n frames (velnor_ImageDataEx with the extended flag; half-size frames
// with the half-size flag): merge into the accumulator, denoise, sharpen, enhance.
VNR_API ErrorCode runProcess(HushwellContext* ctx, const void* frames, int32_t extended, int32_t halfSize);
// The single-frame path of process: frame 0 denoised, sharpened and enhanced into the accumulator.
VNR_API ErrorCode processSingle(HushwellContext* ctx, const velnor_ImageData* frame);
// The accumulator enlarged into the output view, its luma sharpened by the final strength.
VNR_API ErrorCode expandOutput(HushwellContext* ctx);

}  // namespace vnr::VNR_INSTANCE

#endif
