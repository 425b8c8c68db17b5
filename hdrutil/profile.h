// Which instances carry the geometric HDR utilities (motion records, aligned luma shrink, exposure-series
// motion, YUV warp) and how their forms differ.
//
// Presence is a preprocessor flag, so an instance without an operation exports nothing for it; the
// behaviour differences are a constexpr profile read where the behaviour differs.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

// Motion records, the Q15 affine inverse and product, the aligned luma shrink and the exposure-series
// motion functions: the HDR merge, photo-stabiliser and multi-frame noise-reduction builds.
#if defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_HDRUTIL_GEOMETRY 1
#else
#define VNR_HAS_HDRUTIL_GEOMETRY 0
#endif

// The image validity test and the YUV warp with its five kernels: the HDR merge build only.
#if defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_HDRUTIL_WARP 1
#else
#define VNR_HAS_HDRUTIL_WARP 0
#endif

// Per-layout workers of the aligned luma shrink that only some of these builds carry.
#if defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_hsw)
#define VNR_HDRUTIL_SHRINK_HAS_RGB 1  // RGB888 and RGB161616 sources
#else
#define VNR_HDRUTIL_SHRINK_HAS_RGB 0
#endif
#if defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_hsw)
#define VNR_HDRUTIL_SHRINK_HAS_BAYER8 1
#else
#define VNR_HDRUTIL_SHRINK_HAS_BAYER8 0
#endif
#if defined(VNR_INSTANCE_hsw)
#define VNR_HDRUTIL_SHRINK_HAS_WIDE_LAYOUTS 1  // packed 4:4:4 and BAYER16 sources
#else
#define VNR_HDRUTIL_SHRINK_HAS_WIDE_LAYOUTS 0
#endif

namespace vnr {

struct HdrGeometryProfile {
  // Source format ids that the aligned luma shrink has a worker for (bit i = id i).
  uint64_t shrink_formats;
};

constexpr HdrGeometryProfile hdr_geometry_profile_of(Instance i) {
  const uint64_t yuv422_packed = format_ids(15, 16) | format_ids(19, 20);
  const uint64_t luma_planes = format_ids(23, 28) | format_ids(35, 35) | format_ids(56, 56);
  const uint64_t rgb = format_ids(1, 1) | format_ids(61, 61);
  HdrGeometryProfile p{0};
  switch (i) {
    case Instance::lumvx:
      p.shrink_formats = yuv422_packed | luma_planes | format_ids(36, 39);
      break;
    case Instance::istab3:
      p.shrink_formats = yuv422_packed | luma_planes | rgb;
      break;
    case Instance::hsw:
      p.shrink_formats =
          yuv422_packed | luma_planes | rgb | format_ids(29, 34) | format_ids(36, 39) | format_ids(52, 55);
      break;
    default:
      break;
  }
  return p;
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr HdrGeometryProfile kHdrGeometryProfile = hdr_geometry_profile_of(kInstance);
static_assert((kHdrGeometryProfile.shrink_formats != 0) == bool(VNR_HAS_HDRUTIL_GEOMETRY));
static_assert(bool((kHdrGeometryProfile.shrink_formats >> 1) & 1) == bool(VNR_HDRUTIL_SHRINK_HAS_RGB));
static_assert(bool((kHdrGeometryProfile.shrink_formats >> 36) & 1) == bool(VNR_HDRUTIL_SHRINK_HAS_BAYER8));
static_assert(bool((kHdrGeometryProfile.shrink_formats >> 52) & 1) ==
              bool(VNR_HDRUTIL_SHRINK_HAS_WIDE_LAYOUTS));
}  // namespace vnr::VNR_INSTANCE
