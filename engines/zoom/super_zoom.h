// The zoom engine's context and its internal operations; the interface is include/velnor_superzoom.h.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "engines/expander/expander.h"
#include "engines/zoom/profile.h"
#include "engines/zoom/super_zoom_rename.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"
#include "velnor_superzoom.h"

namespace vnr::VNR_INSTANCE {

// The context guard of the engine interfaces: a marker word and the handle word's address combined with
// a constant.
constexpr uint32_t kZoomMarker = 0x564E5A4Du;
constexpr uintptr_t kZoomCheck = uintptr_t(0x5AC3A55Cu);

struct SuperZoomContext {
  uint32_t marker;
  Environment env;
  Image input;
  Image output;
  int32_t format;
  int32_t inWidth, inHeight;
  int32_t maxRectWidth, maxRectHeight;
  int32_t outWidth, outHeight;
  ParallelExecutor executor;
  ImageProc imageProc;
  SuperResolutionExpander expander;
  velnor_SuperZoomParam param;
  uint32_t state;  // bit 0: initialised
  uintptr_t check;
  uint8_t nrLumaLevel;
  uint8_t nrChromaLevel;
  uint8_t nrSpikeRemoval;
  Denoiser denoiser;
};

// Detail strip task: pushes each luma sample away from its blurred value.
struct SuperZoomDetailTask {
  ImageProc* proc;
  Image* dst;
  const Image* src;
  const Image* blurred;
  int32_t gain;
  int32_t x0, y0, x1, y1;
};

VNR_API ErrorCode SuperZoom_applyParam(SuperZoomContext* ctx, const velnor_SuperZoomParam* param, int32_t force);
VNR_API void SuperZoom_fitRect(int32_t w, int32_t h, int32_t outW, int32_t outH, int32_t cx, int32_t cy, int64_t a,
                               int64_t b, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
VNR_API int32_t SuperZoom_enhanceDetail_worker1(void* task);

}  // namespace vnr::VNR_INSTANCE
