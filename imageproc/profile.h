// How the toolbox instances differ: which operations exist (presence flags) and the named properties of
// the behaviour that differs (ImageProcProfile). The toolbox is built in the zoom (szo, sz2),
// super-resolution (sr), WDR (wdr), photo-stabiliser (istab3) and multi-frame noise-reduction (hsw)
// instances only.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_wdr) || \
    defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_hsw) || defined(VNR_INSTANCE_sz2)
#define VNR_HAS_IMAGEPROC 1
#else
#define VNR_HAS_IMAGEPROC 0
#endif

// The half-size shrink of semi-planar frames (ImageProc_shrink2).
#if defined(VNR_INSTANCE_hsw)
#define VNR_HAS_IMAGEPROC_SHRINK2 1
#else
#define VNR_HAS_IMAGEPROC_SHRINK2 0
#endif

// The semi-planar resize with its chroma-pair worker (ImageProc_resizerImageUV and its row and argument
// routines).
#if VNR_HAS_IMAGEPROC && !defined(VNR_INSTANCE_hsw)
#define VNR_HAS_IMAGEPROC_RESIZE_UV 1
#else
#define VNR_HAS_IMAGEPROC_RESIZE_UV 0
#endif

// The split of a semi-planar frame into R, G and B planes.
#if VNR_HAS_IMAGEPROC && !defined(VNR_INSTANCE_istab3)
#define VNR_HAS_IMAGEPROC_SPLIT 1
#else
#define VNR_HAS_IMAGEPROC_SPLIT 0
#endif

// ImageProc_getSizeArea takes a target width and height (six arguments) instead of a target area.
#if defined(VNR_INSTANCE_istab3)
#define VNR_IMAGEPROC_SIZE_AREA_BY_SIDES 1
#else
#define VNR_IMAGEPROC_SIZE_AREA_BY_SIDES 0
#endif

// The filters beyond the fixed-kernel blurs and the adaptive sharpening (sharpen, Laplacian, box,
// Gaussian, cross-bilateral and weighted filters); the photo stabiliser's instance carries none of them.
#if VNR_HAS_IMAGEPROC && !defined(VNR_INSTANCE_istab3)
#define VNR_HAS_IMAGEPROC_FILTERS 1
#else
#define VNR_HAS_IMAGEPROC_FILTERS 0
#endif

namespace vnr {

enum class RowVectorRun : uint8_t { none, ends_before_w6, reaches_row_end };

enum class PgaussForm : uint8_t { base14_recursive, base16_single, base18_split };

enum class AdaSharpVector : uint8_t { none, listed_columns, block_rule };

struct ImageProcProfile {
  // Worker strips count the executor's started threads plus a participating caller
  // (ParallelExecutor_getNumberOfWorkers); otherwise the started threads alone.
  bool workers_count_caller;
  // ImageProc_getBufferSize has the h x (w + 10) x 4 term beside the rank filters' copy.
  bool buffer_size_has_row_term;
  // The resize's 7-bit NEON forms: enlargement groups of 8 samples (UINT8, UINT16) and the UINT8
  // vertical blend of the first (width & ~7) samples. Without them every sample follows the Q15 rules.
  bool resize_neon_7bit;
  // The resize also serves YUV420_PLANAR (each plane through the 8-bit path).
  bool resize_serves_planar420;
  // Status of a destination format that the resize does not serve.
  ErrorCode resize_unsupported_status;
  // A shrink cell inside one source column (row) gives its right (bottom) weight to the next column
  // (row); otherwise the one column takes both weights.
  bool shrink_lone_cell_weight_to_next;
  // The shrink also serves UINT8 from UINT8, and FLOAT as an integer-factor box average on the
  // calling thread.
  bool shrink_uint8_and_float_box;
  // The YUV 4:2:0 to RGB converter serves the four-byte layouts (BGRA8888, RGBA8888, ARGB8888).
  bool yuv_to_rgb_four_byte;
  // Sample-type conversions (UINT16 and FLOAT from luma, luma from FLOAT) run as NEON strips (same
  // results), and the split takes its blocks of 8 columns through the rounded NEON rule.
  bool cvt_neon;
  // The 5 x 5 maximum also filters INT32 images (pair 0x3939).
  bool rank_max5x5_int32;
  // The YUV blend strips take the first (width & ~15) bytes of each luma and chroma row through the
  // saturating 8-bit vector rule without the rounding term; otherwise every byte is rounded.
  bool blend_yuv_neon;
  // The colour difference takes columns below (width & ~7) in groups of eight through the Q6 weights;
  // otherwise every column pair follows the Q15 terms.
  bool colour_diff_q6_groups;
  // The colour difference steps the chroma rows by the image width (images without pitches).
  bool colour_diff_chroma_rows_width;
  // ImageProc_min serves UINT16 (pair 0x3C3C).
  bool min_uint16;
  // ImageProc_min runs every pair on the calling thread (no strips).
  bool min_inline;
  // ImageProc_sub serves UINT8 from the luma of YUV420_SEMIPLANAR (pair 0x381A).
  bool sub_uint8_from_yuv;
  // UINT16 ImageProc_mul keeps the low 16 bits of the product instead of saturating.
  bool mul_uint16_wraps;
  // FLOAT ImageProc_mul takes every column but the last (width mod 4) of a row through the vector unit,
  // where subnormal operands and products become zero.
  bool mul_float_neon_flush;
  // UINT8 and UINT16 ImageProc_min through the vector unit (same results).
  bool min_neon;
  // FLOAT ImageProc_max gives b on a NaN in the last (width mod 4) elements of a row, and FLOAT
  // ImageProc_min gives a on a NaN in the last (width mod 8): the tails of its vector kernels.
  bool max_min_float_nan_tails;
  // ImageProc_n_sub, ImageProc_n_add and ImageProc_n_mul serve UINT16 (pair 0x3C3C).
  bool n_ops_uint16;
  // ImageProc_n_shift serves UINT16 from INT32 (pair 0x3C39).
  bool n_shift_uint16_from_int32;
  // ImageProc_n_mul forms its integer constant with the bias 1e-9 (otherwise 1e-5 like the others).
  bool n_mul_small_bias;

  // ---- Filters.
  // Where the 8-column vector blocks of the fixed-kernel row passes (and of the 7-tap 8-bit row pass)
  // lie: nowhere, from column r + 1 while a block ends by column w - 6, or the wider run whose last block
  // may reach past the row's end (the edge sample standing in).
  RowVectorRun row_vector_run = RowVectorRun::ends_before_w6;
  // The column passes take their blocks of 8 columns (x < 8 floor(w / 8)) through the vector rule.
  bool column_vector_blocks = true;
  // Rounding constant of the 8-bit 7x7 column pass's scalar form (the sum is shifted by 20).
  int32_t u8_column_rounding = 524288;
  // The 16-bit fixed-kernel passes read samples and row values unsigned (with 64-bit sums).
  bool fixed16_unsigned_samples = false;
  // Vector blocks of the adaptive sharpening: none; the listed-column rule (interleaved rows: row blocks
  // over columns 4 .. 11 + 8 floor((w - 13) / 8), ceil((w & ~7) / 16) blend blocks); or the block rule
  // (row blocks ending by column w - 6, blend blocks over 8 floor(w / 8) columns).
  AdaSharpVector adasharp_vector = AdaSharpVector::block_rule;
  // The sharpen step's blocks of 8 pixels (x < 8 floor(w / 8)) run in 16-bit lanes whose difference
  // term wraps; otherwise every pixel follows the 32-bit formula.
  bool sharpen_wrapping_blocks = true;
  // The FLOAT column pass of the box sums: its groups of 8 columns (x < 8 floor(w / 8)) add
  // (entering - leaving) to the running sum; otherwise every column subtracts the leaving sample first.
  bool box_float_groups_add_difference = true;
  // Those groups flush denormal operands and results to zero (as the vector unit does).
  bool box_float_groups_flush_denormals = true;
  // ImageProc_gaussBlur2 also serves a YUV 4:2:0 semi-planar image onto its own format (luma and chroma).
  bool gauss_yuv_pairs = true;
  // ImageProc_gaussBlur2 hands UINT16 images with sigma <= 1.8 to the 7x7 16-bit filter.
  bool gauss_uint16_to_7x7 = false;
  // The pyramid form: recursive over a final 1.4 (halving while the remainder exceeds it, even sizes);
  // one reduced level over a final 16.0; or recursive over a final 1.8 halving whenever both sides
  // exceed 32, with semi-planar sources split into their planes.
  PgaussForm pgauss_form = PgaussForm::base14_recursive;
  // Grey level of bin k in the noise reduction's weighted mean: k times this step (16, or 15).
  int32_t nr_bin_step = 15;
  // Fast cross-bilateral, right-end grid cells (those from 4 floor(gw / 4) on): all take pixel column
  // 4 x that first cell (otherwise each its own column 4 gx).
  bool bilateral_right_cells_share_column = false;
  // Fast cross-bilateral splat: cells below 4 floor((gw - 1) / 4) take the rounded 8-bit weight.
  bool bilateral_rounded_splat = true;
  // Fast cross-bilateral slice: the vertical blend comes first (otherwise the horizontal one).
  bool bilateral_slice_rows_first = true;
};

constexpr ImageProcProfile imageproc_profile_of(Instance i) {
  ImageProcProfile p{false, true,  true,  false, VNR_ERROR_UNSUPPORTED,
                     false, false, true,  true,  false,
                     true,  true,  false, true,  false,
                     true,  false, false, false, false,
                     true,  true,  true};
  switch (i) {
    case Instance::hsw:
      p.workers_count_caller = true;
      p.resize_neon_7bit = false;
      p.shrink_lone_cell_weight_to_next = true;
      p.cvt_neon = false;
      p.row_vector_run = RowVectorRun::none;
      p.column_vector_blocks = false;
      p.fixed16_unsigned_samples = true;
      p.adasharp_vector = AdaSharpVector::none;
      p.sharpen_wrapping_blocks = false;
      p.box_float_groups_add_difference = false;
      p.box_float_groups_flush_denormals = false;
      p.gauss_yuv_pairs = false;
      p.gauss_uint16_to_7x7 = true;
      p.pgauss_form = PgaussForm::base18_split;
      p.bilateral_rounded_splat = false;
      p.bilateral_slice_rows_first = false;
      p.rank_max5x5_int32 = true;
      p.blend_yuv_neon = false;
      p.colour_diff_q6_groups = false;
      break;
    case Instance::sz2:
      p.shrink_lone_cell_weight_to_next = true;
      p.rank_max5x5_int32 = true;
      p.mul_float_neon_flush = true;
      p.min_neon = true;
      break;
    case Instance::sr:
      p.min_uint16 = false;
      break;
    case Instance::wdr:
      p.max_min_float_nan_tails = true;
      break;
    case Instance::istab3:
      p.buffer_size_has_row_term = false;
      p.resize_serves_planar420 = true;
      p.resize_unsupported_status = VNR_ERROR_GENERIC;
      p.shrink_uint8_and_float_box = true;
      p.yuv_to_rgb_four_byte = false;
      p.colour_diff_q6_groups = false;
      p.colour_diff_chroma_rows_width = true;
      p.min_uint16 = false;
      p.min_inline = true;
      p.sub_uint8_from_yuv = false;
      p.mul_uint16_wraps = true;
      p.n_ops_uint16 = false;
      p.n_shift_uint16_from_int32 = false;
      p.n_mul_small_bias = false;
      p.row_vector_run = RowVectorRun::reaches_row_end;
      p.u8_column_rounding = 16384;
      p.adasharp_vector = AdaSharpVector::listed_columns;
      break;
    default:
      break;
  }
  if (i == Instance::sr || i == Instance::szo) {
    p.u8_column_rounding = 16384;
    p.adasharp_vector = AdaSharpVector::listed_columns;
    p.sharpen_wrapping_blocks = false;
    p.box_float_groups_flush_denormals = false;
    if (i == Instance::sr) p.pgauss_form = PgaussForm::base16_single;
    p.nr_bin_step = 16;
    p.bilateral_right_cells_share_column = true;
    p.bilateral_rounded_splat = false;
  }
  return p;
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr ImageProcProfile kImageProcProfile = imageproc_profile_of(kInstance);
}  // namespace vnr::VNR_INSTANCE
