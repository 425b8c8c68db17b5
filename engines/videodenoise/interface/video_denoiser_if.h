// The engine context behind a velnor_VideoDenoiser handle: in the first block of the caller's work
// buffer, at the block's first address that suits the record (runtime/context_place.h); the engine heap
// covers the rest of the buffer.
#pragma once

#include <cstdint>

#include "engines/videodenoise/spatial/video_denoiser.h"
#include "engines/videodenoise/temporal/video_denoiser3d.h"
#include "image/image.h"
#include "runtime/context_place.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_videodenoiser.h"

namespace vnr::VNR_INSTANCE {

inline constexpr uint32_t kVdnInitialised = 1;
inline constexpr uint32_t kVdnTemporalReady = 4;

struct VideoDenoiserContext {
  uint32_t marker;
  Environment environment;
  VideoDenoiser spatial;
  VideoDenoiser3D temporal;
  ParallelExecutor executor;
  Image working;
  uint32_t state;
  int32_t width, height, format;
  uint8_t spatialLevel, temporalLevel;
  uint32_t lumaEnhanceLevel, chromaEnhanceLevel;
  uintptr_t check;
};

// Bytes of the context block: 1928 on the 32-bit target; the record and its alignment padding rounded up
// to 16 where pointers are wider.
inline constexpr int32_t kVdnContextBytes = context_reserve<VideoDenoiserContext>(1928);
#if VNR_POINTER_IS_32BIT
static_assert(kVdnContextBytes == 1928);
#endif

}  // namespace vnr::VNR_INSTANCE
