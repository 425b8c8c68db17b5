// Gaussian blurs: a sampled, normalised kernel of radius up to 101 applied in two transposing passes
// (Q15 taps for integer images, float taps for FLOAT), with the small sigmas of 8-bit luma (and, where
// the profile says so, of 16-bit images) handed to the fixed 7x7 filters; and the pyramid form that
// blurs part of the variance on reduced copies.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_gauss_rename.h"

#if VNR_HAS_IMAGEPROC_FILTERS

namespace vnr::VNR_INSTANCE {

// Pairs 0x3838, 0x381A, 0x381C, 0x3C3C, 0x3E3E, 0x0101 and, where the profile has them, 0x1A1A and
// 0x1C1C (luma and chroma). VNR_ERROR_PARAM for another pair, a non-finite sigma or mismatched images;
// VNR_ERROR_MALLOC (dst untouched) without scratch; otherwise 0 ORed with the executor's failures.
VNR_API ErrorCode ImageProc_gaussBlur2(ImageProc* proc, Image* dst, Image* src, double sigma);
// The pyramid form of the instance (see the profile). VNR_ERROR_PARAM for a non-finite sigma.
VNR_API ErrorCode ImageProc_pgaussBlur(ImageProc* proc, Image* dst, Image* src, double sigma);

// The kernel of a sigma on a destination of w x h: float taps t[0 .. 101] (one side, t[0] the
// centre), Q15 taps q[0 .. 101], the radius.
struct GaussKernel {
  float t[102];
  int32_t q[102];
  int32_t radius;
};
void gauss_kernel(GaussKernel* k, double sigma, int32_t w, int32_t h);

// Deepest recursion of the pyramid form; its last level blurs the remaining sigma directly.
inline constexpr int32_t kPgaussMaxDepth = 64;

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
