// Tagged motion records and the Q15 affine inverse and product: point mappings with their rounding,
// the operations' statuses, and inverse and product against a recomputation in the stated order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "hdrutil/hdrutil_mvec.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Takes x and y in half pixels and returns Q15 pixels. The outputs start at a filler value, so a
// transform that leaves one unwritten shows up in the caller's comparison. EXPECT is used because
// ASSERT cannot appear in a function that returns a value.
std::pair<int32_t, int32_t> map(const HDRUtilMvec& r, int32_t x, int32_t y) {
  int32_t ox = 0x5a5a5a5a, oy = 0x5a5a5a5a;
  EXPECT_EQ(HDRUtilMvec_transform(&r, &ox, &oy, x, y), VNR_OK);
  return {ox, oy};
}

// Q15 rounding as the operations state it: v * 32768 +/- 0.5 truncated, saturated.
int32_t q15(double v) {
  // Adding half a unit with the sign of v and then truncating rounds ties away from zero: 0.5 /
  // 32768 gives 1, -0.5 / 32768 gives -1.
  double t = v * 32768.0;
  t = v >= 0 ? t + 0.5 : t - 0.5;
  // The limits are tested before the cast, because converting an out-of-range double to int32_t is
  // undefined behaviour.
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return int32_t(std::trunc(t));
}

// Recomputes the product A x B, which applies B first and then A. Indices 0 to 2 are the first row
// (a, b, tx) and 3 to 5 the second (c, d, ty).
Mvec6F32 oracle_mul(const Mvec6F32& A, const Mvec6F32& B) {
  // A power of two, so scaling a 32-bit integer by it is exact in double. Rounding error can enter
  // only in the products and sums below.
  const double k = 1.0 / 32768;
  const double a0 = A.a * k, a1 = A.b * k, a2 = A.tx * k, a3 = A.c * k, a4 = A.d * k, a5 = A.ty * k;
  const double b0 = B.a * k, b1 = B.b * k, b2 = B.tx * k, b3 = B.c * k, b4 = B.d * k, b5 = B.ty * k;
  volatile double p, q;  // each product rounded before the sum
  // Going through volatile variables keeps the compiler from fusing a product and the sum into one
  // multiply-add. A fused result can differ in its last bit and tip a Q15 value near a half to the
  // other side.
  auto sum = [&](double x1, double y1, double x2, double y2) {
    p = x1 * y1;
    q = x2 * y2;
    return p + q;
  };
  // A's own translation is added last, after the two products have been summed. Another grouping
  // could round differently, and the tests demand bit equality.
  return {q15(sum(a1, b3, a0, b0)), q15(sum(a1, b4, a0, b1)), q15(sum(a1, b5, a0, b2) + a2),
          q15(sum(a4, b3, a3, b0)), q15(sum(a4, b4, a3, b1)), q15(sum(a4, b5, a3, b2) + a5)};
}

// Recomputes the inverse from the determinant. It returns false, with out unwritten, only when the
// determinant is exactly zero. For {65536, 0, 32768, 0, 65536, 0} the determinant is 4 and r is
// 0.25, so q0 is 0.5 (16384) and q2 is -(1 * 0.5), which is -16384.
bool oracle_inv(const Mvec6F32& s, Mvec6F32* out) {
  const double k = 1.0 / 32768;
  const double A = s.a * k, B = s.b * k, C = s.tx * k, D = s.c * k, E = s.d * k, F = s.ty * k;
  volatile double ae = A * E, bd = B * D;
  const double det = ae - bd;
  if (det == 0.0) return false;
  const double r = 1.0 / det;
  const double q0 = E * r, q1 = -(r * B), q3 = -(r * D), q4 = A * r;
  // The inverse translation is minus the inverse linear part times the old translation. It uses
  // the unrounded doubles q0 to q4 rather than their Q15 values, so their rounding error is not
  // multiplied by a large translation.
  volatile double f1 = F * q1, c0 = C * q0, f4 = F * q4, c3 = C * q3;
  const double q2 = -(f1 + c0), q5 = -(f4 + c3);
  *out = {q15(q0), q15(q1), q15(q2), q15(q3), q15(q4), q15(q5)};
  return true;
}

bool same(const Mvec6F32& a, const Mvec6F32& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The centre of pixel c is c + 0.5, passed as 2 * c + 1 half pixels. For c = 7 the input is 15 and
// the output 7.5 * 32768 = 245760, which equals 7 * 32768 + 16384.
TEST(HDRUtilMvecPoints, IdentityOfEitherKindMapsHalfPixelCentresToQ15Centres) {
  HDRUtilMvec r0{}, r1{};
  ASSERT_EQ(HDRUtilMvec_setIdentity(&r0, 0), VNR_OK);
  ASSERT_EQ(HDRUtilMvec_setIdentity(&r1, 1), VNR_OK);
  EXPECT_EQ(r0.kind, 0);
  EXPECT_EQ(r1.kind, 1);
  for (int32_t c : {0, 1, 2, 7, 639, 1919, 4000}) {
    for (int32_t r : {0, 3, 1079, 2999}) {
      const std::pair<int32_t, int32_t> want{c * 32768 + 16384, r * 32768 + 16384};
      EXPECT_EQ(map(r0, 2 * c + 1, 2 * r + 1), want) << c << "," << r;
      EXPECT_EQ(map(r1, 2 * c + 1, 2 * r + 1), want) << c << "," << r;
    }
  }
}

// Inputs count half pixels, so coefficient times coordinate is halved while tx enters at full
// weight. With a = 1, x = 3 gives 1.5 and rounds to 2, x = 5 gives 2.5 and also rounds to 2. With
// a = 16385, x = 1 gives 8192.5, hence 8192.
TEST(HDRUtilMvecPoints, AffineHalvesRoundToEven) {
  struct Case {
    Mvec6F32 m;
    int32_t x, y, ox;
  } cases[] = {
      {{1, 0, 0, 0, 0, 0}, 1, 0, 0},
      {{1, 0, 0, 0, 0, 0}, 3, 0, 2},
      {{1, 0, 0, 0, 0, 0}, 5, 0, 2},
      {{1, 0, 0, 0, 0, 0}, -1, 0, 0},
      {{1, 0, 0, 0, 0, 0}, -3, 0, -2},
      {{1, 0, 0, 0, 0, 0}, -5, 0, -2},
      {{16385, 0, 0, 0, 16385, 0}, 1, 1, 8192},
      {{0, 0, 1, 0, 0, 0}, 0, 0, 1},
      {{32768, 0, 0, 0, 0, 0}, 1, 0, 16384},
      {{0, 1, 0, 0, 0, 0}, 0, 3, 2},  // the y term rounds alike
  };
  for (const Case& c : cases) {
    HDRUtilMvec r{};
    ASSERT_EQ(HDRUtilMvec6F32_initByMvec(&r, &c.m), VNR_OK);
    EXPECT_EQ(map(r, c.x, c.y).first, c.ox) << c.m.a << " x=" << c.x;
  }
  // Products wrap in 32 bits instead of overflowing: 65536 * 65537 + 0 wraps to 65536.
  HDRUtilMvec r{};
  ASSERT_EQ(HDRUtilMvec6F32_set(&r, 65536, 0, 0, 0, 65536, 0), VNR_OK);
  // The wrapped sum 65536 is then halved, which gives 32768.
  EXPECT_EQ(map(r, 65537, 0).first, 32768);
}

// The projective kind works in doubles with coefficients in pixels, so its limits differ from the
// affine kind: results too large for 32 bits saturate here instead of wrapping.
TEST(HDRUtilMvecPoints, ProjectiveRoundsToEvenSaturatesAndMapsNaNToZero) {
  HDRUtilMvec r{};
  ASSERT_EQ(HDRUtilMvec8Real_set(&r, 2, 0, 0, 0, 2, 0, 0, 0, 1), VNR_OK);
  // One half pixel is 0.5, doubled by the model to 1 pixel, or 32768 in Q15.
  EXPECT_EQ(map(r, 1, 1), (std::pair<int32_t, int32_t>{32768, 32768}));
  ASSERT_EQ(HDRUtilMvec8Real_set(&r, 1e6, 0, 0, 0, -1e6, 0, 0, 0, 1), VNR_OK);
  // 500 pixels times 1e6 times 32768 is about 1.6e13, far outside 32 bits in either direction.
  EXPECT_EQ(map(r, 1000, 1000), (std::pair<int32_t, int32_t>{INT32_MAX, INT32_MIN}));
  // Zero denominator: infinite quotients saturate, 0 / 0 gives 0.
  ASSERT_EQ(HDRUtilMvec8Real_set(&r, 0, 0, 1, 0, 0, 0, 0, 0, 0), VNR_OK);
  EXPECT_EQ(map(r, 3, 5), (std::pair<int32_t, int32_t>{INT32_MAX, 0}));
  // Halves go to the even neighbour: 0.5 / 32768 pixels per unit.
  ASSERT_EQ(HDRUtilMvec8Real_set(&r, 1.0 / 65536, 0, 0, 0, 3.0 / 65536, 0, 0, 0, 1), VNR_OK);
  EXPECT_EQ(map(r, 2, 2), (std::pair<int32_t, int32_t>{0, 2}));  // 0.5 -> 0, 1.5 -> 2
  // Random homographies against the formula rounded with the platform's nearest-even rounding.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int t = 0; t < 2000; ++t) {
    // These ranges keep the denominator above 0.6: at least 0.95 less about 0.195 for x and 0.145
    // for y. Results then stay near 1.3e8 at most, so the expected value needs no saturation
    // before its cast. Wider ranges would need it.
    double h[9] = {1 + 0.1 * u(rng), 0.1 * u(rng),  40 * u(rng),   0.1 * u(rng),     1 + 0.1 * u(rng),
                   40 * u(rng),      1e-4 * u(rng), 1e-4 * u(rng), 1 + 0.05 * u(rng)};
    ASSERT_EQ(HDRUtilMvec8Real_set(&r, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]), VNR_OK);
    const int32_t x = int32_t(rng() % 4000) - 100, y = int32_t(rng() % 3000) - 100;
    // Each intermediate is rounded to double by its volatile store. The y term is added before the
    // x term, and the numerators are multiplied by 32768 / w rather than divided by w; the order
    // matters because the results are compared exactly.
    volatile double hx = 0.5 * x, hy = 0.5 * y, p1 = hy * h[7], p2 = hx * h[6];
    volatile double w = (h[8] + p1) + p2, s = 32768.0 / w;
    volatile double n1 = hy * h[1], n2 = hx * h[0], m1 = hy * h[4], m2 = hx * h[3];
    volatile double X = ((h[2] + n1) + n2) * s, Y = ((h[5] + m1) + m2) * s;
    EXPECT_EQ(map(r, x, y),
              (std::pair<int32_t, int32_t>{int32_t(std::nearbyint(X)), int32_t(std::nearbyint(Y))}));
  }
}

// Each call composes its step after the model already held. Doubling and then shifting by one
// pixel leaves tx at 32768; shifting first and then doubling scales the shift too, giving 65536.
TEST(HDRUtilMvecOps, ExpandAndTranslateComposeInTheOrderOfTheCalls) {
  HDRUtilMvec r{};
  ASSERT_EQ(HDRUtilMvec6F32_setIdentity(&r), VNR_OK);
  ASSERT_EQ(HDRUtilMvec6F32_expand(&r, 65536, 65536), VNR_OK);
  ASSERT_EQ(HDRUtilMvec6F32_translate(&r, 32768, 0), VNR_OK);
  EXPECT_TRUE(same(r.model.affine, Mvec6F32{65536, 0, 32768, 0, 65536, 0}));
  ASSERT_EQ(HDRUtilMvec6F32_setIdentity(&r), VNR_OK);
  ASSERT_EQ(HDRUtilMvec6F32_translate(&r, 32768, 0), VNR_OK);
  ASSERT_EQ(HDRUtilMvec6F32_expand(&r, 65536, 65536), VNR_OK);
  EXPECT_TRUE(same(r.model.affine, Mvec6F32{65536, 0, 65536, 0, 65536, 0}));
  // The origin lands on the translation itself, 65536, which is 2 pixels.
  EXPECT_EQ(map(r, 0, 0), (std::pair<int32_t, int32_t>{65536, 0}));
  // The projective kind in the same two orders.
  ASSERT_EQ(HDRUtilMvec8Real_setIdentity(&r), VNR_OK);
  ASSERT_EQ(HDRUtilMvec8Real_expand(&r, 2.0, 3.0), VNR_OK);
  ASSERT_EQ(HDRUtilMvec8Real_translate(&r, 1.0, -1.0), VNR_OK);
  const double want1[9] = {2, 0, 1, 0, 3, -1, 0, 0, 1};
  // The comparison is bytewise, so a negative zero in one of the zero entries would fail as well.
  EXPECT_EQ(std::memcmp(r.model.projective.m, want1, sizeof want1), 0);
  ASSERT_EQ(HDRUtilMvec8Real_setIdentity(&r), VNR_OK);
  ASSERT_EQ(HDRUtilMvec8Real_translate(&r, 1.0, -1.0), VNR_OK);
  ASSERT_EQ(HDRUtilMvec8Real_expand(&r, 2.0, 3.0), VNR_OK);
  const double want2[9] = {2, 0, 2, 0, 3, -3, 0, 0, 1};
  EXPECT_EQ(std::memcmp(r.model.projective.m, want2, sizeof want2), 0);
}

TEST(HDRUtilMvecOps, StatusesOfNullWrongKindSingularAndUnknownKind) {
  const Mvec6F32 id6{32768, 0, 0, 0, 32768, 0};
  Mvec8Real id8{};
  id8.m[0] = id8.m[4] = id8.m[8] = 1.0;
  HDRUtilMvec a{}, p{}, out{};
  ASSERT_EQ(HDRUtilMvec6F32_setIdentity(&a), VNR_OK);
  ASSERT_EQ(HDRUtilMvec8Real_setIdentity(&p), VNR_OK);
  int32_t x = 0, y = 0;
  // Null pointers.
  EXPECT_EQ(HDRUtilMvec6F32_setIdentity(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec6F32_initByMvec(nullptr, &id6), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec6F32_initByMvec(&out, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec6F32_set(nullptr, 0, 0, 0, 0, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec6F32_translate(nullptr, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec6F32_expand(nullptr, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_setIdentity(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_initByMvec(nullptr, &id8), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_initByMvec(&out, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_set(nullptr, 1, 0, 0, 0, 1, 0, 0, 0, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_translate(nullptr, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_expand(nullptr, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_setIdentity(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_inv(nullptr, &a), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_inv(&out, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_mul(nullptr, &a, &a), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_mul(&out, nullptr, &a), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_mul(&out, &a, nullptr), VNR_ERROR_PARAM);
  // This function returns a truth value rather than a status, so a null record simply counts as
  // not the identity.
  EXPECT_EQ(HDRUtilMvec_isIdentity(nullptr), 0);
  EXPECT_EQ(HDRUtilMvec_transform(nullptr, &x, &y, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_transform(&a, nullptr, &y, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec_transform(&a, &x, nullptr, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_Mvec6F32_inv(nullptr, &id6), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_Mvec6F32_inv(&out.model.affine, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_Mvec6F32_mul(nullptr, &id6, &id6), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_Mvec6F32_mul(&out.model.affine, nullptr, &id6), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_Mvec6F32_mul(&out.model.affine, &id6, nullptr), VNR_ERROR_PARAM);

  // The other kind's translate and expand leave the record as it was.
  HDRUtilMvec before = p;
  EXPECT_EQ(HDRUtilMvec6F32_translate(&p, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec6F32_expand(&p, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
  before = a;
  EXPECT_EQ(HDRUtilMvec8Real_translate(&a, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilMvec8Real_expand(&a, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);

  // Operands of different kinds: destination untouched.
  std::memset(&out, 0x3c, sizeof out);
  // The fill pattern resembles neither a zeroed record nor an identity, so a partial write before
  // the kinds are compared would be noticed.
  HDRUtilMvec untouched = out;
  EXPECT_EQ(HDRUtilMvec_mul(&out, &a, &p), VNR_ERROR_PARAM);
  EXPECT_EQ(std::memcmp(&untouched, &out, sizeof out), 0);

  // Singular affine model: model area unchanged, kind and function taken from the source.
  HDRUtilMvec sing{};
  ASSERT_EQ(HDRUtilMvec6F32_set(&sing, 0, 0, 5, 0, 0, 7), VNR_OK);
  // The destination starts as the projective kind, so the later check for kind 0 proves that the
  // tag was rewritten. After this failure the record is labelled affine but holds no inverse, so
  // callers must test the status before using it.
  ASSERT_EQ(HDRUtilMvec8Real_setIdentity(&out), VNR_OK);
  Mvec6F32 area = out.model.affine;
  EXPECT_EQ(HDRUtilMvec_inv(&out, &sing), VNR_ERROR_GENERIC);
  EXPECT_TRUE(same(out.model.affine, area));
  EXPECT_EQ(out.kind, 0);
  EXPECT_EQ(out.transform, sing.transform);
  Mvec6F32 m6 = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(HDRUtil_Mvec6F32_inv(&m6, &sing.model.affine), VNR_ERROR_GENERIC);
  EXPECT_TRUE(same(m6, Mvec6F32{1, 2, 3, 4, 5, 6}));
  // Singular projective model: the destination becomes the identity.
  HDRUtilMvec psing{};
  // The second row is twice the first in its linear part, and the last row is 0, 0, 1, so the
  // determinant is 1 * 4 - 2 * 2 = 0 exactly.
  ASSERT_EQ(HDRUtilMvec8Real_set(&psing, 1, 2, 3, 2, 4, 6, 0, 0, 1), VNR_OK);
  EXPECT_EQ(HDRUtilMvec_inv(&out, &psing), VNR_ERROR_GENERIC);
  EXPECT_EQ(out.kind, 1);
  EXPECT_EQ(HDRUtilMvec_isIdentity(&out), 1);

  // Unknown kinds.
  HDRUtilMvec odd = a;
  odd.kind = 2;
  before = a;
  // An unknown kind is refused here before anything is written, unlike the inverse below, which
  // changes its destination's tag.
  EXPECT_EQ(HDRUtilMvec_setIdentity(&a, 2), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
  // The destination still has kind 1 from the singular projective case. Reading 2 afterwards shows
  // that the source's tag is copied even though the call fails.
  EXPECT_EQ(HDRUtilMvec_inv(&out, &odd), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(out.kind, 2);
  EXPECT_EQ(HDRUtilMvec_mul(&out, &odd, &odd), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(out.kind, 2);
  EXPECT_EQ(HDRUtilMvec_isIdentity(&odd), 0);

  // A zeroed record has kind 0 and no function: the outputs stay as they were.
  HDRUtilMvec zero{};
  // Both outputs get a recognisable value, so a write on the failing path would be seen.
  x = y = 77;
  EXPECT_EQ(HDRUtilMvec_transform(&zero, &x, &y, 1, 1), VNR_ERROR_STATE);
  EXPECT_EQ(x, 77);
  EXPECT_EQ(y, 77);
}

// There is no tolerance: a ty of 1, which is 1/32768 of a pixel, already makes a model differ from
// the identity.
TEST(HDRUtilMvecOps, IdentityTestComparesExactlyAndIgnoresAngles) {
  HDRUtilMvec r{};
  ASSERT_EQ(HDRUtilMvec6F32_set(&r, 32768, 0, 0, 0, 32768, 1), VNR_OK);
  EXPECT_EQ(HDRUtilMvec_isIdentity(&r), 0);
  ASSERT_EQ(HDRUtilMvec6F32_set(&r, 32768, 0, 0, 0, 32768, 0), VNR_OK);
  EXPECT_EQ(HDRUtilMvec_isIdentity(&r), 1);
  Mvec8Real m{};
  m.m[0] = m.m[4] = m.m[8] = 1.0;
  // Negative zero equals zero by value but not by bytes, so the identity test must compare
  // numbers, not memory.
  m.m[1] = -0.0;
  m.yaw = 0.3, m.pitch = -0.1, m.roll = 2;
  ASSERT_EQ(HDRUtilMvec8Real_initByMvec(&r, &m), VNR_OK);
  EXPECT_EQ(r.model.projective.roll, 2.0);  // angles copied
  EXPECT_EQ(HDRUtilMvec_isIdentity(&r), 1);
  // set keeps the angles.
  ASSERT_EQ(HDRUtilMvec8Real_set(&r, 1, 0, 0, 0, 1, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()),
            VNR_OK);
  EXPECT_EQ(r.model.projective.roll, 2.0);
  // NaN compares unequal to everything, including 1, so the record is no longer an identity.
  EXPECT_EQ(HDRUtilMvec_isIdentity(&r), 0);
}

TEST(HDRUtilMvecArithmetic, WorkedExamplesAndHalfUnits) {
  // In the third case x' = 2x + 1 inverts to x = x' / 2 - 0.5, so the scale becomes 16384 and the
  // translation -16384.
  struct Inv {
    Mvec6F32 in, out;
  } invs[] = {
      {{65536, 0, 0, 0, 65536, 0}, {16384, 0, 0, 0, 16384, 0}},
      {{32768, 0, 32768, 0, 32768, -16384}, {32768, 0, -32768, 0, 32768, 16384}},
      {{65536, 0, 32768, 0, 65536, 0}, {16384, 0, -16384, 0, 16384, 0}},
  };
  for (const Inv& c : invs) {
    Mvec6F32 o;
    ASSERT_EQ(HDRUtil_Mvec6F32_inv(&o, &c.in), VNR_OK);
    EXPECT_TRUE(same(o, c.out));
  }
  // In the second case a half-pixel shift is applied first and then doubled, so tx goes from 16384
  // to 32768. The third multiplies 1 by 16384 / 32768 to reach exactly half a unit; ties here
  // leave zero, whereas the point mappings send them to the even neighbour.
  struct Mul {
    Mvec6F32 a, b, out;
  } muls[] = {
      {{32768, 0, 0, 0, 32768, 0}, {123, -45, 6789, 10, 40000, -5}, {123, -45, 6789, 10, 40000, -5}},
      {{65536, 0, 0, 0, 65536, 0}, {32768, 0, 16384, 0, 32768, 0}, {65536, 0, 32768, 0, 65536, 0}},
      // Half a unit rounds away from zero: +0.5 -> 1, -0.5 -> -1.
      {{1, 0, 0, 0, -1, 0}, {16384, 0, 0, 0, 16384, 0}, {1, 0, 0, 0, -1, 0}},
  };
  for (const Mul& c : muls) {
    Mvec6F32 o;
    ASSERT_EQ(HDRUtil_Mvec6F32_mul(&o, &c.a, &c.b), VNR_OK);
    EXPECT_TRUE(same(o, c.out)) << o.a << " " << o.d;
  }
  // Saturation at the 32-bit limits.
  const Mvec6F32 lo{INT32_MIN, 0, 0, 0, INT32_MAX, INT32_MIN}, hi{INT32_MAX, 0, 0, 0, INT32_MAX, 0};
  Mvec6F32 o;
  ASSERT_EQ(HDRUtil_Mvec6F32_mul(&o, &lo, &hi), VNR_OK);
  // The factors are about -65536 and 65536, so the product is far below the Q15 minimum. For ty
  // the product terms are zero and the translation INT32_MIN passes through at the limit itself.
  EXPECT_EQ(o.a, INT32_MIN);
  EXPECT_EQ(o.d, INT32_MAX);
  EXPECT_EQ(o.ty, INT32_MIN);
}

TEST(HDRUtilMvecArithmetic, InverseAndProductMatchTheirRecomputationOnRandomModels) {
  std::mt19937 rng(1234);
  // Linear terms reach about 2.1 in magnitude and translations about 152 pixels. Braced
  // initialisers are evaluated left to right, so the draws fall into the fields in a fixed order.
  auto model = [&]() {
    std::uniform_int_distribution<int32_t> lin(-70000, 70000), tr(-5000000, 5000000);
    return Mvec6F32{lin(rng), lin(rng), tr(rng), lin(rng), lin(rng), tr(rng)};
  };
  for (int t = 0; t < 5000; ++t) {
    const Mvec6F32 A = model(), B = model();
    Mvec6F32 o, want;
    ASSERT_EQ(HDRUtil_Mvec6F32_mul(&o, &A, &B), VNR_OK);
    ASSERT_TRUE(same(o, oracle_mul(A, B))) << t;
    // The destination may be either operand.
    Mvec6F32 a2 = A, b2 = B;
    // Writing over an operand works only if the operand's values are read before the fields they
    // feed are stored; each side is tried in turn.
    ASSERT_EQ(HDRUtil_Mvec6F32_mul(&a2, &a2, &B), VNR_OK);
    ASSERT_EQ(HDRUtil_Mvec6F32_mul(&b2, &A, &b2), VNR_OK);
    ASSERT_TRUE(same(a2, o) && same(b2, o));
    // Models with a zero determinant have no inverse to compare and are skipped.
    if (oracle_inv(A, &want)) {
      ASSERT_EQ(HDRUtil_Mvec6F32_inv(&o, &A), VNR_OK);
      ASSERT_TRUE(same(o, want)) << t;
      Mvec6F32 self = A;
      ASSERT_EQ(HDRUtil_Mvec6F32_inv(&self, &self), VNR_OK);
      ASSERT_TRUE(same(self, want));
    }
    // Through the records: kind 0 uses the same functions, B applied first.
    HDRUtilMvec ra{}, rb{}, rc{};
    HDRUtilMvec6F32_initByMvec(&ra, &A);
    HDRUtilMvec6F32_initByMvec(&rb, &B);
    ASSERT_EQ(HDRUtilMvec_mul(&rc, &ra, &rb), VNR_OK);
    ASSERT_TRUE(same(rc.model.affine, oracle_mul(A, B)));
    // The product record also carries the operand's mapping function, without which transform
    // would refuse it.
    ASSERT_EQ(rc.transform, ra.transform);
  }
}

// The record operations must give bit for bit what the plain homography functions give. Only the
// nine coefficients are compared, not the angles. Both inputs have a non-trivial last row, so the
// perspective terms take part.
TEST(HDRUtilMvecArithmetic, ProjectiveRecordOperationsUseTheHomographyProducts) {
  HDRUtilMvec a{}, b{}, c{}, i{};
  ASSERT_EQ(HDRUtilMvec8Real_set(&a, 1.1, 0.1, 5, -0.2, 0.9, -3, 1e-4, 2e-4, 1), VNR_OK);
  ASSERT_EQ(HDRUtilMvec8Real_set(&b, 0.95, -0.05, 2, 0.03, 1.02, 7, 0, -1e-4, 1), VNR_OK);
  ASSERT_EQ(HDRUtilMvec_mul(&c, &a, &b), VNR_OK);
  Mvec8Real want{};
  ASSERT_EQ(Mvec8Real_mult(&want, &a.model.projective, &b.model.projective), VNR_OK);
  EXPECT_EQ(std::memcmp(c.model.projective.m, want.m, sizeof want.m), 0);
  ASSERT_EQ(HDRUtilMvec_inv(&i, &c), VNR_OK);
  // The reference inverts the record's own product c, so both sides start from identical bits and
  // can be compared exactly.
  ASSERT_EQ(Mvec8Real_inv(&want, &c.model.projective), VNR_OK);
  EXPECT_EQ(std::memcmp(i.model.projective.m, want.m, sizeof want.m), 0);
  EXPECT_EQ(i.kind, 1);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
