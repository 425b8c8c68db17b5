// Packed 4:4:4 YUV images (ids 29 to 34): three bytes per pixel holding its own Y, U and V in one of six
// orders.
#pragma once

#include <cstdint>

#include "image/image.h"

#define ImageYuv444Interleaved_getYuvIndex VNR_RENAME(ImageYuv444Interleaved_getYuvIndex)
#define ImageYuv444Interleaved_clear_sub VNR_RENAME(ImageYuv444Interleaved_clear_sub)
#define ImageYuv444Interleaved_toYUint8Shrink VNR_RENAME(ImageYuv444Interleaved_toYUint8Shrink)
#define ImageYuv444Interleaved_toRgb888 VNR_RENAME(ImageYuv444Interleaved_toRgb888)
#define ImageYuv444Interleaved_toRgb888_withRect VNR_RENAME(ImageYuv444Interleaved_toRgb888_withRect)
#define ImageYuv444Interleaved_toBayer8 VNR_RENAME(ImageYuv444Interleaved_toBayer8)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_YUV444_INTERLEAVED
// Byte positions of Y, U and V inside a pixel; VNR_ERROR_UNSUPPORTED (outputs untouched) for other ids.
VNR_API ErrorCode ImageYuv444Interleaved_getYuvIndex(int32_t* y, int32_t* u, int32_t* v, int32_t format);
// Writes the three raw bytes, in memory order, into every pixel of every row.
VNR_API ErrorCode ImageYuv444Interleaved_clear_sub(Image* image, uint8_t b0, uint8_t b1, uint8_t b2);
VNR_API ErrorCode ImageYuv444Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                        int32_t k);
#if VNR_YUV444_RGB888_TAKES_RECT
// Conversion to RGB888 of a rectangle (or, when rect is null, the whole) of the source as rescaled to the
// destination's size.
VNR_API ErrorCode ImageYuv444Interleaved_toRgb888(Image* dst, const Image* src, const Rect* rect);
#else
VNR_API ErrorCode ImageYuv444Interleaved_toRgb888(Image* dst, const Image* src);
VNR_API ErrorCode ImageYuv444Interleaved_toRgb888_withRect(Image* dst, const Image* src, const Rect* rect);
#endif
// Places the three bytes of every pixel into an 8-bit Bayer mosaic of the destination's own order
// (ids 36 to 39); the destination is re-initialised to the source size rounded down to even.
VNR_API ErrorCode ImageYuv444Interleaved_toBayer8(Image* dst, const Image* src);

namespace yuv444_detail {
// Scalar and vectorised forms of the fill, giving the same bytes.
void clear_scalar(const Image& image, const uint8_t pixel[3]);
void clear_neon(const Image& image, const uint8_t pixel[3]);
}  // namespace yuv444_detail
#endif

}  // namespace vnr::VNR_INSTANCE
