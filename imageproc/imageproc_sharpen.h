// 3x3 unsharp mask of 8-bit luma (worker strips, in place) and the eight-neighbour Laplacian (calling
// thread, in place). Both address rows through each image's plane-0 pitch; the destination may be larger
// than the source, whose size governs; only plane 0 is written.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_sharpen_rename.h"

#if VNR_HAS_IMAGEPROC_FILTERS

namespace vnr::VNR_INSTANCE {

// Pairs 0x3838, 0x381A, 0x381C, 0x1919, 0x1A1A, 0x1C1C, else VNR_ERROR_PARAM. Each sample becomes
// ((9c + t) 3640 + 16384) >> 15 clamped to 0..255, t = (32 (9c - S) strength + 16384) >> 15, S the 3x3
// sum. VNR_ERROR_MALLOC (dst untouched) without scratch; the executor's failures are ORed in.
VNR_API ErrorCode ImageProc_filterSharpen(ImageProc* proc, Image* dst, Image* src, int32_t strength);
// Pairs 0x3838, 0x381A, 0x381C (min(|L|, 255)), 0x3C3C (|L| modulo 2^16), 0x3E3E (signed float L), else
// VNR_ERROR_PARAM; L = 8c minus the eight neighbours.
VNR_API ErrorCode ImageProc_filterLaplacian(ImageProc* proc, Image* dst, Image* src);

// One pixel of the sharpen step by the formula (products in 64 bits), from the sample c and its 3x3 sum s.
uint8_t sharpen_scalar(int32_t c, int32_t s, int32_t strength);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
