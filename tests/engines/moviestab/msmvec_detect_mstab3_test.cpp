// The prediction-driven multi-scale detector: the first call, refinement from a prediction, the level
// range it matches, and its block search and block cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engines/moviestab/core/msmvec_detect.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

class MSMvecDetectTest : public DetectEnvTest {
 protected:
  static constexpr int32_t kW = 160, kH = 120;  // working size of a 320 x 240 input, shrink 2

  void SetUp() override {
    DetectEnvTest::SetUp();
    ASSERT_EQ(construct_MvecDetect(&md_, &env_), VNR_OK);
  }
  void TearDown() override {
    MvecDetect_end(&md_);
    EXPECT_TRUE(heap_clean());
    DetectEnvTest::TearDown();
  }
  // The settings the stabiliser gives its detector; minSize chooses the level count.
  void begin(int32_t minSize = 24) {
    md_.blockSize = 5;
    md_.modelType = 6;
    md_.normalize = 0;
    md_.rejectWeak = 0;
    md_.strengthScale = 32768;
    ASSERT_EQ(MvecDetect_setInputImageParam(&md_, 160, 320, 240), 2);
    ASSERT_GE(MvecDetect_setResoParam(&md_, minSize, 48, 24, 2, 10), 0);
    ASSERT_EQ(MvecDetect_begin(&md_), VNR_OK);
  }
  void write_frame(const std::vector<uint8_t>& pixels) { fill_uint8(&md_.curPyramid[0], kW, kH, pixels); }
  // Installs the texture as the reference, then writes it moved by (dx, dy) working pixels.
  void reference_then_shifted(const Texture& t, double dx, double dy) {
    write_frame(render_still(t, kW, kH));
    ASSERT_EQ(MSMvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
    write_frame(render_shifted(t, kW, kH, dx, dy));
  }
  // The fit reproduces a translation up to the rounding of its Q15 solve: linear terms within 4 / 32768,
  // the translation within 1/32 pixel.
  static void expect_translation(const Mvec6F32& m, int32_t tx, int32_t ty) {
    EXPECT_NEAR(m.a, 32768, 4);
    EXPECT_NEAR(m.b, 0, 4);
    EXPECT_NEAR(m.c, 0, 4);
    EXPECT_NEAR(m.d, 32768, 4);
    EXPECT_NEAR(m.tx, tx * 32768, 1024);
    EXPECT_NEAR(m.ty, ty * 32768, 1024);
  }
  static Mvec6F32 shift_input(int32_t tx, int32_t ty) {  // whole input pixels
    Mvec6F32 m;
    Mvec6F32_setIdentity(&m);
    m.tx = tx * 32768;
    m.ty = ty * 32768;
    return m;
  }

  MvecDetect md_;
};

TEST_F(MSMvecDetectTest, FirstCall_InstallsTheReferenceWithAnIdentityResult) {
  begin();
  md_.result.tx = 12345;
  const Texture t(7);
  write_frame(render_still(t, kW, kH));
  const Mvec6F32 p = shift_input(6, 4);
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, &p, nullptr), VNR_OK);
  Mvec6F32 id;
  Mvec6F32_setIdentity(&id);
  EXPECT_EQ(md_.result.tx, id.tx);
  EXPECT_EQ(md_.result.a, id.a);
  EXPECT_EQ(md_.basePyramid[0].format, IMAGE_FORMAT_UINT8);
  EXPECT_GT(md_.baseFeats[0].count, 0);
}

TEST_F(MSMvecDetectTest, RefusesANullDetectorAndALevelZeroImageThatIsNotLuma) {
  EXPECT_EQ(MSMvecDetect_detectMvec(nullptr, nullptr, nullptr), VNR_ERROR_PARAM);
  begin();
  ASSERT_EQ(Image_init(&md_.curPyramid[0], kW, kH, nullptr, IMAGE_FORMAT_INT32), VNR_OK);
  EXPECT_EQ(MSMvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_ERROR_STATE);
}

// A prediction equal to the true motion: every search finds its block at the predicted position, the
// first fit reproduces the prediction and the second pass keeps every weight.
TEST_F(MSMvecDetectTest, CorrectPrediction_FindsEveryBlockAtTheStartAndKeepsEveryWeight) {
  begin();
  ASSERT_GE(md_.levelNum, 3);
  const Texture t(11);
  reference_then_shifted(t, 3, -2);
  const Mvec6F32 p = shift_input(6, -4);
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, &p, nullptr), VNR_OK);
  expect_translation(md_.result, 6, -4);
  const FeatPntList& list = md_.baseFeats[0];
  int32_t matched = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const FeatPnt& f = list.points[i];
    if (f.weight == 0) continue;
    ++matched;
    EXPECT_EQ(f.matchX, f.x + 3) << i;
    EXPECT_EQ(f.matchY, f.y - 2) << i;
    // Cost 0 at the match: the weight of the first pass, min(32, 4 x strength / 4) / 2, unchanged.
    EXPECT_EQ(f.weight, std::min(32, f.strength) >> 1) << i;
  }
  EXPECT_GT(matched, md_.minMatches);
}

// One block of the new frame moved off the common motion: its match lies that far from the fit, and the
// second pass keeps (256 - 64 d^2) / 256 of its weight: 3/4 at 1 pixel, 1/2 at (1, 1), nothing at 2.
TEST_F(MSMvecDetectTest, MatchOffTheFit_LosesWeightWithTheSquaredDistance) {
  struct Case {
    int32_t ex, ey, keep256;
  };
  for (const Case c : {Case{1, 0, 192}, Case{1, 1, 128}, Case{2, 0, 0}, Case{0, -2, 0}}) {
    MvecDetect_end(&md_);
    begin();
    const Texture t(11);
    write_frame(render_still(t, kW, kH));
    ASSERT_EQ(MSMvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
    // The strongest level-0 feature well inside the frame.
    const FeatPntList& list = md_.baseFeats[0];
    int32_t pick = -1;
    for (int32_t i = 0; i < list.count; ++i) {
      const FeatPnt& f = list.points[i];
      if (f.x < 16 || f.x >= kW - 16 || f.y < 16 || f.y >= kH - 16) continue;
      if (pick < 0 || f.strength > list.points[pick].strength) pick = i;
    }
    ASSERT_GE(pick, 0);
    const int32_t fx = list.points[pick].x, fy = list.points[pick].y;
    std::vector<uint8_t> frame = render_shifted(t, kW, kH, 3, -2);
    const std::vector<uint8_t> off = render_shifted(t, kW, kH, 3 + c.ex, -2 + c.ey);
    for (int32_t y = fy - 2 - 6; y <= fy - 2 + 6; ++y)
      for (int32_t x = fx + 3 - 6; x <= fx + 3 + 6; ++x) frame[size_t(y) * kW + x] = off[size_t(y) * kW + x];
    write_frame(frame);
    const Mvec6F32 p = shift_input(6, -4);
    ASSERT_EQ(MSMvecDetect_detectMvec(&md_, &p, nullptr), VNR_OK);
    // The blocks overlapping the patch tilt the fit a little; the weight below is what is measured.
    EXPECT_NEAR(md_.result.tx, 6 * 32768, 8192);
    const FeatPnt& f = md_.baseFeats[0].points[pick];
    EXPECT_EQ(f.matchX, fx + 3 + c.ex) << c.ex << "," << c.ey;
    EXPECT_EQ(f.matchY, fy - 2 + c.ey) << c.ex << "," << c.ey;
    const int32_t first = std::min(32, f.strength) >> 1;
    EXPECT_EQ(f.weight, (first * c.keep256) >> 8) << c.ex << "," << c.ey;
  }
}

// The prediction is the only coarse estimate: with two levels only level 0 is searched, so a
// prediction further off than level 0's range is not corrected, where the detector's own search (from
// the coarsest level) finds the motion.
TEST_F(MSMvecDetectTest, TwoLevels_MatchLevelZeroOnly_OneLevelMatchesNothing) {
  begin(60);
  ASSERT_EQ(md_.levelNum, 2);
  const Texture t(5);
  reference_then_shifted(t, 7, 0);
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  EXPECT_GT(std::abs(md_.result.tx - 14 * 32768), 32768);
  const Mvec6F32 p = shift_input(14, 0);
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, &p, nullptr), VNR_OK);
  expect_translation(md_.result, 14, 0);
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  expect_translation(md_.result, 14, 0);

  // One level: no level is matched and the level model is converted unchanged.
  MvecDetect_end(&md_);
  md_.levelNum = 0;
  begin(1000);
  ASSERT_EQ(md_.levelNum, 1);
  reference_then_shifted(t, 7, 0);
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, &p, nullptr), VNR_OK);
  EXPECT_EQ(md_.result.tx, 0);
}

TEST_F(MSMvecDetectTest, SecondReference_JoinsTheFitWithoutChangingAnExactResult) {
  begin();
  const Texture t(13);
  write_frame(render_still(t, kW, kH));
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  // The second slot holds the frame one working pixel to the left of the reference.
  fill_uint8(&md_.subPyramid[0], kW, kH, render_shifted(t, kW, kH, -1, 0));
  write_frame(render_shifted(t, kW, kH, 2, 1));
  const Mvec6F32 p = shift_input(4, 2);
  const Mvec6F32 second = shift_input(2, 0);  // from the second image to the reference
  ASSERT_EQ(MSMvecDetect_detectMvec(&md_, &p, &second), VNR_OK);
  expect_translation(md_.result, 4, 2);
  int32_t used = 0;
  for (int32_t i = 0; i < md_.subFeats[0].count; ++i) used += md_.subFeats[0].points[i].weight != 0;
  EXPECT_GT(used, 0);
}

// Block search and block cost on small images built in the test.
class MSMvecBlockTest : public DetectEnvTest {
 protected:
  std::vector<uint8_t> noise(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h);
    for (auto& v : px) v = uint8_t(rng());
    return px;
  }
};

TEST_F(MSMvecBlockTest, CalcBlockSad_RemovesTheMeanAndMatchesAnExactRecount) {
  const int32_t w = 24, h = 20;
  const auto a = noise(w, h, 1), b = noise(w, h, 2);
  Image A = make_uint8(w, h, a), B = make_uint8(w, h, b);
  for (int32_t n : {4, 5, 7, 15}) {
    const int32_t x = 10, y = 9, bx = 12, by = 10, half = n / 2;
    int64_t sum = 0;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) sum += b[size_t(by - half + j) * w + size_t(bx - half + i)];
    const int32_t mean = n == 4   ? int32_t((sum + 8) >> 4)
                         : n == 5 ? int32_t((2621 * sum) >> 16)
                         : n == 7 ? int32_t((1337 * sum) >> 16)
                                  : int32_t((291 * sum) >> 16);
    const int32_t cm = mean;
    const int32_t refMean = 100;
    int32_t expect = 0;
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t d = a[size_t(y - half + j) * w + size_t(x - half + i)] -
                          b[size_t(by - half + j) * w + size_t(bx - half + i)] - (refMean - cm);
        expect += std::abs(d);
      }
    }
    EXPECT_EQ(MSMvecDetect_calcBlockSad(&A, x, y, refMean, &B, bx, by, 0x40000000, n), expect) << n;
  }
  // A block equal to the reference up to a constant costs nothing with the reference's own mean.
  std::vector<uint8_t> lifted(a);
  for (auto& v : lifted) v = uint8_t(v / 2 + 40);
  std::vector<uint8_t> base(a);
  for (auto& v : base) v = uint8_t(v / 2);
  Image L = make_uint8(w, h, lifted), Bs = make_uint8(w, h, base);
  EXPECT_EQ(MSMvecDetect_calcBlockSad(&Bs, 8, 8, MvecDetect_calcBlockMean(&Bs, 8, 8, 5), &L, 8, 8, 0, 5), 0);
  // Other sizes cost 0; a block outside either image reads nothing and is no match.
  EXPECT_EQ(MSMvecDetect_calcBlockSad(&A, 10, 9, 0, &B, 10, 9, 0, 6), 0);
  EXPECT_EQ(MSMvecDetect_calcBlockSad(&A, 1, 9, 0, &B, 10, 9, 0, 5), 0x40000000);
  EXPECT_EQ(MSMvecDetect_calcBlockSad(&A, 10, 9, 0, &B, 23, 19, 0, 5), 0x40000000);
  // Size 15 stops once a row passes the bound.
  EXPECT_EQ(MSMvecDetect_calcBlockSad(&A, 10, 9, 0, &B, 10, 9, 1, 15), 0x40000000);
  release(&A), release(&B), release(&L), release(&Bs);
}

TEST_F(MSMvecBlockTest, SearchBlock_FindsTheBlockTiesToTheStartAndRefusesWindowsOutside) {
  const int32_t w = 32, h = 28;
  const auto a = noise(w, h, 3);
  std::vector<uint8_t> moved(a.size(), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      moved[size_t(y) * w + x] = a[size_t((y + h - 1) % h) * w + size_t((x + w - 2) % w)];
  Image A = make_uint8(w, h, a), B = make_uint8(w, h, moved);
  const int32_t mean = MvecDetect_calcBlockMean(&A, 14, 12, 5);
  int32_t x = 14, y = 12, cost = -5;
  EXPECT_EQ(MSMvecDetect_searchBlock(&x, &y, &cost, &A, &B, 14, 12, mean, 3, 5), 0);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 13);
  EXPECT_EQ(cost, 0);

  // Flat images: every candidate costs the same, and the start wins.
  std::vector<uint8_t> flat(size_t(w) * h, 90);
  Image F = make_uint8(w, h, flat), G = make_uint8(w, h, flat);
  x = 13, y = 11;
  EXPECT_EQ(MSMvecDetect_searchBlock(&x, &y, &cost, &F, &G, 14, 12, 90, 2, 5), 0);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 11);
  EXPECT_EQ(cost, 0);

  // A window leaving the image, or a reference block outside it: -1, cost 0x40000000, position kept.
  struct Case {
    int32_t x, y, refX, refY, r;
  };
  const Case refused[] = {{3, 12, 14, 12, 2}, {14, 26, 14, 12, 2}, {29, 12, 14, 12, 1},
                          {14, 12, 1, 12, 2}, {14, 12, 14, 27, 2}, {14, 12, 40, -3, 1}};
  for (const Case& c : refused) {
    x = c.x, y = c.y, cost = 0;
    EXPECT_EQ(MSMvecDetect_searchBlock(&x, &y, &cost, &A, &B, c.refX, c.refY, mean, c.r, 5), -1) << c.x;
    EXPECT_EQ(cost, 0x40000000) << c.x;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  release(&A), release(&B), release(&F), release(&G);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
