// Deshaker_LinearF, the live path smoother: level tables, fits, fixed-point rotations, the crop margin and
// whole paths (still camera, a single jolt, crops that cannot fit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engines/moviestab/deshaker/deshaker_linearf.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::ident6;
using test::shift6;

struct Smoother {
  test::Env env;
  Deshaker_LinearF r;
  explicit Smoother(int32_t w = 640, int32_t h = 480, int32_t ow = 600, int32_t oh = 440, int32_t delay = 0) {
    EXPECT_EQ(construct_Deshaker_LinearF(&r, env.get()), VNR_OK);
    EXPECT_EQ(Deshaker_LinearF_setDelayNum(&r, delay), VNR_OK);
    EXPECT_EQ(Deshaker_LinearF_init(&r, w, h, ow, oh), VNR_OK);
  }
  ~Smoother() {
    EXPECT_EQ(destruct_Deshaker_LinearF(&r), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  Mvec6F32 step(const Mvec6F32& in, uint32_t* code = nullptr) {
    Mvec6F32 out;
    EXPECT_EQ(Deshaker_LinearF_deshake6F32(&r, &out, &in), VNR_OK);
    uint32_t c = 0;
    EXPECT_EQ(Deshaker_LinearF_getFailureCode(&r, &c), VNR_OK);
    if (code != nullptr) *code = c;
    return out;
  }
};

bool is_identity(const Mvec6F32& m) {
  return m.a == 32768 && m.b == 0 && m.tx == 0 && m.c == 0 && m.d == 32768 && m.ty == 0;
}

TEST(DeshakerLinearF, ConstructDefaults) {
  test::Env env;
  Deshaker_LinearF r;
  EXPECT_EQ(construct_Deshaker_LinearF(&r, nullptr), VNR_ERROR_PARAM);
  ASSERT_EQ(construct_Deshaker_LinearF(&r, env.get()), VNR_OK);
  EXPECT_EQ(r.fixLevel, 4);
  EXPECT_EQ(r.frameRate, 30);
  EXPECT_EQ(r.rollingShutterCoeff, 26214);
  EXPECT_EQ(r.motionCapacity, 32);
  EXPECT_EQ(r.channelRot.capacity, 32);
  EXPECT_EQ(r.channelY.window, 12);
  EXPECT_TRUE(is_identity(r.correction));
  EXPECT_TRUE(is_identity(r.rollingShutter));
  EXPECT_EQ(r.motions, nullptr);
  // Before init there are no rings to work on.
  Mvec6F32 in = ident6(), out;
  EXPECT_EQ(Deshaker_LinearF_deshake6F32(&r, &out, &in), VNR_ERROR_STATE);
  EXPECT_EQ(destruct_Deshaker_LinearF(&r), VNR_OK);
}

TEST(DeshakerLinearF, ChangeFixLevelFollowsTheLevelTables) {
  struct Row {
    int32_t base;
    double c0, c1, c2, c3, c4;
  };
  const Row rows[8] = {{4, 0.003, 0.2, 0.003, 0.3, 0.3},    {6, 0.01, 0.2, 0.004, 0.2, 0.2},
                       {8, 0.014, 0.24, 0.004, 0.15, 0.15}, {10, 0.017, 0.26, 0.005, 0.13, 0.13},
                       {12, 0.02, 0.3, 0.006, 0.1, 0.1},    {14, 0.02, 0.3, 0.006, 0.1, 0.1},
                       {16, 0.02, 0.3, 0.006, 0.1, 0.1},    {18, 0.02, 0.3, 0.006, 0.1, 0.1}};
  for (int32_t fps : {15, 24, 30, 60, 120}) {
    for (int32_t width : {640, 1920}) {
      Smoother s(width, width / 2, width - 40, width / 2 - 40);
      ASSERT_EQ(Deshaker_LinearF_setFrameRate(&s.r, fps), VNR_OK);
      for (int32_t l = 0; l < 8; ++l) {
        ASSERT_EQ(Deshaker_LinearF_changeFixLevel(&s.r, l << 15), VNR_OK);
        const Row& t = rows[l];
        const double W = width, H = width / 2;
        const auto& x = s.r.channelX;
        const auto& y = s.r.channelY;
        const auto& z = s.r.channelRot;
        SCOPED_TRACE(testing::Message() << "level " << l << " fps " << fps << " width " << width);
        EXPECT_EQ(x.window, t.base * fps / 30);
        EXPECT_EQ(z.window, t.base * fps / 30);
        EXPECT_EQ(x.g1, int32_t(W * (t.c1 * 32768)));
        EXPECT_EQ(x.g0, int32_t((t.c0 * 32768) * W * 30 / fps));
        EXPECT_EQ(x.g2, int32_t(W * (t.c2 * 32768) * 30 / fps));
        EXPECT_EQ(x.g3, int32_t((t.c3 * 32768) * 30 / fps));
        EXPECT_EQ(y.g1, int32_t(H * (t.c1 * 32768)));
        EXPECT_EQ(y.g3, x.g3);
        EXPECT_EQ(z.g1, int32_t((t.c1 * 32768) * 3.14 * 0.25));
        EXPECT_EQ(z.g0, int32_t((t.c0 * 32768) * 3.14 * 0.25 * 30 / fps));
        EXPECT_EQ(z.g2, int32_t((t.c2 * 32768) * 3.14 * 0.25 * 30 / fps));
        EXPECT_EQ(z.g3, int32_t((t.c4 * 32768) * 30 / fps));
      }
    }
  }
  // The worked case: level 4, 30 frames per second, 1920 pixels.
  Smoother s(1920, 1080, 1880, 1040);
  EXPECT_EQ(s.r.channelX.window, 12);
  EXPECT_EQ(s.r.channelX.g3, 3276);
  EXPECT_EQ(s.r.channelX.g1, 18874368);
  EXPECT_EQ(s.r.channelX.g0, 1258291);
  EXPECT_EQ(s.r.channelX.g2, 377487);
}

TEST(DeshakerLinearF, FixLevelsAboveSevenAreRefused) {
  Smoother s;
  const DeshakerLinearFChannel before = s.r.channelX;
  EXPECT_EQ(Deshaker_LinearF_setFixLevel(&s.r, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_LinearF_setFixLevel(&s.r, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(s.r.fixLevel, 4);
  EXPECT_EQ(Deshaker_LinearF_changeFixLevel(&s.r, 8 << 15), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_LinearF_changeFixLevel(&s.r, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(s.r.channelX.g1, before.g1);
  EXPECT_EQ(s.r.channelX.window, before.window);
  EXPECT_EQ(Deshaker_LinearF_setFrameRate(&s.r, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(s.r.frameRate, 30);
}

TEST(DeshakerLinearF, SetFixLevelAfterInitWaitsForChangeFixLevel) {
  Smoother s;
  ASSERT_EQ(Deshaker_LinearF_setFixLevel(&s.r, 0), VNR_OK);
  EXPECT_EQ(s.r.channelX.window, 12);
  ASSERT_EQ(Deshaker_LinearF_changeFixLevel(&s.r, s.r.fixLevel << 15), VNR_OK);
  EXPECT_EQ(s.r.channelX.window, 4);
}

// The fits keep Q15 quotients of their sums, so they are exact only for small windows. The expected values
// were evaluated independently with unbounded integers from the same sums.
TEST(DeshakerLinearF, QuadraticFitMatchesTheExactIntegerEvaluation) {
  int32_t ring[32];
  const struct {
    int32_t n, value;
  } cases[] = {{3, 40000}, {5, 39939}, {12, 40088}, {18, 28321}, {24, 17659}};
  for (const auto& c : cases) {
    for (int32_t index : {0, 7, 31}) {
      // y(x) = 40000 - 3000 x + 250 x², x = 0 at index, older samples at negative x.
      for (int32_t x = -31; x <= 0; ++x) ring[(index + x + 64) % 32] = 40000 - 3000 * x + 250 * x * x;
      EXPECT_EQ(Deshaker_LinearF_fitQuadratic(ring, index, c.n, 32), c.value) << c.n << " " << index;
    }
  }
  EXPECT_EQ(Deshaker_LinearF_fitQuadratic(ring, 0, 0, 32), 0);
  // Two samples cannot fix a quadratic: D = 0.
  EXPECT_EQ(Deshaker_LinearF_fitQuadratic(ring, 0, 2, 32), 0);
  // Windows above the capacity wrap around the ring.
  for (int32_t& v : ring) v = -777;
  EXPECT_EQ(Deshaker_LinearF_fitQuadratic(ring, 5, 40, 32), -654);
}

TEST(DeshakerLinearF, LinearFitMatchesTheExactIntegerEvaluationBeyond32BitSums) {
  int32_t ring[32];
  // Ring position index + k holds 5000 + 300 (k + shift).
  const struct {
    int32_t shift, n, value, slope;
  } ramps[] = {{0, 2, 5000, 300}, {0, 12, 5001, 305}, {0, 32, 4995, 299},
               {1, 2, 5000, 300}, {1, 12, 5004, 303}, {1, 32, 4996, 299}};
  for (const auto& c : ramps) {
    const int32_t index = 9;
    for (int32_t k = -31; k <= 0; ++k) ring[(index + k + 64) % 32] = 5000 + 300 * (k + c.shift);
    int32_t slope = 0;
    EXPECT_EQ(Deshaker_LinearF_fitLinear(ring, index, c.n, c.shift, 32, &slope), c.value) << c.n;
    EXPECT_EQ(slope, c.slope) << c.n;
  }
  // Windows of 47 samples and more overflow 32-bit sums; these are the values of exact sums.
  for (int32_t& v : ring) v = 123456;
  const struct {
    int32_t n, value, slope;
  } wide[] = {{47, 128557, 6728}, {60, 135406, 11302}, {72, 126409, 9765}};
  for (const auto& c : wide) {
    int32_t slope = 0;
    EXPECT_EQ(Deshaker_LinearF_fitLinear(ring, 3, c.n, 1, 32, &slope), c.value) << c.n;
    EXPECT_EQ(slope, c.slope) << c.n;
  }
  // One sample: D = 0, value 0 and the slope untouched.
  int32_t slope = 42;
  EXPECT_EQ(Deshaker_LinearF_fitLinear(ring, 3, 1, 0, 32, &slope), 0);
  EXPECT_EQ(slope, 42);
}

TEST(DeshakerLinearF, RotationSineRoundTrip) {
  for (int32_t s : {-30000, -12345, -1, 0, 1, 9000, 23170, 32768}) {
    Mvec6F32 R, Ri;
    ASSERT_EQ(Deshaker_LinearF_setRotation(&R, s, 0), VNR_OK);
    ASSERT_EQ(Deshaker_LinearF_setRotation(&Ri, s, 1), VNR_OK);
    EXPECT_EQ(R.b, -Ri.b);
    for (int32_t axis : {0, 1}) {
      int32_t got = 0;
      ASSERT_EQ(Deshaker_LinearF_calcRotationSin(&R, &got, axis), VNR_OK);
      // The roll is measured on quarter-scale terms: a few units of Q15.
      EXPECT_NEAR(got, s, 8) << s << " axis " << axis;
    }
  }
  // Out-of-range sines are clamped.
  Mvec6F32 R;
  ASSERT_EQ(Deshaker_LinearF_setRotation(&R, 40000, 0), VNR_OK);
  EXPECT_EQ(R.c, 32768);
  EXPECT_EQ(R.a, 0);
  int32_t out = 5;
  const Mvec6F32 id = ident6();
  EXPECT_EQ(Deshaker_LinearF_calcRotationSin(&id, &out, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(out, 5);
}

TEST(DeshakerLinearF, RollingShutterOfAStillFrameIsIdentity) {
  const Mvec6F32 still = ident6(), centre = shift6(3.0, 2.0);
  Mvec6F32 out;
  ASSERT_EQ(Deshaker_LinearF_correctRollingShutter(&out, &still, &centre, 640, 480, 26214, 0), VNR_OK);
  EXPECT_TRUE(is_identity(out));
  // A vertical motion of 48 pixels with k = 1.0: d = 1 - 48/480 before the inverse.
  const Mvec6F32 down = shift6(0.0, 48.0);
  ASSERT_EQ(Deshaker_LinearF_correctRollingShutter(&out, &down, &centre, 640, 480, 32768, 0), VNR_OK);
  EXPECT_NEAR(out.d, 32768.0 / 0.9, 2.0);
  EXPECT_EQ(Deshaker_LinearF_correctRollingShutter(&out, &down, &centre, 640, 480, 32768, 2),
            VNR_ERROR_PARAM);
  EXPECT_TRUE(is_identity(out));
  EXPECT_EQ(Deshaker_LinearF_correctRollingShutter(&out, &down, &centre, 0, 480, 32768, 0), VNR_ERROR_PARAM);
}

TEST(DeshakerLinearF, IdentityMarginOfTheWidestCrop) {
  // Even sizes and output width = width - 14: margin 0 at the right border and 2 at the left.
  Smoother s(100, 80, 86, 60);
  int32_t m = -9;
  const Mvec6F32 id = ident6();
  ASSERT_EQ(Deshaker_LinearF_limitToMargin(&id, &s.r.bounds, &s.r.crop, &m), VNR_OK);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s.r.crop.left - s.r.bounds.left, 2);
  const Mvec6F32 left = shift6(-2.0, 0.0), right = shift6(1.0, 0.0);
  ASSERT_EQ(Deshaker_LinearF_limitToMargin(&left, &s.r.bounds, &s.r.crop, &m), VNR_OK);
  EXPECT_EQ(m, 0);
  ASSERT_EQ(Deshaker_LinearF_limitToMargin(&right, &s.r.bounds, &s.r.crop, &m), VNR_OK);
  EXPECT_EQ(m, -1);
  const Rect empty{0, 0, 0, 1};
  EXPECT_EQ(Deshaker_LinearF_limitToMargin(&id, &empty, &s.r.crop, &m), VNR_ERROR_PARAM);
}

TEST(DeshakerLinearF, StillCameraStaysAtIdentity) {
  for (int32_t delay : {0, 1}) {
    for (int32_t mode : {0, 1, 2}) {
      Smoother s(640, 480, 600, 440, delay);
      ASSERT_EQ(Deshaker_LinearF_setMode(&s.r, mode), VNR_OK);
      for (int f = 0; f < 100; ++f) {
        uint32_t code = 9;
        const Mvec6F32 out = s.step(ident6(), &code);
        ASSERT_TRUE(is_identity(out)) << "frame " << f << " delay " << delay << " mode " << mode;
        ASSERT_EQ(code, 0u);
      }
      Mvec8Real rs;
      ASSERT_EQ(Deshaker_LinearF_getRollingShutterMvec(&s.r, &rs), VNR_OK);
      EXPECT_EQ(rs.m[0], 1.0);
      EXPECT_EQ(rs.m[1], 0.0);
    }
  }
}

TEST(DeshakerLinearF, SingleJoltDecaysBackToIdentity) {
  // A horizontal jolt: the x channel gives up a fixed share of its correction each frame.
  for (int32_t delay : {0, 1}) {
    Smoother s(640, 480, 600, 440, delay);
    double peak = 0.0, last = 0.0;
    for (int f = 0; f < 120; ++f) {
      const Mvec6F32 in = f == 5 ? shift6(6.0, 0.0) : ident6();
      uint32_t code = 0;
      const Mvec6F32 out = s.step(in, &code);
      EXPECT_EQ(code, 0u) << "frame " << f;
      const double tx = out.tx / 32768.0;
      if (f < 5) {
        EXPECT_EQ(out.tx, 0);
      }
      if (std::fabs(tx) > peak) peak = std::fabs(tx);
      last = std::fabs(tx);
    }
    EXPECT_GT(peak, 3.0) << "the jolt is countered, delay " << delay;
    EXPECT_LT(last, 0.01) << "and the correction returns to the identity, delay " << delay;
  }
  // A vertical jolt: the y channel's catch-up gain grows with the residual, so the correction first
  // follows its smoothed level and then returns slowly once it is small.
  Smoother s(640, 480, 600, 440);
  double peak = 0.0, last = 0.0;
  for (int f = 0; f < 300; ++f) {
    const Mvec6F32 out = s.step(f == 0 ? shift6(0.0, 10.0) : ident6());
    last = std::fabs(out.ty / 32768.0);
    if (last > peak) peak = last;
  }
  EXPECT_GT(peak, 5.0);
  EXPECT_LT(last, 0.8 * peak);
}

TEST(DeshakerLinearF, CropThatCannotFitEndsInIdentityWithTheFailureBit) {
  // The crop is as wide as the frame: even the identity leaves it outside the 5-pixel border.
  Smoother s(320, 240, 320, 240);
  for (int f = 0; f < 5; ++f) {
    uint32_t code = 0;
    const Mvec6F32 out = s.step(shift6(3.0, 1.0), &code);
    EXPECT_EQ(code & 1u, 1u);
    EXPECT_TRUE(is_identity(out));
  }
  // A crop that fits: a large constant pan is limited, flagged, and stays inside.
  Smoother t(320, 240, 280, 200);
  for (int f = 0; f < 30; ++f) {
    uint32_t code = 0;
    const Mvec6F32 out = t.step(shift6(40.0, 0.0), &code);
    int32_t m = -1;
    ASSERT_EQ(Deshaker_LinearF_limitToMargin(&out, &t.r.bounds, &t.r.crop, &m), VNR_OK);
    EXPECT_GE(m, 0) << "frame " << f;
  }
}

TEST(DeshakerLinearF, InitAllocatesOnceAndReportsExhaustion) {
  test::Env env(2048);
  Deshaker_LinearF r;
  ASSERT_EQ(construct_Deshaker_LinearF(&r, env.get()), VNR_OK);
  void* big = Heap2_malloc(env.get(), 2048 - 600);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Deshaker_LinearF_init(&r, 640, 480, 600, 440) & VNR_ERROR_MALLOC, VNR_ERROR_MALLOC);
  Heap2_free(env.get(), big);
  ASSERT_EQ(Deshaker_LinearF_init(&r, 640, 480, 600, 440), VNR_OK);
  int32_t* rings = r.channelX.values;
  ASSERT_EQ(Deshaker_LinearF_init(&r, 320, 240, 300, 220), VNR_OK);
  EXPECT_EQ(r.channelX.values, rings);
  EXPECT_EQ(destruct_Deshaker_LinearF(&r), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
