// The motion and clipping utilities against double-precision oracles and worked examples, and the block
// luma shrink against an exact recomputation.
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/util/imagestab3_util.h"
#include "image/image_yuv422_interleaved.h"
#include "warp_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp_test::Frame;
using M3 = std::array<double, 9>;

// Row-major product: the result applies b first, then a, to a column vector. The braces on r zero
// it, which the accumulating += relies on.
M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}
// Adjugate divided by the determinant, with no check for a zero determinant. The tests pass it
// matrices near the identity, whose determinant is close to 1.
M3 inv(const M3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return M3{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}
M3 translation(double x, double y) {
  return M3{1, 0, x, 0, 1, y, 0, 0, 1};
}
Mvec8Real to8(const M3& m) {
  Mvec8Real r{};
  for (int k = 0; k < 9; ++k) r.m[k] = m[k];
  return r;
}
// The entries are compared in row order. A tolerance of 0 demands exact equality, so the tests use
// it where the result needs no rounding or must be a plain copy.
void expect_near(const Mvec8Real& got, const M3& want, double tol, const char* what) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.m[k], want[k], tol) << what << " entry " << k;
}
Mvec8Real identity8() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

// The oracle builds the skew matrix o that a moving frame would show and expects its inverse. The
// 20 rounds also walk k from 0.5 to 1.45, each with both scan orders.
TEST(UtilModels, RollingShutterAgainstOracle) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-0.02, 0.02), t(-15, 15);
  for (int it = 0; it < 20; ++it) {
    const M3 in{1 + u(rng), u(rng), t(rng), u(rng), 1 + u(rng), t(rng), u(rng) * 1e-3, u(rng) * 1e-3, 1};
    const double cx = 640, cy = 360, k = 0.5 + it * 0.05;
    const int32_t W = 1280, H = 720;
    for (int32_t order : {0, 1}) {
      // Conjugating with the centre moves the origin there, so C[2] and C[5] say how far the
      // centre itself is displaced, not how far the corner (0, 0) is.
      const M3 C = mul(translation(-cx, -cy), mul(in, translation(cx, cy)));
      const double tx = C[2], ty = C[5], A = double(W) * H;
      M3 o{1, 0, 0, 0, 1, 0, 0, 0, 1};
      // Each point moves back by k times the displacement times the share of the frame scanned
      // before it. With rows scanned first that share is (y W + x) / (W H): for tx = 10, k = 0.5
      // and the point (0, 360) of 720 rows, x drops by 0.5 * 10 * 0.5 = 2.5 pixels. Order 1 scans
      // columns first, so the share is (x H + y) / (W H).
      if (order == 0) {
        o[0] = 1 - k * tx / A, o[1] = -k * tx / H, o[3] = -k * ty / A, o[4] = 1 - k * ty / H;
      } else {
        o[0] = 1 - k * tx / W, o[1] = -k * tx / A, o[3] = -k * ty / W, o[4] = 1 - k * ty / A;
      }
      const Mvec8Real m = to8(in);
      Mvec8Real out{};
      ASSERT_EQ(ImageStab3_Util_calcRSTransform(&out, &m, cx, cy, W, H, k, order), VNR_OK);
      expect_near(out, inv(o), 1e-9, "rolling shutter");
    }
  }
  // The 7 is planted so that the check after the refused scan order 2 shows the output being
  // overwritten with the identity. A width of 0 is refused too, since the shares above divide by
  // it.
  Mvec8Real out{}, m = identity8();
  out.m[0] = 7;
  EXPECT_EQ(ImageStab3_Util_calcRSTransform(&out, &m, 0, 0, 10, 10, 1.0, 2), VNR_ERROR_PARAM);
  expect_near(out, M3{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "refused scan order");
  EXPECT_EQ(ImageStab3_Util_calcRSTransform(&out, &m, 0, 0, 0, 10, 1.0, 0), VNR_ERROR_PARAM);
}

TEST(UtilModels, AffineApproximationAgainstOracle) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-0.02, 0.02), t(-15, 15), p(-2e-4, 2e-4);
  for (int it = 0; it < 20; ++it) {
    // The last entry is drawn away from 1 as well, so the call must also normalise the scale and
    // not just drop the perspective terms.
    const M3 in{1 + u(rng), u(rng), t(rng), u(rng), 1 + u(rng), t(rng), p(rng), p(rng), 1 + u(rng)};
    const double f = 1000;
    M3 M = in;
    // Each pass multiplies by a rotation-like matrix that cancels one perspective entry: pass 0
    // clears M[6], pass 1 clears M[7]. The new entry is c q - (s / f) lin, which is zero because s
    // : c equals f q : lin. For lin = 1, q = 1e-4 and f = 1000, f q is 0.1, s about 0.0995 and c
    // about 0.995. Pass 1 has to read the M that pass 0 produced.
    for (int pass = 0; pass < 2; ++pass) {
      const double q = pass == 0 ? M[6] : M[7], lin = pass == 0 ? M[0] : M[4];
      const double s = f * q / std::sqrt(lin * lin + f * f * q * q), c = std::sqrt(1 - s * s);
      M3 R{1, 0, 0, 0, 1, 0, 0, 0, c};
      if (pass == 0)
        R[0] = c, R[6] = -s / f;
      else
        R[4] = c, R[7] = -s / f;
      M = mul(R, M);
    }
    // The division must come before M[8] is overwritten. Pass 1 also brings back a small M[6], -s
    // / f times M[3], so the perspective entries are set to zero explicitly.
    for (int k = 0; k < 6; ++k) M[k] /= M[8];
    M[6] = M[7] = 0, M[8] = 1;
    const Mvec8Real m = to8(in);
    Mvec8Real out{};
    ASSERT_EQ(ImageStab3_Util_getAffineMvec(&out, &m, 1920, 1080, 1000), VNR_OK);
    expect_near(out, M, 1e-9, "affine");
  }
  Mvec8Real out{}, m = identity8();
  // A zero last entry leaves no scale to divide by, and a zero focal length no rotation to
  // compute. Both are refused, while the plain identity must come back exactly.
  m.m[8] = 0;
  EXPECT_EQ(ImageStab3_Util_getAffineMvec(&out, &m, 10, 10, 5), VNR_ERROR_PARAM);
  m = identity8();
  EXPECT_EQ(ImageStab3_Util_getAffineMvec(&out, &m, 10, 10, 0), VNR_ERROR_PARAM);
  ASSERT_EQ(ImageStab3_Util_getAffineMvec(&out, &m, 10, 10, 5), VNR_OK);
  expect_near(out, M3{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "identity");
}

TEST(UtilModels, QuotientOriginDampingAndMean) {
  const M3 a{1.01, 0.02, 3, -0.01, 0.99, -2, 0, 0, 1}, b{0.98, -0.03, 1, 0.02, 1.02, 4, 0, 0, 1};
  const Mvec8Real A = to8(a), B = to8(b);
  Mvec8Real out{};
  ASSERT_EQ(ImageStab3_Util_div(&out, &A, &B), VNR_OK);
  // The quotient is A times the inverse of B, in that order; the two matrices do not commute, so a
  // swapped product would fail here.
  expect_near(out, mul(a, inv(b)), 1e-12, "div");
  const Mvec8Real zero{};
  ASSERT_EQ(ImageStab3_Util_div(&out, &A, &zero), VNR_OK);  // a singular divisor counts as the identity
  expect_near(out, a, 0, "singular div");
  // The motion is re-expressed about (100, 50). The linear part stays and the translation becomes
  // the displacement of that point: x gives 1.01 * 100 + 0.02 * 50 + 3 - 100 = 5, y gives -0.01 *
  // 100 + 0.99 * 50 - 2 - 50 = -3.5.
  ASSERT_EQ(ImageStab3_Util_changeOriginMvec(&out, &A, 100, 50), VNR_OK);
  expect_near(out, mul(translation(-100, -50), mul(a, translation(100, 50))), 1e-12, "origin");
  // The second argument is the target and the third the reference: t = 0 yields the reference
  // exactly, t = 1 the target up to rounding.
  ASSERT_EQ(ImageStab3_Util_approachRef(&out, &A, &B, 0.0), VNR_OK);
  expect_near(out, b, 0, "t = 0");
  ASSERT_EQ(ImageStab3_Util_approachRef(&out, &A, &B, 1.0), VNR_OK);
  expect_near(out, a, 1e-15, "t = 1");
  ASSERT_EQ(ImageStab3_Util_approachRef(&out, nullptr, nullptr, 0.3), VNR_OK);
  expect_near(out, M3{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "both null");
  EXPECT_EQ(ImageStab3_Util_approachRef(&out, &A, &B, 1.5), VNR_ERROR_PARAM);
  // NaN compares false with both bounds, so a test of the form t < 0 or t > 1 would let it
  // through; it needs a refusal of its own.
  EXPECT_EQ(ImageStab3_Util_approachRef(&out, &A, &B, std::nan("")), VNR_ERROR_PARAM);
  ASSERT_EQ(ImageStab3_Util_calcPseudoMvec(&A, 1, &out, 0.0), VNR_OK);
  expect_near(out, a, 0, "mean of one");
  ASSERT_EQ(ImageStab3_Util_calcPseudoMvec(&A, 1, &out, 1.0), VNR_OK);
  expect_near(out, M3{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-15, "pulled to identity");
  const Mvec8Real two[2] = {A, B};
  ASSERT_EQ(ImageStab3_Util_calcPseudoMvec(two, 2, &out, 0.5), VNR_OK);
  M3 want;
  // Indices 0, 4 and 8 are the diagonal, hence k % 4. Entry 0 has the mean (1.01 + 0.98) / 2 =
  // 0.995 and ends halfway to 1, at 0.9975; entry 2 has the mean 2 and ends at 1.
  for (int k = 0; k < 9; ++k) {
    const double mean = (a[k] + b[k]) / 2, id = (k % 4 == 0) ? 1.0 : 0.0;
    want[k] = mean + (id - mean) * 0.5;
  }
  expect_near(out, want, 1e-15, "damped mean");
  // An empty set has no mean, so a count of 0 is refused.
  EXPECT_EQ(ImageStab3_Util_calcPseudoMvec(&A, 0, &out, 0.5), VNR_ERROR_PARAM);
}

TEST(UtilModels, FixedPointFamily) {
  // All six fields are Q15: 32768 stands for 1.0 in the linear part and for one pixel in the
  // translation, so 3 << 15 is three pixels. The order is a, b, tx, c, d, ty.
  const Mvec6F32 a{33000, 400, 3 << 15, -300, 32500, -(2 << 15)}, id{32768, 0, 0, 0, 32768, 0};
  Mvec6F32 out{};
  ASSERT_EQ(ImageStab3_Util_divF(&out, &a, &a), VNR_OK);
  EXPECT_NEAR(out.a, 32768, 4);  // the inverse is rounded to Q15 before the product
  EXPECT_NEAR(out.tx, 0, 16);
  const Mvec6F32 zero{};
  // As in the floating-point quotient, a singular divisor counts as the identity, so the dividend
  // returns byte for byte.
  ASSERT_EQ(ImageStab3_Util_divF(&out, &a, &zero), VNR_OK);
  EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0);
  // Change of origin: the linear part stays, the translation becomes in(c) - c.
  ASSERT_EQ(ImageStab3_Util_changeOriginMvecF(&out, &a, 100 << 15, 50 << 15), VNR_OK);
  EXPECT_EQ(out.a, a.a);
  // Worked in pixels: (33000 * 100 + 400 * 50) / 32768 is about 101.318, and adding 3 - 100 leaves
  // 4.318. The tolerance of 1e-4 pixel is a little over three Q15 units.
  const double tx = (a.a * 100.0 + a.b * 50.0) / 32768.0 + 3 - 100;
  EXPECT_NEAR(out.tx / 32768.0, tx, 1e-4);
  // Damping: ref + ((target - ref) t) >> 15.
  ASSERT_EQ(ImageStab3_Util_approachRefF(&out, &a, &id, 16384), VNR_OK);
  // A weight of 16384 is one half: 232 * 16384 >> 15 = 116, so a becomes 32884. The weight's upper
  // bound is 32768, and 32769 is refused.
  EXPECT_EQ(out.a, 32768 + ((33000 - 32768) * 16384 >> 15));
  EXPECT_EQ(out.c, (-300 * 16384) >> 15);
  EXPECT_EQ(ImageStab3_Util_approachRefF(&out, &a, &id, 32769), VNR_ERROR_PARAM);
  // With weight 0 the target has no influence, so even a null target must give the reference
  // unchanged.
  ASSERT_EQ(ImageStab3_Util_approachRefF(&out, nullptr, &a, 0), VNR_OK);
  EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0);
  const Mvec6F32 set[3] = {a, id, Mvec6F32{32768, 0, -7, 0, 32768, 5}};
  ASSERT_EQ(ImageStab3_Util_calcPseudoMvecF(set, 3, &out, 0), VNR_OK);
  EXPECT_EQ(out.a, (33000 + 32768 + 32768) / 3);
  EXPECT_EQ(out.tx, ((3 << 15) - 7) / 3);
  // The sum -65531 does not divide by 3, and the expected value is C++ division's -21843,
  // truncated toward zero. A floor or an arithmetic shift would give -21844.
  EXPECT_EQ(out.ty, (-(2 << 15) + 5) / 3);
}

TEST(UtilModels, Conversions) {
  const Mvec6F32 q{40000, -123, 98304, 77, 30000, -5};
  Mvec8Real m{};
  // Dividing by 32768 is exact in double, so the conversion is checked with no tolerance and the
  // way back must restore every bit.
  ASSERT_EQ(ImageStab3_Util_Mvec6F32_toMvec8Real(&m, &q), VNR_OK);
  expect_near(m,
              M3{40000 / 32768.0, -123 / 32768.0, 3.0, 77 / 32768.0, 30000 / 32768.0, -5 / 32768.0, 0, 0, 1},
              0, "to double");
  Mvec6F32 back{};
  ASSERT_EQ(ImageStab3_Util_Mvec8Real_toMvec6F32(&back, &m), VNR_OK);
  EXPECT_EQ(std::memcmp(&back, &q, sizeof q), 0);
  Mvec8Real id = identity8();
  ASSERT_EQ(ImageStab3_Util_Mvec8Real_toMvec6F32(&back, &id), VNR_OK);
  EXPECT_EQ(back.a, 32768);
  EXPECT_EQ(back.tx, 0);
  Mvec8Real big = identity8();
  // In Q15, 40000 would be 1,310,720,000, which still fits 32 bits, so the accepted range is
  // narrower than the integer type. After the refusal the output must read as the identity on its
  // diagonal, which it also held before the call.
  big.m[0] = 40000;
  EXPECT_EQ(ImageStab3_Util_Mvec8Real_toMvec6F32(&back, &big), VNR_ERROR_PARAM);
  EXPECT_EQ(back.a, 32768);
  EXPECT_EQ(back.d, 32768);
  // A last entry of 2 halves every other one: 2 / 2 gives 32768 for a, and the translation comes
  // out as -1.5 * 32768 = -49152.
  big.m[8] = 2;
  big.m[0] = 2;
  big.m[2] = -3;  // -3 / 2 = -1.5 pixels, truncated toward zero in Q15
  ASSERT_EQ(ImageStab3_Util_Mvec8Real_toMvec6F32(&back, &big), VNR_OK);
  EXPECT_EQ(back.a, 32768);
  EXPECT_EQ(back.tx, -49152);
  big.m[5] = std::nan("");
  EXPECT_EQ(ImageStab3_Util_Mvec8Real_toMvec6F32(&back, &big), VNR_ERROR_PARAM);
}

TEST(UtilTests, StabilityOfMotionSets) {
  const Mvec8Real id = identity8();
  int32_t flag = -1;
  for (double ratio : {0.01, 0.2}) {
    ASSERT_EQ(ImageStab3_Util_isStable(&id, 1, &flag, 100, 50, ratio), VNR_OK);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(ImageStab3_Util_isFixed(&id, &flag, 100, 50, ratio), VNR_OK);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(ImageStab3_Util_isShaking(&id, 1, &flag, 100, 50, ratio), VNR_OK);
    EXPECT_EQ(flag, 0);
  }
  // With ratio 0 the limit is 0. Fixed demands a displacement strictly below the limit, so even
  // the identity does not qualify.
  ASSERT_EQ(ImageStab3_Util_isFixed(&id, &flag, 100, 50, 0.0), VNR_OK);
  EXPECT_EQ(flag, 0);
  // A translation by (5, 0) with limit 5: stable (not above), not fixed (reached).
  Mvec8Real t5 = identity8();
  t5.m[2] = 5;
  ASSERT_EQ(ImageStab3_Util_isStable(&t5, 1, &flag, 100, 50, 0.05), VNR_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(ImageStab3_Util_isFixed(&t5, &flag, 100, 50, 0.05), VNR_OK);
  EXPECT_EQ(flag, 0);
  Mvec8Real t6 = t5;
  t6.m[2] = 6;
  ASSERT_EQ(ImageStab3_Util_isStable(&t6, 1, &flag, 100, 50, 0.05), VNR_OK);
  EXPECT_EQ(flag, 0);
  // Shaking: beyond the limit to both sides.
  Mvec8Real both[2] = {t6, t6};
  // Two motions of 6 in opposite directions exceed the limit on both sides. The first one alone
  // goes beyond it on one side, which is not shaking.
  both[1].m[2] = -6;
  ASSERT_EQ(ImageStab3_Util_isShaking(both, 2, &flag, 100, 50, 0.05), VNR_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(ImageStab3_Util_isShaking(both, 1, &flag, 100, 50, 0.05), VNR_OK);
  EXPECT_EQ(flag, 0);
  // The planted 9 must survive both refusals: a zero width or a negative ratio leaves the flag
  // unwritten.
  flag = 9;
  EXPECT_EQ(ImageStab3_Util_isStable(&id, 1, &flag, 0, 50, 0.1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3_Util_isStable(&id, 1, &flag, 100, 50, -0.1), VNR_ERROR_PARAM);
  EXPECT_EQ(flag, 9);

  // The fixed-point family: ratio 1639 / 32768 of 100 gives the limit 5.
  const Mvec6F32 f5{32768, 0, 5 << 15, 0, 32768, 0}, f6{32768, 0, 6 << 15, 0, 32768, 0};
  // 1639 * 100 / 32768 is about 5.002 and the limit is its whole part. Kept as 5.002 it would make
  // a motion of exactly 5 count as fixed, which the next check rules out.
  ASSERT_EQ(ImageStab3_Util_isStableF(&f5, 1, &flag, 100, 50, 1639), VNR_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(ImageStab3_Util_isFixedF(&f5, &flag, 100, 50, 1639), VNR_OK);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(ImageStab3_Util_isStableF(&f6, 1, &flag, 100, 50, 1639), VNR_OK);
  EXPECT_EQ(flag, 0);
  // Accumulated shaking against n x 5: one motion of 6 exceeds 5; motions of 3 accumulate 3, 6, 12, 24,
  // which stays within 10 and 15 and exceeds 20 at the fourth.
  const Mvec6F32 f3{32768, 0, 3 << 15, 0, 32768, 0};
  ASSERT_EQ(ImageStab3_Util_isShakingF(&f6, 1, &flag, 100, 50, 1639), VNR_OK);
  EXPECT_EQ(flag, 1);
  const Mvec6F32 threes[4] = {f3, f3, f3, f3};
  for (int32_t n = 1; n <= 4; ++n) {
    ASSERT_EQ(ImageStab3_Util_isShakingF(threes, n, &flag, 100, 50, 1639), VNR_OK);
    EXPECT_EQ(flag, n == 4 ? 1 : 0) << n;
  }
}

TEST(UtilClipping, QuadrilateralMaxRectAndRange) {
  const Mvec8Real id = identity8();
  const Rect image{0, 0, 100, 80}, clip{10, 5, 90, 70};
  double q[8];
  int32_t margin = 0;
  ASSERT_EQ(ImageStab3_Util_calcClippingQuadr(&id, q, &image, &clip, &margin), VNR_OK);
  EXPECT_EQ(q[2], 90.0);
  EXPECT_EQ(q[7], 70.0);
  EXPECT_EQ(margin, 5);  // top distance; right (98 - 90) = 8, bottom (78 - 70) = 8
  Mvec8Real sh = identity8();
  sh.m[2] = 12.5;
  ASSERT_EQ(ImageStab3_Util_calcClippingQuadr(&sh, q, &image, &clip, &margin), VNR_OK);
  EXPECT_EQ(margin, -4);  // 98 - 102.5, truncated toward zero
  // Without an image the expected margin is 0 - 90, the clip's right edge measured against zero;
  // the bottom edge would give the larger -70. The two-pixel allowance of the earlier cases does
  // not enter.
  ASSERT_EQ(ImageStab3_Util_calcClippingQuadr(&id, q, nullptr, &clip, &margin), VNR_OK);
  EXPECT_EQ(margin, -90);
  const Rect bad{5, 5, 5, 10};
  EXPECT_EQ(ImageStab3_Util_calcClippingQuadr(&id, q, &image, &bad, &margin), VNR_ERROR_PARAM);

  // Largest rectangle under the identity: one strictly inside keeps its place (evenness aside).
  Rect r{10, 5, 91, 70};
  int32_t unchanged = 0;
  ASSERT_EQ(ImageStab3_Util_calcMaxClippingRect(&id, &r, &image, &image, &unchanged), VNR_OK);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 90);  // odd width lowered
  EXPECT_EQ(r.bottom, 69);
  // One covering the image becomes {left + 1, top + 1, right, bottom}, then even.
  r = Rect{-5, -5, 200, 200};
  ASSERT_EQ(ImageStab3_Util_calcMaxClippingRect(&id, &r, &image, &image, &unchanged), VNR_OK);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 99);
  EXPECT_EQ(r.bottom, 79);
  // A shift of the motion by 10 moves the image's preimage left by 10.
  r = Rect{0, 0, 100, 80};
  Mvec8Real s10 = identity8();
  s10.m[2] = 10;
  // The image's preimage spans x from -10 to 90. The left limit, -10 + 1 = -9, lies outside the
  // rectangle, so left stays 0, while top is still raised to 1. The flag pointer may be null.
  ASSERT_EQ(ImageStab3_Util_calcMaxClippingRect(&s10, &r, &image, &image, nullptr), VNR_OK);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.top, 1);

  int32_t ok = -1;
  const Rect out{10, 10, 90, 70};
  ASSERT_EQ(ImageStab3_Util_checkOutputRange(&id, &out, &image, &ok), VNR_OK);
  EXPECT_EQ(ok, 1);
  ASSERT_EQ(ImageStab3_Util_checkOutputRange(&s10, &out, &image, &ok), VNR_OK);
  EXPECT_EQ(ok, 1);  // the preimage of x = 10 is 0
  Mvec8Real s11 = identity8();
  // The left edge x = 10 now maps back to -0.5, outside the image, whereas 0 in the case before
  // still counted as inside.
  s11.m[2] = 10.5;
  ASSERT_EQ(ImageStab3_Util_checkOutputRange(&s11, &out, &image, &ok), VNR_OK);
  EXPECT_EQ(ok, 0);
}

// ---------------------------------------------------------------------------------------------------
// Block luma shrink

uint8_t luma(const Frame& f, int32_t x, int32_t y) {
  // Codes up to 22 are read as interleaved 4:2:2, where four bytes hold two pixels and the format
  // decides which bytes are luma. Pixel 5 is the second of group 2, so its byte is 8 + y1. Other
  // formats have luma in plane 0, one byte per pixel.
  const int32_t F = f.im.format;
  if (F <= 22) {
    int32_t y0, y1, u, v;
    ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, F);
    return f.at(0, (x / 2) * 4 + ((x & 1) ? y1 : y0), y);
  }
  return f.at(0, x, y);
}

// Each 2 x 2 cell contributes its upper-left and lower-right pixel, so half of the block's f * f
// pixels are summed. With l = log2 f that makes 2^(2l - 1) samples, and half of that is added
// before the shift to round. For f = 4: 8 samples, add 4, shift by 3.
uint8_t block_oracle(const Frame& s, int32_t x0, int32_t y0, int32_t f) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < f; y += 2)
    for (int32_t x = 0; x < f; x += 2) sum += luma(s, x0 + x, y0 + y) + luma(s, x0 + x + 1, y0 + y + 1);
  const int l = f == 4 ? 2 : f == 8 ? 3 : 4;
  return uint8_t((sum + (1u << (2 * l - 2))) >> (2 * l - 1));
}

TEST(UtilShrink, BlocksColumnsAndRows) {
  struct Case {
    int32_t format, W, H, factor, dw, dh;
  } cases[] = {
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 100, 40, 8, 13, 5}, {IMAGE_FORMAT_YUV422_PLANAR, 64, 36, 4, 16, 9},
      {IMAGE_FORMAT_YUV422_YUYV, 100, 48, 8, 13, 6},       {IMAGE_FORMAT_YUV422_VUYY, 64, 36, 16, 5, 3},
      {IMAGE_FORMAT_YUV422_YYVU, 36, 20, 4, 9, 5},
  };
  for (const Case& c : cases) {
    Frame src(c.format, c.W, c.H);
    src.fill_random(uint32_t(c.format));
    Frame dst(IMAGE_FORMAT_UINT8, c.dw, c.dh);
    const int32_t rows = c.H / c.factor;
    ASSERT_EQ(ImageStab3_Util_block_shrink_Y(&dst.im, &src.im, c.factor, 0, rows), VNR_OK);
    const int32_t n = c.W / c.factor;
    for (int32_t i = 0; i < c.dh; ++i) {
      // Destination rows past the last whole block repeat a block flush with the bottom edge. In
      // the 36-row case with factor 16, rows is 2 and row 2 reads from 36 - 16 = 20, overlapping
      // row 1. The call's row end is the number of whole blocks, yet these extra rows are filled
      // as well.
      const int32_t sy = i < rows ? i * c.factor : c.H - c.factor;
      for (int32_t j = 0; j < c.dw; ++j) {
        // Columns past the whole blocks do the same at the right edge: width 100 with factor 8 has
        // 12 blocks, and column 12 starts at 92. Clearing the lowest bit of the width keeps the
        // start on a pixel pair, as interleaved formats need.
        const int32_t sx = j < n ? j * c.factor : (c.W & ~1) - c.factor;
        EXPECT_EQ(dst.at(0, j, i), block_oracle(src, sx, sy, c.factor))
            << c.format << " factor " << c.factor << " at " << j << "," << i;
      }
    }
  }
}

TEST(UtilShrink, RowRangeAndRefusals) {
  Frame src(IMAGE_FORMAT_YUV420_PLANAR, 64, 64);
  src.fill_random(2);
  Frame dst(IMAGE_FORMAT_UINT8, 8, 8);
  // The row range is half-open: rows 2, 3 and 4 are written and the rest keep their zeros. That
  // lets callers split the destination into separate row bands.
  ASSERT_EQ(ImageStab3_Util_block_shrink_Y(&dst.im, &src.im, 8, 2, 5), VNR_OK);
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t j = 0; j < 8; ++j)
      EXPECT_EQ(dst.at(0, j, i), (i >= 2 && i < 5) ? block_oracle(src, 8 * j, 8 * i, 8) : 0) << j << "," << i;
  Frame untouched(IMAGE_FORMAT_UINT8, 8, 8);
  // The factors 6 and 0 are refused as parameters, while a single-plane UINT8 source is refused as
  // an unsupported format. None of the three calls may write to the destination, so one frame
  // serves them all and is checked once at the end.
  EXPECT_EQ(ImageStab3_Util_block_shrink_Y(&untouched.im, &src.im, 6, 0, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3_Util_block_shrink_Y(&untouched.im, &src.im, 0, 0, 8), VNR_ERROR_PARAM);
  Frame rgb(IMAGE_FORMAT_UINT8, 64, 64);
  EXPECT_EQ(ImageStab3_Util_block_shrink_Y(&untouched.im, &rgb.im, 8, 0, 8), VNR_ERROR_UNSUPPORTED);
  EXPECT_TRUE(
      std::all_of(untouched.plane[0].begin(), untouched.plane[0].end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
