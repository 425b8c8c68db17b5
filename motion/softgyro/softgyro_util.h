// Working images and motion conversions of the software gyro: the shrink ratio and level count of a
// frame size, level 0 from a caller's frame, the contrast treatments and the 2:1 reduction between
// levels; and the conversions of a homography between pyramid levels, frame sizes, the input frame and
// camera rotations.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_MILSM

#define SoftGyroUtil_calcShrinkRatio VNR_RENAME(SoftGyroUtil_calcShrinkRatio)
#define SoftGyroUtil_calcResoNum VNR_RENAME(SoftGyroUtil_calcResoNum)
#define SoftGyroUtil_shrinkImage VNR_RENAME(SoftGyroUtil_shrinkImage)
#define SoftGyroUtil_shrinkImageParallel VNR_RENAME(SoftGyroUtil_shrinkImageParallel)
#define SoftGyroUtil_normalizeImage VNR_RENAME(SoftGyroUtil_normalizeImage)
#define SoftGyroUtil_shrink2ForMvecDetect VNR_RENAME(SoftGyroUtil_shrink2ForMvecDetect)
#define SoftGyroUtil_scaleMvec VNR_RENAME(SoftGyroUtil_scaleMvec)
#define SoftGyroUtil_similarTransform VNR_RENAME(SoftGyroUtil_similarTransform)
#define SoftGyroUtil_shift8R VNR_RENAME(SoftGyroUtil_shift8R)

namespace vnr::VNR_INSTANCE {

// The largest k >= 2 with (w / k) x (h / k) >= target, else 1. A target of 0 or below writes 1 and
// returns VNR_ERROR_PARAM.
VNR_API ErrorCode SoftGyroUtil_calcShrinkRatio(int32_t* ratio, int32_t target, int32_t w, int32_t h);
// The smallest n with (w >> n) x (h >> n) < minPixels; VNR_ERROR_PARAM (nothing written) when 100
// halvings are not enough.
VNR_API ErrorCode SoftGyroUtil_calcResoNum(int32_t* num, int32_t minPixels, int32_t w, int32_t h);
// Level 0 from the rectangle {left, top, right, bottom} of src shrunk by ratio (Q15). VNR_ERROR_PARAM,
// dst untouched, when a pixel it would read lies outside src.
VNR_API ErrorCode SoftGyroUtil_shrinkImage(Image* dst, const Image* src, const int32_t* rect, int32_t ratio,
                                           ParallelExecutor* executor);
// The 4:1 reduction of a plane-luma source in four row strips.
VNR_API ErrorCode SoftGyroUtil_shrinkImageParallel(Image* dst, const Image* src, int32_t left, int32_t top,
                                                   ParallelExecutor* executor);
// Contrast normalisation to mean 128 and one deviation (at least minDev) to about 64 levels. The
// statistics are always those of the source; the values used are written through mean and dev when given.
VNR_API ErrorCode SoftGyroUtil_normalizeImage(Image* dst, const Image* src, int32_t* mean, int32_t* dev,
                                              int32_t minDev, ParallelExecutor* executor);
VNR_API ErrorCode SoftGyroUtil_shrink2ForMvecDetect(Image* dst, const Image* src, ParallelExecutor* executor);

VNR_API ErrorCode SoftGyroUtil_scaleMvec(Mvec8Real* dst, const Mvec8Real* src, int32_t w1, int32_t h1,
                                         int32_t l1, int32_t w2, int32_t h2, int32_t l2, double fov,
                                         int32_t kind);
VNR_API ErrorCode SoftGyroUtil_similarTransform(Mvec8Real* dst, const Mvec8Real* src, const int32_t* offset,
                                                double scale, int32_t direction);
VNR_API ErrorCode SoftGyroUtil_shift8R(Mvec8Real* dst, const Mvec8Real* src, double dx, double dy, int32_t w,
                                       int32_t h, double fov);

ErrorCode SoftGyroUtil_calcRotationMatrix(double* out, double a, double b, double c);
ErrorCode SoftGyroUtil_multMat3(double* out, const double* l, const double* r);

namespace detail {
// Mean and deviation (at least 1) of an 8-bit luma image by the tracker's statistics rule.
void softgyro_luma_stats(const Image* im, int32_t* mean, int32_t* dev);
// The 256-entry contrast table for (mean, dev).
void softgyro_contrast_table(int32_t* table, int32_t mean, int32_t dev);
// First stage of the band-pass coarsest level: top becomes the INT32 image of 81 times the Gaussian
// smoothing of fine around each of its sample positions.
ErrorCode softgyro_band_pass_smooth(Environment* heap, Image* top, const Image* fine);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
