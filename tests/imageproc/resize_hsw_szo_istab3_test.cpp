// Bilinear resize against an oracle that recomputes every sample from the formulas (Q15 interpolation;
// in the instances with the 7-bit vector forms, their groups of 8 and their vertical blend), with no row
// cache and no strips.
#include <gtest/gtest.h>

#include <cmath>

#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// The wanted pixels are recomputed in two passes: oracle_h stretches one source row to the new
// width, and oracle picks two such rows for each destination row and blends them. kSevenBit
// switches both passes to the coarser weights of the instances that use them. The tests run
// ImageProc_resizeImage over many sizes, sample types and worker counts and ask for exact
// equality, so the rounding and even the order of float operations here must stay as they are.
// Worked rows, refusals, failed scratch, RGB888 and chroma pairs have tests of their own, and the
// last test calls the 8-lane kernels directly.
constexpr bool kSevenBit = kImageProcProfile.resize_neon_7bit;

// Walks the row once with a position x counted in 1/32768 of a sample. Four loops share i and x,
// so their order matters: copies of the first sample, groups of 8, single Q15 samples, copies of
// the last sample. The results are doubles, which hold 32-bit integers and floats exactly, so the
// caller can cast back without loss. The row must have at least one sample.
template <typename T>
std::vector<double> oracle_h(const std::vector<T>& s, int32_t wd, bool groups) {
  const int32_t ws = int32_t(s.size());
  // The start lines up the centres of the two rows. For 2 -> 4 samples step is 16384 and start
  // -8192, so the positions are -8192, 8192, 24576 and 40960, and {10, 20} becomes {10, 13, 18,
  // 20}.
  const int64_t step = (int64_t(ws) << 15) / wd, start = (int64_t(ws - wd) << 15) / (2 * wd);
  // Groups are used only when the row does not shrink, and they may not start within the last
  // eight source samples' worth of outputs; -1 turns them off. For 16 -> 24, step is 21845 and
  // limit 24 - 12 = 12: output 0 is an edge copy, groups start at 1 and 9, and single samples take
  // over at 17.
  const int64_t limit = groups && ws <= wd ? wd + (-(int64_t(8) << 15)) / step : -1;
  std::vector<double> out(static_cast<size_t>(wd));
  int32_t i = 0;
  int64_t x = start;
  // Positions left of the first sample's centre have no left neighbour and repeat that sample.
  for (; i < wd && x < 0; ++i, x += step) out[size_t(i)] = double(s[0]);
  for (; i < limit; i += 8, x += 8 * step)
    for (int j = 0; j < 8; ++j) {
      // The fraction at the group's start is cut to 7 bits and each lane adds its own rounded
      // offset; bits from 7 up carry into the sample index. With a fraction of 16384 and step
      // 21845, lane 1 has P = 64 + 85 = 149, which means one sample further on with weight 21 of
      // 128.
      const int64_t P = ((x & 0x7FFF) >> 8) + ((128 + j * step) >> 8);
      const int64_t m = (x >> 15) + (P >> 7), w = P & 127;
      out[size_t(i + j)] =
          double((int64_t(s[size_t(m)]) * (128 - w) + int64_t(s[size_t(m + 1)]) * w + 64) >> 7);
    }
  // Stops before the last sample so that ix + 1 stays inside the row. With a single source sample
  // the bound is 0, and the edge loops fill the whole output.
  for (; i < wd && x < (int64_t(ws - 1) << 15); ++i, x += step) {
    const int64_t ix = x >> 15, f = x & 0x7FFF;
    const T a = s[size_t(ix)], b = s[size_t(ix + 1)];
    if constexpr (std::is_same_v<T, float>) {
      // The products are summed first and scaled by 1/32768 last. Another order could round
      // differently, and floats are compared by their bytes.
      out[size_t(i)] = (float(f) * b + float(32768 - f) * a) * 3.0517578125e-5f;
    } else if constexpr (std::is_same_v<T, int32_t>) {
      // The weighted sum and its rounding term are taken modulo 2^32, then read as signed before
      // the shift. Large samples wrap here rather than widen.
      out[size_t(i)] = int32_t(uint32_t(a) * uint32_t(32768 - f) + uint32_t(b) * uint32_t(f) + 16384u) >> 15;
    } else {
      out[size_t(i)] = double(((32768 - f) * int64_t(a) + f * int64_t(b) + 16384) >> 15);
    }
  }
  // Positions at or past the last sample's centre repeat it.
  for (; i < wd; ++i) out[size_t(i)] = double(s[size_t(ws - 1)]);
  return out;
}

// The whole destination, row by row, each row from its two source rows.
template <typename T>
std::vector<T> oracle(const std::vector<std::vector<T>>& src, int32_t wd, int32_t hd) {
  const int32_t hs = int32_t(src.size());
  std::vector<T> out;
  // Only the 8-bit and 16-bit types have the horizontal groups; INT32 and float rows use Q15
  // fractions in each instance.
  const bool groups = kSevenBit && sizeof(T) <= 2 && !std::is_same_v<T, int32_t>;
  for (int32_t y = 0; y < hd; ++y) {
    // The row position is computed afresh for each y, so no error builds up. For 2 -> 4 rows, y =
    // 0 gives p = -8192, hence iy = -1 and fy = 24576; both source rows then clamp to row 0 and
    // the blend returns that row.
    const int64_t p = ((2 * int64_t(y) + 1) * hs - hd) * 32768 / (2 * int64_t(hd));
    const int64_t iy = p >> 15, fy = p & 0x7FFF;
    auto clampr = [&](int64_t r) { return size_t(r < 0 ? 0 : r >= hs ? hs - 1 : r); };
    const auto A = oracle_h(src[clampr(iy)], wd, groups), B = oracle_h(src[clampr(iy + 1)], wd, groups);
    for (int32_t x = 0; x < wd; ++x) {
      const double a = A[size_t(x)], b = B[size_t(x)];
      if constexpr (std::is_same_v<T, float>) {
        // Unlike the horizontal pass, this one scales the weight first and uses 1 - g for the
        // other row; the order decides the last bit.
        const float g = float(fy) * 3.0517578125e-5f;
        out.push_back(float(a) * (1.0f - g) + float(b) * g);
      } else if constexpr (std::is_same_v<T, int32_t>) {
        // The sum wraps in 32 bits, but the rounding term is added after widening to 64, which
        // differs from the horizontal pass.
        const uint32_t t = uint32_t(int32_t(a)) * uint32_t(32768 - fy) + uint32_t(int32_t(b)) * uint32_t(fy);
        out.push_back(int32_t((int64_t(int32_t(t)) + 16384) >> 15));
      } else if (std::is_same_v<T, uint8_t> && kSevenBit && x < (wd & ~7)) {
        // Only 8-bit samples in whole groups of 8 columns take the 7-bit vertical weight; the
        // columns after them use Q15. v can reach 128, for instance at fy = 32767, and then the
        // result is the lower row alone.
        const int64_t v = (fy + 128) >> 8;
        out.push_back(T((int64_t(a) * (128 - v) + int64_t(b) * v + 64) >> 7));
      } else {
        out.push_back(T(((32768 - fy) * int64_t(a) + fy * int64_t(b) + 16384) >> 15));
      }
    }
  }
  return out;
}

template <typename T>
std::vector<std::vector<T>> read_rows(TImage& im) {
  std::vector<std::vector<T>> rows;
  for (int32_t y = 0; y < im.im.height; ++y) {
    rows.emplace_back();
    for (int32_t x = 0; x < im.im.width; ++x) rows.back().push_back(im.at<T>(x, y));
  }
  return rows;
}
template <typename T>
std::vector<T> read_all(TImage& im) {
  std::vector<T> out;
  for (auto& r : read_rows<T>(im)) out.insert(out.end(), r.begin(), r.end());
  return out;
}

template <typename T>
void fill_samples(TImage& im, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < im.im.height; ++y)
    for (int32_t x = 0; x < im.im.width; ++x) {
      // INT32 samples stay within 65535 of zero, so a weighted sum is at most 65535 * 32768 =
      // 2147450880, and the rounding 16384 still fits in 32 bits. The floats are sevenths, mostly
      // inexact, so a changed order of operations is likely to show.
      if constexpr (std::is_same_v<T, float>)
        im.at<T>(x, y) = float(int32_t(rng() % 200001) - 100000) / 7.0f;
      else if constexpr (std::is_same_v<T, int32_t>)
        im.at<T>(x, y) = int32_t(rng() % 131071) - 65535;
      else
        im.at<T>(x, y) = T(rng());
    }
}

// The heights are equal and the fractions are halves and quarters, so only the horizontal pass
// matters. For 4 -> 2 samples the positions are 0.5 and 2.5, which gives 5 and 25. None of these
// rows is long enough for a group of 8 in oracle_h, so the values hold for each instance.
TEST(Resize, WorkedRows) {
  struct Case {
    std::vector<uint8_t> src;
    std::vector<uint8_t> out;
  } cases[] = {
      {{10, 20}, {10, 13, 18, 20}},
      {{0, 10, 20, 30}, {5, 25}},
      {{10, 50, 90, 200}, {10, 20, 40, 60, 80, 118, 173, 200}},
  };
  Env env;
  Proc p(&env);
  for (const Case& c : cases) {
    TImage s(int32_t(c.src.size()), 1, IMAGE_FORMAT_UINT8), d(int32_t(c.out.size()), 1, IMAGE_FORMAT_UINT8);
    std::copy(c.src.begin(), c.src.end(), s.row(0, 0));
    EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), c.out);
  }
}

TEST(Resize, TwoByTwoToFourByFourForAnyStrips) {
  Env env;
  for (int32_t workers : {0, 1, 3, 5}) {
    Proc p(&env, workers);
    TImage s(2, 2, IMAGE_FORMAT_UINT8), d(4, 4, IMAGE_FORMAT_UINT8, iptest::kPad);
    s.at<uint8_t>(0, 1) = s.at<uint8_t>(1, 1) = 100;
    EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
    // The destination rows sit at -0.25, 0.25, 0.75 and 1.25 of the source; the outer two clamp to
    // a source row.
    const uint8_t rows[4] = {0, 25, 75, 100};
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(d.at<uint8_t>(x, y), rows[y]) << workers << " " << x << "," << y;
  }
}

TEST(Resize, SevenBitVerticalBlendCoversTheFirstWholeGroups) {
  Env env;
  Proc p(&env);
  TImage s(2, 2, IMAGE_FORMAT_UINT8), d(9, 5, IMAGE_FORMAT_UINT8);
  s.at<uint8_t>(0, 0) = s.at<uint8_t>(1, 0) = 171;
  s.at<uint8_t>(0, 1) = s.at<uint8_t>(1, 1) = 77;
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  // Row 1 of 2 -> 5 has fy = 3276. Q15 gives 171 - 94 * 3276 / 32768 = 161.6, rounded to 162. With
  // 7 bits the weight is 13, and (171 * 115 + 77 * 13 + 64) >> 7 is 161. Column 8 lies past the
  // whole group and keeps 162.
  for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(d.at<uint8_t>(x, 1), kSevenBit && x < 8 ? 161 : 162) << x;
}

template <typename T>
void check_random(int32_t format, uint32_t seed) {
  Env env;
  std::mt19937 rng(seed);
  for (int rep = 0; rep < 40; ++rep) {
    const int32_t ws = 1 + int32_t(rng() % 70), hs = 1 + int32_t(rng() % 40);
    int32_t wd = 1 + int32_t(rng() % 90), hd = 1 + int32_t(rng() % 50);
    if (rep % 4 == 0) wd = ws;  // equal widths, other heights: still resampled
    // Equal sizes take the conversion path instead of interpolation, so one more row keeps the
    // case a resize.
    if (wd == ws && hd == hs) hd += 1;
    TImage s(ws, hs, format, iptest::kPad);
    fill_samples<T>(s, seed + uint32_t(rep));
    // Computed once from the source, then held against the result without workers and with two.
    const std::vector<T> want = oracle(read_rows<T>(s), wd, hd);
    for (int32_t workers : {0, 2}) {
      Proc p(&env, workers);
      TImage d(wd, hd, format, iptest::kPad);
      ASSERT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
      const std::vector<T> got = read_all<T>(d);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        // Bytes are compared so that a difference in the last bit of a float fails.
        if constexpr (std::is_same_v<T, float>) {
          ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
              << ws << "x" << hs << "->" << wd << "x" << hd << " at " << i;
        } else {
          ASSERT_EQ(got[i], want[i]) << ws << "x" << hs << "->" << wd << "x" << hd << " at " << i;
        }
      }
    }
  }
}

TEST(Resize, RandomSizesMatchTheOracle) {
  check_random<uint8_t>(IMAGE_FORMAT_UINT8, 1);
  check_random<uint16_t>(IMAGE_FORMAT_UINT16, 2);
  check_random<int32_t>(IMAGE_FORMAT_INT32, 3);
  check_random<float>(IMAGE_FORMAT_FLOAT, 4);
}

TEST(Resize, VerticalEnlargementStripsReuseTheRightRows) {
  // Strips that start anywhere in a 3 -> 17 row enlargement give the one-strip result.
  Env env;
  TImage s(16, 3, IMAGE_FORMAT_UINT8);
  s.fill_random(8);
  // At 16 -> 24 columns the instances with 7-bit forms also run their horizontal groups, so strips
  // and groups are tested together.
  const auto want = oracle(read_rows<uint8_t>(s), 24, 17);
  for (int32_t workers : {0, 1, 3, 7}) {
    Proc p(&env, workers);
    TImage d(24, 17, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(read_all<uint8_t>(d), want) << workers;
  }
}

TEST(Resize, EqualSizesConvert) {
  Env env;
  Proc p(&env);
  TImage s(6, 4, IMAGE_FORMAT_UINT8), d(6, 4, IMAGE_FORMAT_FLOAT);
  s.fill_random(3);
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  // At equal sizes the formats may differ, while the UINT8 and UINT16 pairs of unequal size in
  // RefusalsWriteNothing are refused. Each 8-bit value is exact as a float, so plain equality will
  // do.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(d.at<float>(x, y), float(s.at<uint8_t>(x, y)));
  // A pair the conversion refuses is refused here too.
  TImage i16(6, 4, IMAGE_FORMAT_UINT16), i32(6, 4, IMAGE_FORMAT_INT32);
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &i16.im, &i32.im), VNR_ERROR_PARAM);
}

TEST(Resize, RefusalsWriteNothing) {
  Env env;
  Proc p(&env);
  // The destination's width, height and format come first, then the source's.
  struct Case {
    int32_t dw, dh, df, sw, sh, sf;
    ErrorCode status;
  } cases[] = {
      {8, 8, IMAGE_FORMAT_RGB565, 4, 4, IMAGE_FORMAT_RGB565, kImageProcProfile.resize_unsupported_status},
      {8, 8, IMAGE_FORMAT_BGR888, 4, 4, IMAGE_FORMAT_BGR888, kImageProcProfile.resize_unsupported_status},
      {8, 8, IMAGE_FORMAT_UINT8, 4, 4, IMAGE_FORMAT_UINT16, VNR_ERROR_PARAM},  // source of another format
      {8, 8, IMAGE_FORMAT_UINT16, 4, 4, IMAGE_FORMAT_UINT8, VNR_ERROR_PARAM},
      {8, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR, 4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR,
       VNR_HAS_IMAGEPROC_RESIZE_UV ? VNR_OK : VNR_ERROR_UNSUPPORTED},
      {8, 7, IMAGE_FORMAT_YUV420_SEMIPLANAR, 4, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR,
       VNR_HAS_IMAGEPROC_RESIZE_UV ? VNR_ERROR_PARAM : VNR_ERROR_UNSUPPORTED},  // odd 4:2:0 size
      {8, 8, IMAGE_FORMAT_YVU420_SEMIPLANAR, 5, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR,
       VNR_HAS_IMAGEPROC_RESIZE_UV ? VNR_ERROR_PARAM : VNR_ERROR_UNSUPPORTED},
      {8, 0, IMAGE_FORMAT_UINT8, 4, 4, IMAGE_FORMAT_UINT8, VNR_OK},    // nothing to write
      {0, 5, IMAGE_FORMAT_RGB888, 4, 4, IMAGE_FORMAT_RGB888, VNR_OK},  // zero sizes of the RGB888 path
      {8, 0, IMAGE_FORMAT_RGB888, 4, 4, IMAGE_FORMAT_RGB888, VNR_OK},
      {8, 8, IMAGE_FORMAT_RGB888, 0, 4, IMAGE_FORMAT_RGB888, VNR_OK},
  };
  for (const Case& c : cases) {
    TImage s(c.sw, c.sh, c.sf), d(c.dw, c.dh, c.df);
    s.fill(9);
    d.fill(0xEE);
    const auto before = d.bytes();
    EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), c.status) << c.df << " " << c.sf;
    // A successful call with real sizes does write, so the destination is compared only after a
    // refusal or when some side is zero.
    if (c.status != VNR_OK || c.dw == 0 || c.dh == 0 || c.sw == 0 || c.sh == 0) {
      EXPECT_EQ(d.bytes(), before) << c.df;
    }
  }
  // A plane that cannot hold its rows.
  TImage s(4, 4, IMAGE_FORMAT_UINT8), d(8, 8, IMAGE_FORMAT_UINT8);
  // Clears the image's plane pointer while its sizes stay valid, so the refusal must come from the
  // plane check.
  d.im.dat0 = nullptr;
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_ERROR_PARAM);
}

TEST(Resize, NoRowBuffersIsAnAllocationFailure) {
  if (VNR_HEAP_SYSTEM) GTEST_SKIP() << "scratch from the system allocator";
  Env small(4096);
  Proc p(&small);
  // One INT32 row of 3000 samples takes 12000 bytes, against an environment of 4096.
  TImage s(4000, 2, IMAGE_FORMAT_INT32), d(3000, 3, IMAGE_FORMAT_INT32);
  d.fill(0x5A);
  const auto before = d.bytes();
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_ERROR_MALLOC);
  EXPECT_EQ(d.bytes(), before);
}

TEST(Resize, Rgb888ConstantAndRamp) {
  Env env;
  Proc p(&env);
  TImage s(5, 3, IMAGE_FORMAT_RGB888, iptest::kPad), d(11, 7, IMAGE_FORMAT_RGB888, iptest::kPad);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      // The three channels hold different patterns, so a byte taken from a neighbouring channel
      // would show: a constant, a ramp along x and a ramp along y.
      s.row(0, y)[3 * x] = 77;
      s.row(0, y)[3 * x + 1] = uint8_t(40 * x);   // horizontal ramp
      s.row(0, y)[3 * x + 2] = uint8_t(100 * y);  // vertical ramp
    }
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  for (int32_t y = 0; y < 7; ++y) {
    uint8_t prev_g = 0;
    for (int32_t x = 0; x < 11; ++x) {
      const uint8_t* px = d.row(0, y) + 3 * x;
      EXPECT_EQ(px[0], 77);
      EXPECT_GE(px[1], prev_g);
      prev_g = px[1];
    }
    // The first and last columns lie outside the source centres and repeat the edge samples
    // exactly: 0 and 40 * 4 = 160. The vertical ramp ends at 0 and 200 in the same way.
    EXPECT_EQ(d.row(0, y)[1], 0);
    EXPECT_EQ(d.row(0, y)[3 * 10 + 1], 160);
  }
  EXPECT_EQ(d.row(0, 0)[2], 0);
  EXPECT_EQ(d.row(0, 6)[2], 200);
  // Equal bytes with unpadded rows.
  TImage s2(5, 3, IMAGE_FORMAT_RGB888), d2(11, 7, IMAGE_FORMAT_RGB888);
  // Copied row by row, five pixels of 3 bytes each, because the padded and unpadded images may
  // start their rows at different offsets.
  for (int32_t y = 0; y < 3; ++y) std::memcpy(s2.row(0, y), s.row(0, y), 15);
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d2.im, &s2.im), VNR_OK);
  EXPECT_EQ(d2.bytes(), d.bytes());
}

#if VNR_HAS_IMAGEPROC_RESIZE_UV
TEST(Resize, SemiplanarKeepsChromaApartAt1080p) {
  Env env(64 << 20);
  Proc p(&env, 2);
  TImage s(1920, 1080, IMAGE_FORMAT_YUV420_SEMIPLANAR), d(960, 540, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  s.fill_random(5);
  // The first byte of a pair is 50 and the second 200 or 201, so any blend across the two would
  // fall between 50 and 200 and fail below.
  for (int32_t y = 0; y < 540; ++y)
    for (int32_t x = 0; x < 960; ++x)
      s.row(1, y)[2 * x] = 50, s.row(1, y)[2 * x + 1] = uint8_t(200 + (x & 1));
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  // The same luma as a plain UINT8 image must give the same plane, so the chroma beside it has no
  // effect on the luma.
  TImage luma(1920, 1080, IMAGE_FORMAT_UINT8), dl(960, 540, IMAGE_FORMAT_UINT8);
  for (int32_t y = 0; y < 1080; ++y) std::memcpy(luma.row(0, y), s.row(0, y), 1920);
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &dl.im, &luma.im), VNR_OK);
  EXPECT_EQ(d.plane_bytes(0), dl.plane_bytes(0));
  for (int32_t y = 0; y < 270; ++y)
    for (int32_t x = 0; x < 480; ++x) {
      ASSERT_EQ(d.row(1, y)[2 * x], 50);
      ASSERT_GE(d.row(1, y)[2 * x + 1], 200);
      ASSERT_LE(d.row(1, y)[2 * x + 1], 201);
    }
}

TEST(Resize, ChromaPairsFollowTheEightBitRulePerByte) {
  Env env;
  Proc p(&env);
  TImage s(12, 6, IMAGE_FORMAT_YVU420_SEMIPLANAR, iptest::kPad), d(20, 10, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  s.fill_random(6);
  EXPECT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  for (int c = 0; c < 2; ++c) {
    // Pulls byte c of each pair into rows of its own: 12 x 6 luma has 3 chroma rows of 6 pairs,
    // resized to 5 rows of 10.
    std::vector<std::vector<uint8_t>> rows(3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 6; ++x) rows[size_t(y)].push_back(s.row(1, y)[2 * x + c]);
    // Chroma takes the Q15 rules throughout.
    const int32_t hs = 3, hd = 5;
    for (int32_t y = 0; y < hd; ++y) {
      const int64_t pos = ((2 * int64_t(y) + 1) * hs - hd) * 32768 / (2 * hd);
      const int64_t iy = pos >> 15, fy = pos & 0x7FFF;
      auto cr = [&](int64_t r) { return size_t(r < 0 ? 0 : r >= hs ? hs - 1 : r); };
      const auto A = oracle_h(rows[cr(iy)], 10, false), B = oracle_h(rows[cr(iy + 1)], 10, false);
      for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(d.row(1, y)[2 * x + c],
                  uint8_t(((32768 - fy) * int64_t(A[size_t(x)]) + fy * int64_t(B[size_t(x)]) + 16384) >> 15))
            << c << " " << x << "," << y;
    }
  }
}
#endif

TEST(ResizeNeon, GroupsAndBlendMatchTheSevenBitModel) {
  std::mt19937 rng(11);
  for (int rep = 0; rep < 2000; ++rep) {
    const int32_t ws = 9 + int32_t(rng() % 40);
    // At most 32768, one source sample per output, since the groups are not used for shrinking.
    const int32_t step = 4096 + int32_t(rng() % 28673);  // enlargements and equal widths
    std::vector<uint8_t> s8(static_cast<size_t>(ws));
    std::vector<uint16_t> s16(static_cast<size_t>(ws));
    for (int32_t i = 0; i < ws; ++i) s8[size_t(i)] = uint8_t(rng()), s16[size_t(i)] = uint16_t(rng());
    // A start whose lane 7 still reads inside the row.
    const int64_t xmax = (int64_t(ws - 1) << 15) - 7 * int64_t(step) - 32768;
    // The remainder needs a positive divisor. With ws = 9 and step = 32768 xmax is 0, so x stays 0
    // and lane 7 blends samples 7 and 8, the last pair in the row.
    const int64_t x = xmax > 0 ? int64_t(rng() % uint64_t(xmax)) : 0;
    uint8_t o8[8];
    uint16_t o16[8];
    detail::resize_group8_u8(o8, s8.data(), ws, x, step);
    detail::resize_group8_u16(o16, s16.data(), ws, x, step);
    for (int j = 0; j < 8; ++j) {
      const int64_t P = ((x & 0x7FFF) >> 8) + ((128 + j * int64_t(step)) >> 8);
      const size_t m = size_t((x >> 15) + (P >> 7));
      const int64_t w = P & 127;
      ASSERT_EQ(o8[j], (s8[m] * (128 - w) + s8[m + 1] * w + 64) >> 7);
      ASSERT_EQ(o16[j], (s16[m] * (128 - w) + s16[m + 1] * w + 64) >> 7);
    }
  }
  uint8_t a[16], b[16], out[16];
  // A step of 37 is shorter than the run of fy values that share a weight, so each v from 0 to 128
  // is tried, including both ends where one row is taken unmixed.
  for (int32_t fy = 0; fy < 32768; fy += 37) {
    for (int i = 0; i < 16; ++i) a[i] = uint8_t(rng()), b[i] = uint8_t(rng());
    detail::resize_blend7_u8(out, a, b, 16, fy);
    const int32_t v = (fy + 128) >> 8;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(out[i], (a[i] * (128 - v) + b[i] * v + 64) >> 7);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
