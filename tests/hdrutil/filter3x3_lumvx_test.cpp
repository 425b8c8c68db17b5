// 3x3 filter family and Sobel edge map: the clamped closed forms as oracle on random images of every
// small shape, the worked examples, the NEON form equal to the scalar form, in place equal to separate
// at every worker count from 1 to 50, and the argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "hdrutil/hdrutil_edgemap.h"
#include "hdrutil/hdrutil_filter3x3.h"
#include "pixel_test_support.h"
#include "runtime/syscall.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks five 3x3 filters and a Sobel edge map against closed forms evaluated on a window whose
// coordinates are clamped to the image. window gathers the nine samples; closed_form and
// edge_oracle each reduce them to one value, the latter an index into a 348-entry table. The
// filters run in each form, in place and separate, and split over 1 to 50 workers; the edge map
// runs whole, over an executor and strip by strip. Small hand-computed images back up the random
// ones, so a mistake shared by oracle and filter would still show.
int clampi(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The clamped 3x3 window of (x, y): q[j][i] is the sample at column x + i - 1, row y + j - 1.
void window(const TestImage& s, int x, int y, int q[3][3]) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      q[j][i] = s.at(0, clampi(x + i - 1, 0, s.im.width - 1), clampi(y + j - 1, 0, s.im.height - 1));
}

uint8_t closed_form(int kind, const int q[3][3]) {
  int mn = 255, mx = 0, sum = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) mn = std::min(mn, q[j][i]), mx = std::max(mx, q[j][i]), sum += q[j][i];
  // Each gradient lies within 4 * 255 = 1020 either way, so (1020 + 2) >> 2 = 255 still fits a
  // byte.
  const int gx = (q[0][0] + 2 * q[1][0] + q[2][0]) - (q[0][2] + 2 * q[1][2] + q[2][2]);  // left - right
  const int gy = (q[0][0] + 2 * q[0][1] + q[0][2]) - (q[2][0] + 2 * q[2][1] + q[2][2]);  // upper - lower
  // The kind numbers are those taken by HDRUtil_filter3x3_run: minimum, maximum, mean, the Sobel
  // for vertical edges, then the one for horizontal edges.
  switch (kind) {
    case 0:
      return uint8_t(mn);
    case 1:
      return uint8_t(mx);
    case 2:
      // Doubling keeps the rounding exact in integers: a sum of 13 gives 35 / 18 = 1 and 14 gives
      // 37 / 18 = 2. Nine is odd, so there are no ties.
      return uint8_t((2 * sum + 9) / 18);  // sum / 9 rounded to nearest
    case 3:
      return uint8_t((std::abs(gx) + 2) >> 2);
    default:
      return uint8_t((std::abs(gy) + 2) >> 2);
  }
}

TestImage oracle(int kind, const TestImage& s) {
  // Results go to a copy while the windows are read from s, so filtered pixels do not feed later
  // windows.
  TestImage e(s);
  int q[3][3];
  for (int y = 0; y < s.im.height; ++y)
    for (int x = 0; x < s.im.width; ++x) {
      window(s, x, y, q);
      e.at(0, x, y) = closed_form(kind, q);
    }
  return e;
}

struct Filters : testing::Test {
  PixelEnv env{32 << 20};
};

TEST_F(Filters, EveryKindMatchesTheClampedWindowInBothForms) {
  for (int kind = 0; kind < 5; ++kind) {
    for (int32_t w : {1, 2, 3, 9, 10, 17, 40}) {
      for (int32_t h : {1, 2, 3, 7}) {
        const TestImage src(w, h, IMAGE_FORMAT_UINT8, uint32_t(kind * 1000 + w * 10 + h), 5);
        const TestImage e = oracle(kind, src);
        // Each form is compared with the oracle and not just with the other forms, so an error
        // common to them cannot hide.
        for (int32_t vector : {0, 1, 2}) {
          // The source rows are padded and those of dst are not, which catches a filter that uses
          // one pitch for both images.
          TestImage dst(w, h, IMAGE_FORMAT_UINT8, 7), in_place(src);
          ASSERT_EQ(HDRUtil_filter3x3_run(vector, kind, env.env(), nullptr, &dst.im, &src.im), VNR_OK);
          EXPECT_TRUE(dst.same_pixels(e)) << kind << " " << w << "x" << h << " vector " << vector;
          ASSERT_EQ(HDRUtil_filter3x3_run(vector, kind, env.env(), nullptr, &in_place.im, &in_place.im),
                    VNR_OK);
          EXPECT_TRUE(in_place.same_pixels(e)) << kind << " " << w << "x" << h << " vector " << vector;
        }
      }
    }
  }
}

TEST_F(Filters, WorkedExamples) {
  TestImage dot(7, 7, IMAGE_FORMAT_UINT8), out(7, 7, IMAGE_FORMAT_UINT8);
  dot.fill(0);
  dot.at(0, 3, 3) = 255;
  ASSERT_EQ(HDRUtil_filter3x3_max(env.env(), nullptr, &out.im, &dot.im), VNR_OK);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(out.at(0, x, y), std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 255 : 0);
  ASSERT_EQ(HDRUtil_filter3x3_avg(env.env(), nullptr, &out.im, &dot.im), VNR_OK);
  // One bright sample in nine gives 255 / 9 = 28.3, rounded to 28. Column 5 is two away from the
  // dot, so its window misses it.
  EXPECT_EQ(out.at(0, 2, 2), 28);
  EXPECT_EQ(out.at(0, 4, 3), 28);
  EXPECT_EQ(out.at(0, 5, 3), 0);
  ASSERT_EQ(HDRUtil_filter3x3_min(env.env(), nullptr, &out.im, &dot.im), VNR_OK);
  for (uint8_t v : out.plane[0]) EXPECT_EQ(v, 0);
  TestImage corner(7, 7, IMAGE_FORMAT_UINT8);
  corner.fill(0);
  corner.at(0, 0, 0) = 255;
  ASSERT_EQ(HDRUtil_filter3x3_avg_neon(env.env(), nullptr, &out.im, &corner.im), VNR_OK);
  // Clamping counts the corner four times at (0, 0), 1020 / 9 = 113.3; twice at (1, 0) and (0, 1),
  // 510 / 9 = 56.7, rounded up to 57; and once at (1, 1), giving 28.
  EXPECT_EQ(out.at(0, 0, 0), 113);
  EXPECT_EQ(out.at(0, 1, 0), 57);
  EXPECT_EQ(out.at(0, 0, 1), 57);
  EXPECT_EQ(out.at(0, 1, 1), 28);
  TestImage small(2, 2, IMAGE_FORMAT_UINT8), o2(2, 2, IMAGE_FORMAT_UINT8);
  small.at(0, 0, 0) = 10, small.at(0, 1, 0) = 20, small.at(0, 0, 1) = 30, small.at(0, 1, 1) = 40;
  ASSERT_EQ(HDRUtil_filter3x3_avg(env.env(), nullptr, &o2.im, &small.im), VNR_OK);
  // The clamped window holds 10 four times, 20 and 30 twice each and 40 once: 180 / 9 = 20.
  EXPECT_EQ(o2.at(0, 0, 0), 20);
  // Steps: vertical at X gives the vertical-edge Sobel 255 in columns X-1 and X.
  for (int X = 1; X < 7; ++X) {
    TestImage step(7, 5, IMAGE_FORMAT_UINT8), v(7, 5, IMAGE_FORMAT_UINT8), hz(7, 5, IMAGE_FORMAT_UINT8);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) step.at(0, x, y) = x < X ? 0 : 255;
    ASSERT_EQ(HDRUtil_filter3x3_vsobel(env.env(), nullptr, &v.im, &step.im), VNR_OK);
    ASSERT_EQ(HDRUtil_filter3x3_hsobel_neon(env.env(), nullptr, &hz.im, &step.im), VNR_OK);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        // In both columns beside the step one side of the window is all 0 and the other all 255,
        // so the gradient is 1020 and the result 255. Repeated borders add no false edge, even
        // with the step next to the image border.
        EXPECT_EQ(v.at(0, x, y), x == X - 1 || x == X ? 255 : 0);
        // All rows are equal, so the upper and lower sums cancel in each column.
        EXPECT_EQ(hz.at(0, x, y), 0);
      }
  }
}

// Worker counts through the host's processor count: strips of every size, in place and separate.
TEST_F(Filters, InPlaceEqualsSeparateAtEveryWorkerCount) {
  const TestImage src(45, 131, IMAGE_FORMAT_UINT8, 11, 3);
  TestImage e[5] = {oracle(0, src), oracle(1, src), oracle(2, src), oracle(3, src), oracle(4, src)};
  int32_t count = 1;
  ASSERT_EQ(IF_SyscallCallback_register_getNumberOfProcessors(
                env.env(), [](void* c) { return *static_cast<int32_t*>(c); }, &count),
            VNR_OK);
  for (count = 1; count <= 50; ++count) {
    // The executor is requested anew for each count, and the assertion after it confirms that the
    // new count took effect before any filter runs.
    ParallelExecutor* ex = env.executor(-1);
    ASSERT_EQ(ParallelExecutor_getNumberOfWorkers(ex), count);
    // Each kind meets ten of the fifty worker counts. With 50 workers the 131 rows leave fewer
    // than three a strip on average, so nearly every row borders another strip, whose in-place
    // writes must not reach this strip's windows.
    const int kind = count % 5;
    TestImage dst(45, 131, IMAGE_FORMAT_UINT8, 2), in_place(src);
    ASSERT_EQ(HDRUtil_filter3x3_run(0, kind, env.env(), ex, &dst.im, &src.im), VNR_OK);
    ASSERT_EQ(HDRUtil_filter3x3_run(0, kind, env.env(), ex, &in_place.im, &in_place.im), VNR_OK);
    EXPECT_TRUE(dst.same_pixels(e[kind])) << count;
    EXPECT_TRUE(in_place.same_pixels(e[kind])) << count;
  }
}

TEST_F(Filters, Statuses) {
  TestImage a(8, 8, IMAGE_FORMAT_UINT8), b(9, 8, IMAGE_FORMAT_UINT8), c(8, 8, IMAGE_FORMAT_BAYER8_RGGB),
      c2(8, 8, IMAGE_FORMAT_BAYER8_RGGB), z(0, 8, IMAGE_FORMAT_UINT8);
  Environment* e = env.env();
  EXPECT_EQ(HDRUtil_filter3x3_min(e, nullptr, nullptr, &a.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_filter3x3_min(e, nullptr, &a.im, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_filter3x3_max(e, nullptr, &a.im, &b.im), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_filter3x3_avg(e, nullptr, &a.im, &c.im), VNR_ERROR_PARAM);
  // Two equal Bayer images pass the comparison with each other and fail on the format, while the
  // mixed pair above is a parameter error.
  EXPECT_EQ(HDRUtil_filter3x3_avg(e, nullptr, &c.im, &c2.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_filter3x3_run(1, 5, e, nullptr, &a.im, &a.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(HDRUtil_filter3x3_vsobel(e, nullptr, &z.im, &z.im), VNR_ERROR_PARAM);
  // A heap without room for the seam image.
  PixelEnv tiny(4096);
  TestImage big(4000, 8, IMAGE_FORMAT_UINT8);
  // Filtering in place needs extra rows kept aside; when they cannot be allocated the call reports
  // it.
  EXPECT_EQ(HDRUtil_filter3x3_min(tiny.env(), nullptr, &big.im, &big.im), VNR_ERROR_MALLOC);
}

// Edge map: magnitudes of the examples through an identity-like table (entry m = m / 2 keeps 0..173).
struct EdgeMap : testing::Test {
  void SetUp() override {
    // Entries up to 255 return their own index, so small magnitudes can be read straight from the
    // output; 256 to 347 wrap to 0 to 91.
    for (int i = 0; i < 348; ++i) table[i] = uint8_t(i & 255);
  }
  uint8_t table[348];
};

int edge_oracle(const TestImage& s, int x, int y) {
  int q[3][3];
  window(s, x, y, q);
  const int gx = std::abs((q[0][2] + 2 * q[1][2] + q[2][2]) - (q[0][0] + 2 * q[1][0] + q[2][0]));
  const int gy = std::abs((q[2][0] + 2 * q[2][1] + q[2][2]) - (q[0][0] + 2 * q[0][1] + q[0][2]));
  const int a = (gx + 2) >> 2, b = (gy + 2) >> 2;
  // Adds about 0.43 of the sum and 0.51 of the larger gradient, rounded, in 15-bit fixed point.
  // Even with both at 255 the result is 11390914 >> 15 = 347, the last index of the 348-entry
  // table.
  return (13990 * (a + b) + 16626 * std::max(a, b) + 16384) >> 15;
}

TEST_F(EdgeMap, MatchesTheDefinitionAndTheExamples) {
  for (int32_t w : {1, 2, 3, 20, 41}) {
    for (int32_t h : {1, 2, 5}) {
      const TestImage src(w, h, IMAGE_FORMAT_UINT8, uint32_t(w * 7 + h), 2);
      TestImage dst(w, h, IMAGE_FORMAT_UINT8, 1);
      ASSERT_EQ(HDRUtil_edgemap_sobel(nullptr, &dst.im, &src.im, table), VNR_OK);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(dst.at(0, x, y), table[edge_oracle(src, x, y)]) << w << "x" << h;
    }
  }
  TestImage step(8, 4, IMAGE_FORMAT_UINT8), out(8, 4, IMAGE_FORMAT_UINT8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) step.at(0, x, y) = x < 4 ? 0 : 255;
  ASSERT_EQ(HDRUtil_edgemap_sobel(nullptr, &out.im, &step.im, table), VNR_OK);
  // Beside the step one gradient is 255 and the other 0: (30616 * 255 + 16384) >> 15 = 238.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.at(0, x, 2), x == 3 || x == 4 ? 238 : 0);
  TestImage dot(6, 5, IMAGE_FORMAT_UINT8);
  dot.fill(0);
  dot.at(0, 0, 2) = 255;
  ASSERT_EQ(HDRUtil_edgemap_sobel(nullptr, &out.im, &dot.im, table), VNR_ERROR_PARAM);  // out is larger
  TestImage o6(6, 5, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_edgemap_sobel(nullptr, &o6.im, &dot.im, table), VNR_OK);
  // The clamped window sees the dot twice in its lower row, so the gradients 255 and 765 reduce to
  // 64 and 191, and (13990 * 255 + 16626 * 191 + 16384) >> 15 = 206.
  EXPECT_EQ(o6.at(0, 0, 1), 206);
  // Only one corner of the window is lit, so both gradients reduce to 64 and the magnitude is 87.
  EXPECT_EQ(o6.at(0, 1, 1), 87);
  // Here the dot is in the middle row: the vertical difference cancels and the horizontal one is
  // 510, reduced to 128, which gives 120. The same holds one column to the right.
  EXPECT_EQ(o6.at(0, 0, 2), 120);
  EXPECT_EQ(o6.at(0, 1, 2), 120);
}

TEST_F(EdgeMap, StripsAndWorkersReassembleTheMap) {
  PixelEnv env;
  const TestImage src(37, 120, IMAGE_FORMAT_UINT8, 4);
  // The three outputs start with different contents, so rows missed between strips would not match
  // by chance.
  TestImage whole(37, 120, IMAGE_FORMAT_UINT8, 1), split(37, 120, IMAGE_FORMAT_UINT8, 2),
      parts(37, 120, IMAGE_FORMAT_UINT8, 3);
  ASSERT_EQ(HDRUtil_edgemap_sobel(nullptr, &whole.im, &src.im, table), VNR_OK);
  ASSERT_EQ(HDRUtil_edgemap_sobel(env.executor(5), &split.im, &src.im, table), VNR_OK);
  EXPECT_TRUE(whole.same_pixels(split));
  for (int k = 0; k < 7; ++k)
    ASSERT_EQ(HDRUtil_edgemap_sobel_partial(&parts.im, &src.im, table, k, 7), VNR_OK);
  EXPECT_TRUE(whole.same_pixels(parts));
}

TEST_F(EdgeMap, Statuses) {
  TestImage a(8, 8, IMAGE_FORMAT_UINT8), p(8, 8, IMAGE_FORMAT_YUV420_PLANAR), small(8, 7, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(HDRUtil_edgemap_sobel(nullptr, nullptr, &a.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel(nullptr, &a.im, nullptr, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel(nullptr, &a.im, &a.im, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel(nullptr, &p.im, &a.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel(nullptr, &a.im, &small.im, table), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel(nullptr, &a.im, &p.im, table), VNR_OK);  // any source of one byte a pixel
  // Strip indices run from 0 to count - 1, so 3 of 3 is already out of range, and a count of 0
  // leaves no valid index.
  EXPECT_EQ(HDRUtil_edgemap_sobel_partial(&a.im, &a.im, table, 3, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel_partial(&a.im, &a.im, table, -1, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel_partial(&a.im, &a.im, table, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_edgemap_sobel_partial(nullptr, &a.im, table, 0, 1), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
