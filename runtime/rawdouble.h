// The engines' own elementary functions on binary64 values.
//
// Each function is a fixed composition of a few kernels (ceil and floor by bit masking, exp2 and log2 by
// polynomials, cos by a polynomial after range folding, atan by a polynomial) that uses only the FPU's
// basic operations, rounded to nearest, and bit manipulation. No maths library is called, and the results
// are not correctly rounded: they are fixed by the compositions, constants and order of operations below,
// so every build and processor gives the same bits. The module must be compiled without contraction of
// a * b + c into fused multiply-adds.
#pragma once

#include "runtime/instance.h"

#define RawDouble_const_NEGATIVE_INFINITY VNR_RENAME(RawDouble_const_NEGATIVE_INFINITY)
#define RawDouble_const_POSITIVE_INFINITY VNR_RENAME(RawDouble_const_POSITIVE_INFINITY)
#define RawDouble_const_NAN VNR_RENAME(RawDouble_const_NAN)
#define RawDouble_ceil VNR_RENAME(RawDouble_ceil)
#define RawDouble_floor VNR_RENAME(RawDouble_floor)
#define RawDouble_round VNR_RENAME(RawDouble_round)
#define RawDouble_exp2 VNR_RENAME(RawDouble_exp2)
#define RawDouble_log2 VNR_RENAME(RawDouble_log2)
#define RawDouble_exp VNR_RENAME(RawDouble_exp)
#define RawDouble_log VNR_RENAME(RawDouble_log)
#define RawDouble_sqrt VNR_RENAME(RawDouble_sqrt)
#define RawDouble_cbrt VNR_RENAME(RawDouble_cbrt)
#define RawDouble_incomplete_pow VNR_RENAME(RawDouble_incomplete_pow)
#define RawDouble_hypot VNR_RENAME(RawDouble_hypot)
#define RawDouble_ulp VNR_RENAME(RawDouble_ulp)
#define RawDouble_cos VNR_RENAME(RawDouble_cos)
#define RawDouble_sin VNR_RENAME(RawDouble_sin)
#define RawDouble_tan VNR_RENAME(RawDouble_tan)
#define RawDouble_atan VNR_RENAME(RawDouble_atan)
#define RawDouble_atan2 VNR_RENAME(RawDouble_atan2)
#define RawDouble_asin VNR_RENAME(RawDouble_asin)
#define RawDouble_acos VNR_RENAME(RawDouble_acos)
#define RawDouble_sinh VNR_RENAME(RawDouble_sinh)
#define RawDouble_cosh VNR_RENAME(RawDouble_cosh)
#define RawDouble_tanh VNR_RENAME(RawDouble_tanh)

namespace vnr::VNR_INSTANCE {

VNR_API const double RawDouble_const_NEGATIVE_INFINITY;  // 0xFFF0000000000000
VNR_API const double RawDouble_const_POSITIVE_INFINITY;  // 0x7FF0000000000000
VNR_API const double RawDouble_const_NAN;                // 0x7FF8000000000000

VNR_API double RawDouble_ceil(double x);
VNR_API double RawDouble_floor(double x);
VNR_API double RawDouble_round(double x);  // halves away from zero, after the rounded x +- 0.5
VNR_API double RawDouble_exp2(double x);
VNR_API double RawDouble_log2(double x);
VNR_API double RawDouble_exp(double x);
VNR_API double RawDouble_log(double x);
VNR_API double RawDouble_sqrt(double x);
VNR_API double RawDouble_cbrt(double x);
VNR_API double RawDouble_incomplete_pow(double x, double y);  // x^y for x > 0
VNR_API double RawDouble_hypot(double x, double y);
VNR_API double RawDouble_ulp(double x);
VNR_API double RawDouble_cos(double x);
VNR_API double RawDouble_sin(double x);
VNR_API double RawDouble_tan(double x);
VNR_API double RawDouble_atan(double x);
VNR_API double RawDouble_atan2(double y, double x);
VNR_API double RawDouble_asin(double x);
VNR_API double RawDouble_acos(double x);
VNR_API double RawDouble_sinh(double x);
VNR_API double RawDouble_cosh(double x);
VNR_API double RawDouble_tanh(double x);

}  // namespace vnr::VNR_INSTANCE
