// Cross-bilateral filters of 8-bit planes by the intensity-level method: per guide level a range-
// weighted source and its weights are smoothed by repeated box sums, and every pixel blends the levels
// next to its own guide value with tent weights. The full-resolution form (nine levels), the grid form
// (4x4 cells, seven levels) and two forms on half- and third-size copies.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_bilateral_rename.h"

#if VNR_HAS_IMAGEPROC_FILTERS

namespace vnr::VNR_INSTANCE {

// dst: the source's size; guide: at least the source's size (the source's size governs). spatial: Q15
// box-size fraction (not negative); sigma: range standard deviation in grey levels. dst is written only
// in the last step, so it may be src or guide. VNR_ERROR_PARAM for bad images or sizes (the grid form
// needs at least 2 columns and 4 rows), VNR_ERROR_MALLOC (dst untouched) without working images, else the
// OR of the steps' statuses.
VNR_API ErrorCode ImageProc_CrossBilateral(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                           int32_t spatial, double sigma);
VNR_API ErrorCode ImageProc_fastCrossBilateral(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                               int32_t spatial, double sigma);
// On copies of a third (2) and a half (3) of the width and height.
VNR_API ErrorCode ImageProc_fastCrossBilateral2(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                                int32_t spatial, double sigma);
VNR_API ErrorCode ImageProc_fastCrossBilateral3(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                                int32_t spatial, double sigma);

// Box sides of the two forms for a source of w x h.
int64_t bilateral_box_size(int32_t spatial, int32_t w, int32_t h);
int64_t fast_bilateral_box_size(int32_t spatial, int32_t w, int32_t h);
// The grid form's 64-entry range table and a sample's 8-bit weight at guide difference d.
void fast_bilateral_table(uint8_t* table, double sigma);
int32_t fast_bilateral_weight(const uint8_t* table, int32_t d, bool rounded);
// The grid form's splat of one level into FLOAT grids gp and gq of ((w + 3) / 4) x ((h + 3) / 4).
void fast_bilateral_splat(const Image* src, const Image* guide, Image* gp, Image* gq, const uint8_t* table,
                          int32_t level);
// Tent weights of a guide value at a level.
float bilateral_tent(int32_t g, int32_t level);
inline float fast_bilateral_tent(int32_t g, int32_t level) {
  const int32_t d = g > level ? g - level : level - g;
  return d < 42 ? float(42 - d) : 0.0f;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
