// Ghost detection and removal: the ghost LUT, hysteresis, the region assignment of the blend mask, and
// the whole step on frames with a moving object.
#include <algorithm>

#include "engines/hdr/lumivex_ghost.h"
#include "hdrutil/hdrutil_stat.h"
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

struct Plane8 {
  int32_t w, h;
  std::vector<uint8_t> px;
  Image im{};
  Plane8(Environment* env, int32_t w_, int32_t h_, uint8_t v = 0) : w(w_), h(h_), px(size_t(w_) * h_, v) {
    construct_Image(&im, env);
    Image_init(&im, w, h, px.data(), IMAGE_FORMAT_UINT8);
  }
  uint8_t& at(int x, int y) { return px[size_t(y) * w + x]; }
};

TEST(LumivexGhost, GhostLut) {
  uint8_t lut[256];
  Lumivex_makeGhostLut(lut, 6, 37641);
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[6], 0);
  EXPECT_EQ(lut[7], 7);
  EXPECT_EQ(lut[20], 22);
  EXPECT_EQ(lut[255], 255);  // clamped
  Lumivex_makeGhostLut(lut, 0, 16384);
  EXPECT_EQ(lut[1], 1);  // 0 + ((1 x 16384 + 16384) >> 15)
  EXPECT_EQ(lut[100], 50);
}

TEST(LumivexGhost, HysteresisDropsBlobsNeverAbove39) {
  CoreFixture fx(4u << 20);
  Plane8 g(&fx.env, 60, 40);
  for (int y = 5; y < 20; ++y)
    for (int x = 5; x < 20; ++x) g.at(x, y) = uint8_t(20 + (x + y) % 20);  // max 39
  for (int y = 5; y < 15; ++y)
    for (int x = 30; x < 45; ++x) g.at(x, y) = uint8_t(x == 40 && y == 10 ? 40 : 8);  // max 40
  g.at(50, 30) = 3;  // below the labelling level
  int64_t count = -1;
  ASSERT_EQ(Lumivex_selectGhosts(&fx.core, &g.im, &count), VNR_OK);
  EXPECT_EQ(count, 150);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) EXPECT_EQ(g.at(x, y), (x >= 30 && x < 45 && y >= 5 && y < 15) ? 255 : 0);
  EXPECT_TRUE(fx.heap_clean());
}

// Full-size frames of 80 x 60 (ghost map 40 x 30, factor 2), constant luma.
Frame flat(uint8_t yv) {
  Frame f(80, 60);
  std::fill(f.y.begin(), f.y.end(), yv);
  std::fill(f.uv.begin(), f.uv.end(), uint8_t(128));
  return f;
}

struct MaskCase {
  int whitePercent;  // of the brighter frame's samples in the region
  int referenceFlag;
  uint8_t peak;
  bool toDarker;
  bool none;
};

TEST(LumivexGhost, BlendMaskAssignsEachRegion) {
  const MaskCase cases[] = {{10, 0, 255, true, false},
                            {0, 0, 255, false, false},
                            {10, 0, 250, false, true},
                            {0, 1, 255, true, false}};
  for (const auto& c : cases) {
    CoreFixture fx(8u << 20);
    Plane8 g(&fx.env, 40, 30), take(&fx.env, 40, 30, 7), pass(&fx.env, 40, 30, 7);
    for (int y = 10; y < 20; ++y)
      for (int x = 10; x < 20; ++x) g.at(x, y) = c.peak;
    // A faint trail to the first row and column, reached by the region growing.
    for (int x = 0; x <= 10; ++x) g.at(x, 0) = 10;
    for (int y = 0; y <= 10; ++y) g.at(10, y) = 10;
    Frame dark = flat(100), bright = flat(150);
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 40; x += 2)
        if ((x / 2) % 10 == 0 && c.whitePercent == 10) bright.y[y * 80 + x] = 240;
    Image d = dark.image(&fx.env), b = bright.image(&fx.env);
    fx.core.referenceFlag = c.referenceFlag;
    ASSERT_EQ(Lumivex_makeBlendMask(&fx.core, &take.im, &pass.im, &g.im, &d, &b), VNR_OK);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const uint8_t v = g.at(x, y);
        const uint8_t t = c.none ? 0 : c.toDarker ? v : 0, p = c.none ? 0 : c.toDarker ? 0 : v;
        ASSERT_EQ(take.at(x, y), t) << x << "," << y << " case " << c.whitePercent << c.referenceFlag;
        ASSERT_EQ(pass.at(x, y), p) << x << "," << y;
      }
    EXPECT_TRUE(fx.heap_clean());
  }
}

// Regions whose seeds the raster labelling first sees as separate labels: a U whose bars meet only at
// its bottom (a later label joins an earlier root) and a block whose label lies between the two bars'.
// Each region gets its own statistics and its own decision.
TEST(LumivexGhost, BlendMaskKeepsJoinedSeedsOneRegion) {
  CoreFixture fx(8u << 20);
  const int32_t W = 60, H = 45;
  Plane8 g(&fx.env, W, H), take(&fx.env, W, H, 7), pass(&fx.env, W, H, 7);
  std::vector<int> region(size_t(W) * H, -1);
  const auto fill = [&](int x0, int y0, int x1, int y1, uint8_t v, int r) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) g.at(x, y) = v, region[size_t(y) * W + x] = r;
  };
  fill(5, 5, 8, 30, 255, 0);     // the U's left bar: label 0
  fill(12, 8, 20, 14, 255, 1);   // a block: label 1
  fill(24, 10, 27, 30, 255, 0);  // the U's right bar: label 2, joined to label 0 at the bottom
  fill(5, 27, 27, 30, 255, 0);
  fill(35, 3, 38, 40, 255, 2);  // another U, its bars joined at the bottom
  fill(45, 6, 48, 40, 255, 2);
  fill(35, 37, 48, 40, 255, 2);
  fill(10, 35, 20, 42, 240, 3);  // its largest ghost value is 250 or less: neither frame takes it
  // The brighter frame is white over the first U only: the darker frame takes that one (flag 0).
  Frame dark(2 * W, 2 * H), bright(2 * W, 2 * H);
  std::fill(dark.y.begin(), dark.y.end(), uint8_t(100));
  std::fill(bright.y.begin(), bright.y.end(), uint8_t(150));
  std::fill(dark.uv.begin(), dark.uv.end(), uint8_t(128));
  std::fill(bright.uv.begin(), bright.uv.end(), uint8_t(128));
  for (int y = 0; y < 2 * H; ++y)
    for (int x = 0; x < 2 * W; ++x)
      if (region[size_t(y / 2) * W + x / 2] == 0) bright.y[size_t(y) * 2 * W + x] = 240;
  Image d = dark.image(&fx.env), b = bright.image(&fx.env);
  fx.core.referenceFlag = 0;
  ASSERT_EQ(Lumivex_makeBlendMask(&fx.core, &take.im, &pass.im, &g.im, &d, &b), VNR_OK);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int r = region[size_t(y) * W + x];
      ASSERT_EQ(take.at(x, y), r == 0 ? g.at(x, y) : 0) << x << "," << y;
      ASSERT_EQ(pass.at(x, y), r == 1 || r == 2 ? g.at(x, y) : 0) << x << "," << y;
    }
  EXPECT_TRUE(fx.heap_clean());
}

// The peak heap use of the hysteresis and of the blend mask, with the images the ghost step holds
// around each call, against the terms of the core's buffer rule: q + 262144 for the whole merge plus
// 15n + 6656 (the ghost map's detection and hysteresis), wh + 13n + 262144 + 256 (labelling and
// growing, with the union-find table) and wh + 9n + 1572864 + 256 (the region statistics, with up to
// 65535 region records), for frames of w x h and a ghost map of n pixels. At these sizes either stage of
// the blend mask fits either of its terms, so the whole call is held to the smaller one. A checkerboard
// ghost map gives the most regions there can be: every ghost pixel its own, more than the 65535 labels.
TEST(LumivexGhost, HysteresisAndBlendMaskPeaksFitTheirTermsOfTheBufferRule) {
  const struct { int32_t w, h; } sizes[] = {{1100, 1100}, {1920, 1080}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const int32_t k = Lumivex_ghostShrinkFactor(c.w, c.h);
    const int32_t w2 = (c.w + k - 1) / k, h2 = (c.h + k - 1) / k;
    const int64_t n = int64_t(w2) * h2, wh = int64_t(c.w) * c.h;
    const int64_t reserve = int64_t((c.w + 3) >> 2) * ((c.h + 3) >> 2) + 262144;
    CoreFixture fx(size_t(Lumivex_getBufferSize(c.w, c.h, IMAGE_FORMAT_YUV420_SEMIPLANAR)) * 2);
    HeapHighWater meter(&fx.env);
    const int64_t base = meter.free_top();
    Image G, take, pass, F;
    for (Image* im : {&G, &take, &pass, &F}) construct_Image(im, &fx.env);
    const auto checkerboard = [&] {
      for (int32_t y = 0; y < h2; ++y)
        for (int32_t x = 0; x < w2; ++x) G.dat0[int64_t(y) * w2 + x] = (x + y) % 2 == 0 ? 255 : 0;
    };
    ASSERT_EQ(lumivex_make_u8(&fx.core, &G, w2, h2), VNR_OK);
    checkerboard();
    meter.arm();
    int64_t count = 0;
    ASSERT_EQ(Lumivex_selectGhosts(&fx.core, &G, &count), VNR_OK);
    EXPECT_EQ(count, (n + 1) / 2);
    EXPECT_LE(meter.reached() - base, reserve + 15 * n + 6656);

    ASSERT_EQ(lumivex_make_u8(&fx.core, &take, w2, h2), VNR_OK);
    ASSERT_EQ(lumivex_make_u8(&fx.core, &pass, w2, h2), VNR_OK);
    ASSERT_EQ(lumivex_make_u8(&fx.core, &F, c.w, c.h), VNR_OK);
    checkerboard();
    Frame dark(c.w, c.h), white(c.w, c.h);
    std::fill(dark.y.begin(), dark.y.end(), uint8_t(100));
    std::fill(white.y.begin(), white.y.end(), uint8_t(240));
    Image d = dark.image(&fx.env), b = white.image(&fx.env);
    fx.core.referenceFlag = 0;
    meter.arm();
    ASSERT_EQ(Lumivex_makeBlendMask(&fx.core, &take, &pass, &G, &d, &b), VNR_OK);
    EXPECT_LE(meter.reached() - base,
              reserve + std::min(wh + 13 * n + 262144 + 256, wh + 9 * n + 1572864 + 256));
    // The first 65535 seeds in raster order are regions; the labelling leaves the later ones out. A
    // region's largest ghost value is seen where the statistics sample (every fourth frame column, every
    // second row: the even ghost columns), and the darker frame takes every region seen at 255, as the
    // brighter frame is white everywhere.
    int64_t seeds = 0;
    for (int32_t y = 0; y < h2; ++y)
      for (int32_t x = 0; x < w2; ++x) {
        const bool seed = (x + y) % 2 == 0, labelled = seed && seeds++ < 65535;
        const bool seen = x % 2 == 0 && 2 * x + 4 <= c.w && 2 * y <= c.h - 2;
        ASSERT_EQ(take.dat0[int64_t(y) * w2 + x], labelled && seen ? 255 : 0) << x << "," << y;
        ASSERT_EQ(pass.dat0[int64_t(y) * w2 + x], 0) << x << "," << y;
      }
    for (Image* im : {&G, &take, &pass, &F}) EXPECT_EQ(lumivex_release(im), VNR_OK);
    EXPECT_TRUE(fx.heap_clean());
  }
}

TEST(LumivexGhost, BlendMaskRefusesOtherFormats) {
  CoreFixture fx(4u << 20);
  Plane8 g(&fx.env, 40, 30), t(&fx.env, 40, 30), p(&fx.env, 40, 30);
  Plane8 raw(&fx.env, 80, 60);
  EXPECT_EQ(Lumivex_makeBlendMask(&fx.core, &t.im, &p.im, &g.im, &raw.im, &raw.im), VNR_ERROR_UNSUPPORTED);
}

void order_frames(CoreFixture& fx) {
  Lumivex& c = fx.core;
  ASSERT_EQ(HDRUtil_getAvgStdevYs(c.executor, c.mean, c.stdev, c.images, c.count, 5000), VNR_OK);
  for (int32_t i = 0; i < c.count; ++i) c.order[i] = i;
  std::stable_sort(c.order, c.order + c.count, [&](int32_t a, int32_t b) { return c.mean[a] < c.mean[b]; });
  for (int32_t i = 0; i < c.count; ++i) c.rank[c.order[i]] = i;
}

struct GhostRun {
  std::vector<Frame> before, after;
  uint32_t failure = 0;
  ErrorCode result = 0;
};

// Frame 0 at exposure 1, frame 1 at 0.6 with a dark object that frame 0 lacks.
GhostRun run_ghost(int32_t rate, bool object, int32_t failSoft = 1) {
  CoreFixture fx;
  fx.core.params.ghostRate = rate;
  fx.core.params.failSoft = failSoft;
  GhostRun r;
  r.before = {exposure(320, 240, 1.0), exposure(320, 240, 0.6)};
  if (object)
    for (int y = 100; y < 150; ++y)
      for (int x = 120; x < 180; ++x) r.before[1].y[y * 320 + x] = 10;
  r.after = r.before;
  std::vector<Image> im = {r.after[0].image(&fx.env), r.after[1].image(&fx.env)};
  Image* ptrs[2] = {&im[0], &im[1]};
  fx.attach(&im[0], ptrs, 2);
  order_frames(fx);
  EXPECT_EQ(Lumivexma2_VM_removeGhost(&fx.core), VNR_OK);
  r.result = fx.run();
  r.failure = fx.core.failure;
  EXPECT_EQ(fx.core.top, nullptr);
  EXPECT_TRUE(fx.heap_clean());
  return r;
}

TEST(LumivexGhost, MatchingFramesAreLeftAlone) {
  const GhostRun r = run_ghost(50, false);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.failure, 0u);
  EXPECT_TRUE(r.after[0] == r.before[0]);
  EXPECT_TRUE(r.after[1] == r.before[1]);
}

TEST(LumivexGhost, MovedObjectIsReplacedByTheReference) {
  const GhostRun r = run_ghost(100, true);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.failure, 0u);
  // Frame 0 keeps its content; in frame 1 the object is gone: the reference shifted to its exposure.
  const Frame clean = exposure(320, 240, 0.6);
  double inside = 0;
  for (int y = 110; y < 140; ++y)
    for (int x = 130; x < 170; ++x)
      inside += std::abs(int(r.after[1].y[y * 320 + x]) - int(clean.y[y * 320 + x]));
  inside /= 30 * 40;
  EXPECT_LT(inside, 8.0);
  EXPECT_TRUE(r.after[0] == r.before[0]);
}

TEST(LumivexGhost, GhostRateZeroFailsTheAreaTest) {
  const GhostRun soft = run_ghost(0, true);
  EXPECT_EQ(soft.result, 0u);
  EXPECT_EQ(soft.failure, 4u);
  EXPECT_TRUE(soft.after[1] == soft.before[1]);  // finished without touching the frames
  const GhostRun hard = run_ghost(0, true, 0);
  EXPECT_EQ(hard.result, VNR_ERROR_GENERIC);
  EXPECT_EQ(hard.failure, 4u);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
