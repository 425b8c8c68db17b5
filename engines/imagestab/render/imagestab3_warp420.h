// Grid-cell warp kernels of the 4:2:0 layouts (planar: format 25; semi-planar: 26 and 28).
//
// Each kernel fills the luma of its cell by bilinear interpolation at 1/16 pixel, two destination rows
// at a time (a cell of odd height also writes row y1), and copies one source chroma sample per 2x2 luma
// block. The source positions inside the cell are interpolated from the four mapped corners in Q15.
// The caller keeps every sample a cell needs inside the source; the kernels neither clip nor clamp.
//
// In the vectorised build (warp420_vector_path) each entry is its own kernel: drawRect for a general
// quadrilateral, drawRectParallel for a parallelogram (its bottom-right corner is not read),
// drawRectNoRot for a parallelogram whose rows stay level (one source row and vertical weight per row
// pair). They draw groups of eight pixels with rounded luma and finish every row pair per pixel with
// truncated luma. In the other build drawRect is one per-pixel routine and the other two entries
// forward to it. All return VNR_OK.
#pragma once

#include <cstdint>

#include "engines/imagestab/profile.h"
#include "engines/imagestab/render/imagestab3_warp420_rename.h"
#include "engines/imagestab/render/imagestab3_warp_common.h"

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode ImageStab3Accum_Yuv420Semiplanar_drawRect(Image* dst, const Image* src,
                                                            const double* corners, const int32_t* cell);
VNR_API ErrorCode ImageStab3Accum_Yuv420Semiplanar_drawRectParallel(Image* dst, const Image* src,
                                                                    const double* corners,
                                                                    const int32_t* cell);
VNR_API ErrorCode ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot(Image* dst, const Image* src,
                                                                 const double* corners, const int32_t* cell);
VNR_API ErrorCode ImageStab3Accum_Yuv420Planar_drawRect(Image* dst, const Image* src, const double* corners,
                                                        const int32_t* cell);
VNR_API ErrorCode ImageStab3Accum_Yuv420Planar_drawRectParallel(Image* dst, const Image* src,
                                                                const double* corners, const int32_t* cell);
VNR_API ErrorCode ImageStab3Accum_Yuv420Planar_drawRectNoRot(Image* dst, const Image* src,
                                                             const double* corners, const int32_t* cell);

}  // namespace vnr::VNR_INSTANCE
