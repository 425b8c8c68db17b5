// Integer-only double arithmetic. Chosen patterns check the operations' own rounding (32-bit operands
// in multiply and divide, truncating alignment in add and subtract); random samples compare them with
// an independent recomputation on the FPU and with the C maths library.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "runtime/double.h"
#include "runtime/numerics_testing.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace numerics_testing;

constexpr uint64_t kSign = 0x8000000000000000ull;
constexpr uint64_t kPosInf = 0x7FF0000000000000ull;
constexpr uint64_t kNegInf = 0xFFF0000000000000ull;
constexpr uint64_t kPosInvalid = 0x7FF0000000000001ull;
constexpr uint64_t kNegInvalid = 0xFFF0000000000001ull;
constexpr uint64_t kQuietNan = 0x7FF8000000000000ull;  // an invalid pattern other than the produced one
constexpr uint64_t kNegZero = kSign;
constexpr uint64_t kPi = 0x400921FB54442D18ull;

// ---- FPU oracles. The build does not contract a * b + c, so these error-free transforms are exact.

// p + e == a * b exactly (Dekker, Veltkamp split).
void two_product(double a, double b, double& p, double& e) {
  auto split = [](double x, double& hi, double& lo) {
    const double c = 134217729.0 * x;
    hi = c - (c - x);
    lo = x - hi;
  };
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// s + e == a + b exactly (Knuth).
void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// A significand in [1, 2) rounded half up to 32 significant bits.
double round_to_32_bits(double sig) {
  return std::floor(sig * 2147483648.0 + 0.5) / 2147483648.0;
}

struct Split {
  uint64_t sign;
  double sig;  // [1, 2)
  int exp;     // unbiased
};
Split split_of(uint64_t x) {
  return {x & kSign, value((x & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull),
          int((x >> 52) & 0x7FF) - 1023};
}
uint64_t scaled(double v, int e, uint64_t sign) {
  return sign | (bits(v) + (uint64_t(int64_t(e)) << 52));
}

// The multiply's result: both significands rounded to 32 bits, their exact product rounded to nearest
// with halves away from zero.
uint64_t expected_mul(uint64_t a, uint64_t b) {
  const Split sa = split_of(a), sb = split_of(b);
  double p, e;
  two_product(round_to_32_bits(sa.sig), round_to_32_bits(sb.sig), p, e);
  const double half_ulp = p < 2.0 ? pow2(-53) : pow2(-52);
  if (e == half_ulp) p = std::nextafter(p, 8.0);
  return scaled(p, sa.exp + sb.exp, sa.sign ^ sb.sign);
}

// The divide's result: the dividend's significand over the divisor's 32-bit significand, truncated to
// a multiple of 2^-32.
uint64_t expected_div(uint64_t a, uint64_t b) {
  const Split sa = split_of(a), sb = split_of(b);
  const double rb = round_to_32_bits(sb.sig);
  const double step = pow2(-32);
  double t = std::floor((sa.sig / rb) / step) * step;
  // t * rb <= sa.sig < (t + step) * rb, decided exactly.
  auto not_above = [&](double q) {
    double p, e;
    two_product(q, rb, p, e);
    return sa.sig - p >= e;
  };
  while (!not_above(t)) t -= step;
  while (not_above(t + step)) t += step;
  return scaled(t, sa.exp - sb.exp, sa.sign ^ sb.sign);
}

// a + b for positive a >= b: b truncated to a's spacing, the sum rounded half up when it carries.
double expected_sum(double a, double b) {
  const double ulp = pow2(std::ilogb(a) - 52);
  const double bt = std::floor(b / ulp) * ulp;
  double s, e;
  two_sum(a, bt, s, e);
  return e > 0 ? std::nextafter(s, INFINITY) : s;
}

// a - b for positive a >= b: b truncated to a 2^-11 finer grid than a's spacing, the difference
// truncated to 53 bits.
double expected_difference(double a, double b) {
  const double grid = pow2(std::ilogb(a) - 52 - 11);
  const double bt = std::floor(b / grid) * grid;
  double s, e;
  two_sum(a, -bt, s, e);
  return e < 0 ? std::nextafter(s, 0.0) : s;
}

uint64_t expected_add(uint64_t a, uint64_t b) {
  const bool same_sign = ((a ^ b) & kSign) == 0;
  const uint64_t sign = a & kSign;
  const double x = std::fabs(value(a)), y = std::fabs(value(b));
  if (same_sign) return sign | bits(expected_sum(std::max(x, y), std::min(x, y)));
  if (x == y) return 0;
  const double d = expected_difference(std::max(x, y), std::min(x, y));
  return (x > y ? sign : sign ^ kSign) | bits(d);
}

// Random finite values whose significands stress the roundings: full random fractions, halfway cases
// of the 32-bit rounding, short significands (exact products) and all-ones fractions (carries).
uint64_t random_operand(std::mt19937_64& rng, int exp_lo, int exp_hi) {
  uint64_t f = rng() & 0x000FFFFFFFFFFFFFull;
  switch (rng() % 5) {
    case 0:
      f = (f & ~0x1FFFFFull) | 0x100000ull;  // exactly half of the 32-bit rounding step
      break;
    case 1:
      f &= 0x000FFE0000000000ull;  // 12 significant bits
      break;
    case 2:
      f |= 0x000FFFFFFFF00000ull;  // rounds up into the next power of two
      break;
    case 3:
      f |= 0x1FFFFF;  // low bits all set
      break;
    default:
      break;
  }
  const int e = exp_lo + int(rng() % uint64_t(exp_hi - exp_lo + 1));
  return (rng() & 1 ? kSign : 0) | (uint64_t(e + 1023) << 52) | f;
}

struct Case2 {
  double a, b, expect;
};

TEST(DoubleArithmetic, AddKnownResults) {
  EXPECT_EQ(Double_add(bits(1.0), bits(pow2(-53))), bits(1.0));  // the shifted-out bit is dropped
  EXPECT_EQ(Double_add(bits(1.5), bits(1.5)), bits(3.0));
  EXPECT_EQ(Double_add(bits(1.25), 0), bits(1.25));
  EXPECT_EQ(Double_add(0, bits(-7.5)), bits(-7.5));
  // The carried-out sum rounds its dropped bit up: (1 + 2^-52) + 1 = 2 + 2^-51, not the even 2.
  EXPECT_EQ(Double_add(bits(1.0 + pow2(-52)), bits(1.0)), bits(2.0 + pow2(-51)));
  EXPECT_EQ(Double_add(bits(3.0), bits(-1.0)), bits(2.0));
  EXPECT_EQ(Double_add(bits(0x1.fffffffffffffp1023), bits(0x1.fffffffffffffp1023)), kPosInvalid);
  EXPECT_EQ(Double_add(bits(-0x1.fffffffffffffp1023), bits(-0x1.0p1023)), kNegInvalid);
}

TEST(DoubleArithmetic, SubKnownResults) {
  EXPECT_EQ(Double_sub(bits(2.5), bits(2.5)), 0u);
  EXPECT_EQ(Double_sub(0, 0), kNegZero);  // the zero test comes first: b with its sign inverted
  EXPECT_EQ(Double_sub(0, bits(4.0)), bits(-4.0));
  EXPECT_EQ(Double_sub(bits(1.0), bits(3.0)), bits(-2.0));
  EXPECT_EQ(Double_sub(bits(5.0), kPosInf), kPosInf);
  EXPECT_EQ(Double_sub(kPosInf, kPosInf), kPosInf);
  EXPECT_EQ(Double_sub(bits(-1.0), kNegInf), kNegInf);
  EXPECT_EQ(Double_sub(bits(5.0), bits(-3.0)), bits(8.0));
  EXPECT_EQ(Double_sub(bits(1.0), bits(1.0 - pow2(-53))), bits(pow2(-53)));
  // Beyond 73 bits of exponent difference the smaller operand vanishes.
  EXPECT_EQ(Double_sub(bits(1.0), bits(pow2(-80))), bits(1.0));
  EXPECT_EQ(Double_sub(bits(1.0), bits(pow2(-60))), bits(1.0 - pow2(-53)));  // truncated, not rounded up
}

TEST(DoubleArithmetic, MulKnownResults) {
  const Case2 cases[] = {{3.0, 5.0, 15.0},
                         {-2.0, 0.5, -1.0},
                         {1.0 + pow2(-31), 2.0 - pow2(-30), 2.0},  // rounding carry renormalised
                         {2.0 - pow2(-40), 2.0 - pow2(-40), 4.0},  // both operands round to 2^32
                         {1.0, 1.0, 1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(Double_mul(bits(c.a), bits(c.b)), bits(c.expect)) << c.a << " " << c.b;
  EXPECT_EQ(Double_mul(bits(1.1), bits(1.1)), 0x3FF35C28F5D0A3D7ull);
  EXPECT_EQ(Double_mul(bits(7.0), kNegZero), 0u);
  EXPECT_EQ(Double_mul(bits(-7.0), 0), 0u);
  EXPECT_EQ(Double_mul(kPosInf, 0), kPosInf);
  EXPECT_EQ(Double_mul(kNegInf, bits(2.0)), kNegInf);
  EXPECT_EQ(Double_mul(kPosInvalid, bits(-2.0)), kNegInvalid);
  EXPECT_EQ(Double_mul(kQuietNan, 0), kPosInvalid);
  EXPECT_EQ(Double_mul(kPosInf, kQuietNan), kPosInf);
  EXPECT_EQ(Double_mul(bits(pow2(1000)), bits(-pow2(100))), kNegInvalid);
  EXPECT_EQ(Double_mul(bits(pow2(-1000)), bits(pow2(-100))), 0u);
}

TEST(DoubleArithmetic, DivKnownResults) {
  const uint64_t third = Double_div(bits(1.0), bits(3.0));
  EXPECT_EQ(third & 0x1FFFFF, 0u);
  EXPECT_NEAR(value(third), 1.0 / 3.0, pow2(-32));
  EXPECT_EQ(Double_div(bits(6.0), bits(3.0)), bits(2.0));
  EXPECT_EQ(Double_div(bits(1.0), 0), kPosInf);
  EXPECT_EQ(Double_div(bits(-1.0), 0), kNegInf);
  EXPECT_EQ(Double_div(0, 0), kPosInf);
  EXPECT_EQ(Double_div(kNegZero, 0), kNegInf);
  EXPECT_EQ(Double_div(bits(5.0), kPosInf), kPosInf);
  EXPECT_EQ(Double_div(kPosInf, 0), kPosInf);
  EXPECT_EQ(Double_div(0, bits(3.0)), 0u);
  EXPECT_EQ(Double_div(kNegZero, bits(3.0)), 0u);
  EXPECT_EQ(Double_div(kNegInvalid, bits(3.0)), kNegInvalid);
  EXPECT_EQ(Double_div(bits(pow2(1000)), bits(pow2(-100))), kPosInvalid);
  EXPECT_EQ(Double_div(bits(pow2(-1000)), bits(pow2(100))), 0u);
}

TEST(DoubleArithmetic, Mul2AdjustsTheExponent) {
  EXPECT_EQ(Double_mul2(bits(1.0), 1), bits(2.0));
  EXPECT_EQ(Double_mul2(bits(-1.5), -3), bits(-0.1875));
  EXPECT_EQ(Double_mul2(bits(1.0), -1023), 0u);
  EXPECT_EQ(Double_mul2(bits(1.0), 1024), kPosInvalid);
  EXPECT_EQ(Double_mul2(bits(-1.0), 1024), kNegInvalid);
  EXPECT_EQ(Double_mul2(bits(1.0), INT32_MAX), kPosInvalid);
  EXPECT_EQ(Double_mul2(bits(1.0), INT32_MIN), 0u);
  // Zeros, infinities and invalid patterns are left as they are.
  for (uint64_t x : {uint64_t(0), kNegZero, kPosInf, kNegInf, kPosInvalid, kQuietNan}) {
    EXPECT_EQ(Double_mul2(x, 5), x);
    EXPECT_EQ(Double_mul2(x, -5), x);
  }
}

TEST(DoubleArithmetic, IsLessThanIsATotalOrderOnPatterns) {
  EXPECT_EQ(Double_isLessThan(kNegZero, 0), 1u);
  EXPECT_EQ(Double_isLessThan(0, kNegZero), 0u);
  EXPECT_EQ(Double_isLessThan(kPosInf, kPosInvalid), 1u);
  EXPECT_EQ(Double_isLessThan(kNegInvalid, kNegInf), 1u);
  // Agrees with the FPU on ordinary values, and is irreflexive on every pattern.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t a = random_operand(rng, -1022, 1023),
                   b = (i & 1) ? random_operand(rng, -1022, 1023) : a ^ (rng() & 3);
    ASSERT_EQ(Double_isLessThan(a, b), value(a) < value(b) ? 1u : 0u) << a << " " << b;
    const uint64_t any = rng();
    ASSERT_EQ(Double_isLessThan(any, any), 0u);
  }
}

// Each operation against the FPU recomputation of its own rounding rules, over a sample that mixes
// halfway cases, carries, short significands and exponents across the normal range.
TEST(DoubleArithmetic, MulMatchesRecomputationOnTheFpu) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 300000; ++i) {
    const uint64_t a = random_operand(rng, -500, 500), b = random_operand(rng, -500, 500);
    ASSERT_EQ(Double_mul(a, b), expected_mul(a, b)) << std::hexfloat << value(a) << " * " << value(b);
  }
}

TEST(DoubleArithmetic, DivMatchesRecomputationOnTheFpu) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 300000; ++i) {
    const uint64_t a = random_operand(rng, -500, 500), b = random_operand(rng, -500, 500);
    ASSERT_EQ(Double_div(a, b), expected_div(a, b)) << std::hexfloat << value(a) << " / " << value(b);
  }
}

TEST(DoubleArithmetic, AddAndSubMatchRecomputationOnTheFpu) {
  std::mt19937_64 rng(14);
  for (int i = 0; i < 300000; ++i) {
    const uint64_t a = random_operand(rng, -300, 300);
    const int ea = int((a >> 52) & 0x7FF) - 1023;
    // Exponent differences from 0 past the 73-bit window.
    const int eb = ea - int(rng() % 90) + (i % 3 == 0 ? 45 : 0);
    const uint64_t b = (random_operand(rng, 0, 0) & ~(uint64_t(0x7FF) << 52)) | (uint64_t(eb + 1023) << 52);
    ASSERT_EQ(Double_add(a, b), expected_add(a, b)) << std::hexfloat << value(a) << " + " << value(b);
    ASSERT_EQ(Double_sub(a, b), expected_add(a, b ^ kSign)) << std::hexfloat << value(a) << " - " << value(b);
  }
}

// Sums, differences and products of integers that binary64 holds exactly are exact here too, so they
// equal the FPU's results bit for bit; so do quotients that are small integers.
TEST(DoubleArithmetic, ExactOnIntegers) {
  std::mt19937_64 rng(15);
  for (int i = 0; i < 200000; ++i) {
    const int64_t x = int64_t(rng() >> 12) - (int64_t(1) << 51);
    const int64_t y = int64_t(rng() >> (12 + rng() % 40)) * ((rng() & 1) ? 1 : -1);
    const double dx = double(x), dy = double(y);
    if (y != 0 || x != 0) {
      ASSERT_EQ(Double_add(bits(dx), bits(dy)), bits(dx + dy)) << x << " + " << y;
    }
    if (x != y) {
      ASSERT_EQ(Double_sub(bits(dx), bits(dy)), bits(dx - dy)) << x << " - " << y;
    }
    const int32_t p = int32_t(rng() % 65536) - 32768, q = int32_t(rng() % 65535) + 1;
    if (p != 0) {
      ASSERT_EQ(Double_mul(bits(double(p)), bits(double(q))), bits(double(p) * double(q))) << p << " * " << q;
      ASSERT_EQ(Double_div(bits(double(p) * double(q)), bits(double(q))), bits(double(p))) << p << " / " << q;
    }
  }
}

// Special operands, by class, against the rules: an infinity wins over everything, then an invalid
// pattern; zeros are +0 in products and quotients.
TEST(DoubleArithmetic, SpecialOperandClasses) {
  const uint64_t finite[] = {bits(1.0), bits(-3.5), bits(pow2(1000)), bits(-pow2(-1000)),
                             0x0000000000000001ull};
  for (uint64_t f : finite) {
    const uint64_t sf = f & kSign;
    for (uint64_t inf : {kPosInf, kNegInf}) {
      const uint64_t si = inf & kSign;
      EXPECT_EQ(Double_mul(f, inf), (sf ^ si) | kPosInf);
      EXPECT_EQ(Double_mul(inf, f), (sf ^ si) | kPosInf);
      EXPECT_EQ(Double_div(f, inf), (sf ^ si) | kPosInf);
      EXPECT_EQ(Double_div(inf, f), (sf ^ si) | kPosInf);
      // add and sub: the infinity takes the sign that the operation ends up with
      EXPECT_EQ(Double_add(f, inf) & ~kSign, kPosInf);
      EXPECT_EQ(Double_sub(inf, f) & ~kSign, kPosInf);
    }
    for (uint64_t inv : {kPosInvalid, kNegInvalid, kQuietNan}) {
      const uint64_t si = inv & kSign;
      EXPECT_EQ(Double_mul(f, inv), (sf ^ si) | kPosInvalid);
      EXPECT_EQ(Double_div(inv, f), (sf ^ si) | kPosInvalid);
      EXPECT_EQ(Double_add(f, inv) & ~kSign, kPosInvalid);
    }
    EXPECT_EQ(Double_mul(f, 0), 0u);
    EXPECT_EQ(Double_div(0, f), 0u);
    EXPECT_EQ(Double_div(f, kNegZero), (sf ^ kSign) | kPosInf);
    EXPECT_EQ(Double_add(f, 0), f);
    EXPECT_EQ(Double_add(f, kNegZero), f);
    EXPECT_EQ(Double_sub(f, 0), f);
    EXPECT_EQ(Double_sub(f, f), 0u);
  }
  EXPECT_EQ(Double_add(kPosInf, kNegInf), kPosInf);  // sub(+inf, +inf): the common sign
  EXPECT_EQ(Double_add(kPosInvalid, kPosInf), kPosInf);
}

// A pattern with biased exponent 0 reads as (1 + f / 2^52) * 2^-1023, not as a subnormal.
TEST(DoubleArithmetic, ExponentZeroReadsAsNormal) {
  const uint64_t x = 0x0008000000000000ull;  // 1.5 * 2^-1023 here
  EXPECT_EQ(Double_mul(x, bits(pow2(100))), bits(1.5 * pow2(-923)));
  EXPECT_EQ(Double_add(x, x), 0x0018000000000000ull);  // 3 * 2^-1023
  EXPECT_EQ(Double_sub(0x0018000000000000ull, x), x);
  EXPECT_EQ(Double_div(x, bits(pow2(1))), 0u);  // below exponent 0
}

TEST(DoubleFunctions, SqrtKnownResults) {
  EXPECT_EQ(Double_sqrt(bits(4.0)), bits(2.0));
  EXPECT_EQ(Double_sqrt(bits(2.0)), bits(1.4142135622290084));
  EXPECT_EQ(Double_sqrt(bits(-1.0)), kNegInf);
  EXPECT_EQ(Double_sqrt(kNegZero), kNegInf);
  EXPECT_EQ(Double_sqrt(kNegInvalid), kNegInf);
  EXPECT_EQ(Double_sqrt(0), 0u);
  EXPECT_EQ(Double_sqrt(kPosInf), kPosInf);
}

TEST(DoubleFunctions, ExpKnownResults) {
  EXPECT_EQ(Double_exp(0), bits(1.0));
  EXPECT_EQ(Double_exp(bits(1.0)), bits(2.718253968283534));
  EXPECT_EQ(Double_exp(Int32ToDouble(711)), kPosInvalid);
  EXPECT_EQ(Double_exp(kPosInf), kPosInvalid);
  EXPECT_EQ(Double_exp(Int32ToDouble(-709)), 0u);
  EXPECT_EQ(Double_exp(kNegInf), 0u);
  // exp(2.5): twice e, then the series at 0.5.
  const uint64_t e = 0x4005BF0A8B145769ull;
  uint64_t sum = bits(1.0), fact = bits(1.0), pw = bits(1.0);
  for (int32_t i = 1; i <= 7; ++i) {
    fact = Double_mul(fact, Int32ToDouble(i));
    pw = Double_mul(pw, bits(0.5));
    sum = Double_add(sum, Double_div(pw, fact));
  }
  EXPECT_EQ(Double_exp(bits(2.5)), Double_mul(Double_mul(Double_mul(bits(1.0), e), e), sum));
}

TEST(DoubleFunctions, LogAndPowKnownResults) {
  EXPECT_EQ(Double_log(bits(1.0)), bits(1.1641532182693481e-10));
  for (double y : {0.0, 1.0, -2.5, 1e300}) EXPECT_EQ(Double_pow(0, bits(y)), 0u);
}

// Outside (0, infinity) the reduction loops would never end; these give the invalid pattern.
TEST(DoubleFunctions, LogAndPowOutsideTheirDomainGiveInvalid) {
  const uint64_t outside[] = {0,       kNegZero,    bits(-1.0),  bits(-1e-300), kPosInf,
                              kNegInf, kPosInvalid, kNegInvalid, kQuietNan};
  for (uint64_t x : outside) {
    EXPECT_EQ(Double_log(x), kPosInvalid) << std::hex << x;
    if (x != 0) {
      EXPECT_EQ(Double_pow(x, bits(2.0)), kPosInvalid) << std::hex << x;
    }
  }
}

TEST(DoubleFunctions, CosKnownResults) {
  EXPECT_EQ(Double_cos(0), bits(1.0));
  EXPECT_EQ(Double_cos(bits(1e13)), bits(1.0));  // beyond pi * 2^40: taken as 0
  EXPECT_EQ(Double_cos(kPosInf), bits(1.0));
  EXPECT_EQ(Double_cos(kNegInvalid), bits(1.0));
  EXPECT_EQ(Double_sin(Double_mul2(kPi, -1)), Double_cos(0));
  // Just above pi * 2^10: one subtraction of pi * 2^10 at the last level, then the 2 pi fold.
  const uint64_t x = bits(std::nextafter(value(kPi) * 1024.0, INFINITY) + 1.0);
  EXPECT_EQ(Double_cos(x), Double_cos(Double_sub(x, Double_mul2(kPi, 10))));
}

// The reduction by pi * 2^40, 2^30, 2^20, 2^10 and 2 pi works on large arguments too; its error grows
// with |x| through the rounding of pi.
TEST(DoubleFunctions, CosReducesLargeArguments) {
  std::mt19937_64 rng(18);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (double scale : {1e3, 1e6, 1e9, 1e12, 3.4e12}) {
    for (int i = 0; i < 300; ++i) {
      const double x = unit(rng) * scale;
      ASSERT_NEAR(value(Double_cos(bits(x))), std::cos(x), 2e-8 + std::fabs(x) * 1e-13) << x;
    }
  }
}

// Closeness to the C maths library. Multiply and divide keep about 32 bits, so sqrt, cos and sin come
// within a few 1e-9; exp stops its series at x^7/7!, which limits exp, log (Newton on that exp) and pow
// to about 1e-5 relative.
TEST(DoubleFunctions, CloseToTheMathsLibrary) {
  std::mt19937_64 rng(16);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 5000; ++i) {
    const double x = std::exp2(unit(rng) * 400.0 - 200.0);
    ASSERT_NEAR(value(Double_sqrt(bits(x))), std::sqrt(x), std::sqrt(x) * 1e-9) << x;
    ASSERT_NEAR(value(Double_log(bits(x))), std::log(x), 2e-5) << x;
    const double a = unit(rng) * 1400.0 - 700.0;
    ASSERT_NEAR(value(Double_exp(bits(a))), std::exp(a), std::exp(a) * (2e-5 + std::fabs(a) * 2e-10)) << a;
    const double c = unit(rng) * 2000.0 - 1000.0;
    ASSERT_NEAR(value(Double_cos(bits(c))), std::cos(c), 2e-8) << c;
    ASSERT_NEAR(value(Double_sin(bits(c))), std::sin(c), 2e-8) << c;
    const double b = unit(rng) * 10.0, y = unit(rng) * 8.0 - 4.0;
    if (b > 0) {
      const double expect = std::pow(b, y);
      ASSERT_NEAR(value(Double_pow(bits(b), bits(y))), expect, expect * 2e-5 * (1.0 + std::fabs(y)))
          << b << "^" << y;
    }
  }
}

// Arbitrary patterns (invalid ones, exponent 0, extremes) run through every operation to an end,
// without undefined behaviour, and the functions keep their documented results for them.
TEST(DoubleFunctions, ArbitraryPatternsEnd) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 3000; ++i) {
    uint64_t a = rng(), b = rng();
    if (i % 3 == 0) a = (a & 0x800FFFFFFFFFFFFFull) | (rng() % 2 ? 0x7FF0000000000000ull : 0);
    if (i % 5 == 0) b = (b & 0x800FFFFFFFFFFFFFull) | (uint64_t(1013 + rng() % 20) << 52);
    (void)Double_add(a, b);
    (void)Double_sub(a, b);
    (void)Double_mul(a, b);
    (void)Double_div(a, b);
    (void)Double_mul2(a, int32_t(b));
    (void)Double_cos(a);
    (void)Double_sin(a);
    (void)Double_exp(a);
    const uint64_t root = Double_sqrt(a);
    if (a & kSign) {
      ASSERT_EQ(root, kNegInf);
    }
    const uint64_t lg = Double_log(a), pw = Double_pow(a, b);
    if ((a & kSign) || (a & ~kSign) >= kPosInf) {
      ASSERT_EQ(lg, kPosInvalid);
      ASSERT_EQ(pw, kPosInvalid);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
