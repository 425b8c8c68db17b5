// Number conversions between integers, 15-bit fixed point (F32) and the Double bit patterns of the
// integer-only double arithmetic, and the integer square root.
//
// The conversions exist only in the builds that carry Double; isqrt exists in every build. All of them
// are integer-only and give the same result on every processor.
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "runtime/numconv_rename.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_INTEGER_DOUBLE
// A binary64 bit pattern (sign bit 63, biased exponent bits 52-62, fraction bits 0-51), computed on
// with integer instructions only by the Double_* operations.
using Double = uint64_t;
// Fixed point with 15 fraction bits: the value n / 32768.
using F32 = int32_t;

VNR_API Double Int32ToDouble(int32_t n);    // exact
VNR_API Double Uint32ToDouble(uint32_t n);  // exact
VNR_API Double Int64ToDouble(int64_t n);    // truncated to 53 significant bits
VNR_API Double Uint64ToDouble(uint64_t n);  // truncated to 53 significant bits
// Truncation toward zero, kept modulo 2^32 (2^64); 0 once the value no longer fits the shift range.
VNR_API int32_t DoubleToInt32(Double x);
VNR_API uint32_t DoubleToUint32(Double x);  // magnitude only, the sign is ignored
VNR_API int64_t DoubleToInt64(Double x);
VNR_API uint64_t DoubleToUint64(Double x);  // magnitude only, the sign is ignored
VNR_API Double F32ToDouble(F32 n);          // exactly n / 2^15
VNR_API F32 DoubleToF32(Double x);          // x * 2^15 truncated toward zero
#endif

// floor(sqrt(n)) for n >= 0; 0 for negative n.
VNR_API int32_t isqrt(int32_t n);

}  // namespace vnr::VNR_INSTANCE
