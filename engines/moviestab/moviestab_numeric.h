// Small numeric helpers shared by the stabiliser's modules. Internal to the engine.
#pragma once

#include <cstdint>
#include <type_traits>

#include "motion/real_convert.h"
#include "motion/wrap32.h"

namespace vnr::moviestab {

// Truncation toward zero, saturating at the 32-bit limits; a NaN gives 0.
constexpr auto trunc_i32 = real_convert::to_int32;

// Two's-complement 32- and 64-bit arithmetic that wraps instead of overflowing.
constexpr auto wadd = wrap32::add;
constexpr auto wsub = wrap32::sub;
constexpr auto wmul = wrap32::mul;
constexpr auto wadd64 = wrap32::add64;
constexpr auto wmul64 = wrap32::mul64;
constexpr int64_t wsub64(int64_t a, int64_t b) {
  return int64_t(uint64_t(a) - uint64_t(b));
}
constexpr int64_t wshl64(int64_t a, int n) {
  return int64_t(uint64_t(a) << n);
}
// 64-bit division truncating toward zero; INT64_MIN / -1 wraps, a zero divisor gives 0.
constexpr int64_t wdiv64(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (b == -1) return int64_t(0 - uint64_t(a));
  return a / b;
}

// A rectangle with x0 < x1 and y0 < y1.
template <typename R>
bool valid_rect(const R* r) {
  return r->left < r->right && r->top < r->bottom;
}

// Positive remainder of a by a modulus m > 0.
constexpr int32_t pmod(int64_t a, int32_t m) {
  const int64_t r = a % m;
  return int32_t(r < 0 ? r + m : r);
}

template <typename T>
constexpr T clamp(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The smallest inside distance of four mapped crop corners (top-left, top-right, bottom-left,
// bottom-right, as x, y pairs) from the borders they face: left and top at (l, t), right and bottom at
// (r, b). Starts at 2^30; each smaller distance is taken and truncated toward zero.
template <typename T>
int32_t corner_margin(const T (&p)[8], T l, T t, T r, T b) {
  int32_t margin = 1073741824;
  const T d[8] = {p[0] - l, p[1] - t, r - p[2], p[3] - t, p[4] - l, b - p[5], r - p[6], b - p[7]};
  for (T v : d) {
    if (v < T(margin)) {
      if constexpr (std::is_floating_point_v<T>) {
        margin = trunc_i32(double(v));
      } else {
        margin = int32_t(v);
      }
    }
  }
  return margin;
}

}  // namespace vnr::moviestab
