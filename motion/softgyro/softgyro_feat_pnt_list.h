// Block selection of the software gyro: the block centres of one pyramid level and their strengths,
// one per square cell of a grid sized for the number of points wanted, strongest first.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/feat_pnt.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_MILSM

#define SoftGyroFeatPntList_calc VNR_RENAME(SoftGyroFeatPntList_calc)

namespace vnr::VNR_INSTANCE {

// points: emptied first; keeps at most n points (and no more than its capacity takes). win: response
// window (its half sets the grid margin); subdivide: reject points weaker than 6 and split cells while
// fewer than n are held; scale: Q15 strength factor; kind: response kind (4). With an executor the
// responses are computed in four tasks, with the same results.
VNR_API ErrorCode SoftGyroFeatPntList_calc(FeatPntList* points, const Image* image, int32_t n, int32_t win,
                                           int32_t subdivide, int32_t scale, int32_t kind,
                                           ParallelExecutor* executor);

namespace detail {
// Cell size and grid step of the selection for a w x h level and n points.
void softgyro_cell_and_step(int32_t w, int32_t h, int32_t n, int32_t* cell, int32_t* step);
// Number of cells of that grid: the most points one selection can find before its strip.
int32_t softgyro_cell_count(int32_t w, int32_t h, int32_t n);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
