// Integer-only double arithmetic. Every step below is integer arithmetic on the 64-bit pattern; the
// order of operations is part of the result and must not change.
#include "runtime/double.h"

#include <bit>

#if VNR_HAS_INTEGER_DOUBLE
namespace vnr::VNR_INSTANCE {
namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kImplicitBit = 0x0010000000000000ull;
constexpr uint64_t kInfinity = 0x7FF0000000000000ull;
constexpr uint64_t kInvalid = 0x7FF0000000000001ull;  // with the sign bit as each operation says

constexpr Double kOne = 0x3FF0000000000000ull;
constexpr Double kPi = 0x400921FB54442D18ull;
constexpr Double kE = 0x4005BF0A8B145769ull;

int32_t biased_exponent(Double x) {
  return int32_t((x >> 52) & 0x7FF);
}
uint64_t significand(Double x) {
  return (x & kFractionMask) | kImplicitBit;
}
uint64_t magnitude(Double x) {
  return x & ~kSignBit;
}
bool is_zero(Double x) {
  return magnitude(x) == 0;
}
bool is_infinite(Double x) {
  return magnitude(x) == kInfinity;
}
bool is_invalid(Double x) {
  return magnitude(x) > kInfinity;
}
bool is_finite_positive(Double x) {
  return !(x & kSignBit) && x != 0 && x < kInfinity;
}

Double make(uint64_t sign, int32_t e, uint64_t fraction) {
  return sign | (uint64_t(e) << 52) | (fraction & kFractionMask);
}

// The operand with the larger biased exponent, or the larger significand when the exponents are equal,
// comes first. Returns true when a and b were exchanged.
bool order(Double a, Double b, int32_t& e1, uint64_t& m1, int32_t& e2, uint64_t& m2) {
  const int32_t ea = biased_exponent(a), eb = biased_exponent(b);
  const uint64_t ma = significand(a), mb = significand(b);
  const bool swap = eb > ea || (eb == ea && mb > ma);
  e1 = swap ? eb : ea;
  m1 = swap ? mb : ma;
  e2 = swap ? ea : eb;
  m2 = swap ? ma : mb;
  return swap;
}

// The significand rounded to its 32 highest bits (2^31 .. 2^32).
uint64_t round_to_32_bits(Double x) {
  return (significand(x) + (uint64_t(1) << 20)) >> 21;
}

}  // namespace

Double Double_add(Double a, Double b) {
  if ((a ^ b) & kSignBit) return Double_sub(a, b ^ kSignBit);
  const uint64_t s = a & kSignBit;
  if (is_infinite(a) || is_infinite(b)) return s | kInfinity;
  if (is_invalid(a) || is_invalid(b)) return s | kInvalid;
  if (is_zero(a)) return b;
  if (is_zero(b)) return a;
  int32_t e1, e2;
  uint64_t m1, m2;
  order(a, b, e1, m1, e2, m2);
  const int32_t d = e1 - e2 < 63 ? e1 - e2 : 63;
  const uint64_t sum = m1 + (m2 >> d);  // the bits shifted out are dropped
  if (sum & (uint64_t(1) << 53)) {
    const int32_t e = e1 + 1;
    if (e > 2046) return s | kInvalid;
    return make(s, e, (sum + 1) >> 1);
  }
  return make(s, e1, sum);
}

Double Double_sub(Double a, Double b) {
  if ((a ^ b) & kSignBit) return Double_add(a, b ^ kSignBit);
  uint64_t s = a & kSignBit;
  if (is_infinite(a) || is_infinite(b)) return s | kInfinity;
  if (is_invalid(a) || is_invalid(b)) return s | kInvalid;
  if (is_zero(a)) return b ^ kSignBit;
  if (is_zero(b)) return a;
  int32_t e1, e2;
  uint64_t m1, m2;
  if (order(a, b, e1, m1, e2, m2)) s ^= kSignBit;
  // Align in a 64-bit window: the larger significand's top bit at bit 63.
  const int32_t d = e1 - e2;
  const uint64_t x = m1 << 11;
  uint64_t y = 0;
  if (d <= 11) {
    y = m2 << (11 - d);
  } else if (d <= 73) {
    y = m2 >> (d - 11);
  }
  const uint64_t diff = x - y;  // never negative: the first operand is the larger
  if (diff == 0) return 0;
  const int32_t p = 63 - std::countl_zero(diff);
  const int32_t e = e1 + p - 63;
  if (e < 0) return 0;
  const uint64_t m = p >= 52 ? diff >> (p - 52) : diff << (52 - p);
  return make(s, e, m);
}

Double Double_mul(Double a, Double b) {
  const uint64_t s = (a ^ b) & kSignBit;
  if (is_infinite(a) || is_infinite(b)) return s | kInfinity;
  if (is_invalid(a) || is_invalid(b)) return s | kInvalid;
  if (is_zero(a) || is_zero(b)) return 0;
  const uint64_t ra = round_to_32_bits(a), rb = round_to_32_bits(b);
  const int32_t esum = biased_exponent(a) + biased_exponent(b);
  uint64_t m;
  int32_t e;
  if (ra == (uint64_t(1) << 32) && rb == (uint64_t(1) << 32)) {
    m = kImplicitBit;  // the product 2^64 does not fit 64 bits
    e = esum - 1021;
  } else {
    const uint64_t p = ra * rb;
    if (p >= (uint64_t(1) << 63)) {
      m = (p + 1024) >> 11;
      e = esum - 1022;
    } else {
      m = (p + 512) >> 10;
      e = esum - 1023;
      if (m == (uint64_t(1) << 53)) {
        m = kImplicitBit;
        e += 1;
      }
    }
  }
  if (e <= 0) return 0;
  if (e > 2046) return s | kInvalid;
  return make(s, e, m);
}

Double Double_div(Double a, Double b) {
  const uint64_t s = (a ^ b) & kSignBit;
  if (is_infinite(a) || is_infinite(b)) return s | kInfinity;
  if (is_invalid(a) || is_invalid(b)) return s | kInvalid;
  if (is_zero(b)) return s | kInfinity;
  if (is_zero(a)) return 0;
  const uint64_t n = significand(a) << 11;
  const uint64_t q = n / round_to_32_bits(b);  // the divisor is at least 2^31
  const int32_t ediff = biased_exponent(a) - biased_exponent(b);
  uint64_t m;
  int32_t e;
  if (q & (uint64_t(1) << 32)) {
    m = q << 20;
    e = ediff + 1023;
  } else {
    m = q << 21;
    e = ediff + 1022;
  }
  if (e < 0) return 0;
  if (e > 2046) return s | kInvalid;
  return make(s, e, m);
}

Double Double_mul2(Double a, int32_t n) {
  // Scaling a zero, an infinity or an invalid pattern leaves it what it is.
  if (is_zero(a) || biased_exponent(a) == 2047) return a;
  const int64_t e = int64_t(biased_exponent(a)) + n;
  if (e < 1) return 0;
  if (e >= 2047) return (a & kSignBit) | kInvalid;
  return (a & ~(uint64_t(0x7FF) << 52)) | (uint64_t(e) << 52);
}

uint32_t Double_isLessThan(Double a, Double b) {
  const bool na = a & kSignBit, nb = b & kSignBit;
  if (na != nb) return na ? 1 : 0;
  // Exponent above fraction: comparing the magnitudes as integers compares (E, m) in that order.
  return na ? magnitude(a) > magnitude(b) : magnitude(a) < magnitude(b);
}

Double Double_sqrt(Double x) {
  if (Double_isLessThan(x, 0)) return (x & kSignBit) | kInfinity;
  if (x == 0) return 0;
  const int32_t e = ((biased_exponent(x) - 1023) >> 1) + 1023;
  Double y = make(x & kSignBit, e, x);
  const Double two = Int32ToDouble(2);
  Double next = y;
  for (int i = 0; i < 16; ++i) {
    next = Double_add(Double_mul2(y, -1), Double_div(x, Double_mul(two, y)));
    if (next == y) break;
    y = next;
  }
  return next;
}

Double Double_cos(Double x) {
  const Double p[4] = {Double_mul2(kPi, 40), Double_mul2(kPi, 30), Double_mul2(kPi, 20),
                       Double_mul2(kPi, 10)};
  const Double half_pi = Double_mul2(kPi, -1);
  const Double three_half_pi = Double_add(half_pi, kPi);
  const Double two_pi = Double_mul2(kPi, 1);
  // Beyond pi * 2^40 (infinities and invalid patterns included) the argument is taken as 0.
  if (Double_isLessThan(x, p[0] ^ kSignBit) || Double_isLessThan(p[0], x)) x = 0;
  for (const Double pk : p) {
    while (Double_isLessThan(x, pk ^ kSignBit)) x = Double_add(x, pk);
    while (Double_isLessThan(pk, x)) x = Double_sub(x, pk);
  }
  while (Double_isLessThan(x, 0)) x = Double_add(x, two_pi);
  while (Double_isLessThan(two_pi, x)) x = Double_sub(x, two_pi);
  bool negate = false;
  if (Double_isLessThan(three_half_pi, x)) {
    x = Double_sub(two_pi, x);
  } else if (Double_isLessThan(kPi, x)) {
    negate = true;
    x = Double_sub(x, kPi);
  } else if (Double_isLessThan(half_pi, x)) {
    negate = true;
    x = Double_sub(kPi, x);
  }
  // 1 - q/2! + q^2/4! - ... + q^6/12!
  const Double q = Double_mul(x, x);
  Double fact = kOne, pw = kOne, sum = kOne;
  for (int32_t j = 0; j <= 8; j += 4) {
    const Double f2 = Double_mul(Double_mul(fact, Int32ToDouble(j + 1)), Int32ToDouble(j + 2));
    const Double p2 = Double_mul(pw, q);
    sum = Double_sub(sum, Double_div(p2, f2));
    const Double f4 = Double_mul(Double_mul(f2, Int32ToDouble(j + 3)), Int32ToDouble(j + 4));
    const Double p4 = Double_mul(p2, q);
    sum = Double_add(sum, Double_div(p4, f4));
    fact = f4;
    pw = p4;
  }
  return negate ? sum ^ kSignBit : sum;
}

Double Double_sin(Double x) {
  return Double_cos(Double_sub(x, Double_mul2(kPi, -1)));
}

Double Double_exp(Double x) {
  if (Double_isLessThan(Int32ToDouble(710), x)) return kInvalid;
  if (Double_isLessThan(x, Int32ToDouble(-708))) return 0;
  // Integer powers of e, then the series to x^7/7! on the rest, which lies in [0, 1].
  Double r = kOne;
  while (Double_isLessThan(kOne, x)) {
    r = Double_mul(r, kE);
    x = Double_sub(x, kOne);
  }
  while (Double_isLessThan(x, 0)) {
    r = Double_div(r, kE);
    x = Double_add(x, kOne);
  }
  Double fact = kOne, pw = kOne, sum = kOne;
  for (int32_t i = 1; i <= 7; ++i) {
    fact = Double_mul(fact, Int32ToDouble(i));
    pw = Double_mul(pw, x);
    sum = Double_add(sum, Double_div(pw, fact));
  }
  return Double_mul(r, sum);
}

Double Double_log(Double x) {
  // Outside (0, infinity) the reductions below would never end.
  if (!is_finite_positive(x)) return kInvalid;
  Double y = kOne, t = x;
  while (Double_isLessThan(kE, t)) {
    y = Double_add(y, kOne);
    t = Double_div(t, kE);
  }
  while (Double_isLessThan(t, kOne)) {
    y = Double_sub(y, kOne);
    t = Double_mul(t, kE);
  }
  // Newton's steps for exp(y) = x.
  for (int i = 0; i < 8; ++i) y = Double_add(Double_sub(y, kOne), Double_div(x, Double_exp(y)));
  return y;
}

Double Double_pow(Double x, Double y) {
  if (x == 0) return 0;
  if (!is_finite_positive(x)) return kInvalid;
  return Double_exp(Double_mul(y, Double_log(x)));
}

}  // namespace vnr::VNR_INSTANCE
#endif
