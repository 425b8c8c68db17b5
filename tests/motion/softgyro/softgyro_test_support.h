// Fixtures of the software-gyro tests: an environment, textured scenes rendered through known
// homographies, and small image helpers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/image.h"
#include "motion/mvec8real.h"
#include "motion/softgyro/softgyro.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE::softgyro_test {

struct TestEnv {
  std::vector<uint8_t> buffer;
  Environment env;
  explicit TestEnv(size_t bytes = 96u << 20) : buffer(bytes) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  }
  ~TestEnv() { destruct_Environment(&env); }
};

// An 8-bit plane in caller memory, wrapped as an external UINT8 image.
struct Plane {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  Image image{};
  Plane(Environment* env, int32_t w_, int32_t h_, uint8_t fill = 0)
      : w(w_), h(h_), px(size_t(w_) * h_, fill) {
    construct_Image(&image, env);
    EXPECT_EQ(Image_init(&image, w, h, px.data(), IMAGE_FORMAT_UINT8), VNR_OK);
  }
  uint8_t& at(int32_t x, int32_t y) { return px[size_t(y) * w + x]; }
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
};

// A continuous textured scene: value noise of four octaves with smooth interpolation.
class Scene {
 public:
  explicit Scene(uint32_t seed) : grid_(4 * kN * kN) {
    std::mt19937 rng(seed);
    for (auto& v : grid_) v = float(rng() % 256);
  }
  double at(double x, double y) const {
    double v = 0.0, amp = 0.0;
    const double spacing[4] = {23.0, 11.0, 6.0, 3.5};
    const double weight[4] = {0.35, 0.3, 0.2, 0.15};
    for (int o = 0; o < 4; ++o) {
      v += weight[o] * noise(x / spacing[o] + 17.0 * o, y / spacing[o] + 31.0 * o, o);
      amp += weight[o];
    }
    // Stretched so that corners are strong enough for the gradient kernel on every level.
    return 128.0 + 3.0 * (v / amp - 128.0);
  }

 private:
  static constexpr int kN = 256;
  std::vector<float> grid_;
  double noise(double x, double y, int o) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto g = [&](int a, int b) {
      return double(grid_[o * kN * kN + ((b & (kN - 1)) * kN) + (a & (kN - 1))]);
    };
    const double top = g(ix, iy) * (1 - sx) + g(ix + 1, iy) * sx;
    const double bot = g(ix, iy + 1) * (1 - sx) + g(ix + 1, iy + 1) * sx;
    return top * (1 - sy) + bot * sy;
  }
};

inline Mvec8Real matrix(std::initializer_list<double> v) {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  int i = 0;
  for (double d : v) m.m[i++] = d;
  return m;
}

inline void map_point(const Mvec8Real& m, double x, double y, double* xo, double* yo) {
  const double w = m.m[6] * x + m.m[7] * y + m.m[8];
  *xo = (m.m[0] * x + m.m[1] * y + m.m[2]) / w;
  *yo = (m.m[3] * x + m.m[4] * y + m.m[5]) / w;
}

inline Mvec8Real inverse(const Mvec8Real& m) {
  Mvec8Real r;
  Mvec8Real_inv(&r, &m);
  return r;
}

// The frame in which the scene point at base position p appears at H p: pixel q shows scene(H^-1 q).
inline void render(Plane* out, const Scene& scene, const Mvec8Real& H) {
  const Mvec8Real inv = inverse(H);
  for (int32_t y = 0; y < out->h; ++y) {
    for (int32_t x = 0; x < out->w; ++x) {
      double sx, sy;
      map_point(inv, x, y, &sx, &sy);
      const double v = scene.at(sx, sy);
      out->at(x, y) = uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
    }
  }
}

// Largest distance between the frame corners mapped by a and by b.
inline double corner_error(const Mvec8Real& a, const Mvec8Real& b, int32_t w, int32_t h) {
  double worst = 0.0;
  const double cx[4] = {0.0, double(w), 0.0, double(w)}, cy[4] = {0.0, 0.0, double(h), double(h)};
  for (int k = 0; k < 4; ++k) {
    double ax, ay, bx, by;
    map_point(a, cx[k], cy[k], &ax, &ay);
    map_point(b, cx[k], cy[k], &bx, &by);
    worst = std::max(worst, std::hypot(ax - bx, ay - by));
  }
  return worst;
}

inline std::vector<uint8_t> plane_bytes(const Image& im) {
  std::vector<uint8_t> v;
  if (im.dat0 == nullptr) return v;
  const int32_t bpp = im.format == IMAGE_FORMAT_INT32 ? 4 : 1;
  for (int32_t y = 0; y < im.height; ++y) {
    const uint8_t* r = im.dat0 + int64_t(y) * image_pitch(&im, 0);
    v.insert(v.end(), r, r + int64_t(im.width) * bpp);
  }
  return v;
}

}  // namespace vnr::VNR_INSTANCE::softgyro_test

namespace vnr::VNR_INSTANCE::softgyro_test {

// A worker pool of the runtime with a fixed number of workers.
struct Pool {
  ParallelExecutor ex;
  Pool(Environment* env, int32_t workers) {
    EXPECT_EQ(construct_ParallelExecutor(&ex, env), VNR_OK);
    ex.settings.requestedWorkers = workers;
    ex.settings.callerParticipates = 0;
    ex.settings.pin = 0;
    EXPECT_EQ(ParallelExecutor_init(&ex, 16, 64), VNR_OK);
  }
  ~Pool() { destruct_ParallelExecutor(&ex); }
};

// A feature-point list holding the given points (strength s each).
struct Points {
  FeatPntList list;
  Points(Environment* env, std::initializer_list<std::pair<int32_t, int32_t>> xy, int32_t s,
         int32_t capacity = 0) {
    construct_FeatPntList(&list, capacity > 0 ? capacity : int32_t(xy.size()), env);
    for (auto [x, y] : xy) {
      FeatPnt p{};
      p.x = x, p.y = y, p.strength = s;
      FeatPntList_add(&list, &p);
    }
  }
  ~Points() { destruct_FeatPntList(&list); }
};

}  // namespace vnr::VNR_INSTANCE::softgyro_test
