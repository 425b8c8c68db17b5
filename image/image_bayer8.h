// 8-bit Bayer images (ids 36-39, one byte a sample): luma shrink from the green samples and demosaic to
// RGB888.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_IMAGE_BAYER8_SHRINK

#define ImageBayer8_toYUint8Shrink VNR_RENAME(ImageBayer8_toYUint8Shrink)
#define ImageBayer8_toRgb888 VNR_RENAME(ImageBayer8_toRgb888)

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode ImageBayer8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);
#if VNR_HAS_IMAGE_BAYER
// Demosaics into an RGB888 image of the source's size. An RGB888 destination of that size with storage is
// written in place; any other destination is re-initialised.
VNR_API ErrorCode ImageBayer8_toRgb888(Image* dst, const Image* src);
#endif

}  // namespace vnr::VNR_INSTANCE

#endif
