// Integer stretch against the clamped centre-aligned formula computed here (factors 1 to 20 and a few
// larger ones, destinations of every reach), and the per-pixel operations against their closed forms
// with offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "hdrutil/hdrutil_stretch.h"
#include "hdrutil/hdrutil_yimage_op.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

int clampi(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Pixel (X, Y) sits at source position (X + 1/2) / f - 1/2, weights in units of 1 / 2f.
uint8_t stretch_oracle(const TestImage& s, int f, int X, int Y) {
  const int w = s.im.width, h = s.im.height;
  // Factor 1 is a plain copy with no clamping, so the destination must not exceed the source.
  if (f == 1) return s.at(0, X, Y);
  const int hf = f / 2;
  // Splits a destination coordinate into the left source cell and the weight of its right
  // neighbour, in units of 1 / 2f. The division rounds down for negative q too: with f = 2, P = 0
  // gives q = -1, cell -1, j = 1 and weight 3. Even factors have centres halfway between steps,
  // hence the extra 1.
  auto split = [&](int P, int* cell, int64_t* a) {
    const int q = P - hf;
    *cell = q >= 0 ? q / f : -((-q + f - 1) / f);
    const int j = q - *cell * f;
    *a = (f & 1) ? 2 * j : 2 * j + 1;
  };
  int i, r;
  int64_t a, b;
  split(X, &i, &a);
  split(Y, &r, &b);
  // Clamping repeats the edge pixels, which covers cell -1 on the left and top as well as
  // destinations reaching past the source.
  auto px = [&](int x, int y) { return int64_t(s.at(0, clampi(x, 0, w - 1), clampi(y, 0, h - 1))); };
  // The two weights on each axis add up to F, so the four products add up to F * F = d, and a flat
  // area keeps its value.
  const int64_t F = 2 * f, d = 4 * int64_t(f) * f;
  const int64_t S = (F - a) * (F - b) * px(i, r) + a * (F - b) * px(i + 1, r) + (F - a) * b * px(i, r + 1) +
                    a * b * px(i + 1, r + 1);
  // S / d rounded to nearest up to factor 532; beyond, the defined 2^48-reciprocal rounding, which can
  // be one above it.
  if (f <= 532) return uint8_t((S + d / 2) / d);
  // R is 2^48 / d rounded up, so the product can land slightly above the true quotient. S is at
  // most 255 * d, which keeps S * R well inside 64 bits.
  const uint64_t R = (uint64_t(d) + (uint64_t(1) << 48) - 1) / uint64_t(d);
  return uint8_t((uint64_t(S) * R + (uint64_t(1) << 47)) >> 48);
}

TEST(HdrStretch, Examples) {
  TestImage s(2, 1, IMAGE_FORMAT_UINT8), d(4, 2, IMAGE_FORMAT_UINT8);
  s.at(0, 0, 0) = 10, s.at(0, 1, 0) = 20;
  ASSERT_EQ(HDRUtil_stretch(nullptr, &d.im, &s.im, 2), VNR_OK);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(d.at(0, 0, y), 10);
    // Pixel 1 has weights 3 and 1 out of 4: (3 * 10 + 20) / 4 = 12.5, rounded up to 13. Pixel 2
    // mirrors it with 17.5, giving 18, and the outer pixels see only clamped copies of one source
    // value.
    EXPECT_EQ(d.at(0, 1, y), 13);
    EXPECT_EQ(d.at(0, 2, y), 18);
    EXPECT_EQ(d.at(0, 3, y), 20);
  }
  TestImage s3(2, 1, IMAGE_FORMAT_UINT8), d3(6, 1, IMAGE_FORMAT_UINT8);
  s3.at(0, 0, 0) = 0, s3.at(0, 1, 0) = 90;
  ASSERT_EQ(HDRUtil_stretch(nullptr, &d3.im, &s3.im, 3), VNR_OK);
  // With an odd factor, the centre pixel of each group of three falls exactly on a source pixel,
  // so positions 1 and 4 reproduce 0 and 90, with thirds between them.
  const uint8_t expect[6] = {0, 0, 30, 60, 90, 90};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(d3.at(0, x, 0), expect[x]);
}

TEST(HdrStretch, EveryPixelFollowsTheClampedFormula) {
  std::vector<int> factors;
  for (int f = 1; f <= 20; ++f) factors.push_back(f);
  for (int f : {24, 31, 32, 45, 64, 1500, 2100}) factors.push_back(f);
  for (int f : factors) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 3}, {7, 4}, {13, 6}, {20, 3}, {37, 5}}) {
      if (f > 64 && w != 3) continue;            // large factors: one small source
      if (w > 13 && f != 2 && f != 4) continue;  // wide rows: the eight-cell groups of factors 2 and 4
      const TestImage src(w, h, IMAGE_FORMAT_UINT8, uint32_t(f * 31 + w), 3);
      std::vector<std::pair<int, int>> sizes = {{f * w, f * h}, {f * w - f / 2, f * h - 1}};
      // Factor 1 is left out of the oversized destinations because a copy larger than its source
      // is refused.
      if (f > 1) sizes.push_back({(w + 1) * f + f / 2, (h + 1) * f + f / 2});
      if (f > 1) sizes.push_back({(w + 3) * f, (h + 2) * f + 1});  // beyond the reach: same formula
      if (f > 64) sizes = {{f + f / 2 + 5, f + f / 2 + 3}};        // one interior cell and its borders
      for (auto [W, H] : sizes) {
        // Factor 1 on the 1 x 1 source yields a height of 0 in the second size, which is not a
        // valid destination.
        if (W < 1 || H < 1) continue;
        TestImage dst(W, H, IMAGE_FORMAT_UINT8, 7, 2);
        ASSERT_EQ(HDRUtil_stretch(nullptr, &dst.im, &src.im, f), VNR_OK);
        for (int Y = 0; Y < H; ++Y)
          for (int X = 0; X < W; ++X)
            ASSERT_EQ(dst.at(0, X, Y), stretch_oracle(src, f, X, Y))
                << "f " << f << " " << W << "x" << H << " at " << X << "," << Y;
      }
    }
  }
}

TEST(HdrStretch, StripsAndWorkersGiveTheSameBytes) {
  PixelEnv env;
  ParallelExecutor* ex = env.executor(4);
  for (int f : {1, 2, 4, 5, 16, 17}) {
    // The source height shrinks as the factor grows, so the destination stays between 120 and 160
    // rows: factor 17 gives 150 / 17 + 1 = 9 source rows and 153 output rows.
    const int h = f == 1 ? 120 : 150 / f + 1;
    const TestImage src(31, h, IMAGE_FORMAT_UINT8, uint32_t(f));
    const int W = 31 * f, H = h * f;
    TestImage a(W, H, IMAGE_FORMAT_UINT8, 1), b(W, H, IMAGE_FORMAT_UINT8, 2), c(W, H, IMAGE_FORMAT_UINT8, 3);
    ASSERT_EQ(HDRUtil_stretch(nullptr, &a.im, &src.im, f), VNR_OK);
    ASSERT_EQ(HDRUtil_stretch(ex, &b.im, &src.im, f), VNR_OK);
    // The five strips run last to first, so no strip may rely on an earlier one, and together they
    // must cover each row.
    for (int k = 4; k >= 0; --k) ASSERT_EQ(HDRUtil_stretch_partial(&c.im, &src.im, f, k, 5), VNR_OK);
    EXPECT_TRUE(a.same_pixels(b)) << f;
    EXPECT_TRUE(a.same_pixels(c)) << f;
  }
}

TEST(HdrStretch, Statuses) {
  TestImage s(4, 4, IMAGE_FORMAT_UINT8), d(8, 8, IMAGE_FORMAT_UINT8), i1(4, 4, IMAGE_FORMAT_INT32),
      i2(8, 8, IMAGE_FORMAT_INT32), z(0, 4, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &i2.im, &i1.im, 2), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &d.im, &i1.im, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &d.im, nullptr, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &d.im, &s.im, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &d.im, &s.im, 1 << 23), VNR_ERROR_PARAM);  // 4 f^2 reaches 2^48
  EXPECT_EQ(HDRUtil_stretch(nullptr, nullptr, &s.im, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &z.im, &s.im, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch(nullptr, &d.im, &s.im, 1), VNR_ERROR_PARAM);  // a copy larger than its source
  // The copied descriptor points at the same plane as d, so source and destination coincide, which
  // a stretch refuses.
  Image same_plane = d.im;
  EXPECT_EQ(HDRUtil_stretch(nullptr, &same_plane, &d.im, 2), VNR_ERROR_PARAM);
  Image noplane = s.im;
  noplane.dat0 = nullptr;
  EXPECT_EQ(HDRUtil_stretch(nullptr, &d.im, &noplane, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch_partial(&d.im, &s.im, 2, 3, 3), VNR_ERROR_PARAM);
  // The strip index is checked before the format: this INT32 pair reports a parameter error for
  // index 3 of 3, and an unsupported format once the index is valid.
  EXPECT_EQ(HDRUtil_stretch_partial(&i2.im, &i1.im, 2, 3, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_stretch_partial(&i2.im, &i1.im, 2, 0, 3), VNR_ERROR_UNSUPPORTED);
}

uint8_t op_of(int op, int a, int b) {
  // The subtraction is done in int, so a smaller first operand gives a true absolute difference
  // instead of wrapping.
  return uint8_t(op == 0 ? std::min(a, b) : op == 1 ? std::max(a, b) : std::abs(a - b));
}

TEST(HdrYImageOp, EveryOperationAndOffsetMatchesTheClampedForm) {
  PixelEnv env;
  ParallelExecutor* ex = env.executor(3);
  // Some offsets exceed the image, such as -45 on widths up to 40 and -200 on each height, so
  // every read on that axis clamps to one edge.
  const std::pair<int, int> offsets[] = {{0, 0}, {3, 0}, {-2, -1}, {5, 7}, {-45, 2}, {50, -200}, {-1, 1}};
  for (int32_t W : {1, 31, 33, 40, 70}) {
    for (int32_t H : {1, 10, 100}) {
      const TestImage a(W, H, IMAGE_FORMAT_UINT8, uint32_t(W + H), 2),
          b(W, H, IMAGE_FORMAT_UINT8, uint32_t(W * H), 1);
      for (int op = 0; op < 3; ++op) {
        for (auto [dx, dy] : offsets) {
          // Offsets apply to the difference only; minimum and maximum are run at (0, 0).
          if (op != 2 && (dx != 0 || dy != 0)) continue;
          TestImage d(W, H, IMAGE_FORMAT_UINT8, 4);
          ASSERT_EQ(HDRUtil_yImageOp_run(0, op, H == 100 ? ex : nullptr, &d.im, &a.im, &b.im, dx, dy),
                    VNR_OK);
          // Only the second operand is shifted. With W = 40 and dx = 3, x = 38 asks for column 41
          // and reads 39.
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
              ASSERT_EQ(d.at(0, x, y),
                        op_of(op, a.at(0, x, y), b.at(0, clampi(x + dx, 0, W - 1), clampi(y + dy, 0, H - 1))))
                  << W << "x" << H << " op " << op << " offset " << dx << "," << dy << " at " << x << ","
                  << y;
        }
      }
    }
  }
}

TEST(HdrYImageOp, EntryPointsInPlaceAndStatuses) {
  const TestImage a(40, 12, IMAGE_FORMAT_UINT8, 1), b(40, 12, IMAGE_FORMAT_UINT8, 2);
  TestImage in_place(a), d1(40, 12, IMAGE_FORMAT_UINT8), d2(40, 12, IMAGE_FORMAT_UINT8);
  // The first operand is also the destination here, and the result must match the
  // separate-destination call below.
  ASSERT_EQ(HDRUtil_yImageOp_max(nullptr, &in_place.im, &in_place.im, &b.im), VNR_OK);
  ASSERT_EQ(HDRUtil_yImageOp_max_neon(nullptr, &d1.im, &a.im, &b.im), VNR_OK);
  EXPECT_TRUE(in_place.same_pixels(d1));
  ASSERT_EQ(HDRUtil_yImageOp_min(nullptr, &d1.im, &a.im, &b.im), VNR_OK);
  ASSERT_EQ(HDRUtil_yImageOp_min_neon(nullptr, &d2.im, &a.im, &b.im), VNR_OK);
  EXPECT_TRUE(d1.same_pixels(d2));
  ASSERT_EQ(HDRUtil_yImageOp_diff(nullptr, &d1.im, &a.im, &b.im), VNR_OK);
  ASSERT_EQ(HDRUtil_yImageOp_diff_neon(nullptr, &d2.im, &a.im, &b.im), VNR_OK);
  EXPECT_TRUE(d1.same_pixels(d2));
  ASSERT_EQ(HDRUtil_yImageOp_diffEx(nullptr, &d1.im, &a.im, &b.im, 3, 0), VNR_OK);
  ASSERT_EQ(HDRUtil_yImageOp_diffEx_neon(nullptr, &d2.im, &a.im, &b.im, 3, 0), VNR_OK);
  EXPECT_TRUE(d1.same_pixels(d2));
  // With dx = 3, columns 37 to 39 would read 40 to 42, so all three use column 39 of b.
  for (int x = 37; x < 40; ++x) EXPECT_EQ(d1.at(0, x, 5), op_of(2, a.at(0, x, 5), b.at(0, 39, 5)));

  TestImage n(39, 12, IMAGE_FORMAT_UINT8), i(40, 12, IMAGE_FORMAT_INT32);
  // An unknown operation is reported before the null images are looked at, otherwise this would be
  // a parameter error.
  EXPECT_EQ(HDRUtil_yImageOp_run(1, 3, nullptr, nullptr, nullptr, nullptr, 0, 0), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_yImageOp_run(2, 0, nullptr, &d1.im, &a.im, &b.im, 0, 0), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_yImageOp_run(1, -1, nullptr, &d1.im, &a.im, &b.im, 0, 0), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_yImageOp_min(nullptr, nullptr, &a.im, &b.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_yImageOp_min(nullptr, &d1.im, &n.im, &b.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_yImageOp_min(nullptr, &d1.im, &a.im, &i.im), VNR_ERROR_PARAM);
  // Matching INT32 images give a parameter error here, unlike the stretch, which calls such a pair
  // unsupported.
  EXPECT_EQ(HDRUtil_yImageOp_min(nullptr, &i.im, &i.im, &i.im), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
