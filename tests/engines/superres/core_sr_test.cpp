// The multi-frame super-resolution core: the centred zoom geometry, the fold weights, the corner test
// and the three outcomes of the reference selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engines/superres/super_resolution.h"
#include "motion/mvec8real.h"

using namespace vnr::VNR_INSTANCE;

namespace {

constexpr int32_t kW = 160, kH = 120;  // frame diagonal 200 pixels
constexpr int32_t kZoom2 = 65536;

// Smooth value noise: hashed lattice values every `cell` pixels, blended with a smoothstep.
double lattice(int32_t i, int32_t j, uint32_t seed) {
  uint32_t h = uint32_t(i) * 0x9E3779B1u ^ uint32_t(j) * 0x85EBCA77u ^ seed;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (h & 0xFFFF) / 65535.0;
}
double noise(double x, double y, double cell, uint32_t seed) {
  const double u = x / cell, v = y / cell;
  const int32_t i = int32_t(std::floor(u)), j = int32_t(std::floor(v));
  double fu = u - i, fv = v - j;
  fu = fu * fu * (3 - 2 * fu);
  fv = fv * fv * (3 - 2 * fv);
  const double a = lattice(i, j, seed) + (lattice(i + 1, j, seed) - lattice(i, j, seed)) * fu;
  const double b = lattice(i, j + 1, seed) + (lattice(i + 1, j + 1, seed) - lattice(i, j + 1, seed)) * fu;
  return a + (b - a) * fv;
}

// A 4:2:0 semi-planar frame holding an aperiodic smooth picture moved by (dx, dy) pixels, with a fine
// pattern of amplitude `detail` on top and a uniform chroma.
struct Frame {
  Frame(double dx, double dy, double detail, uint8_t chroma) {
    construct_Image(&im, nullptr);
    EXPECT_EQ(Image_init(&im, kW, kH, nullptr, IMAGE_FORMAT_YVU420_SEMIPLANAR), VNR_OK);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const double u = x - dx + 1000, v = y - dy + 1000;
        const double s = 40 + 120 * noise(u, v, 17, 1) + 60 * noise(u, v, 7, 2) +
                         detail * std::sin(u * 1.3) * std::sin(v * 1.1);
        im.dat0[size_t(y) * im.pitch0 + x] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
      }
    for (int32_t y = 0; y < kH / 2; ++y) std::memset(im.dat1 + size_t(y) * im.pitch1, chroma, kW);
  }
  ~Frame() { Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE); }
  Image im;
};

// A core set up as the interface sets it up for a 2x zoom of 160 x 120 frames.
struct Core {
  explicit Core(int32_t ghost = 1, int32_t selection = 1) : c(new SuperResolution) {
    EXPECT_EQ(construct_Environment(&env, nullptr, 0), VNR_OK);
    EXPECT_EQ(construct_SuperResolution(c.get(), &env), VNR_OK);
    SuperResolution_setNumberOfThreads(c.get(), 2);
    EXPECT_EQ(SuperResolution_init(c.get(), kW, kH, kZoom2, 0), VNR_OK);
    EXPECT_EQ(SuperResolution_setZoomParam(c.get(), 2 * kW, 2 * kH, kW / 2, kH / 2, kZoom2), VNR_OK);
    EXPECT_EQ(SuperResolution_setInterpolationType(c.get(), 3, 1), VNR_OK);
    c->ghostSuppression = ghost;
    c->referenceSelection = selection;
  }
  ~Core() { destruct_SuperResolution(c.get()); }
  // The accumulator's luma sum and chroma byte at output pixel (x, y).
  uint16_t sum(int32_t x, int32_t y) const {
    uint16_t v;
    std::memcpy(&v, c->A.dat0 + size_t(2 * y) * c->A.pitch0 + 2 * size_t(x), 2);
    return v;
  }
  uint8_t chroma(int32_t x, int32_t y) const { return c->A.dat1[size_t(y / 2) * c->A.pitch1 + x]; }
  std::vector<uint8_t> accumulator() const {
    std::vector<uint8_t> b;
    for (int32_t y = 0; y < 2 * c->outH; ++y)
      b.insert(b.end(), c->A.dat0 + size_t(y) * c->A.pitch0, c->A.dat0 + size_t(y) * c->A.pitch0 + c->outW);
    for (int32_t y = 0; y < c->outH; ++y)
      b.insert(b.end(), c->A.dat1 + size_t(y) * c->A.pitch1, c->A.dat1 + size_t(y) * c->A.pitch1 + c->outW);
    return b;
  }
  Environment env;
  std::unique_ptr<SuperResolution> c;
};

// The central half of the output in each direction, well inside every frame of these tests.
template <class F>
void for_centre(int32_t outW, int32_t outH, F f) {
  for (int32_t y = outH / 4; y < 3 * outH / 4; y += 2)
    for (int32_t x = outW / 4; x < 3 * outW / 4; ++x) f(x, y);
}

}  // namespace

TEST(SuperResolutionCore, CentredZoomGeometry) {
  struct Row {
    int32_t w, h, outW, outH, zoom;
    int32_t evenOutW, evenOutH, w0, h0, scale;
  };
  // w0 = (int)(outW / z + 2), h0 likewise, then even; the expansion scale is (int)(Z x 1.1).
  const Row rows[] = {
      {160, 120, 320, 240, 65536, 320, 240, 162, 122, 72089},  // the wrapper's 2x: (w + 2) x (h + 2)
      {1000, 750, 2000, 1500, 65536, 2000, 1500, 1002, 752, 72089},
      {100, 80, 151, 97, 49152, 150, 96, 102, 66, 54067},   // 1.5x, odd output rounded down
      {64, 48, 150, 110, 98304, 150, 110, 52, 38, 108134},  // 3x cropping a centred part
  };
  for (const Row& r : rows) {
    Core k;
    SuperResolution* c = k.c.get();
    ASSERT_EQ(SuperResolution_init(c, r.w, r.h, r.zoom, 0), VNR_OK);
    // init alone: the whole frame enlarged, P = scaling by 1/z, expansion scale (int)(Z x 1.05).
    EXPECT_EQ(c->outW, int32_t((int64_t(r.w) * r.zoom) >> 15));
    EXPECT_EQ(c->outH, int32_t((int64_t(r.h) * r.zoom) >> 15));
    EXPECT_EQ(c->w0, r.w);
    EXPECT_EQ(c->h0, r.h);
    EXPECT_EQ(c->cx, r.w / 2);
    EXPECT_EQ(c->renderer.expansionScale, int32_t(r.zoom * 1.05));
    ASSERT_EQ(SuperResolution_setZoomParam(c, r.outW, r.outH, r.w / 2, r.h / 2, r.zoom), VNR_OK);
    EXPECT_EQ(c->outW, r.evenOutW) << r.w;
    EXPECT_EQ(c->outH, r.evenOutH) << r.w;
    EXPECT_EQ(c->w0, r.w0) << r.w;
    EXPECT_EQ(c->h0, r.h0) << r.w;
    EXPECT_EQ(c->renderer.expansionScale, r.scale) << r.w;
    EXPECT_EQ(c->renderer.expander, &c->expander);
    // P takes output pixel (X, Y) to (cx + (X - outW / 2) / z, cy + (Y - outH / 2) / z) of the frame.
    const double z = r.zoom / 32768.0;
    const int32_t points[4][2] = {{0, 0}, {r.outW, 0}, {r.outW / 2, r.outH / 2}, {17, r.outH - 3}};
    for (const auto& p : points) {
      double x = 0, y = 0;
      Mvec8Real_trans2DReal(&c->P, &x, &y, p[0], p[1]);
      EXPECT_NEAR(x, r.w / 2 + (p[0] - r.outW / 2) / z, 1e-9) << r.w;
      EXPECT_NEAR(y, r.h / 2 + (p[1] - r.outH / 2) / z, 1e-9) << r.w;
    }
  }
  // The wrapper's geometry: P halves both coordinates.
  Core k;
  for (int32_t X : {0, 1, 7, 160, 319}) {
    double x = 0, y = 0;
    Mvec8Real_trans2DReal(&k.c->P, &x, &y, X, 2 * X / 3);
    EXPECT_DOUBLE_EQ(x, X / 2.0);
    EXPECT_DOUBLE_EQ(y, (2 * X / 3) / 2.0);
  }
}

TEST(SuperResolutionCore, FramesFoldInWithWeight256OverCountPlusOne) {
  // Identical luma, a different uniform chroma per frame: the accumulator's chroma is the running mix
  // c = (c (256 - w) + g w + 128) >> 8 with w = 256 / (count + 1), and its luma the sum of the frames.
  // With ghost suppression a colour far from the reference's counts as a ghost (the reference stands in),
  // so those frames differ by a few levels only, on a picture busy enough that the mask stays 0.
  const uint8_t wide[5] = {40, 200, 90, 160, 10}, near[5] = {100, 104, 97, 103, 98};
  for (int32_t ghost : {0, 1}) {
    const uint8_t* chroma = ghost != 0 ? near : wide;
    Core k(ghost);
    SuperResolution* c = k.c.get();
    int32_t model = 0;
    std::vector<uint16_t> first;
    for (int i = 0; i < 5; ++i) {
      Frame f(0, 0, 30, chroma[i]);
      ASSERT_EQ(SuperResolution_addImage(c, &f.im), VNR_OK) << i;
      ASSERT_EQ(c->frameCount, i + 1) << "ghost " << ghost << " frame " << i;
      const int32_t w = 256 / (i + 1);
      model = (model * (256 - w) + chroma[i] * w + 128) >> 8;
      int bad = 0, far = 0;
      for_centre(c->outW, c->outH, [&](int32_t x, int32_t y) { bad += k.chroma(x, y) != model; });
      EXPECT_EQ(bad, 0) << "ghost " << ghost << " frame " << i << " weight " << w << " model " << model;
      if (i == 0) {
        for_centre(c->outW, c->outH, [&](int32_t x, int32_t y) { first.push_back(k.sum(x, y)); });
      } else {
        size_t j = 0;
        for_centre(c->outW, c->outH, [&](int32_t x, int32_t y) {
          far += std::abs(int(k.sum(x, y)) - (i + 1) * int(first[j++])) > 2 * (i + 1);
        });
        EXPECT_EQ(far, 0) << "ghost " << ghost << " frame " << i;
      }
    }
    // Without ghost suppression no reference is built.
    EXPECT_EQ(c->B.dat0 == nullptr, ghost == 0);
  }
}

TEST(SuperResolutionCore, CornerTestRejectsFramesMovedTooFar) {
  // Maximum move ratio 0.05 of the 200-pixel diagonal: a corner may land up to 10 pixels outside.
  struct Row {
    double dx, dy;
    bool kept;
  };
  const Row rows[] = {
      {-12, 0, false}, {-8, 0, true},  {12, 0, false},  {8, 0, true},   {0, -12, false},
      {0, 8, true},    {0, 12, false}, {-9, -9, false}, {-6, -6, true}, {0, 0, true},
  };
  for (const Row& r : rows) {
    Core k(0);
    SuperResolution* c = k.c.get();
    Frame base(0, 0, 12, 100), moved(r.dx, r.dy, 12, 180);
    ASSERT_EQ(SuperResolution_addImage(c, &base.im), VNR_OK);
    const std::vector<uint8_t> before = k.accumulator();
    EXPECT_EQ(SuperResolution_addImage(c, &moved.im), VNR_OK) << r.dx << "," << r.dy;
    EXPECT_EQ(c->frameCount, r.kept ? 2 : 1) << r.dx << "," << r.dy;
    // The motion slot holds the measured motion either way: output (0, 0) lands near (dx, dy).
    double x = 0, y = 0;
    Mvec8Real_trans2DReal(&c->motions[1], &x, &y, 0, 0);
    EXPECT_NEAR(x, r.dx, 0.5) << r.dx << "," << r.dy;
    EXPECT_NEAR(y, r.dy, 0.5) << r.dx << "," << r.dy;
    if (!r.kept) {
      EXPECT_EQ(k.accumulator(), before) << r.dx << "," << r.dy;
    } else {
      EXPECT_EQ(k.chroma(c->outW / 2, c->outH / 2), (100 * 128 + 180 * 128 + 128) >> 8);
    }
  }
}

TEST(SuperResolutionCore, ReferenceSelectionRestartsKeepsOrDrops) {
  // Base detail 30. A frame with twice the detail is sharper than the reference by more than 5 %: it
  // restarts the accumulation (mode 1); half the detail: dropped (mode 2); the same: folded in (mode 0).
  // Without reference selection every frame is folded in.
  struct Row {
    double detail;
    int32_t selection;
    int32_t mode;
  };
  const Row rows[] = {{30, 1, 0}, {60, 1, 1}, {15, 1, 2}, {60, 0, 0}, {15, 0, 0}};
  for (const Row& r : rows) {
    Core k(1, r.selection);
    SuperResolution* c = k.c.get();
    Frame base(0, 0, 30, 100), frame(0, 0, r.detail, 104);
    ASSERT_EQ(SuperResolution_addImage(c, &base.im), VNR_OK);
    const std::vector<uint8_t> before = k.accumulator();
    ASSERT_EQ(SuperResolution_addImage(c, &frame.im), VNR_OK) << r.detail;
    const int32_t cx = c->outW / 2, cy = c->outH / 2;
    switch (r.mode) {
      case 0:
        EXPECT_EQ(c->frameCount, 2) << r.detail << " " << r.selection;
        EXPECT_EQ(k.chroma(cx, cy), (100 * 128 + 104 * 128 + 128) >> 8) << r.detail;
        break;
      case 1: {
        EXPECT_EQ(c->frameCount, 1) << r.detail;
        // The accumulator holds only this frame: its luma sums are the rendered frame's bytes.
        int bad = 0;
        for (int32_t y = 0; y < c->outH; ++y)
          for (int32_t x = 0; x < c->outW; ++x) bad += k.sum(x, y) != c->C.dat0[size_t(y) * c->C.pitch0 + x];
        EXPECT_EQ(bad, 0);
        for_centre(c->outW, c->outH, [&](int32_t x, int32_t y) { bad += k.chroma(x, y) != 104; });
        EXPECT_EQ(bad, 0);
        break;
      }
      default:
        EXPECT_EQ(c->frameCount, 1) << r.detail;
        EXPECT_EQ(k.accumulator(), before) << r.detail;
    }
  }
}
