// Exposure-series motion: brightness order and chaining, the normalising table, the reliable rectangle
// and the clipping of the models; recovery of a known motion between differently exposed frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "hdrutil/hdrutil_exposure.h"
#include "hdrutil/hdrutil_mvec.h"
#include "hdrutil/hdrutil_shrink.h"
#include "tests/hdrutil/hdrutil_test_support.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

bool same(const Mvec6F32& a, const Mvec6F32& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
const Mvec6F32 kIdentity{32768, 0, 0, 0, 32768, 0};

// Frames of one textured scene, frame i moved by (dx[i], dy[i]) and exposed as mean[i] + spread[i] * t.
struct Series {
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<Image> images;
  std::vector<const Image*> frames;
  Series(int32_t w, int32_t h, const std::vector<double>& dx, const std::vector<double>& dy,
         const std::vector<int32_t>& mean, const std::vector<int32_t>& spread) {
    Texture tex(17, 6.0);
    for (size_t i = 0; i < dx.size(); ++i) {
      std::vector<uint8_t> p = render_shifted(tex, w, h, dx[i], dy[i]);
      for (uint8_t& v : p) {
        const double e = mean[i] + spread[i] * (v - 128) / 64.0;
        v = uint8_t(e < 0 ? 0 : e > 255 ? 255 : std::lround(e));
      }
      pixels.push_back(std::move(p));
    }
    images.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      Image& im = images[i];
      im = Image{};
      im.width = w, im.height = h, im.format = IMAGE_FORMAT_UINT8, im.external = 1;
      im.dat0 = pixels[i].data();
#if VNR_IMAGE_HAS_PITCHES
      im.pitch0 = w;
#endif
    }
    for (Image& im : images) frames.push_back(&im);
  }
};

class ExposureSeries : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(construct_MvecDetect(&md, env.get()), VNR_OK);
    md.normalize = 0;
    md.modelType = 6;
    factor = MvecDetect_setInputImageParam(&md, 160, 320, 240);
    ASSERT_EQ(factor, 2);
    ASSERT_EQ(MvecDetect_setResoParam(&md, 24, 48, 24, 4, 10), 0);
    env.mark();
  }
  // The pair model of the brightness neighbours base (rank k) and other (rank k - 1), measured the way
  // the operation measures it: both shrunk through their tables, other measured against base.
  Mvec6F32 pair(const Series& s, int32_t base, int32_t other, const std::vector<int32_t>& mean,
                const std::vector<int32_t>& spread) {
    const int32_t sw = (md.cropRight - md.cropLeft) / factor, sh = (md.cropBottom - md.cropTop) / factor;
    std::vector<uint8_t> a(size_t(sw) * sh), b(size_t(sw) * sh);
    const Rect crop{md.cropLeft, md.cropTop, md.cropRight, md.cropBottom};
    for (auto [frame, buf] : {std::pair{base, &a}, {other, &b}}) {
      uint8_t table[256];
      detail::hdrutil_exposure_table(table, mean[frame], spread[frame]);
      Image d{};
      d.width = sw, d.height = sh, d.format = IMAGE_FORMAT_UINT8, d.dat0 = buf->data();
#if VNR_IMAGE_HAS_PITCHES
      d.pitch0 = sw;
#endif
      EXPECT_EQ(HDRUtil_alignedShrinkY(nullptr, &d, s.frames[frame], &crop, factor, nullptr, table), VNR_OK);
    }
    EXPECT_EQ(MvecDetect_begin(&md), VNR_OK);
    EXPECT_EQ(Image_init(&md.curPyramid[0], sw, sh, a.data(), IMAGE_FORMAT_UINT8), VNR_OK);
    EXPECT_EQ(MvecDetect_detectMvec(&md, nullptr, nullptr), VNR_OK);
    EXPECT_EQ(Image_init(&md.curPyramid[0], sw, sh, b.data(), IMAGE_FORMAT_UINT8), VNR_OK);
    EXPECT_EQ(MvecDetect_detectMvec(&md, nullptr, nullptr), VNR_OK);
    const Mvec6F32 r = md.result;
    EXPECT_EQ(MvecDetect_end(&md), VNR_OK);
    return r;
  }
  Mvec6F32 mul(const Mvec6F32& a, const Mvec6F32& b) {
    Mvec6F32 o;
    EXPECT_EQ(HDRUtil_Mvec6F32_mul(&o, &a, &b), VNR_OK);
    return o;
  }
  Mvec6F32 inv(const Mvec6F32& a) {
    Mvec6F32 o;
    EXPECT_EQ(HDRUtil_Mvec6F32_inv(&o, &a), VNR_OK);
    return o;
  }

  hdrutil_test::Env env;
  MvecDetect md;
  int32_t factor = 0;
};

TEST_F(ExposureSeries, BrightnessOrderChainsNeighbourModelsToFrameZero) {
  const std::vector<double> dx{0, 3, -2}, dy{0, -2, 1};
  {
    // Means 50, 10, 30: order 1, 2, 0; frame 0 has rank 2; out[2] = pair[2], out[1] = pair[1] x pair[2].
    const std::vector<int32_t> mean{50, 10, 30}, spread{40, 30, 35};
    Series s(320, 240, dx, dy, mean, spread);
    Mvec6F32 out[3];
    ASSERT_EQ(HDRUtil_detectMvecs(nullptr, out, &md, factor, s.frames.data(), mean.data(), spread.data(), 3,
                                  env.get()),
              VNR_OK);
    const Mvec6F32 p1 = pair(s, 2, 1, mean, spread), p2 = pair(s, 0, 2, mean, spread);
    EXPECT_TRUE(same(out[0], kIdentity));
    EXPECT_TRUE(same(out[2], p2));
    EXPECT_TRUE(same(out[1], mul(p1, p2)));
  }
  {
    // Means 90, 40, 200: order 1, 0, 2; frame 0 has rank 1; out[1] = pair[1], out[2] = pair[2]^-1.
    const std::vector<int32_t> mean{90, 40, 200}, spread{40, 20, 30};
    Series s(320, 240, dx, dy, mean, spread);
    Mvec6F32 out[3];
    ASSERT_EQ(HDRUtil_detectMvecs(nullptr, out, &md, factor, s.frames.data(), mean.data(), spread.data(), 3,
                                  env.get()),
              VNR_OK);
    EXPECT_TRUE(same(out[0], kIdentity));
    EXPECT_TRUE(same(out[1], pair(s, 0, 1, mean, spread)));
    EXPECT_TRUE(same(out[2], inv(pair(s, 2, 0, mean, spread))));
  }
  EXPECT_TRUE(env.clean());
}

TEST_F(ExposureSeries, RecoversAKnownTranslationBetweenDifferentExposures) {
  // Frame 1's content is moved by (+6, -4) pixels, frame 2's by (-4, +2); each has its own exposure.
  const std::vector<double> dx{0, 6, -4}, dy{0, -4, 2};
  const std::vector<int32_t> mean{120, 60, 190}, spread{40, 20, 30};
  Series s(320, 240, dx, dy, mean, spread);
  Mvec6F32 out[3];
  hdrutil_test::Executor ex(env.get(), 2);
  env.mark();
  ASSERT_EQ(HDRUtil_detectMvecs(ex.get(), out, &md, factor, s.frames.data(), mean.data(), spread.data(), 3,
                                env.get()),
            VNR_OK);
  EXPECT_TRUE(same(out[0], kIdentity));
  for (int i = 1; i < 3; ++i) {
    // The models map a frame-0 position to where that content lies in frame i.
    EXPECT_NEAR(out[i].tx / 32768.0, dx[i], 0.5) << i;
    EXPECT_NEAR(out[i].ty / 32768.0, dy[i], 0.5) << i;
    EXPECT_NEAR(out[i].a, 32768, 400) << i;
    EXPECT_NEAR(out[i].d, 32768, 400) << i;
  }
  EXPECT_TRUE(env.clean());
}

TEST_F(ExposureSeries, CountsZeroAndOneAndRefusals) {
  const std::vector<int32_t> mean{100}, spread{30};
  Series s(320, 240, {0}, {0}, mean, spread);
  Mvec6F32 out[1] = {{1, 2, 3, 4, 5, 6}};
  // Count 0: nothing to measure, no scratch taken (even without an environment), out untouched.
  EXPECT_EQ(
      HDRUtil_detectMvecs(nullptr, out, &md, factor, s.frames.data(), mean.data(), spread.data(), 0, nullptr),
      VNR_OK);
  EXPECT_TRUE(same(out[0], Mvec6F32{1, 2, 3, 4, 5, 6}));
  // Count 1: the identity, the detector never started.
  EXPECT_EQ(HDRUtil_detectMvecs(nullptr, out, &md, factor, s.frames.data(), mean.data(), spread.data(), 1,
                                env.get()),
            VNR_OK);
  EXPECT_TRUE(same(out[0], kIdentity));
  EXPECT_EQ(md.curPyramid, nullptr);
  EXPECT_TRUE(env.clean());
  auto call = [&](Mvec6F32* o, MvecDetect* d, int32_t f, const Image* const* fr, const int32_t* m,
                  const int32_t* sp,
                  int32_t n) { return HDRUtil_detectMvecs(nullptr, o, d, f, fr, m, sp, n, env.get()); };
  EXPECT_EQ(call(nullptr, &md, 2, s.frames.data(), mean.data(), spread.data(), 1), VNR_ERROR_PARAM);
  EXPECT_EQ(call(out, nullptr, 2, s.frames.data(), mean.data(), spread.data(), 1), VNR_ERROR_PARAM);
  EXPECT_EQ(call(out, &md, 0, s.frames.data(), mean.data(), spread.data(), 1), VNR_ERROR_PARAM);
  EXPECT_EQ(call(out, &md, 2, nullptr, mean.data(), spread.data(), 1), VNR_ERROR_PARAM);
  EXPECT_EQ(call(out, &md, 2, s.frames.data(), nullptr, spread.data(), 1), VNR_ERROR_PARAM);
  EXPECT_EQ(call(out, &md, 2, s.frames.data(), mean.data(), nullptr, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(call(out, &md, 2, s.frames.data(), mean.data(), spread.data(), -1), VNR_ERROR_PARAM);
  // Scratch sized in 64 bits: counts whose arrays pass 2^31 bytes are refused before any frame is read.
  for (int32_t n : {int32_t(1) << 29, INT32_MAX}) {
    EXPECT_EQ(call(out, &md, 2, s.frames.data(), mean.data(), spread.data(), n), VNR_ERROR_MALLOC) << n;
    EXPECT_TRUE(env.clean()) << n;
  }
  md.normalize = 1;
  EXPECT_EQ(call(out, &md, 2, s.frames.data(), mean.data(), spread.data(), 1), VNR_ERROR_PARAM);
  md.normalize = 0;
  // A crop that is no multiple of the factor makes the shrink refuse its destination; all is released.
  md.cropRight -= 1;
  EXPECT_EQ(call(out, &md, 2, s.frames.data(), mean.data(), spread.data(), 1), VNR_ERROR_PARAM);
  EXPECT_TRUE(env.clean());
  // No room for the scratch.
  hdrutil_test::Env tiny(256);
  EXPECT_EQ(
      HDRUtil_detectMvecs(nullptr, out, &md, 2, s.frames.data(), mean.data(), spread.data(), 1, tiny.get()),
      VNR_ERROR_MALLOC);
}

TEST(ExposureTable, MeanToMiddleAndSpreadToHalfTheRange) {
  uint8_t t[256];
  for (int32_t spread : {-5, 0, 1}) {
    // Step 32768: 0 below the mean, 128 at it, 255 above.
    detail::hdrutil_exposure_table(t, 100, spread);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(t[v], v < 100 ? 0 : v == 100 ? 128 : 255) << v;
  }
  struct Case {
    int32_t mean, spread;
  } cases[] = {{128, 128}, {60, 20}, {200, 7}, {0, 300}, {255, 2}};
  for (const Case& c : cases) {
    detail::hdrutil_exposure_table(t, c.mean, c.spread);
    const int32_t g = ((c.spread >> 1) + 32768) / c.spread;
    for (int v = 0; v < 256; ++v) {
      const int32_t e = (((v - c.mean) * g) >> 8) + 128;
      EXPECT_EQ(t[v], e < 0 ? 0 : e > 255 ? 255 : e) << c.mean << "/" << c.spread << " v " << v;
    }
  }
}

TEST(ReliableRect, FrameCoveredByEveryModelWithEvenBounds) {
  struct Case {
    int32_t w, h, count;
    Mvec6F32 m;
    Rect want;
  } cases[] = {
      {641, 480, 2, kIdentity, {0, 0, 640, 480}},
      {641, 480, 1, {32768, 0, 98304, 0, 32768, 0}, {0, 0, 638, 480}},   // +3 px: the inverse shifts by -3
      {640, 480, 1, {32768, 0, 327680, 0, 32768, 0}, {0, 0, 630, 480}},  // +10 px
      {640, 480, 1, {32768, 0, -163840, 0, 32768, 98304}, {6, 0, 640, 476}},  // -5 px, +3 px
      {101, 77, 0, kIdentity, {0, 0, 100, 76}},
  };
  for (const Case& c : cases) {
    std::vector<Mvec6F32> models(size_t(c.count > 0 ? c.count : 1), c.m);
    Rect r{9, 9, 9, 9};
    ASSERT_EQ(HDRUtil_calcReliableRect(&r, models.data(), c.w, c.h, c.count), VNR_OK);
    EXPECT_EQ(std::memcmp(&r, &c.want, sizeof r), 0)
        << c.w << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // A rotation: each side bounded by its two frame corners carried through the inverse.
  const Mvec6F32 rot{32700, -2000, 0, 2000, 32700, 0};
  Rect r;
  ASSERT_EQ(HDRUtil_calcReliableRect(&r, &rot, 400, 300, 1), VNR_OK);
  Mvec6F32 i;
  ASSERT_EQ(HDRUtil_Mvec6F32_inv(&i, &rot), VNR_OK);
  auto ceil15 = [](int64_t v) { return int32_t((v + 32767) >> 15); };
  auto floor15 = [](int64_t v) { return int32_t(v >> 15); };
  const int32_t left = std::max({0, ceil15(i.tx), ceil15(int64_t(i.b) * 300 + i.tx)});
  const int32_t right = std::min(
      {400, floor15(int64_t(i.a) * 400 + i.tx), floor15(int64_t(i.a) * 400 + int64_t(i.b) * 300 + i.tx)});
  EXPECT_EQ(r.left, (left + 1) / 2 * 2);
  EXPECT_EQ(r.right, right / 2 * 2);
  // Refusals, and a singular model.
  const Mvec6F32 sing{0, 0, 5, 0, 0, 7};
  EXPECT_EQ(HDRUtil_calcReliableRect(nullptr, &rot, 400, 300, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_calcReliableRect(&r, nullptr, 400, 300, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_calcReliableRect(&r, nullptr, 400, 300, 0), VNR_OK);
  EXPECT_EQ(HDRUtil_calcReliableRect(&r, &rot, 0, 300, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_calcReliableRect(&r, &rot, 400, -1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_calcReliableRect(&r, &sing, 400, 300, 1), VNR_ERROR_GENERIC);
}

TEST(ClipMvecs, RectangleScaledToFillTheFrame) {
  std::mt19937 rng(3);
  std::vector<Mvec6F32> models(4);
  for (auto& m : models) {
    m = {int32_t(32768 + rng() % 2000), int32_t(rng() % 500),          int32_t(rng() % 100000),
         int32_t(rng() % 500),          int32_t(32768 - rng() % 2000), -int32_t(rng() % 100000)};
  }
  // The full rectangle: s = 32768, the models unchanged, for odd and even sizes.
  for (auto [w, h] : {std::pair{640, 480}, {641, 479}, {1, 1}}) {
    std::vector<Mvec6F32> copy = models;
    Rect r{0, 0, w, h};
    ASSERT_EQ(HDRUtil_clipMvecs(&r, copy.data(), w, h, 4), VNR_OK);
    for (size_t i = 0; i < copy.size(); ++i) EXPECT_TRUE(same(copy[i], models[i])) << w;
  }
  // A smaller rectangle: model x (T2 x S x T1) with the smaller of the two ratios.
  std::vector<Mvec6F32> copy = models;
  Rect r{10, 6, 630, 470};
  ASSERT_EQ(HDRUtil_clipMvecs(&r, copy.data(), 640, 480, 4), VNR_OK);
  EXPECT_EQ(std::memcmp(&r, &(const Rect&)Rect{0, 0, 640, 480}, sizeof r), 0);
  const int32_t s = 480 * 620 > 640 * 464 ? (240 + 464 * 32768) / 480 : (320 + 620 * 32768) / 640;
  const Mvec6F32 t1{32768, 0, -(320 << 15), 0, 32768, -(240 << 15)}, sc{s, 0, 0, 0, s, 0};
  const Mvec6F32 t2{32768, 0, 320 << 15, 0, 32768, 238 << 15};
  Mvec6F32 c;
  HDRUtil_Mvec6F32_mul(&c, &sc, &t1);
  HDRUtil_Mvec6F32_mul(&c, &t2, &c);
  for (size_t i = 0; i < copy.size(); ++i) {
    Mvec6F32 want;
    HDRUtil_Mvec6F32_mul(&want, &models[i], &c);
    EXPECT_TRUE(same(copy[i], want)) << i;
  }
  // Count 0 resets the rectangle only; refusals.
  Rect q{4, 4, 20, 20};
  EXPECT_EQ(HDRUtil_clipMvecs(&q, nullptr, 64, 48, 0), VNR_OK);
  EXPECT_EQ(std::memcmp(&q, &(const Rect&)Rect{0, 0, 64, 48}, sizeof q), 0);
  EXPECT_EQ(HDRUtil_clipMvecs(nullptr, copy.data(), 64, 48, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_clipMvecs(&q, nullptr, 64, 48, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_clipMvecs(&q, copy.data(), 0, 48, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_clipMvecs(&q, copy.data(), 64, 0, 1), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
