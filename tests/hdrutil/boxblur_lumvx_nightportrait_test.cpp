// Box blur of both instances against a two-pass oracle computed from the window sums with the
// instance's rounding and radius rules; the instance differences each where they show; the
// night-portrait 3x3 rank filters against the clamped window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "hdrutil/hdrutil_boxblur.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks a box blur and 3x3 minimum, maximum and mean filters by recomputing each expected pixel
// slowly from its definition. effective_radius settles the radius, line_mean turns a window sum
// into a byte, oracle fills one channel from these, and expected runs it over the channels; most
// blur tests then compare a separate-output call and an in-place call with that result. The
// profile constant steers the oracle's rounding, radius and filter choices, so one set of tests
// serves instances that differ. The rank filters have their own oracle, window_rank, and a test
// that sets the vector form against the sample form.
constexpr BoxBlurProfile P = kBoxBlurProfile;

int clampi(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The radius the blur works with.
int effective_radius(int radius, int w, int h) {
  const int shorter = std::min(w, h);
  // This case returns before the shrink below, so an instance that does not copy works with radius
  // 1 even on a 1x1 image; the clamped window makes that well defined.
  if (radius <= 0) return P.nonpositive_radius_copies ? 0 : 1;
  // The window must fit the shorter side, otherwise the largest odd window that does is taken:
  // radius 100 on 20x13 gives (13 - 1) / 2 = 6, and a side of 2 gives 0. Widening to 64 bits keeps
  // 2 * radius + 1 from overflowing for huge radii.
  return 2 * int64_t(radius) + 1 > shorter ? (shorter - 1) / 2 : radius;
}

uint8_t line_mean(uint32_t sum, int r) {
  // m is the reciprocal of the window length in 24-bit fixed point, rounded to nearest: r = 2
  // gives 16777218 / 5 = 3355443, and r = 0 gives exactly 1 << 24, so a zero radius returns the
  // sample itself.
  const uint64_t m = (uint64_t(r) + (1u << 24)) / (2u * r + 1u);
  // Both forms shift out the 24 fraction bits; they differ in adding half a unit after the product
  // or r to the sum before it. The product is taken in 64 bits because a 32-bit one would overflow
  // for long windows.
  return uint8_t(P.round_half_up ? (m * sum + (1u << 23)) >> 24 : (m * (sum + r)) >> 24);
}

// Channel c of a w x h image of `size` bytes a pixel, blurred by two running means (r != 1 or the
// night-portrait fallback) or by the 3x3 mean.
void oracle(const TestImage& s, TestImage& e, int size, int c, int r, bool three_by_three) {
  const int w = s.im.width, h = s.im.height;
  // Only the pixel position is clamped, then scaled by size and moved to channel c, so an RGB
  // border repeats whole pixels and does not mix channels.
  auto px = [&](int x, int y) {
    return uint32_t(s.at(0, size * clampi(x, 0, w - 1) + c, clampi(y, 0, h - 1)));
  };
  if (three_by_three) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) v += px(x + i, y + j);
        // The two families use different reciprocals of 9 and can part by one: a sum of 5 gives
        // (36410 + 32768) >> 16 = 1 in the first, but 9 * 1864135 = 16777215, one short of 1 <<
        // 24, and so 0 in the second.
        e.at(0, size * x + c, y) =
            uint8_t(P.radius1_filter_family ? (v * 7282 + 32768) >> 16 : ((v + 4) * 1864135u) >> 24);
      }
    return;
  }
  // Holds the first pass already rounded to bytes. Keeping wider sums here would give other
  // results, since the second pass must average rounded values.
  std::vector<uint8_t> t(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (int j = -r; j <= r; ++j) sum += px(x + j, y);
      // Stored column by column (x * h + y), so the second pass walks neighbouring entries for a
      // fixed x.
      t[size_t(x) * h + y] = line_mean(sum, r);
    }
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      uint32_t sum = 0;
      for (int j = -r; j <= r; ++j) sum += t[size_t(x) * h + clampi(y + j, 0, h - 1)];
      e.at(0, size * x + c, y) = line_mean(sum, r);
    }
}

// Starts from a copy of the source to get its size and format, then overwrites each channel. An
// effective radius of 1 selects the 3x3 mean, whether it was asked for or results from shrinking,
// as with radius 7 on a 5x3 image.
TestImage expected(const TestImage& s, int radius) {
  TestImage e(s);
  const int r = effective_radius(radius, s.im.width, s.im.height);
  const int size = s.im.format == IMAGE_FORMAT_RGB888 ? 3 : 1;
  for (int c = 0; c < size; ++c) oracle(s, e, size, c, r, r == 1);
  return e;
}

TEST(HdrBoxBlur, MatchesTheTwoPassMeans) {
  PixelEnv env;
  // Padding is tried only where the profile does not call for packed rows.
  const int32_t pad = P.packed_rows ? 0 : 3;
  for (auto [w, h] : {std::pair{1, 1}, {2, 5}, {5, 3}, {8, 8}, {20, 13}, {37, 41}}) {
    // The radii cover the non-positive rule, the 3x3 case, plain windows and shrinking: on 8x8
    // radius 3 still fits with 7 samples, while 4, 7 and 100 all become 3.
    for (int radius : {-1, 0, 1, 2, 3, 4, 7, 100}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius);
      const TestImage src(w, h, IMAGE_FORMAT_UINT8, uint32_t(w * 100 + h), pad);
      const TestImage e = expected(src, radius);
      // dst starts with other contents than src, so pixels left unwritten would show up. The same
      // temporary serves both calls, so leftovers from the first must not influence the second.
      TestImage dst(w, h, IMAGE_FORMAT_UINT8, 3, pad), tmp(w, h, IMAGE_FORMAT_UINT8, 4), in_place(src);
      ASSERT_EQ(HDRUtil_boxblur(nullptr, &dst.im, &src.im, &tmp.im, radius, env.env()), VNR_OK);
      EXPECT_TRUE(dst.same_pixels(e));
      ASSERT_EQ(HDRUtil_boxblur(nullptr, &in_place.im, &in_place.im, &tmp.im, radius, env.env()), VNR_OK);
      EXPECT_TRUE(in_place.same_pixels(e));
    }
  }
}

TEST(HdrBoxBlur, ExecutorGivesTheSameBytes) {
  PixelEnv env;
  ParallelExecutor* ex = env.executor(4);
  // Neither 99 nor 137 rows divide evenly by four, so strips of unequal height are exercised as
  // well as the even 25-row split of 100.
  for (int32_t h : {99, 100, 137}) {
    for (int radius : {1, 4, 9}) {
      const TestImage src(61, h, IMAGE_FORMAT_UINT8, uint32_t(h + radius));
      TestImage dst(61, h, IMAGE_FORMAT_UINT8, 2), in_place(src), tmp(61, h, IMAGE_FORMAT_UINT8);
      const TestImage e = expected(src, radius);
      ASSERT_EQ(HDRUtil_boxblur(ex, &dst.im, &src.im, &tmp.im, radius, env.env()), VNR_OK);
      EXPECT_TRUE(dst.same_pixels(e)) << h << " " << radius;
      ASSERT_EQ(HDRUtil_boxblur(ex, &in_place.im, &in_place.im, &tmp.im, radius, env.env()), VNR_OK);
      EXPECT_TRUE(in_place.same_pixels(e)) << h << " " << radius;
    }
  }
}

// Radius 2 over a window summing to 3: the half-up rounding gives 1, the other rounding 0.
TEST(HdrBoxBlur, RoundingOfASmallWindowSum) {
  PixelEnv env;
  TestImage src(7, 5, IMAGE_FORMAT_UINT8), dst(7, 5, IMAGE_FORMAT_UINT8), tmp(7, 5, IMAGE_FORMAT_UINT8);
  src.fill(0);
  // A single column of 3s puts one sample of 3 in each horizontal window that reaches column 3.
  // Five rows just hold the window of radius 2, so the radius is not shrunk.
  for (int y = 0; y < 5; ++y) src.at(0, 3, y) = 3;
  ASSERT_EQ(HDRUtil_boxblur(nullptr, &dst.im, &src.im, &tmp.im, 2, env.env()), VNR_OK);
  // With m = 3355443, half-up gives (3 * m + 8388608) >> 24 = 1 in the first pass, and the second
  // pass sums five 1s to 1 again. The other rule gives (5 * m) >> 24 = 16777215 >> 24 = 0.
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(dst.at(0, x, 2), P.round_half_up ? 1 : 0) << x;
  // The window of column 0 covers columns 0, 0, 0, 1 and 2 and misses column 3.
  EXPECT_EQ(dst.at(0, 0, 2), 0);
}

TEST(HdrBoxBlur, UniformImagesStay) {
  PixelEnv env;
  for (int radius : {-3, 0, 1, 2, 5, 50}) {
    TestImage src(23, 17, IMAGE_FORMAT_UINT8), dst(23, 17, IMAGE_FORMAT_UINT8),
        tmp(23, 17, IMAGE_FORMAT_UINT8);
    // A truncated reciprocal could lose one level here. For r = 2 the sum 1005 times 3355443 falls
    // 201 short of 201 << 24, and only the added rounding term brings the result back to 201.
    src.fill(201);
    ASSERT_EQ(HDRUtil_boxblur(nullptr, &dst.im, &src.im, &tmp.im, radius, env.env()), VNR_OK);
    EXPECT_TRUE(dst.same_pixels(src)) << radius;
  }
}

TEST(HdrBoxBlur, Statuses) {
  PixelEnv env;
  Environment* e = env.env();
  TestImage a(8, 8, IMAGE_FORMAT_UINT8), b(8, 8, IMAGE_FORMAT_UINT8), other(8, 7, IMAGE_FORMAT_UINT8),
      tmp(8, 8, IMAGE_FORMAT_UINT8), short_tmp(9, 7, IMAGE_FORMAT_UINT8), int_tmp(8, 8, IMAGE_FORMAT_INT32),
      none_tmp(8, 8, IMAGE_FORMAT_UINT8);
  // Changes the format alone and leaves the size and plane as they were, so the refusal can only
  // come from the format.
  none_tmp.im.format = IMAGE_FORMAT_NONE;
  EXPECT_EQ(HDRUtil_boxblur(nullptr, nullptr, &b.im, &tmp.im, 2, e), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &a.im, nullptr, &tmp.im, 2, e), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &a.im, &b.im, nullptr, 2, e), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &a.im, &other.im, &tmp.im, 2, e), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &a.im, &b.im, &short_tmp.im, 2, e), VNR_ERROR_PARAM);  // 63 < 64
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &a.im, &b.im, &none_tmp.im, 2, e), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &a.im, &b.im, &int_tmp.im, 2, e),
            P.temporary_any_format ? VNR_OK : VNR_ERROR_PARAM);
  TestImage p1(8, 8, IMAGE_FORMAT_YUV420_PLANAR, 1), p2(8, 8, IMAGE_FORMAT_YUV420_PLANAR, 2);
  // Two matching planar images pass the pair check and fail on the format itself, hence a
  // different status from a mismatch. Radius 2 matters, because a non-positive radius copies this
  // format in some instances.
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &p1.im, &p2.im, &tmp.im, 2, e), VNR_ERROR_UNSUPPORTED);
  TestImage z(0, 8, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(HDRUtil_boxblur(nullptr, &z.im, &z.im, &tmp.im, 2, e), VNR_ERROR_PARAM);
}

#if VNR_HAS_HDR_PIXEL_OPS

// A radius of 0 or less copies any format, and does nothing on one image.
TEST(HdrBoxBlur, NonPositiveRadiusCopies) {
  PixelEnv env;
  for (int32_t f : {IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_UINT8}) {
    TestImage src(10, 6, f, 1), dst(10, 6, f, 2), tmp(10, 6, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_boxblur(nullptr, &dst.im, &src.im, &tmp.im, 0, env.env()), VNR_OK);
    EXPECT_TRUE(dst.same_pixels(src)) << f;
    // Source and destination are the same record here; the call has to succeed though there is
    // nothing to copy.
    ASSERT_EQ(HDRUtil_boxblur(nullptr, &src.im, &src.im, &tmp.im, -4, env.env()), VNR_OK);
  }
  // Shorter side 8 with radius 4: r = 3; shorter side 3 or 4: the 3x3 mean.
  TestImage s(8, 20, IMAGE_FORMAT_UINT8, 5), d(8, 20, IMAGE_FORMAT_UINT8), t(8, 20, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_boxblur(nullptr, &d.im, &s.im, &t.im, 4, env.env()), VNR_OK);
  TestImage e3(s);
  // The radius 3 is written out instead of going through expected, so the shrink from 4 is pinned
  // independently of effective_radius.
  oracle(s, e3, 1, 0, 3, false);
  EXPECT_TRUE(d.same_pixels(e3));
}

#else

// Without room for the 3x3 mean's row buffer, radius 1 runs the two passes (m = 5592405).
TEST(HdrBoxBlur, RadiusOneFallsBackToThePasses) {
  // The small environment makes the buffer request fail, yet the blur must still return VNR_OK
  // with a complete result.
  PixelEnv env(8192);
  const TestImage src(1000, 3, IMAGE_FORMAT_UINT8, 9);
  TestImage dst(1000, 3, IMAGE_FORMAT_UINT8), tmp(1000, 3, IMAGE_FORMAT_UINT8), e(src);
  oracle(src, e, 1, 0, 1, false);
  ASSERT_EQ(HDRUtil_boxblur(nullptr, &dst.im, &src.im, &tmp.im, 1, env.env()), VNR_OK);
  EXPECT_TRUE(dst.same_pixels(e));
  // The 3x3 mean rounds once and the passes round twice, so the results may differ; the loop
  // allows the passes to be lower by one level but not higher.
  const TestImage mean = expected(src, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 1000; ++x) {
      const int diff = int(mean.at(0, x, y)) - int(dst.at(0, x, y));
      ASSERT_TRUE(diff == 0 || diff == 1) << x << " " << y;
    }
}

TEST(HdrBoxBlur, Rgb888ChannelsBlurApart) {
  PixelEnv env;
  ParallelExecutor* ex = env.executor(3);
  for (int32_t h : {9, 120}) {
    for (int radius : {0, 1, 3}) {
      const TestImage src(14, h, IMAGE_FORMAT_RGB888, uint32_t(h + radius));
      // The temporary has one byte a pixel although the image has three, so it has room for one
      // channel at a time.
      TestImage dst(14, h, IMAGE_FORMAT_RGB888), tmp(14, h, IMAGE_FORMAT_UINT8), in_place(src);
      const TestImage e = expected(src, radius);
      ASSERT_EQ(HDRUtil_boxblur(ex, &dst.im, &src.im, &tmp.im, radius, env.env()), VNR_OK);
      EXPECT_TRUE(dst.same_pixels(e)) << h << " " << radius;
      ASSERT_EQ(HDRUtil_boxblur(nullptr, &in_place.im, &in_place.im, &tmp.im, radius, env.env()), VNR_OK);
      EXPECT_TRUE(in_place.same_pixels(e)) << h << " " << radius;
    }
  }
}

template <class T>
T window_rank(const TestImage& s, int x, int y, bool max) {
  const int w = s.im.width, h = s.im.height;
  T best = 0;
  // The first sample seeds best. Starting from 0 would be wrong for a minimum over positive
  // samples and for a maximum over negative ones, such as a window full of -5.
  bool first = true;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      const int xx = clampi(x + i, 0, w - 1), yy = clampi(y + j, 0, h - 1);
      T v;
      // pitch0 counts bytes, so the column is scaled by sizeof(T). The copy avoids reading an
      // INT32 through a byte pointer that need not be aligned for it.
      std::memcpy(&v, &s.plane[0][size_t(yy) * s.im.pitch0 + sizeof(T) * xx], sizeof(T));
      if (first || (max ? v > best : v < best)) best = v;
      first = false;
    }
  return best;
}

TEST(HdrRankFilters, MatchTheClampedWindowInPlaceOrNot) {
  PixelEnv env;
  for (int32_t f : {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_INT32}) {
    for (auto [w, h] : {std::pair{1, 1}, {1, 4}, {5, 1}, {2, 2}, {9, 7}}) {
      for (bool max : {false, true}) {
        const TestImage src(w, h, f, uint32_t(w * 10 + h));
        TestImage dst(w, h, f, 2), in_place(src);
        auto run = [&](Image* d, const Image* s) {
          return max ? HDRUtil_filter_max3x3(d, s, env.env()) : HDRUtil_filter_min3x3(d, s, env.env());
        };
        ASSERT_EQ(run(&dst.im, &src.im), VNR_OK);
        ASSERT_EQ(run(&in_place.im, &in_place.im), VNR_OK);
        // In place is tied to the separate result here, so checking dst alone against the window
        // below covers both.
        EXPECT_TRUE(in_place.same_pixels(dst));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            if (f == IMAGE_FORMAT_UINT8) {
              ASSERT_EQ(dst.at(0, x, y), window_rank<uint8_t>(src, x, y, max));
            } else {
              int32_t v;
              std::memcpy(&v, &dst.plane[0][size_t(y) * dst.im.pitch0 + 4 * x], 4);
              ASSERT_EQ(v, window_rank<int32_t>(src, x, y, max));  // signed order: negatives below
            }
          }
      }
    }
  }
}

#if VNR_HAS_NP_MASK_FILTERS
// The UINT8 sweeps in vector steps against sample by sample and against the clamped windows: the 3x3
// minimum, maximum and mean, widths around the steps, rows longer than their samples, planes at odd
// addresses (each buffer ends where its plane ends), in place and not.
TEST(HdrRankFilters, VectorSweepsGiveTheSampleBytes) {
  PixelEnv env;
  std::mt19937 rng(5);
  for (int32_t op : {0, 1, 2})
    for (int32_t w : {1, 2, 9, 16, 17, 18, 33, 50, 97})
      for (int32_t h : {1, 2, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "op " << op << " " << w << "x" << h);
        const int32_t pitch = w + int32_t(rng() % 4), offset = int32_t(rng() % 4);
        // The last row counts only its w samples, without padding, so a vector step that runs past
        // them leaves the buffer and can be caught by a memory checker.
        const size_t bytes = size_t(offset) + size_t(pitch) * size_t(h - 1) + size_t(w);
        std::vector<uint8_t> src(bytes), fast(bytes), scalar(bytes), in_place(bytes);
        // About a third of the samples are forced to 0 or 255, which brings out saturation and
        // signed-compare mistakes that evenly spread bytes seldom reach.
        for (auto& v : src) v = uint8_t(rng() % 3 == 0 ? (rng() % 2) * 255 : rng());
        for (auto& v : fast) v = uint8_t(rng());
        // Both outputs begin with the same random bytes, so comparing the whole buffers later also
        // covers the lead-in and padding bytes: a stray write by one form alone shows as a
        // difference.
        scalar = fast;
        in_place = src;
        auto image = [&](std::vector<uint8_t>& b) {
          Image im{};
          im.width = w, im.height = h, im.format = IMAGE_FORMAT_UINT8, im.external = 1;
          // The record borrows the vector's storage, so the vectors must keep their size while the
          // images are in use.
          im.dat0 = b.data() + offset, im.pitch0 = pitch;
          return im;
        };
        Image s = image(src), f = image(fast), r = image(scalar), p = image(in_place);
        ASSERT_EQ(detail::np_filter3x3_form(op, &f, &s, env.env(), true), VNR_OK);
        ASSERT_EQ(detail::np_filter3x3_form(op, &r, &s, env.env(), false), VNR_OK);
        ASSERT_EQ(detail::np_filter3x3_form(op, &p, &p, env.env(), true), VNR_OK);
        ASSERT_EQ(fast, scalar);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            uint32_t sum = 0, lo = 255, hi = 0;
            for (int j = -1; j <= 1; ++j)
              for (int i = -1; i <= 1; ++i) {
                const uint32_t v = src[size_t(offset) + size_t(clampi(y + j, 0, h - 1)) * size_t(pitch) +
                                       size_t(clampi(x + i, 0, w - 1))];
                sum += v, lo = std::min(lo, v), hi = std::max(hi, v);
              }
            // The largest sum, 2295, gives 2299 * 1864135 = 4285646365, which still fits 32
            // unsigned bits and shifts down to 255.
            const uint32_t want = op == 0 ? lo : op == 1 ? hi : ((sum + 4) * 1864135u) >> 24;
            const size_t at = size_t(offset) + size_t(y) * size_t(pitch) + size_t(x);
            ASSERT_EQ(fast[at], want) << x << "," << y;
            ASSERT_EQ(in_place[at], want) << x << "," << y;
          }
      }
}
#endif

TEST(HdrRankFilters, Statuses) {
  PixelEnv env;
  TestImage a(8, 8, IMAGE_FORMAT_UINT8), b(8, 7, IMAGE_FORMAT_UINT8), c(8, 8, IMAGE_FORMAT_RGB888),
      c2(8, 8, IMAGE_FORMAT_RGB888), z(0, 0, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(HDRUtil_filter_max3x3(nullptr, &a.im, env.env()), VNR_ERROR_PARAM);
  // A size mismatch is reported as unsupported here, unlike the blur, which calls it a parameter
  // error.
  EXPECT_EQ(HDRUtil_filter_min3x3(&a.im, &b.im, env.env()), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_filter_min3x3(&c.im, &c2.im, env.env()), VNR_ERROR_UNSUPPORTED);
  // This image also has sizes of 0, yet the missing plane decides the status; the loop below gets
  // VNR_ERROR_PARAM for bad sizes once a plane is present. The plane is therefore checked before
  // the size.
  EXPECT_EQ(HDRUtil_filter_max3x3(&z.im, &z.im, env.env()), VNR_ERROR_STATE);  // no plane
  Image noplane = a.im;
  noplane.dat0 = nullptr;
  EXPECT_EQ(HDRUtil_filter_max3x3(&a.im, &noplane, env.env()), VNR_ERROR_STATE);
  // Sizes below 1 over a real plane.
  for (auto [w, h] : {std::pair{0, 8}, {8, 0}, {-3, 8}, {8, -1}}) {
    Image sized = a.im;
    sized.width = w, sized.height = h;
    EXPECT_EQ(HDRUtil_filter_max3x3(&sized, &sized, env.env()), VNR_ERROR_PARAM) << w << "x" << h;
    EXPECT_EQ(HDRUtil_filter_min3x3(&sized, &sized, env.env()), VNR_ERROR_PARAM) << w << "x" << h;
  }
  PixelEnv tiny(4096);
  TestImage wide(2000, 3, IMAGE_FORMAT_UINT8);
  const TestImage before(wide);
  EXPECT_EQ(HDRUtil_filter_max3x3(&wide.im, &wide.im, tiny.env()), VNR_ERROR_MALLOC);
  // The allocation must fail before any row is written, since in place there is no other copy of
  // the source to return to.
  EXPECT_TRUE(wide.same_pixels(before));
}

#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
