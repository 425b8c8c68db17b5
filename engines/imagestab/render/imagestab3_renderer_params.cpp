// The renderer's vertex grid: the strip and square layouts, the render effects and the source positions.
#include "engines/imagestab/render/imagestab3_renderer_params.h"

#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Frees the four arrays.
void release_arrays(ImageStab3_RendererParams* p) {
  env_release(p->env, p->srcX);
  env_release(p->env, p->srcY);
  env_release(p->env, p->dstX);
  env_release(p->env, p->dstY);
  p->srcX = p->srcY = nullptr;
  p->dstX = p->dstY = nullptr;
  // A capacity of 0 makes put_vertex write nothing and vertex_count return 0, so nothing reaches
  // the null arrays through them.
  p->capacity = 0;
}

template <class T>
T* take_zeroed(Environment* env, int64_t n) {
  // env_alloc takes a 32-bit byte count, so the size is checked in 64 bits first. For doubles the
  // largest n is 268435455.
  if (n <= 0 || n * int64_t(sizeof(T)) > INT32_MAX) return nullptr;
  T* q = static_cast<T*>(env_alloc(env, int32_t(n * int64_t(sizeof(T)))));
  // The strip layout writes fewer vertices than it reserves, yet calc visits the reserved ones
  // too, so fresh arrays must hold defined values. Arrays that are reused keep their old contents.
  if (q != nullptr)
    for (int64_t i = 0; i < n; ++i) q[i] = T(0);
  return q;
}

// Arrays for at least n vertices: kept when they hold enough, else replaced by larger ones. Arrays
// already obtained stay with the object when one of them cannot be had.
ErrorCode ensure_arrays(ImageStab3_RendererParams* p, int64_t n) {
  if (p->srcX != nullptr && p->srcY != nullptr && p->dstX != nullptr && p->dstY != nullptr &&
      p->capacity >= n)
    return VNR_OK;
  // After a failed attempt the capacity is 0, so this also drops a partial set before the four
  // arrays are requested again at one common size.
  if (p->capacity < n) release_arrays(p);
  if (p->srcX == nullptr) p->srcX = take_zeroed<double>(p->env, n);
  if (p->srcY == nullptr) p->srcY = take_zeroed<double>(p->env, n);
  if (p->dstX == nullptr) p->dstX = take_zeroed<int32_t>(p->env, n);
  if (p->dstY == nullptr) p->dstY = take_zeroed<int32_t>(p->env, n);
  if (p->srcX == nullptr || p->srcY == nullptr || p->dstX == nullptr || p->dstY == nullptr) {
    p->capacity = 0;
    return VNR_ERROR_MALLOC;
  }
  // Reached only for new arrays. A smaller grid returns early above and keeps the larger capacity,
  // so capacity can exceed the vertices of the current grid.
  p->capacity = int32_t(n);
  return VNR_OK;
}

// Appends an identity vertex, whose source equals its destination. Callers must append in
// row-major order, and vertices beyond the capacity are dropped silently.
void put_vertex(ImageStab3_RendererParams* p, int32_t& i, int32_t x, int32_t y) {
  if (i >= p->capacity) return;
  p->dstX[i] = x;
  p->dstY[i] = y;
  p->srcX[i] = x;
  p->srcY[i] = y;
  ++i;
}

// Only an unset size is filled in, so a positive size from an earlier initialisation survives a
// later one with another rectangle. A rectangle of 16, 8, 1936, 1088 gives 1920 x 1080.
void set_out_size(ImageStab3_RendererParams* p, const int32_t* rect) {
  if (p->outWidth < 1 || p->outHeight < 1) {
    p->outWidth = int32_t(int64_t(rect[2]) - rect[0]);
    p->outHeight = int32_t(int64_t(rect[3]) - rect[1]);
  }
}

// A grid step: (extent / divisor) with the low three bits cleared, at least 8 (a smaller extent would
// give a step of 0 to divide by).
int32_t grid_step(int32_t extent, int32_t divisor) {
  // An extent of 1080 with divisor 10 gives 108 and then 104; an extent of 60 gives 6, then 0, and
  // is raised to 8.
  const int32_t s = (extent / divisor) & ~7;
  return s < 8 ? 8 : s;
}

double clamp_to(double v, double hi) {
  if (!(v >= 0.0)) return 0.0;  // below 0 or NaN
  return v > hi ? hi : v;
}

// One share of calc's work: the vertices from first up to but not including end.
struct CalcTask {
  ImageStab3_RendererParams* p;
  const Mvec8Real* motion;
  int32_t first;
  int32_t end;
};

// The count follows the grid shape, not the cells laid out, and the capacity bounds it when an
// allocation has failed.
int32_t vertex_count(const ImageStab3_RendererParams* p) {
  const int64_t n = (int64_t(p->gridCols) + 1) * (int64_t(p->gridRows) + 1);
  return int32_t(n < p->capacity ? n : p->capacity);
}

}  // namespace

ErrorCode ImageStab3_RendererParams_effectNone(double* outX, double* outY, int32_t x, int32_t y,
                                               const ImageStab3_RendererParams*) {
  *outX = x;
  *outY = y;
  return VNR_OK;
}

ErrorCode ImageStab3_RendererParams_effectLens(double* outX, double* outY, int32_t x, int32_t y,
                                               const ImageStab3_RendererParams* p) {
  // Divides the offset from the centre by f, which falls from 2 at the centre to 1 at radius rc,
  // so the middle is magnified and joins the untouched outside without a step. In a 640 x 480
  // frame rc is 240; an offset of 120 across gives f = 115200 / 72000 = 1.6 and an offset of 75,
  // so x = 440 reads from 395.
  const double cx = p->gridWidth * 0.5, cy = p->gridHeight * 0.5;
  const double dx = x - cx, dy = y - cy;
  const double rc = double((p->gridWidth < p->gridHeight ? p->gridWidth : p->gridHeight) / 2);
  const double q = dx * dx + dy * dy, r2 = rc * rc;
  // In a frame too small for a radius r2 is 0, the test fails and f stays 1, which avoids dividing
  // 0 by 0.
  const double f = q < r2 ? 2.0 * r2 / (q + r2) : 1.0;
  *outX = clamp_to(cx + dx / f, p->gridWidth);
  *outY = clamp_to(cy + dy / f, p->gridHeight);
  return VNR_OK;
}

ErrorCode ImageStab3_RendererParams_effectSine(double* outX, double* outY, int32_t x, int32_t y,
                                               const ImageStab3_RendererParams* p) {
  const double cx = p->gridWidth * 0.5, cy = p->gridHeight * 0.5;
  const double dx = x - cx, dy = y - cy;
  const int32_t rc = (p->gridWidth < p->gridHeight ? p->gridWidth : p->gridHeight) / 2;
  double f = 1.0;
  if (rc != 0) {
    // The distance is scaled so that rc corresponds to 10 radians. The ripple changes the offset
    // by up to 40 percent near the centre and by less further out, as rho + 1 grows.
    const double rho = RawDouble_sqrt(dx * dx + dy * dy) / (rc / 10.0);
    // Each calc call raises calcCount and shifts the phase by 0.3, so the rings travel outwards
    // from one call to the next.
    f = RawDouble_sin(rho - 0.3 * p->calcCount) * 0.4 / (rho + 1.0) + 1.0;
  }
  *outX = clamp_to(cx + dx * f, p->gridWidth);
  *outY = clamp_to(cy + dy * f, p->gridHeight);
  return VNR_OK;
}

ErrorCode ImageStab3_RendererParams_effectTan(double* outX, double* outY, int32_t x, int32_t y,
                                              const ImageStab3_RendererParams* p) {
  const double cx = p->gridWidth * 0.5, cy = p->gridHeight * 0.5;
  // k = 1.0205 stays below a quarter turn, so the tangent is finite across the frame. Dividing by
  // t maps the borders and the centre onto themselves, while points between are drawn from nearer
  // the centre: in a width of 640, x = 480 reads from about 430. There is no clamp here; calc
  // applies its own.
  const double k = 1.57 * 0.65, t = RawDouble_tan(k);
  // A zero-sized frame has no centre to magnify about: the position stays.
  *outX = cx != 0.0 ? RawDouble_tan((x - cx) / cx * k) * cx / t + cx : double(x);
  *outY = cy != 0.0 ? RawDouble_tan((y - cy) / cy * k) * cy / t + cy : double(y);
  return VNR_OK;
}

ErrorCode construct_ImageStab3_RendererParams(ImageStab3_RendererParams* p, Environment* env) {
  if (p == nullptr || env == nullptr) return VNR_ERROR_PARAM;
  *p = ImageStab3_RendererParams{};
  p->env = env;
  // calc calls the effect without a null test, so the pointer has to be valid from the start.
  p->effect = ImageStab3_RendererParams_effectNone;
  return VNR_OK;
}

ErrorCode destruct_ImageStab3_RendererParams(ImageStab3_RendererParams* p) {
  if (p == nullptr) return VNR_ERROR_PARAM;
  release_arrays(p);
  // With no cells left, a later render returns before it touches the released arrays.
  p->cellCols = p->cellRows = 0;
  return VNR_OK;
}

ErrorCode ImageStab3_RendererParams_initVertical(ImageStab3_RendererParams* p, const int32_t* rect,
                                                 int32_t width, int32_t height, int32_t divisor) {
  if (p == nullptr || rect == nullptr || width < 0 || height < 0) return VNR_ERROR_PARAM;
  p->gridWidth = width;
  p->gridHeight = height;
  int32_t step = 0;
  if (divisor != 0) {
    step = grid_step(height, divisor < 0 ? -divisor : divisor);
    p->gridCols = 2;
    // A height of 1080 with divisor 10 gives a step of 104 and 11 + 1 = 12 rows, so room is
    // reserved for 3 x 13 = 39 vertices, while the loop below writes 2 x 12 = 24.
    p->gridRows = int32_t((int64_t(height) + step - 1) / step) + 1;
  } else {
    p->gridCols = p->gridRows = 1;
  }
  for (int i = 0; i < 4; ++i) p->clipRect[i] = rect[i];
  // Cleared before the allocation, so that a failure cannot leave the renderer walking old cells
  // over arrays that are gone. With a divisor they stay 0, because two vertices per edge do not
  // match the three per row of gridCols = 2.
  p->cellCols = p->cellRows = 0;
  const ErrorCode st = ensure_arrays(p, (int64_t(p->gridCols) + 1) * (int64_t(p->gridRows) + 1));
  if (st != VNR_OK) return st;
  int32_t i = 0;
  if (divisor != 0) {
    // Two vertices per strip edge; the alignment steps rewrite every vertex before a render.
    for (int32_t y = 0; y < height; y += step) {
      put_vertex(p, i, 0, y);
      put_vertex(p, i, width, y);
    }
    // The bottom edge is added apart from the loop because the height need not be a multiple of
    // the step: with 1080 and 104 the last strip runs from 1040 to 1080.
    put_vertex(p, i, 0, height);
    put_vertex(p, i, width, height);
  } else {
    put_vertex(p, i, 0, 0);
    put_vertex(p, i, width, 0);
    put_vertex(p, i, 0, height);
    put_vertex(p, i, width, height);
    p->cellCols = p->cellRows = 1;
  }
  set_out_size(p, rect);
  return VNR_OK;
}

ErrorCode ImageStab3_RendererParams_init(ImageStab3_RendererParams* p, const int32_t* rect, int32_t width,
                                         int32_t height, int32_t divisor) {
  if (p == nullptr || rect == nullptr || width < 0 || height < 0) return VNR_ERROR_PARAM;
  p->gridWidth = width;
  p->gridHeight = height;
  int32_t step = 0;
  if (divisor != 0) {
    // The shorter side sets the step for both directions, which keeps the cells square except at
    // the right and bottom borders. A 1920 x 1080 frame with divisor 10 gets a step of 104, 19
    // columns and 11 rows; the last column is 48 pixels wide.
    step = grid_step(width < height ? width : height, divisor < 0 ? -divisor : divisor);
    p->gridCols = int32_t((int64_t(width) + step - 1) / step);
    p->gridRows = int32_t((int64_t(height) + step - 1) / step);
  } else {
    p->gridCols = p->gridRows = 1;
  }
  for (int i = 0; i < 4; ++i) p->clipRect[i] = rect[i];
  p->cellCols = p->cellRows = 0;
  const ErrorCode st = ensure_arrays(p, (int64_t(p->gridCols) + 1) * (int64_t(p->gridRows) + 1));
  if (st != VNR_OK) return st;
  int32_t i = 0;
  if (divisor != 0) {
    // The loop yields gridCols vertices and the closing one at the right border makes gridCols +
    // 1, the row length by which renderRows finds its corners.
    auto row = [&](int32_t y) {
      for (int32_t x = 0; x < width; x += step) put_vertex(p, i, x, y);
      put_vertex(p, i, width, y);
    };
    for (int32_t y = 0; y < height; y += step) row(y);
    row(height);
  } else {
    put_vertex(p, i, 0, 0);
    put_vertex(p, i, width, 0);
    put_vertex(p, i, 0, height);
    put_vertex(p, i, width, height);
  }
  // Published only once every vertex is written, so the renderer does not see a half-built grid
  // after an early return.
  p->cellCols = p->gridCols;
  p->cellRows = p->gridRows;
  set_out_size(p, rect);
  // Restarts the sine ripple at phase 0.
  p->calcCount = 0;
  return VNR_OK;
}

ErrorCode ImageStab3_RendererParams_setEffect(ImageStab3_RendererParams* p, int32_t n) {
  static const ImageStab3_RenderEffect kEffects[4] = {
      ImageStab3_RendererParams_effectNone, ImageStab3_RendererParams_effectLens,
      ImageStab3_RendererParams_effectSine, ImageStab3_RendererParams_effectTan};
  // The choice takes effect at the next calc; source positions already computed stay as they are.
  if (p == nullptr || n < 0 || n > 3) return VNR_ERROR_PARAM;
  p->effect = kEffects[n];
  return VNR_OK;
}

int32_t ImageStab3_RendererParams_calcCallback(void* task) {
  const CalcTask* t = static_cast<const CalcTask*>(task);
  ImageStab3_RendererParams* p = t->p;
  const double left = p->clipRect[0], top = p->clipRect[1], right = p->clipRect[2], bottom = p->clipRect[3];
  ErrorCode st = VNR_OK;
  for (int32_t i = t->first; i < t->end; ++i) {
    double ex = 0, ey = 0, sx = 0, sy = 0;
    // The mapping runs backwards: a destination pixel goes through the effect, then the motion,
    // and ends at the place in the source frame to read from.
    st |= p->effect(&ex, &ey, p->dstX[i], p->dstY[i], p);
    st |= Mvec8Real_trans2DReal(t->motion, &sx, &sy, ex, ey);
    // The comparisons are arranged so that a NaN fails the first one and becomes the left or top
    // bound. The right and bottom bounds are themselves allowed values.
    sx = sx > left ? sx : left;
    sx = sx < right ? sx : right;
    sy = sy > top ? sy : top;
    sy = sy < bottom ? sy : bottom;
    p->srcX[i] = sx;
    p->srcY[i] = sy;
  }
  return int32_t(st);
}

ErrorCode ImageStab3_RendererParams_calc(ImageStab3_RendererParams* p, const Mvec8Real* motion) {
  if (p == nullptr || motion == nullptr) return VNR_ERROR_PARAM;
  const int32_t n = vertex_count(p);
  ErrorCode st = VNR_OK;
  if (p->executor == nullptr) {
    CalcTask t{p, motion, 0, n};
    st = ErrorCode(ImageStab3_RendererParams_calcCallback(&t));
  } else {
    // The two halves share no vertex, so the tasks write without locking: 39 vertices split into
    // 0-18 and 19-38.
    CalcTask a{p, motion, 0, n / 2}, b{p, motion, n / 2, n};
    st |= ParallelExecutor_fork(p->executor, ImageStab3_RendererParams_calcCallback, &a, sizeof a);
    st |= ParallelExecutor_fork(p->executor, ImageStab3_RendererParams_calcCallback, &b, sizeof b);
    // The join has to come before the return, since the tasks work on this grid and on the
    // caller's motion.
    st |= ParallelExecutor_join(p->executor);
  }
  // Raised only after both halves are done, so that all vertices of one call use the same ripple
  // phase. It also counts calls that end with an error status.
  ++p->calcCount;
  return st;
}

}  // namespace vnr::VNR_INSTANCE
