// The rolling-shutter fitter: 64-bit moment sums, one 3×3 system with two right-hand sides.
#include "motion/lsm_rolling.h"

#if VNR_HAS_ROLLING_MODEL

#include "motion/lsm_elimination.h"
#include "motion/wrap32.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace vnr::wrap32;

Double L(int64_t v) {
  return Int64ToDouble(v);
}

// Only an exact +0.0 pivot is refused; every other value, however small, is divided by.
bool pivot_nonzero(Double p) {
  return p != 0;
}

}  // namespace

void LsmRolling_init(LsmRolling* s) {
  *s = LsmRolling{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void LsmRolling_add(LsmRolling* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp) {
  // w·y, x' − x, d and e in 32 bits; the higher powers in 64 bits, one more factor y each.
  const int64_t wy = mul(w, y);
  const int64_t d = mul(w, sub(xp, x));
  const int64_t e = mul(w, yp);
  const int64_t wy2 = mul64(wy, y), wy3 = mul64(wy2, y), wy4 = mul64(wy3, y);
  const int64_t dy = mul64(d, y), ey = mul64(e, y);
  s->S4 = add64(s->S4, wy4);
  s->S3 = add64(s->S3, wy3);
  s->S2 = add64(s->S2, wy2);
  s->S1 = add64(s->S1, wy);
  s->S0 = add64(s->S0, w);
  s->Dy2 = add64(s->Dy2, mul64(dy, y));
  s->Dy1 = add64(s->Dy1, dy);
  s->D0 = add64(s->D0, d);
  s->Ey2 = add64(s->Ey2, mul64(ey, y));
  s->Ey1 = add64(s->Ey1, ey);
  s->E0 = add64(s->E0, e);
}

void LsmRolling_solveLowerDOF(const LsmRolling* s, MvecRolling* model) {
  MvecRolling_setIdentity(model);
  if (s->S0 == 0) return;
  model->cx = Double_div(L(s->D0), L(s->S0));
  model->cy = Double_div(Double_sub(L(s->E0), L(s->S1)), L(s->S0));
}

void LsmRolling_solve(const LsmRolling* s, MvecRolling* model) {
  const Double A[3][3] = {
      {L(s->S4), L(s->S3), L(s->S2)}, {L(s->S3), L(s->S2), L(s->S1)}, {L(s->S2), L(s->S1), L(s->S0)}};
  const Double rd[3] = {L(s->Dy2), L(s->Dy1), L(s->D0)};
  const Double re[3] = {L(s->Ey2), L(s->Ey1), L(s->E0)};
  lsm::System sys = lsm::make_system(A, rd, &re);
  if (!lsm::solve(sys, pivot_nonzero)) return LsmRolling_solveLowerDOF(s, model);
  *model = MvecRolling{sys.u[0][0], sys.u[0][1], sys.u[0][2], sys.u[1][0], sys.u[1][1], sys.u[1][2]};
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_ROLLING_MODEL
