// Block selection: corner responses on a sparse grid, the strongest grid point of each cell, the
// strongest points overall.
#include "motion/softgyro/softgyro_feat_pnt_list.h"

#if VNR_HAS_MILSM

#include "image/image_simple.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

namespace {

// The grid rows and columns with a response, as the serial response image lays them out, so that the
// parallel path fills exactly the same elements.
struct Grid {
  int32_t i0, i1, j0, j1;  // element ranges, ends exclusive
};

// Integer division rounds towards zero, but the grid needs rounding down: -4 / 3 is -1 and becomes
// -2. The divisor must be positive.
int32_t floor_div(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The start is half the window divided by the step, rounded up: win = 8 and step = 3 give 2. The
// loops then trim the ranges to the pixels response_worker reads, from 2 before to 3 after a grid
// point, so its inner loops need no bounds checks.
Grid response_grid(int32_t w, int32_t h, int32_t step, int32_t win) {
  const int32_t b = win >> 1;
  Grid g{-floor_div(-b, step), floor_div(w - b, step), -floor_div(-b, step), floor_div(h - b, step)};
  while (int64_t(g.i0) * step < 2) ++g.i0;
  while (int64_t(g.j0) * step < 2) ++g.j0;
  while (g.i1 > g.i0 && int64_t(g.i1 - 1) * step + 3 > w - 1) --g.i1;
  while (g.j1 > g.j0 && int64_t(g.j1 - 1) * step + 3 > h - 1) --g.j1;
  return g;
}

struct ResponseTask {
  Image* response;
  const Image* image;
  int32_t step;
  int32_t win;
  int32_t kind;  // always 4, not read
  int32_t part;
  int32_t parts;
};

// Computes one band of grid rows. Ten rows in four parts split at 0, 2, 5, 7 and 10, so the bands
// neither overlap nor leave gaps and the tasks can write one image without locking.
int32_t response_worker(void* data) {
  const auto* t = static_cast<const ResponseTask*>(data);
  const Image* src = t->image;
  const Grid g = response_grid(src->width, src->height, t->step, t->win);
  if (g.i0 >= g.i1 || g.j0 >= g.j1) return 0;
  const int32_t rows = g.j1 - g.j0;
  const int32_t ja = g.j0 + int32_t(int64_t(rows) * t->part / t->parts);
  const int32_t jb = g.j0 + int32_t(int64_t(rows) * (t->part + 1) / t->parts);
  const int32_t pitch = image_pitch(src, 0), rp = image_pitch(t->response, 0);
  for (int32_t j = ja; j < jb; ++j) {
    auto* out = reinterpret_cast<int32_t*>(t->response->dat0 + int64_t(j) * rp);
    const int32_t ys = j * t->step;
    for (int32_t i = g.i0; i < g.i1; ++i) {
      const int32_t xs = i * t->step;
      int32_t sxx = 0, syy = 0, sxy = 0;
      // Sums gradient products over 4 x 4 pixels. A difference is at most 255, so a sum stays
      // within 16 * 65025 = 1040400 and fits easily.
      for (int32_t r = ys - 1; r <= ys + 2; ++r) {
        const uint8_t* row = src->dat0 + int64_t(r) * pitch;
        for (int32_t c = xs - 1; c <= xs + 2; ++c) {
          const int32_t gx = int32_t(row[c + 1]) - int32_t(row[c - 1]);
          const int32_t gy = int32_t(row[c + pitch]) - int32_t(row[c - pitch]);
          sxx += gx * gx;
          syy += gy * gy;
          sxy += gx * gy;
        }
      }
      out[i] = detail::corner_response(sxx, syy, sxy);
    }
  }
  return 0;
}

}  // namespace

namespace detail {

// The cell is a square with the area that one wanted point gets: 640 x 360 with n = 100 gives 2304
// pixels, a side of 48, and a step of 12 limited to 8. A count of zero or less ends at the
// smallest cell, 4 with step 2.
void softgyro_cell_and_step(int32_t w, int32_t h, int32_t n, int32_t* cell, int32_t* step) {
  const int64_t per = n > 0 ? (int64_t(w) * h) / n : 0;
  const int32_t q = isqrt(int32_t(per > INT32_MAX ? INT32_MAX : per));
  if (q < 4) {
    *cell = 4;
    *step = 2;
  } else {
    *cell = q;
    *step = q <= 8 ? 2 : ((q >> 2) < 8 ? (q >> 2) : 8);
  }
}

int32_t softgyro_cell_count(int32_t w, int32_t h, int32_t n) {
  if (w <= 0 || h <= 0) return 0;
  int32_t cell = 4, step = 2;
  softgyro_cell_and_step(w, h, n, &cell, &step);
  // Cut cells at the right and lower edge count too, as in the scan of SoftGyroFeatPntList_calc:
  // 640 x 360 with cell 48 gives 14 * 8 = 112.
  const int64_t c = int64_t((w + cell - 1) / cell) * ((h + cell - 1) / cell);
  return c > INT32_MAX ? INT32_MAX : int32_t(c);
}

}  // namespace detail

ErrorCode SoftGyroFeatPntList_calc(FeatPntList* points, const Image* image, int32_t n, int32_t win,
                                   int32_t subdivide, int32_t scale, int32_t kind,
                                   ParallelExecutor* executor) {
  if (points == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  FeatPntList_init(points);
  // No points wanted, or an image below 24 pixels on a side, is a success with an empty list.
  if (n == 0) return VNR_OK;
  const int32_t w = image->width, h = image->height;
  if (w < 24 || h < 24) return VNR_OK;
  int32_t cell = 4, step = 2;
  detail::softgyro_cell_and_step(w, h, n, &cell, &step);

  Image response;
  construct_Image(&response, points->env);
  // Each return from here on has to call this first, or the response memory stays held.
  const auto release = [&]() { Image_init(&response, 0, 0, nullptr, IMAGE_FORMAT_NONE); };
  // response_worker knows one response only, so other kinds take the serial path even with an
  // executor.
  if (executor != nullptr && kind == 4) {
    if (image->format == IMAGE_FORMAT_UINT8 && win >= 2 && image->dat0 != nullptr) {
      // One element per multiple of the step inside the image: w = 640 and step 8 give 80 columns.
      const ErrorCode st =
          Image_init(&response, (w - 1) / step + 1, (h - 1) / step + 1, nullptr, IMAGE_FORMAT_INT32);
      if (st != VNR_OK || response.dat0 == nullptr) {
        release();
        return VNR_ERROR_MALLOC;
      }
      // The workers skip the margins of the grid, so these elements must already be 0 when the
      // cells are scanned.
      ImageInt32_clear(&response, 0);
      ResponseTask t{&response, image, step, win, 4, 0, 4};
      for (t.part = 0; t.part < 4; ++t.part)
        // A part the executor does not take is computed here, so no response is left at 0.
        fork_or_run_on_caller(executor, response_worker, &t, int32_t(sizeof(t)));
      // The scan below reads the responses, and the tasks point to the local image, so all must
      // have finished here.
      ParallelExecutor_join(executor);
    }
  } else {
    const ErrorCode st = calcFeatImage(&response, image, step, win, kind);
    if (st != VNR_OK) {
      release();
      return st;
    }
  }
  if (response.dat0 == nullptr) {
    release();
    return VNR_OK;
  }

  for (int32_t y0 = 0; y0 < h; y0 += cell) {
    const int32_t y1 = y0 + cell < h ? y0 + cell : h;
    for (int32_t x0 = 0; x0 < w; x0 += cell) {
      const int32_t x1 = x0 + cell < w ? x0 + cell : w;
      const int32_t rect[4] = {x0, y0, x1, y1};
      FeatPntList_addFeatPnt(points, rect, &response, step, subdivide, scale);
    }
  }
  ErrorCode status = FeatPntList_strip(points, n);
  if (status == VNR_OK && subdivide != 0 && points->count < n) {
    for (;;) {
      const int32_t k = points->count;
      // k is fixed before the pass, so points added by a split are not split again until the next
      // one. The loop ends once n are held or a pass leaves the count unchanged.
      for (int32_t i = 0; i < k && points->count < n; ++i) FeatPntList_div(points, i, &response, step, scale);
      status = FeatPntList_strip(points, n);
      if (status != VNR_OK) break;
      if (points->count == k || points->count >= n) break;
    }
  }
  release();
  return status;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
