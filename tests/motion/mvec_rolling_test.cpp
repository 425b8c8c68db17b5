/*
 * Checks a motion model of two row polynomials, x' = x + ax·y² + bx·y + cx and y' = ay·y² + by·y +
 * cy, whose coefficients are software doubles held as bit patterns. Each test builds a model from
 * the identity or from plain doubles, applies an operation, then reads the coefficients back
 * through the hardware or maps integer points. Most coefficients are binary fractions, so results
 * can be compared for exact equality instead of within a tolerance.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>

#include "motion/mvec_rolling.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The software doubles are IEEE bit patterns: the hardware reads them for the checks.
double hw(Double v) {
  return std::bit_cast<double>(v);
}
Double sw(double v) {
  return std::bit_cast<Double>(v);
}

MvecRolling rolling(double ax, double bx, double cx, double ay, double by, double cy) {
  return MvecRolling{sw(ax), sw(bx), sw(cx), sw(ay), sw(by), sw(cy)};
}

MvecRolling identity() {
  MvecRolling m;
  MvecRolling_setIdentity(&m);
  return m;
}

// The outputs start at -999, so a call that returns VNR_OK without writing them fails the
// comparison for the points used here.
void expect_maps(const MvecRolling& m, int32_t x, int32_t y, int32_t xe, int32_t ye) {
  int32_t xo = -999, yo = -999;
  EXPECT_EQ(MvecRolling_trans(&m, &xo, &yo, x, y), VNR_OK);
  EXPECT_EQ(xo, xe) << "(" << x << ", " << y << ")";
  EXPECT_EQ(yo, ye) << "(" << x << ", " << y << ")";
}

TEST(MvecRolling, IdentityHasUnitRowTermOnly) {
  const MvecRolling m = identity();
  EXPECT_EQ(m.ax, 0u);
  EXPECT_EQ(m.bx, 0u);
  EXPECT_EQ(m.cx, 0u);
  EXPECT_EQ(m.ay, 0u);
  // This is the bit pattern of 1.0. Only by is set because x is carried over by the mapping
  // itself, while y' comes wholly from the polynomial. Comparing words also tells +0 from -0.
  EXPECT_EQ(m.by, 0x3FF0000000000000u);
  EXPECT_EQ(m.cy, 0u);
  MvecRolling z = m;
  EXPECT_EQ(MvecRolling_setZero(&z), VNR_OK);
  EXPECT_EQ(z.by, 0u);
  MvecRolling c;
  EXPECT_EQ(MvecRolling_copy(&c, &m), VNR_OK);
  EXPECT_EQ(std::memcmp(&c, &m, sizeof m), 0);
}

TEST(MvecRolling, IdentityMapsEveryPointToItself) {
  const MvecRolling m = identity();
  for (auto [x, y] : {std::pair{7, 100}, std::pair{0, 0}, std::pair{-40, 3}, std::pair{1919, 1079}})
    expect_maps(m, x, y, x, y);
}

TEST(MvecRolling, ShiftAddsAConstantDisplacement) {
  MvecRolling m = identity();
  EXPECT_EQ(MvecRolling_shift(&m, 2, -3), VNR_OK);
  expect_maps(m, 7, 100, 9, 97);
}

TEST(MvecRolling, TransTruncatesTowardZero) {
  MvecRolling m = identity();
  // With cx = -0.75, x = 5 gives 4.25 and so 4, while x = -5 gives -5.75 and so -5; rounding down
  // would give -6.
  m.cx = sw(-0.75);
  expect_maps(m, 0, 0, 0, 0);
  expect_maps(m, 5, 0, 4, 0);
  expect_maps(m, -5, 0, -5, 0);
  m.cx = sw(0.75);
  expect_maps(m, -5, 0, -4, 0);
}

TEST(MvecRolling, TransEvaluatesTheRowPolynomials) {
  // For y = 16 the row terms give x' = 10 + 0.25 + 4 + 3 = 17.25, so 17, and y' = -0.5 + 24 - 2 =
  // 21.5, so 21.
  MvecRolling m = rolling(1.0 / 1024, 0.25, 3.0, -1.0 / 512, 1.5, -2.0);
  for (int32_t y : {0, 16, 64, 128}) {
    const double yy = double(y) * y;
    expect_maps(m, 10, y, int32_t(10 + yy / 1024 + y * 0.25 + 3), int32_t(-yy / 512 + 1.5 * y - 2));
  }
}

TEST(MvecRolling, ChangeOriginLeavesIdentityUnchanged) {
  for (auto [ox, oy] : {std::pair{0, 0}, std::pair{5, 17}, std::pair{-300, -41}}) {
    MvecRolling m = identity();
    EXPECT_EQ(MvecRolling_changeOrigin(&m, ox, oy), VNR_OK);
    EXPECT_EQ(hw(m.by), 1.0);
    EXPECT_EQ(hw(m.cy), 0.0);
    EXPECT_EQ(hw(m.bx), 0.0);
    EXPECT_EQ(hw(m.cx), 0.0);
  }
}

TEST(MvecRolling, ChangeOriginMapsShiftedPointsAsTheOldModelDoes) {
  // q -> M(q + o) - o, with coefficients whose products are exact in the software arithmetic.
  MvecRolling m = rolling(1.0 / 256, 0.5, 2.0, 1.0 / 128, 1.25, -4.0);
  // Expanding around row 16 leaves the square terms alone but changes the lower ones: bx becomes
  // 0.5 + 2·16/256 = 0.625 and cy becomes 2 + 20 - 4 - 16 = 2.
  const int32_t ox = 9, oy = 16;
  MvecRolling moved = m;
  MvecRolling_changeOrigin(&moved, ox, oy);
  EXPECT_EQ(hw(moved.ax), hw(m.ax));
  EXPECT_EQ(hw(moved.ay), hw(m.ay));
  for (int32_t y : {0, 8, 32, -16}) {
    int32_t x1, y1, x2, y2;
    MvecRolling_trans(&moved, &x1, &y1, 3, y);
    MvecRolling_trans(&m, &x2, &y2, 3 + ox, y + oy);
    EXPECT_EQ(x1, x2 - ox) << y;
    EXPECT_EQ(y1, y2 - oy) << y;
  }
}

TEST(MvecRolling, ScaleWithEqualFactorsKeepsTheRowTerm) {
  MvecRolling m = identity();
  // Factors are fixed point with 32768 as 1, the horizontal one first and the row one second.
  EXPECT_EQ(MvecRolling_scale(&m, 2 * 32768, 2 * 32768), VNR_OK);
  EXPECT_EQ(hw(m.by), 1.0);
  EXPECT_EQ(hw(m.cx), 0.0);
  EXPECT_EQ(hw(m.cy), 0.0);
  MvecRolling n = rolling(1.0 / 64, 0.5, 3.0, 1.0 / 32, 0.75, -5.0);
  MvecRolling_scale(&n, 32768 / 2, 32768 / 2);
  EXPECT_EQ(hw(n.by), 0.75);
  EXPECT_EQ(hw(n.ax), 1.0 / 32);  // (ax·s)/(t·t) with s = t = 1/2
  EXPECT_EQ(hw(n.bx), 0.5);
  EXPECT_EQ(hw(n.cx), 1.5);
  EXPECT_EQ(hw(n.ay), 1.0 / 16);
  EXPECT_EQ(hw(n.cy), -2.5);
}

TEST(MvecRolling, ScaleByZeroRowFactorGivesInfinitiesNotATrap) {
  MvecRolling m = identity();
  m.ax = sw(1.0);
  // The row factor is a divisor: ax becomes 1·1/(0·0), which is infinity, and the call still
  // reports success.
  EXPECT_EQ(MvecRolling_scale(&m, 32768, 0), VNR_OK);
  EXPECT_TRUE(std::isinf(hw(m.ax)));
  int32_t x, y;
  MvecRolling_trans(&m, &x, &y, 1, 1);  // defined, whatever the words
}

TEST(MvecRolling, MultIsUnsupported) {
  MvecRolling a = identity(), b = identity(), out = identity();
  EXPECT_EQ(MvecRolling_mult(&out, &a, &b), VNR_ERROR_UNSUPPORTED);
  // Null arguments get the same answer, so the refusal must come before any pointer is read.
  EXPECT_EQ(MvecRolling_mult(nullptr, nullptr, nullptr), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(hw(out.by), 1.0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
