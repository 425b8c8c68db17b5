// YUV image warp through a point-transform function, and the image validity test it applies.
//
// Every destination pixel takes the source's value at the position the function gives for it, sampled
// bilinearly with 4-bit fractions. The function is evaluated only on a grid of 2^s pixels; positions in
// between are interpolated with fixed-point forward differences, one 2 x 2 block of pixels at a time.
// The warp runs out of place, or in place through four bands of a small band image, in row strips over
// an executor.
#pragma once

#include <cstdint>

#include "hdrutil/hdrutil.h"
#include "hdrutil/profile.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_HDRUTIL_WARP

#define HDRUtil_isValidImage VNR_RENAME(HDRUtil_isValidImage)
#define HDRUtil_transformImage VNR_RENAME(HDRUtil_transformImage)
#define HDRUtil_transformImageByMvec VNR_RENAME(HDRUtil_transformImageByMvec)
#define HDRUtil_transformImage_runBand VNR_RENAME(HDRUtil_transformImage_runBand)
#define HDRUtil_transformImage_task VNR_RENAME(HDRUtil_transformImage_task)
#define HDRUtil_transformImage_Yuyv VNR_RENAME(HDRUtil_transformImage_Yuyv)
#define HDRUtil_transformImage_Uyvy VNR_RENAME(HDRUtil_transformImage_Uyvy)
#define HDRUtil_transformImage_Yuv422Semiplanar VNR_RENAME(HDRUtil_transformImage_Yuv422Semiplanar)
#define HDRUtil_transformImage_Yuv420Planar VNR_RENAME(HDRUtil_transformImage_Yuv420Planar)
#define HDRUtil_transformImage_Yuv420Semiplanar VNR_RENAME(HDRUtil_transformImage_Yuv420Semiplanar)

namespace vnr::VNR_INSTANCE {

// The context of one warp call, shared read-only by all its kernel calls.
struct HDRUtilWarpContext {
  ParallelExecutor* executor;  // or null
  Image* dst;                  // the caller's destination, or the band image of an in-place warp
  const Image* src;
  HDRUtilPointTransform fn;
  const void* fnContext;
  int32_t s;  // grid exponent, 1..15
  Environment* env;
};

// A kernel writes image rows [y, y + n) of the warped image into rows [d, d + n) of ctx->dst.
typedef ErrorCode (*HDRUtilWarpKernel)(const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n);

// The strip record handed to the executor.
struct HDRUtilWarpTask {
  HDRUtilWarpKernel kernel;
  const HDRUtilWarpContext* ctx;
  int32_t dstRow;
  int32_t imageRow;
  int32_t rows;
};

// 1 when the image has a format that this build sizes (Image_getSize of 64 x 64 not 0) and every plane
// its layout needs; else 0.
VNR_API int32_t HDRUtil_isValidImage(const Image* image);

// dst and src of one size and format (dst may be src, or another record on the same planes: in place).
// VNR_ERROR_PARAM for a null image, a size or format mismatch, an image isValidImage refuses, an image
// narrower or lower than 2, rows shorter than the layout needs, or s outside 1..15;
// VNR_ERROR_UNSUPPORTED for a layout without a kernel; VNR_ERROR_MALLOC without memory; otherwise the
// first failing step's status with the band image's release status OR-ed in.
VNR_API ErrorCode HDRUtil_transformImage(ParallelExecutor* executor, Image* dst, const Image* src,
                                         HDRUtilPointTransform fn, const void* fnContext, int32_t s,
                                         Environment* env);
// The record's own transform: VNR_ERROR_PARAM for null, VNR_ERROR_STATE without a transform function.
VNR_API ErrorCode HDRUtil_transformImageByMvec(ParallelExecutor* executor, Image* dst, const Image* src,
                                               const HDRUtilMvec* mvec, int32_t s, Environment* env);
// Runs a kernel over rows, inline or (executor, destination above 99 rows) in even strips.
VNR_API ErrorCode HDRUtil_transformImage_runBand(HDRUtilWarpKernel kernel, const HDRUtilWarpContext* ctx,
                                                 int32_t d, int32_t y, int32_t n);
VNR_API int32_t HDRUtil_transformImage_task(void* task);

// The five kernels (packed 4:2:2 in both luma positions, semi-planar 4:2:2, planar and semi-planar
// 4:2:0). Called with even d and y by the driver; VNR_ERROR_MALLOC without scratch memory.
VNR_API ErrorCode HDRUtil_transformImage_Yuyv(const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n);
VNR_API ErrorCode HDRUtil_transformImage_Uyvy(const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n);
VNR_API ErrorCode HDRUtil_transformImage_Yuv422Semiplanar(const HDRUtilWarpContext* ctx, int32_t d, int32_t y,
                                                          int32_t n);
VNR_API ErrorCode HDRUtil_transformImage_Yuv420Planar(const HDRUtilWarpContext* ctx, int32_t d, int32_t y,
                                                      int32_t n);
VNR_API ErrorCode HDRUtil_transformImage_Yuv420Semiplanar(const HDRUtilWarpContext* ctx, int32_t d, int32_t y,
                                                          int32_t n);

namespace detail {
// Kernel forms for tests: the kernel of a format with its 16-column runs in vector form (runs 2, the
// installed form), in scalar form (1) or not taken at all (0: block by block), or in vector form taken
// only while more than 16 columns of a cell row remain (3: also in inside cells). 2, 1 and 3 give the
// same bytes always, 0 the same in cells inside the sampling range.
ErrorCode hdrutil_warp_kernel_form(int32_t format, int runs, const HDRUtilWarpContext* ctx, int32_t d,
                                   int32_t y, int32_t n);
// Band height of an in-place warp for h rows of the format with N workers (0: full-size band image).
int32_t hdrutil_warp_band_height(int32_t format, int32_t h, int32_t workers);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_WARP
