// Conversions between integers, F32 and Double patterns, and the integer square root.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "runtime/numconv.h"
#include "runtime/numerics_testing.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace numerics_testing;

// Compares converted numbers as bit patterns rather than as values, so a zero of the wrong sign
// fails too. Hand-worked cases fix the edges, then seeded random sweeps compare with the
// processor's own arithmetic, kept to ranges where that is exact or defined in C++. Integers too
// wide for a double lose their low bits by truncation; doubles turn into integers by truncation
// toward zero, then wrap modulo the width of the result. The square root is checked against an
// integer-corrected reference.
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo53 = 9007199254740992.0;

TEST(NumberConversion, Int32ToDouble_KnownPatterns) {
  EXPECT_EQ(Int32ToDouble(0), 0u);
  EXPECT_EQ(Int32ToDouble(-1), 0xBFF0000000000000ull);
  // The magnitude 2^31 has no positive int32 counterpart. Its exponent field is 1023 + 31 = 0x41E,
  // and the sign bit makes that 0xC1E.
  EXPECT_EQ(Int32ToDouble(INT32_MIN), 0xC1E0000000000000ull);
  EXPECT_EQ(Int32ToDouble(INT32_MAX), 0x41DFFFFFFFC00000ull);
  EXPECT_EQ(Uint32ToDouble(0xFFFFFFFFu), 0x41EFFFFFFFE00000ull);
  EXPECT_EQ(Uint32ToDouble(0), 0u);
}

// Every 32-bit integer is exact in binary64, so the FPU's conversion is an oracle.
TEST(NumberConversion, Int32ToDouble_MatchesHardwareConversion) {
  std::mt19937 rng(1);
  for (int i = 0; i < 200000; ++i) {
    // The random shift spreads the values over all bit widths; unshifted draws would nearly all be
    // large.
    const uint32_t u = rng() >> (rng() % 32);
    const int32_t n = int32_t(u);
    ASSERT_EQ(Int32ToDouble(n), bits(double(n))) << n;
    ASSERT_EQ(Uint32ToDouble(u), bits(double(u))) << u;
  }
}

TEST(NumberConversion, Int64ToDouble_TruncatesTo53Bits) {
  EXPECT_EQ(Uint64ToDouble((1ull << 53) + 1), bits(kTwo53));
  EXPECT_EQ(Uint64ToDouble((1ull << 53) + 3), bits(kTwo53 + 2));  // rounding would give 2^53 + 4
  // The 53 highest bits are kept, all of them ones. Rounding to nearest would carry up to 2^64.
  EXPECT_EQ(Uint64ToDouble(UINT64_MAX), 0x43EFFFFFFFFFFFFFull);
  EXPECT_EQ(Int64ToDouble(INT64_MIN), 0xC3E0000000000000ull);
  EXPECT_EQ(Int64ToDouble(-int64_t((1ull << 53) + 1)), bits(-kTwo53));
  EXPECT_EQ(Int64ToDouble(0), 0u);
  EXPECT_EQ(Uint64ToDouble(0), 0u);
}

// Truncation toward zero of a 64-bit integer: clear its bits below the 53 highest, then convert
// (the result is then exact in binary64).
TEST(NumberConversion, Int64ToDouble_MatchesHardwareAfterClearingLowBits) {
  std::mt19937_64 rng(2);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t u = rng() >> (rng() % 64);
    uint64_t t = u;
    // Only values wider than 53 bits have something to clear, and the test keeps the shift count
    // from going negative. A 54-bit value loses one bit, a 64-bit value eleven.
    if (u >> 53) {
      t &= ~((uint64_t(1) << (std::bit_width(u) - 53)) - 1);
    }
    ASSERT_EQ(Uint64ToDouble(u), bits(double(t))) << u;
    const int64_t n = int64_t(u);
    // Negating as unsigned gives the right magnitude for INT64_MIN too, where signed negation
    // would overflow.
    const uint64_t mag = n < 0 ? 0 - u : u;
    uint64_t tm = mag;
    if (mag >> 53) {
      tm &= ~((uint64_t(1) << (std::bit_width(mag) - 53)) - 1);
    }
    const double expect = n < 0 ? -double(tm) : double(tm);
    ASSERT_EQ(Int64ToDouble(n), bits(expect)) << n;
  }
}

TEST(NumberConversion, DoubleToInt32_KnownValues) {
  // Out-of-range cases wrap: 1e10 less twice 2^32 is 1410065408. For -(2^31 + 1) the magnitude
  // 0x80000001 is negated to 0x7FFFFFFF, which is INT32_MAX, and 2^53 - 1 has 32 low ones, hence
  // -1.
  const struct {
    double x;
    int32_t expect;
  } cases[] = {{1.5, 1},
               {-1.5, -1},
               {-0.5, 0},
               {2.5, 2},
               {kTwo31, INT32_MIN},
               {-(kTwo31 + 1), INT32_MAX},
               {4294967296.0 + 5, 5},
               {1e10, 1410065408},
               {kTwo53, 0},
               {INFINITY, 0},
               {-INFINITY, 0},
               {NAN, 0},
               {0.0, 0},
               {-0.0, 0},
               {kTwo53 - 1, -1}};
  for (const auto& c : cases) EXPECT_EQ(DoubleToInt32(bits(c.x)), c.expect) << c.x;
  // The unsigned conversion drops the sign and returns the truncated magnitude.
  EXPECT_EQ(DoubleToUint32(bits(-3.7)), 3u);
  EXPECT_EQ(DoubleToUint32(bits(4294967295.0)), 4294967295u);
  EXPECT_EQ(DoubleToUint32(0x7FF0000000000001ull), 0u);  // invalid pattern
}

// Within the range of int32, truncation toward zero is the FPU's conversion; beyond it the result is
// the truncated magnitude modulo 2^32, recomputed here with the FPU and fmod.
TEST(NumberConversion, DoubleToInt32_MatchesTruncationModulo2To32) {
  std::mt19937_64 rng(3);
  // Drawing the exponent evenly gives small and large magnitudes equal weight, and the upper bound
  // keeps the cast to uint64_t below in range.
  std::uniform_real_distribution<double> exponent(-4.0, 53.0);
  for (int i = 0; i < 200000; ++i) {
    const double mag = std::exp2(exponent(rng));
    const double x = (rng() & 1) ? -mag : mag;
    const double t = std::trunc(std::fabs(x));  // below 2^53
    const uint32_t low = uint32_t(uint64_t(t) & 0xFFFFFFFFu);
    const uint32_t expect = x < 0 ? 0u - low : low;
    ASSERT_EQ(DoubleToInt32(bits(x)), int32_t(expect)) << x;
    ASSERT_EQ(DoubleToUint32(bits(x)), low) << x;
    // The plain C++ cast is undefined outside int32, so it is consulted only here.
    if (std::fabs(x) < kTwo31) {
      ASSERT_EQ(DoubleToInt32(bits(x)), int32_t(x)) << x;
    }
  }
}

TEST(NumberConversion, DoubleToInt64_KnownValues) {
  EXPECT_EQ(DoubleToInt64(bits(9223372036854775808.0)), INT64_MIN);
  // 1e20 less five times 2^64 leaves 7766279631452241920.
  EXPECT_EQ(DoubleToInt64(bits(1e20)), 7766279631452241920ll);
  EXPECT_EQ(DoubleToInt64(bits(-1.5)), -1);
  EXPECT_EQ(DoubleToUint64(bits(-1.5)), 1u);
  EXPECT_EQ(DoubleToUint64(bits(std::ldexp(1.0, 116))), 0u);
  EXPECT_EQ(DoubleToUint64(bits(std::ldexp(1.0, 115))), 0u);  // 2^115 modulo 2^64
  EXPECT_EQ(DoubleToUint64(bits(std::ldexp(1.5, 64))), 1ull << 63);
  EXPECT_EQ(DoubleToUint64(bits(INFINITY)), 0u);
  EXPECT_EQ(DoubleToInt64(bits(-INFINITY)), 0);
  EXPECT_EQ(DoubleToInt64(bits(NAN)), 0);
}

TEST(NumberConversion, DoubleToInt64_MatchesHardwareWithinRange) {
  std::mt19937_64 rng(4);
  // Stopping at 62.9 keeps every value below 2^63, where the cast to int64_t is defined.
  std::uniform_real_distribution<double> exponent(-4.0, 62.9);
  for (int i = 0; i < 200000; ++i) {
    const double mag = std::exp2(exponent(rng));
    const double x = (rng() & 1) ? -mag : mag;
    ASSERT_EQ(DoubleToInt64(bits(x)), int64_t(x)) << x;
    ASSERT_EQ(DoubleToUint64(bits(x)), uint64_t(std::fabs(x))) << x;
  }
}

TEST(NumberConversion, F32_KnownValues) {
  EXPECT_EQ(F32ToDouble(32768), bits(1.0));
  EXPECT_EQ(F32ToDouble(1), bits(std::ldexp(1.0, -15)));
  EXPECT_EQ(F32ToDouble(INT32_MIN), bits(-65536.0));
  EXPECT_EQ(F32ToDouble(0), 0u);
  EXPECT_EQ(DoubleToF32(bits(1.5)), 49152);
  // An F32 counts in steps of 1/32768: 3.7 * 32768 is 121241.6, truncated to 121241.
  EXPECT_EQ(DoubleToF32(bits(3.7)), 121241);
  EXPECT_EQ(DoubleToF32(bits(-0.5)), -16384);
  EXPECT_EQ(DoubleToF32(bits(65536.0)), INT32_MIN);
  // The product 2^46 - 2^15 wraps modulo 2^32 to -32768.
  EXPECT_EQ(DoubleToF32(bits(2147483647.0)), -32768);
  EXPECT_EQ(DoubleToF32(bits(std::ldexp(1.0, 38))), 0);  // x * 2^15 reaches 2^53
  EXPECT_EQ(DoubleToF32(bits(INFINITY)), 0);
  EXPECT_EQ(DoubleToF32(bits(NAN)), 0);
  EXPECT_EQ(DoubleToF32(0), 0);
}

TEST(NumberConversion, F32_RoundTripsEveryValueAndMatchesHardware) {
  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) {
    const int32_t n = int32_t(rng() >> (rng() % 32));
    const Double d = F32ToDouble(n);
    ASSERT_EQ(d, bits(n / 32768.0)) << n;
    ASSERT_EQ(DoubleToF32(d), n) << n;
  }
  // Within 65535 the scaled value is at most 2147450880, still inside int32.
  std::uniform_real_distribution<double> real(-65535.0, 65535.0);
  for (int i = 0; i < 100000; ++i) {
    const double x = real(rng);
    ASSERT_EQ(DoubleToF32(bits(x)), int32_t(x * 32768.0)) << x;
  }
}

// The floating-point root may be off by one, so the loops settle it in integers. The 64-bit type
// keeps (r + 1) squared from overflowing near INT32_MAX. The argument must not be negative.
int32_t floor_sqrt(int64_t n) {
  int64_t r = int64_t(std::sqrt(double(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return int32_t(r);
}

TEST(IntegerSquareRoot, KnownValues) {
  const int32_t cases[][2] = {{0, 0},
                              {1, 1},
                              {2, 1},
                              {3, 1},
                              {4, 2},
                              {8, 2},
                              {24, 4},
                              {25, 5},
                              {65535, 255},
                              {65536, 256},
                              {INT32_MAX, 46340},
                              {46340 * 46340, 46340}};
  for (const auto& c : cases) EXPECT_EQ(isqrt(c[0]), c[1]) << c[0];
}

TEST(IntegerSquareRoot, NegativeGivesZero) {
  for (int32_t n : {-1, -2, -4, -100, -65536, INT32_MIN}) EXPECT_EQ(isqrt(n), 0) << n;
}

TEST(IntegerSquareRoot, ExactOnSquaresTheirNeighboursAndSmallValues) {
  // 46340 is the largest root in int32, as 46341 squared is 2147488281. Each square is where the
  // result steps up, so an error of one shows there.
  for (int64_t k = 1; k <= 46340; ++k) {
    const int32_t sq = int32_t(k * k);
    ASSERT_EQ(isqrt(sq), k);
    ASSERT_EQ(isqrt(sq - 1), k - 1);
    ASSERT_EQ(isqrt(sq + 1), k == 1 ? 1 : k);
  }
  for (int32_t n = 0; n < (1 << 20); ++n) ASSERT_EQ(isqrt(n), floor_sqrt(n)) << n;
  std::mt19937 rng(6);
  for (int i = 0; i < 200000; ++i) {
    const int32_t n = int32_t(rng() >> 1);
    ASSERT_EQ(isqrt(n), floor_sqrt(n)) << n;
  }
  // The last stretch, above the largest square, holds 88048 values that all share one root.
  for (int32_t n = INT32_MAX; n >= 46340 * 46340; --n) ASSERT_EQ(isqrt(n), 46340) << n;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
