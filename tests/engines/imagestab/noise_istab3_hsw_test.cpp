// Noise reduction of the merged image against its independent recomputation, the weight rows, and the
// copy-through and refusal paths.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/core/imagestab3_noise.h"
#include "noise_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using core_test::CoreFixture;
using warp_test::Frame;

// Checks the noise filter in two stages: first the table of weights by sample difference, then
// pictures filtered by the luma and chroma calls. For the pictures, planes_of describes a Frame as
// rows of samples with byte offsets, noise_test::filter recomputes the result in a copy, and the
// core filters the original, so both must agree byte for byte. Those descriptions hold pointers
// into the Frame, which must outlive them. ImageStab3_begin runs before the strengths, kernel
// modes and count map are set. A weight row is 512 bytes, with difference 0 at byte 256.
TEST(MergedNoise, WeightRows) {
  std::vector<uint8_t> t(512 * 8);
  imagestab3_build_weight_rows(t.data(), 8, 8);
  const uint8_t q8[9] = {255, 251, 239, 219, 191, 155, 112, 60, 0};
  for (int d = 0; d <= 8; ++d) {
    EXPECT_EQ(t[256 + d], q8[d]) << d;
    EXPECT_EQ(t[256 - d], q8[d]);
  }
  // With q = 8 / 2 = 4 the weight at d = 3 is 255 * (16 - 9) / 16 = 111.6, stored as 112.
  const uint8_t q4[5] = {255, 239, 191, 112, 0};  // row 1: S = 8 over 2 frames
  for (int d = 0; d <= 4; ++d) EXPECT_EQ(t[512 + 256 + d], q4[d]);
  EXPECT_EQ(t[5 * 512 + 256], 255);  // q = 1 for 6 frames
  EXPECT_EQ(t[5 * 512 + 257], 0);
  for (int r = 0; r < 8; ++r)
    for (int d = -255; d <= 255; ++d)
      ASSERT_EQ(t[r * 512 + 256 + d], noise_test::weight_of(8, r + 1, d)) << r << " " << d;
  // q = 0 (S at most half the frames): every weight 0.
  imagestab3_build_weight_rows(t.data(), 8, 3);
  // 3 / 8 rounds to q = 0 and a weight is nonzero only for |d| < q, so even an equal neighbour
  // counts for nothing.
  EXPECT_EQ(t[7 * 512 + 256], 0);
}

struct Layout {
  int32_t format;
  const char* name;
};

// The planes the luma (chroma) call filters, as the oracle sees them.
std::vector<noise_test::PlaneRef> planes_of(Frame& f, bool chroma) {
  const int32_t F = f.im.format, W = f.im.width, H = f.im.height;
  std::vector<noise_test::PlaneRef> out;
  auto dense = [](int32_t n) {
    std::vector<int32_t> o(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) o[size_t(j)] = j;
    return o;
  };
  if (F >= 15 && F <= 22) {
    int32_t y0, y1, u, v;
    ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, F);
    const int32_t a = chroma ? std::min(u, v) : y0, b = chroma ? std::max(u, v) : y1;
    std::vector<int32_t> o(static_cast<size_t>(W));
    // A 4-byte group holds two samples of the wanted kind. With luma at bytes 1 and 3, samples 0
    // to 3 sit at bytes 1, 3, 5 and 7.
    for (int32_t j = 0; j < W; ++j) o[size_t(j)] = (j / 2) * 4 + ((j & 1) ? b : a);
    // Chroma samples alternate between the two components, so a step of 2 keeps each neighbour
    // within the same component.
    out.push_back({&f.plane[0], H, W, 2 * W, chroma ? 2 : 1, o});
    return out;
  }
  if (!chroma) {
    out.push_back({&f.plane[0], H, W, W, 1, dense(W)});
    return out;
  }
  const bool h420 = F == 25 || F == 26 || F == 28;
  const int32_t rows = h420 ? H / 2 : H;
  if (F == 24 || F == 26 || F == 27 || F == 28) {
    out.push_back({&f.plane[1], rows, W, W, 2, dense(W)});
  } else {
    out.push_back({&f.plane[1], rows, W / 2, W / 2, 1, dense(W / 2)});
    out.push_back({&f.plane[2], rows, W / 2, W / 2, 1, dense(W / 2)});
  }
  return out;
}

TEST(MergedNoise, EqualsTheRecomputedFilterInEveryLayoutAndKernel) {
  const Layout layouts[] = {{26, "NV12"}, {28, "NV21"}, {25, "I420"}, {24, "422SP"},
                            {23, "422P"}, {15, "YUYV"}, {20, "UYVY"}, {21, "VUYY"}};
  const int32_t W = 50, H = 38, n = 4;
  for (const Layout& L : layouts)
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::string(L.name) + " kernel " + std::to_string(kind));
      CoreFixture fx(W, H, n, L.format);
      Frame img(L.format, W, H);
      ImageStab3& k = *fx.core;
      ASSERT_EQ(ImageStab3_begin(&k, &img.im, n), VNR_OK);
      // A noisy ramp with a hard edge and clipped areas, and counts that vary per block.
      std::mt19937 rng(11 + kind);
      for (auto& p : img.plane)
        for (size_t i = 0; i < p.size(); ++i) {
          const int base = (i % 97) < 40 ? 30 : 220;
          p[i] = uint8_t(std::clamp(base + int(rng() % 41) - 20 + int(i % 7), 0, 255));
        }
      const int32_t mw = k.accumCountMap.width, mh = k.accumCountMap.height;
      std::vector<uint8_t> map(size_t(mw * mh));
      for (auto& v : map) v = uint8_t(rng() % n);
      std::copy(map.begin(), map.end(), k.accumCountMap.dat0);
      // A count v stands for v + 1 frames: luma strength 64 gives q = 64 at v = 0 and q = 16 at v
      // = 3, and chroma strength 32 gives half of that.
      k.lumaNoiseStrength = 64;
      k.chromaNoiseStrength = 32;
      k.lumaNoiseKernelMode = kind;
      k.chromaNoiseKernelMode = kind;
      Frame want(img);
      // H = 38 gives 19, cleared to 18. The even seam lets 4:2:0 chroma split at exactly half of
      // it, row 9.
      const int32_t s = k.ghostBlockShift, half = (H / 2) & ~1;
      for (auto& pl : planes_of(want, false))
        noise_test::filter(pl, kind, false, map, mw, mh, s, s, 64, n, half);
      const bool h420 = L.format == 25 || L.format == 26 || L.format == 28;
      // Planar chroma has one sample per two luma columns, so its column shift is one smaller to
      // reach the same block. Where both components share a row there are W samples, and the luma
      // shift fits.
      const uint32_t cs = (L.format == 23 || L.format == 25) ? s - 1 : s, rs = h420 ? s - 1 : s;
      for (auto& pl : planes_of(want, true))
        noise_test::filter(pl, kind, true, map, mw, mh, cs, rs, 32, n, h420 ? half / 2 : half);
      EXPECT_NE(want.plane[0], img.plane[0]);  // the filter changes the picture
      ASSERT_EQ(ImageStab3_reduceNoiseLuma(&k, &img.im, &img.im), VNR_OK);
      ASSERT_EQ(ImageStab3_reduceNoiseChroma(&k, &img.im, &img.im), VNR_OK);
      for (int p = 0; p < 3; ++p) EXPECT_EQ(img.plane[p], want.plane[p]) << "plane " << p;
      EXPECT_EQ(k.accum.diffWeightTable, nullptr);
    }
}

TEST(MergedNoise, OutOfPlaceFlatAreasOffStrengthAndRefusals) {
  CoreFixture fx(32, 16, 3, 26);
  Frame src(26, 32, 16), dst(26, 32, 16);
  ImageStab3& k = *fx.core;
  ASSERT_EQ(ImageStab3_begin(&k, &src.im, 3), VNR_OK);
  std::fill(src.plane[0].begin(), src.plane[0].end(), uint8_t(77));
  std::fill(src.plane[1].begin(), src.plane[1].end(), uint8_t(200));
  k.lumaNoiseStrength = 96;
  k.chromaNoiseStrength = 64;
  ASSERT_EQ(ImageStab3_reduceNoiseLuma(&k, &dst.im, &src.im), VNR_OK);
  ASSERT_EQ(ImageStab3_reduceNoiseChroma(&k, &dst.im, &src.im), VNR_OK);
  // Equal samples differ by 0, so the weighted mean is the sample itself, provided the fixed-point
  // reciprocal rounds back to it.
  EXPECT_EQ(dst.plane[0], src.plane[0]);  // a flat area keeps its value, border rows copied too
  EXPECT_EQ(dst.plane[1], src.plane[1]);
  // Strength off: a copy, or nothing in place.
  Frame dst2(26, 32, 16);
  k.lumaNoiseStrength = -1;
  ASSERT_EQ(ImageStab3_reduceNoiseLuma(&k, &dst2.im, &src.im), VNR_OK);
  EXPECT_EQ(dst2.plane[0], src.plane[0]);
  // The luma call must leave the chroma plane of the destination alone, so it keeps its initial
  // zeros.
  EXPECT_TRUE(std::all_of(dst2.plane[1].begin(), dst2.plane[1].end(), [](uint8_t v) { return v == 0; }));
  ASSERT_EQ(ImageStab3_reduceNoiseLuma(&k, &src.im, &src.im), VNR_OK);
  // A kernel mode outside 0..2.
  k.chromaNoiseKernelMode = 3;
  // The chroma strength is still 64 here, so the mode is refused while the filter is switched on.
  EXPECT_EQ(ImageStab3_reduceNoiseChroma(&k, &dst.im, &src.im), VNR_ERROR_UNSUPPORTED);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
