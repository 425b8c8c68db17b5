// Simple-type images: single-plane images of one value per pixel, UINT8 (format 56), UINT16 (60), INT32
// (57) and FLOAT (62): their fills, the bit-depth conversions between 8 and 16 bits, and the shrink of
// an 8-bit image to 8-bit luma, which keeps the contract of image/shrink.h.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_simple_rename.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

// The rectangle of a UINT8 source shrunk by k into dst (re-initialised as an owned UINT8 image of
// ((right - left) / k) x ((bottom - top) / k)). VNR_ERROR_PARAM for null records, dst == src, k < 1, a
// rectangle outside the source or a source without pixels; VNR_ERROR_MALLOC when dst gets no storage
// (heap exhausted or an empty output); otherwise VNR_OK.
VNR_API ErrorCode ImageUint8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);

// Fills: the value into each of the width elements of each of the height rows of plane 0; the format
// is not looked at. VNR_OK (also for an image without rows or columns); VNR_ERROR_PARAM for a null
// image or an image with pixels but no plane.
VNR_API ErrorCode ImageUint8_clear(Image* image, uint8_t value);
VNR_API ErrorCode ImageInt32_clear(Image* image, int32_t value);
#if VNR_HAS_IMAGE_WIDE_CLEARS
VNR_API ErrorCode ImageUint16_clear(Image* image, uint16_t value);
VNR_API ErrorCode ImageFloat_clear(Image* image, float value);
#endif

// Conversions over dst's width and height, each image at its own pitch: a byte times 256 into 16 bits,
// and the high byte of a 16-bit value. VNR_OK; VNR_ERROR_PARAM for null images, a source smaller than
// the destination or a missing plane.
#if VNR_HAS_IMAGE_UINT8_TO_UINT16
VNR_API ErrorCode ImageUint8_toUint16(Image* dst, const Image* src);
#endif
#if VNR_HAS_IMAGE_UINT16_TO_UINT8
VNR_API ErrorCode ImageUint16_toUint8(Image* dst, const Image* src);
#endif

namespace detail {
// One output row of the 8-bit shrink: w outputs from the rows starting at s (source column left, row
// top + k y), pitch bytes apart. The scalar form writes all w outputs; the vector form writes outputs
// in steps of 16 and returns how many it wrote (the rest is left to the scalar form).
void uint8_shrink_row_scalar(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t k);
int32_t uint8_shrink_row_neon(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t k);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE
