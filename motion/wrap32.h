// 32-bit two's-complement arithmetic that wraps on overflow, as the fixed-point motion code needs.
//
// Signed overflow is undefined in C++, so sums, differences, products and left shifts go through
// unsigned arithmetic and keep their low 32 bits. Right shifts of negative values are arithmetic in
// C++20 and need no helper.
#pragma once

#include <cstdint>

namespace vnr::wrap32 {

constexpr int32_t add(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) + uint32_t(b));
}
constexpr int32_t sub(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}
constexpr int32_t mul(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) * uint32_t(b));
}
constexpr int32_t neg(int32_t a) {
  return int32_t(0u - uint32_t(a));
}
constexpr int32_t shl(int32_t a, int n) {
  return int32_t(uint32_t(a) << n);
}

// Integer division truncating toward zero; the one overflowing quotient, INT32_MIN / -1, wraps to
// INT32_MIN as the 32-bit hardware division gives it. The divisor must not be 0.
constexpr int32_t div(int32_t a, int32_t b) {
  return int32_t(int64_t(a) / int64_t(b));
}

// 64-bit counterparts for the 64-bit sums of the fitters.
constexpr int64_t add64(int64_t a, int64_t b) {
  return int64_t(uint64_t(a) + uint64_t(b));
}
constexpr int64_t mul64(int64_t a, int64_t b) {
  return int64_t(uint64_t(a) * uint64_t(b));
}

}  // namespace vnr::wrap32
