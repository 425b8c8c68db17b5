// The Bayer kernel sets of the multi-frame noise-reduction build.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "accum_test_support.h"

namespace vnr::VNR_INSTANCE::accum_test {
namespace {

const int32_t kBayerFormats[] = {36, 37, 38, 39, 40, 41, 42, 43, 48, 49, 50, 51, 52, 53, 54, 55};

uint32_t bits_of(int32_t f) {
  return f <= 39 ? 8 : f <= 43 ? 10 : f <= 51 ? 12 : 16;
}

TEST(AccumBayer, EveryBayerIdInstallsItsSet) {
  for (int32_t f : kBayerFormats) {
    SCOPED_TRACE(f);
    AccumFixture fx;
    Frame yuv(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16), img(f, 16, 16);
    ASSERT_EQ(fx.install(yuv), VNR_OK);
    ASSERT_EQ(fx.install(img), VNR_OK);
    const ImageStab3AccumKernels& k = fx.acc.kernelTable;
    ImageStab3AccumKernels expect = accum::accum_kernel_set(accum::accum_set_of_format(f));
    expect.accumBlock = &ImageStab3Accum_accumBlock;
    EXPECT_EQ(std::memcmp(&k, &expect, sizeof(k)), 0);
    EXPECT_NE(k.accumBlockFinishHalf, nullptr);
    EXPECT_NE(k.accumBlockFinishHalf, k.accumBlockFinish);  // a kernel of its own
    EXPECT_EQ(k.copyWithGainHalf, nullptr);
    EXPECT_EQ(fx.acc.alignMaskX, -2);
    EXPECT_EQ(fx.acc.alignMaskY, -2);
    EXPECT_EQ(heap_block_size(fx.acc.workBuffer[0]), heap2_block_bytes(16384));
    EXPECT_EQ(heap_block_size(fx.acc.workBuffer[1]), heap2_block_bytes(16384));
    // The install built a luma table of the set's depth; the chroma table of the YUV set stays.
    EXPECT_EQ(fx.acc.ampTableLumaEntries, 1u << bits_of(f));
    EXPECT_NE(fx.acc.ampTableChroma, nullptr);
  }
  const auto rggb = accum::accum_kernel_set(accum::accum_set_of_format(39));
  const auto rggb8 = accum::accum_kernel_set(accum::AccumSet::Bayer8_RGGB);
  EXPECT_EQ(std::memcmp(&rggb, &rggb8, sizeof(rggb)), 0);
  // Sets the layouts call identical share kernels: colour orders outside the ghost test, bit depths
  // outside the gain and the noise filter.
  const auto a = accum::accum_kernel_set(accum::AccumSet::Bayer10_RGGB);
  const auto b = accum::accum_kernel_set(accum::AccumSet::Bayer16_GRBG);
  EXPECT_EQ(a.shrink2, b.shrink2);
  EXPECT_EQ(a.copyWithGain, b.copyWithGain);
  EXPECT_EQ(a.accumBlockUniformHalf, b.accumBlockUniformHalf);
  EXPECT_EQ(a.accumBlockAddHalf, b.accumBlockAddHalf);
  EXPECT_EQ(a.accumBlockFinish, b.accumBlockFinish);
  EXPECT_NE(a.isGhostBlock, b.isGhostBlock);
  EXPECT_NE(a.reduceNoiseBlock[0], b.reduceNoiseBlock[0]);
  EXPECT_NE(a.setGain, b.setGain);
}

TEST(AccumBayer, PackedTenBitAndOtherIdsRefused) {
  for (int32_t f : {44, 45, 46, 47, 56}) {
    AccumFixture fx;
    Frame img(f, 16, 16);
    EXPECT_EQ(fx.install(img), VNR_ERROR_UNSUPPORTED) << f;
  }
}

TEST(AccumBayer, ShrinkAveragesTheSameColourOfEachTile) {
  for (int32_t f : {36, 38, 41, 52}) {
    SCOPED_TRACE(f);
    AccumFixture fx;
    const int32_t w = 8, h = 6;
    Frame src(f, 2 * w, 2 * h), dst(f, w, h);
    src.fill_random(uint32_t(f), f >= 52 ? 65535 : (1u << bits_of(f)) - 1);
    ASSERT_EQ(fx.install(dst), VNR_OK);
    ASSERT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &dst.im, &src.im), VNR_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Colour (x & 1, y & 1): the four samples of that colour in the 4 x 4 tile of the 2 x 2 cell.
        const int32_t bx = 4 * (x / 2) + (x & 1), by = 4 * (y / 2) + (y & 1);
        const uint32_t s = src.s0(size_t(by) * 2 * w + bx) + src.s0(size_t(by) * 2 * w + bx + 2) +
                           src.s0(size_t(by + 2) * 2 * w + bx) + src.s0(size_t(by + 2) * 2 * w + bx + 2);
        const uint32_t q = s / 4, r = s % 4;
        ASSERT_EQ(dst.s0(size_t(y) * w + x), (r > 2 || (r == 2 && (q & 1))) ? q + 1 : q) << x << "," << y;
      }
  }
  AccumFixture fx;
  Frame src(52, 4, 4), dst(52, 2, 2), odd(52, 2, 1), src2(52, 4, 2);
  for (size_t i = 0; i < 16; ++i) src.set_s0(i, 65535);
  ASSERT_EQ(fx.install(dst), VNR_OK);
  ASSERT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &dst.im, &src.im), VNR_OK);
  EXPECT_EQ(dst.s0(3), 65535u);
  EXPECT_EQ(fx.acc.kernelTable.shrink2(&fx.acc, &odd.im, &src2.im), VNR_ERROR_UNSUPPORTED);  // odd height
}

TEST(AccumBayer, GhostTestSeesGreenAndTheOtherColoursButNotTheSecondGreen) {
  struct Case {
    int32_t format;
    int dx, dy;  // sample of each quad that changes
    uint32_t delta;
    int32_t threshold, expect;
  };
  const Case cases[] = {
      {52, 1, 0, 40000, 4096, 1},   // Bayer16 green: D = 3.2e9 needs 64 bits
      {52, 0, 1, 40000, 0 + 1, 0},  // RGGB second green (bottom-left) unseen
      {53, 1, 1, 40000, 1, 0},      // GRBG second green (bottom-right) unseen
      {53, 1, 0, 40000, 4096, 1},   // GRBG red / blue
      {36, 1, 0, 32, 256, 1},      {36, 1, 0, 31, 256, 0}, {40, 0, 0, 45, 256, 0}, {40, 0, 0, 46, 256, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 10 + c.dx + 2 * c.dy);
    AccumFixture fx;
    Frame a(c.format, 64, 64), n(c.format, 64, 64);
    for (size_t i = 0; i < 64 * 64; ++i) a.set_s0(i, 100);
    for (size_t i = 0; i < 64 * 64; ++i) n.set_s0(i, 100);
    // Column strip 1 (x 4 to 7): every quad's chosen sample changes.
    for (int32_t y = c.dy; y < 64; y += 2)
      for (int32_t x = 4 + c.dx; x < 8; x += 2) n.set_s0(size_t(y) * 64 + x, 100 + c.delta);
    ASSERT_EQ(fx.install(a), VNR_OK);
    EXPECT_EQ(fx.acc.kernelTable.isGhostBlock(&fx.acc, &n.im, 0, 0, 0, 0, 64, 64, c.threshold), c.expect);
  }
}

TEST(AccumBayer, CopyGoesThroughTheTableAndHighBitsStayOnItsLastEntry) {
  for (int32_t f : {36, 41, 49, 55}) {
    SCOPED_TRACE(f);
    AccumFixture fx;
    Frame acc(f, 8, 4), nf(f, 8, 4);
    nf.fill_random(uint32_t(f), 65535);
    ASSERT_EQ(fx.install(acc), VNR_OK);
    ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 40000), VNR_OK);
    fx.acc.kernelTable.copyWithGain(&fx.acc, &nf.im, 0, 4);
    const uint32_t last = (1u << bits_of(f)) - 1;
    for (size_t i = 0; i < 32; ++i) {
      const uint32_t v = nf.s0(i) > last ? last : nf.s0(i);
      const uint32_t e = bits_of(f) == 8 ? static_cast<const uint8_t*>(fx.acc.ampTableLuma)[v]
                                         : static_cast<const uint16_t*>(fx.acc.ampTableLuma)[v];
      ASSERT_EQ(acc.s0(i), e) << i;
    }
  }
}

TEST(AccumBayer, AccumulationKeepsColoursAndSlot50EqualsSlot49) {
  for (int32_t f : {37, 42, 52}) {
    SCOPED_TRACE(f);
    AccumFixture fx;
    Frame acc(f, 32, 32), half(f, 16, 16), full(f, 32, 32);
    acc.fill_random(1, 1000);
    const Frame start(acc);
    // A half-resolution input whose four colours are constants: every enlarged sample keeps its colour.
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) half.set_s0(size_t(y) * 16 + x, 10 + 60 * ((x & 1) + 2 * (y & 1)));
    ASSERT_EQ(fx.install(acc, 5), VNR_OK);
    const int32_t o[2] = {0, 0}, v[8] = {0, 0, 0, 0, 0, 0, 0, 0}, full_w[4] = {32768, 32768, 32768, 32768};
    fx.acc.kernelTable.accumBlockUniformHalf(&fx.acc, &half.im, o, v, 32, 32, full_w);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x)
        ASSERT_EQ(acc.s0(size_t(y) * 32 + x), 10u + 60 * ((x & 1) + 2 * (y & 1))) << x << "," << y;
    // The half-resolution mapping of (5, 7) reads sample (2, 2), as (4, 4) does.
    const int32_t m[4] = {32768, 32768, 32768, 32768}, p57[2] = {5, 7}, p44[2] = {4, 4};
    half.fill_random(8, 1000);
    fx.acc.kernelTable.accumBlockFirstHalf(&fx.acc, &half.im, p57, 16, 16, m, 0);
    std::vector<uint32_t> w57(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 256);
    fx.acc.kernelTable.accumBlockFirstHalf(&fx.acc, &half.im, p44, 16, 16, m, 0);
    EXPECT_TRUE(std::equal(w57.begin(), w57.end(), fx.acc.workBuffer[0]));
    // Finish through slot 49 and slot 50 from the same work buffer and start.
    full.fill_random(9, 1000);
    const int32_t wt[4] = {32768, 16384, 10923, 8192}, mk[4] = {32768, 0, 32768, 0}, vb[2] = {0, 0};
    Frame a49(start), a50(start);
    for (Frame* t : {&a49, &a50}) {
      fx.acc.image = &t->im;
      fx.acc.kernelTable.accumBlockFirst(&fx.acc, &full.im, vb, 32, 32, mk, 1);
      fx.acc.kernelTable.accumBlockAdd(&fx.acc, &full.im, vb, 32, 32, mk, 1);
      (t == &a49 ? fx.acc.kernelTable.accumBlockFinish : fx.acc.kernelTable.accumBlockFinishHalf)(
          &fx.acc, o, 32, 32, wt, 1);
    }
    EXPECT_EQ(a49.plane[0], a50.plane[0]);
    EXPECT_NE(a49.plane[0], start.plane[0]);
  }
}

TEST(AccumBayer, NoiseFilterKeepsUniformBlocksAndColoursApart) {
  struct Case {
    int32_t format;
    uint32_t value, expect;
  };
  const Case cases[] = {
      {36, 200, 200}, {40, 1000, 1000}, {48, 4000, 4000}, {52, 65535, 65534}, {52, 1000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 100000 + c.value);
    AccumFixture fx;
    Frame img(c.format, 16, 16);
    for (size_t i = 0; i < 256; ++i) img.set_s0(i, c.value);
    ASSERT_EQ(fx.install(img), VNR_OK);
    const std::vector<uint8_t> t = weight_table(32, 1);
    fx.acc.diffWeightTable = static_cast<uint8_t*>(env_alloc(&fx.env, 512));
    std::memcpy(fx.acc.diffWeightTable, t.data(), 512);
    fx.acc.diffWeightRows = 1;
    const int32_t rect[4] = {0, 0, 16, 16};
    fx.acc.kernelTable.reduceNoiseBlock[0](&fx.acc, rect, 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        // The first filtered sample loses one; the others lose up to two (or keep the value).
        const bool inside = x >= 2 && x < 14 && y >= 2 && y < 14;
        const uint32_t got = img.s0(size_t(y) * 16 + x);
        if (!inside) {
          ASSERT_EQ(got, c.value) << x << "," << y;
        } else if (x == 2 && y == 2) {
          ASSERT_EQ(got, c.expect);
        } else {
          ASSERT_TRUE(c.expect == c.value ? got == c.value : (got <= c.value && got + 2 >= c.value))
              << got << " at " << x << "," << y;
        }
      }
  }
  // Near full scale the 16-bit quotient can round past 65535 (a lowered left neighbour at 65533 and
  // three neighbours at 65535 give 65536.6): it stays on 65535 instead of wrapping.
  {
    AccumFixture fx;
    Frame img(52, 16, 8);
    for (size_t i = 0; i < 128; ++i) img.set_s0(i, 65535);
    img.set_s0(2 * 16 + 4, 65533);
    ASSERT_EQ(fx.install(img), VNR_OK);
    const std::vector<uint8_t> t = weight_table(32, 1);
    fx.acc.diffWeightTable = static_cast<uint8_t*>(env_alloc(&fx.env, 512));
    std::memcpy(fx.acc.diffWeightTable, t.data(), 512);
    fx.acc.diffWeightRows = 1;
    const int32_t rect[4] = {6, 2, 8, 4};
    fx.acc.kernelTable.reduceNoiseBlock[0](&fx.acc, rect, 0);
    EXPECT_EQ(img.s0(2 * 16 + 6), 65535u);
  }
  // Red samples 200, the rest 50: each colour is uniform on its own grid, so nothing changes.
  AccumFixture fx;
  Frame img(36, 16, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) img.set_s0(size_t(y) * 16 + x, ((x | y) & 1) ? 50 : 200);
  const Frame before(img);
  ASSERT_EQ(fx.install(img), VNR_OK);
  fx.acc.diffWeightTable = static_cast<uint8_t*>(env_alloc(&fx.env, 512));
  std::memset(fx.acc.diffWeightTable, 255, 512);  // every difference weighs in
  fx.acc.diffWeightRows = 1;
  const int32_t rect[4] = {0, 0, 16, 16};
  fx.acc.kernelTable.reduceNoiseBlock[0](&fx.acc, rect, 0);
  EXPECT_EQ(img.plane[0], before.plane[0]);
}

TEST(AccumBayer, SixteenBitNeighboursBeyond255GetNoWeight) {
  AccumFixture fx;
  Frame img(52, 8, 8);
  for (size_t i = 0; i < 64; ++i) img.set_s0(i, 1000);
  img.set_s0(2 * 8 + 0, 1256);  // left neighbour of (2, 2), 256 above it
  img.set_s0(0 * 8 + 2, 1255);  // upper neighbour, 255 above it
  ASSERT_EQ(fx.install(img), VNR_OK);
  fx.acc.diffWeightTable = static_cast<uint8_t*>(env_alloc(&fx.env, 512));
  std::memset(fx.acc.diffWeightTable, 0, 512);
  fx.acc.diffWeightTable[256 + 255] = 255;  // only the difference +255 weighs in
  fx.acc.diffWeightTable[1] = 255;          // byte 1 is difference -255; nothing reads below it
  fx.acc.diffWeightRows = 1;
  const int32_t rect[4] = {2, 2, 4, 4};
  fx.acc.kernelTable.reduceNoiseBlock[0](&fx.acc, rect, 0);
  // n = 256 + 255, S = 256 x 1000 + 255 x 1255: (S >> 8) x recip[511] / 2^16, ties to even.
  const uint32_t s = (256 * 1000 + 255 * 1255) >> 8;
  const uint64_t p = uint64_t(s) * fx.acc.recipTable[511];
  const uint64_t q = p >> 16, r = p & 0xFFFF;
  EXPECT_EQ(img.s0(2 * 8 + 2), (r > 0x8000 || (r == 0x8000 && (q & 1))) ? q + 1 : q);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::accum_test
