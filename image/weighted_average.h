// Edge-preserving weighted averaging of 8-bit images: each output pixel is the average of the source
// over two square windows (an outer one and an inner one counted twice), weighted by how close a guide
// image's level is to the guide's level at the pixel, computed on 17 intensity bins with running
// two-dimensional sums so that the cost per pixel does not depend on the window size.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_WEIGHTED_AVERAGE

#define ImageUint8_weightedAverage VNR_RENAME(ImageUint8_weightedAverage)
#define ImageUint8_weightedAverage2 VNR_RENAME(ImageUint8_weightedAverage2)

namespace vnr::VNR_INSTANCE {

// sigma: the range width in 1/32768 grey levels (> 0); radius: the outer window's half size in 1/1024 of
// the image diagonal (>= 0). The second form scales every source pixel's contribution by its confidence
// >> 3. The destination, which may be the source, guide or confidence image, is written at the source's
// size. Refused (the destination untouched): null or missing images, images smaller than the source,
// sigma <= 0, a negative radius; no memory for the working tables.
#if VNR_WEIGHTED_AVERAGE_REPORTS_STATUS
VNR_API ErrorCode ImageUint8_weightedAverage(Image* dst, const Image* src, const Image* guide,
                                             Environment* env, int32_t sigma, int32_t radius);
VNR_API ErrorCode ImageUint8_weightedAverage2(Image* dst, const Image* src, const Image* guide,
                                              const Image* confidence, Environment* env, int32_t sigma,
                                              int32_t radius);
#else
// The system allocator serves; the fourth (fifth) argument is not read.
VNR_API void ImageUint8_weightedAverage(Image* dst, const Image* src, const Image* guide, int32_t unused,
                                        int32_t sigma, int32_t radius);
VNR_API void ImageUint8_weightedAverage2(Image* dst, const Image* src, const Image* guide,
                                         const Image* confidence, int32_t unused, int32_t sigma,
                                         int32_t radius);
#endif

}  // namespace vnr::VNR_INSTANCE

#endif
