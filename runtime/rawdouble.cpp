// Elementary functions from the FPU's basic operations. Polynomials are evaluated by Horner's scheme
// from the highest coefficient down, each step a rounded multiply and a rounded add; the coefficients
// are the doubles nearest to the decimals written.
#include "runtime/rawdouble.h"

#include <bit>
#include <cstdint>

namespace vnr::VNR_INSTANCE {

const double RawDouble_const_NEGATIVE_INFINITY = std::bit_cast<double>(0xFFF0000000000000ull);
const double RawDouble_const_POSITIVE_INFINITY = std::bit_cast<double>(0x7FF0000000000000ull);
const double RawDouble_const_NAN = std::bit_cast<double>(0x7FF8000000000000ull);

namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;
constexpr uint64_t kNegativeNanBits = 0xFFF8000000000000ull;

constexpr double kLog2E = 1.4426950408889634;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kTwoLog2E = 2.8853900817779268;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;

constexpr double kExp2Coefficients[] = {1.0000000000000002,     0.6931471805598729,    0.24022650696198009,
                                        0.05550410862015973,    0.00961812946262613,   0.0013333541706066724,
                                        0.00015404004101871477, 1.5243996624121435e-5, 1.3318412101751585e-6,
                                        9.433920362359275e-8,   1.0006697217452461e-8};
constexpr double kLog2Coefficients[] = {2.8853900817779268,  0.9617966939259899, 0.5770780163454408,
                                        0.41219858585711044, 0.3205985333399848, 0.2623344309522164,
                                        0.22091114554609512, 0.2136777781712274};
constexpr double kCosCoefficients[] = {1.0,
                                       -0.5,
                                       0.04166666666666666,
                                       -0.001388888888888853,
                                       2.4801587301492746e-5,
                                       -2.7557319209666754e-7,
                                       2.087675566742367e-9,
                                       -1.1470670199182995e-11,
                                       4.776872981008344e-14,
                                       -1.5119893746599977e-16};
constexpr double kAtanCoefficients[] = {
    0.9999999999999961,    -0.3333333333327423,    0.1999999999642143,     -0.14285714170762942,
    0.11111108844676319,   -0.09090879156425137,   0.07692027114124143,    -0.0666472335167253,
    0.05872109106447547,   -0.05221133894328429,   0.04625375758514148,    -0.039914685169369954,
    0.03243006170557842,   -0.023774517687559032,  0.015008370685651312,   -0.007764818061546401,
    0.0031126159637883295, -0.0008972802727697887, 0.00016434320345232596, -1.4296106976230644e-5};

uint64_t bits_of(double x) {
  return std::bit_cast<uint64_t>(x);
}
double from_bits(uint64_t b) {
  return std::bit_cast<double>(b);
}
int32_t biased_exponent(uint64_t b) {
  return int32_t((b >> 52) & 0x7FF);
}
double magnitude(double x) {
  return from_bits(bits_of(x) & ~kSignBit);
}
bool sign_bit(double x) {
  return (bits_of(x) & kSignBit) != 0;
}
bool is_infinite(double x) {
  return (bits_of(x) & ~kSignBit) == kInfinityBits;
}

template <int N>
double horner(const double (&c)[N], double x) {
  double p = c[N - 1];
  for (int i = N - 2; i >= 0; --i) p = p * x + c[i];
  return p;
}

}  // namespace

double RawDouble_ceil(double x) {
  uint64_t b = bits_of(x);
  const int32_t e = biased_exponent(b) - 1023;
  if (e < 0) {
    if (!(b & kSignBit) && b != 0) return 1.0;
    return from_bits(b & kSignBit);
  }
  if (e > 51) return x;
  const uint64_t mask = kFractionMask >> e;
  if (!(b & kSignBit)) b += mask;  // a carry runs into the exponent: 1.5 becomes 2.0
  return from_bits(b & ~mask);
}

double RawDouble_floor(double x) {
  uint64_t b = bits_of(x);
  const int32_t e = biased_exponent(b) - 1023;
  if (e < 0) {
    if ((b & kSignBit) && b != kSignBit) return -1.0;
    return from_bits(b & kSignBit);
  }
  if (e > 51) return x;
  const uint64_t mask = kFractionMask >> e;
  if (b & kSignBit) b += mask;
  return from_bits(b & ~mask);
}

double RawDouble_round(double x) {
  return x < 0.0 ? RawDouble_ceil(x - 0.5) : RawDouble_floor(x + 0.5);
}

double RawDouble_exp2(double x) {
  if (x <= -1074.0) return x <= -1075.0 ? 0.0 : from_bits(1);
  if (x >= 1024.0) return RawDouble_const_POSITIVE_INFINITY;
  // floor(x) as an integer. x lies in (-1074, 1024) here, so the conversion is defined; a NaN, which
  // has no integer, takes k = 0 and runs through to a NaN result.
  int32_t k = 0;
  if (x == x) {
    k = int32_t(x);
    if (x < double(k)) k -= 1;
  }
  const double scale =
      k >= -1022 ? from_bits(uint64_t(k + 1023) << 52) : from_bits(uint64_t(1) << (k + 1074));
  if (x == double(k)) return scale;
  const double f = x - double(k);
  return horner(kExp2Coefficients, f) * scale;
}

double RawDouble_log2(double x) {
  const uint64_t b = bits_of(x);
  const int32_t biased = biased_exponent(b);
  if (biased == 2047) return (b & kSignBit) ? from_bits(b | (uint64_t(1) << 51)) : x;
  if ((b & ~kSignBit) == 0) return RawDouble_const_NEGATIVE_INFINITY;
  if (b & kSignBit) return from_bits(kNegativeNanBits);
  int32_t k;
  uint64_t m;  // the pattern of the significand scaled into [1, 2)
  if (biased == 0) {
    // Normalise a subnormal by the true position of its highest set bit.
    const uint64_t f = b & kFractionMask;
    const int32_t top = 63 - std::countl_zero(f);
    k = top - 1074;
    m = ((f << (52 - top)) & kFractionMask) | (uint64_t(1023) << 52);
  } else {
    k = biased - 1023;
    m = (b & kFractionMask) | (uint64_t(1023) << 52);
  }
  if (m > 0x3FF6A09E667F3BCCull) {  // m >= the double nearest sqrt(2): halve it
    m = (m & kFractionMask) | (uint64_t(1022) << 52);
    k += 1;
  }
  const double md = from_bits(m);
  const double z = (md - 1.0) / (md + 1.0);
  const double w = z * z;
  return double(k) + z * horner(kLog2Coefficients, w);
}

double RawDouble_exp(double x) {
  return RawDouble_exp2(x * kLog2E);
}

double RawDouble_log(double x) {
  return RawDouble_log2(x) * kLn2;
}

double RawDouble_sqrt(double x) {
  return RawDouble_exp2(RawDouble_log2(x) * 0.5);
}

double RawDouble_cbrt(double x) {
  if (x < 0.0) return -RawDouble_exp2(RawDouble_log2(-x) / 3.0);
  return RawDouble_exp2(RawDouble_log2(x) / 3.0);
}

double RawDouble_incomplete_pow(double x, double y) {
  return RawDouble_exp2(RawDouble_log2(x) * y);
}

double RawDouble_hypot(double x, double y) {
  if (is_infinite(x)) return RawDouble_const_POSITIVE_INFINITY;
  if (is_infinite(y)) return RawDouble_const_POSITIVE_INFINITY;
  if (x == 0.0 && y == 0.0) return 0.0;
  double r, b;
  if (magnitude(x) < magnitude(y)) {
    r = x / y;
    b = magnitude(y);
  } else {
    r = y / x;
    b = magnitude(x);
  }
  return b * RawDouble_sqrt(1.0 + r * r);
}

double RawDouble_ulp(double x) {
  const uint64_t b = bits_of(x);
  const int32_t biased = biased_exponent(b);
  if (biased == 2047) return from_bits(b & ~kSignBit);
  if (biased > 52) return from_bits(uint64_t(biased - 52) << 52);
  if (biased >= 1) return from_bits(uint64_t(1) << (biased - 1));
  return from_bits(1);
}

double RawDouble_cos(double x) {
  if (biased_exponent(bits_of(x)) == 2047) return RawDouble_const_NAN;
  double a = magnitude(x);
  while (a > kPi) {
    const double q = RawDouble_ceil((a - kPi) / kTwoPi);
    a = magnitude(a - q * kTwoPi);
  }
  double s = 1.0;
  if (a > kHalfPi) {
    s = -1.0;
    a = kPi - a;
  }
  return s * horner(kCosCoefficients, a * a);
}

double RawDouble_sin(double x) {
  return RawDouble_cos(x - kHalfPi);
}

double RawDouble_tan(double x) {
  return RawDouble_sin(x) / RawDouble_cos(x);
}

double RawDouble_atan(double x) {
  const bool folded = magnitude(x) > 1.0;  // false for a NaN
  const double t = folded ? 1.0 / (-x) : x;
  const double p = t * horner(kAtanCoefficients, t * t);
  if (!folded) return p;
  return sign_bit(x) ? p - kHalfPi : p + kHalfPi;
}

double RawDouble_atan2(double y, double x) {
  const double ax = magnitude(x), ay = magnitude(y);
  double b;
  if (x == 0.0 && y == 0.0) {
    b = 0.0;
  } else if (ax == ay) {
    b = kQuarterPi;
  } else if (ax < ay) {
    b = kHalfPi - RawDouble_atan(ax / ay);
  } else {
    b = RawDouble_atan(ay / ax);
  }
  const double r = sign_bit(x) ? kPi - b : b;
  return sign_bit(y) ? -r : r;
}

double RawDouble_asin(double x) {
  const double v = 1.0 - x * x;
  const double s = RawDouble_sqrt(v) + 1.0;
  return RawDouble_atan2(x, s) + RawDouble_atan2(x, s);
}

double RawDouble_acos(double x) {
  return kHalfPi - RawDouble_asin(x);
}

double RawDouble_sinh(double x) {
  const double u = x * kLog2E;
  const double up = RawDouble_exp2(u - 1.0);
  const double down = RawDouble_exp2(-u - 1.0);
  return up - down;
}

double RawDouble_cosh(double x) {
  const double u = x * kLog2E;
  const double up = RawDouble_exp2(u - 1.0);
  const double down = RawDouble_exp2(-u - 1.0);
  return up + down;
}

double RawDouble_tanh(double x) {
  const double e = RawDouble_exp2(x * kTwoLog2E);
  // From x of about 355 up, e overflows and (e - 1) / (e + 1) would be inf / inf, a NaN; the quotient
  // is already exactly 1.0 well before that.
  if (e == RawDouble_const_POSITIVE_INFINITY) return 1.0;
  return (e - 1.0) / (e + 1.0);
}

}  // namespace vnr::VNR_INSTANCE
