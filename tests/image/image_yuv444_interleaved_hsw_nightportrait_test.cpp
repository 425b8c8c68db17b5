/*
 * Checks packed 4:4:4 images, where each pixel is three bytes with its own chroma: position
 * lookup, clear, shrink to gray, conversion to RGB888 and conversion to an 8-bit Bayer mosaic.
 * Sources are filled with position-dependent bytes, and the fixture works out expected colours
 * from a table of byte positions. The RGB888 conversion treats the destination's size as a
 * sampling grid over the source, so several tests use images of different sizes. Refusal tests
 * check the error code and, for some destinations, that nothing was written.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/image_yuv444_interleaved.h"
#include "image/yuv_test_support.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Byte positions of Y, U and V inside a pixel, indexed by id - 29.
constexpr int kPositions[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

class Yuv444Test : public ImageEnvTest {
 protected:
  void make_source(Frame* f, int32_t w, int32_t h, int32_t format, int32_t pad = 0) {
    make_frame(f, &env_, w, h, format, pad);
    fill_frame(f, [](int, int64_t b, int64_t y) { return mix(b, y, 9); });
  }
  // x and y are source coordinates. Tests that scale or shift have to map the destination pixel
  // back before they call this.
  static Rgb3 expected(Frame& f, int64_t x, int64_t y) {
    const int* o = kPositions[f.image.format - 29];
    const uint8_t* p = f.row(0, y) + 3 * x;
    return ref_rgb(p[o[0]], p[o[1]], p[o[2]]);
  }
  // The conversion has one of two signatures, chosen by the build. Where it takes a rectangle,
  // null stands for the whole source, so the tests can call both forms alike.
  static ErrorCode to_rgb(Image* d, const Image* s) {
#if VNR_YUV444_RGB888_TAKES_RECT
    return ImageYuv444Interleaved_toRgb888(d, s, nullptr);
#else
    return ImageYuv444Interleaved_toRgb888(d, s);
#endif
  }
  static ErrorCode to_rgb_rect(Image* d, const Image* s, const Rect* r) {
#if VNR_YUV444_RGB888_TAKES_RECT
    return ImageYuv444Interleaved_toRgb888(d, s, r);
#else
    return ImageYuv444Interleaved_toRgb888_withRect(d, s, r);
#endif
  }
};

TEST_F(Yuv444Test, GetYuvIndexGivesEveryOrder) {
  for (int32_t id = 29; id <= 34; ++id) {
    int32_t y = -1, u = -1, v = -1;
    ASSERT_EQ(ImageYuv444Interleaved_getYuvIndex(&y, &u, &v, id), VNR_OK);
    EXPECT_EQ(y, kPositions[id - 29][0]);
    EXPECT_EQ(u, kPositions[id - 29][1]);
    EXPECT_EQ(v, kPositions[id - 29][2]);
  }
  int32_t y = 9, u = 9, v = 9;
  // 35 and 28 are the ids just outside the range. Both calls share the same outputs, and a sum of
  // 27 shows that neither wrote to them.
  EXPECT_EQ(ImageYuv444Interleaved_getYuvIndex(&y, &u, &v, 35), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageYuv444Interleaved_getYuvIndex(&y, &u, &v, 28), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(y + u + v, 27);
}

TEST_F(Yuv444Test, ColourEquationsHoldForEveryChromaPair) {
  // Every (U, V) at several lumas, against the second form of the equations.
  for (int yv : {0, 1, 77, 128, 200, 254, 255}) {
    Frame f, d;
    make_frame(&f, &env_, 256, 256, IMAGE_FORMAT_YUV444_YUV);
    for (int64_t v = 0; v < 256; ++v) {
      for (int64_t u = 0; u < 256; ++u) {
        uint8_t* p = f.row(0, v) + 3 * u;
        // The column is U and the row is V, so one 256 x 256 image covers all 65536 chroma pairs
        // for a single luma.
        p[0] = uint8_t(yv), p[1] = uint8_t(u), p[2] = uint8_t(v);
      }
    }
    make_frame(&d, &env_, 256, 256, IMAGE_FORMAT_RGB888);
    ASSERT_EQ(to_rgb(&d.image, &f.image), VNR_OK);
    for (int64_t v = 0; v < 256; ++v) {
      for (int64_t u = 0; u < 256; ++u) {
        const uint8_t* p = d.row(0, v) + 3 * u;
        ASSERT_EQ((Rgb3{p[0], p[1], p[2]}), ref_rgb(yv, int(u), int(v))) << yv << " " << u << " " << v;
      }
    }
  }
}

TEST_F(Yuv444Test, ShrinkReadsTheLumaByteOfEveryOrder) {
  for (int32_t id = 29; id <= 34; ++id) {
    Frame f;
    make_source(&f, 23, 17, id, 2);
    const int off = kPositions[id - 29][0];
    // Reads the luma straight from the source bytes at the order's own offset, so the expected
    // values do not pass through the position lookup of the code under test.
    auto L = [&](int64_t x, int64_t y) { return int(f.row(0, y)[3 * x + off]); };
    expect_shrink_rule(&env_, f.image, {{0, 0, 23, 17}, {3, 2, 20, 15}, {1, 1, 2, 2}}, 6,
                       ImageYuv444Interleaved_toYUint8Shrink, L);
  }
  Frame planar;
  make_frame(&planar, &env_, 4, 4, IMAGE_FORMAT_YUV444_PLANAR);
  Image dst = make();
  const Rect r{0, 0, 4, 4};
  // Planar 4:4:4 has the same sampling but separate planes, so the packed shrink must turn it
  // down.
  EXPECT_EQ(ImageYuv444Interleaved_toYUint8Shrink(&dst, &planar.image, &r, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.format, IMAGE_FORMAT_UINT8);  // refused after the destination was set up
}

TEST_F(Yuv444Test, ToRgb888SamplesTheSourceRescaledToTheDestination) {
  Frame f;
  make_source(&f, 4, 4, IMAGE_FORMAT_YUV444_VYU);
  Frame same, big;
  make_frame(&same, &env_, 4, 4, IMAGE_FORMAT_RGB888);
  make_frame(&big, &env_, 8, 8, IMAGE_FORMAT_RGB888);
  fill_frame(&big, [](int, int64_t, int64_t) { return uint8_t(0x77); });
  ASSERT_EQ(to_rgb(&same.image, &f.image), VNR_OK);
  ASSERT_EQ(to_rgb(&big.image, &f.image), VNR_OK);
  for (int64_t y = 0; y < 8; ++y) {
    for (int64_t x = 0; x < 8; ++x) {
      if (x < 4 && y < 4) {
        const uint8_t* p = same.row(0, y) + 3 * x;
        ASSERT_EQ((Rgb3{p[0], p[1], p[2]}), expected(f, x, y));
      }
      const uint8_t* q = big.row(0, y) + 3 * x;
      // The 8 x 8 destination sets the grid, so the pixel at (3, 3) samples the source at (1, 1).
      // The converted area is still the source's own 4 x 4, which fills only the upper left
      // quarter and leaves the marker elsewhere.
      const Rgb3 want = x < 4 && y < 4 ? expected(f, x / 2, y / 2) : Rgb3{0x77, 0x77, 0x77};
      ASSERT_EQ((Rgb3{q[0], q[1], q[2]}), want) << x << "," << y;
    }
  }
}

TEST_F(Yuv444Test, ToRgb888WithARectangleConvertsThatPartOfTheGrid) {
  Frame f, d;
  make_source(&f, 4, 4, IMAGE_FORMAT_YUV444_UYV);
  make_frame(&d, &env_, 4, 4, IMAGE_FORMAT_RGB888);
  Rect r{2, 2, 4, 4};
  ASSERT_EQ(to_rgb_rect(&d.image, &f.image, &r), VNR_OK);
  for (int64_t y = 0; y < 2; ++y) {
    for (int64_t x = 0; x < 2; ++x) {
      const uint8_t* p = d.row(0, y) + 3 * x;
      // The rectangle selects a part of the grid, and its corner goes to the destination's origin:
      // the pixel at (0, 0) comes from source (2, 2).
      EXPECT_EQ((Rgb3{p[0], p[1], p[2]}), expected(f, x + 2, y + 2));
    }
  }
  EXPECT_EQ(r.left, 2);  // never modified
  // An 8 x 8 source into 4 x 4 samples columns and rows 0, 2, 4, 6.
  Frame s8;
  make_source(&s8, 8, 8, IMAGE_FORMAT_YUV444_UYV);
  // The rectangle is in grid coordinates, which follow the 4 x 4 destination, so {0, 0, 4, 4}
  // spans the whole 8 x 8 source.
  r = {0, 0, 4, 4};
  ASSERT_EQ(to_rgb_rect(&d.image, &s8.image, &r), VNR_OK);
  for (int64_t y = 0; y < 4; ++y) {
    for (int64_t x = 0; x < 4; ++x) {
      const uint8_t* p = d.row(0, y) + 3 * x;
      EXPECT_EQ((Rgb3{p[0], p[1], p[2]}), expected(s8, 2 * x, 2 * y));
    }
  }
}

TEST_F(Yuv444Test, ToRgb888RefusalsKeepEveryWriteInsideTheDestination) {
  Frame f;
  make_source(&f, 4, 4, IMAGE_FORMAT_YUV444_YUV);
  Frame d;
  make_frame(&d, &env_, 4, 4, IMAGE_FORMAT_RGB888);
  fill_frame(&d, [](int, int64_t, int64_t) { return uint8_t(0x44); });
  // The rectangle must lie inside the sampling grid.
  for (const Rect& r : {Rect{0, 0, 5, 4}, Rect{-1, 0, 4, 4}, Rect{0, 0, 4, 5}}) {
    EXPECT_EQ(to_rgb_rect(&d.image, &f.image, &r), VNR_ERROR_PARAM);
  }
  // A negative destination height makes an empty grid.
  Image neg = d.image;
  // neg is a copy of the record that shares d's pixels, so the marker check further down also
  // covers this call.
  neg.height = -1;
  EXPECT_EQ(to_rgb(&neg, &f.image), VNR_ERROR_GENERIC);
  // A destination without size takes the rectangle's size as grid but has no room for it.
  Image empty = make();
  // The grid would be the source's 4 x 4, and an image without storage cannot take it. This is a
  // parameter error, unlike the generic error for an empty grid.
  EXPECT_EQ(to_rgb(&empty, &f.image), VNR_ERROR_PARAM);
  const Rect none{1, 1, 1, 3};
  EXPECT_EQ(to_rgb_rect(&empty, &f.image, &none), VNR_ERROR_GENERIC);  // a grid of width 0
  // A destination whose rows are too short for RGB888.
  Frame gray;
  make_frame(&gray, &env_, 4, 4, IMAGE_FORMAT_UINT8);
  // The size matches, but a gray row has 4 bytes where RGB888 needs 12.
  EXPECT_EQ(to_rgb(&gray.image, &f.image), VNR_ERROR_PARAM);
  for (uint8_t b : d.plane[0]) ASSERT_EQ(b, 0x44);
  Frame packed;
  make_frame(&packed, &env_, 4, 4, IMAGE_FORMAT_YUV422_YUYV);
  EXPECT_EQ(to_rgb(&d.image, &packed.image), VNR_ERROR_UNSUPPORTED);
}

TEST_F(Yuv444Test, ClearWritesThePixelBytesIntoEveryPixel) {
  Frame f;
  make_frame(&f, &env_, 21, 3, IMAGE_FORMAT_YUV444_VUY, 4);
  fill_frame(&f, [](int, int64_t, int64_t) { return uint8_t(0xEE); });
  ASSERT_EQ(ImageYuv444Interleaved_clear_sub(&f.image, 7, 8, 9), VNR_OK);
  for (size_t i = 0; i < f.plane[0].size(); ++i) {
    const int64_t b = int64_t(i) % f.pitch[0];
    // 21 pixels of three bytes make 63 bytes a row, and the rest is padding that must stay. The
    // values follow byte position, so 7 lands in the first byte whatever component the order keeps
    // there.
    ASSERT_EQ(f.plane[0][i], b < 63 ? uint8_t(7 + b % 3) : uint8_t(0xEE)) << i;
  }
}

TEST_F(Yuv444Test, ToBayer8PlacesTheBytesOfEveryOrder) {
  // Byte of the co-sited source pixel at (even, even), (odd, even), (even, odd), (odd, odd).
  const int cells[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  Frame f;
  make_source(&f, 7, 5, IMAGE_FORMAT_YUV444_YUV, 1);
  for (int32_t id = 36; id <= 39; ++id) {
    Image dst = make();
    // The mosaic order is taken from the destination's format, so it must be set before the call,
    // while size and storage come from the conversion.
    dst.format = id;
    ASSERT_EQ(ImageYuv444Interleaved_toBayer8(&dst, &f.image), VNR_OK);
    // A mosaic needs whole 2 x 2 cells, so the 7 x 5 source is cut to 6 x 4 and its last column
    // and row are not used.
    ASSERT_EQ(dst.width, 6);
    ASSERT_EQ(dst.height, 4);
    ASSERT_EQ(dst.format, id);
    for (int64_t y = 0; y < 4; ++y) {
      for (int64_t x = 0; x < 6; ++x) {
        const int cell = int((y & 1) * 2 + (x & 1));
        // Each mosaic pixel keeps one byte of the source pixel at the same place. For id 36 at x =
        // 3, y = 2 the cell index is 1, which selects byte 1 and so source byte 3 * 3 + 1 = 10.
        EXPECT_EQ(dst.dat0[y * image_pitch(&dst, 0) + x], f.row(0, y)[3 * x + cells[id - 36][cell]]);
      }
    }
    // Resets the image to empty before the next order starts with a new one.
    Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  }
}

TEST_F(Yuv444Test, ToBayer8RefusesOtherDestinationsAndAFailedSetUp) {
  Frame f;
  make_source(&f, 8, 8, IMAGE_FORMAT_YUV444_YUV);
  Image dst = make_owned(2, 2, IMAGE_FORMAT_BAYER16_RGGB);
  uint8_t* block = dst.dat0;
  // A 16-bit mosaic format is refused before the destination is set up, so its block and size
  // survive.
  EXPECT_EQ(ImageYuv444Interleaved_toBayer8(&dst, &f.image), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.dat0, block);
  EXPECT_EQ(dst.width, 2);
  // A heap too small for the mosaic.
  std::vector<uint8_t> tiny(256);
  Environment small;
  ASSERT_EQ(construct_Environment(&small, tiny.data(), int32_t(tiny.size())), VNR_OK);
  Frame big;
  // The source is built with env_, so only the mosaic has to fit into the small environment.
  make_source(&big, 200, 200, IMAGE_FORMAT_YUV444_YUV);
  Image mosaic;
  construct_Image(&mosaic, &small);
  mosaic.format = IMAGE_FORMAT_BAYER8_BGGR;
  // The mosaic needs 200 * 200 = 40000 bytes, far more than the 256 given to the environment. With
  // a system heap the allocation is not bound to that block, so no failure can be expected there.
  if constexpr (kProfile.heap != HeapKind::system) {
    EXPECT_EQ(ImageYuv444Interleaved_toBayer8(&mosaic, &big.image), VNR_ERROR_MALLOC);
    EXPECT_EQ(mosaic.dat0, nullptr);
  }
  // Ends the environment while tiny, the memory behind it, is still alive.
  destruct_Environment(&small);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
