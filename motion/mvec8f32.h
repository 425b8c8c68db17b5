// Mvec8F32: the projective motion model (homography) in Q15 fixed point.
//
// Nine signed 32-bit words m0 ... m8, the 3x3 matrix row by row, 1.0 = 32768. A point maps to
// x' = (m0·x + m1·y + m2) / (m6·x + m7·y + m8), y' = (m3·x + m4·y + m5) / (m6·x + m7·y + m8); the
// common factor 32768 cancels, so the words are used as plain numbers, in the processor's doubles.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

#if VNR_HAS_FIXED_PROJECTIVE_MODEL

#define Mvec8F32_setIdentity VNR_RENAME(Mvec8F32_setIdentity)
#define Mvec8F32_trans2D VNR_RENAME(Mvec8F32_trans2D)
#define Mvec8F32_trans2DF32 VNR_RENAME(Mvec8F32_trans2DF32)
#define Mvec8F32_trans2DReal VNR_RENAME(Mvec8F32_trans2DReal)
#define Mvec8F32_inv VNR_RENAME(Mvec8F32_inv)

namespace vnr::VNR_INSTANCE {

struct Mvec8F32 {
  int32_t m[9];  // m0 ... m8, row by row, Q15
};
static_assert(sizeof(Mvec8F32) == 36);

VNR_API ErrorCode Mvec8F32_setIdentity(Mvec8F32* m);
// Integer point to integer point, rounded half away from zero.
VNR_API ErrorCode Mvec8F32_trans2D(const Mvec8F32* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
// Q15 point to Q15 point, rounded half away from zero.
VNR_API ErrorCode Mvec8F32_trans2DF32(const Mvec8F32* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
VNR_API ErrorCode Mvec8F32_trans2DReal(const Mvec8F32* m, double* xo, double* yo, double x, double y);
// The inverse scaled so that its m8 is 32768; out may be in. VNR_ERROR_GENERIC and out unchanged when
// the upper left 2x2 block is singular.
VNR_API ErrorCode Mvec8F32_inv(Mvec8F32* out, const Mvec8F32* in);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_FIXED_PROJECTIVE_MODEL
