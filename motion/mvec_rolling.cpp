// The rolling-shutter motion model: record and coordinate operations in the software double arithmetic.
#include "motion/mvec_rolling.h"

#if VNR_HAS_ROLLING_MODEL

#include "motion/wrap32.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Builds, moves and applies a per-row motion model whose terms are handled only through the
// software double functions, with integers entering through this conversion. The operations that
// alter a model work in place and keep the mapping itself the same when only the coordinates
// change. None of them checks its pointers.
Double I(int32_t v) {
  return Int32ToDouble(v);
}

}  // namespace

MvecRolling* create_MvecRolling(Environment* env) {
  return static_cast<MvecRolling*>(env_alloc(env, int32_t(sizeof(MvecRolling))));
}

ErrorCode destroy_MvecRolling(Environment* env, MvecRolling* m) {
  env_release(env, m);
  return VNR_OK;
}

ErrorCode MvecRolling_copy(MvecRolling* dst, const MvecRolling* src) {
  *dst = *src;
  return VNR_OK;
}

ErrorCode MvecRolling_setIdentity(MvecRolling* m) {
  *m = MvecRolling{I(0), I(0), I(0), I(0), I(1), I(0)};
  return VNR_OK;
}

ErrorCode MvecRolling_setZero(MvecRolling* m) {
  *m = MvecRolling{I(0), I(0), I(0), I(0), I(0), I(0)};
  return VNR_OK;
}

ErrorCode MvecRolling_shift(MvecRolling* m, int32_t dx, int32_t dy) {
  m->cx = Double_add(m->cx, I(dx));
  m->cy = Double_add(m->cy, I(dy));
  return VNR_OK;
}

// Chaining two maps that are quadratic in y produces terms up to y⁴, which six coefficients cannot
// hold.
ErrorCode MvecRolling_mult(MvecRolling*, const MvecRolling*, const MvecRolling*) {
  return VNR_ERROR_UNSUPPORTED;
}

ErrorCode MvecRolling_trans(const MvecRolling* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y) {
  // The square is taken in 32-bit integers before conversion, so it is exact only for |y| up to
  // 46340.
  const Double yy = I(wrap32::mul(y, y));
  const Double fy = I(y);
  const Double X =
      Double_add(Double_add(Double_add(Double_mul(m->ax, yy), Double_mul(m->bx, fy)), m->cx), I(x));
  const Double Y = Double_add(Double_add(Double_mul(m->ay, yy), Double_mul(m->by, fy)), m->cy);
  *xo = DoubleToInt32(X);
  *yo = DoubleToInt32(Y);
  return VNR_OK;
}

ErrorCode MvecRolling_changeOrigin(MvecRolling* m, int32_t ox, int32_t oy) {
  // A horizontal move of the origin cancels in x' - x, so ox is not used.
  (void)ox;
  // The copy is needed because bx and by are overwritten before cx and cy are computed from their
  // old values.
  const MvecRolling o = *m;
  const Double two = I(2), foy = I(oy), foo = I(wrap32::mul(oy, oy));
  // Substituting y + oy for y expands the square: with ax = 1, bx = cx = 0 and oy = 3, the new bx
  // is 6 and the new cx is 9.
  m->bx = Double_add(Double_mul(Double_mul(two, o.ax), foy), o.bx);
  m->cx = Double_add(Double_add(Double_mul(o.ax, foo), Double_mul(o.bx, foy)), o.cx);
  m->by = Double_add(Double_mul(Double_mul(two, o.ay), foy), o.by);
  // The resulting row is also measured from the new origin, hence the final subtraction; it keeps
  // an identity model an identity.
  m->cy = Double_sub(Double_add(Double_add(Double_mul(o.ay, foo), Double_mul(o.by, foy)), o.cy), foy);
  return VNR_OK;
}

ErrorCode MvecRolling_scale(MvecRolling* m, int32_t sx, int32_t sy) {
  const Double s = Double_div(I(sx), I(32768));
  const Double t = Double_div(I(sy), I(32768));
  // Displacements grow by s while y² grows by t², so ax = 1 with both factors 65536 becomes 0.5:
  // row 3 moved by 9 becomes row 6 moved by 18. The term by is a ratio of rows and stays as it is;
  // sy must not be 0.
  m->ax = Double_div(Double_mul(m->ax, s), Double_mul(t, t));
  m->bx = Double_div(Double_mul(m->bx, s), t);
  m->cx = Double_mul(m->cx, s);
  m->ay = Double_div(m->ay, t);
  m->cy = Double_mul(m->cy, t);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_ROLLING_MODEL
