// YUV 4:2:0 images with U in plane 1 and V in plane 2 (id 25): fill and conversions to RGB888 and to the
// four-channel layouts.
#pragma once

#include <cstdint>

#include "image/image.h"

#define ImageYuv420Planar_clear VNR_RENAME(ImageYuv420Planar_clear)
#define ImageYuv420Planar_toRgb888 VNR_RENAME(ImageYuv420Planar_toRgb888)
#define ImageYuv420Planar_toRgb888_withRect VNR_RENAME(ImageYuv420Planar_toRgb888_withRect)
#define ImageYuv420Planar_toUint8888 VNR_RENAME(ImageYuv420Planar_toUint8888)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_YUV420_CLASSES
VNR_API ErrorCode ImageYuv420Planar_clear(Image* image, int32_t y, int32_t u, int32_t v);
VNR_API ErrorCode ImageYuv420Planar_toRgb888(Image* dst, const Image* src);
// Converts the rectangle, rounded to whole 2 x 2 blocks, into the same rectangle of the destination and
// leaves the rounded values in the caller's record.
VNR_API ErrorCode ImageYuv420Planar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect);
#endif
#if VNR_HAS_YUV420_TO_UINT8888
VNR_API ErrorCode ImageYuv420Planar_toUint8888(Image* dst, const Image* src);
#endif

}  // namespace vnr::VNR_INSTANCE
