// Weighted-average noise reduction of 8-bit planes from local soft histograms (17 bins) kept as running
// two-dimensional sums in a ring of rows, so the cost per pixel does not depend on the window radius.
// The whole-image forms cut the image into column bands, one rectangle form per band on the executor.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_weighted_rename.h"

#if VNR_HAS_IMAGEPROC_FILTERS

namespace vnr::VNR_INSTANCE {

// {left, top, right, bottom}, right and bottom exclusive.
struct ImageProcRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Whole-image forms: level is the range sigma in Q15 grey levels (not 0), radius a Q10 fraction of the
// diagonal (not negative); every image has the source's size (else VNR_ERROR_PARAM). Plane 0 of the
// destination is copied before the bands start, and an image that is also the destination is read from
// that copy. VNR_ERROR_MALLOC without the table or copy, or from a band whose rings were missing; the
// executor's failures are ORed in. A call that does not return VNR_OK leaves the destination untouched
// (the copy is written back).
VNR_API ErrorCode ImageProc_ImageUint8_noiseReduction(ImageProc* proc, Image* dst, Image* src, int32_t level,
                                                      int32_t radius);
VNR_API ErrorCode ImageProc_ImageUint8_weightedAveraging(ImageProc* proc, Image* dst, Image* src,
                                                         Image* guide, int32_t level, int32_t radius);
VNR_API ErrorCode ImageProc_ImageUint8_weightedRefAveraging(ImageProc* proc, Image* dst, Image* src,
                                                            Image* ref, void* unused, int32_t level,
                                                            int32_t radius);
// Rectangle forms (the rectangle inside the images, r >= 0, table = entry 0 of the range table): write
// only the rectangle. VNR_ERROR_PARAM for bad arguments, VNR_ERROR_MALLOC without rings (nothing written).
VNR_API ErrorCode ImageProc_ImageUint8_noiseReduction_withRect(ImageProc* proc, Image* dst,
                                                               const ImageProcRect* rect, Image* src,
                                                               int32_t r, const float* table);
VNR_API ErrorCode ImageProc_ImageUint8_weightedAveraging_withRect(ImageProc* proc, Image* dst,
                                                                  const ImageProcRect* rect, Image* src,
                                                                  Image* guide, int32_t r,
                                                                  const float* table);
VNR_API ErrorCode ImageProc_ImageUint8_weightedRefAveraging_withRect(ImageProc* proc, Image* dst,
                                                                     const ImageProcRect* rect, Image* src,
                                                                     Image* guide, Image* weight, int32_t r,
                                                                     const float* table);

// The range table of a level: 513 values for d = -256 .. 256 into table[0 .. 512] (entry 256 is d = 0),
// box-integrated over 33 levels for the noise reduction.
void weighted_range_table(float* table, int32_t level, bool box33);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
