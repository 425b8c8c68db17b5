/*
 * Builds the rolling-shutter model that the smoothers' frame steps filter against, and shrinks a
 * correction whose crop does not fit toward the identity.
 */
#include "engines/moviestab/deshaker/deshaker_common.h"

namespace vnr::VNR_INSTANCE::deshaker {

ErrorCode rolling_shutter_model(Mvec8Real* out, const Mvec8Real* ring, int32_t n, int32_t head, int32_t r,
                                int32_t delay, const Mvec8Real* centre, int32_t width, int32_t height,
                                double k, int32_t orientation) {
  if (delay == 0) {
    return Deshaker_Util_calcRSTransform(out, &ring[head], centre, width, height, k, orientation);
  }
  Mvec8Real T;
  ErrorCode st = Mvec8Real_mult(&T, &ring[moviestab::pmod(int64_t(r) + 1, n)], &ring[r]);
  st |= divide_by_m8(&T);
  for (int i = 0; i < 9; ++i) {
    // Halving spreads the motion of two frames over one: a diagonal entry of 1.04 becomes 1.02 and
    // an off-diagonal 6 becomes 3.
    T.m[i] = (i == 0 || i == 4 || i == 8) ? (T.m[i] - 1.0) / 2.0 + 1.0 : T.m[i] / 2.0;
  }
  return st | Deshaker_Util_calcRSTransform(out, &T, centre, width, height, k, orientation);
}

bool pull_toward_identity(Mvec8Real* c, const Rect* bounds, const Rect* crop, bool pullFirst, int32_t steps,
                          ErrorCode* st) {
  const Mvec8Real I = identity8();
  bool pull = pullFirst;
  for (int32_t step = 0; step <= steps; ++step) {
    if (pull) {
      // With pullFirst there are up to `steps` pulls, otherwise one fewer, because round 0 then
      // just tests.
      if (step == steps) break;
      Mvec8Real next;
      *st |= Deshaker_Util_approachRef(&next, &I, c, 0.1);
      bool changed = false;
      for (int i = 0; i < 9; ++i) changed = changed || next.m[i] != c->m[i];
      for (int i = 0; i < 9; ++i) c->m[i] = next.m[i];
      if (!changed) break;
    }
    pull = true;
    // A failed measure comes back as -1 and so leads to another pull; its error code stays out of
    // st.
    ErrorCode ignored = VNR_OK;
    if (margin_of(c, bounds, crop, &ignored) >= 0) return false;
  }
  *c = I;
  return true;
}

}  // namespace vnr::VNR_INSTANCE::deshaker
