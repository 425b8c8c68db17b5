// Luma shrink: block averages of f x f luma samples of a source (or of a rectangle of it) into a UINT8
// image, optionally through a 256-entry table. A dispatcher checks the arguments, picks a worker for the
// source class and factor (reference, factor-specific scalar or NEON), and runs it in row strips. Every
// worker writes the reference bytes; the generic scalar members may differ by one from factor 57 on.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/neon.h"
#include "runtime/parallel_executor.h"

// The preprocessor does not expand a macro's own name again inside its expansion, so each name can
// stand on both sides of its line. These lines must come before the declarations, or a declaration
// and its later uses would carry different names. They lie outside the VNR_HAS_HDR_PIXEL_OPS guard
// and stay defined when the declarations are compiled out.
#define HDRUtil_shrinkY VNR_RENAME(HDRUtil_shrinkY)
#define HDRUtil_shrinkY_naive VNR_RENAME(HDRUtil_shrinkY_naive)
#define HDRUtil_shrinkY_neon VNR_RENAME(HDRUtil_shrinkY_neon)
#define HDRUtil_shrinkYEx VNR_RENAME(HDRUtil_shrinkYEx)
#define HDRUtil_shrinkYEx_naive VNR_RENAME(HDRUtil_shrinkYEx_naive)
#define HDRUtil_shrinkYEx_neon VNR_RENAME(HDRUtil_shrinkYEx_neon)
#define HDRUtil_shrinkY_run VNR_RENAME(HDRUtil_shrinkY_run)
#define HDRUtil_shrinkY_task VNR_RENAME(HDRUtil_shrinkY_task)
#define HDRUtil_shrinkY_neonSum2x2 VNR_RENAME(HDRUtil_shrinkY_neonSum2x2)
#define HDRUtil_shrinkY_neonSum3x3 VNR_RENAME(HDRUtil_shrinkY_neonSum3x3)
#define HDRUtil_shrinkY_neonColSum5 VNR_RENAME(HDRUtil_shrinkY_neonColSum5)
#define HDRUtil_shrinkY_neonColSum7 VNR_RENAME(HDRUtil_shrinkY_neonColSum7)
#define HDRUtil_shrinkY_neonColSumN VNR_RENAME(HDRUtil_shrinkY_neonColSumN)
#define HDRUtil_shrinkY_neonShiftLanes VNR_RENAME(HDRUtil_shrinkY_neonShiftLanes)
#define HDRUtil_shrinkY_neonBlockLanes VNR_RENAME(HDRUtil_shrinkY_neonBlockLanes)
#define HDRUtil_shrinkY_neonBlockSum16 VNR_RENAME(HDRUtil_shrinkY_neonBlockSum16)
#define HDRUtil_shrinkY_neonBlockAvg32 VNR_RENAME(HDRUtil_shrinkY_neonBlockAvg32)

// Worker names are renamed too, although they are declared through VNR_SHRINK_WORKER below: that
// macro uses its argument without # or ##, so the argument is fully expanded before it lands in
// the declaration. A new worker needs a line here as well as one there.
#define HDRUtil_shrinkY_PlanarY_Naive VNR_RENAME(HDRUtil_shrinkY_PlanarY_Naive)
#define HDRUtil_shrinkY_Yuv422i_Naive VNR_RENAME(HDRUtil_shrinkY_Yuv422i_Naive)
#define HDRUtil_shrinkY_Yuv422i_NeonF1 VNR_RENAME(HDRUtil_shrinkY_Yuv422i_NeonF1)
#define HDRUtil_shrinkY_Yuv422i_F1Ex VNR_RENAME(HDRUtil_shrinkY_Yuv422i_F1Ex)
#define HDRUtil_shrinkY_Yuv422i_NeonF2 VNR_RENAME(HDRUtil_shrinkY_Yuv422i_NeonF2)
#define HDRUtil_shrinkY_Yuv422i_F2Ex VNR_RENAME(HDRUtil_shrinkY_Yuv422i_F2Ex)
#define HDRUtil_shrinkY_Yuv422i_F3 VNR_RENAME(HDRUtil_shrinkY_Yuv422i_F3)
#define HDRUtil_shrinkY_Yuv422i_F3Ex VNR_RENAME(HDRUtil_shrinkY_Yuv422i_F3Ex)
#define HDRUtil_shrinkY_Yuv422i_F4 VNR_RENAME(HDRUtil_shrinkY_Yuv422i_F4)
#define HDRUtil_shrinkY_Yuv422i_F4Ex VNR_RENAME(HDRUtil_shrinkY_Yuv422i_F4Ex)
#define HDRUtil_shrinkY_Yuv422i_Generic VNR_RENAME(HDRUtil_shrinkY_Yuv422i_Generic)
#define HDRUtil_shrinkY_Yuv422i_GenericEx VNR_RENAME(HDRUtil_shrinkY_Yuv422i_GenericEx)
#define HDRUtil_shrinkY_PlanarY_F1 VNR_RENAME(HDRUtil_shrinkY_PlanarY_F1)
#define HDRUtil_shrinkY_PlanarY_F1Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F1Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF2 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF2)
#define HDRUtil_shrinkY_PlanarY_F2Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F2Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF3 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF3)
#define HDRUtil_shrinkY_PlanarY_F3Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F3Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF4 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF4)
#define HDRUtil_shrinkY_PlanarY_F4Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F4Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF5 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF5)
#define HDRUtil_shrinkY_PlanarY_F5Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F5Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF6 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF6)
#define HDRUtil_shrinkY_PlanarY_F6Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F6Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF7 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF7)
#define HDRUtil_shrinkY_PlanarY_F7Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F7Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF8to16 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF8to16)
#define HDRUtil_shrinkY_PlanarY_F8Ex VNR_RENAME(HDRUtil_shrinkY_PlanarY_F8Ex)
#define HDRUtil_shrinkY_PlanarY_NeonF17to45 VNR_RENAME(HDRUtil_shrinkY_PlanarY_NeonF17to45)
#define HDRUtil_shrinkY_PlanarY_Generic VNR_RENAME(HDRUtil_shrinkY_PlanarY_Generic)
#define HDRUtil_shrinkY_PlanarY_GenericEx VNR_RENAME(HDRUtil_shrinkY_PlanarY_GenericEx)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Every worker declared below has this one signature, so a single pointer can hold whichever is
// picked and HDRUtilShrinkYTask can carry the call. A change here has to be made in
// VNR_SHRINK_WORKER and in the task's fields too.
typedef ErrorCode (*HDRUtilShrinkYWorker)(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                          const uint8_t* table, int32_t k, int32_t n);

// One worker call packed into an object: the function, then its seven arguments in the order of
// HDRUtilShrinkYWorker. Images, rectangle and table are held by pointer and not owned, so they
// must stay alive until the call has finished. Keep the field order, since brace initialisation
// fills the fields by position.
struct HDRUtilShrinkYTask {
  HDRUtilShrinkYWorker worker;
  Image* dst;
  const Image* src;
  const Rect* rect;
  int32_t f;
  const uint8_t* table;
  int32_t k;
  int32_t n;
};

// Eight lanes of block sums in 32 bits (lanes 0..3 in lo, 4..7 in hi).
struct HDRUtilShrinkLanes {
  // Thirty-two bits are needed once f x f byte samples outgrow a 16-bit lane: at f = 17 a block of
  // 255s sums to 17 * 17 * 255 = 73695, above 65535. A 32-bit lane holds such a sum up to f =
  // 4104.
  uint32x4_t lo;
  uint32x4_t hi;
};

VNR_API ErrorCode HDRUtil_shrinkY(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f);
VNR_API ErrorCode HDRUtil_shrinkY_naive(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f);
VNR_API ErrorCode HDRUtil_shrinkY_neon(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f);
// The Ex forms add the rectangle of the source and the table. An average of bytes can be any value
// from 0 to 255, so a table has to provide all 256 entries whatever the picture.
VNR_API ErrorCode HDRUtil_shrinkYEx(ParallelExecutor* executor, Image* dst, const Image* src,
                                    const Rect* rect, int32_t f, const uint8_t* table);
VNR_API ErrorCode HDRUtil_shrinkYEx_naive(ParallelExecutor* executor, Image* dst, const Image* src,
                                          const Rect* rect, int32_t f, const uint8_t* table);
VNR_API ErrorCode HDRUtil_shrinkYEx_neon(ParallelExecutor* executor, Image* dst, const Image* src,
                                         const Rect* rect, int32_t f, const uint8_t* table);
// mode: 0 reference, 1 default (as 2), 2 vector first.
VNR_API ErrorCode HDRUtil_shrinkY_run(int32_t mode, ParallelExecutor* executor, Image* dst, const Image* src,
                                      const Rect* rect, int32_t f, const uint8_t* table);
// Has the shape of HDRUtil_getAvgStdevY_task, which is handed to ParallelExecutor_fork: one
// untyped pointer in, an int32_t out. The void pointer drops the type, so the compiler cannot
// notice a wrong kind of task object.
VNR_API int32_t HDRUtil_shrinkY_task(void* data);

#define VNR_SHRINK_WORKER(name)                                                                           \
  VNR_API ErrorCode name(Image* dst, const Image* src, const Rect* rect, int32_t f, const uint8_t* table, \
                         int32_t k, int32_t n)
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_Naive);
// Packed 4:2:2 interleaves luma with chroma, so neighbouring luma samples lie two bytes apart,
// while in a luma plane they are adjacent. Code that loads consecutive bytes as luma cannot serve
// both layouts, hence the two families.
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_Naive);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_NeonF1);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_F1Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_NeonF2);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_F2Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_F3);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_F3Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_F4);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_F4Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_Generic);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_Yuv422i_GenericEx);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F1);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F1Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF2);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F2Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF3);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F3Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF4);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F4Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF5);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F5Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF6);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F6Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF7);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F7Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF8to16);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_F8Ex);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_NeonF17to45);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_Generic);
VNR_SHRINK_WORKER(HDRUtil_shrinkY_PlanarY_GenericEx);
#undef VNR_SHRINK_WORKER

VNR_API uint16x8_t HDRUtil_shrinkY_neonSum2x2(const uint8_t* p, int32_t pitch);
VNR_API uint16x8_t HDRUtil_shrinkY_neonSum3x3(const uint8_t* p, int32_t pitch);
VNR_API uint16x8_t HDRUtil_shrinkY_neonColSum5(const uint8_t* p, int32_t pitch);
VNR_API uint16x8_t HDRUtil_shrinkY_neonColSum7(const uint8_t* p, int32_t pitch);
// A 16-bit lane can add up at most 257 bytes without wrapping, as 257 * 255 = 65535; that bounds
// rows for sums taken down a column.
VNR_API uint16x8_t HDRUtil_shrinkY_neonColSumN(const uint8_t* p, int32_t pitch, int32_t rows);
VNR_API uint16x8_t HDRUtil_shrinkY_neonShiftLanes(int32_t k, uint16x8_t a, uint16x8_t b);
VNR_API void HDRUtil_shrinkY_neonBlockLanes(HDRUtilShrinkLanes* buffer, const uint8_t* p, int32_t pitch,
                                            int32_t f);
// A 16-bit lane holds the sum of a whole f x f block only up to f = 16, where the largest sum is
// 16 * 16 * 255 = 65280.
VNR_API uint16x8_t HDRUtil_shrinkY_neonBlockSum16(const uint8_t* p, int32_t pitch, int32_t f);
// Eight-bit lanes are enough for an average even when the sum needs more: a block of 255s at f =
// 17 gives 73695 / 289 = 255, and no mean of bytes can be larger.
VNR_API uint8x8_t HDRUtil_shrinkY_neonBlockAvg32(const uint8_t* p, int32_t pitch, int32_t f, uint32_t r31);

#endif

}  // namespace vnr::VNR_INSTANCE
