/*
 * Tests a 3x3 matrix of integer words in units of 1/32768 that maps points projectively, along
 * with its inverse. Each test builds a matrix from identity() or from literal words, passes it to
 * functions that write through pointers and return a status, and checks the result. Hand-picked
 * matrices must give exact words. Random ones, drawn from fixed seeds, are held to a rounding
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "motion/mvec8f32.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kOne = 32768;

Mvec8F32 identity() {
  Mvec8F32 m;
  // The junk fill makes any word that setIdentity leaves unwritten show up in the byte comparisons
  // below.
  std::memset(&m, 0x5A, sizeof m);
  EXPECT_EQ(Mvec8F32_setIdentity(&m), VNR_OK);
  return m;
}

TEST(Mvec8F32, IdentityHasUnitDiagonal) {
  const Mvec8F32 m = identity();
  const int32_t want[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
  EXPECT_EQ(std::memcmp(m.m, want, sizeof want), 0);
}

TEST(Mvec8F32, IdentityMapsPointsToThemselves) {
  const Mvec8F32 m = identity();
  int32_t x, y;
  EXPECT_EQ(Mvec8F32_trans2D(&m, &x, &y, -4, 9), VNR_OK);
  EXPECT_EQ(x, -4);
  EXPECT_EQ(y, 9);
  // 12345678 is about 376.76 pixels, so the fraction has to survive as well as the sign.
  for (int32_t v : {-70000 * 17, -1, 0, 1, 12345678}) {
    EXPECT_EQ(Mvec8F32_trans2DF32(&m, &x, &y, v, -v), VNR_OK);
    EXPECT_EQ(x, v);
    EXPECT_EQ(y, -v);
  }
  double xr, yr;
  EXPECT_EQ(Mvec8F32_trans2DReal(&m, &xr, &yr, 2.5, -0.25), VNR_OK);
  EXPECT_EQ(xr, 2.5);
  EXPECT_EQ(yr, -0.25);
}

TEST(Mvec8F32, HalfPixelTranslationRoundsAwayFromZero) {
  Mvec8F32 m = identity();
  int32_t x, y;
  m.m[2] = 16384;
  Mvec8F32_trans2D(&m, &x, &y, 0, 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  // The word is -0.5 pixel. Rounding by floor(v + 0.5) would give 0 here, so this half tells the
  // two rules apart.
  m.m[2] = -16384;
  Mvec8F32_trans2D(&m, &x, &y, 0, 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 0);
}

TEST(Mvec8F32, InverseOfIdentityAndOfTranslation) {
  const Mvec8F32 i = identity();
  Mvec8F32 out;
  EXPECT_EQ(Mvec8F32_inv(&out, &i), VNR_OK);
  EXPECT_EQ(std::memcmp(&out, &i, sizeof i), 0);
  Mvec8F32 t = identity();
  t.m[2] = 123456;
  t.m[5] = -98765;
  EXPECT_EQ(Mvec8F32_inv(&out, &t), VNR_OK);
  Mvec8F32 want = identity();
  want.m[2] = -123456;
  want.m[5] = 98765;
  EXPECT_EQ(std::memcmp(&out, &want, sizeof want), 0);
}

TEST(Mvec8F32, SingularUpperBlockIsRefused) {
  // Invertible as a whole, but the cofactor of m8 is zero.
  const Mvec8F32 m{{0, 0, kOne, 0, kOne, 0, kOne, 0, 0}};
  Mvec8F32 out = identity();
  // A value the identity does not have, so the comparison proves that a refused inverse leaves its
  // output alone instead of resetting it.
  out.m[3] = 77;
  const Mvec8F32 before = out;
  EXPECT_EQ(Mvec8F32_inv(&out, &m), VNR_ERROR_GENERIC);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
}

TEST(Mvec8F32, ScaledMatrixMapsAndInvertsAlike) {
  const Mvec8F32 m{{36000, -2000, 5 * kOne, 1500, 30000, -3 * kOne, 3, -2, kOne}};
  Mvec8F32 twice = m;
  // A common factor cancels in the projective division. In the inverse, the cofactors grow by 4,
  // but so does the last one, which divides them, so even the rounded words must be identical.
  for (int32_t& w : twice.m) w *= 2;
  for (auto [x, y] : {std::pair{0, 0}, std::pair{100, -50}, std::pair{-300, 200}}) {
    int32_t x1, y1, x2, y2;
    Mvec8F32_trans2D(&m, &x1, &y1, x, y);
    Mvec8F32_trans2D(&twice, &x2, &y2, x, y);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
  }
  Mvec8F32 i1, i2;
  ASSERT_EQ(Mvec8F32_inv(&i1, &m), VNR_OK);
  ASSERT_EQ(Mvec8F32_inv(&i2, &twice), VNR_OK);
  EXPECT_EQ(std::memcmp(&i1, &i2, sizeof i1), 0);
}

TEST(Mvec8F32, InverseUndoesTheMapping) {
  std::mt19937 rng(8);
  // Affine matrices: the inverse's perspective words have too coarse a unit for a round trip in pixels.
  std::uniform_int_distribution<int32_t> diag(26000, 40000), off(-4000, 4000), tr(-50 * kOne, 50 * kOne);
  for (int n = 0; n < 200; ++n) {
    Mvec8F32 m{{diag(rng), off(rng), tr(rng), off(rng), diag(rng), tr(rng), 0, 0, kOne}};
    Mvec8F32 inv, alias = m;
    ASSERT_EQ(Mvec8F32_inv(&inv, &m), VNR_OK);
    // Inverting in place works only if the source words are read before the result overwrites
    // them.
    ASSERT_EQ(Mvec8F32_inv(&alias, &alias), VNR_OK);
    EXPECT_EQ(std::memcmp(&inv, &alias, sizeof inv), 0);
    for (auto [x, y] : {std::pair{10.0, 20.0}, std::pair{-200.0, 150.0}, std::pair{300.0, -100.0}}) {
      double xm, ym, xb, yb;
      Mvec8F32_trans2DReal(&m, &xm, &ym, x, y);
      Mvec8F32_trans2DReal(&inv, &xb, &yb, xm, ym);
      // Each inverse word is off by up to half a unit. At a mapped coordinate of 430 that costs
      // 430 * 0.5 / 32768, about 0.007 pixel, well inside the tolerance.
      EXPECT_NEAR(xb, x, 0.05);
      EXPECT_NEAR(yb, y, 0.05);
    }
  }
}

TEST(Mvec8F32, InverseIsTheAdjugateOverItsLastEntry) {
  std::mt19937 rng(10);
  std::uniform_int_distribution<int32_t> diag(26000, 40000), off(-4000, 4000), tr(-50 * kOne, 50 * kOne),
      persp(-30, 30);
  for (int n = 0; n < 200; ++n) {
    const Mvec8F32 m{
        {diag(rng), off(rng), tr(rng), off(rng), diag(rng), tr(rng), persp(rng), persp(rng), kOne}};
    Mvec8F32 inv;
    ASSERT_EQ(Mvec8F32_inv(&inv, &m), VNR_OK);
    // The inverse matrix from long double cofactors, scaled so that its last entry is 32768.
    long double a[9];
    // Widened before multiplying: a translation times a diagonal word reaches 1638400 * 40000,
    // about 6.6e10, which overflows int32_t.
    for (int k = 0; k < 9; ++k) a[k] = m.m[k];
    // Cofactors in transposed order. adj[8] is at least 26000 * 26000 - 4000 * 4000 = 660000000,
    // so dividing by it is always possible.
    const long double adj[9] = {
        a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
        a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
        a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    // Rounding to the nearest word is off by at most 0.5; the extra 0.0001 covers the
    // floating-point steps.
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(double(inv.m[k]), double(adj[k] / adj[8] * 32768), 0.5001) << k;
    EXPECT_EQ(inv.m[8], kOne);
  }
}

TEST(Mvec8F32, ZeroDenominatorSaturatesOrGivesZero) {
  const Mvec8F32 m{{kOne, 0, 0, 0, kOne, 0, 0, 0, 0}};
  int32_t x, y;
  Mvec8F32_trans2D(&m, &x, &y, 5, 0);  // 5 / 0 and 0 / 0
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
