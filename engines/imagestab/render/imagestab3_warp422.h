// Warp kernels of the 4:2:2 layouts.
//
// Grid-cell kernels (the renderer's families for the interleaved layouts whose luma sits at fixed bytes
// of every 4-byte group): Yuyv for formats 15 and 16 (luma bytes 0 and 2), Uyvy for 19 and 20 (bytes 1
// and 3). Luma is bilinear at 1/16 pixel, truncated; chroma is the whole source group copied for each
// destination pixel pair. The Parallel and NoRot entries are the general kernel under a second name.
//
// Direct kernels (used per row half for the layouts without a renderer family): apply a Q15 affine model
// (m0..m5) to blocks of 2x2 destination pixels of the rectangle {left, top, right, bottom}, the walk
// starting at destination pixel (x0, y0). Each block takes one quarter-pixel phase; a block whose source
// position leaves the frame (xs < 0, ys < 0, xs + 2 >= width or ys + 2 >= height) keeps the destination's
// pixels. draw_Yuv422I serves the interleaved formats 15 to 22, draw_Yuv422P the planar 23,
// draw_Ycc422SP the semi-planar 24 and 27. Images of another layout are refused with
// VNR_ERROR_UNSUPPORTED before anything is written.
#pragma once

#include <cstdint>

#include "engines/imagestab/profile.h"
#include "engines/imagestab/render/imagestab3_warp422_rename.h"
#include "engines/imagestab/render/imagestab3_warp_common.h"
#include "motion/mvec6f32.h"

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode ImageStab3_Yuv422Yuyv_drawRect(Image* dst, const Image* src, const double* corners,
                                                 const int32_t* cell);
VNR_API ErrorCode ImageStab3_Yuv422Yuyv_drawRectParallel(Image* dst, const Image* src, const double* corners,
                                                         const int32_t* cell);
VNR_API ErrorCode ImageStab3_Yuv422Yuyv_drawRectNoRot(Image* dst, const Image* src, const double* corners,
                                                      const int32_t* cell);
VNR_API ErrorCode ImageStab3_Yuv422Uyvy_drawRect(Image* dst, const Image* src, const double* corners,
                                                 const int32_t* cell);
VNR_API ErrorCode ImageStab3_Yuv422Uyvy_drawRectParallel(Image* dst, const Image* src, const double* corners,
                                                         const int32_t* cell);
VNR_API ErrorCode ImageStab3_Yuv422Uyvy_drawRectNoRot(Image* dst, const Image* src, const double* corners,
                                                      const int32_t* cell);

// A direct warp kernel: (dst, src, Q15 model, rect {left, top, right, bottom}, x0, y0).
using ImageStab3DirectKernel = ErrorCode (*)(Image* dst, const Image* src, const Mvec6F32* model,
                                             const int32_t* rect, int32_t x0, int32_t y0);

VNR_API ErrorCode ImageStab3Accum_draw_Yuv422I(Image* dst, const Image* src, const Mvec6F32* model,
                                               const int32_t* rect, int32_t x0, int32_t y0);
VNR_API ErrorCode ImageStab3Accum_draw_Yuv422P(Image* dst, const Image* src, const Mvec6F32* model,
                                               const int32_t* rect, int32_t x0, int32_t y0);
VNR_API ErrorCode ImageStab3Accum_draw_Ycc422SP(Image* dst, const Image* src, const Mvec6F32* model,
                                                const int32_t* rect, int32_t x0, int32_t y0);

}  // namespace vnr::VNR_INSTANCE
