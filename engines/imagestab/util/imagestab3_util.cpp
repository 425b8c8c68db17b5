// Motion and clipping utilities of the photo stabiliser core, and the block luma shrink.
#include "engines/imagestab/util/imagestab3_util.h"

#include "image/image_yuv422_interleaved.h"
#include "motion/real_convert.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Computes with frame motions in two parallel forms, 3x3 matrices of doubles and six-entry affine
// motions in Q15 integers. Private helpers build identities and shifts, map window or rectangle
// corners and gather how far these move. The public operations validate their arguments, run the
// helpers and mostly return the OR of the motion calls' statuses. The stability tests compare
// corner displacements with a limit taken from the longer window side. A separate part averages
// luma blocks, where one entry point picks a planar or packed routine for each destination row. No
// state is kept between calls.
Mvec8Real identity8() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

// The matrix is stored row by row, so entries 2 and 5 hold the x and y shift.
Mvec8Real translation8(double x, double y) {
  Mvec8Real m = identity8();
  m.m[2] = x;
  m.m[5] = y;
  return m;
}

Mvec6F32 identity6() {
  Mvec6F32 m;
  Mvec6F32_setIdentity(&m);
  return m;
}

bool valid(const Rect* r) {
  return r->left < r->right && r->top < r->bottom;
}

int32_t max32(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// Displacement extremes of one window corner over a set of motions.
struct Extremes {
  // Each maximum starts far below and each minimum far above real displacements, so the first add
  // replaces both. After a single add the two are equal, which isFixed relies on.
  double maxDx = -1e100, minDx = 1e100, maxDy = -1e100, minDy = 1e100;
  void add(double dx, double dy) {
    maxDx = dx > maxDx ? dx : maxDx;
    minDx = dx < minDx ? dx : minDx;
    maxDy = dy > maxDy ? dy : maxDy;
    minDy = dy < minDy ? dy : minDy;
  }
};

// Per corner of the centred window, the extremes of the displacements by every motion.
ErrorCode corner_extremes8(const Mvec8Real* motions, int32_t n, int32_t width, int32_t height, Extremes* e) {
  // Halving in doubles keeps the half pixel of an odd size: width 1921 gives corners at -960.5 and
  // 960.5.
  const double hw = width / 2.0, hh = height / 2.0;
  const double cx[4] = {-hw, hw, -hw, hw}, cy[4] = {-hh, -hh, hh, hh};
  ErrorCode st = VNR_OK;
  for (int32_t k = 0; k < n; ++k)
    for (int c = 0; c < 4; ++c) {
      double x = 0, y = 0;
      st |= Mvec8Real_trans2DReal(&motions[k], &x, &y, cx[c], cy[c]);
      // Subtracting the corner's own position makes a pure shift add the same displacement at all
      // four corners.
      e[c].add(x - cx[c], y - cy[c]);
    }
  return st;
}

struct ExtremesF {
  // 64-bit fields let callers subtract two 32-bit positions and negate a minimum without overflow.
  int64_t maxDx = -(int64_t(1) << 30), minDx = int64_t(1) << 30, maxDy = -(int64_t(1) << 30),
          minDy = int64_t(1) << 30;
  void add(int64_t dx, int64_t dy) {
    maxDx = dx > maxDx ? dx : maxDx;
    minDx = dx < minDx ? dx : minDx;
    maxDy = dy > maxDy ? dy : maxDy;
    minDy = dy < minDy ? dy : minDy;
  }
};

// Integer halves drop the half pixel of an odd size: width 1921 gives -960 and 960. The order is
// top left, top right, bottom left, bottom right.
void window_corners_f(int32_t width, int32_t height, int32_t* cx, int32_t* cy) {
  const int32_t hw = width / 2, hh = height / 2;
  cx[0] = -hw, cx[1] = hw, cx[2] = -hw, cx[3] = hw;
  cy[0] = -hh, cy[1] = -hh, cy[2] = hh, cy[3] = hh;
}

// (ratio x max(width, height)) >> 15 with the product in 32 bits.
int32_t limit_f(int32_t ratio, int32_t width, int32_t height) {
  // The ratio is Q15, so 1638 (about 0.05) on 1920x1080 gives 3144960 >> 15 = 95 pixels, fraction
  // dropped. The product has to stay below 2^31 for the limit not to turn negative.
  return int32_t(uint32_t(ratio) * uint32_t(max32(width, height))) >> 15;
}

// Corners of a rectangle as doubles, mapped by the motion: x0, y0 .. x3, y3 for TL, TR, BL, BR.
ErrorCode map_corners(const Mvec8Real* m, const Rect* r, double* out) {
  const double xs[4] = {double(r->left), double(r->right), double(r->left), double(r->right)};
  const double ys[4] = {double(r->top), double(r->top), double(r->bottom), double(r->bottom)};
  ErrorCode st = VNR_OK;
  for (int i = 0; i < 4; ++i) st |= Mvec8Real_trans2DReal(m, &out[2 * i], &out[2 * i + 1], xs[i], ys[i]);
  return st;
}

// x of the line through (xa, ya), (xb, yb) at row y (the line's own x where it has no height).
double line_x_at(double xa, double ya, double xb, double yb, double y) {
  // With x and y exchanged in the arguments this gives the y of a line at a column. The test keeps
  // a level line from dividing by zero.
  return yb != ya ? xa + (xb - xa) * (y - ya) / (yb - ya) : xa;
}

}  // namespace

ErrorCode ImageStab3_Util_div(Mvec8Real* out, const Mvec8Real* a, const Mvec8Real* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real inv;
  // With the identity in place of a missing inverse the quotient is a itself. The failed inversion
  // is not reported, as only the product's status is returned.
  if (Mvec8Real_inv(&inv, b) != VNR_OK) inv = identity8();
  return Mvec8Real_mult(out, a, &inv);
}

ErrorCode ImageStab3_Util_approachRef(Mvec8Real* out, const Mvec8Real* target, const Mvec8Real* ref,
                                      double t) {
  // The negated range test also turns away a NaN, for which both comparisons are false.
  if (out == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  const Mvec8Real id = identity8();
  const Mvec8Real& tg = target != nullptr ? *target : id;
  const Mvec8Real& rf = ref != nullptr ? *ref : id;
  double r[9];
  // t = 0 gives the reference and t = 1 the target: with 10 in ref, 0 in target and t = 0.25 the
  // entry becomes 7.5. Plain matrix entries are blended, so a blend of two rotations is in general
  // not a pure rotation.
  for (int k = 0; k < 9; ++k) r[k] = rf.m[k] + (tg.m[k] - rf.m[k]) * t;
  for (int k = 0; k < 9; ++k) out->m[k] = r[k];
  return VNR_OK;
}

ErrorCode ImageStab3_Util_changeOriginMvec(Mvec8Real* out, const Mvec8Real* in, double x, double y) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  const Mvec8Real to = translation8(x, y), back = translation8(-x, -y);
  Mvec8Real t;
  // On a point this shifts to the old origin, applies in, and shifts back. A scaling by 2 with (x,
  // y) = (100, 0) becomes 2p + 200 - 100 = 2p + 100, whose fixed point -100 is the old origin seen
  // from the new one.
  ErrorCode st = Mvec8Real_mult(&t, in, &to);
  st |= Mvec8Real_mult(out, &back, &t);
  return st;
}

ErrorCode ImageStab3_Util_calcRSTransform(Mvec8Real* out, const Mvec8Real* in, double cx, double cy,
                                          int32_t width, int32_t height, double k, int32_t scanOrder) {
  if (out == nullptr || in == nullptr || width < 1 || height < 1) return VNR_ERROR_PARAM;
  Mvec8Real c;
  // For a motion whose last entry is 1, the translation of c is the displacement of the point (cx,
  // cy). It is read before out is written, so in and out may be the same object.
  ErrorCode st = ImageStab3_Util_changeOriginMvec(&c, in, cx, cy);
  const double tx = c.m[2], ty = c.m[5];
  *out = identity8();
  // out already holds the identity here, so an unknown scan order returns an error with a defined
  // result.
  if (scanOrder != 0 && scanOrder != 1) return VNR_ERROR_PARAM;
  const double area = double(int32_t(uint32_t(width) * uint32_t(height)));
  if (scanOrder == 0) {
    // Read row by row, pixel (x, y) comes at the fraction y/height + x/area of the frame. The
    // matrix subtracts k·tx times that fraction from x, and k·ty times it from y: with k = 1, tx =
    // 20 and height = 1000, the start of row 500 moves by -10 pixels in x.
    out->m[0] = 1.0 - k * tx / area;
    out->m[1] = -k * tx / height;
    out->m[3] = -k * ty / area;
    out->m[4] = 1.0 - k * ty / height;
  } else {
    // Read column by column, the fraction is x/width + y/area, so the larger terms move to the
    // first matrix column.
    out->m[0] = 1.0 - k * tx / width;
    out->m[1] = -k * tx / area;
    out->m[3] = -k * ty / width;
    out->m[4] = 1.0 - k * ty / area;
  }
  // The result is the inverse of the matrix built above, so the -10 pixels of a row turn into a
  // shift the other way.
  st |= Mvec8Real_inv(out, out);
  return st;
}

ErrorCode ImageStab3_Util_getAffineMvec(Mvec8Real* out, const Mvec8Real* in, int32_t width, int32_t height,
                                        int32_t focal) {
  if (out == nullptr || in == nullptr || width < 1 || height < 1 || focal < 1 || in->m[8] == 0.0)
    return VNR_ERROR_PARAM;
  const double f = focal;
  // Working on a copy lets in and out coincide and leaves out untouched when an error is returned
  // below.
  Mvec8Real M = *in;
  ErrorCode st = VNR_OK;
  // Two rotations remove the projective terms m6 and m7 in turn.
  for (int pass = 0; pass < 2; ++pass) {
    const double p = pass == 0 ? M.m[6] : M.m[7];
    const double lin = pass == 0 ? M.m[0] : M.m[4];
    // s and c are the sine and cosine of the angle whose tangent is f·p/lin. With f = 1000, lin =
    // 1 and p = 0.00075 the norm is 1.25, s = 0.6 and c = 0.8, and the new projective term is
    // -0.0006·1 + 0.8·0.00075 = 0. This cancellation needs a positive lin, because c is the
    // non-negative root.
    const double norm = RawDouble_sqrt(lin * lin + f * f * p * p);
    const double s = norm != 0.0 ? f * p / norm : 0.0;  // nothing to remove without a term
    if (s > 1.0 || s < -1.0) return VNR_ERROR_PARAM;
    const double c = RawDouble_sqrt(1.0 - s * s);
    Mvec8Real R = identity8();
    R.m[8] = c;
    if (pass == 0) {
      R.m[0] = c;
      R.m[6] = -s / f;
    } else {
      R.m[4] = c;
      R.m[7] = -s / f;
    }
    st |= Mvec8Real_mult(&M, &R, &M);
  }
  if (M.m[8] == 0.0) return st | VNR_ERROR_PARAM;
  // The six affine entries must be divided before m8 is overwritten with 1.
  for (int k = 0; k < 6; ++k) M.m[k] /= M.m[8];
  // The terms are set to exactly zero because the second rotation can mix part of m3 back into m6,
  // and rounding can leave traces in both.
  M.m[6] = M.m[7] = 0.0;
  M.m[8] = 1.0;
  for (int k = 0; k < 9; ++k) out->m[k] = M.m[k];
  return st;
}

ErrorCode ImageStab3_Util_calcPseudoMvec(const Mvec8Real* motions, int32_t n, Mvec8Real* out, double t) {
  if (motions == nullptr || out == nullptr || n < 1 || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  Mvec8Real mean = identity8();
  for (int k = 0; k < 9; ++k) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += motions[i].m[k];
    // Entries are averaged as stored, without first dividing by m8, so the motions should share
    // one scale.
    mean.m[k] = s / n;
  }
  const Mvec8Real id = identity8();
  // With the identity as target, a larger t damps more: x shifts of 4 and 8 average to 6, and t =
  // 0.25 gives 4.5.
  return ImageStab3_Util_approachRef(out, &id, &mean, t);
}

ErrorCode ImageStab3_Util_isStable(const Mvec8Real* motions, int32_t n, int32_t* result, int32_t width,
                                   int32_t height, double ratio) {
  if (motions == nullptr || result == nullptr || n < 1 || width < 1 || height < 1 || !(ratio >= 0.0))
    return VNR_ERROR_PARAM;
  const double limit = max32(width, height) * ratio;
  Extremes e[4];
  const ErrorCode st = corner_extremes8(motions, n, width, height, e);
  int32_t stable = 1;
  for (const Extremes& c : e) {
    // The larger of -minDx and maxDx is the greatest displacement in either direction. A value
    // equal to the limit still counts as stable.
    const double ax = -c.minDx > c.maxDx ? -c.minDx : c.maxDx;
    const double ay = -c.minDy > c.maxDy ? -c.minDy : c.maxDy;
    if (ax > limit || ay > limit) stable = 0;
  }
  *result = stable;
  return st;
}

ErrorCode ImageStab3_Util_isShaking(const Mvec8Real* motions, int32_t n, int32_t* result, int32_t width,
                                    int32_t height, double ratio) {
  if (motions == nullptr || result == nullptr || n < 1 || width < 1 || height < 1 || !(ratio >= 0.0))
    return VNR_ERROR_PARAM;
  const double limit = max32(width, height) * ratio;
  Extremes e[4];
  const ErrorCode st = corner_extremes8(motions, n, width, height, e);
  int32_t shaking = 0;
  for (const Extremes& c : e) {
    // One corner must pass the limit in both directions of the same axis. With limit 19.2 (width
    // 1920, ratio 0.01), x displacements of 25 and -22 are shaking, while 25 and 30 are a move one
    // way and are not.
    if ((c.maxDx > limit && -c.minDx > limit) || (c.maxDy > limit && -c.minDy > limit)) shaking = 1;
  }
  *result = shaking;
  return st;
}

ErrorCode ImageStab3_Util_isFixed(const Mvec8Real* motion, int32_t* result, int32_t width, int32_t height,
                                  double ratio) {
  if (motion == nullptr || result == nullptr || width < 1 || height < 1 || !(ratio >= 0.0))
    return VNR_ERROR_PARAM;
  const double limit = max32(width, height) * ratio;
  Extremes e[4];
  const ErrorCode st = corner_extremes8(motion, 1, width, height, e);
  int32_t fixed = 1;
  for (const Extremes& c : e) {
    // With a single motion the maximum is the displacement itself and may be negative, hence the
    // sign change.
    const double dx = c.maxDx < 0 ? -c.maxDx : c.maxDx, dy = c.maxDy < 0 ? -c.maxDy : c.maxDy;
    // Unlike in isStable, reaching the limit already fails, so a ratio of 0 gives 0 for any
    // motion.
    if (dx >= limit || dy >= limit) fixed = 0;
  }
  *result = fixed;
  return st;
}

ErrorCode ImageStab3_Util_calcClippingQuadr(const Mvec8Real* motion, double* quadr, const Rect* imageRect,
                                            const Rect* clipRect, int32_t* margin) {
  if (motion == nullptr || quadr == nullptr || clipRect == nullptr || !valid(clipRect) ||
      (imageRect != nullptr && !valid(imageRect)))
    return VNR_ERROR_PARAM;
  const ErrorCode st = map_corners(motion, clipRect, quadr);
  // Without an image rectangle these stay zero, and the margin is measured from the coordinate
  // axes.
  int64_t left = 0, top = 0, rightLimit = 0, bottomLimit = 0;
  if (imageRect != nullptr) {
    left = imageRect->left;
    top = imageRect->top;
    // Widening first keeps the subtraction from overflowing. With right = 1920 the limit is 1918,
    // so a corner mapped to x = 1900 has 18 to spare.
    rightLimit = int64_t(imageRect->right) - 2;
    bottomLimit = int64_t(imageRect->bottom) - 2;
  }
  const double* q = quadr;
  // Each corner is measured against the two edges it belongs to. A negative distance means it lies
  // beyond the edge.
  const double d[8] = {q[0] - left, q[1] - top,         rightLimit - q[2], q[3] - top,
                       q[4] - left, bottomLimit - q[5], rightLimit - q[6], bottomLimit - q[7]};
  int32_t m = int32_t(1) << 30;
  for (double v : d) {
    const int32_t t = real_convert::to_int32(v);
    if (t < m) m = t;
  }
  if (margin != nullptr) *margin = m;
  return st;
}

ErrorCode ImageStab3_Util_calcMaxClippingRect(const Mvec8Real* motion, Rect* rect, const Rect* imageRect,
                                              const Rect* boundsRect, int32_t* unchanged) {
  if (motion == nullptr || rect == nullptr || imageRect == nullptr || boundsRect == nullptr || !valid(rect) ||
      !valid(imageRect) || !valid(boundsRect))
    return VNR_ERROR_PARAM;
  if (unchanged != nullptr) *unchanged = 1;
  Mvec8Real inv;
  ErrorCode st = Mvec8Real_inv(&inv, motion);
  double p[8];
  // The inverse motion brings the image outline into the coordinates of rect, where the new edges
  // have to stay inside it.
  st |= map_corners(&inv, imageRect, p);
  const double x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3], x2 = p[4], y2 = p[5], x3 = p[6], y3 = p[7];
  const double L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
  auto trunc = [](double v) { return real_convert::to_int32(v); };
  // Left edge P0-P2 and right edge P1-P3 at rows T and B; top edge P0-P1 and bottom edge P2-P3 at
  // columns L and R.
  double xa = y0 < T ? line_x_at(x0, y0, x2, y2, T) : x0;
  // For a left edge from (10, -20) to (30, 180) with T = 0 and B = 100, row T gives x = 12 and row
  // B gives 22. The larger one bounds the whole height, and the added 1 makes newL 23. Where the
  // edge ends between the rows, the corner's own x is used.
  double xb = B <= y2 ? line_x_at(x0, y0, x2, y2, B) : x2;
  const int32_t newL = trunc((xa > xb ? xa : xb) + 1);
  xa = T > y1 ? line_x_at(x1, y1, x3, y3, T) : x1;
  xb = B <= y3 ? line_x_at(x1, y1, x3, y3, B) : x3;
  const int32_t newR = trunc(xa < xb ? xa : xb);
  // The top and bottom edges use the same interpolation with x and y exchanged. L, T, R and B keep
  // their values from entry, so the four bounds do not depend on one another.
  double ya = x0 < L ? line_x_at(y0, x0, y1, x1, L) : y0;
  double yb = x1 >= R ? line_x_at(y0, x0, y1, x1, R) : y1;
  const int32_t newT = trunc((ya > yb ? ya : yb) + 1);
  ya = x2 < L ? line_x_at(y2, x2, y3, x3, L) : y2;
  yb = x3 >= R ? line_x_at(y2, x2, y3, x3, R) : y3;
  const int32_t newB = trunc(ya < yb ? ya : yb);
  Rect r{newL > rect->left ? newL : rect->left, newT > rect->top ? newT : rect->top,
         newR < rect->right ? newR : rect->right, newB < rect->bottom ? newB : rect->bottom};
  if (r.left != rect->left || r.top != rect->top || r.right != rect->right || r.bottom != rect->bottom) {
    *rect = r;
    if (unchanged != nullptr) *unchanged = 0;
  }
  // The flag is settled before this step: a rectangle of width 101 that needed no narrowing loses
  // one column and still reports unchanged as 1.
  if (((int64_t(rect->right) - rect->left) & 1) != 0) --rect->right;
  if (((int64_t(rect->bottom) - rect->top) & 1) != 0) --rect->bottom;
  return st;
}

ErrorCode ImageStab3_Util_checkOutputRange(const Mvec8Real* motion, const Rect* outputRect,
                                           const Rect* imageRect, int32_t* result) {
  if (motion == nullptr || outputRect == nullptr || imageRect == nullptr || result == nullptr ||
      !valid(outputRect) || !valid(imageRect))
    return VNR_ERROR_PARAM;
  *result = 1;
  Mvec8Real inv;
  ErrorCode st = Mvec8Real_inv(&inv, motion);
  double p[8];
  st |= map_corners(&inv, outputRect, p);
  const double l = imageRect->left, t = imageRect->top, r = imageRect->right, b = imageRect->bottom;
  // Left and top are inclusive, right and bottom exclusive. The output's right and bottom
  // coordinates are themselves mapped, so equal rectangles under the identity give 0.
  const bool inside =
      p[0] >= l && p[1] >= t && p[2] < r && p[3] >= t && p[4] >= l && p[5] < b && p[6] < r && p[7] < b;
  if (!inside) *result = 0;
  return st;
}

ErrorCode ImageStab3_Util_Mvec6F32_toMvec8Real(Mvec8Real* out, const Mvec6F32* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  *out = identity8();
  // In Q15, 32768 stands for 1.0, so a tx of 49152 becomes 1.5 pixels. The last row keeps the
  // identity's 0, 0, 1.
  out->m[0] = in->a / 32768.0;
  out->m[1] = in->b / 32768.0;
  out->m[2] = in->tx / 32768.0;
  out->m[3] = in->c / 32768.0;
  out->m[4] = in->d / 32768.0;
  out->m[5] = in->ty / 32768.0;
  return VNR_OK;
}

ErrorCode ImageStab3_Util_Mvec8Real_toMvec6F32(Mvec6F32* out, const Mvec8Real* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  int32_t v[6];
  for (int k = 0; k < 6; ++k) {
    // An entry of 3 with m8 = 2 gives 49152, which is 1.5. The projective terms m6 and m7 are
    // dropped.
    const double x = in->m[k] * 32768.0 / in->m[8];
    // The negated test also catches the NaN or infinity that a zero m8 produces, before the
    // integer conversion, which is undefined for them. The range allows shifts of about 32768
    // pixels either way.
    if (!(x >= -1073741825.0 && x <= 1073741824.0)) {
      *out = identity6();
      return VNR_ERROR_PARAM;
    }
    v[k] = int32_t(x);
  }
  *out = Mvec6F32{v[0], v[1], v[2], v[3], v[4], v[5]};
  return VNR_OK;
}

ErrorCode ImageStab3_Util_divF(Mvec6F32* out, const Mvec6F32* a, const Mvec6F32* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  Mvec6F32 inv;
  if (Mvec6F32_inv2(&inv, b) != VNR_OK) inv = identity6();
  return Mvec6F32_multDouble(out, a, &inv);
}

ErrorCode ImageStab3_Util_changeOriginMvecF(Mvec6F32* out, const Mvec6F32* in, int32_t x, int32_t y) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  Mvec6F32 to = identity6(), back = identity6();
  to.tx = x;
  to.ty = y;
  // Negating in unsigned arithmetic lets the smallest 32-bit value wrap instead of overflowing.
  back.tx = int32_t(0u - uint32_t(x));
  back.ty = int32_t(0u - uint32_t(y));
  Mvec6F32 t;
  ErrorCode st = Mvec6F32_multDouble(&t, in, &to);
  st |= Mvec6F32_multDouble(out, &back, &t);
  return st;
}

ErrorCode ImageStab3_Util_approachRefF(Mvec6F32* out, const Mvec6F32* target, const Mvec6F32* ref,
                                       uint32_t t) {
  if (out == nullptr || t > 32768) return VNR_ERROR_PARAM;
  const Mvec6F32 id = identity6();
  const Mvec6F32& tg = target != nullptr ? *target : id;
  const Mvec6F32& rf = ref != nullptr ? *ref : id;
  // The fields are read as an array starting at a, so they must stay adjacent in the order a, b,
  // tx, c, d, ty.
  const int32_t* a = &tg.a;
  const int32_t* r = &rf.a;
  int32_t v[6];
  for (int k = 0; k < 6; ++k) {
    const int32_t diff = int32_t(uint32_t(a[k]) - uint32_t(r[k]));
    // The 64-bit product cannot overflow, and the shift rounds down: at t = 16384 a difference of
    // 3 gives 1 and -3 gives -2. At t = 32768 the target comes out exactly.
    v[k] = int32_t(uint32_t(r[k]) + uint32_t(int32_t((int64_t(diff) * int64_t(t)) >> 15)));
  }
  *out = Mvec6F32{v[0], v[1], v[2], v[3], v[4], v[5]};
  return VNR_OK;
}

ErrorCode ImageStab3_Util_calcPseudoMvecF(const Mvec6F32* motions, int32_t n, Mvec6F32* out, uint32_t t) {
  if (motions == nullptr || out == nullptr || n < 1 || t > 32768) return VNR_ERROR_PARAM;
  int32_t mean[6];
  for (int k = 0; k < 6; ++k) {
    uint32_t s = 0;
    // The total has to fit a signed 32-bit value. For shifts of 100 pixels, 3276800 each, that
    // holds up to 655 motions.
    for (int32_t i = 0; i < n; ++i) s += uint32_t((&motions[i].a)[k]);
    mean[k] = int32_t(s) / n;
  }
  const Mvec6F32 m{mean[0], mean[1], mean[2], mean[3], mean[4], mean[5]};
  const Mvec6F32 id = identity6();
  return ImageStab3_Util_approachRefF(out, &id, &m, t);
}

ErrorCode ImageStab3_Util_isStableF(const Mvec6F32* motions, int32_t n, int32_t* result, int32_t width,
                                    int32_t height, int32_t ratio) {
  if (motions == nullptr || result == nullptr || n < 1 || width < 1 || height < 1 || ratio < 0)
    return VNR_ERROR_PARAM;
  const int64_t limit = limit_f(ratio, width, height);
  int32_t cx[4], cy[4];
  window_corners_f(width, height, cx, cy);
  ExtremesF e[4];
  ErrorCode st = VNR_OK;
  for (int32_t k = 0; k < n; ++k)
    for (int c = 0; c < 4; ++c) {
      int32_t x = 0, y = 0;
      st |= Mvec6F32_trans(&motions[k], &x, &y, cx[c], cy[c]);
      e[c].add(int64_t(x) - cx[c], int64_t(y) - cy[c]);
    }
  int32_t stable = 1;
  for (const ExtremesF& c : e) {
    const int64_t ax = -c.minDx > c.maxDx ? -c.minDx : c.maxDx;
    const int64_t ay = -c.minDy > c.maxDy ? -c.minDy : c.maxDy;
    if (ax > limit || ay > limit) stable = 0;
  }
  *result = stable;
  return st;
}

ErrorCode ImageStab3_Util_isShakingF(const Mvec6F32* motions, int32_t n, int32_t* result, int32_t width,
                                     int32_t height, int32_t ratio) {
  if (motions == nullptr || result == nullptr || n < 1 || width < 1 || height < 1 || ratio < 0)
    return VNR_ERROR_PARAM;
  // The limit is scaled by n because it is compared with a running sum, not with single
  // displacements.
  const int64_t limit = int64_t(n) * limit_f(ratio, width, height);
  int32_t cx[4], cy[4];
  window_corners_f(width, height, cx, cy);
  // Per corner and axis, a sum over the motions of the size of the corner's displacement: it grows by
  // the displacement while below it and doubles once it has reached it.
  int64_t acc[4][2] = {};
  ErrorCode st = VNR_OK;
  int32_t shaking = 0;
  const int64_t cap = int64_t(1) << 40;
  for (int32_t k = 0; k < n; ++k)
    for (int c = 0; c < 4; ++c) {
      int32_t x = 0, y = 0;
      st |= Mvec6F32_trans(&motions[k], &x, &y, cx[c], cy[c]);
      const int64_t d[2] = {int64_t(x) - cx[c], int64_t(y) - cy[c]};
      for (int a = 0; a < 2; ++a) {
        const int64_t m = d[a] < 0 ? -d[a] : d[a];
        int64_t& v = acc[c][a];
        // Displacements of 3, 4 and 1 give 3, 7 and 14. With n = 3 and a limit of 4 per motion the
        // total limit is 12, so the third motion reports shaking. Only sizes count, so moves in
        // one direction add up too, unlike in isShaking.
        v = v < m ? v + m : 2 * v;
        // Without the cap, repeated doubling over a long set would overflow 64 bits.
        if (v > cap) v = cap;
        if (v > limit) shaking = 1;
      }
    }
  *result = shaking;
  return st;
}

ErrorCode ImageStab3_Util_isFixedF(const Mvec6F32* motion, int32_t* result, int32_t width, int32_t height,
                                   int32_t ratio) {
  if (motion == nullptr || result == nullptr || width < 1 || height < 1 || ratio < 0) return VNR_ERROR_PARAM;
  const int64_t limit = limit_f(ratio, width, height);
  int32_t cx[4], cy[4];
  window_corners_f(width, height, cx, cy);
  ErrorCode st = VNR_OK;
  int32_t fixed = 1;
  for (int c = 0; c < 4; ++c) {
    int32_t x = 0, y = 0;
    st |= Mvec6F32_trans(motion, &x, &y, cx[c], cy[c]);
    int64_t dx = int64_t(x) - cx[c], dy = int64_t(y) - cy[c];
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    // The limit is in whole pixels: ratio 10 at width 1920 gives 19200 >> 15 = 0, and then no
    // motion counts as fixed.
    if (dx >= limit || dy >= limit) fixed = 0;
  }
  *result = fixed;
  return st;
}

// ---------------------------------------------------------------------------------------------------
// Block luma shrink

namespace {

int32_t log2_of(int32_t f) {
  // Any factor other than 4 or 8 is treated as 16, so the row routines need a factor already
  // checked.
  return f == 4 ? 2 : f == 8 ? 3 : 4;
}

// Value of one block from its summed diagonal samples: the mean of f^2 / 2 samples, rounded.
inline uint8_t block_value(uint32_t sum, int32_t factor) {
  const int32_t l = log2_of(factor);
  // Half the sample count is added before the shift: factor 4 has 8 samples, and a sum of 804
  // gives (804 + 4) >> 3 = 101.
  return uint8_t((sum + (uint32_t(1) << (2 * l - 2))) >> (2 * l - 1));
}

}  // namespace

void ImageStab3_Util_shrinkRowY(uint8_t* out, const uint8_t* src, int32_t pitch, int32_t count,
                                int32_t factor) {
  for (int32_t j = 0; j < count; ++j) {
    const uint8_t* b = src + int64_t(j) * factor;
    // The prefetch is only a hint and has no influence on the result.
    __builtin_prefetch(b + 2 * int64_t(pitch) + 128);
    uint32_t s = 0;
    for (int32_t r = 0; r < factor; r += 2) {
      const uint8_t* row0 = b + int64_t(r) * pitch;
      const uint8_t* row1 = row0 + pitch;
      for (int32_t c = 0; c < factor; c += 2) s += uint32_t(row0[c]) + row1[c + 1];
    }
    out[j] = block_value(s, factor);
  }
}

void ImageStab3_Util_shrinkRowYPacked(uint8_t* out, const uint8_t* src, int32_t pitch, int32_t count,
                                      int32_t factor, int32_t y0, int32_t y1) {
  for (int32_t j = 0; j < count; ++j) {
    const uint8_t* b = src + int64_t(j) * factor * 2;  // factor pixels are factor / 2 groups
    __builtin_prefetch(b + 2 * int64_t(pitch) + 128);
    uint32_t s = 0;
    for (int32_t r = 0; r < factor; r += 2) {
      const uint8_t* row0 = b + int64_t(r) * pitch;
      const uint8_t* row1 = row0 + pitch;
      // A four-byte group holds two pixels. The upper row gives the first and the lower row the
      // second, the same diagonal as in the planar routine.
      for (int32_t g = 0; g < factor / 2; ++g) s += uint32_t(row0[4 * g + y0]) + row1[4 * g + y1];
    }
    out[j] = block_value(s, factor);
  }
}

ErrorCode ImageStab3_Util_block_shrink_Y(Image* dst, const Image* src, int32_t factor, int32_t firstRow,
                                         int32_t endRow) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t F = src->format;
  // Both this range test and the packed test below depend on the numeric order of the format
  // constants.
  if (F < IMAGE_FORMAT_YUV422_YUYV || F > IMAGE_FORMAT_YVU420_SEMIPLANAR) return VNR_ERROR_UNSUPPORTED;
  if (factor != 4 && factor != 8 && factor != 16) return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_UINT8 || dst->dat0 == nullptr || src->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  const bool packed = F <= IMAGE_FORMAT_YUV422_UVYY;
  int32_t y0 = 0, y1 = 1, u = 0, v = 0;
  if (packed) ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, F);
  const int32_t sw = src->width, sh = src->height;
  const int32_t sp = image_pitch(src, 0), dp = image_pitch(dst, 0);
  const int32_t n = sw / factor, rowsFull = sh / factor;
  // Columns written: the full blocks, and one more from the last even block when the destination is wider.
  const int32_t cols = n < dst->width ? n : dst->width;
  const bool extraCol = dst->width > n && (sw & ~1) >= factor;
  // The even width keeps a packed group whole. Width 1923 with factor 8 has 240 full blocks, and
  // the extra one starts at column 1914, overlapping the last full block instead of reading past
  // the row.
  const int64_t extraSrcCol = int64_t(sw & ~1) - factor;
  auto shrink_row = [&](int32_t i, int64_t srcRow) {
    const uint8_t* s = src->dat0 + srcRow * sp;
    uint8_t* o = dst->dat0 + int64_t(i) * dp;
    if (packed) {
      ImageStab3_Util_shrinkRowYPacked(o, s, sp, cols, factor, y0, y1);
      // An extra column implies cols equals n, so it directly follows the full blocks. Destination
      // columns beyond it are not written.
      if (extraCol) ImageStab3_Util_shrinkRowYPacked(o + n, s + extraSrcCol * 2, sp, 1, factor, y0, y1);
    } else {
      ImageStab3_Util_shrinkRowY(o, s, sp, cols, factor);
      if (extraCol) ImageStab3_Util_shrinkRowY(o + n, s + extraSrcCol, sp, 1, factor);
    }
  };
  // Rows of whole source blocks, within the destination.
  const int32_t first = firstRow < 0 ? 0 : firstRow;
  int32_t end = endRow < dst->height ? endRow : dst->height;
  end = end < rowsFull ? end : rowsFull;
  // Each row depends on the source alone, so a caller may split the rows into ranges.
  for (int32_t i = first; i < end; ++i) shrink_row(i, int64_t(i) * factor);
  // Rows that end at the last whole block row also give the destination's partial last row, from the
  // frame's bottom rows.
  if (endRow == rowsFull && dst->height > rowsFull && sh >= factor && first <= rowsFull)
    shrink_row(rowsFull, int64_t(sh) - factor);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
