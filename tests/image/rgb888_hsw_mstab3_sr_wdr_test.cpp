/*
 * Checks the conversions out of 24-bit RGB and BGR images to YUV, Bayer mosaics and other RGB
 * layouts, and also the shrink and clear calls. Most tests build a source with three_channel from
 * a picture kept in R, G, B order, convert it, and compare the result with that picture or with
 * the ref_ equations applied to it. The source id matters: packed YUV, mosaics and clear honour
 * the BGR order, while planar 4:2:2, four-channel, 5-6-5 and 16-bit outputs read byte 0 as red.
 * The _withRect YUV calls may also change the caller's rectangle, so tests inspect it afterwards.
 */
#include <gtest/gtest.h>

#include "image/image_rgb888.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// An RGB888 (id 1) or BGR888 (id 2) source of the picture `rgb`.
Plane three_channel(int id, const std::vector<uint8_t>& rgb, int w, int h, int pad = 0) {
  // Padding bytes hold 0x77, so a conversion that steps by 3 * w instead of the pitch reads wrong
  // colours from row 1 on.
  Plane p(3 * w + pad, h, 0x77);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = &rgb[size_t(3 * (y * w + x))];
      uint8_t* o = p.row(y) + 3 * x;
      // The picture stays in R, G, B order; just the stored bytes are swapped for id 2, so one
      // picture gives the expectations for both ids.
      o[0] = id == 2 ? c[2] : c[0];
      o[1] = c[1];
      o[2] = id == 2 ? c[0] : c[2];
    }
  return p;
}

TEST(ImageRgb888, ByteOrderLookup) {
  Image im{};
  int32_t r = 9, g = 9, b = 9;
  im.format = 1;
  EXPECT_EQ(ImageRgb888_getRgbIndex(&im, &r, &g, &b), VNR_OK);
  // The three indices are read as decimal digits: 12 means red 0, green 1, blue 2, and 210 below
  // means the reverse.
  EXPECT_EQ(r * 100 + g * 10 + b, 12);
  im.format = 2;
  EXPECT_EQ(ImageRgb888_getRgbIndex(&im, &r, &g, &b), VNR_OK);
  EXPECT_EQ(r * 100 + g * 10 + b, 210);
  im.format = 3;
  EXPECT_EQ(ImageRgb888_getRgbIndex(&im, &r, &g, &b), VNR_ERROR_UNSUPPORTED);
  // An unsupported id still writes the outputs: they become 0 instead of keeping 2, 1, 0 from the
  // call before.
  EXPECT_EQ(r + g + b, 0);
}

TEST(ImageRgb888, NamedColoursGiveTheirYuv) {
  // The luma weights add up to 32768, so white reaches 255 here. Blue's U is 16384 * 255 / 32768 =
  // 127.5, floored to 127, and adding 128 gives 255; its V is -20.65, floored to -21, giving 107.
  struct Case {
    uint8_t r, g, b;
    int y, u, v;
  } cases[] = {{255, 255, 255, 255, 128, 128},
               {0, 0, 255, 29, 255, 107},
               {255, 0, 0, 76, 84, 255},
               {128, 128, 128, 128, 128, 128}};
  for (const Case& c : cases) {
    Plane sp = three_channel(1, {c.r, c.g, c.b}, 1, 1), dp(3, 1);
    Image src = view(1, 1, 1, &sp), dst = view(34, 1, 1, &dp);  // VUY
    ASSERT_EQ(ImageRgb888_toYuv444Interleaved(&dst, &src), VNR_OK);
    EXPECT_EQ(dp.bytes[2], c.y);
    EXPECT_EQ(dp.bytes[1], c.u);
    EXPECT_EQ(dp.bytes[0], c.v);
  }
}

// For grey the chroma weights cancel to 0 and the luma weights sum to 32768, so Y must equal the
// input exactly and U and V must be 128, with no rounding tolerance.
TEST(ImageRgb888, EveryGreyGivesLumaGreyAndNeutralChromaInEveryLayout) {
  std::vector<uint8_t> pic(3 * 256);
  for (int i = 0; i < 256; ++i)
    pic[size_t(3 * i)] = pic[size_t(3 * i + 1)] = pic[size_t(3 * i + 2)] = uint8_t(i);
  Plane sp = three_channel(1, pic, 16, 16);
  Image src = view(1, 16, 16, &sp);
  Plane y(16, 16), u(8, 16), v(8, 16), c(16, 16), g(32, 16), t(48, 16);
  Image p422 = view(23, 16, 16, &y, &u, &v), s420 = view(26, 16, 16, &y, &c), i422 = view(19, 16, 16, &g),
        i444 = view(31, 16, 16, &t);
  ASSERT_EQ(ImageRgb888_toYuv422Planar(&p422, &src), VNR_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(y.bytes[size_t(i)], i);
  for (uint8_t b : u.bytes) ASSERT_EQ(b, 128);
  for (uint8_t b : v.bytes) ASSERT_EQ(b, 128);
  ASSERT_EQ(ImageRgb888_toYuv420Semiplanar(&s420, &src), VNR_OK);
  // 4:2:0 has 8 chroma rows of 16 bytes for 16 luma rows, so just the first 128 bytes of this
  // 16-row plane are output.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(c.bytes[size_t(i)], 128);
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&i422, &src), VNR_OK);
  ASSERT_EQ(ImageRgb888_toYuv444Interleaved(&i444, &src), VNR_OK);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(g.bytes[size_t(2 * i + 1)], i);  // VYUY: Y0 at 1, Y1 at 3
    ASSERT_EQ(t.bytes[size_t(3 * i + 1)], i);  // UYV: Y at 1
  }
}

TEST(ImageRgb888, RectangleIsRoundedInPlaceAndOnlyItsColumnsAreWritten) {
  const int w = 20, h = 2;
  const std::vector<uint8_t> pic = random_picture(w, h, 3);
  Plane sp = three_channel(1, pic, w, h), y(w, h, 0xEE), u(w / 2, h, 0xEE), v(w / 2, h, 0xEE);
  Image src = view(1, w, h, &sp), dst = view(23, w, h, &y, &u, &v);
  // Chroma is shared by column pairs, so both edges move down to even: 3 becomes 2 and 9 becomes
  // 8. The rounded values are written back to r.
  Rect r{3, 0, 9, 2};
  ASSERT_EQ(ImageRgb888_toYuv422Planar_withRect(&dst, &src, &r), VNR_OK);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 8);
  for (int yy = 0; yy < h; ++yy)
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = &pic[size_t(3 * (yy * w + x))];
      if (x >= 2 && x < 8)
        EXPECT_EQ(y.row(yy)[x], ref_y(a[0], a[1], a[2]));
      else
        EXPECT_EQ(y.row(yy)[x], 0xEE);
    }
  // Luma columns 2 to 7 map to chroma columns 1 to 3, so columns 0 and 4 must keep the marker. The
  // check on column 1 relies on this seed not producing 0xEE there.
  EXPECT_EQ(u.row(0)[0], 0xEE);
  EXPECT_NE(u.row(0)[1], 0xEE);
  EXPECT_EQ(u.row(0)[4], 0xEE);
}

TEST(ImageRgb888, OddRightAtTheDestinationEdgeConvertsTheLastColumnAlone) {
  const int w = 9, h = 3;
  const std::vector<uint8_t> pic = random_picture(w, h, 4);
  Plane sp = three_channel(1, pic, w, h), y(w, h), c(w + 1, (h + 1) / 2, 0xEE);
  Image src = view(1, w, h, &sp), dst = view(26, w, h, &y, &c);
  Rect r{0, 1, 9, 3};  // starts at an odd row: that row writes luma only
  ASSERT_EQ(ImageRgb888_toYuv420Semiplanar_withRect(&dst, &src, &r), VNR_OK);
  // An odd right edge is kept when it is the image's own edge; rounding it to 8 would leave the
  // last column unconverted.
  EXPECT_EQ(r.right, 9);
  // Chroma comes from the even rows, so row 2 fills chroma row 1, and column 8, having no
  // neighbour, supplies U and V by itself.
  const uint8_t* a = &pic[size_t(3 * (2 * w + 8))];
  EXPECT_EQ(y.row(2)[8], ref_y(a[0], a[1], a[2]));
  EXPECT_EQ(c.row(1)[8], ref_u(a[0], a[1], a[2]));
  EXPECT_EQ(c.row(1)[9], ref_v(a[0], a[1], a[2]));
  // Chroma row 0 belongs to luma row 0, which lies above the rectangle, so it must keep the
  // marker.
  for (uint8_t b : std::vector<uint8_t>(c.row(0), c.row(0) + c.pitch)) EXPECT_EQ(b, 0xEE);
}

// An empty rectangle at the right edge of an odd width reaching below the frame: rounding its left edge
// down would make it one column wide and run past the last row. It is refused, its record untouched;
// an empty rectangle inside converts nothing.
TEST(ImageRgb888, EmptyRectangleThatRoundingWouldWidenOutsideIsRefused) {
  const int w = 9, h = 3;
  const std::vector<uint8_t> pic = random_picture(w, h, 7);
  Plane sp = three_channel(1, pic, w, h), y(w, h, 0xEE), c(w + 1, (h + 1) / 2, 0xEE);
  Image src = view(1, w, h, &sp), dst = view(26, w, h, &y, &c);
  Rect r{9, 0, 9, 5};
  EXPECT_EQ(ImageRgb888_toYuv420Semiplanar_withRect(&dst, &src, &r), VNR_ERROR_PARAM);
  // The caller's rectangle still holds 9, not the rounded 8: a refused call must not leave a
  // changed rectangle behind.
  EXPECT_EQ(r.left, 9);
  Rect inside{5, 1, 5, 3};
  EXPECT_EQ(ImageRgb888_toYuv420Semiplanar_withRect(&dst, &src, &inside), VNR_OK);
  for (uint8_t b : y.bytes) EXPECT_EQ(b, 0xEE);
  for (uint8_t b : c.bytes) EXPECT_EQ(b, 0xEE);
}

TEST(ImageRgb888, FiveByTwoToSemiplanarFourTwoZero) {
  const int w = 5, h = 2;
  const std::vector<uint8_t> pic = random_picture(w, h, 6);
  // Five columns need three chroma pairs, hence 6 bytes, and two rows share one chroma row. The
  // source pitch is 15 + 5 = 20.
  Plane sp = three_channel(1, pic, w, h, 5), y(w, h), c(6, 1);
  Image src = view(1, w, h, &sp), dst = view(28, w, h, &y, &c);
  ASSERT_EQ(ImageRgb888_toYvu420Semiplanar(&dst, &src), VNR_OK);
  const uint8_t* p = pic.data();
  // V comes before U in this order. The pair averages pixels 0 and 1 of row 0 alone; row 1 does
  // not contribute to chroma.
  EXPECT_EQ(c.bytes[0], ref_v2(p[0], p[1], p[2], p[3], p[4], p[5]));
  EXPECT_EQ(c.bytes[1], ref_u2(p[0], p[1], p[2], p[3], p[4], p[5]));
  // Pixel 4 starts at byte 12 of the picture and is the odd last column, so the single-pixel
  // equations apply.
  EXPECT_EQ(c.bytes[4], ref_v(p[12], p[13], p[14]));
  EXPECT_EQ(c.bytes[5], ref_u(p[12], p[13], p[14]));
  for (int x = 0; x < w; ++x) EXPECT_EQ(y.row(1)[x], ref_y(p[15 + 3 * x], p[16 + 3 * x], p[17 + 3 * x]));
}

TEST(ImageRgb888, BgrSourceFollowsItsIdOnlyWherePacked) {
  // Packed 4:2:2 and 4:4:4 read the channels by the id; planar 4:2:2 reads byte 0 as red whatever the id.
  const int w = 4, h = 2;
  const std::vector<uint8_t> pic = random_picture(w, h, 8);
  Plane rgb = three_channel(1, pic, w, h), bgr = three_channel(2, pic, w, h);
  Image a = view(1, w, h, &rgb), b = view(2, w, h, &bgr);
  // A 4-wide 4:2:2 row needs 8 bytes but has 16 here. The rest keeps the same fill in both planes,
  // so whole buffers can be compared.
  Plane ga(16, h), gb(16, h), ta(12, h), tb(12, h);
  Image da = view(15, w, h, &ga), db = view(15, w, h, &gb), ea = view(29, w, h, &ta),
        eb = view(29, w, h, &tb);
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&da, &a), VNR_OK);
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&db, &b), VNR_OK);
  ASSERT_EQ(ImageRgb888_toYuv444Interleaved(&ea, &a), VNR_OK);
  ASSERT_EQ(ImageRgb888_toYuv444Interleaved(&eb, &b), VNR_OK);
  EXPECT_EQ(ga.bytes, gb.bytes);
  EXPECT_EQ(ta.bytes, tb.bytes);
  Plane y(w, h), u(2, h), v(2, h);
  Image p = view(23, w, h, &y, &u, &v);
  ASSERT_EQ(ImageRgb888_toYuv422Planar(&p, &b), VNR_OK);
  const uint8_t* q = pic.data();
  EXPECT_EQ(y.bytes[0], ref_y(q[2], q[1], q[0]));  // red and blue exchanged
}

TEST(ImageRgb888, PackedFourTwoTwoWrongDestinationIsRefused) {
  Plane sp(6, 1), dp(8, 1, 0x11);
  // Id 23 is planar 4:2:2, which neither packed conversion accepts.
  Image src = view(1, 2, 1, &sp), dst = view(23, 2, 1, &dp);
  EXPECT_EQ(ImageRgb888_toYuv422Interleaved(&dst, &src), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageRgb888_toYuv444Interleaved(&dst, &src), VNR_ERROR_UNSUPPORTED);
  for (uint8_t b : dp.bytes) EXPECT_EQ(b, 0x11);
}

TEST(ImageRgb888, MosaicsSampleTheCoSitedChannel) {
  Env e;
  const int w = 5, h = 3;
  const std::vector<uint8_t> pic = random_picture(w, h, 10);
  auto ch = [&](int x, int y, int c) { return int(pic[size_t(3 * (y * w + x) + c)]); };
  // Channel numbers (0 red, 1 green, 2 blue) of each 2 x 2 cell, top row first. For order 1, pixel
  // (1, 0) looks up index 1 and takes red.
  static const int cells[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  for (int id : {1, 2}) {
    Plane sp = three_channel(id, pic, w, h);
    Image src = view(id, w, h, &sp);
    for (int order = 0; order < 4; ++order) {
      Image d8, d16;
      construct_Image(&d8, &e.env);
      construct_Image(&d16, &e.env);
      // The destination id picks the mosaic order and must be set before the call; size and
      // storage come from the conversion. The odd 5 x 3 source is cut to whole cells, 4 x 2.
      d8.format = 36 + order;
      d16.format = 52 + order;
      ASSERT_EQ(ImageRgb888_toBayer8(&d8, &src), VNR_OK);
      ASSERT_EQ(ImageRgb888_toBayer16(&d16, &src), VNR_OK);
      ASSERT_EQ(d8.width, 4);
      ASSERT_EQ(d8.height, 2);
      ASSERT_EQ(d16.format, 52 + order);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          const int want = ch(x, y, cells[order][2 * (y & 1) + (x & 1)]);
          const uint8_t* r8 = static_cast<uint8_t*>(d8.dat0) + y * d8.pitch0;
          const uint8_t* r16 = static_cast<uint8_t*>(d16.dat0) + y * d16.pitch0;
          uint16_t s;
          memcpy(&s, r16 + 2 * x, 2);
          ASSERT_EQ(r8[x], want);
          // The 16-bit mosaic holds the 8-bit value unscaled, unlike the 16-bit RGB output, which
          // shifts it left by 8.
          ASSERT_EQ(s, want);
        }
      Image_init(&d8, 0, 0, nullptr, 255);
      Image_init(&d16, 0, 0, nullptr, 255);
    }
  }
}

TEST(ImageRgb888, MosaicRefusesOtherIdsAndReportsMissingStorage) {
  Env small(4096);
  Plane sp(3 * 64, 64);
  Image src = view(1, 64, 64, &sp), dst;
  construct_Image(&dst, &small.env);
  // Each mosaic call accepts just its own sample size: 37 is an 8-bit order and 53 a 16-bit one,
  // so both calls fail before any storage is obtained.
  dst.format = 37;
  EXPECT_EQ(ImageRgb888_toBayer16(&dst, &src), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.dat0, nullptr);
  dst.format = 53;
  EXPECT_EQ(ImageRgb888_toBayer8(&dst, &src), VNR_ERROR_PARAM);
  // The system heap ignores the Env buffer, so its 4096-byte limit cannot force a failure there.
  if (kProfile.heap != HeapKind::system) {
    EXPECT_EQ(ImageRgb888_toBayer16(&dst, &src), VNR_ERROR_MALLOC);  // 8 KiB do not fit a 4 KiB heap
    EXPECT_EQ(dst.dat0, nullptr);
  }
  Plane one(3, 1);
  Image tiny = view(1, 1, 1, &one);
  EXPECT_EQ(ImageRgb888_toBayer8(&dst, &tiny), VNR_ERROR_PARAM);  // dst id is 53, a 16-bit order
  // With a matching id the 1 x 1 source gets as far as its size, which is cut to 0 x 0 and fails
  // for lack of storage. The call above shows that the id is checked first.
  dst.format = 36;
  EXPECT_EQ(ImageRgb888_toBayer8(&dst, &tiny), VNR_ERROR_MALLOC);  // an empty mosaic has no storage
}

TEST(ImageRgb888, FourChannelRgb565AndSixteenBitOutputs) {
  const int w = 3, h = 2;
  const std::vector<uint8_t> pic = random_picture(w, h, 12);
  Plane sp = three_channel(2, pic, w, h, 3);  // BGR888: byte 0 is read as red by these outputs
  Image src = view(2, w, h, &sp);
  Plane q(4 * w, h), s(2 * w, h), t(6 * w, h);
  Image argb = view(14, w, h, &q), r565 = view(0, w, h, &s), r16 = view(61, w, h, &t);
  ASSERT_EQ(ImageRgb888_toUint8888(&argb, &src), VNR_OK);
  ASSERT_EQ(ImageRgb888_toRgb565(&r565, &src), VNR_OK);
  ASSERT_EQ(ImageRgb888_toRgb161616(&r16, &src), VNR_OK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* b = sp.row(y) + 3 * x;
      const uint8_t* o = q.row(y) + 4 * x;
      EXPECT_EQ(o[0], 255);
      EXPECT_EQ(o[1], b[0]);
      EXPECT_EQ(o[2], b[1]);
      EXPECT_EQ(o[3], b[2]);
      // Low bits are dropped, not rounded: 255 becomes 31 in five bits, and 7 becomes 0.
      EXPECT_EQ(get16(s, x, y), ((b[0] >> 3) << 11) | ((b[1] >> 2) << 5) | (b[2] >> 3));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(get16(t, 3 * x + c, y), b[c] << 8);
    }
  Plane one(3, 1);
  one.bytes = {255, 1, 0};
  Plane o16(6, 1);
  Image s1 = view(1, 1, 1, &one), d1 = view(61, 1, 1, &o16);
  ASSERT_EQ(ImageRgb888_toRgb161616(&d1, &s1), VNR_OK);
  EXPECT_EQ(get16(o16, 0, 0), 0xFF00);
  EXPECT_EQ(get16(o16, 1, 0), 0x0100);
  Image bad = view(2, w, h, &q);
  EXPECT_EQ(ImageRgb888_toUint8888(&bad, &src), VNR_ERROR_UNSUPPORTED);
  // The right edge lies one column past the source, which is enough for a refusal.
  const Rect outside{0, 0, w + 1, h};
  EXPECT_EQ(ImageRgb888_toRgb565_withRect(&r565, &src, &outside), VNR_ERROR_PARAM);
}

TEST(ImageRgb888, ShrinkAndClear) {
  Env e;
  Plane p(3 * 4, 4, 0);
  Image im = view(2, 4, 4, &p);
  ASSERT_EQ(ImageRgb888_clear(&im, 1, 2, 3), VNR_OK);
  // The arguments are given as red, green, blue, and for a BGR image blue 3 lands in byte 0.
  EXPECT_EQ(p.bytes[0], 3);
  EXPECT_EQ(p.bytes[2], 1);
  // Bytes 1 and 4 of a row are the greens of pixels 0 and 1, so these four writes set the greens
  // of the first 2 x 2 block.
  p.row(0)[1] = 10;
  p.row(0)[4] = 20;
  p.row(1)[1] = 30;
  p.row(1)[4] = 41;
  Image dst;
  construct_Image(&dst, &e.env);
  const Rect r{0, 0, 4, 4};
  ASSERT_EQ(ImageRgb888_toYUint8Shrink(&dst, &im, &r, 2), VNR_OK);
  // Integer division truncates: the mean of all four greens is 101 / 4 = 25, and that of the
  // diagonal 10 and 41 is 51 / 2 = 25 as well.
  EXPECT_EQ(static_cast<uint8_t*>(dst.dat0)[0], 25);
  // Two columns at factor 3 leave a width of 0, reported as a storage failure.
  const Rect narrow{0, 0, 2, 4};
  EXPECT_EQ(ImageRgb888_toYUint8Shrink(&dst, &im, &narrow, 3), VNR_ERROR_MALLOC);
  Image_init(&dst, 0, 0, nullptr, 255);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
