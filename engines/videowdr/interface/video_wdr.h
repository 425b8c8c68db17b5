// The engine context behind a velnor_video_wdr handle: in the first block of the caller's work buffer, at
// the block's first address that suits the record (runtime/context_place.h); the engine heap covers the
// rest of the buffer.
#pragma once

#include <cstdint>

#include "engines/videowdr/equalizer/ada_equalizer.h"
#include "image/image.h"
#include "runtime/context_place.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "velnor_video_wdr.h"

namespace vnr::VNR_INSTANCE {

inline constexpr uint32_t kWdrInitialised = 1;
inline constexpr uint32_t kWdrStarted = 2;

struct VideoWdrContext {
  Environment environment;
  AdaEqualizer equalizer;
  Image output;
  Image input;
  int32_t format;
  int32_t width, height;
  uint32_t state;
  int32_t strengthLevel;
  int32_t mode;
  int32_t gamma;
  int32_t colourEnhance;
  int32_t yDenoiseLevel;
  int32_t cDenoiseLevel;
  int32_t bufferSize;  // as given to initialize
};

// Bytes of the context block: 948 on the 32-bit target; the record and its alignment padding rounded up
// to 16 where pointers are wider.
inline constexpr int32_t kWdrContextBytes = context_reserve<VideoWdrContext>(948);
#if VNR_POINTER_IS_32BIT
static_assert(kWdrContextBytes == 948);
#endif

}  // namespace vnr::VNR_INSTANCE
