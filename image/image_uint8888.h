// Four-channel 8-bit images (ids 3 to 14): the byte order of blue, green, red and alpha per format, which
// every reader and writer of these images takes from here, and the class's clear, luma shrink and
// conversions to RGB888, RGB565 and the YUV layouts.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#define ImageUint8888_getUint8888Index VNR_RENAME(ImageUint8888_getUint8888Index)

namespace vnr::VNR_INSTANCE {

// Writes the byte positions of blue, green, red and alpha for ids 3 to 14; any other id gives
// VNR_ERROR_UNSUPPORTED and leaves the outputs as they were, so a caller that set them to 0, 1, 2, 3
// first addresses such an image as BGRA8888.
VNR_API ErrorCode ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a,
                                                 int32_t format);

}  // namespace vnr::VNR_INSTANCE

#if VNR_HAS_IMAGE_UINT8888

#define ImageUint8888_clear VNR_RENAME(ImageUint8888_clear)
#define ImageUint8888_toYUint8Shrink VNR_RENAME(ImageUint8888_toYUint8Shrink)
#define ImageUint8888_toRgb888 VNR_RENAME(ImageUint8888_toRgb888)
#define ImageUint8888_toRgb565 VNR_RENAME(ImageUint8888_toRgb565)
#define ImageUint8888_toYuv422Interleaved VNR_RENAME(ImageUint8888_toYuv422Interleaved)
#define ImageUint8888_toYuv422Planar VNR_RENAME(ImageUint8888_toYuv422Planar)
#define ImageUint8888_toYuv422Semiplanar VNR_RENAME(ImageUint8888_toYuv422Semiplanar)
#define ImageUint8888_toYvu422Semiplanar VNR_RENAME(ImageUint8888_toYvu422Semiplanar)
#define ImageUint8888_toYuv420Planar VNR_RENAME(ImageUint8888_toYuv420Planar)
#define ImageUint8888_toYuv420Semiplanar VNR_RENAME(ImageUint8888_toYuv420Semiplanar)
#define ImageUint8888_toYvu420Semiplanar VNR_RENAME(ImageUint8888_toYvu420Semiplanar)
#define ImageUint8888_toYuv444Interleaved VNR_RENAME(ImageUint8888_toYuv444Interleaved)
#define ImageUint8888_toYuv444Planar VNR_RENAME(ImageUint8888_toYuv444Planar)

namespace vnr::VNR_INSTANCE {

// Gives every pixel the four channel values (in the order blue, green, red, alpha whatever the layout).
VNR_API ErrorCode ImageUint8888_clear(Image* image, uint8_t b, uint8_t g, uint8_t r, uint8_t a);
// Shrinks a rectangle to a new UINT8 image of the green channel.
VNR_API ErrorCode ImageUint8888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);
// Bytes R, G, B over the destination's width and height.
VNR_API ErrorCode ImageUint8888_toRgb888(Image* dst, const Image* src);
// Packed 4:2:2 (ids 15-22) of a rectangle, or of the whole image for a null rectangle, back to back from
// the start of the destination.
VNR_API ErrorCode ImageUint8888_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect);
// Planar and semi-planar 4:2:2 over the destination's width and the source's height.
VNR_API ErrorCode ImageUint8888_toYuv422Planar(Image* dst, const Image* src);
VNR_API ErrorCode ImageUint8888_toYuv422Semiplanar(Image* dst, const Image* src);
VNR_API ErrorCode ImageUint8888_toYvu422Semiplanar(Image* dst, const Image* src);
// Planar and semi-planar 4:2:0 over the source's size; chroma from the even rows.
VNR_API ErrorCode ImageUint8888_toYuv420Planar(Image* dst, const Image* src);
VNR_API ErrorCode ImageUint8888_toYuv420Semiplanar(Image* dst, const Image* src);
VNR_API ErrorCode ImageUint8888_toYvu420Semiplanar(Image* dst, const Image* src);
#if VNR_RGB_HAS_FULL_CLASSES
// 16-bit RGB565 over the destination's width and height.
VNR_API ErrorCode ImageUint8888_toRgb565(Image* dst, const Image* src);
// Packed 4:4:4 (ids 29-34) and planar 4:4:4 (id 35) over the source's size.
VNR_API ErrorCode ImageUint8888_toYuv444Interleaved(Image* dst, const Image* src);
VNR_API ErrorCode ImageUint8888_toYuv444Planar(Image* dst, const Image* src);
#endif

}  // namespace vnr::VNR_INSTANCE

#endif
