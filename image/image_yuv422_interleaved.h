// Packed 4:2:2 YUV images (ids 15 to 22): two neighbouring pixels share one group of four bytes holding
// both lumas, one U and one V, in one of eight byte orders.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/shrink.h"

#define ImageYuv422Interleaved_getYuvIndex VNR_RENAME(ImageYuv422Interleaved_getYuvIndex)
#define ImageYuv422Interleaved_clear_sub VNR_RENAME(ImageYuv422Interleaved_clear_sub)
#define ImageYuv422Interleaved_toYUint8Shrink VNR_RENAME(ImageYuv422Interleaved_toYUint8Shrink)
#define ImageYuv422Interleaved_toRgb888 VNR_RENAME(ImageYuv422Interleaved_toRgb888)
#define ImageYuv422Interleaved_toUint8888 VNR_RENAME(ImageYuv422Interleaved_toUint8888)

namespace vnr::VNR_INSTANCE {

// Byte positions of the two lumas, U and V inside a group; VNR_ERROR_UNSUPPORTED (outputs untouched) for an
// order this instance does not know.
VNR_API ErrorCode ImageYuv422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v,
                                                     int32_t format);
// Writes the four raw bytes, in memory order, into every group of every row.
VNR_API ErrorCode ImageYuv422Interleaved_clear_sub(Image* image, uint8_t b0, uint8_t b1, uint8_t b2,
                                                   uint8_t b3);
VNR_API ErrorCode ImageYuv422Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                        int32_t k);
#if VNR_HAS_YUV422_TO_RGB
VNR_API ErrorCode ImageYuv422Interleaved_toRgb888(Image* dst, const Image* src);
#endif
#if VNR_HAS_YUV422_TO_UINT8888
VNR_API ErrorCode ImageYuv422Interleaved_toUint8888(Image* dst, const Image* src);
#endif

namespace yuv422_detail {
// Scalar and vectorised forms of the fill and of the shrink's row loops (factors 1, 2 and 4 vectorised),
// giving the same bytes. The shrink forms take the grid of a shrink whose destination is set up, and the
// luma positions.
void clear_scalar(const Image& image, const uint8_t group[4]);
void clear_neon(const Image& image, const uint8_t group[4]);
void shrink_scalar(Image* dst, const Image& src, const ShrinkGrid& g, int32_t y0, int32_t y1);
void shrink_neon(Image* dst, const Image& src, const ShrinkGrid& g, int32_t y0, int32_t y1);
}  // namespace yuv422_detail

}  // namespace vnr::VNR_INSTANCE
