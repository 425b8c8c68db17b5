// The fixed-point cell walk that every grid-cell warp kernel of the photo stabiliser core shares, and
// the kernel signature. Internal to the engine.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/real_convert.h"
#include "motion/wrap32.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

// A grid-cell warp kernel: (destination, source, the source positions of the cell's corners as (x, y)
// pairs top-left, top-right, bottom-left, bottom-right, the destination cell {x0, y0, x1, y1}).
using ImageStab3WarpKernel = ErrorCode (*)(Image* dst, const Image* src, const double* corners,
                                           const int32_t* cell);

namespace warp {

// Q15 of a position in pixels, truncated toward zero (saturating; NaN gives 0).
inline int32_t q15(double v) {
  return real_convert::to_int32(v * 32768.0);
}

// Integer quotient of a 64-bit numerator, saturated to 32 bits; the divisor is positive.
inline int32_t sat_div(int64_t num, int64_t den) {
  const int64_t q = num / den;
  return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : int32_t(q);
}

// The walk of one cell: row start, its step per row pair, the per-pixel step and the change of that step
// per row pair, all Q15.
struct CellWalk {
  int32_t x0, y0, x1, y1, W, H;
  int32_t X, Y, dXr, dYr, dXc, dYc, ddXc, ddYc;
};

// Sets up the walk; false (nothing to draw) for an empty cell.
inline bool cell_walk(const double* c, const int32_t* cell, CellWalk& w) {
  w.x0 = cell[0];
  w.y0 = cell[1];
  w.x1 = cell[2];
  w.y1 = cell[3];
  w.W = int32_t(int64_t(w.x1) - w.x0 > INT32_MAX ? INT32_MAX : int64_t(w.x1) - w.x0);
  w.H = int32_t(int64_t(w.y1) - w.y0 > INT32_MAX ? INT32_MAX : int64_t(w.y1) - w.y0);
  if (w.W <= 0 || w.H <= 0) return false;
  w.X = q15(c[0]);
  w.Y = q15(c[1]);
  w.dXr = sat_div((int64_t(q15(c[4])) - w.X) * 2, w.H);
  w.dYr = sat_div((int64_t(q15(c[5])) - w.Y) * 2, w.H);
  const double Wd = double(w.W);
  w.dXc = real_convert::to_int32((c[2] - c[0]) * 32768.0 / Wd);
  w.dYc = real_convert::to_int32((c[3] - c[1]) * 32768.0 / Wd);
  const int32_t bx = real_convert::to_int32((c[6] - c[4]) * 32768.0 / Wd);
  const int32_t by = real_convert::to_int32((c[7] - c[5]) * 32768.0 / Wd);
  w.ddXc = sat_div((int64_t(bx) - w.dXc) * 2, w.H);
  w.ddYc = sat_div((int64_t(by) - w.dYc) * 2, w.H);
  return true;
}

// Advance of the row start after a row pair; the general kernels also move the per-pixel steps.
inline void next_row_pair(CellWalk& w, bool stepsChange) {
  w.X = wrap32::add(w.X, w.dXr);
  w.Y = wrap32::add(w.Y, w.dYr);
  if (stepsChange) {
    w.dXc = wrap32::add(w.dXc, w.ddXc);
    w.dYc = wrap32::add(w.dYc, w.ddYc);
  }
}

// Bilinear luma with 4-bit weights; `round` is 0 (truncating) or 128 (rounding to nearest).
inline uint8_t bilinear16(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy,
                          uint32_t round) {
  return uint8_t(((16 - fy) * ((16 - fx) * a + fx * b) + fy * ((16 - fx) * c + fx * d) + round) >> 8);
}

}  // namespace warp
}  // namespace vnr::VNR_INSTANCE
