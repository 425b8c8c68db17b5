/*
 * Lays a lattice of vertices over the output image and maps each one to a source position for the
 * renderer. Init sizes the arrays and writes the vertex positions; calc passes these through the
 * chosen effect and the homography and clamps the result, leaving the lattice itself untouched so
 * that it can run again for the next frame. The phase counter links successive calls: calc raises
 * it and the ripple effect reads it. An init must succeed before calc.
 */
#include "engines/moviestab/render/moviestab3_renderer_params.h"

#include <initializer_list>

#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Effects. The lattice position (x, y) is in output pixels; cx, cy the image centre.
ErrorCode effect_identity(double* ox, double* oy, int32_t x, int32_t y, const MovieStab3_RendererParams*) {
  *ox = x;
  *oy = y;
  return VNR_OK;
}

// Limits to [0, hi]; a negative or undefined value becomes 0.
double clamp_to_image(double v, double hi) {
  if (!(v >= 0.0)) return 0.0;
  return v > hi ? hi : v;
}

// Inside the circle of radius R the offset from the centre is divided by f, which falls from 2 at
// the centre to 1 at the rim, so the effect meets the unchanged outside without a step. In a
// 1920x1080 image R is 540, and an offset of 270 gives f = 1.6 and a new offset of 168.75.
ErrorCode effect_lens(double* ox, double* oy, int32_t x, int32_t y, const MovieStab3_RendererParams* p) {
  const double cx = p->width * 0.5, cy = p->height * 0.5;
  const double R = (p->width < p->height ? p->width : p->height) / 2;
  const double dx = x - cx, dy = y - cy;
  const double d2 = dx * dx + dy * dy, R2 = R * R;
  const double f = d2 < R2 ? 2.0 * R2 / (d2 + R2) : 1.0;
  *ox = clamp_to_image(dx / f + cx, p->width);
  *oy = clamp_to_image(dy / f + cy, p->height);
  return VNR_OK;
}

ErrorCode effect_ripple(double* ox, double* oy, int32_t x, int32_t y, const MovieStab3_RendererParams* p) {
  const double cx = p->width * 0.5, cy = p->height * 0.5;
  const double dx = x - cx, dy = y - cy;
  // A short side below 2 makes the integer half 0 and so unit 0; rho is then held at 0 instead of
  // dividing by it.
  const double unit = ((p->width < p->height ? p->width : p->height) / 2) / 10.0;
  const double rho = unit > 0.0 ? RawDouble_sqrt(dx * dx + dy * dy) / unit : 0.0;
  // The wave weakens with distance and moves outward as phase grows. For 1920x1080 unit is 54, so
  // 540 pixels from the centre rho is 10 and the shift is at most 540 * 0.4 / 11, about 20 pixels.
  const double g = RawDouble_sin(rho - p->phase * 0.3) * 0.4 / (rho + 1.0);
  *ox = clamp_to_image(cx + dx * (g + 1.0), p->width);
  *oy = clamp_to_image(cy + dy * (g + 1.0), p->height);
  return VNR_OK;
}

ErrorCode effect_tangent(double* ox, double* oy, int32_t x, int32_t y, const MovieStab3_RendererParams* p) {
  const double cx = p->width * 0.5, cy = p->height * 0.5;
  // Dividing by the tangent of the full angle keeps the centre and the borders in place, while
  // points between them move inward: halfway out becomes about 0.34 of the way.
  const double k = RawDouble_tan(1.57 * 0.65);
  *ox = cx > 0.0 ? RawDouble_tan(((x - cx) / cx) * 1.57 * 0.65) * cx / k + cx : x;
  *oy = cy > 0.0 ? RawDouble_tan(((y - cy) / cy) * 1.57 * 0.65) * cy / k + cy : y;
  return VNR_OK;
}

constexpr MovieStab3_RenderEffect kEffects[4] = {effect_identity, effect_lens, effect_ripple, effect_tangent};

double clamp_mapped(double v, int32_t lo, int32_t hi) {
  if (!(v >= lo)) return lo;  // also a value that is not a number
  return v > hi ? double(hi) : v;
}

// A half-open range of vertex indices. Concurrent tasks share params but write separate elements
// of the mapped arrays.
struct CalcTask {
  MovieStab3_RendererParams* params;
  const Mvec8Real* homography;
  int32_t begin, end;
};

int32_t calc_range(void* data) {
  const CalcTask* t = static_cast<const CalcTask*>(data);
  MovieStab3_RendererParams* p = t->params;
  ErrorCode st = VNR_OK;
  for (int32_t k = t->begin; k < t->end; ++k) {
    double ex, ey, mx, my;
    st |= p->effect(&ex, &ey, p->latticeX[k], p->latticeY[k], p);
    st |= Mvec8Real_trans2DReal(t->homography, &mx, &my, ex, ey);
    p->mappedX[k] = clamp_mapped(mx, p->clamp.left, p->clamp.right);
    p->mappedY[k] = clamp_mapped(my, p->clamp.top, p->clamp.bottom);
  }
  return int32_t(st);
}

void free_arrays(MovieStab3_RendererParams* p) {
  void** arrays[4] = {reinterpret_cast<void**>(&p->mappedX), reinterpret_cast<void**>(&p->mappedY),
                      reinterpret_cast<void**>(&p->latticeX), reinterpret_cast<void**>(&p->latticeY)};
  for (void** a : arrays) {
    if (*a != nullptr) Heap2_free(p->heap, *a);
    *a = nullptr;
  }
  p->capacity = 0;
}

// Arrays for n vertices, kept when the present ones are large enough. On failure nothing changes.
ErrorCode reserve(MovieStab3_RendererParams* p, int64_t n) {
  if (p->mappedX != nullptr && p->mappedY != nullptr && p->latticeX != nullptr && p->latticeY != nullptr &&
      n <= p->capacity) {
    return VNR_OK;
  }
  // Each byte count must fit the 32-bit size handed to the heap.
  if (n > INT32_MAX / int64_t(sizeof(double))) return VNR_ERROR_MALLOC;
  const int32_t nd = int32_t(n * sizeof(double)), ni = int32_t(n * sizeof(int32_t));
  // Old and new arrays exist side by side until all four requests succeed, so growing needs heap
  // room for both sets.
  double* mx = static_cast<double*>(Heap2_malloc(p->heap, nd));
  double* my = static_cast<double*>(Heap2_malloc(p->heap, nd));
  int32_t* lx = static_cast<int32_t*>(Heap2_malloc(p->heap, ni));
  int32_t* ly = static_cast<int32_t*>(Heap2_malloc(p->heap, ni));
  if (mx == nullptr || my == nullptr || lx == nullptr || ly == nullptr) {
    for (void* a :
         {static_cast<void*>(mx), static_cast<void*>(my), static_cast<void*>(lx), static_cast<void*>(ly)}) {
      if (a != nullptr) Heap2_free(p->heap, a);
    }
    return VNR_ERROR_MALLOC;
  }
  free_arrays(p);
  p->mappedX = mx;
  p->mappedY = my;
  p->latticeX = lx;
  p->latticeY = ly;
  p->capacity = int32_t(n);
  return VNR_OK;
}

// Builds the lattice: the x positions 0, s, 2s, ... < width then width (only 0 and width when vertical),
// the same for y, or the four corners when divisions is 0.
ErrorCode build(MovieStab3_RendererParams* p, const Rect* clamp, int32_t width, int32_t height,
                int32_t divisions, bool vertical) {
  if (p == nullptr || clamp == nullptr || width < 0 || height < 0 || divisions < 0) return VNR_ERROR_PARAM;
  int64_t s = 0, columns = 2, rows = 2;
  if (divisions > 0) {
    // The step is rounded down to a multiple of 8. For 1920x1080 and 30 divisions, 36 becomes 32,
    // giving 61 columns and 35 rows; the last band is only 24 high, from 1056 to 1080.
    s = ((width < height ? width : height) / divisions) & ~7;
    if (s < 8) s = 8;  // a step of 0 would leave the lattice undefined
    columns = vertical ? 2 : (int64_t(width) + s - 1) / s + 1;
    rows = (int64_t(height) + s - 1) / s + 1;
  }
  const ErrorCode st = reserve(p, columns * rows);
  if (st != VNR_OK) return st;
  p->clamp = *clamp;
  p->width = width;
  p->height = height;
  p->columns = int32_t(columns);
  p->rows = int32_t(rows);
  int32_t k = 0;
  auto put = [&](int64_t x, int64_t y) {
    p->latticeX[k] = int32_t(x);
    p->latticeY[k] = int32_t(y);
    p->mappedX[k] = double(x);
    p->mappedY[k] = double(y);
    ++k;
  };
  auto put_row = [&](int64_t y) {
    if (divisions > 0 && !vertical) {
      // The far edge is left to the put after the loop, so it is written once even when width is a
      // multiple of s, and the vertex count matches the columns reserved.
      for (int64_t x = 0; x < width; x += s) put(x, y);
    } else {
      put(0, y);
    }
    put(width, y);
  };
  if (divisions > 0) {
    for (int64_t y = 0; y < height; y += s) put_row(y);
  } else {
    put_row(0);
  }
  put_row(height);
  return VNR_OK;
}

}  // namespace

ErrorCode construct_MovieStab3_RendererParams(MovieStab3_RendererParams* p, Environment* heap) {
  if (p == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  *p = MovieStab3_RendererParams{};
  // The record was overwritten without freeing, so one that already holds arrays must be
  // destructed first.
  p->heap = heap;
  p->effect = effect_identity;
  return VNR_OK;
}

ErrorCode destruct_MovieStab3_RendererParams(MovieStab3_RendererParams* p) {
  if (p == nullptr) return VNR_ERROR_PARAM;
  free_arrays(p);
  return VNR_OK;
}

ErrorCode MovieStab3_RendererParams_init(MovieStab3_RendererParams* p, const Rect* clamp, int32_t width,
                                         int32_t height, int32_t divisions) {
  const ErrorCode st = build(p, clamp, width, height, divisions, false);
  if (st == VNR_OK) p->phase = 0;
  return st;
}

ErrorCode MovieStab3_RendererParams_initVertical(MovieStab3_RendererParams* p, const Rect* clamp,
                                                 int32_t width, int32_t height, int32_t divisions) {
  // The phase is kept here, so a ripple carries on from its last position.
  return build(p, clamp, width, height, divisions, true);
}

ErrorCode MovieStab3_RendererParams_setEffect(MovieStab3_RendererParams* p, int32_t effect) {
  if (p == nullptr || effect < 0 || effect > 3) return VNR_ERROR_PARAM;
  p->effect = kEffects[effect];
  return VNR_OK;
}

ErrorCode MovieStab3_RendererParams_calc(MovieStab3_RendererParams* p, const Mvec8Real* homography) {
  if (p == nullptr || homography == nullptr) return VNR_ERROR_PARAM;
  if (p->mappedX == nullptr || p->latticeX == nullptr || p->effect == nullptr) return VNR_ERROR_STATE;
  const int32_t n = p->columns * p->rows;
  ErrorCode st;
  if (p->executor != nullptr) {
    CalcTask t{p, homography, 0, n / 2};
    st = ParallelExecutor_fork(p->executor, calc_range, &t, sizeof t);
    t.begin = n / 2;
    t.end = n;
    st |= ParallelExecutor_fork(p->executor, calc_range, &t, sizeof t);
    st |= ParallelExecutor_join(p->executor);
  } else {
    CalcTask t{p, homography, 0, n};
    st = ErrorCode(calc_range(&t));
  }
  // Raised only after the join, because the ripple effect reads it inside the tasks.
  ++p->phase;
  return st;
}

}  // namespace vnr::VNR_INSTANCE
