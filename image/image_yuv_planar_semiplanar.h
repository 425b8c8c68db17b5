// Luma shrink of the planar and semi-planar YUV layouts (ids 23 to 28 and 35): every one of them keeps its
// luma as plane 0, one byte per pixel, so the shrink reads plane 0 only and never the format id.
#pragma once

#include <cstdint>

#include "image/image.h"

#define ImageYuvPlanarSemiplanar_toYUint8Shrink VNR_RENAME(ImageYuvPlanarSemiplanar_toYUint8Shrink)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_YUV_PLANAR_SHRINK
VNR_API ErrorCode ImageYuvPlanarSemiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                          int32_t k);
#endif

}  // namespace vnr::VNR_INSTANCE
