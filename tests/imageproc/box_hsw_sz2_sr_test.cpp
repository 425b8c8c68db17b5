// Box blurs and sums: the flat-image values of the reciprocals, exact recomputation of the clamped
// windows, the FLOAT column orders of the instance, chroma, in place, strips, refusals and scratch.
#include <gtest/gtest.h>

#include <cstring>

#include "imageproc/imageproc_box.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// Plane 0 is counted in pixels, so there T must be the whole pixel; other planes are counted in
// samples from their row bytes.
template <typename T>
void fill_all(TImage& im, T v, int p = 0) {
  const int32_t w = p == 0 ? im.im.width : im.width_bytes[p] / int32_t(sizeof(T));
  for (int32_t y = 0; y < im.nrows[p]; ++y)
    for (int32_t x = 0; x < w; ++x) im.at<T>(x, y, p) = v;
}

// Collects a plane row by row without its padding, so images with different padding can be
// compared. Interleaved samples come out one by one.
template <typename T>
std::vector<T> samples(TImage& im, int p = 0) {
  std::vector<T> out;
  const int32_t w = im.width_bytes[p] / int32_t(sizeof(T));
  for (int32_t y = 0; y < im.nrows[p]; ++y)
    for (int32_t x = 0; x < w; ++x) out.push_back(im.at<T>(x, y, p));
  return out;
}

// Blurs a constant 30 x 30 image in place and returns the value it settles on. The result must be
// uniform: since windows are clamped at the borders, edge pixels average as many samples as inner
// ones.
uint8_t flat8(int32_t size, uint8_t v, bool blur2) {
  Env env;
  Proc p(&env, 2);
  TImage im(30, 30, IMAGE_FORMAT_UINT8);
  im.fill(v);
  EXPECT_EQ(blur2 ? ImageProc_boxBlur2(&p.proc, &im.im, &im.im, size)
                  : ImageProc_boxBlur(&p.proc, &im.im, &im.im, size),
            VNR_OK);
  const auto b = im.plane_bytes(0);
  for (uint8_t x : b) EXPECT_EQ(x, b[0]);
  return b[0];
}

TEST(BoxBlur, FlatImagesShowTheReciprocals) {
  // The fixed-point reciprocals are not exact, so 255 may come back darker, down to 249 at side
  // 25. These values pin the exact loss for each side.
  for (auto [side, want] : {std::pair{3, 255}, {5, 254}, {7, 255}, {9, 253}, {11, 255}, {15, 254}, {25, 249}})
    EXPECT_EQ(flat8(side, 255, true), want) << side;
  EXPECT_EQ(flat8(5, 128, true), 128);
  EXPECT_EQ(flat8(9, 128, true), 127);
  // Side 2 reaches no neighbour, yet the result is still divided by two in each direction, which
  // leaves a quarter.
  EXPECT_EQ(flat8(2, 255, true), 64);
  // boxBlur gives 253 for each odd side from 3 to 15, where boxBlur2 varies with the side.
  for (int32_t side = 3; side <= 15; side += 2) EXPECT_EQ(flat8(side, 255, false), 253) << side;
}

TEST(BoxBlur, Uint16AsTheWdrEngineCallsIt) {
  Env env;
  Proc p(&env, 3);
  // Each pass multiplies by 5 x 6553 / 32768, just under one: 65535 becomes 65529 after the rows
  // and 65523 after the columns.
  for (auto [v, want] : {std::pair<uint16_t, uint16_t>{65535, 65523}, {65280, 65268}}) {
    TImage im(40, 24, IMAGE_FORMAT_UINT16, iptest::kPad);
    fill_all<uint16_t>(im, v);
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &im.im, &im.im, 5), VNR_OK);
    EXPECT_EQ(samples<uint16_t>(im), std::vector<uint16_t>(40 * 24, want));
  }
  TImage two(9, 9, IMAGE_FORMAT_UINT16);
  fill_all<uint16_t>(two, 65535);
  // A radius of (2 - 1) >> 1 = 0 keeps one sample, but the reciprocal is still 32768 / 2: 65535
  // goes to 32768 and then to 16384.
  ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &two.im, &two.im, 2), VNR_OK);
  EXPECT_EQ(samples<uint16_t>(two), std::vector<uint16_t>(81, 16384));
}

TEST(BoxBlur, SideOneCopiesAndInt32Wraps) {
  Env env;
  Proc p(&env, 2);
  for (int32_t f :
       {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT16, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_YUV420_SEMIPLANAR}) {
    // The source is padded and the destination is not, so the copy must respect both row layouts.
    TImage s(12, 8, f, iptest::kPad), d(12, 8, f);
    s.fill_random(uint32_t(f));
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &d.im, &s.im, 1), VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), s.plane_bytes(0)) << f;
    if (f == IMAGE_FORMAT_YUV420_SEMIPLANAR) {
      EXPECT_EQ(d.plane_bytes(1), s.plane_bytes(1));
    }
  }
  TImage i(3, 2, IMAGE_FORMAT_INT32);
  const int32_t in[6] = {-65536, 65535, 65536, 100000, -5, 7};
  for (int k = 0; k < 6; ++k) i.at<int32_t>(k % 3, k / 3) = in[k];
  ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &i.im, &i.im, 1), VNR_OK);
  // The product with 32768 wraps in 32 bits before the shift by 15, so values outside -65536 to
  // 65535 do not survive: 65536 becomes -65536, and 100000 becomes 100000 - 131072 = -31072.
  EXPECT_EQ(samples<int32_t>(i), (std::vector<int32_t>{-65536, 65535, -65536, -31072, -5, 7}));
}

// Exact recomputation of the rounded UINT16 mean with every window index clamped, also for windows
// longer than the lines.
TEST(BoxBlur, Uint16MatchesTheClampedWindows) {
  Env env;
  Proc p(&env, 4);
  std::mt19937 rng(3);
  // In {3, 2, 9} the radius of 4 exceeds both dimensions, and in {4, 4, 25} the radius is 12, so
  // most of the window repeats border samples. Single rows and columns are covered too.
  for (auto [w, h, side] : {std::tuple{3, 2, 9}, {1, 5, 3}, {7, 1, 5}, {17, 13, 7}, {4, 4, 25}}) {
    TImage s(w, h, IMAGE_FORMAT_UINT16, iptest::kPad), d(w, h, IMAGE_FORMAT_UINT16);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) s.at<uint16_t>(x, y) = uint16_t(rng() % 60000);
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &d.im, &s.im, side), VNR_OK);
    // The reciprocal is truncated: side 7 gives 4681, and 7 x 4681 is 32767. An even side would
    // have the window of the odd side below it.
    const int32_t r = (side - 1) >> 1, m = 32768 / side;
    auto cl = [](int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
    std::vector<uint16_t> mid(size_t(w * h)), want(size_t(w * h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int64_t sum = 0;
        for (int32_t j = -r; j <= r; ++j) sum += s.at<uint16_t>(cl(x + j, w), y);
        // The row means are rounded to 16 bits before the column pass reads them. Summing the
        // whole square at once would round once and could differ by a unit.
        mid[size_t(y * w + x)] = uint16_t(int32_t(uint32_t(sum * m + 16384)) >> 15);
      }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int64_t sum = 0;
        // Reads the finished row means, so mid must be complete before this pass starts; rows
        // below are needed as well as rows above.
        for (int32_t j = -r; j <= r; ++j) sum += mid[size_t(cl(y + j, h) * w + x)];
        want[size_t(y * w + x)] = uint16_t(int32_t(uint32_t(sum * m + 16384)) >> 15);
      }
    EXPECT_EQ(samples<uint16_t>(d), want) << w << "x" << h << " side " << side;
  }
}

TEST(BoxBlur, ChromaOfSemiPlanarImages) {
  Env env;
  Proc p(&env, 2);
  // Flat chroma must keep 255 at each side, although luma at side 5 drops to 254 in
  // FlatImagesShowTheReciprocals.
  for (int32_t side = 1; side <= 17; ++side) {
    TImage im(13, 9, IMAGE_FORMAT_YVU420_SEMIPLANAR, iptest::kPad);
    im.fill(255);
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &im.im, &im.im, side), VNR_OK);
    const auto c = im.plane_bytes(1);
    EXPECT_EQ(c, std::vector<uint8_t>(c.size(), 255)) << side;
  }
  // Side 5 blurs the chroma with a 3 x 3 window, U with U and V with V; the chroma column past
  // (w >> 1) of an odd width keeps its bytes.
  TImage im(13, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      // The two bytes of a pair get different levels, so any mixing of the two channels would
      // change the flat 200.
      im.at<uint8_t>(2 * x, y, 1) = 0;
      im.at<uint8_t>(2 * x + 1, y, 1) = 200;
    }
  // A single 90 at pair 2 of row 1 reaches pairs 1 to 3 in rows 0 to 2. Its share of a nine-sample
  // window is 10, and pair 4 lies outside and stays 0.
  im.at<uint8_t>(2 * 2, 1, 1) = 90;
  // Width 13 has seven pairs, but 13 >> 1 is 6, so pair 6 is the column that is not blurred.
  im.at<uint8_t>(12, 2, 1) = 77;
  ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &im.im, &im.im, 5), VNR_OK);
  EXPECT_EQ(im.at<uint8_t>(2 * 1, 0, 1), 10);  // (90 x 3641 + 16384) >> 15 twice
  EXPECT_EQ(im.at<uint8_t>(2 * 3, 2, 1), 10);
  EXPECT_EQ(im.at<uint8_t>(2 * 4, 2, 1), 0);
  EXPECT_EQ(im.at<uint8_t>(2 * 2 + 1, 1, 1), 200);
  EXPECT_EQ(im.at<uint8_t>(12, 2, 1), 77);
}

TEST(BoxBlur, InPlaceStripsAndTheTwoFloatForms) {
  TImage f(37, 21, IMAGE_FORMAT_FLOAT, iptest::kPad), u8(37, 21, IMAGE_FORMAT_RGB888);
  std::mt19937 rng(9);
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t x = 0; x < 37; ++x) f.at<float>(x, y) = float(rng() % 100000) / 7.0f - 3000.0f;
  u8.fill_random(2);
  std::vector<uint8_t> ref_f, ref_rgb;
  // The first worker count sets the reference bytes and the others must reproduce them, so the
  // strip boundaries may not affect the FLOAT sums.
  for (int32_t workers : {0, 1, 5}) {
    Env env;
    Proc p(&env, workers);
    TImage a(37, 21, IMAGE_FORMAT_FLOAT), b(37, 21, IMAGE_FORMAT_FLOAT), c(37, 21, IMAGE_FORMAT_RGB888);
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &a.im, &f.im, 7), VNR_OK);
    ASSERT_EQ(ImageProc_boxBlur(&p.proc, &b.im, &f.im, 7), VNR_OK);
    // For FLOAT the two entry points must agree in each bit, unlike for UINT8.
    EXPECT_EQ(a.bytes(), b.bytes());
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &c.im, &u8.im, 5), VNR_OK);
    TImage in_place(37, 21, IMAGE_FORMAT_RGB888);
    // Takes the source bytes and then repoints the image, because the vector's storage may have
    // changed. Neither image is padded, so the rows line up.
    in_place.buf[0] = u8.buf[0];
    in_place.im.dat0 = in_place.buf[0].data();
    ASSERT_EQ(ImageProc_boxBlur2(&p.proc, &in_place.im, &in_place.im, 5), VNR_OK);
    EXPECT_EQ(in_place.bytes(), c.bytes());
    if (ref_f.empty()) {
      ref_f = a.bytes();
      ref_rgb = c.bytes();
    }
    EXPECT_EQ(a.bytes(), ref_f);
    EXPECT_EQ(c.bytes(), ref_rgb);
  }
}

TEST(BoxBlur, Refusals) {
  Env env;
  Proc p(&env, 2);
  TImage a(8, 8, IMAGE_FORMAT_UINT8), rgb(8, 8, IMAGE_FORMAT_RGB888),
      planar(8, 8, IMAGE_FORMAT_YUV420_PLANAR), f(8, 8, IMAGE_FORMAT_FLOAT), u16(8, 8, IMAGE_FORMAT_UINT16),
      small(8, 7, IMAGE_FORMAT_UINT8);
  a.fill(5);
  // boxBlur2 refuses format pairs that differ and the planar format. boxBlur, called below with
  // two of these combinations, returns VNR_OK.
  EXPECT_EQ(ImageProc_boxBlur2(&p.proc, &a.im, &rgb.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxBlur2(&p.proc, &planar.im, &planar.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxBlur2(&p.proc, &a.im, &u16.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxBlur2(&p.proc, &f.im, &a.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxBlur(&p.proc, &a.im, &rgb.im, 3), VNR_OK);
  EXPECT_EQ(ImageProc_boxBlur(&p.proc, &planar.im, &planar.im, 3), VNR_OK);
  for (int32_t side : {0, -3}) {
    EXPECT_EQ(ImageProc_boxBlur2(&p.proc, &a.im, &a.im, side), VNR_ERROR_PARAM);
    EXPECT_EQ(ImageProc_boxBlur(&p.proc, &a.im, &a.im, side), VNR_ERROR_PARAM);
  }
  EXPECT_EQ(ImageProc_boxBlur2(&p.proc, &a.im, &small.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxBlur(&p.proc, &small.im, &a.im, 3), VNR_ERROR_PARAM);
  // a was the destination of refused calls and of the boxBlur call from RGB888 that returned
  // VNR_OK; none of them may have changed it.
  EXPECT_EQ(a.bytes(), std::vector<uint8_t>(64, 5));
  if (!VNR_HEAP_SYSTEM) {
    // 1024 bytes cannot hold the scratch for 300 x 300 images. The calls work in place, so the
    // input must be intact after the failure.
    Env tiny(1024);
    Proc q(&tiny);
    TImage big(300, 300, IMAGE_FORMAT_UINT8), bf(300, 300, IMAGE_FORMAT_FLOAT);
    big.fill(5);
    bf.fill(5);
    EXPECT_EQ(ImageProc_boxBlur2(&q.proc, &big.im, &big.im, 3), VNR_ERROR_MALLOC);
    EXPECT_EQ(ImageProc_boxBlur(&q.proc, &big.im, &big.im, 3), VNR_ERROR_MALLOC);
    EXPECT_EQ(ImageProc_boxSum(&q.proc, &bf.im, &bf.im, 3), VNR_ERROR_MALLOC);
    EXPECT_EQ(big.bytes(), std::vector<uint8_t>(big.bytes().size(), 5));
    EXPECT_EQ(bf.bytes(), std::vector<uint8_t>(bf.bytes().size(), 5));
  }
  // Comes last because p cannot run work afterwards. The calls must report the executor's failure
  // rather than VNR_OK.
  ASSERT_EQ(ParallelExecutor_shutdown(&p.ex), VNR_OK);
  EXPECT_NE(ImageProc_boxBlur2(&p.proc, &a.im, &a.im, 3), VNR_OK);
  EXPECT_NE(ImageProc_boxSum(&p.proc, &f.im, &f.im, 3), VNR_OK);
}

TEST(BoxSum, Examples) {
  Env env;
  Proc p(&env, 3);
  TImage f(6, 5, IMAGE_FORMAT_FLOAT, iptest::kPad);
  // Ones in column 0 only. At x = 0 the clamped window counts that column twice over three rows,
  // which gives 6; at x = 1 once, which gives 3; at x = 2 it is out of reach.
  for (int32_t y = 0; y < 5; ++y) f.at<float>(0, y) = 1.0f;
  ASSERT_EQ(ImageProc_boxSum(&p.proc, &f.im, &f.im, 3), VNR_OK);
  for (int32_t y = 0; y < 5; ++y) {
    EXPECT_EQ(f.at<float>(0, y), 6.0f);
    EXPECT_EQ(f.at<float>(1, y), 3.0f);
    EXPECT_EQ(f.at<float>(2, y), 0.0f);
  }
  TImage u(9, 9, IMAGE_FORMAT_UINT16);
  fill_all<uint16_t>(u, 4096);
  ASSERT_EQ(ImageProc_boxSum(&p.proc, &u.im, &u.im, 5), VNR_OK);
  // UINT16 sums wrap: 25 x 4096 = 102400, less 65536, is 36864.
  EXPECT_EQ(samples<uint16_t>(u), std::vector<uint16_t>(81, 36864));
  TImage rgb(20, 18, IMAGE_FORMAT_RGB888, iptest::kPad), r16(20, 18, IMAGE_FORMAT_UINT16);
  rgb.fill(255);
  r16.im.format = IMAGE_FORMAT_RGB161616;
  TImage r16b(20, 18, IMAGE_FORMAT_RGB888);  // storage of 6 bytes a pixel: two RGB888 rows' worth
  (void)r16b;
  // A RGB161616 destination: rows of 6 bytes a pixel.
  TImage wide(60, 18, IMAGE_FORMAT_UINT16);
  // Sixty UINT16 samples become 20 pixels of three, so the row storage stays at 120 bytes while
  // width and format describe RGB161616.
  wide.im.width = 20;
  wide.im.format = IMAGE_FORMAT_RGB161616;
#if !VNR_IMAGE_HAS_PITCHES
  // Ends the test here in builds without pitches; the FLOAT and UINT16 sums above have already
  // been checked.
  GTEST_SKIP();
#endif
  ASSERT_EQ(ImageProc_boxSum(&p.proc, &wide.im, &rgb.im, 15), VNR_OK);
  // 225 x 255 = 57375 still fits in 16 bits; the 25 x 25 sum below, 159375, wraps to 28303.
  for (int32_t x = 0; x < 60; ++x) EXPECT_EQ(wide.at<uint16_t>(x, 9), 57375);
  ASSERT_EQ(ImageProc_boxSum2(&p.proc, &wide.im, &rgb.im, 25, 25), VNR_OK);
  for (int32_t x = 0; x < 60; ++x) EXPECT_EQ(wide.at<uint16_t>(x, 9), 28303);
  // Side 1 only widens the bytes to 16 bits.
  ASSERT_EQ(ImageProc_boxSum(&p.proc, &wide.im, &rgb.im, 1), VNR_OK);
  for (int32_t x = 0; x < 60; ++x) EXPECT_EQ(wide.at<uint16_t>(x, 3), 255);
  // A fresh pattern, so that a write by any of the refused calls below would be seen at the end.
  wide.buf[0].assign(wide.buf[0].size(), 1);
  // For this pair boxSum accepts 15 and refuses 16, while boxSum2 accepts 25 and refuses 26 on
  // either axis.
  EXPECT_EQ(ImageProc_boxSum(&p.proc, &wide.im, &rgb.im, 16), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxSum(&p.proc, &wide.im, &rgb.im, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxSum2(&p.proc, &wide.im, &rgb.im, 26, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxSum2(&p.proc, &wide.im, &rgb.im, 3, 26), VNR_ERROR_PARAM);
  // boxSum2 refuses the UINT16 pair that boxSum accepted above.
  EXPECT_EQ(ImageProc_boxSum2(&p.proc, &u.im, &u.im, 3, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_boxSum(&p.proc, &u.im, &u.im, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(wide.bytes(), std::vector<uint8_t>(wide.bytes().size(), 1));
}

// Exact recomputation of the integer sums: square windows of 2 (s / 2) + 1, the RGB pair's of
// 2 ((s - 1) >> 1) + 1, separate sides, 32-bit wrap.
TEST(BoxSum, IntegerSumsMatchTheClampedWindows) {
  Env env;
  Proc p(&env, 4);
  std::mt19937 rng(4);
  // An even side widens to the next odd window, so 4 sums five samples; side 0 sums just the
  // sample itself. Equal sides go through boxSum and unequal ones through boxSum2.
  for (auto [w, h, sx, sy] : {std::tuple{10, 7, 4, 4}, {3, 9, 3, 1}, {16, 3, 0, 7}, {25, 11, 9, 2}}) {
    TImage s(w, h, IMAGE_FORMAT_INT32, iptest::kPad), d(w, h, IMAGE_FORMAT_INT32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) s.at<int32_t>(x, y) = int32_t(rng());
    ASSERT_EQ(sx == sy ? ImageProc_boxSum(&p.proc, &d.im, &s.im, sx)
                       : ImageProc_boxSum2(&p.proc, &d.im, &s.im, sx, sy),
              VNR_OK);
    auto cl = [](int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
    std::vector<int32_t> want;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Samples span the full 32-bit range, so sums overflow. Unsigned arithmetic makes that
        // wrap well defined, and since it is modular the order of additions does not matter.
        uint32_t sum = 0;
        for (int32_t j = -(sy / 2); j <= sy / 2; ++j)
          for (int32_t i = -(sx / 2); i <= sx / 2; ++i)
            sum += uint32_t(s.at<int32_t>(cl(x + i, w), cl(y + j, h)));
        want.push_back(int32_t(sum));
      }
    EXPECT_EQ(samples<int32_t>(d), want) << w << "x" << h;
  }
}

// The FLOAT column pass, modelled from the instance's rule: groups of eight (x < 8 floor(w / 8)) add
// the difference where the instance says so, flushing denormals where it says so; other columns
// subtract the leaving sample first.
TEST(BoxSum, FloatColumnOrderOfTheInstance) {
  const bool diff = kInstance != Instance::hsw, flush = kInstance == Instance::sz2;
  Env env;
  Proc p(&env, 2);
  std::mt19937 rng(8);
  // Width 21 has two groups of eight, columns 0 to 15, and five single columns, so both rules are
  // exercised in one image.
  const int32_t w = 21, h = 30, r = 2;
  TImage s(w, h, IMAGE_FORMAT_FLOAT), d(w, h, IMAGE_FORMAT_FLOAT);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Huge values swallow small ones, which makes the order of additions visible in the bits,
      // and 1e-39 is denormal, which shows whether flushing takes place.
      const uint32_t k = rng() % 4;
      s.at<float>(x, y) = k == 0 ? 1e30f : k == 1 ? 1e-39f : float(int32_t(rng() % 2001) - 1000) * 0.37f;
    }
  // Sides 1 x 5: the row pass keeps a running sum of one sample, S + in[x] - in[x - 1].
  ASSERT_EQ(ImageProc_boxSum2(&p.proc, &d.im, &s.im, 1, 5), VNR_OK);
  std::vector<float> rows(size_t(w * h));
  for (int32_t y = 0; y < h; ++y) {
    // The window of one sample starts from the clamped sample left of the row, so x = 0 adds and
    // removes the same value.
    float acc = 1.0f * s.at<float>(0, y);
    for (int32_t x = 0; x < w; ++x) {
      acc = acc + s.at<float>(x, y);
      // The sum is not a plain copy of the input: samples 5, 1e30, 3 end in (1e30 + 3) - 1e30 = 0,
      // not 3. The column model must therefore start from these rows and not from the source.
      acc = acc - s.at<float>(std::max(x - 1, 0), y);
      rows[size_t(y * w + x)] = acc;
    }
  }
  auto ftz = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    // A zero exponent field means zero or denormal; keeping just the sign bit turns both into a
    // signed zero.
    if ((b & 0x7F800000u) == 0) b &= 0x80000000u;
    std::memcpy(&v, &b, 4);
    return v;
  };
  for (int32_t x = 0; x < w; ++x) {
    const bool group = x < w / 8 * 8;
    // Flushing applies to operands and results alike, and only inside the groups; elsewhere f
    // returns its argument.
    auto f = [&](float v) { return group && flush ? ftz(v) : v; };
    auto c = [&](int32_t y) { return rows[size_t(std::min(std::max(y, 0), h - 1) * w + x)]; };
    // Rows -2 to 0 all clamp to row 0, so the first window counts it r + 1 = 3 times and then adds
    // rows 1 and 2.
    float out = f(float(r + 1) * f(c(0)));
    for (int32_t k = 1; k <= r; ++k) out = f(out + f(c(k)));
    uint32_t got, want;
    // Comparing bits tells -0 from +0 and accepts no rounding difference.
    std::memcpy(&want, &out, 4);
    std::memcpy(&got, &d.at<float>(x, 0), 4);
    EXPECT_EQ(got, want) << x;
    for (int32_t y = 1; y < h; ++y) {
      // The two orders differ: with a sum of 1e30, 1e30 leaving and 1 entering, adding the
      // difference gives 0, while subtracting first gives 1. out carries over to the next row, so
      // the error of one step stays in the column.
      if (group && diff)
        out = f(f(out) + f(f(c(y + r)) - f(c(y - r - 1))));
      else
        out = (out - c(y - r - 1)) + c(y + r);
      std::memcpy(&want, &out, 4);
      std::memcpy(&got, &d.at<float>(x, y), 4);
      EXPECT_EQ(got, want) << x << "," << y;
    }
  }
}

TEST(BoxSum, ColumnStrips) {
  // The values fit an eighth of the width rounded up to a multiple of 8: 12.5 becomes 16. With
  // such strips a group of eight columns never straddles two of them, so the split does not change
  // which rule a column follows.
  EXPECT_EQ(box_column_strip(100), 16);
  EXPECT_EQ(box_column_strip(1920), 240);
  EXPECT_EQ(box_column_strip(7), 8);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
