// The context of the night-portrait interface, in the first bytes of the caller's work buffer at their
// first address that suits the record (runtime/context_place.h); the engine heap follows them.
#pragma once

#include <cstdint>

#include "engines/nightportrait/night_portrait.h"
#include "image/image.h"
#include "runtime/context_place.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "velnor_image.h"
#include "velnor_nightportrait.h"

namespace vnr::VNR_INSTANCE {

// Status bits.
inline constexpr uint32_t kNpInitialised = 1;
inline constexpr uint32_t kNpSettingsCopied = 2;
inline constexpr uint32_t kNpStarted = 4;
inline constexpr uint32_t kNpMotionDetected = 8;
inline constexpr uint32_t kNpAligned = 16;
inline constexpr uint32_t kNpMaskBuilt = 32;
inline constexpr uint32_t kNpBlended = 64;

// The image records, in the order the core takes them.
enum : int32_t { kNpOutput = 0, kNpFrame1, kNpFrame2, kNpAlignedImage, kNpMask, kNpImageCount };

struct NightPortraitContext {
  uint32_t marker;
  Environment env;
  NightPortrait core;
  Image images[kNpImageCount];
  uint32_t mergeStatus;
  uint32_t status;
  velnor_Rect detectionRect;
  velnor_Rect marginRect;
  uint8_t rotationLevel;
  uint8_t featurelessLevel;
  uint8_t smoothnessLevel;
  uint8_t foregroundLevel;
  int32_t mvecFinestSize;
  int32_t mvecCoarsestSize;
  int32_t multiResoFinestSize;
  int32_t multiResoCoarsestSize;
  uintptr_t check;
  const velnor_ImageData* maskBuffer;
  const velnor_ImageData* alignedBuffer;
};

// Bytes reserved for the context at the start of the work buffer: 2960 on the 32-bit target, the record
// and its alignment padding rounded up to the heap's 16-byte granule elsewhere.
inline constexpr int32_t kNpContextBytes = context_reserve<NightPortraitContext>(2960);
#if VNR_POINTER_IS_32BIT
static_assert(kNpContextBytes == 2960);
#endif

}  // namespace vnr::VNR_INSTANCE
