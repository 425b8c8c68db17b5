/*
 * Stateless geometry helpers for two motion models, the fixed-point affine Mvec6F32, where 32768
 * is one, and the double 3x3 Mvec8Real. One group converts, recentres, divides, blends and
 * averages motions. The stable, fixed and shaking tests move the four centred frame corners by the
 * motions and compare the displacements with a share of the longer frame side. The clipping
 * functions map rectangle corners through a homography or its inverse. Where several steps can
 * fail, their statuses are mostly OR-ed together, so outputs may be written although an error is
 * returned.
 */
#include "engines/moviestab/core/moviestab3_util.h"

#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"

namespace vnr::VNR_INSTANCE {

using moviestab::corner_margin;
using moviestab::trunc_i32;
using moviestab::valid_rect;

namespace {

// The frame corners in centred coordinates, in the order the tests probe them.
void corners_f(int32_t w, int32_t h, int32_t (&c)[8]) {
  // Integer halves drop the odd pixel: a width of 1919 gives corners at 959 either side, where
  // corners_d keeps 959.5.
  const int32_t x = w / 2, y = h / 2;
  const int32_t v[8] = {-x, -y, x, -y, -x, y, x, y};
  for (int i = 0; i < 8; ++i) c[i] = v[i];
}
void corners_d(int32_t w, int32_t h, double (&c)[8]) {
  const double x = w * 0.5, y = h * 0.5;
  const double v[8] = {-x, -y, x, -y, -x, y, x, y};
  for (int i = 0; i < 8; ++i) c[i] = v[i];
}

// The displacement of corner k under a motion, in pixels.
ErrorCode corner_shift(const Mvec6F32* m, const int32_t (&c)[8], int k, int64_t* dx, int64_t* dy) {
  int32_t x, y;
  const ErrorCode st = Mvec6F32_trans(m, &x, &y, c[2 * k], c[2 * k + 1]);
  *dx = int64_t(x) - c[2 * k];
  *dy = int64_t(y) - c[2 * k + 1];
  return st;
}
ErrorCode corner_shift(const Mvec8Real* m, const double (&c)[8], int k, double* dx, double* dy) {
  double x, y;
  const ErrorCode st = Mvec8Real_trans2DReal(m, &x, &y, c[2 * k], c[2 * k + 1]);
  *dx = x - c[2 * k];
  *dy = y - c[2 * k + 1];
  return st;
}

int64_t threshold_f(int32_t w, int32_t h, int32_t ratio) {
  // The ratio has 15 fraction bits, so 32768 means the whole longer side. For 1920 pixels and 328
  // the result is 19; the product is taken in 64 bits before the shift.
  return (int64_t(ratio) * (w > h ? w : h)) >> 15;
}

// Extremes of the corner displacements over the ring, per corner; the stable test compares
// max(-min, max) with T on each axis.
template <typename V>
struct Extremes {
  V minx, maxx, miny, maxy;
};

// The extremes of corner k's displacements over the ring; the status of the mappings is OR-ed into st.
template <typename M, typename V, typename C>
Extremes<V> corner_extremes(const M* ring, int32_t n, const C& corners, int k, V lo, V hi, ErrorCode* st) {
  // Minima start at the high limit and maxima at the low one, so the first displacement replaces
  // both.
  Extremes<V> e{hi, lo, hi, lo};
  for (int32_t i = 0; i < n; ++i) {
    V dx, dy;
    *st |= corner_shift(&ring[i], corners, k, &dx, &dy);
    if (dx < e.minx) e.minx = dx;
    if (dx > e.maxx) e.maxx = dx;
    if (dy < e.miny) e.miny = dy;
    if (dy > e.maxy) e.maxy = dy;
  }
  return e;
}

template <typename M, typename V, typename C>
ErrorCode stable_test(const M* ring, int32_t n, int32_t* flag, const C& corners, V T, V lo, V hi) {
  ErrorCode st = VNR_OK;
  int32_t stable = 1;
  for (int k = 0; k < 4 && stable; ++k) {
    const Extremes<V> e = corner_extremes(ring, n, corners, k, lo, hi, &st);
    // The larger of -min and max is the greatest distance moved in either direction. A
    // displacement equal to T still counts as stable, unlike in fixed_test.
    const V ex = -e.minx > e.maxx ? -e.minx : e.maxx, ey = -e.miny > e.maxy ? -e.miny : e.maxy;
    if (ex > T || ey > T) stable = 0;
  }
  *flag = stable;
  return st;
}

// Tests one motion, and a displacement equal to T already fails it. With T at 0 even the identity
// is therefore not fixed. The loop stops at the first failing corner, so the status covers only
// the corners tried.
template <typename M, typename V, typename C>
ErrorCode fixed_test(const M* m, int32_t* flag, const C& corners, V T) {
  ErrorCode st = VNR_OK;
  int32_t fixed = 1;
  for (int k = 0; k < 4 && fixed; ++k) {
    V dx, dy;
    st |= corner_shift(m, corners, k, &dx, &dy);
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    if (dx >= T || dy >= T) fixed = 0;
  }
  *flag = fixed;
  return st;
}

// The position of an edge from a to b (x, y pairs) at coordinate v of the axis `along` (1: y, 0: x),
// interpolated, or the end point nearer v when v lies beyond the edge.
double edge_at(const double* a, const double* b, int along, double v) {
  const double a0 = a[along], b0 = b[along];
  const int other = 1 - along;
  // An edge with no extent along the axis would divide by zero below, so its first end point
  // stands for it.
  if (a0 == b0) return a[other];
  // For an edge from (10, 0) to (20, 100) at y = 25, t is 0.25 and the result x is 12.5.
  const double t = (v - a0) / (b0 - a0);
  if (t <= 0.0) return a[other];
  if (t >= 1.0) return b[other];
  return a[other] + t * (b[other] - a[other]);
}

}  // namespace

ErrorCode MovieStab3_Util_Mvec6F32_toMvec8Real(Mvec8Real* out, const Mvec6F32* in) {
  return Deshaker_Util_Mvec6F32_toMvec8Real(out, in);
}

ErrorCode MovieStab3_Util_Mvec8Real_toMvec6F32(Mvec6F32* out, const Mvec8Real* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  // Evaluated in pairs a with c, b with d, tx with ty; any term out of range refuses the whole model.
  static const int order[6] = {0, 3, 1, 4, 2, 5};
  int32_t t[6];
  for (int i : order) {
    // Dividing by m[8] normalises the homography; its perspective terms m[6] and m[7] have no
    // place in the affine form and are dropped. A shift of 2.5 pixels becomes 81920.
    const double v = in->m[i] * 32768.0 / in->m[8];
    // The negated range test also refuses infinities and values that are not numbers, as a zero
    // m[8] gives. The output is then the identity, never a half-converted model.
    if (!(v >= -1073741825.0 && v <= 1073741824.0)) {
      Mvec6F32_setIdentity(out);
      return VNR_ERROR_PARAM;
    }
    t[i] = int32_t(v);
  }
  out->a = t[0];
  out->b = t[1];
  out->tx = t[2];
  out->c = t[3];
  out->d = t[4];
  out->ty = t[5];
  return VNR_OK;
}

ErrorCode MovieStab3_Util_changeOriginMvecF(Mvec6F32* out, const Mvec6F32* in, int32_t ox, int32_t oy) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  Mvec6F32 to, back;
  Mvec6F32_setIdentity(&to);
  Mvec6F32_setIdentity(&back);
  // The offsets go straight into the translation terms, so they must be in the same fixed-point
  // unit as tx and ty.
  to.tx = ox;
  to.ty = oy;
  back.tx = moviestab::wsub(0, ox);
  back.ty = moviestab::wsub(0, oy);
  // The motion is wrapped between a shift to the new origin and the shift back. Doubling about an
  // origin at 10 gives 2 * (x + 10) - 10, that is 2x + 10.
  ErrorCode st = Mvec6F32_multDouble(out, in, &to);
  return st | Mvec6F32_multDouble(out, &back, out);
}

ErrorCode MovieStab3_Util_changeOriginMvec(Mvec8Real* out, const Mvec8Real* in, double ox, double oy) {
  return Deshaker_Util_changeOriginMvec(out, in, ox, oy);
}

ErrorCode MovieStab3_Util_div(Mvec8Real* out, const Mvec8Real* a, const Mvec8Real* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real inv;
  Mvec8Real_inv(&inv, b);  // a singular b leaves the identity, which is what is wanted
  // What remains of a once b has been undone. The status is that of the product alone, so a
  // singular b gives a back without an error from the inversion.
  return Mvec8Real_mult(out, a, &inv);
}

ErrorCode MovieStab3_Util_divF(Mvec6F32* out, const Mvec6F32* a, const Mvec6F32* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  Mvec6F32 inv;
  // A motion without an inverse is replaced by the identity, so the result is then a itself.
  if (Mvec6F32_inv2(&inv, b) != VNR_OK) Mvec6F32_setIdentity(&inv);
  return Mvec6F32_multDouble(out, a, &inv);
}

ErrorCode MovieStab3_Util_approachRefF(Mvec6F32* out, const Mvec6F32* ref, const Mvec6F32* src,
                                       int32_t weight) {
  // Weight 0 keeps src and 32768 gives ref. A null motion stands for the identity, which
  // calcPseudoMvecF uses to fade towards no motion.
  if (out == nullptr || weight < 0 || weight > 32768) return VNR_ERROR_PARAM;
  Mvec6F32 id;
  Mvec6F32_setIdentity(&id);
  const Mvec6F32* r = ref != nullptr ? ref : &id;
  const Mvec6F32* s = src != nullptr ? src : &id;
  const int32_t rv[6] = {r->a, r->b, r->tx, r->c, r->d, r->ty};
  const int32_t sv[6] = {s->a, s->b, s->tx, s->c, s->d, s->ty};
  int32_t o[6];
  // The difference is taken in 64 bits because two 32-bit terms can lie further apart than 32 bits
  // hold. From 0 to 32768 with weight 8192 the result is 8192. The terms were copied beforehand,
  // so out may be ref or src.
  for (int i = 0; i < 6; ++i) o[i] = int32_t(sv[i] + (((int64_t(rv[i]) - sv[i]) * weight) >> 15));
  *out = Mvec6F32{o[0], o[1], o[2], o[3], o[4], o[5]};
  return VNR_OK;
}

ErrorCode MovieStab3_Util_approachRef(Mvec8Real* out, const Mvec8Real* ref, const Mvec8Real* src,
                                      double weight) {
  return Deshaker_Util_approachRef(out, ref, src, weight);
}

ErrorCode MovieStab3_Util_calcPseudoMvecF(const Mvec6F32* ring, int32_t n, Mvec6F32* out, int32_t weight) {
  if (ring == nullptr || out == nullptr || n < 1 || weight < 0 || weight > 32768) return VNR_ERROR_PARAM;
  // With 64-bit sums even the largest n of extreme 32-bit terms fits; a 32-bit sum could overflow
  // after two motions.
  int64_t sum[6] = {0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v[6] = {ring[i].a, ring[i].b, ring[i].tx, ring[i].c, ring[i].d, ring[i].ty};
    for (int k = 0; k < 6; ++k) sum[k] += v[k];
  }
  const Mvec6F32 mean{int32_t(sum[0] / n), int32_t(sum[1] / n), int32_t(sum[2] / n),
                      int32_t(sum[3] / n), int32_t(sum[4] / n), int32_t(sum[5] / n)};
  // The mean is the source and the null reference the identity, so a larger weight gives a weaker
  // motion.
  return MovieStab3_Util_approachRefF(out, nullptr, &mean, weight);
}

ErrorCode MovieStab3_Util_calcPseudoMvec(const Mvec8Real* ring, int32_t n, Mvec8Real* out, double weight) {
  if (ring == nullptr || out == nullptr || n < 1 || !(weight >= 0.0 && weight <= 1.0)) return VNR_ERROR_PARAM;
  Mvec8Real mean;
  Mvec8Real_setIdentity(&mean);
  // The nine elements are averaged as they stand, without first dividing by m[8], so motions of
  // different scale count unequally.
  for (int k = 0; k < 9; ++k) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += ring[i].m[k];
    mean.m[k] = s / n;
  }
  return MovieStab3_Util_approachRef(out, nullptr, &mean, weight);
}

ErrorCode MovieStab3_Util_isStableF(const Mvec6F32* ring, int32_t n, int32_t* flag, int32_t w, int32_t h,
                                    int32_t ratio) {
  if (ring == nullptr || flag == nullptr || n < 1 || w < 1 || h < 1 || ratio < 0) return VNR_ERROR_PARAM;
  int32_t c[8];
  corners_f(w, h, c);
  // The limits are half the 64-bit range, which leaves room to negate a minimum without overflow.
  return stable_test<Mvec6F32, int64_t>(ring, n, flag, c, threshold_f(w, h, ratio), INT64_MIN / 2,
                                        INT64_MAX / 2);
}

ErrorCode MovieStab3_Util_isFixedF(const Mvec6F32* m, int32_t* flag, int32_t w, int32_t h, int32_t ratio) {
  if (m == nullptr || flag == nullptr || w < 1 || h < 1 || ratio < 0) return VNR_ERROR_PARAM;
  int32_t c[8];
  corners_f(w, h, c);
  return fixed_test<Mvec6F32, int64_t>(m, flag, c, threshold_f(w, h, ratio));
}

ErrorCode MovieStab3_Util_isShakingF(const Mvec6F32* ring, int32_t n, int32_t* flag, int32_t w, int32_t h,
                                     int32_t ratio) {
  if (ring == nullptr || flag == nullptr || n < 1 || w < 1 || h < 1 || ratio < 0) return VNR_ERROR_PARAM;
  int32_t c[8];
  corners_f(w, h, c);
  // The limit grows with the ring length because it is compared with a running total, not with a
  // single displacement.
  const int64_t limit = threshold_f(w, h, ratio) * n;
  // The sums can double per motion; they are held within ±2^61 so that nothing overflows.
  const int64_t cap = int64_t(1) << 61;
  ErrorCode st = VNR_OK;
  for (int k = 0; k < 4; ++k) {
    int64_t sx = 0, sy = 0;
    for (int32_t i = 0; i < n; ++i) {
      int64_t dx, dy;
      st |= corner_shift(&ring[i], c, k, &dx, &dy);
      // The total adds the larger of itself and the new displacement, so it never falls below
      // zero: displacements 5, 5, 5 give 5, 10, 20.
      sx = moviestab::clamp<int64_t>(sx + (sx > dx ? sx : dx), -cap, cap);
      sy = moviestab::clamp<int64_t>(sy + (sy > dy ? sy : dy), -cap, cap);
      // The first corner and axis over the limit settles the answer, and the remaining motions are
      // not mapped.
      if (sx > limit || sy > limit) {
        *flag = 1;
        return st;
      }
    }
  }
  *flag = 0;
  return st;
}

ErrorCode MovieStab3_Util_isStable(const Mvec8Real* ring, int32_t n, int32_t* flag, int32_t w, int32_t h,
                                   double ratio) {
  // The ratio is a plain fraction of the longer side here, not a 15-bit one; the negated test also
  // refuses a ratio that is not a number.
  if (ring == nullptr || flag == nullptr || n < 1 || w < 1 || h < 1 || !(ratio >= 0.0))
    return VNR_ERROR_PARAM;
  double c[8];
  corners_d(w, h, c);
  return stable_test<Mvec8Real, double>(ring, n, flag, c, (w > h ? w : h) * ratio, -1e100, 1e100);
}

ErrorCode MovieStab3_Util_isFixed(const Mvec8Real* m, int32_t* flag, int32_t w, int32_t h, double ratio) {
  if (m == nullptr || flag == nullptr || w < 1 || h < 1 || !(ratio >= 0.0)) return VNR_ERROR_PARAM;
  double c[8];
  corners_d(w, h, c);
  return fixed_test<Mvec8Real, double>(m, flag, c, (w > h ? w : h) * ratio);
}

ErrorCode MovieStab3_Util_isShaking(const Mvec8Real* ring, int32_t n, int32_t* flag, int32_t w, int32_t h,
                                    double ratio) {
  if (ring == nullptr || flag == nullptr || n < 1 || w < 1 || h < 1 || !(ratio >= 0.0))
    return VNR_ERROR_PARAM;
  double c[8];
  corners_d(w, h, c);
  const double T = (w > h ? w : h) * ratio;
  ErrorCode st = VNR_OK;
  for (int k = 0; k < 4; ++k) {
    const Extremes<double> e = corner_extremes(ring, n, c, k, -1e100, 1e100, &st);
    // A corner must pass T in both directions on one axis within the ring. With T at 10, extremes
    // of -12 and 11 are shaking, while 0 and 50, a steady move one way, are not.
    if ((e.maxx > T && -e.minx > T) || (e.maxy > T && -e.miny > T)) {
      *flag = 1;
      return st;
    }
  }
  *flag = 0;
  return st;
}

ErrorCode MovieStab3_Util_calcClippingQuadr(const Mvec8Real* m, double* quad, const Rect* bound,
                                            const Rect* out, int32_t* margin) {
  if (m == nullptr || quad == nullptr || out == nullptr || !valid_rect(out) ||
      (bound != nullptr && !valid_rect(bound))) {
    return VNR_ERROR_PARAM;
  }
  // Without a bound the four limits stay 0, and the margin is measured against that single point.
  double L = 0.0, T = 0.0, R = 0.0, B = 0.0;
  if (bound != nullptr) {
    L = bound->left;
    T = bound->top;
    // The right and bottom limits lie two below the rectangle's own edges: a right edge of 1920
    // gives 1918.
    R = double(bound->right) - 2.0;
    B = double(bound->bottom) - 2.0;
  }
  double p[8];
  const ErrorCode st = homography_map_corners(m, out, p);
  for (int i = 0; i < 8; ++i) quad[i] = p[i];
  if (margin != nullptr) *margin = corner_margin<double>(p, L, T, R, B);
  return st;
}

ErrorCode MovieStab3_Util_checkOutputRange(const Mvec8Real* m, const Rect* r1, const Rect* r2,
                                           int32_t* flag) {
  if (m == nullptr || r1 == nullptr || r2 == nullptr || flag == nullptr || !valid_rect(r1) ||
      !valid_rect(r2)) {
    return VNR_ERROR_PARAM;
  }
  Mvec8Real inv;
  ErrorCode st = Mvec8Real_inv(&inv, m);
  double p[8];
  st |= homography_map_corners(&inv, r1, p);
  // A mapped corner is compared only with the two sides of r2 that meet at the same corner. Left
  // and top are inclusive, right and bottom exclusive, and a coordinate that is not a number
  // clears the flag.
  const bool inside = p[0] >= r2->left && p[1] >= r2->top && p[2] < r2->right && p[3] >= r2->top &&
                      p[4] >= r2->left && p[5] < r2->bottom && p[6] < r2->right && p[7] < r2->bottom;
  *flag = inside ? 1 : 0;
  return st;
}

// Shrinks rect so that it fits inside the bound as seen through the inverse of m. The mapped bound
// is a quadrilateral, and each of its edges limits one side of rect.
ErrorCode MovieStab3_Util_calcMaxClippingRect(const Mvec8Real* m, Rect* rect, const Rect* bound,
                                              const Rect* spare, int32_t* flag) {
  if (m == nullptr || rect == nullptr || bound == nullptr || spare == nullptr || !valid_rect(rect) ||
      !valid_rect(bound) || !valid_rect(spare)) {
    return VNR_ERROR_PARAM;
  }
  if (flag != nullptr) *flag = 1;
  Mvec8Real inv;
  ErrorCode st = Mvec8Real_inv(&inv, m);
  double q[8];
  st |= homography_map_corners(&inv, bound, q);
  const double* P[4] = {&q[0], &q[2], &q[4], &q[6]};  // top-left, top-right, bottom-left, bottom-right
  auto larger = [](double a, double b) { return a > b ? a : b; };
  auto smaller = [](double a, double b) { return a < b ? a : b; };
  // The edge is straight, so its innermost point over rect's height lies at one of the two ends,
  // and probing both is enough. Adding 1 before truncation puts the side strictly inside for
  // coordinates from 0 up: 12.3 and 12.0 both give 13.
  const int32_t left =
      trunc_i32(larger(edge_at(P[0], P[2], 1, rect->top), edge_at(P[0], P[2], 1, rect->bottom)) + 1.0);
  // Here the smaller value is the inner one, and truncation alone already moves a positive
  // coordinate inwards.
  const int32_t right =
      trunc_i32(smaller(edge_at(P[1], P[3], 1, rect->top), edge_at(P[1], P[3], 1, rect->bottom)));
  const int32_t top =
      trunc_i32(larger(edge_at(P[0], P[1], 0, rect->left), edge_at(P[0], P[1], 0, rect->right)) + 1.0);
  const int32_t bottom =
      trunc_i32(smaller(edge_at(P[2], P[3], 0, rect->left), edge_at(P[2], P[3], 0, rect->right)));
  // The inner of the old and new side is taken on all four sides, so rect never grows.
  Rect r{left > rect->left ? left : rect->left, top > rect->top ? top : rect->top,
         right < rect->right ? right : rect->right, bottom < rect->bottom ? bottom : rect->bottom};
  // The comparison comes before the trimming to even sizes, so a rectangle that only loses an odd
  // pixel keeps flag 1.
  if (flag != nullptr &&
      (r.left != rect->left || r.top != rect->top || r.right != rect->right || r.bottom != rect->bottom)) {
    *flag = 0;
  }
  // Width and height are made even at the far side: 13 to 1900 is 1887 wide and becomes 13 to
  // 1899. The subtraction is done in 64 bits so that extreme coordinates don't overflow.
  if ((int64_t(r.right) - r.left) & 1) --r.right;
  if ((int64_t(r.bottom) - r.top) & 1) --r.bottom;
  *rect = r;
  return st;
}

ErrorCode MovieStab3_Util_getAffineMvec(Mvec8Real* out, const Mvec8Real* in, int32_t w, int32_t h, double f) {
  if (out == nullptr || in == nullptr || w < 1 || h < 1 || !(f > 0.0) || in->m[8] == 0.0)
    return VNR_ERROR_PARAM;
  // Working on a copy leaves out untouched when the tilts can't be removed, and lets out be the
  // same object as in.
  Mvec8Real M = *in;
  const ErrorCode st = homography_remove_tilts(&M, f);
  if (st != VNR_OK) return st;
  *out = M;
  return VNR_OK;
}

ErrorCode MovieStab3_Util_calcRSTransform(Mvec8Real* out, const Mvec8Real* in, double ox, double oy,
                                          int32_t w, int32_t h, double c, int32_t orientation) {
  if (out == nullptr || in == nullptr || w < 1 || h < 1 || (orientation != 0 && orientation != 1)) {
    return VNR_ERROR_PARAM;
  }
  Mvec8Real moved;
  // The translation depends on the origin, so the motion is first moved to (ox, oy) and only then
  // are m[2] and m[5] read.
  ErrorCode st = MovieStab3_Util_changeOriginMvec(&moved, in, ox, oy);
  const double tx = c * moved.m[2], ty = c * moved.m[5];
  const double wh = double(w) * double(h);
  Mvec8Real_setIdentity(out);
  // The shift grows with the share of the frame passed in scan order. Row by row that share is y /
  // h + x / (w * h), hence the tiny x terms; the other orientation swaps the axes. With h 1000 and
  // ty 10, m[4] is 0.99.
  if (orientation == 0) {
    out->m[0] = 1.0 - tx / wh;
    out->m[1] = -tx / h;
    out->m[3] = -ty / wh;
    out->m[4] = 1.0 - ty / h;
  } else {
    out->m[0] = 1.0 - tx / w;
    out->m[1] = -tx / wh;
    out->m[3] = -ty / w;
    out->m[4] = 1.0 - ty / wh;
  }
  // The matrix built above is inverted in place, so the caller receives the inverse of the shift
  // model.
  return st | Mvec8Real_inv(out, out);
}

}  // namespace vnr::VNR_INSTANCE
