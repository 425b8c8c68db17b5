// Gaussian blurs: radius table and taps, an exact recomputation on a UINT16 impulse, flat images, the
// 16-bit clamp near 65535, refusals, and the pyramid forms against their own compositions of exported
// resize and gaussBlur2 calls.
#include <gtest/gtest.h>

#include "imageproc/imageproc_gauss.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/rawdouble.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// Checks the blur from the bottom up: first the integer taps of gauss_kernel, then
// ImageProc_gaussBlur2 against values worked out from those taps, then ImageProc_pgaussBlur
// against composed(), which rebuilds a pyramid from resize and blur calls. Tests that process
// images build a Proc on an Env, so the Env has to be declared first and outlive it. Where
// instances differ, kImageProcProfile picks the expectation or skips the test. Results are
// compared exactly, so a change in rounding or in the order of operations fails here.
TEST(GaussKernel, RadiusTableAndTaps) {
  GaussKernel k;
  for (auto [sigma, r] : {std::pair{0.5, 2},
                          {1.0, 3},
                          {1.25, 4},
                          {1.4, 5},
                          {1.8, 6},
                          {2.0, 7},
                          {3.0, 10},
                          {5.0, 17},
                          {10.0, 31},
                          {37.0, 101},
                          {60.0, 101},
                          {0.0, 0},
                          {-3.0, 0}}) {
    gauss_kernel(&k, sigma, 202, 202);
    EXPECT_EQ(k.radius, r) << sigma;
  }
  gauss_kernel(&k, 2.0, 400, 400);
  // One side of the symmetric kernel is stored, in units of 1/32768: 6537 + 2 * 13115 = 32767. The
  // ninth value, one past radius 7, must be 0.
  EXPECT_EQ(std::vector<int32_t>(k.q, k.q + 9),
            (std::vector<int32_t>{6537, 5769, 3965, 2122, 885, 287, 73, 14, 0}));
  // A small image limits the radius to half its shorter side, 10 / 2 = 5 and 20 / 2 = 10, but a
  // side of one pixel doesn't: 1 x 500 still gets 101.
  gauss_kernel(&k, 20.0, 10, 10);
  EXPECT_EQ(k.radius, 5);
  gauss_kernel(&k, 30.0, 100, 20);
  EXPECT_EQ(k.radius, 10);
  gauss_kernel(&k, 40.0, 1, 500);
  EXPECT_EQ(k.radius, 101);
  gauss_kernel(&k, 0.0, 50, 50);
  EXPECT_EQ(k.q[0], 32768);
}

TEST(GaussBlur2, Uint16ImpulseIsTheOuterProductOfTheTaps) {
  Env env;
  Proc p(&env, 3);
  TImage im(41, 37, IMAGE_FORMAT_UINT16, iptest::kPad);
  // The impulse is at least 18 samples from each border, well beyond radius 7, so the treatment of
  // edges can't affect the result.
  im.at<uint16_t>(20, 18) = 10000;
  ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &im.im, &im.im, 2.0), VNR_OK);
  GaussKernel k;
  gauss_kernel(&k, 2.0, 41, 37);
  for (int32_t y = 0; y < 37; ++y)
    for (int32_t x = 0; x < 41; ++x) {
      const int32_t dx = std::abs(x - 20), dy = std::abs(y - 18);
      // Each pass rounds on its own, rows before columns; rounding once at the end could give
      // other values. At the centre (6537 * 10000 + 16384) >> 15 = 1995, then (6537 * 1995 +
      // 16384) >> 15 = 398.
      const int64_t row = dx <= 7 ? (int64_t(k.q[dx]) * 10000 + 16384) >> 15 : 0;
      const int64_t want = dy <= 7 ? (int64_t(k.q[dy]) * row + 16384) >> 15 : 0;
      EXPECT_EQ(im.at<uint16_t>(x, y), want) << x << "," << y;
    }
}

TEST(GaussBlur2, FlatImagesStayFlat) {
  Env env;
  Proc p(&env, 2);
  // The taps needn't sum to exactly 32768: at sigma 2 they give 32767, and (255 * 32767 + 16384)
  // >> 15 is still 255.
  for (double sigma : {2.0, 3.0, 20.0})
    for (uint8_t v : {0, 128, 255}) {
      TImage im(50, 44, IMAGE_FORMAT_UINT8);
      im.fill(v);
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &im.im, &im.im, sigma), VNR_OK);
      EXPECT_EQ(im.plane_bytes(0), std::vector<uint8_t>(50 * 44, v)) << sigma;
    }
  if (kImageProcProfile.gauss_yuv_pairs) {
    for (double sigma : {1.25, 2.0, 7.0}) {
      TImage yuv(30, 22, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad);
      yuv.fill(200);
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &yuv.im, &yuv.im, sigma), VNR_OK);
      EXPECT_EQ(yuv.bytes(), std::vector<uint8_t>(yuv.bytes().size(), 200)) << sigma;
    }
  }
  // 16-bit sums of a tap set above 32768 no longer wrap near 65535: the result clamps.
  GaussKernel k;
  gauss_kernel(&k, 5.0, 60, 60);
  int32_t sum = k.q[0];
  for (int32_t i = 1; i <= k.radius; ++i) sum += 2 * k.q[i];
  // Four units too many pass the top: (65535 * 32772 + 16384) >> 15 = 65543, which 16 bits would
  // store as 7. Asserting the sum makes sure that the case still reaches the clamp if the taps
  // change.
  EXPECT_EQ(sum, 32772);
  TImage u(60, 60, IMAGE_FORMAT_UINT16);
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 60; ++x) u.at<uint16_t>(x, y) = 65535;
  ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &u.im, &u.im, 5.0), VNR_OK);
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 60; ++x) ASSERT_EQ(u.at<uint16_t>(x, y), 65535);
}

// UINT16 at sigma <= 1.8: the hsw instance hands over to the 7x7 16-bit filter, which reads samples
// unsigned, so values above 32767 blur like the others (the separable path elsewhere keeps a flat image
// only where the rounded taps sum to 32768).
TEST(GaussBlur2, Uint16SmallSigmaAbove32767) {
  if (!kImageProcProfile.gauss_uint16_to_7x7) GTEST_SKIP() << "UINT16 takes the separable path here";
  Env env;
  Proc p(&env, 2);
  TImage u(40, 12, IMAGE_FORMAT_UINT16);
  // 50000 has its top bit set and would be -15536 as a signed sample.
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 40; ++x) u.at<uint16_t>(x, y) = 50000;
  ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &u.im, &u.im, 1.5), VNR_OK);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(u.at<uint16_t>(x, y), 50000) << x << "," << y;
}

TEST(GaussBlur2, TinySigmaCopiesAndInPlaceEqualsSeparate) {
  Env env;
  Proc p(&env, 4);
  for (int32_t f : {IMAGE_FORMAT_FLOAT, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_UINT16}) {
    TImage s(13, 9, f, iptest::kPad), d(13, 9, f);
    s.fill_random(uint32_t(f));
    // Random bytes can form NaN or infinite floats, so the float image gets multiples of 0.125
    // from -3.0 to 10.5, which float holds exactly.
    if (f == IMAGE_FORMAT_FLOAT)
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x) s.at<float>(x, y) = float(x * 7 - y * 3) * 0.125f;
    for (double sigma : {0.0, -1.0, 1e-17}) {
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &d.im, &s.im, sigma), VNR_OK);
      // For UINT16 sent to the 7x7 filter only the status is checked; the other cases must be
      // exact copies.
      if (f != IMAGE_FORMAT_UINT16 || !kImageProcProfile.gauss_uint16_to_7x7) {
        EXPECT_EQ(d.plane_bytes(0), s.plane_bytes(0)) << f;
      }
    }
    for (double sigma : {2.5, 9.0}) {
      TImage ip(13, 9, f, iptest::kPad);
      ip.buf[0] = s.buf[0];
      // Assigning the vector may move its storage, so dat0 is taken again. The rows line up
      // because both images use the same padding.
      ip.im.dat0 = ip.buf[0].data();
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &d.im, &s.im, sigma), VNR_OK);
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &ip.im, &ip.im, sigma), VNR_OK);
      EXPECT_EQ(ip.plane_bytes(0), d.plane_bytes(0));
      // No executor here, four workers above: equal bytes show that the result doesn't depend on
      // how the rows are shared out.
      Proc none(&env);
      TImage d2(13, 9, f);
      ASSERT_EQ(ImageProc_gaussBlur2(&none.proc, &d2.im, &s.im, sigma), VNR_OK);
      EXPECT_EQ(d2.plane_bytes(0), d.plane_bytes(0));
    }
  }
}

TEST(GaussBlur2, Refusals) {
  Env env;
  Proc p(&env);
  TImage planar(8, 8, IMAGE_FORMAT_YUV420_PLANAR), i32(8, 8, IMAGE_FORMAT_INT32),
      u16(8, 8, IMAGE_FORMAT_UINT16), u8(8, 8, IMAGE_FORMAT_UINT8), yuv(8, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR),
      small(8, 6, IMAGE_FORMAT_UINT8);
  u8.fill(9);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &planar.im, &planar.im, 2.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &i32.im, &i32.im, 2.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &u8.im, &u16.im, 2.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &u8.im, &small.im, 2.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_pgaussBlur(&p.proc, &u8.im, &small.im, 2.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &yuv.im, &yuv.im, 2.0),
            kImageProcProfile.gauss_yuv_pairs ? VNR_OK : VNR_ERROR_PARAM);
  // Infinity is refused with either sign, so negative infinity doesn't count as one of the
  // negative sigmas that mean a copy.
  for (double bad : {std::nan(""), 1.0 / 0.0, -1.0 / 0.0}) {
    EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &u8.im, &u8.im, bad), VNR_ERROR_PARAM);
    EXPECT_EQ(ImageProc_pgaussBlur(&p.proc, &u8.im, &u8.im, bad), VNR_ERROR_PARAM);
  }
  // The mismatched sources are zero-filled, so a partial write into u8 before the refusal would
  // show here.
  EXPECT_EQ(u8.bytes(), std::vector<uint8_t>(64, 9));
  if (!VNR_HEAP_SYSTEM) {
    Env tiny(2048);
    Proc q(&tiny);
    TImage big(400, 100, IMAGE_FORMAT_UINT8);
    big.fill(9);
    // The single 200 makes a blur visible, so unchanged bytes mean that the allocation failed
    // before the in-place image was written.
    big.at<uint8_t>(50, 50) = 200;
    const auto before = big.bytes();
    EXPECT_EQ(ImageProc_gaussBlur2(&q.proc, &big.im, &big.im, 3.0), VNR_ERROR_MALLOC);
    EXPECT_EQ(ImageProc_gaussBlur2(&q.proc, &big.im, &big.im, 1.0), VNR_ERROR_MALLOC);
    EXPECT_EQ(big.bytes(), before);
  }
}

// ---- The pyramid forms against compositions of exported calls.

std::vector<uint8_t> composed(Proc& p, TImage& src, double base,
                              const std::vector<std::tuple<int32_t, int32_t, double>>& levels) {
  // levels: reduced sizes (outermost first) and, for the innermost, its sigma (others 0).
  std::vector<std::unique_ptr<TImage>> t;
  // Held by pointer because TImage can't be copied or moved. levels needs at least one entry: t[0]
  // and levels.back() are read unchecked.
  for (auto [w, h, s] : levels) t.push_back(std::make_unique<TImage>(w, h, src.im.format));
  TImage out(src.im.width, src.im.height, src.im.format);
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &t[0]->im, &src.im), VNR_OK);
  for (size_t i = 1; i < t.size(); ++i)
    EXPECT_EQ(ImageProc_resizeImage(&p.proc, &t[i]->im, &t[i - 1]->im), VNR_OK);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &t.back()->im, &t.back()->im, std::get<2>(levels.back())), VNR_OK);
  // Going up, each image of the descent is overwritten with the enlarged one below it and blurred
  // by base, so the outer levels' own sigmas are not read.
  for (size_t i = t.size() - 1; i > 0; --i) {
    EXPECT_EQ(ImageProc_resizeImage(&p.proc, &t[i - 1]->im, &t[i]->im), VNR_OK);
    EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &t[i - 1]->im, &t[i - 1]->im, base), VNR_OK);
  }
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &out.im, &t[0]->im), VNR_OK);
  EXPECT_EQ(ImageProc_gaussBlur2(&p.proc, &out.im, &out.im, base), VNR_OK);
  return out.plane_bytes(0);
}

TEST(PgaussBlur, EqualsItsComposition) {
  Env env(64 << 20);
  Proc p(&env, 3);
  auto run = [&](TImage& s, double sigma) {
    TImage d(s.im.width, s.im.height, s.im.format);
    EXPECT_EQ(ImageProc_pgaussBlur(&p.proc, &d.im, &s.im, sigma), VNR_OK);
    return d.plane_bytes(0);
  };
  switch (kImageProcProfile.pgauss_form) {
    case PgaussForm::base14_recursive: {
      TImage a(64, 64, IMAGE_FORMAT_UINT8), b(65, 49, IMAGE_FORMAT_UINT8), c(32, 32, IMAGE_FORMAT_UINT8);
      a.fill_random(1);
      b.fill_random(2);
      c.fill_random(3);
      // Variances add, so after base 1.4 a blur of sqrt(9 - 1.96) = 2.65 is left, which is 1.33 on
      // an image of half the size. That is below 1.4, so one level is enough.
      const double s = RawDouble_sqrt(9.0 - 1.4 * 1.4) * 0.5;
      EXPECT_EQ(run(a, 3.0), composed(p, a, 1.4, {{32, 32, s}}));
      EXPECT_EQ(run(b, 3.0), composed(p, b, 1.4, {{32, 24, s}}));
      // 32 x 32 keeps its size: four levels (remainders about 2.65, 2.25, 1.77, 1.08).
      double rem = 3.0;
      // With the size unchanged the remainder isn't halved, and 1.08 is the first one below 1.4.
      for (int i = 0; i < 4; ++i) rem = RawDouble_sqrt(rem * rem - 1.4 * 1.4);
      const std::vector<std::tuple<int32_t, int32_t, double>> lv = {
          {32, 32, 0.0}, {32, 32, 0.0}, {32, 32, 0.0}, {32, 32, rem}};
      ASSERT_EQ(lv.size(), 4u);
      EXPECT_EQ(run(c, 3.0), composed(p, c, 1.4, lv));
      TImage d(40, 30, IMAGE_FORMAT_UINT8);
      d.fill_random(4);
      TImage direct(40, 30, IMAGE_FORMAT_UINT8);
      // 1.25 is below the base of 1.4, so no remainder is left for a reduced level and the plain
      // blur is expected.
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &direct.im, &d.im, 1.25), VNR_OK);
      EXPECT_EQ(run(d, 1.25), direct.plane_bytes(0));
      break;
    }
    case PgaussForm::base16_single: {
      TImage a(1920, 1080, IMAGE_FORMAT_UINT8);
      a.fill_random(5);
      // sqrt(1600 - 256) = 36.66 is divided by 16 in four exact halvings, giving 2.29. The divisor
      // stays 16 although 1080 rows become 64, a ratio of 16.875.
      const double s = RawDouble_sqrt(1600.0 - 256.0) * 0.5 * 0.5 * 0.5 * 0.5;
      EXPECT_EQ(run(a, 40.0), composed(p, a, 16.0, {{120, 64, s}}));
      TImage n(32, 100, IMAGE_FORMAT_UINT8), direct(32, 100, IMAGE_FORMAT_UINT8);
      n.fill_random(6);
      // At 32 columns the plain blur is expected, even with sigma 40 far above the base of 16.
      ASSERT_EQ(ImageProc_gaussBlur2(&p.proc, &direct.im, &n.im, 40.0), VNR_OK);
      EXPECT_EQ(run(n, 40.0), direct.plane_bytes(0));
      break;
    }
    case PgaussForm::base18_split: {
      TImage a(33, 33, IMAGE_FORMAT_UINT8);
      a.fill_random(7);
      // 3.24 is 1.8 squared, so the half-size level gets sqrt(5.76) / 2 = 1.2.
      EXPECT_EQ(run(a, 3.0), composed(p, a, 1.8, {{16, 16, RawDouble_sqrt(9.0 - 3.24) * 0.5}}));
      // A semi-planar source: its luma as a UINT8 image, its chroma left as it was, the chroma step's
      // refusal in the status.
      TImage yuv(33, 33, IMAGE_FORMAT_YUV420_SEMIPLANAR), out(33, 33, IMAGE_FORMAT_YUV420_SEMIPLANAR);
      yuv.fill_random(8);
      yuv.buf[0] = a.buf[0];
      yuv.im.dat0 = yuv.buf[0].data();
      const auto chroma = out.plane_bytes(1);
      EXPECT_NE(ImageProc_pgaussBlur(&p.proc, &out.im, &yuv.im, 3.0), VNR_OK);
      // The luma is complete although the status is an error, so a failure here doesn't mean an
      // untouched destination.
      EXPECT_EQ(out.plane_bytes(0), run(a, 3.0));
      EXPECT_EQ(out.plane_bytes(1), chroma);
      break;
    }
  }
}

TEST(PgaussBlur, DeepRemaindersEndOnSmallImages) {
  Env env;
  Proc p(&env);
  TImage im(12, 10, IMAGE_FORMAT_FLOAT);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) im.at<float>(x, y) = float(x + y);
  // Only the status is checked: a sigma far larger than the image must still come to an end.
  EXPECT_EQ(ImageProc_pgaussBlur(&p.proc, &im.im, &im.im, 1000.0), VNR_OK);
  TImage in_place(24, 20, IMAGE_FORMAT_UINT8), sep(24, 20, IMAGE_FORMAT_UINT8);
  in_place.fill_random(9);
  TImage src(24, 20, IMAGE_FORMAT_UINT8);
  // src keeps the original pixels, because the in-place call overwrites its own input.
  src.buf[0] = in_place.buf[0];
  src.im.dat0 = src.buf[0].data();
  ASSERT_EQ(ImageProc_pgaussBlur(&p.proc, &sep.im, &src.im, 4.0), VNR_OK);
  ASSERT_EQ(ImageProc_pgaussBlur(&p.proc, &in_place.im, &in_place.im, 4.0), VNR_OK);
  EXPECT_EQ(in_place.bytes(), sep.bytes());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
