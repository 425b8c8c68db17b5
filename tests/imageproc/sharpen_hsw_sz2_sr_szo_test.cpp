// Sharpen and Laplacian: the worked examples, the wrapping lane blocks where the instance has them,
// strip and in-place invariance, padded rows, chroma left alone, refusals.
#include <gtest/gtest.h>

#include "imageproc/imageproc_sharpen.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// The wanted sharpen output is built pixel by pixel in model, which sums the 3 x 3 neighbourhood
// with repeated edges and hands centre, sum and strength to the library's sharpen_scalar or to
// lane_sharpen, a 16-bit rule that wraps. kWrapBlocks enables the second for one instance, and
// there only in whole groups of 8 columns. PixelFormula ties sharpen_scalar to fixed numbers,
// since model leans on it. The remaining tests vary strips, in-place use, sizes and scratch, and
// check the Laplacian against worked values.
constexpr bool kWrapBlocks = kInstance == Instance::sz2;

// The arguments are the centre, the sum of all nine samples and the strength, where 1024 means 1.
// The result is c + (9c - s) / 9 * strength / 1024, clamped to 0 .. 255: for 100 and 810 the
// difference is 90, which adds 10 at strength 1024, 5 at 512 and 20 at 2048.
TEST(Sharpen, PixelFormula) {
  EXPECT_EQ(sharpen_scalar(100, 810, 1024), 110);
  EXPECT_EQ(sharpen_scalar(100, 810, 512), 105);
  EXPECT_EQ(sharpen_scalar(100, 810, 2048), 120);
  EXPECT_EQ(sharpen_scalar(100, 100 + 8 * 90, 1024), 109);
  EXPECT_EQ(sharpen_scalar(200, 200 + 8 * 150, 1024), 244);
  EXPECT_EQ(sharpen_scalar(250, 250 + 8 * 200, 1024), 255);
  EXPECT_EQ(sharpen_scalar(10, 10 + 8 * 60, 1024), 0);
  // A sum of 9c means a flat neighbourhood, so no strength may change the pixel; strength 0 must
  // ignore the sum.
  for (int32_t c = 0; c <= 255; ++c) {
    EXPECT_EQ(sharpen_scalar(c, 9 * c, 32767), c);
    EXPECT_EQ(sharpen_scalar(c, 9 * c, -32768), c);
    EXPECT_EQ(sharpen_scalar(c, 0, 0), c);
  }
  // Strengths past 16 bits neither overflow nor leave the clamps.
  EXPECT_EQ(sharpen_scalar(255, 0, INT32_MAX), 255);
  EXPECT_EQ(sharpen_scalar(0, 2040, INT32_MAX), 0);
  EXPECT_EQ(sharpen_scalar(255, 0, INT32_MIN), 0);
}

// The lane rule of the wrapping blocks, written from its description.
uint8_t lane_sharpen(int32_t c, int32_t s, int32_t strength) {
  // Keeps the low 16 bits and reads them as signed, so 51200 becomes -14336.
  auto w16 = [](int64_t v) { return int32_t(int16_t(uint16_t(uint64_t(v)))); };
  // A rounded product divided by 32768, held to 16 bits. Only -32768 times -32768 exceeds the
  // range, and it gives 32767.
  auto qrd = [](int32_t a, int32_t b) {
    const int64_t v = (2 * int64_t(a) * b + 32768) >> 16;
    return int32_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  };
  const int32_t c9 = 9 * c;
  // Wraps once 9c - s reaches 1024. For 200 on black the difference is 1600, and 1600 * 32 = 51200
  // turns into -14336, so the pixel is pulled down instead of up.
  const int32_t d = w16((c9 - s) * 32);
  // The factor 32 cancels here: at strength 1024 the product is 9c - s again. Strength is cut to
  // 16 bits too, so 32768 acts as -32768.
  const int32_t u = w16(c9 + qrd(d, w16(strength)));
  // 3640 / 32768 is close to 1/9 and brings the ninefold value back to a pixel. For 200 on black
  // at strength 256, u is 1800 - 112 = 1688 and v is 188.
  const int32_t v = qrd(u, 3640);
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::vector<uint8_t> model(TImage& src, int32_t strength) {
  const int32_t w = src.im.width, h = src.im.height;
  // Coordinates are clamped, so samples outside the image repeat the nearest edge pixel and the
  // sum has nine terms everywhere.
  auto at = [&](int32_t x, int32_t y) {
    return int32_t(src.at<uint8_t>(std::min(std::max(x, 0), w - 1), std::min(std::max(y, 0), h - 1)));
  };
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t s = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) s += at(x + dx, y + dy);
      // For width 21 the blocks cover columns 0 to 15; the tail uses the scalar formula in each
      // instance.
      const bool block = kWrapBlocks && x < w / 8 * 8;
      out.push_back(block ? lane_sharpen(at(x, y), s, strength) : sharpen_scalar(at(x, y), s, strength));
    }
  return out;
}

// Strengths on both sides of the 16-bit range that the vector steps take, random samples and a 0 / 255
// checkerboard (the largest differences from the neighbourhood), widths with every tail after the groups of
// eight.
TEST(Sharpen, MatchesTheModelInEveryColumn) {
  Env env;
  Proc p(&env, 3);
  for (int32_t w : {1, 2, 7, 8, 9, 16, 21, 40})
    for (int32_t strength :
         {0, 256, 1024, 5000, -700, 32767, -32768, 32768, -32769, 100000, INT32_MAX, INT32_MIN})
      for (bool checker : {false, true}) {
        TImage src(w, 5, IMAGE_FORMAT_UINT8, iptest::kPad), dst(w, 5, IMAGE_FORMAT_UINT8);
        src.fill_random(uint32_t(w) + uint32_t(strength));
        if (checker)
          for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < w; ++x) src.at<uint8_t>(x, y) = ((x + y) & 1) ? 255 : 0;
        ASSERT_EQ(ImageProc_filterSharpen(&p.proc, &dst.im, &src.im, strength), VNR_OK);
        EXPECT_EQ(dst.plane_bytes(0), model(src, strength)) << w << " " << strength << " " << checker;
      }
}

// Filters in place, returns the pixel itself and stores the one directly above it in neighbour.
uint8_t lone_pixel(int32_t x, uint8_t v, uint8_t around, int32_t strength, uint8_t* neighbour) {
  Env env;
  Proc p(&env);
  TImage im(21, 3, IMAGE_FORMAT_UINT8);
  im.fill(around);
  im.at<uint8_t>(x, 1) = v;
  EXPECT_EQ(ImageProc_filterSharpen(&p.proc, &im.im, &im.im, strength), VNR_OK);
  *neighbour = im.at<uint8_t>(x, 0);
  return im.at<uint8_t>(x, 1);
}

TEST(Sharpen, LonePixels) {
  uint8_t n = 0;
  // 200 on black at strength 256; 255 among 100s at strength 1024: the lane blocks (columns 0 .. 15 of
  // 21) wrap, the tail columns follow the formula.
  for (int32_t x : {1, 5, 17, 19}) {
    // The image is 21 wide, so columns 17 and 19 lie in the tail. There 200 on black gives (1800 +
    // 400) / 9 = 244, against 188 in a block.
    const bool block = kWrapBlocks && x < 16;
    EXPECT_EQ(lone_pixel(x, 200, 0, 256, &n), block ? 188 : 244) << x;
    // Beside the bright pixel the centre is 0 and the sum 200, which is negative before the clamp.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(lone_pixel(x, 255, 100, 1024, &n), block ? 165 : 255) << x;
    EXPECT_EQ(lone_pixel(x, 255, 0, 1024, &n), block ? lane_sharpen(255, 255, 1024) : 255) << x;
  }
}

TEST(Sharpen, StripsInPlaceAndChroma) {
  for (int32_t h : {1, 2, 10, 23}) {
    TImage src(19, h, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad);
    src.fill_random(uint32_t(h));
    std::vector<uint8_t> ref;
    for (int32_t workers : {0, 1, 3, 8}) {
      Env env;
      Proc p(&env, workers);
      TImage dst(19, h, IMAGE_FORMAT_YUV420_SEMIPLANAR),
          in_place(19, h, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad);
      dst.fill(7);
      in_place.buf[0] = src.buf[0];
      // Taken again from the buffer, so the image points to the copied bytes whatever the
      // assignment did to the storage.
      in_place.im.dat0 = in_place.buf[0].data();
      ASSERT_EQ(ImageProc_filterSharpen(&p.proc, &dst.im, &src.im, 3000), VNR_OK);
      ASSERT_EQ(ImageProc_filterSharpen(&p.proc, &in_place.im, &in_place.im, 3000), VNR_OK);
      EXPECT_EQ(dst.plane_bytes(0), in_place.plane_bytes(0));
      // The destination's chroma must keep its fill of 7: only luma is written.
      EXPECT_EQ(dst.plane_bytes(1), std::vector<uint8_t>(dst.plane_bytes(1).size(), 7));
      // The run without workers comes first and sets the reference. Heights 1 and 2 have fewer
      // rows than some worker counts.
      if (ref.empty()) ref = dst.plane_bytes(0);
      EXPECT_EQ(dst.plane_bytes(0), ref) << workers << " workers, height " << h;
    }
  }
}

TEST(Sharpen, RefusalsAndScratch) {
  Env env;
  Proc p(&env, 2);
  TImage a(16, 8, IMAGE_FORMAT_UINT8), u16(16, 8, IMAGE_FORMAT_UINT16), small(15, 8, IMAGE_FORMAT_UINT8);
  a.fill(3);
  EXPECT_EQ(ImageProc_filterSharpen(&p.proc, &u16.im, &u16.im, 1024), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterSharpen(&p.proc, &a.im, &u16.im, 1024), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterSharpen(&p.proc, &small.im, &a.im, 1024), VNR_ERROR_PARAM);
  TImage big(20, 9, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(ImageProc_filterSharpen(&p.proc, &big.im, &a.im, 1024), VNR_OK);  // a larger destination
  // Only the source's 16 columns are written; column 16 keeps the zero it started with.
  EXPECT_EQ(big.at<uint8_t>(15, 7), 3);
  EXPECT_EQ(big.at<uint8_t>(16, 7), 0);
  if (!VNR_HEAP_SYSTEM) {
    Env tiny(1024);
    Proc q(&tiny);
    TImage wide(4000, 3, IMAGE_FORMAT_UINT8);
    wide.fill(9);
    // The destination has 3 rows for a source of 8. The answer is a parameter error even on this
    // tiny heap, so the sizes are checked before scratch is requested.
    EXPECT_EQ(ImageProc_filterSharpen(&q.proc, &wide.im, &a.im, 1), VNR_ERROR_PARAM);
    EXPECT_EQ(ImageProc_filterSharpen(&q.proc, &wide.im, &wide.im, 1), VNR_ERROR_MALLOC);
    EXPECT_EQ(ImageProc_filterLaplacian(&q.proc, &wide.im, &wide.im), VNR_ERROR_MALLOC);
    EXPECT_EQ(wide.bytes(), std::vector<uint8_t>(wide.bytes().size(), 9));
  }
  ASSERT_EQ(ParallelExecutor_shutdown(&p.ex), VNR_OK);
  // With the executor shut down, a call that is split over workers must report failure; with a
  // single worker nothing is expected of it.
  if (imageproc_workers(&p.proc) > 1) {
    EXPECT_NE(ImageProc_filterSharpen(&p.proc, &a.im, &a.im, 1024), VNR_OK);
  }
}

TEST(Laplacian, LonePixelInEveryType) {
  Env env;
  Proc p(&env);
  TImage u8(5, 5, IMAGE_FORMAT_UINT8, iptest::kPad), f(5, 5, IMAGE_FORMAT_FLOAT, iptest::kPad),
      u16(5, 5, IMAGE_FORMAT_UINT16, iptest::kPad);
  u8.at<uint8_t>(2, 2) = 255;
  f.at<float>(2, 2) = 255.0f;
  u16.at<uint16_t>(2, 2) = 65535;
  ASSERT_EQ(ImageProc_filterLaplacian(&p.proc, &u8.im, &u8.im), VNR_OK);
  ASSERT_EQ(ImageProc_filterLaplacian(&p.proc, &f.im, &f.im), VNR_OK);
  ASSERT_EQ(ImageProc_filterLaplacian(&p.proc, &u16.im, &u16.im), VNR_OK);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const bool centre = x == 2 && y == 2, near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      // The operator is 8 times the centre minus its eight neighbours, and each type stores it
      // differently. Float keeps the sign, 2040 and -255. UINT8 shows the magnitude, limited to
      // 255. UINT16 shows the low 16 bits of the magnitude, so the centre's 524280 becomes 65528.
      EXPECT_EQ(u8.at<uint8_t>(x, y), near ? 255 : 0);
      EXPECT_EQ(f.at<float>(x, y), centre ? 2040.0f : near ? -255.0f : 0.0f);
      EXPECT_EQ(u16.at<uint16_t>(x, y), centre ? (8 * 65535) & 0xFFFF : near ? 65535 : 0);
    }
}

TEST(Laplacian, EdgesFlatImagesAndPairs) {
  Env env;
  Proc p(&env);
  TImage flat(6, 4, IMAGE_FORMAT_UINT16);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) flat.at<uint16_t>(x, y) = 8191;
  ASSERT_EQ(ImageProc_filterLaplacian(&p.proc, &flat.im, &flat.im), VNR_OK);
  EXPECT_EQ(flat.bytes(), std::vector<uint8_t>(flat.bytes().size(), 0));
  // A corner pixel: its replicated copies are neighbours too (8c - 3c in the corner's own place).
  TImage c(4, 3, IMAGE_FORMAT_FLOAT), out(5, 4, IMAGE_FORMAT_FLOAT);
  c.at<float>(0, 0) = 1.0f;
  ASSERT_EQ(ImageProc_filterLaplacian(&p.proc, &out.im, &c.im), VNR_OK);
  EXPECT_EQ(out.at<float>(0, 0), 5.0f);
  // Pixel (1, 0) meets the corner twice, once directly and once as its copy above the image, while
  // (1, 1) meets it once.
  EXPECT_EQ(out.at<float>(1, 0), -2.0f);
  EXPECT_EQ(out.at<float>(0, 1), -2.0f);
  EXPECT_EQ(out.at<float>(1, 1), -1.0f);
  // Semi-planar luma into UINT8 reads plane 0 only; YUV destinations and mixed types are refused.
  TImage yuv(6, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR), u8(6, 4, IMAGE_FORMAT_UINT8);
  yuv.fill(50);
  ASSERT_EQ(ImageProc_filterLaplacian(&p.proc, &u8.im, &yuv.im), VNR_OK);
  EXPECT_EQ(u8.bytes(), std::vector<uint8_t>(24, 0));
  // The same source was accepted with a UINT8 destination, so the YUV destination is what gets
  // refused.
  EXPECT_EQ(ImageProc_filterLaplacian(&p.proc, &yuv.im, &yuv.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterLaplacian(&p.proc, &u8.im, &flat.im), VNR_ERROR_PARAM);
  EXPECT_EQ(yuv.bytes(), std::vector<uint8_t>(yuv.bytes().size(), 50));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
