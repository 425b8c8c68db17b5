// Ghost and texture measures of the motion detector: feature spread and weight sums, the texture's
// strongest directional bias, and the luma difference left after aligning the current frame.
#include "motion/mvec_detect.h"

#if VNR_HAS_MVEC_DETECT && VNR_HAS_MVEC_MEASURES

#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Scores a motion detector whose image pyramids and motion estimate are already in place, without
// changing it. The texture score reads the base frame alone, while the two difference scores send
// base positions through the current affine estimate with map_q15 and compare the pixels found
// there in the current frame. Functions that return a bare number answer unusable input with a
// fixed value, 65535 for the feature sums and 0 for the others. The ghost measure instead returns
// an error code and builds a temporary half-size image.
bool has_pyramids(const MvecDetect* md) {
  return md != nullptr && md->basePyramid != nullptr && md->curPyramid != nullptr && md->levelNum >= 1;
}

// The two level-0 images with pixels, of one format and size.
bool level0_matches(const MvecDetect* md) {
  const Image& b = md->basePyramid[0];
  const Image& c = md->curPyramid[0];
  return b.width >= 1 && b.height >= 1 && b.width == c.width && b.height == c.height &&
         b.format == IMAGE_FORMAT_UINT8 && c.format == IMAGE_FORMAT_UINT8 && b.dat0 != nullptr &&
         c.dat0 != nullptr;
}

// The running estimate as an affine model; null for the rolling-shutter kind.
const Mvec6F32* affine_estimate(const MvecDetect* md) {
  // The cast is unchecked, so modelType has to agree with the record curModel points to; callers
  // treat the null as a model they cannot map with.
  return md->modelType == 7 ? nullptr : static_cast<const Mvec6F32*>(md->curModel);
}

int32_t map_q15(const Mvec6F32* m, int32_t p, int32_t q, bool second, int32_t offset) {
  // The coefficients are Q15 and the products are summed in 64 bits before the shift. With a =
  // 32768, b = 0, tx = 16384 and p = 10, v is 344064, and an offset of 16384 gives 11.
  const int64_t v =
      second ? int64_t(m->c) * p + int64_t(m->d) * q + m->ty : int64_t(m->a) * p + int64_t(m->b) * q + m->tx;
  const int64_t r = (v + offset) >> 15;
  // Saturating keeps a far-off position outside the frame; plain narrowing could wrap it back to a
  // valid coordinate.
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int32_t(r);
}

const uint8_t* pixel(const Image& im, int32_t x, int32_t y) {
  return im.dat0 + int64_t(y) * image_pitch(&im, 0) + x;
}

}  // namespace

int32_t MvecDetect_calcFeatSum(const MvecDetect* md) {
  if (!has_pyramids(md) || !level0_matches(md)) return 65535;
  return md->featSpread;
}

uint32_t MvecDetect_calcFeatRelSum(const MvecDetect* md) {
  if (md == nullptr || md->curPyramid == nullptr || md->baseFeats == nullptr) return 65535;
  const FeatPntList& f = md->baseFeats[0];
  uint32_t sum = 0;
  // The sum is unsigned, so a very large total wraps modulo 2^32.
  for (int32_t i = 0; i < f.count; ++i) sum += uint32_t(f.points[i].weight);
  return sum;
}

int32_t MvecDetect_calcHighFreq(const MvecDetect* md) {
  // A measure, not a status: without a base frame there is no texture to measure.
  if (md == nullptr || md->basePyramid == nullptr || md->levelNum < 1) return 0;
  const Image& B = md->basePyramid[0];
  if (B.format != IMAGE_FORMAT_UINT8 || B.dat0 == nullptr) return 0;
  const int32_t W = B.width, H = B.height;
  if (W < 3 || H < 3) return 0;
  const int64_t cells = (int64_t(H - 1) * (W - 1)) >> 7;
  // The spacing aims at roughly 128 samples whatever the frame size: 320x240 gives 76241 >> 7 =
  // 595 and a step of 24, hence 14 by 10 samples.
  int32_t step = isqrt(cells > INT32_MAX ? INT32_MAX : int32_t(cells));
  // Small frames give a step of 0, with which the loops below would not advance.
  if (step == 0) step = 1;
  const int32_t pitch = image_pitch(&B, 0);
  int64_t sums[4] = {0, 0, 0, 0};
  for (int32_t y = 1; y < H - 1; y += step) {
    for (int32_t x = 1; x < W - 1; x += step) {
      const uint8_t* r0 = pixel(B, x - 1, y - 1);
      const uint8_t* r1 = r0 + pitch;
      const uint8_t* r2 = r1 + pitch;
      const int32_t p[3][3] = {{r0[0], r0[1], r0[2]}, {r1[0], r1[1], r1[2]}, {r2[0], r2[1], r2[2]}};
      int32_t all = 0;
      for (const auto& row : p) all += row[0] + row[1] + row[2];
      const int32_t mid_row = p[1][0] + p[1][1] + p[1][2];
      const int32_t mid_col = p[0][1] + p[1][1] + p[2][1];
      const int32_t diag = p[0][0] + p[1][1] + p[2][2];
      const int32_t anti = p[0][2] + p[1][1] + p[2][0];
      // Each response is the six pixels off a line minus twice the three on it, so a flat patch
      // gives 0. A horizontal line of 10 on black gives -60 for the row and 0 for the other three
      // directions.
      const int32_t resp[4] = {(all - mid_row) - 2 * mid_row, (all - mid_col) - 2 * mid_col,
                               (all - diag) - 2 * diag, (all - anti) - 2 * anti};
      // Adding 1 to each magnitude keeps the four sums positive even on a flat image.
      for (int k = 0; k < 4; ++k) sums[k] += (resp[k] < 0 ? -resp[k] : resp[k]) + 1;
    }
  }
  int64_t mx = sums[0], mn = sums[0];
  for (int64_t s : sums) mx = s > mx ? s : mx, mn = s < mn ? s : mn;
  // The ratio of strongest to weakest direction is in units of 1/256, so texture without a
  // preferred direction scores about 256. The line patch above, taken as the only sample, gives 61
  // * 256 / 2 = 7808.
  const int64_t r = (mx * 256) / (mn + 1);
  return r > INT32_MAX ? INT32_MAX : int32_t(r);
}

int32_t MvecDetect_calcDiff(const MvecDetect* md, const int32_t* rect) {
  if (!has_pyramids(md) || rect == nullptr || md->curModel == nullptr) return 0;
  const Mvec6F32* m = affine_estimate(md);
  if (m == nullptr) return 0;
  const Image& B = md->basePyramid[0];
  const Image& C = md->curPyramid[0];
  if (B.dat0 == nullptr || C.dat0 == nullptr) return 0;
  const int32_t W = B.width, H = B.height;
  const int32_t pb = image_pitch(&B, 0), pc = image_pitch(&C, 0);
  int32_t best = 0;
  // The 64-bit counters cannot overflow when 4 is added near the top of the int32 range.
  for (int64_t y = rect[1]; y < rect[3]; y += 4) {
    for (int64_t x = rect[0]; x < rect[2]; x += 4) {
      const int32_t X = map_q15(m, int32_t(x), int32_t(y), false, 16384);
      const int32_t Y = map_q15(m, int32_t(x), int32_t(y), true, 16384);
      // Both 4x4 blocks, which start two pixels up and left of their points, must lie inside their
      // images; widening X and Y first keeps the subtraction from overflowing at INT32_MIN.
      if (x - 2 < 0 || x - 2 >= W - 4 || y - 2 < 0 || y - 2 >= H - 4 || int64_t(X) - 2 < 0 ||
          int64_t(X) - 2 >= C.width - 4 || int64_t(Y) - 2 < 0 || int64_t(Y) - 2 >= C.height - 4) {
        continue;  // the point's value is 0
      }
      const uint8_t* b = pixel(B, int32_t(x) - 2, int32_t(y) - 2);
      const uint8_t* c = pixel(C, X - 2, Y - 2);
      int32_t value = 0;
      for (int cy = 0; cy < 4; cy += 2) {
        for (int cx = 0; cx < 4; cx += 2) {
          // Comparing sums of 2x2 pixels, not single pixels, lets opposite differences within a
          // group cancel, which damps noise.
          const int32_t sb =
              b[cy * pb + cx] + b[cy * pb + cx + 1] + b[(cy + 1) * pb + cx] + b[(cy + 1) * pb + cx + 1];
          const int32_t sc =
              c[cy * pc + cx] + c[cy * pc + cx + 1] + c[(cy + 1) * pc + cx] + c[(cy + 1) * pc + cx + 1];
          value += sb > sc ? sb - sc : sc - sb;
        }
      }
      // Dividing by the 16 pixels returns to luma levels: a uniform difference of 10 gives four
      // group differences of 40, and 160 >> 4 = 10.
      value >>= 4;
      if (value > best) best = value;
    }
  }
  // A strengthScale of 32768 leaves the largest block difference unchanged, since 32768 >> 7 is
  // 256.
  const int64_t r = (int64_t(best) * (md->strengthScale >> 7)) >> 8;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int32_t(r);
}

ErrorCode MvecDetect_calcYDiff(const MvecDetect* md, int32_t* out) {
  if (out == nullptr) return VNR_ERROR_PARAM;
  // Clearing the results first means that every later error return leaves zeros in out.
  out[0] = out[1] = out[2] = 0;
  if (!has_pyramids(md) || !level0_matches(md)) return VNR_ERROR_STATE;
  const Image& B = md->basePyramid[0];
  const Image& C = md->curPyramid[0];
  const int32_t W = B.width, H = B.height;
  // The ghost map has half the working size; a frame one pixel wide or high has none to average.
  if ((W >> 1) < 1 || (H >> 1) < 1) return VNR_ERROR_STATE;
  const Mvec6F32* m = affine_estimate(md);
  if (m == nullptr) return VNR_ERROR_UNSUPPORTED;

  Image G;
  construct_Image(&G, md->env);
  const ErrorCode st = Image_init(&G, W >> 1, H >> 1, nullptr, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK) return st;
  if (G.dat0 == nullptr) return VNR_ERROR_MALLOC;
  const int32_t pg = image_pitch(&G, 0), pc = image_pitch(&C, 0), pb = image_pitch(&B, 0);
  int64_t total = 0;
  // Stopping before H - 1 yields exactly H >> 1 rows, also for odd H, so the writes stay within
  // the map; columns work the same way.
  for (int32_t y = 0; y < H - 1; y += 2) {
    uint8_t* g = G.dat0 + int64_t(y / 2) * pg;
    for (int32_t x = 0; x < W - 1; x += 2) {
      const int32_t X = map_q15(m, x, y, false, 16386);
      const int32_t Y = map_q15(m, x, y, true, 16386);
      int32_t v = 0;
      // W and H bound the current frame too, because level0_matches required equal sizes. A point
      // mapped outside stores 0 yet still counts in the average.
      if (X >= 0 && X < W - 1 && Y >= 0 && Y < H - 1) {
        const uint8_t* b = pixel(B, x, y);
        const uint8_t* c = pixel(C, X, Y);
        auto ad = [](int32_t p, int32_t q) { return p > q ? p - q : q - p; };
        // The shift by 3 stores half the mean difference of the four pixels, at most 1020 >> 3 =
        // 127, which fits a byte.
        v = (ad(b[0], c[0]) + ad(b[1], c[1]) + ad(b[pb], c[pc]) + ad(b[pb + 1], c[pc + 1])) >> 3;
      }
      g[x / 2] = uint8_t(v);
      total += v;
    }
  }
  const int32_t gw = G.width, gh = G.height;
  // The mean is in units of 1/256, with a truncation at each division: a 160x120 map filled with 5
  // totals 96000, then 600, then 1280, which is 5 * 256.
  out[0] = int32_t(((total / gw) * 256) / gh);
  int32_t cellMax = -1;
  // Only complete 6x6 cells are visited, so leftover rows and columns are ignored and a map under
  // 6 in either direction has no cell and reports 0.
  for (int32_t j = 0; 6 * j < gh - 5; ++j) {
    for (int32_t i = 0; 6 * i < gw - 5; ++i) {
      int32_t s = 0;
      for (int32_t r = 0; r < 6; ++r) {
        const uint8_t* g = G.dat0 + int64_t(6 * j + r) * pg + 6 * i;
        for (int32_t k = 0; k < 6; ++k) s += g[k];
      }
      if (s > cellMax) cellMax = s;
    }
  }
  out[1] = cellMax < 0 ? 0 : (cellMax * 256) / 36;
  out[2] = 0;
  Image_init(&G, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MVEC_DETECT && VNR_HAS_MVEC_MEASURES
