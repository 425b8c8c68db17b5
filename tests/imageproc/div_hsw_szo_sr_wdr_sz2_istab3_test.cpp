// Division of images: INT32 truncation with the zero divisor and the one overflowing quotient, FLOAT
// in IEEE arithmetic over strips, and the pairs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imageproc/imageproc_arith.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::kPad;
using iptest::Proc;
using iptest::TImage;

// Checks INT32 division on eight chosen pairs, first into a separate destination and then in
// place, against the same table of quotients.
TEST(Div, Int32TruncatesWithoutTrapping) {
  Env e;
  Proc p(&e);
  const int32_t a[] = {7, -7, INT32_MIN, 9, INT32_MIN, 0, 5, -1};
  const int32_t b[] = {-2, 2, -1, 0, 1, 3, -1, INT32_MIN};
  // Quotients drop the fraction towards zero, so 7 / -2 and -7 / 2 both give -3. Division by zero
  // gives 0, and INT32_MIN / -1, whose true quotient 2147483648 does not fit, gives INT32_MIN.
  const int32_t want[] = {-3, -3, INT32_MIN, 0, INT32_MIN, 0, -5, 0};
  TImage s1(8, 1, IMAGE_FORMAT_INT32), s2(8, 1, IMAGE_FORMAT_INT32), d(8, 1, IMAGE_FORMAT_INT32);
  for (int i = 0; i < 8; ++i) {
    s1.at<int32_t>(i, 0) = a[i];
    s2.at<int32_t>(i, 0) = b[i];
  }
  ASSERT_EQ(ImageProc_div(&p.proc, &d.im, &s1.im, &s2.im), VNR_OK);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.at<int32_t>(i, 0), want[i]) << i;
  // In place, as the first source.
  ASSERT_EQ(ImageProc_div(&p.proc, &s1.im, &s1.im, &s2.im), VNR_OK);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s1.at<int32_t>(i, 0), want[i]) << i;
}

TEST(Div, FloatInStripsEqualsTheFpu) {
  // Height 37 does not divide evenly by 3, so strips of unequal height must still cover each row.
  for (int workers : {0, 1, 3}) {
    Env e;
    Proc p(&e, workers);
    const int32_t w = 13, h = 37;
    TImage s1(w, h, IMAGE_FORMAT_FLOAT, kPad), s2(w, h, IMAGE_FORMAT_FLOAT, kPad),
        d(w, h, IMAGE_FORMAT_FLOAT, kPad);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        s1.at<float>(x, y) = u(rng);
        // Where x + y is a multiple of 11 the divisor is zero, so infinities turn up throughout
        // the image and not just at the two hand-set pixels.
        s2.at<float>(x, y) = (x + y) % 11 == 0 ? 0.0f : u(rng);
      }
    // These pixels pin the special cases: 0 / 0 must give NaN, and 1 / -0 must give negative
    // infinity, which shows that the sign of a zero divisor counts.
    s1.at<float>(0, 0) = 0.0f;
    s2.at<float>(0, 0) = 0.0f;
    s1.at<float>(1, 0) = 1.0f;
    s2.at<float>(1, 0) = -0.0f;
    ASSERT_EQ(ImageProc_div(&p.proc, &d.im, &s1.im, &s2.im), VNR_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float want = s1.at<float>(x, y) / s2.at<float>(x, y);
        const float got = d.at<float>(x, y);
        // NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct result.
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got));
        else
          EXPECT_EQ(got, want) << x << "," << y;
      }
    EXPECT_TRUE(std::isnan(d.at<float>(0, 0)));
    EXPECT_EQ(d.at<float>(1, 0), -std::numeric_limits<float>::infinity());
  }
}

TEST(Div, RefusesOtherPairsAndMismatchedImages) {
  Env e;
  Proc p(&e);
  TImage u1(4, 2, IMAGE_FORMAT_UINT8), u2(4, 2, IMAGE_FORMAT_UINT8), d8(4, 2, IMAGE_FORMAT_UINT8);
  TImage f1(4, 2, IMAGE_FORMAT_FLOAT), i2(4, 2, IMAGE_FORMAT_INT32), f3(4, 3, IMAGE_FORMAT_FLOAT);
  TImage df(4, 2, IMAGE_FORMAT_FLOAT);
  // The fill value lets the loops below prove that a refused call left the destination untouched.
  d8.fill(5);
  df.fill(5);
  EXPECT_EQ(ImageProc_div(&p.proc, &d8.im, &u1.im, &u2.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_div(&p.proc, &df.im, &f1.im, &i2.im), VNR_ERROR_PARAM);  // second source not FLOAT
  EXPECT_EQ(ImageProc_div(&p.proc, &df.im, &f1.im, &f3.im), VNR_ERROR_PARAM);  // another size
  for (uint8_t v : d8.bytes()) ASSERT_EQ(v, 5);
  for (uint8_t v : df.bytes()) ASSERT_EQ(v, 5);
  // An image of height 0 is not an error: the call succeeds with nothing to divide.
  TImage z1(4, 0, IMAGE_FORMAT_FLOAT), z2(4, 0, IMAGE_FORMAT_FLOAT), zd(4, 0, IMAGE_FORMAT_FLOAT);
  EXPECT_EQ(ImageProc_div(&p.proc, &zd.im, &z1.im, &z2.im), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
