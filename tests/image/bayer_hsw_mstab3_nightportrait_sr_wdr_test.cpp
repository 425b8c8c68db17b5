#include <gtest/gtest.h>

#include <functional>

#include "image/image_bayer10m8l2packed.h"
#include "image/image_bayer16.h"
#include "image/image_bayer8.h"
#include "image/image_bayer_unpacked.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// Colour (0 R, 1 G, 2 B) of pixel (x, y) for the cell order `order` (RGGB, GRBG, GBRG, BGGR).
int colour(int order, int x, int y) {
  static const char* names[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  const char c = names[order][2 * (y & 1) + (x & 1)];
  return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

enum Kind { k8, k10, k12, k16, kPacked };
constexpr int kFirstId[5] = {36, 40, 48, 52, 44};
constexpr int kShift[5] = {0, 2, 4, 8, 0};
constexpr int kMax[5] = {255, 1023, 4095, 65535, 1023};

// A mosaic of `kind` with exact-size rows (no padding), from `value(x, y)`.
struct Mosaic {
  Mosaic(Kind k, int order, int w, int h, const std::function<int(int, int)>& value)
      : kind(k), plane(row_bytes(k, w), h, 0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int v = value(x, y);
        if (k == k8) {
          plane.row(y)[x] = uint8_t(v);
        } else if (k == kPacked) {
          plane.row(y)[x + x / 4] = uint8_t(v >> 2);
          const int low = 5 * (x / 4) + 4;  // absent for the last, partial group of a row
          if (low < plane.pitch) plane.row(y)[low] |= uint8_t((v & 3) << (2 * (x & 3)));
        } else {
          put16(plane, x, y, uint16_t(v));
        }
      }
    image = view(kFirstId[k] + order, w, h, &plane);
  }
  static int row_bytes(Kind k, int w) { return k == k8 ? w : k == kPacked ? (5 * w + 3) / 4 : 2 * w; }
  // The sample as the shrink sees it: the byte, the high byte, or the 16-bit word.
  int sample(int x, int y) const {
    if (kind == k8) return plane.row(y)[x];
    if (kind == kPacked) return plane.row(y)[x + x / 4];
    return get16(plane, x, y);
  }
  Kind kind;
  Plane plane;
  Image image;
};

ErrorCode shrink(Kind k, Image* dst, const Image* src, const Rect* r, int f) {
  switch (k) {
    case k8:
      return ImageBayer8_toYUint8Shrink(dst, src, r, f);
    case k10:
      return ImageBayer10Unpacked_toYUint8Shrink(dst, src, r, f);
    case k12:
      return ImageBayer12Unpacked_toYUint8Shrink(dst, src, r, f);
    case k16:
      return ImageBayer16_toYUint8Shrink(dst, src, r, f);
    default:
      return ImageBayer10M8L2Packed_toYUint8Shrink(dst, src, r, f);
  }
}

// The shrink rules written from the colour of each site, block by block.
int expected(const Mosaic& m, int order, const Rect& r, int f, int x, int y) {
  const int bx = r.left + f * x, by = r.top + f * y, s = kShift[m.kind];
  auto green = [&](int i, int j) { return colour(order, bx + i, by + j) == 1; };
  auto G = [&](int i, int j) { return m.sample(bx + i, by + j); };
  auto green_of = [&](int j, int i0, int i1) { return green(i0, j) ? G(i0, j) : G(i1, j); };
  if (f == 1) {
    // The green of the output's source pair (packed: the pixel or its right neighbour); past the image's
    // last column, the green two columns to the left.
    const int first = m.kind == kPacked ? 0 : r.left + 2 * (x / 2) - bx;
    int c = green(first, 0) ? first : first + 1;
    if (bx + c >= m.image.width) c -= 2;
    return G(c, 0) >> s;
  }
  if (f == 2) return ((green_of(0, 0, 1) + green_of(1, 0, 1)) >> 1) >> s;
  if (f == 3) {
    const int sum =
        green(1, 1) ? G(0, 0) + G(2, 0) + G(0, 2) + G(2, 2) : G(1, 0) + G(0, 1) + G(2, 1) + G(1, 2);
    return (sum >> 2) >> s;
  }
  if (f == 4) {
    return ((green_of(0, 0, 1) + green_of(0, 2, 3) + green_of(2, 0, 1) + green_of(2, 2, 3)) >> 2) >> s;
  }
  if (f == 5 && m.kind == k8) {
    return green(0, 1) ? (G(0, 1) + G(2, 1) + G(2, 3) + G(4, 3)) >> 2
                       : (G(1, 1) + G(3, 1) + G(1, 3) + G(3, 3)) >> 2;
  }
  int64_t sum = 0, n = 0;
  for (int j = 0; j < f; ++j)
    for (int i = 0; i < f; ++i)
      if (green(i, j)) sum += G(i, j), ++n;
  return int((sum >> s) / n);
}

TEST(ImageBayer, ShrinkOfEveryDepthOrderAndFactorTakesTheGreenSamples) {
  Env e;
  const int w = 30, h = 26;
  for (int kind = k8; kind <= kPacked; ++kind) {
    for (int order = 0; order < 4; ++order) {
      Lcg rng{uint32_t(kind * 10 + order + 1)};
      Mosaic m(Kind(kind), order, w, h, [&](int, int) {
        return int((uint32_t(rng.next()) << 8 | rng.next()) % uint32_t(kMax[kind] + 1));
      });
      const Rect rects[] = {{0, 0, w, h}, {3, 1, 28, 24}, {1, 2, 30, 26}};
      for (const Rect& r : rects)
        for (int f = 1; f <= 8; ++f) {
          Image dst;
          construct_Image(&dst, &e.env);
          ASSERT_EQ(shrink(Kind(kind), &dst, &m.image, &r, f), VNR_OK);
          ASSERT_EQ(dst.width, (r.right - r.left) / f);
          ASSERT_EQ(dst.height, (r.bottom - r.top) / f);
          for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x)
              ASSERT_EQ(dst.dat0[y * dst.pitch0 + x], expected(m, order, r, f, x, y))
                  << "kind " << kind << " order " << order << " f " << f << " at " << x << "," << y
                  << " rect " << r.left;
          Image_init(&dst, 0, 0, nullptr, 255);
        }
    }
  }
}

TEST(ImageBayer, ShrinkEdgeValues) {
  Env e;
  Image dst;
  construct_Image(&dst, &e.env);
  const Rect cell{0, 0, 2, 2};
  Mosaic m16(k16, 0, 2, 2, [](int x, int y) { return x == 1 && y == 0 ? 40000 : 20000; });
  ASSERT_EQ(ImageBayer16_toYUint8Shrink(&dst, &m16.image, &cell, 2), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 117);
  Mosaic m10(k10, 0, 2, 2, [](int x, int y) { return x == 1 && y == 0 ? 1023 : 1021; });
  ASSERT_EQ(ImageBayer10Unpacked_toYUint8Shrink(&dst, &m10.image, &cell, 2), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 255);
  // Factor 1 on an RGGB pair of rows: 8-bit pairs take the pair's green; packed takes its own or the right
  // one.
  auto v = [](int x, int y) { return 4 * (10 * y + x); };
  Mosaic b8(k8, 0, 6, 2, v), pk(kPacked, 0, 6, 2, v);
  const Rect rows{0, 0, 6, 2};
  ASSERT_EQ(ImageBayer8_toYUint8Shrink(&dst, &b8.image, &rows, 1), VNR_OK);
  EXPECT_EQ(dst.dat0[0], v(1, 0));
  EXPECT_EQ(dst.dat0[1], v(1, 0));
  EXPECT_EQ(dst.dat0[2], v(3, 0));
  EXPECT_EQ(dst.dat0[dst.pitch0 + 0], v(0, 1));
  EXPECT_EQ(dst.dat0[dst.pitch0 + 1], v(0, 1));
  EXPECT_EQ(dst.dat0[dst.pitch0 + 2], v(2, 1));
  ASSERT_EQ(ImageBayer10M8L2Packed_toYUint8Shrink(&dst, &pk.image, &rows, 1), VNR_OK);
  EXPECT_EQ(dst.dat0[dst.pitch0 + 0], v(0, 1) >> 2);
  EXPECT_EQ(dst.dat0[dst.pitch0 + 1], v(2, 1) >> 2);
  EXPECT_EQ(dst.dat0[dst.pitch0 + 2], v(2, 1) >> 2);
  EXPECT_EQ(dst.dat0[dst.pitch0 + 3], v(4, 1) >> 2);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, FactorOneAtTheImageEdgeUsesTheGreenInsideTheRow) {
  // An odd rectangle width ending at the right edge: the last output's green would lie one column past
  // the row (and, on the last row, past the buffer); the green two columns left stands in.
  Env e;
  Image dst;
  construct_Image(&dst, &e.env);
  for (int kind = k8; kind <= kPacked; ++kind) {
    Mosaic m(Kind(kind), 1, 5, 2, [](int x, int y) { return 8 * (x + 6 * y) + 4; });  // GRBG
    const Rect r{0, 0, 5, 2};
    ASSERT_EQ(shrink(Kind(kind), &dst, &m.image, &r, 1), VNR_OK);
    // Row 1 is B G B G B: pixel 4 is blue, its pair (4, 5) has no column 5.
    EXPECT_EQ(dst.dat0[dst.pitch0 + 4], m.sample(3, 1) >> kShift[kind]) << kind;
  }
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, ShrinkRefusalsAndFailures) {
  Env e;
  Image dst;
  construct_Image(&dst, &e.env);
  Mosaic m(k16, 0, 4, 4, [](int, int) { return 1; });
  const Rect r{0, 0, 4, 4};
  m.image.format = 40;
  EXPECT_EQ(ImageBayer16_toYUint8Shrink(&dst, &m.image, &r, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.format, 255);  // untouched
  EXPECT_EQ(ImageBayer12Unpacked_toYUint8Shrink(nullptr, &m.image, &r, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageBayer10Unpacked_toYUint8Shrink(&dst, &m.image, &r, 0), VNR_ERROR_PARAM);
  // The 8-bit and packed shrinks refuse a foreign id after initialising the destination.
  EXPECT_EQ(ImageBayer8_toYUint8Shrink(&dst, &m.image, &r, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.format, 56);
  EXPECT_EQ(ImageBayer10M8L2Packed_toYUint8Shrink(&dst, &m.image, &r, 2), VNR_ERROR_PARAM);
  m.image.format = 52;
  const Rect narrow{0, 0, 1, 4}, outside{0, 0, 5, 4};
  EXPECT_EQ(ImageBayer16_toYUint8Shrink(&dst, &m.image, &narrow, 2), VNR_ERROR_MALLOC);
  EXPECT_EQ(ImageBayer16_toYUint8Shrink(&dst, &m.image, &outside, 2), VNR_ERROR_PARAM);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, UnpackedClearWritesTheLowSixteenBits) {
  Plane p(2 * 3 + 2, 2, 0);
  Image im = view(52, 3, 2, &p);
  ASSERT_EQ(ImageBayerUnpacked_clear(&im, 0x51234), VNR_OK);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(p.row(y)[0], 0x34);
    EXPECT_EQ(p.row(y)[1], 0x12);
    EXPECT_EQ(get16(p, 2, y), 0x1234);
    EXPECT_EQ(get16(p, 3, y), 0);
  }
}

// The demosaic rules written from the colours of the neighbours, with mirrored borders.
void reference_demosaic(const Mosaic& m, int order, bool smooth, int out[][3]) {
  const int w = m.image.width, h = m.image.height;
  auto mir = [](int i, int n) { return i < 0 ? 1 : i >= n ? n - 2 : i; };
  auto S = [&](int x, int y) { return m.sample(mir(x, w), mir(y, h)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int* o = out[y * w + x];
      const int c = colour(order, x, y), s = S(x, y);
      const int diag = S(x - 1, y - 1) + S(x + 1, y - 1) + S(x - 1, y + 1) + S(x + 1, y + 1);
      if (c != 1) {
        o[c] = s;
        o[1] = (S(x, y - 1) + S(x - 1, y) + S(x + 1, y) + S(x, y + 1) + 2) / 4;
        o[2 - c] = (diag + 2) / 4;
      } else {
        o[1] = smooth ? (4 * s + diag + 4) / 8 : s;
        const int side = colour(order, x + 1, y);
        o[side] = (S(x - 1, y) + S(x + 1, y) + 1) / 2;
        o[2 - side] = (S(x, y - 1) + S(x, y + 1) + 1) / 2;
      }
    }
}

TEST(ImageBayer, EightBitDemosaicMatchesTheNeighbourRules) {
  Env e;
  const int w = 8, h = 6;
  for (int order = 0; order < 4; ++order) {
    Lcg rng{uint32_t(order + 5)};
    Mosaic m(k8, order, w, h, [&](int, int) { return rng.next(); });
    Image dst;
    construct_Image(&dst, &e.env);
    ASSERT_EQ(ImageBayer8_toRgb888(&dst, &m.image), VNR_OK);
    ASSERT_EQ(dst.format, 1);
    int want[w * h][3];
    reference_demosaic(m, order, false, want);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.dat0[y * dst.pitch0 + 3 * x + c], want[y * w + x][c]);
    Image_init(&dst, 0, 0, nullptr, 255);
  }
}

TEST(ImageBayer, EightBitDemosaicOfGreyAndOfTheSmallestImage) {
  Env e;
  Image dst;
  construct_Image(&dst, &e.env);
  Mosaic grey(k8, 2, 6, 4, [](int, int) { return 77; });
  ASSERT_EQ(ImageBayer8_toRgb888(&dst, &grey.image), VNR_OK);
  for (int i = 0; i < 6 * 4 * 3; ++i) EXPECT_EQ(dst.dat0[(i / 18) * dst.pitch0 + i % 18], 77);
  // 2 x 2 RGGB: every neighbour is a mirror; green at red is (G(0,1) + 2 G(1,0) + G(0,1) + 2) >> 2.
  Mosaic tiny(k8, 0, 2, 2, [](int x, int y) { return 10 + 20 * x + 100 * y; });
  ASSERT_EQ(ImageBayer8_toRgb888(&dst, &tiny.image), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 10);
  EXPECT_EQ(dst.dat0[1], (110 + 2 * 30 + 110 + 2) >> 2);
  EXPECT_EQ(dst.dat0[2], 130);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, EightBitDemosaicReusesOnlyAnRgb888DestinationWithStorage) {
  Env e;
  Mosaic m(k8, 0, 4, 2, [](int x, int) { return 40 * x; });
  // A caller's RGB888 image of the source's size is written in place.
  Plane rgb(12, 2, 0);
  Image keep = view(1, 4, 2, &rgb);
  keep.env = &e.env;
  ASSERT_EQ(ImageBayer8_toRgb888(&keep, &m.image), VNR_OK);
  EXPECT_EQ(keep.dat0, rgb.bytes.data());
  EXPECT_EQ(rgb.bytes[0], 0);
  EXPECT_EQ(rgb.bytes[3 * 3 + 2], 120);  // blue at green (3, 0): rows above and below, both row 1
  // A UINT8 image of the same size (8 bytes, too small for RGB888) is re-initialised, never written.
  Plane small(4, 2, 0xCC);
  Image other = view(56, 4, 2, &small);
  other.env = &e.env;
  ASSERT_EQ(ImageBayer8_toRgb888(&other, &m.image), VNR_OK);
  EXPECT_NE(other.dat0, small.bytes.data());
  EXPECT_EQ(other.format, 1);
  for (uint8_t b : small.bytes) EXPECT_EQ(b, 0xCC);
  Image_init(&other, 0, 0, nullptr, 255);
  // A wrong source id is refused before anything is done.
  m.image.format = 40;
  EXPECT_EQ(ImageBayer8_toRgb888(&keep, &m.image), VNR_ERROR_PARAM);
}

TEST(ImageBayer, DeepDemosaicWithDefaultsKeepsTheHighEightBits) {
  Env e;
  struct Case {
    Kind kind;
    int value, byte;
  } cases[] = {{k10, 1023, 255}, {k10, 512, 128}, {k12, 4095, 255}, {k16, 40000, 156}};
  for (const Case& c : cases) {
    Mosaic m(c.kind, 3, 4, 4, [&](int, int) { return c.value; });
    Image dst;
    construct_Image(&dst, &e.env);
    ASSERT_EQ(ImageBayer16_toRgb888(&dst, &m.image), VNR_OK);
    for (int y = 0; y < 4; ++y)
      for (int i = 0; i < 12; ++i) ASSERT_EQ(dst.dat0[y * dst.pitch0 + i], c.byte) << c.value;
    Image_init(&dst, 0, 0, nullptr, 255);
  }
}

TEST(ImageBayer, DeepDemosaicMatchesTheNeighbourRulesThroughTheTables) {
  Env e;
  const int w = 6, h = 4;
  for (int order = 0; order < 4; ++order) {
    Lcg rng{uint32_t(order + 50)};
    Mosaic m(k12, order, w, h, [&](int, int) { return (rng.next() << 4) | (rng.next() & 15); });
    ImageBayer16ConvParam p;
    ASSERT_EQ(ImageBayer16ConvParam_init(&p), VNR_OK);
    p.black[0] = 100 << 15;
    p.gain[2] = 3 * 16384;
    p.matrix[1] = -8192;  // red row takes a quarter of green away
    const ImageBayer16ConvParam copy = p;
    Image dst;
    construct_Image(&dst, &e.env);
    ASSERT_EQ(ImageBayer16_toRgb888WithParam(&dst, &m.image, &p), VNR_OK);
    EXPECT_EQ(0, memcmp(&p, &copy, sizeof p));
    int raw[w * h][3];
    reference_demosaic(m, order, true, raw);
    for (int i = 0; i < w * h; ++i) {
      int64_t t[3];
      for (int c = 0; c < 3; ++c) {
        const int64_t lvl = (int64_t(p.gain[c]) * (raw[i][c] - (p.black[c] >> 15))) >> 15;
        t[c] = (lvl < 0 ? 0 : lvl) * 1024 / 4096;
      }
      for (int c = 0; c < 3; ++c) {
        int64_t v = (p.matrix[3 * c] * t[0] + p.matrix[3 * c + 1] * t[1] + p.matrix[3 * c + 2] * t[2]) >> 17;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        ASSERT_EQ(dst.dat0[(i / w) * dst.pitch0 + 3 * (i % w) + c], v) << order << " " << i << " " << c;
      }
    }
    Image_init(&dst, 0, 0, nullptr, 255);
  }
}

TEST(ImageBayer, DeepDemosaicLevelsGainsAndOutOfRangeSamples) {
  Env e;
  Image dst;
  construct_Image(&dst, &e.env);
  ImageBayer16ConvParam p;
  ImageBayer16ConvParam_init(&p);
  for (int c = 0; c < 3; ++c) p.black[c] = 64 << 15;
  Mosaic low(k10, 0, 2, 2, [](int, int) { return 64; });
  ASSERT_EQ(ImageBayer16_toRgb888WithParam(&dst, &low.image, &p), VNR_OK);
  EXPECT_EQ(dst.dat0[0] + dst.dat0[1] + dst.dat0[2], 0);
  // Gain 2.0 on 10 bits: 510 and up saturate.
  ImageBayer16ConvParam_init(&p);
  for (int c = 0; c < 3; ++c) p.gain[c] = 65536;
  Mosaic hi(k10, 0, 2, 2, [](int, int) { return 510; });
  ASSERT_EQ(ImageBayer16_toRgb888WithParam(&dst, &hi.image, &p), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 255);
  // Gain 2.0 on 16 bits: the gain product leaves 32 bits; formed in 64 it still saturates at 255.
  Mosaic deep(k16, 0, 2, 2, [](int, int) { return 60000; });
  ASSERT_EQ(ImageBayer16_toRgb888WithParam(&dst, &deep.image, &p), VNR_OK);
  EXPECT_EQ(dst.dat0[1], 255);
  // Samples above the depth read the table's last entry.
  Mosaic over(k10, 0, 2, 2, [](int, int) { return 0xFFFF; });
  ASSERT_EQ(ImageBayer16_toRgb888(&dst, &over.image), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 255);
  // A negative matrix coefficient that drives the sum below zero gives 0.
  ImageBayer16ConvParam_init(&p);
  p.matrix[0] = -32768;
  ASSERT_EQ(ImageBayer16_toRgb888WithParam(&dst, &hi.image, &p), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 0);
  // Only unpacked sources.
  Mosaic packed(kPacked, 0, 4, 2, [](int, int) { return 1; });
  EXPECT_EQ(ImageBayer16_toRgb888(&dst, &packed.image), VNR_ERROR_PARAM);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, DeepDemosaicWithoutRoomForItsTablesFreesWhatItTook) {
  if (kProfile.heap == HeapKind::system) GTEST_SKIP() << "the system allocator does not run out here";
  Env e(300 << 10);  // room for the destination and one 256 KiB table, not three
  Mosaic m(k16, 0, 4, 4, [](int, int) { return 1000; });
  Image dst;
  construct_Image(&dst, &e.env);
  EXPECT_EQ(ImageBayer16_toRgb888(&dst, &m.image), VNR_ERROR_MALLOC);
  // The first table went back: a block of its size still fits.
  void* again = env_alloc(&e.env, 65536 * 4);
  EXPECT_NE(again, nullptr);
  env_release(&e.env, again);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, MosaicOfRgb888ShiftsEachChannelIntoSixteenBits) {
  Env e;
  Plane sp(3 * 5, 3);
  Lcg rng{77};
  for (auto& b : sp.bytes) b = rng.next();
  Image src = view(1, 5, 3, &sp);
  for (int order = 0; order < 4; ++order) {
    Image dst;
    construct_Image(&dst, &e.env);
    dst.format = 52 + order;
    ASSERT_EQ(Image_conv_Rgb888ToBayer16(&dst, &src), VNR_OK);
    ASSERT_EQ(dst.width, 4);
    ASSERT_EQ(dst.height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        uint16_t s;
        memcpy(&s, dst.dat0 + y * dst.pitch0 + 2 * x, 2);
        ASSERT_EQ(s, sp.row(y)[3 * x + colour(order, x, y)] << 8);
      }
    Image_init(&dst, 0, 0, nullptr, 255);
  }
  Plane pair(6, 2);
  pair.bytes = {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6};
  Image p2 = view(1, 2, 2, &pair), dst;
  construct_Image(&dst, &e.env);
  dst.format = 53;
  ASSERT_EQ(Image_conv_Rgb888ToBayer16(&dst, &p2), VNR_OK);
  uint16_t s[2];
  memcpy(s, dst.dat0, 4);
  EXPECT_EQ(s[0], 5120);
  EXPECT_EQ(s[1], 10240);
  dst.format = 36;
  EXPECT_EQ(Image_conv_Rgb888ToBayer16(&dst, &p2), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.width, 2);  // untouched
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST(ImageBayer, FlatColourSurvivesMosaicAndDemosaic) {
  Env e;
  Plane sp(3 * 6, 4);
  for (int i = 0; i < 6 * 4; ++i) {
    sp.bytes[size_t(3 * i)] = 200;
    sp.bytes[size_t(3 * i + 1)] = 90;
    sp.bytes[size_t(3 * i + 2)] = 17;
  }
  Image src = view(1, 6, 4, &sp), mosaic, back;
  construct_Image(&mosaic, &e.env);
  construct_Image(&back, &e.env);
  for (int order = 0; order < 4; ++order) {
    mosaic.format = 52 + order;
    ASSERT_EQ(Image_conv_Rgb888ToBayer16(&mosaic, &src), VNR_OK);
    ASSERT_EQ(ImageBayer16_toRgb888(&back, &mosaic), VNR_OK);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(0, memcmp(back.dat0 + y * back.pitch0, sp.row(y), 18)) << order;
  }
  Image_init(&mosaic, 0, 0, nullptr, 255);
  Image_init(&back, 0, 0, nullptr, 255);
}

// Extreme caller coefficients: the matrix sum leaves 64 bits (UndefinedBehaviorSanitizer checks) and the
// bytes still take the sign of the exact sum.
TEST(ImageBayer, DeepDemosaicWithExtremeCoefficientsSaturates) {
  Env e;
  Image dst;
  construct_Image(&dst, &e.env);
  ImageBayer16ConvParam p;
  ImageBayer16ConvParam_init(&p);
  // A very negative black level and the largest gain give tone values near 2^31.
  for (int c = 0; c < 3; ++c) {
    p.gain[c] = INT32_MAX;
    p.black[c] = INT32_MIN;
  }
  Mosaic deep(k10, 0, 2, 2, [](int, int) { return 1000; });
  for (const int32_t m : {INT32_MAX, INT32_MIN}) {
    for (int i = 0; i < 9; ++i) p.matrix[i] = m;
    ASSERT_EQ(ImageBayer16_toRgb888WithParam(&dst, &deep.image, &p), VNR_OK);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst.dat0[i], m > 0 ? 255 : 0) << i;
  }
  Image_init(&dst, 0, 0, nullptr, 255);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
