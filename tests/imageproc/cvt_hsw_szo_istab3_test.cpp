// Format conversion: every pair code against a per-sample rule, the colour conversions against integer
// recomputation, the split, round trips, and the NEON row forms against the scalar ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imageproc/imageproc_cvt.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// Formats whose plane 0 holds one byte per sample and which the pair rules treat alike.
// IMAGE_FORMAT_YVU422_SEMIPLANAR is left out on purpose of the rules below: it appears in the pair
// test, and its pairs are expected to be refused.
constexpr int32_t kLumaFormats[] = {IMAGE_FORMAT_YUV422_PLANAR,     IMAGE_FORMAT_YUV422_SEMIPLANAR,
                                    IMAGE_FORMAT_YUV420_PLANAR,     IMAGE_FORMAT_YUV420_SEMIPLANAR,
                                    IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_UINT8};

// Without pitches an odd-width semi-planar chroma row holds only w bytes, too few for its last pair, so
// such images are refused there; the tests take an even width in that build.
constexpr int32_t kOddW = VNR_IMAGE_HAS_PITCHES ? 13 : 14;
// Added to odd widths computed inside a test, turning 21 into 22 where rows have no pitch.
constexpr int32_t kOddAdjust = VNR_IMAGE_HAS_PITCHES ? 0 : 1;

bool is_luma(int32_t f) {
  for (int32_t l : kLumaFormats)
    if (f == l) return true;
  return false;
}

// Sample type of plane 0 for the test: 0 byte, 1 u16, 2 i32, 3 float, 4 RGB-ish bytes.
double read_sample(TImage& im, int32_t x, int32_t y) {
  // A double holds each 16-bit, 32-bit integer and float value exactly, so samples of different
  // types can be compared with == without a tolerance.
  switch (im.im.format) {
    case IMAGE_FORMAT_UINT16:
      return im.at<uint16_t>(x, y);
    case IMAGE_FORMAT_INT32:
      return im.at<int32_t>(x, y);
    case IMAGE_FORMAT_FLOAT:
      return im.at<float>(x, y);
    default:
      return im.at<uint8_t>(x, y);
  }
}

// The expected destination sample for a source sample v, by the pair's rule.
double expected(int32_t df, int32_t sf, double v) {
  // Drops the fraction toward zero and only then clamps, so 12.9 gives 12 and -3.7 gives -3 for a
  // signed target. -0.5 truncates to -0.0, which still compares equal to 0.
  auto trunc_clamp = [](double t, double lo, double hi) {
    // Only NaN differs from itself. It has to be caught here because both range comparisons below
    // are false for it and would let it through.
    if (!(t == t)) return 0.0;
    t = std::trunc(t);
    return t < lo ? lo : t > hi ? hi : t;
  };
  // Byte destinations have two overflow rules: a 16-bit source wraps, so 300 becomes 44, while
  // integer and float sources saturate, so 300 becomes 255. Byte sources are already in range and
  // pass unchanged.
  if (is_luma(df)) {
    if (sf == IMAGE_FORMAT_UINT16) return double(uint32_t(v) & 0xFF);
    return trunc_clamp(v, 0, 255);
  }
  switch (df) {
    case IMAGE_FORMAT_INT32:
      return trunc_clamp(v, -2147483648.0, 2147483647.0);
    case IMAGE_FORMAT_UINT16:
      // Float to 16 bits saturates at 32 bits first and then keeps the low half: 70000.9 becomes
      // 70000 and then 4464, and 3e9 becomes 24064. Testing !(v >= 0) sends both negatives and NaN
      // to 0.
      if (sf == IMAGE_FORMAT_FLOAT)
        return !(v >= 0) ? 0 : double(uint32_t(trunc_clamp(v, 0, 4294967295.0)) & 0xFFFF);
      return v;
    case IMAGE_FORMAT_FLOAT:
      // The detour through float reproduces the rounding of large integers: 16777217 has no float
      // of its own and becomes 16777216. Returning v directly would expect a precision the
      // destination cannot hold.
      return double(float(v));
    default:
      return v;
  }
}

void fill_source(TImage& s, uint32_t seed) {
  std::mt19937 rng(seed);
  const float specials[] = {300.7f, 12.9f,   -0.5f,    std::numeric_limits<float>::quiet_NaN(),
                            3e9f,   -3e9f,   70000.9f, -3.7f,
                            255.9f, 65535.0f};
  int k = 0;
  // Random bytes cover the whole image first, which is all the byte formats need; the loop then
  // replaces the samples of the wider formats with values chosen for their conversion limits.
  s.fill_random(seed);
  for (int32_t y = 0; y < s.im.height; ++y)
    for (int32_t x = 0; x < s.im.width; ++x) {
      switch (s.im.format) {
        case IMAGE_FORMAT_UINT16:
          // Every third sample is 300, which guarantees values whose low byte (44) differs from
          // the saturated result (255), so the wrapping rule is really put to the test.
          s.at<uint16_t>(x, y) = uint16_t(k % 3 == 0 ? 300 : rng());
          break;
        case IMAGE_FORMAT_INT32:
          // One sample in three spans the full 32-bit range. The others run from -200 to 400,
          // placing plenty of values just below 0, inside 0..255 and just above it.
          s.at<int32_t>(x, y) = k % 3 == 0 ? int32_t(rng()) : int32_t(rng() % 601) - 200;
          break;
        case IMAGE_FORMAT_FLOAT:
          // Even positions walk through the ten special values and odd ones take fractions from
          // about -2222 to 8889. At 13 x 9 there are 59 even positions, so each special value
          // occurs at least five times.
          s.at<float>(x, y) =
              k % 2 == 0 ? specials[(k / 2) % 10] : float(int32_t(rng() % 100000) - 20000) / 9.0f;
          break;
        default:
          break;
      }
      // The counter runs on across rows instead of restarting, so with an odd width the special
      // values shift to other columns from row to row.
      ++k;
    }
}

// Every (destination, source) pair over the formats the conversion knows: accepted pairs convert each
// sample by their rule and leave a YUV destination's chroma alone; refused pairs write nothing.
TEST(Cvt, EveryPairOfSampleFormats) {
  const int32_t formats[] = {IMAGE_FORMAT_YUV422_PLANAR,
                             IMAGE_FORMAT_YUV422_SEMIPLANAR,
                             IMAGE_FORMAT_YUV420_PLANAR,
                             IMAGE_FORMAT_YUV420_SEMIPLANAR,
                             IMAGE_FORMAT_YVU420_SEMIPLANAR,
                             IMAGE_FORMAT_UINT8,
                             IMAGE_FORMAT_INT32,
                             IMAGE_FORMAT_UINT16,
                             IMAGE_FORMAT_FLOAT,
                             IMAGE_FORMAT_YVU422_SEMIPLANAR};
  Env env;
  Proc p(&env, 2);
  int accepted = 0;
  for (int32_t df : formats)
    for (int32_t sf : formats) {
      // These two formats, converted to themselves, are plain copies that include the chroma.
      // Other pairs with a YUV destination touch only plane 0, which is why the chroma check
      // further down splits on this flag.
      const bool same_yuv =
          df == sf && (df == IMAGE_FORMAT_YUV420_SEMIPLANAR || df == IMAGE_FORMAT_YVU420_SEMIPLANAR);
      bool ok = false;
      // From here the accepted set is spelled out rule by rule, independently of the table in the
      // library. A new pair has to be added here, in expected() and in the count at the end of the
      // test.
      if (is_luma(sf) && df == IMAGE_FORMAT_UINT8) ok = true;
      if (is_luma(sf) && (df == IMAGE_FORMAT_INT32 || df == IMAGE_FORMAT_FLOAT)) ok = true;
      if (df == IMAGE_FORMAT_UINT16 && (sf == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
                                        sf == IMAGE_FORMAT_YVU420_SEMIPLANAR || sf == IMAGE_FORMAT_UINT8))
        ok = true;
      if (is_luma(df) && (sf == IMAGE_FORMAT_INT32 || sf == IMAGE_FORMAT_FLOAT)) ok = true;
      if (df == IMAGE_FORMAT_UINT8 && sf == IMAGE_FORMAT_UINT16) ok = true;
      if ((df == IMAGE_FORMAT_INT32 || df == IMAGE_FORMAT_FLOAT) &&
          (sf == IMAGE_FORMAT_INT32 || sf == IMAGE_FORMAT_UINT16 || sf == IMAGE_FORMAT_FLOAT))
        ok = true;
      if (df == IMAGE_FORMAT_UINT16 && (sf == IMAGE_FORMAT_UINT16 || sf == IMAGE_FORMAT_FLOAT)) ok = true;
      if (same_yuv) ok = true;
      if (is_luma(df) && !same_yuv && df != IMAGE_FORMAT_UINT8 && is_luma(sf)) ok = false;
      TImage s(kOddW, 9, sf, iptest::kPad), d(kOddW, 9, df, iptest::kPad);
      // The seed depends on the pair, so the data differs between pairs while a failing pair can
      // still be reproduced.
      fill_source(s, uint32_t(df * 64 + sf));
      d.fill(0xA5);
      // The snapshot is taken after the fill and compares whole buffers, so a refused call that
      // writes into the padding is caught as well.
      const auto before = d.bytes();
      const ErrorCode st = ImageProc_cvt(&p.proc, &d.im, &s.im);
      if (!ok) {
        EXPECT_EQ(st, VNR_ERROR_PARAM) << std::hex << format_pair(df, sf);
        EXPECT_EQ(d.bytes(), before) << std::hex << format_pair(df, sf);
        continue;
      }
      ++accepted;
      ASSERT_EQ(st, VNR_OK) << std::hex << format_pair(df, sf);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < kOddW; ++x) {
          const double want = expected(df, sf, read_sample(s, x, y)), got = read_sample(d, x, y);
          // NaN never equals itself, so a float to float copy of a NaN sample needs the second
          // half of the condition: both sides must then be NaN.
          ASSERT_TRUE(got == want || (got != got && want != want))
              << std::hex << format_pair(df, sf) << std::dec << " at " << x << "," << y << ": " << got
              << " vs " << want;
        }
      if (same_yuv) {
        EXPECT_EQ(d.plane_bytes(1), s.plane_bytes(1));  // every pair, (w + 1) / 2 x (h + 1) / 2
      } else {
        for (int pl = 1; pl < 3; ++pl) {
          const std::vector<uint8_t> chroma = d.plane_bytes(pl);
          EXPECT_EQ(chroma, std::vector<uint8_t>(chroma.size(), 0xA5));
        }
      }
    }
  // Guards against rules that silently accept too little. The terms are: six byte formats into
  // UINT8, INT32 and FLOAT; three byte sources into UINT16; INT32 and FLOAT into six byte formats;
  // UINT16 into UINT8; three wide sources into INT32 and FLOAT; UINT16 and FLOAT into UINT16; and
  // two YUV copies. That makes 44.
  EXPECT_EQ(accepted, 6 * 3 + 3 + 6 * 2 + 1 + 2 * 3 + 2 + 2);
}

// The colour layouts against every format of the table: exactly the listed colour and gray pairs are
// accepted, every other pair is refused and leaves the destination as it was.
TEST(Cvt, ColourPairsAcceptedExactlyAsListed) {
  const int32_t formats[] = {IMAGE_FORMAT_RGB888,
                             IMAGE_FORMAT_BGR888,
                             IMAGE_FORMAT_BGRA8888,
                             IMAGE_FORMAT_RGBA8888,
                             IMAGE_FORMAT_ARGB8888,
                             IMAGE_FORMAT_YUV420_PLANAR,
                             IMAGE_FORMAT_YUV420_SEMIPLANAR,
                             IMAGE_FORMAT_YVU420_SEMIPLANAR,
                             IMAGE_FORMAT_UINT8,
                             IMAGE_FORMAT_INT32,
                             IMAGE_FORMAT_UINT16,
                             IMAGE_FORMAT_FLOAT};
  auto colour_pair = [](int32_t df, int32_t sf) {
    // The code has the destination in its high byte and the source in its low byte, so direction
    // matters: 0x011A and its reverse 0x1A01 are separate entries, while 0x0138 is listed without
    // a reverse.
    switch (format_pair(df, sf)) {
      case 0x011A:
      case 0x021A:
      case 0x011C:
      case 0x1A01:
      case 0x0138:
      case 0x0238:
        return true;
      case 0x031A:
      case 0x081A:
      case 0x0E1A:
        // The three four-byte layouts depend on the instance's profile. Where it lacks them, the
        // test demands a refusal instead of skipping the pair.
        return kImageProcProfile.yuv_to_rgb_four_byte;
      default:
        return false;
    }
  };
  // Relies on the numbering of the format constants: the RGB layouts must have values no greater
  // than IMAGE_FORMAT_ARGB8888, and the other formats in the list must lie above it.
  auto rgb_like = [](int32_t f) { return f <= IMAGE_FORMAT_ARGB8888; };
  Env env;
  Proc p(&env, 2);
  for (int32_t df : formats)
    for (int32_t sf : formats) {
      if (!rgb_like(df) && !rgb_like(sf)) continue;  // the sample formats' test covers these
      // The width is even, so chroma rows hold complete pairs with and without pitches and a
      // refusal can only come from the pair itself.
      TImage s(14, 10, sf, iptest::kPad), d(14, 10, df, iptest::kPad);
      s.fill_random(uint32_t(df * 97 + sf));
      d.fill(0x5C);
      const auto before = d.bytes();
      const ErrorCode st = ImageProc_cvt(&p.proc, &d.im, &s.im);
      if (colour_pair(df, sf)) {
        EXPECT_EQ(st, VNR_OK) << std::hex << format_pair(df, sf);
        // Only shows that something was written; the pixel values are checked by the conversion
        // tests that follow.
        EXPECT_NE(d.bytes(), before) << std::hex << format_pair(df, sf);
      } else {
        EXPECT_EQ(st, VNR_ERROR_PARAM) << std::hex << format_pair(df, sf);
        EXPECT_EQ(d.bytes(), before) << std::hex << format_pair(df, sf);
      }
    }
}

TEST(Cvt, WorkedSamples) {
  Env env;
  Proc p(&env);
  struct F {
    float v;
    int32_t u8, i32, u16;
  } cases[] = {{300.7f, 255, 300, 300},
               {12.9f, 12, 12, 12},
               {-0.5f, 0, 0, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
               {3e9f, 255, 2147483647, int32_t(3000000000u & 0xFFFF)},
               {-3.7f, 0, -3, 0},
               {70000.9f, 255, 70000, 4464},
               {-3e9f, 0, INT32_MIN, 0}};
  // Each value goes through three destinations, because their limits differ: 70000.9 saturates to
  // 255 in a byte, fits as 70000 in 32 bits, and wraps to 4464 in 16 bits.
  for (const F& c : cases) {
    TImage s(1, 1, IMAGE_FORMAT_FLOAT), a(1, 1, IMAGE_FORMAT_UINT8), b(1, 1, IMAGE_FORMAT_INT32),
        u(1, 1, IMAGE_FORMAT_UINT16);
    s.at<float>(0, 0) = c.v;
    EXPECT_EQ(ImageProc_cvt(&p.proc, &a.im, &s.im), VNR_OK);
    EXPECT_EQ(ImageProc_cvt(&p.proc, &b.im, &s.im), VNR_OK);
    EXPECT_EQ(ImageProc_cvt(&p.proc, &u.im, &s.im), VNR_OK);
    EXPECT_EQ(a.at<uint8_t>(0, 0), c.u8) << c.v;
    EXPECT_EQ(b.at<int32_t>(0, 0), c.i32) << c.v;
    EXPECT_EQ(u.at<uint16_t>(0, 0), c.u16) << c.v;
  }
  TImage s16(1, 1, IMAGE_FORMAT_UINT16), d8(1, 1, IMAGE_FORMAT_UINT8);
  // The same magnitude gives another byte from a 16-bit source: 300 wraps to 44 here, while 300.7
  // as a float saturates to 255 above.
  s16.at<uint16_t>(0, 0) = 300;
  EXPECT_EQ(ImageProc_cvt(&p.proc, &d8.im, &s16.im), VNR_OK);
  EXPECT_EQ(d8.at<uint8_t>(0, 0), 44);
}

TEST(Cvt, RefusalsComeInOrder) {
  Env env;
  Proc p(&env);
  TImage z(0, 4, IMAGE_FORMAT_UINT8), u8(4, 4, IMAGE_FORMAT_UINT8), i16(4, 4, IMAGE_FORMAT_UINT16),
      i32(4, 4, IMAGE_FORMAT_INT32), big(5, 4, IMAGE_FORMAT_UINT8);
  // The 0 x 4 image also differs in size from the 4 x 4 one, which alone would give
  // VNR_ERROR_PARAM. The generic error thus shows that the zero check comes before the size
  // comparison as well.
  EXPECT_EQ(ImageProc_cvt(&p.proc, &z.im, &i32.im), VNR_ERROR_GENERIC);  // zero size before the pair
  EXPECT_EQ(ImageProc_cvt(&p.proc, &u8.im, &z.im), VNR_ERROR_GENERIC);
  EXPECT_EQ(ImageProc_cvt(&p.proc, &i16.im, &i32.im), VNR_ERROR_PARAM);  // 0x3C39
  big.fill(1);
  const auto before = big.bytes();
  // Both pairs are convertible in themselves, so the 5 against 4 columns are the only reason to
  // refuse, once for a byte source and once for a 32-bit one.
  EXPECT_EQ(ImageProc_cvt(&p.proc, &big.im, &u8.im), VNR_ERROR_PARAM);  // sizes differ
  EXPECT_EQ(ImageProc_cvt(&p.proc, &big.im, &i32.im), VNR_ERROR_PARAM);
  EXPECT_EQ(big.bytes(), before);
}

TEST(Cvt, RoundTripsThroughWiderTypesAreExact) {
  Env env;
  Proc p(&env, 3);
  TImage s(37, 21, IMAGE_FORMAT_UINT8, iptest::kPad), back(37, 21, IMAGE_FORMAT_UINT8);
  s.fill_random(12);
  // Each of these types represents 0 to 255 exactly, so neither truncation, clamping nor wrapping
  // may alter a byte on its way back. The intermediate image is padded and the final one is not,
  // which also mixes pitches.
  for (int32_t f : {IMAGE_FORMAT_FLOAT, IMAGE_FORMAT_INT32, IMAGE_FORMAT_UINT16}) {
    TImage mid(37, 21, f, iptest::kPad);
    ASSERT_EQ(ImageProc_cvt(&p.proc, &mid.im, &s.im), VNR_OK);
    ASSERT_EQ(ImageProc_cvt(&p.proc, &back.im, &mid.im), VNR_OK);
    EXPECT_EQ(back.plane_bytes(0), s.plane_bytes(0)) << f;
  }
  TImage i(9, 5, IMAGE_FORMAT_INT32), fl(9, 5, IMAGE_FORMAT_FLOAT), i2(9, 5, IMAGE_FORMAT_INT32);
  std::mt19937 rng(1);
  // Values run from -16777216 to 16777215. A float has 24 bits of precision, so integers up to
  // 2^24 in magnitude survive; a wider range would round and break the exact comparison.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 9; ++x)
      i.at<int32_t>(x, y) = int32_t(rng() % 33554432) - 16777216;  // exact in float
  ASSERT_EQ(ImageProc_cvt(&p.proc, &fl.im, &i.im), VNR_OK);
  ASSERT_EQ(ImageProc_cvt(&p.proc, &i2.im, &fl.im), VNR_OK);
  EXPECT_EQ(i2.bytes(), i.bytes());
}

int32_t clamp8(int32_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Every (Y, U, V) through the converter against the integer formula.
TEST(Cvt, YuvToRgbEveryValue) {
  Env env;
  Proc p(&env, 2);
  // 256 x 512: pixel (x, y) has luma x; chroma block (x/2, y/2) carries U = (x/2 + 128 * (y/2 & 1)),
  // V = y / 4, so every (U, V) pair meets every second luma value and its neighbour.
  TImage s(256, 1024, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  // Odd rows use x ^ 0x55, so the two rows of a chroma block carry different luma. Block column 3,
  // for example, has luma 6 and 7 above 83 and 82, and each chroma pair is tried with four luma
  // values.
  for (int32_t y = 0; y < 1024; ++y)
    for (int32_t x = 0; x < 256; ++x) s.at<uint8_t>(x, y) = uint8_t(x ^ (y & 1 ? 0x55 : 0));
  for (int32_t cy = 0; cy < 512; ++cy)
    for (int32_t cx = 0; cx < 128; ++cx) {
      // Each (U, V) pair gets exactly one block: column U & 127, row 2 * V + (U >> 7). U = 200, V
      // = 10 sits at column 72, row 21, where 72 + 128 = 200 and 21 / 2 = 10.
      s.row(1, cy)[2 * cx] = uint8_t(cx + 128 * (cy & 1));
      s.row(1, cy)[2 * cx + 1] = uint8_t(cy / 2);
    }
  const int32_t outs[] = {IMAGE_FORMAT_RGB888, IMAGE_FORMAT_BGR888, IMAGE_FORMAT_BGRA8888,
                          IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_ARGB8888};
  for (int32_t order : {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR})
    for (int32_t f : outs) {
      // Only the format label changes, not the bytes. The second pass therefore reads the same
      // chroma plane with U and V exchanged, and the expected values below swap them the same way.
      s.im.format = order;
      TImage d(256, 1024, f, iptest::kPad);
      // With U first, the three-byte layouts are served in each instance and the four-byte ones by
      // profile; with V first, RGB888 is the only destination.
      const bool served = order == IMAGE_FORMAT_YUV420_SEMIPLANAR
                              ? (f == IMAGE_FORMAT_RGB888 || f == IMAGE_FORMAT_BGR888 ||
                                 kImageProcProfile.yuv_to_rgb_four_byte)
                              : f == IMAGE_FORMAT_RGB888;
      const ErrorCode st = ImageProc_cvt(&p.proc, &d.im, &s.im);
      if (!served) {
        EXPECT_EQ(st, VNR_ERROR_PARAM) << order << " " << f;
        continue;
      }
      ASSERT_EQ(st, VNR_OK);
      const int32_t bpp = iptest::pixel_bytes(f);
      for (int32_t y = 0; y < 1024; ++y)
        for (int32_t x = 0; x < 256; ++x) {
          // Halving x and y before use maps the four pixels of a 2 x 2 block to one chroma pair,
          // with no interpolation between neighbouring blocks.
          const uint8_t* c = s.row(1, y / 2) + 2 * (x / 2);
          const int32_t U = order == IMAGE_FORMAT_YUV420_SEMIPLANAR ? c[0] : c[1];
          const int32_t V = order == IMAGE_FORMAT_YUV420_SEMIPLANAR ? c[1] : c[0];
          const int32_t Y = s.at<uint8_t>(x, y);
          // The factors are scaled by 32768, and 16384 adds one half before the shift, which
          // rounds downward for negative sums. With Y = 150 and V = 21 the term is -4899303 >> 15
          // = -150, so R is 0.
          const int32_t R = clamp8(Y + ((45941 * (V - 128) + 16384) >> 15));
          // The constant is not just 128 * (11272 + 23396) + 16384, which is 4453888, but 1280
          // more. Rewriting green in terms of U - 128 and V - 128 must keep that excess, or some
          // results change by one.
          const int32_t G = clamp8(Y + ((-11272 * U - 23396 * V + 4455168) >> 15));
          const int32_t B = clamp8(Y + ((58065 * (U - 128) + 16384) >> 15));
          const uint8_t* px = d.row(0, y) + bpp * x;
          // The three-byte layouts leave want[3] unset. That is harmless only because the
          // comparison stops after bpp bytes.
          uint8_t want[4];
          switch (f) {
            case IMAGE_FORMAT_BGR888:
              want[0] = uint8_t(B), want[1] = uint8_t(G), want[2] = uint8_t(R);
              break;
            case IMAGE_FORMAT_BGRA8888:
              want[0] = uint8_t(B), want[1] = uint8_t(G), want[2] = uint8_t(R), want[3] = 255;
              break;
            case IMAGE_FORMAT_RGBA8888:
              want[0] = uint8_t(R), want[1] = uint8_t(G), want[2] = uint8_t(B), want[3] = 255;
              break;
            case IMAGE_FORMAT_ARGB8888:
              want[0] = 255, want[1] = uint8_t(R), want[2] = uint8_t(G), want[3] = uint8_t(B);
              break;
            default:
              want[0] = uint8_t(R), want[1] = uint8_t(G), want[2] = uint8_t(B);
              break;
          }
          ASSERT_EQ(std::memcmp(px, want, size_t(bpp)), 0) << f << " " << x << "," << y;
        }
    }
  // Worked values: (128,128,128) -> grey, (255,128,128) -> white, (150,44,21) -> (0,255,1).
  const int32_t worked[][6] = {
      {128, 128, 128, 128, 128, 128}, {255, 128, 128, 255, 255, 255}, {150, 44, 21, 0, 255, 1}};
  for (const auto& w : worked) {
    TImage a(2, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR), rgb(2, 2, IMAGE_FORMAT_RGB888);
    for (int32_t y = 0; y < 2; ++y) a.at<uint8_t>(0, y) = a.at<uint8_t>(1, y) = uint8_t(w[0]);
    a.row(1, 0)[0] = uint8_t(w[1]), a.row(1, 0)[1] = uint8_t(w[2]);
    ASSERT_EQ(ImageProc_cvt(&p.proc, &rgb.im, &a.im), VNR_OK);
    // Bytes 3 to 5 of row 1 are the bottom right pixel, the one farthest from the block's origin,
    // so this also confirms that the chroma pair reaches the whole block.
    EXPECT_EQ(rgb.row(0, 1)[3], w[3]);
    EXPECT_EQ(rgb.row(0, 1)[4], w[4]);
    EXPECT_EQ(rgb.row(0, 1)[5], w[5]);
  }
}

TEST(Cvt, RgbToYuvTakesChromaFromTheTopLeftPixel) {
  Env env;
  Proc p(&env, 2);
  // All 2^24 colours as top-left pixels would be slow; every R, G, B on a 16-step lattice plus the
  // extremes, at an odd size so the last row and column are partial blocks.
  const int32_t n = 18;  // lattice points 0, 15, ..., 255
  // Each lattice colour gets its own 2 x 2 block: 18 * 18 = 324 blocks across for green and blue,
  // and 18 down for red. The size is 647 x 35, or 648 x 35 where widths must be even.
  const int32_t w = 2 * n * n - 1 + kOddAdjust, h = 2 * n - 1;
  TImage s(w, h, IMAGE_FORMAT_RGB888, iptest::kPad), d(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad);
  std::mt19937 rng(5);
  // The pixels that are not top-left keep these random colours, so a converter that averaged the
  // block, or sampled another corner, would produce different chroma and fail.
  s.fill_random(5);
  for (int32_t by = 0; by < n; ++by)
    for (int32_t bx = 0; bx < n * n; ++bx) {
      // The row picks red, bx / n picks green and bx % n picks blue, in steps of 15. The last
      // block starts at column 646 and row 34, which is still inside the image at its odd size.
      uint8_t* px = s.row(0, 2 * by) + 3 * (2 * bx);
      px[0] = uint8_t(std::min(255, 15 * by)), px[1] = uint8_t(std::min(255, 15 * (bx / n))),
      px[2] = uint8_t(std::min(255, 15 * (bx % n)));
    }
  ASSERT_EQ(ImageProc_cvt(&p.proc, &d.im, &s.im), VNR_OK);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* px = s.row(0, y) + 3 * x;
      // The weights add up to 32768, so white gives exactly 255 and luma needs no clamp.
      ASSERT_EQ(d.at<uint8_t>(x, y), (9798 * px[0] + 19235 * px[1] + 3735 * px[2] + 16384) >> 15);
      // Chroma is checked once per block, at the pixel whose column and row are both even.
      if ((x | y) & 1) continue;
      // 4194304 is 128 scaled by 32768. The negative weights add up to -16384, so the lowest
      // result is 1 and only the top needs a clamp: pure blue gives U = 256, stored as 255.
      const int32_t U = (-5538 * px[0] - 10846 * px[1] + 16384 * px[2] + 4194304 + 16384) >> 15;
      const int32_t V = (16384 * px[0] - 13730 * px[1] - 2654 * px[2] + 4194304 + 16384) >> 15;
      ASSERT_EQ(d.row(1, y / 2)[x], std::min(U, 255));
      // At an odd width the last block's V lies one byte beyond column w - 1, so the chroma row
      // must have room for w + 1 bytes.
      ASSERT_EQ(d.row(1, y / 2)[x + 1], std::min(V, 255));
    }
  // White, green, blue, red.
  const int32_t worked[][6] = {{255, 255, 255, 255, 128, 128},
                               {0, 255, 0, 150, 44, 21},
                               {0, 0, 255, 29, 255, 107},
                               {255, 0, 0, 76, 85, 255}};
  // All four pixels share one colour, so luma can be read at the far corner while chroma comes
  // from the single pair.
  for (const auto& c : worked) {
    TImage a(2, 2, IMAGE_FORMAT_RGB888), yuv(2, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    for (int i = 0; i < 4; ++i)
      a.row(0, i / 2)[3 * (i % 2)] = uint8_t(c[0]), a.row(0, i / 2)[3 * (i % 2) + 1] = uint8_t(c[1]),
                               a.row(0, i / 2)[3 * (i % 2) + 2] = uint8_t(c[2]);
    ASSERT_EQ(ImageProc_cvt(&p.proc, &yuv.im, &a.im), VNR_OK);
    EXPECT_EQ(yuv.at<uint8_t>(1, 1), c[3]);
    EXPECT_EQ(yuv.row(1, 0)[0], c[4]);
    EXPECT_EQ(yuv.row(1, 0)[1], c[5]);
  }
}

TEST(Cvt, GrayToRgbAndColourConverterRefusals) {
  Env env;
  Proc p(&env);
  TImage g(3, 3, IMAGE_FORMAT_UINT8), rgb(3, 3, IMAGE_FORMAT_BGR888), one(1, 1, IMAGE_FORMAT_UINT8),
      one_rgb(1, 1, IMAGE_FORMAT_RGB888);
  g.fill_random(4);
  one.at<uint8_t>(0, 0) = 77;
  EXPECT_EQ(ImageProc_cvt(&p.proc, &rgb.im, &g.im), VNR_OK);
  EXPECT_EQ(ImageProc_cvt(&p.proc, &one_rgb.im, &one.im), VNR_OK);
  // The whole buffer is compared, so the one-pixel image must consist of exactly three equal
  // bytes.
  EXPECT_EQ(one_rgb.bytes(), (std::vector<uint8_t>{77, 77, 77}));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb.row(0, y)[3 * x + c], g.at<uint8_t>(x, y));
  // Destinations the converters do not serve: refused before anything is forked or written.
  TImage yuv(4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR), u8(4, 4, IMAGE_FORMAT_UINT8),
      rgb4(4, 4, IMAGE_FORMAT_RGB888);
  u8.fill(3);
  // Called directly, the colour converters answer an unserved destination with
  // VNR_ERROR_UNSUPPORTED, whereas ImageProc_cvt reports an unlisted pair as VNR_ERROR_PARAM.
  // Sizes match here, so the format alone is at fault.
  EXPECT_EQ(ImageProc_cvtImageYuv420(&p.proc, &u8.im, &yuv.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageProc_cvtImageYvu420(&p.proc, &u8.im, &yuv.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageProc_cvtImageRgb888(&p.proc, &u8.im, &rgb4.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(u8.bytes(), std::vector<uint8_t>(16, 3));
  TImage rgb5(5, 4, IMAGE_FORMAT_RGB888);
  // This destination format is served, so the refusal comes from the 5 against 4 columns and has a
  // different code.
  EXPECT_EQ(ImageProc_cvtImageYuv420(&p.proc, &rgb5.im, &yuv.im), VNR_ERROR_PARAM);  // sizes differ
}

#if VNR_HAS_IMAGEPROC_SPLIT
TEST(Split, RulesPerColumnBlock) {
  Env env;
  Proc p(&env, 2);
  const int32_t w = 21 + kOddAdjust, h = 7;  // odd: partial last blocks
  // The green plane is two columns wider and one row taller than the source: a destination may
  // exceed the frame, and only the frame's area is checked. One that is too narrow is refused
  // further down.
  TImage s(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad), r(w, h, IMAGE_FORMAT_UINT8),
      g(w + 2, h + 1, IMAGE_FORMAT_UINT8, iptest::kPad), b(w, h, IMAGE_FORMAT_UINT8);
  s.fill_random(7);
  ASSERT_EQ(ImageProc_split2rgb888(&p.proc, &r.im, &g.im, &b.im, &s.im), VNR_OK);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* c = s.row(1, y / 2) + 2 * (x / 2);
      const int32_t Y = s.at<uint8_t>(x, y), U = c[0], V = c[1];
      int32_t R, G, B;
      // Only whole groups of eight columns take the vector rule. With w = 21 or 22 that is columns
      // 0 to 15; the rest use the scalar rule even in an instance with NEON.
      if (kImageProcProfile.cvt_neon && x < (w & ~7)) {
        // Luma is scaled by 64 and added before the single rounded shift; negative sums become 0
        // first. Neutral red is 8192 + 11392 - 11485 = 8099, and (8099 + 32) >> 6 is 127.
        auto q = [](int32_t t) { return std::min(255, (std::max(0, t) + 32) >> 6); };
        R = q(64 * Y + 89 * V - 11485), G = q(64 * Y + 8669 - 22 * U - 45 * V),
        B = q(64 * Y + 113 * U - 14516);
      } else {
        // Here the chroma term is shifted on its own, without rounding, before luma is added.
        // Neutral red is -93 >> 6 = -2, giving 126, one less than in the vector blocks.
        R = clamp8(Y + ((89 * V - 11485) >> 6));
        // Two shifts each round down: for neutral chroma 4437504 >> 9 is 8667, then -2 >> 6 is -1,
        // and subtracting that from 128 gives 129. Merging the shifts could change the result.
        G = clamp8(Y - ((((11272 * U + 23396 * V) >> 9) - 8669) >> 6));
        B = clamp8(Y + ((113 * U - 14516) >> 6));
      }
      ASSERT_EQ(r.at<uint8_t>(x, y), R) << x << "," << y;
      ASSERT_EQ(g.at<uint8_t>(x, y), G) << x << "," << y;
      ASSERT_EQ(b.at<uint8_t>(x, y), B) << x << "," << y;
    }
  // Neutral grey: (126, 129, 127) by the scalar rule, (127, 129, 127) in the rounded 8-column blocks.
  TImage n(16, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR), nr(16, 2, IMAGE_FORMAT_UINT8),
      ng(16, 2, IMAGE_FORMAT_UINT8), nb(16, 2, IMAGE_FORMAT_UINT8);
  n.fill(128);
  ASSERT_EQ(ImageProc_split2rgb888(&p.proc, &nr.im, &ng.im, &nb.im, &n.im), VNR_OK);
  // Column 3 lies inside the first group of eight, so the expected value follows the profile; only
  // red differs between the two rules for neutral grey.
  EXPECT_EQ(nr.at<uint8_t>(3, 1), kImageProcProfile.cvt_neon ? 127 : 126);
  EXPECT_EQ(ng.at<uint8_t>(3, 1), 129);
  EXPECT_EQ(nb.at<uint8_t>(3, 1), 127);
  // Refusals.
  TImage small(w - 1, h, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(ImageProc_split2rgb888(&p.proc, &small.im, &g.im, &b.im, &s.im), VNR_ERROR_PARAM);
  // Relabelling the source as V first leaves its size and planes valid, so the refusal can only be
  // due to the chroma order.
  s.im.format = IMAGE_FORMAT_YVU420_SEMIPLANAR;
  EXPECT_EQ(ImageProc_split2rgb888(&p.proc, &r.im, &g.im, &b.im, &s.im), VNR_ERROR_UNSUPPORTED);
}
#endif

TEST(CvtNeon, RowFormsEqualTheScalarForms) {
  std::mt19937 rng(17);
  // 203 is 25 * 8 + 3, so a row leaves a remainder after blocks of eight or sixteen, and the
  // handling of the tail is compared along with the blocks.
  std::vector<uint8_t> s8(203);
  std::vector<float> sf(203);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            -1e30f,
                            1e30f,
                            255.99f,
                            256.0f,
                            -0.99f,
                            65535.5f,
                            65536.0f,
                            4294967296.0f,
                            -0.0f};
  for (size_t i = 0; i < s8.size(); ++i) {
    s8[i] = uint8_t(rng());
    // Every third sample is a special value; the others range from about -130 to 909 and so fall
    // below, within and above the byte range.
    sf[i] = i % 3 == 0 ? specials[(i / 3) % 10] : float(int32_t(rng() % 80000) - 10000) / 77.0f;
  }
  std::vector<uint16_t> a16(203), b16(203);
  std::vector<float> af(203), bf(203);
  std::vector<uint8_t> a8(203), b8(203);
  // The paired calls differ only in their last argument, which selects the row form, and write to
  // separate vectors from the same input.
  detail::cvt_row_u16_from_u8(a16.data(), s8.data(), 203, true);
  detail::cvt_row_u16_from_u8(b16.data(), s8.data(), 203, false);
  detail::cvt_row_f32_from_u8(af.data(), s8.data(), 203, true);
  detail::cvt_row_f32_from_u8(bf.data(), s8.data(), 203, false);
  detail::cvt_row_u8_from_f32(a8.data(), sf.data(), 203, true);
  detail::cvt_row_u8_from_f32(b8.data(), sf.data(), 203, false);
  EXPECT_EQ(a16, b16);
  // Comparing float vectors with == works here because the values come from bytes and cannot be
  // NaN.
  EXPECT_EQ(af, bf);
  EXPECT_EQ(a8, b8);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
