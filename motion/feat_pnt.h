// Feature points: the sample positions at which motion is measured.
//
// An 8-bit luma image becomes a corner-response image on a sampling grid (calcFeatImage); each square
// cell of a regular grid gives one candidate, its strongest response (FeatPntList_addFeatPnt); a bounded
// list keeps the n strongest candidates and, when too few cells pass the strength threshold, splits the
// strongest cells into quadrants to find more (FeatPntList_strip, FeatPntList_div, calcFeatPntList).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/feat_pnt_rename.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_FEATURE_POINTS

namespace vnr::VNR_INSTANCE {

// One feature point. The cell and the peak are this module's; matchX, matchY, mean and weight belong to
// the motion detector, which writes them after the list is built (they are 0 in a new record and move
// with their record).
struct FeatPnt {
  int32_t left;  // cell, source pixels, right and bottom exclusive
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t x;  // response peak of the cell, a multiple of the sampling step
  int32_t y;
  int32_t matchX;  // matched position in the other frame
  int32_t matchY;
  int32_t strength;  // 0..255
  int32_t mean;      // mean of the block around the peak
  int32_t weight;    // match weight
};
static_assert(sizeof(FeatPnt) == 44);

// A bounded array of records: the array is allocated once at construction and never grows.
struct FeatPntList {
  FeatPnt* points;  // null when the capacity is 0
  int32_t count;
  int32_t capacity;
  Environment* env;  // holds the array and every temporary of the list operations
};

// Corner responses of the UINT8 image src on a grid of `step` pixels into featImage (re-initialised as an
// owned INT32 image of floor((w - 1) / step) + 1 x floor((h - 1) / step) + 1). No response is computed
// within size >> 1 pixels of the edges, nor where the gradient window would leave the image. window
// must be 4.
VNR_API ErrorCode calcFeatImage(Image* featImage, const Image* src, int32_t step, int32_t size,
                                int32_t window);

VNR_API ErrorCode construct_FeatPntList(FeatPntList* list, int32_t capacity, Environment* env);
VNR_API ErrorCode FeatPntList_init(FeatPntList* list);
VNR_API ErrorCode destruct_FeatPntList(FeatPntList* list);
// Appends a copy of record; returns the new count on success.
VNR_API ErrorCode FeatPntList_add(FeatPntList* list, const FeatPnt* record);
// Appends the peak of cell {left, top, right, bottom} of a feature image made with `step`; scale is the
// Q15 strength factor. Returns the result of FeatPntList_add, or VNR_ERROR_STATE when the peak is 0 or
// (with rejectWeak) weaker than 6.
VNR_API ErrorCode FeatPntList_addFeatPnt(FeatPntList* list, const int32_t* cell, const Image* featImage,
                                         int32_t step, int32_t rejectWeak, int32_t scale);
// Stable sort by descending strength, then keeps the first n records.
VNR_API ErrorCode FeatPntList_strip(FeatPntList* list, int32_t n);
// Replaces record index by the peaks of its four quadrant cells.
VNR_API ErrorCode FeatPntList_div(FeatPntList* list, int32_t index, const Image* featImage, int32_t step,
                                  int32_t scale);
// Fills list with at most n feature points of the UINT8 image src.
VNR_API ErrorCode calcFeatPntList(FeatPntList* list, const Image* src, int32_t n, int32_t size,
                                  int32_t rejectWeak, int32_t scale, int32_t window);

namespace detail {
// The corner response of one window's gradient sums, saturated to the largest 32-bit value; 0 when not
// positive.
int32_t corner_response(int32_t sxx, int32_t syy, int32_t sxy);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_FEATURE_POINTS
