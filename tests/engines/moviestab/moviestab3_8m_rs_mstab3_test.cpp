// The rolling-shutter variant 8M_RS through the exported core: its row-model helpers (table sine and
// cosine, decompose and compose, the shear estimate), the buffer size, settings and windows, the
// no-movement bit on a still scene, the overshoot rule of its lattice, and shake removal end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_8m_rs.h"
#include "moviestab_test_support.h"
#include "runtime/rawdouble.h"
#include "stabilizer_clip_support.h"
#include "stabilizer_core_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kNV21 = IMAGE_FORMAT_YVU420_SEMIPLANAR;
using P6 = MovieStab3_8M_RS_Params;

using test::CoreFrame;

struct Core : test::CoreHandle {
  explicit Core(int32_t heapBytes = 48 << 20) : CoreHandle(MOVIESTAB3_8M_RS, heapBytes) {}
  MovieStab3_8M_RS* rs() { return as<MovieStab3_8M_RS>(); }
};

// The tables as init builds them.
struct Tables {
  std::vector<double> s, c;
  Tables() : s(2048), c(2048) {
    for (int32_t i = 0; i < 2048; ++i) {
      s[size_t(i)] = RawDouble_sin((i - 1024) * (M_PI / 2048.0));
      c[size_t(i)] = RawDouble_cos((i - 1024) * (M_PI / 2048.0));
    }
  }
  void look(double a, double* sn, double* cs) const {
    ASSERT_EQ(MovieStab3_8M_RS_lookupSinCos(s.data(), c.data(), sn, cs, a), VNR_OK);
  }
};

TEST(MovieStab3_8M_RS, LookupSinCos_ExactPointsAndTheCLibraryElsewhere) {
  const Tables t;
  double sn, cs;
  t.look(0.0, &sn, &cs);
  EXPECT_EQ(sn, 0.0);
  EXPECT_EQ(cs, 1.0);
  t.look(M_PI / 2, &sn, &cs);
  EXPECT_NEAR(sn, 1.0, 1e-12);
  EXPECT_NEAR(cs, 0.0, 1e-12);
  t.look(-M_PI / 2, &sn, &cs);
  EXPECT_NEAR(sn, -1.0, 1e-12);
  EXPECT_NEAR(cs, 0.0, 1e-12);
  t.look(2 * M_PI, &sn, &cs);
  EXPECT_NEAR(sn, 0.0, 1e-12);
  EXPECT_NEAR(cs, 1.0, 1e-12);
  // Everywhere else within 5e-7 of the C library, also below -5 pi / 2 and far out.
  for (double a = -40.0; a <= 40.0; a += 0.0137) {
    t.look(a, &sn, &cs);
    EXPECT_NEAR(sn, std::sin(a), 5e-7) << a;
    EXPECT_NEAR(cs, std::cos(a), 5e-7) << a;
  }
  t.look(std::nan(""), &sn, &cs);
  EXPECT_EQ(sn, 0.0);
  EXPECT_EQ(cs, 1.0);
  t.look(INFINITY, &sn, &cs);
  EXPECT_EQ(cs, 1.0);
}

TEST(MovieStab3_8M_RS, DecomposeAndCompose_ARollAndItsInverse) {
  const Tables t;
  const double f = 500.0;
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  m.m[0] = m.m[4] = std::cos(0.01);
  m.m[1] = -std::sin(0.01);
  m.m[3] = std::sin(0.01);
  P6 p;
  ASSERT_EQ(MovieStab3_8M_RS_decomposeMvec(&m, &p, f), VNR_OK);
  EXPECT_NEAR(p.roll, 0.01, 1e-12);
  EXPECT_NEAR(p.focalChange, 0.0, 1e-9);
  EXPECT_EQ(p.tilt, 0.0);
  EXPECT_EQ(p.tiltDirection, 0.0);
  Mvec8Real inv;
  ASSERT_EQ(MovieStab3_8M_RS_composeMvec(&inv, &p, t.s.data(), t.c.data(), f), VNR_OK);
  Mvec8Real prod;
  Mvec8Real_mult(&prod, &inv, &m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod.m[i], i % 4 == 0 ? 1.0 : 0.0, 5e-7) << i;
  // A translation composes to its inverse as well.
  const P6 shift{3.0, -2.0, 0.02, 0, 0, 0};
  ASSERT_EQ(MovieStab3_8M_RS_composeMvec(&inv, &shift, t.s.data(), t.c.data(), f), VNR_OK);
  double x, y;
  Mvec8Real_trans2DReal(&inv, &x, &y, std::cos(0.02) * 10 - std::sin(0.02) * 20 + 3.0,
                        std::sin(0.02) * 10 + std::cos(0.02) * 20 - 2.0);
  EXPECT_NEAR(x, 10.0, 1e-5);
  EXPECT_NEAR(y, 20.0, 1e-5);
  // An asin argument past 1 is clamped: no value that is not a number.
  Mvec8Real odd;
  Mvec8Real_setIdentity(&odd);
  odd.m[0] = 0.0, odd.m[4] = 0.0, odd.m[1] = -1.0, odd.m[3] = 1.0 + 1e-12;
  ASSERT_EQ(MovieStab3_8M_RS_decomposeMvec(&odd, &p, f), VNR_OK);
  EXPECT_TRUE(std::isfinite(p.roll));
}

TEST(MovieStab3_8M_RS, EstimateShear_IdentityShearsForAPureRotationAndWithoutRollingShutter) {
  Mvec8Real rot, prev, out, sf, sp;
  Mvec8Real_setIdentity(&rot);
  rot.m[0] = rot.m[4] = std::cos(0.02);
  rot.m[1] = -std::sin(0.02);
  rot.m[3] = std::sin(0.02);
  Mvec8Real_setIdentity(&prev);
  Mvec8Real_setIdentity(&sp);
  ASSERT_EQ(MovieStab3_8M_RS_estimateShear(&out, &sf, &rot, &prev, &sp, 960, 500.0), VNR_OK);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(sf.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << i;
    EXPECT_NEAR(sp.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << i;
    EXPECT_NEAR(out.m[i], rot.m[i], 1e-12) << i;
  }
  // R = 0 (coefficient 0): identity shears and the motion unchanged.
  Mvec8Real shifted = rot;
  shifted.m[2] = 5.0;
  sp.m[1] = 0.3;
  ASSERT_EQ(MovieStab3_8M_RS_estimateShear(&out, &sf, &shifted, &prev, &sp, 0, 500.0), VNR_OK);
  EXPECT_EQ(sf.m[1], 0.0);
  EXPECT_EQ(sp.m[1], 0.0);
  EXPECT_EQ(out.m[2], 5.0);
  // A degenerate motion (D = 0) ends with the shear of the last completed pass: identity when none.
  Mvec8Real zero{};
  zero.m[8] = 1.0;
  sp.m[1] = 0.0;
  ASSERT_EQ(MovieStab3_8M_RS_estimateShear(&out, &sf, &zero, &prev, &sp, 960, 500.0), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(out.m[i]) && std::isfinite(sf.m[i])) << i;
  EXPECT_EQ(sf.m[1], 0.0);
  EXPECT_EQ(sf.m[4], 1.0);
}

TEST(MovieStab3_8M_RS, BufferSizeSettingsAndWindows) {
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 3, 3, MOVIESTAB3_8M_RS), int32_t(0x80000001u));
  EXPECT_EQ(MovieStab3_getBufferSize(30, 20, 3, 0, MOVIESTAB3_8M_RS), -1);
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 1024, 0, MOVIESTAB3_8M_RS), -1);  // 4 x n x 2^19 > 2^31
  EXPECT_GT(MovieStab3_getBufferSize(640, 480, 3, 0, MOVIESTAB3_8M_RS), 4 * 3 * 524288);
  // Four times the tracker's frames, for a target of a quarter, a ninth or a sixteenth of the frame.
  struct Size {
    int32_t w, h, n, mode;
  };
  for (const Size z : {Size{640, 480, 3, 0}, Size{640, 480, 3, 1}, Size{640, 480, 3, 2},
                       Size{1920, 1080, 3, 0}, Size{1920, 1080, 4, 2}, Size{1280, 720, 5, 1},
                       Size{320, 240, 2, 0}, Size{3840, 2160, 3, 0}, Size{100, 40, 3, 0}, Size{100, 40, 3, 2},
                       Size{640, 480, 200, 0}, Size{640, 480, 600, 0}, Size{640, 480, 1000, 0}}) {
    const int64_t share = z.mode == 0 ? 4 : z.mode == 1 ? 9 : 16;
    const int64_t frames = test::tracker_frames_bytes(z.w, z.h, z.n, int64_t(z.w) * z.h / share);
    const int64_t expected = frames < 0 || 4 * frames > INT32_MAX ? -1 : 4 * frames;
    EXPECT_EQ(MovieStab3_getBufferSize(z.w, z.h, z.n, z.mode, MOVIESTAB3_8M_RS), expected)
        << z.w << "x" << z.h << " n " << z.n << " mode " << z.mode;
  }
  Core c;
  ASSERT_EQ(c.constructed, VNR_OK);
  MovieStab3* ms = &c.ms;
  auto* v = c.rs();
  EXPECT_EQ(v->validFraction, 1.0);
  EXPECT_EQ(v->holdLength, 1);
  EXPECT_EQ(MovieStab3_setErrorSuppressionLevel(ms, 3), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(MovieStab3_setImageGyroTimeLag(ms, 10), VNR_OK);
  EXPECT_EQ(MovieStab3_addImageTimestamp(ms, 10), VNR_ERROR_UNSUPPORTED);
  Mvec6F32 m6;
  EXPECT_EQ(MovieStab3_outputMvec6F32(ms, &m6), VNR_ERROR_UNSUPPORTED);
  Mvec8Real m8;
  EXPECT_EQ(MovieStab3_outputRawMvec(ms, &m8, nullptr), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(MovieStab3_setMovingSubjectThresh(ms, 1.2), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setDelayFrameNum(ms, 9), VNR_ERROR_PARAM);
  struct Case {
    int32_t fps, ring;
    uint32_t mask;
    int32_t hold;
    double offset;
  };
  for (const Case k : {Case{30, 4, 15u, 16, 0.005}, Case{60, 8, 255u, 32, 0.0025}, Case{5, 1, 1u, 2, 0.03}}) {
    ASSERT_EQ(MovieStab3_setFrameRate(ms, k.fps), VNR_OK);
    ASSERT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, kNV21, 3, k.fps == 60 ? 0 : 1), VNR_OK);
    EXPECT_EQ(v->stabilityRingLength, k.ring);
    EXPECT_GE(v->stabilityRingCapacity, k.ring);
    EXPECT_EQ(v->registerMask, k.mask);
    EXPECT_EQ(v->holdLength, k.hold);
    EXPECT_DOUBLE_EQ(v->gyroOffsetLimit, k.offset);
  }
  EXPECT_EQ(v->pointCapacity, 256);  // mode 0 took larger point sets than mode 1
  // updateGyroData with no samples still sets the flag.
  double d[1] = {0};
  int32_t t[1] = {0};
  EXPECT_EQ(MovieStab3_updateGyroData(ms, d, d, d, t, 0), VNR_OK);
  EXPECT_EQ(v->gyroFlag, 1);
}

// At rest: at 30 fps the no-movement bit needs four frames in a row that are stable, not shaking, fixed
// and still within the threshold. A still textured scene sets it from the fourth frame on; a step to a
// new view fills the stability ring with one large motion for four frames, and four still frames after
// that set it again. A threshold of 0 is never met.
TEST(MovieStab3_8M_RS, StillScene_SetsNoMovementAfterFourStillFramesAndNeverAtThresholdZero) {
  for (double threshold : {0.0, 0.01}) {
    Core c;
    test::expect_no_movement_over_still_views(
        "8M_RS", c, threshold, [&] { return MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1); },
        [&] { return c.rs()->registerMask; });
  }
}

TEST(MovieStab3_8M_RS, Overshoot_OneSideShiftsBackBothSidesRenderUnstabilised) {
  struct Case {
    double left, right, top, bottom;
    bool replaced;
  };
  for (const Case k : {Case{2.5, 0, 0, 0, false}, Case{0, -1.5, 0, 3.0, false}, Case{2.0, -1.0, 0, 0, true},
                       Case{0, 0, 1.0, -2.0, true}, Case{0, 0, 0, 0, false}}) {
    Core c;
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    auto* v = c.rs();
    MovieStab3_RendererParams* grid = &v->renderGrid;
    Mvec8Real shift;
    Mvec8Real_setIdentity(&shift);
    shift.m[2] = 7.0;
    ASSERT_EQ(MovieStab3_RendererParams_calc(grid, &shift), VNR_OK);
    const int64_t n = int64_t(grid->columns) * grid->rows;
    const std::vector<double> x0(grid->mappedX, grid->mappedX + n), y0(grid->mappedY, grid->mappedY + n);
    v->failureBits = 0;
    ASSERT_EQ(rs_apply_overshoot(v, k.left, k.right, k.top, k.bottom), VNR_OK);
    const bool any = k.left != 0 || k.right != 0 || k.top != 0 || k.bottom != 0;
    EXPECT_EQ(v->failureBits, any ? 1u : 0u);
    if (k.replaced) {
      std::vector<double> x1(grid->mappedX, grid->mappedX + n);
      ASSERT_EQ(MovieStab3_RendererParams_calc(grid, &v->outputScale), VNR_OK);
      for (int64_t i = 0; i < n; ++i) EXPECT_EQ(x1[size_t(i)], grid->mappedX[i]);
    } else {
      for (int64_t i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(grid->mappedX[i], x0[size_t(i)] + k.left + k.right);
        EXPECT_DOUBLE_EQ(grid->mappedY[i], y0[size_t(i)] + k.top + k.bottom);
      }
    }
  }
}

struct EndToEnd {
  double coeff;
  int32_t w, h, frames;
  size_t settle;
};
class RsShake : public ::testing::TestWithParam<EndToEnd> {};

TEST_P(RsShake, RemovesMostOfTheShake) {
  const EndToEnd p = GetParam();
  const int32_t w = p.w, h = p.h, ow = w * 5 / 6 & ~1, oh = h * 5 / 6 & ~1;
  const ms3test::Scene scene(w + 160, h + 160, 7);
  Core c(96 << 20);
  ASSERT_EQ(c.constructed, VNR_OK);
  MovieStab3* ms = &c.ms;
  ASSERT_EQ(MovieStab3_setRollingShutterCoeff(ms, p.coeff), VNR_OK);
  ASSERT_EQ(MovieStab3_init(ms, w, h, ow, oh, kNV21, 3, 1), VNR_OK);
  test::ShakeRecord record(w, h, ow, oh);
  for (int32_t k = 0; k < p.frames; ++k) {
    CoreFrame in(scene, w, h, ms3test::hand_shake(k, 6.0, 0.0));
    test::Frame out(ow, oh, kNV21);
    ASSERT_EQ(MovieStab3_addImage(ms, &in.f.image), VNR_OK) << k;
    ASSERT_EQ(MovieStab3_stabilize(ms), VNR_OK) << k;
    ASSERT_EQ(MovieStab3_render(ms, &out.image, &in.f.image, nullptr), VNR_OK) << k;
    record.add(in, out);
  }
  double before = 0.0, after = 0.0;
  record.measure(p.settle, &before, &after);
  EXPECT_GT(before, 3.0);
  // About a quarter of the shake remains with this variant at these sizes (measured 0.26).
  EXPECT_LT(after, 0.3 * before) << "before " << before << " after " << after;
}

INSTANTIATE_TEST_SUITE_P(Coefficients, RsShake,
                         ::testing::Values(EndToEnd{0.0, 480, 360, 36, 8}, EndToEnd{0.3, 480, 360, 36, 8},
                                           EndToEnd{0.3, 1280, 720, 12, 4}),
                         [](const ::testing::TestParamInfo<EndToEnd>& i) {
                           return std::string(i.param.coeff == 0.0 ? "Global" : "RollingShutter") +
                                  std::to_string(i.param.h) + "p";
                         });

}  // namespace
}  // namespace vnr::VNR_INSTANCE
