// The YUV accumulation kernels in both builds: shrink, ghost test, first-frame copy, uniform and
// per-vector accumulation, block finish and block noise filter. Where the 4:2:0 sets of a build have
// vector forms with rules of their own, these tests run the scalar forms (the vector forms are checked
// in the photo stabiliser's own tests).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "accum_test_support.h"

namespace vnr::VNR_INSTANCE::accum_test {
namespace {

// Expected value of a 2x2 average: the sum of four samples divided by 4, an exact half going to
// the even neighbour. A sum of 6 gives q = 1, r = 2, and the odd q moves up to 2; a sum of 10
// gives q = 2, r = 2 and stays on 2.
uint32_t avg4(uint32_t s) {
  const uint32_t q = s / 4, r = s % 4;
  return (r > 2 || (r == 2 && (q & 1))) ? q + 1 : q;
}

// ---- 2x2 shrink.

TEST(AccumShrink, SemiplanarExample) {
  AccumFixture fx;
  Frame src(IMAGE_FORMAT_YUV420_SEMIPLANAR, 4, 4), dst(IMAGE_FORMAT_YUV420_SEMIPLANAR, 2, 2);
  const uint8_t y[16] = {10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 0, 0, 1, 1, 2, 2};
  const uint8_t c[8] = {100, 200, 110, 210, 101, 201, 111, 213};
  std::memcpy(src.plane[0].data(), y, 16);
  std::memcpy(src.plane[1].data(), c, 8);
  ASSERT_EQ(fx.install(dst), VNR_OK);
  ASSERT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &dst.im, &src.im), VNR_OK);
  // Luma blocks sum to 140, 220, 2 and 4, so the third is 0.5 and goes down to the even 0.
  EXPECT_EQ(dst.plane[0], (std::vector<uint8_t>{35, 55, 0, 1}));
  // Chroma averages bytes of one channel, two bytes apart, not adjacent bytes: 100 + 110 + 101 +
  // 111 = 422 gives 105.5 and rounds to the even 106, while 200 + 210 + 201 + 213 = 824 gives 206
  // exactly.
  EXPECT_EQ(dst.plane[1], (std::vector<uint8_t>{106, 206}));
}

TEST(AccumShrink, AverageRoundsTiesToEven) {
  struct Case {
    uint8_t a, b, c, d, expect;
  };
  // The first three rows are exact halves, 1.5, 2.5 and 3.5, which go to 2, 2 and 4. Rounding
  // halves up would fail the second and truncation the first. The quarters 0.25 and 0.75 go to the
  // nearer integer, and the all-255 row checks that the sum is not cut to eight bits.
  const Case cases[] = {{1, 1, 2, 2, 2}, {2, 2, 3, 3, 2}, {3, 3, 4, 4, 4},
                        {0, 0, 0, 1, 0}, {0, 1, 1, 1, 1}, {255, 255, 255, 255, 255}};
  for (const Case& k : cases) {
    AccumFixture fx;
    // The destination is one row high, which the 4:2:0 sets refuse, hence the 4:2:2 format. Source
    // rows are four bytes long, so indexes 0, 1, 4 and 5 form the block behind destination sample
    // 0.
    Frame src(IMAGE_FORMAT_YUV422_SEMIPLANAR, 4, 2), dst(IMAGE_FORMAT_YUV422_SEMIPLANAR, 2, 1);
    src.plane[0][0] = k.a;
    src.plane[0][1] = k.b;
    src.plane[0][4] = k.c;
    src.plane[0][5] = k.d;
    ASSERT_EQ(fx.install(dst), VNR_OK);
    ASSERT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &dst.im, &src.im), VNR_OK);
    EXPECT_EQ(dst.plane[0][0], k.expect) << int(k.a) << " " << int(k.b) << " " << int(k.c) << " " << int(k.d);
  }
}

// Every YUV set halves each of its sample grids; the oracle describes the grids by the layout.
TEST(AccumShrink, EverySetHalvesEachGrid) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    const int32_t w = 12, h = 6;
    AccumFixture fx;
    Frame src(f, 2 * w, 2 * h), dst(f, w, h);
    src.fill_random(uint32_t(f));
    ASSERT_EQ(fx.install(dst), VNR_OK);
    ASSERT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &dst.im, &src.im), VNR_OK);
    Frame expect(f, w, h);
    // Averages one sample grid of plane p into the expected frame. cols and rows count destination
    // samples; so and dof turn a grid position into a byte offset in the source and in the
    // destination. Because positions are doubled in grid units, each layout below only has to
    // describe where its samples lie, and interleaved channels stay apart.
    auto grid = [&](int p, int64_t cols, int64_t rows, auto so, auto dof) {
      for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
          const auto& s = src.plane[p];
          expect.plane[p][dof(c, r)] = uint8_t(avg4(s[so(2 * c, 2 * r)] + s[so(2 * c + 1, 2 * r)] +
                                                    s[so(2 * c, 2 * r + 1)] + s[so(2 * c + 1, 2 * r + 1)]));
        }
      }
    };
    const int64_t sw = 2 * w;
    // The range test relies on the packed 4:2:2 ids lying next to each other, with YUYV the first
    // and UVYY the last.
    if (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) {
      int pos[4];
      packed_positions(f, pos);
      // A packed group is four bytes for two pixels, so a source row of sw pixels takes 2 * sw
      // bytes. Luma n sits in group n >> 1 at byte pos[n & 1], which lets neighbouring luma cross
      // a group border: samples 1 and 2 come from groups 0 and 1.
      grid(
          0, w, h, [&](int64_t n, int64_t r) { return r * 2 * sw + (n >> 1) * 4 + pos[n & 1]; },
          [&](int64_t n, int64_t r) { return r * 2 * w + (n >> 1) * 4 + pos[n & 1]; });
      for (int q = 2; q < 4; ++q) {
        // Each chroma channel has one sample per group, so its horizontal neighbour is the same
        // byte of the next group, four bytes on.
        grid(
            0, w / 2, h, [&](int64_t g, int64_t r) { return r * 2 * sw + 4 * g + pos[q]; },
            [&](int64_t g, int64_t r) { return r * 2 * w + 4 * g + pos[q]; });
      }
    } else {
      grid(
          0, w, h, [&](int64_t x, int64_t r) { return r * sw + x; },
          [&](int64_t x, int64_t r) { return r * w + x; });
      if (f == IMAGE_FORMAT_YUV420_PLANAR) {
        for (int p = 1; p < 3; ++p) {
          // The source is 2w wide, so its chroma rows are w bytes long; those of the destination
          // are w / 2.
          grid(
              p, w / 2, h / 2, [&](int64_t x, int64_t r) { return r * w + x; },
              [&](int64_t x, int64_t r) { return r * (w / 2) + x; });
        }
      } else {
        const bool is420 = f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
        for (int b = 0; b < 2; ++b) {
          // Byte b of each interleaved pair is a grid of its own, with a step of two bytes. The
          // 4:2:2 formats keep a chroma row for each luma row, so their destination has h chroma
          // rows instead of h / 2.
          grid(
              1, w / 2, is420 ? h / 2 : h, [&](int64_t x, int64_t r) { return r * sw + 2 * x + b; },
              [&](int64_t x, int64_t r) { return r * w + 2 * x + b; });
        }
      }
    }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(dst.plane[p], expect.plane[p]) << "plane " << p;
  }
}

TEST(AccumShrink, SizeAndAlignmentRefusalsLeaveTheDestinationUntouched) {
  struct Case {
    int32_t format, sw, sh, dw, dh;
    ErrorCode expect;
  };
  // The source must be exactly twice the destination in both directions, and the destination width
  // must be even because chroma is shared by pixel pairs. The 4:2:0 formats also need an even
  // destination height: 4 x 3 is refused there and accepted in 4:2:2. An empty image counts as
  // success.
  const Case cases[] = {
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 6, 4, 3, 2, VNR_ERROR_UNSUPPORTED},  // odd width
      {IMAGE_FORMAT_YUV422_YUYV, 6, 4, 3, 2, VNR_ERROR_UNSUPPORTED},
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 5, 4, 2, VNR_ERROR_UNSUPPORTED},  // 2w x (2h + 1)
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 10, 4, 4, 2, VNR_ERROR_UNSUPPORTED},
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 6, 4, 3, VNR_ERROR_UNSUPPORTED},  // 4:2:0 pairs rows
      {IMAGE_FORMAT_YUV420_PLANAR, 8, 6, 4, 3, VNR_ERROR_UNSUPPORTED},
      {IMAGE_FORMAT_YVU420_SEMIPLANAR, 8, 6, 4, 3, VNR_ERROR_UNSUPPORTED},
      {IMAGE_FORMAT_YUV422_SEMIPLANAR, 8, 6, 4, 3, VNR_OK},  // 4:2:2 takes any height
      {IMAGE_FORMAT_YUV422_UYVY, 8, 6, 4, 3, VNR_OK},
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 0, 0, 0, 0, VNR_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 100 + c.dh);
    AccumFixture fx;
    Frame src(c.format, c.sw, c.sh), dst(c.format, c.dw, c.dh);
    src.fill_random(7);
    // A known fill makes a partial write visible: a refusal has to come before the first sample is
    // stored, not after some rows are done.
    for (auto& p : dst.plane) std::fill(p.begin(), p.end(), 0xA5);
    const Frame before(dst);
    ASSERT_EQ(fx.install(dst), VNR_OK);
    EXPECT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &dst.im, &src.im), c.expect);
    if (c.expect != VNR_OK) {
      for (int p = 0; p < 3; ++p) EXPECT_EQ(dst.plane[p], before.plane[p]);
    }
  }
}

// ---- Ghost-block test.

struct GhostFixture : AccumFixture {
  Frame acc_img{IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 64};
  Frame nf{IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 64};
  // Both frames start with the same flat content, luma 100 and neutral chroma 128, so a test gets
  // only the differences it writes itself. The install is checked with EXPECT because the ASSERT
  // macros return from the function, which a constructor does not allow.
  GhostFixture() {
    std::fill(acc_img.plane[0].begin(), acc_img.plane[0].end(), 100);
    std::fill(acc_img.plane[1].begin(), acc_img.plane[1].end(), 128);
    EXPECT_EQ(install(acc_img), VNR_OK);
    nf.plane[0] = acc_img.plane[0];
    nf.plane[1] = acc_img.plane[1];
  }
  int32_t test(int32_t threshold) {
    return acc.kernelTable.isGhostBlock(&acc, &nf.im, 0, 0, 0, 0, 64, 64, threshold);
  }
};

// The decision is "difference at least the scaled threshold", so a difference of 0 still counts as
// a ghost when the threshold is 0. Random content at an offset of (8, 4) also shows that both
// frames are read at the positions passed in, since a misplaced read would give a nonzero
// difference.
TEST(AccumGhost, IdenticalContentIsAGhostOnlyAtThresholdZero) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    AccumFixture fx;
    Frame a(f, 80, 72);
    a.fill_random(uint32_t(f) + 3);
    Frame n(a);
    ASSERT_EQ(fx.install(a), VNR_OK);
    EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &n.im, 8, 4, 8, 4, 64, 64, 1), 0);
    EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &n.im, 8, 4, 8, 4, 64, 64, 0), 1);
    // A displaced copy: the new frame holds the accumulator's block 2 pixels to the right.
    Frame m(f, 80, 72);
    for (int32_t y = 0; y < 72; ++y)
      for (int32_t x = 0; x + 2 < 80; ++x) {
        // Sample x of the accumulator goes to x + 2 of the new frame, so block 8 there matches
        // block 10 here. The step of two pixels keeps chroma pairs whole; a step of one would
        // split them. Columns 0 and 1 of m stay unwritten, but the compared block starts at column
        // 10.
        const auto from = pixel_samples(f, 80, x, y), to = pixel_samples(f, 80, x + 2, y);
        for (size_t k = 0; k < from.size(); ++k) put_sample(m, to[k], get_sample(a, from[k]));
      }
    EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &m.im, 8, 4, 10, 4, 64, 64, 1), 0);
  }
}

TEST(AccumGhost, StripDifferencesAgainstThreshold256) {
  struct Case {
    int luma, u, v;
    int32_t expect;
  };
  // D = 2 dY^2 + dU^2 + dV^2 of one column strip against 8 x 256 = 2048.
  const Case cases[] = {{32, 0, 0, 1}, {31, 0, 0, 0}, {0, 45, 0, 0}, {0, 32, 32, 1}, {0, 0, 46, 1}};
  // Traced against 2048: luma 32 gives 2 x 1024 = 2048, which meets the bound, and 31 gives 1922,
  // which does not. In chroma 45 gives 2025 and stays below, 46 gives 2116, and 32 in both
  // channels gives 2048. Columns 8 to 11 are a single strip, so one strip over the bound is enough
  // to mark the block.
  for (const Case& c : cases) {
    GhostFixture fx;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 8; x < 12; ++x) fx.nf.plane[0][y * 64 + x] = uint8_t(100 + c.luma);
    }
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 8; x < 12; x += 2) {
        fx.nf.plane[1][y * 64 + x] = uint8_t(128 + c.u);
        fx.nf.plane[1][y * 64 + x + 1] = uint8_t(128 + c.v);
      }
    }
    EXPECT_EQ(fx.test(256), c.expect) << c.luma << " " << c.u << " " << c.v;
  }
}

TEST(AccumGhost, SmallBlocksAndBlockShiftsBelowTheCellShift) {
  // A 32 x 32 block at block shift 6 leaves half the strips at zero; they compare 0 with entry 0 of the
  // tables, which at gain 0.5 maps chroma 0 to 64: D = 2 x 64^2 marks even identical content.
  GhostFixture fx;
  // At the gain set by the install, entry 0 of the tables is 0, so the strips that no sample
  // reached compare equal and the small block is not a ghost.
  EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &fx.nf.im, 0, 0, 0, 0, 32, 32, 256), 0);
  ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 16384), VNR_OK);
  std::fill(fx.nf.plane[0].begin(), fx.nf.plane[0].end(), 200);  // amplified to 100
  // The filled strips now match, since luma 200 becomes 100 and chroma 128 stays put, so only the
  // empty strips differ. Their 2 x 64^2 = 8192 equals 8 x 1024 and marks the block; 8 x 1025 =
  // 8200 is just out of reach.
  EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &fx.nf.im, 0, 0, 0, 0, 32, 32, 1024), 1);
  EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &fx.nf.im, 0, 0, 0, 0, 32, 32, 1025), 0);
  // Block shift 1: no strips at all, a ghost exactly when the threshold is 0 or below.
  AccumFixture small;
  Frame a(IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 8), n(IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 8);
  n.fill_random(1);
  ASSERT_EQ(small.install(a, 1), VNR_OK);
  EXPECT_EQ(small.acc.kernelTable.isGhostBlock(&small.acc, &n.im, 0, 0, 0, 0, 2, 2, 1), 0);
  EXPECT_EQ(small.acc.kernelTable.isGhostBlock(&small.acc, &n.im, 0, 0, 0, 0, 2, 2, 0), 1);
  EXPECT_EQ(small.acc.kernelTable.isGhostBlock(&small.acc, &n.im, 0, 0, 0, 0, 2, 2, -1), 1);
}

// With one nonzero pixel, the strip word is that pixel's value divided by 64: 96 is 1.5 and goes
// to 2, 160 is 2.5 and goes to 2, 161 goes to 3, 32 is 0.5 and goes to 0, 33 goes to 1. The ghost
// result is ignored; the call is made for the words it leaves in work buffer 0, where six words
// belong to each strip and the 16 column strips precede the row strips.
TEST(AccumGhost, StripSumsAreNormalisedTiesToEven) {
  const uint32_t sums[5] = {96, 160, 161, 32, 33}, expect[5] = {2, 2, 3, 0, 1};
  for (int k = 0; k < 5; ++k) {
    GhostFixture fx;
    std::fill(fx.acc_img.plane[0].begin(), fx.acc_img.plane[0].end(), 0);
    fx.acc_img.plane[0][0] = uint8_t(sums[k]);
    fx.test(256);
    EXPECT_EQ(fx.acc.workBuffer[0][0], expect[k]) << sums[k];  // column strip 0, accumulator luma
    EXPECT_EQ(fx.acc.workBuffer[0][6 * 16], expect[k]);        // row strip 0
  }
}

// A full-resolution position p is read at 2 * (p / 4) in the half-resolution frame, so 12, 13 and
// 14 all land on 6 and 16 lands on 8. Each column strip adds 16 samples but is still divided by
// 64, so its word is a quarter of the average and has to be multiplied by 4 again to index the
// amplification table.
TEST(AccumGhost, HalfResolutionMapsAndIndexesAQuarterAverage) {
  // A half-resolution luma ramp 2x: the column-strip words of the new frame show where it was read.
  AccumFixture fx;
  Frame a(IMAGE_FORMAT_YUV420_SEMIPLANAR, 128, 128), h(IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 64);
  ASSERT_EQ(fx.install(a), VNR_OK);
  // The ramp passes 255 towards the far corner and wraps in the cast. That does no harm, because
  // the expected sums below are taken from the stored bytes.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) h.plane[0][y * 64 + x] = uint8_t(4 * x + 2 * y);
  struct Case {
    int32_t newX, newY, hx, hy;
  };
  for (const Case& c : {Case{13, 0, 6, 0}, Case{14, 0, 6, 0}, Case{12, 0, 6, 0}, Case{16, 0, 8, 0},
                        Case{0, 13, 0, 6}, Case{0, 12, 0, 6}}) {
    fx.acc.kernelTable.isGhostBlockHalf(&fx.acc, &h.im, 0, 0, c.newX, c.newY, 64, 64, 256);
    const uint32_t* cells = fx.acc.workBuffer[0];
    for (uint32_t j = 0; j < 16; ++j) {
      // Column strip j reads half column hx + 2j over rows hy, hy + 2, ..., hy + 30: sum / 64.
      uint32_t sum = 0;
      for (int32_t r = 0; r < 64; r += 4) sum += h.plane[0][(c.hy + r / 2) * 64 + c.hx + 2 * j];
      const uint32_t q = sum / 64, rem = sum % 64;
      // Word 3 of a strip holds the new frame's luma, as word 0 holds the accumulator's.
      EXPECT_EQ(cells[6 * j + 3], (rem > 32 || (rem == 32 && (q & 1))) ? q + 1 : q)
          << c.newX << "," << c.newY;
    }
  }
  // Quarter averages: 250 -> 62 (entry 248), 253 -> 63 (entry 252), 255 -> 64, which stays on the
  // table's last entry.
  for (uint8_t v : {250, 253, 255}) {
    std::fill(h.plane[0].begin(), h.plane[0].end(), v);
    std::fill(h.plane[1].begin(), h.plane[1].end(), 0);
    // Sixteen samples of 250 sum to 4000, and 4000 / 64 = 62.5 goes to the even 62, entry 248. For
    // 253 the quotient is 63.25, entry 252. For 255 it is 63.75, which rounds to 64 and would
    // index entry 256, one past the table, so it is held at 255.
    const uint8_t match = v == 250 ? 248 : v == 253 ? 252 : 255;
    std::fill(a.plane[0].begin(), a.plane[0].end(), match);
    EXPECT_EQ(fx.acc.kernelTable.isGhostBlockHalf(&fx.acc, &h.im, 0, 0, 0, 0, 64, 64, 1), 0) << int(v);
    std::fill(a.plane[0].begin(), a.plane[0].end(), uint8_t(match - 4));
    // An accumulator 4 below the looked-up entry gives 2 x 4^2 = 32 = 8 x 4, exactly the bound.
    // Together with the zero difference above, this fixes the entry that was used and not just its
    // neighbourhood.
    EXPECT_EQ(fx.acc.kernelTable.isGhostBlockHalf(&fx.acc, &h.im, 0, 0, 0, 0, 64, 64, 4), 1) << int(v);
  }
}

// ---- First-frame copy with gain.

TEST(AccumCopy, RowBandIsClearedToEvenRows) {
  struct Case {
    int32_t height;
    uint32_t y0, y1;
    int32_t first, end;  // rows written
  };
  // Both ends of the band are rounded down to even rows and the end is held to the image height.
  // Rows 3 to 8 become 2 to 8; 4 to 5 becomes 4 to 4 and writes nothing; a height of 9 leaves its
  // last row alone; an end before the start writes nothing; an end of 100 stops at row 10.
  const Case cases[] = {
      {10, 3, 8, 2, 8}, {10, 4, 5, 0, 0}, {9, 0, 9, 0, 8}, {10, 8, 3, 0, 0}, {10, 0, 100, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y0 * 100 + c.y1);
    AccumFixture fx;
    Frame acc(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, c.height), nf(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, c.height);
    nf.fill_random(5);
    std::fill(acc.plane[0].begin(), acc.plane[0].end(), 7);
    ASSERT_EQ(fx.install(acc), VNR_OK);
    fx.acc.kernelTable.copyWithGain(&fx.acc, &nf.im, c.y0, c.y1);
    for (int32_t y = 0; y < c.height; ++y) {
      const bool written = y >= c.first && y < c.end;
      for (int32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(acc.plane[0][y * 16 + x], written ? nf.plane[0][y * 16 + x] : 7) << y;
      }
    }
  }
}

TEST(AccumCopy, EveryYuvSetAppliesTheTablesAndRepeatsEvenRowChromaIn422) {
  for (int32_t f : kYuvFormats) {
    // 32768 is unit gain, so these are a doubling, a halving and a factor that is not a power of
    // two.
    for (int32_t gain : {65536, 16384, 40001}) {
      SCOPED_TRACE(f * 1000000 + gain);
      AccumFixture fx;
      const int32_t w = 36, h = 6;
      Frame acc(f, w, h), nf(f, w, h);
      nf.fill_random(uint32_t(f + gain));
      ASSERT_EQ(fx.install(acc), VNR_OK);
      ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, gain), VNR_OK);
      const uint8_t* lt = static_cast<const uint8_t*>(fx.acc.ampTableLuma);
      const uint8_t* ct = fx.acc.ampTableChroma;
      fx.acc.kernelTable.copyWithGain(&fx.acc, &nf.im, 0, h);
      const bool chroma422 = f != IMAGE_FORMAT_YUV420_SEMIPLANAR && f != IMAGE_FORMAT_YVU420_SEMIPLANAR &&
                             f != IMAGE_FORMAT_YUV420_PLANAR;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const auto s = pixel_samples(f, w, x, y);
          const auto above = pixel_samples(f, w, x, y & ~1);
          ASSERT_EQ(get_sample(acc, s[0]), lt[get_sample(nf, s[0])]) << x << "," << y;
          for (size_t k = 1; k < s.size(); ++k) {
            // 4:2:2 odd rows take the chroma just written for the row above.
            const uint32_t src = get_sample(nf, chroma422 ? above[k] : s[k]);
            ASSERT_EQ(get_sample(acc, s[k]), ct[src]) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(AccumCopy, GainExamples) {
  AccumFixture fx;
  Frame acc(IMAGE_FORMAT_YUV420_SEMIPLANAR, 4, 2), nf(IMAGE_FORMAT_YUV420_SEMIPLANAR, 4, 2);
  ASSERT_EQ(fx.install(acc), VNR_OK);
  struct Case {
    int32_t gain;
    uint8_t l0, l1, c0, c1, c2, c3;
    uint8_t el0, el1, ec0, ec1, ec2, ec3;
  };
  // Luma scales from 0 and chroma from 128, both held to 0..255. Doubling turns luma 200 into 255
  // and chroma 100 into 128 - 56 = 72. Halving shows that table entries round halves up, unlike
  // the averages: luma 1 is 0.5 and becomes 1, chroma 127 is 127.5 and becomes 128, chroma 255 is
  // 191.5 and becomes 192.
  const Case cases[] = {{65536, 100, 200, 100, 200, 0, 128, 200, 255, 72, 255, 0, 128},
                        {16384, 3, 1, 127, 129, 0, 255, 2, 1, 128, 129, 64, 192}};
  for (const Case& c : cases) {
    ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, c.gain), VNR_OK);
    nf.plane[0][0] = c.l0;
    nf.plane[0][1] = c.l1;
    const uint8_t ch[4] = {c.c0, c.c1, c.c2, c.c3};
    std::memcpy(nf.plane[1].data(), ch, 4);
    fx.acc.kernelTable.copyWithGain(&fx.acc, &nf.im, 0, 2);
    EXPECT_EQ(acc.plane[0][0], c.el0);
    EXPECT_EQ(acc.plane[0][1], c.el1);
    EXPECT_EQ(acc.plane[1], (std::vector<uint8_t>{c.ec0, c.ec1, c.ec2, c.ec3}));
  }
}

// ---- Uniform-vector accumulation (scalar rules).

struct BlockFixture : AccumFixture {
  // The block kernels under test come from k, the scalar set of the format, while the install
  // supplies the tables and work buffers they use and the kernelTable through which tests set the
  // gain. The new frame has its own size so that half-resolution and displaced inputs fit.
  Frame acc_img, nf;
  ImageStab3AccumKernels k;
  BlockFixture(int32_t f, int32_t w, int32_t h, int32_t nw, int32_t nh, uint32_t blockShift = 6)
      : acc_img(f, w, h), nf(f, nw, nh), k(scalar_set(f)) {
    EXPECT_EQ(install(acc_img, blockShift), VNR_OK);
  }
  void uniform(int32_t x0, int32_t y0, int32_t x, int32_t y, int32_t w, int32_t h, const int32_t (&wt)[4],
               bool half = false) {
    // The kernel takes four vectors, one for each corner of the block; repeating the same one
    // makes the block uniform. A vector is the position read in the new frame, not an offset from
    // the block origin.
    const int32_t o[2] = {x0, y0}, v[8] = {x, y, x, y, x, y, x, y};
    (half ? k.accumBlockUniformHalf : k.accumBlockUniform)(&acc, &nf.im, o, v, w, h, wt);
  }
};

TEST(AccumUniform, InterpolatedWeightsAtBlockShift6) {
  struct Case {
    int32_t wt[4];
    uint32_t i, j, weight;
  };
  // At shift 6 the block has 32 x 32 units of 2 x 2 pixels, and corner weights are interpolated in
  // steps of 1/32. Corner 0 alone gives 32 (32 - i)(32 - j): 32 x 31 x 31 = 30752 at (1, 1) and 32
  // at (31, 31). With 32768 on the left and 16384 on the right, unit 16 gets their mean, 24576.
  // The far corner's full weight belongs to unit 32, so no unit of this block reaches it.
  const Case cases[] = {
      {{32768, 0, 0, 0}, 0, 0, 32768},
      {{32768, 0, 0, 0}, 1, 1, 30752},
      {{32768, 0, 0, 0}, 0, 1, 31 * 1024},
      {{32768, 0, 0, 0}, 31, 0, 1024},
      {{32768, 0, 0, 0}, 31, 31, 32},
      {{0, 32768, 0, 0}, 1, 0, 1024},
      {{32768, 16384, 10923, 8192}, 0, 0, 32768},
      {{32768, 16384, 10923, 8192}, 1, 0, 32256},
      {{32768, 16384, 10923, 8192}, 16, 0, 24576},
      {{32768, 16384, 10923, 8192}, 31, 0, 33 * 512},
  };
  for (const Case& c : cases) {
    BlockFixture fx(IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 64, 64, 64);
    std::fill(fx.nf.plane[0].begin(), fx.nf.plane[0].end(), 255);
    fx.uniform(0, 0, 0, 0, 64, 64, c.wt);
    // All four pixels of a unit share one weight. Blending 255 over 0 makes the stored pixel a
    // direct reading of that weight.
    for (uint32_t d = 0; d < 4; ++d) {
      const uint32_t x = 2 * c.i + (d & 1), y = 2 * c.j + (d >> 1);
      EXPECT_EQ(fx.acc_img.plane[0][y * 64 + x], blend_even(c.weight, 255, 0)) << c.i << "," << c.j;
    }
  }
}

TEST(AccumUniform, BlendRoundsTiesToEvenAndLeavesOutsideAlone) {
  BlockFixture fx(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 8, 16, 8);
  std::fill(fx.acc_img.plane[0].begin(), fx.acc_img.plane[0].end(), 100);
  std::fill(fx.nf.plane[0].begin(), fx.nf.plane[0].end(), 101);
  for (int i = 0; i < 4; ++i) fx.acc_img.plane[0][4 + i] = 101;
  for (int i = 0; i < 4; ++i) fx.nf.plane[0][4 + i] = 102;
  fx.uniform(0, 0, 0, 0, 8, 2, {16384, 16384, 16384, 16384});
  EXPECT_EQ(fx.acc_img.plane[0][0], 100);  // 100.5 -> 100
  EXPECT_EQ(fx.acc_img.plane[0][4], 102);  // 101.5 -> 102
  EXPECT_EQ(fx.acc_img.plane[0][8], 100);  // outside the block
  EXPECT_EQ(fx.acc_img.plane[0][16], 100);
  // Blocks lower or narrower than one unit change nothing.
  const Frame before(fx.acc_img);
  fx.uniform(0, 0, 0, 0, 8, 1, {32768, 32768, 32768, 32768});
  fx.uniform(0, 0, 0, 0, 1, 8, {32768, 32768, 32768, 32768});
  EXPECT_EQ(fx.acc_img.plane[0], before.plane[0]);
}

TEST(AccumUniform, FullWeightsCopyTheDisplacedAmplifiedBlockInEverySet) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    BlockFixture fx(f, 48, 40, 48, 40);
    fx.acc_img.fill_random(1);
    fx.nf.fill_random(2);
    ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 45000), VNR_OK);
    const uint8_t* lt = static_cast<const uint8_t*>(fx.acc.ampTableLuma);
    const uint8_t* ct = fx.acc.ampTableChroma;
    const Frame before(fx.acc_img);
    // Gain 45000 changes the samples, so a plain copy without the tables would fail. Full weights
    // replace the accumulator entirely, which makes the expected block the table value of the
    // sample at (12 + x, 4 + y).
    fx.uniform(8, 8, 12, 4, 32, 16, {32768, 32768, 32768, 32768});
    Frame expect(before);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const auto to = pixel_samples(f, 48, 8 + x, 8 + y), from = pixel_samples(f, 48, 12 + x, 4 + y);
        for (size_t s = 0; s < to.size(); ++s) {
          const uint32_t v = get_sample(fx.nf, from[s]);
          put_sample(expect, to[s], to[s].chroma ? ct[v] : lt[v]);
        }
      }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(fx.acc_img.plane[p], expect.plane[p]) << p;
    // All weights 0 leave the block as it is.
    fx.uniform(8, 8, 12, 4, 32, 16, {0, 0, 0, 0});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(fx.acc_img.plane[p], expect.plane[p]) << p;
  }
}

TEST(AccumUniform, HalfResolutionEnlargesTheInput) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    BlockFixture fx(f, 32, 32, 16, 16);
    for (auto& p : fx.nf.plane) std::fill(p.begin(), p.end(), 77);
    fx.uniform(0, 0, 0, 0, 32, 32, {32768, 32768, 32768, 32768}, true);
    for (int p = 0; p < 3; ++p)
      for (uint8_t b : fx.acc_img.plane[p]) ASSERT_EQ(b, 77);
  }
  // Top input row 0, the rest 16: top quadrants of the first row keep 0, bottom ones get 4.
  BlockFixture fx(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 16, 8, 8);
  std::fill(fx.nf.plane[0].begin() + 8, fx.nf.plane[0].end(), 16);
  fx.uniform(0, 0, 0, 0, 16, 16, {32768, 32768, 32768, 32768}, true);
  for (int32_t x = 0; x < 16; ++x) {
    EXPECT_EQ(fx.acc_img.plane[0][x], 0);
    // The lower quadrant of a top sample takes 9 x 0 + 3 x (0 + 16) + 16 = 64, and 64 / 16 = 4.
    // The upper quadrant has no row above it and uses its own row instead, so it stays 0.
    EXPECT_EQ(fx.acc_img.plane[0][16 + x], 4);
  }
}

TEST(AccumUniform, HalfResolution420SharesWeightsOverUnitRowPairs) {
  for (int32_t f : {int32_t(IMAGE_FORMAT_YUV420_SEMIPLANAR), int32_t(IMAGE_FORMAT_YUV422_SEMIPLANAR)}) {
    BlockFixture fx(f, 64, 64, 32, 32);
    std::fill(fx.nf.plane[0].begin(), fx.nf.plane[0].end(), 255);
    fx.uniform(0, 0, 0, 0, 64, 64, {32768, 0, 0, 0}, true);
    // Unit (0, 1): pixel row 2.
    const uint32_t w = f == IMAGE_FORMAT_YUV420_SEMIPLANAR ? 32768 : 31 * 1024;
    EXPECT_EQ(fx.acc_img.plane[0][2 * 64], blend_even(w, 255, 0)) << f;
  }
}

// ---- Per-vector sums.

TEST(AccumVector, MaskInterpolationExamples) {
  struct Case {
    uint32_t shift;
    int32_t m[4];
    uint32_t i, j, mask;
  };
  const Case cases[] = {{6, {32768, 0, 0, 0}, 0, 0, 32768}, {6, {32768, 0, 0, 0}, 31, 0, 1024},
                        {6, {32768, 0, 0, 0}, 31, 31, 32},  {6, {0, 32768, 0, 0}, 1, 0, 1024},
                        {3, {32768, 0, 0, 0}, 0, 1, 24576}, {3, {32768, 0, 0, 0}, 0, 2, 16384},
                        {3, {32768, 0, 0, 0}, 0, 3, 8192},  {6, {32768, 32768, 32768, 32768}, 17, 9, 32768}};
  for (const Case& c : cases) {
    const int32_t side = 1 << c.shift;
    BlockFixture fx(IMAGE_FORMAT_YUV422_SEMIPLANAR, side, side, side, side, c.shift);
    std::fill(fx.nf.plane[0].begin(), fx.nf.plane[0].end(), 1);
    const int32_t v[2] = {0, 0};
    fx.k.accumBlockFirst(&fx.acc, &fx.nf.im, v, side, side, c.m, 0);
    // Input samples of 1 turn each work word into the mask itself. Rows of the work buffer are as
    // long as the block, not the image, and unit (i, j) starts at pixel (2i, 2j). At shift 3 there
    // are only 4 units a side, so a step takes a quarter off: 32768, 24576, 16384, 8192.
    EXPECT_EQ(fx.acc.workBuffer[0][(2 * c.j) * side + 2 * c.i], c.mask)
        << c.shift << " " << c.i << "," << c.j;
  }
}

TEST(AccumVector, MasksOfTwoVectorsAddUpOverTheBlock) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    BlockFixture fx(f, 64, 64, 80, 72);
    for (auto& p : fx.nf.plane) std::fill(p.begin(), p.end(), 90);
    // Second copy differs: value 10 from column 40 on (every plane), so unit column i blends them.
    const int32_t a[2] = {0, 0}, b[2] = {16, 0};
    uint32_t* wb1 = fx.acc.workBuffer[1];
    // Filling both buffers with a marker shows three things at once: the first vector overwrites
    // old words instead of adding to them, nothing is stored past the block, and buffer 1 is
    // untouched when the last argument selects buffer 0.
    std::fill(wb1, wb1 + 6 * 4096, 0xDEADBEEFu);
    std::fill(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 6 * 4096, 0xDEADBEEFu);
    const int32_t ma[4] = {32768, 0, 32768, 0}, mb[4] = {0, 32768, 0, 32768};
    fx.k.accumBlockFirst(&fx.acc, &fx.nf.im, a, 64, 64, ma, 0);
    fx.k.accumBlockAdd(&fx.acc, &fx.nf.im, b, 64, 64, mb, 0);
    // A 64 x 64 block needs 4096 luma words plus its chroma: as many again in 4:2:2, packed or
    // not, and half as many in 4:2:0, giving 6144.
    const size_t words = (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) ? 2 * 4096
                         : (f == IMAGE_FORMAT_YUV422_SEMIPLANAR || f == IMAGE_FORMAT_YVU422_SEMIPLANAR)
                             ? 2 * 4096
                             : 6144;
    // The left and right masks add up to 32768 at every unit, so flat input 90 must give 32768 x
    // 90 in each word, with no rounding loss between the two passes.
    for (size_t q = 0; q < words; ++q) ASSERT_EQ(fx.acc.workBuffer[0][q], 32768u * 90) << q;
    EXPECT_EQ(fx.acc.workBuffer[0][words], 0xDEADBEEFu);  // past the block's words
    for (size_t q = 0; q < 6 * 4096; ++q) ASSERT_EQ(wb1[q], 0xDEADBEEFu);
  }
  // Two different samples a and b: unit column i ends as 1024 ((32 - i) a + i b).
  BlockFixture fx(IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 64, 128, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 128; ++x) fx.nf.plane[0][y * 128 + x] = x < 64 ? 30 : 200;
  const int32_t a[2] = {0, 0}, b[2] = {64, 0}, ma[4] = {32768, 0, 32768, 0}, mb[4] = {0, 32768, 0, 32768};
  fx.k.accumBlockFirst(&fx.acc, &fx.nf.im, a, 64, 64, ma, 1);
  fx.k.accumBlockAdd(&fx.acc, &fx.nf.im, b, 64, 64, mb, 1);
  for (uint32_t i = 0; i < 32; ++i)
    EXPECT_EQ(fx.acc.workBuffer[1][2 * i], 1024 * ((32 - i) * 30 + i * 200)) << i;
}

TEST(AccumVector, EnlargementRoundsTiesToEven) {
  // Quadrant (1, 1) of input sample (0, 0) takes 9 P + 3 (Nh + Nv) + Nd.
  struct Case {
    uint8_t p, nh, nv, nd;
    uint32_t expect;
  };
  // The lone diagonal neighbours give 0.5, 1.5, 2.5 and 3.5, which go to 0, 2, 2 and 4. The last
  // row weighs all terms: 9 x 16 + 3 x (3 + 3) + 2 = 164, or 10.25, which gives 10. Rounding comes
  // before the mask is applied, so the work word is an exact multiple of 32768.
  const Case cases[] = {
      {0, 0, 0, 8, 0}, {0, 0, 0, 24, 2}, {0, 0, 0, 40, 2}, {0, 0, 0, 56, 4}, {16, 3, 3, 2, 10}};
  for (const Case& c : cases) {
    BlockFixture fx(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 16, 8, 8);
    fx.nf.plane[0][0] = c.p;
    fx.nf.plane[0][1] = c.nh;
    fx.nf.plane[0][8] = c.nv;
    fx.nf.plane[0][9] = c.nd;
    const int32_t v[2] = {0, 0}, m[4] = {32768, 32768, 32768, 32768};
    fx.k.accumBlockFirstHalf(&fx.acc, &fx.nf.im, v, 16, 16, m, 0);
    EXPECT_EQ(fx.acc.workBuffer[0][1 * 16 + 1], 32768 * c.expect) << int(c.nd);
  }
}

// The enlargement of a half-resolution input as the rule states it: quadrant (dx, dy) of grid sample
// (c, r), neighbours outside the grid replaced by the sample's own column or row.
template <class Get>
uint32_t enlarged(Get get, int32_t c, int32_t r, int32_t nc, int32_t nr, int dx, int dy) {
  // dx and dy choose the nearer neighbour: 0 looks left or up, 1 right or down. A neighbour
  // outside the grid falls back on the sample's own column or row, so at the top left corner with
  // dx = dy = 0 all sixteen parts are the sample itself and the result equals it.
  int32_t cn = c + (dx ? 1 : -1), rn = r + (dy ? 1 : -1);
  if (cn < 0 || cn >= nc) cn = c;
  if (rn < 0 || rn >= nr) rn = r;
  const uint32_t v = 9 * get(c, r) + 3 * (get(cn, r) + get(c, rn)) + get(cn, rn);
  const uint32_t q = v / 16, rem = v % 16;
  return (rem > 8 || (rem == 8 && (q & 1))) ? q + 1 : q;
}

TEST(AccumVector, HalfResolutionPackedUsesLumaAndChromaNeighboursOfTheOrder) {
  for (int32_t f : {int32_t(IMAGE_FORMAT_YUV422_YUYV), int32_t(IMAGE_FORMAT_YUV422_YYUV),
                    int32_t(IMAGE_FORMAT_YUV422_VYUY), int32_t(IMAGE_FORMAT_YUV422_VUYY)}) {
    SCOPED_TRACE(f);
    BlockFixture fx(f, 32, 16, 8, 6);
    fx.nf.fill_random(uint32_t(f));
    int pos[4];
    packed_positions(f, pos);
    // The position is given in full-resolution pixels and halved for the input. Six luma columns
    // from 2 reach column 7 of 8, and the chroma groups reach 3 of 4, so the right edge rule is
    // exercised as well.
    const int32_t v[2] = {4, 2}, m[4] = {32768, 32768, 32768, 32768};  // xh = 2, yh = 1
    fx.k.accumBlockFirstHalf(&fx.acc, &fx.nf.im, v, 12, 8, m, 0);
    const auto& in = fx.nf.plane[0];
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t u = 0; u < 6; ++u) {
        const int32_t r = 1 + y / 2, dy = y & 1;
        auto luma = [&](int32_t n, int32_t rr) { return uint32_t(in[rr * 16 + (n >> 1) * 4 + pos[n & 1]]); };
        for (int b = 0; b < 4; ++b) {
          uint32_t e;
          if (b == pos[0] || b == pos[1]) {
            // Each half-resolution luma sample fills both luma bytes of one output group: the
            // first is its left quadrant, the second its right.
            e = enlarged(luma, 2 + u, r, 8, 6, b == pos[1], dy);
          } else {
            auto chroma = [&](int32_t g, int32_t rr) { return uint32_t(in[rr * 16 + 4 * g + b]); };
            // Chroma is enlarged on its own grid, one sample per input group. Input group 1 + u /
            // 2 serves two output groups, and u & 1 tells which side is wanted. Output group 5
            // takes group 3, whose right neighbour lies outside the four groups.
            e = enlarged(chroma, 1 + u / 2, r, 4, 6, u & 1, dy);
          }
          ASSERT_EQ(fx.acc.workBuffer[0][y * 24 + 4 * u + b], 32768 * e) << u << "," << y << " byte " << b;
        }
      }
  }
}

TEST(AccumVector, HalfResolutionPlanesAtTheInputEdges) {
  // Semi-planar 4:2:0 and planar inputs: luma and chroma enlarged with the edge rule, the 4:2:0 masks
  // shared by unit row pairs.
  for (int32_t f : {int32_t(IMAGE_FORMAT_YUV420_SEMIPLANAR), int32_t(IMAGE_FORMAT_YUV420_PLANAR),
                    int32_t(IMAGE_FORMAT_YUV422_SEMIPLANAR)}) {
    SCOPED_TRACE(f);
    BlockFixture fx(f, 64, 64, 16, 16);
    fx.nf.fill_random(uint32_t(f) + 1);
    const int32_t v[2] = {0, 0}, m[4] = {32768, 0, 0, 0};
    fx.k.accumBlockFirstHalf(&fx.acc, &fx.nf.im, v, 32, 32, m, 0);
    const bool is420 = f != IMAGE_FORMAT_YUV422_SEMIPLANAR;
    const uint32_t* wb = fx.acc.workBuffer[0];
    auto mask = [&](uint32_t i, uint32_t j) {
      // For 4:2:0, unit rows 2n and 2n + 1 both take the mask of row 2n. The divisor stays 32
      // although the block is only 16 units wide, because the interpolation follows the block
      // shift and not the size passed in.
      const uint32_t jj = is420 ? (j & ~1u) : j;
      return ((32 - jj) * (32 - i) * 32768 + 512) >> 10;
    };
    auto y = [&](int32_t c, int32_t r) { return uint32_t(fx.nf.plane[0][r * 16 + c]); };
    for (int32_t Y = 0; Y < 32; ++Y)
      for (int32_t X = 0; X < 32; ++X) {
        ASSERT_EQ(wb[Y * 32 + X], mask(X / 2, Y / 2) * enlarged(y, X / 2, Y / 2, 16, 16, X & 1, Y & 1))
            << X << "," << Y;
      }
    if (f == IMAGE_FORMAT_YUV420_PLANAR) {
      auto u = [&](int32_t c, int32_t r) { return uint32_t(fx.nf.plane[1][r * 8 + c]); };
      for (uint32_t j = 0; j < 16; ++j)
        for (uint32_t i = 0; i < 16; ++i)
          ASSERT_EQ(wb[1024 + j * 16 + i], mask(i, j) * enlarged(u, i / 2, j / 2, 8, 8, i & 1, j & 1))
              << i << "," << j;
    } else if (is420) {
      for (int b = 0; b < 2; ++b) {
        auto c = [&](int32_t g, int32_t r) { return uint32_t(fx.nf.plane[1][r * 16 + 2 * g + b]); };
        for (uint32_t j = 0; j < 16; ++j)
          for (uint32_t i = 0; i < 16; ++i)
            ASSERT_EQ(wb[1024 + j * 32 + 2 * i + b],
                      mask(i, j) * enlarged(c, i / 2, j / 2, 8, 8, i & 1, j & 1));
      }
    }
  }
}

// ---- Block finish (scalar rule).

TEST(AccumFinish, WorkValueAndBlendRoundTiesToEven) {
  struct Case {
    int32_t gain;
    uint32_t work, a, p;
    uint8_t expect;
  };
  // The work value is divided by 32768, rounded to even, amplified, and only then blended. So
  // 100.5 gives 100 and 101.5 gives 102. At double gain 200 is held at 255, and half of 255 over
  // 100 is 177.5, which goes to 178; without the limit the blend would give 250. Weight 0 keeps
  // the old pixel whatever the work buffer holds.
  const Case cases[] = {
      {32768, 100 * 32768 + 16384, 32768, 0, 100},
      {32768, 101 * 32768 + 16384, 32768, 0, 102},
      {32768, 11 * 32768, 16384, 10, 10},
      {65536, 200 * 32768, 16384, 100, 178},
      {32768, 77 * 32768, 0, 33, 33},
  };
  for (const Case& c : cases) {
    BlockFixture fx(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 16, 16, 16);
    ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, c.gain), VNR_OK);
    std::fill(fx.acc_img.plane[0].begin(), fx.acc_img.plane[0].end(), uint8_t(c.p));
    std::fill(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 4 * 4, c.work);
    const int32_t o[2] = {0, 0}, wt[4] = {int32_t(c.a), int32_t(c.a), int32_t(c.a), int32_t(c.a)};
    fx.k.accumBlockFinish(&fx.acc, o, 2, 2, wt, 0);
    EXPECT_EQ(fx.acc_img.plane[0][0], c.expect) << c.work;
  }
}

TEST(AccumFinish, FullWeightsGiveTheAmplifiedWorkValueInEverySet) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    BlockFixture fx(f, 48, 40, 48, 40);
    fx.acc_img.fill_random(3);
    fx.nf.fill_random(4);
    ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 50000), VNR_OK);
    const uint8_t* lt = static_cast<const uint8_t*>(fx.acc.ampTableLuma);
    const uint8_t* ct = fx.acc.ampTableChroma;
    Frame expect(fx.acc_img);
    const int32_t v[2] = {12, 4}, m[4] = {32768, 32768, 32768, 32768}, o[2] = {8, 8};
    // The pass below uses buffer 1, so this copy of buffer 0 must still match afterwards.
    std::vector<uint32_t> other(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 6 * 4096);
    // The sums hold samples without gain; the finish step applies the tables once. Both calls have
    // to name the same buffer, and full weights allow m to serve as mask and as blend weight.
    fx.k.accumBlockFirst(&fx.acc, &fx.nf.im, v, 32, 16, m, 1);
    fx.k.accumBlockFinish(&fx.acc, o, 32, 16, m, 1);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const auto to = pixel_samples(f, 48, 8 + x, 8 + y), from = pixel_samples(f, 48, 12 + x, 4 + y);
        for (size_t s = 0; s < to.size(); ++s) {
          const uint32_t n = get_sample(fx.nf, from[s]);
          put_sample(expect, to[s], to[s].chroma ? ct[n] : lt[n]);
        }
      }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(fx.acc_img.plane[p], expect.plane[p]) << p;
    EXPECT_TRUE(std::equal(other.begin(), other.end(), fx.acc.workBuffer[0]));  // buffer 1 - k
  }
}

// ---- Block noise filter.

struct NoiseFixture : AccumFixture {
  Frame img;
  std::vector<uint8_t> table;
  NoiseFixture(int32_t f, int32_t w, int32_t h, int32_t strength = 32, int32_t rows = 4) : img(f, w, h) {
    EXPECT_EQ(install(img), VNR_OK);
    table = weight_table(strength, rows);
    // The table comes from the fixture's env, through which a later test releases it. It holds 512
    // bytes for each noise level, and diffWeightRows has to agree with the allocation because it
    // bounds the row a level can select.
    acc.diffWeightTable = static_cast<uint8_t*>(env_alloc(&env, int32_t(table.size())));
    std::memcpy(acc.diffWeightTable, table.data(), table.size());
    acc.diffWeightRows = uint32_t(rows);
  }
  void run(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t level) {
    const int32_t rect[4] = {l, t, r, b};
    acc.kernelTable.reduceNoiseBlock[0](&acc, rect, level);
  }
};

TEST(AccumNoise, WeightRowOfT8) {
  const std::vector<uint8_t> t = weight_table(32, 4);
  // Entry 256 of a row stands for difference 0. The values follow 255 (1 - (d / 8)^2): d = 4 gives
  // 191.25 and 191, d = 6 gives 111.56 and 112, and at d = 8 the weight reaches 0.
  const uint8_t expect[9] = {255, 251, 239, 219, 191, 155, 112, 60, 0};
  for (int d = 0; d <= 8; ++d) EXPECT_EQ(t[3 * 512 + 256 + d], expect[d]);
}

TEST(AccumNoise, NeighboursWithinTheThresholdPullTheSample) {
  for (int32_t f : kYuvFormats) {
    SCOPED_TRACE(f);
    NoiseFixture fx(f, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) put_sample(fx.img, pixel_samples(f, 16, x, y)[0], 100);
    put_sample(fx.img, pixel_samples(f, 16, 5, 6)[0], 104);    // left neighbour of (6, 6)
    put_sample(fx.img, pixel_samples(f, 16, 11, 10)[0], 200);  // an outlier right of (10, 10)
    // Only (6, 6) and (10, 10) are filtered: rectangles of one unit each.
    const Frame before(fx.img);
    fx.run(6, 6, 8, 7, 3);
    // (6, 6): n = 256 + 191 + 3 x 255 = 1212, S = 121,964: 100 -> 101.
    EXPECT_EQ(get_sample(fx.img, pixel_samples(f, 16, 6, 6)[0]), 101u);
    // The outlier differs by 100, far past the 8 at which row 3 ends, so its weight is 0. The
    // remaining n = 256 + 3 x 255 = 1021 parts are all 100 and the sample does not move.
    fx.run(10, 10, 12, 11, 3);
    EXPECT_EQ(get_sample(fx.img, pixel_samples(f, 16, 10, 10)[0]), 100u);
    EXPECT_EQ(get_sample(fx.img, pixel_samples(f, 16, 11, 10)[0]), 200u);  // its neighbours ignore it too
    // Chroma is never touched.
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const auto s = pixel_samples(f, 16, x, y);
        for (size_t k = 1; k < s.size(); ++k) ASSERT_EQ(get_sample(fx.img, s[k]), get_sample(before, s[k]));
      }
  }
}

TEST(AccumNoise, ProcessedAreaOfTheWholeImage) {
  for (int32_t h : {12, 13}) {
    NoiseFixture fx(IMAGE_FORMAT_YUV420_SEMIPLANAR, 12, h);
    // A checker of 100 / 102 changes wherever it is filtered.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 12; ++x) fx.img.plane[0][y * 12 + x] = uint8_t(((x + y) & 1) ? 102 : 100);
    const Frame before(fx.img);
    fx.run(0, 0, 12, h, 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 12; ++x) {
        // Two columns are left out on each side. Two rows are left out at the top, and at the
        // bottom two for an even height but one for an odd one: height 12 filters rows 2 to 9,
        // height 13 rows 2 to 11.
        const bool inside = x >= 2 && x <= 12 - 3 && y >= 2 && y <= (h % 2 ? h - 2 : h - 3);
        EXPECT_EQ(fx.img.plane[0][y * 12 + x] != before.plane[0][y * 12 + x], inside) << x << "," << y;
      }
  }
}

TEST(AccumNoise, UniformBlocksMissingTablesAndLevelsPastTheRows) {
  NoiseFixture fx(IMAGE_FORMAT_YUV422_YUYV, 16, 16, 32, 2);
  fx.img.fill_random(9, 0);
  for (size_t i = 0; i < fx.img.plane[0].size(); ++i) fx.img.plane[0][i] = 150;
  const Frame before(fx.img);
  fx.run(0, 0, 16, 16, 0);
  EXPECT_EQ(fx.img.plane[0], before.plane[0]);
  // A level past the rows (also the all-ones level of a block with no counted corner) uses the last row.
  put_sample(fx.img, pixel_samples(IMAGE_FORMAT_YUV422_YUYV, 16, 5, 6)[0], 160);
  // With two rows the level is held to row 1. The neighbour at +10 weighs 155, so the sample
  // becomes 150 + 1550 / 1176, about 151.3.
  fx.run(6, 6, 8, 7, 0xFFFFFFFFu);
  // Last row: strength 16, so difference 10 still has weight: (6, 6) moves up from 150.
  EXPECT_GT(get_sample(fx.img, pixel_samples(IMAGE_FORMAT_YUV422_YUYV, 16, 6, 6)[0]), 150u);
  // Without a table the block is left as it is.
  env_release(&fx.env, fx.acc.diffWeightTable);
  fx.acc.diffWeightTable = nullptr;
  const Frame mid(fx.img);
  // The image still holds 160 beside 151, which a filter pass with weights would change, so an
  // unchanged plane shows that the null table ends the call early.
  fx.run(0, 0, 16, 16, 0);
  EXPECT_EQ(fx.img.plane[0], mid.plane[0]);
}

TEST(AccumNoise, HalfUpRoundingOnlyWhereTheBuildsProfileSaysSo) {
  // Weights 128 at differences +-1, 0 elsewhere: left and upper neighbours 101 give S = 201 x 256 and
  // n = 512, an exact half: 100.5.
  for (int32_t f : {int32_t(IMAGE_FORMAT_YUV420_SEMIPLANAR), int32_t(IMAGE_FORMAT_YUV420_PLANAR),
                    int32_t(IMAGE_FORMAT_YUV422_SEMIPLANAR), int32_t(IMAGE_FORMAT_YUV422_VYUY)}) {
    NoiseFixture fx(f, 8, 8, 32, 1);
    std::memset(fx.acc.diffWeightTable, 0, 512);
    // Entries 255 and 257 are differences -1 and +1. Entry 256 stays 0, so the equal right and
    // lower neighbours add nothing, while the sample itself keeps its fixed weight of 256, which
    // does not come from the table.
    fx.acc.diffWeightTable[255] = fx.acc.diffWeightTable[257] = 128;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) put_sample(fx.img, pixel_samples(f, 8, x, y)[0], 100);
    put_sample(fx.img, pixel_samples(f, 8, 1, 2)[0], 101);
    put_sample(fx.img, pixel_samples(f, 8, 2, 1)[0], 101);
    fx.run(2, 2, 4, 4, 0);
    const bool is420 = f != IMAGE_FORMAT_YUV422_SEMIPLANAR && f != IMAGE_FORMAT_YUV422_VYUY;
    // Rounding to even turns 100.5 into 100. Only the 4:2:0 sets follow the profile flag and may
    // give 101; the 4:2:2 sets round to even in either case.
    const uint32_t expect = (is420 && kImageStabProfile.accum_noise_half_up_420) ? 101 : 100;
    EXPECT_EQ(get_sample(fx.img, pixel_samples(f, 8, 2, 2)[0]), expect) << f;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::accum_test
