// The block noise filter of the accumulation path on several workers: its two halves of block rows run
// at once, and each block's filter reads one row (two in the mosaics) past its block, so the result must
// come out the same whatever the number of workers and the timing. Also run under ThreadSanitizer.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engines/imagestab/core/imagestab3_blockpath.h"
#include "engines/imagestab/core/imagestab3_noise.h"

namespace vnr::VNR_INSTANCE {
namespace {

using core_test::CoreFixture;
using warp_test::Frame;

struct Case {
  int32_t format;
  int32_t width, height;
  int32_t accumTop;  // an odd top clips the first block row to an odd row span
  int32_t y0, y1;    // the rows handed to the filter
};

// The blocks of a run over `base` (the accumulator installed for it, as a run's start does, and the grid
// over the accumulation rectangle), each corner counted 0 to 4 times at random, the filter on.
struct NoiseRun {
  CoreFixture fx;
  ImageStab3& k;
  NoiseRun(const Case& c, Frame& base, int32_t workers) : fx(c.width, c.height, 4, c.format), k(*fx.core) {
    fx.set_workers(workers);
    k.frameCount = 4;
    k.accumRect = k.validRect = Rect{0, c.accumTop, c.width, c.height};
    EXPECT_EQ(k.accum.initFn(&k.accum, &base.im, k.blockMap.blockShift, 4, 64), VNR_OK);
    EXPECT_EQ(ImageStab3BlockMap_init(&k.blockMap, &k.accumRect, 0), VNR_OK);
    Mvec6F32_setIdentity(&k.detector.result);
    EXPECT_EQ(ImageStab3_calcBlockMap(&k), VNR_OK);
    std::mt19937 rng(11);
    for (uint32_t i = 0; i < k.blockMap.blocksX * k.blockMap.blocksY; ++i)
      for (uint8_t& n : k.blockMap.records[i].count) n = uint8_t(rng() % 5);
    k.blockNoiseLevel = 64;
    k.blockNoiseType = 0;
  }
};

// The filter of block rows [r0, r1) in the order the step defines, on the calling thread: the first half,
// the second half without its first row, then that row, the seam, once both sides hold their filtered
// values. Each block at the level of its counts, limited to the weight rows of the run.
void filter_in_order(ImageStab3& k, int32_t r0, int32_t r1) {
  const int32_t rows = 4 * k.frameCount;
  std::vector<uint8_t> table(size_t(512) * rows);
  imagestab3_build_weight_rows(table.data(), rows, k.blockNoiseLevel);
  k.accum.diffWeightTable = table.data();
  k.accum.diffWeightRows = uint32_t(rows);
  auto filter_row = [&](int32_t r) {
    for (uint32_t c = 0; c < k.blockMap.blocksX; ++c) {
      const BlockRecord& b = k.blockMap.records[int64_t(r) * k.blockMap.blocksX + c];
      const int32_t rect[4] = {b.centreX - b.halfWidth, b.centreY - b.halfHeight, b.centreX + b.halfWidth,
                               b.centreY + b.halfHeight};
      int32_t level = b.count[0] + b.count[1] + b.count[2] + b.count[3] - 1;
      level = level < 0 ? 0 : level >= rows ? rows - 1 : level;
      k.accum.kernelTable.reduceNoiseBlock[0](&k.accum, rect, uint32_t(level));
    }
  };
  const int32_t mid = r0 + (r1 - r0) / 2;
  for (int32_t r = r0; r < mid; ++r) filter_row(r);
  for (int32_t r = mid + 1; r < r1; ++r) filter_row(r);
  if (mid < r1) filter_row(mid);
  k.accum.diffWeightTable = nullptr;
  k.accum.diffWeightRows = 0;
}

std::vector<Case> cases() {
  std::vector<Case> c = {
      // Eight block rows: halves of four, the seam between block rows 3 and 4.
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 192, 512, 0, 0, 512},
      // Seven block rows, the last one short; halves of three and four.
      {IMAGE_FORMAT_YVU420_SEMIPLANAR, 128, 424, 0, 0, 424},
      // Three block rows from an odd top: the first one filters a row past its block.
      {IMAGE_FORMAT_YUV420_PLANAR, 128, 194, 1, 0, 194},
      // Two block rows: nothing left to the second task but the seam.
      {IMAGE_FORMAT_YUV422_SEMIPLANAR, 128, 128, 0, 0, 128},
      // Interleaved luma, and a row range that covers block rows 1 to 3 of seven.
      {IMAGE_FORMAT_YUV422_UYVY, 128, 448, 0, 100, 300},
  };
#if VNR_ISTAB_HAS_BAYER_SETS
  // The mosaics reach two rows past a block.
  c.push_back({IMAGE_FORMAT_BAYER8_GRBG, 128, 384, 0, 0, 384});
#endif
  return c;
}

TEST(BlockNoiseWorkers, AnyNumberOfWorkersGivesTheBytesOfOne) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height << " rows "
                                    << c.y0 << ".." << c.y1);
    Frame input(c.format, c.width, c.height);
    input.fill_random(uint32_t(c.format));
    // One worker: the two halves one after the other on the calling thread.
    Frame one(input);
    {
      NoiseRun run(c, one, 1);
      ASSERT_EQ(ImageStab3_reduceNoise(&run.k, c.y0, c.y1), VNR_OK);
    }
    EXPECT_FALSE(one.same(input)) << "the filter changed nothing";
    for (int32_t workers : {2, 4, 8}) {
      for (int rep = 0; rep < 3; ++rep) {
        Frame many(input);
        NoiseRun run(c, many, workers);
        ASSERT_EQ(ImageStab3_reduceNoise(&run.k, c.y0, c.y1), VNR_OK);
        EXPECT_TRUE(many.same(one)) << workers << " workers, run " << rep;
      }
    }
  }
}

TEST(BlockNoiseWorkers, SeamRowIsFilteredAfterBothHalves) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height << " rows "
                                    << c.y0 << ".." << c.y1);
    Frame input(c.format, c.width, c.height);
    input.fill_random(uint32_t(c.format) + 100);
    Frame stepped(input), expected(input);
    NoiseRun run(c, stepped, 4);
    ASSERT_EQ(ImageStab3_reduceNoise(&run.k, c.y0, c.y1), VNR_OK);
    // The same blocks on a second run over the reference copy, filtered one by one in the defined order.
    NoiseRun ref(c, expected, 1);
    const int32_t S = 1 << ref.k.blockMap.blockShift, top = c.accumTop;
    const int32_t R = int32_t(ref.k.blockMap.blocksY);
    const int32_t r0 = c.y0 > top ? (c.y0 - top) / S : 0;
    const int32_t r1 = c.y1 >= c.height ? R : (c.y1 - top) / S;
    filter_in_order(ref.k, r0, r1);
    EXPECT_TRUE(stepped.same(expected));
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
