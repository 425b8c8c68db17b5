// Van der Corput sequence, fuzzy OR of masks, sampled luma statistics and pre-blend histograms.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "hdrutil/hdrutil_mvl8_or.h"
#include "hdrutil/hdrutil_stat.h"
#include "hdrutil/vdcseq.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// k written with D digits in base b, read backwards.
uint32_t radical_inverse(uint64_t k, uint32_t b, int d) {
  // The lowest digit of k is taken first and pushed up by each later step, so it ends as the
  // highest digit of v. Running exactly d steps pads short numbers with zeros: with b = 3 and d =
  // 2, k = 1 gives 3, not 1, and k = 5 (digits 1 2) gives 2, then 2 * 3 + 1 = 7.
  uint64_t v = 0;
  for (int i = 0; i < d; ++i) {
    v = v * b + k % b;
    k /= b;
  }
  return uint32_t(v);
}

// A max of 0 asks for the largest power of the base that fits 32 bits, such as 2^31 or 3^20. With
// max 65536, base 3 stops at 3^10 = 59049, while base 10 with max 5 still gets two digits and
// range 100. Bases 0 and 1 behave as base 2.
TEST(VdcSeq, RangesAndValues) {
  struct Case {
    uint32_t base, max, range;
    int digits;
  } cases[] = {{2, 65536, 65536, 16}, {3, 65536, 59049, 10},   {10, 5, 100, 2},
               {2, 0, 1u << 31, 31},  {3, 0, 3486784401u, 20}, {5, 0, 1220703125u, 13},
               {3, 9, 9, 2},          {1, 16, 16, 4},          {0, 4, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " max " << c.max);
    VdcSeq s;
    VdcSeq_init(&s, c.base, c.max);
    EXPECT_EQ(s.range, c.range);
    EXPECT_EQ(s.digits[c.digits][0], 0u);
    EXPECT_EQ(s.digits[c.digits][1], 0u);
    const uint32_t b = c.base < 2 ? 2 : c.base;
    const uint64_t period = s.range;
    // k starts at 1 because the first call after init yields element 1; element 0 turns up only
    // when the period wraps. The three extra steps cross that wrap for short periods, and the cap
    // of 70000 still reaches it for 59049 and 65536 without walking the ranges near 2^31.
    for (uint64_t k = 1; k <= std::min<uint64_t>(period + 3, 70000); ++k)
      ASSERT_EQ(VdcSeq_nextUint32(&s), radical_inverse(k % period, b, c.digits)) << k;
    // Reset returns the range and rewinds, so the next value is element 1 again: a lone 1 in the
    // top digit, which equals range / b.
    EXPECT_EQ(VdcSeq_reset(&s), c.range);
    EXPECT_EQ(VdcSeq_nextUint32(&s), c.range / b);
  }
  VdcSeq s3;
  VdcSeq_init(&s3, 3, 9);
  // The full period of 9 for base 3, with element 0 in ninth place and the tenth value repeating
  // the first.
  const uint32_t nine[] = {3, 6, 1, 4, 7, 2, 5, 8, 0, 3};
  for (uint32_t v : nine) EXPECT_EQ(VdcSeq_nextUint32(&s3), v);
  VdcSeq_init(&s3, 3, 65536);
  EXPECT_EQ(VdcSeq_next(&s3), 19683.0 / 59049.0);
  VdcSeq_init(&s3, 2, 65536);
  EXPECT_EQ(VdcSeq_next(&s3), 0.5);
}

uint8_t fuzzy(int a, int b) {
  // 257 / 65536 stands in for 1 / 255 and is slightly smaller, so a quotient just above a half can
  // round down. For a = 2 and b = 64 the product 253 * 191 = 48323 gives 189, although 48323 / 255
  // is about 189.502, and the result is 66 rather than 65.
  return uint8_t(255 - (((255 - a) * (255 - b) * 257 + 32768) >> 16));
}

TEST(HdrFuzzyOr, EveryPairAndEveryRowWidth) {
  // All 65536 pairs through the block path and the per-pixel path.
  TestImage a(256, 256, IMAGE_FORMAT_UINT8), b(256, 256, IMAGE_FORMAT_UINT8), d(256, 256, IMAGE_FORMAT_UINT8);
  // The column index serves as a and the row index as b, so each pair of byte values occurs
  // exactly once.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) a.at(0, x, y) = uint8_t(x), b.at(0, x, y) = uint8_t(y);
  ASSERT_EQ(HDRUtil_mvl8_or(nullptr, &d.im, &a.im, &b.im), VNR_OK);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_EQ(d.at(0, x, y), fuzzy(x, y));
  // 66 pins the rounding of the 257 / 65536 form; exact division by 255 would give 65. The next
  // three values show that 0 leaves the other operand unchanged and that 255 saturates.
  EXPECT_EQ(d.at(0, 2, 64), 66);
  EXPECT_EQ(d.at(0, 0, 0), 0);
  EXPECT_EQ(d.at(0, 0, 77), 77);
  EXPECT_EQ(d.at(0, 255, 3), 255);
  PixelEnv env;
  ParallelExecutor* ex = env.executor(3);
  // The widths sit on and beside multiples of 32, so both full blocks and leftover pixels are
  // exercised.
  for (int32_t w : {31, 32, 33, 64, 65}) {
    for (int32_t h : {3, 99, 100}) {
      const TestImage p(w, h, IMAGE_FORMAT_UINT8, uint32_t(w + h), 2), q(w, h, IMAGE_FORMAT_UINT8, 7);
      // sep receives a separate result, while on_a and on_b begin as copies of the operands and
      // are also the destinations. Either operand may therefore be overwritten in place, and all
      // three results must equal e.
      TestImage e(p), sep(w, h, IMAGE_FORMAT_UINT8, 1), on_a(p), on_b(q);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) e.at(0, x, y) = fuzzy(p.at(0, x, y), q.at(0, x, y));
      ASSERT_EQ(HDRUtil_mvl8_or(ex, &sep.im, &p.im, &q.im), VNR_OK);
      ASSERT_EQ(HDRUtil_mvl8_or(ex, &on_a.im, &on_a.im, &q.im), VNR_OK);
      ASSERT_EQ(HDRUtil_mvl8_or(nullptr, &on_b.im, &p.im, &on_b.im), VNR_OK);
      EXPECT_TRUE(on_a.same_pixels(e));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(sep.at(0, x, y), e.at(0, x, y));
          ASSERT_EQ(on_b.at(0, x, y), e.at(0, x, y));
        }
    }
  }
}

TEST(HdrFuzzyOr, Statuses) {
  TestImage a(8, 8, IMAGE_FORMAT_UINT8), b(8, 7, IMAGE_FORMAT_UINT8), c(8, 8, IMAGE_FORMAT_BAYER8_RGGB),
      i1(8, 8, IMAGE_FORMAT_INT32), i2(8, 8, IMAGE_FORMAT_INT32), z(0, 8, IMAGE_FORMAT_UINT8);
  const TestImage before(a);
  EXPECT_EQ(HDRUtil_mvl8_or(nullptr, nullptr, &a.im, &a.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_mvl8_or(nullptr, &a.im, nullptr, &a.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_mvl8_or(nullptr, &z.im, &z.im, &z.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_mvl8_or(nullptr, &a.im, &a.im, &b.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_mvl8_or(nullptr, &a.im, &c.im, &a.im), VNR_ERROR_PARAM);
  // Three matching INT32 images pass the consistency checks and fail only on the format, hence a
  // different status from the mixed formats above.
  EXPECT_EQ(HDRUtil_mvl8_or(nullptr, &i1.im, &i2.im, &i1.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_TRUE(a.same_pixels(before));
}

TEST(HdrStat, SamplePositionsAndExamples) {
  // The first two samples of a 640x480 image, seen through a ramp (value = a function of x, y).
  TestImage im(640, 480, IMAGE_FORMAT_UINT8);
  im.fill(0);
  // The image is wider than tall, so x follows base 3 and y base 2. The first sample is at 640 / 3
  // = 213 and 480 / 2 = 240, the second at 640 * 2 / 3 = 426 and 480 / 4 = 120.
  im.at(0, 213, 240) = 255;
  int32_t avg = 0, sd = 0;
  ASSERT_EQ(HDRUtil_getAvgStdevY(&avg, &sd, &im.im, 2), VNR_OK);
  // Samples 255 and 0 average to 127.5, rounded up to 128. The variance divides by n - 1, so it is
  // 32512.5, and its root 180.3 is cut to 180.
  EXPECT_EQ(avg, 128);
  EXPECT_EQ(sd, 180);
  im.at(0, 213, 240) = 0;
  im.at(0, 426, 120) = 255;
  ASSERT_EQ(HDRUtil_getAvgStdevY(&avg, &sd, &im.im, 2), VNR_OK);
  EXPECT_EQ(avg, 128);
  im.fill(77);
  ASSERT_EQ(HDRUtil_getAvgStdevY(&avg, &sd, &im.im, 5000), VNR_OK);
  EXPECT_EQ(avg, 77);
  EXPECT_EQ(sd, 0);
}

// The statistics recomputed from the Halton positions, for the luma byte of every layout.
TEST(HdrStat, EveryLayoutReadsItsLumaOrGreen) {
  struct Case {
    int32_t format;
    int32_t w, h;
  } cases[] = {{IMAGE_FORMAT_YUV422_YUYV, 40, 30},       {IMAGE_FORMAT_YUV422_UYVY, 30, 40},
               {IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 48}, {IMAGE_FORMAT_UINT8, 17, 90},
               {IMAGE_FORMAT_BAYER8_RGGB, 41, 30},       {IMAGE_FORMAT_BAYER8_GRBG, 41, 31},
               {IMAGE_FORMAT_BAYER8_GBRG, 30, 20},       {IMAGE_FORMAT_BAYER8_BGGR, 31, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const TestImage im(c.w, c.h, c.format, uint32_t(c.format), 3);
    const int n = 777;
    VdcSeq s2, s3;
    VdcSeq_init(&s2, 2, 65536);
    VdcSeq_init(&s3, 3, 65536);
    // The longer side takes the base 3 sequence, and a square image counts as wide. Swapping the
    // two would move the samples and change the expected sums.
    const bool x3 = c.w >= c.h;
    uint64_t s = 0, q = 0;
    for (int k = 0; k < n; ++k) {
      const uint64_t u = VdcSeq_nextUint32(x3 ? &s3 : &s2);
      const uint64_t v = VdcSeq_nextUint32(x3 ? &s2 : &s3);
      int x = int(c.w * u / (x3 ? 59049 : 65536)), y = int(c.h * v / (x3 ? 65536 : 59049));
      uint32_t val;
      if (c.format >= IMAGE_FORMAT_BAYER8_RGGB && c.format <= IMAGE_FORMAT_BAYER8_BGGR) {
        // odd is the parity of x + y at green sites: 1 for RGGB and BGGR, 0 for the other two
        // orders.
        const int odd = c.format == IMAGE_FORMAT_BAYER8_RGGB || c.format == IMAGE_FORMAT_BAYER8_BGGR;
        if (((x + y) & 1) != odd) {
          // A red or blue position moves to the green of its own horizontal pair. In the last
          // column of an odd width the right neighbour is missing, so the left one is used: in a
          // 41 wide RGGB row 0, x = 40 becomes 39.
          const bool right = (y % 2 == 0) == (odd == 1);
          x = right ? (x + 1 < c.w ? x + 1 : x - 1) : x - 1;
        }
        val = im.at(0, x, y);
      } else if (c.format == IMAGE_FORMAT_YUV422_YUYV) {
        // YUYV keeps luma in the even bytes of a row and UYVY in the odd ones, hence 2 * x here
        // and 2 * x + 1 below.
        val = im.at(0, 2 * x, y);
      } else if (c.format == IMAGE_FORMAT_YUV422_UYVY) {
        val = im.at(0, 2 * x + 1, y);
      } else {
        val = im.at(0, x, y);
      }
      s += val;
      q += val * val;
    }
    // The sample variance is (n * q - s * s) / (n * (n - 1)), kept in integers and rounded to
    // nearest before the root is floored. Rounding at another point could shift the result by one.
    const uint64_t d = uint64_t(n) * (n - 1);
    const int32_t e_avg = int32_t((s + n / 2) / n);
    const int32_t e_sd = int32_t(std::floor(std::sqrt(double((n * q - s * s + d / 2) / d))));
    int32_t avg, sd;
    ASSERT_EQ(HDRUtil_getAvgStdevY(&avg, &sd, &im.im, n), VNR_OK);
    EXPECT_EQ(avg, e_avg);
    EXPECT_EQ(sd, e_sd);
  }
  // Green samples only: red and blue at 0, green at 100.
  TestImage bayer(40, 30, IMAGE_FORMAT_BAYER8_RGGB);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) bayer.at(0, x, y) = (x + y) % 2 ? 100 : 0;
  int32_t avg, sd;
  ASSERT_EQ(HDRUtil_getAvgStdevY(&avg, &sd, &bayer.im, 5000), VNR_OK);
  EXPECT_EQ(avg, 100);
  EXPECT_EQ(sd, 0);
}

TEST(HdrStat, SeveralImagesAndStatuses) {
  PixelEnv env;
  TestImage a(50, 40, IMAGE_FORMAT_UINT8, 1), b(60, 20, IMAGE_FORMAT_YUV422_YVYU, 2),
      c(8, 8, IMAGE_FORMAT_YUV444_YUV);
  const Image* images[3] = {&a.im, &b.im, &c.im};
  int32_t avgs[3] = {5, 5, 5}, sds[3] = {5, 5, 5}, one_avg, one_sd;
  // The unsupported third image decides the returned status and gets -1 in both outputs, yet the
  // two valid images are still measured and must agree with single calls.
  ASSERT_EQ(HDRUtil_getAvgStdevYs(env.executor(2), avgs, sds, images, 3, 500), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(avgs[2], -1);
  EXPECT_EQ(sds[2], -1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(HDRUtil_getAvgStdevY(&one_avg, &one_sd, images[i], 500), VNR_OK);
    EXPECT_EQ(avgs[i], one_avg);
    EXPECT_EQ(sds[i], one_sd);
  }
  int32_t keep[3] = {9, 9, 9};
  // Zero images is a success that writes nothing, with or without an executor, so the 9 stays.
  EXPECT_EQ(HDRUtil_getAvgStdevYs(nullptr, keep, keep, images, 0, 500), VNR_OK);
  EXPECT_EQ(HDRUtil_getAvgStdevYs(env.executor(2), keep, keep, images, 0, 500), VNR_OK);
  EXPECT_EQ(keep[0], 9);
  EXPECT_EQ(HDRUtil_getAvgStdevYs(nullptr, keep, keep, images, -1, 500), VNR_ERROR_PARAM);
  // One sample is refused; the n * (n - 1) divisor would be zero.
  EXPECT_EQ(HDRUtil_getAvgStdevYs(nullptr, keep, keep, images, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getAvgStdevY(nullptr, &one_sd, &a.im, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getAvgStdevY(&one_avg, &one_sd, &a.im, 1), VNR_ERROR_PARAM);
  TestImage z(0, 8, IMAGE_FORMAT_UINT8), none(8, 8, IMAGE_FORMAT_UINT8);
  none.im.format = IMAGE_FORMAT_NONE;
  EXPECT_EQ(HDRUtil_getAvgStdevY(&one_avg, &one_sd, &z.im, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getAvgStdevY(&one_avg, &one_sd, &none.im, 10), VNR_ERROR_PARAM);
}

uint32_t bin_of(uint32_t a, uint32_t b, uint32_t m) {
  // v is the blend scaled by 255. Adding 65407 lets even an excess of 1 reach the next bin: v = 1
  // gives (257 + 65407) >> 16 = 1, while v = 0 gives 0.
  const uint32_t v = b * m + (255 - m) * a;
  return (v * 257 + 65407) >> 16;
}

TEST(HdrStat, PreBlendHistograms) {
  const int32_t formats[] = {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV422_YUYV,
                             IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YVU422_SEMIPLANAR,
                             IMAGE_FORMAT_YUV422_VYUY};
  for (int32_t f : formats) {
    SCOPED_TRACE(f);
    const TestImage a(40, 30, f, 1), b(40, 30, f, 2), m(40, 30, IMAGE_FORMAT_UINT8, 3);
    // Starting from 7 shows that the call clears old contents, including the last 256 entries,
    // which must end at zero.
    std::vector<uint32_t> stat(1025, 7);
    ASSERT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &b.im, &m.im, 3), VNR_OK);
    EXPECT_EQ(stat[0], 3u);
    const bool is420 = f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YUV420_PLANAR;
    // Entry 0 holds the sample count, followed by 256 luma bins and two sets of 256 chroma bins.
    // Each sample covers four luma pixels, so 3 samples give 12, with one value per chroma channel
    // in 4:2:0 and two in 4:2:2.
    EXPECT_EQ(std::accumulate(stat.begin() + 1, stat.begin() + 257, 0u), 12u);
    EXPECT_EQ(std::accumulate(stat.begin() + 257, stat.begin() + 513, 0u), is420 ? 3u : 6u);
    EXPECT_EQ(std::accumulate(stat.begin() + 513, stat.begin() + 769, 0u), is420 ? 3u : 6u);
    EXPECT_EQ(std::accumulate(stat.begin() + 769, stat.end(), 0u), 0u);
    // Identical images: the bins are the sampled values, whatever the mask.
    ASSERT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &a.im, &m.im, 50), VNR_OK);
    std::vector<uint32_t> zero(1025, 0);
    TestImage m0(40, 30, IMAGE_FORMAT_UINT8);
    m0.fill(0);
    // A zero mask selects the first image alone, so the result must equal the histogram of a
    // blended with itself.
    ASSERT_EQ(HDRUtil_getStatBeforeBlend(zero.data(), &a.im, &b.im, &m0.im, 50), VNR_OK);
    EXPECT_EQ(stat, zero);
  }
  // The first block of a 640x480 pair sits at (212, 240).
  TestImage a(640, 480, IMAGE_FORMAT_YUV420_SEMIPLANAR), m(640, 480, IMAGE_FORMAT_UINT8);
  a.fill(0);
  m.fill(0);
  a.at(0, 212, 240) = 200;
  std::vector<uint32_t> stat(1025);
  ASSERT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &a.im, &m.im, 1), VNR_OK);
  // One of the block's four luma pixels is 200 and the other three are 0.
  EXPECT_EQ(stat[1 + 200], 1u);
  EXPECT_EQ(stat[1 + 0], 3u);
  // Bins of blended values: 255 k gives bin k; 1 and 32896 (128 * 257) round up.
  TestImage white(40, 30, IMAGE_FORMAT_YUV422_YUYV), black(40, 30, IMAGE_FORMAT_YUV422_YUYV),
      half(40, 30, IMAGE_FORMAT_UINT8);
  white.fill(255);
  black.fill(0);
  struct Case {
    uint8_t a, b, m;
    uint32_t bin;
  } cases[] = {{0, 255, 128, 128}, {0, 1, 1, 1}, {0, 1, 0, 0}, {128, 129, 1, 129}, {255, 255, 77, 255}};
  for (const Case& c : cases) {
    // Both images are refilled for each case, so black and white are merely the two operands here.
    // For 128, 129 and mask 1, v = 129 + 254 * 128 = 32641, one above 128 * 255, and lands in bin
    // 129.
    black.fill(c.a);
    white.fill(c.b);
    half.fill(c.m);
    ASSERT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &black.im, &white.im, &half.im, 5), VNR_OK);
    EXPECT_EQ(stat[1 + c.bin], 20u) << int(c.a) << " " << int(c.b) << " " << int(c.m);
    EXPECT_EQ(stat[257 + c.bin], 10u);
    EXPECT_EQ(bin_of(c.a, c.b, c.m), c.bin);
  }
}

TEST(HdrStat, PreBlendStatuses) {
  const int32_t S = IMAGE_FORMAT_YUV420_SEMIPLANAR;
  TestImage a(40, 30, S), b(40, 30, IMAGE_FORMAT_YVU420_SEMIPLANAR), m(40, 30, IMAGE_FORMAT_UINT8),
      ms(40, 30, S), yy(40, 30, IMAGE_FORMAT_YUV422_YYUV), small(38, 30, S), thin(1, 30, S),
      m_small(40, 20, IMAGE_FORMAT_UINT8);
  std::vector<uint32_t> stat(1025, 7);
  const std::vector<uint32_t> untouched = stat;
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(nullptr, &a.im, &a.im, &m.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &b.im, &m.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &a.im, &ms.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &yy.im, &yy.im, &m.im, 3), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &small.im, &m.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &a.im, &m_small.im, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &thin.im, &thin.im, &m.im, 3), VNR_ERROR_PARAM);
  TestImage flat(40, 1, IMAGE_FORMAT_YUV422_YUYV);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &flat.im, &flat.im, &m.im, 3), VNR_ERROR_PARAM);
  // Copying the Image struct gives a second descriptor of the same pixels, so one plane pointer
  // can be cleared without disturbing the original.
  Image no_chroma = a.im;
  no_chroma.dat1 = nullptr;
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &no_chroma, &m.im, 3), VNR_ERROR_PARAM);
  TestImage planar(40, 30, IMAGE_FORMAT_YUV420_PLANAR);
  Image no_v = planar.im;
  no_v.dat2 = nullptr;
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &no_v, &planar.im, &m.im, 3), VNR_ERROR_PARAM);
  // Each refusal so far must leave the caller's histogram alone. A negative sample count, by
  // contrast, succeeds and zeroes all 1025 entries, the count included.
  EXPECT_EQ(stat, untouched);
  EXPECT_EQ(HDRUtil_getStatBeforeBlend(stat.data(), &a.im, &a.im, &m.im, -4), VNR_OK);
  EXPECT_EQ(std::accumulate(stat.begin(), stat.end(), 0u), 0u);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
