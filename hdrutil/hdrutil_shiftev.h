// Exposure shift: a YUV frame through one tone curve y = 255 a (x / 255)^g applied to R, G and B, the
// curve sampled into 32 nodes and interpolated in 8-bit fixed point. Darkening curves (a < 1) bend back
// to the identity between the levels lo and hi. The frame is cut into tasks of about 76800 pixels that
// the executor's workers claim in turn.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/atomic_int32.h"
#include "runtime/parallel_executor.h"

#define HDRUtil_shiftEV VNR_RENAME(HDRUtil_shiftEV)
#define HDRUtil_shiftEV_task VNR_RENAME(HDRUtil_shiftEV_task)
#define HDRUtil_shiftEV_Yuv422Semiplanar VNR_RENAME(HDRUtil_shiftEV_Yuv422Semiplanar)
#define HDRUtil_shiftEV_Yvu422Semiplanar VNR_RENAME(HDRUtil_shiftEV_Yvu422Semiplanar)
#define HDRUtil_shiftEV_Yuv420Semiplanar VNR_RENAME(HDRUtil_shiftEV_Yuv420Semiplanar)
#define HDRUtil_shiftEV_Yvu420Semiplanar VNR_RENAME(HDRUtil_shiftEV_Yvu420Semiplanar)
#define HDRUtil_shiftEV_Yuv420Planar VNR_RENAME(HDRUtil_shiftEV_Yuv420Planar)
#define HDRUtil_shiftEV_Yuyv VNR_RENAME(HDRUtil_shiftEV_Yuyv)
#define HDRUtil_shiftEV_Yvyu VNR_RENAME(HDRUtil_shiftEV_Yvyu)
#define HDRUtil_shiftEV_Vyuy VNR_RENAME(HDRUtil_shiftEV_Vyuy)
#define HDRUtil_shiftEV_Uyvy VNR_RENAME(HDRUtil_shiftEV_Uyvy)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// The tone table: node i at input level i * 65536 / step; levels beyond node 31 read as 255.
struct HDRUtilShiftEvLut {
  uint16_t step;         // 7968..32767
  uint8_t nodes[32];     // the curve at the node levels, clamped and rounded
  uint8_t inverted[32];  // 255 - nodes[i], for the vector look-up
};

typedef ErrorCode (*HDRUtilShiftEvWorker)(Image* dst, const Image* src, const HDRUtilShiftEvLut* lut,
                                          int32_t first, int32_t end);

struct HDRUtilShiftEvContext {
  HDRUtilShiftEvWorker worker;
  HDRUtilShiftEvLut lut;
  Image* dst;
  const Image* src;
  int32_t taskCount;
  AtomicInt32 next;
};

// curve: the gain a and exponent g (the first pair of a response-curve set).
VNR_API ErrorCode HDRUtil_shiftEV(ParallelExecutor* executor, Image* dst, const Image* src,
                                  const double* curve, int32_t lo, int32_t hi);
VNR_API int32_t HDRUtil_shiftEV_task(void* data);
// Fills the tone table of the curve (a, g) with the levels lo, hi (internal; the tests read the table).
void shiftev_build_lut(HDRUtilShiftEvLut* lut, double a, double g, int32_t lo, int32_t hi);
// Tasks of a w x h frame over the workers: one per started 76800 pixels, rounded up to a multiple of the
// worker count when there are more tasks than workers (internal).
int32_t shiftev_task_count(int32_t w, int32_t h, int32_t workers);
#define VNR_SHIFTEV_WORKER(name)                                                                    \
  VNR_API ErrorCode name(Image* dst, const Image* src, const HDRUtilShiftEvLut* lut, int32_t first, \
                         int32_t end)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuv422Semiplanar);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yvu422Semiplanar);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuv420Semiplanar);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yvu420Semiplanar);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuv420Planar);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuyv);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yvyu);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Vyuy);
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Uyvy);
#undef VNR_SHIFTEV_WORKER

#endif

}  // namespace vnr::VNR_INSTANCE
