#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "motion/mvec_detect.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using BlockMatchTest = DetectEnvTest;

constexpr int32_t kSizes[] = {4, 5, 7, 15};

// Mean and mean-removed difference by their definitions.
int32_t mean_oracle(const std::vector<uint8_t>& p, int32_t w, int32_t x, int32_t y, int32_t n) {
  const int32_t h = n >> 1;
  int32_t s = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) s += p[size_t(y - h + j) * w + (x - h + i)];
  switch (n) {
    case 4:
      return (s + 8) >> 4;
    case 5:
      return (2621 * s) >> 16;
    case 7:
      return (1337 * s) >> 16;
    default:
      return (291 * s) >> 16;
  }
}

int32_t sad_oracle(const std::vector<uint8_t>& a, int32_t ax, int32_t ay, int32_t meanA,
                   const std::vector<uint8_t>& b, int32_t bx, int32_t by, int32_t w, int32_t n) {
  const int32_t h = n >> 1, off = meanA - mean_oracle(b, w, bx, by, n);
  int32_t s = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      s += std::abs(int32_t(a[size_t(ay - h + j) * w + ax - h + i]) - b[size_t(by - h + j) * w + bx - h + i] -
                    off);
  return s;
}

TEST_F(BlockMatchTest, CalcBlockMean_UniformBlocksAndRandomBlocks) {
  for (int32_t v : {1, 100, 255}) {
    Image im = make_uint8(20, 20, std::vector<uint8_t>(400, uint8_t(v)));
    EXPECT_EQ(MvecDetect_calcBlockMean(&im, 8, 8, 4), v);
    // The multipliers are a little below 65536 / pixels.
    for (int32_t n : {5, 7, 15}) EXPECT_EQ(MvecDetect_calcBlockMean(&im, 9, 9, n), v - 1) << n;
    EXPECT_EQ(MvecDetect_calcBlockMean(&im, 9, 9, 6), 0);  // unsupported size
    release(&im);
  }
  std::mt19937 rng(1);
  std::vector<uint8_t> p(32 * 32);
  for (auto& v : p) v = uint8_t(rng());
  Image im = make_uint8(32, 32, p);
  for (int32_t n : kSizes) {
    for (int32_t y = n >> 1; y + n - (n >> 1) <= 32; y += 3)
      for (int32_t x = n >> 1; x + n - (n >> 1) <= 32; x += 5)
        ASSERT_EQ(MvecDetect_calcBlockMean(&im, x, y, n), mean_oracle(p, 32, x, y, n)) << n;
  }
  // A block leaving the image is not read: mean 0.
  EXPECT_EQ(MvecDetect_calcBlockMean(&im, 1, 10, 4), 0);
  EXPECT_EQ(MvecDetect_calcBlockMean(&im, 31, 10, 4), 0);
  EXPECT_EQ(MvecDetect_calcBlockMean(&im, 10, 25, 15), 0);
  EXPECT_EQ(MvecDetect_calcBlockMean(nullptr, 10, 10, 4), 0);
}

TEST_F(BlockMatchTest, CalcBlockSad_RemovesMeansAndMatchesDefinition) {
  const int32_t w = 40;
  std::mt19937 rng(2);
  std::vector<uint8_t> a(w * w), b(w * w), bright(w * w);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = uint8_t(20 + rng() % 200);
    b[i] = uint8_t(rng());
    bright[i] = uint8_t(a[i] + 17);  // a constant offset without clipping
  }
  Image A = make_uint8(w, w, a), B = make_uint8(w, w, b), Br = make_uint8(w, w, bright);
  for (int32_t n : kSizes) {
    for (int32_t k = 0; k < 20; ++k) {
      const int32_t lo = n >> 1, hi = w - (n - (n >> 1));
      const int32_t ax = lo + int32_t(rng() % (hi - lo + 1)), ay = lo + int32_t(rng() % (hi - lo + 1));
      const int32_t bx = lo + int32_t(rng() % (hi - lo + 1)), by = lo + int32_t(rng() % (hi - lo + 1));
      const int32_t meanA = mean_oracle(a, w, ax, ay, n);
      ASSERT_EQ(MvecDetect_calcBlockSad(&A, ax, ay, meanA, &B, bx, by, kMvecNoMatch, n),
                sad_oracle(a, ax, ay, meanA, b, bx, by, w, n))
          << n;
      // The same block under a brightness offset: 0 for N = 4, at most N x N otherwise.
      const int32_t d = MvecDetect_calcBlockSad(&A, ax, ay, meanA, &Br, ax, ay, kMvecNoMatch, n);
      if (n == 4) {
        EXPECT_EQ(d, 0);
      } else {
        EXPECT_LE(d, n * n);
      }
    }
  }
  EXPECT_EQ(MvecDetect_calcBlockSad(&A, 10, 10, 50, &B, 10, 10, 0, 6), 0);  // unsupported size
  // Blocks outside their image: no difference is read, the result is no match.
  EXPECT_EQ(MvecDetect_calcBlockSad(&A, 1, 10, 50, &B, 10, 10, kMvecNoMatch, 5), kMvecNoMatch);
  EXPECT_EQ(MvecDetect_calcBlockSad(&A, 10, 10, 50, &B, 10, 38, kMvecNoMatch, 5), kMvecNoMatch);
}

TEST_F(BlockMatchTest, CalcBlockSad_FifteenStopsEarlyOnlyAboveTheBound) {
  const int32_t w = 32;
  std::vector<uint8_t> a(w * w, 10), b(w * w, 10);
  // One row of the B block differs by 100 in every column: the difference after the means is known.
  for (int32_t i = 0; i < w; ++i) b[size_t(3) * w + i] = 110;
  Image A = make_uint8(w, w, a), B = make_uint8(w, w, b);
  const int32_t meanA = MvecDetect_calcBlockMean(&A, 10, 10, 15);
  const int32_t full = MvecDetect_calcBlockSad(&A, 10, 10, meanA, &B, 10, 10, kMvecNoMatch, 15);
  ASSERT_EQ(full, sad_oracle(a, 10, 10, meanA, b, 10, 10, w, 15));
  EXPECT_EQ(MvecDetect_calcBlockSad(&A, 10, 10, meanA, &B, 10, 10, full, 15), full);  // equal: summed whole
  EXPECT_EQ(MvecDetect_calcBlockSad(&A, 10, 10, meanA, &B, 10, 10, full - 1, 15), kMvecNoMatch);
  // The smaller sizes always sum the whole block.
  EXPECT_EQ(MvecDetect_calcBlockSad(&A, 5, 5, 10, &B, 5, 5, 0, 7), sad_oracle(a, 5, 5, 10, b, 5, 5, w, 7));
}

TEST_F(BlockMatchTest, SearchBlock_FindsTheShiftedBlockWithNormalisedMatch) {
  const int32_t w = 48;
  std::mt19937 rng(4);
  std::vector<uint8_t> a(w * w), b(w * w);
  for (auto& v : a) v = uint8_t(rng());
  // B is A shifted by (+2, -1) with +5 brightness, clipped.
  for (int32_t y = 0; y < w; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = x - 2, sy = y + 1;
      const int32_t v = (sx >= 0 && sy < w) ? a[size_t(sy) * w + sx] : 0;
      b[size_t(y) * w + x] = uint8_t(v + 5 > 255 ? 255 : v + 5);
    }
  Image A = make_uint8(w, w, a), B = make_uint8(w, w, b);
  for (int32_t n : kSizes) {
    const int32_t meanA = MvecDetect_calcBlockMean(&A, 20, 22, n);
    int32_t px = 20, py = 22, m = -7;
    EXPECT_EQ(MvecDetect_searchBlock(&px, &py, &m, &A, &B, 20, 22, meanA, 3, n), 0);
    EXPECT_EQ(px, 22) << n;
    EXPECT_EQ(py, 21) << n;
    EXPECT_LE(m, 2) << n;  // the means floored apart, and a few clipped pixels
    // Range 0: the prediction itself, with its normalised difference.
    px = 20, py = 22;
    EXPECT_EQ(MvecDetect_searchBlock(&px, &py, &m, &A, &B, 20, 22, meanA, 0, n), 0);
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 22);
    const int32_t s = sad_oracle(a, 20, 22, meanA, b, 20, 22, w, n);
    const int32_t norm = n == 4   ? (s + 8) >> 4
                         : n == 5 ? (2621 * s) >> 16
                         : n == 7 ? (1337 * s) >> 16
                                  : (291 * s) >> 16;
    EXPECT_EQ(m, norm) << n;
  }
}

TEST_F(BlockMatchTest, SearchBlock_WindowAtTheBorderOrNegativeRangeIsRefused) {
  Image A = make_uint8(40, 40, std::vector<uint8_t>(1600, 50));
  struct Case {
    int32_t x, y, r;
  };
  // h = 7 for size 15: x0 - r < 7, x0 + r >= 33, the same for y; and a negative range.
  const Case cases[] = {{9, 20, 3}, {30, 20, 3}, {20, 9, 3}, {20, 30, 3}, {20, 20, -1}};
  for (const Case& c : cases) {
    int32_t px = c.x, py = c.y, m = 0;
    EXPECT_EQ(MvecDetect_searchBlock(&px, &py, &m, &A, &A, 20, 20, 49, c.r, 15), -1);
    EXPECT_EQ(px, c.x);
    EXPECT_EQ(py, c.y);
    EXPECT_EQ(m, kMvecNoMatch);
  }
  int32_t px = 10, py = 20, m = 0;
  EXPECT_EQ(MvecDetect_searchBlock(&px, &py, &m, &A, &A, 20, 20, 49, 3, 15), 0);  // 10 - 3 = h: fits
}

TEST_F(BlockMatchTest, SearchBlock_TieRuleNearestThenFirstInRowOrder) {
  // A flat image gives equal differences everywhere: the prediction (distance 0) wins.
  Image flat = make_uint8(30, 30, std::vector<uint8_t>(900, 90));
  int32_t px = 15, py = 15, m = 0;
  ASSERT_EQ(MvecDetect_searchBlock(&px, &py, &m, &flat, &flat, 15, 15, 90, 2, 5), 0);
  EXPECT_EQ(px, 15);
  EXPECT_EQ(py, 15);

  // Images that repeat along one direction make several candidates match A's block exactly (A is the
  // image itself, its block taken at one of them).
  const int32_t w = 30, x0 = 15, y0 = 15;
  std::mt19937 rng(5);
  std::vector<uint8_t> g(64);
  for (auto& v : g) v = uint8_t(rng());
  struct Case {
    int32_t kind;  // 0: constant along (1, 1); 1: period 3 in x; 2: period 4 in x
    int32_t ax, ay, want_x, want_y;
  };
  const Case cases[] = {
      {0, x0 + 1, y0, x0, y0 - 1},  // (x0 + 1, y0) and (x0, y0 - 1) tie: the first in row order
      {1, x0 + 2, y0, x0 - 1, y0},  // (x0 + 2, y0) and (x0 - 1, y0): the nearer
      {2, x0 + 2, y0, x0 - 2, y0},  // (x0 - 2, y0) and (x0 + 2, y0), equally near: the first
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> p(size_t(w) * w);
    for (int32_t y = 0; y < w; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t k = c.kind == 0 ? x - y + 32 : c.kind == 1 ? (x % 3) * 20 + y : (x % 4) * 16 + y;
        p[size_t(y) * w + x] = g[size_t(k) % g.size()];
      }
    Image B = make_uint8(w, w, p);
    const int32_t meanA = MvecDetect_calcBlockMean(&B, c.ax, c.ay, 5);
    px = x0, py = y0;
    ASSERT_EQ(MvecDetect_searchBlock(&px, &py, &m, &B, &B, c.ax, c.ay, meanA, 3, 5), 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(px, c.want_x) << c.kind;
    EXPECT_EQ(py, c.want_y) << c.kind;
    release(&B);
  }
}

TEST_F(BlockMatchTest, SearchBlock_FifteenEarlyStoppedCandidatesNeverWin) {
  // With the 15 x 15 block the early stop must not change the result of an exhaustive search.
  const int32_t w = 48;
  std::mt19937 rng(9);
  std::vector<uint8_t> a(w * w), b(w * w);
  for (auto& v : a) v = uint8_t(rng());
  for (auto& v : b) v = uint8_t(rng());
  Image A = make_uint8(w, w, a), B = make_uint8(w, w, b);
  const int32_t meanA = MvecDetect_calcBlockMean(&A, 24, 24, 15);
  int32_t best = INT32_MAX, bx = 0, by = 0, bd = INT32_MAX;
  for (int32_t y = 20; y <= 28; ++y)
    for (int32_t x = 20; x <= 28; ++x) {
      const int32_t s = sad_oracle(a, 24, 24, meanA, b, x, y, w, 15);
      const int32_t d = std::abs(x - 24) + std::abs(y - 24);
      if (s < best || (s == best && d < bd)) best = s, bd = d, bx = x, by = y;
    }
  int32_t px = 24, py = 24, m = 0;
  ASSERT_EQ(MvecDetect_searchBlock(&px, &py, &m, &A, &B, 24, 24, meanA, 4, 15), 0);
  EXPECT_EQ(px, bx);
  EXPECT_EQ(py, by);
  EXPECT_EQ(m, (291 * best) >> 16);
}

TEST(BlockMatchKernels, AbsDiffRowNeonEqualsScalar) {
  std::mt19937 rng(12);
  std::vector<uint8_t> a(5000), b(5000);
  for (auto& v : a) v = uint8_t(rng());
  for (auto& v : b) v = uint8_t(rng());
  // Extremes: every difference 255, for rows long enough to need several widenings.
  std::vector<uint8_t> hi(5000, 255), lo(5000, 0);
  for (int32_t n : {0, 1, 15, 16, 17, 31, 100, 1023, 1024, 1025, 2049, 5000}) {
    for (int32_t off : {0, 3}) {
      if (n + off > 5000) continue;
      ASSERT_EQ(detail::abs_diff_row_neon(a.data() + off, b.data(), n),
                detail::abs_diff_row_scalar(a.data() + off, b.data(), n))
          << n;
    }
    ASSERT_EQ(detail::abs_diff_row_neon(hi.data(), lo.data(), n), uint32_t(255) * n) << n;
    ASSERT_EQ(detail::abs_diff_row_scalar(lo.data(), hi.data(), n), uint32_t(255) * n) << n;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
