// The kernel sets of the accumulation object, one per pixel layout. The kernels have no exported names:
// the install copies a set into the object's kernel table.
#pragma once

#include <cstdint>

#include "engines/imagestab/accum/imagestab3_accum.h"

namespace vnr::VNR_INSTANCE::accum {

enum class AccumSet : int32_t {
  none,
  Ycc420SP,
  Ycc420SP_VU,
  Ycc422SP,
  Ycc422SP_VU,
  Yuv420P,
  Yuv422I_YUYV,
  Yuv422I_YYUV,
  Yuv422I_VYUY,
  Yuv422I_VUYY,
  Bayer8_RGGB,
  Bayer8_GRBG,
  Bayer10_RGGB,
  Bayer10_GRBG,
  Bayer12_RGGB,
  Bayer12_GRBG,
  Bayer16_RGGB,
  Bayer16_GRBG,
};

// The set that serves a format id in this build (none for ids without a set, Bayer ids included where
// the build has no Bayer sets).
AccumSet accum_set_of_format(int32_t format);

// Slots 36 to 40 and 43 to 51 of a set (42 and the never-filled slots null). Sets the layouts call
// identical share kernels.
ImageStab3AccumKernels accum_kernel_set(AccumSet set);
// The same set with each vector form replaced by its scalar form; equal to accum_kernel_set where the
// build has no vector forms. Tests compare the two.
ImageStab3AccumKernels accum_scalar_kernel_set(AccumSet set);

}  // namespace vnr::VNR_INSTANCE::accum
