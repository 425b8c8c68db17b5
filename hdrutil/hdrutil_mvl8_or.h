// Fuzzy OR of two 8-bit masks: 255 - (255 - a)(255 - b) / 255, rounded by a multiply and shift.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_mvl8_or VNR_RENAME(HDRUtil_mvl8_or)
#define HDRUtil_mvl8_or_worker VNR_RENAME(HDRUtil_mvl8_or_worker)
#define HDRUtil_mvl8_or_task VNR_RENAME(HDRUtil_mvl8_or_task)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Processes strip k of n, a range of rows, in the calling thread. HDRUtil_mvl8_or_task calls it
// through this type, so the task is not tied to one implementation.
typedef ErrorCode (*HDRUtilMvl8OrWorker)(Image* dst, const Image* a, const Image* b, int32_t k, int32_t n);

// The arguments of one strip. The images are referenced, not owned, and must outlive the task.
struct HDRUtilMvl8OrTask {
  HDRUtilMvl8OrWorker worker;
  Image* dst;
  const Image* a;
  const Image* b;
  // Strip index, expected in 0..n-1; HDRUtil_mvl8_or_worker does nothing outside it.
  int32_t k;
  int32_t n;
};

VNR_API ErrorCode HDRUtil_mvl8_or(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b);
VNR_API ErrorCode HDRUtil_mvl8_or_worker(Image* dst, const Image* a, const Image* b, int32_t k, int32_t n);
VNR_API int32_t HDRUtil_mvl8_or_task(void* data);

#endif

}  // namespace vnr::VNR_INSTANCE
