// Masked blend and level-range blend: every layout against an independent per-sample oracle (the exact
// rational rule), the weight rule of chroma samples, odd heights, in-place calls, worker splits and the
// argument checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "hdrutil/hdrutil_blend.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// 255 (v - low) / (high - low) for v = (a (255 - m) + b m) / 255, rounded half up and clamped.
uint8_t oracle(uint32_t a, uint32_t b, uint32_t m, int low, int high) {
  // The blend is kept scaled by 255 so that no precision is lost before the single final rounding.
  // 64-bit signed arithmetic lets the subtraction of 255 * low go negative and be clamped.
  const int64_t s = int64_t(a) * (255 - m) + int64_t(b) * m;
  // Adding 127 is enough for round-to-nearest, since the odd divisor 255 never yields an exact
  // half.
  if (low == 0 && high == 255) return uint8_t((s + 127) / 255);
  // The 255 in the stretch cancels the 255 in s, leaving x / d. For v = 126 in 16..235, x = 32130
  // - 4080 = 28050 and d = 219, which rounds to 128. The range must satisfy low < high, or the
  // division below has no valid divisor.
  const int64_t x = std::max<int64_t>(s - 255 * low, 0), d = high - low;
  return uint8_t(std::min<int64_t>((2 * x + d) / (2 * d), 255));
}

// Luma range yl..yh and chroma range cl..ch, both inclusive of their end levels. The defaults are
// the full ranges, for which the oracle reduces to the plain blend.
struct Levels {
  int yl = 0, yh = 255, cl = 0, ch = 255;
};

// The expected destination: the former contents with every blended sample replaced.
TestImage expected(const TestImage& dst, const TestImage& a, const TestImage& b, const TestImage& m,
                   Levels lv) {
  // Starting from a copy of the destination means that samples the blend must not touch are
  // compared too.
  TestImage e(dst);
  // Rows are blended in pairs, so an odd last row keeps its old contents: height 7 blends 6 rows
  // and height 1 blends none.
  const int32_t w = dst.im.width, rows = 2 * (dst.im.height / 2);
  // Writes one sample from the same position in both inputs. The caller picks the weight, because
  // chroma does not take it from its own byte column.
  auto put = [&](int i, int32_t x, int32_t y, uint32_t weight, bool luma) {
    e.at(i, x, y) = oracle(a.at(i, x, y), b.at(i, x, y), weight, luma ? lv.yl : lv.cl, luma ? lv.yh : lv.ch);
  };
  const int32_t f = dst.im.format;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Both chroma bytes of a horizontal pair share the weight of the pair's even column: at x =
      // 5 luma uses mask column 5 and chroma uses column 4.
      const uint32_t mw = m.at(0, x, y), me = m.at(0, x & ~1, y);
      switch (f) {
        case IMAGE_FORMAT_YUV422_YUYV:
        case IMAGE_FORMAT_YUV422_YVYU:
          put(0, 2 * x, y, mw, true);
          put(0, 2 * x + 1, y, me, false);
          break;
        case IMAGE_FORMAT_YUV422_VYUY:
        case IMAGE_FORMAT_YUV422_UYVY:
          put(0, 2 * x, y, me, false);
          put(0, 2 * x + 1, y, mw, true);
          break;
        case IMAGE_FORMAT_YUV422_SEMIPLANAR:
        case IMAGE_FORMAT_YVU422_SEMIPLANAR:
          put(0, x, y, mw, true);
          put(1, x, y, me, false);
          break;
        case IMAGE_FORMAT_YUV420_SEMIPLANAR:
        case IMAGE_FORMAT_YVU420_SEMIPLANAR:
          put(0, x, y, mw, true);
          // A 4:2:0 chroma row takes its weights from the even luma row alone, with no averaging
          // over the two rows: chroma row 3 reads mask row 6.
          if ((y & 1) == 0) put(1, x, y / 2, m.at(0, x & ~1, y), false);
          break;
        case IMAGE_FORMAT_YUV420_PLANAR:
          put(0, x, y, mw, true);
          // Each planar chroma sample is written once, at the top left pixel of its 2x2 block,
          // under that pixel's weight.
          if ((y & 1) == 0 && (x & 1) == 0) {
            put(1, x / 2, y / 2, mw, false);
            put(2, x / 2, y / 2, mw, false);
          }
          break;
        // Single-plane layouts, Bayer included, weight each sample by the mask at its own
        // position.
        default:
          put(0, x, y, mw, true);
      }
      if (x + 1 == w && (w & 1) != 0) {
        // The last column of an odd width: the second byte of its chroma pair (and of a packed group,
        // the luma byte beside it) under the column's own weight.
        switch (f) {
          // At width 33 the last x is 32: bytes 64 and 65 were written above, and 66 and 67
          // complete the four-byte group. As x is even here, me is the column's own weight.
          case IMAGE_FORMAT_YUV422_YUYV:
          case IMAGE_FORMAT_YUV422_YVYU:
            put(0, 2 * x + 2, y, me, true);
            put(0, 2 * x + 3, y, me, false);
            break;
          case IMAGE_FORMAT_YUV422_VYUY:
          case IMAGE_FORMAT_YUV422_UYVY:
            put(0, 2 * x + 2, y, me, false);
            put(0, 2 * x + 3, y, me, true);
            break;
          case IMAGE_FORMAT_YUV422_SEMIPLANAR:
          case IMAGE_FORMAT_YVU422_SEMIPLANAR:
            put(1, x + 1, y, me, false);
            break;
          case IMAGE_FORMAT_YUV420_SEMIPLANAR:
          case IMAGE_FORMAT_YVU420_SEMIPLANAR:
            if ((y & 1) == 0) put(1, x + 1, y / 2, me, false);
            break;
          // Planar 4:2:0 needs nothing extra, because the last column of an odd width is even and
          // has already produced its chroma samples. Single-plane layouts have no pair to
          // complete.
          default:
            break;
        }
      }
    }
  }
  return e;
}

constexpr int32_t kLayouts[] = {IMAGE_FORMAT_UINT8,
                                IMAGE_FORMAT_BAYER8_RGGB,
                                IMAGE_FORMAT_BAYER8_BGGR,
                                IMAGE_FORMAT_YUV420_PLANAR,
                                IMAGE_FORMAT_YUV420_SEMIPLANAR,
                                IMAGE_FORMAT_YVU420_SEMIPLANAR,
                                IMAGE_FORMAT_YUV422_SEMIPLANAR,
                                IMAGE_FORMAT_YVU422_SEMIPLANAR,
                                IMAGE_FORMAT_YUV422_YUYV,
                                IMAGE_FORMAT_YUV422_YVYU,
                                IMAGE_FORMAT_YUV422_VYUY,
                                IMAGE_FORMAT_YUV422_UYVY};

// A range test on the constants, valid only while the Bayer values lie together with RGGB lowest
// and BGGR highest.
bool is_bayer(int32_t f) {
  return f >= IMAGE_FORMAT_BAYER8_RGGB && f <= IMAGE_FORMAT_BAYER8_BGGR;
}

// Selects the entry point: without cc the plain blend runs and lv is ignored. Levels are narrowed
// to bytes, so they must lie in 0..255.
ErrorCode run(ParallelExecutor* ex, TestImage& d, const TestImage& a, const TestImage& b, const TestImage& m,
              Levels lv, bool cc) {
  if (!cc) return HDRUtil_blend(ex, &d.im, &a.im, &b.im, &m.im);
  return HDRUtil_blend_cc(ex, &d.im, &a.im, &b.im, &m.im, uint8_t(lv.yl), uint8_t(lv.yh), uint8_t(lv.cl),
                          uint8_t(lv.ch));
}

// Every layout, widths on both sides of the 32-pixel vector steps (odd ones too), odd and even heights,
// separate and in place, against the oracle; the level ranges include one and two levels wide.
TEST(HdrBlend, EveryLayoutMatchesThePerSampleRule) {
  // Entry 0 goes through the plain blend, and the others go through the level-range call, as the
  // cc flag below decides from the index.
  const Levels levels[] = {{}, {16, 235, 112, 144}, {100, 101, 0, 255}, {0, 255, 100, 102}, {3, 250, 1, 2}};
  for (int32_t f : kLayouts) {
    for (int32_t w : {1, 2, 3, 32, 33, 34, 65, 66, 98}) {
      // Height 1 holds no row pair, so that call must succeed and leave the destination as it was.
      for (int32_t h : {1, 4, 7}) {
        for (size_t li = 0; li < std::size(levels); ++li) {
          const Levels lv = levels[li];
          const bool cc = li != 0;
          // The level-range call refuses Bayer with a narrow luma range, which Statuses covers, so
          // Bayer is compared here only through the plain blend.
          if (cc && is_bayer(f)) continue;
          SCOPED_TRACE(testing::Message() << "format " << f << " " << w << "x" << h << " levels " << li);
          const uint32_t seed = uint32_t(f * 1000 + w * 10 + h);
          const TestImage a(w, h, f, seed), b(w, h, f, seed + 1), m(w, h, IMAGE_FORMAT_UINT8, seed + 2);
          TestImage d(w, h, f, seed + 3);
          // The expectation must be built before the call, while d still holds its former
          // contents.
          const TestImage e = expected(d, a, b, m, lv);
          ASSERT_EQ(run(nullptr, d, a, b, m, lv, cc), VNR_OK);
          EXPECT_TRUE(d.same_pixels(e));
          // Copies serve as destination and input at once, leaving a and b intact for the oracle.
          TestImage in_a(a), in_b(b);
          ASSERT_EQ(run(nullptr, in_a, in_a, b, m, lv, cc), VNR_OK);
          ASSERT_EQ(run(nullptr, in_b, a, in_b, m, lv, cc), VNR_OK);
          // In place, the former destination is the input itself, so an odd last row must still
          // show that input.
          const TestImage ea = expected(a, a, b, m, lv), eb = expected(b, a, b, m, lv);
          EXPECT_TRUE(in_a.same_pixels(ea));
          EXPECT_TRUE(in_b.same_pixels(eb));
        }
      }
    }
  }
}

// Every width of a level range, 1 to 255 levels, in the vector steps and the pixel pairs: the luma
// range takes each width and the chroma range the width from the other end. The inputs lie in and just
// around the ranges, so most blended samples fall inside them.
TEST(HdrBlend, EveryRangeWidthMatchesThePerSampleRule) {
  for (int d = 1; d <= 255; ++d) {
    // The moduli keep both ranges inside 0..255. For d = 10, low = 370 % 246 = 124 gives luma
    // 124..134, and clow = 135 % 10 = 5 gives chroma 5..251. At d = 255 luma is 0..255 and chroma
    // is 5..6.
    const int low = (d * 37) % (256 - d), clow = (d * 13 + 5) % d;
    const Levels lv{low, low + d, clow, clow + 256 - d};
    // Width 98 is three 32-pixel steps plus one pixel pair, so both paths see each range.
    const int32_t f = IMAGE_FORMAT_YUV420_SEMIPLANAR, w = 98, h = 2;
    const uint32_t seed = uint32_t(d * 7);
    TestImage a(w, h, f, seed), b(w, h, f, seed + 1);
    const TestImage m(w, h, IMAGE_FORMAT_UINT8, seed + 2);
    for (TestImage* t : {&a, &b})
      for (int i = 0; i < 2; ++i) {
        const int lo = i == 0 ? lv.yl : lv.cl, hi = i == 0 ? lv.yh : lv.ch;
        // The remainder spans hi - lo + 3 values, mapping a random byte to lo - 1 .. hi + 1: for
        // 124..134 that is 123..135. The clamp matters when a range touches 0 or 255, where the
        // value just outside would wrap in a byte.
        for (uint8_t& v : t->plane[i]) v = uint8_t(std::clamp(lo - 1 + v % (hi - lo + 3), 0, 255));
      }
    TestImage dst(w, h, f, seed + 3);
    const TestImage e = expected(dst, a, b, m, lv);
    ASSERT_EQ(run(nullptr, dst, a, b, m, lv, true), VNR_OK);
    ASSERT_TRUE(dst.same_pixels(e)) << "luma " << lv.yl << ".." << lv.yh << " chroma " << lv.cl << ".."
                                    << lv.ch;
  }
}

// Weights 0 and 255 reproduce the inputs; the rounding at the halfway weights.
TEST(HdrBlend, WeightExamples) {
  struct Case {
    // Between 0 and 1, weight 127 gives (127 + 127) / 255 = 0 and weight 128 gives (128 + 127) /
    // 255 = 1, the two sides of the rounding step.
    uint8_t a, b, m, out;
  } cases[] = {{0, 1, 127, 0}, {0, 1, 128, 1}, {0, 255, 128, 128}, {37, 200, 0, 37}, {37, 200, 255, 200}};
  for (const Case& c : cases) {
    TestImage a(2, 2, IMAGE_FORMAT_UINT8), b(2, 2, IMAGE_FORMAT_UINT8), m(2, 2, IMAGE_FORMAT_UINT8),
        d(2, 2, IMAGE_FORMAT_UINT8);
    a.fill(c.a);
    b.fill(c.b);
    m.fill(c.m);
    ASSERT_EQ(HDRUtil_blend(nullptr, &d.im, &a.im, &b.im, &m.im), VNR_OK);
    for (uint8_t v : d.plane[0]) EXPECT_EQ(v, c.out);
  }
}

// The level-range examples: the same image as both inputs under a zero mask is the stretch alone.
TEST(HdrBlend, LevelRangeExamples) {
  struct Case {
    // Level 120 in 112..144 is 255 * 8 / 32 = 63.75, so 64. Level 101 in 100..102 is exactly 127.5
    // and must round up to 128. Inputs beyond either end clamp to 0 or 255.
    int low, high;
    uint8_t in, out;
  } cases[] = {{16, 235, 16, 0},     {16, 235, 235, 255},  {16, 235, 126, 128},  {16, 235, 10, 0},
               {112, 144, 128, 128}, {112, 144, 120, 64},  {112, 144, 144, 255}, {112, 144, 200, 255},
               {100, 101, 100, 0},   {100, 101, 101, 255}, {100, 102, 101, 128}, {100, 102, 99, 0}};
  for (const Case& c : cases) {
    // YUYV keeps luma in even bytes and chroma in odd ones, so one filled image shows that each
    // range reaches only its own kind of sample.
    TestImage a(2, 2, IMAGE_FORMAT_YUV422_YUYV), m(2, 2, IMAGE_FORMAT_UINT8),
        d(2, 2, IMAGE_FORMAT_YUV422_YUYV);
    a.fill(c.in);
    m.fill(0);
    ASSERT_EQ(HDRUtil_blend_cc(nullptr, &d.im, &a.im, &a.im, &m.im, 0, 255, uint8_t(c.low), uint8_t(c.high)),
              VNR_OK);
    EXPECT_EQ(d.at(0, 1, 0), c.out) << c.low << " " << c.high << " " << int(c.in);  // chroma
    EXPECT_EQ(d.at(0, 0, 0), c.in);                                                 // luma, full range
    // With the ranges swapped, luma is stretched and chroma must pass unchanged; other bytes on
    // the second row are inspected this time.
    ASSERT_EQ(HDRUtil_blend_cc(nullptr, &d.im, &a.im, &a.im, &m.im, uint8_t(c.low), uint8_t(c.high), 0, 255),
              VNR_OK);
    EXPECT_EQ(d.at(0, 2, 1), c.out);
    EXPECT_EQ(d.at(0, 3, 1), c.in);
  }
}

// Split over the executor's workers from 100 rows on: the same bytes as on the calling thread.
TEST(HdrBlend, WorkerSplitGivesTheSameBytes) {
  PixelEnv env;
  ParallelExecutor* ex = env.executor(4);
  for (int32_t f : {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV422_UYVY}) {
    // These heights sit just below, at and above the split threshold; the odd ones also leave a
    // last row that no worker may write.
    for (int32_t h : {99, 100, 101, 203}) {
      const TestImage a(66, h, f, 5), b(66, h, f, 6), m(66, h, IMAGE_FORMAT_UINT8, 7);
      // The destinations share one seed, so rows left unblended compare equal as well.
      TestImage d1(66, h, f, 8), d2(66, h, f, 8), d3(66, h, f, 8), d4(66, h, f, 8);
      ASSERT_EQ(HDRUtil_blend(nullptr, &d1.im, &a.im, &b.im, &m.im), VNR_OK);
      ASSERT_EQ(HDRUtil_blend(ex, &d2.im, &a.im, &b.im, &m.im), VNR_OK);
      EXPECT_TRUE(d1.same_pixels(d2)) << f << " " << h;
      ASSERT_EQ(HDRUtil_blend_cc(nullptr, &d3.im, &a.im, &b.im, &m.im, 16, 235, 112, 144), VNR_OK);
      ASSERT_EQ(HDRUtil_blend_cc(ex, &d4.im, &a.im, &b.im, &m.im, 16, 235, 112, 144), VNR_OK);
      EXPECT_TRUE(d3.same_pixels(d4)) << f << " " << h;
    }
  }
}

// Argument checks in their order; nothing is written by a refused call.
TEST(HdrBlend, Statuses) {
  const int32_t P = IMAGE_FORMAT_YUV420_PLANAR, U8 = IMAGE_FORMAT_UINT8;
  struct Case {
    const char* what;
    // Formats of the destination, the first input, the second input and the mask, in that order.
    int32_t df, af, bf, mf;
    // The inputs share the size aw x ah, mw is the mask's width and w the destination's; the
    // destination is always 4 rows high.
    int32_t aw, ah, mw, w;
    Levels lv;
    bool cc;
    ErrorCode status;
  } cases[] = {
      {"second input of another format",
       P,
       P,
       IMAGE_FORMAT_YUV420_SEMIPLANAR,
       U8,
       8,
       4,
       8,
       8,
       {},
       false,
       VNR_ERROR_PARAM},
      {"first input of another format", U8, P, P, U8, 8, 4, 8, 8, {}, false, VNR_ERROR_PARAM},
      {"RGB888",
       IMAGE_FORMAT_RGB888,
       IMAGE_FORMAT_RGB888,
       IMAGE_FORMAT_RGB888,
       U8,
       8,
       4,
       8,
       8,
       {},
       false,
       VNR_ERROR_UNSUPPORTED},
      {"mask of another format",
       U8,
       U8,
       U8,
       IMAGE_FORMAT_BAYER8_RGGB,
       8,
       4,
       8,
       8,
       {},
       false,
       VNR_ERROR_PARAM},
      {"mismatch before unsupported",
       IMAGE_FORMAT_RGB888,
       U8,
       U8,
       U8,
       8,
       4,
       8,
       8,
       {},
       false,
       VNR_ERROR_PARAM},
      {"input narrower", P, P, P, U8, 6, 4, 8, 8, {}, false, VNR_ERROR_PARAM},
      {"input lower", P, P, P, U8, 8, 2, 8, 8, {}, false, VNR_ERROR_PARAM},
      {"mask narrower", P, P, P, U8, 8, 4, 6, 8, {}, false, VNR_ERROR_PARAM},
      {"odd width of a paired layout",
       IMAGE_FORMAT_BAYER8_GRBG,
       IMAGE_FORMAT_BAYER8_GRBG,
       IMAGE_FORMAT_BAYER8_GRBG,
       U8,
       9,
       4,
       9,
       9,
       {},
       false,
       VNR_OK},
      {"Bayer with a narrow range",
       IMAGE_FORMAT_BAYER8_GRBG,
       IMAGE_FORMAT_BAYER8_GRBG,
       IMAGE_FORMAT_BAYER8_GRBG,
       U8,
       8,
       4,
       8,
       8,
       {16, 235, 0, 255},
       true,
       VNR_ERROR_UNSUPPORTED},
      {"YUV422 planar with a narrow range",
       IMAGE_FORMAT_YUV422_PLANAR,
       IMAGE_FORMAT_YUV422_PLANAR,
       IMAGE_FORMAT_YUV422_PLANAR,
       U8,
       8,
       4,
       8,
       8,
       {16, 235, 0, 255},
       true,
       VNR_ERROR_UNSUPPORTED},
      {"mask of another format, range", U8, U8, U8, P, 8, 4, 8, 8, {16, 235, 0, 255}, true, VNR_ERROR_PARAM},
      {"luma low = high", U8, U8, U8, U8, 8, 4, 8, 8, {50, 50, 0, 255}, true, VNR_ERROR_PARAM},
      {"chroma low > high", P, P, P, U8, 8, 4, 8, 8, {0, 255, 200, 100}, true, VNR_ERROR_PARAM},
      {"Bayer with full ranges",
       IMAGE_FORMAT_BAYER8_GRBG,
       IMAGE_FORMAT_BAYER8_GRBG,
       IMAGE_FORMAT_BAYER8_GRBG,
       U8,
       8,
       4,
       8,
       8,
       {},
       true,
       VNR_OK},
      {"larger inputs", P, P, P, U8, 10, 6, 12, 8, {16, 235, 112, 144}, true, VNR_OK},
  };
  // The inputs and mask may be larger than the destination but not smaller. Disagreeing formats
  // win over an unsupported one: RGB888 everywhere is unsupported, while an RGB888 destination
  // with UINT8 inputs is a parameter error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mask is 4 rows high unless the inputs are lower, so the "input lower" case has a short
    // mask too.
    const TestImage a(c.aw, c.ah, c.af, 1), b(c.aw, c.ah, c.bf, 2), m(c.mw, c.ah < 4 ? c.ah : 4, c.mf, 3);
    TestImage d(c.w, 4, c.df, 4);
    const TestImage before(d);
    EXPECT_EQ(run(nullptr, d, a, b, m, c.lv, c.cc), c.status);
    // Only refusals are compared with the saved copy, since an accepted call is expected to change
    // the destination.
    if (c.status != VNR_OK) {
      EXPECT_TRUE(d.same_pixels(before));
    }
  }
  TestImage d(8, 4, P), a(8, 4, P), m(8, 4, U8);
  EXPECT_EQ(HDRUtil_blend(nullptr, nullptr, &a.im, &a.im, &m.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_blend(nullptr, &d.im, &a.im, &a.im, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_blend_cc(nullptr, &d.im, nullptr, &a.im, &m.im, 16, 235, 0, 255), VNR_ERROR_PARAM);
  // This damages a for the rest of the test, so it has to follow the calls that need a whole
  // image. The next call takes d as second input to leave the lost plane as the sole defect.
  a.im.dat2 = nullptr;  // a missing chroma plane
  EXPECT_EQ(HDRUtil_blend(nullptr, &d.im, &a.im, &d.im, &m.im), VNR_ERROR_PARAM);
  // An empty destination counts as success with nothing to do, even though the mask is 8x4.
  TestImage empty(0, 0, P);
  EXPECT_EQ(HDRUtil_blend(nullptr, &empty.im, &empty.im, &empty.im, &m.im), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
