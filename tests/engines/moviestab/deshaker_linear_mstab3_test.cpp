// Deshaker_Linear and its OIS gain profile: defaults, level parameters, the weighted fits and the
// channel filter's overshoot guard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/moviestab/deshaker/deshaker_linear.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Owns one smoother and the heap it draws on for the length of a test. The constructor builds
// either profile and brings it to a ready state, and the destructor tears it down and checks the
// heap. The output is 64 pixels smaller than the input on both axes, so 1920 x 1080 gives 1856 x
// 1016.
struct Linear {
  test::Env env;
  Deshaker_Linear r;
  explicit Linear(bool ois, int32_t fps = 30, int32_t w = 1920, int32_t h = 1080) {
    // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a constructor; a
    // failure here is recorded and the test body still runs.
    EXPECT_EQ(ois ? construct_Deshaker_OIS(&r, env.get()) : construct_Deshaker_Linear(&r, env.get()), VNR_OK);
    // The frame rate is set before init, so the level parameters that init derives already use it.
    EXPECT_EQ(Deshaker_Linear_setFrameRate(&r, fps), VNR_OK);
    EXPECT_EQ(
        ois ? Deshaker_OIS_init(&r, w, h, w - 64, h - 64) : Deshaker_Linear_init(&r, w, h, w - 64, h - 64),
        VNR_OK);
  }
  ~Linear() {
    // The smoother has to be destroyed before the heap is checked, otherwise its own rings would
    // still be allocated.
    EXPECT_EQ(destruct_Deshaker_Linear(&r), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
};

TEST(DeshakerLinear, ConstructDefaultsOfBothProfiles) {
  test::Env env;
  for (bool ois : {false, true}) {
    Deshaker_Linear r;
    ASSERT_EQ(ois ? construct_Deshaker_OIS(&r, env.get()) : construct_Deshaker_Linear(&r, env.get()), VNR_OK);
    // The plain default of 1.5 is not the level 4 table value of 1.6, although the window of 12
    // below does match that level at 30 fps.
    EXPECT_EQ(r.shapeTimeConstant, ois ? 2.0 : 1.5);
    EXPECT_EQ(r.ringSize, 32);
    EXPECT_EQ(r.fixLevel, 4);
    EXPECT_EQ(r.frameRate, 30);
    EXPECT_EQ(r.rsCoeff, 0.8);
    // No init has run, so the ring size is known but no ring exists; the destruct at the end of
    // the loop must cope with that state.
    EXPECT_EQ(r.motionRing, nullptr);
    EXPECT_EQ(r.rollFilter.length, 32);
    EXPECT_EQ(r.yFilter.window, 12);
    EXPECT_EQ(r.correction.m[0], 1.0);
    EXPECT_EQ(r.shapeAccumulator.m[8], 1.0);
    EXPECT_EQ(destruct_Deshaker_Linear(&r), VNR_OK);
  }
  Deshaker_Linear r;
  // A refused construct must leave nothing allocated, which is why no destruct follows and the
  // heap is still expected to be clean.
  EXPECT_EQ(construct_Deshaker_Linear(&r, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_Deshaker_OIS(nullptr, env.get()), VNR_ERROR_PARAM);
  EXPECT_TRUE(env.clean());
}

// The level table of the double-precision smoother, as the oracle of its interpolation.
struct Row {
  // The window counts samples at 30 fps. Agreement, deviation and dead zone are fractions, which
  // the tests multiply by the frame width or height, or by 3.14 / 4 for the roll.
  double window, shape, agreement, deviation, deadZone, bxy, broll;
};
// The index is the fix level. Levels 4 to 7 differ only in window and shape.
constexpr Row kRows[8] = {{4, 0.5, 0.003, 0.2, 0.003, 0.3, 0.3},    {6, 1.0, 0.01, 0.2, 0.004, 0.2, 0.2},
                          {8, 1.3, 0.014, 0.24, 0.004, 0.15, 0.15}, {10, 1.5, 0.017, 0.26, 0.005, 0.13, 0.13},
                          {12, 1.6, 0.02, 0.3, 0.006, 0.1, 0.1},    {14, 1.7, 0.02, 0.3, 0.006, 0.1, 0.1},
                          {16, 1.8, 0.02, 0.3, 0.006, 0.1, 0.1},    {18, 2.0, 0.02, 0.3, 0.006, 0.1, 0.1}};

TEST(DeshakerLinear, LevelParametersInterpolateBetweenRows) {
  const double R = 3.14 * 0.25;
  for (int32_t fps : {15, 30, 60}) {
    Linear s(false, fps);
    // Levels are in Q15: these are 0, 3.25, 4, 4.5, 6.75 and 7, so both whole rows and blends are
    // covered.
    for (int32_t q : {0, 3 * 32768 + 8192, 4 * 32768, 4 * 32768 + 16384, 6 * 32768 + 24576, 7 * 32768}) {
      ASSERT_EQ(Deshaker_Linear_changeFixLevel(&s.r, q), VNR_OK) << q;
      // The upper row is held at 7, so the last level blends with itself instead of reading past
      // the table.
      const int L = q >> 15, L2 = L > 6 ? 7 : L + 1;
      const double f = q / 32768.0 - L, F = fps;
      // Linear blend of one column. Level 3.25 gives a window of 12 * 0.25 + 10 * 0.75 = 10.5,
      // which is cut to 10 samples at 30 fps.
      auto v = [&](double Row::*c) { return kRows[L2].*c * f + kRows[L].*c * (1.0 - f); };
      // The window spans a fixed time, so it grows with the frame rate, is truncated and then
      // capped at the ring size: level 7 at 60 fps gives 36, held to 32.
      const int32_t window = std::min(32, int32_t(F * v(&Row::window) / 30.0));
      for (const PathFilter* pf : {&s.r.xFilter, &s.r.yFilter, &s.r.rollFilter})
        EXPECT_EQ(pf->window, window);
      EXPECT_NEAR(s.r.shapeTimeConstant, F * v(&Row::shape) / 30.0, 1e-12);
      // Thresholds on motion per frame shrink as the frame rate rises: level 4 gives 38.4 pixels
      // at 30 fps and 19.2 at 60. The deviation scales below do not depend on the rate.
      EXPECT_NEAR(s.r.xFilter.agreementScale, 1920 * v(&Row::agreement) * 30 / F, 1e-9);
      EXPECT_NEAR(s.r.xFilter.deadZone, 1920 * v(&Row::deadZone) * 30 / F, 1e-9);
      EXPECT_NEAR(s.r.xFilter.gainBound, v(&Row::bxy) * 30 / F, 1e-12);
      EXPECT_EQ(s.r.xFilter.deviationScale, 0.0);  // the x leak gain is the bound alone
      EXPECT_NEAR(s.r.yFilter.deviationScale, 1080 * v(&Row::deviation), 1e-9);
      EXPECT_NEAR(s.r.yFilter.agreementScale, 1080 * v(&Row::agreement) * 30 / F, 1e-9);
      EXPECT_NEAR(s.r.rollFilter.deviationScale, v(&Row::deviation) * R, 1e-12);
      EXPECT_NEAR(s.r.rollFilter.deadZone, v(&Row::deadZone) * R * 30 / F, 1e-12);
      EXPECT_NEAR(s.r.rollFilter.gainBound, v(&Row::broll) * 30 / F, 1e-12);
    }
  }
  // The midpoint of rows 4 and 5 at 30 fps has window 13; level 7 from 55 fps is held to the ring.
  Linear mid(false);
  ASSERT_EQ(Deshaker_Linear_changeFixLevel(&mid.r, 4 * 32768 + 16384), VNR_OK);
  EXPECT_EQ(mid.r.xFilter.window, 13);
  EXPECT_DOUBLE_EQ(mid.r.shapeTimeConstant, 1.65);
  Linear fast(false, 120);
  // Uncapped, the window would be 18 * 120 / 30 = 72 samples.
  ASSERT_EQ(Deshaker_Linear_changeFixLevel(&fast.r, 7 << 15), VNR_OK);
  EXPECT_EQ(fast.r.rollFilter.window, 32);
}

TEST(DeshakerLinear, OisProfileUsesTheIntegerLevelAndScaledGains) {
  Linear s(true);
  const double W = 1920, R = 3.14 * 0.25;
  ASSERT_EQ(Deshaker_OIS_changeFixLevel(&s.r, 4 << 15), VNR_OK);
  // The gain bounds do not come from the level 4 row, which has 0.1 for both; x gets three times
  // the roll's bound.
  EXPECT_DOUBLE_EQ(s.r.xFilter.gainBound, 0.195);
  EXPECT_DOUBLE_EQ(s.r.rollFilter.gainBound, 0.065);
  // Half the table's 0.006 for x; the roll takes one and a half times it, 0.009 * 0.785 =
  // 0.007065.
  EXPECT_DOUBLE_EQ(s.r.xFilter.deadZone, 0.003 * W);
  EXPECT_DOUBLE_EQ(s.r.rollFilter.deadZone, 0.007065);
  // Unlike in the plain profile, the x channel has a deviation scale here.
  EXPECT_DOUBLE_EQ(s.r.xFilter.deviationScale, 0.3 * W);
  EXPECT_DOUBLE_EQ(s.r.rollFilter.deviationScale, 0.3 * R);
  EXPECT_EQ(s.r.xFilter.window, 12);
  const PathFilter x4 = s.r.xFilter, roll4 = s.r.rollFilter;
  // Level 4.5 must act as level 4, because this profile drops the fraction instead of blending
  // rows.
  ASSERT_EQ(Deshaker_OIS_changeFixLevel(&s.r, 4 * 32768 + 16384), VNR_OK);
  EXPECT_EQ(s.r.xFilter.window, x4.window);
  EXPECT_EQ(s.r.xFilter.gainBound, x4.gainBound);
  EXPECT_EQ(s.r.rollFilter.deadZone, roll4.deadZone);
  // The shape time constant stays 2.0 for every level and frame rate.
  for (int32_t fps : {15, 60}) {
    ASSERT_EQ(Deshaker_OIS_setFrameRate(&s.r, fps), VNR_OK);
    for (int32_t l = 0; l < 8; ++l) {
      ASSERT_EQ(Deshaker_OIS_changeFixLevel(&s.r, l << 15), VNR_OK);
      EXPECT_EQ(s.r.shapeTimeConstant, 2.0);
      // Multiplied before dividing, in integers: level 1 at 15 fps gives 6 * 15 / 30 = 3.
      EXPECT_EQ(s.r.xFilter.window, std::min(32, int32_t(kRows[l].window) * fps / 30));
    }
  }
}

// Weighted least squares by the normal equations in long double: the oracle of both fits.
std::vector<long double> weighted_fit(const std::vector<double>& x, const std::vector<double>& y,
                                      const std::vector<double>& w, int degree) {
  // One row per unknown, with the right-hand side in column n. The fixed array limits the degree
  // to 2.
  const int n = degree + 1;
  long double A[3][4] = {};
  for (size_t i = 0; i < x.size(); ++i) {
    for (int r = 0; r < n; ++r) {
      // At x = 0 and power 0, pow returns 1, so that sample still counts in the constant term.
      for (int c = 0; c < n; ++c) A[r][c] += w[i] * std::pow((long double)x[i], r + c);
      A[r][n] += w[i] * std::pow((long double)x[i], r) * y[i];
    }
  }
  // Gauss-Jordan elimination without pivoting: each column is cleared above and below the
  // diagonal, so every coefficient is then a single division. It needs at least n distinct x
  // values, or a pivot becomes zero.
  for (int p = 0; p < n; ++p) {
    for (int r = 0; r < n; ++r) {
      if (r == p) continue;
      const long double k = A[r][p] / A[p][p];
      for (int c = 0; c <= n; ++c) A[r][c] -= k * A[p][c];
    }
  }
  std::vector<long double> coef(n);
  for (int r = 0; r < n; ++r) coef[r] = A[r][n] / A[r][r];
  return coef;
}

TEST(DeshakerLinear, FitsWeighTheNewestThirdOnce) {
  double ring[32];
  // A sine on a ramp lies on neither a line nor a parabola, so wrong weights or a wrong slot would
  // change the fitted values.
  for (int i = 0; i < 32; ++i) ring[i] = std::sin(i * 0.7) * 5.0 + i * 0.1;
  const int32_t k = 3;  // the window wraps below slot 0
  // Window 12 at offset 5: x = -6 ... 5, the two at x = 4 and 5 weighted 1, the other ten 2.
  std::vector<double> x, y, w;
  for (int i = -11; i <= 0; ++i) {
    x.push_back(i + 5);
    // Adding 32 keeps the index from going negative: the oldest sample, i = -11, is read from slot
    // 24 and the newest from slot 3.
    y.push_back(ring[(k + i + 32) % 32]);
    w.push_back(i + 5 >= 4 ? 1.0 : 2.0);
  }
  double a = 0.0, b = 0.0;
  // With offset 5 the origin lies five samples before the newest, at slot 30, so a is the line's
  // value there and b its slope per sample.
  deshaker::line_fit(ring, k, 12, 5, 32, &a, &b);
  const auto line = weighted_fit(x, y, w, 1);
  EXPECT_NEAR(a, double(line[0]), 1e-9);
  EXPECT_NEAR(b, double(line[1]), 1e-9);
  // The quadratic fit of window 12 weighs all twelve alike; its value is at the newest sample.
  std::vector<double> xq;
  for (int i = -11; i <= 0; ++i) xq.push_back(i);
  const auto quad = weighted_fit(xq, y, std::vector<double>(12, 1.0), 2);
  EXPECT_NEAR(deshaker::quadratic_fit(ring, k, 12, 32), double(quad[0]), 1e-9);
  // Exact on a parabola whatever the window.
  double parabola[32];
  // The value at slot 20 is 1.0, and the window of 7 covers slots 14 to 20.
  for (int i = 0; i < 32; ++i) parabola[i] = 1.0 + 0.5 * (i - 20) + 0.25 * (i - 20) * (i - 20);
  EXPECT_NEAR(deshaker::quadratic_fit(parabola, 20, 7, 32), 1.0, 1e-9);
}

TEST(DeshakerLinear, ShortWindowsGiveZeroFits) {
  double ring[32];
  for (int i = 0; i < 32; ++i) ring[i] = 3.0 + i;
  // Three coefficients need three samples, so shorter windows must return exactly zero rather than
  // divide by a vanishing determinant.
  for (int32_t n : {0, 1, 2}) EXPECT_EQ(deshaker::quadratic_fit(ring, 10, n, 32), 0.0) << n;
  double a = 7.0, b = 7.0;
  deshaker::line_fit(ring, 10, 1, 0, 32, &a, &b);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 7.0);  // a degenerate fit leaves the slope alone
  deshaker::line_fit(ring, 10, 2, 0, 32, &a, &b);
  EXPECT_NEAR(a, 13.0, 1e-12);  // two points on the line y = 13 + x
  EXPECT_NEAR(b, 1.0, 1e-12);
}

TEST(DeshakerLinear, OvershootGuardRestartsTheFilterAtHalfThePath) {
  Linear s(false);
  PathFilter& f = s.r.xFilter;
  // A history of large motion against a small path value: the followed part would exceed half of it.
  for (int i = 0; i < 32; ++i) f.samples[i] = f.fitted[i] = 10.0;
  f.trend = 10.0;
  f.index = 5;
  const double t = 1.0;
  // The result is held to half of t, 0.5, and the other half becomes the residual.
  const double F = deshaker::path_filter_follow(&f, t, 10.0, 0, 0);
  EXPECT_EQ(F, 0.5);
  EXPECT_EQ(f.trend, 0.5);
  EXPECT_EQ(f.trendSlope, 0.0);
  EXPECT_EQ(f.residual, 0.5);
  // The whole history is overwritten, not just the current slot, so later fits start from a flat
  // path at 0.5 and the old motion cannot pull them away.
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(f.samples[i], 0.5);
    EXPECT_EQ(f.fitted[i], 0.5);
  }
  // A quiet history follows little and keeps the rest as the residual.
  for (int i = 0; i < 32; ++i) f.samples[i] = f.fitted[i] = 0.0;
  f.trend = f.trendSlope = f.residual = 0.0;
  const double G = deshaker::path_filter_follow(&f, 4.0, 0.0, 0, 0);
  EXPECT_GT(G, 0.0);
  // The guard would have returned exactly 2.0, half of 4.0, so a strictly smaller value shows that
  // it did not act.
  EXPECT_LT(G, 2.0);
  EXPECT_DOUBLE_EQ(f.residual, 4.0 - G);
}

TEST(DeshakerLinear, LeakRulesDifferPerChannel) {
  // With no trend and no slope, F = k·t: the x rule gives the bound, y the smaller of the deviation
  // ratio and the bound, roll the larger.
  Linear s(false);
  const double t = 0.05;
  for (double bound : {0.2, 0.3}) {
    for (int32_t rule : {0, 1, 2}) {
      // A fresh copy for each case keeps the altered scales out of the fixture. Rule 0 can start
      // from the y filter because the settings that matter are overwritten below.
      PathFilter f = rule == 2 ? s.r.rollFilter : s.r.yFilter;
      f.deadZone = 1e9;  // every trend shrinks to 0
      f.deviationScale = 0.1;
      f.gainBound = bound;
      for (int i = 0; i < 32; ++i) f.samples[i] = f.fitted[i] = 0.0;
      f.trend = f.trendSlope = f.residual = 0.0;
      // The ratio lies between the two bounds, so each rule is tried on both sides: with 0.2, y
      // takes 0.2 and roll 0.25; with 0.3, y takes 0.25 and roll 0.3.
      const double ratio = (t * t) / (0.1 * 0.1);  // 0.25
      const double k = rule == 0 ? bound : rule == 1 ? std::min(ratio, bound) : std::max(ratio, bound);
      const double F = deshaker::path_filter_follow(&f, t, 0.0, 0, rule);
      // Every k here is below one half, so the overshoot guard stays out of the result.
      EXPECT_NEAR(F, k * t, 1e-9) << rule << " " << bound;
    }
  }
}

TEST(DeshakerLinear, SetFixLevelTakesEffectAtTheNextInit) {
  Linear s(false);
  // This call takes a plain level, not Q15, and only stores it; the window remains that of level 4
  // until init derives the parameters again.
  ASSERT_EQ(Deshaker_Linear_setFixLevel(&s.r, 0), VNR_OK);
  EXPECT_EQ(s.r.xFilter.window, 12);
  ASSERT_EQ(Deshaker_Linear_init(&s.r, 1920, 1080, 1856, 1016), VNR_OK);
  EXPECT_EQ(s.r.xFilter.window, 4);
  EXPECT_DOUBLE_EQ(s.r.shapeTimeConstant, 0.5);
}

TEST(DeshakerLinear, SecondInitKeepsTheHistoryAndResetsTheFrameState) {
  Linear s(false, 30, 640, 480);
  for (int f = 0; f < 6; ++f) {
    Mvec8Real in = test::shift8(3.0, -2.0), out;
    ASSERT_EQ(Deshaker_Linear_deshake(&s.r, &out, &in), VNR_OK);
  }
  // The addresses are kept to show that a second init reuses the buffers instead of allocating new
  // ones.
  const Mvec8Real* ring = s.r.motionRing;
  const double* samples = s.r.xFilter.samples;
  const double trend = s.r.xFilter.trend, sample = s.r.xFilter.samples[3];
  const int32_t head = s.r.ringHead;
  // Without a non-zero residual beforehand, the check that init clears it would prove nothing.
  ASSERT_NE(s.r.xFilter.residual, 0.0);
  ASSERT_EQ(Deshaker_Linear_init(&s.r, 640, 480, 576, 432), VNR_OK);
  EXPECT_EQ(s.r.motionRing, ring);
  EXPECT_EQ(s.r.xFilter.samples, samples);
  EXPECT_EQ(s.r.ringHead, head);
  // Slot 2 was written by the six frames above and still holds their x shift of 3.0.
  EXPECT_EQ(s.r.motionRing[2].m[2], 3.0);
  EXPECT_EQ(s.r.xFilter.samples[3], sample);
  EXPECT_EQ(s.r.xFilter.trend, trend);
  EXPECT_EQ(s.r.xFilter.residual, 0.0);
  EXPECT_EQ(s.r.xFilter.trendSlope, 0.0);
  // The filter's index restarts at 0 although its samples and the motion ring's head are kept.
  EXPECT_EQ(s.r.xFilter.index, 0);
  EXPECT_EQ(s.r.correction.m[2], 0.0);
  EXPECT_EQ(s.r.rsMvec.m[1], 0.0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
