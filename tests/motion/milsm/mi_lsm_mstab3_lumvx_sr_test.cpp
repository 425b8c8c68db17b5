/*
 * Checks fixed-point elementary functions and their lookup tables against the C math library.
 * Angles and function values are mostly in Q15, where 32768 stands for 1.0 or one radian, while
 * the square root is checked on plain integers. Table entries must match exactly; the function
 * tests then fix chosen results, including those at zero, at saturation and outside the domain,
 * and bound the error over stepped or random inputs. The tests share no state, and the random
 * generators have fixed seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "motion/milsm/mi_lsm.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace mi_lsm_tables;

// Rounds to the nearest step, halves away from zero, so table entries must be rounded and not
// truncated.
int64_t q(double v, double scale) {
  return std::llround(v * scale);
}

TEST(MiLsmTables, EveryEntryIsTheRoundedFunctionValue) {
  for (int k = 0; k <= 804; ++k) ASSERT_EQ(kSin[k], q(std::sin(k / 256.0), 1048576.0)) << k;
  for (int k = 0; k <= 351; ++k) ASSERT_EQ(kTan[k], q(std::tan(k / 256.0), 32768.0)) << k;
  for (int k = 0; k <= 256; ++k) ASSERT_EQ(kTanh[k], q(std::tanh(k / 64.0), 32768.0)) << k;
  // The three arcsine tables take over from each other as the slope grows towards 1: this one ends
  // at 250 · 128 = 32000 in Q15, where kAsinU starts with steps of 8, and kAsinN covers 32750 to
  // 32768 in single steps.
  for (int k = 0; k <= 250; ++k) ASSERT_EQ(kAsin[k], q(std::asin(k / 256.0), 32768.0)) << k;
  for (int k = 0; k <= 94; ++k) ASSERT_EQ(kAsinU[k], q(std::asin((32000 + 8.0 * k) / 32768.0), 32768.0)) << k;
  for (int k = 0; k <= 18; ++k) ASSERT_EQ(kAsinN[k], q(std::asin((32750.0 + k) / 32768.0), 32768.0)) << k;
  for (int k = 2; k <= 1279; ++k) ASSERT_EQ(kLog[k], q(std::log(k / 256.0), 32768.0)) << k;
  // Entry b is the Q15 inverse root of the word 2^(b−1): for b = 16 that word is 32768, or 1.0,
  // and so is the entry.
  for (int b = 1; b <= 31; ++b)
    ASSERT_EQ(int64_t(kInvSqrtSeed[b]), q(std::pow(2.0, 23.0 - b / 2.0), 1.0)) << b;
  // The formula above would give 128 here; the entry is 0 instead, in line with the zero results
  // expected below for words of 2^31 and more.
  EXPECT_EQ(kInvSqrtSeed[32], 0u);
  // The telling rows.
  EXPECT_EQ(kSin[1], 4096);
  EXPECT_EQ(kSin[402], 1048576);
  // Not zero, because 804 / 256 = 3.140625 falls about 0.00097 short of pi, which is 1015 steps of
  // 2^-20.
  EXPECT_EQ(kSin[804], 1015);
  EXPECT_EQ(kTan[1], 128);
  EXPECT_EQ(kTan[351], 161897);
  EXPECT_EQ(kTanh[64], 24956);
  EXPECT_EQ(kAsin[128], 17157);
  EXPECT_EQ(kAsinN[0], 50386);
  EXPECT_EQ(kAsinN[18], 51472);
  EXPECT_EQ(kLog[2], -158991);
  EXPECT_EQ(kLog[256], 0);
  EXPECT_EQ(kInvSqrtSeed[1], 5931642u);
  EXPECT_EQ(kInvSqrtSeed[16], 32768u);
  EXPECT_EQ(kInvSqrtSeed[31], 181u);
}

TEST(MiLsm, WorkedExamples) {
  struct Case {
    const char* what;
    // 64 bits hold both the signed and the unsigned results without changing their value.
    int64_t got, want;
  };
  int32_t s = -1, c = -1;
  // This call must precede the table, whose initialisers read s and c; their starting value of -1
  // would expose an output left unwritten.
  const int32_t cr = mi_lsm_sincos(&s, &c, 0);
  const Case cases[] = {
      {"sin 0", mi_lsm_sin(0), 0},
      {"sin pi/4", mi_lsm_sin(25736), 23171},
      {"sin pi/2", mi_lsm_sin(51472), 32768},
      {"sin -pi/2", mi_lsm_sin(-51472), -32768},
      {"sin pi", mi_lsm_sin(102944), 0},
      {"sin wraps at 64 rad", mi_lsm_sin(2097152), mi_lsm_sin(-2097152)},
      {"sincos 0 sine", s, 0},
      {"sincos 0 cosine", c, 32768},
      {"sincos returns cosine", cr, 32768},
      {"tan pi/4", mi_lsm_tan(25736), 32768},
      {"tan 2 rad negative", mi_lsm_tan(65536) < 0, 1},
      {"tan odd", mi_lsm_tan(65536), -mi_lsm_tan(-65536)},
      {"tanh 1", mi_lsm_tanh(32768), 24956},
      {"tanh -1", mi_lsm_tanh(-32768), -24956},
      {"asin 0.5", mi_lsm_asin(16384), 17157},
      {"asin -0.5", mi_lsm_asin(-16384), -17157},
      {"asin near one", mi_lsm_asin(32750), 50386},
      {"asin one", mi_lsm_asin(32768), 51472},
      {"asin beyond one", mi_lsm_asin(100000), 51472},
      {"asin below minus one", mi_lsm_asin(-40000), -51472},
      {"atan2 (1, 1)", mi_lsm_atan2(1, 1), 25736},
      {"atan2 (1, -1)", mi_lsm_atan2(1, -1), 77208},
      {"atan2 (0, -1)", mi_lsm_atan2(0, -1), 102944},
      {"atan2 (-1, 0)", mi_lsm_atan2(-1, 0), -51472},
      {"atan2 (0, 0)", mi_lsm_atan2(0, 0), 0},
      {"atan2 (1, 32767)", mi_lsm_atan2(1, 32767), 2},
      {"log 1", mi_lsm_log(32768), 0},
      {"log 1/128", mi_lsm_log(256), -158991},
      {"log 0", mi_lsm_log(0), INT32_MIN},
      {"log negative", mi_lsm_log(-5), 0},
      {"sqrt 0", mi_lsm_sqrt(0), 0},
      {"sqrt 2^30", mi_lsm_sqrt(1u << 30), 32768},
      {"sqrt max", mi_lsm_sqrt(0xFFFFFFFFu), 65535},
      {"invsqrt 1", mi_lsm_invsqrt(32768), 32768},
      {"invsqrt 2", mi_lsm_invsqrt(65536), 23170},
      {"invsqrt 2^31", mi_lsm_invsqrt(0x80000000u), 0},
      {"invsqrt max", mi_lsm_invsqrt(0xFFFFFFFFu), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  // 32767 tops its binade: about 1.8 % below the exact 32768.5.
  const double r = mi_lsm_invsqrt(32767) / 32768.5;
  EXPECT_GT(r, 0.975);
  EXPECT_LT(r, 0.99);
  // No particular value is fixed for zero, only that it differs from the 0 returned at the top of
  // the range.
  EXPECT_GT(mi_lsm_invsqrt(0), 0u);
  // The most negative word is outside the odd functions' domain; it must still be harmless.
  EXPECT_LE(std::abs(mi_lsm_asin(INT32_MIN)), 51472);
  EXPECT_LE(std::abs(mi_lsm_tanh(INT32_MIN)), 32768);
  EXPECT_LE(std::abs(mi_lsm_atan2(INT32_MIN, INT32_MIN)), 102944);
  (void)mi_lsm_tan(INT32_MIN);
  // The tangent leaves its table after 44917 for the double routine.
  EXPECT_NEAR(mi_lsm_tan(44917), std::tan(44917 / 32768.0) * 32768.0, 16.0);
  EXPECT_EQ(mi_lsm_tan(44918), std::lround(std::tan(44918 / 32768.0) * 32768.0));
}

TEST(MiLsm, AccuracyAgainstTheCLibrary) {
  std::mt19937 rng(17);
  // 2097151 is the last Q15 angle below 64 rad; one step further the sine already repeats its
  // value for -64 rad.
  std::uniform_int_distribution<int32_t> angle(-2097151, 2097151), small(-32767, 32767);
  int32_t worst_sin = 0, worst_atan = 0;
  for (int t = 0; t < 200000; ++t) {
    const int32_t a = angle(rng);
    worst_sin = std::max<int32_t>(
        worst_sin, int32_t(std::llabs(mi_lsm_sin(a) - std::llround(std::sin(a / 32768.0) * 32768.0))));
    const int32_t y = small(rng), x = small(rng);
    // The origin has no direction; the worked examples fix its result as 0.
    if (x == 0 && y == 0) continue;
    worst_atan = std::max<int32_t>(
        worst_atan, int32_t(std::llabs(mi_lsm_atan2(y, x) - std::llround(std::atan2(y, x) * 32768.0))));
  }
  EXPECT_LE(worst_sin, 2);
  EXPECT_LE(worst_atan, 10);
  // Larger arguments of a common scale are halved into range first.
  for (int32_t s : {1, 1000, 60000}) {
    // Only s = 1 gives arguments within the random range above, (77, -93); s = 60000 gives
    // (4200007, -5400003). The product 70000 · 60000 needs 64 bits.
    const int64_t y = 70000LL * s / 1000 + 7, x = -90000LL * s / 1000 - 3;
    EXPECT_NEAR(mi_lsm_atan2(int32_t(y), int32_t(x)), std::atan2(double(y), double(x)) * 32768.0, 10.0);
  }
}

TEST(MiLsm, SqrtIsTheIntegerSquareRoot) {
  std::mt19937 rng(4);
  auto check = [](uint32_t x) {
    // Kept in 64 bits because for r = 65535 the upper bound (r + 1)² is 2^32. The two assertions
    // together allow exactly one r, the rounded-down root.
    const uint64_t r = mi_lsm_sqrt(x);
    ASSERT_LE(r * r, x) << x;
    ASSERT_GT((r + 1) * (r + 1), x) << x;
  };
  for (uint32_t x = 0; x < 70000; ++x) check(x);
  // The root steps from r − 1 to r between these two inputs, where an error of one would show. The
  // stride ends on r = 65535, whose square still fits in 32 bits.
  for (uint32_t r = 1; r < 65536; r += 7) {
    check(r * r - 1);
    check(r * r);
  }
  for (int t = 0; t < 300000; ++t) check(uint32_t(rng()));
}

// The strides 3, 5 and 11 are odd while the table spacings are powers of two, so the samples fall
// on every offset between neighbouring entries rather than on the entries alone.
TEST(MiLsm, FunctionsStayNearTheirTruthInsideTheTables) {
  int64_t tan_err = 0, tanh_err = 0, asin_err = 0;
  for (int32_t a = -44917; a <= 44917; a += 3)
    tan_err = std::max<int64_t>(tan_err, std::llabs(mi_lsm_tan(a) - q(std::tan(a / 32768.0), 32768.0)));
  for (int32_t a = -131071; a <= 131071; a += 5)
    tanh_err = std::max<int64_t>(tanh_err, std::llabs(mi_lsm_tanh(a) - q(std::tanh(a / 32768.0), 32768.0)));
  for (int32_t a = -32768; a <= 32768; ++a)
    asin_err = std::max<int64_t>(asin_err, std::llabs(mi_lsm_asin(a) - q(std::asin(a / 32768.0), 32768.0)));
  EXPECT_LE(tan_err, 16);
  EXPECT_LE(tanh_err, 2);
  EXPECT_LE(asin_err, 6);
  // The range ends at 1279 · 128 = 163712, the last table entry. The bound is wide because the
  // logarithm bends sharply at the low end: even a straight line between entries 2 and 3 misses it
  // by about 670 steps.
  for (int32_t a = 256; a < 163712; a += 11)
    EXPECT_NEAR(mi_lsm_log(a), std::log(a / 32768.0) * 32768.0, 700.0) << a;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
