// Area-average shrinks against a brute-force footprint oracle (every source sample's coverage weight
// recomputed from the cell edges), the box averages and the half-size shrink.
#include <gtest/gtest.h>

#include "imageproc/imageproc_resize.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// Weight of source index i under the cell [p0, p1) (Q15 edges) of a source of n samples, by the rule of
// the instance, in 1/256.
int64_t weight(int64_t p0, int64_t p1, int32_t n, int32_t i) {
  auto clampi = [&](int64_t v) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  const int64_t c0 = clampi(p0 >> 15), c1 = clampi(p1 >> 15);
  const int64_t w0 = 256 - ((p0 & 0x7FFF) >> 7), w1 = (p1 & 0x7FFF) >> 7;
  if (c1 > c0) return i == c0 ? w0 : i == c1 ? w1 : (i > c0 && i < c1) ? 256 : 0;
  if (kImageProcProfile.shrink_lone_cell_weight_to_next && c0 + 1 < n)
    return i == c0 ? w0 : i == c0 + 1 ? w1 : 0;
  return i == c0 ? w0 + w1 : 0;
}

// One output sample of channel c (of `ch` interleaved) by brute force over the whole source.
template <typename T>
int64_t oracle_sample(TImage& s, int32_t ws, int32_t hs, int32_t wd, int32_t hd, int32_t x, int32_t y, int ch,
                      int c, int plane = 0) {
  const int64_t step = ((int64_t(ws) << 15) - 1) / wd;
  const int64_t X0 = x * step, X1 = (x + 1) * step;
  const int64_t Y0 = ((int64_t(hs) * y << 15) - 1) / hd, Y1 = ((int64_t(hs) * (y + 1) << 15) - 1) / hd;
  int64_t sum = 0, wx = 0, wy = 0;
  for (int32_t i = 0; i < ws; ++i) wx += weight(X0, X1, ws, i);
  for (int32_t r = 0; r < hs; ++r) wy += weight(Y0, Y1, hs, r);
  for (int32_t r = 0; r < hs; ++r)
    for (int32_t i = 0; i < ws; ++i) {
      const int64_t w = weight(X0, X1, ws, i) * weight(Y0, Y1, hs, r);
      if (w) sum += w * int64_t(reinterpret_cast<T*>(s.row(plane, r))[ch * i + c]);
    }
  const int64_t norm = (int64_t(1) << 30) / (wx * wy);
  return (sum * norm + (1 << 29)) >> 30;
}

TEST(Shrink, LumaFromSemiplanarMatchesTheFootprints) {
  Env env;
  std::mt19937 rng(3);
  for (int rep = 0; rep < 30; ++rep) {
    const int32_t ws = 2 + int32_t(rng() % 40), hs = 2 + int32_t(rng() % 30);
    const int32_t wd = 1 + int32_t(rng() % uint32_t(ws)), hd = 1 + int32_t(rng() % uint32_t(hs));
    TImage s(ws, hs, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad);
    s.fill_random(uint32_t(rep));
    for (int32_t workers : {0, 3}) {
      Proc p(&env, workers);
      TImage d(wd, hd, IMAGE_FORMAT_UINT8, iptest::kPad);
      ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
      for (int32_t y = 0; y < hd; ++y)
        for (int32_t x = 0; x < wd; ++x) {
          const int64_t v = oracle_sample<uint8_t>(s, ws, hs, wd, hd, x, y, 1, 0);
          ASSERT_EQ(d.at<uint8_t>(x, y), v > 255 ? 255 : v) << ws << "x" << hs << "->" << wd << "x" << hd;
        }
    }
  }
}

TEST(Shrink, SemiplanarAveragesChromaBytesApart) {
  Env env;
  Proc p(&env, 2);
  TImage s(40, 30, IMAGE_FORMAT_YVU420_SEMIPLANAR), d(18, 12, IMAGE_FORMAT_YVU420_SEMIPLANAR, iptest::kPad);
  s.fill_random(9);
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
  for (int c = 0; c < 2; ++c)
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const int64_t v = oracle_sample<uint8_t>(s, 20, 15, 9, 6, x, y, 2, c, 1);
        ASSERT_EQ(d.row(1, y)[2 * x + c], v > 255 ? 255 : v);
      }
}

TEST(Shrink, Int32AndFloatUseTheSameFootprints) {
  Env env;
  Proc p(&env, 2);
  TImage si(23, 17, IMAGE_FORMAT_INT32), di(7, 5, IMAGE_FORMAT_INT32);
  TImage sf(23, 17, IMAGE_FORMAT_FLOAT), df(7, 5, IMAGE_FORMAT_FLOAT);
  std::mt19937 rng(4);
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 23; ++x) {
      // Magnitudes far beyond 2^15: the sums are 64-bit.
      si.at<int32_t>(x, y) = int32_t(rng()) / 4;
      sf.at<float>(x, y) = float(int32_t(rng() % 2001) - 1000) * 0.25f;
    }
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &di.im, &si.im), VNR_OK);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x)
      EXPECT_EQ(di.at<int32_t>(x, y), oracle_sample<int32_t>(si, 23, 17, 7, 5, x, y, 1, 0));
  if constexpr (!kImageProcProfile.shrink_uint8_and_float_box) {
    ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &df.im, &sf.im), VNR_OK);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        // The float average: the weighted mean, within rounding of the truncated reciprocal.
        double sum = 0, wsum = 0;
        const int64_t step = ((int64_t(23) << 15) - 1) / 7;
        const int64_t Y0 = ((int64_t(17) * y << 15) - 1) / 5, Y1 = ((int64_t(17) * (y + 1) << 15) - 1) / 5;
        for (int32_t r = 0; r < 17; ++r)
          for (int32_t i = 0; i < 23; ++i) {
            const double w = double(weight(x * step, (x + 1) * step, 23, i) * weight(Y0, Y1, 17, r));
            sum += w * sf.at<float>(i, r);
            wsum += w;
          }
        EXPECT_NEAR(df.at<float>(x, y), sum / wsum, 1e-3 * (1 + std::fabs(sum / wsum)));
        // Exactly: the INT32 footprints, weights and truncated reciprocal 2^30 / (Wx Wy), applied to the
        // weighted sum formed in double, scaled by 2^-30 and rounded once to float. The samples are
        // quarters, so that sum is exact (a float sum would round) and is recomputed here in integers.
        int64_t quarters = 0, wx = 0, wy = 0;
        for (int32_t i = 0; i < 23; ++i) wx += weight(x * step, (x + 1) * step, 23, i);
        for (int32_t r = 0; r < 17; ++r) wy += weight(Y0, Y1, 17, r);
        for (int32_t r = 0; r < 17; ++r)
          for (int32_t i = 0; i < 23; ++i)
            quarters += weight(x * step, (x + 1) * step, 23, i) * weight(Y0, Y1, 17, r) *
                        int64_t(sf.at<float>(i, r) * 4.0f);
        const int64_t norm = (int64_t(1) << 30) / (wx * wy);
        const float exact = float(double(quarters) * 0.25 * double(norm) / 1073741824.0);
        EXPECT_EQ(df.at<float>(x, y), exact) << x << "," << y;
      }
  }
}

TEST(Shrink, WorkedExamples) {
  Env env;
  Proc p(&env);
  {  // rows [0, 10, 20, 30] from the luma of a semi-planar frame
    TImage s(4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR), d(2, 2, IMAGE_FORMAT_UINT8);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) s.at<uint8_t>(x, y) = uint8_t(10 * x);
    ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), (std::vector<uint8_t>{5, 25, 5, 25}));
  }
  {  // a constant 255 shrunk 8 x 8 -> 1 x 1 loses one to the truncated reciprocal; 4 x 4 of 200 keeps it
    TImage s(8, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR), d(1, 1, IMAGE_FORMAT_UINT8);
    s.fill(255);
    ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(d.at<uint8_t>(0, 0), 254);
    TImage s2(4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR), d2(2, 2, IMAGE_FORMAT_UINT8);
    s2.fill(200);
    ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d2.im, &s2.im), VNR_OK);
    EXPECT_EQ(d2.plane_bytes(0), std::vector<uint8_t>(4, 200));
  }
  {  // RGB888 box average, 6 x 6 of 100 -> 2 x 2
    TImage s(6, 6, IMAGE_FORMAT_RGB888, iptest::kPad), d(2, 2, IMAGE_FORMAT_RGB888, iptest::kPad);
    s.fill(100);
    ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(d.bytes(), std::vector<uint8_t>(12, 100));
  }
}

TEST(Shrink, RefusalsWriteNothing) {
  Env env;
  Proc p(&env);
  struct Case {
    int32_t dw, dh, df, sw, sh, sf;
    ErrorCode status;
  } cases[] = {
      {2, 2, IMAGE_FORMAT_UINT8, 4, 4, IMAGE_FORMAT_UINT8,
       kImageProcProfile.shrink_uint8_and_float_box ? VNR_OK : VNR_ERROR_GENERIC},
      {2, 2, IMAGE_FORMAT_UINT16, 4, 4, IMAGE_FORMAT_UINT16, VNR_ERROR_GENERIC},
      {2, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR, 4, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR, VNR_ERROR_GENERIC},
      {0, 2, IMAGE_FORMAT_INT32, 4, 4, IMAGE_FORMAT_INT32, VNR_ERROR_PARAM},  // zero size
      {2, 2, IMAGE_FORMAT_INT32, 4, 0, IMAGE_FORMAT_INT32, VNR_ERROR_PARAM},
      {5, 2, IMAGE_FORMAT_INT32, 4, 4, IMAGE_FORMAT_INT32, VNR_ERROR_PARAM},    // larger than the source
      {2, 3, IMAGE_FORMAT_RGB888, 6, 5, IMAGE_FORMAT_RGB888, VNR_ERROR_PARAM},  // 3 x 3 rows > 5
      {1, 1, IMAGE_FORMAT_UINT8, 2048, 1024, IMAGE_FORMAT_YUV420_SEMIPLANAR, VNR_ERROR_PARAM},  // norm 0
  };
  for (const Case& c : cases) {
    TImage s(c.sw, c.sh, c.sf), d(c.dw, c.dh, c.df);
    s.fill(9);
    d.fill(0xEE);
    const auto before = d.bytes();
    EXPECT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), c.status) << c.df << " " << c.sf;
    if (c.status != VNR_OK) {
      EXPECT_EQ(d.bytes(), before);
    }
  }
}

TEST(Shrink, LargeFactorsSumIn64Bits) {
  // A 12 x 12 shrink of 255: the 32-bit sums would have wrapped.
  Env env;
  Proc p(&env);
  TImage s(48, 48, IMAGE_FORMAT_YUV420_SEMIPLANAR), d(4, 4, IMAGE_FORMAT_UINT8);
  s.fill(255);
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
  // 253 from the truncated reciprocal (the 32-bit sums would have given small wrapped values).
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(d.at<uint8_t>(x, y), oracle_sample<uint8_t>(s, 48, 48, 4, 4, x, y, 1, 0));
      EXPECT_GE(d.at<uint8_t>(x, y), 253);
    }
}

#if VNR_HAS_IMAGEPROC_SHRINK2
TEST(Shrink2, HalvesLumaAndKeepsEverySecondPair) {
  Env env;
  for (int32_t workers : {0, 1, 3, 17}) {
    Proc p(&env, workers);
    TImage s(14, 10, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad), d(7, 5, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    s.fill_random(2);
    s.at<uint8_t>(0, 0) = 10, s.at<uint8_t>(1, 0) = 20, s.at<uint8_t>(0, 1) = 30, s.at<uint8_t>(1, 1) = 41;
    ASSERT_EQ(ImageProc_shrink2(&p.proc, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(d.at<uint8_t>(0, 0), 25);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x)
        ASSERT_EQ(d.at<uint8_t>(x, y),
                  (s.at<uint8_t>(2 * x, 2 * y) + s.at<uint8_t>(2 * x + 1, 2 * y) +
                   s.at<uint8_t>(2 * x, 2 * y + 1) + s.at<uint8_t>(2 * x + 1, 2 * y + 1)) >>
                      2);
    for (int32_t cy = 0; cy < 3; ++cy)
      for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(d.row(1, cy)[2 * i], s.row(1, 2 * cy)[4 * i]) << workers;
        ASSERT_EQ(d.row(1, cy)[2 * i + 1], s.row(1, 2 * cy)[4 * i + 1]);
      }
  }
}

TEST(Shrink2, RefusesWhatItCannotServe) {
  Env env;
  Proc p(&env);
  TImage u8(8, 8, IMAGE_FORMAT_UINT8), d(4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  d.fill(3);
  const auto before = d.bytes();
  EXPECT_EQ(ImageProc_shrink2(&p.proc, &d.im, &u8.im), VNR_OK);  // not semi-planar: nothing written
  EXPECT_EQ(d.bytes(), before);
  TImage s(7, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR), other(4, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  EXPECT_EQ(ImageProc_shrink2(&p.proc, &d.im, &s.im), VNR_ERROR_PARAM);  // 2 x 4 > 7
  EXPECT_EQ(d.bytes(), before);
  TImage s8(8, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  EXPECT_EQ(ImageProc_shrink2(&p.proc, &other.im, &s8.im), VNR_ERROR_PARAM);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
