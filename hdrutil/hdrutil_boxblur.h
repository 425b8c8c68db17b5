// Box blur of radius r: two rounded running-sum means, along the rows into a caller's temporary stored
// column by column, then along the columns into the destination, edges clamped. Rounding, the radius
// rules, the radius-1 path, the formats, the row addressing and the parallel split are properties of
// the instance (kBoxBlurProfile). The night-portrait instance also carries its 3x3 maximum and minimum
// on UINT8 and INT32 images.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_boxblur VNR_RENAME(HDRUtil_boxblur)
#define HDRUtil_boxblur_pass VNR_RENAME(HDRUtil_boxblur_pass)
#define HDRUtil_boxblur_task VNR_RENAME(HDRUtil_boxblur_task)
#define HDRUtil_boxblur_runPass VNR_RENAME(HDRUtil_boxblur_runPass)
#define HDRUtil_filter_max3x3 VNR_RENAME(HDRUtil_filter_max3x3)
#define HDRUtil_filter_min3x3 VNR_RENAME(HDRUtil_filter_min3x3)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_BOXBLUR

VNR_API ErrorCode HDRUtil_boxblur(ParallelExecutor* executor, Image* dst, const Image* src, Image* temporary,
                                  int32_t radius, Environment* env);

#if VNR_BOXBLUR_SLICED_PASSES
// One pass over the lines [first, end) of n samples.
VNR_API ErrorCode HDRUtil_boxblur_pass(uint8_t* dst, int32_t dstLineStep, int32_t dstSampleStep,
                                       const uint8_t* src, int32_t srcSampleStep, int32_t srcLineStep,
                                       int32_t n, int32_t r, int32_t first, int32_t end);
struct HDRUtilBoxblurPassRecord {
  uint8_t* dst;
  int32_t dstLineStep;
  int32_t dstSampleStep;
  const uint8_t* src;
  int32_t srcSampleStep;
  int32_t srcLineStep;
  int32_t n;
  int32_t lines;
  int32_t r;
};
// Slice k of count of a pass record.
VNR_API int32_t HDRUtil_boxblur_task(void* record, int32_t k, int32_t count);
#else
struct HDRUtilBoxblurPassRecord {
  int32_t n;      // samples a line
  int32_t lines;  // L, lines of the pass (the output's line step)
  int32_t r;
  uint8_t* dst;
  int32_t dstSampleSize;
  int32_t dstOffset;
  const uint8_t* src;
  int32_t srcSampleSize;
  int32_t srcOffset;
  int32_t first;
  int32_t end;
};
VNR_API int32_t HDRUtil_boxblur_pass(void* record);
VNR_API ErrorCode HDRUtil_boxblur_runPass(ParallelExecutor* executor, uint8_t* dst, const uint8_t* src,
                                          int32_t n, int32_t lines, int32_t r, int32_t dstSampleSize,
                                          int32_t dstOffset, int32_t srcSampleSize, int32_t srcOffset);
#endif

#endif

#if VNR_HAS_NP_MASK_FILTERS
VNR_API ErrorCode HDRUtil_filter_max3x3(Image* dst, const Image* src, Environment* env);
VNR_API ErrorCode HDRUtil_filter_min3x3(Image* dst, const Image* src, Environment* env);
namespace detail {
// The 3x3 minimum (op 0) and maximum (op 1) of UINT8 and INT32 images, and the 3x3 mean (op 2) of the box
// blur's radius 1 on UINT8 and RGB888 images: UINT8 rows in vector steps (vec), as the operations do, or
// sample by sample; both give the same bytes.
ErrorCode np_filter3x3_form(int32_t op, Image* dst, const Image* src, Environment* env, bool vec);
}  // namespace detail
#endif

}  // namespace vnr::VNR_INSTANCE
