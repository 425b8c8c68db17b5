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
};

constexpr ImageProcProfile imageproc_profile_of(Instance i) {
  ImageProcProfile p{false, true, true, false, VNR_ERROR_UNSUPPORTED, false, false, true, true};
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
      break;
    case Instance::sr:
    case Instance::szo:
      p.u8_column_rounding = 16384;
      p.adasharp_vector = AdaSharpVector::listed_columns;
      p.sharpen_wrapping_blocks = false;
      p.box_float_groups_flush_denormals = false;
      if (i == Instance::sr) p.pgauss_form = PgaussForm::base16_single;
      p.nr_bin_step = 16;
      break;
    case Instance::sz2:
      p.shrink_lone_cell_weight_to_next = true;
      break;
    case Instance::istab3:
      p.buffer_size_has_row_term = false;
      p.resize_serves_planar420 = true;
      p.resize_unsupported_status = VNR_ERROR_GENERIC;
      p.shrink_uint8_and_float_box = true;
      p.yuv_to_rgb_four_byte = false;
      p.row_vector_run = RowVectorRun::reaches_row_end;
      p.u8_column_rounding = 16384;
      p.adasharp_vector = AdaSharpVector::listed_columns;
      break;
    default:
      break;
  }
  return p;
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr ImageProcProfile kImageProcProfile = imageproc_profile_of(kInstance);
}  // namespace vnr::VNR_INSTANCE
