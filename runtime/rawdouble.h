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
#include "runtime/rawdouble_rename.h"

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
