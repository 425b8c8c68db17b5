// Alignment of a frame onto the base geometry and the final auto-scaling zoom: the vertex grid of the
// motion for the grid renderer, or the layout's direct warp kernel over two row halves.
#include <algorithm>

#include "engines/imagestab/core/imagestab3_core.h"
#include "engines/imagestab/util/imagestab3_util.h"
#include "hdrutil/hdrutil_mvec.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Layouts drawn through the vertex grid. The YUV layouts that pass yuv_layout but are missing here
// go to the direct warp kernel instead, so adding a format to this list changes its whole drawing
// path.
bool grid_layout(int32_t f) {
  return f == IMAGE_FORMAT_YUV422_YUYV || f == IMAGE_FORMAT_YUV422_YVYU || f == IMAGE_FORMAT_YUV422_VYUY ||
         f == IMAGE_FORMAT_YUV422_UYVY || f == IMAGE_FORMAT_YUV420_PLANAR ||
         f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

bool yuv_layout(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

// Null images compare as different, so the callers also reject a core whose accumulation object
// has no image installed yet.
bool same_geometry(const Image* a, const Image* b) {
  return a != nullptr && b != nullptr && a->width == b->width && a->height == b->height &&
         a->format == b->format;
}

// Clears every plane of the image to 0.
void clear_planes(Image* im) {
  for (int p = 0; p < 3; ++p) {
    uint8_t* d = image_plane(im, p);
    const int64_t rows = image_plane_rows(im->height, im->format, p);
    const int64_t bytes = int64_t(image_pitch(im, p)) * rows;
    // A layout with fewer than three planes needs no special case: a plane without an address or
    // without bytes is passed over.
    if (d != nullptr && bytes > 0 && bytes <= UINT32_MAX) custom_memset(d, 0, uint32_t(bytes));
  }
}

int32_t even_step(int64_t extent, int64_t cells) {
  // Division rounded up, then up to even, never below 2. An extent of 100 over 8 cells gives 13
  // and then 14; without cells the whole extent becomes one step.
  int64_t s = cells > 0 ? (extent + cells - 1) / cells : extent;
  if (s & 1) ++s;
  return int32_t(s < 2 ? 2 : s);
}

// Lays the renderer's vertices over the rectangle {L, T, R, B} (steps rounded up to even) with their
// source positions through the motion, and records the cells that were built.
ErrorCode build_grid(ImageStab3_RendererParams* p, const Mvec6F32* model, int32_t L, int32_t T, int32_t R,
                     int32_t B) {
  const int32_t sx = even_step(int64_t(R) - L, p->gridCols), sy = even_step(int64_t(B) - T, p->gridRows);
  Mvec8Real m;
  ErrorCode st = ImageStab3_Util_Mvec6F32_toMvec8Real(&m, model);
  // Counted again from the rounded steps, because fewer cells may be enough than were asked for:
  // an extent of 20 over 16 cells has step 2 and needs 10.
  const int32_t cols = int32_t((int64_t(R) - L + sx - 1) / sx),
                rows = int32_t((int64_t(B) - T + sy - 1) / sy);
  // Cleared before the capacity test because the callers run the renderer even after an error
  // here; the counts of an earlier grid must not remain.
  p->cellCols = p->cellRows = 0;
  // A grid has one more vertex than cells in each direction, and that is what has to fit the
  // arrays.
  if (int64_t(cols + 1) * (rows + 1) > p->capacity || p->dstX == nullptr) return st | VNR_ERROR_STATE;
  int32_t i = 0;
  // Vertices are appended row by row through the shared index i, and the error bits of the
  // transforms are collected without stopping.
  auto vertex = [&](int32_t x, int32_t y) {
    p->dstX[i] = x;
    p->dstY[i] = y;
    st |= Mvec8Real_trans2DReal(&m, &p->srcX[i], &p->srcY[i], x, y);
    ++i;
  };
  auto row = [&](int32_t y) {
    for (int64_t x = L; x < R; x += sx) vertex(int32_t(x), y);
    // The closing vertex sits exactly on R, so the last cell may be narrower: extent 100 with step
    // 14 gives 0, 14, up to 98, then 100, which is the expected cols + 1 = 9 vertices.
    vertex(R, y);
  };
  for (int64_t y = T; y < B; y += sy) row(int32_t(y));
  row(B);
  p->cellCols = cols;
  p->cellRows = rows;
  return st;
}

// The direct-warp path: two row-half tasks; a fork that failed left rows undone and is reported.
ErrorCode warp_direct(ImageStab3* core, Image* dst, const Image* src, const Mvec6F32* model,
                      const int32_t* rect) {
  ErrorCode forks = VNR_OK;
  for (int32_t half = 0; half < 2; ++half) {
    ImageStab3_AlignTask t{core, half, dst, src, model, rect};
    forks |= ParallelExecutor_fork(&core->executor, ImageStab3_alignImage_worker, &t, sizeof t);
  }
  // Joined even when a fork failed, since the other half may already be running and still uses the
  // caller's rect and model.
  const ErrorCode joined = ParallelExecutor_join(&core->executor);
  return forks != VNR_OK ? (forks | joined) : VNR_OK;
}

}  // namespace

int32_t ImageStab3_alignImage_worker(void* task) {
  const ImageStab3_AlignTask* t = static_cast<const ImageStab3_AlignTask*>(task);
  const int32_t left = t->rect[0], top = t->rect[1], right = t->rect[2], bottom = t->rect[3];
  // The split height is rounded down to even: 1082 rows give 541 and then 540, so with an even top
  // the second half also starts on an even row.
  const int32_t half = int32_t(((int64_t(bottom) - top) / 2) & ~int64_t(1));
  int32_t first = t->half == 0 ? top : top + half;
  const int32_t end = t->half == 0 ? top + half : bottom;
  if (t->half != 0 && (first & 1) != 0) --first;
  const ImageStab3DirectKernel draw = t->core->namedKernels.draw;
  if (draw != nullptr) {
    const int32_t r[4] = {left, first, right, end};
    draw(t->dst, t->src, t->model, r, left, first);
  }
  return VNR_OK;
}

ErrorCode ImageStab3_alignImage(ImageStab3* core, Image* dst, const Image* src, const Rect* rect) {
  if (core == nullptr || dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  // Before the base frame has been taken there is nothing to align to, and dst is left untouched.
  if (core->frameIndex == 0) return VNR_OK;
  if (!same_geometry(dst, core->accum.image) || !same_geometry(src, dst)) return VNR_ERROR_PARAM;
  const int32_t W = dst->width, H = dst->height, F = dst->format;
  if (!yuv_layout(F)) return VNR_ERROR_UNSUPPORTED;
  if (rect->left < 0 || rect->top < 0 || rect->right > W || rect->bottom > H || rect->left >= rect->right ||
      rect->top >= rect->bottom)
    return VNR_ERROR_PARAM;
  // Done for the first aligned frame only, so that pixels the warp does not reach hold 0 and not
  // earlier contents; later frames draw over what is there.
  if (core->frameIndex == 1) clear_planes(dst);
  const Mvec6F32* model = &core->detector.result;
  const int32_t r[4] = {rect->left, rect->top, rect->right, rect->bottom};
  if (!grid_layout(F)) return warp_direct(core, dst, src, model, r);
  ErrorCode st = build_grid(&core->rendererParams, model, r[0], r[1], r[2], r[3]);
  st |= ImageStab3_Renderer_render(&core->renderer, dst, src, &core->rendererParams);
  return st;
}

ErrorCode ImageStab3_autoScaling(ImageStab3* core, Image* dst, const Image* src) {
  if (core == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (!same_geometry(dst, core->accum.image) || !same_geometry(src, dst)) return VNR_ERROR_PARAM;
  const int32_t W = dst->width, H = dst->height, F = dst->format;
  const Rect& c = core->coveredRect;
  const int32_t n = core->ghostBlockSize, s = core->ghostBlockShift;
  // The covered rectangle is shrunk to whole ghost blocks: with blocks of 16, left 5 becomes 16
  // and right 1000 becomes 992. An edge on the frame border is kept, as the last pixel's
  // coordinate. This needs n to be 1 << s.
  const int64_t x0 = ((int64_t(c.left) + n - 1) >> s) << s, y0 = ((int64_t(c.top) + n - 1) >> s) << s;
  const int64_t x1 = c.right == W ? W - 1 : (int64_t(c.right) >> s) << s;
  const int64_t y1 = c.bottom == H ? H - 1 : (int64_t(c.bottom) >> s) << s;
  const int64_t cw = x1 - x0, ch = y1 - y0;
  // A run whose frames left no common part has nothing to zoom onto: a zoom of 0 or below would read
  // the source outside the frame.
  if (cw <= 0 || ch <= 0) return VNR_ERROR_SYSTEM;
  // Takes the smaller of cw / W and ch / H, compared by cross-multiplication, so one Q15 factor
  // fits both directions and the aspect ratio holds. For 1280x1080 inside 1600x1200 the width
  // decides: (1280 << 15) / 1600 = 26214, about 0.8.
  const int64_t k = cw * H > ch * W ? (ch << 15) / H : (cw << 15) / W;
  HDRUtilMvec zoom{};
  // The model maps output positions to source positions, so a factor below 1 enlarges. The order
  // matters: the frame centre moves to the origin, the scale is applied there, and the origin then
  // moves to the centre of the covered rectangle. Shifting left by 15 and right by 1 yields half
  // the value in Q15.
  ErrorCode st = HDRUtilMvec6F32_setIdentity(&zoom);
  if (st == VNR_OK)
    st = HDRUtilMvec6F32_translate(&zoom, int32_t(-(int64_t(W) << 15) >> 1),
                                   int32_t(-(int64_t(H) << 15) >> 1));
  if (st == VNR_OK) st = HDRUtilMvec6F32_expand(&zoom, int32_t(k), int32_t(k));
  if (st == VNR_OK)
    st = HDRUtilMvec6F32_translate(&zoom, int32_t(((x0 + x1) << 15) >> 1), int32_t(((y0 + y1) << 15) >> 1));
  if (st != VNR_OK) return st;
  if (!yuv_layout(F)) return VNR_ERROR_UNSUPPORTED;
  const Mvec6F32* model = &zoom.model.affine;
  const int32_t r[4] = {0, 0, W, H};
  if (!grid_layout(F)) return warp_direct(core, dst, src, model, r);
  st = build_grid(&core->rendererParams, model, 0, 0, W, H);
  st |= ImageStab3_Renderer_render(&core->renderer, dst, src, &core->rendererParams);
  return st;
}

}  // namespace vnr::VNR_INSTANCE
