// Integer stretch: a UINT8 image enlarged by an integer factor with centre-aligned bilinear weights,
// edges clamped and S / d rounded to nearest, in strips of interior cell rows (strip 0 also does the
// border cells).
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_stretch VNR_RENAME(HDRUtil_stretch)
#define HDRUtil_stretch_partial VNR_RENAME(HDRUtil_stretch_partial)
#define HDRUtil_stretch_worker VNR_RENAME(HDRUtil_stretch_worker)
#define HDRUtil_stretch_task VNR_RENAME(HDRUtil_stretch_task)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

typedef ErrorCode (*HDRUtilStretchWorker)(Image* dst, const Image* src, int32_t f, int32_t k, int32_t n);

struct HDRUtilStretchTask {
  HDRUtilStretchWorker worker;
  Image* dst;
  const Image* src;
  int32_t f;
  int32_t k;
  int32_t n;
};

VNR_API ErrorCode HDRUtil_stretch(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f);
VNR_API ErrorCode HDRUtil_stretch_partial(Image* dst, const Image* src, int32_t f, int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_stretch_worker(Image* dst, const Image* src, int32_t f, int32_t k, int32_t n);
VNR_API int32_t HDRUtil_stretch_task(void* data);

#endif

}  // namespace vnr::VNR_INSTANCE
