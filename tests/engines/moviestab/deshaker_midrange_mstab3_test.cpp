// Deshaker_MidRange and its mid-range filter: level parameters, the filter's window, sign rules and
// lifecycle, and the affine output's crop.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/moviestab/deshaker/deshaker_midrange.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct MidRange {
  test::Env env;
  Deshaker_MidRange r;
  explicit MidRange(int32_t fps = 30, int32_t w = 640, int32_t h = 480, int32_t ow = 576, int32_t oh = 432) {
    EXPECT_EQ(construct_Deshaker_MidRange(&r, env.get()), VNR_OK);
    EXPECT_EQ(Deshaker_MidRange_setFrameRate(&r, fps), VNR_OK);
    EXPECT_EQ(Deshaker_MidRange_init(&r, w, h, ow, oh), VNR_OK);
  }
  ~MidRange() {
    EXPECT_EQ(destruct_Deshaker_MidRange(&r), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
};

TEST(DeshakerMidRange, ConstructDefaults) {
  test::Env env;
  Deshaker_MidRange r;
  ASSERT_EQ(construct_Deshaker_MidRange(&r, env.get()), VNR_OK);
  EXPECT_EQ(r.focalLength, -1.0);
  EXPECT_EQ(r.stepScale, 1.5);
  EXPECT_EQ(r.rsCoeff, 0.8);
  EXPECT_EQ(r.ringLength, 32);
  EXPECT_EQ(r.fixLevel, 4);
  for (const Deshaker_MidRange_Filter* f : {&r.xFilter, &r.yFilter, &r.rotationFilter}) {
    EXPECT_EQ(f->window, 12);
    EXPECT_EQ(f->gain, 1.0);
    EXPECT_EQ(f->decay, 1.0);
    EXPECT_EQ(f->bufferLength, 32);
    EXPECT_EQ(f->samples, nullptr);
    EXPECT_EQ(f->heap, env.get());
  }
  ASSERT_EQ(Deshaker_MidRange_setDelayNum(&r, 3), VNR_OK);
  EXPECT_EQ(r.delay, 3);
  EXPECT_EQ(r.yFilter.delay, 3);
  EXPECT_EQ(r.rotationFilter.delay, 3);
  EXPECT_EQ(destruct_Deshaker_MidRange(&r), VNR_OK);
  EXPECT_EQ(construct_Deshaker_MidRange(&r, nullptr), VNR_ERROR_PARAM);
  EXPECT_TRUE(env.clean());
}

TEST(DeshakerMidRange, LevelParametersFollowTheRoundedLevel) {
  const int32_t tw[8] = {5, 6, 7, 9, 11, 13, 15, 17}, rw[8] = {3, 3, 3, 4, 5, 6, 7, 8};
  const double g[8] = {2.2, 2.0, 1.9, 1.8, 1.7, 1.6, 1.4, 1.2},
               kt[8] = {0.5, 1.0, 1.2, 1.3, 1.4, 1.6, 1.7, 2.0};
  {
    MidRange s;  // level 4 at 30 fps, applied by init
    EXPECT_EQ(s.r.xFilter.window, 11);
    EXPECT_EQ(s.r.yFilter.window, 11);
    EXPECT_EQ(s.r.rotationFilter.window, 5);
    EXPECT_DOUBLE_EQ(s.r.xFilter.gain, 1.7);
    EXPECT_DOUBLE_EQ(s.r.yFilter.gain, 1.19);
    EXPECT_DOUBLE_EQ(s.r.rotationFilter.gain, 1.7);
    EXPECT_DOUBLE_EQ(s.r.xFilter.decay, 0.9);
    EXPECT_DOUBLE_EQ(s.r.stepScale, 1.4);
    EXPECT_EQ(s.r.xFilter.mixedSign, 1);
    EXPECT_EQ(s.r.yFilter.mixedSign, 1);
    EXPECT_EQ(s.r.rotationFilter.mixedSign, 0);
    EXPECT_EQ(s.r.focalLength, 0.8 * 640);
    EXPECT_EQ(s.r.xFilter.limit, 32.0);
    EXPECT_EQ(s.r.yFilter.limit, 24.0);
    // 3.5 rounds to 4.
    ASSERT_EQ(Deshaker_MidRange_changeFixLevel(&s.r, 3 * 32768 + 16384), VNR_OK);
    EXPECT_EQ(s.r.xFilter.window, 11);
    EXPECT_DOUBLE_EQ(s.r.stepScale, 1.4);
  }
  MidRange s(60);
  for (int32_t l = 0; l < 8; ++l) {
    ASSERT_EQ(Deshaker_MidRange_changeFixLevel(&s.r, (l << 15) - 16384 + 1), VNR_OK);  // l - 0.49...
    EXPECT_EQ(s.r.xFilter.window, tw[l] * 2) << l;
    EXPECT_EQ(s.r.rotationFilter.window, rw[l] * 2) << l;
    EXPECT_DOUBLE_EQ(s.r.xFilter.gain, g[l] * 30 / 60.0) << l;
    EXPECT_DOUBLE_EQ(s.r.yFilter.gain, 0.7 * g[l] * 30 / 60.0) << l;
    EXPECT_DOUBLE_EQ(s.r.xFilter.decay, 27.0 / 60);
    EXPECT_DOUBLE_EQ(s.r.stepScale, kt[l] * 60 / 30.0) << l;
  }
}

// A standalone filter with a plain output rule: gain 0 makes y the filtered mid-range m itself, so the
// output is (m + previous) / 2.
struct Filter {
  test::Env env;
  Deshaker_MidRange_Filter f;
  Filter(int32_t window, double decay, int32_t mixed) {
    EXPECT_EQ(construct_Deshaker_MidRange_Filter(&f, env.get()), VNR_OK);
    EXPECT_EQ(Deshaker_MidRange_Filter_init(&f, 1.0), VNR_OK);
    f.window = window;
    f.decay = decay;
    f.mixedSign = mixed;
    f.gain = 0.0;
  }
  ~Filter() {
    EXPECT_EQ(destruct_Deshaker_MidRange_Filter(&f), VNR_OK);
    EXPECT_EQ(f.samples, nullptr);
    EXPECT_TRUE(env.clean());
  }
  double step(double a, double b) {
    double out = 0.0;
    EXPECT_EQ(Deshaker_MidRange_Filter_process(&f, &out, a, b), VNR_OK);
    return out;
  }
};

TEST(DeshakerMidRangeFilter, WindowLongerThanTheBufferRevisitsSamples) {
  // Every sample -1 with weights 0.9^k: the largest weighted sample is the last one visited.
  for (int32_t window : {32, 33}) {
    Filter t(window, 0.9, 0);
    for (int i = 0; i < 32; ++i) t.f.samples[i] = -1.0;
    const double m = (-std::pow(0.9, window - 1) - 1.0) / 2.0;
    EXPECT_NEAR(t.step(-1.0, -1.0), m / 2.0, 1e-15) << window;
    EXPECT_EQ(t.f.writeIndex, 1);
  }
}

TEST(DeshakerMidRangeFilter, SignRules) {
  // A window straddling 0 (2 and -1) shrinks its mid-range 0.5 to 0.25 when the flag is set.
  for (int32_t mixed : {0, 1}) {
    Filter t(2, 1.0, mixed);
    t.step(-1.0, 0.0);
    t.f.previous = 0.0;
    EXPECT_DOUBLE_EQ(t.step(2.0, 0.5), mixed != 0 ? 0.125 : 0.25) << mixed;
  }
  // A current value far below the mid-range steers it: 0.8 becomes (0.8 + 0.1)·3/4, then halves as it
  // lies beyond the current value.
  Filter t(2, 1.0, 1);
  t.step(0.8, 0.0);
  t.f.previous = 0.0;
  EXPECT_DOUBLE_EQ(t.step(0.8, 0.1), 0.675 / 2.0 / 2.0);
  // A previous output of the other sign pulls the mid-range toward it, (0.4 - 0.6) / 4 = -0.05, which then
  // lies across 0 from the current value and halves.
  Filter u(1, 1.0, 0);
  u.f.previous = -0.2;
  EXPECT_DOUBLE_EQ(u.step(0.4, 0.4), (-0.05 / 2.0 + -0.2) / 2.0);
  // With a gain the current value weighs (e^(G·|b/L|) - 1)·|m/L| against |b/L|.
  Filter v(1, 1.0, 0);
  v.f.gain = 1.7;
  const double b = 0.3, m = 0.2;
  const double s = b, d = m, q = (std::exp(1.7 * s) - 1.0) * d;
  EXPECT_NEAR(v.step(m, b), (b * q + m * s) / (q + s) / 2.0, 1e-15);
}

TEST(DeshakerMidRangeFilter, Lifecycle) {
  test::Env env(4096);
  Deshaker_MidRange_Filter f;
  ASSERT_EQ(construct_Deshaker_MidRange_Filter(&f, env.get()), VNR_OK);
  double out = 5.0;
  EXPECT_EQ(Deshaker_MidRange_Filter_process(&f, &out, 1.0, 1.0), VNR_ERROR_STATE);
  EXPECT_EQ(out, 5.0);
  void* big = Heap2_malloc(env.get(), 4096 - 128);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Deshaker_MidRange_Filter_init(&f, 2.0), VNR_ERROR_MALLOC);
  Heap2_free(env.get(), big);
  ASSERT_EQ(Deshaker_MidRange_Filter_init(&f, 2.0), VNR_OK);
  double* samples = f.samples;
  f.window = 3;
  EXPECT_EQ(Deshaker_MidRange_Filter_process(&f, &out, 1.0, 1.0), VNR_OK);
  EXPECT_NE(f.previous, 0.0);
  ASSERT_EQ(Deshaker_MidRange_Filter_init(&f, 3.0), VNR_OK);
  EXPECT_EQ(f.samples, samples);  // taken once
  EXPECT_EQ(f.samples[0], 1.0);   // and kept
  EXPECT_EQ(f.writeIndex, 0);
  EXPECT_EQ(f.limit, 3.0);
  ASSERT_EQ(Deshaker_MidRange_Filter_clear(&f), VNR_OK);
  EXPECT_EQ(f.samples[0], 0.0);
  EXPECT_EQ(f.previous, 0.0);
  EXPECT_EQ(destruct_Deshaker_MidRange_Filter(&f), VNR_OK);
  EXPECT_EQ(Deshaker_MidRange_Filter_process(nullptr, &out, 0.0, 0.0), VNR_ERROR_PARAM);
  EXPECT_TRUE(env.clean());
}

TEST(DeshakerMidRange, AffineOutputAlwaysFitsTheCrop) {
  // Violent jolts: every affine correction returned keeps the crop inside, whatever the running
  // correction's perspective.
  MidRange s(30, 640, 480, 600, 440);
  const Rect bounds{-315, -235, 315, 235}, crop{-300, -220, 300, 220};
  uint32_t pulled = 0;
  for (int f = 0; f < 120; ++f) {
    Mvec6F32 in = test::shift6(f % 7 == 0 ? 25.0 : -3.0, f % 5 == 0 ? -18.0 : 2.0), out;
    ASSERT_EQ(Deshaker_MidRange_deshake6F32(&s.r, &out, &in), VNR_OK);
    Mvec8Real o;
    ASSERT_EQ(Deshaker_Util_Mvec6F32_toMvec8Real(&o, &out), VNR_OK);
    int32_t n = -1;
    ASSERT_EQ(Deshaker_Util_calcMargin(&o, &bounds, &crop, &n), VNR_OK);
    EXPECT_GE(n, -1) << f;  // the conversion to Q15 truncates by at most a pixel
    uint32_t code;
    ASSERT_EQ(Deshaker_MidRange_getFailureCode(&s.r, &code), VNR_OK);
    pulled += code;
  }
  EXPECT_GT(pulled, 0u);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
