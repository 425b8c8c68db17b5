/*
 * Checks the conversions of four-channel images to YUV, RGB and shrunken luma against colours
 * worked out separately from the code under test. Pictures start as plain red, green, blue bytes;
 * four_channel rearranges them into the byte order of an id from 3 to 14, and a view over that
 * plane becomes the source of a call. Expected values come from the same picture through the ref_
 * functions, or are literal numbers, so a wrong byte position shows up as a wrong colour. The
 * remaining tests vary padding, odd widths and rectangles, and check what is refused.
 */
#include <gtest/gtest.h>

#include "image/image_uint8888.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// A four-channel source of the given id holding the picture `rgb` (3 bytes a pixel, w x h).
Plane four_channel(int id, const std::vector<uint8_t>& rgb, int w, int h, int pad = 0) {
  // Padding keeps the value 0x77, so a conversion that walks rows by width instead of pitch picks
  // up bytes that are not in the picture.
  Plane p(4 * w + pad, h, 0x77);
  // The table row lists byte positions in the order blue, green, red, fourth channel, while the
  // picture is stored red first. That is why pos[2] receives c[0] below.
  const int* pos = kBgra[id - 3];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = &rgb[3 * (y * w + x)];
      uint8_t* o = p.row(y) + 4 * x;
      o[pos[2]] = c[0];
      o[pos[1]] = c[1];
      o[pos[0]] = c[2];
      // The fourth channel is a constant that the picture does not contain, so an output that
      // mixes it in fails the comparison.
      o[pos[3]] = 0x5A;
    }
  return p;
}

TEST(ImageUint8888, NamedColoursGiveTheirYuv) {
  // White, black and mid grey must give neutral chroma, 128. Pure red takes V to 255 and pure blue
  // takes U to 255, the top of the byte range, where a result that wrapped around would be far
  // off.
  struct Case {
    uint8_t r, g, b;
    int y, u, v;
  } cases[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},   {128, 128, 128, 128, 128, 128},
               {255, 0, 0, 76, 84, 255},       {0, 255, 0, 149, 43, 21}, {0, 0, 255, 29, 255, 107},
               {255, 255, 0, 225, 0, 148}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> pic = {c.r, c.g, c.b};
    Plane sp = four_channel(8, pic, 1, 1), y(1, 1), u(1, 1), v(1, 1);
    Image src = view(8, 1, 1, &sp), dst = view(35, 1, 1, &y, &u, &v);
    ASSERT_EQ(ImageUint8888_toYuv444Planar(&dst, &src), VNR_OK);
    EXPECT_EQ(y.bytes[0], c.y);
    EXPECT_EQ(u.bytes[0], c.u);
    EXPECT_EQ(v.bytes[0], c.v);
  }
}

TEST(ImageUint8888, RedBesideBlueGivesThePairChroma) {
  // Red alone has U 84 and V 255, blue alone U 255 and V 107. The pair lies midway: (84 + 255) / 2
  // = 169.5, given as 170, and (255 + 107) / 2 = 181. A single row still produces one chroma row
  // in 4:2:0.
  const std::vector<uint8_t> pic = {255, 0, 0, 0, 0, 255};
  Plane sp = four_channel(3, pic, 2, 1), y(2, 1), c(2, 1);
  Image src = view(3, 2, 1, &sp), dst = view(26, 2, 1, &y, &c);
  ASSERT_EQ(ImageUint8888_toYuv420Semiplanar(&dst, &src), VNR_OK);
  EXPECT_EQ(c.bytes[0], 170);
  EXPECT_EQ(c.bytes[1], 181);
  // The same planes are written again by the V-first layout, so the two chroma values must swap
  // places.
  Image dst2 = view(27, 2, 1, &y, &c);
  ASSERT_EQ(ImageUint8888_toYvu422Semiplanar(&dst2, &src), VNR_OK);
  EXPECT_EQ(c.bytes[0], 181);
  EXPECT_EQ(c.bytes[1], 170);
}

TEST(ImageUint8888, EveryGreyInEveryOrderGivesLumaGreyAndNeutralChroma) {
  // All 256 greys fit one 16 x 16 picture, so the index of a pixel is also its expected luma.
  std::vector<uint8_t> pic(3 * 256);
  for (int i = 0; i < 256; ++i) pic[3 * i] = pic[3 * i + 1] = pic[3 * i + 2] = uint8_t(i);
  for (int id = 3; id <= 14; ++id) {
    Plane sp = four_channel(id, pic, 16, 16);
    Image src = view(id, 16, 16, &sp);
    Plane y(16, 16), u(16, 16), v(16, 16), rgb(48, 16);
    Image d444 = view(35, 16, 16, &y, &u, &v), d888 = view(1, 16, 16, &rgb);
    ASSERT_EQ(ImageUint8888_toYuv444Planar(&d444, &src), VNR_OK);
    ASSERT_EQ(ImageUint8888_toRgb888(&d888, &src), VNR_OK);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(y.bytes[size_t(i)], i) << id;
      ASSERT_EQ(u.bytes[size_t(i)], 128) << id;
      ASSERT_EQ(v.bytes[size_t(i)], 128) << id;
      ASSERT_EQ(rgb.bytes[size_t(3 * i)], i);
    }
  }
}

// Every layout from every byte order against the independent equations on a random picture of odd size.
TEST(ImageUint8888, EveryLayoutMatchesTheColourEquationsOnOddSizes) {
  const int w = 7, h = 5;
  const std::vector<uint8_t> pic = random_picture(w, h, 42);
  auto px = [&](int x, int y) { return &pic[size_t(3 * (y * w + x))]; };
  for (int id : {3, 8, 14}) {
    Plane sp = four_channel(id, pic, w, h, 12);
    Image src = view(id, w, h, &sp);
    for (bool subsample : {false, true}) {
      // The 5 rows give (5 + 1) / 2 = 3 chroma rows in 4:2:0, the last one from a row without a
      // partner. The 7 columns likewise need 4 chroma samples.
      const int crow = subsample ? (h + 1) / 2 : h;
      Plane y(w + 3, h), u((w + 1) / 2, crow), v((w + 1) / 2, crow), c(w + 1, crow);
      Image planar = view(subsample ? 25 : 23, w, h, &y, &u, &v);
      ASSERT_EQ(subsample ? ImageUint8888_toYuv420Planar(&planar, &src)
                          : ImageUint8888_toYuv422Planar(&planar, &src),
                VNR_OK);
      Plane y2(w, h);
      Image semi = view(subsample ? 28 : 27, w, h, &y2, &c);
      ASSERT_EQ(subsample ? ImageUint8888_toYvu420Semiplanar(&semi, &src)
                          : ImageUint8888_toYvu422Semiplanar(&semi, &src),
                VNR_OK);
      for (int yy = 0; yy < h; ++yy)
        for (int x = 0; x < w; ++x) {
          const uint8_t* a = px(x, yy);
          ASSERT_EQ(y.row(yy)[x], ref_y(a[0], a[1], a[2]));
          ASSERT_EQ(y2.row(yy)[x], ref_y(a[0], a[1], a[2]));
          // Chroma is expected at even columns, and in 4:2:0 at even rows only: the pair comes
          // from that one row, and the row below is not averaged in.
          if (x % 2 || (subsample && yy % 2)) continue;
          int eu, ev;
          if (x + 1 < w) {
            const uint8_t* b = px(x + 1, yy);
            eu = ref_u2(a[0], a[1], a[2], b[0], b[1], b[2]);
            ev = ref_v2(a[0], a[1], a[2], b[0], b[1], b[2]);
          } else {
            // Column 6 has no right neighbour, so its chroma is that of the single pixel.
            eu = ref_u(a[0], a[1], a[2]);
            ev = ref_v(a[0], a[1], a[2]);
          }
          const int cy = subsample ? yy / 2 : yy;
          ASSERT_EQ(u.row(cy)[x / 2], eu) << x << "," << yy;
          ASSERT_EQ(v.row(cy)[x / 2], ev);
          // In these layouts V comes first. Column x is even, so x is also the byte offset of its
          // V, and U follows at x + 1.
          ASSERT_EQ(c.row(cy)[x], ev);
          // At column 6 the U byte would be the eighth of a 7-pixel row, so the comparison there
          // ends with V.
          if (x + 1 < w) {
            ASSERT_EQ(c.row(cy)[x + 1], eu);
          }
        }
    }
  }
}

TEST(ImageUint8888, PaddedSourceConvertsAsItsPixels) {
  // The 4:2:0 and planar 4:4:4 conversions address the source by its pitch: a padded source gives the
  // bytes of the same picture without padding.
  const int w = 6, h = 4;
  const std::vector<uint8_t> pic = random_picture(w, h, 5);
  // Both planes hold the same pixels, but their rows are 24 and 44 bytes apart.
  Plane packed = four_channel(5, pic, w, h), padded = four_channel(5, pic, w, h, 20);
  Image a = view(5, w, h, &packed), b = view(5, w, h, &padded);
  Plane ya(w, h), ua(w / 2, h / 2), va(w / 2, h / 2), yb(w, h), ub(w / 2, h / 2), vb(w / 2, h / 2);
  Image da = view(25, w, h, &ya, &ua, &va), db = view(25, w, h, &yb, &ub, &vb);
  ASSERT_EQ(ImageUint8888_toYuv420Planar(&da, &a), VNR_OK);
  ASSERT_EQ(ImageUint8888_toYuv420Planar(&db, &b), VNR_OK);
  EXPECT_EQ(ya.bytes, yb.bytes);
  EXPECT_EQ(ua.bytes, ub.bytes);
  EXPECT_EQ(va.bytes, vb.bytes);
  Plane ca(w, h / 2), cb(w, h / 2);
  Image sa = view(26, w, h, &ya, &ca), sb = view(26, w, h, &yb, &cb);
  ASSERT_EQ(ImageUint8888_toYuv420Semiplanar(&sa, &a), VNR_OK);
  ASSERT_EQ(ImageUint8888_toYuv420Semiplanar(&sb, &b), VNR_OK);
  EXPECT_EQ(ca.bytes, cb.bytes);
  Plane pa(w, h), pb(w, h), qa(w, h), qb(w, h), ra(w, h), rb(w, h);
  Image fa = view(35, w, h, &pa, &qa, &ra), fb = view(35, w, h, &pb, &qb, &rb);
  ASSERT_EQ(ImageUint8888_toYuv444Planar(&fa, &a), VNR_OK);
  ASSERT_EQ(ImageUint8888_toYuv444Planar(&fb, &b), VNR_OK);
  EXPECT_EQ(pa.bytes, pb.bytes);
  EXPECT_EQ(qa.bytes, qb.bytes);
  EXPECT_EQ(ra.bytes, rb.bytes);
}

TEST(ImageUint8888, SameColoursInAnyOrderGiveTheSameOutputs) {
  const int w = 5, h = 3;
  const std::vector<uint8_t> pic = random_picture(w, h, 9);
  std::vector<uint8_t> first;
  for (int id = 3; id <= 14; ++id) {
    // A 5-wide row needs three groups, 12 bytes, and the group plane has 20 a row, so whole groups
    // fit. Bytes left unwritten hold the same fill for each id and do not disturb the comparison.
    Plane sp = four_channel(id, pic, w, h), dp(3 * w, h), g(4 * w, h);
    Image src = view(id, w, h, &sp), dst = view(29, w, h, &dp), grp = view(22, w, h, &g);
    ASSERT_EQ(ImageUint8888_toYuv444Interleaved(&dst, &src), VNR_OK);
    ASSERT_EQ(ImageUint8888_toYuv422Interleaved(&grp, &src, nullptr), VNR_OK);
    std::vector<uint8_t> all = dp.bytes;
    all.insert(all.end(), g.bytes.begin(), g.bytes.end());
    // The first id sets the reference, so its own comparison is trivial; the other eleven are
    // measured against it.
    if (id == 3) first = all;
    EXPECT_EQ(all, first) << id;
  }
}

TEST(ImageUint8888, PackedFourTwoTwoOfARectangleGoesBackToBack) {
  const int w = 12, h = 6;
  const std::vector<uint8_t> pic = random_picture(w, h, 13);
  // The rectangle below is 6 x 3, which makes 9 groups or 36 bytes. The plane's rows are 32 bytes
  // long, so output that followed the row pitch would not match the check.
  Plane sp = four_channel(8, pic, w, h), dp(4 * 6 + 8, h, 0xEE);
  Image src = view(8, w, h, &sp), dst = view(16, w, h, &dp);  // YVYU: Y0 V Y1 U
  const Rect r{4, 2, 10, 5};
  ASSERT_EQ(ImageUint8888_toYuv422Interleaved(&dst, &src, &r), VNR_OK);
  for (int i = 0; i < 9; ++i) {
    // Group i covers two pixels: for i = 4 the left one is at x = 4 + 2 * 1 = 6, y = 2 + 1 = 3.
    const int x = 4 + 2 * (i % 3), y = 2 + i / 3;
    const uint8_t* a = &pic[size_t(3 * (y * w + x))];
    const uint8_t* b = a + 3;
    const uint8_t* g = dp.bytes.data() + 4 * i;
    EXPECT_EQ(g[0], ref_y(a[0], a[1], a[2]));
    EXPECT_EQ(g[2], ref_y(b[0], b[1], b[2]));
    EXPECT_EQ(g[3], ref_u2(a[0], a[1], a[2], b[0], b[1], b[2]));
    EXPECT_EQ(g[1], ref_v2(a[0], a[1], a[2], b[0], b[1], b[2]));
  }
  EXPECT_EQ(dp.bytes[36], 0xEE);
  // Equal top and bottom make an empty rectangle, which succeeds here, whereas a shrink with an
  // empty output reports an error.
  const Rect empty{4, 2, 10, 2};
  EXPECT_EQ(ImageUint8888_toYuv422Interleaved(&dst, &src, &empty), VNR_OK);
  // Only the id changes, to a planar layout. The packed conversions must refuse it before writing,
  // so the bytes are compared afterwards.
  dst.format = 23;
  const std::vector<uint8_t> before = dp.bytes;
  EXPECT_EQ(ImageUint8888_toYuv422Interleaved(&dst, &src, &r), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageUint8888_toYuv444Interleaved(&dst, &src), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(dp.bytes, before);
}

TEST(ImageUint8888, OddWidthRectangleAtTheEdgePairsTheLastPixelWithItself) {
  const int w = 5, h = 1;
  const std::vector<uint8_t> pic = random_picture(w, h, 17);
  Plane sp = four_channel(3, pic, w, h), dp(12, 1);
  // A 6-wide YYUV destination: three whole groups (a 5-wide row of the older layouts holds 11 bytes).
  Image src = view(3, w, h, &sp), dst = view(17, w + 1, h, &dp);
  ASSERT_EQ(ImageUint8888_toYuv422Interleaved(&dst, &src, nullptr), VNR_OK);
  // Pixel 4 starts at byte 12 of the picture. It fills both luma places of the third group, and
  // pairing it with itself gives the chroma of the single pixel.
  const uint8_t* a = &pic[12];
  EXPECT_EQ(dp.bytes[8], ref_y(a[0], a[1], a[2]));
  EXPECT_EQ(dp.bytes[9], ref_y(a[0], a[1], a[2]));
  EXPECT_EQ(dp.bytes[10], ref_u(a[0], a[1], a[2]));
}

TEST(ImageUint8888, RgbOutputsAndClear) {
  Plane p(4 * 2 + 4, 2, 0);
  Image im = view(14, 2, 2, &p);  // ARGB
  // The values are passed blue, green, red, fourth channel. In this byte order they land reversed
  // as 40, 30, 20, 10, and the conversion below reads 30 back as red.
  ASSERT_EQ(ImageUint8888_clear(&im, 10, 20, 30, 40), VNR_OK);
  EXPECT_EQ(p.bytes[0], 40);
  EXPECT_EQ(p.bytes[1], 30);
  EXPECT_EQ(p.bytes[2], 20);
  EXPECT_EQ(p.bytes[3], 10);
  EXPECT_EQ(p.bytes[8], 0);  // padding untouched
  Plane q(6, 2), s(4, 2);
  Image rgb = view(2, 2, 2, &q), r565 = view(0, 2, 2, &s);
  ASSERT_EQ(ImageUint8888_toRgb888(&rgb, &im), VNR_OK);
  EXPECT_EQ(q.bytes[0], 30);  // red first, also for a BGR888 id
  EXPECT_EQ(q.bytes[2], 10);
  ASSERT_EQ(ImageUint8888_toRgb565(&r565, &im), VNR_OK);
  // Each channel loses its low bits: 30 >> 3 = 3, 20 >> 2 = 5 and 10 >> 3 = 1, which pack into
  // 6144 + 160 + 1 = 6305.
  EXPECT_EQ(get16(s, 1, 1), ((30 >> 3) << 11) | ((20 >> 2) << 5) | (10 >> 3));
}

TEST(ImageUint8888, ShrinkUsesTheGreenByteAtEachFactor) {
  Env e;
  const int w = 16, h = 12;
  const std::vector<uint8_t> pic = random_picture(w, h, 21);
  Plane sp = four_channel(11, pic, w, h, 8);
  Image src = view(11, w, h, &sp), dst;
  construct_Image(&dst, &e.env);
  auto G = [&](int x, int y) { return int(pic[size_t(3 * (y * w + x) + 1)]); };
  const Rect r{0, 0, w, h};
  for (int k = 1; k <= 6; ++k) {
    // One destination serves all six factors, so each call after the first has to replace the
    // geometry left by the one before.
    ASSERT_EQ(ImageUint8888_toYUint8Shrink(&dst, &src, &r, k), VNR_OK);
    for (int y = 0; y < h / k; ++y)
      for (int x = 0; x < w / k; ++x) {
        const int sx = k * x, sy = k * y;
        int want = G(sx, sy);
        if (k == 2) want = (G(sx, sy) + G(sx + 1, sy + 1)) >> 1;
        if (k == 3 || k == 4) want = (G(sx, sy) + G(sx + 2, sy) + G(sx, sy + 2) + G(sx + 2, sy + 2)) >> 2;
        // Output rows are taken to be w / k bytes apart, so this index holds only while the
        // destination has no row padding.
        ASSERT_EQ(static_cast<uint8_t*>(dst.dat0)[y * (w / k) + x], want);
      }
  }
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageUint8888, DestinationSmallerThanTheSourceIsRefused) {
  const std::vector<uint8_t> pic = random_picture(4, 4, 1);
  Plane sp = four_channel(3, pic, 4, 4), y(4, 2), u(2, 1), v(2, 1);
  // The destination has two rows for a source of four. The conversion covers the whole source, so
  // it must refuse instead of cropping.
  Image src = view(3, 4, 4, &sp), dst = view(25, 4, 2, &y, &u, &v);
  EXPECT_EQ(ImageUint8888_toYuv420Planar(&dst, &src), VNR_ERROR_PARAM);
  // The size is right this time, but no chroma planes are attached.
  Image nochroma = view(25, 4, 4, &y);
  EXPECT_EQ(ImageUint8888_toYuv422Planar(&nochroma, &src), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
