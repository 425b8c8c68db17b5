// 3x3 minimum, maximum, mean and the two Sobel gradient magnitudes on UINT8 images, edges clamped. One
// driver checks the images, runs one kernel call per row strip (inline or on the executor), and writes
// the first and last row of every strip from a seam image after all strips have finished, which makes
// filtering in place exact at any strip count.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/atomic_int32.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_filter3x3_run VNR_RENAME(HDRUtil_filter3x3_run)
#define HDRUtil_filter3x3_min VNR_RENAME(HDRUtil_filter3x3_min)
#define HDRUtil_filter3x3_min_neon VNR_RENAME(HDRUtil_filter3x3_min_neon)
#define HDRUtil_filter3x3_max VNR_RENAME(HDRUtil_filter3x3_max)
#define HDRUtil_filter3x3_max_neon VNR_RENAME(HDRUtil_filter3x3_max_neon)
#define HDRUtil_filter3x3_avg VNR_RENAME(HDRUtil_filter3x3_avg)
#define HDRUtil_filter3x3_avg_neon VNR_RENAME(HDRUtil_filter3x3_avg_neon)
#define HDRUtil_filter3x3_vsobel VNR_RENAME(HDRUtil_filter3x3_vsobel)
#define HDRUtil_filter3x3_vsobel_neon VNR_RENAME(HDRUtil_filter3x3_vsobel_neon)
#define HDRUtil_filter3x3_hsobel VNR_RENAME(HDRUtil_filter3x3_hsobel)
#define HDRUtil_filter3x3_hsobel_neon VNR_RENAME(HDRUtil_filter3x3_hsobel_neon)
#define HDRUtil_filter3x3_min_worker VNR_RENAME(HDRUtil_filter3x3_min_worker)
#define HDRUtil_filter3x3_max_worker VNR_RENAME(HDRUtil_filter3x3_max_worker)
#define HDRUtil_filter3x3_avg_worker VNR_RENAME(HDRUtil_filter3x3_avg_worker)
#define HDRUtil_filter3x3_vsobel_worker VNR_RENAME(HDRUtil_filter3x3_vsobel_worker)
#define HDRUtil_filter3x3_hsobel_worker VNR_RENAME(HDRUtil_filter3x3_hsobel_worker)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Kinds of the driver.
enum : int32_t {
  HDRUTIL_FILTER3X3_MIN = 0,
  HDRUTIL_FILTER3X3_MAX = 1,
  HDRUTIL_FILTER3X3_AVG = 2,
  HDRUTIL_FILTER3X3_VSOBEL = 3,
  HDRUTIL_FILTER3X3_HSOBEL = 4,
};

// One call's shared state. Kernels get a pointer to a pointer to it.
struct HDRUtilFilter3x3Job {
  int32_t vector;  // 1: the NEON form; any other value: the scalar form (the same values)
  Environment* env;
  Image* dst;
  const Image* src;
  Image seam;        // two rows per strip: the strip's first and last output rows
  AtomicInt32 next;  // next strip to take
  int32_t stripCount;
};

// vector 0 is taken as 1.
VNR_API ErrorCode HDRUtil_filter3x3_run(int32_t vector, int32_t kind, Environment* env,
                                        ParallelExecutor* executor, Image* dst, const Image* src);
#define VNR_FILTER3X3_ENTRY(name) \
  VNR_API ErrorCode name(Environment* env, ParallelExecutor* executor, Image* dst, const Image* src)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_min);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_min_neon);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_max);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_max_neon);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_avg);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_avg_neon);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_vsobel);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_vsobel_neon);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_hsobel);
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_hsobel_neon);
#undef VNR_FILTER3X3_ENTRY
VNR_API int32_t HDRUtil_filter3x3_min_worker(void* data);
VNR_API int32_t HDRUtil_filter3x3_max_worker(void* data);
VNR_API int32_t HDRUtil_filter3x3_avg_worker(void* data);
VNR_API int32_t HDRUtil_filter3x3_vsobel_worker(void* data);
VNR_API int32_t HDRUtil_filter3x3_hsobel_worker(void* data);

#endif

}  // namespace vnr::VNR_INSTANCE
