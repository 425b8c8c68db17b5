// Test support for the luma tests: an engine environment over a caller buffer, and 8-bit images over
// separately allocated buffers of exactly the bytes their rows span, so the sanitizers see an overrun.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/image.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace luma_test {

class TestEnv {
 public:
  explicit TestEnv(int32_t bytes = 1 << 22) : buf_(size_t(bytes) + 16) {
    uint8_t* p = buf_.data();
    p += (16 - reinterpret_cast<uintptr_t>(p) % 16) % 16;
    EXPECT_EQ(construct_Environment(&env_, p, bytes), VNR_OK);
  }
  ~TestEnv() { destruct_Environment(&env_); }
  Environment* get() { return &env_; }

 private:
  std::vector<uint8_t> buf_;
  Environment env_;
};

// Bytes from row to row of an image's plane 0 (rows of width bytes in the build without pitches).
inline int32_t pitch_of(const Image& im) {
#if VNR_IMAGE_HAS_PITCHES
  return im.pitch0;
#else
  return im.width;
#endif
}

inline uint8_t pixel(const Image& im, int32_t x, int32_t y) {
  return static_cast<const uint8_t*>(im.dat0)[int64_t(y) * pitch_of(im) + x];
}

// The width x height samples of an 8-bit image, row by row.
inline std::vector<uint8_t> pixels_of(const Image& im) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x) v.push_back(pixel(im, x, y));
  return v;
}

// A caller-owned UINT8 image of w x h with the given row pitch (ignored without pitches).
class Plane {
 public:
  Plane(Environment* env, int32_t w, int32_t h, int32_t pitch = -1) {
#if !VNR_IMAGE_HAS_PITCHES
    pitch = w;
#endif
    if (pitch < 0) pitch = w;
    pitch_ = pitch;
    bytes_.resize(h > 0 ? size_t(int64_t(pitch) * (h - 1) + w) : 0);
    construct_Image(&image_, env);
    EXPECT_EQ(Image_init(&image_, w, h, bytes_.empty() ? nullptr : bytes_.data(), 56), VNR_OK);
    if (bytes_.empty()) {
      // An empty image: no pixels, no planes.
      Image_init(&image_, 0, 0, nullptr, 255);
      image_.width = w;
      image_.height = h;
      image_.format = 56;
    }
#if VNR_IMAGE_HAS_PITCHES
    image_.pitch0 = pitch;
#endif
  }
  Image* image() {
    return &image_;
  }
  uint8_t& at(int32_t x, int32_t y) {
    return bytes_[size_t(int64_t(y) * pitch_ + x)];
  }
  void fill_random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : bytes_) b = uint8_t(rng());
  }
  void fill(uint8_t v) {
    for (auto& b : bytes_) b = v;
  }

 private:
  std::vector<uint8_t> bytes_;
  int32_t pitch_ = 0;
  Image image_;
};

// A plane of random size (min_w + [0, w_span) by min_h + [0, h_span)), pitch and pixels.
inline Plane random_plane(Environment* env, std::mt19937& rng, int32_t min_w, int32_t w_span, int32_t min_h,
                          int32_t h_span, int32_t pad_span = 7) {
  const int32_t w = min_w + int32_t(rng() % uint32_t(w_span));
  const int32_t h = min_h + int32_t(rng() % uint32_t(h_span));
  Plane p(env, w, h, w + int32_t(rng() % uint32_t(pad_span)));
  p.fill_random(rng());
  return p;
}

// An owned image on env, released at the end of the scope.
struct OwnedImage {
  explicit OwnedImage(Environment* env) { construct_Image(&image, env); }
  ~OwnedImage() { Image_init(&image, 0, 0, nullptr, 255); }
  Image image;
};

}  // namespace luma_test
}  // namespace vnr::VNR_INSTANCE
