// Fixed-point elementary functions: table interpolation, quarter-period folding, Newton corrections.
#include "motion/milsm/mi_lsm.h"

#if VNR_HAS_MILSM

#include "motion/real_convert.h"
#include "motion/wrap32.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace mi_lsm_tables;
using wrap32::mul;

// This is 2^-15, exact in binary, so scaling an int32 by it into a double loses nothing.
constexpr double kQ15 = 3.0517578125e-5;

// The double routine's result times 32768, rounded half away from zero and saturated; NaN gives 0.
int32_t saturate(double v) {
  return real_convert::round_to_int32(v * 32768.0);
}

// Linear interpolation between entries a >> s and (a >> s) + 1.
int32_t interpolate(const int32_t* X, int32_t a, int s) {
  // Needs a >= 0 and an entry after X[i], which is read even when f is 0. With a = 200 and s = 7,
  // i is 1 and f is 72, so the result is (72·X[2] + 56·X[1]) >> 7. The weights add up to 1 << s.
  const int32_t i = a >> s;
  const int32_t f = a - (i << s);
  return wrap32::add(mul(X[i + 1], f), mul(X[i], (int32_t(1) << s) - f)) >> s;
}

// Both 0 and 1 give 1, and 32768 gives 16. The bound of 32 keeps the shift count below the word
// width.
uint32_t bit_length(uint32_t a) {
  uint32_t b = 1;
  while (b < 32 && (a >> b) != 0) ++b;
  return b;
}

// With e read as Q15, this is 1 + e/2 + 3e²/8, the start of the series of 1/√(1 − e). An error of
// 0 gives exactly 32768, which leaves the estimate as it is.
int32_t correction_f(int32_t e) {
  return wrap32::add(mul(wrap32::add(mul(3, e), 131072) >> 3, e) >> 15, 32768);
}

// A Horner chain with the same lower terms as correction_f, carried on to the fifth power of e. It
// serves the second and last correction in mi_lsm_invsqrt.
int32_t correction_p(int32_t e) {
  const int32_t p1 = wrap32::add(mul(63, e), 1146880) >> 7;
  const int32_t p2 = wrap32::add(mul(e, p1) >> 11, 163840) >> 4;
  const int32_t p3 = wrap32::add(mul(e, p2) >> 12, 98304) >> 3;
  const int32_t p4 = wrap32::add(mul(e, p3) >> 14, 32768) >> 1;
  return wrap32::add(mul(e, p4) >> 15, 32768);
}

// INT32_MIN lies outside the domain of the odd functions; it is read as INT32_MIN + 1 so that no
// negation overflows.
int32_t in_domain(int32_t a) {
  return a == INT32_MIN ? INT32_MIN + 1 : a;
}

// The subtraction is done unsigned and then read as signed, so a product slightly above 1.0 gives
// a small negative error: 32769 yields −1.
int32_t error_of(uint32_t square_times_a) {
  return int32_t(32768u - square_times_a);
}

}  // namespace

int32_t mi_lsm_sin(int32_t a) {
  // Only the low 22 bits of the angle take part.
  int32_t v = wrap32::shl(a, 10);
  while (v < 0) v += 210828714;
  while (v > 210828713) v -= 210828714;
  bool negate = false;
  // v is now the angle in 2^-25 radians within one period. The second half period is reflected
  // with a sign change, then the second quarter is reflected onto the first, leaving v between 0
  // and π/2.
  if (v > 105414357) {
    v = 210828714 - v;
    negate = true;
  }
  if (v > 52707179) v = 105414357 - v;
  // Table steps are 1/256 radian, or 2^17 units of v. Index j is a quarter period further on,
  // where the sine table holds the cosine of v, and f is the rest of the step in Q15 radians. For
  // a = 16384 (0.5 rad), i is 128 and f is 0.
  const int32_t i = v >> 17, j = (v + 52707179) >> 17, f = (v >> 10) & 127;
  // First-order expansion sin + cos·f in Q20, rounded to Q15 by the added 16. The sum can round
  // past 1.0 near the peak, hence the clamp that follows.
  int32_t r = (kSin[i] + ((kSin[j] * f) >> 15) + 16) >> 5;
  if (r > 32768) r = 32768;
  return negate ? -r : r;
}

int32_t mi_lsm_sincos(int32_t* s, int32_t* c, int32_t a) {
  // The cosine is the sine a quarter period later; 51472 is π/2 in Q15.
  const int32_t sv = mi_lsm_sin(a), cv = mi_lsm_sin(wrap32::add(a, 51472));
  if (s != nullptr) *s = sv;
  if (c != nullptr) *c = cv;
  return cv;
}

int32_t mi_lsm_tan(int32_t a) {
  a = in_domain(a);
  int32_t sign = 1;
  if (a < 0) {
    a = -a;
    sign = -sign;
  }
  while (a > 51471) a -= 102944;
  // Subtracting whole periods of π (102944) has left a in [−51472, 51471], and tan is odd, so a
  // negative remainder flips the sign once more. For example 60000 becomes −42944 and the result
  // is −tan(42944).
  if (a < 0) {
    a = -a;
    sign = -sign;
  }
  // 44917 >> 7 is 350, whose upper neighbour 351 is the last entry of kTan. Steeper angles go to
  // the double routine.
  const int32_t r = a > 44917 ? saturate(RawDouble_tan(double(a) * kQ15)) : interpolate(kTan, a, 7);
  // The one remainder whose tangent saturates (51472) keeps a representable negation.
  return sign < 0 ? (r == INT32_MIN ? INT32_MAX : -r) : r;
}

int32_t mi_lsm_tanh(int32_t a) {
  a = in_domain(a);
  int32_t sign = 1;
  if (a < 0) {
    a = -a;
    sign = -1;
  }
  // The table covers magnitudes below 4.0 (131072) in steps of 512; index 255 still has entry 256
  // above it.
  const int32_t r = (a >> 9) > 255 ? saturate(RawDouble_tanh(double(a) * kQ15)) : interpolate(kTanh, a, 9);
  return sign < 0 ? -r : r;
}

int32_t mi_lsm_asin(int32_t a) {
  a = in_domain(a);
  int32_t sign = 1;
  if (a < 0) {
    a = -a;
    sign = -1;
  }
  int32_t r;
  // The arcsine steepens towards 1.0, so the table steps shrink from 128 to 8 to 1. Arguments
  // above 32768 give 51472, which is π/2.
  if (a < 32000)
    r = interpolate(kAsin, a, 7);
  else if (a < 32750)
    r = interpolate(kAsinU, a - 32000, 3);
  else
    r = a - 32750 <= 18 ? kAsinN[a - 32750] : 51472;
  return sign < 0 ? -r : r;
}

int32_t mi_lsm_atan2(int32_t y, int32_t x) {
  y = in_domain(y);
  x = in_domain(x);
  // The left half plane is mirrored to the right one and the angle taken from ±π. The second call
  // has x > 0, so the recursion is one level deep.
  if (x < 0) {
    const int32_t r = mi_lsm_atan2(y, -x);
    return y < 0 ? -102944 - r : 102944 - r;
  }
  int32_t m = y < 0 ? -y : y;
  // Halving both keeps their ratio apart from the dropped bits and makes the 32-bit product for q
  // fit.
  while (x > 32767 || m > 32767) {
    x >>= 1;
    m >>= 1;
  }
  // Testing m first makes the zero vector give 0. Testing x next keeps zero out of the later
  // division.
  if (m == 0) return 0;
  if (x == 0) return y < 0 ? -51472 : 51472;
  // Starting angle π/4 − (π/4)·(x − m)/(x + m), which is exact on the axes and the diagonal: x = m
  // gives q = 0 and theta = 25736.
  const int32_t q = ((x - m) * 32768) / (x + m);
  const int32_t d = (25736 * q) >> 15;
  int32_t theta = 25736 - d;
  // The cosine of theta, since 77208 is 25736 + 51472. Later steps recompute it from the updated
  // theta.
  int64_t c = mi_lsm_sin(77208 - d);
  for (int step = 0; step < 3; ++step) {
    if (step > 0) c = mi_lsm_sin(wrap32::add(theta, 51472));
    const int64_t t = mi_lsm_tan(theta);
    // Newton step on tan θ = m/x: the residual m − x·tan θ is multiplied by cos² θ, the inverse
    // slope of the tangent, and divided by x.
    const int64_t D = int64_t(m) * 32768 - int64_t(x) * t;
    const int64_t P = wrap32::mul64(c, wrap32::mul64(c, D) >> 15) >> 15;
    theta = wrap32::add(theta, int32_t(uint32_t(uint64_t(P / x))));
  }
  return y < 0 ? -theta : theta;
}

int32_t mi_lsm_log(int32_t a) {
  // The lower bound skips the two unused entries, and index 1278 is the last with an upper
  // neighbour.
  if (a >= 256 && (a >> 7) <= 1278) return interpolate(kLog, a, 7);
  return saturate(RawDouble_log(double(a) * kQ15));
}

uint32_t mi_lsm_sqrt(uint32_t a) {
  if (a < 2) return a;
  uint32_t g = 1, v = a;
  // Ends with g a power of two not below ⌊√a⌋, from which the Newton steps below descend. For a =
  // 99, g starts at 16 and runs 11, 10, 9; the next value, 10, no longer falls, so 9 is returned.
  while (g < v) {
    g <<= 1;
    v >>= 1;
  }
  for (;;) {
    const uint32_t n = (a / g + g) >> 1;
    if (n >= g) return g;
    g = n;
  }
}

uint32_t mi_lsm_invsqrt(uint32_t a) {
  // The seed depends only on the bit length of a. Each branch then measures e = 1 − g²·a and
  // multiplies g by an approximation of 1/√(1 − e), twice. The branches differ in where they shift
  // to keep the products in 32 bits.
  const uint32_t b = bit_length(a);
  const uint32_t g = kInvSqrtSeed[b];
  if (a > 32768) {
    const uint32_t lg = bit_length(g);
    // The shifts s1 and s2 add up to 15, so the Q15 shift is split around the product. w keeps 31
    // − lg bits, which holds g·w below 2^31. For a = 131072 (4.0), g is 16384, the shifts are 2
    // and 13, e is 0 and the result is 16384 (0.5).
    const uint32_t s1 = b + lg - 31, s2 = 46 - b - lg;
    const uint32_t w = a >> s1;
    const int32_t e = error_of((g * ((g * w) >> s2)) >> 15);
    const uint32_t g1 = (g * uint32_t(correction_f(e))) >> 15;
    const int32_t e2 = error_of((g1 * ((g1 * w) >> s2)) >> 15);
    return (g1 * uint32_t(correction_p(e2))) >> 15;
  }
  if (a > 256) {
    const int32_t e = error_of((g * ((a * g) >> 15)) >> 15);
    // g is shifted down before the multiplication because the full product could exceed 32 bits; h
    // therefore holds the new estimate times 2^10. For a = 32768 the seed is 32768, both errors
    // are 0 and the result is 32768.
    const uint32_t h = (g >> 5) * uint32_t(correction_f(e));
    const uint32_t g1 = h >> 10;
    const int32_t e2 = error_of((g1 * ((a * g1) >> 15)) >> 15);
    return ((h >> 15) * uint32_t(correction_p(e2))) >> 10;
  }
  // Small arguments have the largest seeds, so g gives up bits before each product with a, and ten
  // before the correction.
  const int32_t e = error_of((g * ((a * (g >> 5)) >> 10)) >> 15);
  const uint32_t h = (g >> 10) * uint32_t(correction_f(e));
  const uint32_t g1 = h >> 5;
  const int32_t e2 = error_of((g1 * ((a * (h >> 10)) >> 10)) >> 15);
  return ((h >> 15) * uint32_t(correction_p(e2))) >> 5;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
