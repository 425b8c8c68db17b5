// Integer-only conversions around Double and the integer square root by Newton's method.
#include "runtime/numconv.h"

#include <bit>

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_INTEGER_DOUBLE
namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kImplicitBit = 0x0010000000000000ull;
constexpr uint64_t kInvalid = 0x7FF0000000000001ull;

int32_t biased_exponent(Double x) {
  return int32_t((x >> 52) & 0x7FF);
}

// The significand with its implicit bit, for every exponent (also 0: there are no subnormals here).
uint64_t significand(Double x) {
  return (x & kFractionMask) | kImplicitBit;
}

// A non-zero magnitude u as a Double with the given sign bit, keeping the 53 highest bits of u.
Double from_magnitude(uint64_t sign, uint64_t u) {
  const int p = 63 - std::countl_zero(u);
  const uint64_t m = p > 52 ? u >> (p - 52) : u << (52 - p);
  return sign | (uint64_t(p + 1023) << 52) | (m & kFractionMask);
}

// floor(|x|) modulo 2^32, or 0 once |x| >= 2^53.
uint32_t truncated_magnitude32(Double x) {
  const int32_t e = biased_exponent(x);
  if (e > 1075) return 0;
  const int32_t shift = 1075 - e < 63 ? 1075 - e : 63;
  return uint32_t(significand(x) >> shift);
}

// floor(|x|) modulo 2^64, or 0 once |x| >= 2^116.
uint64_t truncated_magnitude64(Double x) {
  const int32_t e = biased_exponent(x);
  const int32_t k = e - 1023;
  if (k <= 51) {
    const int32_t shift = 1075 - e < 63 ? 1075 - e : 63;
    return significand(x) >> shift;
  }
  if (k <= 115) return significand(x) << (e - 1075);
  return 0;
}

}  // namespace

Double Int32ToDouble(int32_t n) {
  if (n == 0) return 0;
  const uint32_t u = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  return from_magnitude(n < 0 ? kSignBit : 0, u);
}

Double Uint32ToDouble(uint32_t n) {
  return n == 0 ? 0 : from_magnitude(0, n);
}

Double Int64ToDouble(int64_t n) {
  if (n == 0) return 0;
  const uint64_t u = n < 0 ? 0u - uint64_t(n) : uint64_t(n);
  return from_magnitude(n < 0 ? kSignBit : 0, u);
}

Double Uint64ToDouble(uint64_t n) {
  return n == 0 ? 0 : from_magnitude(0, n);
}

uint32_t DoubleToUint32(Double x) {
  return truncated_magnitude32(x);
}

int32_t DoubleToInt32(Double x) {
  uint32_t t = truncated_magnitude32(x);
  if ((x & kSignBit) && t != 0) t = 0u - t;
  return int32_t(t);  // modular conversion
}

uint64_t DoubleToUint64(Double x) {
  return truncated_magnitude64(x);
}

int64_t DoubleToInt64(Double x) {
  uint64_t t = truncated_magnitude64(x);
  if (x & kSignBit) t = 0u - t;
  return int64_t(t);  // modular conversion
}

Double F32ToDouble(F32 n) {
  if (n == 0) return 0;
  return Int32ToDouble(n) - (uint64_t(15) << 52);  // the exponent is at least 1023, so no borrow
}

F32 DoubleToF32(Double x) {
  const Double y = biased_exponent(x) < 2032 ? x + (uint64_t(15) << 52) : (x & kSignBit) | kInvalid;
  return DoubleToInt32(y);
}
#endif

int32_t isqrt(int32_t n) {
  // A negative argument would drive the Newton step below to a zero divisor.
  if (n <= 0) return 0;
  int32_t g = 1;
  if (n != 1) {
    int32_t t = n;
    do {
      g *= 2;
      t >>= 1;
    } while (g < t);
  }
  for (;;) {
    // n / g + g stays below 2^31: g >= 2 here unless n == 1, and g <= 2^16.
    const int32_t next = (n / g + g) >> 1;
    if (g <= next) return g;
    g = next;
  }
}

}  // namespace vnr::VNR_INSTANCE
