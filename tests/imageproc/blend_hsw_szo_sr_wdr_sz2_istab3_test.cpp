// Masked blend: the inline UINT8 and RGB888 paths, the YUV strips (rounded, and in the vector instances
// the saturating vector rule over the first width & ~15 bytes) against a scalar model of that
// arithmetic, the chroma weights, odd widths, the RGB888 wrapper and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imageproc/imageproc_arith.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::kPad;
using iptest::Proc;
using iptest::TImage;

// Selects the arithmetic that the YUV tests expect; in hsw each strip byte follows the rounded
// rule.
constexpr bool kVector = kInstance != Instance::hsw;

// Truncating mix with weights out of 128: 200 and 100 at weight 64 give (12800 + 6400) >> 7 = 150.
// The mask keeps the low byte, so a larger result would wrap instead of saturating.
int32_t mix(int32_t a, int32_t b, int32_t m) {
  return ((m * a + (128 - m) * b) >> 7) & 0xFF;
}
// The same mix rounded by adding half of 128: 255 over 0 at weight 1 gives 319 >> 7 = 2, where mix
// gives 1.
int32_t mixr(int32_t a, int32_t b, int32_t m) {
  return ((m * a + (128 - m) * b + 64) >> 7) & 0xFF;
}
// Truncates like mix, but a weight above 128 gives b no share instead of a negative one, and the
// result saturates: 255 at weight 255 is 65025 >> 7 = 508, returned as 255.
int32_t vec(int32_t a, int32_t b, int32_t m) {
  const int32_t v = (m * a + std::max(0, 128 - m) * b) >> 7;
  return v > 255 ? 255 : v;
}
// A byte of a YUV strip row at offset x: the vector rule inside the first width & ~15 bytes.
int32_t yuv_byte(int32_t a, int32_t b, int32_t m, int32_t x, int32_t w) {
  // At width 20, bytes 0 to 15 follow vec and 16 to 19 follow mixr; at width 15 the vector part is
  // empty.
  return kVector && x < (w & ~15) ? vec(a, b, m) : mixr(a, b, m);
}

struct Frames {
  // Uses seed to seed + 2 for the images, so callers that want fresh data step by more than that.
  // The destination starts random as well, which makes a byte that the blend fails to write likely
  // to show up.
  Frames(int32_t w, int32_t h, int32_t f, uint32_t seed)
      : a(w, h, f, kPad), b(w, h, f, kPad), d(w, h, f, kPad), m(w, h, IMAGE_FORMAT_UINT8, kPad) {
    a.fill_random(seed);
    b.fill_random(seed + 1);
    d.fill_random(seed + 2);
    std::mt19937 rng(seed);
    // Weights run from 0 to 128, the range in which both shares are non-negative; the padding is
    // filled too.
    for (auto& v : m.buf[0]) v = uint8_t(rng() % 129);
  }
  TImage a, b, d, m;
};

TEST(Blend, Uint8AndRgbInlineMix) {
  Env e(1 << 16);
  Proc p(&e);
  TImage a(3, 2, IMAGE_FORMAT_UINT8, kPad), b(3, 2, IMAGE_FORMAT_UINT8, kPad),
      d(3, 2, IMAGE_FORMAT_UINT8, kPad);
  TImage m(3, 2, IMAGE_FORMAT_UINT8, kPad);
  a.fill(200);
  b.fill(100);
  m.fill(64);
  ASSERT_EQ(ImageProc_blend(&p.proc, &d.im, &a.im, &b.im, &m.im), VNR_OK);
  EXPECT_EQ(d.at<uint8_t>(2, 1), 150);
  a.fill(255);
  b.fill(0);
  // 255 at weight 1 gives 1 here, which shows that the inline path truncates; rounding would give
  // 2.
  m.fill(1);
  ASSERT_EQ(ImageProc_blend(&p.proc, &d.im, &a.im, &b.im, &m.im), VNR_OK);
  EXPECT_EQ(d.at<uint8_t>(0, 0), 1);
  // RGB888: one weight per pixel for its three bytes.
  Frames r(7, 3, IMAGE_FORMAT_RGB888, 5);
  ASSERT_EQ(ImageProc_blend(&p.proc, &r.d.im, &r.a.im, &r.b.im, &r.m.im), VNR_OK);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t i = 0; i < 21; ++i)
      ASSERT_EQ(r.d.row(0, y)[i], mix(r.a.row(0, y)[i], r.b.row(0, y)[i], r.m.at<uint8_t>(i / 3, y)));
}

TEST(Blend, YuvStripsEqualTheModel) {
  Env e(4 << 20);
  // One Proc without workers and one with three, so the strips must give the model's bytes however
  // the rows are divided. Held by pointer, each keeps its address while the vector grows.
  std::vector<std::unique_ptr<Proc>> procs;
  procs.emplace_back(std::make_unique<Proc>(&e, 0));
  procs.emplace_back(std::make_unique<Proc>(&e, 3));
  uint32_t seed = 10;
  for (int32_t f : {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR})
    for (auto [w, h] :
         {std::pair{1, 1}, {2, 2}, {3, 5}, {15, 4}, {16, 3}, {17, 9}, {20, 6}, {33, 12}, {48, 37}})
      for (auto& p : procs) {
        if (!VNR_IMAGE_HAS_PITCHES && (w & 1)) continue;  // packed odd chroma rows cannot hold the last pair
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " format " << f);
        Frames fr(w, h, f, seed += 4);
        ASSERT_EQ(ImageProc_blend(&p->proc, &fr.d.im, &fr.a.im, &fr.b.im, &fr.m.im), VNR_OK);
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(fr.d.at<uint8_t>(x, y),
                      yuv_byte(fr.a.at<uint8_t>(x, y), fr.b.at<uint8_t>(x, y), fr.m.at<uint8_t>(x, y), x, w))
                << x << "," << y;
          // A chroma row serves two luma rows and takes its weights from the even one, so odd rows
          // have nothing more to check.
          if (y & 1) continue;
          // Rounded up to whole pairs: width 17 has 18 chroma bytes, and byte 17 takes the weight
          // of column 16.
          for (int32_t x = 0; x < 2 * ((w + 1) / 2); ++x) {
            // The byte past an odd last column takes that column's weight.
            const int32_t mw = fr.m.at<uint8_t>(x < w ? x : w - 1, y);
            // The vector limit comes from the luma width in chroma rows too.
            ASSERT_EQ(fr.d.row(1, y / 2)[x], yuv_byte(fr.a.row(1, y / 2)[x], fr.b.row(1, y / 2)[x], mw, x, w))
                << "chroma " << x << "," << y;
          }
        }
      }
}

TEST(Blend, WholeMasksCopyAAndBInEveryPath) {
  Env e(1 << 20);
  Proc p(&e, 2);
  for (int32_t f : {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                    IMAGE_FORMAT_YVU420_SEMIPLANAR})
    for (uint8_t weight : {uint8_t(128), uint8_t(0)}) {
      Frames fr(34, 6, f, 77);
      fr.m.fill(weight);
      ASSERT_EQ(ImageProc_blend(&p.proc, &fr.d.im, &fr.a.im, &fr.b.im, &fr.m.im), VNR_OK);
      EXPECT_EQ(fr.d.bytes(), (weight ? fr.a : fr.b).bytes()) << f << " " << int(weight);
    }
}

TEST(Blend, RoundingOfTheStrips) {
  // m = 1, a = 255, b = 0 on a width of 20: 2 by the rounded rule, 1 by the vector rule.
  Env e(1 << 16);
  Proc p(&e);
  Frames fr(20, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR, 3);
  fr.a.fill(255);
  fr.b.fill(0);
  fr.m.fill(1);
  ASSERT_EQ(ImageProc_blend(&p.proc, &fr.d.im, &fr.a.im, &fr.b.im, &fr.m.im), VNR_OK);
  for (int32_t x = 0; x < 20; ++x) {
    // The first 16 of the 20 bytes are the vector part, in luma and chroma alike.
    const int want = kVector && x < 16 ? 1 : 2;
    EXPECT_EQ(fr.d.at<uint8_t>(x, 1), want) << x;
    EXPECT_EQ(fr.d.row(1, 0)[x], want) << x;
  }
}

TEST(Blend, ChromaBytesTakeTheirColumnsWeights) {
  Env e(1 << 16);
  Proc p(&e);
  Frames fr(8, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR, 4);
  // Alternate columns select a and b, so a chroma byte must follow its own column. A single weight
  // for each pair would take both bytes from the same image. Width 8 stays below the vector limit.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) fr.m.at<uint8_t>(x, y) = x % 2 == 0 ? 128 : 0;
  ASSERT_EQ(ImageProc_blend(&p.proc, &fr.d.im, &fr.a.im, &fr.b.im, &fr.m.im), VNR_OK);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(fr.d.row(1, r)[x], (x % 2 == 0 ? fr.a : fr.b).row(1, r)[x]);
}

TEST(Blend, WrapperBlendsRgbBytesWithOneWeightEach) {
  Env e(1 << 16);
  Proc p(&e, 2);
  const int32_t w = 5, h = 9;
  TImage a(w, h, IMAGE_FORMAT_RGB888, kPad), b(w, h, IMAGE_FORMAT_RGB888, kPad),
      d(w, h, IMAGE_FORMAT_RGB888, kPad);
  // The mask is 3 w wide, one weight for each byte, unlike ImageProc_blend, where a pixel's three
  // bytes share one.
  TImage m(3 * w, h, IMAGE_FORMAT_UINT8, kPad);
  a.fill_random(1);
  b.fill_random(2);
  std::mt19937 rng(3);
  for (auto& v : m.buf[0]) v = uint8_t(rng() % 129);
  ImageProcBlendTask task{&p.proc, &d.im, &a.im, &b.im, &m.im, 0, 0, 0, 0};
  ASSERT_EQ(ImageProc_blendImageWrapper(&task), VNR_OK);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < 3 * w; ++i)
      ASSERT_EQ(d.row(0, y)[i], mixr(a.row(0, y)[i], b.row(0, y)[i], m.row(0, y)[i]));
  TImage u(w, h, IMAGE_FORMAT_UINT8);
  // The same task with a UINT8 destination no longer matches its RGB888 sources.
  task.dst = &u.im;
  EXPECT_EQ(ImageProc_blendImageWrapper(&task), VNR_ERROR_PARAM);
}

TEST(Blend, RefusesPairsAndImagesThatDoNotFit) {
  Env e(1 << 16);
  Proc p(&e);
  TImage rgb(4, 4, IMAGE_FORMAT_RGB888), g(4, 4, IMAGE_FORMAT_UINT8), g16(4, 4, IMAGE_FORMAT_UINT16);
  TImage yuv(4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR), small(4, 3, IMAGE_FORMAT_UINT8),
      m(4, 4, IMAGE_FORMAT_UINT8);
  TImage m16(4, 4, IMAGE_FORMAT_UINT16);
  // A known fill in the images used as destinations; the loop at the end proves that no refused
  // call wrote to them.
  for (TImage* t : {&rgb, &g, &g16, &yuv}) t->fill(0x4D);
  EXPECT_EQ(ImageProc_blend(&p.proc, &rgb.im, &g.im, &g.im, &m.im), VNR_ERROR_PARAM);      // 0x0138
  EXPECT_EQ(ImageProc_blend(&p.proc, &g16.im, &g16.im, &g16.im, &m.im), VNR_ERROR_PARAM);  // UINT16
  EXPECT_EQ(ImageProc_blend(&p.proc, &yuv.im, &rgb.im, &rgb.im, &m.im), VNR_ERROR_PARAM);  // 0x1A01
  EXPECT_EQ(ImageProc_blend(&p.proc, &g.im, &g.im, &small.im, &m.im), VNR_ERROR_PARAM);    // b's size
  EXPECT_EQ(ImageProc_blend(&p.proc, &g.im, &g.im, &yuv.im, &m.im), VNR_ERROR_PARAM);      // b's format
  EXPECT_EQ(ImageProc_blend(&p.proc, &g.im, &g.im, &g.im, &small.im), VNR_ERROR_PARAM);    // mask size
  EXPECT_EQ(ImageProc_blend(&p.proc, &g.im, &g.im, &g.im, &m16.im), VNR_ERROR_PARAM);      // mask bytes
  // The YUV path checks the mask's size as well as the UINT8 path does.
  EXPECT_EQ(ImageProc_blend(&p.proc, &yuv.im, &yuv.im, &yuv.im, &small.im), VNR_ERROR_PARAM);
  for (TImage* t : {&rgb, &g, &g16, &yuv})
    for (uint8_t v : t->bytes()) ASSERT_EQ(v, 0x4D);
}

TEST(Blend, VectorRowEqualsItsScalarModelForEveryWeight) {
  // Sixteen bytes for each of the 256 weights, so a whole vector shares one weight. Weights above
  // 128 reach the clamp of b's share and the saturation, which the masks of the other tests never
  // do.
  std::vector<uint8_t> a(256 * 16), b(a.size()), m(a.size()), d(a.size());
  std::mt19937 rng(12);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = uint8_t(rng());
    b[i] = uint8_t(rng());
    m[i] = uint8_t(i / 16);  // every weight 0..255
  }
  detail::blend_row_neon(d.data(), a.data(), b.data(), m.data(), int32_t(a.size()));
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(d[i], vec(a[i], b[i], m[i])) << i;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
