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

// The 4:2:0 block noise filters round half up (accum_noise_half_up_420), so they are kernels apart from
// the 4:2:2 ones; the exported names of one kernel are aliases of one symbol, chosen here.
#if defined(VNR_INSTANCE_istab3)
#define VNR_ISTAB_NOISE_HALF_UP_420 1
#else
#define VNR_ISTAB_NOISE_HALF_UP_420 0
#endif

namespace vnr {

struct ImageStabProfile {
  // The 4:2:0 accumulation kernels (semi-planar and planar) have vector forms: the first-frame copy and
  // the per-vector sums give the scalar results, the uniform blend and the block finish compute the gain
  // arithmetically, round ties up and limit only the blended result.
  bool accum_vector_forms_420;
  // The 4:2:0 block noise filters divide with half-up rounding instead of ties to even.
  bool accum_noise_half_up_420;
  // The 4:2:0 grid-cell warp kernels draw groups of eight pixels with the vector unit (rounded luma, a
  // chroma rule of their own) and finish each row pair per pixel; without them one per-pixel routine
  // serves every kind of cell.
  bool warp420_vector_path;
  // Grid-cell warp of the interleaved 4:2:2 families: the group copied for a pixel pair is the one nearest
  // to the pair's centre (instead of the group holding the pair's first source pixel).
  bool warp422_nearest_group;
  // The work-buffer size counts the amplification table by the layout's sample width (8 bits for the
  // interleaved 4:2:2 layouts, 10 and 12 for those Bayer mosaics, 16 for every other layout) instead of
  // 256 bytes for the interleaved layouts and 128 KiB for every other.
  bool buffer_amp_table_by_sample_width;
  // Motion detection runs its measures, the coarse difference and the rotation and margin tests only
  // after the run's first detection (instead of for every frame, the measures from the first merged
  // frame on), and clears the first-frame mark as its last step.
  bool detection_gated_by_first_frame;
  // Ghost detection and the blend of the 4:2:0 semi-planar and planar and the interleaved 4:2:2 layouts run
  // 16-byte vector groups (the scalar loops' sums and bytes) and finish each row with the scalar loops.
  bool merge_vector_blend;
};

constexpr ImageStabProfile image_stab_profile_of(Instance i) {
  return ImageStabProfile{i == Instance::istab3, i == Instance::istab3, i == Instance::istab3,
                          i == Instance::hsw,    i == Instance::hsw,    i == Instance::hsw,
                          i == Instance::istab3};
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr ImageStabProfile kImageStabProfile = image_stab_profile_of(kInstance);
}  // namespace vnr::VNR_INSTANCE
