// MovieStab3_RendererParams: the warp lattice of the stabiliser's renderer. Vertices lie on the output
// image (integer lattice positions); calc gives each vertex the source position it takes its pixel from,
// through an optional render effect and the frame's correction homography, clamped into the clamp
// rectangle. The draw kernels interpolate the mapped positions bilinearly inside each lattice cell.
//
// Arrays hold columns × rows vertices, row-major, top to bottom and left to right. Band b is the strip
// between lattice rows b and b + 1.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#define construct_MovieStab3_RendererParams VNR_RENAME(construct_MovieStab3_RendererParams)
#define destruct_MovieStab3_RendererParams VNR_RENAME(destruct_MovieStab3_RendererParams)
#define MovieStab3_RendererParams_init VNR_RENAME(MovieStab3_RendererParams_init)
#define MovieStab3_RendererParams_initVertical VNR_RENAME(MovieStab3_RendererParams_initVertical)
#define MovieStab3_RendererParams_setEffect VNR_RENAME(MovieStab3_RendererParams_setEffect)
#define MovieStab3_RendererParams_calc VNR_RENAME(MovieStab3_RendererParams_calc)

namespace vnr::VNR_INSTANCE {

struct MovieStab3_RendererParams;

// A render effect moves a lattice position before the homography; it must not write the record.
typedef ErrorCode (*MovieStab3_RenderEffect)(double* outX, double* outY, int32_t x, int32_t y,
                                             const MovieStab3_RendererParams* params);

struct MovieStab3_RendererParams {
  Environment* heap;           // for the vertex arrays
  ParallelExecutor* executor;  // calc splits its work in two tasks when set
  Rect clamp;                  // mapped positions are clamped into [left, right] × [top, bottom]
  int32_t width, height;       // the output size the lattice covers
  int32_t columns;             // vertices per lattice row
  int32_t rows;                // lattice rows (bands + 1)
  MovieStab3_RenderEffect effect;
  int32_t phase;  // frame counter of the ripple effect
  double* mappedX;
  double* mappedY;
  int32_t* latticeX;
  int32_t* latticeY;
  int32_t capacity;  // vertices the arrays hold; a later init that needs more takes larger arrays
};

// Effects.
enum : int32_t {
  RENDER_EFFECT_IDENTITY = 0,
  RENDER_EFFECT_LENS = 1,
  RENDER_EFFECT_RIPPLE = 2,
  RENDER_EFFECT_TANGENT = 3,
};

VNR_API ErrorCode construct_MovieStab3_RendererParams(MovieStab3_RendererParams* p, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_RendererParams(MovieStab3_RendererParams* p);
// The full lattice over width × height with step s = (min(width, height) / divisions) rounded down to a
// multiple of 8, at least 8; divisions 0 gives the single cell of the four corners. VNR_ERROR_PARAM for a
// null record or rectangle and for negative arguments, VNR_ERROR_MALLOC when the arrays cannot be taken
// (the lattice is then unchanged).
VNR_API ErrorCode MovieStab3_RendererParams_init(MovieStab3_RendererParams* p, const Rect* clamp,
                                                 int32_t width, int32_t height, int32_t divisions);
// The two-column lattice (x = 0 and width only), one cell per band of rows; the phase is kept.
VNR_API ErrorCode MovieStab3_RendererParams_initVertical(MovieStab3_RendererParams* p, const Rect* clamp,
                                                         int32_t width, int32_t height, int32_t divisions);
VNR_API ErrorCode MovieStab3_RendererParams_setEffect(MovieStab3_RendererParams* p, int32_t effect);
// Maps every vertex through the effect and the homography (output to source coordinates), clamps it and
// advances the phase.
VNR_API ErrorCode MovieStab3_RendererParams_calc(MovieStab3_RendererParams* p, const Mvec8Real* homography);

}  // namespace vnr::VNR_INSTANCE
