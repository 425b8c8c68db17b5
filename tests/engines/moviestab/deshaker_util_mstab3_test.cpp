// The smoothers' shared homography routines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engines/moviestab/deshaker/deshaker_util.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::ident8;
using test::shift8;

// Builds a roll about the origin, with the sine in m[3] so that a positive angle gives a positive
// calcZRotSin. At 90 degrees the point (1, 0) goes to (0, 1).
Mvec8Real rotation8(double degrees) {
  const double a = degrees * M_PI / 180.0;
  Mvec8Real m = ident8();
  m.m[0] = std::cos(a);
  m.m[1] = -std::sin(a);
  m.m[3] = std::sin(a);
  m.m[4] = std::cos(a);
  return m;
}

// Compares raw entries without dividing by m[8], so two matrices that differ only by a common
// factor do not match. A tolerance of 0 demands equality.
void expect_near(const Mvec8Real& a, const Mvec8Real& b, double tol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "entry " << i;
}

TEST(DeshakerUtilApproach, EndsAtCurrentAndReferenceAndRefusesOutOfRange) {
  const Mvec8Real ref = shift8(10.0, -4.0), cur = rotation8(3.0);
  Mvec8Real out;
  ASSERT_EQ(Deshaker_Util_approachRef(&out, &ref, &cur, 0.0), VNR_OK);
  expect_near(out, cur, 0.0);
  ASSERT_EQ(Deshaker_Util_approachRef(&out, &ref, &cur, 1.0), VNR_OK);
  expect_near(out, ref, 0.0);
  // A null current motion stands for the identity, so halfway to a shift of 10 is 5.
  ASSERT_EQ(Deshaker_Util_approachRef(&out, &ref, nullptr, 0.5), VNR_OK);
  EXPECT_DOUBLE_EQ(out.m[2], 5.0);
  // A known value in the output shows that the three refused calls leave it untouched.
  out = ident8();
  EXPECT_EQ(Deshaker_Util_approachRef(&out, &ref, &cur, 1.5), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_Util_approachRef(&out, &ref, &cur, -0.1), VNR_ERROR_PARAM);
  // NaN fails every ordered comparison, so a range test written as "below 0 or above 1" would let
  // it through; the check has to refuse whatever is not inside the range.
  EXPECT_EQ(Deshaker_Util_approachRef(&out, &ref, &cur, NAN), VNR_ERROR_PARAM);
  expect_near(out, ident8(), 0.0);
}

TEST(DeshakerUtilRoll, ZRotSinOfIdentityRotationAndBehindCamera) {
  // 7 is no possible sine, so it tells a written result from an untouched one. It is set again
  // before each later check that relies on it.
  double s = 7.0;
  const Mvec8Real id = ident8();
  ASSERT_EQ(Deshaker_Util_calcZRotSin(&id, &s, 0), VNR_OK);
  EXPECT_EQ(s, 0.0);
  for (double deg : {10.0, -25.0, 80.0}) {
    const Mvec8Real r = rotation8(deg);
    for (int axis : {0, 1}) {
      ASSERT_EQ(Deshaker_Util_calcZRotSin(&r, &s, axis), VNR_OK);
      EXPECT_NEAR(s, std::sin(deg * M_PI / 180.0), 1e-12) << deg << " axis " << axis;
    }
  }
  // The clamp saturates rolls beyond a quarter turn.
  const Mvec8Real r = rotation8(120.0);
  // The true sine of 120 degrees is 0.866, but the result is held at 1, so the function does not
  // fall back as the roll passes 90 degrees.
  ASSERT_EQ(Deshaker_Util_calcZRotSin(&r, &s, 0), VNR_OK);
  EXPECT_NEAR(s, 1.0, 1e-12);
  // The origin mapped behind the camera.
  Mvec8Real behind = ident8();
  behind.m[8] = -1.0;
  s = 7.0;
  // This case succeeds and writes 0, while the unsupported axis 2 below is an error that leaves
  // the output alone.
  ASSERT_EQ(Deshaker_Util_calcZRotSin(&behind, &s, 0), VNR_OK);
  EXPECT_EQ(s, 0.0);
  s = 7.0;
  EXPECT_EQ(Deshaker_Util_calcZRotSin(&id, &s, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(s, 7.0);
}

TEST(DeshakerUtilRotation, InverseFormUndoesTheRotation) {
  Mvec8Real R, Ri, P;
  // The first three arguments are sines rather than angles, as the pure roll below shows: sin(0.3)
  // must produce a turn of 0.3 radians.
  ASSERT_EQ(Deshaker_Util_setRotation(&R, 0.05, -0.03, 0.2, 1200, 0), VNR_OK);
  ASSERT_EQ(Deshaker_Util_setRotation(&Ri, 0.05, -0.03, 0.2, 1200, 1), VNR_OK);
  ASSERT_EQ(Mvec8Real_mult(&P, &R, &Ri), VNR_OK);
  expect_near(P, ident8(), 1e-12);
  // A pure roll with f = 1.
  ASSERT_EQ(Deshaker_Util_setRotation(&R, 0.0, 0.0, std::sin(0.3), 1, 0), VNR_OK);
  expect_near(R, rotation8(0.3 * 180.0 / M_PI), 1e-12);
}

TEST(DeshakerUtilOrigin, ChangeOriginMapsTheMovedPoint) {
  const Mvec8Real m = rotation8(5.0);
  Mvec8Real out;
  ASSERT_EQ(Deshaker_Util_changeOriginMvec(&out, &m, 100.0, -50.0), VNR_OK);
  double x, y, ex, ey;
  // Coordinates are now relative to (100, -50), so (12, 34) is the old point (112, -16), and the
  // old result has the new origin subtracted from it.
  Mvec8Real_trans2DReal(&out, &x, &y, 12.0, 34.0);
  Mvec8Real_trans2DReal(&m, &ex, &ey, 112.0, -16.0);
  EXPECT_NEAR(x, ex - 100.0, 1e-9);
  EXPECT_NEAR(y, ey + 50.0, 1e-9);
}

TEST(DeshakerUtilMargin, IdentityCropOnTheBoundsGivesMinusTwo) {
  const Rect b{-100, -60, 100, 60};
  const Mvec8Real id = ident8();
  int32_t margin = 0;
  // The right and bottom sides are measured against x1 - 2 and y1 - 2, so a crop equal to the
  // bounds has 0 to spare at the left but -2 at the right. The smallest side is returned: the
  // inner crop below has 10 at the left and 98 - 90 = 8 at the right.
  ASSERT_EQ(Deshaker_Util_calcMargin(&id, &b, &b, &margin), VNR_OK);
  EXPECT_EQ(margin, -2);
  const Rect crop{-90, -50, 90, 50};
  ASSERT_EQ(Deshaker_Util_calcMargin(&id, &b, &crop, &margin), VNR_OK);
  EXPECT_EQ(margin, 8);
  const Mvec8Real s = shift8(-12.5, 0.0);
  ASSERT_EQ(Deshaker_Util_calcMargin(&s, &b, &crop, &margin), VNR_OK);
  EXPECT_EQ(margin, -2);  // -90 - 12.5 - (-100) = -2.5, truncated toward zero
  // Left equals right, an empty width, which is refused.
  const Rect bad{0, 0, 0, 5};
  EXPECT_EQ(Deshaker_Util_calcMargin(&id, &bad, &crop, &margin), VNR_ERROR_PARAM);
}

TEST(DeshakerUtilMargin, OutOfRangeTable) {
  const Rect b{-100, -60, 100, 60};
  const Rect crop{-100, -60, 98, 58};  // left and top on the bounds, right and bottom on x1 - 2, y1 - 2
  // Expected overflows are signed: positive past the right or bottom, negative past the left or
  // top. The overflow is truncated first and, if anything is left, moved one further from 0, so
  // 2.0 gives 3 but 0.5 gives 0.
  struct Case {
    double tx, ty;
    int32_t x, y;
  } cases[] = {
      {3.5, 0.0, 4, 0},                       // right 3 → 3 + 1
      {-3.5, 0.0, -4, 0},                     // left -3 → -3 - 1
      {0.0, 2.0, 0, 3},   {0.0, -0.5, 0, 0},  // a half pixel truncates to nothing
      {0.0, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    const Mvec8Real m = shift8(c.tx, c.ty);
    int32_t x = 99, y = 99;
    ASSERT_EQ(Deshaker_Util_calcOutOfRangeX(&m, &b, &crop, &x), VNR_OK);
    ASSERT_EQ(Deshaker_Util_calcOutOfRangeY(&m, &b, &crop, &y), VNR_OK);
    EXPECT_EQ(x, c.x) << c.tx << "," << c.ty;
    EXPECT_EQ(y, c.y) << c.tx << "," << c.ty;
  }
  // A crop wider than the bounds overflows both sides: 0.
  Mvec8Real m = ident8();
  // The sides become -120 and 117.6, past the limits of -100 and 98 at once. No single shift could
  // cure both, hence 0.
  m.m[0] = 1.2;
  int32_t x = 99;
  ASSERT_EQ(Deshaker_Util_calcOutOfRangeX(&m, &b, &crop, &x), VNR_OK);
  EXPECT_EQ(x, 0);
}

TEST(DeshakerUtilScale, ConstrainScaleLimitsOnlyBeyondTheLimits) {
  // The 77 marks the output, because a matrix within the limits is not copied: a caller must fill
  // the output beforehand or it reads stale data.
  Mvec8Real m = ident8(), out = shift8(77.0, 77.0);
  m.m[0] = m.m[4] = 1.1;
  ASSERT_EQ(Deshaker_Util_constrainScale(&out, &m, 0.8, 1.25), VNR_OK);
  EXPECT_EQ(out.m[2], 77.0);  // not written
  m.m[0] = m.m[4] = 1.5;
  m.m[2] = 10.0;
  ASSERT_EQ(Deshaker_Util_constrainScale(&out, &m, 0.8, 1.25), VNR_OK);
  EXPECT_NEAR(out.m[0], 1.25, 1e-15);
  EXPECT_NEAR(out.m[4], 1.25, 1e-15);
  // Only the scale is limited; the translation passes through unchanged.
  EXPECT_EQ(out.m[2], 10.0);
  m.m[0] = 0.5;  // one column too small, the other too large
  ASSERT_EQ(Deshaker_Util_constrainScale(&out, &m, 0.8, 1.25), VNR_OK);
  // One scale cannot satisfy both columns, so the result falls back to the identity and the shift
  // of 10 is dropped too.
  expect_near(out, ident8(), 0.0);
  m = ident8();
  m.m[0] = m.m[4] = 0.5;
  ASSERT_EQ(Deshaker_Util_constrainScale(&out, &m, 0.8, 1.25), VNR_OK);
  EXPECT_NEAR(out.m[0], 0.8, 1e-15);
}

TEST(DeshakerUtilConvert, RoundTripKeepsTheSixNumbers) {
  // A fixed seed makes every run draw the same thousand cases.
  std::mt19937 rng(3);
  for (int n = 0; n < 1000; ++n) {
    // Braced initialisers are evaluated left to right, so the draws reach the fields in a defined
    // order. They span the whole int32 range, negative values included.
    const Mvec6F32 in{int32_t(rng()), int32_t(rng()), int32_t(rng()),
                      int32_t(rng()), int32_t(rng()), int32_t(rng())};
    Mvec8Real mid;
    Mvec6F32 back;
    ASSERT_EQ(Deshaker_Util_Mvec6F32_toMvec8Real(&mid, &in), VNR_OK);
    EXPECT_EQ(mid.m[8], 1.0);
    EXPECT_EQ(mid.m[6], 0.0);
    ASSERT_EQ(Deshaker_Util_Mvec8Real_toMvec6F32(&back, &mid), VNR_OK);
    ASSERT_EQ(std::vector<int32_t>({back.a, back.b, back.tx, back.c, back.d, back.ty}),
              std::vector<int32_t>({in.a, in.b, in.tx, in.c, in.d, in.ty}));
  }
}

TEST(DeshakerUtilGeometry, AffineMvecAndRollingShutter) {
  Mvec8Real m = rotation8(4.0), out;
  m.m[2] = 5.0;
  ASSERT_EQ(Deshaker_Util_getAffineMvec(&out, &m, 1000), VNR_OK);
  // A matrix without perspective terms comes back unchanged; once m[6] is set, the result must
  // have both terms cleared.
  expect_near(out, m, 1e-12);
  m.m[6] = 2e-4;
  ASSERT_EQ(Deshaker_Util_getAffineMvec(&out, &m, 1000), VNR_OK);
  EXPECT_EQ(out.m[6], 0.0);
  EXPECT_EQ(out.m[7], 0.0);
  EXPECT_EQ(Deshaker_Util_getAffineMvec(&out, &m, 0), VNR_ERROR_PARAM);
  // Rolling shutter: a still frame gives the identity; a vertical motion a vertical scale.
  const Mvec8Real centre = ident8(), still = ident8(), down = shift8(0.0, 48.0);
  ASSERT_EQ(Deshaker_Util_calcRSTransform(&out, &still, &centre, 640, 480, 0.8, 0), VNR_OK);
  expect_near(out, ident8(), 1e-15);
  ASSERT_EQ(Deshaker_Util_calcRSTransform(&out, &down, &centre, 640, 480, 1.0, 0), VNR_OK);
  // The frame moves 48 of its 480 rows, a fraction of 0.1, so with a coefficient of 1 the vertical
  // scale is 1 / (1 - 0.1).
  EXPECT_NEAR(out.m[4], 1.0 / 0.9, 1e-9);
  EXPECT_EQ(Deshaker_Util_calcRSTransform(&out, &down, &centre, 640, 480, 1.0, 3), VNR_ERROR_PARAM);
  // A refused orientation still writes the identity over the earlier scale, unlike approachRef,
  // which leaves its output alone on error.
  expect_near(out, ident8(), 0.0);
  EXPECT_EQ(Deshaker_Util_calcRSTransform(&out, &down, &centre, 0, 480, 1.0, 0), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
