// Integer-only double arithmetic on binary64 bit patterns (Double).
//
// This is not IEEE 754 arithmetic: multiplication and division keep about 32 significant bits, addition
// and subtraction drop the bits shifted out during alignment, a pattern with biased exponent 0 reads as
// (1 + f / 2^52) * 2^-1023 (there are no subnormals), and overflow gives the invalid pattern (biased
// exponent 2047, fraction 1) instead of an infinity. Every result follows from integer steps alone, so
// it is the same on every processor. Only some builds carry this module.
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "runtime/numconv.h"
#include "runtime/double_rename.h"

#if VNR_HAS_INTEGER_DOUBLE
namespace vnr::VNR_INSTANCE {

VNR_API Double Double_add(Double a, Double b);
VNR_API Double Double_sub(Double a, Double b);
VNR_API Double Double_mul(Double a, Double b);  // operands rounded to 32 significant bits
VNR_API Double Double_div(Double a, Double b);  // divisor rounded to 32 bits, quotient truncated
// a * 2^n by changing the exponent; +0 on underflow, the invalid pattern on overflow. Zeros,
// infinities and invalid patterns are returned unchanged.
VNR_API Double Double_mul2(Double a, int32_t n);
// 1 when a lies before b in the total order of patterns (-0 before +0, invalid beyond infinity).
VNR_API uint32_t Double_isLessThan(Double a, Double b);
VNR_API Double Double_sqrt(Double x);  // -infinity for every negative pattern, -0 included
VNR_API Double Double_cos(Double x);
VNR_API Double Double_sin(Double x);
VNR_API Double Double_exp(Double x);
// Natural logarithm for finite x > 0; the invalid pattern 0x7FF0000000000001 for every other x.
VNR_API Double Double_log(Double x);
// x^y for finite x > 0, +0 for x = +0; the invalid pattern 0x7FF0000000000001 for every other x.
VNR_API Double Double_pow(Double x, Double y);

}  // namespace vnr::VNR_INSTANCE
#endif
