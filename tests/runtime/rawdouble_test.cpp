// Elementary functions on doubles: the chosen special values, exact agreement of the bit-masking
// functions with the C library, and closeness of the polynomial compositions to the C maths library.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "runtime/rawdouble.h"
#include "runtime/numerics_testing.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace numerics_testing;

// Checks the RawDouble functions in three ways: chosen inputs against exact results, random inputs
// against the C library, and arbitrary bit patterns against the functions' ranges. A double and
// its 64-bit pattern are converted with bits() and value(), so signed zeros and NaN payloads can
// be told apart. Bit equality is demanded where a result must be exact, and a tolerance is used
// where it is approximated. Each random test seeds its own generator with a fixed number, so a
// failure repeats and no test depends on the order of the others.
constexpr double kInf = INFINITY;
constexpr double kPi = 3.141592653589793;
// Quiet NaN with the sign bit set and no payload, which log2 gives for negative arguments. The
// next constant differs only in the sign bit and is what cos and sin give for an infinity.
constexpr uint64_t kNegativeNan = 0xFFF8000000000000ull;
constexpr uint64_t kConstNan = 0x7FF8000000000000ull;

// Same bits: tells -0.0 from +0.0 and compares NaN patterns.
#define EXPECT_BITS(actual, expected) EXPECT_EQ(bits(actual), bits(expected)) << #actual
// Takes the expected side as an integer, so that the sign and payload of a NaN can be spelled out;
// EXPECT_BITS needs a double there.
#define EXPECT_PATTERN(actual, pattern) EXPECT_EQ(bits(actual), uint64_t(pattern)) << #actual

TEST(RawDoubleConstants, HaveTheirPatterns) {
  EXPECT_PATTERN(RawDouble_const_NEGATIVE_INFINITY, 0xFFF0000000000000ull);
  EXPECT_PATTERN(RawDouble_const_POSITIVE_INFINITY, 0x7FF0000000000000ull);
  EXPECT_PATTERN(RawDouble_const_NAN, kConstNan);
}

TEST(RawDoubleRounding, CeilFloorKnownValues) {
  EXPECT_BITS(RawDouble_ceil(0.3), 1.0);
  // The sign survives when a negative fraction rounds up to zero, which a plain == would not
  // notice.
  EXPECT_BITS(RawDouble_ceil(-0.3), -0.0);
  EXPECT_BITS(RawDouble_ceil(0.0), 0.0);
  EXPECT_BITS(RawDouble_ceil(-0.0), -0.0);
  // The smallest subnormal still has to reach 1.0, so a tiny exponent must not be taken for zero.
  // The floor of its negative below mirrors this.
  EXPECT_BITS(RawDouble_ceil(5e-324), 1.0);
  EXPECT_BITS(RawDouble_ceil(1.5), 2.0);
  EXPECT_BITS(RawDouble_ceil(-1.5), -1.0);
  EXPECT_BITS(RawDouble_floor(-0.3), -1.0);
  EXPECT_BITS(RawDouble_floor(0.3), 0.0);
  EXPECT_BITS(RawDouble_floor(-1.5), -2.0);
  EXPECT_BITS(RawDouble_floor(-5e-324), -1.0);
  EXPECT_BITS(RawDouble_floor(-0.0), -0.0);
  // From 2^52 upwards a double has no fraction bits, so large values and infinities must come back
  // unchanged.
  for (double x : {pow2(53) + 2, kInf, -kInf}) {
    EXPECT_BITS(RawDouble_ceil(x), x);
    EXPECT_BITS(RawDouble_floor(x), x);
  }
  // NaNs come back with sign and payload intact. The last pattern has its quiet bit clear, so even
  // one arithmetic operation on it would normally change the bits.
  for (uint64_t nan : {0x7FF8000000000000ull, 0xFFF8000000000123ull, 0x7FF0000000000001ull}) {
    EXPECT_PATTERN(RawDouble_ceil(value(nan)), nan);
    EXPECT_PATTERN(RawDouble_floor(value(nan)), nan);
  }
}

// Masking gives the exact ceiling and floor, so the C library's functions agree bit for bit on every
// pattern that is not a NaN.
TEST(RawDoubleRounding, CeilFloorMatchTheCLibrary) {
  std::mt19937_64 rng(21);
  for (int i = 0; i < 500000; ++i) {
    // Even rounds use the raw pattern. Odd rounds keep its sign and fraction but draw the exponent
    // from -3 to 54, so the values run from 1/8, where everything is masked away, to beyond 2^53,
    // where nothing is.
    uint64_t b = rng();
    // Concentrate on exponents around the binary point, where the masking happens.
    if (i & 1) b = (b & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 - 3 + rng() % 58) << 52);
    const double x = value(b);
    // The C library may set the quiet bit of a NaN, so its bits are no reference here.
    if (std::isnan(x)) continue;
    ASSERT_EQ(bits(RawDouble_ceil(x)), bits(std::ceil(x))) << std::hexfloat << x;
    ASSERT_EQ(bits(RawDouble_floor(x)), bits(std::floor(x))) << std::hexfloat << x;
  }
}

TEST(RawDoubleRounding, RoundAddsOneHalfFirst) {
  EXPECT_BITS(RawDouble_round(2.5), 3.0);
  EXPECT_BITS(RawDouble_round(-2.5), -3.0);
  EXPECT_BITS(RawDouble_round(0.49999999999999994), 1.0);  // the rounded sum is 1.0
  // -0.0 is not below zero, so it takes the branch that adds one half: floor(0.5) is +0.0 and the
  // sign is lost.
  EXPECT_BITS(RawDouble_round(-0.0), 0.0);
  // Doubles are 1 apart here, so adding 0.5 lands on a tie that goes to the even neighbour: 2^52 +
  // 1 becomes 2^52 + 2, although it was already an integer.
  EXPECT_BITS(RawDouble_round(pow2(52) + 1), pow2(52) + 2);
  EXPECT_BITS(RawDouble_round(pow2(52) + 3), pow2(52) + 4);
  EXPECT_TRUE(std::isnan(RawDouble_round(NAN)));
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  for (int i = 0; i < 200000; ++i) {
    // Even rounds give exact halves, where the direction of rounding matters; odd rounds give
    // general values.
    const double x = (i & 1) ? real(rng) : std::floor(real(rng)) + 0.5;
    // The reference spells out the add-then-truncate formula because std::round differs from it:
    // it gives 0.0 for 0.49999999999999994 and keeps -0.0.
    const double expect = x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    ASSERT_EQ(bits(RawDouble_round(x)), bits(expect)) << x;
  }
}

TEST(RawDoubleExpLog, Exp2KnownValues) {
  EXPECT_BITS(RawDouble_exp2(10.0), 1024.0);
  EXPECT_PATTERN(RawDouble_exp2(-1074.0), 1);
  // 2^-1074.5 is about 0.71 of the smallest subnormal and rounds up to it. 2^-1075 is exactly half
  // of it, and that tie goes to the even neighbour, zero.
  EXPECT_PATTERN(RawDouble_exp2(-1074.5), 1);
  EXPECT_BITS(RawDouble_exp2(-1075.0), 0.0);
  EXPECT_BITS(RawDouble_exp2(-kInf), 0.0);
  EXPECT_BITS(RawDouble_exp2(-1030.0), pow2(-1030));
  EXPECT_BITS(RawDouble_exp2(1023.0), pow2(1023));
  EXPECT_BITS(RawDouble_exp2(1024.0), kInf);
  EXPECT_BITS(RawDouble_exp2(kInf), kInf);
  EXPECT_BITS(RawDouble_exp2(0.0), 1.0);
  EXPECT_BITS(RawDouble_exp2(-0.0), 1.0);
  EXPECT_TRUE(std::isnan(RawDouble_exp2(NAN)));
  EXPECT_TRUE(std::isnan(RawDouble_exp2(-NAN)));
  // Integral arguments give the power of two exactly, subnormal ones included.
  for (int k = -1074; k <= 1023; ++k) ASSERT_EQ(bits(RawDouble_exp2(k)), bits(pow2(k))) << k;
}

// Distance in units of the spacing of doubles at the expected value.
double ulps(double actual, double expected) {
  // Settles equal infinities too, whose difference would be NaN.
  if (actual == expected) return 0.0;
  // The spacing is taken away from zero, so at a power of two the wider one counts: for an
  // expected 1.0 the unit is 2^-52, and an actual 1 - 2^-53 is half a unit off.
  const double a = std::fabs(expected);
  return std::fabs(actual - expected) / (std::nextafter(a, kInf) - a);
}

TEST(RawDoubleExpLog, Exp2CloseToTheMathsLibrary) {
  std::mt19937_64 rng(23);
  // The range ends just short of overflow and reaches into the subnormals, where the unit stays at
  // 2^-1074 and the bound is therefore absolute.
  std::uniform_real_distribution<double> real(-1074.5, 1023.99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double x = (i & 1) ? real(rng) : unit(rng);
    ASSERT_LE(ulps(RawDouble_exp2(x), std::exp2(x)), 4.0) << std::hexfloat << x;
  }
}

TEST(RawDoubleExpLog, Log2KnownValues) {
  EXPECT_BITS(RawDouble_log2(1.0), 0.0);
  EXPECT_BITS(RawDouble_log2(8.0), 3.0);
  EXPECT_BITS(RawDouble_log2(0.0), -kInf);
  EXPECT_BITS(RawDouble_log2(-0.0), -kInf);
  EXPECT_PATTERN(RawDouble_log2(-1.0), kNegativeNan);
  EXPECT_PATTERN(RawDouble_log2(-1e-310), kNegativeNan);
  EXPECT_BITS(RawDouble_log2(kInf), kInf);
  EXPECT_PATTERN(RawDouble_log2(-kInf), kNegativeNan);
  EXPECT_PATTERN(RawDouble_log2(value(0x7FF0000000000001ull)), 0x7FF0000000000001ull);  // kept as it is
  EXPECT_PATTERN(RawDouble_log2(value(0xFFF0000000000001ull)), 0xFFF8000000000001ull);  // quiet bit set
  // A subnormal has an exponent field of zero, so its logarithm has to come from the position of
  // its highest set bit. Pattern 0x80000000 is 2^31 units of 2^-1074, hence -1043.
  EXPECT_BITS(RawDouble_log2(pow2(-1074)), -1074.0);
  EXPECT_BITS(RawDouble_log2(pow2(-1030)), -1030.0);
  EXPECT_BITS(RawDouble_log2(value(0x0000000080000000ull)), -1043.0);
  // Around the sqrt(2) threshold of the range reduction.
  EXPECT_BITS(RawDouble_log2(value(0x3FF6A09E667F3BCCull)), 0.49999999999999983);
  // One step above the previous pattern, so the two inputs fall on either side of sqrt(2).
  EXPECT_BITS(RawDouble_log2(value(0x3FF6A09E667F3BCDull)), 0.5000000000000001);
  for (int k = -1074; k <= 1023; ++k) ASSERT_EQ(bits(RawDouble_log2(pow2(k))), bits(double(k))) << k;
}

TEST(RawDoubleExpLog, Log2CloseToTheMathsLibrary) {
  std::mt19937_64 rng(24);
  std::uniform_real_distribution<double> exponent(-1074.0, 1024.0);
  // Near 1 the logarithm approaches zero, so a small absolute error is already many units; half of
  // the rounds go there.
  std::uniform_real_distribution<double> near_one(0.9, 1.1);
  for (int i = 0; i < 200000; ++i) {
    const double x = (i & 1) ? std::exp2(exponent(rng)) : near_one(rng);
    if (x == 0.0 || std::isinf(x)) continue;
    ASSERT_LE(ulps(RawDouble_log2(x), std::log2(x)), 4.0) << std::hexfloat << x;
  }
}

TEST(RawDoubleExpLog, ComposedFunctionsKnownValues) {
  EXPECT_BITS(RawDouble_sqrt(4.0), 2.0);
  // Through log2 this is exp2 of minus infinity, so zero needs log2(0) to be exactly -inf.
  EXPECT_BITS(RawDouble_sqrt(0.0), 0.0);
  EXPECT_TRUE(std::isnan(RawDouble_sqrt(-1.0)));
  EXPECT_BITS(RawDouble_sqrt(kInf), kInf);
  EXPECT_BITS(RawDouble_cbrt(-8.0), -2.0);
  EXPECT_BITS(RawDouble_cbrt(8.0), 2.0);
  // Negative arguments keep their sign, but negative zero does not.
  EXPECT_BITS(RawDouble_cbrt(-0.0), 0.0);
  EXPECT_TRUE(std::isnan(RawDouble_log(-1.0)));
  EXPECT_BITS(RawDouble_log(0.0), -kInf);
  EXPECT_BITS(RawDouble_log(1.0), 0.0);
  EXPECT_BITS(RawDouble_exp(0.0), 1.0);
  EXPECT_BITS(RawDouble_exp(-kInf), 0.0);
  EXPECT_BITS(RawDouble_exp(kInf), kInf);
  // 1000 * log2(e) is about 1442.7, beyond the largest exponent of a double.
  EXPECT_BITS(RawDouble_exp(1000.0), kInf);
  // The base goes through log2, so a negative one gives NaN even for an integral exponent, where
  // std::pow(-2, 2) is 4.
  EXPECT_TRUE(std::isnan(RawDouble_incomplete_pow(-2.0, 2.0)));
  EXPECT_BITS(RawDouble_incomplete_pow(2.0, 10.0), 1024.0);
  EXPECT_BITS(RawDouble_incomplete_pow(0.0, 2.0), 0.0);
}

// Relative error bounds: exp, sinh, cosh, incomplete_pow, sqrt and cbrt scale the argument by log2 e before
// the exact split into integer and fraction (or go through log2), so their error grows with the size of the
// exponent.
TEST(RawDoubleExpLog, ComposedFunctionsCloseToTheMathsLibrary) {
  std::mt19937_64 rng(25);
  std::uniform_real_distribution<double> exponent(-1000.0, 1000.0);
  std::uniform_real_distribution<double> real(-700.0, 700.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 100000; ++i) {
    const double x = std::exp2(exponent(rng));
    // Size of the binary exponent, which drives the bounds: for x = 2^1000 the relative tolerance
    // of sqrt is 2.5e-16 * 1004, about 2.5e-13.
    const double lg = std::fabs(std::log2(x));
    ASSERT_NEAR(RawDouble_sqrt(x), std::sqrt(x), std::sqrt(x) * 2.5e-16 * (4 + lg)) << x;
    ASSERT_NEAR(RawDouble_cbrt(-x), std::cbrt(-x), std::cbrt(x) * 2.5e-16 * (4 + lg)) << x;
    // The absolute term covers x near 1, where the logarithm and with it the relative bound shrink
    // to zero.
    ASSERT_NEAR(RawDouble_log(x), std::log(x), std::fabs(std::log(x)) * 1e-15 + 1e-16) << x;
    const double a = real(rng);
    ASSERT_NEAR(RawDouble_exp(a), std::exp(a), std::exp(a) * 2.5e-16 * (4 + std::fabs(a))) << a;
    const double h = (unit(rng) - 0.5) * 200.0;
    const double sinh = std::sinh(h), cosh = std::cosh(h);
    // Near zero sinh is a small difference of two values close to 1, so the bound is absolute
    // below 1 and relative above.
    ASSERT_NEAR(RawDouble_sinh(h), sinh, std::max(1.0, std::fabs(sinh)) * 2.5e-16 * (8 + std::fabs(h))) << h;
    ASSERT_NEAR(RawDouble_cosh(h), cosh, cosh * 2.5e-16 * (4 + std::fabs(h))) << h;
    ASSERT_NEAR(RawDouble_tanh(h), std::tanh(h), 1e-15) << h;
    const double px = unit(rng) * 10.0, py = (unit(rng) - 0.5) * 20.0;
    // A zero base would put an infinite logarithm into the tolerance.
    if (px > 0.0) {
      const double expect = std::pow(px, py);
      ASSERT_NEAR(RawDouble_incomplete_pow(px, py), expect,
                  expect * 4e-16 * (4 + std::fabs(py * std::log2(px))))
          << px << "^" << py;
    }
  }
}

// The quotient formula would give inf / inf once exp2 overflows; the limit 1 is returned there.
TEST(RawDoubleExpLog, TanhOfLargeArgumentsIsOne) {
  // At 20 the true value is within 1e-17 of 1 and rounds to it. 354 and 355 bracket the overflow
  // of e^(2x): e^708 fits in a double, e^710 does not.
  for (double x : {20.0, 354.0, 355.0, 400.0, 1e300, kInf}) EXPECT_BITS(RawDouble_tanh(x), 1.0) << x;
  for (double x : {-20.0, -400.0, -1e300, -kInf}) EXPECT_BITS(RawDouble_tanh(x), -1.0) << x;
  EXPECT_BITS(RawDouble_tanh(0.0), 0.0);
  EXPECT_TRUE(std::isnan(RawDouble_tanh(NAN)));
}

TEST(RawDoubleGeometry, HypotKnownValues) {
  // An infinity outranks a NaN in either position; a NaN beside a finite value gives NaN.
  EXPECT_BITS(RawDouble_hypot(kInf, NAN), kInf);
  EXPECT_BITS(RawDouble_hypot(NAN, -kInf), kInf);
  EXPECT_BITS(RawDouble_hypot(-kInf, 1.0), kInf);
  EXPECT_BITS(RawDouble_hypot(0.0, -0.0), 0.0);
  EXPECT_BITS(RawDouble_hypot(-0.0, -0.0), 0.0);
  // The exact root is 1.25, but the approximated one is slightly high, so the product lands one
  // spacing above 5.
  EXPECT_BITS(RawDouble_hypot(3.0, -4.0), 5.000000000000001);  // 4 * sqrt(1.5625)
  EXPECT_BITS(RawDouble_hypot(-7.0, 0.0), 7.0);
  EXPECT_TRUE(std::isnan(RawDouble_hypot(NAN, 1.0)));
  std::mt19937_64 rng(26);
  std::uniform_real_distribution<double> exponent(-500.0, 500.0), unit(-1.0, 1.0);
  for (int i = 0; i < 100000; ++i) {
    const double x = unit(rng) * std::exp2(exponent(rng)), y = unit(rng) * std::exp2(exponent(rng));
    const double expect = std::hypot(x, y);
    // Once the larger magnitude is factored out, the root is taken of a value between 1 and 2, so
    // the bound needs no term for the exponent.
    ASSERT_NEAR(RawDouble_hypot(x, y), expect, expect * 2e-15) << x << " " << y;
  }
}

TEST(RawDoubleGeometry, UlpIsTheSpacingOfDoubles) {
  EXPECT_BITS(RawDouble_ulp(1.0), pow2(-52));
  EXPECT_BITS(RawDouble_ulp(-1.0), pow2(-52));
  EXPECT_BITS(RawDouble_ulp(0.0), pow2(-1074));
  EXPECT_BITS(RawDouble_ulp(-0.0), pow2(-1074));
  // The smallest normal number has the same spacing as the subnormals.
  EXPECT_BITS(RawDouble_ulp(pow2(-1022)), pow2(-1074));
  EXPECT_BITS(RawDouble_ulp(-kInf), kInf);
  // Only the sign bit is cleared; the payload 5 stays.
  EXPECT_PATTERN(RawDouble_ulp(value(0xFFF8000000000005ull)), 0x7FF8000000000005ull);
  std::mt19937_64 rng(27);
  for (int i = 0; i < 200000; ++i) {
    const double x = value(rng());
    // The largest double has infinity as its upper neighbour, so the reference difference would be
    // infinite.
    if (!std::isfinite(x) || std::fabs(x) == std::numeric_limits<double>::max()) continue;
    const double a = std::fabs(x);
    ASSERT_EQ(bits(RawDouble_ulp(x)), bits(std::nextafter(a, kInf) - a)) << std::hexfloat << x;
  }
}

TEST(RawDoubleTrig, KnownValues) {
  EXPECT_BITS(RawDouble_cos(0.0), 1.0);
  EXPECT_BITS(RawDouble_cos(-0.0), 1.0);
  EXPECT_BITS(RawDouble_cos(kPi), -1.0);
  EXPECT_PATTERN(RawDouble_cos(kInf), kConstNan);
  EXPECT_PATTERN(RawDouble_cos(-kInf), kConstNan);
  // Sign and payload of a NaN are dropped here, whereas ceil and floor keep them.
  EXPECT_PATTERN(RawDouble_cos(value(0xFFF0000000000001ull)), kConstNan);
  // 7 lies above 2 pi, so one turn is subtracted and both calls must evaluate the same reduced
  // argument.
  EXPECT_BITS(RawDouble_cos(7.0), RawDouble_cos(7.0 - 6.283185307179586));
  EXPECT_PATTERN(RawDouble_sin(kInf), kConstNan);
  EXPECT_TRUE(std::isnan(RawDouble_tan(kInf)));
  EXPECT_TRUE(std::isnan(RawDouble_tan(NAN)));
  EXPECT_BITS(RawDouble_atan(kInf), 1.5707963267948966);
  EXPECT_BITS(RawDouble_atan(-kInf), -1.5707963267948966);
  EXPECT_BITS(RawDouble_atan(0.0), 0.0);
  EXPECT_BITS(RawDouble_atan(-0.0), -0.0);
  EXPECT_NEAR(RawDouble_atan(1.0), 0.7853981633974483, 4e-16);  // the polynomial at t = 1, no fold
  // On the diagonal the result must be exact, although atan(1.0) above need only be close. Two
  // infinities count as a diagonal as well.
  EXPECT_BITS(RawDouble_atan2(1.0, 1.0), 0.7853981633974483);
  EXPECT_BITS(RawDouble_atan2(-1.0, -1.0), -(kPi - 0.7853981633974483));
  EXPECT_BITS(RawDouble_atan2(kInf, -kInf), kPi - 0.7853981633974483);
  // For two zeros the sign of x chooses between 0 and pi, and the sign of y becomes the sign of
  // the result.
  EXPECT_BITS(RawDouble_atan2(0.0, 0.0), 0.0);
  EXPECT_BITS(RawDouble_atan2(-0.0, 0.0), -0.0);
  EXPECT_BITS(RawDouble_atan2(0.0, -0.0), kPi);
  EXPECT_BITS(RawDouble_atan2(-0.0, -0.0), -kPi);
  EXPECT_BITS(RawDouble_atan2(1.0, 0.0), 1.5707963267948966 - RawDouble_atan(0.0));
  EXPECT_TRUE(std::isnan(RawDouble_atan2(NAN, 1.0)));
  EXPECT_TRUE(std::isnan(RawDouble_asin(1.5)));
  EXPECT_TRUE(std::isnan(RawDouble_acos(-1.5)));
  EXPECT_BITS(RawDouble_asin(0.0), 0.0);
  EXPECT_BITS(RawDouble_acos(0.0), 1.5707963267948966);
}

TEST(RawDoubleTrig, CloseToTheMathsLibrary) {
  std::mt19937_64 rng(28);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    // The folding by multiples of 2 pi loses about |x| * 2^-52 of absolute accuracy.
    const double x = unit(rng) * ((i & 1) ? 100.0 : 1e6);
    // For |x| = 1e6 this allows about 4e-10.
    const double tolerance = 4e-16 * (8 + std::fabs(x));
    ASSERT_NEAR(RawDouble_cos(x), std::cos(x), tolerance) << x;
    ASSERT_NEAR(RawDouble_sin(x), std::sin(x), tolerance) << x;
    const double t = unit(rng) * 1.5;
    const double c = std::cos(t);
    // The slope of tan is 1 / cos^2, so an argument error grows by that factor: at t = 1.5 the
    // bound is about 2e-12.
    ASSERT_NEAR(RawDouble_tan(t), std::tan(t), 1e-14 / (c * c)) << t;
    // Drawing the angle first spreads the arguments from near zero to very large ones.
    const double a = std::tan(unit(rng) * 1.5707963267948966);
    ASSERT_NEAR(RawDouble_atan(a), std::atan(a), 1e-15) << a;
    const double ay = unit(rng) * 10.0, ax = unit(rng) * 10.0;
    ASSERT_NEAR(RawDouble_atan2(ay, ax), std::atan2(ay, ax), 2e-15) << ay << " " << ax;
    // Near +-1, the rounding of 1 - s * s is magnified by the square root.
    const double s = unit(rng);
    // The floor of 1e-300 avoids a division by zero when s * s rounds to 1.
    const double edge = 2e-16 / std::sqrt(std::max(1.0 - s * s, 1e-300));
    ASSERT_NEAR(RawDouble_asin(s), std::asin(s), 2e-14 + edge) << s;
    ASSERT_NEAR(RawDouble_acos(s), std::acos(s), 2e-14 + edge) << s;
  }
}

// Every double, however large, folds into [0, pi] in a bounded number of steps.
TEST(RawDoubleTrig, CosFoldsEveryFiniteMagnitude) {
  std::mt19937_64 rng(29);
  // One value for each exponent field below 2047, the field of infinities and NaNs, with random
  // sign and fraction.
  for (int e = 0; e < 2047; ++e) {
    const double x = value((uint64_t(e) << 52) | (rng() & 0x800FFFFFFFFFFFFFull));
    const double c = RawDouble_cos(x);
    ASSERT_TRUE(c >= -1.0 && c <= 1.0) << std::hexfloat << x << " " << c;
  }
}

// Arbitrary patterns, NaNs with payloads and extremes included, go through every function without
// undefined behaviour (the conversions to integers are guarded) and stay within the functions' ranges.
TEST(RawDoubleAll, ArbitraryPatterns) {
  std::mt19937_64 rng(30);
  for (int i = 0; i < 100000; ++i) {
    const double x = value(rng()), y = value(rng());
    (void)RawDouble_ceil(x);
    (void)RawDouble_floor(x);
    (void)RawDouble_round(x);
    (void)RawDouble_exp2(x);
    (void)RawDouble_log2(x);
    (void)RawDouble_exp(x);
    (void)RawDouble_log(x);
    (void)RawDouble_sqrt(x);
    (void)RawDouble_cbrt(x);
    (void)RawDouble_incomplete_pow(x, y);
    (void)RawDouble_hypot(x, y);
    (void)RawDouble_ulp(x);
    (void)RawDouble_tan(x);
    (void)RawDouble_sinh(x);
    (void)RawDouble_cosh(x);
    (void)RawDouble_acos(x);
    const double c = RawDouble_cos(x), s = RawDouble_sin(x), a = RawDouble_atan(x), t = RawDouble_tanh(x);
    const double a2 = RawDouble_atan2(y, x), as = RawDouble_asin(x);
    // Comparisons with NaN are false, so the range checks would fail.
    if (std::isnan(x)) continue;
    // cos and sin of an infinity are NaN, while atan and tanh have limits there and are checked
    // for infinities too.
    if (std::isfinite(x)) {
      ASSERT_TRUE(c >= -1.0 && c <= 1.0) << x;
      ASSERT_TRUE(s >= -1.0 && s <= 1.0) << x;
    }
    ASSERT_TRUE(a >= -1.5707963267948966 && a <= 1.5707963267948966) << x;
    ASSERT_TRUE(t >= -1.0 && t <= 1.0) << x;
    if (!std::isnan(y)) {
      ASSERT_TRUE(a2 >= -kPi && a2 <= kPi) << y << " " << x;
    }
    // Outside [-1, 1] asin gives NaN.
    if (std::fabs(x) <= 1.0) {
      ASSERT_TRUE(as >= -1.5707963267948966 && as <= 1.5707963267948966) << x;
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
