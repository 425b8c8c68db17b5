// Block kernels: capture, block matching in spiral order, gradient alignment, hybrid choice, packing.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

void fill_scene(Plane* p, uint32_t seed) {
  render(p, Scene(seed), identity_motion());
}

int32_t q15(int32_t v) {
  return int32_t(uint32_t(v) << 15);
}

// Cost of the template against the window at (cx, cy), recomputed from the definition.
int64_t bm_cost(const SoftGyroBlockBM7x7& b, Plane& im, int32_t cx, int32_t cy) {
  int32_t s = 0;
  for (int r = -3; r <= 3; ++r)
    for (int c = -3; c <= 3; ++c) s += im.at(cx + c, cy + r);
  const int64_t d = int64_t(1337) * s + ((15381 * s) >> 15) - b.mean;
  int64_t cost = 0;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c)
      cost += std::llabs(d + (int64_t(b.tmpl[r * 7 + c]) - im.at(cx - 3 + c, cy - 3 + r)) * 65536);
  return cost;
}

TEST(SoftGyroBlock, FunctionTables) {
  SoftGyroBlockFuncTbl t;
  for (uint32_t k = 0; k <= 4; ++k) {
    ASSERT_EQ(SoftGyroBlock_getFuncTbl(&t, k), VNR_OK) << k;
    EXPECT_NE(t.init, nullptr);
    EXPECT_NE(t.unpack, nullptr);
  }
  const int32_t sizes[5] = {136, 68, 140, 68, 140};
  for (uint32_t k = 0; k <= 4; ++k) {
    SoftGyroBlock_getFuncTbl(&t, k);
    EXPECT_EQ(t.getPackedSize(nullptr), sizes[k]) << k;
  }
  SoftGyroBlock_getFuncTbl(&t, 3);
  EXPECT_EQ(t.alignment, &SoftGyroBlockBM7x7_alignmentWithRel);
  EXPECT_EQ(SoftGyroBlock_getFuncTbl(&t, 5), VNR_ERROR_PARAM);
  EXPECT_EQ(t.init, nullptr);
  EXPECT_EQ(t.alignment, nullptr);
  EXPECT_EQ(t.pack, nullptr);
}

TEST(SoftGyroBlock, SpiralOrderRingByRing) {
  std::vector<std::pair<int, int>> seen;
  detail::spiral_walk(10, 20, 1, [&](int32_t x, int32_t y) { seen.emplace_back(x - 10, y - 20); });
  const std::vector<std::pair<int, int>> ring1 = {{0, 0},  {1, 0},   {1, 1},  {0, 1}, {-1, 1},
                                                  {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  EXPECT_EQ(seen, ring1);
  seen.clear();
  detail::spiral_walk(0, 0, 3, [&](int32_t x, int32_t y) { seen.emplace_back(x, y); });
  ASSERT_EQ(seen.size(), 49u);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  seen.clear();
  detail::spiral_walk(0, 0, 0, [&](int32_t x, int32_t y) { seen.emplace_back(x, y); });
  EXPECT_EQ(seen.size(), 1u);
}

TEST(SoftGyroBlock, BlockMatchingCaptureAndBorders) {
  TestEnv env;
  Plane im(&env.env, 40, 30);
  fill_scene(&im, 1);
  SoftGyroBlockBM7x7 b{};
  EXPECT_EQ(SoftGyroBlockBM7x7_init(&b, &im.image, 2, 10, 0), VNR_ERROR_GENERIC);
  EXPECT_EQ(SoftGyroBlockBM7x7_init(&b, &im.image, 37, 10, 0), VNR_ERROR_GENERIC);
  EXPECT_EQ(SoftGyroBlockBM7x7_init(&b, &im.image, 3, 3, 0), VNR_OK);
  EXPECT_EQ(SoftGyroBlockBM7x7_init(&b, &im.image, 36, 26, 0), VNR_OK);
  ASSERT_EQ(SoftGyroBlockBM7x7_init(&b, &im.image, 20, 15, 0), VNR_OK);
  int32_t s = 0;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      EXPECT_EQ(b.tmpl[r * 7 + c], im.at(17 + c, 12 + r));
      s += im.at(17 + c, 12 + r);
    }
  EXPECT_EQ(b.mean, 1337 * s + ((15381 * s) >> 15));
}

TEST(SoftGyroBlock, BlockMatchingFindsTheShiftAndKeepsItsRules) {
  TestEnv env;
  Plane base(&env.env, 60, 50), moved(&env.env, 60, 50);
  fill_scene(&base, 2);
  // The new frame: the base shifted by (2, -1).
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) moved.at(x, y) = base.at(std::clamp(x - 2, 0, 59), std::clamp(y + 1, 0, 49));
  SoftGyroBlockBM7x7 b{};
  ASSERT_EQ(SoftGyroBlockBM7x7_init(&b, &base.image, 30, 25, 0), VNR_OK);
  const int32_t range3[1] = {3};
  // The fraction is dropped: 0.75 pixel still searches around the whole pixel below.
  int32_t x = q15(30) + 24576, y = q15(25) + 24576, st = 0;
  ASSERT_EQ(SoftGyroBlockBM7x7_alignment(&b, &moved.image, &x, &y, range3, &st), VNR_OK);
  EXPECT_EQ(x, q15(32));
  EXPECT_EQ(y, q15(24));

  // Range 0: only the prediction; the reliability is the margin to the starting cost.
  const int32_t range0[1] = {0};
  x = q15(31), y = q15(24);
  int32_t strength = -5;
  ASSERT_EQ(SoftGyroBlockBM7x7_alignmentWithRel(&b, &moved.image, &x, &y, range0, &strength), VNR_OK);
  EXPECT_EQ(x, q15(31));
  const int64_t cost = bm_cost(b, moved, 31, 24);
  EXPECT_EQ(strength, std::min<int64_t>(255, (0x31000000 - cost + 65535) >> 16));

  // A window reaching the border leaves the prediction with its fraction.
  x = q15(5) + 1234, y = q15(25) + 99;
  ASSERT_EQ(SoftGyroBlockBM7x7_alignment(&b, &moved.image, &x, &y, range3, &st), VNR_OK);
  EXPECT_EQ(x, q15(5) + 1234);
  EXPECT_EQ(y, q15(25) + 99);
}

TEST(SoftGyroBlock, EqualCostsKeepTheEarlierCandidateAndGiveNoReliability) {
  TestEnv env;
  Plane base(&env.env, 40, 40, 50), twin(&env.env, 40, 40, 50);
  // A mark at (20, 20); the new frame holds it one pixel right and one pixel left (two equal matches).
  base.at(20, 20) = 200;
  twin.at(21, 20) = 200;
  twin.at(19, 20) = 200;
  SoftGyroBlockBM7x7 b{};
  ASSERT_EQ(SoftGyroBlockBM7x7_init(&b, &base.image, 20, 20, 0), VNR_OK);
  const int32_t range[1] = {2};
  int32_t x = q15(20), y = q15(20), strength = 99;
  ASSERT_EQ(SoftGyroBlockBM7x7_alignmentWithRel(&b, &twin.image, &x, &y, range, &strength), VNR_OK);
  EXPECT_EQ(x, q15(21));  // (x0 + 1, y0) comes first in the ring
  EXPECT_EQ(y, q15(20));
  EXPECT_EQ(strength, 0);
}

TEST(SoftGyroBlock, GradientCaptureSumsAndRejection) {
  TestEnv env;
  Plane im(&env.env, 30, 30);
  fill_scene(&im, 3);
  SoftGyroBlockICIA7x7 b{};
  ASSERT_EQ(SoftGyroBlockICIA7x7_init(&b, &im.image, 12, 14, 0), VNR_OK);
  int64_t px = 0, py = 0, sxx = 0, syy = 0;
  for (int r = 11, i = 0; r <= 17; ++r)
    for (int c = 9; c <= 15; ++c, ++i) {
      const int gx = im.at(c - 1, r) - im.at(c + 1, r), gy = im.at(c, r - 1) - im.at(c, r + 1);
      EXPECT_EQ(b.grad[2 * i], gx);
      EXPECT_EQ(b.grad[2 * i + 1], gy);
      px += im.at(c, r) * gx;
      py += im.at(c, r) * gy;
      sxx += gx * gx;
      syy += gy * gy;
    }
  EXPECT_EQ(b.sumIGx, px * 32);
  EXPECT_EQ(b.sumIGy, py * 32);
  EXPECT_EQ(b.halfGxx, sxx >> 1);
  EXPECT_EQ(b.halfGyy, syy >> 1);
  // Vertical edges only: no vertical gradient energy.
  Plane stripes(&env.env, 30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) stripes.at(x, y) = uint8_t((x % 4) * 60);
  EXPECT_EQ(SoftGyroBlockICIA7x7_init(&b, &stripes.image, 12, 14, 0), VNR_ERROR_GENERIC);
  Plane flat(&env.env, 30, 30, 77);
  EXPECT_EQ(SoftGyroBlockICIA7x7_init(&b, &flat.image, 12, 14, 0), VNR_ERROR_GENERIC);
}

TEST(SoftGyroBlock, GradientAlignmentOnTheSameImageStopsAtOnce) {
  TestEnv env;
  Plane im(&env.env, 40, 40);
  fill_scene(&im, 4);
  SoftGyroBlockICIA7x7 b{};
  ASSERT_EQ(SoftGyroBlockICIA7x7_init(&b, &im.image, 20, 20, 0), VNR_OK);
  const int32_t range[1] = {3};
  // On its own image the first step is 0: the search ends at the second step with the prediction rounded
  // down to 1/32 pixel (here below 1/32 pixel, so the whole pixel).
  int32_t x0 = q15(20) + 1000, y0 = q15(20) + 1023;
  ASSERT_EQ(SoftGyroBlockICIA7x7_alignment(&b, &im.image, &x0, &y0, range, nullptr), VNR_OK);
  EXPECT_EQ(x0, q15(20));
  EXPECT_EQ(y0, q15(20));
  int32_t x, y;
  // A prediction off the image's usable part is lost at once.
  x = q15(2), y = q15(20);
  ASSERT_EQ(SoftGyroBlockICIA7x7_alignment(&b, &im.image, &x, &y, range, nullptr), VNR_OK);
  EXPECT_EQ(x, kSoftGyroLost);
  EXPECT_EQ(y, kSoftGyroLost);
}

TEST(SoftGyroBlock, GradientAlignmentFindsASubpixelShift) {
  TestEnv env;
  const Scene scene(5);
  Plane base(&env.env, 48, 48), moved(&env.env, 48, 48);
  render(&base, scene, identity_motion());
  render(&moved, scene, matrix({1, 0, 0.40625, 0, 1, -0.25, 0, 0, 1}));
  int found = 0;
  for (int c = 14; c <= 34; c += 4) {
    SoftGyroBlockICIA7x7 b{};
    if (SoftGyroBlockICIA7x7_init(&b, &base.image, c, c, 0) != VNR_OK) continue;
    const int32_t range[1] = {3};
    int32_t x = q15(c), y = q15(c);
    SoftGyroBlockICIA7x7_alignment(&b, &moved.image, &x, &y, range, nullptr);
    if (x < 0) continue;
    ++found;
    EXPECT_NEAR(x / 32768.0 - c, 0.40625, 0.2) << c;
    EXPECT_NEAR(y / 32768.0 - c, -0.25, 0.2) << c;
  }
  EXPECT_GE(found, 3);
}

// Hand-made records on a horizontal ramp: a constant step never converges, an overshooting one
// oscillates; both lose the block.
TEST(SoftGyroBlock, GradientAlignmentLosesOscillatingAndEndlessSearches) {
  TestEnv env;
  Plane ramp(&env.env, 120, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) ramp.at(x, y) = uint8_t(x + 10);
  SoftGyroBlockICIA7x7 b{};
  for (int i = 0; i < 49; ++i) b.grad[2 * i] = -2, b.grad[2 * i + 1] = 0;
  b.halfGxx = 49;
  b.halfGyy = 1;
  b.sumIGy = 0;
  const int32_t xi = 57, yi = 17;
  int32_t s[8];
  detail::icia_cross_sums(&b, &ramp.image, xi, yi, s);
  // dx = (32 S_TL - sumIGx) / 49 - 2 fx: with f* = 8 the fraction jumps 0, 16, 0, ...
  b.sumIGx = 32 * s[0] - 49 * 16;
  const int32_t range[1] = {3};
  int32_t x = q15(xi + 3), y = q15(yi + 3);
  ASSERT_EQ(SoftGyroBlockICIA7x7_alignment(&b, &ramp.image, &x, &y, range, nullptr), VNR_OK);
  EXPECT_EQ(x, kSoftGyroLost);
  EXPECT_EQ(y, kSoftGyroLost);

  // On a flat image every step is the same 1/32 pixel: 20 steps without convergence.
  Plane flat(&env.env, 120, 40, 100);
  SoftGyroBlockICIA7x7 c = b;
  detail::icia_cross_sums(&c, &flat.image, xi, yi, s);
  c.sumIGx = 32 * s[0] - 49;
  const int32_t wide[1] = {30};
  x = q15(xi + 3), y = q15(yi + 3);
  ASSERT_EQ(SoftGyroBlockICIA7x7_alignment(&c, &flat.image, &x, &y, wide, nullptr), VNR_OK);
  EXPECT_EQ(x, kSoftGyroLost);
  // With range 0 the same record may not move its window at all.
  c.sumIGx = 32 * s[0] - 49 * 40;
  x = q15(xi + 3), y = q15(yi + 3);
  const int32_t none[1] = {0};
  ASSERT_EQ(SoftGyroBlockICIA7x7_alignment(&c, &flat.image, &x, &y, none, nullptr), VNR_OK);
  EXPECT_EQ(x, kSoftGyroLost);
}

TEST(SoftGyroBlock, MovedCrossSumsEqualAFullRecomputation) {
  TestEnv env;
  Plane im(&env.env, 40, 40);
  fill_scene(&im, 6);
  SoftGyroBlockICIA7x7 b{};
  ASSERT_EQ(SoftGyroBlockICIA7x7_init(&b, &im.image, 20, 20, 0), VNR_OK);
  for (int my = -1; my <= 1; ++my) {
    for (int mx = -1; mx <= 1; ++mx) {
      int32_t moved[8], full[8];
      detail::icia_cross_sums(&b, &im.image, 15 - mx, 16 - my, moved);
      detail::icia_move_cross_sums(&b, &im.image, 15, 16, mx, my, moved);
      detail::icia_cross_sums(&b, &im.image, 15, 16, full);
      for (int k = 0; k < 8; ++k) EXPECT_EQ(moved[k], full[k]) << mx << "," << my << " sum " << k;
    }
  }
}

TEST(SoftGyroBlock, HybridChoosesByStrength) {
  TestEnv env;
  Plane im(&env.env, 40, 40);
  fill_scene(&im, 7);
  struct Case {
    uint32_t kind;
    int32_t strength;
    int32_t sub;
  };
  const Case cases[] = {{2, 30, 1}, {2, 31, 0}, {4, 50, 3}, {4, 51, 0}, {2, -1, 1}, {4, -1, 3}};
  for (const Case& c : cases) {
    SoftGyroBlockFuncTbl t;
    SoftGyroBlock_getFuncTbl(&t, c.kind);
    SoftGyroBlockHybrid h{};
    ASSERT_EQ(t.init(&h, &im.image, 20, 20, c.strength), VNR_OK);
    EXPECT_EQ(h.subKind, c.sub) << c.kind << " " << c.strength;
  }
  // The block-matching sub-kinds search with the second range.
  SoftGyroBlockHybrid h{};
  SoftGyroBlockHybrid_init(&h, &im.image, 20, 20, 0);
  const int32_t ranges[2] = {0, 2};
  Plane shifted(&env.env, 40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) shifted.at(x, y) = im.at(std::clamp(x - 2, 0, 39), y);
  int32_t x = q15(20), y = q15(20), s = 0;
  ASSERT_EQ(SoftGyroBlockHybrid_alignment(&h, &shifted.image, &x, &y, ranges, &s), VNR_OK);
  EXPECT_EQ(x, q15(22));
}

TEST(SoftGyroBlock, PackedFormsRoundTrip) {
  TestEnv env;
  Plane im(&env.env, 40, 40);
  fill_scene(&im, 8);
  SoftGyroBlockICIA7x7 a{};
  ASSERT_EQ(SoftGyroBlockICIA7x7_init(&a, &im.image, 20, 20, 0), VNR_OK);
  uint8_t bytes[136];
  std::memset(bytes, 0xAA, sizeof(bytes));
  ASSERT_EQ(SoftGyroBlockICIA7x7_pack(&a, bytes, 20, 21, -1), VNR_OK);
  EXPECT_EQ(bytes[4], 0xFF);
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes[6], 0xAA);  // reserved bytes are not written
  for (int g = 0; g < 14; ++g) EXPECT_EQ(bytes[122 + g] & 0x80, 0);
  SoftGyroBlockICIA7x7 back{};
  int32_t x = 0, y = 0, s = 0;
  ASSERT_EQ(SoftGyroBlockICIA7x7_unpack(&back, &x, &y, &s, bytes), VNR_OK);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 21);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(std::memcmp(&back, &a, sizeof(a)), 0);
  // Every gradient value -256..255 survives the byte and bit split.
  for (int v = -256; v <= 255; ++v) {
    SoftGyroBlockICIA7x7 r{};
    for (int k = 0; k < 98; ++k) r.grad[k] = v;
    SoftGyroBlockICIA7x7_pack(&r, bytes, 0, 0, 0);
    SoftGyroBlockICIA7x7 q{};
    SoftGyroBlockICIA7x7_unpack(&q, &x, &y, &s, bytes);
    ASSERT_EQ(q.grad[97], v);
    ASSERT_EQ(q.grad[0], v);
  }

  SoftGyroBlockBM7x7 m{};
  ASSERT_EQ(SoftGyroBlockBM7x7_init(&m, &im.image, 10, 12, 0), VNR_OK);
  uint8_t mb[68];
  ASSERT_EQ(SoftGyroBlockBM7x7_pack(&m, mb, 10, 12, 77), VNR_OK);
  EXPECT_EQ(m.strength, 77);  // pack keeps the position and strength in the record
  SoftGyroBlockBM7x7 mback{};
  ASSERT_EQ(SoftGyroBlockBM7x7_unpack(&mback, &x, &y, &s, mb), VNR_OK);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(s, 77);
  EXPECT_EQ(std::memcmp(mback.tmpl, m.tmpl, 49), 0);
  EXPECT_EQ(mback.mean, m.mean);

  SoftGyroBlockHybrid h{};
  SoftGyroBlockHybrid_init2(&h, &im.image, 20, 20, 10);  // a BM7x7 with reliability
  uint8_t hb[140];
  std::memset(hb, 0x5C, sizeof(hb));
  ASSERT_EQ(SoftGyroBlockHybrid_pack(&h, hb, 20, 20, 10), VNR_OK);
  EXPECT_EQ(hb[0], 3);
  EXPECT_EQ(hb[139], 0x5C);  // the unused tail of a BM7x7 sub-block is left alone
  SoftGyroBlockHybrid hback{};
  ASSERT_EQ(SoftGyroBlockHybrid_unpack(&hback, &x, &y, &s, hb), VNR_OK);
  EXPECT_EQ(hback.subKind, 3);
  EXPECT_EQ(hback.funcTbl.alignment, &SoftGyroBlockBM7x7_alignmentWithRel);
  // Sub-kinds that a hybrid record cannot hold are refused and change nothing.
  for (int32_t bad : {2, 4, 5, -1}) {
    hb[0] = uint8_t(bad), hb[1] = hb[2] = hb[3] = uint8_t(bad < 0 ? 0xFF : 0);
    SoftGyroBlockHybrid keep = hback;
    EXPECT_EQ(SoftGyroBlockHybrid_unpack(&hback, &x, &y, &s, hb), VNR_ERROR_PARAM) << bad;
    EXPECT_EQ(std::memcmp(&keep, &hback, sizeof(keep)), 0) << bad;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
