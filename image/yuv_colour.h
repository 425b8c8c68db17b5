// The YUV to RGB colour equations shared by the YUV image classes: full-range BT.601 in Q15 without a
// rounding term. The correction terms are arithmetic shifts, so negative ones round toward minus infinity.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE::colour {

struct Rgb {
  uint8_t r, g, b;
};

inline uint8_t clamp_u8(int32_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
}

inline Rgb yuv_to_rgb(int32_t y, int32_t u, int32_t v) {
  const int32_t cb = u - 128;
  const int32_t cr = v - 128;
  return {clamp_u8(y + ((45941 * cr) >> 15)), clamp_u8(y - ((11272 * cb + 23396 * cr) >> 15)),
          clamp_u8(y + ((58065 * cb) >> 15))};
}

// Byte positions of blue, green, red and alpha inside a four-channel pixel.
struct Rgb32Order {
  int32_t b, g, r, a;
};

inline void store_rgb888(uint8_t* p, Rgb c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

inline void store_rgb32(uint8_t* p, const Rgb32Order& o, Rgb c) {
  p[o.b] = c.b;
  p[o.g] = c.g;
  p[o.r] = c.r;
  p[o.a] = 255;
}

}  // namespace vnr::VNR_INSTANCE::colour
