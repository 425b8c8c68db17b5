// Which instances carry the HDR pixel operations, and the properties in which their forms differ.
//
// The HDR merge instance carries the whole set of mask and merge operations; the night-portrait instance
// carries only the box blur and its 3x3 maximum and minimum. The box blur is one module whose rounding,
// radius rules, formats, row addressing and parallel split are properties of the instance.
#pragma once

#include "runtime/instance.h"

#if defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_HDR_PIXEL_OPS 1  // blends, table mapping, exposure shift, filters, statistics
#else
#define VNR_HAS_HDR_PIXEL_OPS 0
#endif

#if defined(VNR_INSTANCE_nightportrait)
#define VNR_HAS_NP_MASK_FILTERS 1  // the night-portrait 3x3 maximum and minimum
#else
#define VNR_HAS_NP_MASK_FILTERS 0
#endif

#define VNR_HAS_HDR_BOXBLUR (VNR_HAS_HDR_PIXEL_OPS || VNR_HAS_NP_MASK_FILTERS)

// The box blur of the two instances: one design, these differences.
#if VNR_HAS_HDR_BOXBLUR
// Whether the passes run as slices of the executor's parallel-for (pass of ten arguments and a slice
// task) or as one forked task record per worker (pass of one record and runPass).
#define VNR_BOXBLUR_SLICED_PASSES VNR_HAS_HDR_PIXEL_OPS

namespace vnr::VNR_INSTANCE {
struct BoxBlurProfile {
  bool round_half_up;              // (m S + 2^23) >> 24; else (m (S + r)) >> 24
  bool nonpositive_radius_copies;  // a radius of 0 or less copies the source; else it is taken as 1
  bool radius1_filter_family;      // radius 1 is the 3x3 mean of the filter family; else a mean of its own
  bool accepts_rgb888;             // RGB888 besides UINT8, channel by channel
  bool temporary_any_format;       // any format but none; else the temporary must be UINT8
  bool packed_rows;                // the running-sum passes take rows as packed, whatever the pitch
};
inline constexpr BoxBlurProfile kBoxBlurProfile =
    VNR_HAS_HDR_PIXEL_OPS ? BoxBlurProfile{true, true, true, false, true, false}
                          : BoxBlurProfile{false, false, false, true, false, true};
}  // namespace vnr::VNR_INSTANCE
#endif
