// Working images (ratio, level count, level 0, contrast, 2:1 reduction, pyramid step) and the motion
// conversions.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

// Checks the image and motion helpers against expected values worked out by hand or recomputed in
// the test from the source pixels. The image tests draw memory from a TestEnv declared first, fill
// level 0 with seeded noise or flat grey, run one helper and compare visible pixels, often once
// without an executor and once with a worker pool. The pyramid tests then run the whole level
// build and compare it with the single reduction steps. The motion tests push known matrices
// through the conversions and, where possible, back again.
Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

TEST(SoftGyroPyramid, ShrinkRatioAndLevelCountTables) {
  struct Ratio {
    int32_t target, w, h, want;
    ErrorCode st;
  };
  // The ratio is the whole part of the square root of source area over target area: 1920 * 1080 /
  // 76800 is 27, whose root 5.2 gives 5. A target of zero or less is an error but still stores 1,
  // which the preset 77 makes visible.
  const Ratio ratios[] = {{76800, 1920, 1080, 5, VNR_OK},     {76800, 640, 480, 2, VNR_OK},
                          {76800, 320, 240, 1, VNR_OK},       {640 * 480, 640, 480, 1, VNR_OK},
                          {-5, 640, 480, 1, VNR_ERROR_PARAM}, {0, 640, 480, 1, VNR_ERROR_PARAM}};
  for (const Ratio& r : ratios) {
    int32_t k = 77;
    EXPECT_EQ(SoftGyroUtil_calcShrinkRatio(&k, r.target, r.w, r.h), r.st) << r.target << " " << r.w;
    EXPECT_EQ(k, r.want) << r.target << " " << r.w;
  }
  EXPECT_EQ(SoftGyroUtil_calcShrinkRatio(nullptr, 1, 2, 3), VNR_ERROR_PARAM);
  struct Levels {
    int32_t min, w, h, want;
  };
  // The counts fit a rule that halves both sides while the area stays at or above the minimum.
  // 320x240 gives areas near 76800, 19200, 4800, 1200 and 300, so four levels reach 600 and three
  // reach 1600. 20x20 is only 400 pixels and gets no level at all, which is still VNR_OK.
  const Levels levels[] = {{600, 384, 216, 4}, {600, 320, 240, 4}, {600, 20, 20, 0}, {1600, 320, 240, 3}};
  for (const Levels& l : levels) {
    int32_t n = -1;
    EXPECT_EQ(SoftGyroUtil_calcResoNum(&n, l.min, l.w, l.h), VNR_OK);
    EXPECT_EQ(n, l.want) << l.w << "x" << l.h;
  }
  int32_t n = 42;
  // Unlike the shrink ratio, a refused level count leaves the output as it was.
  EXPECT_EQ(SoftGyroUtil_calcResoNum(&n, 0, 320, 240), VNR_ERROR_PARAM);
  EXPECT_EQ(n, 42);
}

// An image whose pixel memory is allocated by Image_init, because the data pointer is null.
// Re-initialising it to 0x0 releases that memory, so the TestEnv must be declared before any Owned
// and thus outlive it.
struct Owned {
  Image im;
  Owned(Environment* env, int32_t w, int32_t h, int32_t format) {
    construct_Image(&im, env);
    EXPECT_EQ(Image_init(&im, w, h, nullptr, format), VNR_OK);
  }
  ~Owned() { Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE); }
};

// Writes only the visible pixels of plane 0, so chroma planes and row padding stay unset. The
// generator is fixed by the C++ standard, so a seed gives the same picture on each platform.
void fill_luma(Image* im, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < im->height; ++y)
    for (int32_t x = 0; x < im->width; ++x) im->dat0[int64_t(y) * image_pitch(im, 0) + x] = uint8_t(rng());
}

uint8_t px(const Image& im, int32_t x, int32_t y) {
  return im.dat0[int64_t(y) * image_pitch(&im, 0) + x];
}

TEST(SoftGyroPyramid, LevelZeroFromPlaneLuma) {
  TestEnv env;
  Pool pool(&env.env, 3);
  Owned src(&env.env, 100, 80, IMAGE_FORMAT_YUV420_PLANAR);
  fill_luma(&src.im, 1);
  // Left, top, right and bottom, with the last two exclusive: 90 by 70 pixels. The odd-sized
  // margins around it make a lost offset show up. Ratios are fixed point with 32768 for 1:1.
  const int32_t rect[4] = {4, 6, 94, 76};
  // 1:1 copies the rectangle.
  Owned one(&env.env, 90, 70, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&one.im, &src.im, rect, 32768, &pool.ex), VNR_OK);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x) ASSERT_EQ(px(one.im, x, y), px(src.im, 4 + x, 6 + y));
  // 2:1 with and without an executor.
  Owned a(&env.env, 45, 35, IMAGE_FORMAT_UINT8), b(&env.env, 45, 35, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&a.im, &src.im, rect, 65536, nullptr), VNR_OK);
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&b.im, &src.im, rect, 65536, &pool.ex), VNR_OK);
  EXPECT_EQ(plane_bytes(a.im), plane_bytes(b.im));
  // At 2:1 a pixel is the truncated mean of the upper left and lower right pixel of its 2x2 block.
  // Output (3, 2) reads source (10, 10) and (11, 11).
  EXPECT_EQ(px(b.im, 3, 2), (px(src.im, 4 + 6, 6 + 4) + px(src.im, 4 + 7, 6 + 5)) >> 1);
  // 3:1 and 4:1 with the executor: the corners of the block.
  for (int32_t k : {3, 4}) {
    // The integer divisions drop the remainder: at 4:1 the level is 22x17 and the last two columns
    // and rows of the rectangle go unused.
    Owned c(&env.env, 90 / k, 70 / k, IMAGE_FORMAT_UINT8), d(&env.env, 90 / k, 70 / k, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(SoftGyroUtil_shrinkImage(&c.im, &src.im, rect, k * 32768, nullptr), VNR_OK);
    ASSERT_EQ(SoftGyroUtil_shrinkImage(&d.im, &src.im, rect, k * 32768, &pool.ex), VNR_OK);
    EXPECT_EQ(plane_bytes(c.im), plane_bytes(d.im)) << k;
    // The four samples lie at offsets 0 and 2 for both ratios. For 3:1 the block of output (5, 3)
    // starts at (19, 15) and the far sample is (21, 17).
    const int32_t ax = 4 + k * 5, ay = 6 + k * 3;
    EXPECT_EQ(px(d.im, 5, 3), (px(src.im, ax, ay) + px(src.im, ax + 2, ay) + px(src.im, ax, ay + 2) +
                               px(src.im, ax + 2, ay + 2)) >>
                                  2);
  }
  // 5:1: the executor path takes the block mean, the other one sample.
  Owned e(&env.env, 18, 14, IMAGE_FORMAT_UINT8), f(&env.env, 18, 14, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&e.im, &src.im, rect, 5 * 32768, nullptr), VNR_OK);
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&f.im, &src.im, rect, 5 * 32768, &pool.ex), VNR_OK);
  EXPECT_NE(plane_bytes(e.im), plane_bytes(f.im));
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 18; ++x) {
      uint32_t s = 0;
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) s += px(src.im, 4 + 5 * x + c, 6 + 5 * y + r);
      // The division by 25 is a multiplication by 2^22 / 25, cut to 167772, and a shift. The
      // largest sum, 6375, still fits 32 bits. As the factor is rounded down, a block sum that is
      // a nonzero multiple of 25 comes out one too low: 6375 gives 254, not 255. Hence the
      // comparison below allows less than the true mean but never more.
      ASSERT_EQ(px(f.im, x, y), (s * (4194304u / 25u)) >> 22);
      ASSERT_LE(px(f.im, x, y), s / 25);
    }
  }
}

TEST(SoftGyroPyramid, FractionalRatiosReadTheLumaOfEachLayout) {
  TestEnv env;
  const int32_t w = 40, h = 20, ratio = 49152;  // 1.5
  std::vector<uint8_t> uyvy(size_t(w) * h * 2), yuv(size_t(w) * h * 3);
  for (size_t i = 0; i < uyvy.size(); ++i) uyvy[i] = uint8_t(i * 7 + 3);
  for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = uint8_t(i * 5 + 1);
  Image a, b;
  construct_Image(&a, &env.env);
  construct_Image(&b, &env.env);
  ASSERT_EQ(Image_init(&a, w, h, uyvy.data(), IMAGE_FORMAT_YUV422_UYVY), VNR_OK);
  ASSERT_EQ(Image_init(&b, w, h, yuv.data(), IMAGE_FORMAT_YUV444_YUV), VNR_OK);
  const int32_t rect[4] = {2, 1, 38, 19};
  Owned d(&env.env, 24, 12, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&d.im, &a, rect, ratio, nullptr), VNR_OK);
  for (int32_t y = 0; y < 12; ++y) {
    // The row is the rectangle's top plus y * 1.5 cut to an integer, at two bytes per pixel. The
    // left edge 2 is macropixel 1, which is four bytes in.
    const uint8_t* row = uyvy.data() + size_t(1 + ((y * ratio) >> 15)) * w * 2 + 4 * (2 >> 1);
    for (int32_t x = 0; x < 24; ++x) {
      // Pairs take both luma bytes (1 and 3) of one macropixel; the last four pixels the first luma.
      const bool pair = x < 24 - 4;
      // A macropixel spans two pixels, so the shift is 16 rather than 15. For x = 5 the pair
      // starts at 4, 4 * 49152 >> 16 is macropixel 3, and the odd x takes byte 3. For x = 21 it is
      // macropixel 15, byte 1.
      const int32_t m = pair ? ((2 * (x / 2) * ratio) >> 16) : ((x * ratio) >> 16);
      const int32_t byte = pair && (x & 1) ? 3 : 1;
      ASSERT_EQ(px(d.im, x, y), row[4 * m + byte]) << x << "," << y;
    }
  }
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&d.im, &b, rect, ratio, nullptr), VNR_OK);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 24; ++x)
      ASSERT_EQ(px(d.im, x, y), yuv[(size_t(1 + ((y * ratio) >> 15)) * w + 2 + ((x * ratio) >> 15)) * 3]);
}

TEST(SoftGyroPyramid, ReadsOutsideTheSourceAreRefused) {
  TestEnv env;
  Pool pool(&env.env, 2);
  Owned src(&env.env, 60, 40, IMAGE_FORMAT_UINT8);
  fill_luma(&src.im, 2);
  struct Case {
    int32_t rect[4];
    int32_t ratio;
    int32_t dw, dh;
    bool executor;
  };
  // Each case fails by a small amount in its geometry. At 1.5 output column 41 would read source
  // column 61 of 60, a 30 pixel wide level at 2:1 needs 60 columns from a 56 wide rectangle, and
  // 13 block means of 5 need 65 columns.
  const Case cases[] = {
      {{0, 0, 62, 40}, 32768, 62, 40, false},    // rectangle wider than the source
      {{-2, 0, 58, 40}, 65536, 30, 20, false},   // rectangle left of it
      {{0, 0, 60, 40}, 49152, 42, 27, false},    // fractional ratio reading one row too far
      {{4, 4, 60, 40}, 65536, 30, 20, true},     // executor path: a level larger than the rectangle
      {{0, 0, 60, 40}, 5 * 32768, 13, 8, true},  // block means past the right edge
  };
  for (const Case& c : cases) {
    Owned d(&env.env, c.dw, c.dh, IMAGE_FORMAT_UINT8);
    // The marker shows that a refused call writes nothing. Filling width times height bytes relies
    // on rows without padding, since otherwise the last rows would miss the marker.
    std::memset(d.im.dat0, 0x3C, size_t(c.dw) * c.dh);
    EXPECT_EQ(SoftGyroUtil_shrinkImage(&d.im, &src.im, c.rect, c.ratio, c.executor ? &pool.ex : nullptr),
              VNR_ERROR_PARAM)
        << c.rect[0] << " " << c.ratio;
    EXPECT_EQ(d.im.width, c.dw);
    for (uint8_t v : plane_bytes(d.im)) ASSERT_EQ(v, 0x3C);
  }
  Owned d(&env.env, 20, 20, IMAGE_FORMAT_UINT8);
  const int32_t rect[4] = {0, 0, 40, 40};
  EXPECT_EQ(SoftGyroUtil_shrinkImage(&d.im, &src.im, rect, 0, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyroUtil_shrinkImage(&d.im, &src.im, nullptr, 65536, nullptr), VNR_ERROR_PARAM);
  // The geometry is valid here, as 20 pixels at 1.5 reach only column 28, so the error comes from
  // the format.
  Owned rgb(&env.env, 60, 40, IMAGE_FORMAT_RGB565);
  EXPECT_EQ(SoftGyroUtil_shrinkImage(&d.im, &rgb.im, rect, 49152, nullptr), VNR_ERROR_UNSUPPORTED);
}

TEST(SoftGyroPyramid, ContrastTreatments) {
  TestEnv env;
  // Two grey levels: mean 150, deviation 50, gain 327.
  Owned two(&env.env, 200, 200, IMAGE_FORMAT_UINT8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) two.im.dat0[y * image_pitch(&two.im, 0) + x] = (x & 1) ? 200 : 100;
  int32_t mean = 0, dev = 0;
  // Source and destination are the same image. With 8 fractional bits the gain is 64 * 256 / 50,
  // cut to 327, and 50 * 327 / 256 is 63.87, so 100 maps to 64 and 200 to 191 around the centre
  // 128.
  ASSERT_EQ(SoftGyroUtil_normalizeImage(&two.im, &two.im, &mean, &dev, 16, nullptr), VNR_OK);
  EXPECT_EQ(mean, 150);
  EXPECT_EQ(dev, 50);
  EXPECT_EQ(px(two.im, 0, 0), 64);
  EXPECT_EQ(px(two.im, 1, 0), 191);
  // A uniform image: variance 0, deviation raised to the minimum, every pixel 128; a distinct
  // destination takes the source's size.
  Owned flat(&env.env, 30, 20, IMAGE_FORMAT_UINT8);
  std::memset(flat.im.dat0, 77, 600);
  Owned out(&env.env, 5, 5, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_normalizeImage(&out.im, &flat.im, &mean, &dev, 16, nullptr), VNR_OK);
  EXPECT_EQ(out.im.width, 30);
  EXPECT_EQ(dev, 16);
  for (uint8_t v : plane_bytes(out.im)) ASSERT_EQ(v, 128);
  int32_t table[256];
  detail::softgyro_contrast_table(table, 77, 1);
  EXPECT_EQ(table[77], 128);
  EXPECT_EQ(table[76], 64);  // one deviation is 64 levels
  EXPECT_EQ(table[78], 192);
  // Two deviations above the mean would be 256 and three below would be -64, so the table clamps
  // to 0..255.
  EXPECT_EQ(table[79], 255);
  EXPECT_EQ(table[74], 0);
  Owned yuv(&env.env, 30, 20, IMAGE_FORMAT_YUV420_PLANAR);
  EXPECT_EQ(SoftGyroUtil_normalizeImage(&yuv.im, &yuv.im, nullptr, nullptr, 16, nullptr), VNR_ERROR_PARAM);
}

TEST(SoftGyroPyramid, HalvingBetweenLevels) {
  TestEnv env;
  Pool pool(&env.env, 3);
  Owned six(&env.env, 6, 6, IMAGE_FORMAT_UINT8);
  fill_luma(&six.im, 3);
  // The destination may start empty, as the reduction gives it its size. Each side becomes (n - 2)
  // / 2, so 6 gives 2.
  Owned d(&env.env, 0, 0, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_shrink2ForMvecDetect(&d.im, &six.im, nullptr), VNR_OK);
  ASSERT_EQ(d.im.width, 2);
  ASSERT_EQ(d.im.height, 2);
  const auto p = [&](int x, int y) { return int(px(six.im, x, y)); };
  // The two mirrored six-tap patterns of weight 8.
  EXPECT_EQ(px(d.im, 0, 0), (p(2, 0) + 2 * p(1, 1) + p(3, 1) + p(0, 2) + 2 * p(2, 2) + p(1, 3)) >> 3);
  EXPECT_EQ(px(d.im, 1, 1), (p(3, 2) + p(2, 3) + 2 * p(4, 3) + 2 * p(3, 4) + p(5, 4) + p(4, 5)) >> 3);
  // Three rows cannot hold a 4x4 area, so the level is empty, yet the call succeeds.
  Owned three(&env.env, 10, 3, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(SoftGyroUtil_shrink2ForMvecDetect(&d.im, &three.im, nullptr), VNR_OK);
  EXPECT_EQ(d.im.height, 0);
  Owned yuv(&env.env, 10, 10, IMAGE_FORMAT_YUV420_PLANAR);
  EXPECT_EQ(SoftGyroUtil_shrink2ForMvecDetect(&d.im, &yuv.im, nullptr), VNR_ERROR_PARAM);
  // Strips on the executor give the serial rows.
  Owned big(&env.env, 301, 203, IMAGE_FORMAT_UINT8), e(&env.env, 0, 0, IMAGE_FORMAT_UINT8),
      f(&env.env, 149, 100, IMAGE_FORMAT_UINT8);
  fill_luma(&big.im, 4);
  ASSERT_EQ(SoftGyroUtil_shrink2ForMvecDetect(&e.im, &big.im, nullptr), VNR_OK);
  ASSERT_EQ(SoftGyroUtil_shrink2ForMvecDetect(&f.im, &big.im, &pool.ex), VNR_OK);
  EXPECT_EQ(plane_bytes(e.im), plane_bytes(f.im));
}

// Three levels whose sizes already follow the (n - 2) / 2 rule of the reduction: 64, 31, 14 wide
// and 48, 23, 10 high.
struct Levels {
  Image im[3];
  explicit Levels(Environment* env) {
    const int32_t sizes[3][2] = {{64, 48}, {31, 23}, {14, 10}};
    for (int l = 0; l < 3; ++l) {
      construct_Image(&im[l], env);
      Image_init(&im[l], sizes[l][0], sizes[l][1], nullptr, IMAGE_FORMAT_UINT8);
    }
  }
  ~Levels() {
    for (Image& i : im) Image_init(&i, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  }
};

TEST(SoftGyroPyramid, TableMapsOnlyTheCoarsestLevel) {
  TestEnv env;
  SoftGyro g;
  construct_SoftGyro(&g, &env.env);
  g.lutFlag = 1;
  g.coarseMode = 0;
  Levels lv(&env.env);
  fill_luma(&lv.im[0], 5);
  const std::vector<uint8_t> level0 = plane_bytes(lv.im[0]);
  ASSERT_EQ(SoftGyro_createMultiResoImages(&g, lv.im, 3), VNR_OK);
  EXPECT_EQ(plane_bytes(lv.im[0]), level0);
  // The stored mean and deviation are those of the untouched level 0, not of the coarsest level
  // that the table is applied to.
  int32_t m = 0, d = 0;
  detail::softgyro_luma_stats(&lv.im[0], &m, &d);
  EXPECT_EQ(g.lutMean, m);
  EXPECT_EQ(g.lutStd, d);
  // The expected levels are rebuilt with the single reduction step. The table is applied after the
  // last reduction, since mapping first and then averaging would round and clamp differently.
  Owned l1(&env.env, 0, 0, IMAGE_FORMAT_UINT8), l2(&env.env, 0, 0, IMAGE_FORMAT_UINT8);
  SoftGyroUtil_shrink2ForMvecDetect(&l1.im, &lv.im[0], nullptr);
  SoftGyroUtil_shrink2ForMvecDetect(&l2.im, &l1.im, nullptr);
  EXPECT_EQ(plane_bytes(lv.im[1]), plane_bytes(l1.im));
  std::vector<uint8_t> mapped = plane_bytes(l2.im);
  for (uint8_t& v : mapped) v = uint8_t(g.lut[v]);
  EXPECT_EQ(plane_bytes(lv.im[2]), mapped);
  destruct_SoftGyro(&g);
}

TEST(SoftGyroPyramid, BandPassNeedsTwoLevelsAndRemovesTheLocalMean) {
  TestEnv env;
  SoftGyro g;
  construct_SoftGyro(&g, &env.env);
  g.normalizeFlag = 0;
  g.bandPassFlag = 1;
  Levels lv(&env.env);
  // Only level 0 is filled. The reduction weights sum to 8 and are shifted out by 3, so a flat 90
  // stays exactly 90 on level 1, which the smoothing check below relies on.
  std::memset(lv.im[0].dat0, 90, size_t(image_pitch(&lv.im[0], 0)) * 48);
  ASSERT_EQ(SoftGyro_createMultiResoImages(&g, lv.im, 3), VNR_OK);
  // The coarsest level changes from bytes to signed 32-bit values while keeping its size, so its
  // rows must be read through the byte pitch and then cast.
  ASSERT_EQ(lv.im[2].format, IMAGE_FORMAT_INT32);
  EXPECT_EQ(lv.im[2].width, 14);
  // A flat level is flat after its local mean is removed (up to the truncation of that mean).
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 14; ++x)
      ASSERT_LE(std::abs(reinterpret_cast<const int32_t*>(lv.im[2].dat0 + y * image_pitch(&lv.im[2], 0))[x]),
                1);
  // Before that, a flat level of value v becomes 81 v at every pixel.
  Image top;
  construct_Image(&top, &env.env);
  Image_init(&top, 14, 10, nullptr, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(detail::softgyro_band_pass_smooth(&env.env, &top, &lv.im[1]), VNR_OK);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 14; ++x)
      ASSERT_EQ(reinterpret_cast<const int32_t*>(top.dat0 + y * image_pitch(&top, 0))[x], 81 * 90);
  Image_init(&top, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  // The coarsest level is filtered from the level below it, so a single level is refused.
  EXPECT_EQ(SoftGyro_createMultiResoImages(&g, lv.im, 1), VNR_ERROR_PARAM);
  destruct_SoftGyro(&g);
}

TEST(SoftGyroMotion, LevelAndFrameScaling) {
  const Mvec8Real m = matrix({1.1, 0.2, 8.0, -0.1, 0.9, -4.0, 0.001, -0.002, 1.0});
  Mvec8Real d;
  // Going from 320 to 80 wide divides coordinates by 4. Translations shrink by 4, the perspective
  // terms m[6] and m[7] grow by 4, and the linear part stays.
  ASSERT_EQ(SoftGyroUtil_scaleMvec(&d, &m, 320, 240, 0, 80, 60, 2, 61.0, 0), VNR_OK);
  EXPECT_EQ(d.m[2], 2.0);
  EXPECT_EQ(d.m[5], -1.0);
  EXPECT_EQ(d.m[6], 0.004);
  EXPECT_EQ(d.m[7], -0.008);
  EXPECT_EQ(d.m[0], 1.1);
  Mvec8Real back;
  ASSERT_EQ(SoftGyroUtil_scaleMvec(&back, &d, 80, 60, 2, 320, 240, 0, 61.0, 0), VNR_OK);
  // Exact equality holds because scaling by a power of two loses no bits.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back.m[i], m.m[i]) << i;
  ASSERT_EQ(SoftGyroUtil_scaleMvec(&d, &m, 320, 240, 1, 320, 240, 1, 61.0, 2), VNR_OK);
  EXPECT_EQ(std::memcmp(&d, &m, sizeof(m)), 0);
  // Both level numbers are equal, so the factor 4 can only come from the frame sizes: 8 becomes 32
  // and -0.002 becomes -0.0005.
  ASSERT_EQ(SoftGyroUtil_scaleMvec(&d, &m, 320, 240, -1, 1280, 960, -1, 61.0, 3), VNR_OK);
  EXPECT_EQ(d.m[2], 32.0);
  EXPECT_EQ(d.m[7], -0.0005);
  // The rotation model: the identity becomes f2 times the identity, the angles stay.
  Mvec8Real id = identity_motion();
  id.yaw = 0.25;
  ASSERT_EQ(SoftGyroUtil_scaleMvec(&d, &id, 320, 240, 0, 160, 120, 1, 61.0, 4), VNR_OK);
  // Half the diagonal over the tangent of half the 61 degree angle. For 160x120 that is 100 /
  // tan(30.5 degrees), about 169.8. Indices divisible by 4 are the diagonal of the 3x3 matrix.
  const double f2 = 0.5 * std::sqrt(160.0 * 160 + 120.0 * 120) / std::tan(61.0 * M_PI / 360.0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.m[i], (i % 4 == 0) ? f2 : 0.0, 1e-9 * f2) << i;
  EXPECT_EQ(d.yaw, 0.25);
  EXPECT_EQ(SoftGyroUtil_scaleMvec(nullptr, &m, 1, 1, 0, 1, 1, 0, 61.0, 0), VNR_ERROR_PARAM);
}

TEST(SoftGyroMotion, InputFrameConversionsAndShift) {
  Mvec8Real d;
  const int32_t offset[2] = {16, 8};
  const Mvec8Real id = identity_motion();
  for (int dir : {0, 1}) {
    ASSERT_EQ(SoftGyroUtil_similarTransform(&d, &id, offset, 3.0, dir), VNR_OK);
    // The result is a homography up to scale, here with squared entries that sum to 1. This is why
    // the checks below divide by m[8].
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.m[i], (i % 4 == 0) ? 1 / std::sqrt(3.0) : 0.0, 1e-12) << i;
  }
  const Mvec8Real t = matrix({1, 0, 2.5, 0, 1, -1.25, 0, 0, 1});
  // A pure translation is multiplied by the ratio, 2.5 * 4 = 10, and the offset cancels out.
  // Direction 1 then undoes direction 0.
  ASSERT_EQ(SoftGyroUtil_similarTransform(&d, &t, offset, 4.0, 0), VNR_OK);
  EXPECT_NEAR(d.m[2] / d.m[8], 10.0, 1e-12);
  EXPECT_NEAR(d.m[5] / d.m[8], -5.0, 1e-12);
  Mvec8Real b;
  ASSERT_EQ(SoftGyroUtil_similarTransform(&b, &d, offset, 4.0, 1), VNR_OK);
  EXPECT_NEAR(b.m[2] / b.m[8], 2.5, 1e-12);
  EXPECT_NEAR(b.m[5] / b.m[8], -1.25, 1e-12);

  const double f = 0.5 * std::sqrt(100.0 * 100 + 80.0 * 80) / std::tan(61.0 * M_PI / 360.0);
  ASSERT_EQ(SoftGyroUtil_shift8R(&d, &id, 0.0, 0.0, 100, 80, 61.0), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.m[i], (i % 4 == 0) ? f : 0.0, 1e-9 * f) << i;
  EXPECT_EQ(d.yaw, 0.0);
  // The frame centre (50, 40) must move right by roughly the 2 pixels asked for and stay at its
  // height. Only a lower bound is set on x.
  ASSERT_EQ(SoftGyroUtil_shift8R(&d, &id, 2.0, 0.0, 100, 80, 61.0), VNR_OK);
  double cx, cy;
  map_point(d, 50, 40, &cx, &cy);
  EXPECT_GT(cx, 51.5);
  EXPECT_NEAR(cy, 40.0, 0.05);

  double r[9];
  ASSERT_EQ(SoftGyroUtil_calcRotationMatrix(r, 0.1, -0.2, 0.3), VNR_OK);
  // Rz(c) Rx(b) Ry(a) from the system library.
  const double a = 0.1, bb = -0.2, c = 0.3;
  // The angles turn about y, x and z in that order. Rotations do not commute, so the products
  // below must be formed as rx * ry first and rz on the left last.
  const double ry[9] = {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
  const double rx[9] = {1, 0, 0, 0, std::cos(bb), -std::sin(bb), 0, std::sin(bb), std::cos(bb)};
  const double rz[9] = {std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
  double t1[9], t2[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      t1[3 * i + j] = rx[3 * i] * ry[j] + rx[3 * i + 1] * ry[3 + j] + rx[3 * i + 2] * ry[6 + j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t2[3 * i + j] = rz[3 * i] * t1[j] + rz[3 * i + 1] * t1[3 + j] + rz[3 * i + 2] * t1[6 + j];
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], t2[i], 1e-15) << i;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
