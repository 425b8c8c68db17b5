// RGB565 images (format id 0): one 16-bit word per pixel, red in bits 15-11, green in 10-5, blue in 4-0.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_IMAGE_RGB565

#define ImageRgb565_clear VNR_RENAME(ImageRgb565_clear)
#define ImageRgb565_toYUint8Shrink VNR_RENAME(ImageRgb565_toYUint8Shrink)
#define ImageRgb565_toRgb888 VNR_RENAME(ImageRgb565_toRgb888)
#define ImageRgb565_toUint8888 VNR_RENAME(ImageRgb565_toUint8888)
#define ImageRgb565_toYuv422Interleaved VNR_RENAME(ImageRgb565_toYuv422Interleaved)

namespace vnr::VNR_INSTANCE {

// Sets every pixel to `value`.
VNR_API ErrorCode ImageRgb565_clear(Image* image, uint16_t value);
// Shrinks a rectangle to a new UINT8 image of its green field widened to 8 bits.
VNR_API ErrorCode ImageRgb565_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);
// Widens to RGB888 (bytes R, G, B) over the destination's width and height.
VNR_API ErrorCode ImageRgb565_toRgb888(Image* dst, const Image* src);
// Widens to the four-channel order of the destination's id (3-14), alpha 255.
VNR_API ErrorCode ImageRgb565_toUint8888(Image* dst, const Image* src);
// Converts a rectangle, or the whole image for a null rectangle, to packed 4:2:2 (ids 15-22), the
// groups back to back from the start of the destination.
VNR_API ErrorCode ImageRgb565_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect);

}  // namespace vnr::VNR_INSTANCE

#endif
