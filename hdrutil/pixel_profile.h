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
