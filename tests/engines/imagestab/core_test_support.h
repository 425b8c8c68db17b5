// Fixtures of the core tests: a core over a heap of exactly the size the core asks for, textured frames
// warped by a known motion, and executors with a chosen worker count.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/core/imagestab3_core.h"
#include "image/image_yuv422_interleaved.h"
#include "warp_test_support.h"

namespace vnr::VNR_INSTANCE::core_test {

using warp_test::Frame;

// A smooth random texture: two lattices of random values (cells of 9 and 4 pixels) interpolated
// bilinearly, so that a warped frame can be sampled at any position.
class Texture {
 public:
  // scale > 1 stretches the texture (for large frames, whose motion is measured at half resolution).
  explicit Texture(uint32_t seed, double scale = 1.0) : rng_(seed), scale_(scale) {
    coarse_.resize(kN * kN);
    fine_.resize(kN * kN);
    for (auto& v : coarse_) v = double(rng_() % 256);
    for (auto& v : fine_) v = double(rng_() % 256);
  }
  double at(double x, double y) const {
    x /= scale_;
    y /= scale_;
    return 0.6 * lattice(coarse_, x / 9.0 + 3.0, y / 9.0 + 3.0) +
           0.4 * lattice(fine_, x / 4.0 + 5.0, y / 4.0 + 5.0);
  }

 private:
  static constexpr int kN = 1024;
  static double lattice(const std::vector<double>& g, double u, double v) {
    const double fu = std::floor(u), fv = std::floor(v);
    const int i = ((int(fu) % kN) + kN) % kN, j = ((int(fv) % kN) + kN) % kN;
    const int i1 = (i + 1) % kN, j1 = (j + 1) % kN;
    const double a = u - fu, b = v - fv;
    return (1 - b) * ((1 - a) * g[j * kN + i] + a * g[j * kN + i1]) +
           b * ((1 - a) * g[j1 * kN + i] + a * g[j1 * kN + i1]);
  }
  std::mt19937 rng_;
  double scale_;
  std::vector<double> coarse_, fine_;
};

// The affine motion p' = A p + t mapping a base position to the frame position, in doubles.
struct Motion {
  double a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;
  static Motion rotation(double deg, double cx, double cy, double sx, double sy, double scale = 1.0) {
    const double r = deg * M_PI / 180.0;
    Motion m{scale * std::cos(r), -scale * std::sin(r), 0, scale * std::sin(r), scale * std::cos(r), 0};
    m.tx = cx - (m.a * cx + m.b * cy) + sx;
    m.ty = cy - (m.c * cx + m.d * cy) + sy;
    return m;
  }
  void map(double x, double y, double& u, double& v) const {
    u = a * x + b * y + tx;
    v = c * x + d * y + ty;
  }
  void inverse_map(double u, double v, double& x, double& y) const {
    const double det = a * d - b * c;
    const double du = u - tx, dv = v - ty;
    x = (d * du - b * dv) / det;
    y = (-c * du + a * dv) / det;
  }
};

// A frame of the layout whose luma is the texture seen through the motion (frame(q) = base(M^-1 q)) and
// whose chroma is a smooth function of position.
inline void paint(Frame& f, const Texture& t, const Motion& m) {
  const int32_t W = f.im.width, H = f.im.height;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      double bx, by;
      m.inverse_map(x, y, bx, by);
      const int v = int(std::lround(t.at(bx, by)));
      const int32_t fmt = f.im.format;
      if (fmt >= 15 && fmt <= 22) {
        int32_t y0, y1, u, vv;
        ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &vv, fmt);
        f.ref(0, (x / 2) * 4 + ((x & 1) ? y1 : y0), y) = uint8_t(v);
      } else {
        f.ref(0, x, y) = uint8_t(v);
      }
    }
  // Chroma: bytes that follow the texture at a coarser scale.
  for (int p = 0; p < 3; ++p) {
    if (f.im.format >= 15 && f.im.format <= 22 && p == 0) {
      for (size_t r = 0; r < f.rows[0]; ++r)
        for (size_t c = 0; c < f.rowBytes[0]; ++c) {
          int32_t y0, y1, u, vv;
          ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &vv, f.im.format);
          const int k = int(c % 4);
          if (k == u || k == vv)
            f.ref(0, int64_t(c), int64_t(r)) = uint8_t(96 + (k == u ? 20 : 50) + (c / 16 + r / 8) % 32);
        }
    } else if (p > 0) {
      for (size_t r = 0; r < f.rows[p]; ++r)
        for (size_t c = 0; c < f.rowBytes[p]; ++c)
          f.ref(p, int64_t(c), int64_t(r)) = uint8_t(100 + (c / 8 + r / 4 + p * 7) % 40);
    }
  }
}

// A core over a heap of ImageStab3_getBufferSize bytes (the record itself lives outside the heap).
struct CoreFixture {
  std::vector<uint8_t> heap;
  Environment env{};
  std::unique_ptr<ImageStab3> core{new ImageStab3};
  std::vector<uint8_t> procHeap;
  Environment procEnv{};
  ImageProc proc{};

  CoreFixture(int32_t W, int32_t H, int32_t n, int32_t format)
      : heap(size_t(ImageStab3_getBufferSize(W, H, n, format))), procHeap(size_t(8) << 20) {
    EXPECT_EQ(construct_Environment(&env, heap.data(), int32_t(heap.size())), VNR_OK);
    EXPECT_EQ(construct_ImageStab3(core.get(), &env), VNR_OK);
    EXPECT_EQ(construct_Environment(&procEnv, procHeap.data(), int32_t(procHeap.size())), VNR_OK);
    construct_ImageProc(&proc, &procEnv);
    core->imageProc = &proc;
  }
  ~CoreFixture() {
    EXPECT_EQ(destruct_ImageStab3(core.get()), VNR_OK);
    destruct_ImageProc(&proc);
    destruct_Environment(&procEnv);
    destruct_Environment(&env);
  }
  // Restarts the core's executor with the given number of threads working on forked tasks (the calling
  // thread among them).
  void set_workers(int32_t workers) {
    ASSERT_EQ(destruct_ParallelExecutor(&core->executor), VNR_OK);
    ASSERT_EQ(construct_ParallelExecutor(&core->executor, &env), VNR_OK);
    core->executor.settings.callerParticipates = 1;
    core->executor.settings.requestedWorkers = workers - 1;
    core->executor.settings.pin = 0;
    ASSERT_EQ(ParallelExecutor_init(&core->executor, 16, 16), VNR_OK);
    ASSERT_EQ(ParallelExecutor_getNumberOfWorkers(&core->executor), workers);
  }
};

inline Mvec6F32 q15_model(const Motion& m) {
  auto q = [](double v) { return int32_t(std::lround(v * 32768.0)); };
  return Mvec6F32{q(m.a), q(m.b), q(m.tx), q(m.c), q(m.d), q(m.ty)};
}

}  // namespace vnr::VNR_INSTANCE::core_test
