// Simple-type images: single-plane images of one 8-bit value per pixel (UINT8, format 56), and their
// shrink to 8-bit luma, which keeps the contract of image/shrink.h.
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

namespace detail {
// One output row of the 8-bit shrink: w outputs from the rows starting at s (source column left, row
// top + k y), pitch bytes apart. The scalar form writes all w outputs; the vector form writes outputs
// in steps of 16 and returns how many it wrote (the rest is left to the scalar form).
void uint8_shrink_row_scalar(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t k);
int32_t uint8_shrink_row_neon(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t k);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE
