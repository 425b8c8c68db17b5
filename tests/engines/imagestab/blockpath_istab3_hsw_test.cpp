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
