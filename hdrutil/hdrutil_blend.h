// Masked blend and level-range blend of two images under an 8-bit weight mask.
//
// A weight m gives the first input the share 255 - m and the second the share m; chroma samples take the
// weight of the upper-left (4:2:0) or left (4:2:2) pixel of the pixels that share them. The level-range
// blend also stretches luma and chroma levels from (low, high) onto 0..255 with one rounding for both
// steps. Rows are split over the executor's workers in row pairs; a last odd row is left as it was.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_blend VNR_RENAME(HDRUtil_blend)
#define HDRUtil_blend_task VNR_RENAME(HDRUtil_blend_task)
#define HDRUtil_blend_Uint8 VNR_RENAME(HDRUtil_blend_Uint8)
#define HDRUtil_blend_Bayer8 VNR_RENAME(HDRUtil_blend_Bayer8)
#define HDRUtil_blend_Yuv420Planar VNR_RENAME(HDRUtil_blend_Yuv420Planar)
#define HDRUtil_blend_Yuv420Semiplanar VNR_RENAME(HDRUtil_blend_Yuv420Semiplanar)
#define HDRUtil_blend_Yuv422Semiplanar VNR_RENAME(HDRUtil_blend_Yuv422Semiplanar)
#define HDRUtil_blend_Yuyv VNR_RENAME(HDRUtil_blend_Yuyv)
#define HDRUtil_blend_Uyvy VNR_RENAME(HDRUtil_blend_Uyvy)
#define HDRUtil_blend_cc VNR_RENAME(HDRUtil_blend_cc)
#define HDRUtil_blend_cc_task VNR_RENAME(HDRUtil_blend_cc_task)
#define HDRUtil_blend_cc_Uint8 VNR_RENAME(HDRUtil_blend_cc_Uint8)
#define HDRUtil_blend_cc_Yuv420Planar VNR_RENAME(HDRUtil_blend_cc_Yuv420Planar)
#define HDRUtil_blend_cc_Yuv420Semiplanar VNR_RENAME(HDRUtil_blend_cc_Yuv420Semiplanar)
#define HDRUtil_blend_cc_Yuv422Semiplanar VNR_RENAME(HDRUtil_blend_cc_Yuv422Semiplanar)
#define HDRUtil_blend_cc_Yuyv VNR_RENAME(HDRUtil_blend_cc_Yuyv)
#define HDRUtil_blend_cc_Uyvy VNR_RENAME(HDRUtil_blend_cc_Uyvy)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

typedef ErrorCode (*HDRUtilBlendWorker)(Image* dst, const Image* a, const Image* b, const Image* mask,
                                        int32_t k, int32_t n);
typedef ErrorCode (*HDRUtilBlendCcWorker)(Image* dst, const Image* a, const Image* b, const Image* mask,
                                          uint8_t yLow, uint8_t yHigh, uint8_t cLow, uint8_t cHigh, int32_t k,
                                          int32_t n);

// Strip task records, as handed to the executor.
struct HDRUtilBlendTask {
  HDRUtilBlendWorker worker;
  Image* dst;
  const Image* a;
  const Image* b;
  const Image* mask;
  int32_t k;
  int32_t n;
};
struct HDRUtilBlendCcTask {
  HDRUtilBlendCcWorker worker;
  Image* dst;
  const Image* a;
  const Image* b;
  const Image* mask;
  uint8_t yLow, yHigh, cLow, cHigh;
  int32_t k;
  int32_t n;
};

VNR_API ErrorCode HDRUtil_blend(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b,
                                const Image* mask);
VNR_API int32_t HDRUtil_blend_task(void* data);
VNR_API ErrorCode HDRUtil_blend_Uint8(Image* dst, const Image* a, const Image* b, const Image* mask,
                                      int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_blend_Bayer8(Image* dst, const Image* a, const Image* b, const Image* mask,
                                       int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_blend_Yuv420Planar(Image* dst, const Image* a, const Image* b, const Image* mask,
                                             int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_blend_Yuv420Semiplanar(Image* dst, const Image* a, const Image* b,
                                                 const Image* mask, int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_blend_Yuv422Semiplanar(Image* dst, const Image* a, const Image* b,
                                                 const Image* mask, int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_blend_Yuyv(Image* dst, const Image* a, const Image* b, const Image* mask, int32_t k,
                                     int32_t n);
VNR_API ErrorCode HDRUtil_blend_Uyvy(Image* dst, const Image* a, const Image* b, const Image* mask, int32_t k,
                                     int32_t n);

VNR_API ErrorCode HDRUtil_blend_cc(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b,
                                   const Image* mask, uint8_t yLow, uint8_t yHigh, uint8_t cLow,
                                   uint8_t cHigh);
VNR_API int32_t HDRUtil_blend_cc_task(void* data);
#define VNR_BLEND_CC_WORKER(name)                                                                     \
  VNR_API ErrorCode name(Image* dst, const Image* a, const Image* b, const Image* mask, uint8_t yLow, \
                         uint8_t yHigh, uint8_t cLow, uint8_t cHigh, int32_t k, int32_t n)
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Uint8);
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuv420Planar);
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuv420Semiplanar);
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuv422Semiplanar);
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuyv);
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Uyvy);
#undef VNR_BLEND_CC_WORKER

#endif

}  // namespace vnr::VNR_INSTANCE
