// LsmRolling: the least-squares fitter of the rolling-shutter model.
//
// Fits x' − x = ax·y² + bx·y + cx and y' = ay·y² + by·y + cy to weighted correspondences, with the
// interface of the pairwise fitters: a record of 64-bit running sums with init, add, solve and
// solveLowerDOF, writing an MvecRolling.
#pragma once

#include <cstdint>

#include "motion/mvec_rolling.h"
#include "runtime/instance.h"

#if VNR_HAS_ROLLING_MODEL

#define LsmRolling_init VNR_RENAME(LsmRolling_init)
#define LsmRolling_add VNR_RENAME(LsmRolling_add)
#define LsmRolling_solve VNR_RENAME(LsmRolling_solve)
#define LsmRolling_solveLowerDOF VNR_RENAME(LsmRolling_solveLowerDOF)

namespace vnr::VNR_INSTANCE {

struct LsmRolling {
  int64_t S4;   // Σw·y⁴
  int64_t S3;   // Σw·y³
  int64_t S2;   // Σw·y²
  int64_t S1;   // Σw·y
  int64_t S0;   // Σw
  int64_t Dy2;  // Σd·y², d = w·(x' − x)
  int64_t Dy1;  // Σd·y
  int64_t D0;   // Σd
  int64_t Ey2;  // Σe·y², e = w·y'
  int64_t Ey1;  // Σe·y
  int64_t E0;   // Σe
};

VNR_API void LsmRolling_init(LsmRolling* s);
VNR_API void LsmRolling_add(LsmRolling* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void LsmRolling_solve(const LsmRolling* s, MvecRolling* model);
VNR_API void LsmRolling_solveLowerDOF(const LsmRolling* s, MvecRolling* model);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_ROLLING_MODEL
