// Luma table mapping: every pixel of a UINT8 image through a 256-entry byte table, in place or into
// another image of the same size, split over the executor's workers in row strips.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_applyLutY VNR_RENAME(HDRUtil_applyLutY)
#define HDRUtil_applyLutY_worker VNR_RENAME(HDRUtil_applyLutY_worker)
#define HDRUtil_applyLutY_task VNR_RENAME(HDRUtil_applyLutY_task)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

struct HDRUtilApplyLutYTask {
  Image* dst;
  const Image* src;
  const uint8_t* table;
  int32_t k;
  int32_t n;
};

VNR_API ErrorCode HDRUtil_applyLutY(ParallelExecutor* executor, Image* dst, const Image* src,
                                    const uint8_t* table);
VNR_API ErrorCode HDRUtil_applyLutY_worker(Image* dst, const Image* src, const uint8_t* table, int32_t k,
                                           int32_t n);
VNR_API int32_t HDRUtil_applyLutY_task(void* data);

#endif

}  // namespace vnr::VNR_INSTANCE
