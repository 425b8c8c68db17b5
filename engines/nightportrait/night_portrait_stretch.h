// Enlargement of a UINT8 image by an integer factor f with centre-aligned bilinear interpolation: source
// sample (i, j) stands at destination position ((i + 0.5) f - 0.5, (j + 0.5) f - 0.5), sample indices are
// clamped at the edges (so the edge samples repeat), and the destination's own size decides how much is
// written, also beyond f times the source.
//
// With weights wx, wy in 0..2f of the right and lower samples, N = (2f - wx)(2f - wy) p00 + wx (2f - wy) p10
// + (2f - wx) wy p01 + wx wy p11. Interior pixels (between the first and the last centres, no clamping)
// are (N + 2f^2) >> log2(4f^2) for powers of two and ((N + f) R) >> 40 otherwise, R = floor((2^40 - 1) /
// (4f^2)) + 1; every other pixel is ((N + f) R) >> 40. Factor 1 copies, the last sample repeated.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#define NightPortrait_stretch VNR_RENAME(NightPortrait_stretch)
#define NightPortrait_stretch_partial VNR_RENAME(NightPortrait_stretch_partial)
#define NightPortrait_stretch_task VNR_RENAME(NightPortrait_stretch_task)
#define NightPortrait_stretch_worker VNR_RENAME(NightPortrait_stretch_worker)

namespace vnr::VNR_INSTANCE {

using NightPortraitStretchWorkerFn = int32_t (*)(Image* dst, const Image* src, int32_t factor, int32_t index,
                                                 int32_t count);

// The record of one forked share.
struct NightPortraitStretchTask {
  NightPortraitStretchWorkerFn worker;
  Image* dst;
  const Image* src;
  int32_t factor;
  int32_t index;
  int32_t count;
};

// VNR_ERROR_PARAM for a null image, a factor below 1, formats that differ, an image without pixels or
// planes; VNR_ERROR_UNSUPPORTED for a format other than UINT8. With an executor and a destination of 100
// rows or more the work goes to one task per worker; otherwise it runs on the calling thread.
VNR_API ErrorCode NightPortrait_stretch(ParallelExecutor* executor, Image* dst, const Image* src,
                                        int32_t factor);
// Share index of count: the same checks, and VNR_ERROR_PARAM for index >= count or count < 1.
VNR_API ErrorCode NightPortrait_stretch_partial(Image* dst, const Image* src, int32_t factor, int32_t index,
                                                int32_t count);
VNR_API int32_t NightPortrait_stretch_task(void* record);
// Fills share index of count: with factor 1 its destination rows; otherwise its rows of interior cells,
// and share 0 every border pixel. Arguments are not checked.
VNR_API int32_t NightPortrait_stretch_worker(Image* dst, const Image* src, int32_t factor, int32_t index,
                                             int32_t count);

}  // namespace vnr::VNR_INSTANCE
