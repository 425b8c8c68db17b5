// The kernel sets of the accumulation object, one per pixel layout, and their exported kernels. The
// install copies a set into the object's kernel table; each slot of a set holds the kernel exported as
// vnr_<instance>_ImageStab3Accum_<role>_<set> (accum_kernels_rename.h). A kernel that several sets share
// is one function with a name for each of them.
#pragma once

#include <cstdint>

#include <type_traits>

#include "engines/imagestab/accum/accum_kernels_rename.h"
#include "engines/imagestab/accum/imagestab3_accum.h"

// The sets of the build, for X(set).
#define VNR_ACCUM_YUV_SETS(X) \
  X(Ycc420SP)                 \
  X(Ycc420SP_VU)              \
  X(Ycc422SP)                 \
  X(Ycc422SP_VU)              \
  X(Yuv420P)                  \
  X(Yuv422I_YUYV)             \
  X(Yuv422I_YYUV)             \
  X(Yuv422I_VYUY)             \
  X(Yuv422I_VUYY)
#if VNR_ISTAB_HAS_BAYER_SETS
#define VNR_ACCUM_BAYER_SETS(X) \
  X(Bayer8_RGGB)                \
  X(Bayer8_GRBG)                \
  X(Bayer10_RGGB)               \
  X(Bayer10_GRBG)               \
  X(Bayer12_RGGB)               \
  X(Bayer12_GRBG)               \
  X(Bayer16_RGGB)               \
  X(Bayer16_GRBG)
#else
#define VNR_ACCUM_BAYER_SETS(X)
#endif

namespace vnr::VNR_INSTANCE {

// The kernel types of the slots.
using AccumSetGainKernel = std::remove_pointer_t<AccumSetGainFn>;
using AccumShrink2Kernel = std::remove_pointer_t<AccumShrink2Fn>;
using AccumGhostKernel = std::remove_pointer_t<AccumGhostFn>;
using AccumCopyKernel = std::remove_pointer_t<AccumCopyFn>;
using AccumUniformKernel = std::remove_pointer_t<AccumUniformFn>;
using AccumVectorKernel = std::remove_pointer_t<AccumVectorFn>;
using AccumFinishKernel = std::remove_pointer_t<AccumFinishFn>;
using AccumNoiseKernel = std::remove_pointer_t<AccumNoiseFn>;

// The kernels of a set: slots 36 to 40 and 43 to 51 (slot 50 of a YUV set holds its slot-49 kernel).
#define VNR_ACCUM_DECLARE_KERNELS(set)                                    \
  VNR_API AccumSetGainKernel ImageStab3Accum_setGain_##set;               \
  VNR_API AccumShrink2Kernel ImageStab3Accum_shrink2_##set;               \
  VNR_API AccumGhostKernel ImageStab3Accum_isGhostBlock_##set;            \
  VNR_API AccumGhostKernel ImageStab3Accum_isGhostBlockHalf_##set;        \
  VNR_API AccumCopyKernel ImageStab3Accum_copyWithGain_##set;             \
  VNR_API AccumUniformKernel ImageStab3Accum_accumBlockUniform_##set;     \
  VNR_API AccumUniformKernel ImageStab3Accum_accumBlockUniformHalf_##set; \
  VNR_API AccumVectorKernel ImageStab3Accum_accumBlockFirst_##set;        \
  VNR_API AccumVectorKernel ImageStab3Accum_accumBlockFirstHalf_##set;    \
  VNR_API AccumVectorKernel ImageStab3Accum_accumBlockAdd_##set;          \
  VNR_API AccumVectorKernel ImageStab3Accum_accumBlockAddHalf_##set;      \
  VNR_API AccumFinishKernel ImageStab3Accum_accumBlockFinish_##set;       \
  VNR_API AccumNoiseKernel ImageStab3Accum_reduceNoiseBlock_##set;
// Slot 50 of a Bayer set holds a kernel of its own.
#define VNR_ACCUM_DECLARE_FINISH_HALF(set) \
  VNR_API AccumFinishKernel ImageStab3Accum_accumBlockFinishHalf_##set;

VNR_ACCUM_YUV_SETS(VNR_ACCUM_DECLARE_KERNELS)
VNR_ACCUM_BAYER_SETS(VNR_ACCUM_DECLARE_KERNELS)
VNR_ACCUM_BAYER_SETS(VNR_ACCUM_DECLARE_FINISH_HALF)

}  // namespace vnr::VNR_INSTANCE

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

// Slots 36 to 40 and 43 to 51 of a set (42 and the never-filled slots null): the set's exported kernels.
// Sets the layouts call identical share kernels.
ImageStab3AccumKernels accum_kernel_set(AccumSet set);
// The set's block kernels (slots 43 to 50) written unit by unit as their rules read, the other slots as
// installed: the reference that the installed row kernels give the same samples and words as.
ImageStab3AccumKernels accum_rules_kernel_set(AccumSet set);
// The set's kernels as written, not through their exported names, each vector form replaced by its
// scalar form. Its pointers show which sets share a kernel; tests compare the two sets.
ImageStab3AccumKernels accum_scalar_kernel_set(AccumSet set);

}  // namespace vnr::VNR_INSTANCE::accum
