/*
 * Checks how raw frame motions become corrections, and how single pixels are interpolated. Each
 * raw motion goes through a smoother that updates a running average and an accumulated correction,
 * so results depend on the earlier steps. Expected values are recomputed from the weights or
 * derived from the size limits. The interpolation test needs no smoother state and calls the pixel
 * functions directly on a small ramp.
 */
#include "src/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Bundles transform data set up with the default settings and an empty smoothing history. Source
// and output share one size and format code 2. Each call to step changes the history, so a fresh
// object is needed for an independent sequence.
struct Smoother {
  VSTransformData td{};
  VSPathSmoother s{};
  Smoother(int w, int h) {
    VSFrameInfo fi;
    vsFrameInfoInit(&fi, w, h, 2);
    VSTransformSettings conf;
    vsTransformConfigDefaults(&conf, "Pellandrock Stab");
    EXPECT_EQ(vsTransformInit(&td, &conf, &fi, &fi), 0);
  }
  ~Smoother() { vsTransformRelease(&td); }
  VSFrameTransform step(double x, double y = 0, double alpha = 0) {
    VSFrameTransform raw = vsTransformNull();
    raw.x = x;
    raw.y = y;
    raw.alpha = alpha;
    return vsSmoothRecursive(&td, &s, &raw);
  }
};

TEST(VsTransformInit, LimitsFollowTheFrameSize) {
  // The limits fit height / 16 truncated, such as 1080 / 16 = 67, unless half the width is
  // smaller: 1000 / 16 would be 62, but 72 / 2 = 36 wins.
  struct Row {
    int w, h, limit;
  } rows[] = {{1920, 1080, 67}, {1280, 720, 45}, {640, 480, 30}, {72, 1000, 36}};
  for (const Row& r : rows) {
    Smoother sm(r.w, r.h);
    EXPECT_EQ(sm.td.conf.maxShift, r.limit) << r.w << "x" << r.h;
    EXPECT_EQ(sm.td.conf.maxAngle, 0.01);
    EXPECT_EQ(sm.td.conf.zoom, 5.0);
    EXPECT_EQ(sm.td.conf.smoothing, 30);
    EXPECT_EQ(sm.td.interpolate, &vsInterpolateBilinear);
  }
  VSTransformSettings copy{};
  Smoother sm(640, 480);
  vsTransformConfigCopy(&copy, &sm.td);
  EXPECT_EQ(copy.maxShift, 30);
  vsTransformConfigCopy(nullptr, &sm.td);
}

TEST(VsSmoothRecursive, FirstCorrectionIsTheFixedZoomAlone) {
  Smoother sm(1920, 1080);
  // The first motion becomes the average as a whole, so no shake is left to correct.
  const VSFrameTransform c = sm.step(12.0, -3.0, 0.004);
  EXPECT_EQ(c.x, 0.0);
  EXPECT_EQ(c.y, 0.0);
  EXPECT_EQ(c.alpha, 0.0);
  EXPECT_EQ(c.zoom, 5.0);
  EXPECT_EQ(sm.s.average.x, 12.0);
}

TEST(VsSmoothRecursive, SteadyPanDecaysByTheAccumulationFactor) {
  Smoother sm(1920, 1080);
  sm.step(0.0);
  // Recompute the average, shake and accumulation with the stated weights.
  const double tau = 1.0 / 31, decay = 1.0 - 1.0 / 93;
  // With smoothing 30, tau is 1 / (30 + 1) and 93 is 3 x 31. Even undecayed, the shakes add up to
  // less than 2 x 30 = 60 pixels, which stays under the limit of 67, so clamping never disturbs
  // the comparison.
  double avg = 0, acc = 0, zoom_state = 0;
  for (int n = 0; n < 1500; ++n) {
    const double raw = 2.0;
    const VSFrameTransform c = sm.step(raw);
    avg = avg * (1 - tau) + raw * tau;
    // The shake is added to the previous accumulation, and only then is the sum decayed for the
    // next step.
    const double d = raw - avg + acc;
    acc = d * decay;
    zoom_state = tau * (100.0 * std::fabs(2.0 * d / 1920)) + (1 - tau) * zoom_state;
    ASSERT_NEAR(c.x, d, 1e-9) << n;
    ASSERT_NEAR(c.zoom, zoom_state + 5.0, 1e-9) << n;
  }
  // Once the average has reached the pan, the correction only decays.
  const double a = sm.step(2.0).x, b = sm.step(2.0).x;
  EXPECT_NEAR(b / a, decay, 1e-6);
}

TEST(VsSmoothRecursive, ShiftAndAngleAreClampedAndTheAutomaticZoomFollows) {
  Smoother sm(1920, 1080);
  sm.step(0.0);
  // The average moves to 100 / 31, leaving a shake of about 96.8 pixels, above the limit of 67.
  const VSFrameTransform c = sm.step(100.0, -100.0, 0.05);
  EXPECT_EQ(c.x, 67.0);
  EXPECT_EQ(c.y, -67.0);
  EXPECT_EQ(c.alpha, 0.01);
  // The automatic zoom uses the clamped shift and the worse of the two axes, here the height. Only
  // 1/31 of it enters in this step.
  const double z = 100.0 * std::max(2.0 * 67 / 1920, 2.0 * 67 / 1080);
  EXPECT_NEAR(c.zoom, z / 31 + 5.0, 1e-12);
  // The accumulated correction keeps the unclamped value.
  EXPECT_NEAR(sm.s.accumulated.x, 100.0 * 30 / 31 * (1 - 1.0 / 93), 1e-9);
}

TEST(VsSmoothRecursive, WithoutSmoothingTheCorrectionIsTheAccumulatedShakeOnly) {
  Smoother sm(640, 480);
  sm.td.conf.smoothing = 0;
  sm.step(0.0);
  // Smoothing 0 gives the new value a weight of 1.
  const VSFrameTransform c = sm.step(7.0);
  EXPECT_EQ(c.x, 0.0);      // average = raw, no shake
  EXPECT_EQ(c.zoom, 10.0);  // the first accumulated zoom plus the fixed zoom, no automatic zoom
}

TEST(VsSmoothWindowAverage, ReturnsRawMinusTheWindowMean) {
  Smoother sm(640, 480);
  sm.td.conf.optZoom = 0;
  VSFrameTransform raw = vsTransformNull();
  raw.x = 4.0;
  VSFrameTransform c = vsSmoothWindowAverage(&sm.td, &sm.s, &raw);
  EXPECT_EQ(c.x, 0.0);
  // Here the first correction carries no fixed zoom; it appears from the second call on.
  EXPECT_EQ(c.zoom, 0.0);
  raw.x = 10.0;
  c = vsSmoothWindowAverage(&sm.td, &sm.s, &raw);
  // The window holds 4 and 10, so the mean is 7.
  EXPECT_DOUBLE_EQ(c.x, 10.0 - 7.0);
  EXPECT_EQ(c.zoom, 5.0);
  EXPECT_EQ(sm.td.ringCount, 2);
}

TEST(VsInterpolate, NearestLinearBilinearAndBicubicOnASmallPlane) {
  // A plane with a horizontal ramp: value = 10 x column.
  const int w = 12, h = 10;
  std::vector<uint8_t> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = static_cast<uint8_t>(10 * x);
  // Converts to 16.16 fixed point, so 3.5 becomes 229376.
  auto at = [](double v) { return static_cast<int32_t>(v * 65536); };
  uint8_t out = 0;
  vsInterpolateNearest(&out, at(3.6), at(2.2), p.data(), w, w, h, 7);
  EXPECT_EQ(out, 40);
  // -0.6 rounds to column -1, which is outside, so the fallback 7 is returned.
  vsInterpolateNearest(&out, at(-0.6), at(2.0), p.data(), w, w, h, 7);
  EXPECT_EQ(out, 7);
  vsInterpolateLinearX(&out, at(3.5), at(2.0), p.data(), w, w, h, 7);
  EXPECT_EQ(out, 35);
  vsInterpolateLinearX(&out, at(11.5), at(2.0), p.data(), w, w, h, 0);
  EXPECT_EQ(out, 55);  // right neighbour outside takes the fallback 0
  vsInterpolateBilinear(&out, at(3.5), at(2.5), p.data(), w, w, h, 7);
  EXPECT_EQ(out, 36);  // 35 plus the one the rule adds
  vsInterpolateBilinear(&out, at(-5.0), at(2.0), p.data(), w, w, h, 7);
  EXPECT_EQ(out, 7);
  vsInterpolateBicubic(&out, at(5.25), at(4.0), p.data(), w, w, h, 7);
  EXPECT_NEAR(out, 52, 1);  // a ramp is reproduced by the cubic kernel
  // Far outside, only the fallback remains, whereas 5 pixels outside it is still blended with the
  // edge pixel.
  vsInterpolateBicubic(&out, at(-30.0), at(4.0), p.data(), w, w, h, 7);
  EXPECT_EQ(out, 7);
  vsInterpolateBicubic(&out, at(-5.0), at(4.0), p.data(), w, w, h, 100);
  EXPECT_EQ(out, (0 * 5 + 100 * 5) / 10);  // halfway between the edge pixel and the fallback
}

}  // namespace
