// Box blurs (window means) and box sums (window sums) with running sums along lines and the window
// clamped at the image border.
//
// The blurs run two transposing passes (source -> transposed scratch -> destination), each over fixed
// strips of its input rows; the FLOAT, INT32 and UINT16 sums run a row pass into a scratch of the
// destination's shape and a column pass over column strips. Every plane is addressed through its own
// row pitch; the scratch has packed rows. The destination may be the source.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_box_rename.h"

#if VNR_HAS_IMAGEPROC_FILTERS

namespace vnr::VNR_INSTANCE {

// Means with the rounded reciprocals of the side s (radius (s - 1) >> 1): pairs 0x3838, 0x381A, 0x381C,
// 0x1A1A and 0x1C1C (luma, then chroma with the side ((s >> 1) + 1) | 1), 0x0101, 0x3939, 0x3C3C, 0x3E3E.
// VNR_ERROR_PARAM for another pair, a side below 1 or mismatched images; VNR_ERROR_MALLOC (dst
// untouched) without scratch; otherwise 0 ORed with the executor's failures.
VNR_API ErrorCode ImageProc_boxBlur2(ImageProc* proc, Image* dst, Image* src, int32_t size);
// The calling-thread form with truncating reciprocals: pairs 0x3838, 0x1A1A, 0x1C1C (luma only), 0x3939,
// 0x3C3C, 0x3E3E; any other pair is left alone with 0. VNR_ERROR_PARAM for a side below 1 or
// mismatched images, VNR_ERROR_MALLOC without scratch.
VNR_API ErrorCode ImageProc_boxBlur(ImageProc* proc, Image* dst, Image* src, int32_t size);
// Window sums: FLOAT, INT32, UINT16 (radius size / 2) and RGB161616 from RGB888 (radius (size - 1) >> 1,
// size 1 .. 15). VNR_ERROR_PARAM for another pair or side; VNR_ERROR_MALLOC without scratch.
VNR_API ErrorCode ImageProc_boxSum(ImageProc* proc, Image* dst, Image* src, int32_t size);
// Separate horizontal and vertical sides: FLOAT, INT32 and RGB (sides 1 .. 25).
VNR_API ErrorCode ImageProc_boxSum2(ImageProc* proc, Image* dst, Image* src, int32_t sizeX, int32_t sizeY);

// Columns of one strip of the sums' column pass over w columns.
constexpr int32_t box_column_strip(int32_t w) {
  return ((w + 7) / 8 + 7) & ~7;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
