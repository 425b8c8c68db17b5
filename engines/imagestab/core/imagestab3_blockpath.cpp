// The block accumulation path of the photo stabiliser core: the block grid over the accumulation
// rectangle, the displaced corners of each block under the current motion, the ghost-block test, the
// running average per block corner through the accumulation object's kernels, the block noise filter,
// the accumulation-map output and the 2x shrink.
#include "engines/imagestab/core/imagestab3_blockpath.h"

#include "engines/imagestab/core/imagestab3_noise.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Block rows [r0, r1) that the rows [y0, y1) touch; `edge` is the row from which the range runs to the
// last block row. A range ending above the rectangle touches nothing.
void block_rows(const ImageStab3* core, int32_t y0, int32_t y1, int32_t edge, bool atLeast, int32_t& r0,
                int32_t& r1) {
  // Both ends are rounded down to a block row, so consecutive strips share no row. With top 0 and
  // blocks of 16, rows 0 to 100 give block rows 0 to 5, and a strip from 100 starts at row 6.
  const Rect* rc = core->blockMap.rect;
  const int32_t T = rc->top, B = rc->bottom, R = int32_t(core->blockMap.blocksY);
  const uint32_t s = core->blockMap.blockShift;
  const int64_t dy = int64_t(y0) - T;
  const int64_t a = (dy > 0 ? dy : 0) >> s;
  r0 = int32_t(a < R ? a : R);
  const int32_t e = y1 < B ? y1 : B;
  // Without this case a shortened last block row would be lost to the rounding down. Callers
  // choose whether reaching or exactly meeting the edge counts.
  if (atLeast ? e >= edge : e == edge) {
    r1 = R;
    return;
  }
  if (e < T) {
    r1 = r0;
    return;
  }
  const int64_t b = (int64_t(e) - T) >> s;
  const int32_t m = int32_t(b < R ? b : R);
  // Keeps r1 at or above r0, so that callers can loop over the range or test it for emptiness
  // directly.
  r1 = m > r0 ? m : r0;
}

// Positions outside the grid count as unusable, which lets increments ask for all neighbours of a
// border block without checks of its own.
inline bool usable(const ImageStab3BlockMap& map, int32_t r, int32_t c) {
  if (r < 0 || c < 0 || r >= int32_t(map.blocksY) || c >= int32_t(map.blocksX)) return false;
  const BlockRecord& b = map.records[int64_t(r) * map.blocksX + c];
  return b.valid == 1 && b.ghost == 0;
}

// A corner counts only if all four blocks meeting there are usable. The blocks sharing it thus
// reach the same decision and their averages agree along the common edge. For block (0,0) the
// upper and left neighbours are missing, so at most inc[3] can be 1; corners on the grid's outline
// keep their old content.
void increments(const ImageStab3BlockMap& map, int32_t r, int32_t c, uint8_t* inc) {
  const bool uu = usable(map, r - 1, c), ul = usable(map, r - 1, c - 1), ur = usable(map, r - 1, c + 1);
  const bool ml = usable(map, r, c - 1), mm = usable(map, r, c), mr = usable(map, r, c + 1);
  const bool dl = usable(map, r + 1, c - 1), dd = usable(map, r + 1, c), dr = usable(map, r + 1, c + 1);
  inc[0] = ul && uu && ml && mm;
  inc[1] = uu && ur && mm && mr;
  inc[2] = ml && mm && dl && dd;
  inc[3] = mm && mr && dd && dr;
}

// Both dimensions have to be at most half, rounded down: an accumulator 101 wide accepts a half
// frame of 50.
bool half_of(const ImageStab3* core, const Image* nf) {
  const Image* acc = core->accum.image;
  return nf->width <= (acc->width >> 1) && nf->height <= (acc->height >> 1);
}

// X (or Y) of the motion's image of a point: the Q15 sum rounded to nearest, ties to even, masked.
inline int32_t map_coord(int32_t p, int32_t q, int32_t t, int32_t x, int32_t y, int32_t mask) {
  const int32_t sum = int32_t(uint32_t(int64_t(p) * x + int64_t(q) * y + t));
  // The mask leaves out bit 14, the half. If all the other low bits and bit 15 are 0, the value is
  // an even integer, possibly plus one half, and truncation is already right. 2.5 (81920) thus
  // gives 2, while 3.5 (114688) has bit 15 set, gets the half added and gives 4.
  const int32_t r = (uint32_t(sum) & 0xBFFFu) == 0 ? sum : int32_t(uint32_t(sum) + 16384u);
  return (r >> 15) & mask;
}

// Reads the valid and ghost flags of the rows above and below as well, while the driver changes
// only the counts of its own record. Two tasks can therefore work on neighbouring rows at once.
int32_t accum_rows(ImageStab3* core, const Image* nf, int32_t half, int32_t first, int32_t end,
                   int32_t worker) {
  ImageStab3BlockMap& map = core->blockMap;
  for (int32_t r = first; r < end; ++r)
    for (int32_t c = 0; c < int32_t(map.blocksX); ++c) {
      uint8_t inc[4];
      increments(map, r, c, inc);
      // A block without a counted corner would get four zero weights, so the driver is not called
      // and its counts stay as they are.
      if ((inc[0] | inc[1] | inc[2] | inc[3]) == 0) continue;
      const ErrorCode st = core->accum.kernelTable.accumBlock(
          &core->accum, nf, half, &map.records[int64_t(r) * map.blocksX + c], inc, worker);
      if (st != VNR_OK) return int32_t(st);
    }
  return VNR_OK;
}

}  // namespace

// The caller sets env and blockShift first, as both are read here. The rectangle is kept by
// pointer and must outlive the map.
ErrorCode ImageStab3BlockMap_init(ImageStab3BlockMap* map, const Rect* rect, uint32_t value) {
  if (map == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  map->rect = rect;
  map->value = value;
  env_release(map->env, map->records);
  map->records = nullptr;
  // Blocks are at least 16 pixels on a side, and the grid is counted in units of 4 pixels. A width
  // of 1003 is 250 units; with blocks of 64, q is 16 and (250 + 15) / 16 gives 16 blocks.
  const uint32_t S = (1u << map->blockShift) > 16u ? (1u << map->blockShift) : 16u, q = S >> 2;
  map->blocksX = (uint32_t(rect->right - rect->left) >> 2) + q - 1;
  map->blocksX /= q;
  map->blocksY = ((uint32_t(rect->bottom - rect->top) >> 2) + q - 1) / q;
  const uint64_t bytes = uint64_t(map->blocksX) * map->blocksY * sizeof(BlockRecord);
  // The size is computed in 64 bits and rejected before narrowing. The grid dimensions are already
  // set at this point while records is null, so users of the map have to test records too.
  if (bytes > uint64_t(INT32_MAX)) return VNR_ERROR_MALLOC;
  if (bytes == 0) return VNR_OK;
  map->records = static_cast<BlockRecord*>(env_alloc(map->env, int32_t(bytes)));
  if (map->records == nullptr) return VNR_ERROR_MALLOC;
  // A fresh record is invalid, not a ghost and has zero counts until ImageStab3_calcBlockMap and
  // the base frame fill it.
  custom_memset(map->records, 0, uint32_t(bytes));
  return VNR_OK;
}

ErrorCode ImageStab3BlockMap_copy(ImageStab3BlockMap* dst, const ImageStab3BlockMap* src) {
  if (dst == nullptr || src == nullptr || src->rect == nullptr) return VNR_ERROR_PARAM;
  // Set before the init call, which derives the grid size from it. The records become the copy's
  // own, allocated from its environment, whereas the rectangle is shared with the source.
  dst->blockShift = src->blockShift;
  const ErrorCode st = ImageStab3BlockMap_init(dst, src->rect, src->value);
  if (st != VNR_OK) return st;
  if (dst->records != nullptr && src->records != nullptr)
    custom_memcpy(dst->records, src->records, uint32_t(dst->blocksX * dst->blocksY * sizeof(BlockRecord)));
  return VNR_OK;
}

// Computes each block's geometry and its displaced position under the detector's current motion.
// It needs an installed layout for the masks, and must run before the ghost test and the
// accumulation of a frame, which read these records. The counts are kept.
ErrorCode ImageStab3_calcBlockMap(ImageStab3* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  ImageStab3BlockMap& map = core->blockMap;
  if (map.blocksY == 0 || map.records == nullptr || map.rect == nullptr) return VNR_OK;
  const int32_t S = 1 << map.blockShift;
  const Rect& a = *map.rect;
  const Rect& v = core->validRect;
  const Mvec6F32& m = core->detector.result;
  const int32_t mx = core->accum.alignMaskX, my = core->accum.alignMaskY;
  // The grid ends on a multiple of 4, and the last block is cut to fit. With left 0, right 1003
  // and blocks of 64, the last one runs from 960 to 1000 and has a half width of 20.
  const int32_t Bq = a.bottom & ~3, Rq = a.right & ~3;
  for (uint32_t j = 0; j < map.blocksY; ++j)
    for (uint32_t i = 0; i < map.blocksX; ++i) {
      BlockRecord& b = map.records[int64_t(j) * map.blocksX + i];
      const int32_t y0 = a.top + int32_t(j) * S, x0 = a.left + int32_t(i) * S;
      const int32_t y1 = y0 + S < Bq ? y0 + S : Bq, x1 = x0 + S < Rq ? x0 + S : Rq;
      const int32_t cx = (x0 + x1) >> 1, cy = (y0 + y1) >> 1, hw = (x1 - x0) >> 1, hh = (y1 - y0) >> 1;
      const int32_t W = x1 - x0, H = y1 - y0;
      auto X = [&](int32_t x, int32_t y) { return map_coord(m.a, m.b, m.tx, x, y, mx); };
      auto Y = [&](int32_t x, int32_t y) { return map_coord(m.c, m.d, m.ty, x, y, my); };
      const int32_t px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
      int32_t cxs[4], cys[4];
      for (int k = 0; k < 4; ++k) {
        cxs[k] = X(px[k], py[k]);
        cys[k] = Y(px[k], py[k]);
        // The record holds 16-bit values, but the bounds test below works on the wider cxs and
        // cys, so a position that wrapped in the record cannot pass as valid.
        b.corner[k] = BlockCorner{int16_t(cxs[k]), int16_t(cys[k])};
      }
      const int32_t Xc = X(cx, cy), Yc = Y(cx, cy);
      b.centreX = uint16_t(cx), b.centreY = uint16_t(cy);
      b.dispCentreX = int16_t(Xc), b.dispCentreY = int16_t(Yc);
      b.halfWidth = uint8_t(hw), b.halfHeight = uint8_t(hh);
      bool ok = true;
      for (int k = 0; k < 4; ++k) {
        // The accumulation driver uses each corner's vector for a whole block, so the full W x H
        // block anchored at each displaced corner has to lie inside the valid rectangle, not just
        // the corner.
        const bool left = (k & 1) == 0, top = k < 2;
        if (left)
          ok = ok && v.left <= cxs[k] && cxs[k] + W <= v.right;
        else
          ok = ok && v.left <= cxs[k] - W && cxs[k] <= v.right;
        if (top)
          ok = ok && v.top <= cys[k] && cys[k] + H <= v.bottom;
        else
          ok = ok && v.top <= cys[k] - H && cys[k] <= v.bottom;
      }
      // The ghost test reads the block around the displaced centre, so that position must be
      // inside too.
      ok = ok && v.left <= Xc - hw && Xc + hw <= v.right && v.top <= Yc - hh && Yc + hh <= v.bottom;
      b.valid = ok ? 1 : 0;
      // Every recalculation forgets the earlier verdict; the ghost test therefore has to run after
      // this function and before the accumulation.
      b.ghost = 0;
    }
  return VNR_OK;
}

ErrorCode ImageStab3_detectGhostBlock(ImageStab3* core, const Image* newImage, int32_t y0, int32_t y1) {
  if (core == nullptr || newImage == nullptr) return VNR_ERROR_PARAM;
  // The base frame has nothing to be compared with, and a negative strength switches the test off.
  // The flags then stay 0 as ImageStab3_calcBlockMap left them.
  if (core->frameIndex == 0 || core->ghostCorrectionStrength < 0) return VNR_OK;
  if (core->accum.image == nullptr || core->blockMap.rect == nullptr) return VNR_ERROR_STATE;
  const int32_t half = half_of(core, newImage) ? 1 : 0;
  const AccumGhostFn test =
      half ? core->accum.kernelTable.isGhostBlockHalf : core->accum.kernelTable.isGhostBlock;
  if (test == nullptr) return VNR_ERROR_UNSUPPORTED;
  int32_t r0, r1;
  block_rows(core, y0, y1, core->accum.image->height, true, r0, r1);
  ImageStab3BlockMap& map = core->blockMap;
  for (int32_t r = r0; r < r1; ++r)
    for (uint32_t c = 0; c < map.blocksX; ++c) {
      BlockRecord& b = map.records[int64_t(r) * map.blocksX + c];
      // An invalid block may lie partly outside the frame, and increments ignores it anyway.
      if (b.valid == 0) continue;
      b.ghost = test(&core->accum, newImage, b.centreX - b.halfWidth, b.centreY - b.halfHeight,
                     b.dispCentreX - b.halfWidth, b.dispCentreY - b.halfHeight, 2 * b.halfWidth,
                     2 * b.halfHeight, core->ghostCorrectionStrength) != 0;
    }
  return VNR_OK;
}

ErrorCode ImageStab3_dilateGhostBlock() {
  return VNR_OK;
}

int32_t ImageStab3_accum_worker(void* data) {
  const ImageStab3_AccumTask* t = static_cast<const ImageStab3_AccumTask*>(data);
  return accum_rows(t->core, t->newImage, t->half, t->firstRow, t->endRow, t->taskIndex);
}

// The first call copies the base frame; each later one averages a frame into it. The outer block
// rows run on the calling thread, the rows between them in two tasks, and frameIndex advances only
// on success.
ErrorCode ImageStab3_accum(ImageStab3* core, const Image* newImage, int32_t y0, int32_t y1) {
  if (core == nullptr || newImage == nullptr) return VNR_ERROR_PARAM;
  if (core->frameIndex >= core->frameCount) return VNR_ERROR_STATE;
  ImageStab3Accum& a = core->accum;
  ImageStab3BlockMap& map = core->blockMap;
  if (a.image == nullptr || map.rect == nullptr) return VNR_ERROR_STATE;
  const Rect& rc = *map.rect;
  const int32_t c0 = y0 > rc.top ? y0 : rc.top, c1 = y1 < rc.bottom ? y1 : rc.bottom;
  const int32_t half = half_of(core, newImage) ? 1 : 0;
  if (core->frameIndex == 0) {
    // When the new frame is the accumulator's own memory and the gain is 1.0, the copy would
    // change nothing, so the kernel is neither needed nor called.
    if (!(newImage->dat0 == a.image->dat0 && core->accumGain == kAccumUnitGain)) {
      const AccumCopyFn copy = half ? a.kernelTable.copyWithGainHalf : a.kernelTable.copyWithGain;
      if (copy == nullptr) return VNR_ERROR_UNSUPPORTED;
      if (c1 > c0) copy(&a, newImage, uint32_t(c0), uint32_t(c1));
    }
    // The base frame is the first frame averaged at every corner, so that the first later frame takes
    // half the weight instead of replacing the base.
    if (map.records != nullptr)
      for (uint64_t i = 0; i < uint64_t(map.blocksX) * map.blocksY; ++i)
        for (int k = 0; k < 4; ++k) map.records[i].count[k] = 1;
    ++core->frameIndex;
    return VNR_OK;
  }
  if (a.kernelTable.accumBlock == nullptr) return VNR_ERROR_UNSUPPORTED;
  int32_t r0, r1;
  block_rows(core, c0, c1, rc.bottom, false, r0, r1);
  if (r1 > r0) {
    // Uses work buffer 0, which task 0 uses as well. That is possible because these calls have
    // returned before the tasks are forked.
    ErrorCode st = ErrorCode(accum_rows(core, newImage, half, r0, r0 + 1, 0));
    if (st != VNR_OK) return st;
    if (r1 - 1 > r0) {
      st = ErrorCode(accum_rows(core, newImage, half, r1 - 1, r1, 0));
      if (st != VNR_OK) return st;
    }
  }
  const int32_t n = r1 - r0 - 2;
  // Splits the inner rows. For r0 = 0 and r1 = 9 there are n = 7 of them and mid is 4: the tasks
  // take rows 1 to 3 and 4 to 7. With two rows or fewer both tasks start and end at r0 + 1 and do
  // nothing.
  const int32_t mid = n > 0 ? r0 + 1 + n / 2 : r0 + 1;
  // The second member is the worker index, which selects the work buffer. Different values keep
  // the two tasks from overwriting each other's intermediate sums.
  ImageStab3_AccumTask t[2] = {{core, 0, r0 + 1, n > 0 ? mid : r0 + 1, half, newImage},
                               {core, 1, n > 0 ? mid : r0 + 1, n > 0 ? r1 - 1 : r0 + 1, half, newImage}};
  ErrorCode forks = VNR_OK;
  for (int i = 0; i < 2; ++i)
    forks |= ParallelExecutor_fork(&core->executor, ImageStab3_accum_worker, &t[i], sizeof t[i]);
  ErrorCode joined = VNR_OK;
  ErrorCode results = VNR_OK;
  // Collects the workers' return values apart from the join's own status, so a kernel error in a
  // task still reaches the caller. The array t has to stay alive until here.
  joined = ParallelExecutor_join2(&core->executor, &results);
  if (forks != VNR_OK || joined != VNR_OK) return forks | joined;
  if (results != VNR_OK) return results;
  ++core->frameIndex;
  return VNR_OK;
}

int32_t ImageStab3_reduceNoise_worker(void* data) {
  const ImageStab3_BlockNoiseTask* t = static_cast<const ImageStab3_BlockNoiseTask*>(data);
  ImageStab3* core = t->core;
  ImageStab3BlockMap& map = core->blockMap;
  // Relies on the checks in ImageStab3_reduceNoise: the noise type is in range, the slot is filled
  // and the weight table has at least one row.
  const AccumNoiseFn filter = core->accum.kernelTable.reduceNoiseBlock[t->noiseType];
  const int32_t rows = int32_t(core->accum.diffWeightRows);
  for (int32_t r = t->firstRow; r < t->endRow; ++r)
    for (uint32_t c = 0; c < map.blocksX; ++c) {
      const BlockRecord& b = map.records[int64_t(r) * map.blocksX + c];
      const int32_t rect[4] = {b.centreX - b.halfWidth, b.centreY - b.halfHeight, b.centreX + b.halfWidth,
                               b.centreY + b.halfHeight};
      // Picks the weight row by how much was averaged: four corners at 1 give level 3. A block
      // with no counts would give -1 and uses row 0, and sums past the table use its last row.
      int32_t level = int32_t(b.count[0]) + b.count[1] + b.count[2] + b.count[3] - 1;
      if (level < 0) level = 0;
      if (level >= rows) level = rows - 1;
      filter(&core->accum, rect, uint32_t(level));
    }
  return VNR_OK;
}

// Filters the accumulated image in place over the block rows of the given range. The weight table
// is built for this one call and its rows are read by the workers.
ErrorCode ImageStab3_reduceNoise(ImageStab3* core, int32_t y0, int32_t y1) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  if (core->blockNoiseLevel < 0) return VNR_OK;
  if (core->blockNoiseType < 0 || core->blockNoiseType > 3) return VNR_ERROR_UNSUPPORTED;
  ImageStab3Accum& a = core->accum;
  if (a.kernelTable.reduceNoiseBlock[core->blockNoiseType] == nullptr) return VNR_ERROR_UNSUPPORTED;
  if (a.image == nullptr || core->blockMap.rect == nullptr) return VNR_ERROR_STATE;
  int32_t r0, r1;
  block_rows(core, y0, y1, a.image->height, false, r0, r1);
  if (r1 <= r0 || core->blockMap.records == nullptr) return VNR_OK;
  // The filter's weight rows, one per level (the sum of a block's four corner counts less one, at most
  // four counts of every frame of the run), from the block noise level.
  const int32_t rows = 4 * (core->frameCount > 0 ? core->frameCount : 1);
  env_release(core->env, a.diffWeightTable);
  a.diffWeightTable = static_cast<uint8_t*>(env_alloc(core->env, 512 * rows));
  a.diffWeightRows = 0;
  if (a.diffWeightTable == nullptr) return VNR_ERROR_MALLOC;
  imagestab3_build_weight_rows(a.diffWeightTable, rows, core->blockNoiseLevel);
  a.diffWeightRows = uint32_t(rows);
  // Each block's filter reads one row (two in the mosaics) past its block and works in place, so the two
  // halves must not meet: the second half starts one block row below its first, the seam, which the
  // calling thread filters once both halves have joined. Nothing the tasks read is then written by the
  // other, and the bytes do not depend on the number of workers or on timing.
  const int32_t mid = r0 + (r1 - r0) / 2;
  ImageStab3_BlockNoiseTask t[2] = {{core, r0, mid, core->blockNoiseType, 0},
                                    {core, mid + 1, r1, core->blockNoiseType, 1}};
  ErrorCode forks = VNR_OK;
  for (int i = 0; i < 2; ++i)
    forks |= ParallelExecutor_fork(&core->executor, ImageStab3_reduceNoise_worker, &t[i], sizeof t[i]);
  const ErrorCode joined = ParallelExecutor_join(&core->executor);
  // A failed fork or join leaves the halves unfinished (or still running): the seam is not touched then.
  const bool halvesDone = forks == VNR_OK && joined == VNR_OK;
  if (halvesDone) {
    ImageStab3_BlockNoiseTask seam{core, mid, mid + 1, core->blockNoiseType, 0};
    ImageStab3_reduceNoise_worker(&seam);
  }
  env_release(core->env, a.diffWeightTable);
  a.diffWeightTable = nullptr;
  a.diffWeightRows = 0;
  return halvesDone ? VNR_OK : (forks | joined);
}

ErrorCode ImageStab3_outputAccumMap(uint8_t* buffer, const ImageStab3* core) {
  if (buffer == nullptr || core == nullptr) return VNR_ERROR_PARAM;
  const Image& m = core->accumCountMap;
  if (m.dat0 == nullptr) return VNR_OK;
  const int64_t n = int64_t(m.width) * m.height;
  // Samples are read one after another without regard to a pitch, so the map's rows must be
  // contiguous and the buffer must hold width x height bytes. The sum is cut to 8 bits: 255
  // becomes 0.
  for (int64_t i = 0; i < n; ++i) buffer[i] = uint8_t(m.dat0[i] + 1);
  return VNR_OK;
}

// Reinstalls the accumulation object on dst before shrinking, so dst becomes the accumulator image
// and must stay alive for the later accumulation.
ErrorCode ImageStab3_shrink2(ImageStab3* core, Image* dst, const Image* src) {
  if (core == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  ImageStab3Accum& a = core->accum;
  if (a.initFn == nullptr) return VNR_ERROR_STATE;
  ErrorCode st = a.initFn(&a, dst, core->blockMap.blockShift, 1, core->blockNoiseLevel);
  if (st != VNR_OK) return st;
  // The install built its tables from the gain the object already had; this call switches them to
  // the core's gain before the kernel reads them. Planar 4:2:2 leaves the slot empty and is
  // refused at the next test.
  if (a.kernelTable.setGain != nullptr) {
    st = a.kernelTable.setGain(&a, core->accumGain);
    if (st != VNR_OK) return st;
  }
  if (a.kernelTable.shrink2 == nullptr) return VNR_ERROR_UNSUPPORTED;
  const int32_t F = dst->format;
  // The 4:2:0 kernels write row pairs: an odd height would reach past the planes.
  if ((F == IMAGE_FORMAT_YUV420_PLANAR || F == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
       F == IMAGE_FORMAT_YVU420_SEMIPLANAR) &&
      (dst->height & 1) != 0)
    return VNR_ERROR_UNSUPPORTED;
  return a.kernelTable.shrink2(&a, dst, src);
}

}  // namespace vnr::VNR_INSTANCE
