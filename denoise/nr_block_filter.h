// NRBlockFilter: up to eight in-place filter stages over a rectangle, cut into square tiles that run as a
// wavefront on an executor.
//
// A tile may run stage k once its left and upper-right neighbours have finished stage k and its
// lower-right neighbour stage k - 1; so later stages run on the upper part of the image while earlier
// ones still run below, no two neighbouring tiles run at once, and the image equals the one of the
// sequential loop "for each stage, for each tile in raster order" whenever a stage reads no farther than
// one tile beyond its own. A progress grid of one byte per tile (with a frame of finished cells) under a
// spin lock carries the bookkeeping.
//
// The zoom builds borrow their owner's executor; the other instances embed one, started by init and
// stopped by destruct.
#pragma once

#include <cstdint>

#include "denoise/nr_block_filter_rename.h"
#include "denoise/profile.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_NRBLOCKFILTER

namespace vnr::VNR_INSTANCE {

// A stage: filters the tile [x0, x1) x [y0, y1) in place; its status is not read.
typedef int32_t (*NRBlockFilterFunc)(void* argument, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

struct NRBlockFilter {
  NRBlockFilterFunc function[8];
  void* argument[8];
  int32_t count;
  int32_t left, top, right, bottom;
  int32_t tileSize;
  int32_t columns, rows;  // progress grid, frame included
  uint8_t* grid;
  uint32_t lock;
#if VNR_NRBF_BORROWS_EXECUTOR
  ParallelExecutor* executor;
#else
  ParallelExecutor executor;
#endif
  Environment* heap;
  uint32_t forkFailures;  // OR of fork statuses other than a full queue, reported by run
};

// The data of one tile task.
struct NRBlockFilterTask {
  int32_t column, row;
  NRBlockFilter* filter;
};

VNR_API int32_t NRBlockFilter_getBufferSize();
#if VNR_NRBF_BORROWS_EXECUTOR
VNR_API ErrorCode construct_NRBlockFilter(NRBlockFilter* nrbf, Environment* env, ParallelExecutor* executor);
#else
VNR_API ErrorCode construct_NRBlockFilter(NRBlockFilter* nrbf, Environment* env);
#endif
VNR_API ErrorCode destruct_NRBlockFilter(NRBlockFilter* nrbf);
// Lays the tiles over rect; with outRect, drops the last tile column and row and writes the region the
// tiles cover. VNR_ERROR_PARAM for a rectangle whose longer side is under 8 pixels or that is empty,
// VNR_ERROR_MALLOC when the grid cannot be had.
VNR_API ErrorCode NRBlockFilter_init(NRBlockFilter* nrbf, Rect* outRect, const Rect* rect);
VNR_API ErrorCode NRBlockFilter_addFilter(NRBlockFilter* nrbf, NRBlockFilterFunc function, void* argument);
// Runs every stage on every tile; 0, or the OR of fork failures that were not a full queue (the tiles
// concerned still ran, on the task that found them ready).
VNR_API ErrorCode NRBlockFilter_run(NRBlockFilter* nrbf);
VNR_API int32_t NRBlockFilter_processBlock(void* task);

}  // namespace vnr::VNR_INSTANCE

#endif
