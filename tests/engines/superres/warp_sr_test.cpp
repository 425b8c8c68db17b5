// Render and the block warp kernels of the super-resolution renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/superres/super_resolution_warp.h"

using namespace vnr::VNR_INSTANCE;

namespace {

struct Yuv {
  Yuv(int32_t w, int32_t h) : w(w), h(h), y(size_t(w) * h), uv(size_t(w) * h / 2) {
    construct_Image(&im, nullptr);
    uint8_t* planes[2] = {y.data(), uv.data()};
    EXPECT_EQ(Image_init(&im, w, h, planes, IMAGE_FORMAT_YUV420_SEMIPLANAR), VNR_OK);
  }
  void random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& v : y) v = uint8_t(rng());
    for (auto& v : uv) v = uint8_t(rng());
  }
  int32_t w, h;
  std::vector<uint8_t> y, uv;
  Image im;
};

struct Renderer {
  explicit Renderer(int workers) {
    construct_SuperResolutionRenderer(&r, nullptr);
    EXPECT_EQ(SuperResolutionRenderer_init(&r), VNR_OK);
    SuperResolutionRenderer_setBicubicParam(&r, 0.0f, 1.0f);
    if (workers > 0) {
      construct_ParallelExecutor(&ex, nullptr);
      ex.settings.requestedWorkers = workers;
      EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      r.executor = &ex;
      has_ex = true;
    }
  }
  ~Renderer() {
    destruct_SuperResolutionRenderer(&r);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  void motion(double a, double tx, double d, double ty) {
    Mvec8Real m;
    Mvec8Real_setIdentity(&m);
    m.m[0] = a;
    m.m[2] = tx;
    m.m[4] = d;
    m.m[5] = ty;
    SuperResolutionRenderer_setMotionVector(&r, &m, 0);
  }
  SuperResolutionRenderer r;
  ParallelExecutor ex;
  bool has_ex = false;
};

}  // namespace

TEST(RendererWarp, IdentityReproducesTheSourceWhereverItWrites) {
  for (int luma : {0, 1, 2}) {
    for (int workers : {0, 3}) {
      Renderer x(workers);
      SuperResolutionRenderer_setInterpolationType(&x.r, luma, 1);
      x.motion(1, 0, 1, 0);
      Yuv s(150, 100), t(150, 100);
      s.random(1);
      std::memset(t.y.data(), 0xA5, t.y.size());
      std::memset(t.uv.data(), 0xA5, t.uv.size());
      ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
      int written = 0;
      for (size_t i = 0; i < t.y.size(); ++i) {
        if (t.y[i] == s.y[i]) {
          ++written;
        } else {
          ASSERT_EQ(t.y[i], 0xA5) << "luma type " << luma << " at " << i % 150 << "," << i / 150;
        }
      }
      EXPECT_GT(written, int(t.y.size() * 95 / 100));
      int cw = 0;
      for (size_t i = 0; i < t.uv.size(); ++i) {
        if (t.uv[i] == s.uv[i]) {
          ++cw;
        } else {
          ASSERT_EQ(t.uv[i], 0xA5) << i;
        }
      }
      EXPECT_GT(cw, int(t.uv.size() * 9 / 10));
    }
  }
}

TEST(RendererWarp, UnmappableBlocksAndMirroredRowsAreNotWritten) {
  Renderer x(0);
  SuperResolutionRenderer_setInterpolationType(&x.r, 2, 1);
  Yuv s(80, 64), t(80, 64);
  s.random(2);
  std::memset(t.y.data(), 7, t.y.size());
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  m.m[8] = 0.0;  // denominator 0 everywhere
  SuperResolutionRenderer_setMotionVector(&x.r, &m, 0);
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  for (uint8_t v : t.y) ASSERT_EQ(v, 7);
  x.motion(-1, 79, 1, 0);  // mirrored: the x step is negative
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  for (uint8_t v : t.y) ASSERT_EQ(v, 7);
}

TEST(RendererWarp, PointMapRefusesItsLimits) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t out[2];
  const int32_t p[2] = {3 * 32768 + 5, 7 * 32768};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, p, id), VNR_OK);
  EXPECT_EQ(out[0], 3 * 32768 + 5);
  EXPECT_EQ(out[1], 7 * 32768);
  const double flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1e-10};
  const int32_t zero[2] = {0, 0};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, zero, flat), VNR_ERROR_GENERIC);
  const double far[9] = {1, 0, 40000, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, zero, far), VNR_ERROR_GENERIC);
  const double neg[9] = {1, 0, -20000, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, zero, neg), VNR_ERROR_GENERIC);
}

TEST(RendererWarp, ChromaTypeZeroSamplesTheNearestPair) {
  Renderer x(0);
  SuperResolutionRenderer_setInterpolationType(&x.r, 2, 0);
  x.motion(1, 0.75, 1, 0.25);
  Yuv s(160, 96), t(160, 96);
  s.random(3);
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  // Interior pairs: chroma column (sx >> 16), row (sy >> 16).
  for (int y2 = 8; y2 < 40; ++y2)
    for (int j = 8; j < 70; ++j) {
      const int64_t sx = int64_t(2 * j) * 32768 + 24576, sy = int64_t(2 * y2) * 32768 + 8192;
      for (int b = 0; b < 2; ++b)
        ASSERT_EQ(t.uv[size_t(y2) * 160 + 2 * j + b], s.uv[size_t(sy >> 16) * 160 + 2 * (sx >> 16) + b])
            << j << "," << y2;
    }
}

TEST(RendererWarp, ExpansionPathRendersAZoom) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[8 << 20]);
  Environment env;
  construct_Environment(&env, buf.get(), 8 << 20);
  SuperResolutionExpander e;
  construct_SuperResolutionExpander(&e, &env);
  SuperResolutionExpander_init(&e);
  Renderer x(2);
  x.r.expander = &e;
  x.r.expansionScale = int32_t(65536 * 1.1);
  SuperResolutionRenderer_setInterpolationType(&x.r, 3, 1);
  x.motion(0.5, 0, 0.5, 0);  // output pixel (X, Y) -> frame (X / 2, Y / 2)
  Yuv s(96, 64), t(192, 128);
  for (int y = 0; y < 64; ++y)
    for (int c = 0; c < 96; ++c) s.y[size_t(y) * 96 + c] = uint8_t(c * 2 + y);
  std::memset(s.uv.data(), 128, s.uv.size());
  std::memset(t.y.data(), 0, t.y.size());
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  // A smooth ramp stays a ramp: interior output pixels near the source value at half their position.
  for (int y = 20; y < 100; y += 7)
    for (int c = 20; c < 170; c += 11) ASSERT_NEAR(t.y[size_t(y) * 192 + c], c + y / 2, 3) << c << "," << y;
  destruct_SuperResolutionExpander(&e);
}
