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
};

constexpr ImageProcProfile imageproc_profile_of(Instance i) {
  ImageProcProfile p{false, true, true, false, VNR_ERROR_UNSUPPORTED, false, false, true, true};
  switch (i) {
    case Instance::hsw:
      p.workers_count_caller = true;
      p.resize_neon_7bit = false;
      p.shrink_lone_cell_weight_to_next = true;
      p.cvt_neon = false;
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
