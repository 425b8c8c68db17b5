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

namespace vnr {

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
