/*
 * Checks the conversions of 4:2:0 images to RGB888 and to four-channel pixels, and the clears that
 * fill such images. Most tests fill a source with position-dependent bytes, convert it and compare
 * each pixel with a reference colour computed from the stored luma and chroma bytes. The fixture's
 * helpers choose the planar or semi-planar function from the source format, so one test body can
 * run over several layouts. Refusal tests fill the destination with a marker byte first, which
 * shows whether a failed call wrote anything.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/image_yuv420_planar.h"
#include "image/image_yuv420_semiplanar.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

class Yuv420Test : public ImageEnvTest {
 protected:
  // The fill value depends on plane, byte and row, so a conversion that reads the wrong plane,
  // column or row is very likely to give a different colour. pad is handed to make_frame to widen
  // the rows beyond their pixels.
  void make_source(Frame* f, int32_t w, int32_t h, int32_t format, int32_t pad = 0) {
    make_frame(f, &env_, w, h, format, pad);
    fill_frame(f, [](int p, int64_t b, int64_t y) { return mix(b, y, p); });
  }
  // The first and second chroma byte of pixel (x, y) as stored.
  static void chroma(Frame& f, int64_t x, int64_t y, int* c0, int* c1) {
    // Two by two pixels share one chroma sample. For x = 5, y = 3 the planar branch reads byte 2
    // of row 1 in planes 1 and 2, while the semi-planar branch clears the low bit of x and reads
    // bytes 4 and 5 of row 1 in plane 1.
    if (f.image.format == IMAGE_FORMAT_YUV420_PLANAR) {
      *c0 = f.row(1, y >> 1)[x >> 1];
      *c1 = f.row(2, y >> 1)[x >> 1];
    } else {
      *c0 = f.row(1, y >> 1)[x & ~int64_t(1)];
      *c1 = f.row(1, y >> 1)[(x & ~int64_t(1)) + 1];
    }
  }
  // Passes the two chroma bytes on in stored order, first as U and second as V, whatever the
  // format says about their order. The V-first layout is therefore expected to convert exactly
  // like the U-first one.
  static Rgb3 expected(Frame& f, int64_t x, int64_t y) {
    int c0, c1;
    chroma(f, x, y, &c0, &c1);
    return ref_rgb(f.row(0, y)[x], c0, c1);
  }
  // Anything that is not planar goes to the semi-planar function, which covers both semi-planar
  // formats in kLayouts.
  static ErrorCode to_rgb(Image* d, const Image* s) {
    return s->format == IMAGE_FORMAT_YUV420_PLANAR ? ImageYuv420Planar_toRgb888(d, s)
                                                   : ImageYuv420Semiplanar_toRgb888(d, s);
  }
  static ErrorCode to_rgb_rect(Image* d, const Image* s, Rect* r) {
    return s->format == IMAGE_FORMAT_YUV420_PLANAR ? ImageYuv420Planar_toRgb888_withRect(d, s, r)
                                                   : ImageYuv420Semiplanar_toRgb888_withRect(d, s, r);
  }
};

constexpr int32_t kLayouts[] = {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                                IMAGE_FORMAT_YVU420_SEMIPLANAR};

TEST_F(Yuv420Test, ColourEquationsOfTheEdgeValues) {
  struct Case {
    int y, u, v;
    Rgb3 rgb;
  };
  // Chroma 128 is neutral, so those cases return the luma unchanged. A step of one away from 128
  // pins down the rounding, and the last two cases pin down the clamping: all zeros drive red and
  // blue below 0 while green rises to 136, and all 255 drive red and blue over 255 while green
  // falls to 121.
  const Case cases[] = {{128, 128, 128, {128, 128, 128}}, {255, 128, 128, {255, 255, 255}},
                        {0, 128, 128, {0, 0, 0}},         {16, 128, 128, {16, 16, 16}},
                        {100, 129, 127, {98, 101, 101}},  {100, 127, 129, {101, 100, 98}},
                        {0, 0, 0, {0, 136, 0}},           {255, 255, 255, {255, 121, 255}}};
  for (const Case& c : cases) {
    for (int32_t id : {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR}) {
      Frame f, d;
      make_frame(&f, &env_, 2, 2, id);
      // The clear supplies the source pixels, so this test relies on the clears as well as on the
      // conversions.
      if (id == IMAGE_FORMAT_YUV420_PLANAR) {
        ASSERT_EQ(ImageYuv420Planar_clear(&f.image, c.y, c.u, c.v), VNR_OK);
      } else {
        ASSERT_EQ(ImageYuv420Semiplanar_clear(&f.image, c.y, c.u, c.v), VNR_OK);
      }
      make_frame(&d, &env_, 2, 2, IMAGE_FORMAT_RGB888);
      ASSERT_EQ(to_rgb(&d.image, &f.image), VNR_OK);
      for (int i = 0; i < 4; ++i) {
        // Walks the 2 x 2 block that shares the one chroma sample: i = 2 is row 1, column 0, and i
        // = 3 is row 1, column 1.
        const uint8_t* p = d.row(0, i >> 1) + 3 * (i & 1);
        EXPECT_EQ((Rgb3{p[0], p[1], p[2]}), c.rgb) << c.y << " " << c.u << " " << c.v;
      }
    }
  }
}

TEST_F(Yuv420Test, ToRgb888ConvertsOddSizesWithTheChromaOfEachBlock) {
  for (int32_t id : kLayouts) {
    // 5 x 3 and 17 x 9 end in a partial chroma block both ways, 1 x 1 is nothing but a partial
    // block, and 8 x 6 has whole blocks only. At width 5 the last pixel, x = 4, reads chroma
    // column 2, so the layout must store three samples a row here.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{1, 1}, std::pair{8, 6}, std::pair{17, 9}}) {
      Frame f, d;
      // Source and destination get different padding, so code that steps one image by the other's
      // pitch, or by the bare row length, goes wrong from the second row on.
      make_source(&f, w, h, id, 3);
      make_frame(&d, &env_, w, h, IMAGE_FORMAT_RGB888, 2);
      ASSERT_EQ(to_rgb(&d.image, &f.image), VNR_OK);
      for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          const uint8_t* p = d.row(0, y) + 3 * x;
          ASSERT_EQ((Rgb3{p[0], p[1], p[2]}), expected(f, x, y)) << id << " " << w << "x" << h;
        }
      }
    }
  }
}

TEST_F(Yuv420Test, AVFirstSourceHasItsVBytesReadAsU) {
  Frame f, d;
  make_frame(&f, &env_, 2, 2, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  ASSERT_EQ(ImageYuv420Semiplanar_clear(&f.image, 100, 200, 60), VNR_OK);  // stored V 200, U 60
  make_frame(&d, &env_, 2, 2, IMAGE_FORMAT_RGB888);
  ASSERT_EQ(ImageYuv420Semiplanar_toRgb888(&d.image, &f.image), VNR_OK);
  const uint8_t* p = d.row(0, 0);
  // The clear stores 200 before 60, and the conversion takes the first byte of a pair as U without
  // looking at the V-first format. The expected colour therefore has U 200 and V 60.
  EXPECT_EQ((Rgb3{p[0], p[1], p[2]}), ref_rgb(100, 200, 60));
}

TEST_F(Yuv420Test, WithRectRoundsToBlocksAndStoresTheRoundedRectangle) {
  struct Case {
    int32_t dw;
    Rect in, out;
  };
  // Odd left and top edges move down to the even position before them, and so do odd right and
  // bottom edges: {1, 1, 7, 5} becomes {0, 0, 6, 4}. An odd right edge equal to the image width
  // stays, as 9 does at width 9 and 7 at width 7. Rounding can also empty a rectangle: rows 3 to 3
  // become 2 to 2, which still succeeds.
  const Case cases[] = {{10, {3, 1, 8, 5}, {2, 0, 8, 4}},   {9, {0, 0, 9, 10}, {0, 0, 9, 10}},
                        {10, {1, 1, 7, 5}, {0, 0, 6, 4}},   {10, {0, 3, 10, 3}, {0, 2, 10, 2}},
                        {10, {0, 3, 10, 4}, {0, 2, 10, 4}}, {7, {0, 0, 7, 6}, {0, 0, 7, 6}}};
  for (int32_t id : kLayouts) {
    for (const Case& c : cases) {
      Frame f, d;
      make_source(&f, c.dw, 10, id);
      make_frame(&d, &env_, c.dw, 10, IMAGE_FORMAT_RGB888);
      fill_frame(&d, [](int, int64_t, int64_t) { return uint8_t(0xA5); });
      Rect r = c.in;
      ASSERT_EQ(to_rgb_rect(&d.image, &f.image, &r), VNR_OK);
      EXPECT_EQ(r.left, c.out.left);
      EXPECT_EQ(r.top, c.out.top);
      EXPECT_EQ(r.right, c.out.right);
      EXPECT_EQ(r.bottom, c.out.bottom);
      for (int64_t y = 0; y < 10; ++y) {
        for (int64_t x = 0; x < c.dw; ++x) {
          const uint8_t* p = d.row(0, y) + 3 * x;
          // Converted pixels keep their source coordinates in the destination rather than moving
          // to its origin, and everything outside the rounded rectangle must still hold the
          // marker.
          const bool inside = x >= c.out.left && x < c.out.right && y >= c.out.top && y < c.out.bottom;
          const Rgb3 want = inside ? expected(f, x, y) : Rgb3{0xA5, 0xA5, 0xA5};
          ASSERT_EQ((Rgb3{p[0], p[1], p[2]}), want) << id << " (" << x << "," << y << ")";
        }
      }
    }
  }
}

TEST_F(Yuv420Test, WithRectRefusesARectangleOutsideTheSourceOrADestinationTooSmall) {
  for (int32_t id : kLayouts) {
    Frame f;
    make_source(&f, 10, 8, id);
    Frame d, small;
    make_frame(&d, &env_, 10, 8, IMAGE_FORMAT_RGB888);
    make_frame(&small, &env_, 6, 4, IMAGE_FORMAT_RGB888);
    fill_frame(&d, [](int, int64_t, int64_t) { return uint8_t(0x33); });
    fill_frame(&small, [](int, int64_t, int64_t) { return uint8_t(0x33); });
    // Each rectangle crosses just one edge of the 10 x 8 source: left, top, right, then bottom.
    const Rect outside[] = {{-2, 0, 4, 4}, {0, -1, 4, 4}, {0, 0, 11, 4}, {0, 0, 4, 9}};
    for (const Rect& o : outside) {
      Rect r = o;
      EXPECT_EQ(to_rgb_rect(&d.image, &f.image, &r), VNR_ERROR_PARAM);
      EXPECT_EQ(r.left, o.left);  // the record is not rounded either
      EXPECT_EQ(r.right, o.right);
    }
    // This rectangle fits the source, so the refusal comes from the 6 x 4 destination, which
    // cannot hold 8 x 6 pixels.
    Rect r{0, 0, 8, 6};
    EXPECT_EQ(to_rgb_rect(&small.image, &f.image, &r), VNR_ERROR_PARAM);
    EXPECT_EQ(to_rgb(&small.image, &f.image), VNR_ERROR_PARAM);
    for (uint8_t b : d.plane[0]) ASSERT_EQ(b, 0x33);
    for (uint8_t b : small.plane[0]) ASSERT_EQ(b, 0x33);
    // A null rectangle is an error here and does not mean the whole image.
    EXPECT_EQ(to_rgb_rect(&d.image, &f.image, nullptr), VNR_ERROR_PARAM);
  }
}

TEST_F(Yuv420Test, ConversionsRefuseSourcesOfAnotherLayout) {
  Frame packed, d;
  make_frame(&packed, &env_, 4, 4, IMAGE_FORMAT_YUV422_YUYV);
  make_frame(&d, &env_, 4, 4, IMAGE_FORMAT_RGB888);
  // Every image is 4 x 4, so size cannot be the cause of a refusal. A layout that a function does
  // not handle is reported as unsupported, unlike the parameter error for a bad rectangle or size.
  EXPECT_EQ(ImageYuv420Planar_toRgb888(&d.image, &packed.image), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageYuv420Semiplanar_toRgb888(&d.image, &packed.image), VNR_ERROR_UNSUPPORTED);
  Frame planar, semi;
  make_frame(&planar, &env_, 4, 4, IMAGE_FORMAT_YUV420_PLANAR);
  make_frame(&semi, &env_, 4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  EXPECT_EQ(ImageYuv420Semiplanar_toRgb888(&d.image, &planar.image), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageYuv420Planar_toRgb888(&d.image, &semi.image), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageYuv420Planar_clear(&semi.image, 1, 2, 3), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageYuv420Semiplanar_clear(&planar.image, 1, 2, 3), VNR_ERROR_UNSUPPORTED);
}

TEST_F(Yuv420Test, ClearFillsEveryPlaneAndLeavesThePitchPadding) {
  Frame p, s;
  make_frame(&p, &env_, 5, 5, IMAGE_FORMAT_YUV420_PLANAR, 3);
  make_frame(&s, &env_, 5, 5, IMAGE_FORMAT_YUV420_SEMIPLANAR, 3);
  fill_frame(&p, [](int, int64_t, int64_t) { return uint8_t(0xEE); });
  fill_frame(&s, [](int, int64_t, int64_t) { return uint8_t(0xEE); });
  ASSERT_EQ(ImageYuv420Planar_clear(&p.image, 16 + 256, 128, 129), VNR_OK);  // the low 8 bits
  ASSERT_EQ(ImageYuv420Semiplanar_clear(&s.image, 16, 128, 129), VNR_OK);
  const int64_t chroma_planar = image_row_bytes(5, IMAGE_FORMAT_YUV420_PLANAR, 1);
  // Drops the odd byte of a layout whose rows hold 5 bytes, leaving 4. A row of 6 bytes keeps all
  // 6. Asking for the row length this way lets the same test hold for both layouts.
  const int64_t chroma_pairs = image_row_bytes(5, IMAGE_FORMAT_YUV420_SEMIPLANAR, 1) & ~1;
  EXPECT_EQ(image_plane_rows(5, IMAGE_FORMAT_YUV420_PLANAR, 1), 3);
  for (Frame* f : {&p, &s}) {
    for (int q = 0; q < 3; ++q) {
      for (size_t i = 0; i < f->plane[q].size(); ++i) {
        // Turns the index into a byte and a row through the plane's own pitch. For a plane without
        // bytes the loop body does not run, so its pitch is never used as a divisor.
        const int64_t b = int64_t(i) % f->pitch[q], row = int64_t(i) / f->pitch[q];
        uint8_t want = 0xEE;
        if (q == 0 && b < 5 && row < 5) want = 16;  // a padded layout has a sixth luma row
        if (q > 0 && f == &p && b < chroma_planar) want = q == 1 ? 128 : 129;
        // Semi-planar chroma alternates: even bytes take the first chroma value, 128, and odd
        // bytes the second, 129.
        if (q == 1 && f == &s && b < chroma_pairs) want = (b & 1) ? 129 : 128;
        ASSERT_EQ(f->plane[q][i], want) << q << " " << i;
      }
    }
  }
}

TEST_F(Yuv420Test, ToUint8888WritesEveryByteOrderAndRefusesOtherDestinations) {
  for (int32_t id : kLayouts) {
    Frame f;
    make_source(&f, 5, 3, id);
    for (int32_t dst_id : {IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888}) {
      Frame d;
      make_frame(&d, &env_, 5, 3, dst_id);
      const ErrorCode st = id == IMAGE_FORMAT_YUV420_PLANAR
                               ? ImageYuv420Planar_toUint8888(&d.image, &f.image)
                               : ImageYuv420Semiplanar_toUint8888(&d.image, &f.image);
      ASSERT_EQ(st, VNR_OK);
      for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < 5; ++x) {
          const uint8_t* p = d.row(0, y) + 4 * x;
          const Rgb3 want = expected(f, x, y);
          Rgb3 got{};
          int alpha = 0;
          if (dst_id == IMAGE_FORMAT_RGBA8888) got = {p[0], p[1], p[2]}, alpha = p[3];
          if (dst_id == IMAGE_FORMAT_BGRA8888) got = {p[2], p[1], p[0]}, alpha = p[3];
          // Alpha comes first in this order, so the colour starts one byte later than in the other
          // two.
          if (dst_id == IMAGE_FORMAT_ARGB8888) got = {p[1], p[2], p[3]}, alpha = p[0];
          ASSERT_EQ(got, want) << id << " -> " << dst_id;
          ASSERT_EQ(alpha, 255);
        }
      }
    }
    Frame rgb;
    make_frame(&rgb, &env_, 5, 3, IMAGE_FORMAT_RGB888);
    // Both functions are tried with the same source, so one of them also gets a layout it does not
    // handle. The answer is the same either way.
    EXPECT_EQ(ImageYuv420Planar_toUint8888(&rgb.image, &f.image), VNR_ERROR_UNSUPPORTED);
    EXPECT_EQ(ImageYuv420Semiplanar_toUint8888(&rgb.image, &f.image), VNR_ERROR_UNSUPPORTED);
    Frame narrow;
    // One column short of the 5-wide source. The byte order is valid, so this is a size error and
    // not an unsupported format.
    make_frame(&narrow, &env_, 4, 3, IMAGE_FORMAT_RGBA8888);
    const ErrorCode st = id == IMAGE_FORMAT_YUV420_PLANAR
                             ? ImageYuv420Planar_toUint8888(&narrow.image, &f.image)
                             : ImageYuv420Semiplanar_toUint8888(&narrow.image, &f.image);
    EXPECT_EQ(st, VNR_ERROR_PARAM);
  }
}

// A zero-wide source may have any number of rows: the conversion has nothing to do and returns at once
// (it used to walk every one of the 2^31 - 1 empty rows).
TEST_F(Yuv420Test, ZeroWideSourceOfManyRowsConvertsNothing) {
  for (int32_t f : {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR}) {
    // With no width the image needs no pixel storage, so INT32_MAX rows can be set up without
    // memory.
    Image src = make_owned(0, INT32_MAX, f), dst = make();
    EXPECT_EQ(f == IMAGE_FORMAT_YUV420_PLANAR ? ImageYuv420Planar_toRgb888(&dst, &src)
                                              : ImageYuv420Semiplanar_toRgb888(&dst, &src),
              VNR_OK);
    // The destination was never given a size, and the conversion must not allocate one for it.
    EXPECT_EQ(dst.dat0, nullptr);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
