// Response curves against the C maths library and their algebra; luma table mapping in place and not,
// over strips.
#include <gtest/gtest.h>

#include <cmath>

#include "hdrutil/hdrutil_cparam.h"
#include "hdrutil/hdrutil_lut.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Pins down the arithmetic of per-channel curves of the form gain * x^exponent and the byte-table
// mapping of luma images. The log2 table is checked first, then identity, inverse, composition and
// evaluation of the curves, with set building a curve that is equal in each channel. The table
// mapping is run serially, through an executor and in place, and compared with a plain lookup per
// pixel. Both halves end with the arguments that must be refused.
TEST(HdrCParam, Log2TableWithinOneUlp) {
  // The logarithm of 0 is minus infinity, so entry 0 holds a finite 0.0 and cannot be told from
  // entry 255, the true log2(1). Code using the table has to treat level 0 separately.
  EXPECT_EQ(HDRUtil_tab_log2[0], 0.0);
  EXPECT_EQ(HDRUtil_tab_log2[255], 0.0);
  for (int i = 1; i < 256; ++i) {
    const double exact = std::log2(double(i) / 255.0);
    // The bound is the gap to the next double towards zero. At i = 255 the exact value is 0 and
    // the gap vanishes, leaving only 1e-300.
    EXPECT_LE(std::fabs(HDRUtil_tab_log2[i] - exact), std::fabs(std::nextafter(exact, 0.0) - exact) + 1e-300)
        << i;
  }
  EXPECT_EQ(HDRUtil_tab_log2[1], -7.994353436858857);
  EXPECT_EQ(HDRUtil_tab_log2[128], -0.9943534368588579);
  EXPECT_EQ(HDRUtil_tab_log2[254], -0.005668750086692064);
}

HDRUtilCParam set(double a, double g) {
  HDRUtilCParam p;
  for (auto& c : p.ch) c[0] = a, c[1] = g;
  return p;
}

TEST(HdrCParam, IdentityInverseCompositionAndApply) {
  HDRUtilCParam id;
  ASSERT_EQ(HDRUtilCParam_setIdentity(&id), VNR_OK);
  for (int c = 0; c < 4; ++c)
    for (int x = 0; x < 256; ++x) EXPECT_EQ(HDRUtilCParam_apply(x, &id, c), x);
  const HDRUtilCParam gain = set(1.2, 1.0);
  // 1.2 * 255 = 306: the result is not cut to 255, so a caller storing bytes must clamp it.
  EXPECT_EQ(HDRUtilCParam_apply(255, &gain, 0), 306);
  EXPECT_EQ(HDRUtilCParam_apply(0, &gain, 2), 0);
  const HDRUtilCParam curve = set(0.8, 1.7);
  for (int x = 1; x < 256; ++x)
    EXPECT_EQ(HDRUtilCParam_apply(x, &curve, 3), int(0.8 * std::exp2(1.7 * std::log2(x / 255.0)) * 255 + 0.5))
        << x;

  HDRUtilCParam inv = set(4, 2);
  ASSERT_EQ(HDRUtilCParam_inv(&inv, &inv), VNR_OK);  // in place
  // Solving y = a * x^g for x gives gain a^(-1/g) and exponent 1/g: for 4 and 2 that is 4^(-1/2) =
  // 0.5 and 0.5. The gain needs the old exponent, which matters when output and input are the same
  // record.
  EXPECT_DOUBLE_EQ(inv.ch[1][0], 0.5);
  EXPECT_DOUBLE_EQ(inv.ch[1][1], 0.5);
  HDRUtilCParam back;
  HDRUtilCParam_inv(&back, &inv);
  EXPECT_NEAR(back.ch[0][0], 4, 1e-12);
  EXPECT_NEAR(back.ch[0][1], 2, 1e-12);

  const HDRUtilCParam p = set(2, 1), q = set(4, 0.5);
  HDRUtilCParam r, acc = q;
  ASSERT_EQ(HDRUtilCParam_mul(&r, &p, &q), VNR_OK);
  // The product applies q first, then p: 2 * (4 * x^0.5)^1 = 8 * x^0.5. The reverse order would
  // give a gain of 4 * 2^0.5, about 5.66, so these numbers fix the order of the operands.
  EXPECT_DOUBLE_EQ(r.ch[2][0], 8);
  EXPECT_DOUBLE_EQ(r.ch[2][1], 0.5);
  HDRUtilCParam_mul(&acc, &p, &acc);  // in place, as the chain of frames is built
  EXPECT_EQ(acc.ch[0][0], r.ch[0][0]);
  EXPECT_EQ(acc.ch[0][1], r.ch[0][1]);
  HDRUtilCParam left, right;
  HDRUtilCParam_mul(&left, &id, &curve);
  HDRUtilCParam_mul(&right, &curve, &id);
  EXPECT_NEAR(left.ch[0][0], 0.8, 1e-15);
  EXPECT_NEAR(right.ch[0][0], 0.8, 1e-15);
  EXPECT_EQ(right.ch[0][1], 1.7);
}

TEST(HdrCParam, BadArguments) {
  HDRUtilCParam p = set(1, 1);
  EXPECT_EQ(HDRUtilCParam_setIdentity(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilCParam_inv(nullptr, &p), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilCParam_inv(&p, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilCParam_mul(&p, nullptr, &p), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtilCParam_mul(&p, &p, nullptr), VNR_ERROR_PARAM);
  // The function returns a level and has no status, so a null curve or a channel outside 0..3
  // yields 0, the same value as a valid black.
  EXPECT_EQ(HDRUtilCParam_apply(100, nullptr, 0), 0);
  EXPECT_EQ(HDRUtilCParam_apply(100, &p, 4), 0);
  EXPECT_EQ(HDRUtilCParam_apply(100, &p, -1), 0);
  EXPECT_EQ(HDRUtilCParam_apply(300, &p, 0), 255);  // level taken into 0..255
  EXPECT_EQ(HDRUtilCParam_apply(-5, &p, 0), 0);
}

TEST(HdrLut, MapsEveryPixelInPlaceOrNot) {
  uint8_t table[256];
  // 7 is odd, so i * 7 mod 256 takes each value once and the table is a permutation; a lookup with
  // a wrong index gives a wrong byte.
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - (i * 7) % 256);
  PixelEnv env;
  ParallelExecutor* ex = env.executor(3);
  for (int32_t w : {1, 31, 32, 33, 70}) {
    for (int32_t h : {1, 99, 100, 101}) {
      const TestImage src(w, h, IMAGE_FORMAT_UINT8, uint32_t(w * h), 3);  // padded rows
      TestImage dst(w, h, IMAGE_FORMAT_UINT8, 5), in_place(src), split(w, h, IMAGE_FORMAT_UINT8, 5);
      // Built on dst, whose rows are not padded as those of src are, so source and destination
      // advance by different pitches.
      TestImage e(dst);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) e.at(0, x, y) = table[src.at(0, x, y)];
      ASSERT_EQ(HDRUtil_applyLutY(nullptr, &dst.im, &src.im, table), VNR_OK);
      EXPECT_TRUE(dst.same_pixels(e)) << w << "x" << h;
      ASSERT_EQ(HDRUtil_applyLutY(ex, &split.im, &src.im, table), VNR_OK);
      EXPECT_TRUE(split.same_pixels(e)) << w << "x" << h;
      ASSERT_EQ(HDRUtil_applyLutY(ex, &in_place.im, &in_place.im, table), VNR_OK);
      // in_place keeps the padded rows of src while e has none, so the two are compared sample by
      // sample.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ASSERT_EQ(in_place.at(0, x, y), e.at(0, x, y));
      Image view = in_place.im;  // another record over the same plane also maps in place
      ASSERT_EQ(HDRUtil_applyLutY(nullptr, &view, &in_place.im, table), VNR_OK);
    }
  }
}

TEST(HdrLut, Statuses) {
  uint8_t table[256] = {};
  TestImage a(8, 4, IMAGE_FORMAT_UINT8), b(8, 5, IMAGE_FORMAT_UINT8), c(8, 4, IMAGE_FORMAT_BAYER8_RGGB),
      empty(0, 4, IMAGE_FORMAT_UINT8);
  const TestImage before(a);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, nullptr, &a.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, &a.im, nullptr, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, &a.im, &a.im, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, &a.im, &b.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, &a.im, &c.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, &c.im, &a.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_applyLutY(nullptr, &empty.im, &empty.im, table), VNR_ERROR_PARAM);
  // The table holds only zeros, so a refused call that still mapped something would have blackened
  // samples of a.
  EXPECT_TRUE(a.same_pixels(before));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
