// The stabiliser's shared motion routines: conversions, origins, damping, stability tests and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engines/moviestab/core/moviestab3_util.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::ident6;
using test::ident8;
using test::shift6;
using test::shift8;

TEST(MovieStab3UtilConvert, Mvec6F32ToMvec8RealScalesByTwoToTheMinus15) {
  Mvec8Real out;
  Mvec6F32 m = ident6();
  ASSERT_EQ(MovieStab3_Util_Mvec6F32_toMvec8Real(&out, &m), VNR_OK);
  const double expect[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.m[i], expect[i]) << i;
  m.tx = 32768;
  m.b = -16384;
  ASSERT_EQ(MovieStab3_Util_Mvec6F32_toMvec8Real(&out, &m), VNR_OK);
  EXPECT_EQ(out.m[2], 1.0);
  EXPECT_EQ(out.m[1], -0.5);
}

TEST(MovieStab3UtilConvert, Mvec8RealToMvec6F32DividesByM8AndRefusesFarTranslations) {
  Mvec8Real in = shift8(2.5, -1.0);
  for (double& v : in.m) v *= 2.0;  // the same motion with m8 = 2
  Mvec6F32 out;
  ASSERT_EQ(MovieStab3_Util_Mvec8Real_toMvec6F32(&out, &in), VNR_OK);
  EXPECT_EQ(out.a, 32768);
  EXPECT_EQ(out.tx, 81920);
  EXPECT_EQ(out.ty, -32768);
  // 40000 pixels is beyond 2^30 / 32768: identity and a refusal.
  in = shift8(40000.0, 0.0);
  in.m[0] = 2.0;
  EXPECT_EQ(MovieStab3_Util_Mvec8Real_toMvec6F32(&out, &in), VNR_ERROR_PARAM);
  EXPECT_EQ(out.a, 32768);
  EXPECT_EQ(out.tx, 0);
  in = ident8();
  in.m[8] = 0.0;  // every term infinite
  EXPECT_EQ(MovieStab3_Util_Mvec8Real_toMvec6F32(&out, &in), VNR_ERROR_PARAM);
}

TEST(MovieStab3UtilOrigin, ChangeOriginFMapsLikeTheMovedMotion) {
  // out(p) = in(p + o) - o, compared with the double computation at several points.
  Mvec6F32 in{30000, -2000, 5 << 15, 2100, 31000, -(3 << 15)};
  const int32_t ox = 100 << 15, oy = -(40 << 15);
  Mvec6F32 out;
  ASSERT_EQ(MovieStab3_Util_changeOriginMvecF(&out, &in, ox, oy), VNR_OK);
  for (int32_t x : {-200, 0, 37, 640}) {
    for (int32_t y : {-100, 0, 55}) {
      const double px = x + 100.0, py = y - 40.0;
      const double ex = (in.a * px + in.b * py + in.tx) / 32768.0 - 100.0;
      const double ey = (in.c * px + in.d * py + in.ty) / 32768.0 + 40.0;
      int32_t gx, gy;
      Mvec6F32_trans(&out, &gx, &gy, x, y);
      EXPECT_NEAR(gx, ex, 1.0) << x << "," << y;
      EXPECT_NEAR(gy, ey, 1.0) << x << "," << y;
    }
  }
  // In place gives the same.
  Mvec6F32 same = in;
  ASSERT_EQ(MovieStab3_Util_changeOriginMvecF(&same, &same, ox, oy), VNR_OK);
  EXPECT_EQ(same.tx, out.tx);
  EXPECT_EQ(same.ty, out.ty);
}

TEST(MovieStab3UtilOrigin, DivBySingularMotionKeepsTheDividend) {
  const Mvec8Real a = shift8(3.0, 4.0);
  Mvec8Real zero = ident8();
  for (double& v : zero.m) v = 0.0;
  Mvec8Real out;
  EXPECT_EQ(MovieStab3_Util_div(&out, &a, &zero), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.m[i], a.m[i]);
  const Mvec6F32 af = shift6(3.0, 4.0);
  Mvec6F32 zf{0, 0, 0, 0, 0, 0}, of;
  EXPECT_EQ(MovieStab3_Util_divF(&of, &af, &zf), VNR_OK);
  EXPECT_EQ(of.tx, af.tx);
  // a / a is the identity.
  EXPECT_EQ(MovieStab3_Util_divF(&of, &af, &af), VNR_OK);
  EXPECT_EQ(of.tx, 0);
  EXPECT_EQ(of.a, 32768);
}

TEST(MovieStab3UtilDamping, ApproachRefFEndsAtReferenceAndSource) {
  const Mvec6F32 ref{30000, 100, -700000, -50, 33000, 12345};
  const Mvec6F32 src{32768, -3, 1000, 7, 32000, -99999};
  Mvec6F32 out;
  ASSERT_EQ(MovieStab3_Util_approachRefF(&out, &ref, &src, 32768), VNR_OK);
  EXPECT_EQ(std::vector<int32_t>({out.a, out.b, out.tx, out.c, out.d, out.ty}),
            std::vector<int32_t>({ref.a, ref.b, ref.tx, ref.c, ref.d, ref.ty}));
  ASSERT_EQ(MovieStab3_Util_approachRefF(&out, &ref, &src, 0), VNR_OK);
  EXPECT_EQ(out.tx, src.tx);
  EXPECT_EQ(out.ty, src.ty);
  // Halfway: src + ((ref - src) · 16384) >> 15 with an arithmetic shift.
  ASSERT_EQ(MovieStab3_Util_approachRefF(&out, &ref, &src, 16384), VNR_OK);
  EXPECT_EQ(out.tx, 1000 + ((int64_t(-700000) - 1000) * 16384 >> 15));
  EXPECT_EQ(MovieStab3_Util_approachRefF(&out, &ref, &src, 32769), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Util_approachRefF(&out, &ref, &src, -1), VNR_ERROR_PARAM);
  // Null ref and src stand for the identity.
  ASSERT_EQ(MovieStab3_Util_approachRefF(&out, nullptr, nullptr, 1234), VNR_OK);
  EXPECT_EQ(out.a, 32768);
  EXPECT_EQ(out.tx, 0);
}

TEST(MovieStab3UtilDamping, PseudoMotionIsTheMeanPulledTowardIdentity) {
  const Mvec6F32 ring[3] = {shift6(3.0, -6.0), shift6(6.0, 0.0), shift6(0.0, 3.0)};
  Mvec6F32 out;
  ASSERT_EQ(MovieStab3_Util_calcPseudoMvecF(ring, 3, &out, 0), VNR_OK);
  EXPECT_EQ(out.tx, 3 << 15);
  EXPECT_EQ(out.ty, -(1 << 15));
  ASSERT_EQ(MovieStab3_Util_calcPseudoMvecF(ring, 3, &out, 16384), VNR_OK);
  EXPECT_EQ(out.tx, 3 << 14);
  EXPECT_EQ(MovieStab3_Util_calcPseudoMvecF(ring, 0, &out, 0), VNR_ERROR_PARAM);
  Mvec8Real r8[2] = {shift8(2.0, 0.0), shift8(4.0, 2.0)}, o8;
  ASSERT_EQ(MovieStab3_Util_calcPseudoMvec(r8, 2, &o8, 0.5), VNR_OK);
  EXPECT_DOUBLE_EQ(o8.m[2], 1.5);
  EXPECT_DOUBLE_EQ(o8.m[5], 0.5);
  EXPECT_DOUBLE_EQ(o8.m[0], 1.0);
}

TEST(MovieStab3UtilStability, CornerMovedByExactlyTIsStableButNotFixed) {
  // T = (ratio · max(w, h)) >> 15 = (327 · 640) >> 15 = 6 pixels.
  const int32_t w = 640, h = 480, ratio = 327;
  const Mvec6F32 m = shift6(6.0, 0.0);
  int32_t flag = -1;
  ASSERT_EQ(MovieStab3_Util_isFixedF(&m, &flag, w, h, ratio), VNR_OK);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(MovieStab3_Util_isStableF(&m, 1, &flag, w, h, ratio), VNR_OK);
  EXPECT_EQ(flag, 1);
  const Mvec6F32 five = shift6(5.0, -5.0);
  ASSERT_EQ(MovieStab3_Util_isFixedF(&five, &flag, w, h, ratio), VNR_OK);
  EXPECT_EQ(flag, 1);
  // A scale of 3% moves the corner at x = 320 by 9.6 pixels.
  Mvec6F32 ring[2] = {ident6(), ident6()};
  ring[1].a = ring[1].d = 32768 + 983;
  ASSERT_EQ(MovieStab3_Util_isStableF(ring, 2, &flag, w, h, ratio), VNR_OK);
  EXPECT_EQ(flag, 0);
  // The double forms agree on the same case.
  const Mvec8Real m8 = shift8(6.0, 0.0);
  ASSERT_EQ(MovieStab3_Util_isFixed(&m8, &flag, w, h, 6.0 / 640.0), VNR_OK);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(MovieStab3_Util_isStable(&m8, 1, &flag, w, h, 6.0 / 640.0), VNR_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(MovieStab3_Util_isStableF(&m, 0, &flag, w, h, ratio), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Util_isFixed(&m8, &flag, 0, h, 0.1), VNR_ERROR_PARAM);
}

TEST(MovieStab3UtilStability, ShakingNeedsMotionBothWays) {
  const int32_t w = 100, h = 100;
  int32_t flag = -1;
  Mvec8Real both[2] = {shift8(5.0, 0.0), shift8(-5.0, 0.0)};
  ASSERT_EQ(MovieStab3_Util_isShaking(both, 2, &flag, w, h, 0.04), VNR_OK);
  EXPECT_EQ(flag, 1);
  Mvec8Real one[2] = {shift8(5.0, 0.0), shift8(6.0, 0.0)};
  ASSERT_EQ(MovieStab3_Util_isShaking(one, 2, &flag, w, h, 0.04), VNR_OK);
  EXPECT_EQ(flag, 0);
  // The F form's running sums: sx := sx + max(sx, dx). Two moves of 5 give 5 then 10 > 2 · 4.
  Mvec6F32 f[2] = {shift6(5.0, 0.0), shift6(5.0, 0.0)};
  ASSERT_EQ(MovieStab3_Util_isShakingF(f, 2, &flag, w, h, 1310), VNR_OK);  // T = 4
  EXPECT_EQ(flag, 1);
  Mvec6F32 still[2] = {ident6(), ident6()};
  ASSERT_EQ(MovieStab3_Util_isShakingF(still, 2, &flag, w, h, 1310), VNR_OK);
  EXPECT_EQ(flag, 0);
  // Long rings of large motions do not overflow the sums.
  std::vector<Mvec6F32> many(200, shift6(-30000.0, 30000.0));
  ASSERT_EQ(MovieStab3_Util_isShakingF(many.data(), 200, &flag, w, h, 0), VNR_OK);
  EXPECT_EQ(flag, 1);
}

TEST(MovieStab3UtilClipping, IdentityMarginIsMinusTwoAtTheFarBorders) {
  const Rect r{0, 0, 640, 480};
  const Mvec8Real m = ident8();
  double quad[8];
  int32_t margin = 0;
  ASSERT_EQ(MovieStab3_Util_calcClippingQuadr(&m, quad, &r, &r, &margin), VNR_OK);
  EXPECT_EQ(margin, -2);
  EXPECT_EQ(quad[2], 640.0);
  EXPECT_EQ(quad[7], 480.0);
  const Rect inner{10, 10, 600, 400};
  const Mvec8Real s = shift8(-3.5, 0.0);
  ASSERT_EQ(MovieStab3_Util_calcClippingQuadr(&s, quad, &r, &inner, &margin), VNR_OK);
  EXPECT_EQ(margin, 6);  // top-left x: 10 - 3.5 = 6.5, truncated
  const Rect empty{5, 5, 5, 9};
  EXPECT_EQ(MovieStab3_Util_calcClippingQuadr(&m, quad, &r, &empty, &margin), VNR_ERROR_PARAM);
  // Without a bound every limit is 0.
  ASSERT_EQ(MovieStab3_Util_calcClippingQuadr(&m, quad, nullptr, &inner, nullptr), VNR_OK);
}

TEST(MovieStab3UtilClipping, OutputRangeExcludesTheRightAndBottomEdges) {
  const Rect r{0, 0, 64, 48};
  const Mvec8Real m = ident8();
  int32_t flag = -1;
  ASSERT_EQ(MovieStab3_Util_checkOutputRange(&m, &r, &r, &flag), VNR_OK);
  EXPECT_EQ(flag, 0);
  const Rect inner{1, 1, 63, 47};
  ASSERT_EQ(MovieStab3_Util_checkOutputRange(&m, &inner, &r, &flag), VNR_OK);
  EXPECT_EQ(flag, 1);
  // m maps output to input; its inverse carries r1 into input coordinates: a shift of +2 moves r1 to
  // the left by 2, out of r2.
  const Mvec8Real s = shift8(2.0, 0.0);
  ASSERT_EQ(MovieStab3_Util_checkOutputRange(&s, &inner, &r, &flag), VNR_OK);
  EXPECT_EQ(flag, 0);
}

TEST(MovieStab3UtilClipping, MaxClippingRectShrinksToEvenSizes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> t(-20.0, 20.0), a(-0.03, 0.03);
  const Rect bound{0, 0, 640, 480}, spare{0, 0, 1, 1};
  for (int n = 0; n < 200; ++n) {
    Mvec8Real m = ident8();
    m.m[0] += a(rng);
    m.m[1] = a(rng);
    m.m[3] = a(rng);
    m.m[4] += a(rng);
    m.m[2] = t(rng);
    m.m[5] = t(rng);
    Rect r{0, 0, 640, 480};
    int32_t flag = -1;
    ASSERT_EQ(MovieStab3_Util_calcMaxClippingRect(&m, &r, &bound, &spare, &flag), VNR_OK);
    EXPECT_EQ((r.right - r.left) % 2, 0);
    EXPECT_EQ((r.bottom - r.top) % 2, 0);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 640);
    EXPECT_TRUE(flag == 0 || flag == 1);
  }
  // A pure shift left by 10: the bound's inverse image starts at x = 10, so left becomes 11.
  const Mvec8Real s = shift8(-10.0, 0.0);
  Rect r{0, 0, 640, 480};
  int32_t flag = -1;
  ASSERT_EQ(MovieStab3_Util_calcMaxClippingRect(&s, &r, &bound, &spare, &flag), VNR_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.top, 1);       // the top edge at y = 0 moves to trunc(0 + 1)
  EXPECT_EQ(r.right, 639);   // 629 columns made even
  EXPECT_EQ(r.bottom, 479);  // 479 rows made even
}

TEST(MovieStab3UtilGeometry, AffineMvecRemovesTheTilts) {
  Mvec8Real in = shift8(4.0, -2.0), out;
  in.m[1] = 0.01;
  ASSERT_EQ(MovieStab3_Util_getAffineMvec(&out, &in, 640, 480, 500.0), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(out.m[i], in.m[i]) << i;  // already affine
  in.m[6] = 1e-4;
  in.m[7] = -2e-4;
  ASSERT_EQ(MovieStab3_Util_getAffineMvec(&out, &in, 640, 480, 500.0), VNR_OK);
  EXPECT_EQ(out.m[6], 0.0);
  EXPECT_EQ(out.m[7], 0.0);
  EXPECT_EQ(out.m[8], 1.0);
  EXPECT_NEAR(out.m[0], 1.0, 1e-2);
  EXPECT_EQ(MovieStab3_Util_getAffineMvec(&out, &in, 640, 480, 0.0), VNR_ERROR_PARAM);
}

TEST(MovieStab3UtilGeometry, RollingShutterTransformOfAStillFrameIsIdentity) {
  const Mvec8Real still = ident8();
  Mvec8Real out;
  ASSERT_EQ(MovieStab3_Util_calcRSTransform(&out, &still, 320.0, 240.0, 640, 480, 0.8, 0), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-15);
  // A vertical motion of 48 pixels with c = 1 shrinks rows by 1 - 48/480; the inverse stretches them.
  const Mvec8Real down = shift8(0.0, 48.0);
  ASSERT_EQ(MovieStab3_Util_calcRSTransform(&out, &down, 0.0, 0.0, 640, 480, 1.0, 0), VNR_OK);
  EXPECT_NEAR(out.m[4], 1.0 / 0.9, 1e-12);
  EXPECT_EQ(MovieStab3_Util_calcRSTransform(&out, &down, 0.0, 0.0, 640, 480, 1.0, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Util_calcRSTransform(&out, &down, 0.0, 0.0, 0, 480, 1.0, 0), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
