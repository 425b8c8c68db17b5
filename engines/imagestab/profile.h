// How the two builds of the photo stabiliser engine (istab3, and the multi-frame noise reduction's hsw)
// differ in the engine's own modules.
#pragma once

#include "runtime/instance.h"

// The Bayer kernel sets of the accumulation object (8-, 10-, 12- and 16-bit mosaics) exist only in the
// multi-frame noise-reduction build.
#if defined(VNR_INSTANCE_hsw)
#define VNR_ISTAB_HAS_BAYER_SETS 1
#else
#define VNR_ISTAB_HAS_BAYER_SETS 0
#endif

namespace vnr {

struct ImageStabProfile {
  // The 4:2:0 accumulation kernels (semi-planar and planar) have vector forms: the first-frame copy and
  // the per-vector sums give the scalar results, the uniform blend and the block finish compute the gain
  // arithmetically, round ties up and limit only the blended result.
  bool accum_vector_forms_420;
  // The 4:2:0 block noise filters divide with half-up rounding instead of ties to even.
  bool accum_noise_half_up_420;
};

constexpr ImageStabProfile image_stab_profile_of(Instance i) {
  return ImageStabProfile{i == Instance::istab3, i == Instance::istab3};
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr ImageStabProfile kImageStabProfile = image_stab_profile_of(kInstance);
}  // namespace vnr::VNR_INSTANCE
