// The grid renderer: kernel family per format, kernel choice per cell, cell rows over the executor.
#include "engines/imagestab/render/imagestab3_renderer.h"

#include "engines/imagestab/render/imagestab3_warp420.h"
#include "engines/imagestab/render/imagestab3_warp422.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A NaN fails v < 0 and comes back as NaN, which the negated tests in renderRows depend on.
double absd(double v) {
  return v < 0 ? -v : v;
}

// Whether a cell's writes (its row pairs, so row y1 for an odd height, and the chroma group of pixel
// x1 - 1) stay inside the destination.
bool cell_fits(const Image* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The height is rounded up to whole row pairs: y0 = 0 and y1 = 5 write rows 0 to 5, so the
  // destination needs six rows. An odd x1 of 7 likewise needs 8 columns. The 64-bit sums keep
  // extreme vertex values from overflowing.
  const int64_t lastRow = int64_t(y0) + ((int64_t(y1) - y0 + 1) & ~int64_t(1)) - 1;
  const int64_t endCol = int64_t(x1) + (x1 & 1);
  return x0 >= 0 && y0 >= 0 && endCol <= dst->width && lastRow < dst->height;
}

}  // namespace

// The reset leaves drawRect null, and render takes that as the sign that init has not yet
// succeeded.
ErrorCode construct_ImageStab3_Renderer(ImageStab3_Renderer* r, Environment* env) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  *r = ImageStab3_Renderer{};
  r->env = env;
  return VNR_OK;
}

// Nothing is freed, because the environment and the executor are only borrowed.
ErrorCode destruct_ImageStab3_Renderer(ImageStab3_Renderer* r) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode ImageStab3_Renderer_init(ImageStab3_Renderer* r, int32_t width, int32_t height, int32_t format,
                                   int32_t, ParallelExecutor* executor) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = width;
  r->height = height;
  switch (format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      r->drawRect = ImageStab3_Yuv422Yuyv_drawRect;
      r->drawRectParallel = ImageStab3_Yuv422Yuyv_drawRectParallel;
      r->drawRectNoRot = ImageStab3_Yuv422Yuyv_drawRectNoRot;
      break;
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      r->drawRect = ImageStab3_Yuv422Uyvy_drawRect;
      r->drawRectParallel = ImageStab3_Yuv422Uyvy_drawRectParallel;
      r->drawRectNoRot = ImageStab3_Yuv422Uyvy_drawRectNoRot;
      break;
    case IMAGE_FORMAT_YUV420_PLANAR:
      r->drawRect = ImageStab3Accum_Yuv420Planar_drawRect;
      r->drawRectParallel = ImageStab3Accum_Yuv420Planar_drawRectParallel;
      r->drawRectNoRot = ImageStab3Accum_Yuv420Planar_drawRectNoRot;
      break;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      r->drawRect = ImageStab3Accum_Yuv420Semiplanar_drawRect;
      r->drawRectParallel = ImageStab3Accum_Yuv420Semiplanar_drawRectParallel;
      r->drawRectNoRot = ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot;
      break;
    default:
      // A renderer that was initialised before keeps its earlier kernel family and executor here,
      // so render still runs with those.
      return VNR_ERROR_UNSUPPORTED;
  }
  r->executor = executor;
  return VNR_OK;
}

int32_t ImageStab3_Renderer_renderRows(void* task) {
  const ImageStab3_RenderTask* t = static_cast<const ImageStab3_RenderTask*>(task);
  const ImageStab3_RendererParams* p = t->params;
  const int32_t C = p->cellCols, R = p->cellRows;
  const int32_t last = t->lastRow < R - 1 ? t->lastRow : R - 1;
  ErrorCode st = VNR_OK;
  for (int32_t r = t->firstRow < 0 ? 0 : t->firstRow; r <= last; ++r) {
    for (int32_t c = 0; c < C; ++c) {
      // Vertices are row-major with C + 1 per row, so C must be the width the content was written
      // with. With C = 2, the cell at r = 1, c = 0 has the corners 3, 4, 6 and 7.
      const int32_t tl = r * (C + 1) + c, tr = tl + 1, bl = tl + C + 1, br = bl + 1;
      const int32_t cell[4] = {p->dstX[tl], p->dstY[tl], p->dstX[br], p->dstY[br]};
      if (cell[0] >= cell[2] || cell[1] >= cell[3]) continue;
      // A skipped cell leaves its destination pixels as they were and does not show in the status.
      if (!cell_fits(t->dst, cell[0], cell[1], cell[2], cell[3])) continue;
      const double corners[8] = {p->srcX[tl], p->srcY[tl], p->srcX[tr], p->srcY[tr],
                                 p->srcX[bl], p->srcY[bl], p->srcX[br], p->srcY[br]};
      // The two sums over opposite corners agree exactly when the source quadrilateral is a
      // parallelogram, so a and b measure in pixels how far it is from one.
      const double a = absd(corners[0] + corners[6] - corners[2] - corners[4]);
      const double b = absd(corners[1] + corners[7] - corners[3] - corners[5]);
      ImageStab3WarpKernel k;
      // The tests are negated so that a NaN corner selects the general kernel. Source heights of
      // 0, 2, 8 and 10 (top left, top right, bottom left, bottom right) give b = 0 but a top edge
      // that drops by 2, hence drawRectParallel if a is small too. With 0, 0.3, 8 and 8.3 the edge
      // counts as level and drawRectNoRot is used.
      if (!(a < 0.5) || !(b < 0.5)) {
        k = t->drawRect;
      } else if (!(absd(corners[1] - corners[3]) < 0.5)) {
        k = t->drawRectParallel;
      } else {
        k = t->drawRectNoRot;
      }
      st |= k(t->dst, t->src, corners, cell);
    }
  }
  return int32_t(st);
}

ErrorCode ImageStab3_Renderer_render(ImageStab3_Renderer* r, Image* dst, const Image* src,
                                     const ImageStab3_RendererParams* params) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  if (r->drawRect == nullptr) return VNR_ERROR_STATE;
  if (dst == nullptr || src == nullptr || params == nullptr) return VNR_ERROR_PARAM;
  const int32_t R = params->cellRows;
  // An empty grid is a success that leaves dst untouched. This is also the state after
  // initVertical with a divisor, until cellCols and cellRows are set.
  if (R <= 0 || params->cellCols <= 0) return VNR_OK;
  ImageStab3_RenderTask task{r->drawRect, r->drawRectParallel, r->drawRectNoRot, dst, src, params, 0, R - 1};
  const int32_t workers = r->executor != nullptr ? ParallelExecutor_getNumberOfWorkers(r->executor) : 1;
  if (workers <= 1) {
    ImageStab3_Renderer_renderRows(&task);
    return VNR_OK;
  }
  // Range starts; each range runs to the row before the next start, the last one to R - 1.
  int32_t starts[6];
  int32_t n = 0;
  const int32_t m = R - 1;
  if (workers == 2) {
    // With 12 cell rows, m = 11, h = 5 and e = 10, giving the ranges 0-4, 5-9 and 10-11. With 11
    // rows e equals m and the second range takes the rest.
    const int32_t h = m / 2, e = m & ~1;
    starts[n++] = 0;
    starts[n++] = h;
    if (e < m) starts[n++] = e;
  } else {
    // Three or more workers get four equal ranges plus a remainder: 12 rows give q = 2 and the
    // ranges 0-1, 2-3, 4-5, 6-7 and 8-11.
    const int32_t q = m / 4;
    for (int i = 0; i < 4; ++i) starts[n++] = i * q;
    if (4 * q < m) starts[n++] = 4 * q;
  }
  ErrorCode forks = VNR_OK;
  for (int i = 0; i < n; ++i) {
    task.firstRow = starts[i];
    task.lastRow = i + 1 < n ? starts[i + 1] - 1 : m;
    // Small grids repeat a start: 3 rows give q = 0 and five starts of 0, so the first four ranges
    // are empty and the last one covers rows 0-2.
    if (task.lastRow < task.firstRow) continue;
    // The loop rewrites this one record for the next range while earlier tasks may still be
    // pending, so it relies on fork taking its own copy of the sizeof task bytes.
    forks |= ParallelExecutor_fork(r->executor, ImageStab3_Renderer_renderRows, &task, sizeof task);
  }
  // The join runs even after a failed fork, since tasks already queued still use dst, src and
  // params.
  const ErrorCode joined = ParallelExecutor_join(r->executor);
  // The kernels only return VNR_OK; a fork that failed left rows undone and must not pass as success.
  return forks != VNR_OK ? (forks | joined) : VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
