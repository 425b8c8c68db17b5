#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engines/nightportrait/night_portrait_renderer.h"
#include "engines/nightportrait/np_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kW = 24, kH = 16;

Mvec6F32 translation(int32_t tx, int32_t ty) {
  return Mvec6F32{32768, 0, tx, 0, 32768, ty};
}

struct Installed {
  NightPortraitRenderer r{};
  explicit Installed(int32_t format) {
    EXPECT_EQ(construct_NightPortraitRenderer(&r, nullptr), VNR_OK);
    Image probe{};
    probe.format = format;
    EXPECT_EQ(r.init(&r, &probe), VNR_OK) << format;
  }
};

class RendererLayouts : public ::testing::TestWithParam<int32_t> {};

// A whole-pixel translation copies the shifted pixels (phase 0, 0) and the nearest chroma; a block whose
// footprint leaves the source keeps the destination's bytes.
TEST_P(RendererLayouts, WarpByOnePixelCopiesShiftedPixels) {
  const int32_t f = GetParam();
  Installed k(f);
  NpFrame src(f, kW, kH), dst(f, kW, kH), before(f, kW, kH);
  src.fill_random(1);
  dst.fill_random(2);
  before.copy_from(dst);
  const Mvec6F32 m = translation(32768, 2 * 32768);
  const velnor_Rect valid{0, 0, kW, kH};
  ASSERT_EQ(k.r.warp(&k.r, &dst.im, &src.im, &m, &valid, 0, 0), VNR_OK);
  for (int32_t y = 0; y < kH; y += 2)
    for (int32_t x = 0; x < kW; x += 2) {
      const int32_t ix = x + 1, iy = y + 2;
      const bool inside = ix + 2 < kW && iy + 2 < kH;
      for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i)
          EXPECT_EQ(dst.Y(x + i, y + j), inside ? src.Y(ix + i, iy + j) : before.Y(x + i, y + j))
              << f << " " << x << "," << y;
      for (int32_t j = 0; j < (is_420(f) ? 1 : 2); ++j)
        for (int c = 0; c < 2; ++c)
          EXPECT_EQ(dst.C(c, x, y + j), inside ? src.C(c, ix, iy + j) : before.C(c, x, y + j)) << f;
    }
}

// Half a pixel in x gives phase 2 and the floor of the mean of two neighbours.
TEST_P(RendererLayouts, WarpByHalfPixelTakesFloorOfMean) {
  const int32_t f = GetParam();
  Installed k(f);
  NpFrame src(f, kW, kH), dst(f, kW, kH);
  src.fill_random(3);
  const Mvec6F32 m = translation(16384, 0);
  const velnor_Rect valid{2, 2, kW - 4, kH - 4};
  ASSERT_EQ(k.r.warp(&k.r, &dst.im, &src.im, &m, &valid, 2, 2), VNR_OK);
  for (int32_t y = 2; y < kH - 4; ++y)
    for (int32_t x = 2; x < kW - 4; ++x)
      EXPECT_EQ(dst.Y(x, y), (src.Y(x, y) + src.Y(x + 1, y)) >> 1) << f << " " << x << "," << y;
  EXPECT_EQ(dst.Y(0, 0), 0);  // outside the valid rectangle
}

// Quarter phases in both directions: the bilinear weights (4 - fx)(4 - fy) ... over 16, floored.
TEST_P(RendererLayouts, WarpQuarterPhasesUseBilinearWeights) {
  const int32_t f = GetParam();
  Installed k(f);
  NpFrame src(f, kW, kH), dst(f, kW, kH);
  src.fill_random(4);
  for (int32_t fx = 0; fx < 4; ++fx)
    for (int32_t fy = 0; fy < 4; ++fy) {
      const Mvec6F32 m = translation(fx * 8192 + 100, fy * 8192 + 32768 + 50);
      const velnor_Rect valid{0, 0, kW, kH};
      ASSERT_EQ(k.r.warp(&k.r, &dst.im, &src.im, &m, &valid, 0, 0), VNR_OK);
      for (int32_t y = 0; y + 4 < kH; ++y)
        for (int32_t x = 0; x + 3 < kW; ++x) {
          const int32_t sx = x, sy = y + 1;
          const int32_t v = ((4 - fx) * (4 - fy) * src.Y(sx, sy) + fx * (4 - fy) * src.Y(sx + 1, sy) +
                             (4 - fx) * fy * src.Y(sx, sy + 1) + fx * fy * src.Y(sx + 1, sy + 1)) >>
                            4;
          ASSERT_EQ(dst.Y(x, y), v) << f << " phase " << fx << "," << fy << " at " << x << "," << y;
        }
    }
}

// The identity over the whole image leaves the last two columns and rows unwritten.
TEST_P(RendererLayouts, IdentityWarpLeavesLastTwoRowsAndColumns) {
  const int32_t f = GetParam();
  Installed k(f);
  NpFrame src(f, kW, kH), dst(f, kW, kH);
  src.fill_random(5);
  const Mvec6F32 m = translation(0, 0);
  const velnor_Rect valid{0, 0, kW, kH};
  ASSERT_EQ(k.r.warp(&k.r, &dst.im, &src.im, &m, &valid, 0, 0), VNR_OK);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      EXPECT_EQ(dst.Y(x, y), (x < kW - 2 && y < kH - 2) ? src.Y(x, y) : 0) << f << " " << x << "," << y;
}

// The blend against a reference written from the layout's geometry: luma by its own mask value, chroma
// by the mean mask value of the pixels it covers; masks 0 and 127 and random masks up to 255.
TEST_P(RendererLayouts, BlendMatchesPerSampleRule) {
  const int32_t f = GetParam();
  Installed k(f);
  auto sample = [](int32_t m, int32_t a, int32_t b) {
    const int32_t s = m * a + ((128 - m) & 255) * b + 64;
    return s >= 32768 ? 255 : s >> 7;
  };
  for (int mode = 0; mode < 3; ++mode) {
    NpFrame s1(f, kW, kH), s2(f, kW, kH), dst(f, kW, kH), before(f, kW, kH);
    s1.fill_random(6);
    s2.fill_random(7);
    dst.fill_random(8);
    before.copy_from(dst);
    NpMask mask(kW, kH, mode == 0 ? 0 : 127);
    std::mt19937 rng(9);
    if (mode == 2)
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) mask.at(x, y) = uint8_t(rng() & 255);
    const velnor_Rect valid{4, 2, kW - 2, kH - 4};
    ASSERT_EQ(k.r.blend(&k.r, &dst.im, &s1.im, &s2.im, &valid, &mask.im), VNR_OK);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const bool in = x >= valid.left && x < valid.right && y >= valid.top && y < valid.bottom;
        const int32_t want = in ? sample(mask.at(x, y), s1.Y(x, y), s2.Y(x, y)) : before.Y(x, y);
        ASSERT_EQ(dst.Y(x, y), want) << f << " mode " << mode << " at " << x << "," << y;
        if (mode == 0 && in) {
          ASSERT_EQ(dst.Y(x, y), s2.Y(x, y));
        }
        if ((x & 1) || (is_420(f) && (y & 1))) continue;
        int32_t mc = (mask.at(x, y) + mask.at(x + 1, y) + 1) >> 1;
        if (is_420(f))
          mc = (mask.at(x, y) + mask.at(x + 1, y) + mask.at(x, y + 1) + mask.at(x + 1, y + 1) + 2) >> 2;
        for (int c = 0; c < 2; ++c) {
          const int32_t w = in ? sample(mc, s1.C(c, x, y), s2.C(c, x, y)) : before.C(c, x, y);
          ASSERT_EQ(dst.C(c, x, y), w) << f << " chroma " << c << " mode " << mode << " at " << x << "," << y;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, RendererLayouts, ::testing::ValuesIn(kNpFormats));

TEST(NightPortraitRenderer, InitDispatchesByFamilyAndRefusesOtherFormats) {
  NightPortraitRenderer r{};
  ASSERT_EQ(construct_NightPortraitRenderer(&r, nullptr), VNR_OK);
  EXPECT_EQ(r.init, NightPortraitRenderer_init);
  Image im{};
  struct Case {
    int32_t format;
    NightPortraitBlendFn blend;
  };
  const Case cases[] = {
      {15, NightPortraitRenderer_blend_Yuv422I},  {17, NightPortraitRenderer_blend_Yuv422I},
      {22, NightPortraitRenderer_blend_Yuv422I},  {23, NightPortraitRenderer_blend_Yuv422P},
      {24, NightPortraitRenderer_blend_Yuv422SP}, {27, NightPortraitRenderer_blend_Yuv422SP},
      {25, NightPortraitRenderer_blend_Yuv420P},  {26, NightPortraitRenderer_blend_Yuv420SP},
      {28, NightPortraitRenderer_blend_Yuv420SP}};
  for (const Case& c : cases) {
    im.format = c.format;
    ASSERT_EQ(NightPortraitRenderer_init(&r, &im), VNR_OK);
    EXPECT_EQ(r.blend, c.blend) << c.format;
  }
  EXPECT_EQ(r.warp, NightPortraitRenderer_warp_Yuv420SP);
  for (int32_t bad : {0, 1, 14, 29, 35, 56, 255}) {
    im.format = bad;
    EXPECT_EQ(NightPortraitRenderer_init(&r, &im), VNR_ERROR_UNSUPPORTED) << bad;
  }
  im.format = 26;
  EXPECT_EQ(NightPortraitRenderer_initYuv420P(&r, &im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(NightPortraitRenderer_initYuv422I(&r, &im), VNR_ERROR_UNSUPPORTED);
  im.format = 25;
  EXPECT_EQ(NightPortraitRenderer_initYuv420SP(&r, &im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(destruct_NightPortraitRenderer(&r), VNR_OK);
}

// The packed kernels refuse a format whose byte positions are unknown.
TEST(NightPortraitRenderer, PackedKernelsPassOnTheBytePositionFailure) {
  NightPortraitRenderer r{};
  construct_NightPortraitRenderer(&r, nullptr);
  NpFrame a(26, 8, 8), b(26, 8, 8);
  NpMask mask(8, 8);
  const velnor_Rect valid{0, 0, 8, 8};
  const Mvec6F32 m = translation(0, 0);
  EXPECT_EQ(NightPortraitRenderer_blend_Yuv422I(&r, &a.im, &a.im, &b.im, &valid, &mask.im),
            VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(NightPortraitRenderer_warp_Yuv422I(&r, &a.im, &b.im, &m, &valid, 0, 0), VNR_ERROR_UNSUPPORTED);
}

// Images smaller than the valid rectangle: only their common area is walked (the sanitizers watch).
TEST(NightPortraitRenderer, ValidRectangleBeyondTheImagesIsClipped) {
  for (int32_t f : kNpFormats) {
    NightPortraitRenderer r{};
    construct_NightPortraitRenderer(&r, nullptr);
    Image probe{};
    probe.format = f;
    ASSERT_EQ(r.init(&r, &probe), VNR_OK);
    NpFrame big(f, 16, 12), small(f, 10, 6);
    big.fill_random(10);
    NpMask mask(12, 8, 0);
    const velnor_Rect valid{-4, -2, 40, 30};
    const Mvec6F32 m = translation(-5 * 32768, 3 * 32768);
    EXPECT_EQ(r.warp(&r, &small.im, &big.im, &m, &valid, -4, -2), VNR_OK);
    EXPECT_EQ(r.blend(&r, &small.im, &big.im, &big.im, &valid, &mask.im), VNR_OK);
    EXPECT_EQ(small.Y(8, 4), big.Y(8, 4)) << f;  // mask 0 takes the second source
  }
}

// The vector row of the packed blend gives the scalar row's bytes for every order, any mask value and
// row lengths around the vector step.
TEST(NightPortraitRenderer, PackedBlendVectorRowEqualsScalarRow) {
  std::mt19937 rng(11);
  for (int32_t f = 15; f <= 22; ++f) {
    const int32_t* pos = packed_positions_of(f);
    for (int32_t groups : {1, 7, 8, 9, 16, 23, 40}) {
      std::vector<uint8_t> s1(size_t(4 * groups)), s2(s1.size()), m(size_t(2 * groups));
      for (auto& v : s1) v = uint8_t(rng());
      for (auto& v : s2) v = uint8_t(rng());
      for (auto& v : m) v = uint8_t(rng());
      std::vector<uint8_t> scalar(s1.size()), vector(s1.size());
      detail::np_blend_packed_row_scalar(scalar.data(), s1.data(), s2.data(), m.data(), groups, pos);
      const int32_t done =
          detail::np_blend_packed_row_neon(vector.data(), s1.data(), s2.data(), m.data(), groups, pos);
      EXPECT_EQ(done, groups / 8 * 8);
      detail::np_blend_packed_row_scalar(vector.data() + 4 * done, s1.data() + 4 * done, s2.data() + 4 * done,
                                         m.data() + 2 * done, groups - done, pos);
      EXPECT_EQ(scalar, vector) << f << " groups " << groups;
    }
  }
}

// A frame of a layout with a luma plane (ids 23 to 28) whose planes have rows `extra` bytes longer than
// their samples and start `offset` bytes into buffers that end where the planes end.
struct PaddedFrame {
  std::vector<uint8_t> buf[3];
  Image im{};
  PaddedFrame(int32_t f, int32_t w, int32_t h, int32_t extra, int32_t offset, uint32_t seed) {
    std::mt19937 rng(seed);
    const bool planar = is_planar(f);
    const int32_t rows[3] = {h, is_420(f) ? h / 2 : h, planar ? (is_420(f) ? h / 2 : h) : 0};
    const int32_t bytes[3] = {w, planar ? w / 2 : w, planar ? w / 2 : 0};
    int32_t pitch[3] = {};
    uint8_t* dat[3] = {};
    for (int p = 0; p < 3; ++p) {
      if (bytes[p] == 0) continue;
      pitch[p] = bytes[p] + extra;
      buf[p].resize(size_t(offset) + size_t(pitch[p]) * size_t(rows[p]));
      for (auto& v : buf[p]) v = uint8_t(rng());
      dat[p] = buf[p].data() + offset;
    }
    im.width = w, im.height = h, im.format = f, im.external = 1;
    im.dat0 = dat[0], im.pitch0 = pitch[0];
    im.dat1 = dat[1], im.pitch1 = pitch[1];
    im.dat2 = dat[2], im.pitch2 = pitch[2];
  }
  PaddedFrame(const PaddedFrame& o) : im(o.im) {
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      buf[p] = o.buf[p];
      if (!buf[p].empty()) *dat[p] = buf[p].data() + (*dat[p] - o.buf[p].data());
    }
  }
  bool operator==(const PaddedFrame& o) const {
    return buf[0] == o.buf[0] && buf[1] == o.buf[1] && buf[2] == o.buf[2];
  }
};

// The blends' vector steps against the per-sample rule: every layout with a luma plane, masks over the
// whole byte range (the wrapping weight and the saturation), rectangles of odd bounds and of widths
// around the step, rows longer than their samples and planes at odd addresses.
TEST(NightPortraitRenderer, BlendVectorStepsGiveTheSampleBytes) {
  std::mt19937 rng(21);
  for (int32_t f = 23; f <= 28; ++f)
    for (int32_t w : {34, 50, 96})
      for (const velnor_Rect& v :
           {velnor_Rect{0, 0, w, 10}, velnor_Rect{1, 1, w - 1, 9},
            velnor_Rect{2, 2, 18 + 2 * int32_t(rng() % 8), 8}, velnor_Rect{4, 0, w, 7}}) {
        SCOPED_TRACE(std::to_string(f) + " width " + std::to_string(w) + " right " + std::to_string(v.right));
        const int32_t extra = int32_t(rng() % 5), offset = int32_t(rng() % 4);
        PaddedFrame out(f, w, 10, extra, offset, rng()), s2(f, w, 10, extra + 1, offset, rng());
        const bool low = rng() % 2 == 0;  // the engine's masks: 0..127
        std::vector<uint8_t> maskBytes(size_t(offset) + size_t(w + extra) * 10);
        for (auto& b : maskBytes) b = uint8_t(low ? rng() % 128 : rng());
        Image m{};
        m.width = w, m.height = 10, m.format = IMAGE_FORMAT_UINT8, m.external = 1;
        m.dat0 = maskBytes.data() + offset, m.pitch0 = w + extra;
        PaddedFrame a(out), b(out);
        // In place, as the engine blends: the output is the first source.
        ASSERT_EQ(detail::np_blend_planes(&a.im, &a.im, &s2.im, &v, &m, true), VNR_OK);
        ASSERT_EQ(detail::np_blend_planes(&b.im, &b.im, &s2.im, &v, &m, false), VNR_OK);
        ASSERT_TRUE(a == b);
        EXPECT_FALSE(a == out);
      }
}

// The warps' runs of eight blocks against block by block: translations (every run of one source
// position), motions near the identity (runs broken where a phase or the row changes), a rotation of a
// few degrees (hardly any run), footprints across every edge of the source, rows longer than their
// samples and planes at odd addresses.
TEST(NightPortraitRenderer, WarpRunsOfEightBlocksGiveTheBlockBytes) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t f = 23; f <= 28; ++f)
    for (int iter = 0; iter < 24; ++iter) {
      SCOPED_TRACE(std::to_string(f) + " iteration " + std::to_string(iter));
      const double ang = iter % 3 == 0 ? 0.0 : iter % 3 == 1 ? 0.004 * u(rng) : 0.06 * u(rng);
      const double sc = iter % 3 == 0 ? 1.0 : 1.0 + 0.003 * u(rng);
      const double tx = iter % 4 == 3 ? -6 + 2 * u(rng) : 4 * u(rng), ty = 3 * u(rng);
      const Mvec6F32 m{int32_t(std::lround(32768 * sc * std::cos(ang))),
                       int32_t(std::lround(-32768 * sc * std::sin(ang))),
                       int32_t(std::lround(32768 * tx)),
                       int32_t(std::lround(32768 * sc * std::sin(ang))),
                       int32_t(std::lround(32768 * sc * std::cos(ang))),
                       int32_t(std::lround(32768 * ty))};
      const int32_t w = 40 + 2 * int32_t(rng() % 40), h = 8 + 2 * int32_t(rng() % 6);
      const int32_t extra = int32_t(rng() % 5), offset = int32_t(rng() % 4);
      const int32_t sw = w + 2 * int32_t(rng() % 3);
      const uint32_t srcSeed = rng(), dstSeed = rng();
      PaddedFrame src(f, sw, h, extra, offset, srcSeed), dst(f, w, h, extra + 2, 3 - offset, dstSeed);
      const velnor_Rect v{2 * int32_t(rng() % 3), 2 * int32_t(rng() % 2), w - 2 * int32_t(rng() % 3), h};
      PaddedFrame a(dst), b(dst);
      ASSERT_EQ(detail::np_warp_planes(&a.im, &src.im, &m, &v, v.left, v.top, true), VNR_OK);
      ASSERT_EQ(detail::np_warp_planes(&b.im, &src.im, &m, &v, v.left, v.top, false), VNR_OK);
      ASSERT_TRUE(a == b);
      EXPECT_FALSE(a == dst);
    }
}

TEST(NightPortraitRenderer, NullArgumentsAreRefused) {
  NightPortraitRenderer r{};
  construct_NightPortraitRenderer(&r, nullptr);
  NpFrame a(26, 8, 8);
  NpMask mask(8, 8);
  const velnor_Rect valid{0, 0, 8, 8};
  const Mvec6F32 m = translation(0, 0);
  EXPECT_EQ(NightPortraitRenderer_warp_Yuv420SP(&r, &a.im, &a.im, nullptr, &valid, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortraitRenderer_warp_Yuv420SP(&r, &a.im, nullptr, &m, &valid, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortraitRenderer_blend_Yuv420SP(&r, &a.im, &a.im, &a.im, nullptr, &mask.im),
            VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortraitRenderer_blend_Yuv420SP(&r, &a.im, &a.im, &a.im, &valid, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortraitRenderer_init(nullptr, &a.im), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_NightPortraitRenderer(nullptr, nullptr), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
