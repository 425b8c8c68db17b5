// The block accumulation path of the photo stabiliser core (no interface drives it; the map output and
// the 2x shrink serve the interface).
//
// A run over the grid: ImageStab3BlockMap_init over the accumulation rectangle, ImageStab3_accum of the
// base frame, then per later frame ImageStab3_calcBlockMap, ImageStab3_detectGhostBlock and
// ImageStab3_accum over the same rows, and ImageStab3_reduceNoise after the last one.
#pragma once

#include <cstdint>

#include "engines/imagestab/core/imagestab3_blockpath_rename.h"
#include "engines/imagestab/core/imagestab3_core.h"

namespace vnr::VNR_INSTANCE {

struct ImageStab3_AccumTask {
  ImageStab3* core;
  int32_t taskIndex;  // also the work buffer of the task
  int32_t firstRow;
  int32_t endRow;
  int32_t half;
  const Image* newImage;
};

struct ImageStab3_BlockNoiseTask {
  ImageStab3* core;
  int32_t firstRow;
  int32_t endRow;
  int32_t noiseType;
  int32_t taskIndex;
};

// Builds the grid of max(2^blockShift, 16)-pixel blocks over rect (borrowed), records zeroed;
// VNR_ERROR_MALLOC without a grid when they do not fit.
VNR_API ErrorCode ImageStab3BlockMap_init(ImageStab3BlockMap* map, const Rect* rect, uint32_t value);
VNR_API ErrorCode ImageStab3BlockMap_copy(ImageStab3BlockMap* dst, const ImageStab3BlockMap* src);
// Every record's centre, displaced centre and corners under the current motion, valid flag against the
// valid rectangle, ghost flag cleared.
VNR_API ErrorCode ImageStab3_calcBlockMap(ImageStab3* core);
// Ghost flags of the valid blocks of the block rows that the rows [y0, y1) touch.
VNR_API ErrorCode ImageStab3_detectGhostBlock(ImageStab3* core, const Image* newImage, int32_t y0,
                                              int32_t y1);
VNR_API ErrorCode ImageStab3_dilateGhostBlock();
// Averages the frame into the accumulator over the block rows that [y0, y1) touch (the base frame:
// copied through the gain, every corner count set to 1). VNR_ERROR_STATE once frameIndex reached
// frameCount, VNR_ERROR_UNSUPPORTED for a missing kernel, a block's failure.
VNR_API ErrorCode ImageStab3_accum(ImageStab3* core, const Image* newImage, int32_t y0, int32_t y1);
VNR_API int32_t ImageStab3_accum_worker(void* task);
// The block noise filter over the block rows that [y0, y1) touch, its weight rows built from the block
// noise level for the call, each block's level limited to them. Two tasks filter the halves of the block
// rows, the second half without its first row, which the calling thread filters after the join: the
// result does not depend on the number of workers.
VNR_API ErrorCode ImageStab3_reduceNoise(ImageStab3* core, int32_t y0, int32_t y1);
VNR_API int32_t ImageStab3_reduceNoise_worker(void* task);
// One byte per ghost block: the frames merged there, the base included (modulo 256).
VNR_API ErrorCode ImageStab3_outputAccumMap(uint8_t* buffer, const ImageStab3* core);
// The 2x2 box shrink of src into dst through the accumulation object installed for dst.
VNR_API ErrorCode ImageStab3_shrink2(ImageStab3* core, Image* dst, const Image* src);

}  // namespace vnr::VNR_INSTANCE
