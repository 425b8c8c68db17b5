// Aligned luma shrink: a small 8-bit luma image (UINT8) from a window of a source image of one of several
// layouts, reduced by an integer factor f.
//
// Each destination pixel stands for one f x f block of the window, laid from the window's top-left
// corner, and is the rounded mean of the four samples at the block's corners (the right and bottom
// corners of the last column and row clamped to the window); a Bayer source takes the two greens of
// each of the block's four corner cells. With a Q15 affine matrix each block's corner is mapped and the
// 2 x 2 neighbourhood of the position reached is averaged instead. A 256-byte table, when given, maps
// every result byte. Destination rows are split into strips over an executor from 100 rows up.
//
// The source layouts served are the instance's profile (kHdrGeometryProfile.shrink_formats).
#pragma once

#include <cstdint>

#include "hdrutil/profile.h"
#include "image/image.h"
#include "motion/mvec6f32.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

#define HDRUtil_alignedShrinkY VNR_RENAME(HDRUtil_alignedShrinkY)
#define HDRUtil_shrinkY_lossy VNR_RENAME(HDRUtil_shrinkY_lossy)
#define HDRUtil_alignedShrinkY_task VNR_RENAME(HDRUtil_alignedShrinkY_task)
#define HDRUtil_alignedShrinkY_PlanarY VNR_RENAME(HDRUtil_alignedShrinkY_PlanarY)
#define HDRUtil_alignedShrinkY_Yuyv VNR_RENAME(HDRUtil_alignedShrinkY_Yuyv)
#define HDRUtil_alignedShrinkY_Uyvy VNR_RENAME(HDRUtil_alignedShrinkY_Uyvy)
#define HDRUtil_alignedShrinkY_Rgb888 VNR_RENAME(HDRUtil_alignedShrinkY_Rgb888)
#define HDRUtil_alignedShrinkY_Rgb161616 VNR_RENAME(HDRUtil_alignedShrinkY_Rgb161616)
#define HDRUtil_alignedShrinkY_Bayer8Rggb VNR_RENAME(HDRUtil_alignedShrinkY_Bayer8Rggb)
#define HDRUtil_alignedShrinkY_Bayer8Grbg VNR_RENAME(HDRUtil_alignedShrinkY_Bayer8Grbg)
#define HDRUtil_alignedShrinkY_Bayer16Rggb VNR_RENAME(HDRUtil_alignedShrinkY_Bayer16Rggb)
#define HDRUtil_alignedShrinkY_Bayer16Grbg VNR_RENAME(HDRUtil_alignedShrinkY_Bayer16Grbg)
#define HDRUtil_alignedShrinkY_Yuv444Yuv VNR_RENAME(HDRUtil_alignedShrinkY_Yuv444Yuv)
#define HDRUtil_alignedShrinkY_Yuv444Uyv VNR_RENAME(HDRUtil_alignedShrinkY_Yuv444Uyv)
#define HDRUtil_alignedShrinkY_Yuv444Uvy VNR_RENAME(HDRUtil_alignedShrinkY_Yuv444Uvy)

namespace vnr::VNR_INSTANCE {

// A per-layout worker: fills the destination rows of strip i of n.
typedef ErrorCode (*HDRUtilShrinkWorker)(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                         const Mvec6F32* matrix, const uint8_t* table, int32_t i, int32_t n);

// The record copied into each forked strip task.
struct HDRUtilShrinkTask {
  HDRUtilShrinkWorker worker;
  Image* dst;
  const Image* src;
  const Rect* rect;
  int32_t f;
  const Mvec6F32* matrix;
  const uint8_t* table;
  int32_t i;
  int32_t n;
};

// dst: UINT8 with plane 0, ceil(rw / f) x ceil(rh / f) for the window (rect, or the whole source). The
// checks, in order, each VNR_ERROR_PARAM unless said: no dst or src, f < 1; dst of the wrong size, format
// or without plane 0; a source layout without a worker (VNR_ERROR_UNSUPPORTED); a window outside the
// source or with a negative extent, a source without plane 0 or with rows shorter than its width, a
// non-empty window narrower or lower than 2 on the matrix path, an odd left, top, width or height for a
// Bayer source. A Bayer source with a matrix or an odd f is refused by its worker with
// VNR_ERROR_UNSUPPORTED. Nothing is written when a check fails. With an executor and 100 or more
// destination rows the rows are split into one strip per worker; the status is then the join's.
VNR_API ErrorCode HDRUtil_alignedShrinkY(ParallelExecutor* executor, Image* dst, const Image* src,
                                         const Rect* rect, int32_t f, const Mvec6F32* matrix,
                                         const uint8_t* table);
// The whole source, no matrix, no table.
VNR_API ErrorCode HDRUtil_shrinkY_lossy(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f);
// The strip task: calls the record's worker with its other values.
VNR_API int32_t HDRUtil_alignedShrinkY_task(void* task);

// The workers check their arguments as the dispatcher does (called directly they read and write only
// inside the images), then fill strip i of n.
VNR_API ErrorCode HDRUtil_alignedShrinkY_PlanarY(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                 const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                 int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Yuyv(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                              const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                              int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Uyvy(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                              const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                              int32_t n);
#if VNR_HDRUTIL_SHRINK_HAS_RGB
VNR_API ErrorCode HDRUtil_alignedShrinkY_Rgb888(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Rgb161616(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                   const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                   int32_t n);
#endif
#if VNR_HDRUTIL_SHRINK_HAS_BAYER8
VNR_API ErrorCode HDRUtil_alignedShrinkY_Bayer8Rggb(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                    const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                    int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Bayer8Grbg(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                    const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                    int32_t n);
#endif
#if VNR_HDRUTIL_SHRINK_HAS_WIDE_LAYOUTS
VNR_API ErrorCode HDRUtil_alignedShrinkY_Bayer16Rggb(Image* dst, const Image* src, const Rect* rect,
                                                     int32_t f, const Mvec6F32* matrix, const uint8_t* table,
                                                     int32_t i, int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Bayer16Grbg(Image* dst, const Image* src, const Rect* rect,
                                                     int32_t f, const Mvec6F32* matrix, const uint8_t* table,
                                                     int32_t i, int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Yuv444Yuv(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                   const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                   int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Yuv444Uyv(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                   const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                   int32_t n);
VNR_API ErrorCode HDRUtil_alignedShrinkY_Yuv444Uvy(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                                   const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                                   int32_t n);
#endif

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
