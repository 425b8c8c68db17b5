#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "motion/mvec_detect.h"
#include "runtime/numconv.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kOne = 32768;

class MvecMeasureTest : public DetectEnvTest {
 protected:
  void SetUp() override {
    DetectEnvTest::SetUp();
    construct_MvecDetect(&md_, &env_);
  }
  void TearDown() override {
    MvecDetect_end(&md_);
    EXPECT_TRUE(heap_clean());
    DetectEnvTest::TearDown();
  }
  void begin(int32_t w, int32_t h) {
    md_.workWidth = w, md_.workHeight = h;
    md_.cropLeft = md_.cropTop = 0;
    md_.cropRight = 2 * w, md_.cropBottom = 2 * h;
    ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 10), 0);
    ASSERT_EQ(MvecDetect_begin(&md_), VNR_OK);
  }
  // Level 0 of both pyramids set directly, and the estimate.
  void set_level0(int32_t w, int32_t h, const std::vector<uint8_t>& base, const std::vector<uint8_t>& cur,
                  const Mvec6F32& model) {
    fill_uint8(&md_.basePyramid[0], w, h, base);
    fill_uint8(&md_.curPyramid[0], w, h, cur);
    *static_cast<Mvec6F32*>(md_.curModel) = model;
  }
  MvecDetect md_;
};

const Mvec6F32 kIdentity{kOne, 0, 0, 0, kOne, 0};

std::vector<uint8_t> noise(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(size_t(w) * h);
  for (auto& v : p) v = uint8_t(rng());
  return p;
}

TEST_F(MvecMeasureTest, FeatRelSumAndFeatSum_BeforeAndAfterDetection) {
  EXPECT_EQ(MvecDetect_calcFeatRelSum(&md_), 65535u);  // not begun
  EXPECT_EQ(MvecDetect_calcFeatSum(&md_), 65535);
  begin(160, 120);
  EXPECT_EQ(MvecDetect_calcFeatRelSum(&md_), 0u);  // empty base list
  EXPECT_EQ(MvecDetect_calcFeatSum(&md_), 65535);  // the base image is empty
  const Texture t(31);
  const auto frame = render_still(t, 160, 120);
  fill_uint8(&md_.curPyramid[0], 160, 120, frame);
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  fill_uint8(&md_.curPyramid[0], 160, 120, frame);
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  // Identical frames: every match perfect, weight min(strength, 32) >> 1 kept by the re-weighting.
  const FeatPntList& f = md_.baseFeats[0];
  ASSERT_GT(f.count, 0);
  uint32_t want = 0;
  for (int32_t i = 0; i < f.count; ++i) want += uint32_t(std::min(f.points[i].strength, 32) >> 1);
  EXPECT_EQ(MvecDetect_calcFeatRelSum(&md_), want);
  EXPECT_EQ(MvecDetect_calcFeatSum(&md_), md_.featSpread);
  EXPECT_EQ(MvecDetect_calcFeatRelSum(nullptr), 65535u);
  EXPECT_EQ(MvecDetect_calcFeatSum(nullptr), 65535);
}

TEST_F(MvecMeasureTest, CalcHighFreq_FlatStripesAndNoBase) {
  EXPECT_EQ(MvecDetect_calcHighFreq(&md_), 0);  // no base pyramid: no texture measured
  EXPECT_EQ(MvecDetect_calcHighFreq(nullptr), 0);
  begin(100, 80);
  EXPECT_EQ(MvecDetect_calcHighFreq(&md_), 0);  // begun, no frame yet
  const int32_t w = 100, h = 80;
  // Flat: every response 0, each sum the number n of sample points, 256 n / (n + 1).
  set_level0(w, h, std::vector<uint8_t>(size_t(w) * h, 60), std::vector<uint8_t>(size_t(w) * h, 60),
             kIdentity);
  const int32_t step = isqrt(((h - 1) * (w - 1)) >> 7);
  int32_t n = 0;
  for (int32_t y = 1; y < h - 1; y += step)
    for (int32_t x = 1; x < w - 1; x += step) ++n;
  EXPECT_EQ(MvecDetect_calcHighFreq(&md_), 256 * n / (n + 1));
  EXPECT_LT(MvecDetect_calcHighFreq(&md_), 256);
  // Vertical stripes one pixel wide: a large value.
  std::vector<uint8_t> stripes(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) stripes[size_t(y) * w + x] = (x & 1) ? 200 : 20;
  set_level0(w, h, stripes, stripes, kIdentity);
  EXPECT_GT(MvecDetect_calcHighFreq(&md_), 10000);
  // Noise: about 256.
  set_level0(w, h, noise(w, h, 3), noise(w, h, 4), kIdentity);
  const int32_t v = MvecDetect_calcHighFreq(&md_);
  EXPECT_GT(v, 200);
  EXPECT_LT(v, 400);
  // Too small for a sample point.
  set_level0(2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}, kIdentity);
  EXPECT_EQ(MvecDetect_calcHighFreq(&md_), 0);
}

TEST_F(MvecMeasureTest, CalcHighFreq_MatchesItsDefinitionOnNoise) {
  begin(77, 53);
  const auto p = noise(77, 53, 8);
  set_level0(77, 53, p, p, kIdentity);
  const int32_t w = 77, h = 53;
  const int32_t step = std::max(1, isqrt(((h - 1) * (w - 1)) >> 7));
  int64_t s[4] = {0, 0, 0, 0};
  auto P = [&](int32_t x, int32_t y) { return int32_t(p[size_t(y) * w + x]); };
  for (int32_t y = 1; y < h - 1; y += step)
    for (int32_t x = 1; x < w - 1; x += step) {
      int32_t all = 0;
      for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i) all += P(x + i, y + j);
      const int32_t row = P(x - 1, y) + P(x, y) + P(x + 1, y), col = P(x, y - 1) + P(x, y) + P(x, y + 1);
      const int32_t dg = P(x - 1, y - 1) + P(x, y) + P(x + 1, y + 1),
                    ad = P(x + 1, y - 1) + P(x, y) + P(x - 1, y + 1);
      const int32_t r[4] = {all - 3 * row, all - 3 * col, all - 3 * dg, all - 3 * ad};
      for (int k = 0; k < 4; ++k) s[k] += std::abs(r[k]) + 1;
    }
  const int64_t mx = *std::max_element(s, s + 4), mn = *std::min_element(s, s + 4);
  EXPECT_EQ(MvecDetect_calcHighFreq(&md_), int32_t(mx * 256 / (mn + 1)));
}

TEST_F(MvecMeasureTest, CalcYDiff_IdenticalShiftedSmallAndDegenerate) {
  int32_t out[3] = {7, 7, 7};
  EXPECT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_ERROR_STATE);  // no pyramids
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(MvecDetect_calcYDiff(&md_, nullptr), VNR_ERROR_PARAM);
  begin(64, 48);
  EXPECT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_ERROR_STATE);  // base image empty
  const auto p = noise(64, 48, 5);
  set_level0(64, 48, p, p, kIdentity);
  ASSERT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_OK);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);

  // A current frame brighter by 40 everywhere: every G pixel is (4 x 40) >> 3 = 20.
  std::vector<uint8_t> lo(64 * 48, 50), hi(64 * 48, 90);
  set_level0(64, 48, lo, hi, kIdentity);
  ASSERT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_OK);
  EXPECT_EQ(out[0], ((20 * 32 * 24) / 32) * 256 / 24);
  EXPECT_EQ(out[1], 20 * 36 * 256 / 36);
  // Shifted by one whole cell right: the right-most cells map outside and give 0.
  set_level0(64, 48, lo, hi, Mvec6F32{kOne, 0, 2 * kOne, 0, kOne, 0});
  ASSERT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_OK);
  EXPECT_EQ(out[0], ((20 * 31 * 24) / 32) * 256 / 24);

  // 10 x 10 working pixels: G is 5 x 5, no whole 6 x 6 cell.
  set_level0(10, 10, std::vector<uint8_t>(100, 10), std::vector<uint8_t>(100, 30), kIdentity);
  ASSERT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_OK);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[0], ((10 * 25) / 5) * 256 / 5);
  // One pixel wide or high: no ghost map, refused with the outputs 0.
  for (auto [w, h] : {std::pair{1, 8}, {8, 1}}) {
    out[0] = out[1] = out[2] = 5;
    set_level0(w, h, std::vector<uint8_t>(size_t(w) * h, 1), std::vector<uint8_t>(size_t(w) * h, 2),
               kIdentity);
    EXPECT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_ERROR_STATE);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
  }
  // Level-0 images of different sizes.
  fill_uint8(&md_.basePyramid[0], 20, 20, std::vector<uint8_t>(400, 1));
  fill_uint8(&md_.curPyramid[0], 20, 18, std::vector<uint8_t>(360, 1));
  EXPECT_EQ(MvecDetect_calcYDiff(&md_, out), VNR_ERROR_STATE);
  EXPECT_EQ(MvecDetect_calcFeatSum(&md_), 65535);
}

TEST_F(MvecMeasureTest, CalcYDiff_OutOfMemoryReportsTheImageStatus) {
  Environment small;
  std::vector<uint8_t> buf(2 << 20);
  ASSERT_EQ(construct_Environment(&small, buf.data(), int32_t(buf.size())), VNR_OK);
  MvecDetect md;
  construct_MvecDetect(&md, &small);
  md.workWidth = 400, md.workHeight = 300;
  md.cropRight = 400, md.cropBottom = 300;
  ASSERT_EQ(MvecDetect_setResoParam(&md, 24, 48, 24, 2, 10), 0);
  ASSERT_EQ(MvecDetect_begin(&md), VNR_OK);
  fill_uint8(&md.basePyramid[0], 400, 300, std::vector<uint8_t>(120000, 1));
  fill_uint8(&md.curPyramid[0], 400, 300, std::vector<uint8_t>(120000, 1));
  // Fill the heap so that the 200 x 150 ghost map cannot be had.
  std::vector<void*> held;
  while (void* p = env_alloc(&small, 16384)) held.push_back(p);
  int32_t out[3] = {9, 9, 9};
  EXPECT_EQ(MvecDetect_calcYDiff(&md, out), VNR_ERROR_MALLOC);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  for (void* p : held) env_release(&small, p);
  MvecDetect_end(&md);
#if VNR_HEAP_HEAP2
  EXPECT_EQ(destruct_Heap2(&small.heap), VNR_OK);
#endif
}

TEST_F(MvecMeasureTest, CalcDiff_BlockDifferencesUnderTheEstimate) {
  int32_t rect[4] = {0, 0, 64, 48};
  EXPECT_EQ(MvecDetect_calcDiff(&md_, rect), 0);  // no pyramids
  begin(64, 48);
  const auto p = noise(64, 48, 6);
  set_level0(64, 48, p, p, kIdentity);
  EXPECT_EQ(MvecDetect_calcDiff(&md_, rect), 0);  // identical
  // The current frame is the base shifted by (3, 1); the estimate says so: 0 again, and a wrong
  // estimate gives a large difference.
  std::vector<uint8_t> shifted(64 * 48, 0);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      if (x >= 3 && y >= 1) shifted[size_t(y) * 64 + x] = p[size_t(y - 1) * 64 + (x - 3)];
  set_level0(64, 48, p, shifted, Mvec6F32{kOne, 0, 3 * kOne, 0, kOne, kOne});
  EXPECT_EQ(MvecDetect_calcDiff(&md_, rect), 0);
  *static_cast<Mvec6F32*>(md_.curModel) = kIdentity;
  const int32_t wrong = MvecDetect_calcDiff(&md_, rect);
  EXPECT_GT(wrong, 10);
  // The definition at one point: the 4 x 4 block split into 2 x 2 cells.
  const int32_t one[4] = {20, 20, 21, 21};
  int32_t want = 0;
  for (int32_t cy = 0; cy < 4; cy += 2)
    for (int32_t cx = 0; cx < 4; cx += 2) {
      int32_t sb = 0, sc = 0;
      for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i) {
          sb += p[size_t(18 + cy + j) * 64 + 18 + cx + i];
          sc += shifted[size_t(18 + cy + j) * 64 + 18 + cx + i];
        }
      want += std::abs(sb - sc);
    }
  EXPECT_EQ(MvecDetect_calcDiff(&md_, one), want >> 4);
  // The strength scale: (best x (scale >> 7)) >> 8.
  md_.strengthScale = 65536;
  EXPECT_EQ(MvecDetect_calcDiff(&md_, rect), (wrong * 512) >> 8);
  // An empty rectangle, and points whose blocks leave the image.
  const int32_t empty[4] = {30, 30, 30, 40};
  EXPECT_EQ(MvecDetect_calcDiff(&md_, empty), 0);
  const int32_t edge[4] = {0, 0, 2, 48};
  EXPECT_EQ(MvecDetect_calcDiff(&md_, edge), 0);
  EXPECT_EQ(MvecDetect_calcDiff(&md_, nullptr), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
