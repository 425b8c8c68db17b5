// Luma shrink of the planar and semi-planar YUV layouts (ids 23 to 28 and 35): every one of them keeps its
// luma as plane 0, one byte per pixel, so the shrink reads plane 0 only and never the format id.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/luma_shrink.h"

#define ImageYuvPlanarSemiplanar_toYUint8Shrink VNR_RENAME(ImageYuvPlanarSemiplanar_toYUint8Shrink)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_YUV_PLANAR_SHRINK
VNR_API ErrorCode ImageYuvPlanarSemiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                          int32_t k);
#endif

namespace yuv_planar_detail {
// The two forms of the row loops over an 8-bit plane, for the plan of a shrink whose destination is set
// up; the vectorised one gives the same bytes, 16 outputs per step for the factors 1 to 4.
void shrink_plane_scalar(const Image& dst, const luma_shrink::Plan& p, const uint8_t* plane, int64_t pitch);
void shrink_plane_neon(const Image& dst, const luma_shrink::Plan& p, const uint8_t* plane, int64_t pitch);
}  // namespace yuv_planar_detail

}  // namespace vnr::VNR_INSTANCE
