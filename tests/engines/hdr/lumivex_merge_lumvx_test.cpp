// Exposure merging: ramps, percentiles, shrink factors and stretch limits by their definitions, the
// pairwise step's plain mask, the fine mask on flat input, and the merge's refusals.
#include <algorithm>

#include "engines/hdr/lumivex_merge.h"
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

TEST(LumivexMerge, RampLut) {
  uint8_t lut[256];
  Lumivex_makeRampLut(lut, 0, 0, 128, 255);
  EXPECT_EQ(lut[0], 0);
  // Halfway up the ramp the exact value is 255 * 64 / 128 = 127.5, so this pins rounding to
  // nearest. Past the second point, the table stays at that point's value.
  EXPECT_EQ(lut[64], 128);
  EXPECT_EQ(lut[200], 255);
  Lumivex_makeRampLut(lut, 32, 255, 112, 0);
  for (int v = 0; v <= 32; ++v) EXPECT_EQ(lut[v], 255);
  for (int v = 112; v < 256; ++v) EXPECT_EQ(lut[v], 0);
  // Points given in falling order, and out-of-range FM values clamped.
  uint8_t rev[256];
  Lumivex_makeRampLut(rev, 128, 255, 0, 0);
  Lumivex_makeRampLut(lut, 0, 0, 128, 255);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(rev[v], lut[v]);
  Lumivex_makeRampLut(lut, -255, 0, 511, 255);
  // Both points lie outside the table, yet the slope still runs between them: entry 0 is 255 of
  // 766 steps along, and adding half the divisor rounds 65408 / 766 to 85.
  EXPECT_EQ(lut[0], (0 * 511 + 255 * 255 + 383) / 766);
  Lumivex_makeRampLut(lut, 50, 10, 50, 200);  // equal positions: the second point is the larger
  EXPECT_EQ(lut[50], 10);
  EXPECT_EQ(lut[51], 200);
}

TEST(LumivexMerge, Percentile) {
  int32_t h[256] = {};
  EXPECT_EQ(Lumivex_getPercentile(h, 500), 0);
  h[5] = 10, h[9] = 10;
  // The rank is in thousandths. Half of the 20 counts is used up exactly at bin 5 and the next
  // count is in bin 9, so the result is their midpoint, 7. At 400 the rank falls inside bin 5 and
  // no midpoint is taken.
  EXPECT_EQ(Lumivex_getPercentile(h, 500), 7);
  EXPECT_EQ(Lumivex_getPercentile(h, 0), 5);
  EXPECT_EQ(Lumivex_getPercentile(h, 1000), 9);
  EXPECT_EQ(Lumivex_getPercentile(h, 400), 5);
  int32_t one[256] = {};
  one[200] = 1;
  EXPECT_EQ(Lumivex_getPercentile(one, 990), 200);
}

TEST(LumivexMerge, MaskShrinkFactor) {
  EXPECT_EQ(Lumivex_maskShrinkFactor(4000, 3000, 0), 2);
  EXPECT_EQ(Lumivex_maskShrinkFactor(4000, 3000, 60), 44);
  // Large smoothness values are capped at a tenth of the shorter side: 3000 / 10 here and 100 / 10
  // below.
  EXPECT_EQ(Lumivex_maskShrinkFactor(4000, 3000, 2000), 300);
  EXPECT_EQ(Lumivex_maskShrinkFactor(100, 100, 2000), 10);
}

// Stretch limits from a histogram block, against the rule written out.
TEST(LumivexMerge, StretchLimits) {
  // Entry 0 precedes the histograms, so Y starts at 1, U at 257 and V at 513.
  std::vector<uint32_t> st(1025, 0);
  for (int i = 0; i < 256; ++i) st[1 + i] = 10;         // Y flat over 0..255
  for (int i = 100; i < 160; ++i) st[1 + 256 + i] = 5;  // U 100..159
  for (int i = 120; i < 130; ++i) st[1 + 512 + i] = 5;  // V 120..129
  uint8_t lim[4];
  Lumivex_stretchLimits(lim, st.data(), 0, 0);
  EXPECT_EQ(lim[0], 0);
  EXPECT_EQ(lim[1], 255);
  EXPECT_EQ(lim[2], 0);
  EXPECT_EQ(lim[3], 255);
  int32_t hy[256], hu[256], hv[256];
  for (int i = 0; i < 256; ++i)
    hy[i] = int32_t(st[1 + i]), hu[i] = int32_t(st[257 + i]), hv[i] = int32_t(st[513 + i]);
  for (int L : {8, 50}) {
    // Up to 10 the level scales the shift at a fixed 10 per mille; above 10 it moves the
    // percentile at full strength. For level 8 the low percentile is bin 2, giving (8 * 2 + 5) /
    // 10 = 2; for level 50 it is bin 12, giving 12.
    const int p = std::max(L, 10), f = std::min(L, 10);
    Lumivex_stretchLimits(lim, st.data(), L, 2);
    const int lo = (f * Lumivex_getPercentile(hy, p) + 5) / 10;
    const int hi = 255 - (f * (255 - Lumivex_getPercentile(hy, 1000 - p)) + 5) / 10;
    // The caps 124 and 132 keep the two luma limits at least 8 apart, however narrow the histogram
    // is.
    EXPECT_EQ(lim[0], std::min(lo, 124)) << L;
    EXPECT_EQ(lim[1], std::max(hi, 132)) << L;
  }
  // Chroma level 2: f' = 2, p' = 10; U reaches farthest from 128.
  const int aU = (2 * Lumivex_getPercentile(hu, 10) + 5) / 10,
            aV = (2 * Lumivex_getPercentile(hv, 10) + 5) / 10;
  const int qU = (2 * (255 - Lumivex_getPercentile(hu, 990)) + 5) / 10;
  const int qV = (2 * (255 - Lumivex_getPercentile(hv, 990)) + 5) / 10;
  // U and V share one range, symmetric about 128, so neutral grey stays in the middle. Here aU =
  // 20 and qU = 19 both give 108, against 104 and 102 for V, so the limits are 20 and 236.
  const int e = std::max({0, 128 - aU, 128 - aV, 127 - qU, 127 - qV});
  EXPECT_EQ(lim[2], std::min(std::max(128 - e, 0), 112));
  // A reach of 128 would give 256, which does not fit a byte, hence the separate case for 255.
  EXPECT_EQ(lim[3], e > 127 ? 255 : std::max(e + 128, 144));
}

// Away from the edge, where the enlarged mask interpolates between its samples.
TEST(LumivexMerge, PlainMaskTakesTheDarkerFrameWhereItIsBright) {
  CoreFixture fx;
  fx.core.params.fineMerging = 0;
  fx.core.params.mergeSmoothness = 0;  // mask shrink 2, blur radius 0
  const int w = 200, h = 120;
  Frame a(w, h), b(w, h), out(w, h);
  std::fill(a.y.begin(), a.y.end(), 200);
  std::fill(a.uv.begin(), a.uv.end(), 100);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.y[y * w + x] = x < w / 2 ? 0 : 160;
  std::fill(b.uv.begin(), b.uv.end(), 150);
  Image ia = a.image(&fx.env), ib = b.image(&fx.env), io = out.image(&fx.env);
  Image* frames[2] = {&ia, &ib};
  fx.attach(&io, frames, 2);
  // The fixture's attach leaves the means unset, so they must be filled in before the pairwise
  // step compares them.
  fx.core.mean[0] = 200, fx.core.mean[1] = 80;  // frame 1 darker
  ASSERT_EQ(Lumivex_VM_merge2(&fx.core, &io, &ia, &ib, 0, 1), VNR_OK);
  int32_t slices = 0;
  ErrorCode r = 1;
  while (r == 1) r = Lumivex_runStep(&fx.core), ++slices;
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(slices, 3);  // shrink and first blur; second blur; third blur and the rest
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The edge is at x = 100. Columns 97 to 102 are skipped because the half-size mask blends
      // both frames there.
      if (x < 97 || x > 102) {
        ASSERT_EQ(out.y[y * w + x], x < w / 2 ? 200 : 160) << x << "," << y;
      }
    }
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w; ++x) {
      // Here x counts interleaved bytes, so the chroma edge is also at 100; the skipped bytes 96
      // to 103 are four whole U, V pairs.
      if (x < 96 || x > 103) {
        ASSERT_EQ(out.uv[y * w + x], x < w / 2 ? 100 : 150) << x << "," << y;
      }
    }
  EXPECT_TRUE(fx.heap_clean());
}

TEST(LumivexMerge, EqualMeansCountAsNotBrighter) {
  CoreFixture fx;
  fx.core.params.fineMerging = 0;
  fx.core.params.mergeSmoothness = 0;
  const int w = 120, h = 100;
  Frame a(w, h), b(w, h), out(w, h);
  std::fill(a.y.begin(), a.y.end(), 50);
  std::fill(b.y.begin(), b.y.end(), 200);  // its own luma above 128: full weight when not brighter
  Image ia = a.image(&fx.env), ib = b.image(&fx.env), io = out.image(&fx.env);
  Image* frames[2] = {&ia, &ib};
  fx.attach(&io, frames, 2);
  // The means are set by hand and differ from the real ones, 50 and 200, so only the tie decides
  // how frame 1 is weighted.
  fx.core.mean[0] = fx.core.mean[1] = 120;
  ASSERT_EQ(Lumivex_VM_merge2(&fx.core, &io, &ia, &ib, 0, 1), VNR_OK);
  EXPECT_EQ(fx.run(), 0u);
  EXPECT_EQ(out.y[0], 200);
}

TEST(LumivexMerge, FineMaskOfAFlatSourceIsTheLut) {
  CoreFixture fx;
  const int w = 160, h = 120;
  Frame a(w, h);
  std::fill(a.y.begin(), a.y.end(), 180);
  Image ia = a.image(&fx.env);
  uint8_t lut[256];
  Lumivex_makeRampLut(lut, 144, 0, 224, 255);
  Image mask{};
  construct_Image(&mask, &fx.env);
  ASSERT_EQ(Lumivexma2_makeMask(&fx.core, &mask, &ia, 4, lut), VNR_OK);
  EXPECT_EQ(mask.width, 40);
  EXPECT_EQ(mask.height, 30);
  // With a flat source the local detail cannot change the mask: each sample is the ramp at 180,
  // (36 * 255 + 40) / 80 = 115.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(mask.dat0[y * mask.pitch0 + x], lut[180]);
  // Emptying the mask gives its memory back to the core's heap, which must be free of blocks for
  // the check below.
  Image_init(&mask, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  EXPECT_TRUE(fx.heap_clean());
}

TEST(LumivexMerge, MergeRefusals) {
  CoreFixture fx;
  Frame a(200, 150), b(199, 150), out(200, 150);
  Image ia = a.image(&fx.env), ib = b.image(&fx.env), io = out.image(&fx.env);
  Image* frames[2] = {&ia, &ib};
  EXPECT_EQ(Lumivex_merge(&fx.core, &io, frames, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Lumivex_merge(&fx.core, &io, frames, 11), VNR_ERROR_PARAM);
  EXPECT_EQ(Lumivex_merge(&fx.core, &io, frames, 2), VNR_ERROR_PARAM);  // size differs
  // This call succeeds only if the refusals above left the stack empty. With a count of 1 the
  // second frame's size no longer matters.
  EXPECT_EQ(Lumivex_merge(&fx.core, &io, frames, 1), 1u);               // step mode: pushed
  LumivexStep* top = fx.core.top;
  EXPECT_EQ(Lumivex_merge(&fx.core, &io, frames, 1), VNR_ERROR_STATE);  // stack not empty
  EXPECT_EQ(fx.core.top, top);
  // The refused call must not disturb the pending merge, which still runs to its end.
  EXPECT_EQ(fx.run(), 0u);
  EXPECT_TRUE(fx.heap_clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
