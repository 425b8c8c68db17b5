/*
 * Checks the conversions out of 16-bit 5-6-5 images, and the shrink and clear calls, against
 * expectations computed in the test itself. The tests fill a Plane, wrap it with view, call the
 * library and compare bytes. r8, g8 and b8 give the widened channels, which either are the
 * expected output or feed the ref_ equations for YUV. Where a test must show that bytes were not
 * written, the destination is prefilled with a marker. The shrink tests let the library allocate
 * the destination, so they need an Env that outlives the image.
 */
#include <gtest/gtest.h>

#include "image/image_rgb565.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// Widening leaves the low bits zero instead of repeating the high ones, so full red 0xF800 gives
// 31 << 3 = 248, not 255.
int r8(uint16_t w) {
  return (w >> 11) << 3;
}
int g8(uint16_t w) {
  return ((w >> 5) & 63) << 2;
}
int b8(uint16_t w) {
  return (w & 31) << 3;
}

// Every 16-bit value in one 256 x 256 image.
Plane all_values() {
  // Two bytes a pixel and no padding: value v sits at row v / 256, column v % 256, and the tests
  // find its output by the same split.
  Plane p(2 * 256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) put16(p, x, y, uint16_t(y * 256 + x));
  return p;
}

TEST(ImageRgb565, EveryValueWidensByShiftingToRgb888) {
  Plane sp = all_values(), dp(3 * 256, 256);
  Image src = view(0, 256, 256, &sp), dst = view(1, 256, 256, &dp);
  ASSERT_EQ(ImageRgb565_toRgb888(&dst, &src), VNR_OK);
  for (int v = 0; v < 65536; ++v) {
    const uint8_t* o = dp.row(v / 256) + 3 * (v % 256);
    ASSERT_EQ(o[0], r8(uint16_t(v))) << v;
    ASSERT_EQ(o[1], g8(uint16_t(v))) << v;
    ASSERT_EQ(o[2], b8(uint16_t(v))) << v;
  }
  EXPECT_EQ(dp.row(255)[3 * 255], 248);
  EXPECT_EQ(dp.row(255)[3 * 255 + 1], 252);
}

TEST(ImageRgb565, EveryValueGoesToEachFourChannelOrderWithOpaqueAlpha) {
  Plane sp = all_values();
  Image src = view(0, 256, 256, &sp);
  for (int id = 3; id <= 14; ++id) {
    Plane dp(4 * 256, 256);
    Image dst = view(id, 256, 256, &dp);
    ASSERT_EQ(ImageRgb565_toUint8888(&dst, &src), VNR_OK);
    const int* pos = kBgra[id - 3];
    // A step of 7 shares no factor with 65536, so the samples still run through all 256 low bytes.
    for (int v = 0; v < 65536; v += 7) {
      const uint8_t* o = dp.row(v / 256) + 4 * (v % 256);
      ASSERT_EQ(o[pos[0]], b8(uint16_t(v)));
      ASSERT_EQ(o[pos[1]], g8(uint16_t(v)));
      ASSERT_EQ(o[pos[2]], r8(uint16_t(v)));
      ASSERT_EQ(o[pos[3]], 255);
    }
  }
}

TEST(ImageRgb565, EveryValuePairedWithItselfGivesTheColourEquations) {
  // Each value twice in a row: one packed 4:2:2 group per value.
  Plane sp(2 * 512, 128), dp(4 * 256, 128);
  // A group needs two pixels, so 512 x 128 pixels hold 32768 groups, half of the values; the
  // second pass covers 32768 to 65535.
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 32768; ++i) {
      const uint16_t v = uint16_t(half * 32768 + i);
      put16(sp, 2 * (i % 256), i / 256, v);
      put16(sp, 2 * (i % 256) + 1, i / 256, v);
    }
    Image src = view(0, 512, 128, &sp), dst = view(15, 512, 128, &dp);
    ASSERT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, nullptr), VNR_OK);
    for (int i = 0; i < 32768; ++i) {
      const uint16_t v = uint16_t(half * 32768 + i);
      const uint8_t* g = dp.row(i / 256) + 4 * (i % 256);
      const int r = r8(v), gg = g8(v), b = b8(v);
      ASSERT_EQ(g[0], ref_y(r, gg, b)) << v;
      ASSERT_EQ(g[2], ref_y(r, gg, b)) << v;
      // For two equal pixels the pair's chroma sum over 65536 equals one pixel's sum over 32768,
      // so the single-pixel equations apply.
      ASSERT_EQ(g[1], ref_u(r, gg, b)) << v;
      ASSERT_EQ(g[3], ref_v(r, gg, b)) << v;
    }
  }
}

TEST(ImageRgb565, NamedColoursGiveTheirYuv) {
  // The expected values start from the widened channels, so white is not quite neutral: 0xFFFF
  // widens to 248, 252, 248, its U sum is -43384, and the floor of -43384 / 32768 is -2, giving
  // 126. 0x8410 widens to 128 in all three channels and gives exactly neutral chroma.
  struct Case {
    uint16_t v;
    int y, u, vv;
  } cases[] = {{0xFFFF, 250, 126, 126}, {0xF800, 74, 86, 252},   {0x07E0, 147, 44, 22},
               {0x001F, 28, 252, 107},  {0x8410, 128, 128, 128}, {0x0000, 0, 128, 128}};
  for (const Case& c : cases) {
    Plane sp(4, 1), dp(4, 1);
    put16(sp, 0, 0, c.v);
    put16(sp, 1, 0, c.v);
    Image src = view(0, 2, 1, &sp), dst = view(20, 2, 1, &dp);  // UYVY: U Y0 V Y1
    ASSERT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, nullptr), VNR_OK);
    EXPECT_EQ(dp.bytes[1], c.y) << std::hex << c.v;
    EXPECT_EQ(dp.bytes[0], c.u) << std::hex << c.v;
    EXPECT_EQ(dp.bytes[2], c.vv) << std::hex << c.v;
  }
}

TEST(ImageRgb565, OddWidthWholeImageRepeatsTheLastGroup) {
  Plane sp(10, 2), dp(4 * 3, 2, 0);
  Lcg rng{7};
  for (auto& b : sp.bytes) b = rng.next();
  // The destination is 6 wide: three whole groups a row (a 5-wide row of the older layouts holds 11 bytes).
  Image src = view(0, 5, 2, &sp), dst = view(15, 6, 2, &dp);
  ASSERT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, nullptr), VNR_OK);
  for (int y = 0; y < 2; ++y) {
    const uint8_t* g = dp.bytes.data() + 12 * y;
    // The fifth pixel has no partner and does not enter the output: the third group is a copy of
    // the one for pixels 2 and 3.
    EXPECT_EQ(0, memcmp(g + 4, g + 8, 4));
    const uint16_t a = get16(sp, 2, y), b = get16(sp, 3, y);
    EXPECT_EQ(g[4], ref_y(r8(a), g8(a), b8(a)));
    EXPECT_EQ(g[6], ref_y(r8(b), g8(b), b8(b)));
    EXPECT_EQ(g[5], ref_u2(r8(a), g8(a), b8(a), r8(b), g8(b), b8(b)));
  }
}

TEST(ImageRgb565, RectangleOnOddWidthSourceWritesExactlyItsGroups) {
  // A rectangle of 4 columns on a 5-wide source gives 2 groups a row and nothing more.
  Plane sp(10, 3), dp(4 * 3, 3, 0xEE);
  Lcg rng{3};
  for (auto& b : sp.bytes) b = rng.next();
  Image src = view(0, 5, 3, &sp), dst = view(15, 5, 3, &dp);
  const Rect r{0, 0, 4, 3};
  ASSERT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, &r), VNR_OK);
  // Rows are packed by the rectangle's width, not by the destination's pitch of 12: 2 groups of 4
  // bytes over 3 rows end at byte 24.
  for (size_t i = 24; i < dp.bytes.size(); ++i) EXPECT_EQ(dp.bytes[i], 0xEE) << i;
  // Row 1's first group follows row 0's two groups.
  const uint16_t a = get16(sp, 0, 1);
  EXPECT_EQ(dp.bytes[8], ref_y(r8(a), g8(a), b8(a)));
}

TEST(ImageRgb565, WrongDestinationFormatsAreRefusedUntouched) {
  Plane sp(4, 1), dp(8, 1, 0x11);
  Image src = view(0, 2, 1, &sp), dst = view(2, 2, 1, &dp);
  EXPECT_EQ(ImageRgb565_toUint8888(&dst, &src), VNR_ERROR_UNSUPPORTED);
  dst.format = 23;
  EXPECT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, nullptr), VNR_ERROR_UNSUPPORTED);
  for (uint8_t b : dp.bytes) EXPECT_EQ(b, 0x11);
}

TEST(ImageRgb565, RectangleOutsideTheSourceIsRefused) {
  Plane sp(8, 2), dp(8, 2, 0x11);
  Image src = view(0, 4, 2, &sp), dst = view(15, 4, 2, &dp);
  // The right edge 6 exceeds the width 4; the rectangle is refused as a whole, not clipped to the
  // two columns inside.
  const Rect r{2, 0, 6, 2};
  EXPECT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, &r), VNR_ERROR_PARAM);
  for (uint8_t b : dp.bytes) EXPECT_EQ(b, 0x11);
}

TEST(ImageRgb565, ShrinkTakesTheWidenedGreenAtEachFactor) {
  Env e;
  const int w = 23, h = 17;
  Plane sp(2 * w + 6, h);  // padded rows
  Lcg rng{11};
  for (auto& b : sp.bytes) b = rng.next();
  Image src = view(0, w, h, &sp);
  auto G = [&](int x, int y) { return g8(get16(sp, x, y)); };
  const Rect r{1, 2, 22, 17};
  for (int k = 1; k <= 7; ++k) {
    Image dst;
    construct_Image(&dst, &e.env);
    ASSERT_EQ(ImageRgb565_toYUint8Shrink(&dst, &src, &r, k), VNR_OK) << k;
    // The rectangle measures 21 x 15 and incomplete blocks are dropped: k = 4 gives 5 x 3.
    ASSERT_EQ(dst.width, 21 / k);
    ASSERT_EQ(dst.height, 15 / k);
    ASSERT_EQ(dst.format, 56);
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x) {
        const int sx = r.left + k * x, sy = r.top + k * y;
        // Factors 1, 5, 6 and 7 take just the block's top-left green. Factor 2 averages a diagonal
        // pair, 3 and 4 average four samples two apart, and the divisions truncate.
        int want = G(sx, sy);
        if (k == 2) want = (G(sx, sy) + G(sx + 1, sy + 1)) / 2;
        if (k == 3 || k == 4) want = (G(sx, sy) + G(sx + 2, sy) + G(sx, sy + 2) + G(sx + 2, sy + 2)) / 4;
        ASSERT_EQ(static_cast<uint8_t*>(dst.dat0)[y * dst.width + x], want) << k << " " << x << "," << y;
      }
    Image_init(&dst, 0, 0, nullptr, 255);
  }
}

TEST(ImageRgb565, ShrinkOfPureGreenIs252AndOfANarrowRectangleHasNoStorage) {
  Env e;
  Plane sp(2 * 6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) put16(sp, x, y, 0x07E0);
  Image src = view(0, 6, 6, &sp), dst;
  construct_Image(&dst, &e.env);
  const Rect all{0, 0, 6, 6};
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(ImageRgb565_toYUint8Shrink(&dst, &src, &all, k), VNR_OK);
    EXPECT_EQ(static_cast<uint8_t*>(dst.dat0)[0], 252);
  }
  // 1 / 2 leaves zero columns, which is reported as a storage failure; factor 0 is a parameter
  // error.
  const Rect narrow{0, 0, 1, 6};
  EXPECT_EQ(ImageRgb565_toYUint8Shrink(&dst, &src, &narrow, 2), VNR_ERROR_MALLOC);
  EXPECT_EQ(dst.dat0, nullptr);
  EXPECT_EQ(ImageRgb565_toYUint8Shrink(&dst, &src, &all, 0), VNR_ERROR_PARAM);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageRgb565, ClearWritesWidthWordsPerRowOnly) {
  Plane p(2 * 3 + 2, 2, 0);
  Image im = view(0, 3, 2, &p);
  ASSERT_EQ(ImageRgb565_clear(&im, 0xBEEF), VNR_OK);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(get16(p, x, y), 0xBEEF);
    // Column 3 is the row's two padding bytes, which a clear of the full 8-byte pitch would
    // overwrite.
    EXPECT_EQ(get16(p, 3, y), 0);
  }
}

// A rectangle whose extent does not fit 32 bits is refused, its group count computed without overflow
// (UndefinedBehaviorSanitizer checks), and the destination is left untouched.
TEST(ImageRgb565, PackedFourTwoTwoRefusesARectangleOfAnyExtent) {
  Plane sp(2 * 4, 2, 0x5A), dp(2 * 4, 2, 0);
  Image src = view(0, 4, 2, &sp), dst = view(15, 4, 2, &dp);
  // The first width is 1675879394 + 475791389 = 2151670783, just above INT32_MAX. The third fits,
  // but adding 1 to round it up to whole pairs would not.
  for (const Rect r :
       {Rect{-475791389, 0, 1675879394, 1}, Rect{INT32_MIN, 0, INT32_MAX, 2}, Rect{0, 0, INT32_MAX, 1}}) {
    EXPECT_EQ(ImageRgb565_toYuv422Interleaved(&dst, &src, &r), VNR_ERROR_PARAM);
  }
  EXPECT_EQ(dp.bytes, std::vector<uint8_t>(dp.bytes.size(), 0));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
