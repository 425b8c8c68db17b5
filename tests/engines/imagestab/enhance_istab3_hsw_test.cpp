// Contrast and tone enhancement: the tables, the tone and colour mapping per layout against a per-pixel
// recomputation, percentile clipping, the shrink factor, in-place use, refusals, and the detail-filter
// kernels of the 4:2:2 semi-planar and planar layouts.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/core/imagestab3_enhance.h"
#include "image/image_yuv422_interleaved.h"
#include "warp_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp_test::Frame;

// Working set for one ImageProc: env allocates from the 4 MiB heap and proc is built on env, so
// construction runs heap, env, proc and teardown runs in reverse. The checks are EXPECT because
// gtest's ASSERT macros return from the function and can't be used in a constructor.
struct ProcFixture {
  std::vector<uint8_t> heap = std::vector<uint8_t>(size_t(4) << 20);
  Environment env{};
  ImageProc proc{};
  ProcFixture() {
    EXPECT_EQ(construct_Environment(&env, heap.data(), int32_t(heap.size())), VNR_OK);
    construct_ImageProc(&proc, &env);
  }
  ~ProcFixture() {
    destruct_ImageProc(&proc);
    destruct_Environment(&env);
  }
};

// Percent to Q15, rounded to nearest: v * 32768 / 100 written as (v * 65536 + 100) / 200. 100
// gives 32768, 150 gives 49152 and 130 gives 42598.
int32_t q15(int32_t v) {
  return int32_t((int64_t(v) * 65536 + 100) / 200);
}
// The one saturation value serves both chroma channels, in percent and in Q15. The default gamma 0
// leaves the gain in charge; a gamma that isn't zero takes over the luma curve, so the gain then
// has no effect.
ImageProcEnhanceParams params(int32_t gain, int32_t sat, int32_t gamma = 0, uint8_t lo = 0,
                              uint8_t hi = 100) {
  return ImageProcEnhanceParams{gain, sat, sat, gamma, q15(gain), q15(sat), q15(sat), lo, hi};
}

TEST(Enhance, LinearTablesAndShrinkFactors) {
  ProcFixture f;
  // Pivot 0 at 200 %: entries double until they saturate, so 127 gives 254 and everything from 128
  // up gives 255. The table comes from the environment's heap and the caller releases it.
  uint8_t* t = ImageProc_enhanceImage_createLinearTable(&f.env, 0, q15(200));
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], std::min(255, 2 * i));
  env_release(&f.env, t);
  t = ImageProc_enhanceImage_createLinearTable(&f.env, 128, q15(150));
  // The scaled distance from the pivot is rounded with halves going up, then clamped. At 150 %,
  // entry 129 is 1.5 above and becomes 130, entry 127 is 1.5 below and becomes 127, and entry 0
  // would be -64 and becomes 0.
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(t[i], std::clamp(128 + int(std::floor(((i - 128) * 49152 + 16384) / 32768.0)), 0, 255));
  env_release(&f.env, t);
  // The expected factors match the longer side divided by 1440 and rounded up: 1440 stays at 1,
  // 1441 needs 2, 2880 still fits 2 and 4320 needs 3. The third case shows that the height counts
  // as well as the width.
  EXPECT_EQ(enhance_shrink_factor(1440, 900), 1);
  EXPECT_EQ(enhance_shrink_factor(1441, 900), 2);
  EXPECT_EQ(enhance_shrink_factor(900, 2880), 2);
  EXPECT_EQ(enhance_shrink_factor(4320, 100), 3);
  EXPECT_EQ(enhance_shrink_factor(64, 48), 1);
}

// Luma and chroma positions of pixel x of row y (chroma: the sample of its pair or 2x2 group).
struct Pos {
  int plane;
  // col is a byte offset within the row, not a sample index, so interleaved layouts can be
  // addressed too.
  int64_t col, row;
};
// Formats 15 to 22 pack two pixels into four bytes, and the library gives the byte order within
// the group. Pixel 5 is the second luma of group 2, so its offset is 8 + y1.
Pos luma_pos(int32_t F, int32_t x, int32_t y) {
  if (F >= 15 && F <= 22) {
    int32_t y0, y1, u, v;
    ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, F);
    return {0, (x / 2) * 4 + ((x & 1) ? y1 : y0), y};
  }
  return {0, x, y};
}
// Pixels that share a chroma sample return the same position. For x = 5, the planar column is 2,
// while the semi-planar pair starts at byte 4.
Pos chroma_pos(int32_t F, int32_t x, int32_t y, bool isV) {
  if (F >= 15 && F <= 22) {
    int32_t y0, y1, u, v;
    ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, F);
    return {0, (x / 2) * 4 + (isV ? v : u), y};
  }
  if (F == IMAGE_FORMAT_YUV420_PLANAR) return {isV ? 2 : 1, x / 2, y / 2};
  const bool vFirst = F == IMAGE_FORMAT_YVU420_SEMIPLANAR;
  // U comes first in the pair unless the layout puts V first; comparing the two flags picks the
  // second byte for V in one order and for U in the other.
  return {1, (x & ~1) + ((isV != vFirst) ? 1 : 0), y / 2};
}

TEST(Enhance, ToneAndColourMappingInEveryLayoutInAndOutOfPlace) {
  const int32_t formats[] = {IMAGE_FORMAT_YUV420_SEMIPLANAR,
                             IMAGE_FORMAT_YVU420_SEMIPLANAR,
                             IMAGE_FORMAT_YUV420_PLANAR,
                             15,
                             16,
                             18,
                             20,
                             22};
  for (int32_t F : formats) {
    SCOPED_TRACE(F);
    ProcFixture f;
    Frame src(F, 24, 10), dst(F, 24, 10);
    src.fill_random(uint32_t(F));
    const ImageProcEnhanceParams p = params(200, 130);
    ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &dst.im, &src.im, &p), VNR_OK);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        const Pos l = luma_pos(F, x, y);
        const int Y = src.at(l.plane, l.col, l.row);
        ASSERT_EQ(dst.at(l.plane, l.col, l.row), std::min(255, 2 * Y));
        // One pixel per chroma sample steers its mapping: the left one of a pair in the packed
        // layouts, where each row has its own chroma, and the upper left one of a 2x2 group in
        // 4:2:0.
        const bool anchor = (x & 1) == 0 && ((F >= 15 && F <= 22) || (y & 1) == 0);
        if (!anchor) continue;
        for (bool isV : {false, true}) {
          const Pos c = chroma_pos(F, x, y, isV);
          // Saturation comes first, as a Q15 scale about 128. A sample of 138 at 130 % gives 128 +
          // 13 = 141.
          const int s = std::clamp(
              128 + int(std::floor(((src.at(c.plane, c.col, c.row) - 128) * q15(130) + 16384) / 32768.0)), 0,
              255);
          // The anchor's tone ratio y' / y in Q28.
          const int64_t r = Y == 0 ? 0 : int64_t(std::llround(268435456.0 / Y)) * std::min(255, 2 * Y);
          // The saturated distance from 128 is then scaled by the luma ratio, rounded and clamped
          // to a signed byte. With Y = 100 the ratio is 2, so 141 becomes 128 + 26 = 154; with Y =
          // 200 luma saturates at 255, the ratio is 1.275 and 141 becomes 145.
          const int64_t v =
              std::clamp<int64_t>(int64_t(std::floor((double(r) * (s - 128) + 134217728.0) / 268435456.0)),
                                  -128, 127) +
              128;
          ASSERT_EQ(dst.at(c.plane, c.col, c.row), v) << x << "," << y << (isV ? " V" : " U");
        }
      }
    // In place gives the same bytes: the anchor is read before its mapped value is written.
    ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &src.im, &src.im, &p), VNR_OK);
    // src has been overwritten by now, so the in-place call must stay after the loop that reads
    // src as the unmapped input.
    for (int q = 0; q < 3; ++q) EXPECT_EQ(src.plane[q], dst.plane[q]);
  }
}

// A Q28 ratio of 8 is 2^31, one more than a signed 32-bit word can hold, so the ratio of 10 used
// here fails if the product is kept in 32 bits.
TEST(Enhance, RatiosOfEightAndMoreDoNotWrap) {
  ProcFixture f;
  Frame src(IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 8), dst(IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 8);
  std::fill(src.plane[0].begin(), src.plane[0].end(), uint8_t(20));
  // 10 above neutral keeps the scaled distance at 100, under the clamp at 127; a wrapped ratio
  // can't hide behind saturation.
  std::fill(src.plane[1].begin(), src.plane[1].end(), uint8_t(138));
  const ImageProcEnhanceParams p = params(1000, 100);  // y 20 -> 200: a ratio of 10
  ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &dst.im, &src.im, &p), VNR_OK);
  EXPECT_EQ(dst.at(0, 3, 3), 200);
  EXPECT_EQ(dst.at(1, 2, 1), 228);  // 128 + 10 x 10
  // A black anchor gives neutral chroma.
  std::fill(src.plane[0].begin(), src.plane[0].end(), uint8_t(0));
  ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &dst.im, &src.im, &p), VNR_OK);
  EXPECT_EQ(dst.at(1, 2, 1), 128);
}

TEST(Enhance, NeutralCopiesGammaIdentityAndPercentileClipping) {
  ProcFixture f;
  Frame src(IMAGE_FORMAT_YUV420_PLANAR, 16, 8), dst(IMAGE_FORMAT_YUV420_PLANAR, 16, 8);
  src.fill_random(9);
  // Gain and saturation 100 with gamma 0 and no clipping must reproduce the source byte for byte.
  const ImageProcEnhanceParams neutral = params(100, 100);
  ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &dst.im, &src.im, &neutral), VNR_OK);
  for (int q = 0; q < 3; ++q) EXPECT_EQ(dst.plane[q], src.plane[q]);
  // Gamma 100 without clipping: the identity, chroma unchanged through a ratio of 1.
  Frame d2(IMAGE_FORMAT_YUV420_PLANAR, 16, 8);
  // Gain 150 would brighten the picture if it were applied; the unchanged output shows that gamma
  // replaces it.
  const ImageProcEnhanceParams g100 = params(150, 100, 100);
  ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &d2.im, &src.im, &g100), VNR_OK);
  for (int q = 0; q < 3; ++q) EXPECT_EQ(d2.plane[q], src.plane[q]);
  // A luma entirely 0 with highlight ratio 90: 0 stays 0, everything else becomes 255.
  Frame black(IMAGE_FORMAT_YUV420_PLANAR, 16, 8);
  std::fill(black.plane[1].begin(), black.plane[1].end(), uint8_t(128));
  std::fill(black.plane[2].begin(), black.plane[2].end(), uint8_t(128));
  const ImageProcEnhanceParams clip = params(100, 100, 100, 0, 90);
  ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &d2.im, &black.im, &clip), VNR_OK);
  EXPECT_EQ(d2.at(0, 3, 3), 0);
  // Clipping measured on a ramp: 10 % shadow and 90 % highlight of 256 values stretch [25, 230] to 0..255.
  Frame ramp(IMAGE_FORMAT_YUV420_PLANAR, 64, 4);
  // Each value 0 to 255 occurs exactly once, so the running count up to v is v + 1, and value v
  // sits at column v % 64 of row v / 64.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 64; ++x) ramp.ref(0, x, y) = uint8_t(y * 64 + x);
  std::fill(ramp.plane[1].begin(), ramp.plane[1].end(), uint8_t(128));
  std::fill(ramp.plane[2].begin(), ramp.plane[2].end(), uint8_t(128));
  Frame out(IMAGE_FORMAT_YUV420_PLANAR, 64, 4);
  const ImageProcEnhanceParams pct = params(100, 100, 100, 10, 90);
  ASSERT_EQ(ImageProc_enhanceImage_process(&f.proc, &out.im, &ramp.im, &pct), VNR_OK);
  // lowCount 26, highCount 230: L = 24 (running count 25 < 26), H = 229; entry L + j = 255 j / R.
  const int L = 24, H = 229, R = H - L;
  // The probes straddle both limits. With R = 205, 24 gives 0, 25 gives 1, 100 gives 95, and 229
  // already reaches 255 as 230 does.
  for (int v : {0, 24, 25, 100, 229, 230, 255}) {
    const int want = v <= L ? 0 : v > H ? 255 : int(0.5 + 255.0 * (v - L) / R);
    EXPECT_EQ(out.at(0, v % 64, v / 64), want) << v;
  }
}

TEST(Enhance, RefusedLayoutsAndMismatchedDestination) {
  ProcFixture f;
  const ImageProcEnhanceParams p = params(150, 100);
  for (int32_t F :
       {IMAGE_FORMAT_YUV422_PLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YVU422_SEMIPLANAR}) {
    Frame a(F, 8, 4), b(F, 8, 4);
    EXPECT_EQ(ImageProc_enhanceImage_process(&f.proc, &b.im, &a.im, &p), VNR_ERROR_UNSUPPORTED);
  }
  // b differs from a in layout only and c in height only, so each call has a single reason to be
  // refused.
  Frame a(IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 4), b(IMAGE_FORMAT_YUV420_PLANAR, 8, 4),
      c(IMAGE_FORMAT_YUV420_SEMIPLANAR, 8, 6);
  EXPECT_EQ(ImageProc_enhanceImage_process(&f.proc, &b.im, &a.im, &p), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageProc_enhanceImage_process(&f.proc, &c.im, &a.im, &p), VNR_ERROR_UNSUPPORTED);
}

// The 5 x 5 detail filter recomputed per sample.
int detail(const Frame& s, int32_t x, int32_t y, int32_t thr, int64_t wq8) {
  // The window reaches two samples each way, so callers must keep x and y at least two away from
  // every edge.
  auto p = [&](int dx, int dy) { return int64_t(s.at(0, x + dx, y + dy)); };
  int64_t S = 0, D = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int a = std::abs(dx), b = std::abs(dy);
      // The blur weights add up to 1078948; the factor 1019059 with the shift by 40 divides by
      // that sum, so a flat area keeps its value.
      const int64_t ws = a + b == 0           ? 667544
                         : a + b == 1         ? 90342
                         : (a == 1 && b == 1) ? 12226
                         : (a + b == 2)       ? 223
                         : (a + b == 3)       ? 30
                                              : 0;
      // These weights add up to 16: 12 in the centre, 16 from the direct neighbours, 4 from the
      // diagonals and -16 from the outer ring. A flat area therefore has d = 0.
      const int64_t wd = a + b == 0           ? 12
                         : a + b == 1         ? 4
                         : (a == 1 && b == 1) ? 1
                         : (a == 2 || b == 2) ? -1
                                              : 0;
      S += ws * p(dx, dy);
      D += wd * p(dx, dy);
    }
  const int64_t blur = (S * 1019059) >> 40, d = ((D + 8) >> 4) - blur;
  // Detail within the threshold is dropped and only the blur remains. With blur 100, weight 384
  // (1.5) and threshold 3, d = 2 gives 100 and d = 10 gives 115. A negative threshold lets every d
  // pass.
  if (d > thr || d < -int64_t(thr))
    return int(std::clamp<int64_t>((wq8 * d + 256 * blur + 128) >> 8, 0, 255));
  return int(blur);
}

TEST(Enhance, DetailFilterOverWidthsThresholdsAndWeights) {
  // The widths mix multiples of 16 with others, down to 6, where only columns 2 and 3 are
  // filtered. The weight 3000000000 exceeds a signed 32-bit value, which is why the comparison
  // widens it to 64 bits.
  struct Case {
    int32_t W, thr;
    uint32_t w;
  } cases[] = {{20, 3, 384},  {37, 0, 1000},        {29, -5, 70000},
               {16, 40, 256}, {15, 1, 3000000000u}, {6, 2, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    const int32_t H = 9;
    Frame src(IMAGE_FORMAT_YUV422_SEMIPLANAR, c.W, H), dst(IMAGE_FORMAT_YUV422_SEMIPLANAR, c.W, H);
    src.fill_random(uint32_t(c.W));
    const int32_t all[4] = {0, 0, c.W, H};
    ASSERT_EQ(ImageStab3Accum_enhaceImage_Ycc422SP(&dst.im, &src.im, nullptr, nullptr, c.thr, c.w, all, 7),
              0);
    for (int32_t y = 2; y < H - 2; ++y)
      for (int32_t x = 0; x < c.W; ++x) {
        // The 5 x 5 window would leave the image in the two outer columns on each side, so these
        // keep the source value.
        const bool copied = x < 2 || x >= c.W - 2 || c.W <= 4;
        ASSERT_EQ(dst.at(0, x, y), copied ? src.at(0, x, y) : detail(src, x, y, c.thr, int64_t(c.w)))
            << x << "," << y;
      }
  }
}

TEST(Enhance, DetailFilterKernelsAndTheirModes) {
  for (int32_t F : {IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_PLANAR}) {
    SCOPED_TRACE(F);
    const int32_t W = 20, H = 12;
    Frame src(F, W, H), dst(F, W, H);
    src.fill_random(4);
    const bool planar = F == IMAGE_FORMAT_YUV422_PLANAR;
    auto kernel = planar ? ImageStab3Accum_enhaceImage_Yuv422P : ImageStab3Accum_enhaceImage_Ycc422SP;
    // Two strips overlapping by 4 rows: the filter writes only rows top + 2..bottom - 3 of a strip (and
    // the image's first and last two rows), so together they fill every row, each row once.
    const int32_t s0[4] = {0, 0, W, 6}, s1[4] = {0, 2, W, H};
    // The first strip fills rows 0 to 3 and the second rows 4 to 11. The overlap gives each strip
    // the two neighbour rows its window reads.
    ASSERT_EQ(kernel(&dst.im, &src.im, nullptr, nullptr, 3, 384, s0, 0), 0);
    ASSERT_EQ(kernel(&dst.im, &src.im, nullptr, nullptr, 3, 384, s1, 0), 0);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const bool copied = y < 2 || y >= H - 2 || x < 2 || x >= W - 2;
        ASSERT_EQ(dst.at(0, x, y), copied ? src.at(0, x, y) : detail(src, x, y, 3, 384)) << x << "," << y;
      }
    // Mode 1 maps both planes through their tables, mode 4 copies only the chroma.
    std::vector<uint8_t> ly(256), lc(256);
    // The two tables differ, inversion for luma and halving for chroma, so swapped tables would
    // show: 200 becomes 55 in one and 100 in the other.
    for (int i = 0; i < 256; ++i) ly[size_t(i)] = uint8_t(255 - i), lc[size_t(i)] = uint8_t(i / 2);
    const int32_t all[4] = {0, 0, W, H};
    Frame d1(F, W, H);
    ASSERT_EQ(kernel(&d1.im, &src.im, ly.data(), lc.data(), 0, 256, all, 1), 0);
    EXPECT_EQ(d1.at(0, 5, 5), 255 - src.at(0, 5, 5));
    EXPECT_EQ(d1.at(1, 3, 7), src.at(1, 3, 7) / 2);
    if (planar) {
      // Column 9 and row 11 are the last of the V plane, which is 10 samples wide and, in 4:2:2,
      // as high as the luma.
      EXPECT_EQ(d1.at(2, 9, 11), src.at(2, 9, 11) / 2);
    }
    Frame d4(F, W, H);
    ASSERT_EQ(kernel(&d4.im, &src.im, ly.data(), lc.data(), 0, 256, all, 4), 0);
    // The chroma table is passed but must not be applied in this mode, and the luma must stay at
    // the zeros of the new frame.
    EXPECT_EQ(d4.plane[1], src.plane[1]);
    EXPECT_TRUE(std::all_of(d4.plane[0].begin(), d4.plane[0].end(), [](uint8_t v) { return v == 0; }));
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
