// Fixtures of the feature-point, block-matching and detector tests: a work-buffer Environment, UINT8
// images filled from test data, and synthetic textures rendered under a known motion.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "image/image.h"
#include "runtime/environment.h"
#include "tests/image/image_test_support.h"

namespace vnr::VNR_INSTANCE {

class DetectEnvTest : public ImageEnvTest {
 protected:
  // An owned UINT8 image holding pixels[y * w + x].
  Image make_uint8(int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
    Image im = make();
    fill_uint8(&im, w, h, pixels);
    return im;
  }
  static void fill_uint8(Image* im, int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
    ASSERT_EQ(Image_init(im, w, h, nullptr, IMAGE_FORMAT_UINT8), VNR_OK);
    const int32_t pitch = image_pitch(im, 0);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) im->dat0[int64_t(y) * pitch + x] = pixels[size_t(y) * w + x];
    }
  }
  static void release(Image* im) { Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE); }
  // Whether every block of the heap is free again.
  bool heap_clean() {
#if VNR_HEAP_HEAP2
    return destruct_Heap2(&env_.heap) == VNR_OK;
#elif VNR_HEAP_OLDER
    return destruct_Heap(&env_.heap) == VNR_OK;
#else
    return true;
#endif
  }
};

// A smooth random texture: value noise on a lattice of `cell` pixels with a fixed seed, interpolated
// with smoothstep weights, so that it can be sampled at any real position and has corners everywhere.
class Texture {
 public:
  explicit Texture(uint32_t seed, double cell = 5.0, int32_t lattice = 256) : cell_(cell), n_(lattice) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(20, 235);
    values_.resize(size_t(n_) * n_);
    for (auto& v : values_) v = d(rng);
  }
  double at(double x, double y) const {
    const double u = x / cell_ + 8.0, v = y / cell_ + 8.0;
    const double fu = std::floor(u), fv = std::floor(v);
    const double tu = smooth(u - fu), tv = smooth(v - fv);
    const int32_t i = int32_t(fu), j = int32_t(fv);
    const double a = lattice(i, j), b = lattice(i + 1, j), c = lattice(i, j + 1), e = lattice(i + 1, j + 1);
    return (a * (1 - tu) + b * tu) * (1 - tv) + (c * (1 - tu) + e * tu) * tv;
  }

 private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double lattice(int32_t i, int32_t j) const {
    i = ((i % n_) + n_) % n_;
    j = ((j % n_) + n_) % n_;
    return values_[size_t(j) * n_ + i];
  }
  double cell_;
  int32_t n_;
  std::vector<int> values_;
};

// A frame of w x h pixels whose pixel (x, y) shows the texture at inverse(x, y): the content of the
// base frame at p appears at motion(p) in this frame.
inline std::vector<uint8_t> render(const Texture& t, int32_t w, int32_t h,
                                   const std::function<void(double, double, double*, double*)>& inverse) {
  std::vector<uint8_t> out(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      double u, v;
      inverse(x, y, &u, &v);
      const double s = std::round(t.at(u, v));
      out[size_t(y) * w + x] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
    }
  }
  return out;
}

// The texture itself, and moved by whole or fractional pixels (content at p appears at p + (dx, dy)).
inline std::vector<uint8_t> render_shifted(const Texture& t, int32_t w, int32_t h, double dx, double dy) {
  return render(t, w, h, [&](double x, double y, double* u, double* v) { *u = x - dx, *v = y - dy; });
}
inline std::vector<uint8_t> render_still(const Texture& t, int32_t w, int32_t h) {
  return render_shifted(t, w, h, 0, 0);
}

}  // namespace vnr::VNR_INSTANCE
