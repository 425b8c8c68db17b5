/*
 * Checks packed 4:2:2 images, where a four-byte group holds two lumas and one shared chroma pair:
 * the lookup of byte positions, the clear, the shrink to a gray image and the conversions to
 * RGB888 and four-channel pixels. A table of positions written out in the test, indexed by format
 * id minus 15, says where each component should be and is used both to build sources and to
 * compute expected colours. The shrink tests also fix which errors leave the destination alone and
 * which come after it has been set up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/image_yuv422_interleaved.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Y0, Y1, U, V positions of ids 15 to 22, spelled from the order names.
constexpr int kPositions[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                  {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};

class Yuv422Test : public ImageEnvTest {
 protected:
  // A packed frame whose luma of pixel (x, y) is luma(x, y) and whose group chroma is mixed per group.
  void make_packed(Frame* f, int32_t w, int32_t h, int32_t format, int32_t pad = 0) {
    make_frame(f, &env_, w, h, format, pad);
    // The mixed bytes go in first and the lumas are written over them, so what remains of the mix
    // is the chroma, plus the unused second luma of a last group at an odd width.
    fill_frame(f, [](int, int64_t b, int64_t y) { return mix(b, y, 3); });
    const int* pos = kPositions[format - 15];
    for (int64_t y = 0; y < h; ++y) {
      // Pixel x lies in group x >> 1, and its low bit picks Y0 or Y1. Pixel 5 is thus byte 8 +
      // pos[1].
      for (int64_t x = 0; x < w; ++x) f->row(0, y)[4 * (x >> 1) + pos[x & 1]] = luma(x, y);
    }
  }
  static uint8_t luma(int64_t x, int64_t y) { return mix(x, y, 11); }
};

TEST_F(Yuv422Test, GetYuvIndexGivesEveryOrderAndLeavesOutputsForOtherIds) {
  for (int32_t id = 15; id <= 22; ++id) {
    int32_t y0 = -1, y1 = -1, u = -1, v = -1;
    ASSERT_EQ(ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, id), VNR_OK) << id;
    EXPECT_EQ(y0, kPositions[id - 15][0]) << id;
    EXPECT_EQ(y1, kPositions[id - 15][1]) << id;
    EXPECT_EQ(u, kPositions[id - 15][2]) << id;
    EXPECT_EQ(v, kPositions[id - 15][3]) << id;
  }
  for (int32_t id : {-1, 14, 23, 29, 255}) {
    // The four outputs start at 7, so a sum of 28 shows that a refused id left them as they were.
    int32_t y0 = 7, y1 = 7, u = 7, v = 7;
    EXPECT_EQ(ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, id), VNR_ERROR_UNSUPPORTED) << id;
    EXPECT_EQ(y0 + y1 + u + v, 28) << id;
  }
}

TEST_F(Yuv422Test, ClearWritesWholeGroupsOfEveryRowAndLeavesPitchPadding) {
  Frame f;
  make_frame(&f, &env_, 3, 2, IMAGE_FORMAT_YUV422_UYVY, 5);
  fill_frame(&f, [](int, int64_t, int64_t) { return uint8_t(0xEE); });
  ASSERT_EQ(ImageYuv422Interleaved_clear_sub(&f.image, 1, 2, 3, 4), VNR_OK);
  for (int64_t y = 0; y < 2; ++y) {
    // The second condition stops at the end of the storage, since the last row may lack its pitch
    // padding.
    for (int64_t b = 0; b < f.pitch[0] && y * f.pitch[0] + b < int64_t(f.plane[0].size()); ++b) {
      // The four values go in by byte position, not by component, so byte 0 gets 1 even though
      // this order keeps U there. The second group is filled completely although only its first
      // pixel exists.
      const uint8_t want = b < 8 ? uint8_t(1 + (b & 3)) : uint8_t(0xEE);  // width 3: two groups
      EXPECT_EQ(f.row(0, y)[b], want) << y << "," << b;
    }
  }
}

TEST_F(Yuv422Test, ShrinkFollowsTheSamplingRuleForEveryOrderFactorAndRectangle) {
  // An odd left starts at the even pixel before it.
  const std::vector<Rect> rects{{0, 0, 40, 30}, {3, 1, 38, 29}, {5, 2, 6, 30}, {1, 0, 40, 7}, {2, 3, 17, 30}};
  for (int32_t id = 15; id <= 22; ++id) {
    Frame f;
    make_packed(&f, 40, 30, id, 3);
    // The expected luma is given by pixel position alone, so all eight orders must shrink to the
    // same gray image.
    expect_shrink_rule(
        &env_, f.image, rects, 7, ImageYuv422Interleaved_toYUint8Shrink,
        [](int64_t x, int64_t y) { return luma(x, y); }, true);
  }
}

TEST_F(Yuv422Test, ShrinkEdgeCasesOfTheFormat) {
  Frame f;
  make_frame(&f, &env_, 10, 10, IMAGE_FORMAT_YUV422_YUYV);
  // Factor 2 on a 4 x 2 block of lumas 10, 20, 30, 40 over 50, 60, 70, 80.
  const uint8_t top[4] = {10, 20, 30, 40}, bottom[4] = {50, 60, 70, 80};
  for (int x = 0; x < 4; ++x) {
    // In this order the lumas are the even bytes: x = 3 is in group 1 and lands on byte 4 + 2 = 6.
    f.row(0, 0)[4 * (x >> 1) + (x & 1) * 2] = top[x];
    f.row(0, 1)[4 * (x >> 1) + (x & 1) * 2] = bottom[x];
  }
  Image dst = make();
  const Rect r{0, 0, 4, 2};
  ASSERT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_OK);
  ASSERT_EQ(dst.width, 2);
  // Each output pixel is the mean of its 2 x 2 block: (10 + 20 + 50 + 60) / 4 = 35, and next to it
  // (30 + 40 + 70 + 80) / 4 = 55.
  EXPECT_EQ(dst.dat0[0], 35);
  EXPECT_EQ(dst.dat0[1], 55);
  // A rectangle narrower than the factor leaves an empty destination.
  const Rect narrow{0, 0, 3, 10};
  // 3 / 4 gives a width of 0, reported as an allocation failure. The destination still holds the
  // two-pixel result from above, so the checks below show that the old block is dropped and not
  // left attached to an empty image.
  EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &narrow, 4), VNR_ERROR_MALLOC);
  EXPECT_EQ(dst.format, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(dst.width, 0);
  EXPECT_EQ(dst.dat0, nullptr);
}

TEST_F(Yuv422Test, ShrinkRefusesBadArgumentsBeforeTouchingTheDestination) {
  Frame f;
  make_packed(&f, 8, 6, IMAGE_FORMAT_YUV422_YVYU);
  Image dst = make_owned(4, 4, IMAGE_FORMAT_RGB888);
  // Copies the image record, not the pixels, so comparing dat0 later tells whether the destination
  // was set up anew.
  const Image before = dst;
  const Rect inside{0, 0, 8, 6};
  // Each rectangle breaks one edge of the 8 x 6 source. INT32_MIN as left also makes right - left
  // too large for 32 bits, so the edge has to be tested without relying on that width.
  const Rect outside[] = {{-1, 0, 8, 6}, {0, -2, 8, 6}, {0, 0, 9, 6}, {0, 0, 8, 7}, {INT32_MIN, 0, 8, 6}};
  for (const Rect& r : outside) {
    EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &r, 1), VNR_ERROR_PARAM);
  }
  for (int32_t k : {0, -1, INT32_MIN}) {
    EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &inside, k), VNR_ERROR_PARAM);
  }
  EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, nullptr, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.dat0, before.dat0);
  EXPECT_EQ(dst.format, before.format);
  EXPECT_EQ(dst.width, before.width);
  // Every edge is inside the image, but right lies before left, which would give a width of -4.
  const Rect inverted{6, 0, 2, 6};
  EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &inverted, 1), VNR_ERROR_PARAM);
  // One image cannot be source and destination at once. The format check after it shows that it
  // was not turned into a gray image.
  EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &dst, &inside, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.format, before.format);
}

TEST_F(Yuv422Test, ShrinkOfAnotherFamilyIsRefusedAfterTheDestinationIsSetUp) {
  Frame f;
  make_frame(&f, &env_, 8, 6, IMAGE_FORMAT_YUV420_PLANAR);
  Image dst = make();
  const Rect r{0, 0, 8, 6};
  EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.format, IMAGE_FORMAT_UINT8);
  // The size comes from the rectangle and factor, 8 / 2 = 4, and is applied before the source
  // format is judged. A caller therefore loses the old contents of the destination even though the
  // call fails.
  EXPECT_EQ(dst.width, 4);
  EXPECT_NE(dst.dat0, nullptr);
}

TEST_F(Yuv422Test, ToRgb888ConvertsEveryPixelWithItsGroupsChroma) {
  for (int32_t id = 15; id <= 22; ++id) {
    // Odd widths end on the first pixel of a group: at width 13 the last pixel is 12, alone in
    // group 6. Width 1 has only such a pixel.
    for (int32_t w : {1, 2, 3, 8, 13}) {
      Frame f, d;
      make_packed(&f, w, 3, id, 2);
      make_frame(&d, &env_, w, 3, IMAGE_FORMAT_RGB888, 1);
      ASSERT_EQ(ImageYuv422Interleaved_toRgb888(&d.image, &f.image), VNR_OK);
      const int* pos = kPositions[id - 15];
      for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          const uint8_t* g = f.row(0, y) + 4 * (x >> 1);
          // Both pixels of a group use the same chroma bytes and differ only in the luma position
          // chosen by the low bit of x.
          const Rgb3 want = ref_rgb(g[pos[x & 1]], g[pos[2]], g[pos[3]]);
          const uint8_t* p = d.row(0, y) + 3 * x;
          ASSERT_EQ((Rgb3{p[0], p[1], p[2]}), want) << id << " w" << w << " (" << x << "," << y << ")";
        }
      }
    }
  }
}

TEST_F(Yuv422Test, ToRgb888OfAPairAndTheClampedExtremes) {
  Frame f, d;
  make_frame(&f, &env_, 6, 1, IMAGE_FORMAT_YUV422_YUYV);
  // Three groups of two pixels: a neutral pair with lumas 100 and 200, a pair at full luma with V
  // at its maximum, and a black pair with U at its minimum.
  const uint8_t groups[12] = {100, 128, 200, 128, 255, 128, 255, 255, 0, 0, 0, 128};
  for (int b = 0; b < 12; ++b) f.row(0, 0)[b] = groups[b];
  make_frame(&d, &env_, 6, 1, IMAGE_FORMAT_RGB888);
  ASSERT_EQ(ImageYuv422Interleaved_toRgb888(&d.image, &f.image), VNR_OK);
  const uint8_t* p = d.row(0, 0);
  EXPECT_EQ((Rgb3{p[0], p[1], p[2]}), (Rgb3{100, 100, 100}));
  EXPECT_EQ((Rgb3{p[3], p[4], p[5]}), (Rgb3{200, 200, 200}));
  EXPECT_EQ(p[6], 255);  // Y 255 with V 255: R clamped from 255 + 178
  EXPECT_EQ(p[14], 0);   // Y 0 with U 0: B clamped from -227
}

TEST_F(Yuv422Test, ToRgb888RefusesAnUnknownSourceAndADestinationTooSmall) {
  Frame f;
  make_packed(&f, 6, 4, IMAGE_FORMAT_YUV422_VYUY);
  Frame narrow, low, gray;
  make_frame(&narrow, &env_, 5, 4, IMAGE_FORMAT_RGB888);
  make_frame(&low, &env_, 6, 3, IMAGE_FORMAT_RGB888);
  make_frame(&gray, &env_, 6, 4, IMAGE_FORMAT_UINT8);  // rows of 6 bytes, not 18
  // One destination lacks a column and one a row. The third has the right width and height but
  // rows too short for three bytes a pixel, so comparing dimensions alone would let it through.
  for (Frame* d : {&narrow, &low, &gray}) {
    fill_frame(d, [](int, int64_t, int64_t) { return uint8_t(0x5A); });
    EXPECT_EQ(ImageYuv422Interleaved_toRgb888(&d->image, &f.image), VNR_ERROR_PARAM);
    for (uint8_t b : d->plane[0]) ASSERT_EQ(b, 0x5A);
  }
  Frame d;
  make_frame(&d, &env_, 6, 4, IMAGE_FORMAT_RGB888);
  // Changes only the format in the record. The pixels and sizes stay valid, so the refusal can
  // come from nothing else.
  f.image.format = IMAGE_FORMAT_YUV422_PLANAR;
  EXPECT_EQ(ImageYuv422Interleaved_toRgb888(&d.image, &f.image), VNR_ERROR_UNSUPPORTED);
}

TEST_F(Yuv422Test, ToUint8888WritesTheDestinationsByteOrderWithOpaqueAlpha) {
  Frame f;
  make_packed(&f, 5, 2, IMAGE_FORMAT_YUV422_UYVY);
  // B, G, R, A positions of the twelve four-channel orders.
  const int order[12][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3},
                            {1, 2, 0, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {1, 3, 2, 0},
                            {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}};
  for (int32_t id = 3; id <= 14; ++id) {
    Frame d;
    make_frame(&d, &env_, 5, 2, id);
    ASSERT_EQ(ImageYuv422Interleaved_toUint8888(&d.image, &f.image), VNR_OK);
    for (int64_t y = 0; y < 2; ++y) {
      for (int64_t x = 0; x < 5; ++x) {
        const uint8_t* g = f.row(0, y) + 4 * (x >> 1);
        // In this source order U is byte 0 and V byte 2, with the lumas at bytes 1 and 3.
        const Rgb3 want = ref_rgb(g[1 + 2 * (x & 1)], g[0], g[2]);
        const uint8_t* p = d.row(0, y) + 4 * x;
        const int* o = order[id - 3];
        // The table lists positions as B, G, R, A, so red is read through o[2] and blue through
        // o[0] to match the order of Rgb3.
        ASSERT_EQ((Rgb3{p[o[2]], p[o[1]], p[o[0]]}), want) << id;
        ASSERT_EQ(p[o[3]], 255) << id;
      }
    }
  }
  Frame rgb;
  make_frame(&rgb, &env_, 5, 2, IMAGE_FORMAT_RGB888);
  EXPECT_EQ(ImageYuv422Interleaved_toUint8888(&rgb.image, &f.image), VNR_ERROR_UNSUPPORTED);
}

// A zero-wide source may have any number of rows: the conversion has nothing to do and returns at once
// (it used to walk every one of the 2^31 - 1 empty rows).
TEST_F(Yuv422Test, ZeroWideSourceOfManyRowsConvertsNothing) {
  Image src = make_owned(0, INT32_MAX, IMAGE_FORMAT_YUV422_YUYV), dst = make();
  EXPECT_EQ(ImageYuv422Interleaved_toRgb888(&dst, &src), VNR_OK);
  // The destination has no four-channel format, and that is reported even though there are no
  // pixels to convert. The format check thus comes before the early return for an empty source.
  EXPECT_EQ(ImageYuv422Interleaved_toUint8888(&dst, &src), VNR_ERROR_UNSUPPORTED);
  Image rgba = make_owned(0, 0, IMAGE_FORMAT_BGRA8888);
  // With a valid byte order the same empty source succeeds, even into a destination of size 0 x 0.
  EXPECT_EQ(ImageYuv422Interleaved_toUint8888(&rgba, &src), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
