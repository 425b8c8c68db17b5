// The block accumulation path of the core: grid, displaced corners and validity, corner counts and
// weights, the refusals, the block noise filter's guards, the accumulation map and the 2x shrink.
#include <vector>

#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engines/imagestab/core/imagestab3_blockpath.h"

namespace vnr::VNR_INSTANCE {
namespace {

using core_test::CoreFixture;
using warp_test::Frame;

constexpr int32_t kNV12 = IMAGE_FORMAT_YUV420_SEMIPLANAR;

struct BlockRun {
  CoreFixture fx;
  Frame base;
  ImageStab3& k;
  BlockRun(int32_t W, int32_t H, int32_t n) : fx(W, H, n, kNV12), base(kNV12, W, H), k(*fx.core) {
    base.fill_random(1);
    EXPECT_EQ(ImageStab3_begin(&k, &base.im, n), VNR_OK);
    EXPECT_EQ(ImageStab3BlockMap_init(&k.blockMap, &k.accumRect, 5), VNR_OK);
    Mvec6F32_setIdentity(&k.detector.result);
    k.ghostCorrectionStrength = -1;
    k.frameIndex = 0;
  }
  const BlockRecord& rec(int32_t c, int32_t r) const {
    return k.blockMap.records[r * k.blockMap.blocksX + c];
  }
};

TEST(BlockPath, GridOfAThousandBySevenHundred) {
  BlockRun run(1000, 700, 3);
  EXPECT_EQ(run.k.blockMap.blocksX, 16u);
  EXPECT_EQ(run.k.blockMap.blocksY, 11u);
  ASSERT_EQ(ImageStab3_calcBlockMap(&run.k), VNR_OK);
  const BlockRecord& last = run.rec(15, 10);
  EXPECT_EQ(last.halfWidth, 20);   // x 960 to 1000
  EXPECT_EQ(last.halfHeight, 30);  // y 640 to 700
  EXPECT_EQ(last.centreX, 980);
  EXPECT_EQ(last.centreY, 670);
  EXPECT_EQ(last.corner[3].x, 1000);
  EXPECT_EQ(last.valid, 1);
  // A shift of 10.5 pixels rounds to even (10) and moves the right blocks out of the valid rectangle.
  run.k.detector.result.tx = 10 * 32768 + 16384;
  ASSERT_EQ(ImageStab3_calcBlockMap(&run.k), VNR_OK);
  EXPECT_EQ(run.rec(0, 0).corner[0].x, 10);
  EXPECT_EQ(run.rec(0, 0).valid, 1);
  EXPECT_EQ(run.rec(15, 0).valid, 0);
  // A copy of the grid.
  ImageStab3BlockMap copy;
  construct_ImageStab3BlockMap(&copy, &run.fx.env);
  ASSERT_EQ(ImageStab3BlockMap_copy(&copy, &run.k.blockMap), VNR_OK);
  EXPECT_EQ(copy.blocksX, 16u);
  EXPECT_EQ(copy.value, 5u);
  EXPECT_EQ(copy.records[5].centreX, run.k.blockMap.records[5].centreX);
  destruct_ImageStab3BlockMap(&copy);
}

TEST(BlockPath, CornerCountsStartAtTheBaseAndGrowOnInteriorCorners) {
  BlockRun run(256, 192, 4);
  ImageStab3& k = run.k;
  Frame later(kNV12, 256, 192);
  later.fill_random(2);
  // The base frame: the accumulator itself at unit gain, nothing copied.
  const std::vector<uint8_t> before = run.base.plane[0];
  ASSERT_EQ(ImageStab3_accum(&k, &run.base.im, 0, 192), VNR_OK);
  EXPECT_EQ(k.frameIndex, 1);
  EXPECT_EQ(run.base.plane[0], before);
  EXPECT_EQ(run.rec(0, 0).count[0], 1);
  ASSERT_EQ(ImageStab3_calcBlockMap(&k), VNR_OK);
  ASSERT_EQ(ImageStab3_detectGhostBlock(&k, &later.im, 0, 192), VNR_OK);
  ASSERT_EQ(ImageStab3_accum(&k, &later.im, 0, 192), VNR_OK);
  EXPECT_EQ(k.frameIndex, 2);
  // 4 x 3 blocks: interior corners counted (a second frame: half weight), the grid border not.
  EXPECT_EQ(run.rec(1, 1).count[0], 2);
  EXPECT_EQ(run.rec(0, 0).count[3], 2);
  EXPECT_EQ(run.rec(0, 0).count[0], 1);
  EXPECT_EQ(run.rec(3, 2).count[3], 1);
  // At an interior corner the result is the even mix of base and frame.
  const int64_t x = 64, y = 64;
  const int mixed = run.base.at(0, x, y);
  EXPECT_NEAR(mixed, (before[size_t(y) * 256 + x] + later.at(0, x, y)) / 2.0, 1.0);
  // Frames past the run, and a range ending above the accumulation rectangle.
  k.frameIndex = 4;
  EXPECT_EQ(ImageStab3_accum(&k, &later.im, 0, 192), VNR_ERROR_STATE);
  k.frameIndex = 2;
  k.accumRect.top = 64;
  const BlockRecord saved = run.rec(1, 1);
  ASSERT_EQ(ImageStab3_accum(&k, &later.im, 0, 32), VNR_OK);
  EXPECT_EQ(run.rec(1, 1).count[0], saved.count[0]);
}

TEST(BlockPath, GhostBlocksAreWhereAnObjectMoved) {
  // The later frame is the base moved by (dx, dy), with an object pasted into a few blocks. With the
  // motion known, exactly the valid blocks holding the object are ghosts, and each verdict is that of
  // the ghost-test kernel on the block and its displaced position; a row range marks only its rows.
  struct Object {
    int32_t col, row;
  };
  struct Case {
    int32_t dx, dy;
    std::vector<Object> objects;
  } cases[] = {{0, 0, {{1, 1}, {3, 2}, {0, 0}}}, {8, 4, {{2, 1}}}, {-6, 10, {{1, 1}, {2, 0}}}};
  for (const Case& c : cases) {
    BlockRun run(256, 192, 3);
    ImageStab3& k = run.k;
    k.ghostCorrectionStrength = 256;
    ASSERT_EQ(ImageStab3_accum(&k, &run.base.im, 0, 192), VNR_OK);
    k.detector.result.tx = c.dx * 32768;
    k.detector.result.ty = c.dy * 32768;
    ASSERT_EQ(ImageStab3_calcBlockMap(&k), VNR_OK);
    // later(x + dx, y + dy) = base(x, y); what the shift uncovers is noise of its own.
    Frame later(kNV12, 256, 192);
    later.fill_random(7);
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const int32_t u = x + c.dx, v = y + c.dy;
        if (u >= 0 && v >= 0 && u < 256 && v < 192) later.ref(0, u, v) = run.base.at(0, x, y);
      }
    for (int32_t y = 0; y < 96; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const int32_t u = x + (c.dx & ~1), v = y + c.dy / 2;
        if (u >= 0 && v >= 0 && u < 256 && v < 96) later.ref(1, u, v) = run.base.at(1, x, y);
      }
    // A bright 24 x 24 square in the middle of each object block, where the frame shows that block.
    for (const Object& o : c.objects) {
      const BlockRecord& b = run.rec(o.col, o.row);
      for (int32_t y = -12; y < 12; ++y)
        for (int32_t x = -12; x < 12; ++x) later.ref(0, b.dispCentreX + x, b.dispCentreY + y) = 255;
    }
    // Rows of the first block row only, then the rest.
    ASSERT_EQ(ImageStab3_detectGhostBlock(&k, &later.im, 0, 64), VNR_OK);
    for (uint32_t r = 0; r < k.blockMap.blocksY; ++r)
      for (uint32_t col = 0; col < k.blockMap.blocksX; ++col)
        if (r > 0) {
          EXPECT_EQ(run.rec(int32_t(col), int32_t(r)).ghost, 0) << col << "," << r;
        }
    ASSERT_EQ(ImageStab3_detectGhostBlock(&k, &later.im, 64, 192), VNR_OK);
    int32_t ghosts = 0, valid = 0;
    for (uint32_t r = 0; r < k.blockMap.blocksY; ++r)
      for (uint32_t col = 0; col < k.blockMap.blocksX; ++col) {
        const BlockRecord& b = run.rec(int32_t(col), int32_t(r));
        bool object = false;
        for (const Object& o : c.objects) object = object || (o.col == int32_t(col) && o.row == int32_t(r));
        if (b.valid == 0) {
          EXPECT_EQ(b.ghost, 0);
          EXPECT_FALSE(object) << "the case puts its objects in valid blocks";
          continue;
        }
        ++valid;
        ghosts += b.ghost;
        EXPECT_EQ(b.ghost != 0, object) << "shift " << c.dx << "," << c.dy << " block " << col << "," << r;
        const int32_t verdict = k.accum.kernelTable.isGhostBlock(
            &k.accum, &later.im, b.centreX - b.halfWidth, b.centreY - b.halfHeight,
            b.dispCentreX - b.halfWidth, b.dispCentreY - b.halfHeight, 2 * b.halfWidth, 2 * b.halfHeight,
            256);
        EXPECT_EQ(b.ghost, verdict != 0 ? 1 : 0) << col << "," << r;
      }
    EXPECT_EQ(ghosts, int32_t(c.objects.size()));
    EXPECT_GE(valid, 6);
  }
}

TEST(BlockPath, EveryInstallTakesTheRunsGain) {
  // Begin and the 2x shrink install a layout's kernels, which build the amplification tables at the
  // object's gain; the core then installs its own gain through the gain entry, so the tables are
  // o + floor((16384 + (v - o) g) / 32768), limited to 0..255 (o = 0 luma, 128 chroma), after each,
  // also when the run's gain changed since the last install.
  struct Case {
    int32_t begin, shrink, next;
  } cases[] = {{16384, 49152, 32768}, {32768, 16384, 65536}, {49152, 32768, 16384}};
  for (const Case& c : cases) {
    CoreFixture fx(256, 192, 3, kNV12);
    ImageStab3& k = *fx.core;
    auto tables_at_gain = [&](int32_t gain, const char* where) {
      EXPECT_EQ(k.accum.gain, gain) << where;
      ASSERT_NE(k.accum.ampTableLuma, nullptr) << where;
      ASSERT_NE(k.accum.ampTableChroma, nullptr) << where;
      const uint8_t* luma = static_cast<const uint8_t*>(k.accum.ampTableLuma);
      int32_t bad = 0;
      for (int32_t v = 0; v < 256; ++v) {
        for (int32_t o : {0, 128}) {
          const int64_t q = o + ((16384 + int64_t(v - o) * gain) >> 15);
          bad += (o == 0 ? luma[v] : k.accum.ampTableChroma[v]) != (q < 0 ? 0 : q > 255 ? 255 : q);
        }
      }
      EXPECT_EQ(bad, 0) << where << " gain " << gain;
    };
    Frame base(kNV12, 256, 192), big(kNV12, 256, 192), half(kNV12, 128, 96);
    base.fill_random(1);
    big.fill_random(3);
    k.accumGain = c.begin;
    ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
    tables_at_gain(c.begin, "begin");
    k.accumGain = c.shrink;
    ASSERT_EQ(ImageStab3_shrink2(&k, &half.im, &big.im), VNR_OK);
    tables_at_gain(c.shrink, "shrink2");
    // A new run (its detector's run ended) installs again.
    ASSERT_EQ(MvecDetect_end(&k.detector), VNR_OK);
    k.accumGain = c.next;
    ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
    tables_at_gain(c.next, "next begin");
    // The base frame enters the accumulator through the gain.
    ASSERT_EQ(ImageStab3BlockMap_init(&k.blockMap, &k.accumRect, 5), VNR_OK);
    k.frameIndex = 0;
    const Frame original(base);
    ASSERT_EQ(ImageStab3_accum(&k, &base.im, 0, 192), VNR_OK);
    const uint8_t* luma = static_cast<const uint8_t*>(k.accum.ampTableLuma);
    int32_t bad = 0;
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x) bad += base.at(0, x, y) != luma[original.at(0, x, y)];
    EXPECT_EQ(bad, 0) << "gain " << c.next;
  }
}

TEST(BlockPath, InvalidBlocksLeaveTheirCornersUncounted) {
  BlockRun run(256, 192, 3);
  ImageStab3& k = run.k;
  Frame later(kNV12, 256, 192);
  ASSERT_EQ(ImageStab3_accum(&k, &run.base.im, 0, 192), VNR_OK);
  ASSERT_EQ(ImageStab3_calcBlockMap(&k), VNR_OK);
  k.blockMap.records[1 * 4 + 1].valid = 0;
  ASSERT_EQ(ImageStab3_accum(&k, &later.im, 0, 192), VNR_OK);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(run.rec(1, 1).count[c], 1);
  EXPECT_EQ(run.rec(2, 1).count[1], 2);
}

TEST(BlockPath, NoiseFilterGuardsMapOutputAndShrink) {
  BlockRun run(128, 96, 3);
  ImageStab3& k = run.k;
  k.blockNoiseLevel = -1;
  EXPECT_EQ(ImageStab3_reduceNoise(&k, 0, 96), VNR_OK);
  k.blockNoiseLevel = 64;
  k.blockNoiseType = 1;
  EXPECT_EQ(ImageStab3_reduceNoise(&k, 0, 96), VNR_ERROR_UNSUPPORTED);
  k.blockNoiseType = 0;
  // Levels of blocks with no counted corner (-1) and past the table are limited to its rows.
  k.blockMap.records[0].count[0] = 255;
  EXPECT_EQ(ImageStab3_reduceNoise(&k, 0, 96), VNR_OK);
  EXPECT_EQ(k.accum.diffWeightTable, nullptr);

  std::vector<uint8_t> map(size_t(k.accumCountMap.width * k.accumCountMap.height));
  EXPECT_EQ(ImageStab3_outputAccumMap(nullptr, &k), VNR_ERROR_PARAM);
  k.accumCountMap.dat0[0] = 255;
  k.accumCountMap.dat0[1] = 3;
  ASSERT_EQ(ImageStab3_outputAccumMap(map.data(), &k), VNR_OK);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 4);
  EXPECT_EQ(map[2], 1);

  Frame big(kNV12, 640, 480), half(kNV12, 320, 240), odd(kNV12, 321, 240), big2(kNV12, 642, 480);
  big.fill_random(3);
  ASSERT_EQ(ImageStab3_shrink2(&k, &half.im, &big.im), VNR_OK);
  const uint32_t s = big.at(0, 10, 6) + big.at(0, 11, 6) + big.at(0, 10, 7) + big.at(0, 11, 7);
  EXPECT_EQ(half.at(0, 5, 3), (s + ((s & 5) ? 2 : 0)) >> 2);
  EXPECT_EQ(ImageStab3_shrink2(&k, &odd.im, &big2.im), VNR_ERROR_UNSUPPORTED);
  Frame tall(kNV12, 64, 66), shortHalf(kNV12, 32, 33);
  EXPECT_EQ(ImageStab3_shrink2(&k, &shortHalf.im, &tall.im), VNR_ERROR_UNSUPPORTED);  // odd 4:2:0 height
  Frame p422(IMAGE_FORMAT_YUV422_PLANAR, 64, 48), p422h(IMAGE_FORMAT_YUV422_PLANAR, 32, 24);
  EXPECT_EQ(ImageStab3_shrink2(&k, &p422h.im, &p422.im), VNR_ERROR_UNSUPPORTED);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
