// Luma shrink: every worker and every entry point against the reference worker, whose own result is
// checked against block means computed here; the generic scalar form's one-off at factor 57; the
// building blocks; the size rule and the statuses.
#include <gtest/gtest.h>

#include "hdrutil/hdrutil_shrink_y.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Averages luma over f x f blocks and requires each fast path to give the same bytes as the naive
// one. The first test ties the naive entry point to block means computed in the test itself, and
// later tests then use the naive results as the reference. Workers are compared first by direct
// call, through the kMembers table, and then through the public entry points with and without an
// executor. The rest covers a pinned rounding difference at factor 57, very large sums, the NEON
// helpers and the argument checks.
struct Member {
  const char* name;
  HDRUtilShrinkYWorker worker;
  // Selects both the source format and which naive worker serves as the reference.
  bool interleaved;
  // Both ends are included in the loop over factors.
  int f_first, f_last;
  // Decides whether the worker is called with a lookup table or with null.
  bool table;
};

// For each source class, with and without a table, the rows together cover factors 1 to 56 without
// gap or overlap. A changed factor range in the library has to be carried over here, or a factor
// goes untested at this level.
const Member kMembers[] = {
    {"Yuv422i_NeonF1", HDRUtil_shrinkY_Yuv422i_NeonF1, true, 1, 1, false},
    {"Yuv422i_F1Ex", HDRUtil_shrinkY_Yuv422i_F1Ex, true, 1, 1, true},
    {"Yuv422i_NeonF2", HDRUtil_shrinkY_Yuv422i_NeonF2, true, 2, 2, false},
    {"Yuv422i_F2Ex", HDRUtil_shrinkY_Yuv422i_F2Ex, true, 2, 2, true},
    {"Yuv422i_F3", HDRUtil_shrinkY_Yuv422i_F3, true, 3, 3, false},
    {"Yuv422i_F3Ex", HDRUtil_shrinkY_Yuv422i_F3Ex, true, 3, 3, true},
    {"Yuv422i_F4", HDRUtil_shrinkY_Yuv422i_F4, true, 4, 4, false},
    {"Yuv422i_F4Ex", HDRUtil_shrinkY_Yuv422i_F4Ex, true, 4, 4, true},
    {"Yuv422i_Generic", HDRUtil_shrinkY_Yuv422i_Generic, true, 5, 56, false},
    {"Yuv422i_GenericEx", HDRUtil_shrinkY_Yuv422i_GenericEx, true, 5, 56, true},
    {"PlanarY_F1", HDRUtil_shrinkY_PlanarY_F1, false, 1, 1, false},
    {"PlanarY_F1Ex", HDRUtil_shrinkY_PlanarY_F1Ex, false, 1, 1, true},
    {"PlanarY_NeonF2", HDRUtil_shrinkY_PlanarY_NeonF2, false, 2, 2, false},
    {"PlanarY_F2Ex", HDRUtil_shrinkY_PlanarY_F2Ex, false, 2, 2, true},
    {"PlanarY_NeonF3", HDRUtil_shrinkY_PlanarY_NeonF3, false, 3, 3, false},
    {"PlanarY_F3Ex", HDRUtil_shrinkY_PlanarY_F3Ex, false, 3, 3, true},
    {"PlanarY_NeonF4", HDRUtil_shrinkY_PlanarY_NeonF4, false, 4, 4, false},
    {"PlanarY_F4Ex", HDRUtil_shrinkY_PlanarY_F4Ex, false, 4, 4, true},
    {"PlanarY_NeonF5", HDRUtil_shrinkY_PlanarY_NeonF5, false, 5, 5, false},
    {"PlanarY_F5Ex", HDRUtil_shrinkY_PlanarY_F5Ex, false, 5, 5, true},
    {"PlanarY_NeonF6", HDRUtil_shrinkY_PlanarY_NeonF6, false, 6, 6, false},
    {"PlanarY_F6Ex", HDRUtil_shrinkY_PlanarY_F6Ex, false, 6, 6, true},
    {"PlanarY_NeonF7", HDRUtil_shrinkY_PlanarY_NeonF7, false, 7, 7, false},
    {"PlanarY_F7Ex", HDRUtil_shrinkY_PlanarY_F7Ex, false, 7, 7, true},
    {"PlanarY_NeonF8to16", HDRUtil_shrinkY_PlanarY_NeonF8to16, false, 8, 16, false},
    {"PlanarY_F8Ex", HDRUtil_shrinkY_PlanarY_F8Ex, false, 8, 8, true},
    {"PlanarY_NeonF17to45", HDRUtil_shrinkY_PlanarY_NeonF17to45, false, 17, 45, false},
    {"PlanarY_Generic", HDRUtil_shrinkY_PlanarY_Generic, false, 46, 56, false},
    {"PlanarY_GenericEx", HDRUtil_shrinkY_PlanarY_GenericEx, false, 9, 56, true},
};

// 37 is odd, so the 256 inputs give 256 different outputs (0 gives 11, 1 gives 48), and an average
// that is off by one cannot hide behind an equal table entry.
uint8_t table_of(int v) {
  return uint8_t((v * 37 + 11) & 255);
}

// Block means computed here: the reference worker's definition.
TEST(HdrShrinkY, ReferenceIsTheRoundedBlockMean) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = table_of(i);
  for (int32_t format : {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_YUV422_UYVY, IMAGE_FORMAT_YUV422_YUYV}) {
    const TestImage src(23, 17, format, 5, 3);
    for (int f : {1, 2, 3, 5}) {
      // Starts away from the origin and ends before the image does, so using the image bounds in
      // place of the rect would change the result.
      const Rect rect{2, 1, 21, 16};  // 19 x 15
      const int32_t W = (19 + f - 1) / f, H = (15 + f - 1) / f;
      for (bool with_table : {false, true}) {
        TestImage dst(W, H, IMAGE_FORMAT_UINT8);
        ASSERT_EQ(HDRUtil_shrinkYEx_naive(nullptr, &dst.im, &src.im, &rect, f, with_table ? table : nullptr),
                  VNR_OK);
        // Luma is every second byte in the packed layouts, at the odd bytes for UYVY and the even
        // ones for YUYV.
        const int step = format == IMAGE_FORMAT_UINT8 ? 1 : 2,
                  off = format == IMAGE_FORMAT_YUV422_UYVY ? 1 : 0;
        for (int r = 0; r < H; ++r)
          for (int c = 0; c < W; ++c) {
            // n counts the samples actually inside the rect, because edge blocks are cut. At f = 5
            // the last column covers x = 17 to 20, so n is 4 * 5 = 20 and not 25.
            uint32_t s = 0, n = 0;
            for (int y = 1 + f * r; y < std::min(16, 1 + f * (r + 1)); ++y)
              for (int x = 2 + f * c; x < std::min(21, 2 + f * (c + 1)); ++x)
                s += src.at(0, step * x + off, y), ++n;
            // Rounds half up by the real sample count; the table is applied to the finished
            // average, not to the samples.
            const uint32_t avg = (s + n / 2) / n;
            ASSERT_EQ(dst.at(0, c, r), with_table ? table[avg] : avg) << f << " " << c << " " << r;
          }
      }
    }
  }
  // The worked example: samples 10 and 11 give 11.
  TestImage five(5, 3, IMAGE_FORMAT_UINT8), d(3, 2, IMAGE_FORMAT_UINT8);
  five.fill(10);
  // This sample lies in the last block, which the width of 5 cuts to one column by two rows: sum
  // 21, n = 2, (21 + 1) / 2 = 11.
  five.at(0, 4, 0) = 11;
  ASSERT_EQ(HDRUtil_shrinkY_naive(nullptr, &d.im, &five.im, 2), VNR_OK);
  EXPECT_EQ(d.at(0, 2, 0), 11);
}

// Every member at every factor it serves, regions no multiple of f at odd offsets, full and smaller
// destinations, against the reference.
TEST(HdrShrinkY, EveryMemberEqualsTheReference) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = table_of(i);
  for (const Member& m : kMembers) {
    for (int f = m.f_first; f <= m.f_last; ++f) {
      SCOPED_TRACE(testing::Message() << m.name << " f " << f);
      // The factor's parity alternates the layouts, so luma at odd and at even bytes both occur
      // for the interleaved workers that serve a range.
      const int32_t format = m.interleaved ? (f % 2 ? IMAGE_FORMAT_YUV422_VYUY : IMAGE_FORMAT_YUV422_YVYU)
                                           : (f % 2 ? IMAGE_FORMAT_UINT8 : IMAGE_FORMAT_YUV420_SEMIPLANAR);
      // Gives 35 output columns, with a short last block when f is above 1. At f = 8 the region is
      // 276 x 20, so the last column is 4 samples wide and the last of the 3 rows 4 samples high.
      const int32_t cols = 35, rw = f * cols - (f > 1 ? f / 2 : 0), rh = 2 * f + (f + 1) / 2;
      // With the rect at (3, 1), one column and one row of source remain beyond it; a worker that
      // averages them into a cut edge block would differ from the reference.
      const TestImage src(rw + 4, rh + 2, format, uint32_t(f * 97 + m.interleaved), 5);
      const Rect rect{3, 1, 3 + rw, 1 + rh};
      const int32_t W = (rw + f - 1) / f, H = (rh + f - 1) / f;
      // The full width ends in the cut block, W - 3 = 32 stops before it, and 2 is shorter than
      // one group of eight outputs.
      for (int32_t dw : {W, W - 3, 2}) {
        TestImage ref(dw, H, IMAGE_FORMAT_UINT8, 1), got(dw, H, IMAGE_FORMAT_UINT8, 2);
        const uint8_t* t = m.table ? table : nullptr;
        // The workers are called directly, so the row's own member is tested whatever the entry
        // points would choose.
        const HDRUtilShrinkYWorker naive =
            m.interleaved ? HDRUtil_shrinkY_Yuv422i_Naive : HDRUtil_shrinkY_PlanarY_Naive;
        ASSERT_EQ(naive(&ref.im, &src.im, &rect, f, t, 0, 1), VNR_OK);
        ASSERT_EQ(m.worker(&got.im, &src.im, &rect, f, t, 0, 1), VNR_OK);
        ASSERT_TRUE(got.same_pixels(ref)) << dw;
      }
    }
  }
}

// The six entry points agree with the reference for both classes and every factor up to 56, with and
// without a table, on rows long enough for every member's fast path, and split over workers alike.
TEST(HdrShrinkY, EntryPointsAgree) {
  PixelEnv env;
  ParallelExecutor* ex = env.executor(4);
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = table_of(i);
  for (int32_t format : {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_YUV422_UYVY}) {
    for (int f = 1; f <= 56; ++f) {
      // For f above 1 the height gives three output rows, the last from f / 2 + 1 source rows.
      // Factor 1 uses 150 rows instead.
      const int32_t w = 35 * f - f / 2, h = f == 1 ? 150 : 2 * f + f / 2 + 1;
      const TestImage src(w, h, format, uint32_t(f + format));
      const int32_t W = (w + f - 1) / f, H = (h + f - 1) / f;
      TestImage ref(W, H, IMAGE_FORMAT_UINT8), ref_table(W, H, IMAGE_FORMAT_UINT8);
      ASSERT_EQ(HDRUtil_shrinkY_naive(nullptr, &ref.im, &src.im, f), VNR_OK);
      ASSERT_EQ(HDRUtil_shrinkYEx_naive(nullptr, &ref_table.im, &src.im, nullptr, f, table), VNR_OK);
      // Calls 0 to 4 run without a table and 5 and 6 with one, which is what the e >= 5 below
      // relies on when it picks the reference.
      for (int e = 0; e < 7; ++e) {
        TestImage got(W, H, IMAGE_FORMAT_UINT8, 3);
        ErrorCode st = 0;
        switch (e) {
          case 0:
            st = HDRUtil_shrinkY(ex, &got.im, &src.im, f);
            break;
          case 1:
            st = HDRUtil_shrinkY_neon(nullptr, &got.im, &src.im, f);
            break;
          case 2:
            // A null rect stands for the whole image and a null table for the plain average.
            st = HDRUtil_shrinkYEx(ex, &got.im, &src.im, nullptr, f, nullptr);
            break;
          case 3:
            st = HDRUtil_shrinkYEx_neon(nullptr, &got.im, &src.im, nullptr, f, nullptr);
            break;
          case 4:
            st = HDRUtil_shrinkYEx_naive(ex, &got.im, &src.im, nullptr, f, nullptr);
            break;
          case 5:
            st = HDRUtil_shrinkYEx(ex, &got.im, &src.im, nullptr, f, table);
            break;
          default:
            st = HDRUtil_shrinkYEx_neon(nullptr, &got.im, &src.im, nullptr, f, table);
            break;
        }
        ASSERT_EQ(st, VNR_OK);
        EXPECT_TRUE(got.same_pixels(e >= 5 ? ref_table : ref)) << format << " f " << f << " entry " << e;
      }
    }
  }
}

TEST(HdrShrinkY, GenericFormAtFactor57) {
  // 2^31 / 3249 is about 660967.6, so the rounded reciprocal 660968 is slightly too large and can
  // lift an average just under one half over it.
  const uint32_t n = 57 * 57, r31 = uint32_t(((uint64_t(1) << 31) + n / 2) / n);
  // Looks for the smallest sum whose exact average rounds to 239 while the reciprocal gives 240.
  // That is 778135, the last sum below 239.5 * 3249.
  uint64_t s = 239 * n;
  while (!((s + n / 2) / n == 239 && ((s * r31 + (1u << 30)) >> 31) == 240)) ++s;
  // Confirms that the search ended within reach of the fill below: less than one extra per sample
  // of the block.
  ASSERT_LT(s, 240u * n);
  TestImage src(57 * 3, 57, IMAGE_FORMAT_UINT8);
  src.fill(239);
  // Spreads the missing 1624 over the first block, at most one per sample, so its samples are 239
  // or 240.
  for (uint64_t extra = s - 239 * n, i = 0; i < extra; ++i) src.at(0, int(i % 57), int(i / 57)) += 1;
  // Selects the call with a table while leaving the average readable as it is.
  uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  TestImage a(3, 1, IMAGE_FORMAT_UINT8), b(3, 1, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_shrinkYEx(nullptr, &a.im, &src.im, nullptr, 57, identity), VNR_OK);
  ASSERT_EQ(HDRUtil_shrinkYEx_naive(nullptr, &b.im, &src.im, nullptr, 57, identity), VNR_OK);
  // The difference of one is expected here. A more exact division in the table path would fail
  // this line and change existing output.
  EXPECT_EQ(a.at(0, 0, 0), 240);
  EXPECT_EQ(b.at(0, 0, 0), 239);
  // Factor 45 and 16 over 255 write 255.
  for (int f : {16, 45}) {
    TestImage white(f * 20, f, IMAGE_FORMAT_UINT8), d(20, 1, IMAGE_FORMAT_UINT8);
    // At factor 16 a white block sums to 65280, which still fits 16 bits; at 17 it would be 73695.
    white.fill(255);
    ASSERT_EQ(HDRUtil_shrinkY(nullptr, &d.im, &white.im, f), VNR_OK);
    for (uint8_t v : d.plane[0]) EXPECT_EQ(v, 255);
  }
}

// One block of 4200 x 4200 samples of 254: its sum (4.48e9) passes 32 bits, every entry point keeps it.
TEST(HdrShrinkY, BlockSumsBeyondThirtyTwoBits) {
  const int32_t f = 4200;
  TestImage src(f, f, IMAGE_FORMAT_UINT8);
  src.fill(254);
  using Entry = ErrorCode (*)(ParallelExecutor*, Image*, const Image*, int32_t);
  for (Entry entry : {Entry(HDRUtil_shrinkY), Entry(HDRUtil_shrinkY_naive), Entry(HDRUtil_shrinkY_neon)}) {
    TestImage d(1, 1, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(entry(nullptr, &d.im, &src.im, f), VNR_OK);
    // A 32-bit sum would wrap to 185592704 and give 11 instead.
    EXPECT_EQ(d.at(0, 0, 0), 254);
  }
}

TEST(HdrShrinkY, BuildingBlocks) {
  // Wide enough for eight blocks of the largest factor, 45, side by side, with 8 columns left
  // over.
  const TestImage src(8 * 45 + 8, 45, IMAGE_FORMAT_UINT8, 9);
  const uint8_t* p = src.plane[0].data();
  const int32_t pitch = src.im.pitch0;
  auto at = [&](int x, int y) { return uint32_t(src.at(0, x, y)); };
  uint16_t lanes[8];
  // Lane i holds the sum of the i-th 2 x 2 block, so one call covers 16 columns of two rows.
  vst1q_u16(lanes, HDRUtil_shrinkY_neonSum2x2(p, pitch));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(lanes[i], at(2 * i, 0) + at(2 * i + 1, 0) + at(2 * i, 1) + at(2 * i + 1, 1));
  vst1q_u16(lanes, HDRUtil_shrinkY_neonSum3x3(p, pitch));
  for (int i = 0; i < 8; ++i) {
    uint32_t s = 0;
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 3; ++j) s += at(3 * i + j, r);
    EXPECT_EQ(lanes[i], s);
  }
  // 5 and 7 have their own functions; 2 and 30 go through the one with a row count. Here each lane
  // is one column's sum, at most 30 * 255 = 7650.
  for (int rows : {2, 5, 7, 30}) {
    vst1q_u16(lanes, rows == 5   ? HDRUtil_shrinkY_neonColSum5(p, pitch)
                     : rows == 7 ? HDRUtil_shrinkY_neonColSum7(p, pitch)
                                 : HDRUtil_shrinkY_neonColSumN(p, pitch, rows));
    for (int i = 0; i < 8; ++i) {
      uint32_t s = 0;
      for (int r = 0; r < rows; ++r) s += at(i, r);
      EXPECT_EQ(lanes[i], s);
    }
  }
  const uint16_t av[8] = {0, 1, 2, 3, 4, 5, 6, 7}, bv[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  // The result is eight lanes of the two vectors laid end to end, starting at lane k: k = 3 gives
  // 3 to 7 and then 10, 11, 12. From 8 on it is the second vector unchanged, also at 9.
  for (int k = 0; k <= 9; ++k) {
    vst1q_u16(lanes, HDRUtil_shrinkY_neonShiftLanes(k, vld1q_u16(av), vld1q_u16(bv)));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lanes[i], k > 7 ? bv[i] : (i + k < 8 ? av[i + k] : bv[i + k - 8]));
  }
  for (int f = 8; f <= 45; ++f) {
    HDRUtilShrinkLanes buf[8];
    HDRUtil_shrinkY_neonBlockLanes(buf, p, pitch, f);
    uint8_t avg[8];
    // An even n can have exact halves, which must round up, so its reciprocal is rounded up. At f
    // = 10 and s = 50, the nearest value 21474836 in (s * r31 + 2^30) >> 31 would give 0, while
    // 21474837 gives the correct 1. An odd n has no such ties.
    const uint32_t n = uint32_t(f * f),
                   r31 = uint32_t((n & 1) ? ((1ull << 31) + n / 2) / n : ((1ull << 31) + n - 1) / n);
    vst1_u8(avg, HDRUtil_shrinkY_neonBlockAvg32(p, pitch, f, r31));
    // Sixteen is the largest factor whose block sum is sure to fit a 16-bit lane.
    if (f <= 16) vst1q_u16(lanes, HDRUtil_shrinkY_neonBlockSum16(p, pitch, f));
    for (int b = 0; b < 8; ++b) {
      uint32_t s = 0;
      for (int r = 0; r < f; ++r)
        for (int j = 0; j < f; ++j) s += at(f * b + j, r);
      uint32_t l[8];
      vst1q_u32(l, buf[b].lo);
      vst1q_u32(l + 4, buf[b].hi);
      // The eight 32-bit lanes are partial sums of one block. How the samples are divided among
      // them is left open; their total is what counts.
      EXPECT_EQ(l[0] + l[1] + l[2] + l[3] + l[4] + l[5] + l[6] + l[7], s) << f << " " << b;
      EXPECT_EQ(avg[b], (s + n / 2) / n) << f << " " << b;
      if (f <= 16) {
        EXPECT_EQ(lanes[b], s);
      }
    }
  }
}

TEST(HdrShrinkY, SizeRuleAndStatuses) {
  TestImage src(5, 3, IMAGE_FORMAT_UINT8, 1), d32(3, 2, IMAGE_FORMAT_UINT8), d21(2, 1, IMAGE_FORMAT_UINT8),
      d42(4, 2, IMAGE_FORMAT_UINT8), i32(3, 2, IMAGE_FORMAT_INT32);
  // At f = 2 a 5 x 3 source gives up to 3 x 2 pixels. A smaller destination is accepted, one that
  // is wider is refused.
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, &d32.im, &src.im, 2), VNR_OK);
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, &d21.im, &src.im, 2), VNR_OK);
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, &d42.im, &src.im, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, &i32.im, &src.im, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, &d32.im, &src.im, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, nullptr, &src.im, 2), VNR_ERROR_PARAM);
  // For the source of 5 x 3: no width, a right edge past column 5, and a left edge before column
  // 0.
  const Rect empty{2, 0, 2, 3}, outside{2, 0, 7, 3}, negative{-1, 0, 4, 3};
  EXPECT_EQ(HDRUtil_shrinkYEx(nullptr, &d21.im, &src.im, &empty, 1, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shrinkYEx(nullptr, &d21.im, &src.im, &outside, 1, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_shrinkYEx(nullptr, &d21.im, &src.im, &negative, 1, nullptr), VNR_ERROR_PARAM);
  // Size and destination are acceptable at factor 2, so the status comes from the source format.
  for (int32_t f : {IMAGE_FORMAT_RGB888, IMAGE_FORMAT_BAYER8_RGGB, IMAGE_FORMAT_YUV422_YYUV}) {
    TestImage s(8, 8, f);
    EXPECT_EQ(HDRUtil_shrinkY(nullptr, &d32.im, &s.im, 2), VNR_ERROR_UNSUPPORTED) << f;
  }
  EXPECT_EQ(HDRUtil_shrinkY_run(3, nullptr, &d32.im, &src.im, nullptr, 2, nullptr), VNR_ERROR_UNSUPPORTED);
  // Works on a copy of the record, so src keeps its plane pointer.
  Image noplane = src.im;
  noplane.dat0 = nullptr;
  EXPECT_EQ(HDRUtil_shrinkY(nullptr, &d32.im, &noplane, 2), VNR_ERROR_PARAM);
  uint8_t inv[256];
  for (int i = 0; i < 256; ++i) inv[i] = uint8_t(255 - i);
  TestImage flat(8, 8, IMAGE_FORMAT_UINT8), out(2, 2, IMAGE_FORMAT_UINT8);
  flat.fill(40);
  ASSERT_EQ(HDRUtil_shrinkYEx(nullptr, &out.im, &flat.im, nullptr, 4, inv), VNR_OK);
  // The average of a flat 40 is 40, and the table turns it into 255 - 40 = 215.
  EXPECT_EQ(out.at(0, 1, 1), 215);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
