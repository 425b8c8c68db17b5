/*
 * Checks the guided weighted average of 8-bit gray images, with and without a confidence plane,
 * against a direct recomputation and against cases whose answer is known beforehand. A test builds
 * its inputs as Gray from seeds or constants, copies them into Held planes with padded rows, runs
 * the filter with an Env and compares Held::pixels() with the expected bytes. Separate
 * destinations start as random bytes, so a pixel left unwritten shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "image/weighted_average.h"
#include "tests/image/rgb_fixture.h"
#include "tests/image/weighted_average_oracle.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;
using testing_wavg::Gray;

Gray random_gray(int w, int h, uint32_t seed, int lo = 0, int hi = 255) {
  Gray g{w, h, std::vector<uint8_t>(size_t(w * h))};
  Lcg rng{seed};
  // Both bounds are inclusive: lo 0 and hi 7 take next() % 8, which gives 0 to 7.
  for (auto& b : g.px) b = uint8_t(lo + rng.next() % (hi - lo + 1));
  return g;
}

// An image over a padded caller plane holding `g`.
struct Held {
  explicit Held(const Gray& g, int pad = 3) : plane(g.w + pad, g.h, 0xEE) {
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) plane.row(y)[x] = g.at(x, y);
    // The view gets the address of this object's own plane, and its width leaves out the padding
    // columns.
    image = view(56, g.w, g.h, &plane);
  }
  std::vector<uint8_t> pixels() const {
    std::vector<uint8_t> v;
    for (int y = 0; y < image.height; ++y) v.insert(v.end(), plane.row(y), plane.row(y) + image.width);
    return v;
  }
  Plane plane;
  Image image;
};

TEST(WeightedAverage, MatchesTheDirectWindowSums) {
  Env e;
  struct Case {
    int w, h, sigma, radius;
  } cases[] = {
      {13, 9, 8 * 32768, 100}, {20, 7, 3 * 32768, 300}, {9, 16, 40 * 32768, 60}, {6, 5, 32768, 1024}};
  // By the reference's rule the half-windows (R, r) are (1, 0), (6, 3), (1, 0) and (7, 3); the
  // last is wider than its 6x5 image, so every border is crossed.
  for (const Case& c : cases) {
    const Gray src = random_gray(c.w, c.h, 1), guide = random_gray(c.w, c.h, 2),
               conf = random_gray(c.w, c.h, 3);
    Held s(src), g(guide), k(conf), d1(random_gray(c.w, c.h, 4)), d2(random_gray(c.w, c.h, 5));
    ASSERT_EQ(ImageUint8_weightedAverage(&d1.image, &s.image, &g.image, &e.env, c.sigma, c.radius), VNR_OK);
    ASSERT_EQ(ImageUint8_weightedAverage2(&d2.image, &s.image, &g.image, &k.image, &e.env, c.sigma, c.radius),
              VNR_OK);
    EXPECT_EQ(d1.pixels(), testing_wavg::reference(src, guide, nullptr, c.sigma, c.radius)) << c.w;
    EXPECT_EQ(d2.pixels(), testing_wavg::reference(src, guide, &conf, c.sigma, c.radius)) << c.w;
    EXPECT_EQ(d1.plane.row(0)[c.w], 0xEE);  // padding untouched
  }
}

TEST(WeightedAverage, ZeroRadiusKeepsEverySourcePixel) {
  Env e;
  const Gray src = random_gray(17, 11, 7), guide = random_gray(17, 11, 8);
  Held s(src), g(guide), d(random_gray(17, 11, 9));
  ASSERT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &g.image, &e.env, 5 * 32768, 0), VNR_OK);
  EXPECT_EQ(d.pixels(), src.px);
}

TEST(WeightedAverage, UniformSourceStaysUniformForAnyGuide) {
  Env e;
  for (int level : {0, 1, 128, 254, 255}) {
    Gray src{15, 12, std::vector<uint8_t>(180, uint8_t(level))};
    const Gray guide = random_gray(15, 12, uint32_t(level) + 20);
    // With the 15x12 diagonal truncated to 19, radius 50 still gives a zero window (950 >> 10),
    // while 700 gives 12 and 6.
    for (int radius : {0, 50, 700}) {
      Held s(src), g(guide), d(random_gray(15, 12, 1));
      ASSERT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &g.image, &e.env, 2 * 32768, radius), VNR_OK);
      EXPECT_EQ(d.pixels(), src.px) << level << " " << radius;
    }
  }
}

// Confidence counts as its value >> 3, so 0 to 7 all weigh nothing and just the small share of the
// source pixel itself is left.
TEST(WeightedAverage, ConfidenceBelowEightLeavesTheSource) {
  Env e;
  const Gray src = random_gray(12, 10, 30), guide = random_gray(12, 10, 31),
             conf = random_gray(12, 10, 32, 0, 7);
  Held s(src), g(guide), k(conf), d(random_gray(12, 10, 33));
  ASSERT_EQ(ImageUint8_weightedAverage2(&d.image, &s.image, &g.image, &k.image, &e.env, 32768, 400), VNR_OK);
  EXPECT_EQ(d.pixels(), src.px);
}

TEST(WeightedAverage, InPlaceGivesTheSameAsASeparateDestination) {
  Env e;
  const Gray src = random_gray(14, 9, 40);
  Held a(src), b(src), d(random_gray(14, 9, 41));
  ASSERT_EQ(ImageUint8_weightedAverage(&d.image, &a.image, &a.image, &e.env, 10 * 32768, 200), VNR_OK);
  // Radius 200 gives a half-window of 3 here, so pixels already overwritten are still neighbours
  // of later ones and must not feed their sums.
  ASSERT_EQ(ImageUint8_weightedAverage(&b.image, &b.image, &b.image, &e.env, 10 * 32768, 200), VNR_OK);
  EXPECT_EQ(b.pixels(), d.pixels());
}

TEST(WeightedAverage, GuideEdgeIsKept) {
  Env e;
  Gray src{16, 8, std::vector<uint8_t>(128)};
  for (int i = 0; i < 128; ++i) src.px[size_t(i)] = (i % 16) < 8 ? 40 : 200;
  Held s(src), d(random_gray(16, 8, 1));
  // The window reaches 9 columns, well across the edge, but guide values 160 apart get a weight
  // that truncates to zero at this sigma.
  ASSERT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &s.image, &e.env, 4 * 32768, 600), VNR_OK);
  EXPECT_EQ(d.pixels(), src.px);
}

TEST(WeightedAverage, RefusalsLeaveTheDestinationUntouched) {
  Env e;
  const Gray src = random_gray(8, 8, 50);
  Held s(src), d(random_gray(8, 8, 51));
  const std::vector<uint8_t> before = d.pixels();
  EXPECT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &s.image, &e.env, 0, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &s.image, &e.env, -5, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &s.image, &e.env, 32768, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_weightedAverage2(&d.image, &s.image, &s.image, nullptr, &e.env, 32768, 1),
            VNR_ERROR_PARAM);
  // One row shorter than the source: differing sizes are refused.
  Held small(random_gray(8, 7, 52));
  EXPECT_EQ(ImageUint8_weightedAverage(&small.image, &s.image, &s.image, &e.env, 32768, 1), VNR_ERROR_PARAM);
  // A huge radius factor asks for tables beyond any heap.
  EXPECT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &s.image, &e.env, 32768, INT32_MAX),
            VNR_ERROR_MALLOC);
  // Radius 300 needs a half-window of just 3, so this refusal hangs on the Env and not on the
  // radius.
  Env tiny(2048);
  EXPECT_EQ(ImageUint8_weightedAverage(&d.image, &s.image, &s.image, &tiny.env, 32768, 300),
            VNR_ERROR_MALLOC);
  EXPECT_EQ(d.pixels(), before);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
