// Fixtures of the video denoiser tests: an engine heap and YUV 4:2:0 frames in separately allocated
// planes, so that the sanitizers see any access past a plane.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "image/image.h"
#include "image/image_if.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {

struct TestHeap {
  std::vector<uint8_t> buffer;
  Environment env{};
  explicit TestHeap(size_t bytes = 32u << 20) : buffer(bytes) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  }
  ~TestHeap() { destruct_Environment(&env); }
};

// A 4:2:0 frame: luma plane, then the chroma as U and V planes (planar) or one interleaved plane.
struct Frame {
  int32_t w = 0, h = 0, format = 0;
  std::vector<uint8_t> y, c0, c1;  // c1 empty for the semi-planar layouts
  Frame() = default;
  Frame(int32_t width, int32_t height, int32_t fmt) : w(width), h(height), format(fmt) {
    y.assign(size_t(w) * h, 0);
    if (fmt == IMAGE_FORMAT_YUV420_PLANAR) {
      c0.assign(size_t(w / 2) * (h / 2), 128);
      c1.assign(size_t(w / 2) * (h / 2), 128);
    } else {
      c0.assign(size_t(w) * (h / 2), 128);
    }
  }
  bool planar() const { return format == IMAGE_FORMAT_YUV420_PLANAR; }
  velnor_ImageData data() {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    d.planes.plane[0] = y.data();
    d.planes.plane[1] = c0.data();
    d.planes.plane[2] = planar() ? c1.data() : nullptr;
    return d;
  }
  // Component c (0 first, 1 second) of chroma (row, column).
  uint8_t& chroma(int32_t r, int32_t j, int c) {
    if (planar()) return (c == 0 ? c0 : c1)[size_t(r) * (w / 2) + j];
    return c0[size_t(r) * w + 2 * j + c];
  }
  void fill_random(uint32_t seed, int lo = 0, int hi = 255) {
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    for (auto& v : y) v = uint8_t(d(g));
    for (auto& v : c0) v = uint8_t(d(g));
    for (auto& v : c1) v = uint8_t(d(g));
  }
  bool operator==(const Frame& o) const { return y == o.y && c0 == o.c0 && c1 == o.c1; }
};

// An Image view of a frame (its planes stay the frame's).
struct View {
  Image image{};
  View(Environment* env, Frame& f) {
    construct_Image(&image, env);
    velnor_ImageData d = f.data();
    EXPECT_EQ(IF_initImage(&image, &d, f.format), VNR_OK);
  }
};

}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE {

// A smooth random texture (sums of a few sinusoids-free box-blurred noise), w x h bytes.
inline std::vector<uint8_t> texture(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<int32_t> noise(size_t(w) * h);
  for (auto& v : noise) v = int32_t(g() % 256);
  std::vector<uint8_t> out(size_t(w) * h);
  const int32_t r = 3;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int32_t s = 0, n = 0;
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          const int32_t yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
          s += noise[size_t(yy) * w + xx];
          ++n;
        }
      }
      // Stretch the blurred noise back to a wide range.
      out[size_t(y) * w + x] = uint8_t(std::clamp((s / n - 128) * 4 + 128, 16, 240));
    }
  }
  return out;
}

// FNV-1a over bytes, to compare a stream's result between builds.
inline uint64_t digest(uint64_t h, const std::vector<uint8_t>& v) {
  for (uint8_t b : v) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace vnr::VNR_INSTANCE
