// The context of the single-image noise-reduction interface: the first block of the engine heap that
// spans the caller's whole work buffer; the environment inside it owns that heap.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "velnor_noisereduction.h"

#define NoiseReduction_reflectParams VNR_RENAME(NoiseReduction_reflectParams)

namespace vnr::VNR_INSTANCE {

// Status bits.
inline constexpr uint32_t kNrInitialised = 1;
inline constexpr uint32_t kNrSettingsCopied = 2;
inline constexpr uint32_t kNrStarted = 4;
inline constexpr uint32_t kNrNoiseReduced = 8;
inline constexpr uint32_t kNrEnhanced = 16;

struct NoiseReductionContext {
  uint32_t marker;
  Environment env;
  DeNoise denoise;  // with its own executor
  Image target;     // bound by start, in the layout of the format setting at that start
  Image working;    // bound by reduceNoise
  uint32_t status;
  uint8_t lumaLevel;
  uint8_t chromaLevel;
  uint8_t removeSpikeNoise;
  int32_t unSharpMaskThreshold;
  int32_t unSharpMaskWeight;  // Q8
  uintptr_t check;
  // The format setting. Until the first start the target's format field follows it; from then on the
  // target keeps the layout its start bound, which reduceNoise and enhanceImage read, and a format set
  // after start waits for the next start.
  int32_t formatSetting;
};

// Bytes of the context block: 512 on the 32-bit target, the record rounded up to 16 bytes elsewhere.
inline constexpr int32_t kNrContextBytes =
    VNR_POINTER_IS_32BIT ? 512 : int32_t((sizeof(NoiseReductionContext) + 15) / 16 * 16);
static_assert(sizeof(NoiseReductionContext) <= size_t(kNrContextBytes));

// Copies the settings into the denoise object once: only while initialised, not yet copied and not yet
// started.
VNR_API ErrorCode NoiseReduction_reflectParams(NoiseReductionContext* context);

}  // namespace vnr::VNR_INSTANCE
