// Fixed-kernel filters of plane 0: the Q15 Gaussian kernel generator, the 7-tap row pass over 8-bit
// samples, separable 3x3/5x5/7x7 Gaussian blurs of 16-bit samples, the 7x7 Gaussian blur of 8-bit
// samples and the 3x3 mean of 8-bit luma.
//
// Each filter runs over worker strips in two stages: the first fills every strip's private row buffers
// with the row-filtered source rows it needs from beyond its own rows, and after a join the second walks
// the strip with a ring of row-filtered rows. So the destination may be the source and the result does
// not depend on the number of strips. Row passes clamp column indices into the row, the strips clamp
// row indices into the image.
//
// Where the profile gives vector blocks, the blocks follow the NEON rule (each product truncated on its
// own by a doubling high-half multiply, sums in 16-bit lanes); the other columns the scalar rule (one
// rounding of a 32-bit sum).
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_fixed_rename.h"

#if VNR_HAS_IMAGEPROC

// The kernel generator is exported where an engine of the instance may call it; elsewhere internal.
#if defined(VNR_INSTANCE_hsw) || defined(VNR_INSTANCE_sz2) || defined(VNR_INSTANCE_wdr)
#define VNR_IMAGEPROC_KERNEL_API VNR_API
#else
#define VNR_IMAGEPROC_KERNEL_API extern "C"
#endif

namespace vnr::VNR_INSTANCE {

// Fills taps[0 .. *size - 1] with a symmetric Q15 Gaussian of the given sigma whose taps sum to 32768
// (as 16-bit patterns: a sigma below about 0.2123 gives the single centre tap 0x8000). Returns 0;
// VNR_ERROR_PARAM for a null argument or a size outside 1 .. 7.
VNR_IMAGEPROC_KERNEL_API ErrorCode ImageProc_makeGaussianKernel(int16_t* taps, int32_t* size, double sigma);

// The 7-tap row pass: out[x] = (sum of k[t] in[clamp(x + t)] + 512) >> 10 (32 x the blurred value),
// with the profile's vector blocks. `k` is the address of the centre tap.
void ImageProc_gaussRow7_uint8(uint16_t* out, const uint8_t* in, int32_t width, const int16_t* k);

// Blurs plane 0 of src into plane 0 of dst (same size; dst may be src). 0, VNR_ERROR_PARAM for a bad
// or mismatched image, VNR_ERROR_MALLOC when the scratch is missing (dst untouched), or the executor's
// failures.
VNR_API ErrorCode ImageProc_filterGaussianBlur3x3_uint16(ImageProc* proc, Image* dst, Image* src,
                                                         double sigma);
VNR_API ErrorCode ImageProc_filterGaussianBlur5x5_uint16(ImageProc* proc, Image* dst, Image* src,
                                                         double sigma);
VNR_API ErrorCode ImageProc_filterGaussianBlur7x7_uint16(ImageProc* proc, Image* dst, Image* src,
                                                         double sigma);
VNR_API ErrorCode ImageProc_filterGaussianBlur7x7_uint8(ImageProc* proc, Image* dst, Image* src,
                                                        double sigma);
// 3x3 mean of the luma: pairs UINT8/UINT8, UINT8/YUV420 semi-planar (either order) and each semi-planar
// order onto itself, else VNR_ERROR_UNSUPPORTED. dst may be larger than src; src's size governs. Chroma is
// neither read nor written.
VNR_API ErrorCode ImageProc_filterAveraging3x3(ImageProc* proc, Image* dst, Image* src);

// ---- Kernels, exposed for the tests that compare the forms.

// The 7-tap row pass with `blocks` vector blocks of 8 from column 4 (indices past the row's end read the
// edge sample).
void gauss_row7_blocks(uint16_t* out, const uint8_t* in, int32_t w, const int16_t* k, int32_t blocks);
// Vector blocks of a row pass of radius r over a row of w samples: `count` blocks of 8 from column r + 1.
int32_t fixed_row_blocks(int32_t w, int32_t r, bool eight_bit);
// One row of 16-bit samples into row values (kernel of radius r, centre tap k).
void fixed_row16(uint16_t* out, const uint16_t* in, int32_t w, const int16_t* k, int32_t r);
// The column pass of 16-bit row values: rows[0 .. 2r] are the window rows in order.
void fixed_col16(uint16_t* out, const uint16_t* const* rows, int32_t w, const int16_t* k, int32_t r);
void fixed_col8(uint8_t* out, const uint16_t* const* rows, int32_t w, const int16_t* k);
// Row sums of three neighbours and the column pass of the averaging filter; `vector` picks the NEON
// form of the 8-column blocks (equal to the scalar form).
void avg_row(uint16_t* out, const uint8_t* in, int32_t w, bool vector);
void avg_col(uint8_t* out, const uint16_t* const* rows, int32_t w, bool vector);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
