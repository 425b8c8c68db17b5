// Image size expander: the format switch, the rectangle rules, the start positions, nearest and bilinear
// sampling against their closed forms (column floor((x0 + i step) / 2^15), the fraction ahead as the
// weight), the thumbnail road, rotations, odd-bottom padding and the statuses.
#include <gtest/gtest.h>

#include "hdrutil/image_size_expander.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Drives the image size expander through its C-style calls and compares the pixels it writes with
// directly computed expectations. The wrapper ties construction and destruction of the expander to
// a scope, so a failed assertion that leaves the test early still destroys it. A test first calls
// init, which picks the sampling function, then sets the source size and perhaps a rotation on the
// struct, and then calls expand. That state persists between calls, so the order of assignments
// matters. Scales, offsets and source positions are fixed point with 32768 as one.
struct Expander {
  ImageSizeExpander e;
  Expander() { construct_ImageSizeExpander(&e, nullptr); }
  ~Expander() { destruct_ImageSizeExpander(&e); }
};

TEST(HdrExpander, InitChoosesByFormat) {
  // The flag is not a plain boolean: the rows with 1 get the bilinear function where the format
  // has one, while 0, 2 and 3 get the nearest one. A null entry marks a format that has no
  // function.
  struct Case {
    int32_t format, bilinear;
    ImageSizeExpanderFunction want;
  } cases[] = {
      {IMAGE_FORMAT_YUV422_YUYV, 1, ImageSizeExpander_expandYuv422Interleaved_Bilinear},
      {IMAGE_FORMAT_YUV422_UYVY, 0, ImageSizeExpander_expandYuv422Interleaved},
      {IMAGE_FORMAT_YUV422_YYUV, 1, nullptr},
      {IMAGE_FORMAT_YUV422_YYVU, 1, nullptr},
      {IMAGE_FORMAT_YUV422_VUYY, 0, nullptr},
      {IMAGE_FORMAT_YUV422_UVYY, 0, nullptr},
      {IMAGE_FORMAT_YUV422_PLANAR, 1, nullptr},
      {IMAGE_FORMAT_RGB565, 1, nullptr},
      {IMAGE_FORMAT_BAYER8_RGGB, 1, nullptr},
      {IMAGE_FORMAT_YVU422_SEMIPLANAR, 1, ImageSizeExpander_expandYuv422Semiplanar_Bilinear},
      {IMAGE_FORMAT_YUV420_PLANAR, 3, ImageSizeExpander_expandYuv420Planar},
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, 2, ImageSizeExpander_expandYuv420Semiplanar},
      {IMAGE_FORMAT_YVU420_SEMIPLANAR, 1, ImageSizeExpander_expandYuv420Semiplanar_Bilinear},
      {IMAGE_FORMAT_UINT8, 1, ImageSizeExpander_expandUint8_Bilinear},
  };
  for (const Case& c : cases) {
    Expander x;
    EXPECT_EQ(ImageSizeExpander_init(&x.e, c.format, c.bilinear, 3), c.want ? VNR_OK : VNR_ERROR_UNSUPPORTED)
        << c.format;
    EXPECT_EQ(x.e.expander, c.want) << c.format;
    // An unsupported format still records its format and rectangle mode, so the null function
    // pointer is what marks the expander as unusable.
    EXPECT_EQ(x.e.format, c.format);
    EXPECT_EQ(x.e.rectMode, 3);
  }
  Expander fresh;
  EXPECT_EQ(fresh.e.format, IMAGE_FORMAT_NONE);
  EXPECT_EQ(fresh.e.expander, nullptr);
}

TEST(HdrExpander, RectangleAndStartPositions) {
  TestImage wide(100, 50, IMAGE_FORMAT_UINT8), narrow(11, 50, IMAGE_FORMAT_UINT8);
  // Each row grows at most one side, by one pixel. Mode 1 follows the rotation: the 1-pixel width
  // 10..11 becomes 10..12 unturned, while with rotation 1 the height grows instead. The narrow
  // image is 11 wide, so a right edge of 12 would leave it and the rectangle stays as it was.
  struct Case {
    Rect in;
    const TestImage* dst;
    int32_t rotation, mode;
    Rect out;
  } cases[] = {
      {{10, 10, 11, 20}, &wide, 0, 1, {10, 10, 12, 20}}, {{10, 10, 11, 20}, &narrow, 0, 1, {10, 10, 11, 20}},
      {{10, 10, 11, 20}, &wide, 1, 1, {10, 10, 11, 20}}, {{10, 10, 20, 11}, &wide, 1, 1, {10, 10, 20, 12}},
      {{10, 10, 20, 11}, &wide, 0, 2, {10, 10, 20, 12}}, {{10, 10, 11, 11}, &wide, 3, 4, {10, 10, 12, 11}},
      {{10, 10, 11, 11}, &wide, 2, 0, {10, 10, 11, 11}}, {{10, 10, 11, 11}, &wide, 2, 3, {10, 10, 12, 11}},
  };
  for (const Case& c : cases) {
    // The adjustment works in place, so each case hands it a copy.
    Rect r = c.in;
    ASSERT_EQ(ImageSizeExpander_adjustDrawRect(&r, &c.dst->im, c.rotation, c.mode), VNR_OK);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.right, c.out.right) << c.rotation << " " << c.mode;
    EXPECT_EQ(r.bottom, c.out.bottom) << c.rotation << " " << c.mode;
  }
  int32_t out = -7;
  // A frame distance divided by the scale gives a source distance: 3 pixels at half scale are 6
  // source columns.
  ImageSizeExpander_calcSrcXBeg(&out, 3 * 32768, 16384);
  EXPECT_EQ(out, 6 * 32768);
  // A start before the source is clamped to 0 rather than kept negative.
  ImageSizeExpander_calcSrcYBeg(&out, -5 * 32768, 32768);
  EXPECT_EQ(out, 0);
  // The division truncates: 3276800 / 3 gives 1092266.
  ImageSizeExpander_calcSrcXBeg(&out, 100, 3);
  EXPECT_EQ(out, 100 * 32768 / 3);
}

// Bilinear luma of frame pixel (x, y) of an 8-bit source, from the closed form.
uint8_t bilinear_oracle(const TestImage& s, int64_t x, int64_t y, int32_t scale, int64_t offX, int64_t offY,
                        int64_t left, int64_t wl) {
  auto beg = [&](int64_t pos) {
    // The product needs 64 bits, but the quotient is cut to its low 32 bits before the clamp, so a
    // negative value, or one that turns negative in the cut, becomes 0.
    const int32_t v = int32_t(uint32_t(uint64_t(pos * 32768 / scale)));
    return int64_t(v > 0 ? v : 0);
  };
  // The step is the inverse scale in the same fixed point, truncated: 16384 gives 65536, two
  // source columns per pixel. Positions accumulate this truncated step from the first column
  // instead of dividing anew for each pixel.
  const int64_t step = (int64_t(1) << 30) / scale, x0 = beg(left * 32768 - offX), ys = beg(y * 32768 - offY);
  const int64_t pos = x0 + (x - left) * step, c = pos >> 15, acc = 32768 - (pos & 32767);
  // The blend pairs row r with the row before it, not the one after. Row 0 has none before it and
  // is paired with itself.
  const int64_t r = std::min<int64_t>(ys >> 15, s.im.height - 1), fy = ys & 32767, ra = r > 0 ? r - 1 : 0;
  auto px = [&](int64_t cc, int64_t rr) { return int64_t(s.at(0, int(std::min(cc, wl - 1)), int(rr))); };
  // The weights are scaled to 2^22. With both fractions 0, wa is 2^30 >> 8 = 4194304 and the
  // others are 0, so the result is exactly pixel (c, ra).
  const int64_t wa = (acc * (32768 - fy)) >> 8, wb = ((32768 - fy) * (32768 - acc)) >> 8,
                wc = (fy * acc) >> 8;
  // Taking the last weight as the remainder keeps the sum at exactly 2^22 although the other three
  // were truncated; a flat area therefore keeps its value.
  const int64_t wd = 4194304 - wa - wb - wc;
  return uint8_t((wa * px(c, ra) + wb * px(c + 1, ra) + wc * px(c, r) + wd * px(c + 1, r) + 2097152) >> 22);
}

TEST(HdrExpander, UnitAndHalfScales) {
  const TestImage src(20, 12, IMAGE_FORMAT_UINT8, 3);
  for (int bil : {0, 1}) {
    Expander x;
    ASSERT_EQ(ImageSizeExpander_init(&x.e, IMAGE_FORMAT_UINT8, bil, 0), VNR_OK);
    x.e.srcWidth = 20, x.e.srcHeight = 12;
    TestImage dst(20, 12, IMAGE_FORMAT_UINT8, 9);
    const Rect all{0, 0, 20, 12};
    ASSERT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &all, 32768, 0, 0, 1), VNR_OK);
    // At unit scale the row fraction is 0, which gives the earlier row the full weight. Bilinear
    // output is thus the source moved down by one row, with row 0 appearing twice; nearest output
    // is a plain copy.
    for (int y = 0; y < 12; ++y)
      for (int xx = 0; xx < 20; ++xx)
        ASSERT_EQ(dst.at(0, xx, y), src.at(0, xx, bil && y > 0 ? y - 1 : y)) << bil << " " << xx << "," << y;
    TestImage half(10, 6, IMAGE_FORMAT_UINT8, 9);
    const Rect hr{0, 0, 10, 6};
    ASSERT_EQ(ImageSizeExpander_expand(&x.e, &half.im, &src.im, &hr, 16384, 0, 0, 1), VNR_OK);
    for (int y = 0; y < 6; ++y)
      for (int xx = 0; xx < 10; ++xx) {
        // Pixel (1, 1) shows the difference: nearest reads source (2, 2), while bilinear reads (2,
        // 1), because its full weight again falls on the earlier row.
        if (bil == 0) {
          ASSERT_EQ(half.at(0, xx, y), src.at(0, 2 * xx, 2 * y));
        } else {
          ASSERT_EQ(half.at(0, xx, y), bilinear_oracle(src, xx, y, 16384, 0, 0, 0, 20));
        }
      }
  }
  // A width limit below the source's width repeats column wl - 1.
  Expander x;
  ImageSizeExpander_init(&x.e, IMAGE_FORMAT_UINT8, 1, 0);
  x.e.srcWidth = 12, x.e.srcHeight = 12;
  TestImage d(20, 12, IMAGE_FORMAT_UINT8);
  const Rect all{0, 0, 20, 12};
  // Doubling steps half a column, so fractions take part here. Pixel (1, 3) lies at column 0.5 and
  // row 1.5 and takes a quarter each of columns 0 and 1 in rows 0 and 1.
  ASSERT_EQ(ImageSizeExpander_expand(&x.e, &d.im, &src.im, &all, 32768 * 2, 0, 0, 1), VNR_OK);
  for (int y = 0; y < 12; ++y)
    for (int xx = 0; xx < 20; ++xx)
      ASSERT_EQ(d.at(0, xx, y), bilinear_oracle(src, xx, y, 65536, 0, 0, 0, 12));
}

TEST(HdrExpander, ThumbnailRoad) {
  const int32_t sw = 100, sh = 50, tw = 40, th = 40;
  const TestImage src(sw, sh, IMAGE_FORMAT_UINT8, 5);
  // Rounding the ratio up, from 26214.4 to 26215, makes the 50 scaled rows cover at least the 40
  // rows of the thumbnail.
  const int32_t s = int32_t((int64_t(th) * 32768 + sh - 1) / sh);  // sh * tw < sw * th: the height ratio
  ASSERT_EQ(s, 26215);
  // Half the difference between thumbnail and scaled source centres the image; a negative offset
  // crops. Here offX is -655390, just over 20 thumbnail columns, so sampling starts at source
  // column 25. The shift rounds down, which turns -14.5 into -15 for offY.
  const int64_t offX = (int64_t(tw) * 32768 - int64_t(sw) * s + 1) >> 1,
                offY = (int64_t(th) * 32768 - int64_t(sh) * s + 1) >> 1;
  EXPECT_EQ(offY, -15);
  EXPECT_LT(offX, -19 * 32768);
  Expander x;
  ASSERT_EQ(ImageSizeExpander_init(&x.e, IMAGE_FORMAT_UINT8, 1, 0), VNR_OK);
  x.e.srcWidth = sw, x.e.srcHeight = sh;
  TestImage thumb(tw, th, IMAGE_FORMAT_UINT8, 1);
  const Rect r{0, 0, tw, th};
  ASSERT_EQ(ImageSizeExpander_expand(&x.e, &thumb.im, &src.im, &r, s, offX, offY, 1), VNR_OK);
  for (int y = 0; y < th; ++y)
    for (int xx = 0; xx < tw; ++xx)
      ASSERT_EQ(thumb.at(0, xx, y), bilinear_oracle(src, xx, y, s, offX, offY, 0, sw));
  // The same road in the camera layouts writes inside the planes (the sanitizers watch) and agrees on luma.
  for (int32_t f : {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR,
                    IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_UYVY, IMAGE_FORMAT_YUV422_YVYU}) {
    TestImage ysrc(sw, sh, f, 5), yt(tw, th, f, 1);
    for (int y = 0; y < sh; ++y)
      for (int xx = 0; xx < sw; ++xx) {
        // Luma sits at the odd bytes in UYVY, at the even bytes in YVYU, and alone in plane 0 for
        // the other layouts. Planting the 8-bit source there makes the earlier thumbnail the
        // expected luma.
        const int pos = f == IMAGE_FORMAT_YUV422_UYVY   ? 2 * xx + 1
                        : f == IMAGE_FORMAT_YUV422_YVYU ? 2 * xx
                                                        : xx;
        ysrc.at(0, pos, y) = src.at(0, xx, y);
      }
    Expander yx;
    ASSERT_EQ(ImageSizeExpander_init(&yx.e, f, 1, 0), VNR_OK);
    yx.e.srcWidth = sw, yx.e.srcHeight = sh;
    ASSERT_EQ(ImageSizeExpander_expand(&yx.e, &yt.im, &ysrc.im, &r, s, offX, offY, 1), VNR_OK);
    for (int y = 0; y < th; ++y)
      for (int xx = 0; xx < tw; ++xx) {
        const int pos = f == IMAGE_FORMAT_YUV422_UYVY   ? 2 * xx + 1
                        : f == IMAGE_FORMAT_YUV422_YVYU ? 2 * xx
                                                        : xx;
        ASSERT_EQ(yt.at(0, pos, y), thumb.at(0, xx, y)) << f;
      }
  }
}

// A turned destination holds the unturned frame, pixel for pixel.
TEST(HdrExpander, Rotations) {
  const TestImage src(4, 2, IMAGE_FORMAT_UINT8, 8);
  for (int bil : {0, 1}) {
    Expander x;
    ImageSizeExpander_init(&x.e, IMAGE_FORMAT_UINT8, bil, 0);
    x.e.srcWidth = 4, x.e.srcHeight = 2;
    TestImage plain(4, 2, IMAGE_FORMAT_UINT8, 1);
    const Rect r{0, 0, 4, 2};
    // The unturned reference has to be made before the loop sets a rotation, since the expander
    // keeps that setting for later calls.
    ASSERT_EQ(ImageSizeExpander_expand(&x.e, &plain.im, &src.im, &r, 32768, 0, 0, 1), VNR_OK);
    for (int rot = 1; rot <= 3; ++rot) {
      x.e.rotation = rot;
      const bool odd = rot & 1;
      // Quarter turns swap the destination's sides, yet the rectangle passed to expand stays in
      // unturned frame coordinates, 4 x 2.
      TestImage turned(odd ? 2 : 4, odd ? 4 : 2, IMAGE_FORMAT_UINT8, 2);
      ASSERT_EQ(ImageSizeExpander_expand(&x.e, &turned.im, &src.im, &r, 32768, 0, 0, 1), VNR_OK);
      const int W = turned.im.width, H = turned.im.height;
      for (int y = 0; y < 2; ++y)
        for (int xx = 0; xx < 4; ++xx) {
          // Rotation 1 sends frame pixel (x, y) to (y, H - 1 - x), so the top left corner lands at
          // the bottom left. Rotation 3 turns the other way and puts it at the top right.
          const int X = rot == 1 ? y : rot == 2 ? W - 1 - xx : W - 1 - y;
          const int Y = rot == 1 ? H - 1 - xx : rot == 2 ? H - 1 - y : xx;
          ASSERT_EQ(turned.at(0, X, Y), plain.at(0, xx, y)) << rot;
        }
    }
    x.e.rotation = 1;
    TestImage t(2, 4, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(ImageSizeExpander_expand(&x.e, &t.im, &src.im, &r, 32768, 0, 0, 1), VNR_OK);
    EXPECT_EQ(t.at(0, 0, 3), plain.at(0, 0, 0));
    EXPECT_EQ(t.at(0, 1, 0), plain.at(0, 3, 1));
  }
  // Turned YUV frames stay inside their planes.
  for (int32_t f : {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_YUYV,
                    IMAGE_FORMAT_YUV420_PLANAR}) {
    for (int rot = 1; rot <= 3; ++rot) {
      Expander x;
      ImageSizeExpander_init(&x.e, f, rot & 1, 0);
      x.e.srcWidth = 30, x.e.srcHeight = 20;
      x.e.rotation = rot;
      TestImage s(30, 20, f, 3), d(10, 16, f, 4);
      // The rectangle is given in frame coordinates, so a quarter turn swaps 10 x 16 to 16 x 10.
      // The scaled source measures about 18 x 12, so the half turn's 16 rows reach past its
      // bottom.
      const Rect r{0, 0, rot & 1 ? 16 : 10, rot & 1 ? 10 : 16};
      ASSERT_EQ(ImageSizeExpander_expand(&x.e, &d.im, &s.im, &r, 20000, 0, 0, 1), VNR_OK);
    }
  }
}

TEST(HdrExpander, YuvRowsPairsAndOddBottom) {
  const TestImage src(12, 9, IMAGE_FORMAT_YUV420_SEMIPLANAR, 6);
  TestImage dst(6, 6, IMAGE_FORMAT_YUV420_SEMIPLANAR, 7);
  Expander x;
  ImageSizeExpander_init(&x.e, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0, 0);
  x.e.srcWidth = 12, x.e.srcHeight = 9;
  // An odd width is completed to whole chroma pairs: 5 columns need 3 pairs, and luma is written
  // for 6 columns, one past the rectangle.
  const Rect r{0, 0, 5, 5};
  ASSERT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, 32768, 0, 0, 1), VNR_OK);
  for (int y = 0; y < 5; ++y)
    for (int xx = 0; xx < 6; ++xx) EXPECT_EQ(dst.at(0, xx, y), src.at(0, xx, y));  // 6 luma bytes a row
  // Five luma rows need (5 + 1) / 2 = 3 chroma rows, the last one serving a single luma row.
  for (int cy = 0; cy < 3; ++cy)
    for (int b = 0; b < 6; ++b)
      EXPECT_EQ(dst.at(1, b, cy), src.at(1, b, 2 * cy / 2));  // 3 pairs a chroma row
  // An odd bottom: the padding row (row 5 of a 6 x 6 frame) repeats the last row.
  TestImage padded(6, 6, IMAGE_FORMAT_YUV420_SEMIPLANAR, 7);
  const Rect r5{0, 0, 6, 5};
  ASSERT_EQ(ImageSizeExpander_expand(&x.e, &padded.im, &src.im, &r5, 32768, 0, 0, 1), VNR_OK);
  for (int xx = 0; xx < 6; ++xx) EXPECT_EQ(padded.at(0, xx, 5), padded.at(0, xx, 4));
}

TEST(HdrExpander, Statuses) {
  const TestImage src(8, 8, IMAGE_FORMAT_UINT8);
  TestImage dst(8, 8, IMAGE_FORMAT_UINT8, 1);
  // The snapshot owns its own buffers. The refused calls and the two empty ones below share dst,
  // so one comparison at the end covers them all.
  const TestImage before(dst);
  const Rect r{0, 0, 8, 8};
  Expander x;
  x.e.srcWidth = 8, x.e.srcHeight = 8;
  // Without init there is no sampling function, which is reported as a state error rather than a
  // parameter error.
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, 32768, 0, 0, 1), VNR_ERROR_STATE);
  ImageSizeExpander_init(&x.e, IMAGE_FORMAT_UINT8, 1, 0);
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, 0, 0, 0, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, -5, 0, 0, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageSizeExpander_expand2(&x.e, &dst.im, &src.im, &r, 32768, 0, 0, 0, 1), VNR_ERROR_PARAM);
  x.e.rotation = 4;
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, 32768, 0, 0, 1), VNR_ERROR_PARAM);
  // The rotation must return to the range 0 to 3, or the calls below would be refused as well.
  x.e.rotation = 0;
  // A source wholly outside the frame: nothing is written.
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, 32768, 20 * 32768, 0, 1), VNR_OK);
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &dst.im, &src.im, &r, 32768, -20 * 32768, 0, 1), VNR_OK);
  EXPECT_TRUE(dst.same_pixels(before));
  // An offset start: with offX = 5 columns the rectangle starts at column 5.
  TestImage shifted(8, 8, IMAGE_FORMAT_UINT8, 1);
  ASSERT_EQ(ImageSizeExpander_expand(&x.e, &shifted.im, &src.im, &r, 32768, 5 * 32768, 0, 1), VNR_OK);
  for (int y = 0; y < 8; ++y)
    for (int xx = 0; xx < 5; ++xx) EXPECT_EQ(shifted.at(0, xx, y), before.at(0, xx, y));
  TestImage other(8, 8, IMAGE_FORMAT_YUV420_PLANAR);
  // The destination must have the format given to init; a matching source alone is not enough.
  EXPECT_EQ(ImageSizeExpander_expand(&x.e, &other.im, &src.im, &r, 32768, 0, 0, 1), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
