// Tone and detail enhancement of the banded object: every kind of band work against its rule recomputed
// over the whole image, the percentile stretch, small images, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "denoise_test_support.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The gains are fractions of 32768, so 32768 is a factor of 1. Weight 0 leaves the detail pass on
// with nothing added back to the blur; only weight 256 turns that pass off.
struct Settings {
  int threshold = 0, weight = 0, lumaPercent = 100, chromaPercent = 100, gamma = 100;
  int lumaGain = 32768, chromaGain = 32768, low = 0, high = 100;
};

// Scales the distance from the pivot k by g / 32768, rounded to nearest and clamped to a byte, so
// level k maps to itself. With k 128 and g 16384, level 0 gives 128 - 64 = 64 and level 255 gives
// 128 + 64 = 192.
std::vector<int> linear(int k, int g) {
  std::vector<int> lut(256);
  for (int i = 0; i < 256; ++i)
    lut[size_t(i)] = std::clamp(k + int((int64_t(i - k) * g + 16384) >> 15), 0, 255);
  return lut;
}

// Returns the linear curve when gamma is off or the measured span is too small, otherwise a
// stretch of lo..hi onto 0..255. The percentiles come from every pixel of Y, so it matches the
// call only where that measures the full image.
std::vector<int> luma_curve(const std::vector<int>& Y, const Settings& s) {
  if (s.gamma <= 0) return linear(0, s.lumaGain);
  std::vector<int64_t> hist(256, 0);
  for (int v : Y) ++hist[size_t(v)];
  const double N = double(Y.size());
  // Pixel counts rounded to nearest: a 72 x 52 luma has 3744 pixels, so percentiles 10 and 90 give
  // 374 and 3370.
  const int64_t lowCount = int64_t(N * s.low / 100.0 + 0.5), highCount = int64_t(N * s.high / 100.0 + 0.5);
  int lo = 0, hi = 255, t = 0;
  bool found = false;
  for (int v = 0; v < 256; ++v) {
    t += int(hist[size_t(v)]);
    // lo ends as the last level whose running count is still below lowCount; with low 0 the test
    // never holds and lo stays 0. hi is the first level that reaches highCount, so with high 100
    // it is the largest level present.
    if (t < lowCount) lo = v;
    if (!found && t >= highCount) {
      hi = v;
      found = true;
    }
  }
  if (hi - lo <= 110) return linear(0, s.lumaGain);
  std::vector<int> lut(256, 0);
  // Levels up to and including lo stay 0, and i = hi - lo gives the ratio 1 and so 255. Gamma 100
  // is exponent 1; a larger gamma makes the exponent smaller and lifts the middle levels.
  for (int i = 1; i <= hi - lo; ++i)
    lut[size_t(lo + i)] = int(255.0 * RawDouble_incomplete_pow(double(i) / (hi - lo), 100.0 / s.gamma) + 0.5);
  for (int i = hi + 1; i < 256; ++i) lut[size_t(i)] = 255;
  return lut;
}

// The whole call recomputed: (source luma after the call, destination luma, destination chroma).
void model_enhance(denoise_model::Img src, const Settings& s, denoise_model::Img* srcAfter,
                   denoise_model::Img* dst) {
  // The percentages serve only as switches here: at 100, 100 and gamma 0 the gains are ignored,
  // and any other percentage lets them in without scaling the curves itself.
  const bool neutral = s.lumaPercent == 100 && s.gamma == 0 && s.chromaPercent == 100;
  const bool detail = s.weight != 256;
  const std::vector<int> lut = luma_curve(src.Y, s), cl = linear(128, s.chromaGain);
  *dst = src;
  if (!neutral) {
    for (int& v : dst->U) v = cl[size_t(v)];
    for (int& v : dst->V) v = cl[size_t(v)];
    if (detail) {
      for (int& v : src.Y) v = lut[size_t(v)];  // kind 2 changes the source
    } else {
      for (int& v : dst->Y) v = lut[size_t(v)];
    }
  }
  *srcAfter = src;
  if (!detail) return;
  // The two outermost pixels on each side keep this toned luma. The filter reads src and writes
  // dst, so no pixel sees a filtered neighbour, and an image less than five rows high has no
  // filtered row.
  dst->Y = src.Y;
  for (int y = 2; y < src.h - 2; ++y) {
    for (int x = 2; x < src.w - 2; ++x) {
      auto at = [&](int dx, int dy) { return int64_t(src.Y[size_t(y + dy) * src.w + x + dx]); };
      int64_t N4 = at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1);
      int64_t D4 = at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1);
      int64_t A4 = at(-2, 0) + at(2, 0) + at(0, -2) + at(0, 2);
      int64_t K8 =
          at(-1, -2) + at(1, -2) + at(-1, 2) + at(1, 2) + at(-2, -1) + at(2, -1) + at(-2, 1) + at(2, 1);
      int64_t R16 = A4 + K8 + at(-2, -2) + at(2, -2) + at(-2, 2) + at(2, 2);
      const int64_t S = 667544 * at(0, 0) + 90342 * N4 + 12226 * D4 + 223 * A4 + 30 * K8;
      // The weights sum to 1078948, and 1078948 x 1019059 is just above 2^40, so the two shifts
      // (40 bits in all) return a flat area's own value instead of one less.
      const int64_t blur = int64_t((uint64_t(S) * 1019059u) >> 32) >> 8;
      // The weights sum to 12 + 16 + 4 - 16 = 16, so flat areas pass unchanged. The result may
      // leave 0..255 and is clamped only after the blend.
      const int64_t sharp = (12 * at(0, 0) + 4 * N4 + D4 - R16 + 8) >> 4;
      const int64_t d = sharp - blur;
      int64_t v = blur;
      // A difference within the threshold leaves the plain blur. Beyond it, blur 100, d 20 and
      // weight 1024 give (5 x 1024 + 25600 + 128) >> 8 = 120. The shift of d rounds down, also for
      // negative d.
      if (d > s.threshold || d < -s.threshold) v = ((d >> 2) * s.weight + 256 * blur + 128) >> 8;
      dst->Y[size_t(y) * src.w + x] = int(std::clamp<int64_t>(v, 0, 255));
    }
  }
}

void apply(DeNoise* o, const Settings& s) {
  o->unsharpMaskThreshold = s.threshold;
  o->unsharpMaskWeight = s.weight;
  o->lumaPercent = s.lumaPercent;
  o->chromaPercent = s.chromaPercent;
  o->gamma = s.gamma;
  o->lumaGain = s.lumaGain;
  o->chromaGain = s.chromaGain;
  o->lowPercentile = uint8_t(s.low);
  o->highPercentile = uint8_t(s.high);
}

// Compares both images with the model, since the call may rewrite the source luma as well as the
// destination.
void run(int w, int h, int format, const Settings& s, int maxLevel, int seed) {
  TestHeap heap;
  Object obj(&heap);
  apply(&obj.o, s);
  Frame src, dst;
  make_frame(&src, &heap.env, w, h, format, 4);
  make_frame(&dst, &heap.env, w, h, format, 2);
  fill_frame(&src, [&](int p, int64_t x, int64_t y) {
    return uint8_t(p == 0 ? mix(seed, x, y) % (maxLevel + 1) : 64 + mix(seed + 1, x, y) % 128);
  });
  // A fill that differs from the expected picture, so that pixels the call fails to write show up
  // in the comparison.
  fill_frame(&dst, [](int, int64_t, int64_t) { return uint8_t(0xEE); });
  denoise_model::Img wantSrc, wantDst;
  // The expectation must be taken before the call, which can change the source in place.
  model_enhance(to_model(src), s, &wantSrc, &wantDst);
  ASSERT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &src.image), VNR_OK);
  expect_frame_equals_model(dst, wantDst, "destination");
  expect_frame_equals_model(src, wantSrc, "source");
}

TEST(DenoiseEnhance, EveryKindOfWorkEqualsItsRule) {
  Settings defaults;  // stretch with exponent 1 in place, then the smoothed luma
  Settings copy;
  copy.gamma = 0;
  copy.weight = 256;  // neutral, no detail: an exact copy
  Settings detailOnly;
  detailOnly.gamma = 0;
  detailOnly.threshold = 5;
  detailOnly.weight = 1024;
  Settings curves;
  // Without a percentage other than 100 this case would count as neutral, since gamma is 0, and
  // neither gain would be applied.
  curves.gamma = 0;
  curves.lumaPercent = 90;
  curves.lumaGain = 40000;
  curves.chromaGain = 20000;
  curves.weight = 256;  // curves into the destination, the source untouched
  Settings gamma;
  gamma.gamma = 220;
  gamma.low = 10;
  gamma.high = 90;
  gamma.threshold = 3;
  gamma.weight = 700;
  const struct {
    const char* name;
    Settings s;
  } table[] = {
      {"defaults", defaults}, {"copy", copy}, {"detail", detailOnly}, {"curves", curves}, {"gamma", gamma}};
  int seed = 1;
  for (const auto& c : table) {
    for (int format : {25, 26, 28}) {
      SCOPED_TRACE(testing::Message() << c.name << " format " << format);
      run(72, 52, format, c.s, 200, seed++);
    }
  }
}

TEST(DenoiseEnhance, StretchNeedsASpanAbove110) {
  Settings s;
  s.weight = 256;
  run(40, 40, 26, s, 110, 3);  // largest level 110: linear identity curve
  run(40, 40, 26, s, 111, 4);  // 111: the stretch
}

// Above a long side of 1440 the percentiles are measured on a copy shrunk by 2, which samples the
// pixels whose coordinates are both even or both odd. Here those hold 0 to 100 and the others 200: the
// full image has a span of 200 (a stretch), the shrunk copy at most 100 (the identity curve).
TEST(DenoiseEnhance, LongSidesAbove1440MeasureAShrunkCopy) {
  for (int w : {1440, 1442}) {
    SCOPED_TRACE(w);
    TestHeap heap;
    Object obj(&heap);
    Settings s;
    s.weight = 256;  // tone pass only: the destination luma is the curve of the source
    apply(&obj.o, s);
    Frame src, dst;
    make_frame(&src, &heap.env, w, 12, 26);
    make_frame(&dst, &heap.env, w, 12, 26);
    fill_frame(&src, [](int p, int64_t x, int64_t y) {
      if (p != 0) return uint8_t(128);
      return uint8_t(((x ^ y) & 1) == 0 ? mix(9, x, y) % 101 : 200);
    });
    ASSERT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &src.image), VNR_OK);
    // Reading the source after the call still gives the input, because weight 256 sends the curve
    // to the destination only.
    const denoise_model::Img in = to_model(src), out = to_model(dst);
    if (w == 1442) {
      EXPECT_TRUE(out.Y == in.Y);
    } else {
      const std::vector<int> lut = luma_curve(in.Y, s);
      EXPECT_EQ(lut[200], 255);
      for (size_t i = 0; i < in.Y.size(); ++i) ASSERT_EQ(out.Y[i], lut[size_t(in.Y[i])]) << i;
    }
  }
}

TEST(DenoiseEnhance, LowImagesRunAsOneBandAndOddHeightsKeepTheirLastChromaRow) {
  Settings s;
  s.threshold = 2;
  s.weight = 900;
  // Height 3 has no row for the detail filter and height 5 exactly one, so the smallest images
  // also check that the border rows hold the toned luma.
  for (int h : {3, 5, 7, 9, 13, 15, 16, 17}) {
    SCOPED_TRACE(h);
    run(24, h, 25, s, 255, 10 + h);
    run(24, h, 28, s, 255, 30 + h);
  }
}

TEST(DenoiseEnhance, RefusalsChangeNothing) {
  TestHeap heap;
  Object obj(&heap);
  Frame src, dst, other, packed;
  make_frame(&src, &heap.env, 48, 32, 26);
  make_frame(&dst, &heap.env, 48, 32, 26);
  make_frame(&other, &heap.env, 48, 32, 28);
  make_frame(&packed, &heap.env, 48, 32, 20);
  noisy_fill(&src, 5);
  // Snapshots of the luma planes, compared once all three refused calls have been made.
  const std::vector<uint8_t> d0 = dst.plane[0], s0 = src.plane[0];
  EXPECT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &packed.image), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(Denoise_enhanceImage(&obj.o, &other.image, &src.image), VNR_ERROR_PARAM);
  Frame low;
  make_frame(&low, &heap.env, 48, 30, 26);
  EXPECT_EQ(Denoise_enhanceImage(&obj.o, &low.image, &src.image), VNR_ERROR_PARAM);
  EXPECT_TRUE(dst.plane[0] == d0);
  EXPECT_TRUE(src.plane[0] == s0);
  uint8_t* lut =
#if defined(VNR_INSTANCE_sr)
      Denoise_makeLinearLut(128, 16384);
#else
      Denoise_makeLinearLut(&obj.o, 128, 16384);
#endif
  // The caller owns the returned table and gives it back to the heap of the environment.
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut[0], 64);
  EXPECT_EQ(lut[128], 128);
  EXPECT_EQ(lut[255], 192);
  env_release(&heap.env, lut);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
