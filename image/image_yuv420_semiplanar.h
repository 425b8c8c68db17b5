// YUV 4:2:0 images with one plane of interleaved chroma pairs (id 26, U first; the YVU420_SEMIPLANAR id 28 is
// served too, its pairs taken in stored order, so its V is read as U and its U as V): fill and conversions to
// RGB888 and to the four-channel layouts.
#pragma once

#include <cstdint>

#include "image/image.h"

#define ImageYuv420Semiplanar_clear VNR_RENAME(ImageYuv420Semiplanar_clear)
#define ImageYuv420Semiplanar_toRgb888 VNR_RENAME(ImageYuv420Semiplanar_toRgb888)
#define ImageYuv420Semiplanar_toRgb888_withRect VNR_RENAME(ImageYuv420Semiplanar_toRgb888_withRect)
#define ImageYuv420Semiplanar_toUint8888 VNR_RENAME(ImageYuv420Semiplanar_toUint8888)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_YUV420_CLASSES
VNR_API ErrorCode ImageYuv420Semiplanar_clear(Image* image, int32_t y, int32_t c0, int32_t c1);
VNR_API ErrorCode ImageYuv420Semiplanar_toRgb888(Image* dst, const Image* src);
// Converts the rectangle, rounded to whole 2 x 2 blocks, into the same rectangle of the destination and
// leaves the rounded values in the caller's record.
VNR_API ErrorCode ImageYuv420Semiplanar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect);
#endif
#if VNR_HAS_YUV420_TO_UINT8888
VNR_API ErrorCode ImageYuv420Semiplanar_toUint8888(Image* dst, const Image* src);
#endif

}  // namespace vnr::VNR_INSTANCE
