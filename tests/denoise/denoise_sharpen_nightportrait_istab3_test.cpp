// Thresholded sharpening: the strips give the image of one pass of the rule over the whole image, the
// two outer luma rows and columns and all chroma are the source's, and bad arguments change nothing.
#include <gtest/gtest.h>

#include "denoise/denoise_detail.h"
#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The rule recomputed over the whole source luma.
std::vector<int> model_sharpen(const denoise_model::Img& s, int t, int64_t g) {
  static const int64_t blur[5][5] = {{0, 30, 223, 30, 0},
                                     {30, 12226, 90342, 12226, 30},
                                     {223, 90342, 667544, 90342, 223},
                                     {30, 12226, 90342, 12226, 30},
                                     {0, 30, 223, 30, 0}};
  std::vector<int> out = s.Y;
  for (int y = 2; y < s.h - 2; ++y) {
    for (int x = 2; x < s.w - 2; ++x) {
      int64_t G = 0, S = 0;
      for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
          const int v = s.Y[size_t(y + j) * s.w + x + i];
          G += blur[j + 2][i + 2] * v;
          const bool ring = std::abs(i) == 2 || std::abs(j) == 2;
          S += v * (ring ? -1 : (i == 0 && j == 0) ? 12 : (i == 0 || j == 0) ? 4 : 1);
        }
      }
      const int64_t base = ((G * 1019059) >> 32) >> 8;
      const int64_t d = ((S + 8) >> 4) - base;
      if (d < -t || d > t) {
        out[size_t(y) * s.w + x] = int(std::clamp<int64_t>((g * d + 256 * base + 128) >> 8, 0, 255));
      }
    }
  }
  return out;
}

#if VNR_DENOISE_HAS_SHARPEN_PLANAR
TEST(DenoiseSharpen, StripsEqualOnePassOfTheRule) {
  TestHeap heap;
  Object obj(&heap);
  struct C {
    int w, h, format, t, g;
  } const cases[] = {
      {64, 48, 26, 10, 655}, {64, 48, 28, 0, 1280}, {66, 50, 25, 10, 257}, {64, 48, 25, 255, 655},
      {40, 64, 26, 10, 256}, {33, 15, 26, 4, 700},  // fewer than 16 rows: one strip, odd height
      {31, 17, 25, 6, 512},  {20, 16, 28, 3, 400},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " format " << c.format << " t " << c.t << " g "
                                    << c.g);
    Frame src, dst;
    make_frame(&src, &heap.env, c.w, c.h, c.format, 5);
    make_frame(&dst, &heap.env, c.w, c.h, c.format, 3);
    noisy_fill(&src, c.w + c.h, 40);
    fill_frame(&dst, [](int, int64_t, int64_t) { return uint8_t(0xA5); });
    const std::vector<uint8_t> srcBefore[3] = {src.plane[0], src.plane[1], src.plane[2]};
    obj.o.unSharpMaskThreshold = c.t;
    obj.o.unSharpMaskWeight = c.g;
    ASSERT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &src.image), VNR_OK);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(src.plane[p] == srcBefore[p]);
    const denoise_model::Img s = to_model(src);
    const std::vector<int> want = c.g == 256 ? s.Y : model_sharpen(s, c.t, c.g);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(dst.row(0, y)[x], want[size_t(y) * c.w + x]) << x << ", " << y;
    // Chroma: every row of every chroma plane, the last row of an odd height included.
    for (int p = 1; p <= (c.format == 25 ? 2 : 1); ++p) {
      const int rows = int(image_plane_rows(c.h, c.format, p)),
                bytes = int(image_row_bytes(c.w, c.format, p));
      for (int r = 0; r < rows; ++r)
        for (int b = 0; b < bytes; ++b)
          ASSERT_EQ(dst.row(p, r)[b], src.row(p, r)[b]) << p << " " << b << ", " << r;
    }
  }
}

TEST(DenoiseSharpen, FlatImagesAndBadArguments) {
  TestHeap heap;
  Object obj(&heap);
  obj.o.unSharpMaskThreshold = 0;
  obj.o.unSharpMaskWeight = 1280;
  // A flat area of value c blurs to exactly c, so a flat image comes back as it was.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(((uint64_t(1078948) * c * 1019059) >> 32) >> 8, uint64_t(c));
  Frame src, dst, other;
  make_frame(&src, &heap.env, 48, 32, 26);
  make_frame(&dst, &heap.env, 48, 32, 26);
  fill_frame(&src, [](int p, int64_t, int64_t) { return uint8_t(p == 0 ? 77 : 130); });
  ASSERT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &src.image), VNR_OK);
  EXPECT_TRUE(dst.plane[0] == src.plane[0]);
  EXPECT_TRUE(dst.plane[1] == src.plane[1]);
  fill_frame(&dst, [](int, int64_t, int64_t) { return uint8_t(1); });
  const std::vector<uint8_t> d0 = dst.plane[0];
  Frame bad;
  make_frame(&bad, &heap.env, 48, 32, 24);
  EXPECT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &bad.image), VNR_ERROR_UNSUPPORTED);
  make_frame(&other, &heap.env, 48, 30, 26);
  EXPECT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &other.image), VNR_ERROR_PARAM);
  Frame planar;
  make_frame(&planar, &heap.env, 48, 32, 25);
  EXPECT_EQ(Denoise_enhanceImage(&obj.o, &dst.image, &planar.image), VNR_ERROR_PARAM);
  EXPECT_TRUE(dst.plane[0] == d0);
}
#endif

// The vector runs of the smoothing and detail sums give the scalar values, at the run edges (rows of
// 14 to 18, 25, 26 and 41 samples), on extreme values (0 and 255 rings, checkerboards) and on flat
// rows, whose smoothed value is exact only when every product is.
TEST(DenoiseSharpen, DetailRunsEqualScalarSamples) {
  TestHeap heap;
  int seed = 300;
  for (int w : {14, 15, 16, 17, 18, 25, 26, 41}) {
    for (int pattern = 0; pattern < 7; ++pattern) {
      SCOPED_TRACE(testing::Message() << "width " << w << " pattern " << pattern);
      Frame f;
      make_frame(&f, &heap.env, w, 9, 26, 3);
      ++seed;
      fill_frame(&f, [&](int, int64_t x, int64_t y) {
        switch (pattern) {
          case 0:
            return uint8_t(mix(seed, x, y));
          case 1:
            return uint8_t(((x + y) & 1) != 0 ? 255 : 0);
          case 2:
            return uint8_t((x % 4 == 2 && y == 4) ? 0 : 255);
          case 3:
            return uint8_t((x % 3 == 0 && y == 4) ? 255 : 0);
          default:
            return uint8_t(pattern == 4 ? 255 : pattern == 5 ? 1 : 131);
        }
      });
      const DenoisePlane y = denoise_plane(&f.image, 0);
      std::vector<int32_t> vb(size_t(w), -1), vd(size_t(w), -1), sb(size_t(w), -2), sd(size_t(w), -2);
      detail_row(y, 4, w, true, [&](int32_t x, int32_t b, int32_t d) {
        vb[size_t(x)] = b;
        vd[size_t(x)] = d;
      });
      detail_row(y, 4, w, false, [&](int32_t x, int32_t b, int32_t d) {
        sb[size_t(x)] = b;
        sd[size_t(x)] = d;
      });
      for (int x = 2; x < w - 2; ++x) {
        ASSERT_EQ(vb[size_t(x)], sb[size_t(x)]) << x;
        ASSERT_EQ(vd[size_t(x)], sd[size_t(x)]) << x;
      }
    }
  }
}

TEST(DenoiseSharpen, SemiplanarWorkerOnTheWholeImage) {
  TestHeap heap;
  Frame src, dst;
  make_frame(&src, &heap.env, 50, 36, 28);
  make_frame(&dst, &heap.env, 50, 36, 28);
  noisy_fill(&src, 77, 50);
  const Rect all{0, 0, 50, 36};
  ASSERT_EQ(Denoise_enhaceImage_Yuv420SP(&dst.image, &src.image, 8, 900, &all), 0);
  const denoise_model::Img s = to_model(src);
  const std::vector<int> want = model_sharpen(s, 8, 900);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(dst.row(0, y)[x], want[size_t(y) * 50 + x]) << x << ", " << y;
  EXPECT_TRUE(dst.plane[1] == src.plane[1]);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
