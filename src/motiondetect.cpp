/*
 * Finds how parts of a video frame moved since the reference frame, by block matching in two
 * stages. vsDetectInit sets up the frame buffers and two matching grids of 24 fields. Each frame
 * is copied to curr and reduced to quarter size; the fields with the most contrast are matched
 * against prevQuarter, and the shifts found are refined against prev at full size. The frame then
 * becomes the reference, unless the tripod setting holds an older one. vsMotionsToTransformSimple
 * condenses the resulting motions into one shift and rotation. Threads split a list into halves
 * and write only to their own.
 */
#include "src/motiondetect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Edge length of a field: a twentieth of the shorter side, so 1920 x 1080 gives 54. Sides below
// 320 get 16, the value the division reaches at 320.
int field_size_for(int width, int height) {
  const int m = width < height ? width : height;
  return m >= 320 ? m / 20 : 16;
}

// The share of one coarse thread. md and ranked are shared and only read; result belongs to the
// thread until it is joined.
struct CoarseTask {
  VSDetectState* md;
  const VSVector* ranked;
  int half;
  VSVector result;
};

// The share of one refinement thread. Motions are updated in place, which needs no lock because
// the halves do not overlap.
struct PlanarTask {
  VSDetectState* md;
  VSVector* motions;
  int half;
};

// Runs main(args[0]) and main(args[1]) on two threads and joins them. A thread that cannot be started
// has its share run on the calling thread, so the work is always complete when this returns.
void run_pair(void* (*main)(void*), void* arg0, void* arg1) {
  void* args[2] = {arg0, arg1};
  pthread_t threads[2];
  bool started[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const int err = vs_thread_start(&threads[i], main, args[i]);
    if (err == 0) {
      started[i] = true;
    } else {
      std::printf("create thread 1 failed: err=%d", err);
      main(args[i]);
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (started[i]) pthread_join(threads[i], nullptr);
  }
}

// Positions [first, last) of the half of an n-element list.
void half_range(int n, int half, int* first, int* last) {
  // With an odd count the second half is the longer one: 5 elements split into [0, 2) and [2, 5).
  const int mid = n >> 1;
  *first = half == 0 ? 0 : mid;
  *last = half == 0 ? mid : n;
}

}  // namespace

void vsDetectConfigDefaults(VSDetectConfig* conf, const char* moduleName) {
  conf->shakiness = 5;
  conf->accuracy = 10;
  conf->stepSize = 8;
  conf->virtualTripod = 0;
  conf->contrastThreshold = 0.0015;
  conf->modName = moduleName;
}

// A precondition of vsDetectInit, which does not test it. The border repeats the keepBorder
// formula of vsDetectInitFields, with 4 standing for 1 << subsampleShift, so the two must change
// together. For 320 x 240 and step 8 it is 16 + 8 + 4 + 8 = 36, so both sides must be at least 72.
bool vsDetectGridFits(const VSDetectConfig* conf, int width, int height) {
  const int fs = field_size_for(width, height);
  const int border = fs + conf->stepSize + 4 + fs / 2;
  return width >= 2 * border && height >= 2 * border;
}

int vsDetectInitFields(VSDetectState* md, VSFieldGrid* grid, int fieldSize, int searchRange, int searchStep,
                       short keepBorder, double minContrast) {
  grid->maxShift = searchRange;
  grid->stepSize = searchStep;
  grid->fieldSize = fieldSize;
  grid->contrastThreshold = minContrast;
  // Accuracy 15 allows all 24 fields, 10 allows 240 / 15 = 16, and 1 allows a single field.
  grid->maxFields = (md->conf.accuracy * 24) / 15;
  grid->fields = static_cast<VSMeasureField*>(vs_zalloc(sizeof(VSMeasureField) * 24));
  if (grid->fields == nullptr) {
    std::printf("%s malloc failed!\n", md->conf.modName);
    return 0;
  }
  // The margin holds half a field plus the search range, the step and one reduced pixel.
  // vsBlockDifference does not clip, so this margin is what keeps displaced blocks inside the
  // frame.
  const int border =
      keepBorder ? searchRange + searchStep + (1 << md->subsampleShift) + fieldSize / 2 : searchStep;
  // Spreads 8 columns and 3 rows of field centres between the borders. For 1920 x 1080, field 54
  // and step 8, the border is 93 and colStep is 2 * (1734 / 15) = 230, so the last column lies at
  // 93 + 7 * 230 = 1703, short of the limit 1827.
  const int colStep = 2 * ((md->fi.width - 2 * border) / 15);
  const int rowStep = 2 * ((md->fi.height - 2 * border) / 5);
  int k = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 8; ++c, ++k) {
      grid->fields[k].x = border + c * colStep;
      grid->fields[k].y = border + r * rowStep;
      grid->fields[k].size = fieldSize;
    }
  }
  grid->fieldNum = 24;
  return 1;
}

// Returns 0 on success, 2 for a null argument, 4 when the quarter grid cannot be allocated and -1
// for the other failures. Pass a zeroed md: a failure leaves initialized and the buffers made so
// far in place for vsDetectRelease, which frees every pointer it finds there.
int vsDetectInit(VSDetectState* md, const VSDetectConfig* conf, const VSFrameInfo* fi) {
  if (md == nullptr || conf == nullptr || fi == nullptr) return 2;
  md->conf = *conf;
  md->fi = *fi;
  md->fiQuarter = *fi;
  md->fiQuarter.width = fi->width >> 2;
  md->fiQuarter.height = fi->height >> 2;
  // Must match the >> 2 used for fiQuarter and the quarter grid, since the refinement scales
  // coarse shifts by it.
  md->subsampleShift = 2;

  if (fi->pFormat == PF_PACKED || fi->pFormat < 0 || fi->pFormat > PF_RGBA) {
    std::printf("%s unsupported Pixel Format (%i)\n", md->conf.modName, fi->pFormat);
    return -1;
  }
  vsFrameAllocate(&md->prev, &md->fi);
  vsFrameAllocate(&md->prevQuarter, &md->fiQuarter);
  if (vsFrameIsEmpty(&md->prev) || vsFrameIsEmpty(&md->prevQuarter)) {
    std::printf("%s,malloc failed", md->conf.modName);
    return -1;
  }

  // Shakiness is clamped before accuracy because it sets a lower bound for it: shakiness 10 raises
  // an accuracy of 3 to 5.
  if (md->conf.shakiness < 1) md->conf.shakiness = 1;
  if (md->conf.shakiness > 10) md->conf.shakiness = 10;
  if (md->conf.accuracy > 15) {
    md->conf.accuracy = 15;
  } else {
    if (md->conf.accuracy < 1) md->conf.accuracy = 1;
    if (md->conf.accuracy < md->conf.shakiness / 2) {
      std::printf("%s Accuracy should not be lower than shakiness/2 -- fixed\n", md->conf.modName);
      md->conf.accuracy = md->conf.shakiness / 2;
    }
  }
  md->hasSeenOneFrame = 0;
  md->frameNum = 0;

  const int fs = field_size_for(fi->width, fi->height);
  if (!vsDetectInitFields(md, &md->fullGrid, fs, fs, md->conf.stepSize, 1, md->conf.contrastThreshold))
    return -1;

  // The copy carries over the field count, limit and threshold. It also copies the pointer to the
  // full grid's array, which must be replaced below so that each grid frees its own.
  md->quarterGrid = md->fullGrid;
  md->quarterGrid.maxShift = md->fullGrid.maxShift >> 2;
  md->quarterGrid.stepSize = md->fullGrid.stepSize >> 1;
  md->quarterGrid.fieldSize = md->fullGrid.fieldSize >> 2;
  md->quarterGrid.fields = static_cast<VSMeasureField*>(vs_zalloc(sizeof(VSMeasureField) * 24));
  if (md->quarterGrid.fields == nullptr) {
    std::printf("%s malloc failed!\n", md->conf.modName);
    return 4;
  }
  for (int i = 0; i < md->fullGrid.fieldNum; ++i) {
    // An index names the same place in both grids: a centre at 93 becomes 23.
    // vsFieldShiftsPlanarHalf relies on this to find the full-size field of a coarse match.
    md->quarterGrid.fields[i].x = md->fullGrid.fields[i].x >> 2;
    md->quarterGrid.fields[i].y = md->fullGrid.fields[i].y >> 2;
    md->quarterGrid.fields[i].size = md->fullGrid.fields[i].size >> 2;
  }

  vsFrameAllocate(&md->curr, &md->fi);
  vsFrameAllocate(&md->currQuarter, &md->fiQuarter);
  if (vsFrameIsEmpty(&md->curr) || vsFrameIsEmpty(&md->currQuarter)) {
    std::printf("%s,malloc failed", md->conf.modName);
    return -1;
  }
  md->initialized = 2;
  return 0;
}

// Clears each pointer it frees, so a second call does nothing more. With initialized at 0,
// detect_frame refuses frames until the next vsDetectInit.
void vsDetectRelease(VSDetectState* md) {
  std::free(md->fullGrid.fields);
  md->fullGrid.fields = nullptr;
  std::free(md->quarterGrid.fields);
  md->quarterGrid.fields = nullptr;
  vsFrameRelease(&md->curr);
  vsFrameRelease(&md->currQuarter);
  vsFrameRelease(&md->prev);
  vsFrameRelease(&md->prevQuarter);
  md->initialized = 0;
}

// Reads dstWidth << shift columns and dstHeight << shift rows, which src must hold; the source
// size is not checked.
void vsSubsamplePlaneReference(const uint8_t* src, int /*srcWidth*/, int /*srcHeight*/, int srcPitch,
                               uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int shift) {
  const int n = 1 << shift;
  for (int r = 0; r < dstHeight; ++r) {
    for (int c = 0; c < dstWidth; ++c) {
      const uint8_t* block = src + (static_cast<ptrdiff_t>(r << shift) * srcPitch) + (c << shift);
      int total = 0;
      for (int j = 0; j < n; ++j) {
        int row = 0;
        for (int k = 0; k < n; ++k) row += block[static_cast<ptrdiff_t>(j) * srcPitch + k];
        // Each row mean is truncated before the rows are added, and subsample_row4 has to do the
        // same to give equal bytes. Row sums 3, 3, 3 and 7 give (0 + 0 + 0 + 1) >> 2 = 0, where 16
        // >> 4 would give 1.
        total += row >> shift;
      }
      dst[static_cast<ptrdiff_t>(r) * dstPitch + c] = static_cast<uint8_t>(total >> shift);
    }
  }
}

namespace {

// The 4 x 4 block means of one destination row, a loop over the columns with four row pointers and
// fixed offsets that the compilers vectorise (stride-4 loads).
void subsample_row4(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint8_t* dst,
                    int n) {
  for (int c = 0; c < n; ++c) {
    const int k = 4 * c;
    const int s0 = (r0[k] + r0[k + 1] + r0[k + 2] + r0[k + 3]) >> 2;
    const int s1 = (r1[k] + r1[k + 1] + r1[k + 2] + r1[k + 3]) >> 2;
    const int s2 = (r2[k] + r2[k + 1] + r2[k + 2] + r2[k + 3]) >> 2;
    const int s3 = (r3[k] + r3[k + 1] + r3[k + 2] + r3[k + 3]) >> 2;
    dst[c] = static_cast<uint8_t>((s0 + s1 + s2 + s3) >> 2);
  }
}

}  // namespace

// vsSubsamplePlaneReference with the frame loop's shift of 2 (quarter size) as its own row loop; other
// shifts take the reference. Same bytes.
void vsSubsamplePlane(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* dst,
                      int dstWidth, int dstHeight, int dstPitch, int shift) {
  if (shift != 2) {
    vsSubsamplePlaneReference(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, shift);
    return;
  }
  for (int r = 0; r < dstHeight; ++r) {
    const uint8_t* r0 = src + static_cast<ptrdiff_t>(r << 2) * srcPitch;
    subsample_row4(r0, r0 + srcPitch, r0 + 2 * static_cast<ptrdiff_t>(srcPitch),
                   r0 + 3 * static_cast<ptrdiff_t>(srcPitch), dst + static_cast<ptrdiff_t>(r) * dstPitch,
                   dstWidth);
  }
}

// Samples every second pixel in both directions, first byte of each pixel, and relates the value
// range to the brightest sample. Values from 100 to 120 give 20 / 120.1, about 0.17; a flat field
// gives 0.
double vsFieldContrast(const uint8_t* plane, const VSMeasureField* field, int pitch, int /*height*/,
                       int bytesPerPixel) {
  const int s2 = field->size / 2;
  const uint8_t* p = plane + static_cast<ptrdiff_t>(field->y - s2) * pitch + (field->x - s2) * bytesPerPixel;
  int lo = 255, hi = 0;
  for (int j = 0; j < field->size; j += 2) {
    const uint8_t* row = p + static_cast<ptrdiff_t>(j) * pitch;
    for (int k = 0; k < field->size; k += 2) {
      const int v = row[k * bytesPerPixel];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  if (lo + hi == 0) return 0.0;
  return (hi - lo) / (hi + 0.1);
}

// Measures on currQuarter, so the field must come from the quarter grid and the current frame must
// already be reduced.
double vsFieldContrastPlanar(VSDetectState* md, const VSMeasureField* field) {
  return vsFieldContrast(md->currQuarter.data[0], field, md->currQuarter.linesize[0], md->fiQuarter.height,
                         1);
}

// Puts higher contrast first. qsort is not stable, so the order of equal fields is unspecified.
int vsCompareContrastDesc(const void* a, const void* b) {
  const double x = static_cast<const VSRankedField*>(a)->contrast;
  const double y = static_cast<const VSRankedField*>(b)->contrast;
  return x < y ? 1 : (x > y ? -1 : 0);
}

// Returns copies of the best VSRankedField entries, at most maxFields, whose index points into
// grid->fields. Contrast below the threshold becomes 0, which sorts last and is skipped, so the
// list can be shorter or empty. The caller releases it.
VSVector vsSelectFields(VSDetectState* md, const VSFieldGrid* grid, VSContrastFunc contrast) {
  VSVector result;
  vs_vector_init(&result, grid->maxFields);
  VSRankedField ranked[24];
  const int n = grid->fieldNum < 24 ? grid->fieldNum : 24;
  for (int i = 0; i < n; ++i) {
    double c = contrast(md, &grid->fields[i]);
    if (c < grid->contrastThreshold) c = 0.0;
    ranked[i].contrast = c;
    ranked[i].index = i;
  }
  std::qsort(ranked, static_cast<size_t>(n), sizeof ranked[0], vsCompareContrastDesc);
  const int use = grid->maxFields < n ? grid->maxFields : n;
  for (int i = 0; i < use; ++i) {
    if (ranked[i].contrast > 0.0) vs_vector_append_dup(&result, &ranked[i], sizeof ranked[i]);
  }
  return result;
}

// Sums the absolute differences between a field in img1 and the same field moved by (dx, dy) in
// img2. The sum is tested after each row, so a result above threshold may be partial and says no
// more than "not better"; a result up to threshold is complete. UINT32_MAX turns the early stop
// off.
uint32_t vsBlockDifference(const uint8_t* img1, const uint8_t* img2, const VSMeasureField* field, int pitch1,
                           int pitch2, int /*height*/, int bytesPerPixel, int dx, int dy,
                           uint32_t threshold) {
  const int s2 = field->size / 2;
  const int rowBytes = field->size * bytesPerPixel;
  const uint8_t* p1 = img1 + static_cast<ptrdiff_t>(field->y - s2) * pitch1 + (field->x - s2) * bytesPerPixel;
  const uint8_t* p2 =
      img2 + static_cast<ptrdiff_t>(field->y - s2 + dy) * pitch2 + (field->x - s2 + dx) * bytesPerPixel;
  uint32_t sum = 0;
  for (int j = 0; j < field->size; ++j) {
    for (int k = 0; k < rowBytes; ++k) {
      const int d = static_cast<int>(p1[k]) - static_cast<int>(p2[k]);
      sum += static_cast<uint32_t>(d < 0 ? -d : d);
    }
    if (sum > threshold) break;
    p1 += pitch1;
    p2 += pitch2;
  }
  return sum;
}

namespace {

// Strict-improvement refinement around (*bx, *by), halving the step from `step` down to 1; returns the
// final step.
int refine(const VSDetectState* md, const uint8_t* cur, const uint8_t* prev, int pitchC, int pitchP,
           int height, const VSMeasureField* field, int offX, int offY, int step, int* bx, int* by,
           uint32_t* best) {
  (void)md;
  // Each round tries the neighbours at half the step: a step of 4 tests 2 pixels around the best
  // position, then 1, so the result can lie up to 3 beyond the start.
  while (step > 1) {
    const int half = step >> 1;
    const int reach = step - half;
    // The centre stays fixed for the round, as *bx and *by change inside the loops.
    const int cx = *bx, cy = *by;
    for (int x = cx - reach; x <= cx + reach; x += half) {
      for (int y = cy - reach; y <= cy + reach; y += half) {
        if (x == cx && y == cy) continue;
        const uint32_t d =
            vsBlockDifference(cur, prev, field, pitchC, pitchP, height, 1, x + offX, y + offY, *best);
        if (d < *best) {
          *best = d;
          *bx = x;
          *by = y;
        }
      }
    }
    step = half;
  }
  return step;
}

}  // namespace

// Searches the quarter-size frames on a regular raster, then refines around the best hit. The
// shift tells where the block of the current frame lies in the previous one, relative to its own
// position.
VSFieldMotion vsFieldShiftCoarse(VSDetectState* md, const VSFieldGrid* grid, const VSMeasureField* field,
                                 int fieldIndex) {
  const uint8_t* cur = md->currQuarter.data[0];
  const uint8_t* prev = md->prevQuarter.data[0];
  const int pc = md->currQuarter.linesize[0], pp = md->prevQuarter.linesize[0];
  const int h = md->fiQuarter.height;
  const int R = grid->maxShift;
  int step = grid->stepSize;
  // The zero shift is measured first and others must be strictly better, so a still or flat area
  // reports no motion.
  uint32_t best = vsBlockDifference(cur, prev, field, pc, pp, h, 1, 0, 0, UINT32_MAX);
  int bx = 0, by = 0;
  // A configured stepSize of 1 is halved to 0 for this grid, with which the loops would not
  // advance.
  if (step > 0) {
    for (int dx = -R; dx <= R; dx += step) {
      for (int dy = -R; dy <= R; dy += step) {
        if (dx == 0 && dy == 0) continue;
        const uint32_t d = vsBlockDifference(cur, prev, field, pc, pp, h, 1, dx, dy, best);
        if (d < best) {
          best = d;
          bx = dx;
          by = dy;
        }
      }
    }
  }
  step = refine(md, cur, prev, pc, pp, h, field, 0, 0, step, &bx, &by, &best);

  VSFieldMotion m;
  std::memset(&m, 0, sizeof m);
  // A best match at the rim of the range may have a better one outside, so it is rejected. With R
  // = 13 and a final step of 1, x up to 12 and y up to 13 pass either way.
  if (std::abs(bx) < R + step - 1 && std::abs(by) < R + step) {
    m.x = bx;
    m.y = by;
    m.f = *field;
    // The mean difference per pixel: 0 is a perfect match, and the negative value below marks a
    // failure.
    m.match = static_cast<double>(best) / (field->size * field->size);
    m.index = fieldIndex;
  } else {
    m.match = -1.0;
  }
  return m;
}

// Rejected matches are left out, so the result can be shorter than the half it was given.
VSVector vsFieldShiftsCoarseHalf(VSDetectState* md, const VSVector* ranked, int half) {
  VSVector result;
  int first, last;
  half_range(vs_vector_size(ranked), half, &first, &last);
  vs_vector_init(&result, last - first);
  for (int i = first; i < last; ++i) {
    const VSRankedField* rf = static_cast<const VSRankedField*>(vs_vector_get(ranked, i));
    VSFieldMotion m = vsFieldShiftCoarse(md, &md->quarterGrid, &md->quarterGrid.fields[rf->index], rf->index);
    if (m.match >= 0.0) {
      m.contrast = rf->contrast;
      vs_vector_append_dup(&result, &m, sizeof m);
    }
  }
  return result;
}

void* vsFieldShiftsCoarseThreadMain(void* arg) {
  CoarseTask* task = static_cast<CoarseTask*>(arg);
  task->result = vsFieldShiftsCoarseHalf(task->md, task->ranked, task->half);
  return nullptr;
}

namespace {

VSVector coarse_join(CoarseTask* tasks) {
  VSVector all = vs_vector_concat(&tasks[0].result, &tasks[1].result);
  // Null data alone could also mean two empty halves; together with a non-zero count it means the
  // allocation failed.
  if (all.data == nullptr && (tasks[0].result.nelems + tasks[1].result.nelems) > 0) {
    // No room for the joined list: give back the motions found, the frame gets no local motion.
    vs_vector_del(&tasks[0].result);
    vs_vector_del(&tasks[1].result);
    vs_vector_init(&all, 1);
    return all;
  }
  // The joined list now owns the motions, so the halves are closed without the vs_vector_del that
  // gives motions back above.
  vs_vector_fini(&tasks[0].result);
  vs_vector_fini(&tasks[1].result);
  return all;
}

}  // namespace

VSVector vsFieldShiftsCoarseThreaded(VSDetectState* md) {
  VSVector ranked = vsSelectFields(md, &md->quarterGrid, vsFieldContrastPlanar);
  CoarseTask tasks[2] = {{md, &ranked, 0, {}}, {md, &ranked, 1, {}}};
  run_pair(vsFieldShiftsCoarseThreadMain, &tasks[0], &tasks[1]);
  VSVector all = coarse_join(tasks);
  // Both tasks point at ranked, so it is released after run_pair has joined them.
  vs_vector_del(&ranked);
  return all;
}

VSVector vsFieldShiftsCoarse(VSDetectState* md) {
  VSVector ranked = vsSelectFields(md, &md->quarterGrid, vsFieldContrastPlanar);
  CoarseTask tasks[2] = {{md, &ranked, 0, {}}, {md, &ranked, 1, {}}};
  vsFieldShiftsCoarseThreadMain(&tasks[0]);
  vsFieldShiftsCoarseThreadMain(&tasks[1]);
  VSVector all = coarse_join(tasks);
  vs_vector_del(&ranked);
  return all;
}

// Refines one coarse motion in place. A coarse x of 3 becomes the offset 12 at full size, and the
// search covers 4 pixels around it in steps of 2, then single pixels. On success x and y hold the
// whole full-size shift.
void vsFieldShiftPlanarSpiral(VSDetectState* md, const VSFieldGrid* grid, const VSMeasureField* field,
                              int /*fieldIndex*/, VSFieldMotion* motion) {
  const uint8_t* cur = md->curr.data[0];
  const uint8_t* prev = md->prev.data[0];
  const int pc = md->curr.linesize[0], pp = md->prev.linesize[0];
  const int h = md->fi.height;
  (void)grid;
  const int shift = md->subsampleShift;
  const int offX = motion->x << shift;
  const int offY = motion->y << shift;
  const int radius = 1 << shift;
  const int step = 1 << (shift - 1);

  uint32_t best = UINT32_MAX;
  int bx = 0, by = 0;
  int x = 0, y = 0, dir = 0, run = 1, moved = 0;
  // Walks a square spiral from the centre with run lengths 1, 1, 2, 2, 3, 3 and so on. With radius
  // 4 and step 2 it visits all 25 positions before it first leaves the square, which ends the
  // loop. A low sum found near the centre lets later comparisons stop early.
  while (x >= -radius && x <= radius && y >= -radius && y <= radius) {
    const uint32_t d = vsBlockDifference(cur, prev, field, pc, pp, h, 1, x + offX, y + offY, best);
    if (d < best) {
      best = d;
      bx = x;
      by = y;
    }
    switch (dir) {
      case 0:
        x += step;
        break;
      case 1:
        y += step;
        break;
      case 2:
        x -= step;
        break;
      default:
        y -= step;
        break;
    }
    if (++moved == run) {
      moved = 0;
      if (dir == 1 || dir == 3) ++run;
      dir = (dir + 1) & 3;
    }
  }
  const int finalStep = refine(md, cur, prev, pc, pp, h, field, offX, offY, step, &bx, &by, &best);

  // The limits apply to the distance from the coarse offset: with radius 4, x may differ by 3 and
  // y by 4. A motion beyond them keeps its coarse values and is removed by drop_failed.
  if (std::abs(bx) < radius + finalStep - 1 && std::abs(by) < radius + finalStep) {
    motion->x = bx + offX;
    motion->y = by + offY;
    motion->f = *field;
    motion->match = static_cast<double>(best) / (field->size * field->size);
  } else {
    motion->match = -1.0;
  }
}

void vsFieldShiftsPlanarHalf(VSDetectState* md, VSVector* motions, int half) {
  int first, last;
  half_range(vs_vector_size(motions), half, &first, &last);
  for (int i = first; i < last; ++i) {
    VSFieldMotion* m = static_cast<VSFieldMotion*>(vs_vector_get(motions, i));
    vsFieldShiftPlanarSpiral(md, &md->fullGrid, &md->fullGrid.fields[m->index], m->index, m);
  }
}

void* vsFieldShiftsPlanarThreadMain(void* arg) {
  PlanarTask* task = static_cast<PlanarTask*>(arg);
  vsFieldShiftsPlanarHalf(task->md, task->motions, task->half);
  return nullptr;
}

// Returns 2 for a null or empty list, which starts no thread.
int vsFieldShiftsPlanarThreaded(VSDetectState* md, VSVector* motions) {
  if (motions == nullptr || vs_vector_size(motions) == 0) return 2;
  PlanarTask tasks[2] = {{md, motions, 0}, {md, motions, 1}};
  run_pair(vsFieldShiftsPlanarThreadMain, &tasks[0], &tasks[1]);
  return 0;
}

int vsFieldShiftsPlanar(VSDetectState* md, VSVector* motions) {
  if (motions == nullptr || vs_vector_size(motions) == 0) return 2;
  vsFieldShiftsPlanarHalf(md, motions, 0);
  vsFieldShiftsPlanarHalf(md, motions, 1);
  return 0;
}

namespace {

// Removes (and frees) the motions whose refinement failed, keeping the order of the others.
void drop_failed(VSVector* motions) {
  int kept = 0;
  for (int i = 0; i < motions->nelems; ++i) {
    VSFieldMotion* m = static_cast<VSFieldMotion*>(motions->data[i]);
    if (m->match < 0.0) {
      std::free(m);
    } else {
      // kept cannot run ahead of i, so no unread entry is overwritten.
      motions->data[kept++] = m;
    }
  }
  motions->nelems = kept;
}

// Returns 2, with motions untouched, before a successful vsDetectInit and for packed formats.
// Otherwise it overwrites *motions without releasing the old content, and the caller owns the new
// list.
int detect_frame(VSDetectState* md, VSVector* motions, const VSFrame* frame, bool threaded) {
  if (md->initialized != 2 || md->fi.pFormat > PF_YUVA420P) return 2;
  vsFrameCopy(&md->curr, frame, &md->fi);
  // Reduces plane 0 alone, as matching and contrast read no other plane.
  vsSubsamplePlane(md->curr.data[0], md->fi.width, md->fi.height, md->curr.linesize[0],
                   md->currQuarter.data[0], md->fiQuarter.width, md->fiQuarter.height,
                   md->currQuarter.linesize[0], md->subsampleShift);
  // The first frame has no reference yet: it yields an empty list and becomes the reference below.
  if (!md->hasSeenOneFrame) {
    vs_vector_init(motions, 1);
    md->hasSeenOneFrame = 1;
  } else {
    *motions = threaded ? vsFieldShiftsCoarseThreaded(md) : vsFieldShiftsCoarse(md);
    if (vs_vector_size(motions) > 0) {
      if (threaded) {
        vsFieldShiftsPlanarThreaded(md, motions);
      } else {
        vsFieldShiftsPlanar(md, motions);
      }
      drop_failed(motions);
    }
    if (vs_vector_size(motions) == 0) {
      if (threaded) {
        std::printf("%s too low contrast. \t\t\t\t   (no translations are detected in frame %i)\n",
                    md->conf.modName, md->frameNum);
      } else {
        std::printf("%s too low contrast. (no translations are detected in frame %i)\n", md->conf.modName,
                    md->frameNum);
      }
    }
  }
  // Decides whether this frame becomes the reference. With virtualTripod 3, frames 0, 1 and 2
  // still replace it; from frame 3 on it stays, so later motions are measured against frame 2. The
  // test needs frameNum before its increment.
  if (!(md->conf.virtualTripod > 0 && md->conf.virtualTripod <= md->frameNum)) {
    vsFrameCopy(&md->prev, &md->curr, &md->fi);
    vsFrameCopyPlane(&md->prevQuarter, &md->currQuarter, &md->fiQuarter, 0);
  }
  md->frameNum++;
  return 0;
}

}  // namespace

int vsDetectFrameThreaded(VSDetectState* md, VSVector* motions, const VSFrame* frame) {
  return detect_frame(md, motions, frame, true);
}

int vsDetectFrame(VSDetectState* md, VSVector* motions, const VSFrame* frame) {
  return detect_frame(md, motions, frame, false);
}

// Returns a malloc array in list order for the caller to free. At least one element is allocated,
// so null means failure even for an empty list.
int* vsLocalMotionsX(const VSVector* motions) {
  const int n = vs_vector_size(motions);
  int* xs = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(n > 0 ? n : 1)));
  if (xs == nullptr) return nullptr;
  for (int i = 0; i < n; ++i) xs[i] = static_cast<const VSFieldMotion*>(vs_vector_get(motions, i))->x;
  return xs;
}

int* vsLocalMotionsY(const VSVector* motions) {
  const int n = vs_vector_size(motions);
  int* ys = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(n > 0 ? n : 1)));
  if (ys == nullptr) return nullptr;
  for (int i = 0; i < n; ++i) ys[i] = static_cast<const VSFieldMotion*>(vs_vector_get(motions, i))->y;
  return ys;
}

VSArray vsLocalMotionsMatchQuality(const VSVector* motions) {
  const int n = vs_vector_size(motions);
  VSArray a = vs_array_alloc(n);
  for (int i = 0; i < a.len; ++i)
    a.dat[i] = static_cast<const VSFieldMotion*>(vs_vector_get(motions, i))->match;
  return a;
}

// Takes the common shift out of a motion; field, match and contrast stay as they were.
void vsLocalMotionOffset(VSFieldMotion* out, const VSFieldMotion* in, const VSFieldMotion* offset) {
  *out = *in;
  out->x -= offset->x;
  out->y -= offset->y;
}

void vsLocalMotionsTrimmedMean(VSFieldMotion* out, const VSVector* motions) {
  std::memset(out, 0, sizeof *out);
  const int n = vs_vector_size(motions);
  if (n <= 0) return;
  int* xs = vsLocalMotionsX(motions);
  int* ys = vsLocalMotionsY(motions);
  if (xs != nullptr && ys != nullptr) {
    std::qsort(xs, static_cast<size_t>(n), sizeof(int), vsCompareInt);
    std::qsort(ys, static_cast<size_t>(n), sizeof(int), vsCompareInt);
    // Drops about a fifth of the sorted values at each end: n = 10 gives 1030 >> 9 = 2 and leaves
    // 6, while n = 4 drops none. x and y are sorted separately, so the mean need not match one
    // field's motion.
    const int cut = (103 * n) >> 9;
    int sx = 0, sy = 0;
    for (int i = cut; i < n - cut; ++i) {
      sx += xs[i];
      sy += ys[i];
    }
    out->x = sx / (n - 2 * cut);
    out->y = sy / (n - 2 * cut);
  }
  std::free(xs);
  std::free(ys);
}

// Sorts values in place and needs n of at least 1. low and high receive the smallest and largest
// value that were kept.
double vsTrimmedMeanDouble(double* values, int n, double* low, double* high) {
  std::qsort(values, static_cast<size_t>(n), sizeof(double), vsCompareDouble);
  const int cut = (103 * n) >> 9;
  double sum = 0.0;
  for (int i = cut; i < n - cut; ++i) sum += values[i];
  if (low != nullptr) *low = values[cut];
  if (high != nullptr) *high = values[n - cut - 1];
  return sum / (n - 2 * cut);
}

double vsFieldAngle(const VSFieldMotion* motion, int centerX, int centerY) {
  const int dx = motion->f.x - centerX;
  const int dy = motion->f.y - centerY;
  // Close to the centre a shift of one pixel already makes a large angle, so such fields count as
  // unrotated.
  if (std::abs(dx) + std::abs(dy) < 2 * motion->f.size) return 0.0;
  double a = std::atan2(static_cast<double>(dy + motion->y), static_cast<double>(dx + motion->x)) -
             std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  // Undoes the jump of atan2 at pi: going from 3.1 to -3.1 gives -6.2, which becomes about 0.08.
  if (a > kPi) a -= 2 * kPi;
  if (a < -kPi) a += 2 * kPi;
  return a;
}

VSFrameTransform vsMotionsToTransformSimple(VSFrameInfo fi, const char* moduleName, const VSVector* motions) {
  VSFrameTransform t = vsTransformNull();
  const int n = motions != nullptr ? vs_vector_size(motions) : 0;
  if (n == 0) return t;
  long long sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    const VSFieldMotion* m = static_cast<const VSFieldMotion*>(vs_vector_get(motions, i));
    sx += m->f.x;
    sy += m->f.y;
  }
  const int cx = static_cast<int>(sx / n), cy = static_cast<int>(sy / n);
  VSFieldMotion mean;
  vsLocalMotionsTrimmedMean(&mean, motions);
  double a = 0.0;
  // With fewer than six motions, or without memory for the angles, the result is a pure shift.
  if (n >= 6) {
    double* angles = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
    if (angles != nullptr) {
      for (int i = 0; i < n; ++i) {
        VSFieldMotion off;
        vsLocalMotionOffset(&off, static_cast<const VSFieldMotion*>(vs_vector_get(motions, i)), &mean);
        angles[i] = vsFieldAngle(&off, cx, cy);
      }
      double lo = 0.0, hi = 0.0;
      a = -vsTrimmedMeanDouble(angles, n, &lo, &hi);
      // Kept angles more than 1 radian apart do not describe one rotation, so the angle is dropped
      // and the shift kept.
      if (hi - lo > 1.0) {
        std::printf("%s too large variation in angle(%f)\n", moduleName, hi - lo);
        a = 0.0;
      }
      std::free(angles);
    }
  }
  // The angle was measured around the mean field position, so the shift is corrected to turn
  // around the image centre. For xc = 10, yc = 0 and an angle of 0.1, x changes by about -0.05 and
  // y by about 1; at angle 0 both corrections vanish.
  const int xc = cx - fi.width / 2, yc = cy - fi.height / 2;
  t.x = mean.x + (std::cos(a) - 1) * xc - std::sin(a) * yc;
  t.y = mean.y + std::sin(a) * xc + (std::cos(a) - 1) * yc;
  t.alpha = a;
  return t;
}
