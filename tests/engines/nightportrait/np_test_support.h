// Test support of the night-portrait engine: frames of every YUV layout over separately allocated planes
// of exactly the layout's size, with pixel accessors that know each layout independently of the engine,
// and textured scenes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "runtime/environment.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE {

// Byte positions of Y0, Y1, U, V in a group of the packed 4:2:2 orders 15..22.
inline const int32_t* packed_positions_of(int32_t f) {
  static const int32_t pos[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                    {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
  return pos[f - 15];
}

inline bool is_packed(int32_t f) {
  return f >= 15 && f <= 22;
}
inline bool is_420(int32_t f) {
  return f == 25 || f == 26 || f == 28;
}
inline bool is_planar(int32_t f) {
  return f == 23 || f == 25;
}
inline bool is_semiplanar(int32_t f) {
  return f == 24 || f == 26 || f == 27 || f == 28;
}
inline bool is_vu(int32_t f) {
  return f == 27 || f == 28;
}

// A frame of even width and height whose planes are separate exactly sized heap buffers.
struct NpFrame {
  int32_t format = 0, width = 0, height = 0;
  std::unique_ptr<uint8_t[]> plane[3];
  int32_t bytes[3]{};
  int32_t pitch[3]{};
  velnor_ImageData data{};
  Image im{};

  NpFrame(int32_t f, int32_t w, int32_t h) : format(f), width(w), height(h) {
    const int32_t ch = is_420(f) ? h / 2 : h;
    if (is_packed(f)) {
      pitch[0] = 2 * w;
      bytes[0] = 2 * w * h;
    } else {
      pitch[0] = w;
      bytes[0] = w * h;
      if (is_planar(f)) {
        pitch[1] = pitch[2] = w / 2;
        bytes[1] = bytes[2] = (w / 2) * ch;
      } else {
        pitch[1] = w;
        bytes[1] = w * ch;
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (bytes[i] > 0) {
        plane[i].reset(new uint8_t[size_t(bytes[i])]);
        std::fill(plane[i].get(), plane[i].get() + bytes[i], uint8_t(0));
      }
    }
    data.width = w;
    data.height = h;
    for (int i = 0; i < 3; ++i) data.planes.plane[i] = plane[i].get();
    im.width = w;
    im.height = h;
    im.format = f;
    im.external = 1;
    im.dat0 = plane[0].get();
    im.pitch0 = pitch[0];
    im.dat1 = plane[1].get();
    im.pitch1 = pitch[1];
    im.dat2 = plane[2].get();
    im.pitch2 = pitch[2];
  }

  uint8_t& Y(int32_t x, int32_t y) {
    if (is_packed(format))
      return plane[0][size_t(y) * pitch[0] + 4 * (x >> 1) + packed_positions_of(format)[x & 1]];
    return plane[0][size_t(y) * pitch[0] + x];
  }
  // The chroma sample (c = 0 U, 1 V) that covers pixel (x, y).
  uint8_t& C(int c, int32_t x, int32_t y) {
    const int32_t cy = is_420(format) ? y >> 1 : y;
    if (is_packed(format))
      return plane[0][size_t(y) * pitch[0] + 4 * (x >> 1) + packed_positions_of(format)[2 + c]];
    if (is_planar(format)) return plane[1 + c][size_t(cy) * pitch[1 + c] + (x >> 1)];
    const int off = is_vu(format) ? 1 - c : c;
    return plane[1][size_t(cy) * pitch[1] + 2 * (x >> 1) + off];
  }
  void fill_random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 3; ++i)
      for (int32_t k = 0; k < bytes[i]; ++k) plane[i][k] = uint8_t(rng() & 255);
  }
  bool same_bytes(const NpFrame& o) const {
    for (int i = 0; i < 3; ++i)
      for (int32_t k = 0; k < bytes[i]; ++k)
        if (plane[i][k] != o.plane[i][k]) return false;
    return true;
  }
  void copy_from(const NpFrame& o) {
    for (int i = 0; i < 3; ++i)
      for (int32_t k = 0; k < bytes[i]; ++k) plane[i][k] = o.plane[i][k];
  }
};

// A UINT8 image of its own buffer.
struct NpMask {
  int32_t width, height;
  std::unique_ptr<uint8_t[]> buf;
  velnor_ImageData data{};
  Image im{};
  NpMask(int32_t w, int32_t h, uint8_t v = 0) : width(w), height(h), buf(new uint8_t[size_t(w) * h]) {
    std::fill(buf.get(), buf.get() + size_t(w) * h, v);
    data.width = w;
    data.height = h;
    data.planes.pixels = buf.get();
    im.width = w;
    im.height = h;
    im.format = IMAGE_FORMAT_UINT8;
    im.external = 1;
    im.dat0 = buf.get();
    im.pitch0 = w;
  }
  uint8_t& at(int32_t x, int32_t y) { return buf[size_t(y) * width + x]; }
  uint8_t at(int32_t x, int32_t y) const { return buf[size_t(y) * width + x]; }
};

// A smooth textured scene with detail at several scales, sampled at (x + dx, y + dy), brightness gain g.
inline double scene(double x, double y) {
  return 128.0 + 50.0 * std::sin(x * 0.11) * std::cos(y * 0.07) + 30.0 * std::sin((x + 2 * y) * 0.031) +
         20.0 * std::cos(x * 0.23 + y * 0.19);
}

// Every pixel of a frame from the scene moved by (dx, dy), luma scaled by gain; chroma from the scene
// too, so that every plane carries texture.
inline void paint_scene(NpFrame* f, double dx, double dy, double gain = 1.0) {
  auto clip = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5)); };
  for (int32_t y = 0; y < f->height; ++y)
    for (int32_t x = 0; x < f->width; ++x) f->Y(x, y) = clip(gain * scene(x + dx, y + dy));
  const int32_t step = is_420(f->format) ? 2 : 1;
  for (int32_t y = 0; y < f->height; y += step)
    for (int32_t x = 0; x < f->width; x += 2) {
      f->C(0, x, y) = clip(128 + 0.3 * (scene(x + dx + 17, y + dy) - 128));
      f->C(1, x, y) = clip(128 + 0.3 * (scene(x + dx, y + dy + 23) - 128));
    }
}

inline constexpr int32_t kNpFormats[] = {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

}  // namespace vnr::VNR_INSTANCE
