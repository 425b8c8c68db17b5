// Sobel edge map: the 3x3 Sobel gradients of an 8-bit image, reduced to 8 bits each, combined into one
// magnitude 0..347 without a square root, and written through the caller's table into a UINT8 image.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_edgemap_sobel VNR_RENAME(HDRUtil_edgemap_sobel)
#define HDRUtil_edgemap_sobel_partial VNR_RENAME(HDRUtil_edgemap_sobel_partial)
#define HDRUtil_edgemap_sobel_worker VNR_RENAME(HDRUtil_edgemap_sobel_worker)
#define HDRUtil_edgemap_sobel_task VNR_RENAME(HDRUtil_edgemap_sobel_task)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

typedef ErrorCode (*HDRUtilEdgemapWorker)(Image* dst, const Image* src, const uint8_t* table, int32_t k,
                                          int32_t n);

struct HDRUtilEdgemapTask {
  HDRUtilEdgemapWorker worker;
  Image* dst;
  const Image* src;
  const uint8_t* table;
  int32_t k;
  int32_t n;
};

// table: at least 348 entries.
VNR_API ErrorCode HDRUtil_edgemap_sobel(ParallelExecutor* executor, Image* dst, const Image* src,
                                        const uint8_t* table);
VNR_API ErrorCode HDRUtil_edgemap_sobel_partial(Image* dst, const Image* src, const uint8_t* table, int32_t k,
                                                int32_t n);
VNR_API ErrorCode HDRUtil_edgemap_sobel_worker(Image* dst, const Image* src, const uint8_t* table, int32_t k,
                                               int32_t n);
VNR_API int32_t HDRUtil_edgemap_sobel_task(void* data);

#endif

}  // namespace vnr::VNR_INSTANCE
