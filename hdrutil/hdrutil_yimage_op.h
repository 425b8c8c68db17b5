// Per-pixel minimum, maximum and absolute difference of two UINT8 images, the second optionally read at
// an offset (edges clamped), in row strips.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/parallel_executor.h"

// Declares the byte-image minimum, maximum and difference calls, passing each function name
// through VNR_RENAME before its first declaration, so callers must include this header to use the
// same names as the definitions. The entry points take images and an executor and lead to
// HDRUtil_yImageOp_run, which selects a worker. When the rows are split, the worker's arguments
// travel in a task record. The declarations depend on VNR_HAS_HDR_PIXEL_OPS, while the renaming
// does not.
#define HDRUtil_yImageOp_run VNR_RENAME(HDRUtil_yImageOp_run)
#define HDRUtil_yImageOp_task VNR_RENAME(HDRUtil_yImageOp_task)
#define HDRUtil_yImageOp_min VNR_RENAME(HDRUtil_yImageOp_min)
#define HDRUtil_yImageOp_min_neon VNR_RENAME(HDRUtil_yImageOp_min_neon)
#define HDRUtil_yImageOp_max VNR_RENAME(HDRUtil_yImageOp_max)
#define HDRUtil_yImageOp_max_neon VNR_RENAME(HDRUtil_yImageOp_max_neon)
#define HDRUtil_yImageOp_diff VNR_RENAME(HDRUtil_yImageOp_diff)
#define HDRUtil_yImageOp_diff_neon VNR_RENAME(HDRUtil_yImageOp_diff_neon)
#define HDRUtil_yImageOp_diffEx VNR_RENAME(HDRUtil_yImageOp_diffEx)
#define HDRUtil_yImageOp_diffEx_neon VNR_RENAME(HDRUtil_yImageOp_diffEx_neon)
#define HDRUtil_yImageOp_min_worker VNR_RENAME(HDRUtil_yImageOp_min_worker)
#define HDRUtil_yImageOp_max_worker VNR_RENAME(HDRUtil_yImageOp_max_worker)
#define HDRUtil_yImageOp_diff_worker VNR_RENAME(HDRUtil_yImageOp_diff_worker)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// The three workers share this signature so that HDRUtil_yImageOp_run can pick one from a table by
// operation number.
typedef ErrorCode (*HDRUtilYImageOpKernel)(Image* dst, const Image* a, const Image* b, int32_t dx, int32_t dy,
                                           int32_t k, int32_t n);

// Arguments of one worker call. The image pointers are borrowed, so the images must outlive each
// task that uses them.
struct HDRUtilYImageOpTask {
  HDRUtilYImageOpKernel kernel;
  Image* dst;
  const Image* a;
  const Image* b;
  int32_t dx;
  int32_t dy;
  // Strip number, from 0 to n - 1; for any other value the worker returns VNR_OK and writes
  // nothing.
  int32_t k;
  int32_t n;
};

// vector 0 is taken as 1; operation 0 minimum, 1 maximum, 2 absolute difference.
VNR_API ErrorCode HDRUtil_yImageOp_run(int32_t vector, int32_t operation, ParallelExecutor* executor,
                                       Image* dst, const Image* a, const Image* b, int32_t dx, int32_t dy);
// data must point to an HDRUtilYImageOpTask; the worker's ErrorCode comes back as an integer.
VNR_API int32_t HDRUtil_yImageOp_task(void* data);
#define VNR_YIMAGEOP_ENTRY(name) \
  VNR_API ErrorCode name(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b)
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_min);
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_min_neon);
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_max);
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_max_neon);
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_diff);
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_diff_neon);
#undef VNR_YIMAGEOP_ENTRY
// Pixel (x, y) of a is compared with (x + dx, y + dy) of b, so a positive dx reads further right
// in b.
VNR_API ErrorCode HDRUtil_yImageOp_diffEx(ParallelExecutor* executor, Image* dst, const Image* a,
                                          const Image* b, int32_t dx, int32_t dy);
VNR_API ErrorCode HDRUtil_yImageOp_diffEx_neon(ParallelExecutor* executor, Image* dst, const Image* a,
                                               const Image* b, int32_t dx, int32_t dy);
VNR_API ErrorCode HDRUtil_yImageOp_min_worker(Image* dst, const Image* a, const Image* b, int32_t dx,
                                              int32_t dy, int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_yImageOp_max_worker(Image* dst, const Image* a, const Image* b, int32_t dx,
                                              int32_t dy, int32_t k, int32_t n);
VNR_API ErrorCode HDRUtil_yImageOp_diff_worker(Image* dst, const Image* a, const Image* b, int32_t dx,
                                               int32_t dy, int32_t k, int32_t n);

#endif

}  // namespace vnr::VNR_INSTANCE
