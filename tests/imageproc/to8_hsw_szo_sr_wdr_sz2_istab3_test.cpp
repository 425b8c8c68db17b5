// Conversion of INT32 and FLOAT images to 8 bits: given and automatic ranges, the integer scale's loss of
// precision, wide ranges, NaN, constant images, and the checks of the caller images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imageproc/imageproc_arith.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::kPad;
using iptest::Proc;
using iptest::TImage;

// One row of samples converted into a one-row destination.
template <typename T>
std::vector<int> convert(const std::vector<T>& values, int32_t lo, int32_t hi) {
  Env e(1 << 16);
  Proc p(&e);
  const int32_t w = int32_t(values.size());
  const int32_t f = std::is_same_v<T, float> ? IMAGE_FORMAT_FLOAT : IMAGE_FORMAT_INT32;
  TImage s(w, 1, f, kPad), d(w, 1, IMAGE_FORMAT_UINT8, kPad);
  d.fill(77);
  for (int32_t x = 0; x < w; ++x) s.at<T>(x, 0) = values[size_t(x)];
  const ErrorCode st = std::is_same_v<T, float> ? ImageProc_ImageFloat_toUint8(&p.proc, &d.im, &s.im, lo, hi)
                                                : ImageProc_ImageInt32_toUint8(&p.proc, &d.im, &s.im, lo, hi);
  EXPECT_EQ(st, VNR_OK);
  std::vector<int> out;
  for (int32_t x = 0; x < w; ++x) out.push_back(d.at<uint8_t>(x, 0));
  return out;
}

TEST(ToUint8, Int32GivenRange) {
  EXPECT_EQ(convert<int32_t>({500, 1000, 1100, -10, 0, 2000}, 0, 1000),
            (std::vector<int>{127, 255, 255, 0, 0, 255}));
}

TEST(ToUint8, Int32AutomaticRangeKeepsTheIntegerScale) {
  // scale = 2^20 / range, truncated: exact to 255 up to a range of 4262.
  EXPECT_EQ(convert<int32_t>({0, 4262}, 0, 0), (std::vector<int>{0, 255}));
  EXPECT_EQ(convert<int32_t>({0, 4263}, 0, 0), (std::vector<int>{0, 254}));
  EXPECT_EQ(convert<int32_t>({0, 600000}, 0, 0), (std::vector<int>{0, 146}));
  EXPECT_EQ(convert<int32_t>({7, 7, 7}, 5, 5), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(convert<int32_t>({0, 1000, 500}, 0, -1), (std::vector<int>{0, 255, 127}));
}

TEST(ToUint8, Int32RangesBeyondTwoToTheTwentyGiveZero) {
  EXPECT_EQ(convert<int32_t>({0, 1000000, 2000000}, 0, 2000000), (std::vector<int>{0, 0, 0}));
  // Ranges past 31 bits, given and automatic: no overflow of the difference.
  EXPECT_EQ(convert<int32_t>({INT32_MIN, INT32_MAX, 0}, INT32_MIN, INT32_MAX), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(convert<int32_t>({INT32_MIN, INT32_MAX, 0}, 0, 0), (std::vector<int>{0, 0, 0}));
  // A narrow range near the bottom of the 32-bit range.
  EXPECT_EQ(convert<int32_t>({INT32_MIN, INT32_MIN + 1000, INT32_MAX}, INT32_MIN, INT32_MIN + 1000),
            (std::vector<int>{0, 255, 255}));
}

TEST(ToUint8, FloatGivenRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(convert<float>({5.0f, 10.0f, 12.5f, -1.0f, nan}, 0, 10), (std::vector<int>{127, 255, 255, 0, 0}));
  EXPECT_EQ(convert<float>({0.5f, 50.0f, 100.0f, 200.0f}, 0, 100), (std::vector<int>{1, 127, 255, 255}));
}

TEST(ToUint8, FloatAutomaticRange) {
  EXPECT_EQ(convert<float>({2.0f, 4.0f, 3.0f}, 0, 0), (std::vector<int>{0, 255, 127}));
  // Constant images map to 0, also where the widened range is lost in the rounding to float.
  EXPECT_EQ(convert<float>({3.0f, 3.0f}, 0, 0), (std::vector<int>{0, 0}));
  EXPECT_EQ(convert<float>({1e8f, 1e8f}, 0, 0), (std::vector<int>{0, 0}));
  EXPECT_EQ(convert<float>({-2.5f}, 1, 1), (std::vector<int>{0}));
}

TEST(ToUint8, FloatMatchesSinglePrecisionRecomputation) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-20.0f, 300.0f);
  std::vector<float> v(37);
  for (auto& x : v) x = u(rng);
  const auto out = convert<float>(v, -7, 250);
  const float scale = 255.0f / (250.0f - -7.0f);
  for (size_t i = 0; i < v.size(); ++i) {
    const float t = (v[i] - -7.0f) * scale;
    EXPECT_EQ(out[i], t < 0 ? 0 : t > 255 ? 255 : int(t)) << i;
  }
}

TEST(ToUint8, WalksPaddedRowsAndTheDestinationSize) {
  Env e;
  Proc p(&e);
  // A source larger than the destination: only the destination's width and height are read.
  TImage s(9, 5, IMAGE_FORMAT_INT32, kPad), d(6, 3, IMAGE_FORMAT_UINT8, kPad);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 9; ++x) s.at<int32_t>(x, y) = (y < 3 && x < 6) ? 10 * (x + 6 * y) : 100000;
  ASSERT_EQ(ImageProc_ImageInt32_toUint8(&p.proc, &d.im, &s.im, 0, 0), VNR_OK);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const int64_t scale = 1048576 / 170;
      EXPECT_EQ(d.at<uint8_t>(x, y), (10 * (x + 6 * y) * scale) >> 12);
    }
}

TEST(ToUint8, RefusesWrongSourcesUntouched) {
  Env e;
  Proc p(&e);
  TImage f(4, 4, IMAGE_FORMAT_FLOAT), i(4, 4, IMAGE_FORMAT_INT32), small(3, 4, IMAGE_FORMAT_FLOAT);
  TImage d(4, 4, IMAGE_FORMAT_UINT8);
  d.fill(9);
  EXPECT_EQ(ImageProc_ImageFloat_toUint8(&p.proc, &d.im, &i.im, 0, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageInt32_toUint8(&p.proc, &d.im, &f.im, 0, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageFloat_toUint8(&p.proc, &d.im, &small.im, 0, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageFloat_toUint8(&p.proc, &d.im, nullptr, 0, 10), VNR_ERROR_PARAM);
  for (uint8_t v : d.bytes()) ASSERT_EQ(v, 9);
  TImage d0(0, 0, IMAGE_FORMAT_UINT8), s0(0, 0, IMAGE_FORMAT_FLOAT);
  EXPECT_EQ(ImageProc_ImageFloat_toUint8(&p.proc, &d0.im, &s0.im, 0, 0), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
