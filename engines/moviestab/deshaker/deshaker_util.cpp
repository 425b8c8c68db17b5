/*
 * Provides stateless arithmetic on 3 x 3 homographies stored row by row, where m2 and m5 hold the
 * translation, m6 and m7 the perspective terms and m8 the divisor. Operations that must work about
 * a chosen point move the origin there, do their work and, where needed, move it back. The corner
 * routines carry a crop rectangle through a homography and reduce the four results to a margin or
 * an overflow. Statuses are OR-ed together, so a failed motion-model call is reported even where
 * the calculation runs on.
 */
#include "engines/moviestab/deshaker/deshaker_util.h"

#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

using moviestab::corner_margin;
using moviestab::trunc_i32;
using moviestab::valid_rect;

namespace {

// The signed overflow of two near-side distances (counted when negative) and two far-side distances
// (counted when positive).
int32_t overflow_of(double near1, double near2, double far1, double far2) {
  double lo = 0.0, hi = 0.0;
  if (near1 < lo) lo = near1;
  if (near2 < lo) lo = near2;
  if (far1 > hi) hi = far1;
  if (far2 > hi) hi = far2;
  // Truncation forgives less than one pixel: -0.5 becomes 0 and counts as inside, while -3.5
  // becomes -3 and is returned as -4. The extra unit covers the dropped fraction.
  const int32_t l = trunc_i32(lo), r = trunc_i32(hi);
  if (l == 0 && r == 0) return 0;
  // With overflow on both sides, a shift that cures one worsens the other, so no direction is
  // reported.
  if (l != 0 && r != 0) return 0;
  return r != 0 ? moviestab::wadd(r, 1) : moviestab::wsub(l, 1);
}

// calcOutOfRange on axis 0 (x: left corners against x0, right corners against x1 - 2) or 1 (y: top
// corners against y0, bottom corners against y1 - 2).
ErrorCode out_of_range(const Mvec8Real* m, const Rect* bounds, const Rect* crop, int32_t* out, int axis) {
  if (m == nullptr || bounds == nullptr || crop == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  double p[8];
  const ErrorCode st = homography_map_corners(m, crop, p);
  if (axis == 0) {
    // p holds x, y pairs in the order top-left, top-right, bottom-left, bottom-right, so indices 0
    // and 4 are the left x values and 2 and 6 the right ones. A right bound of 1920 gives a limit
    // of 1918.
    const double l = bounds->left, r = double(bounds->right) - 2.0;
    *out = overflow_of(p[0] - l, p[4] - l, p[2] - r, p[6] - r);
  } else {
    const double t = bounds->top, b = double(bounds->bottom) - 2.0;
    *out = overflow_of(p[1] - t, p[3] - t, p[5] - b, p[7] - b);
  }
  return st;
}

}  // namespace

ErrorCode homography_map_corners(const Mvec8Real* m, const Rect* crop, double (&p)[8]) {
  ErrorCode st = VNR_OK;
  st |= Mvec8Real_trans2DReal(m, &p[0], &p[1], crop->left, crop->top);
  st |= Mvec8Real_trans2DReal(m, &p[2], &p[3], crop->right, crop->top);
  st |= Mvec8Real_trans2DReal(m, &p[4], &p[5], crop->left, crop->bottom);
  st |= Mvec8Real_trans2DReal(m, &p[6], &p[7], crop->right, crop->bottom);
  return st;
}

void homography_translation(Mvec8Real* m, double tx, double ty) {
  Mvec8Real_setIdentity(m);
  m->m[2] = tx;
  m->m[5] = ty;
}

ErrorCode homography_remove_tilts(Mvec8Real* M, double f) {
  for (int axis = 0; axis < 2; ++axis) {
    // axis 0 removes the tilt of m6 against the first column, axis 1 that of m7 against the second.
    const double p = axis == 0 ? M->m[6] : M->m[7];
    const double q = axis == 0 ? M->m[0] : M->m[4];
    // s and c form a rotation whose product with M cancels the perspective term when q is
    // positive. With f = 4, p = 0.75 and q = 4, s is 3 / 5 = 0.6 and c is 0.8; the new term is
    // -0.15 * 4 + 0.8 * 0.75 = 0.
    const double s = f * p / RawDouble_sqrt(q * q + f * f * p * p);
    // Written as a negated range so that NaN fails too, which arises as 0 / 0 when p and q are
    // both 0.
    if (!(s >= -1.0 && s <= 1.0)) return VNR_ERROR_PARAM;
    const double c = RawDouble_sqrt(1.0 - s * s);
    Mvec8Real K;
    Mvec8Real_setIdentity(&K);
    if (axis == 0) {
      K.m[0] = c;
      K.m[6] = -s / f;
    } else {
      K.m[4] = c;
      K.m[7] = -s / f;
    }
    K.m[8] = c;
    Mvec8Real_mult(M, &K, M);
  }
  const double z = M->m[8];
  if (z == 0.0) return VNR_ERROR_PARAM;
  for (int i = 0; i < 6; ++i) M->m[i] /= z;
  // The y pass can put a remainder back into m6 through m3, so both terms are cleared by hand to
  // leave an exactly affine matrix.
  M->m[6] = M->m[7] = 0.0;
  M->m[8] = 1.0;
  return VNR_OK;
}

ErrorCode Deshaker_Util_div(Mvec8Real* out, const Mvec8Real* A, const Mvec8Real* B) {
  if (out == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real inv;
  ErrorCode st = Mvec8Real_inv(&inv, B);
  return st | Mvec8Real_mult(out, A, &inv);
}

ErrorCode Deshaker_Util_normalizeMvec(Mvec8Real* m, const Mvec8Real* ref) {
  if (m == nullptr || ref == nullptr || ref->m[8] == 0.0) return VNR_ERROR_PARAM;
  const double k = 1.0 / ref->m[8];
  for (int i = 0; i < 8; ++i) m->m[i] *= k;
  m->m[8] = 1.0;
  return VNR_OK;
}

ErrorCode Deshaker_Util_approachRef(Mvec8Real* out, const Mvec8Real* ref, const Mvec8Real* cur, double t) {
  if (out == nullptr || !(t >= 0.0 && t <= 1.0)) return VNR_ERROR_PARAM;
  Mvec8Real id;
  Mvec8Real_setIdentity(&id);
  const Mvec8Real* r = ref != nullptr ? ref : &id;
  const Mvec8Real* c = cur != nullptr ? cur : &id;
  double v[9];
  for (int i = 0; i < 9; ++i) v[i] = c->m[i] + (r->m[i] - c->m[i]) * t;
  for (int i = 0; i < 9; ++i) out->m[i] = v[i];
  return VNR_OK;
}

ErrorCode Deshaker_Util_calcRSTransform(Mvec8Real* out, const Mvec8Real* motion, const Mvec8Real* centre,
                                        int32_t width, int32_t height, double k, int32_t orientation) {
  if (out == nullptr || motion == nullptr || centre == nullptr || width < 1 || height < 1 ||
      !(centre->m[8] > 0.0)) {
    return VNR_ERROR_PARAM;
  }
  Mvec8Real T, Tinv, L;
  const double cx = centre->m[2] / centre->m[8], cy = centre->m[5] / centre->m[8];
  homography_translation(&T, -cx, -cy);
  ErrorCode st = Mvec8Real_inv(&Tinv, &T);
  st |= Mvec8Real_mult(&L, motion, &Tinv);
  // L is the motion seen with the centre point as origin, so its m2 and m5 are the shift at that
  // point, free of what rotation or zoom adds far from it.
  st |= Mvec8Real_mult(&L, &T, &L);
  // motion and centre have been read by now, so out may be either of them.
  Mvec8Real_setIdentity(out);
  const double tx = L.m[2], ty = L.m[5];
  const double n = double(width) * double(height);
  if (orientation == 0) {
    // Rows are read one after another, so the displacement grows with y: k = 0.8, tx = 10 and
    // height = 1000 give m1 = -0.008, which moves row 500 by -4. One pixel along x takes only one
    // part in width times height of the frame, hence the division by n below.
    out->m[1] -= k * tx / height;
    out->m[4] -= k * ty / height;
    out->m[0] -= k * tx / n;
    out->m[3] -= k * ty / n;
  } else if (orientation == 1) {
    out->m[0] -= k * tx / width;
    out->m[3] -= k * ty / width;
    out->m[1] -= k * tx / n;
    out->m[4] -= k * ty / n;
  } else {
    return st | VNR_ERROR_PARAM;
  }
  return st | Mvec8Real_inv(out, out);
}

ErrorCode Deshaker_Util_changeOriginMvec(Mvec8Real* out, const Mvec8Real* m, double ox, double oy) {
  if (out == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real S, U;
  homography_translation(&S, ox, oy);
  homography_translation(&U, -ox, -oy);
  ErrorCode st = Mvec8Real_mult(out, m, &S);
  return st | Mvec8Real_mult(out, &U, out);
}

ErrorCode Deshaker_Util_setRotation(Mvec8Real* out, double sx, double sy, double sz, int32_t f,
                                    int32_t inverse) {
  if (out == nullptr) return VNR_ERROR_PARAM;
  // Only the non-negative root is taken, so each angle lies within 90 degrees either way; a sine
  // of 0.6 gives 0.8. The sign flip for the inverse comes later and leaves the cosines valid.
  auto cosine = [](double s) { return s == 0.0 ? 1.0 : RawDouble_sqrt(1.0 - s * s); };
  const double cx = cosine(sx), cy = cosine(sy), cz = cosine(sz);
  const double fd = f;
  if (inverse != 0) {
    sx = -sx;
    sy = -sy;
    sz = -sz;
  }
  Mvec8Real Rz, Rx, Ry;
  Mvec8Real_setIdentity(&Rz);
  Mvec8Real_setIdentity(&Rx);
  Mvec8Real_setIdentity(&Ry);
  Rz.m[0] = cz;
  Rz.m[1] = -sz;
  Rz.m[3] = sz;
  Rz.m[4] = cz;
  Rx.m[4] = cx;
  Rx.m[5] = -fd * sx;
  Rx.m[7] = sx / fd;
  Rx.m[8] = cx;
  Ry.m[0] = cy;
  Ry.m[2] = fd * sy;
  Ry.m[6] = -sy / fd;
  Ry.m[8] = cy;
  ErrorCode st;
  if (inverse == 0) {
    st = Mvec8Real_mult(out, &Rx, &Rz);
    st |= Mvec8Real_mult(out, &Ry, out);
  } else {
    // Reversing the product order as well as the signs undoes the forward rotation: Rz, Rx, Ry
    // instead of Ry, Rx, Rz.
    st = Mvec8Real_mult(out, &Rx, &Ry);
    st |= Mvec8Real_mult(out, &Rz, out);
  }
  return st;
}

ErrorCode Deshaker_Util_calcZRotSin(const Mvec8Real* m, double* out, int32_t axis) {
  if (m == nullptr || out == nullptr || (axis != 0 && axis != 1)) return VNR_ERROR_PARAM;
  Mvec8Real L;
  const ErrorCode st = Mvec8Real_inv(&L, m);
  if (!(L.m[8] > 0.0)) {
    *out = 0.0;
    return st;
  }
  const double p0x = L.m[2] / L.m[8], p0y = L.m[5] / L.m[8];
  const double x = axis == 0 ? 1024.0 : 0.0, y = axis == 0 ? 0.0 : 1024.0;
  const double den = L.m[8] + 1024.0 * (axis == 0 ? L.m[6] : L.m[7]);
  if (!(den > 0.0)) return st | VNR_ERROR_PARAM;
  double dx = (L.m[0] * x + L.m[1] * y + L.m[2]) / den - p0x;
  double dy = (L.m[3] * x + L.m[4] * y + L.m[5]) / den - p0y;
  // A direction that points backwards is flattened onto the other axis, which holds the result at
  // 1 or -1 for rolls beyond a right angle.
  if (axis == 0 && dx < 0.0) dx = 0.0;
  if (axis == 1 && dy < 0.0) dy = 0.0;
  // For axis 0, dx = 800 and dy = -600 give n = 1000 and a sine of 0.6. The signs used below undo
  // the inversion of m, so both axes report the roll of m itself.
  const double n = RawDouble_sqrt(dx * dx + dy * dy);
  if (!(n > 0.0)) {
    *out = 0.0;
    return st;
  }
  *out = axis == 0 ? -dy / n : dx / n;
  return st;
}

ErrorCode Deshaker_Util_getAffineMvec(Mvec8Real* out, const Mvec8Real* m, int32_t f) {
  if (out == nullptr || m == nullptr || f < 1 || m->m[8] == 0.0) return VNR_ERROR_PARAM;
  const double p0x = m->m[2] / m->m[8], p0y = m->m[5] / m->m[8];
  Mvec8Real L;
  // The work is done on a local so that a failure in homography_remove_tilts, which may leave its
  // argument half changed, does not reach out.
  ErrorCode st = Deshaker_Util_changeOriginMvec(&L, m, p0x, p0y);
  const ErrorCode tilt = homography_remove_tilts(&L, f);
  if (tilt != VNR_OK) return st | tilt;
  st |= Deshaker_Util_changeOriginMvec(&L, &L, -p0x, -p0y);
  *out = L;
  return st;
}

ErrorCode Deshaker_Util_calcMargin(const Mvec8Real* m, const Rect* bounds, const Rect* crop, int32_t* out) {
  if (m == nullptr || bounds == nullptr || crop == nullptr || out == nullptr || !valid_rect(bounds) ||
      !valid_rect(crop)) {
    return VNR_ERROR_PARAM;
  }
  double p[8];
  const ErrorCode st = homography_map_corners(m, crop, p);
  *out = corner_margin<double>(p, bounds->left, bounds->top, double(bounds->right) - 2.0,
                               double(bounds->bottom) - 2.0);
  return st;
}

ErrorCode Deshaker_Util_calcOutOfRangeX(const Mvec8Real* m, const Rect* bounds, const Rect* crop,
                                        int32_t* out) {
  return out_of_range(m, bounds, crop, out, 0);
}

ErrorCode Deshaker_Util_calcOutOfRangeY(const Mvec8Real* m, const Rect* bounds, const Rect* crop,
                                        int32_t* out) {
  return out_of_range(m, bounds, crop, out, 1);
}

ErrorCode Deshaker_Util_Mvec6F32_toMvec8Real(Mvec8Real* out, const Mvec6F32* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real_setIdentity(out);
  const int32_t t[6] = {in->a, in->b, in->tx, in->c, in->d, in->ty};
  for (int i = 0; i < 6; ++i) out->m[i] = double(t[i]) * 3.0517578125e-5;
  return VNR_OK;
}

ErrorCode Deshaker_Util_Mvec8Real_toMvec6F32(Mvec6F32* out, const Mvec8Real* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  // m8 is not divided out, so the input must already be scaled to m8 = 1. Truncation is toward
  // zero: 0.99999 becomes 32767.
  out->a = trunc_i32(in->m[0] * 32768.0);
  out->b = trunc_i32(in->m[1] * 32768.0);
  out->tx = trunc_i32(in->m[2] * 32768.0);
  out->c = trunc_i32(in->m[3] * 32768.0);
  out->d = trunc_i32(in->m[4] * 32768.0);
  out->ty = trunc_i32(in->m[5] * 32768.0);
  return VNR_OK;
}

ErrorCode Deshaker_Util_constrainScale(Mvec8Real* out, const Mvec8Real* m, double smin, double smax) {
  if (out == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  const double z = m->m[8] < 0.0 ? -m->m[8] : m->m[8];
  if (!(z > 0.0)) return VNR_ERROR_PARAM;
  const double s1 = RawDouble_sqrt(m->m[0] * m->m[0] + m->m[3] * m->m[3]) / z;
  const double s2 = RawDouble_sqrt(m->m[1] * m->m[1] + m->m[4] * m->m[4]) / z;
  const double small = s1 < s2 ? s1 : s2, large = s1 < s2 ? s2 : s1;
  double k;
  if ((large > smax && small < smin) || !(small > 0.0)) {
    // Beyond both limits, or a degenerate column that no scale can repair.
    return Mvec8Real_setIdentity(out);
  } else if (large > smax) {
    // One factor serves both columns, so their ratio is kept: with smax = 1.0 and scales 1.25 and
    // 1.0, k is 0.8 and the results are 1.0 and 0.8.
    k = smax / large;
  } else if (small < smin) {
    k = smin / small;
  } else {
    return VNR_OK;
  }
  Mvec8Real D;
  Mvec8Real_setIdentity(&D);
  D.m[0] = D.m[4] = k;
  // D multiplies on the right, so it scales the first two columns and leaves the translation in m2
  // and m5 alone.
  return Mvec8Real_mult(out, m, &D);
}

}  // namespace vnr::VNR_INSTANCE
