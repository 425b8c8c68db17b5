// Per-frame merge of the photo stabiliser core: ghost detection, blend mask and blending.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engines/imagestab/core/imagestab3_blockpath.h"
#include "engines/imagestab/core/imagestab3_enhance.h"
#include "engines/imagestab/core/imagestab3_merge.h"
#include "engines/imagestab/core/imagestab3_noise.h"

namespace vnr::VNR_INSTANCE {
namespace {

using core_test::CoreFixture;
using warp_test::Frame;

// In this layout plane 1 holds both chroma components as alternating bytes at half height, so the
// 4x4 luma block (bx, by) owns four bytes from column bx * 4 on each of the rows by * 2 and by * 2
// + 1.
constexpr int32_t kNV12 = IMAGE_FORMAT_YUV420_SEMIPLANAR;

// A begun core over a flat base and an aligned copy of it, ghost detection at the thresholds of the
// object-blur correction level 4 with 4-pixel blocks.
struct GhostRun {
  // Members are built in declaration order and k binds to the core held by fx, so fx has to stay
  // ahead of k.
  CoreFixture fx;
  Frame base, aligned;
  ImageStab3& k;
  GhostRun(int32_t format, int32_t W, int32_t H, int32_t bs = 4)
      : fx(W, H, 4, format), base(format, W, H), aligned(format, W, H), k(*fx.core) {
    for (auto& p : base.plane) std::fill(p.begin(), p.end(), uint8_t(100));
    // The block size must be in place before begin, because the map dimensions and the samples per
    // block follow from it: a 64 x 48 frame with blocks of 4 has a 16 x 12 map and 8 luma samples
    // per block, with blocks of 16 it has 128 luma samples.
    k.ghostBlockSize = bs;
    EXPECT_EQ(ImageStab3_begin(&k, &base.im, 4), VNR_OK);
    for (int p = 0; p < 3; ++p) aligned.plane[p] = base.plane[p];
    k.ghostCorrectionStrength = 128;
    k.ghostLumaThreshold = 16;
    k.ghostChromaThreshold = 32;
    k.coarseDiffThreshold = 7;
    // With index 1 the base counts as already merged, so the aligned copy is the second frame and
    // an accepted block gets 64 of 128 in the map.
    k.frameIndex = 1;
  }
  ErrorCode detect(Rect r) { return ImageStab3_detectGhost(&k, &base.im, &aligned.im, &r); }
  ErrorCode detect() { return detect(Rect{0, 0, base.im.width, base.im.height}); }
  uint8_t map(int32_t x, int32_t y) const { return k.ghostMap.dat0[y * k.ghostMap.width + x]; }
  // The count grows by one for each frame that measured the block as accepted, while the map byte
  // holds only the latest verdict: 128 for a ghost, otherwise the weight that belongs to the frame
  // index.
  uint8_t count(int32_t x, int32_t y) const { return k.accumCountMap.dat0[y * k.accumCountMap.width + x]; }
};

// Adds d to the eight sampled luma pixels of 4x4 block (bx, by) of an NV12 frame, the last one d + last.
void bump_block_luma(Frame& f, int32_t bx, int32_t by, int d, int last) {
  // The samples lie on the diagonal of each 2x2 cell. Since n goes up twice per cell, it reaches 8
  // only at pixel (3, 3), so the block's summed difference is 8 * d + last: 127 for d = 16 and
  // last = -1, 128 for last = 0. The sum of pixel and d must fit a byte, or the cast wraps it.
  int n = 0;
  for (int j = 0; j < 4; j += 2)
    for (int i = 0; i < 4; i += 2) {
      const int64_t X = bx * 4 + i, Y = by * 4 + j;
      f.ref(0, X, Y) = uint8_t(f.at(0, X, Y) + d + (++n == 8 ? last : 0));
      f.ref(0, X + 1, Y + 1) = uint8_t(f.at(0, X + 1, Y + 1) + d + (++n == 8 ? last : 0));
    }
}

TEST(MergeGhost, BlockThresholdsAtLevelFourAndEquality) {
  GhostRun run(kNV12, 64, 48);
  // Limits are per-sample thresholds multiplied by the sample count: 8 x 16 for luma and 2 x 32
  // for each chroma component. A sum equal to the limit already makes a ghost, which is why the
  // cases below sit exactly on it and one under it.
  EXPECT_EQ(run.k.ghostLumaSamples * run.k.ghostLumaThreshold, 128);
  EXPECT_EQ(run.k.ghostChromaSamples * run.k.ghostChromaThreshold, 64);
  // Blocks (3, 3) and (4, 3): luma sum 127, accepted. Blocks (8, 6) and (9, 6): luma sum 128, ghosts (two
  // adjacent ghosts survive the fill). Blocks (3, 9) and (4, 9): first chroma sum 64, ghosts.
  for (int bx : {3, 4}) bump_block_luma(run.aligned, bx, 3, 16, -1);
  for (int bx : {8, 9}) bump_block_luma(run.aligned, bx, 6, 16, 0);
  // Both samples of the first chroma component move from 100 to 132, and 32 + 32 reaches the limit
  // of 64. Luma is left equal, so chroma alone has to reject the block.
  for (int bx : {3, 4})
    for (int p = 0; p < 2; ++p) run.aligned.ref(1, bx * 4 + 2 * p, 9 * 2) = 132;
  // Blocks (12, 2), (13, 2): second chroma sum 63 (accepted).
  for (int bx : {12, 13}) {
    run.aligned.ref(1, bx * 4 + 1, 2 * 2 + 1) = 132;
    run.aligned.ref(1, bx * 4 + 3, 2 * 2 + 1) = 131;
  }
  ASSERT_EQ(run.detect(), VNR_OK);
  EXPECT_EQ(run.map(3, 3), 64);
  EXPECT_EQ(run.map(4, 3), 64);
  EXPECT_EQ(run.map(8, 6), 128);
  EXPECT_EQ(run.map(9, 6), 128);
  EXPECT_EQ(run.map(3, 9), 128);
  EXPECT_EQ(run.map(4, 9), 128);
  EXPECT_EQ(run.map(12, 2), 64);
  EXPECT_EQ(run.count(8, 6), 0);
  EXPECT_EQ(run.count(3, 3), 1);
  EXPECT_EQ(run.count(0, 0), 1);
  // The second frame weighs 86.
  run.k.frameIndex = 2;
  ASSERT_EQ(run.detect(), VNR_OK);
  EXPECT_EQ(run.map(3, 3), 86);
  EXPECT_EQ(run.count(3, 3), 2);
}

TEST(MergeGhost, Block16In422GivesThresholds2048) {
  GhostRun run(IMAGE_FORMAT_YUV422_SEMIPLANAR, 64, 48, 16);
  // 4:2:2 keeps chroma at full height, so a block of 16 has 64 samples per chroma component
  // instead of the 32 of 4:2:0. That makes 128 x 16 for luma and 64 x 32 for chroma, both 2048.
  EXPECT_EQ(run.k.ghostLumaSamples * run.k.ghostLumaThreshold, 2048);
  EXPECT_EQ(run.k.ghostChromaSamples * run.k.ghostChromaThreshold, 2048);
}

TEST(MergeGhost, LevelZeroCountsEveryBlockAndKeepsTheBorder) {
  GhostRun run(kNV12, 64, 48);
  // A negative strength skips the measurement: each block is counted and takes the frame weight,
  // and the rectangle alone decides which map bytes end up as 128.
  run.k.ghostCorrectionStrength = -1;
  bump_block_luma(run.aligned, 5, 5, 100, 0);  // would be a ghost if measured
  ASSERT_EQ(run.detect(Rect{6, 6, 40, 30}), VNR_OK);
  // Blocks wholly inside: x 2..9, y 2..6.
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // A block that the rectangle cuts stays at 128. Left edge 6 cuts block 1 (pixels 4..7), and
      // right edge 40 leaves block 9 (36..39) as the last one inside. Bottom edge 30 cuts block 7
      // (28..31).
      const bool inside = x >= 2 && x < 10 && y >= 2 && y < 7;
      EXPECT_EQ(run.map(x, y), inside ? 64 : 128) << x << "," << y;
      EXPECT_EQ(run.count(x, y), 1);
    }
}

TEST(MergeGhost, CoarseDifferenceFillAndBorder) {
  GhostRun run(kNV12, 64, 48);
  // The coarse map has one byte per ghost block and is indexed with the ghost map's width. The
  // frames are identical here, so a rejection can come only from a coarse byte above the threshold
  // of 7.
  uint8_t* coarse = run.k.coarseDiffMap.dat0;
  const int32_t bx = run.k.ghostMap.width;
  coarse[5 * bx + 5] = 8;                        // a single rejected block among accepted ones: filled back
  coarse[5 * bx + 9] = coarse[5 * bx + 10] = 8;  // two adjacent: both stay rejected
  coarse[8 * bx + 3] = 7;                        // equal to the threshold: not rejected
  // Block (12, 8) accepted among four rejected direct neighbours: becomes 128; diagonals play no part.
  for (auto [x, y] : {std::pair{12, 7}, {11, 8}, {13, 8}, {12, 9}}) coarse[y * bx + x] = 200;
  ASSERT_EQ(run.detect(Rect{0, 0, 64, 46}), VNR_OK);
  EXPECT_EQ(run.map(5, 5), 64);
  EXPECT_EQ(run.count(5, 5), 0);  // counted before the fill
  EXPECT_EQ(run.map(9, 5), 128);
  EXPECT_EQ(run.map(10, 5), 128);
  EXPECT_EQ(run.map(3, 8), 64);
  EXPECT_EQ(run.map(12, 8), 128);
  // The fill rewrites only the map. This block was accepted when it was counted, so its count
  // stays 1 although its map byte turns into 128.
  EXPECT_EQ(run.count(12, 8), 1);
  EXPECT_EQ(run.map(11, 7), 64);
  // The bottom rectangle edge at 46 leaves the last block row outside; outer rows never change.
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(run.map(x, 11), 128);
}

TEST(MergeGhost, EdgeAlignedBlocksAndEveryLayoutAgreesOnAFlatFrame) {
  // 50 x 38: a partial last column and row, measured edge-aligned; the border always rejects them.
  const int32_t formats[] = {15,
                             17,
                             19,
                             21,
                             IMAGE_FORMAT_YUV422_PLANAR,
                             IMAGE_FORMAT_YUV422_SEMIPLANAR,
                             IMAGE_FORMAT_YUV420_PLANAR,
                             kNV12,
                             IMAGE_FORMAT_YVU420_SEMIPLANAR};
  for (int32_t f : formats) {
    SCOPED_TRACE(f);
    GhostRun run(f, 50, 38);
    // A shifted luma in the partial last column's edge-aligned block (columns 46..49).
    for (int32_t y = 0; y < 38; ++y)
      for (int32_t x = 46; x < 50; ++x) {
        // Formats 15 to 22 pack two pixels into four bytes of plane 0, and the position of the two
        // luma bytes depends on the format. Pixel 47 is the odd one of pair 23, so its byte is 92
        // + y1.
        if (f >= 15 && f <= 22) {
          int32_t y0, y1, u, v;
          ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, f);
          run.aligned.ref(0, (x / 2) * 4 + ((x & 1) ? y1 : y0), y) = 180;
        } else {
          run.aligned.ref(0, x, y) = 180;
        }
      }
    ASSERT_EQ(run.detect(), VNR_OK);
    EXPECT_EQ(run.k.ghostMap.width, 13);
    EXPECT_EQ(run.k.ghostMap.height, 10);
    for (int32_t y = 0; y < 10; ++y) {
      EXPECT_EQ(run.map(12, y), 128);
      // All eight samples of columns 46..49 differ by 80, a sum of 640 against a limit of 128.
      // Block 11 shares columns 46 and 47 and still gets 4 x 80 = 320, so it is a ghost as well.
      EXPECT_EQ(run.count(12, y), 0);       // measured as a ghost
      EXPECT_EQ(run.map(11, y), 128) << y;  // overlapping columns 44..47
    }
    for (int32_t x = 0; x < 11; ++x) {
      EXPECT_EQ(run.map(x, 9), 128);  // partial last row: outside the rectangle
      EXPECT_EQ(run.count(x, 9), 1);  // but measured as accepted
      if (x > 0) {
        EXPECT_EQ(run.map(x, 4), 64);
      }
    }
  }
}

TEST(MergeGhost, RefusesAFramePastTheRun) {
  GhostRun run(kNV12, 64, 48);
  run.k.frameIndex = 4;
  EXPECT_EQ(run.detect(), VNR_ERROR_STATE);
  // The index goes back into the valid range so that the mismatched frame width is the only reason
  // left for the refusal.
  run.k.frameIndex = 1;
  Frame other(kNV12, 32, 48);
  Rect r{0, 0, 32, 48};
  EXPECT_EQ(ImageStab3_detectGhost(&run.k, &run.base.im, &other.im, &r), VNR_ERROR_PARAM);
}

// Blend mask.
Image map_image(std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
  // The image only borrows the vector's storage, so the vector must outlive it and must not be
  // resized meanwhile. The remaining fields are zeroed, hence the pitch has to be set in builds
  // that have one.
  Image m{};
  m.width = w, m.height = h, m.format = IMAGE_FORMAT_UINT8, m.external = 1, m.dat0 = bytes.data();
#if VNR_IMAGE_HAS_PITCHES
  m.pitch0 = w;
#endif
  return m;
}
std::vector<uint8_t> run_mask(std::vector<uint8_t> g, int32_t gw, int32_t gh, int32_t b, int32_t W,
                              int32_t H) {
  // Interpolated values never exceed the largest map byte. The callers pass at most 128, so a
  // leftover 0xEE exposes a pixel that no task wrote.
  std::vector<uint8_t> out(size_t(W * H), 0xEE);
  Image map = map_image(g, gw, gh), mask = map_image(out, W, H);
  // The two tasks run one after the other on the calling thread, and only together do they cover
  // the mask.
  for (int t = 0; t < 2; ++t) EXPECT_EQ(ImageStab3_calcBlendMask_worker(&mask, &map, b, t, 2), 0);
  return out;
}

TEST(MergeMask, WorkedRows) {
  const std::vector<uint8_t> a = run_mask({128, 64}, 2, 1, 4, 8, 4);
  const std::vector<uint8_t> b = run_mask({128, 86}, 2, 1, 4, 8, 4);
  // Pixel x lies at (x + 0.5) / 4 - 0.5 in block units. For x = 2 that is 0.125, giving 128 - 64 *
  // 0.125 = 120 in the first row and 128 - 42 * 0.125 = 122.75, rounded to 123, in the second.
  // Pixels outside the two block centres take the nearer block's value unchanged.
  const uint8_t wa[8] = {128, 128, 120, 104, 88, 72, 64, 64}, wb[8] = {128, 128, 123, 112, 102, 91, 86, 86};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(a[y * 8 + x], wa[x]);
      EXPECT_EQ(b[y * 8 + x], wb[x]);
    }
}

TEST(MergeMask, MatchesTheBilinearInterpolationOfBlockCentres) {
  std::mt19937 rng(7);
  struct Case {
    int32_t b, W, H;
  } cases[] = {{4, 50, 38}, {8, 64, 48}, {16, 70, 30}, {8, 6, 4}};
  for (const Case& c : cases) {
    const int32_t gw = (c.W + c.b - 1) / c.b, gh = (c.H + c.b - 1) / c.b;
    std::vector<uint8_t> g(size_t(gw * gh));
    for (auto& v : g) v = uint8_t(rng() % 129);
    const std::vector<uint8_t> m = run_mask(g, gw, gh, c.b, c.W, c.H);
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x) {
        // Position in block units relative to the centres, clamped to the outer centres.
        auto axis = [&](int32_t p, int32_t n, int32_t& i0, int32_t& i1, double& f) {
          const double t = (p + 0.5) / c.b - 0.5;
          const double k = std::floor(t);
          f = t - k;
          // Left of the first centre k is -1 and both indices clamp to 0, so the two weights fall
          // on the same block and the result is flat. The same happens past the last centre, and
          // everywhere when there is just one block, as in the 6 x 4 case.
          i0 = std::clamp(int32_t(k), 0, n - 1);
          i1 = std::clamp(int32_t(k) + 1, 0, n - 1);
        };
        int32_t c0, c1, r0, r1;
        double fx, fy;
        axis(x, gw, c0, c1, fx);
        axis(y, gh, r0, r1, fy);
        const double v = (1 - fx) * (1 - fy) * g[r0 * gw + c0] + fx * (1 - fy) * g[r0 * gw + c1] +
                         (1 - fx) * fy * g[r1 * gw + c0] + fx * fy * g[r1 * gw + c1];
        // Halves round up. The block sizes are powers of two, so the doubles hold these fractions
        // exactly and a tie cannot drift to the wrong side; the comparison may therefore be exact.
        ASSERT_EQ(m[y * c.W + x], uint8_t(std::floor(v + 0.5))) << c.b << " " << x << "," << y;
      }
  }
}

// The worker fills its cells as arithmetic runs; every byte is the formula's, for every block size, for
// sizes that are no multiple of the block or smaller than one, map bytes over the whole byte range and a
// mask at an odd address (the buffer ends where the mask ends).
TEST(MergeMask, CellRunsGiveTheFormulaBytes) {
  std::mt19937 rng(11);
  struct Case {
    int32_t b, W, H;
  } cases[] = {{4, 50, 38}, {4, 7, 5}, {4, 1, 1},    {4, 3, 9},    {4, 203, 37},  {8, 64, 48}, {8, 61, 47},
               {8, 9, 3},   {8, 4, 4}, {16, 70, 30}, {16, 33, 17}, {16, 203, 65}, {16, 15, 15}};
  for (const Case& c : cases)
    for (int32_t offset : {0, 1, 3}) {
      SCOPED_TRACE(std::to_string(c.b) + " " + std::to_string(c.W) + "x" + std::to_string(c.H) + " +" +
                   std::to_string(offset));
      const int32_t gw = (c.W + c.b - 1) / c.b, gh = (c.H + c.b - 1) / c.b;
      std::vector<uint8_t> g(size_t(gw * gh));
      // About a quarter of the bytes are forced to 0 or 255, which gives neighbouring blocks the
      // steepest slopes and would reveal an overflow in the run arithmetic.
      for (auto& v : g) v = uint8_t(rng() % 4 == 0 ? (rng() % 2) * 255 : rng() % 256);
      const size_t n = size_t(c.W) * size_t(c.H);
      std::vector<uint8_t> fast(n + size_t(offset), 0xEE), formula(n, 0xEE);
      Image map = map_image(g, gw, gh), r = map_image(formula, c.W, c.H), a = r;
      // The copy keeps the dimensions and any pitch of r; only the data pointer moves, to an
      // address shifted by the offset.
      a.dat0 = fast.data() + offset;
      for (int t = 0; t < 2; ++t) ASSERT_EQ(ImageStab3_calcBlendMask_worker(&a, &map, c.b, t, 2), 0);
      imagestab3_blend_mask_formula(&r, &map, c.b);
      ASSERT_TRUE(std::equal(formula.begin(), formula.end(), fast.begin() + offset));
    }
}

TEST(MergeMask, ThroughTheCoreWritesEveryByte) {
  CoreFixture fx(64, 48, 3, kNV12);
  Frame base(kNV12, 64, 48);
  ImageStab3& k = *fx.core;
  ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
  // Interpolating a constant map returns the constant, so any byte other than 77 was missed or
  // computed wrongly.
  std::fill(k.ghostMap.dat0, k.ghostMap.dat0 + k.ghostMap.width * k.ghostMap.height, uint8_t(77));
  std::vector<uint8_t> mask(64 * 48, 0xEE);
  ASSERT_EQ(ImageStab3_calcBlendMask(&k, mask.data()), VNR_OK);
  for (uint8_t v : mask) ASSERT_EQ(v, 77);
}

// Blending.
struct BlendRun {
  CoreFixture fx;
  Frame result, frame;
  // The mask starts out as zeros, which means the new frame replaces the base completely wherever
  // it is blended.
  std::vector<uint8_t> mask;
  ImageStab3& k;
  BlendRun(int32_t f, int32_t W, int32_t H, int32_t n)
      : fx(W, H, n, f), result(f, W, H), frame(f, W, H), mask(size_t(W * H)), k(*fx.core) {
    EXPECT_EQ(ImageStab3_begin(&k, &result.im, n), VNR_OK);
  }
};

TEST(MergeBlend, FirstFrameCopiedLaterFramesMixedUnderTheMask) {
  BlendRun run(kNV12, 16, 8, 8);
  run.frame.fill_random(3);
  // At index 0 there is nothing to mix with, so neither a mask nor a rectangle is needed and the
  // frame is copied whole.
  ASSERT_EQ(ImageStab3_blend(&run.k, &run.result.im, &run.frame.im, nullptr, nullptr), VNR_OK);
  EXPECT_EQ(run.result.plane[0], run.frame.plane[0]);
  EXPECT_EQ(run.result.plane[1], run.frame.plane[1]);
  EXPECT_EQ(run.k.frameIndex, 1);
  // 0 in the base and 255 in every later frame, each at its frame weight.
  for (auto& p : run.result.plane) std::fill(p.begin(), p.end(), uint8_t(0));
  for (auto& p : run.frame.plane) std::fill(p.begin(), p.end(), uint8_t(255));
  const Rect all{0, 0, 16, 8};
  // Each step feeds on the previous result: (64 * 0 + 64 * 255 + 64) >> 7 = 128, then with weight
  // 86 (86 * 128 + 42 * 255 + 64) >> 7 = 170. The sequence follows the running mean 255 * n / (n +
  // 1) and ends at 223 for n = 7.
  const uint8_t want[7] = {128, 170, 191, 204, 212, 218, 223};
  for (int i = 0; i < 7; ++i) {
    // The mask is refilled on each pass because a successful blend advances frameIndex, and with
    // it the weight of the base.
    std::fill(run.mask.begin(), run.mask.end(), run.k.frameWeights[run.k.frameIndex]);
    ASSERT_EQ(ImageStab3_blend(&run.k, &run.result.im, &run.frame.im, run.mask.data(), &all), VNR_OK);
    EXPECT_EQ(run.result.at(0, 5, 3), want[i]);
    EXPECT_EQ(run.result.at(1, 6, 2), want[i]);
  }
  // The run was begun for 8 frames and all of them are in, so a ninth is refused and the index
  // stays at 8.
  EXPECT_EQ(ImageStab3_blend(&run.k, &run.result.im, &run.frame.im, run.mask.data(), &all), VNR_ERROR_STATE);
  EXPECT_EQ(run.k.frameIndex, 8);
}

TEST(MergeBlend, MaskValuesRectangleAndRowCoverage) {
  struct Case {
    int32_t format;
    bool bottomRowBlended;
  } cases[] = {{kNV12, true},
               {IMAGE_FORMAT_YUV420_PLANAR, true},
               {IMAGE_FORMAT_YUV422_SEMIPLANAR, false},
               {IMAGE_FORMAT_YUV422_PLANAR, false},
               {15, false},
               {20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const int32_t W = 40, H = 20;
    BlendRun run(c.format, W, H, 3);
    // Skips the first-frame copy, which would ignore the mask and the rectangle.
    run.k.frameIndex = 1;
    for (auto& p : run.result.plane) std::fill(p.begin(), p.end(), uint8_t(100));
    for (auto& p : run.frame.plane) std::fill(p.begin(), p.end(), uint8_t(200));
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) run.mask[y * W + x] = x < 10 ? 128 : x < 20 ? 0 : 64;
    const Rect r{2, 2, 33, 15};  // even left and top, odd right and bottom
    ASSERT_EQ(ImageStab3_blend(&run.k, &run.result.im, &run.frame.im, run.mask.data(), &r), VNR_OK);
    auto luma = [&](int32_t x, int32_t y) -> uint8_t {
      if (c.format >= 15 && c.format <= 22) {
        int32_t y0, y1, u, v;
        ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, c.format);
        return run.result.at(0, (x / 2) * 4 + ((x & 1) ? y1 : y0), y);
      }
      return run.result.at(0, x, y);
    };
    EXPECT_EQ(luma(5, 5), 100);   // mask 128
    EXPECT_EQ(luma(15, 5), 200);  // mask 0
    EXPECT_EQ(luma(25, 5), 150);  // mask 64: (64 x 100 + 64 x 200 + 64) >> 7
    // The right edge is inclusive: pixels 32 and 33 form one pair that shares its chroma, so they
    // are blended together, and column 34 is the first one left alone.
    EXPECT_EQ(luma(33, 5), 150);  // the right column
    EXPECT_EQ(luma(34, 5), 100);
    EXPECT_EQ(luma(25, 1), 100);
    EXPECT_EQ(luma(25, 2), 150);
    EXPECT_EQ(luma(25, 14), 150);
    // 4:2:0 blends rows in pairs that share a chroma row, so rows 14 and 15 go together. The 4:2:2
    // layouts stop before the bottom edge, at row 14.
    EXPECT_EQ(luma(25, 15), c.bottomRowBlended ? 150 : 100);
    EXPECT_EQ(luma(25, 16), 100);
    EXPECT_EQ(run.k.frameIndex, 2);
  }
}

TEST(MergeBlend, ShortRectangleLeavesTheSecondTaskEmpty) {
  BlendRun run(kNV12, 16, 40, 3);
  run.k.frameIndex = 1;
  std::fill(run.frame.plane[0].begin(), run.frame.plane[0].end(), uint8_t(255));
  const Rect r{0, 0, 16, 5};
  ASSERT_EQ(ImageStab3_blend(&run.k, &run.result.im, &run.frame.im, run.mask.data(), &r), VNR_OK);
  // With the zero mask, blended luma becomes exactly 255. Rows 0..5 are three row pairs; a task
  // split that ignored the rectangle's height would also touch rows below them.
  for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(run.result.at(0, 3, y), y <= 5 ? 255 : 0) << y;
}

TEST(MergeGhost, VectorGroupsGiveTheScalarVerdicts) {
  const int32_t formats[] = {
      kNV12, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR, 15, 16, 17, 18, 19, 20, 21, 22};
  std::mt19937 rng(9);
  for (int32_t f : formats)
    for (int32_t bs : {4, 8, 16}) {
      SCOPED_TRACE(std::to_string(f) + " block " + std::to_string(bs));
      const int32_t W = 86, H = 38;
      Frame base(f, W, H), aligned(f, W, H);
      base.fill_random(rng());
      for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i < base.plane[p].size(); ++i) {
          const int amp = 1 + int((i / 7) % 23);  // differences that vary from block to block
          aligned.plane[p][i] =
              uint8_t(std::clamp(int(base.plane[p][i]) + int(rng() % (2 * amp + 1)) - amp, 0, 255));
        }
      const int32_t bx = (W + bs - 1) / bs, by = (H + bs - 1) / bs;
      // One luma pixel in two is sampled. Each chroma component has a quarter as many samples as
      // the block has pixels in 4:2:2, and an eighth in 4:2:0: 4 against 2 for blocks of 4.
      const int32_t lumaSamples = bs * bs / 2,
                    chromaSamples = (f >= 15 && f <= 22) ? bs * bs / 4 : bs * bs / 8;
      int64_t accepted = 0, rejected = 0;
      for (int32_t level : {2, 4, 8, 12, 16}) {
        std::vector<uint8_t> a(size_t(bx * by)), b(a.size());
        auto map_of = [&](std::vector<uint8_t>& v) {
          Image m{};
          m.width = bx, m.height = by, m.format = IMAGE_FORMAT_UINT8, m.external = 1, m.dat0 = v.data();
#if VNR_IMAGE_HAS_PITCHES
          m.pitch0 = bx;
#endif
          return m;
        };
        Image ma = map_of(a), mb = map_of(b);
        const int32_t tl = level * lumaSamples, tc = 2 * level * chromaSamples;
        // The kernels are called directly, without coarse check, fill or border, for the whole
        // block rows only: 38 / 4 = 9 of the 10 map rows. Map bytes that neither kernel writes
        // stay 0 in both and count as neither verdict.
        ASSERT_EQ(imagestab3_ghost_kernel(f)(&base.im, &aligned.im, &ma, bs, tl, tc, 0, H / bs, 64), VNR_OK);
        ASSERT_EQ(imagestab3_ghost_kernel_scalar(f)(&base.im, &aligned.im, &mb, bs, tl, tc, 0, H / bs, 64),
                  VNR_OK);
        ASSERT_EQ(a, b) << "level " << level;
        accepted += std::count(a.begin(), a.end(), uint8_t(64));
        rejected += std::count(a.begin(), a.end(), uint8_t(128));
      }
      // Both verdicts have to occur, otherwise two kernels that always return the same answer
      // would agree without proving anything.
      EXPECT_NE(accepted, 0);
      EXPECT_NE(rejected, 0);
    }
}

TEST(MergeBlend, VectorGroupsGiveThePerPairBytes) {
  const int32_t formats[] = {
      kNV12, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR, 15, 16, 17, 18, 19, 20, 21, 22};
  // Left and top are even in each case, while the right and bottom edges vary in parity and width,
  // so the pairs left over after the vector groups differ from case to case.
  const Rect rects[] = {{0, 0, 70, 20}, {2, 2, 33, 17}, {4, 0, 21, 9}, {0, 4, 69, 19}, {6, 2, 63, 11}};
  std::mt19937 rng(5);
  for (int32_t f : formats)
    for (const Rect& r : rects) {
      SCOPED_TRACE(std::to_string(f) + " right " + std::to_string(r.right));
      const int32_t W = 70, H = 20;
      Frame base(f, W, H), frame(f, W, H);
      base.fill_random(rng());
      frame.fill_random(rng());
      std::vector<uint8_t> mask(size_t(W * H));
      for (auto& m : mask) m = uint8_t(rng() % 129);
      Frame a(base), b(base);
      const int32_t rr[4] = {r.left, r.top, r.right, r.bottom};
      // Destination and first source are the same image, as the blend works in place on the
      // result. Masks stay within 0..128, the range in which 128 - mask is a valid weight.
      ASSERT_EQ(imagestab3_blend_kernel(f)(&a.im, &a.im, &frame.im, rr, mask.data()), VNR_OK);
      ASSERT_EQ(imagestab3_blend_kernel_scalar(f)(&b.im, &b.im, &frame.im, rr, mask.data()), VNR_OK);
      // Whole planes are compared, so a vector group that wrote past the rectangle would show up
      // too.
      for (int p = 0; p < 3; ++p) ASSERT_EQ(a.plane[p], b.plane[p]) << "plane " << p;
      EXPECT_NE(a.plane[0], base.plane[0]);
    }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE {
namespace {

TEST(MergeSteps, FailedForksAreReportedAndTheFrameDoesNotCount) {
  CoreFixture fx(64, 48, 4, kNV12);
  fx.set_workers(2);
  Frame base(kNV12, 64, 48), aligned(kNV12, 64, 48);
  ImageStab3& k = *fx.core;
  ASSERT_EQ(ImageStab3_begin(&k, &base.im, 4), VNR_OK);
  k.frameIndex = 1;
  const Rect r{2, 2, 61, 45};
  std::vector<uint8_t> mask(64 * 48);
  // The shutdown comes after a successful begin, so the buffers exist and the errors below come
  // from the forks, not from a run that was never set up.
  ASSERT_EQ(ParallelExecutor_shutdown(&k.executor), VNR_OK);
  EXPECT_NE(ImageStab3_detectGhost(&k, &base.im, &aligned.im, &r), VNR_OK);
  EXPECT_NE(ImageStab3_calcBlendMask(&k, mask.data()), VNR_OK);
  EXPECT_NE(ImageStab3_blend(&k, &base.im, &aligned.im, mask.data(), &r), VNR_OK);
  // The index advances only when a blend succeeds, so a failed frame neither uses up a place in
  // the run nor shifts the weights of later frames.
  EXPECT_EQ(k.frameIndex, 1);
  k.lumaNoiseStrength = 32;
  k.lumaNoiseKernelMode = 0;
  EXPECT_NE(ImageStab3_reduceNoiseLuma(&k, &base.im, &base.im), VNR_OK);
  // The failure path must clear this pointer just as the success path does, so that no table from
  // the failed step is left behind in the shared state.
  EXPECT_EQ(k.accum.diffWeightTable, nullptr);
}

TEST(MergeSteps, BlockPathAndEnhancementReportFailedForks) {
  // Each step runs once on a working executor (success) and once on one that was shut down: the failed
  // forks are reported after the join, and the step's effect on the run is withheld.
  struct Run {
    CoreFixture fx{64, 48, 4, kNV12};
    Frame base{kNV12, 64, 48}, later{kNV12, 64, 48}, out{kNV12, 64, 48};
    ImageStab3& k = *fx.core;
    // Brings the core to the state after one merged frame: the base is accumulated at index 0,
    // which moves the index to 1, and the block map is calculated from it. Identity motion and
    // disabled ghost measurement keep the steps independent of the random picture content.
    Run() {
      fx.set_workers(2);
      base.fill_random(1);
      later.fill_random(2);
      EXPECT_EQ(ImageStab3_begin(&k, &base.im, 4), VNR_OK);
      EXPECT_EQ(ImageStab3BlockMap_init(&k.blockMap, &k.accumRect, 5), VNR_OK);
      Mvec6F32_setIdentity(&k.detector.result);
      k.ghostCorrectionStrength = -1;
      k.frameIndex = 0;
      EXPECT_EQ(ImageStab3_accum(&k, &base.im, 0, 48), VNR_OK);
      EXPECT_EQ(ImageStab3_calcBlockMap(&k), VNR_OK);
      // The image processor shares the core's executor, so shutting that one down makes the
      // enhancement step fail as well.
      ImageProc_setParallelExecutor(&fx.proc, &k.executor);
    }
  };
  // Turns a percentage into a fixed-point factor with 32768 as 100, rounded to nearest for
  // non-negative input: 200 gives 65536, and 130 gives 42598.
  auto q15 = [](int32_t percent) { return int32_t((int64_t(percent) * 65536 + 100) / 200); };
  const ImageProcEnhanceParams enhance{200, 130, 130, 0, q15(200), q15(130), q15(130), 0, 100};
  struct Step {
    const char* name;
    std::function<ErrorCode(Run&)> run;
    std::function<void(Run&, bool)> after;  // checks after the step; true: the forks failed
  } steps[] = {
      {"accum", [](Run& r) { return ImageStab3_accum(&r.k, &r.later.im, 0, 48); },
       [](Run& r, bool failed) { EXPECT_EQ(r.k.frameIndex, failed ? 1 : 2); }},
      {"reduceNoise",
       [](Run& r) {
         r.k.blockNoiseLevel = 32;
         r.k.blockNoiseType = 0;
         return ImageStab3_reduceNoise(&r.k, 0, 48);
       },
       [](Run& r, bool) { EXPECT_EQ(r.k.accum.diffWeightTable, nullptr); }},
      {"enhanceImage_process",
       [&enhance](Run& r) {
         return ImageProc_enhanceImage_process(&r.fx.proc, &r.out.im, &r.base.im, &enhance);
       },
       [](Run& r, bool failed) {
         if (!failed) {
           // A factor of 200 percent doubles luma and saturates: 90 becomes 180, 200 becomes 255.
           // After a failed fork the output has no defined content, so it is checked only on
           // success.
           EXPECT_EQ(r.out.at(0, 10, 10), std::min(255, 2 * r.base.at(0, 10, 10)));
         }
       }},
  };
  for (const Step& st : steps) {
    for (bool shutDown : {false, true}) {
      // Each pass needs its own run, because a step changes the index and the accumulated data,
      // and a shut-down executor must not leak into the next case.
      Run r;
      if (shutDown) {
        ASSERT_EQ(ParallelExecutor_shutdown(&r.k.executor), VNR_OK);
      }
      const ErrorCode status = st.run(r);
      if (shutDown) {
        EXPECT_NE(status, VNR_OK) << st.name;
      } else {
        EXPECT_EQ(status, VNR_OK) << st.name;
      }
      st.after(r, shutDown);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
