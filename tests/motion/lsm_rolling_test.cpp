/*
 * Feeds weighted point pairs to a row-quadratic fitter and checks the six terms it solves for: x'
 * − x = ax·y² + bx·y + cx and y' = ay·y² + by·y + cy. The model tests share a helper that runs
 * init, add and solve in that order; the terms come back as bit patterns and are turned into
 * doubles for comparison. Two tests look at the accumulated record itself, because a wrapped or
 * uncancelled sum is easier to pin down there than in a solved model.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "motion/lsm_rolling.h"

namespace vnr::VNR_INSTANCE {
namespace {

double hw(Double v) {
  return std::bit_cast<double>(v);
}

struct Pair {
  int32_t x, y, w, xp, yp;
};

MvecRolling fit(const std::vector<Pair>& pairs, bool lower = false) {
  LsmRolling r;
  LsmRolling_init(&r);
  for (const Pair& p : pairs) LsmRolling_add(&r, p.x, p.y, p.w, p.xp, p.yp);
  // The terms start nonzero, so a solver that left one unwritten would fail the exact checks on an
  // empty record.
  MvecRolling m{1, 2, 3, 4, 5, 6};
  if (lower)
    LsmRolling_solveLowerDOF(&r, &m);
  else
    LsmRolling_solve(&r, &m);
  return m;
}

// A tolerance of 0 demands an exact match, and a NaN fails at any tolerance.
void expect_terms(const MvecRolling& m, const double (&want)[6], double tolerance) {
  const Double got[6] = {m.ax, m.bx, m.cx, m.ay, m.by, m.cy};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(hw(got[i]), want[i], tolerance) << "term " << i;
}

TEST(LsmRolling, EmptyRecordGivesIdentity) {
  const MvecRolling a = fit({}), b = fit({}, true);
  for (const MvecRolling& m : {a, b}) {
    EXPECT_EQ(m.ax, 0u);
    EXPECT_EQ(m.bx, 0u);
    EXPECT_EQ(m.cx, 0u);
    EXPECT_EQ(m.ay, 0u);
    EXPECT_EQ(m.by, 0x3FF0000000000000u);
    EXPECT_EQ(m.cy, 0u);
  }
}

TEST(LsmRolling, PointsOnRowZeroGiveTheRowIndependentShift) {
  // On row 0 only the constant terms show: cx = (1·3 + 3·2) / 4 = 2.25 and cy = (1·4 + 3·6) / 4 =
  // 5.5. Without spread in y, the full solve must agree with the lower-DOF one and keep by = 1.
  const std::vector<Pair> pairs = {{10, 0, 1, 13, 4}, {20, 0, 3, 22, 6}};
  const double want[6] = {0, 0, 2.25, 0, 1.0, 5.5};
  expect_terms(fit(pairs), want, 0);
  expect_terms(fit(pairs, true), want, 0);
}

TEST(LsmRolling, RecoversAHorizontalShear) {
  std::vector<Pair> pairs;
  for (int32_t x : {0, 50, 100})
    for (int32_t y : {0, 10, 20, 30, 40}) pairs.push_back({x, y, 1, x + y / 10, y});
  const double want[6] = {0, 0.1, 0, 0, 1.0, 0};
  expect_terms(fit(pairs), want, 1e-8);
}

TEST(LsmRolling, RecoversARowScaleAndOffset) {
  std::vector<Pair> pairs;
  for (int32_t x : {0, 50})
    for (int32_t y : {0, 10, 20, 30, 40}) pairs.push_back({x, y, 2, x, 2 * y + 3});
  const double want[6] = {0, 0, 0, 0, 2.0, 3.0};
  expect_terms(fit(pairs), want, 1e-8);
}

TEST(LsmRolling, RecoversQuadraticRowsWithUnevenWeights) {
  // x' − x = y²/64 − y/2 + 5 and y' = −y²/128 + 1.25·y − 7, exact on rows that are multiples of 16.
  std::vector<Pair> pairs;
  int i = 0;
  for (int32_t y = 0; y <= 160; y += 16)
    for (int32_t x : {-20, 40}) {
      // For y = 16, dx = 4 − 8 + 5 = 1 and yp = −2 + 20 − 7 = 11; no division drops a remainder.
      const int32_t dx = y * y / 64 - y / 2 + 5, yp = -y * y / 128 + 5 * y / 4 - 7;
      pairs.push_back({x, y, 1 + (i++ % 4), x + dx, yp});
    }
  const double want[6] = {1.0 / 64, -0.5, 5.0, -1.0 / 128, 1.25, -7.0};
  expect_terms(fit(pairs), want, 1e-6);
}

TEST(LsmRolling, NegativeWeightSubtractsItsTerms) {
  std::vector<Pair> base;
  for (int32_t y = 0; y <= 40; y += 10) base.push_back({5, y, 1, 5 + y / 5, y + 1});
  LsmRolling a, b;
  LsmRolling_init(&a);
  LsmRolling_init(&b);
  for (const Pair& p : base) {
    LsmRolling_add(&a, p.x, p.y, p.w, p.xp, p.yp);
    LsmRolling_add(&b, p.x, p.y, p.w, p.xp, p.yp);
  }
  // The byte comparison holds only if this pair cancels in every field, so the record cannot keep
  // a count of calls.
  LsmRolling_add(&b, 3, 77, 4, 900, -50);
  LsmRolling_add(&b, 3, 77, -4, 900, -50);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(LsmRolling, HigherPowersAreSixtyFourBit) {
  LsmRolling r;
  LsmRolling_init(&r);
  LsmRolling_add(&r, 0, 3000, 7, 10, 3001);
  // y³ = 2.7·10¹⁰ already exceeds 32 bits before the weight is applied, so the factors must be
  // widened before they are multiplied.
  EXPECT_EQ(r.S4, 7ll * 3000 * 3000 * 3000 * 3000);
  EXPECT_EQ(r.S3, 7ll * 3000 * 3000 * 3000);
  EXPECT_EQ(r.Dy2, 70ll * 3000 * 3000);
  EXPECT_EQ(r.Ey2, 7ll * 3001 * 3000 * 3000);
  EXPECT_EQ(r.S0, 7);
}

TEST(LsmRolling, NearlySingularSystemStillGivesDefinedTerms) {
  // Two rows only: the 3×3 system is singular, and whatever the rounding leaves is divided by.
  const std::vector<Pair> pairs = {{0, 10, 1, 3, 12}, {5, 10, 1, 8, 12}, {0, 20, 1, 1, 19}};
  const MvecRolling m = fit(pairs);
  int32_t x, y;
  MvecRolling_trans(&m, &x, &y, 100, 1000);  // must not trap, whatever the coefficients
  (void)x;
  (void)y;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
