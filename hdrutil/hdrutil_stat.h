// Sampled statistics: the luma mean and standard deviation of images at quasi-random (Halton) sample
// positions, and the Y, U and V histograms of a would-be masked blend at sampled 2x2 blocks.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_getAvgStdevY VNR_RENAME(HDRUtil_getAvgStdevY)
#define HDRUtil_getAvgStdevYs VNR_RENAME(HDRUtil_getAvgStdevYs)
#define HDRUtil_getAvgStdevY_yuv VNR_RENAME(HDRUtil_getAvgStdevY_yuv)
#define HDRUtil_getAvgStdevY_bayer VNR_RENAME(HDRUtil_getAvgStdevY_bayer)
#define HDRUtil_getAvgStdevY_task VNR_RENAME(HDRUtil_getAvgStdevY_task)
#define HDRUtil_getStatBeforeBlend VNR_RENAME(HDRUtil_getStatBeforeBlend)
#define HDRUtil_getStatBeforeBlend_Yuyv VNR_RENAME(HDRUtil_getStatBeforeBlend_Yuyv)
#define HDRUtil_getStatBeforeBlend_Yvyu VNR_RENAME(HDRUtil_getStatBeforeBlend_Yvyu)
#define HDRUtil_getStatBeforeBlend_Vyuy VNR_RENAME(HDRUtil_getStatBeforeBlend_Vyuy)
#define HDRUtil_getStatBeforeBlend_Uyvy VNR_RENAME(HDRUtil_getStatBeforeBlend_Uyvy)
#define HDRUtil_getStatBeforeBlend_Yuv422Semiplanar VNR_RENAME(HDRUtil_getStatBeforeBlend_Yuv422Semiplanar)
#define HDRUtil_getStatBeforeBlend_Yvu422Semiplanar VNR_RENAME(HDRUtil_getStatBeforeBlend_Yvu422Semiplanar)
#define HDRUtil_getStatBeforeBlend_Yuv420Semiplanar VNR_RENAME(HDRUtil_getStatBeforeBlend_Yuv420Semiplanar)
#define HDRUtil_getStatBeforeBlend_Yvu420Semiplanar VNR_RENAME(HDRUtil_getStatBeforeBlend_Yvu420Semiplanar)
#define HDRUtil_getStatBeforeBlend_Yuv420Planar VNR_RENAME(HDRUtil_getStatBeforeBlend_Yuv420Planar)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Holds the arguments of one HDRUtil_getAvgStdevY call for a forked job. Results are written
// straight through avg and stdev, so these and the image must stay valid until the join.
struct HDRUtilAvgStdevTask {
  int32_t* avg;
  int32_t* stdev;
  const Image* image;
  int32_t n;
};

// Needs n >= 2. Sample positions depend on the image's size and not on its content, so images of
// equal size are measured at the same places. An unsupported format sets both outputs to -1;
// parameter errors leave them untouched.
VNR_API ErrorCode HDRUtil_getAvgStdevY(int32_t* avg, int32_t* stdev, const Image* image, int32_t n);
// avgs and stdevs need count entries each. A serial run stops at the first failing image, while
// the parallel path forks a job for every image unless a fork fails, so after an error the arrays
// can differ between the two.
VNR_API ErrorCode HDRUtil_getAvgStdevYs(ParallelExecutor* executor, int32_t* avgs, int32_t* stdevs,
                                        const Image* const* images, int32_t count, int32_t n);
// This and the Bayer form check nothing themselves: they rely on HDRUtil_getAvgStdevY having
// vetted the pointers, the size and n.
VNR_API ErrorCode HDRUtil_getAvgStdevY_yuv(int32_t* avg, int32_t* stdev, const Image* image, int32_t step,
                                           int32_t offset, int32_t n);
VNR_API ErrorCode HDRUtil_getAvgStdevY_bayer(int32_t* avg, int32_t* stdev, const Image* image,
                                             int32_t greenOddSum, int32_t n);
VNR_API int32_t HDRUtil_getAvgStdevY_task(void* data);

// stat: 1025 words: n, then the Y, U and V histograms of 256 bins, then 256 words cleared.
VNR_API ErrorCode HDRUtil_getStatBeforeBlend(uint32_t* stat, const Image* first, const Image* second,
                                             const Image* mask, int32_t n);
// A kernel adds one 2x2 block whose top-left pixel (x, y) has even coordinates. It neither clears
// stat nor checks bounds. Each block counts four Y values and, for U and V each, two values in
// 4:2:2 or one in 4:2:0.
#define VNR_STAT_KERNEL(name)                                                                        \
  VNR_API ErrorCode name(uint32_t* stat, const Image* first, const Image* second, const Image* mask, \
                         int32_t x, int32_t y)
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuyv);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yvyu);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Vyuy);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Uyvy);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuv422Semiplanar);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yvu422Semiplanar);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuv420Semiplanar);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yvu420Semiplanar);
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuv420Planar);
#undef VNR_STAT_KERNEL

#endif

}  // namespace vnr::VNR_INSTANCE
