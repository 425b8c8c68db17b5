// Test support for the RGB-family and Bayer image classes: an engine environment over a work buffer, and
// caller-owned images of exact size (so the sanitizers see any access past a plane).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE::testing_rgb {

// An Environment whose heap lives in a buffer of `bytes` (the sr build ignores the buffer).
struct Env {
  explicit Env(int32_t bytes = 8 << 20) : buf(size_t(bytes)) {
    EXPECT_EQ(construct_Environment(&env, buf.data(), bytes), VNR_OK);
  }
  ~Env() { destruct_Environment(&env); }
  std::vector<uint8_t> buf;
  Environment env{};
};

// One caller-owned plane of `rows` rows of `pitch` bytes; extra bytes of a row are padding.
struct Plane {
  Plane(int32_t pitch_bytes, int32_t row_count, uint8_t fill = 0xA5)
      : pitch(pitch_bytes), rows(row_count), bytes(size_t(pitch_bytes) * size_t(row_count), fill) {}
  uint8_t* row(int32_t y) { return bytes.data() + size_t(y) * size_t(pitch); }
  const uint8_t* row(int32_t y) const { return bytes.data() + size_t(y) * size_t(pitch); }
  int32_t pitch, rows;
  std::vector<uint8_t> bytes;
};

// An external image over caller planes, filled in directly so that it does not depend on any size rule.
inline Image view(int32_t format, int32_t w, int32_t h, Plane* p0, Plane* p1 = nullptr, Plane* p2 = nullptr) {
  Image im{};
  im.width = w;
  im.height = h;
  im.format = format;
  im.external = 1;
  im.dat0 = p0 ? p0->bytes.data() : nullptr;
  im.dat1 = p1 ? p1->bytes.data() : nullptr;
  im.dat2 = p2 ? p2->bytes.data() : nullptr;
#if VNR_IMAGE_HAS_PITCHES
  im.pitch0 = p0 ? p0->pitch : 0;
  im.pitch1 = p1 ? p1->pitch : 0;
  im.pitch2 = p2 ? p2->pitch : 0;
#endif
  return im;
}

inline uint16_t get16(const Plane& p, int32_t x, int32_t y) {
  uint16_t v;
  std::memcpy(&v, p.row(y) + 2 * x, 2);
  return v;
}
inline void put16(Plane& p, int32_t x, int32_t y, uint16_t v) {
  std::memcpy(p.row(y) + 2 * x, &v, 2);
}

// Independent forms of the colour equations: floor of the exact quotient, by floating point.
inline int32_t floor_div(int64_t n, int64_t d) {
  return int32_t(n >= 0 ? n / d : -((-n + d - 1) / d));
}
inline int32_t ref_y(int r, int g, int b) {
  return floor_div(9798LL * r + 19235LL * g + 3735LL * b, 32768);
}
inline int32_t clamp_c(int32_t c) {
  return (c > 127 ? 127 : c) + 128;
}
inline int32_t ref_u(int r, int g, int b) {
  return clamp_c(floor_div(-5538LL * r - 10846LL * g + 16384LL * b, 32768));
}
inline int32_t ref_v(int r, int g, int b) {
  return clamp_c(floor_div(16384LL * r - 13730LL * g - 2654LL * b, 32768));
}
inline int32_t ref_u2(int r0, int g0, int b0, int r1, int g1, int b1) {
  return clamp_c(floor_div(-5538LL * (r0 + r1) - 10846LL * (g0 + g1) + 16384LL * (b0 + b1), 65536));
}
inline int32_t ref_v2(int r0, int g0, int b0, int r1, int g1, int b1) {
  return clamp_c(floor_div(16384LL * (r0 + r1) - 13730LL * (g0 + g1) - 2654LL * (b0 + b1), 65536));
}

// Byte positions of B, G, R, A per four-channel id 3-14 and of Y0, Y1, U, V per packed 4:2:2 id 15-22.
inline constexpr int kBgra[12][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3},
                                     {1, 2, 0, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {1, 3, 2, 0},
                                     {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}};
inline constexpr int kYuyv[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                    {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
inline constexpr int kYuv444[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// A deterministic pseudo-random byte stream.
struct Lcg {
  uint32_t s;
  uint8_t next() {
    s = s * 1664525u + 1013904223u;
    return uint8_t(s >> 24);
  }
};

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  Lcg rng{seed};
  for (auto& b : v) b = rng.next();
  return v;
}
// A w x h picture of bytes R, G, B.
inline std::vector<uint8_t> random_picture(int w, int h, uint32_t seed) {
  return random_bytes(size_t(3 * w * h), seed);
}

}  // namespace vnr::VNR_INSTANCE::testing_rgb
