// Exposure shift: the tone table from its definition's examples, every layout against a per-pixel
// recomputation of the conversion (widths that leave pixels to the per-pixel path beside 16-pixel
// blocks, odd widths and heights), the task split, and the argument checks.
#include <gtest/gtest.h>

#include <cmath>

#include "hdrutil/hdrutil_shiftev.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks HDRUtil_shiftEV byte for byte against a scalar model of the same conversion. lut_of lets
// the library build the tone table, map interpolates in it, convert applies it to one chroma
// sample with its one, two or four pixels, and expected walks an image and hands convert each such
// group. Because the model reads the library's own table, a wrong table would not show in that
// comparison, so the table has its own test with literal values. The remaining tests cover neutral
// input, serial against parallel runs, and the returned statuses.
int map(const HDRUtilShiftEvLut& t, int c) {
  // Position in the table with 8 fraction bits: i is the node at or below c, f the way to the next
  // one in 1/256. With step 8224, c = 100 gives p = 3212, so i = 12 and f = 140.
  const int p = (c * t.step) >> 8, i = p >> 8, f = p & 255;
  // The table ends at node 31, and positions past it count as 255. Without this, level 255 under
  // the identity curve (i = 31) would read nodes[32].
  const int t0 = i <= 31 ? t.nodes[i] : 255, t1 = i + 1 <= 31 ? t.nodes[i + 1] : 255;
  // Linear blend rounded by the 128. For c = 100 above, nodes 96 and 104 give (24576 + 140 * 8 +
  // 128) >> 8 = 100.
  return ((t0 << 8) + f * (t1 - t0) + 128) >> 8;
}

HDRUtilShiftEvLut lut_of(double a, double g, int lo = 200, int hi = 260) {
  HDRUtilShiftEvLut t{};
  shiftev_build_lut(&t, a, g, lo, hi);
  return t;
}

TEST(HdrShiftEv, ToneTableExamples) {
  // Node i stands for level i * 65536 / step, about 7.969 * i here, so the entries are not plain
  // multiples of 8: node 16 is 127.502 and rounds to 128, node 17 is 135.47 and rounds to 135.
  const uint8_t identity[32] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,
                                88,  96,  104, 112, 120, 128, 135, 143, 151, 159, 167,
                                175, 183, 191, 199, 207, 215, 223, 231, 239, 247};
  const HDRUtilShiftEvLut one = lut_of(1, 1), two = lut_of(2, 1);
  EXPECT_EQ(one.step, 8224);
  EXPECT_EQ(two.step, 16448);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(one.nodes[i], identity[i]);
    // Doubling the curve also doubles step, so the nodes sit at half the input level and hold the
    // same outputs as the identity.
    EXPECT_EQ(two.nodes[i], identity[i]);
    EXPECT_EQ(one.inverted[i], 255 - identity[i]);
  }
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(map(one, c), c);
    // From c = 128 on the position reaches node 32, where map returns 255, so the saturation needs
    // no separate clamp.
    EXPECT_EQ(map(two, c), std::min(2 * c, 255));
  }
  const HDRUtilShiftEvLut four = lut_of(4, 1);
  // This step puts node 31 at input 63.75, where four times the level is exactly 255.
  EXPECT_EQ(four.step, int(std::lround(31 * 65536 / 63.75)));
  EXPECT_EQ(four.nodes[31], 255);
  const HDRUtilShiftEvLut sixteen = lut_of(16, 1);
  EXPECT_EQ(sixteen.step, 28784);
  // Nodes are 2.2768 levels apart, so node 1 is 16 * 2.2768 = 36.4 and node 6 is 218.6. Node 7
  // reaches 255 and the later ones stay there.
  const uint8_t first[7] = {0, 36, 73, 109, 146, 182, 219};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(sixteen.nodes[i], i < 7 ? first[i] : 255) << i;
  const HDRUtilShiftEvLut half = lut_of(0.5, 1, 200, 260);
  EXPECT_EQ(half.step, 7968);
  // Below lo the curve is a plain halving: c = 127 falls between nodes 62 and 66 at f = 112 and
  // gives 64. Near hi the result is drawn towards the input level, so 255 gives 244 and not 128.
  EXPECT_EQ(map(half, 127), 64);
  EXPECT_EQ(map(half, 200), 103);
  EXPECT_EQ(map(half, 255), 244);
  for (int i = 0; i < 32; ++i) {
    const double x = i * 65536.0 / 7968;
    if (x < 200) {
      EXPECT_EQ(half.nodes[i], int(std::floor(x / 2 + 0.5))) << i;
    }
  }
  // hi not above lo: nothing is blended, nodes from lo on equal their level.
  const HDRUtilShiftEvLut flat = lut_of(0.5, 1, 100, 100);
  for (int i = 0; i < 32; ++i) {
    // The level comes from the table's own step, so this check does not depend on a particular
    // node spacing.
    const double x = i * 65536.0 / flat.step;
    EXPECT_EQ(flat.nodes[i], int(std::floor((x < 100 ? x / 2 : x) + 0.5))) << i;
  }
  // A curve without a finite node spacing takes the densest one.
  EXPECT_EQ(lut_of(NAN, 1).step, 7968);
  EXPECT_EQ(lut_of(1, 0).step, 7968);
}

int clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// One chroma sample and its pixels, from the conversion's definition.
void convert(const HDRUtilShiftEvLut& t, uint8_t* const* y, int count, uint8_t* u, uint8_t* v) {
  const int du = *u - 128, dv = *v - 128;
  // Channel offsets in 1/128 units, rounded by the 64; the shift rounds negative values down. With
  // du = 0 and dv = 10 they are dr = 14, dg = -7 and db = 0. Neutral chroma gives 0 for all three.
  const int dr = (179 * dv + 64) >> 7, dg = (-44 * du - 91 * dv + 64) >> 7, db = (227 * du + 64) >> 7;
  int sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < count; ++i) {
    // Clamping comes before the lookup because map expects a level from 0 to 255. The luma weights
    // below add up to 256, so equal r, g and b return that same value as luma.
    const int r = map(t, clamp255(*y[i] + dr)), g = map(t, clamp255(*y[i] + dg)),
              b = map(t, clamp255(*y[i] + db));
    *y[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
    // The new chroma is taken from the mapped channels, not from the source ones.
    sr += r, sg += g, sb += b;
  }
  // Groups hold 1, 2 or 4 pixels, so the mean is a shift, with half the count added for rounding.
  const int sh = count == 1 ? 0 : count == 2 ? 1 : 2, hv = count / 2;
  // Each row of chroma weights below adds up to 0, so a grey mean gives 32896 >> 8 = 128. Pure
  // blue gives (128 * 255 + 32896) >> 8 = 256, which is why the result is clamped.
  sr = (sr + hv) >> sh, sg = (sg + hv) >> sh, sb = (sb + hv) >> sh;
  *u = uint8_t(clamp255((-43 * sr - 85 * sg + 128 * sb + 32896) >> 8));
  *v = uint8_t(clamp255((128 * sr - 107 * sg - 21 * sb + 32896) >> 8));
}

// Every chroma sample converted with the pixels of the image that share it: at the last column of an
// odd width and the last row of an odd 4:2:0 height the group holds only the pixels there are.
TestImage expected(const TestImage& src, const HDRUtilShiftEvLut& t) {
  // Conversion runs in place on a copy. The groups do not overlap, so no pixel is converted twice.
  TestImage e(src);
  const int32_t w = src.im.width, h = src.im.height, f = src.im.format;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; x += 2) {
      const bool pair = x + 1 < w, rowPair = y + 1 < h;
      switch (f) {
        case IMAGE_FORMAT_YUV422_YUYV:
        case IMAGE_FORMAT_YUV422_YVYU:
        case IMAGE_FORMAT_YUV422_VYUY:
        case IMAGE_FORMAT_YUV422_UYVY: {
          const bool yfirst = f == IMAGE_FORMAT_YUV422_YUYV || f == IMAGE_FORMAT_YUV422_YVYU;
          const bool ufirst = f == IMAGE_FORMAT_YUV422_YUYV || f == IMAGE_FORMAT_YUV422_UYVY;
          // Two pixels share four bytes starting at b. For UYVY at x = 2 these are U at 4, Y at 5,
          // V at 6 and Y at 7.
          const int32_t b = 2 * x, l = yfirst ? 0 : 1, c0 = yfirst ? 1 : 0;
          // At the last column of an odd width the second pointer is formed but not read, since
          // count is 1. Both chroma bytes are still used, so the row must hold the whole four-byte
          // group.
          uint8_t* ys[2] = {&e.at(0, b + l, y), &e.at(0, b + l + 2, y)};
          convert(t, ys, pair ? 2 : 1, &e.at(0, b + c0 + (ufirst ? 0 : 2), y),
                  &e.at(0, b + c0 + (ufirst ? 2 : 0), y));
          break;
        }
        case IMAGE_FORMAT_YUV422_SEMIPLANAR:
        case IMAGE_FORMAT_YVU422_SEMIPLANAR: {
          // x is even, so it is also the byte offset of the chroma pair; s = 1 swaps the two for
          // V-first layouts.
          const int s = f == IMAGE_FORMAT_YVU422_SEMIPLANAR;
          uint8_t* ys[2] = {&e.at(0, x, y), pair ? &e.at(0, x + 1, y) : nullptr};
          convert(t, ys, pair ? 2 : 1, &e.at(1, x + s, y), &e.at(1, x + 1 - s, y));
          break;
        }
        default: {
          // The pixels of an odd row were already converted together with the even row above.
          // Going on here would apply the curve to them twice.
          if (y & 1) break;
          uint8_t* ys[4];
          int n = 0;
          for (int32_t dy = 0; dy < (rowPair ? 2 : 1); ++dy)
            for (int32_t dx = 0; dx < (pair ? 2 : 1); ++dx) ys[n++] = &e.at(0, x + dx, y + dy);
          if (f == IMAGE_FORMAT_YUV420_PLANAR) {
            convert(t, ys, n, &e.at(1, x / 2, y / 2), &e.at(2, x / 2, y / 2));
          } else {
            const int s = f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
            convert(t, ys, n, &e.at(1, x + s, y / 2), &e.at(1, x + 1 - s, y / 2));
          }
        }
      }
    }
  }
  return e;
}

constexpr int32_t kFormats[] = {
    IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YVU422_SEMIPLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
    IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR,     IMAGE_FORMAT_YUV422_YUYV,
    IMAGE_FORMAT_YUV422_YVYU,       IMAGE_FORMAT_YUV422_VYUY,       IMAGE_FORMAT_YUV422_UYVY};

TEST(HdrShiftEv, EveryLayoutMatchesThePerPixelConversion) {
  const double curves[][2] = {{1, 1}, {2, 1}, {0.5, 1}, {1.3, 0.8}, {0.7, 1.6}};
  for (int32_t f : kFormats) {
    for (int32_t w : {1, 2, 3, 16, 17, 18, 30, 33, 34, 64}) {
      for (int32_t h : {1, 2, 3, 4, 5}) {
        for (const auto& c : curves) {
          SCOPED_TRACE(testing::Message() << "format " << f << " " << w << "x" << h << " a " << c[0]);
          const TestImage src(w, h, f, uint32_t(f * 100 + w + h));
          TestImage dst(w, h, f, 9);
          // The 200 and 260 must equal the defaults of lut_of, which builds the table for the
          // expected image.
          ASSERT_EQ(HDRUtil_shiftEV(nullptr, &dst.im, &src.im, c, 200, 260), VNR_OK);
          EXPECT_TRUE(dst.same_pixels(expected(src, lut_of(c[0], c[1]))));
        }
      }
    }
  }
}

// Grey stays grey under the identity curve; black stays black under every curve.
TEST(HdrShiftEv, GreyAndBlackStay) {
  for (int32_t f : kFormats) {
    TestImage src(34, 4, f), dst(34, 4, f);
    src.fill(128);
    for (int32_t x = 0; x < 34 && !src.plane[0].empty(); ++x) {
      for (int32_t y = 0; y < 4; ++y) {
        // An empty plane 1 marks a packed layout, where luma sits in every second byte of plane 0.
        const bool packed = src.plane[1].empty();
        const bool luma_first = f == IMAGE_FORMAT_YUV422_YUYV || f == IMAGE_FORMAT_YUV422_YVYU;
        // The ramp runs from 0 to 33 * 7 = 231, so it does not wrap. Chroma keeps the neutral 128
        // from the fill.
        src.at(0, packed ? 2 * x + (luma_first ? 0 : 1) : x, y) = uint8_t(x * 7);
      }
    }
    const double identity[2] = {1, 1};
    ASSERT_EQ(HDRUtil_shiftEV(nullptr, &dst.im, &src.im, identity, 200, 260), VNR_OK);
    EXPECT_TRUE(dst.same_pixels(src)) << f;
    for (int32_t x = 0; x < 34; ++x) {
      for (int32_t y = 0; y < 4; ++y) {
        const bool packed = src.plane[1].empty();
        const bool luma_first = f == IMAGE_FORMAT_YUV422_YUYV || f == IMAGE_FORMAT_YUV422_YVYU;
        src.at(0, packed ? 2 * x + (luma_first ? 0 : 1) : x, y) = 0;
      }
    }
    // With neutral chroma the offsets are 0, so black reads node 0 alone; this holds as long as
    // that node is 0 for the curve.
    for (const double a : {0.5, 2.0, 16.0}) {
      const double curve[2] = {a, 1.4};
      ASSERT_EQ(HDRUtil_shiftEV(nullptr, &dst.im, &src.im, curve, 200, 260), VNR_OK);
      EXPECT_TRUE(dst.same_pixels(src)) << f << " " << a;
    }
  }
}

TEST(HdrShiftEv, TaskSplit) {
  // 1920 x 1080 is exactly 27 times 320 x 240. With 4 the count is 28, the next multiple of 4;
  // with 40 it stays 27. One pixel more than 320 x 240 already gives a second task.
  EXPECT_EQ(shiftev_task_count(1920, 1080, 4), 28);
  EXPECT_EQ(shiftev_task_count(320, 240, 4), 1);
  EXPECT_EQ(shiftev_task_count(320 * 240 + 1, 1, 4), 2);
  EXPECT_EQ(shiftev_task_count(1920, 1080, 40), 27);
  PixelEnv env;
  ParallelExecutor* ex = env.executor(4);
  const double curve[2] = {1.7, 0.9};
  for (int32_t f : {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV422_UYVY}) {
    for (auto [w, h] : {std::pair{1920, 1080}, {322, 240}, {330, 241}, {320, 211}, {1921, 1081}}) {
      const TestImage src(w, h, f, 3);
      TestImage a(w, h, f, 4), b(w, h, f, 4);
      // The run without an executor is the reference; the borders between tasks must leave no
      // trace in the second image.
      ASSERT_EQ(HDRUtil_shiftEV(nullptr, &a.im, &src.im, curve, 200, 260), VNR_OK);
      ASSERT_EQ(HDRUtil_shiftEV(ex, &b.im, &src.im, curve, 200, 260), VNR_OK);
      EXPECT_TRUE(a.same_pixels(b)) << f << " " << w << "x" << h;
    }
  }
}

TEST(HdrShiftEv, Statuses) {
  const double curve[2] = {1, 1};
  const int32_t S = IMAGE_FORMAT_YUV420_SEMIPLANAR;
  struct Case {
    const char* what;
    // Destination values come before source values: formats first, then the two sizes.
    int32_t df, sf, dw, dh, sw, sh;
    ErrorCode status;
  } cases[] = {
      {"empty", S, S, 0, 4, 0, 4, VNR_ERROR_PARAM},
      {"other size", S, S, 8, 4, 8, 6, VNR_ERROR_PARAM},
      {"other format", S, IMAGE_FORMAT_YVU420_SEMIPLANAR, 8, 4, 8, 4, VNR_ERROR_PARAM},
      {"UINT8", IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, 8, 4, 8, 4, VNR_ERROR_UNSUPPORTED},
      {"YYUV", IMAGE_FORMAT_YUV422_YYUV, IMAGE_FORMAT_YUV422_YYUV, 8, 4, 8, 4, VNR_ERROR_UNSUPPORTED},
      {"422 planar", IMAGE_FORMAT_YUV422_PLANAR, IMAGE_FORMAT_YUV422_PLANAR, 8, 4, 8, 4,
       VNR_ERROR_UNSUPPORTED},
      {"odd width", IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_YUYV, 9, 4, 9, 4, VNR_OK},
      {"odd 420 height", S, S, 8, 5, 8, 5, VNR_OK},
      {"odd 420 width and height", IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR, 9, 5, 9, 5,
       VNR_OK},
      {"odd 422 height", IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR, 8, 5, 8, 5, VNR_OK},
  };
  for (const Case& c : cases) {
    TestImage d(c.dw, c.dh, c.df, 1), s(c.sw, c.sh, c.sf, 2);
    EXPECT_EQ(HDRUtil_shiftEV(nullptr, &d.im, &s.im, curve, 200, 260), c.status) << c.what;
  }
  TestImage d(8, 4, S), s(8, 4, S);
  // Each call breaks one argument of an otherwise accepted set.
  EXPECT_EQ(HDRUtil_shiftEV(nullptr, nullptr, &s.im, curve, 200, 260), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shiftEV(nullptr, &d.im, nullptr, curve, 200, 260), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shiftEV(nullptr, &d.im, &s.im, nullptr, 200, 260), VNR_ERROR_PARAM);
  // Size and format still match, so the missing chroma plane is what gets refused. s stays
  // changed, so this check comes last.
  s.im.dat1 = nullptr;
  EXPECT_EQ(HDRUtil_shiftEV(nullptr, &d.im, &s.im, curve, 200, 260), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
