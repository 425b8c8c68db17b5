// Aligned luma shrink (reference build): every layout, factor, window, matrix and table against the
// rules recomputed in the test; the checks in their order with the destination untouched; strips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/hdrutil/shrink_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using shrink_test::expect_shrink;
using shrink_test::View;

// Tests the aligned luma shrink from two sides: sweeps pass seeded random images to expect_shrink,
// and small images with chosen pixels pin exact bytes, statuses and refusals. A call without an
// executor serves as the inline result that the strip runs must match. The sweep over factors,
// windows, matrices and tables walks kServed, so a layout left out of this list gets none of that
// coverage. The refusal tests fill the destination with a marker byte first and compare it
// afterwards.
const int32_t kServed[] = {1,  15, 16, 19, 20, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                           32, 33, 34, 35, 36, 37, 38, 39, 52, 53, 54, 55, 56, 61};

// No byte equals its own inverse here, and inverting twice restores it, so a lookup that is
// skipped or applied twice changes every output byte.
std::vector<uint8_t> inverted_table() {
  std::vector<uint8_t> t(256);
  for (int v = 0; v < 256; ++v) t[v] = uint8_t(255 - v);
  return t;
}

// A destination pixel is the rounded mean of the four corner pixels of its f x f block, not of the
// whole block. Destination sizes round up, so the last block may stick out of the window; its far
// corners then move back to the window's last column and row. With 8 columns and f = 3 there are 3
// blocks, and the last spans columns 6 to 8, so 8 becomes 7.
TEST(AlignedShrink, CornerRuleClampsTheLastColumnAndRow) {
  struct Case {
    int32_t w, h, f;
    bool use_rect;
    Rect rect;
  } cases[] = {
      {8, 8, 3, false, {}},
      {10, 10, 3, false, {}},
      {33, 29, 40, false, {}},
      {16, 12, 4, true, {3, 1, 13, 11}},
      {37, 23, 1, true, {1, 2, 36, 23}},
      {37, 23, 2, false, {}},
      {37, 23, 5, true, {4, 3, 37, 20}},
      {41, 30, 6, false, {}},
      {41, 30, 7, false, {}},
      {41, 30, 8, false, {}},
      {41, 30, 9, false, {}},
      {64, 40, 12, true, {2, 2, 62, 38}},
      {16, 16, 2, true, {2, 2, 10, 10}},
  };
  for (const Case& c : cases) {
    View src(c.w, c.h, IMAGE_FORMAT_UINT8, 3);
    hdrutil_test::fill_random(src.buf.data(), src.buf.size, uint32_t(c.w * 100 + c.f));
    expect_shrink(src, c.use_rect ? &c.rect : nullptr, c.f, nullptr, nullptr, nullptr, 2);
  }
  // Values worked out by hand: 8 x 8 with f = 3, and 33 x 29 with f = 40 (the four image corners).
  View s(8, 8, IMAGE_FORMAT_UINT8);
  // The largest value is 63 * 3 = 189, so nothing wraps and each pixel is unique. The first output
  // is (0 + 6 + 48 + 54 + 2) >> 2 = 27, the last (162 + 165 + 186 + 189 + 2) >> 2 = 176.
  for (int i = 0; i < 64; ++i) s.buf.data()[i] = uint8_t(i * 3);
  View d(3, 3, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &s.im, nullptr, 3, nullptr, nullptr), VNR_OK);
  auto p = [&](int c, int r) { return s.buf.data()[r * 8 + c]; };
  EXPECT_EQ(d.buf.data()[0], (p(0, 0) + p(2, 0) + p(0, 2) + p(2, 2) + 2) >> 2);
  EXPECT_EQ(d.buf.data()[8], (p(6, 6) + p(7, 6) + p(6, 7) + p(7, 7) + 2) >> 2);
  View big(33, 29, IMAGE_FORMAT_UINT8);
  hdrutil_test::fill_random(big.buf.data(), big.buf.size, 5);
  View one(1, 1, IMAGE_FORMAT_UINT8);
  // A factor above both sides leaves a single block, whose far corner (39, 39) is clamped to (32,
  // 28).
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &one.im, &big.im, nullptr, 40, nullptr, nullptr), VNR_OK);
  auto q = [&](int c, int r) { return big.buf.data()[r * 33 + c]; };
  EXPECT_EQ(one.buf.data()[0], (q(0, 0) + q(32, 0) + q(0, 28) + q(32, 28) + 2) >> 2);
}

TEST(AlignedShrink, EveryServedLayoutFactorMatrixAndTable) {
  const std::vector<uint8_t> inv = inverted_table();
  std::vector<uint8_t> ident(256);
  for (int v = 0; v < 256; ++v) ident[v] = uint8_t(v);
  const Mvec6F32 matrices[] = {
      {32768, 0, 0, 0, 32768, 0},                  // identity: 2 x 2 means, edges repeated
      {31000, 3000, 40000, -2500, 33500, -90000},  // small rotation and scale
      {32768, 0, -(1 << 28), 0, 32768, 0},         // far left: column 0
      {32768, 0, 1 << 28, 0, 32768, 1 << 28},      // far right and down: right - 2, bottom - 2
  };
  // Even edges on all sides let mosaics use the same window as the other layouts; an odd left edge
  // or height would be refused.
  const Rect rect{2, 2, 40, 28};
  for (int32_t format : kServed) {
    // Mosaics take whole cells: an even source.
    const bool bayer = shrink_oracle::is_bayer(format);
    // The odd 43 x 31 size makes the last block incomplete for each even factor, so the clamping
    // is exercised there too.
    View src(bayer ? 44 : 43, bayer ? 30 : 31, format, 6);
    hdrutil_test::fill_random(src.buf.data(), src.buf.size, uint32_t(format));
    for (int32_t f : {1, 2, 3, 4, 5, 6, 7, 8, 10, 22}) {
      // Mosaics refuse odd factors as unsupported; the test of the checks covers that answer.
      if (bayer && (f & 1)) continue;
      // The identity table must give the same bytes as no table, which separates faults in the
      // lookup from faults in the means.
      for (const uint8_t* table :
           {(const uint8_t*)nullptr, (const uint8_t*)inv.data(), (const uint8_t*)ident.data()}) {
        expect_shrink(src, nullptr, f, nullptr, table);
        expect_shrink(src, &rect, f, nullptr, table);
        // Mosaics refuse a matrix, so they stay out of this part.
        if (!bayer && f <= 3) {
          for (const Mvec6F32& m : matrices) {
            expect_shrink(src, &rect, f, &m, table);
            expect_shrink(src, nullptr, f, &m, table);
          }
        }
      }
    }
  }
}

TEST(AlignedShrink, LayoutsSharingAWorkerGiveTheSameBytes) {
  // A 0 closes a group of two. It cannot be mistaken for a member, because layout 0 is itself
  // refused.
  const int32_t groups[][3] = {{15, 16, 0},  {19, 20, 0}, {29, 30, 0}, {31, 32, 0}, {33, 34, 0},
                               {25, 24, 56}, {36, 39, 0}, {37, 38, 0}, {52, 55, 0}, {53, 54, 0}};
  for (const auto& g : groups) {
    View src(24, 10, g[0]);
    hdrutil_test::fill_random(src.buf.data(), src.buf.size, 99);
    View first(6, 3, IMAGE_FORMAT_UINT8), other(6, 3, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &first.im, &src.im, nullptr, 4, nullptr, nullptr), VNR_OK);
    for (int k = 1; k < 3 && g[k] != 0; ++k) {
      // Only the format number changes; the pixels stay as they were filled for the group's first
      // layout. Equal output therefore means that both numbers find luma at the same bytes.
      src.im.format = g[k];
      ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &other.im, &src.im, nullptr, 4, nullptr, nullptr), VNR_OK);
      EXPECT_EQ(other.rows(), first.rows()) << g[0] << " / " << g[k];
    }
  }
}

// The wanted values fit weights of 1, 2, 1 over 4 with halves rounded up: (2, 0, 0) gives 0.5 and
// so 1, while (1, 0, 0) gives 0. For 16-bit samples the sum is also divided by 256. A grey of
// 65407 gives (4 * 65407 + 512) >> 10 = 255, the last grey to do so unaided; 65408 and above reach
// 256 and need the limit.
TEST(AlignedShrink, RgbRulesRoundOnceAndLimitSixteenBitSums) {
  struct Pixel {
    int32_t format;
    uint16_t c[3];
    uint8_t want;
  } singles[] = {
      {1, {10, 20, 30}, 20},    {1, {255, 255, 255}, 255},        {1, {1, 0, 0}, 0},
      {1, {2, 0, 0}, 1},        {61, {65535, 65535, 65535}, 255}, {61, {65407, 65407, 65407}, 255},
      {61, {256, 512, 768}, 2},
  };
  for (const Pixel& p : singles) {
    View src(1, 1, p.format);
    for (int i = 0; i < 3; ++i) {
      if (p.format == 1)
        src.buf.data()[i] = uint8_t(p.c[i]);
      else
        std::memcpy(src.buf.data() + 2 * i, &p.c[i], 2);
    }
    View d(1, 1, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &src.im, nullptr, 1, nullptr, nullptr), VNR_OK);
    EXPECT_EQ(d.buf.data()[0], p.want) << p.format << " " << p.c[0];
  }
  // Three pixels (1, 2, 1) and one black one: one rounding of the four weighted sums gives 1.
  View rgb(2, 2, 1);
  // The weighted sums are 6, 6, 6 and 0, so one rounding gives (18 + 8) >> 4 = 1. Rounding each
  // pixel first would give 2, 2, 2, 0 and then (6 + 2) >> 2 = 2.
  const uint8_t px[12] = {1, 2, 1, 1, 2, 1, 1, 2, 1, 0, 0, 0};
  std::memcpy(rgb.buf.data(), px, 12);
  View d(1, 1, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &rgb.im, nullptr, 2, nullptr, nullptr), VNR_OK);
  EXPECT_EQ(d.buf.data()[0], 1);
  // White 16-bit blocks give 255 on every path and index the table at 255 at most.
  View white(4, 4, 61);
  std::memset(white.buf.data(), 0xFF, size_t(white.buf.size));
  const std::vector<uint8_t> inv = inverted_table();
  // The identity matrix sends the same white pixels through the matrix path, which has to apply
  // the limit as well.
  const Mvec6F32 id{32768, 0, 0, 0, 32768, 0};
  for (const Mvec6F32* m : {(const Mvec6F32*)nullptr, &id}) {
    for (int32_t f : {1, 2}) {
      const int32_t n = 4 / f;
      View out(n, n, IMAGE_FORMAT_UINT8);
      ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &out.im, &white.im, nullptr, f, m, nullptr), VNR_OK);
      EXPECT_EQ(out.rows(), std::vector<uint8_t>(size_t(n * n), 255));
      // Index 255 of the inverted table holds 0; an index of 256 would read past its 256 entries.
      ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &out.im, &white.im, nullptr, f, m, inv.data()), VNR_OK);
      EXPECT_EQ(out.rows(), std::vector<uint8_t>(size_t(n * n), 0));
    }
  }
}

TEST(AlignedShrink, WideLayoutsOfThisBuild) {
  // Packed 4:4:4: the luma byte's place by the order.
  View yuv(6, 4, 33);
  for (int i = 0; i < 24; ++i) {
    yuv.buf.data()[3 * i] = 10, yuv.buf.data()[3 * i + 1] = 20, yuv.buf.data()[3 * i + 2] = 200;
  }
  // All pixels are alike, so wherever the matrix samples, the answer is the luma byte itself; 10,
  // 20 or 200 tells which of the three bytes was read.
  const Mvec6F32 m{30000, 2000, 5000, -1000, 31000, 7000};
  for (auto [format, want] : {std::pair{33, 200}, {29, 10}, {31, 20}}) {
    yuv.im.format = format;
    for (int32_t f : {1, 2, 3}) {
      for (const Mvec6F32* mm : {(const Mvec6F32*)nullptr, &m}) {
        View d((6 + f - 1) / f, (4 + f - 1) / f, IMAGE_FORMAT_UINT8);
        ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &yuv.im, nullptr, f, mm, nullptr), VNR_OK);
        EXPECT_EQ(d.rows(), std::vector<uint8_t>(d.rows().size(), uint8_t(want))) << format << " f " << f;
      }
    }
  }
  // BAYER16: greens at the top of the range give 255, not 0; odd row pitches step by whole samples.
  View b16(8, 8, 52, 3);
  // Two full greens average to 65535, which rounds to 256 in eight bits; storing that in a byte
  // without a limit would leave 0.
  std::memset(b16.buf.data(), 0xFF, size_t(b16.buf.size));
  for (int32_t f : {2, 4}) {
    View d(8 / f, 8 / f, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &b16.im, nullptr, f, nullptr, nullptr), VNR_OK);
    EXPECT_EQ(d.rows(), std::vector<uint8_t>(size_t(64 / f / f), 255));
  }
  hdrutil_test::fill_random(b16.buf.data(), b16.buf.size, 3);
  for (int32_t f : {2, 4, 6}) expect_shrink(b16, nullptr, f, nullptr, nullptr);
}

TEST(AlignedShrink, ChecksComeInOrderAndLeaveTheDestinationUntouched) {
  View src(16, 12, IMAGE_FORMAT_UINT8);
  hdrutil_test::fill_random(src.buf.data(), src.buf.size, 1);
  View bayer(16, 12, 36);
  View dst(4, 3, IMAGE_FORMAT_UINT8);
  const Mvec6F32 id{32768, 0, 0, 0, 32768, 0};
  // The marker byte is what each refused call must leave behind in all 12 bytes.
  std::memset(dst.buf.data(), 0xEE, size_t(dst.buf.size));
  const std::vector<uint8_t> untouched(12, 0xEE);
  auto run = [&](Image* d, const Image* s, const Rect* r, int32_t f, const Mvec6F32* m) {
    return HDRUtil_alignedShrinkY(nullptr, d, s, r, f, m, nullptr);
  };
  // These records are copies that still point at dst's plane, except noplane, so a write through
  // one of them shows up in dst's bytes.
  Image wide = dst.im, tall = dst.im, narrow = dst.im, fmt = dst.im, noplane = dst.im;
  wide.width = 5, narrow.width = 3, tall.height = 4, fmt.format = IMAGE_FORMAT_YUV420_PLANAR,
  noplane.dat0 = nullptr;
  Image unserved = src.im, bgr = src.im, rgb565 = src.im, b10 = src.im, srcnoplane = src.im;
  unserved.format = IMAGE_FORMAT_YUV422_YYUV, bgr.format = IMAGE_FORMAT_BGR888, rgb565.format = 0;
  b10.format = IMAGE_FORMAT_BAYER10_UNPACKED_RGGB, srcnoplane.dat0 = nullptr;
  const Rect outside{0, 0, 17, 12}, negative{4, 0, 0, 12}, left{-1, 0, 15, 12}, slim{0, 0, 1, 12};
  // Both windows shrink to 2 x 3 at f = 4 (8 x 12 and 6 x 11, rounded up), the size of d2, so only
  // the odd edge or height is wrong.
  const Rect oddleft{1, 0, 9, 12}, oddwidth{0, 0, 6, 11};
  // The larger records claim more pixels than dst's 12 bytes hold. They may only be used in calls
  // that are refused before the first write.
  Image d2 = dst.im, d1x12 = dst.im, d4x3 = dst.im, d6x4 = dst.im, d16x12 = dst.im;
  d2.width = 2, d1x12.width = 1, d1x12.height = 12;
  d6x4.width = 6, d6x4.height = 4, d16x12.width = 16, d16x12.height = 12;
  // The calls run while this table is initialised, before the loop compares anything. The two YYUV
  // rows fix an order: a wrong destination size is reported ahead of an unserved layout. The
  // one-column row fails because a matrix samples 2 x 2 neighbours and needs at least two columns.
  struct Case {
    const char* what;
    ErrorCode got, want;
  } cases[] = {
      {"no destination", run(nullptr, &src.im, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"no source", run(&dst.im, nullptr, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"factor 0", run(&dst.im, &src.im, nullptr, 0, nullptr), VNR_ERROR_PARAM},
      {"too wide", run(&wide, &src.im, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"too narrow", run(&narrow, &src.im, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"too high", run(&tall, &src.im, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"format 25", run(&fmt, &src.im, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"no plane 0", run(&noplane, &src.im, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"YYUV", run(&dst.im, &unserved, nullptr, 4, nullptr), VNR_ERROR_UNSUPPORTED},
      {"YYUV, wrong size", run(&wide, &unserved, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"BGR888", run(&dst.im, &bgr, nullptr, 4, nullptr), VNR_ERROR_UNSUPPORTED},
      {"RGB565", run(&dst.im, &rgb565, nullptr, 4, nullptr), VNR_ERROR_UNSUPPORTED},
      {"BAYER10", run(&dst.im, &b10, nullptr, 4, nullptr), VNR_ERROR_UNSUPPORTED},
      {"source without plane 0", run(&dst.im, &srcnoplane, nullptr, 4, nullptr), VNR_ERROR_PARAM},
      {"window past the right", run(&dst.im, &src.im, &outside, 4, nullptr), VNR_ERROR_PARAM},
      {"negative extent", run(&d4x3, &src.im, &negative, 1, nullptr), VNR_ERROR_PARAM},
      {"window left of 0", run(&dst.im, &src.im, &left, 4, nullptr), VNR_ERROR_PARAM},
      {"matrix, 1 column", run(&d1x12, &src.im, &slim, 1, &id), VNR_ERROR_PARAM},
      {"Bayer, odd left", run(&d2, &bayer.im, &oddleft, 4, nullptr), VNR_ERROR_PARAM},
      {"Bayer, odd height", run(&d2, &bayer.im, &oddwidth, 4, nullptr), VNR_ERROR_PARAM},
      {"Bayer, f = 3", run(&d6x4, &bayer.im, nullptr, 3, nullptr), VNR_ERROR_UNSUPPORTED},
      {"Bayer, f = 1", run(&d16x12, &bayer.im, nullptr, 1, nullptr), VNR_ERROR_UNSUPPORTED},
      {"Bayer, matrix", run(&dst.im, &bayer.im, nullptr, 4, &id), VNR_ERROR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(dst.rows(), untouched) << c.what;
  }
  // The negative extent's destination had the matching (empty) width: the window check refused it.
  d4x3.width = 0;
  EXPECT_EQ(run(&d4x3, &src.im, &negative, 1, nullptr), VNR_ERROR_PARAM);
  // An empty window with an equally empty destination is accepted, on every path.
  const Rect empty{3, 2, 3, 9};
  Image d0 = dst.im;
  d0.width = 0, d0.height = 7;
  EXPECT_EQ(run(&d0, &src.im, &empty, 1, nullptr), VNR_OK);
  // The matrix path's minimum of two columns must not reject a window that has none.
  EXPECT_EQ(run(&d0, &src.im, &empty, 1, &id), VNR_OK);
  EXPECT_EQ(dst.rows(), untouched);
  // Rows shorter than the layout needs are refused.
  Image shortrows = src.im;
  // One byte less than the 16 that a row of 16 luma pixels takes.
  shortrows.pitch0 = 15;
  EXPECT_EQ(run(&dst.im, &shortrows, nullptr, 4, nullptr), VNR_ERROR_PARAM);
  // A worker called directly checks the same.
  EXPECT_EQ(HDRUtil_alignedShrinkY_PlanarY(&dst.im, &src.im, &outside, 4, nullptr, nullptr, 0, 1),
            VNR_ERROR_PARAM);
  // With f = 3 the destination would have to be 6 x 4, yet dst is 4 x 3; the worker must still
  // answer with the unsupported factor, not with a size error.
  EXPECT_EQ(HDRUtil_alignedShrinkY_Bayer8Rggb(&dst.im, &bayer.im, nullptr, 3, nullptr, nullptr, 0, 1),
            VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(dst.rows(), untouched);
}

TEST(AlignedShrink, StripsOnAnExecutorGiveTheInlineBytes) {
  hdrutil_test::Env env;
  // The executor is declared after the environment so that it is destroyed first, while its heap
  // still exists. The mark is taken once it is built, so its own blocks do not count as a leak.
  hdrutil_test::Executor ex(env.get(), 3);
  env.mark();
  const std::vector<uint8_t> inv = inverted_table();
  // These are destination rows; the source has twice as many for f = 2. 173 is prime, so it never
  // divides evenly into several strips.
  for (int32_t rows : {99, 100, 173}) {
    for (int32_t format : {56, 20, 1, 61, 37, 53}) {
      View src(50, rows * 2, format, 2);
      hdrutil_test::fill_random(src.buf.data(), src.buf.size, uint32_t(rows + format));
      View a(25, rows, IMAGE_FORMAT_UINT8), b(25, rows, IMAGE_FORMAT_UINT8);
      ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &a.im, &src.im, nullptr, 2, nullptr, inv.data()), VNR_OK);
      ASSERT_EQ(HDRUtil_alignedShrinkY(ex.get(), &b.im, &src.im, nullptr, 2, nullptr, inv.data()), VNR_OK);
      EXPECT_EQ(a.rows(), b.rows()) << rows << " rows, format " << format;
      // The lossy form must equal the aligned one without window, matrix or table. b still holds
      // inverted bytes from the call before, so stale contents cannot pass the comparison.
      EXPECT_EQ(HDRUtil_shrinkY_lossy(ex.get(), &b.im, &src.im, 2), VNR_OK);
      ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &a.im, &src.im, nullptr, 2, nullptr, nullptr), VNR_OK);
      EXPECT_EQ(a.rows(), b.rows());
    }
  }
  // Every strip of a refused Bayer factor reports the refusal through the join.
  View bayer(20, 200, 36);
  View d(10, 100, IMAGE_FORMAT_UINT8);
  std::memset(d.buf.data(), 0xEE, size_t(d.buf.size));
  const Mvec6F32 id{32768, 0, 0, 0, 32768, 0};
  EXPECT_EQ(HDRUtil_alignedShrinkY(ex.get(), &d.im, &bayer.im, nullptr, 2, &id, nullptr),
            VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(d.rows(), std::vector<uint8_t>(1000, 0xEE));
  // A shut-down executor refuses the first fork: its status is returned.
  ParallelExecutor_shutdown(ex.get());
  View src(20, 200, 56);
  EXPECT_EQ(HDRUtil_alignedShrinkY(ex.get(), &d.im, &src.im, nullptr, 2, nullptr, nullptr), VNR_CANCELLED);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
