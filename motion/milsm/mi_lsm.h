// Fixed-point elementary functions of the least-squares solvers, driven by constant tables.
//
// Q15 numbers (1.0 = 32768) in 32-bit words; angles are Q15 radians. Integer arithmetic only, except
// the tangent, hyperbolic tangent and logarithm outside their tables, which use the library's double
// routines. INT32_MIN is outside the domain of mi_lsm_tan, mi_lsm_tanh, mi_lsm_asin and mi_lsm_atan2.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define mi_lsm_sin VNR_RENAME(mi_lsm_sin)
#define mi_lsm_sincos VNR_RENAME(mi_lsm_sincos)
#define mi_lsm_tan VNR_RENAME(mi_lsm_tan)
#define mi_lsm_tanh VNR_RENAME(mi_lsm_tanh)
#define mi_lsm_asin VNR_RENAME(mi_lsm_asin)
#define mi_lsm_atan2 VNR_RENAME(mi_lsm_atan2)
#define mi_lsm_log VNR_RENAME(mi_lsm_log)
#define mi_lsm_sqrt VNR_RENAME(mi_lsm_sqrt)
#define mi_lsm_invsqrt VNR_RENAME(mi_lsm_invsqrt)

namespace vnr::VNR_INSTANCE {

VNR_API int32_t mi_lsm_sin(int32_t a);
// Writes the sine and the cosine; returns the cosine.
VNR_API int32_t mi_lsm_sincos(int32_t* s, int32_t* c, int32_t a);
VNR_API int32_t mi_lsm_tan(int32_t a);
VNR_API int32_t mi_lsm_tanh(int32_t a);
VNR_API int32_t mi_lsm_asin(int32_t a);
// Direction (x, y), both in one scale; Q15 radians in [-π, π].
VNR_API int32_t mi_lsm_atan2(int32_t y, int32_t x);
VNR_API int32_t mi_lsm_log(int32_t a);
// ⌊√a⌋.
VNR_API uint32_t mi_lsm_sqrt(uint32_t a);
// Q15 of 1/√(a/32768).
VNR_API uint32_t mi_lsm_invsqrt(uint32_t a);

// The tables, for the tests that re-derive them.
namespace mi_lsm_tables {
extern const int32_t kSin[805];          // sin(k/256) · 2^20
extern const int32_t kTan[352];          // tan(k/256) · 2^15
extern const int32_t kTanh[257];         // tanh(k/64) · 2^15
extern const int32_t kAsin[251];         // asin(k/256) · 2^15
extern const int32_t kAsinU[95];         // asin((32000 + 8k)/32768) · 2^15
extern const int32_t kAsinN[19];         // asin((32750 + k)/32768) · 2^15
extern const int32_t kLog[1280];         // ln(k/256) · 2^15 (entries 0, 1 unused)
extern const uint32_t kInvSqrtSeed[33];  // 2^(23 - b/2) for b = 1..31; 0 for b = 32
}  // namespace mi_lsm_tables

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
