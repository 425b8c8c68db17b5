// ImageStab3_RendererParams: the vertex grid that the frame renderer walks. The grid has C x R cells and
// (C + 1) x (R + 1) vertices, row-major with C + 1 vertices per row; each vertex carries its destination
// pixel and the source position (in pixels) from which that point of the frame is taken.
//
// The core fixes the grid shape once per run with initVertical (two cells across, about ten down) and
// its alignment and auto-scaling steps write the vertices for every frame. init lays out a grid of square
// cells, and calc fills the source positions itself: a render effect, then a projective motion, then a
// clamp to clipRect.
#pragma once

#include <cstdint>

#include "engines/imagestab/render/imagestab3_render_rename.h"
#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

struct ImageStab3_RendererParams;

// A render effect moves a destination position before the motion is applied.
using ImageStab3_RenderEffect = ErrorCode (*)(double* outX, double* outY, int32_t x, int32_t y,
                                              const ImageStab3_RendererParams* params);

struct ImageStab3_RendererParams {
  Environment* env;            // the vertex arrays come from its heap
  ParallelExecutor* executor;  // when set, calc splits its work over two tasks
  int32_t clipRect[4];         // left, top, right, bottom: the bounds calc clamps source positions to
  int32_t gridWidth;           // frame size of the last initialisation (the effects use it)
  int32_t gridHeight;
  int32_t gridCols;  // C
  int32_t gridRows;  // R
  int32_t outWidth;
  int32_t outHeight;
  ImageStab3_RenderEffect effect;
  int32_t calcCount;  // calc calls since the last init
  double* srcX;
  double* srcY;
  int32_t* dstX;
  int32_t* dstY;
  // Vertices the arrays hold, and the cells across and down that the vertex content lays out (what the
  // renderer walks: a grid written for a frame may have fewer cells than C x R; 0 while the content is
  // not a grid of C' + 1 vertices per row).
  int32_t capacity;
  int32_t cellCols;
  int32_t cellRows;
};

VNR_API ErrorCode ImageStab3_RendererParams_effectNone(double* outX, double* outY, int32_t x, int32_t y,
                                                       const ImageStab3_RendererParams* params);
VNR_API ErrorCode ImageStab3_RendererParams_effectLens(double* outX, double* outY, int32_t x, int32_t y,
                                                       const ImageStab3_RendererParams* params);
VNR_API ErrorCode ImageStab3_RendererParams_effectSine(double* outX, double* outY, int32_t x, int32_t y,
                                                       const ImageStab3_RendererParams* params);
VNR_API ErrorCode ImageStab3_RendererParams_effectTan(double* outX, double* outY, int32_t x, int32_t y,
                                                      const ImageStab3_RendererParams* params);

// VNR_ERROR_PARAM for a null record or environment; otherwise an empty grid with no effect.
VNR_API ErrorCode construct_ImageStab3_RendererParams(ImageStab3_RendererParams* p, Environment* env);
// Frees the vertex arrays.
VNR_API ErrorCode destruct_ImageStab3_RendererParams(ImageStab3_RendererParams* p);
// The strip grid: with a divisor, step = (height / divisor) rounded down to a multiple of 8 and at least
// 8, C = 2 and R = ceil(height / step) + 1; divisor 0 gives one cell. The arrays are filled with identity
// vertices at the strip edges. VNR_ERROR_PARAM for a null record or rectangle or a negative size,
// VNR_ERROR_MALLOC when the arrays cannot be had. calcCount is kept.
VNR_API ErrorCode ImageStab3_RendererParams_initVertical(ImageStab3_RendererParams* p, const int32_t* rect,
                                                         int32_t width, int32_t height, int32_t divisor);
// The square grid: step = (min(width, height) / divisor) rounded down to a multiple of 8 and at least 8,
// C = ceil(width / step), R = ceil(height / step); identity vertices; calcCount becomes 0.
VNR_API ErrorCode ImageStab3_RendererParams_init(ImageStab3_RendererParams* p, const int32_t* rect,
                                                 int32_t width, int32_t height, int32_t divisor);
// Effects 0 (none), 1 (lens), 2 (sine ripple), 3 (tangent); any other value VNR_ERROR_PARAM.
VNR_API ErrorCode ImageStab3_RendererParams_setEffect(ImageStab3_RendererParams* p, int32_t n);
// Source position of every vertex: effect, projective motion, clamp to clipRect; then calcCount + 1.
VNR_API ErrorCode ImageStab3_RendererParams_calc(ImageStab3_RendererParams* p, const Mvec8Real* motion);
// Task body of calc: record (params, motion, first vertex, end vertex).
VNR_API int32_t ImageStab3_RendererParams_calcCallback(void* task);

}  // namespace vnr::VNR_INSTANCE
