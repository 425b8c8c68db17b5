// The alignment step: copies with alignment off, the corner test, known translations recovered with
// frame 0 darkest and brightest, and the covered rectangle.
#include <algorithm>

#include "engines/hdr/lumivex_align.h"
#include "hdrutil/hdrutil_stat.h"
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

// The merge step's measurement and brightness order, for a step run on its own.
void order_frames(CoreFixture& fx) {
  Lumivex& c = fx.core;
  ASSERT_EQ(HDRUtil_getAvgStdevYs(c.executor, c.mean, c.stdev, c.images, c.count, 5000), VNR_OK);
  for (int32_t i = 0; i < c.count; ++i) c.order[i] = i;
  std::stable_sort(c.order, c.order + c.count, [&](int32_t a, int32_t b) { return c.mean[a] < c.mean[b]; });
  for (int32_t i = 0; i < c.count; ++i) c.rank[c.order[i]] = i;
}

struct Scene3 {
  std::vector<Frame> frames;
  Frame out;
  std::vector<Image> images;
  Image output{};
  std::vector<Image*> ptrs;
  Scene3(CoreFixture& fx, const std::vector<Frame>& f, bool inPlace) : frames(f), out(f[0].w, f[0].h) {
    for (auto& fr : frames) images.push_back(fr.image(&fx.env));
    output = inPlace ? images[0] : out.image(&fx.env);
    for (auto& im : images) ptrs.push_back(&im);
    fx.attach(&output, ptrs.data(), int32_t(ptrs.size()));
    order_frames(fx);
  }
};

TEST(LumivexAlign, AlignmentOffOnlyCopiesTheFrames) {
  CoreFixture fx;
  fx.core.params.alignment = 0;
  const std::vector<Frame> f = {exposure(200, 150, 1.0), exposure(200, 150, 0.6, 3, 1)};
  Scene3 s(fx, f, false);
  ASSERT_EQ(Lumivexma2_VM_alignImages(&fx.core), VNR_OK);
  EXPECT_EQ(fx.run(), 0u);
  EXPECT_EQ(fx.core.failure, 0u);
  // Frame 0 went into frame 1's buffer, frame 1 into the output; the array moved down by one.
  EXPECT_TRUE(s.frames[1] == f[0]);
  EXPECT_TRUE(s.out == f[1]);
  EXPECT_EQ(fx.core.images[0], &s.images[1]);
  EXPECT_EQ(fx.core.images[1], &s.output);
  EXPECT_EQ(fx.core.reliableRect[2], 200);
  EXPECT_EQ(fx.core.reliableRect[3], 150);
  EXPECT_TRUE(fx.heap_clean());
}

TEST(LumivexAlign, ThresholdHundredRejectsAnyMove) {
  for (int failSoft : {1, 0}) {
    CoreFixture fx;
    fx.core.params.reliableRectRate = 100;
    fx.core.params.failSoft = failSoft;
    const std::vector<Frame> f = {exposure(400, 300, 1.0), exposure(400, 300, 0.7, 2, 1)};
    Scene3 s(fx, f, true);
    ASSERT_EQ(Lumivexma2_VM_alignImages(&fx.core), VNR_OK);
    EXPECT_EQ(fx.run(), failSoft ? 0u : VNR_ERROR_GENERIC);
    EXPECT_EQ(fx.core.failure, 1u);
    EXPECT_EQ(fx.core.top, nullptr);
    EXPECT_TRUE(s.frames[0] == f[0]);  // nothing warped
    EXPECT_TRUE(s.frames[1] == f[1]);
    EXPECT_TRUE(fx.heap_clean());
  }
}

double interior_error(const Frame& a, const Frame& b, int margin) {
  double e = 0;
  int n = 0;
  for (int y = margin; y < a.h - margin; ++y)
    for (int x = margin; x < a.w - margin; ++x, ++n)
      e += std::abs(int(a.y[y * a.w + x]) - int(b.y[y * a.w + x]));
  return e / n;
}

TEST(LumivexAlign, KnownTranslationsRecoveredWithFrameZeroDarkestAndBrightest) {
  struct Case {
    double gains[3];
  } cases[] = {{{0.7, 1.0, 1.3}}, {{1.3, 0.9, 0.65}}};
  const int w = 400, h = 300;
  const double dx[3] = {0, 5, -4}, dy[3] = {0, 3, 2};
  for (const auto& c : cases) {
    CoreFixture fx;
    fx.core.params.autoScaling = 0;
    std::vector<Frame> f;
    for (int i = 0; i < 3; ++i) f.push_back(exposure(w, h, c.gains[i], dx[i], dy[i]));
    Scene3 s(fx, f, true);
    ASSERT_EQ(Lumivexma2_VM_alignImages(&fx.core), VNR_OK);
    EXPECT_EQ(fx.run(), 0u);
    EXPECT_EQ(fx.core.failure, 0u);
    const int32_t* R = fx.core.reliableRect;
    EXPECT_NEAR(R[0], 4, 1);
    EXPECT_NEAR(R[1], 0, 1);
    EXPECT_NEAR(R[2], w - 5, 1);
    EXPECT_NEAR(R[3], h - 3, 1);
    // Each warped frame shows the unmoved scene at its own exposure.
    for (int i = 1; i < 3; ++i) {
      const Frame ref = exposure(w, h, c.gains[i]);
      EXPECT_LT(interior_error(s.frames[i], ref, 12), 2.0) << i;
      EXPECT_GT(interior_error(f[i], ref, 12), 3.0) << i;  // the shift was real
    }
    EXPECT_TRUE(s.frames[0] == f[0]);  // the reference stays
    EXPECT_TRUE(fx.heap_clean());
  }
}

TEST(LumivexAlign, AutoScalingFillsTheOutputFromTheCoveredArea) {
  CoreFixture fx;
  const int w = 400, h = 300;
  const std::vector<Frame> f = {exposure(w, h, 1.0), exposure(w, h, 0.7, 6, 0)};
  Scene3 s(fx, f, true);
  ASSERT_EQ(Lumivexma2_VM_alignImages(&fx.core), VNR_OK);
  EXPECT_EQ(fx.run(), 0u);
  EXPECT_EQ(fx.core.reliableRect[0], 0);
  EXPECT_EQ(fx.core.reliableRect[2], w);
  EXPECT_EQ(fx.core.reliableRect[3], h);
  EXPECT_FALSE(s.frames[0] == f[0]);  // frame 0 is scaled too
}

// Zoom 2: the output shows frame 0's central half, which every frame covers; zoom 0.5: each frame covers
// only the output's central half, the covered rectangle.
TEST(LumivexAlign, ZoomSamplesAroundTheCentre) {
  const int w = 200, h = 160;
  for (int32_t step : {16384, 65536}) {
    CoreFixture fx;
    fx.core.params.alignment = 0;
    fx.core.params.autoScaling = 0;
    fx.core.params.zoomStep = step;
    const std::vector<Frame> f = {exposure(w, h, 1.0), exposure(w, h, 0.7)};
    Scene3 s(fx, f, true);
    ASSERT_EQ(Lumivexma2_VM_alignImages(&fx.core), VNR_OK);
    EXPECT_EQ(fx.run(), 0u);
    const int32_t* R = fx.core.reliableRect;
    if (step == 16384) {
      EXPECT_EQ(R[0], 0);
      EXPECT_EQ(R[1], 0);
      EXPECT_EQ(R[2], w);
      EXPECT_EQ(R[3], h);
      EXPECT_NEAR(s.frames[0].y[80 * w + 100], f[0].y[80 * w + 100], 2);
      EXPECT_NEAR(s.frames[0].y[40 * w + 40], f[0].y[60 * w + 70], 6);
    } else {
      EXPECT_NEAR(R[0], w / 4, 1);
      EXPECT_NEAR(R[1], h / 4, 1);
      EXPECT_NEAR(R[2], 3 * w / 4, 1);
      EXPECT_NEAR(R[3], 3 * h / 4, 1);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
