// Colour difference of two YUV 4:2:0 semi-planar frames: the worked examples, identical frames, a pure
// luma difference, odd sizes, and every size against an exact integer model of the instance's forms
// (Q6 groups of eight columns where the instance has them, Q15 terms elsewhere).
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

constexpr bool kQ6 = kInstance != Instance::hsw && kInstance != Instance::istab3;

int32_t chroma_step(TImage& im) {
  return kInstance == Instance::istab3 ? im.im.width : im.pitch[1];
}
uint8_t chroma(TImage& im, int32_t byte, int32_t row) {
  return im.buf[1][size_t(int64_t(row) * chroma_step(im) + byte)];
}

int32_t q15_pixel(int32_t dy, int32_t du, int32_t dv) {
  const int32_t r = (45941 * dv + 16384) >> 15, b = (58065 * du + 16384) >> 15;
  const int32_t g = (-11272 * du - 23396 * dv + 16384) >> 15;
  int32_t m = std::abs(dy + r);
  m = std::max(m, std::abs(dy + g));
  m = std::max(m, std::abs(dy + b));
  return std::min(m, 255);
}
int32_t q6_pixel(int32_t dy, int32_t du, int32_t dv) {
  const int32_t r = 64 * dy + 89 * dv, g = 64 * dy - 22 * du - 45 * dv, b = 64 * dy + 113 * du;
  const int32_t m = std::max({std::abs(r), std::abs(g), std::abs(b)});
  return std::min((m + 32) >> 6, 255);
}

// The model: row pairs, chroma pair x / 2 of chroma row y / 2, the odd last column copying its left
// neighbour (a lone column takes pair 0).
std::vector<uint8_t> model(TImage& a, TImage& b) {
  const int32_t w = a.im.width, h = a.im.height;
  const bool vu = a.im.format == IMAGE_FORMAT_YVU420_SEMIPLANAR;
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t xs = (w & 1) && x == w - 1 && w > 1 ? x - 1 : x;
      const int32_t pu = 2 * (xs / 2) + (vu ? 1 : 0), pv = 2 * (xs / 2) + (vu ? 0 : 1);
      const int32_t du = chroma(a, pu, y / 2) - chroma(b, pu, y / 2);
      const int32_t dv = chroma(a, pv, y / 2) - chroma(b, pv, y / 2);
      const int32_t dy = a.at<uint8_t>(xs, y) - b.at<uint8_t>(xs, y);
      out[size_t(y) * size_t(w) + size_t(x)] =
          uint8_t(kQ6 && xs < (w & ~7) ? q6_pixel(dy, du, dv) : q15_pixel(dy, du, dv));
    }
  return out;
}

std::vector<uint8_t> luma_of(TImage& d) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < d.im.height; ++y)
    for (int32_t x = 0; x < d.im.width; ++x) out.push_back(d.at<uint8_t>(x, y));
  return out;
}

// One 2 x 2 frame pair with the given differences (second frame mid-grey).
int32_t one_block(int32_t dy, int32_t du, int32_t dv) {
  Env e(1 << 16);
  Proc p(&e);
  TImage a(2, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR), b(2, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR),
      d(2, 2, IMAGE_FORMAT_UINT8);
  b.fill(128);
  a.fill(uint8_t(128 + dy));
  a.buf[1][0] = uint8_t(128 + du);
  a.buf[1][1] = uint8_t(128 + dv);
  EXPECT_EQ(ImageProc_abssub(&p.proc, &d.im, &a.im, &b.im), VNR_OK);
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(d.at<uint8_t>(i % 2, i / 2), d.at<uint8_t>(0, 0));
  return d.at<uint8_t>(0, 0);
}

TEST(ColourDiff, WorkedExamples) {
  EXPECT_EQ(one_block(0, 10, 0), 18);
  EXPECT_EQ(one_block(0, 0, 10), 14);
  EXPECT_EQ(one_block(-20, 10, -10), 34);
  EXPECT_EQ(one_block(100, 100, 100), 255);
  EXPECT_EQ(one_block(40, 0, 0), 40);
  EXPECT_EQ(one_block(0, 0, 0), 0);
}

TEST(ColourDiff, EverySizeEqualsTheModel) {
  Env e(4 << 20);
  std::vector<std::unique_ptr<Proc>> procs;
  procs.emplace_back(std::make_unique<Proc>(&e, 0));
  procs.emplace_back(std::make_unique<Proc>(&e, 3));
  uint32_t seed = 1;
  for (int32_t f : {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR})
    for (auto [w, h] : {std::pair{1, 1}, {1, 4}, {2, 2}, {5, 5}, {8, 4}, {13, 7}, {16, 9}, {23, 6}, {40, 17}})
      for (auto& p : procs) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " format " << f);
        TImage a(w, h, f, kPad), b(w, h, f, kPad), d(w, h, IMAGE_FORMAT_UINT8, kPad);
        a.fill_random(seed++);
        b.fill_random(seed++);
        // Large differences in some blocks, where the Q6 and Q15 forms part.
        for (size_t i = 0; i < a.buf[1].size(); i += 3) a.buf[1][i] = uint8_t(255 - b.buf[1][i]);
        if (kInstance == Instance::istab3 && w == 1) {
          // Packed chroma rows of one byte cannot hold the pair the lone column reads.
          EXPECT_EQ(ImageProc_abssub(&p->proc, &d.im, &a.im, &b.im), VNR_ERROR_PARAM);
          continue;
        }
        ASSERT_EQ(ImageProc_abssub(&p->proc, &d.im, &a.im, &b.im), VNR_OK);
        EXPECT_EQ(luma_of(d), model(a, b));
        ASSERT_EQ(ImageProc_abssub(&p->proc, &d.im, &a.im, &a.im), VNR_OK);
        for (uint8_t v : luma_of(d)) ASSERT_EQ(v, 0);
      }
}

TEST(ColourDiff, OddSizesCopyTheLastColumnAndPairTheLastRowWithItself) {
  Env e(1 << 16);
  Proc p(&e, 2);
  TImage a(5, 5, IMAGE_FORMAT_YUV420_SEMIPLANAR, kPad), b(5, 5, IMAGE_FORMAT_YUV420_SEMIPLANAR, kPad);
  TImage d(5, 5, IMAGE_FORMAT_UINT8, kPad);
  a.fill_random(8);
  b.fill_random(9);
  ASSERT_EQ(ImageProc_abssub(&p.proc, &d.im, &a.im, &b.im), VNR_OK);
  for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(d.at<uint8_t>(4, y), d.at<uint8_t>(3, y)) << y;
  // Row 4 uses chroma row 2 and its own luma.
  for (int32_t x = 0; x < 4; ++x) {
    const int32_t du = chroma(a, 2 * (x / 2), 2) - chroma(b, 2 * (x / 2), 2);
    const int32_t dv = chroma(a, 2 * (x / 2) + 1, 2) - chroma(b, 2 * (x / 2) + 1, 2);
    EXPECT_EQ(d.at<uint8_t>(x, 4), q15_pixel(a.at<uint8_t>(x, 4) - b.at<uint8_t>(x, 4), du, dv)) << x;
  }
}

TEST(ColourDiff, RefusesFramesWithoutChromaOrOfAnotherSize) {
  Env e(1 << 16);
  Proc p(&e);
  TImage a(6, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR), small(4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  TImage gray(6, 4, IMAGE_FORMAT_UINT8), d(6, 4, IMAGE_FORMAT_UINT8), d4(4, 4, IMAGE_FORMAT_UINT8);
  d.fill(1);
  EXPECT_EQ(ImageProc_abssub(&p.proc, &d.im, &a.im, &gray.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_abssub(&p.proc, &d.im, &a.im, &small.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_abssub(&p.proc, &d4.im, &a.im, &a.im), VNR_ERROR_PARAM);
  Image no_chroma = a.im;
  no_chroma.dat1 = nullptr;
  EXPECT_EQ(ImageProc_abssub(&p.proc, &d.im, &a.im, &no_chroma), VNR_ERROR_PARAM);
  for (uint8_t v : d.bytes()) ASSERT_EQ(v, 1);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
