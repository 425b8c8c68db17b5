// Deshaker_Spring, Deshaker_Tripod's stored settings and Deshaker_Exp's range filter: parameters fixed at
// the first init, the gravity sine, the roll spring's reset, and the filters' windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engines/moviestab/deshaker/deshaker_exp.h"
#include "engines/moviestab/deshaker/deshaker_spring.h"
#include "engines/moviestab/deshaker/deshaker_tripod.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::ident8;

// Owns one record for its whole life: built and initialised on entry, destroyed on exit, after
// which the environment must report nothing left over. The default 576 x 432 output inside 640 x
// 480 leaves 32 pixels at the left and right and 24 at the top and bottom.
struct Spring {
  test::Env env;
  Deshaker_Spring r;
  explicit Spring(int32_t w = 640, int32_t h = 480, int32_t ow = 576, int32_t oh = 432) {
    // EXPECT and not ASSERT, since gtest's fatal checks return from the function and so cannot be
    // used in a constructor, a destructor or a function that returns a value.
    EXPECT_EQ(construct_Deshaker_Spring(&r, env.get()), VNR_OK);
    EXPECT_EQ(Deshaker_Spring_init(&r, w, h, ow, oh), VNR_OK);
  }
  ~Spring() {
    EXPECT_EQ(destruct_Deshaker_Spring(&r), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  // Takes the motion by value, so the call works on a private copy and the caller's matrix stays
  // as it was.
  Mvec8Real step(Mvec8Real in) {
    Mvec8Real out;
    EXPECT_EQ(Deshaker_Spring_deshake(&r, &out, &in), VNR_OK);
    return out;
  }
};

TEST(DeshakerSpring, ParametersAreFixedAtTheFirstInit) {
  Spring s;
  // Level 1 at 30 fps, the construction values.
  EXPECT_DOUBLE_EQ(s.r.stiffnessX, 0.8);
  EXPECT_DOUBLE_EQ(s.r.stiffnessY, 0.8);
  EXPECT_DOUBLE_EQ(s.r.stiffnessRotation, 1.0);
  EXPECT_DOUBLE_EQ(s.r.tiltStiffness, 1.5);
  EXPECT_DOUBLE_EQ(s.r.dampingX, 0.008);
  EXPECT_DOUBLE_EQ(s.r.dampingY, 0.008);
  EXPECT_DOUBLE_EQ(s.r.dampingRotation, 0.06);
  EXPECT_EQ(s.r.massX, 1.0);  // 1.5 · 0.4 = 0.6, floored at 1
  EXPECT_EQ(s.r.massY, 1.0);
  EXPECT_EQ(s.r.massRotation, 1.0);  // 0.8, floored
  EXPECT_EQ(s.r.smoothingLength, 4);
  EXPECT_EQ(s.r.ringLength, 8);
  // A later level and frame rate do not reach them.
  ASSERT_EQ(Deshaker_Spring_setFixLevel(&s.r, 7), VNR_OK);
  ASSERT_EQ(Deshaker_Spring_setFrameRate(&s.r, 60), VNR_OK);
  // A nonzero state planted by hand, so that the 0 read after the second init proves a reset: init
  // clears the motion state but leaves the parameters alone.
  s.r.stateX = 3.0;
  ASSERT_EQ(Deshaker_Spring_init(&s.r, 640, 480, 576, 432), VNR_OK);
  EXPECT_DOUBLE_EQ(s.r.stiffnessX, 0.8);
  EXPECT_EQ(s.r.massRotation, 1.0);
  EXPECT_EQ(s.r.stateX, 0.0);
  // A record whose first init comes at level 7 and 60 fps.
  test::Env env;
  Deshaker_Spring r;
  ASSERT_EQ(construct_Deshaker_Spring(&r, env.get()), VNR_OK);
  ASSERT_EQ(Deshaker_Spring_setFixLevel(&r, 7), VNR_OK);
  ASSERT_EQ(Deshaker_Spring_setFrameRate(&r, 60), VNR_OK);
  ASSERT_EQ(Deshaker_Spring_init(&r, 640, 480, 576, 432), VNR_OK);
  // Settings made before the first init do count: stiffness is 16 here against 0.8 above, rotation
  // stiffness 20 against 1, and the mass of 6 is clear of the floor.
  EXPECT_DOUBLE_EQ(r.stiffnessX, 2 * 4.0 * 2);
  EXPECT_DOUBLE_EQ(r.stiffnessRotation, 2.5 * 4.0 * 2);
  EXPECT_DOUBLE_EQ(r.tiltStiffness, 3.0);
  EXPECT_DOUBLE_EQ(r.massX, 6.0);
  EXPECT_DOUBLE_EQ(r.dampingRotation, 0.6);
  EXPECT_EQ(r.smoothingLength, 8);
  EXPECT_EQ(destruct_Deshaker_Spring(&r), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(DeshakerSpring, GravitySine) {
  // The expected sine is -gx / sqrt(gx² + max(gy, 0)²), limited to ±0.6. For (0.2, -3) gy becomes
  // 0, the quotient is -1 and the limit gives -0.6; for (-0.5, 1) it is 0.447, inside the limit.
  const struct {
    double gx, gy, sine;
  } cases[] = {
      {-1.0, 0.0, 0.6},  {0.0, 0.0, 0.0},  {1.0, 0.0, -0.6}, {-0.5, 1.0, 0.5 / std::sqrt(1.25)},
      {-0.5, -1.0, 0.6},                    // a negative gy counts as 0
      {0.2, -3.0, -0.6}, {0.0, -1.0, 0.0},  // straight up gives no roll direction
      {0.0, 2.0, 0.0},
  };
  Spring s;
  test::Env env;
  Deshaker_Tripod t;
  ASSERT_EQ(construct_Deshaker_Tripod(&t, env.get()), VNR_OK);
  for (const auto& c : cases) {
    ASSERT_EQ(Deshaker_Spring_setGravity(&s.r, c.gx, c.gy), VNR_OK);
    EXPECT_DOUBLE_EQ(s.r.gravitySine, c.sine) << c.gx << " " << c.gy;
    ASSERT_EQ(Deshaker_Tripod_setGravity(&t, c.gx, c.gy), VNR_OK);
    EXPECT_DOUBLE_EQ(t.gravitySine, c.sine);
  }
  // It lasts for one call.
  ASSERT_EQ(Deshaker_Spring_setGravity(&s.r, -0.3, 1.0), VNR_OK);
  // Deshaking uses the sine up: about 0.287 was stored, and 0 is left afterwards. A caller must
  // therefore set gravity again before every frame.
  s.step(ident8());
  EXPECT_EQ(s.r.gravitySine, 0.0);
  EXPECT_EQ(Deshaker_Spring_setGravity(nullptr, 1.0, 1.0), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Deshaker_Tripod(&t), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(DeshakerSpring, RollSpringPullsTowardGravity) {
  Spring s(640, 480, 560, 400);
  // The sine that setGravity derives from (-0.02, 1), about 0.019996, is the roll the spring
  // should settle at.
  const double g = 0.02 / std::sqrt(1.0 + 0.0004);
  double roll = 0.0;
  for (int f = 0; f < 90; ++f) {
    ASSERT_EQ(Deshaker_Spring_setGravity(&s.r, -0.02, 1.0), VNR_OK);
    // The input motion is the identity, so the roll in the output can come only from gravity.
    const Mvec8Real out = s.step(ident8());
    // Dividing by m[8] removes the homography's free scale before the entry is read as a sine.
    roll = out.m[3] / out.m[8];
    // The spring may overshoot its target, but by no more than a fifth on any frame.
    EXPECT_LE(roll, g * 1.2) << f;
    // Preset to a value other than 0, so a getter that wrote nothing would fail the check.
    uint32_t code = 9;
    ASSERT_EQ(Deshaker_Spring_getFailureCode(&s.r, &code), VNR_OK);
    EXPECT_EQ(code, 0u);
  }
  // After 90 frames the roll must have arrived, since the bound inside the loop would also hold
  // for a spring that never moved.
  EXPECT_NEAR(roll, g, g * 0.2);
}

TEST(DeshakerSpring, RollSpringResetsAtMagnitudeOne) {
  Spring s;
  s.r.stateRotation = 5.0;  // a spring driven beyond any roll
  const Mvec8Real out = s.step(ident8());
  EXPECT_EQ(s.r.stateRotation, 0.0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i], ident8().m[i], 1e-12) << i;
  // setMode stores nothing.
  std::vector<unsigned char> before(sizeof s.r);
  std::memcpy(before.data(), &s.r, sizeof s.r);
  EXPECT_EQ(Deshaker_Spring_setMode(&s.r, 3), VNR_OK);
  EXPECT_EQ(std::memcmp(before.data(), &s.r, sizeof s.r), 0);
}

TEST(DeshakerTripod, StoresItsSettingsWithoutUsingThem) {
  test::Env env;
  Deshaker_Tripod a, b;
  // Both records start alike, and only b is given other settings, so a difference in output could
  // come only from those settings.
  for (Deshaker_Tripod* t : {&a, &b}) {
    ASSERT_EQ(construct_Deshaker_Tripod(t, env.get()), VNR_OK);
    ASSERT_EQ(Deshaker_Tripod_init(t, 640, 480, 576, 432), VNR_OK);
  }
  ASSERT_EQ(Deshaker_Tripod_setFixLevel(&b, 7), VNR_OK);
  ASSERT_EQ(Deshaker_Tripod_setFrameRate(&b, 120), VNR_OK);
  ASSERT_EQ(Deshaker_Tripod_setMode(&b, 2), VNR_OK);
  ASSERT_EQ(Deshaker_Tripod_setScanlineOrientation(&b, 1), VNR_OK);
  ASSERT_EQ(Deshaker_Tripod_setRollingShutterCoeff(&b, 0.3), VNR_OK);
  EXPECT_EQ(b.fixLevel, 7);
  EXPECT_EQ(b.frameRate, 120);
  for (int f = 0; f < 10; ++f) {
    ASSERT_EQ(Deshaker_Tripod_setGravity(&b, -0.5, 1.0), VNR_OK);
    Mvec8Real in = test::shift8(f * 0.5, -1.0), in2 = in, oa, ob;
    ASSERT_EQ(Deshaker_Tripod_deshake(&a, &oa, &in), VNR_OK);
    ASSERT_EQ(Deshaker_Tripod_deshake(&b, &ob, &in2), VNR_OK);
    // A bytewise comparison is stricter than a tolerance: even 0.0 against -0.0 would fail.
    EXPECT_EQ(std::memcmp(oa.m, ob.m, sizeof oa.m), 0);
  }
  // A later init locks the view to the next frame and keeps the ring.
  Mvec8Real* ring = a.motionRing;
  ASSERT_EQ(Deshaker_Tripod_init(&a, 640, 480, 576, 432), VNR_OK);
  EXPECT_EQ(a.motionRing, ring);
  EXPECT_EQ(a.correction.m[2], 0.0);
  for (Deshaker_Tripod* t : {&a, &b}) EXPECT_EQ(destruct_Deshaker_Tripod(t), VNR_OK);
  EXPECT_TRUE(env.clean());
}

// The range filter's oracle, from the C maths library.
double range_oracle(double x, const std::vector<double>& newestFirst, double scale, double previous) {
  // The newest sample weighs 1, the next 0.9, then 0.81. For {2, 1, -1} the weighted values are 2,
  // 0.9 and -0.81, so the centre c is (2 - 0.81) / 2 = 0.595.
  double hi = -1e10, lo = 1e10, w = 1.0;
  for (double s : newestFirst) {
    hi = std::max(hi, w * s);
    lo = std::min(lo, w * s);
    w *= 0.9;
  }
  double c = newestFirst.empty() ? 0.0 : (hi + lo) / 2.0;
  // A centre whose sign opposes the previous output is pulled toward that output: c = 2 with
  // previous = -1 gives (2 - 3) / 4 = -0.25.
  if (previous * c < 0.0) c = (c + 3.0 * previous) / 4.0;
  const double a = std::fabs(x / scale), b = std::fabs(c / scale);
  const double W = (std::exp(1.5 * a) - 1.0) * b;
  // A weighted mean of x and the centre, where x gains weight exponentially as it grows against
  // the scale. At x = 0 both weights are 0, and the 1e-6 floor turns 0/0 into 0.
  const double y0 = (W * x + c * a) / std::max(W + a, 1e-6);
  // Halves y0 when it overshoots x or has the opposite sign: x = 1 and y0 = 2 give (1 - 2) · 2 <
  // 0, so y becomes 1.
  const double y = (x - y0) * y0 < 0.0 ? y0 / 2.0 : y0;
  return (y + previous) / 2.0;
}

TEST(DeshakerExp, RangeFilterLooksOnlyAtItsNewestSamples) {
  double ring[32] = {};
  // Zero samples and a zero position halve the previous output.
  for (double p : {0.0, 0.8, -3.0}) EXPECT_EQ(deshaker::range_filter(0.0, ring, 4, 7, 32, 32.0, p), p / 2.0);
  for (int n : {7, 5}) {
    // Refilled on each pass, because the checks below add 100 to two of the slots.
    for (int i = 0; i < 32; ++i) ring[i] = std::sin(i * 1.9) * 6.0;
    const int32_t k = 3;  // wraps below slot 0
    std::vector<double> newest;
    // Adding 32 before the remainder keeps the index from going negative: for k = 3 and i = 6, (3
    // - 6 + 32) % 32 = 29.
    for (int i = 0; i < n; ++i) newest.push_back(ring[(k - i + 32) % 32]);
    const double scale = n == 7 ? 32.0 : 0.5235987755982988;
    const double y = deshaker::range_filter(4.0, ring, k, n, 32, scale, 0.5);
    EXPECT_NEAR(y, range_oracle(4.0, newest, scale, 0.5), 1e-12) << n;
    // Samples older than the window have no influence; the oldest inside it has.
    ring[(k - n + 32) % 32] += 100.0;
    // Slot 28 for n = 7 and slot 30 for n = 5 lie just past the window, so the result must be
    // identical, not merely close.
    EXPECT_EQ(deshaker::range_filter(4.0, ring, k, n, 32, scale, 0.5), y) << n;
    // The oldest slot inside still weighs 0.9^6 = 0.53 or 0.9^4 = 0.66, so adding 100 far exceeds
    // the other samples, which stay within ±6, and moves the maximum.
    ring[(k - n + 1 + 32) % 32] += 100.0;
    EXPECT_NE(deshaker::range_filter(4.0, ring, k, n, 32, scale, 0.5), y) << n;
  }
}

TEST(DeshakerExp, TranslationFilterGivesThePanItsPerspectiveTerm) {
  test::Env env;
  Deshaker_Exp r;
  ASSERT_EQ(construct_Deshaker_Exp(&r, env.get()), VNR_OK);
  EXPECT_EQ(r.correction.m[0], 0.0);  // cleared until init
  EXPECT_EQ(r.focalLength, -1.0);
  // A null record is accepted here, whereas Deshaker_Spring_setGravity answers it with
  // VNR_ERROR_PARAM.
  EXPECT_EQ(Deshaker_Exp_setGravity(nullptr, 1.0, 2.0), VNR_OK);
  EXPECT_EQ(Deshaker_Exp_changeFixLevel(&r, 9 << 15), VNR_OK);
  ASSERT_EQ(Deshaker_Exp_setRollingShutterCoeff(&r, 0.0), VNR_OK);
  ASSERT_EQ(Deshaker_Exp_init(&r, 640, 480, 576, 432), VNR_OK);
  EXPECT_EQ(r.focalLength, 512.0);
  Mvec8Real in = test::shift8(10.0, 0.0), out;
  ASSERT_EQ(Deshaker_Exp_deshake(&r, &out, &in), VNR_OK);
  EXPECT_GT(out.m[2], 0.0);
  EXPECT_LT(out.m[2], 10.0);
  // The perspective term follows from the filtered shift and the focal length: a shift of 5 would
  // give -5 / 262144, about -1.9e-5. With no vertical motion, m[7] stays 0.
  EXPECT_DOUBLE_EQ(out.m[6], -out.m[2] / (512.0 * 512.0));
  EXPECT_EQ(out.m[7], 0.0);
  EXPECT_EQ(destruct_Deshaker_Exp(&r), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
