// Bit patterns of doubles, shared by the numerics tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace numerics_testing {

inline uint64_t bits(double d) {
  return std::bit_cast<uint64_t>(d);
}
inline double value(uint64_t b) {
  return std::bit_cast<double>(b);
}
inline double pow2(int e) {
  return std::ldexp(1.0, e);
}

}  // namespace numerics_testing
