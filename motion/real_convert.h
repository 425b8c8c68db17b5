// Conversions of processor doubles to 32-bit integers for the projective models. Internal.
#pragma once

#include <cstdint>

namespace vnr::real_convert {

// Truncation toward zero, saturating at the 32-bit limits; a NaN gives 0.
inline int32_t to_int32(double v) {
  if (v != v) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v <= -2147483649.0) return INT32_MIN;
  return int32_t(v);
}

// Rounding half away from zero: 0.5 added to a value >= 0, subtracted from a negative one.
inline int32_t round_to_int32(double v) {
  return to_int32(v >= 0.0 ? v + 0.5 : v - 0.5);
}

}  // namespace vnr::real_convert
