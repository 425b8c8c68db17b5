// Fixed-kernel filters: generated taps, the instance's column values on flat images, an independent lane
// model of the vector and scalar rules, exact copies for the unit kernel, strip and in-place invariance,
// the averaging examples and refusals.
#include <gtest/gtest.h>

#include "imageproc/imageproc_fixed.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

constexpr bool kScalarOnly = kInstance == Instance::hsw;
constexpr bool kPackedTail = kInstance == Instance::istab3;

// Returns the taps the library generates, so the models below run on the same kernel as the
// filter. The check is EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<int16_t> kernel(int32_t n, double sigma) {
  std::vector<int16_t> t(static_cast<size_t>(n));
  int32_t size = n;
  EXPECT_EQ(ImageProc_makeGaussianKernel(t.data(), &size, sigma), VNR_OK);
  return t;
}

TEST(GaussianKernel, Taps) {
  struct Case {
    int32_t n;
    double sigma;
    std::vector<int16_t> taps;
  } cases[] = {
      {3, 1.0, {8981, 14806, 8981}},
      {5, 1.0, {1785, 8002, 13194, 8002, 1785}},
      {7, 1.0, {145, 1770, 7931, 13076, 7931, 1770, 145}},
      {7, 0.5, {0, 9, 3488, 25774, 3488, 9, 0}},
      {7, 2.0, {2299, 4295, 6249, 7082, 6249, 4295, 2299}},
      {7, 0.9, {56, 1230, 7835, 14526, 7835, 1230, 56}},
      {7, 0.7, {2, 315, 6731, 18672, 6731, 315, 2}},
      {7, -1.0, {145, 1770, 7931, 13076, 7931, 1770, 145}},
      // Below about 0.2123 (and at 0) only the centre remains, as the 16-bit pattern of 32768.
      {3, 0.1, {0, -32768, 0}},
      {7, 0.0, {0, 0, 0, -32768, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kernel(c.n, c.sigma), c.taps) << c.n << " " << c.sigma;
    int32_t sum = 0;
    // Read as unsigned, the taps add up to 32768, which stands for 1.0: 8981 + 14806 + 8981 =
    // 32768. The cast makes the lone centre tap -32768 count as 32768.
    for (int16_t t : kernel(c.n, c.sigma)) sum += uint16_t(t);
    EXPECT_EQ(sum % 65536, 32768 % 65536);
  }
  // An even size has no centre tap, so 8 is refused, and so is 0.
  int16_t t[8];
  int32_t n = 8;
  EXPECT_EQ(ImageProc_makeGaussianKernel(t, &n, 1.0), VNR_ERROR_PARAM);
  n = 0;
  EXPECT_EQ(ImageProc_makeGaussianKernel(t, &n, 1.0), VNR_ERROR_PARAM);
}

// ---- An independent model of the passes, written from the rules: vector blocks where the instance
// has them (each product floor(t p / 32768) on its own, 16-bit lane sums), one rounding elsewhere.

int32_t q15(int32_t t, int32_t p) {  // the doubling high-half multiply, saturated
  const int64_t v = (2 * int64_t(t) * p) >> 16;
  return int32_t(v > 32767 ? 32767 : v);
}
// Keeps the low 16 bits and reads them as signed, as a 16-bit lane does on overflow: 40000 becomes
// -25536.
int16_t wrap16(int64_t v) {
  return int16_t(uint16_t(uint64_t(v)));
}

// First vector column and the number of vector row columns of a pass of radius r.
std::pair<int32_t, int32_t> model_row_run(int32_t w, int32_t r, bool eight_bit) {
  if (kScalarOnly) return {0, 0};
  int32_t blocks = 0;
  if (kPackedTail) {
    // The run length depends on the sample width as well as the radius. For 16-bit input with r =
    // 1 and w = 20 this instance gets (20 - 11) / 8 + 1 = 2 blocks, where the formula in the other
    // branch gives 1.
    if (eight_bit)
      blocks = w > 12 ? (w - 7) / 8 : 0;
    else
      blocks = w >= 10 + r ? (w - 10 - r) / 8 + 1 : 0;
  } else {
    blocks = w >= 14 + r ? (w - 14 - r) / 8 + 1 : 0;
  }
  // The run starts at r + 1, one column later than the left neighbours need, so columns 0 to r
  // take the scalar rule.
  return {r + 1, 8 * blocks};
}

// How the scalar rule reads a 16-bit value: unsigned in the scalar-only instance, signed
// elsewhere, so that 65535 counts as -1 there.
int64_t rd(uint16_t v) {
  return kScalarOnly ? int64_t(v) : int64_t(int16_t(v));
}

// Models the horizontal 16-bit pass for one row. Each column uses either the vector or the scalar
// rule, depending on the run from model_row_run, and the two can differ by a few units on the same
// input.
std::vector<uint16_t> model_row16(const std::vector<uint16_t>& in, const std::vector<int16_t>& k) {
  const int32_t w = int32_t(in.size()), r = int32_t(k.size()) / 2;
  // Coordinates are clamped, which replicates the border. The vector run needs this too: with
  // kPackedTail, w = 13 and r = 3 it ends at column 11, whose right neighbour 14 is read as column
  // 12.
  auto at = [&](int32_t x) { return in[size_t(std::min(std::max(x, 0), w - 1))]; };
  std::vector<uint16_t> out(in.size());
  const auto [v0, vn] = model_row_run(w, r, false);
  for (int32_t x = 0; x < w; ++x) {
    if (x >= v0 && x < v0 + vn) {
      int64_t s = q15(k[r], int16_t(at(x)));
      // The two mirrored samples are added in 16 bits before the single multiplication, so a sum
      // above 32767 wraps to a negative number. The order matters: multiplying each sample
      // separately would floor twice and give other results.
      for (int32_t t = 1; t <= r; ++t) s += q15(k[r + t], wrap16(int32_t(at(x - t)) + at(x + t)));
      out[x] = uint16_t(wrap16(s));
    } else {
      // 16384 is half of 32768, so the full-precision sum is rounded once, to nearest, by the
      // shift.
      int64_t s = 16384;
      for (int32_t t = -r; t <= r; ++t) s += int64_t(k[r + t]) * rd(at(x + t));
      out[x] = uint16_t(uint64_t(s >> 15));
    }
  }
  return out;
}

// Models the horizontal 8-bit pass. Row values are kept at 32 times the sample, which leaves five
// fractional bits for the column pass; the largest pair sum, 32 * 510 = 16320, still fits a signed
// 16-bit lane.
std::vector<uint16_t> model_row8(const std::vector<uint8_t>& in, const std::vector<int16_t>& k) {
  const int32_t w = int32_t(in.size());
  auto at = [&](int32_t x) { return int32_t(in[size_t(std::min(std::max(x, 0), w - 1))]); };
  std::vector<uint16_t> out(in.size());
  const auto [v0, vn] = model_row_run(w, 3, true);
  for (int32_t x = 0; x < w; ++x) {
    if (x >= v0 && x < v0 + vn) {
      int64_t s = q15(k[3], 32 * at(x));
      for (int32_t t = 1; t <= 3; ++t) s += q15(k[3 + t], 32 * (at(x - t) + at(x + t)));
      out[x] = uint16_t(wrap16(s));
    } else {
      // Shifting by 10 instead of 15 leaves the same factor of 32 as the vector rule: a flat 100
      // gives (512 + 100 * 32768) >> 10 = 3200. 512 rounds to nearest.
      int32_t s = 512;
      for (int32_t t = -3; t <= 3; ++t) s += k[3 + t] * at(x + t);
      out[x] = uint16_t(s >> 10);
    }
  }
  return out;
}

// Column pass over rows of row values; `eight_bit` stores bytes.
template <typename Out>
std::vector<Out> model_col(const std::vector<std::vector<uint16_t>>& rows, int32_t y,
                           const std::vector<int16_t>& k, bool eight_bit) {
  // Yields output row y from the row-pass results. Row indices are clamped, so the first and last
  // rows are replicated beyond the image.
  const int32_t h = int32_t(rows.size()), w = int32_t(rows[0].size()), r = int32_t(k.size()) / 2;
  auto R = [&](int32_t yy, int32_t x) { return rows[size_t(std::min(std::max(yy, 0), h - 1))][size_t(x)]; };
  // Column blocks start at column 0 and cover the whole multiples of 8, unlike the row run, which
  // starts at r + 1. A pixel can therefore meet the vector rule in both passes, in one of them, or
  // in neither.
  const int32_t vend = kScalarOnly ? 0 : w / 8 * 8;
  std::vector<Out> out(size_t(w), 0);
  for (int32_t x = 0; x < w; ++x) {
    if (x < vend) {
      int64_t s = q15(k[r], int16_t(R(y, x)));
      for (int32_t t = 1; t <= r; ++t) s += q15(k[r + t], wrap16(int32_t(R(y - t, x)) + R(y + t, x)));
      if (eight_bit) {
        // Removes the factor of 32 with rounding and clamps to a byte, so 3197 gives (3197 + 16)
        // >> 5 = 100.
        const int32_t v = (int32_t(wrap16(s)) + 16) >> 5;
        out[x] = Out(v < 0 ? 0 : v > 255 ? 255 : v);
      } else {
        out[x] = Out(uint16_t(wrap16(s)));
      }
    } else if (eight_bit) {
      const bool r16384 =
          kInstance == Instance::sr || kInstance == Instance::szo || kInstance == Instance::istab3;
      // The scalar tail removes both scales at once, 15 bits of tap and 5 of row value. 524288 is
      // half of 2^20 and rounds to nearest, while 16384 adds just 1/64 and nearly truncates: a row
      // value of 3198 in all seven rows gives 99 with it and 100 with the larger bias.
      int32_t s = r16384 ? 16384 : 524288;
      for (int32_t t = -3; t <= 3; ++t) s += k[3 + t] * int16_t(R(y + t, x));
      // The result is masked to its low byte, not clamped as in the vector branch.
      out[x] = Out(uint32_t(s >> 20) & 0xFF);
    } else {
      int64_t s = 16384;
      for (int32_t t = -r; t <= r; ++t) s += int64_t(k[r + t]) * rd(R(y + t, x));
      out[x] = Out(uint16_t(uint64_t(s >> 15)));
    }
  }
  return out;
}

// Runs the row model over the whole image before any column work, so the column pass reads row
// values and not finished output. model_blur8 follows the same order.
std::vector<uint16_t> model_blur16(TImage& src, const std::vector<int16_t>& k) {
  const int32_t w = src.im.width, h = src.im.height;
  std::vector<std::vector<uint16_t>> rows;
  for (int32_t y = 0; y < h; ++y) {
    std::vector<uint16_t> in(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) in[x] = src.at<uint16_t>(x, y);
    rows.push_back(model_row16(in, k));
  }
  std::vector<uint16_t> out;
  for (int32_t y = 0; y < h; ++y) {
    const auto row = model_col<uint16_t>(rows, y, k, false);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> model_blur8(TImage& src, const std::vector<int16_t>& k) {
  const int32_t w = src.im.width, h = src.im.height;
  std::vector<std::vector<uint16_t>> rows;
  for (int32_t y = 0; y < h; ++y)
    rows.push_back(model_row8(std::vector<uint8_t>(src.row(0, y), src.row(0, y) + w), k));
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y) {
    const auto row = model_col<uint8_t>(rows, y, k, true);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Collects the samples by coordinate, so that bytes outside width times height never enter a
// comparison.
std::vector<uint16_t> samples16(TImage& im) {
  std::vector<uint16_t> out;
  for (int32_t y = 0; y < im.im.height; ++y)
    for (int32_t x = 0; x < im.im.width; ++x) out.push_back(im.at<uint16_t>(x, y));
  return out;
}

using Blur16 = ErrorCode (*)(ImageProc*, Image*, Image*, double);
// The index fixes the kernel: entry i has radius i + 1 and 2 * i + 3 taps, which the tests rely on
// when they build the matching model.
constexpr Blur16 kBlur16[] = {ImageProc_filterGaussianBlur3x3_uint16, ImageProc_filterGaussianBlur5x5_uint16,
                              ImageProc_filterGaussianBlur7x7_uint16};

void fill16(TImage& im, uint32_t seed, uint16_t max) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < im.im.height; ++y)
    for (int32_t x = 0; x < im.im.width; ++x) im.at<uint16_t>(x, y) = uint16_t(rng() % (uint32_t(max) + 1));
}

TEST(FixedBlur, MatchesTheLaneModel) {
  Env env;
  Proc p(&env, 3);
  // With samples up to 16383 a pair sums to at most 32766 and stays positive in 16 bits. The
  // scalar-only instance reads unsigned values, so it can be tested over the full range.
  const uint16_t max = kScalarOnly ? 65535 : 16383;
  // The widths surround the points where the first vector block appears, 10 + r and 14 + r for r =
  // 1 to 3, and also include images narrower than the kernel, where clamping serves both sides at
  // once.
  for (int32_t w : {1, 2, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 20, 23, 29, 37, 64}) {
    for (int32_t h : {1, 2, 5, 9}) {
      for (int i = 0; i < 3; ++i) {
        for (double sigma : {0.8, 1.0, 2.0}) {
          TImage src(w, h, IMAGE_FORMAT_UINT16, iptest::kPad), dst(w, h, IMAGE_FORMAT_UINT16);
          fill16(src, uint32_t(w * 131 + h * 7 + i), max);
          ASSERT_EQ(kBlur16[i](&p.proc, &dst.im, &src.im, sigma), VNR_OK);
          EXPECT_EQ(samples16(dst), model_blur16(src, kernel(2 * i + 3, sigma)))
              << w << "x" << h << " r" << i + 1;
        }
      }
      TImage s8(w, h, IMAGE_FORMAT_UINT8, iptest::kPad), d8(w, h, IMAGE_FORMAT_UINT8);
      s8.fill_random(uint32_t(w * 17 + h));
      ASSERT_EQ(ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &d8.im, &s8.im, 1.3), VNR_OK);
      EXPECT_EQ(d8.plane_bytes(0), model_blur8(s8, kernel(7, 1.3))) << w << "x" << h;
    }
  }
}

// Blurs a constant image in place and returns its middle row. A constant input makes the border
// irrelevant, so a column that differs from v shows the rounding of the rule that handled it.
std::vector<uint16_t> flat16_row(int32_t w, uint16_t v, Blur16 f, double sigma) {
  Env env;
  Proc p(&env);
  TImage im(w, 3, IMAGE_FORMAT_UINT16);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < w; ++x) im.at<uint16_t>(x, y) = v;
  EXPECT_EQ(f(&p.proc, &im.im, &im.im, sigma), VNR_OK);
  std::vector<uint16_t> row;
  for (int32_t x = 0; x < w; ++x) row.push_back(im.at<uint16_t>(x, 1));
  return row;
}

// Expands pairs of count and value, so {2, 99}, {14, 98} means two columns of 99 followed by
// fourteen of 98.
std::vector<uint16_t> runs(std::initializer_list<std::pair<int, uint16_t>> parts) {
  std::vector<uint16_t> v;
  for (auto [n, x] : parts) v.insert(v.end(), size_t(n), x);
  return v;
}

TEST(FixedBlur, FlatImageColumnsOfTheInstance) {
  const auto r3 = flat16_row(20, 100, ImageProc_filterGaussianBlur3x3_uint16, 1.0);
  const auto r7 = flat16_row(20, 100, ImageProc_filterGaussianBlur7x7_uint16, 1.0);
  if (kScalarOnly) {
    EXPECT_EQ(r3, runs({{20, 100}}));
    EXPECT_EQ(r7, runs({{20, 100}}));
    EXPECT_EQ(flat16_row(20, 65535, ImageProc_filterGaussianBlur7x7_uint16, 1.0), runs({{20, 65535}}));
  } else if (kPackedTail) {
    // A vector pass loses a unit because each product is floored: 100 gives 45 + 54 = 99, and 99
    // gives 44 + 54 = 98. Columns 2 to 15 take vector rules in both passes, 0, 1, 16 and 17 in the
    // column pass or the row pass alone, and 18 and 19 in neither.
    EXPECT_EQ(r3, runs({{2, 99}, {14, 98}, {2, 99}, {2, 100}}));
  } else {
    EXPECT_EQ(r3, runs({{2, 99}, {8, 98}, {6, 99}, {4, 100}}));
    EXPECT_EQ(r7, runs({{4, 97}, {8, 94}, {4, 97}, {4, 100}}));
  }
  if (kInstance == Instance::sz2) {
    // Inside both block kinds 1000 loses one in each pass.
    const auto r = flat16_row(20, 1000, ImageProc_filterGaussianBlur3x3_uint16, 1.0);
    // Row pass: 451 + 548 = 999. Column pass: 451 + 547 = 998.
    EXPECT_EQ(r[2], 998);
    EXPECT_EQ(r[12], 999);  // scalar row, vector column
    EXPECT_EQ(r[18], 1000);
  }
  // Widths up to 7 take no vector block in any pass of any instance but the tail of the wider run.
  for (int32_t w = 3; w <= 7; ++w)
    EXPECT_EQ(flat16_row(w, 1234, ImageProc_filterGaussianBlur3x3_uint16, 1.0), runs({{w, 1234}}));
}

TEST(FixedBlur, Flat8BitImageKeepsItsValue) {
  Env env;
  Proc p(&env, 2);
  // The five fractional bits absorb the floors here. At sigma 1.0 a flat 100 becomes 3198 instead
  // of 3200 after a vector row and 3197 after a vector column, which still rounds to 100.
  for (int32_t w = 7; w <= 40; ++w) {
    if (kPackedTail && w % 8 == 7) continue;  // columns w - 7 .. w - 5 meet vector row values
    for (double sigma : {0.1, 0.5, 1.0, 1.8}) {
      TImage im(w, 4, IMAGE_FORMAT_UINT8);
      im.fill(100);
      ASSERT_EQ(ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &im.im, &im.im, sigma), VNR_OK);
      EXPECT_EQ(im.plane_bytes(0), std::vector<uint8_t>(size_t(w) * 4, 100)) << w << " " << sigma;
    }
  }
}

TEST(FixedBlur, UnitKernelCopiesExactly) {
  Env env;
  Proc p(&env, 2);
  for (int32_t w : {1, 3, 9, 33}) {
    TImage src(w, 6, IMAGE_FORMAT_UINT16, iptest::kPad), dst(w, 6, IMAGE_FORMAT_UINT16);
    // The centre tap is -32768, so each pass negates the sample and two passes restore it. The
    // side taps are 0, so wrapped pair sums do no harm and the limit can be 32767 instead of
    // 16383.
    fill16(src, uint32_t(w), kScalarOnly ? 65535 : 32767);
    for (Blur16 f : kBlur16) {
      ASSERT_EQ(f(&p.proc, &dst.im, &src.im, 0.1), VNR_OK);
      EXPECT_EQ(samples16(dst), samples16(src));
    }
    TImage s8(w, 6, IMAGE_FORMAT_UINT8), d8(w, 6, IMAGE_FORMAT_UINT8);
    s8.fill_random(uint32_t(w));
    ASSERT_EQ(ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &d8.im, &s8.im, 0.0), VNR_OK);
    EXPECT_EQ(d8.plane_bytes(0), s8.plane_bytes(0));
  }
}

// The same bytes without an executor, with 1, 4 and more strips than rows, in place and out of place.
TEST(FixedFilters, StripsAndInPlaceGiveTheSameBytes) {
  for (int32_t h : {1, 3, 17}) {
    const int32_t w = 29;
    TImage s16(w, h, IMAGE_FORMAT_UINT16), s8(w, h, IMAGE_FORMAT_UINT8);
    fill16(s16, uint32_t(h), 16383);
    s8.fill_random(uint32_t(h));
    std::vector<std::vector<uint8_t>> ref;
    for (int32_t workers : {0, 1, 4, 7}) {
      Env env;
      Proc p(&env, workers);
      std::vector<std::vector<uint8_t>> got;
      for (int i = 0; i < 5; ++i) {
        for (bool in_place : {false, true}) {
          const bool wide = i < 3;
          TImage d(w, h, wide ? IMAGE_FORMAT_UINT16 : IMAGE_FORMAT_UINT8);
          TImage& s = wide ? s16 : s8;
          // Each run starts from a fresh copy of the source, since the in-place call overwrites
          // its own input.
          std::memcpy(d.buf[0].data(), s.buf[0].data(), s.buf[0].size());
          Image* src = in_place ? &d.im : &s.im;
          ErrorCode st = i < 3    ? kBlur16[i](&p.proc, &d.im, src, 1.4)
                         : i == 3 ? ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &d.im, src, 1.4)
                                  : ImageProc_filterAveraging3x3(&p.proc, &d.im, src);
          ASSERT_EQ(st, VNR_OK);
          got.push_back(d.plane_bytes(0));
        }
      }
      // Results alternate between out of place and in place, so entries i and i + 1 belong to the
      // same filter.
      for (size_t i = 0; i < got.size(); i += 2)
        EXPECT_EQ(got[i], got[i + 1]) << "in place, filter " << i / 2;
      // The run without workers becomes the reference for the later worker counts at this height.
      if (ref.empty())
        ref = got;
      else
        EXPECT_EQ(got, ref) << workers << " workers, height " << h;
    }
  }
}

// Lays the nine values out row by row in a 3 by 3 image and returns the centre, the one pixel
// whose neighbourhood is exactly those nine without replication.
uint8_t average_of(const std::vector<uint8_t>& nine) {
  Env env(1 << 16);
  Proc p(&env);
  TImage im(3, 3, IMAGE_FORMAT_UINT8), out(3, 3, IMAGE_FORMAT_UINT8);
  for (int i = 0; i < 9; ++i) im.at<uint8_t>(i % 3, i / 3) = nine[size_t(i)];
  EXPECT_EQ(ImageProc_filterAveraging3x3(&p.proc, &out.im, &im.im), VNR_OK);
  return out.at<uint8_t>(1, 1);
}

TEST(Averaging, Examples) {
  Env env;
  Proc p(&env, 2);
  TImage im(3, 3, IMAGE_FORMAT_UINT8);
  im.at<uint8_t>(1, 1) = 90;
  ASSERT_EQ(ImageProc_filterAveraging3x3(&p.proc, &im.im, &im.im), VNR_OK);
  // The centre lies once in the neighbourhood of each of the nine pixels, so each becomes 90 / 9 =
  // 10, even though the filter writes over its input.
  EXPECT_EQ(im.plane_bytes(0), std::vector<uint8_t>(9, 10));
  // Neighbourhood sums 0 .. 4 give 0, 5 .. 13 give 1, 14 gives 2; ones around 10 give 2.
  for (int s = 0; s <= 14; ++s) {
    std::vector<uint8_t> nine(9, 0);
    nine[4] = uint8_t(s);
    EXPECT_EQ(average_of(nine), s <= 4 ? 0 : s <= 13 ? 1 : 2) << s;
  }
  EXPECT_EQ(average_of({1, 1, 1, 1, 10, 1, 1, 1, 1}), 2);
  EXPECT_EQ(average_of(std::vector<uint8_t>(9, 255)), 255);
  // A corner weighs 4, its edge neighbours 2, the diagonal 1 (replicated border).
  TImage c(3, 3, IMAGE_FORMAT_UINT8), o(3, 3, IMAGE_FORMAT_UINT8);
  c.at<uint8_t>(0, 0) = 90;
  ASSERT_EQ(ImageProc_filterAveraging3x3(&p.proc, &o.im, &c.im), VNR_OK);
  EXPECT_EQ(o.plane_bytes(0), (std::vector<uint8_t>{40, 20, 0, 20, 10, 0, 0, 0, 0}));
}

// Runs avg_row and avg_col with their last argument false and then true and expects equal results,
// at widths below, at and just above multiples of 8.
TEST(Averaging, VectorFormEqualsScalarForm) {
  std::mt19937 rng(5);
  for (int32_t w : {2, 3, 8, 9, 10, 17, 40, 71}) {
    std::vector<uint8_t> a(static_cast<size_t>(w)), b(static_cast<size_t>(w)), c(static_cast<size_t>(w));
    for (auto* v : {&a, &b, &c})
      for (auto& x : *v) x = uint8_t(rng() % 4 == 0 ? 255 : rng());
    std::vector<uint16_t> rs[2][3];
    for (int form = 0; form < 2; ++form) {
      int i = 0;
      for (auto* v : {&a, &b, &c}) {
        rs[form][i].resize(size_t(w));
        avg_row(rs[form][i].data(), v->data(), w, form == 1);
        ++i;
      }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rs[0][i], rs[1][i]) << w;
    // Both column calls read the row sums of the first form, so a mismatch below comes from
    // avg_col alone.
    const uint16_t* rows[3] = {rs[0][0].data(), rs[0][1].data(), rs[0][2].data()};
    std::vector<uint8_t> o0(static_cast<size_t>(w)), o1(static_cast<size_t>(w));
    avg_col(o0.data(), rows, w, false);
    avg_col(o1.data(), rows, w, true);
    EXPECT_EQ(o0, o1) << w;
  }
}

TEST(Averaging, PairsSizesAndChroma) {
  Env env;
  Proc p(&env, 2);
  TImage yuv(10, 6, IMAGE_FORMAT_YUV420_SEMIPLANAR, iptest::kPad), yvu(10, 6, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  yuv.fill_random(3);
  yvu.fill_random(4);
  const auto chroma = yuv.plane_bytes(1);
  const auto before = yvu.bytes();
  // The two semi-planar layouts cannot be mixed in either direction, and a UINT16 pair is refused
  // with the same code.
  EXPECT_EQ(ImageProc_filterAveraging3x3(&p.proc, &yvu.im, &yuv.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageProc_filterAveraging3x3(&p.proc, &yuv.im, &yvu.im), VNR_ERROR_UNSUPPORTED);
  TImage u16(10, 6, IMAGE_FORMAT_UINT16);
  EXPECT_EQ(ImageProc_filterAveraging3x3(&p.proc, &u16.im, &u16.im), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(yvu.bytes(), before);
  // In place on semi-planar: only the luma changes; a larger UINT8 destination gets the source's rows.
  TImage big(13, 8, IMAGE_FORMAT_UINT8);
  big.fill(7);
  // This call must come before the in-place one, which replaces the luma it reads. The two results
  // are then compared pixel by pixel.
  ASSERT_EQ(ImageProc_filterAveraging3x3(&p.proc, &big.im, &yuv.im), VNR_OK);
  ASSERT_EQ(ImageProc_filterAveraging3x3(&p.proc, &yuv.im, &yuv.im), VNR_OK);
  EXPECT_EQ(yuv.plane_bytes(1), chroma);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 13; ++x)
      if (x < 10 && y < 6)
        EXPECT_EQ(big.at<uint8_t>(x, y), yuv.at<uint8_t>(x, y));
      else
        EXPECT_EQ(big.at<uint8_t>(x, y), 7);
  // One column too narrow for the source, so the call is refused, whereas the larger destination
  // above was accepted.
  TImage small(9, 6, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(ImageProc_filterAveraging3x3(&p.proc, &small.im, &yuv.im), VNR_ERROR_PARAM);
}

TEST(FixedFilters, RefusalsWriteNothing) {
  Env env;
  Proc p(&env, 2);
  TImage a(16, 8, IMAGE_FORMAT_UINT16), b(15, 8, IMAGE_FORMAT_UINT16), c(16, 8, IMAGE_FORMAT_UINT8),
      d(16, 7, IMAGE_FORMAT_UINT8);
  a.fill(9);
  c.fill(9);
  // The destination is larger than the source here, which the averaging filter allows but the
  // Gaussian filters refuse: they want equal sizes.
  for (Blur16 f : kBlur16) EXPECT_EQ(f(&p.proc, &a.im, &b.im, 1.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &c.im, &d.im, 1.0), VNR_ERROR_PARAM);
  EXPECT_EQ(a.bytes(), std::vector<uint8_t>(a.bytes().size(), 9));
  EXPECT_EQ(c.bytes(), std::vector<uint8_t>(c.bytes().size(), 9));
  // A copy of the descriptor, so clearing its data pointer leaves a usable as the destination.
  Image none = a.im;
  none.dat0 = nullptr;
  EXPECT_EQ(ImageProc_filterGaussianBlur3x3_uint16(&p.proc, &a.im, &none, 1.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterGaussianBlur3x3_uint16(nullptr, &a.im, &a.im, 1.0), VNR_ERROR_PARAM);
}

TEST(FixedFilters, MissingScratchLeavesTheDestination) {
  // The test depends on the small Env below running out of memory, which does not limit scratch
  // taken from the system allocator.
  if (VNR_HEAP_SYSTEM) GTEST_SKIP() << "scratch from the system allocator";
  Env env(4096);
  Proc p(&env);
  TImage s(2000, 4, IMAGE_FORMAT_UINT16), d(2000, 4, IMAGE_FORMAT_UINT16), s8(2000, 4, IMAGE_FORMAT_UINT8),
      d8(2000, 4, IMAGE_FORMAT_UINT8);
  s.fill(50);
  s8.fill(50);
  // The destinations start at 1 and the sources at 50, so a single row written before the failure
  // would show in the byte checks.
  d.fill(1);
  d8.fill(1);
  for (Blur16 f : kBlur16) EXPECT_EQ(f(&p.proc, &d.im, &s.im, 1.0), VNR_ERROR_MALLOC);
  EXPECT_EQ(ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &d8.im, &s8.im, 1.0), VNR_ERROR_MALLOC);
  EXPECT_EQ(ImageProc_filterAveraging3x3(&p.proc, &d8.im, &s8.im), VNR_ERROR_MALLOC);
  EXPECT_EQ(d.bytes(), std::vector<uint8_t>(d.bytes().size(), 1));
  EXPECT_EQ(d8.bytes(), std::vector<uint8_t>(d8.bytes().size(), 1));
}

TEST(FixedFilters, ExecutorFailuresReachTheCaller) {
  Env env;
  Proc p(&env, 2);
  TImage s(16, 16, IMAGE_FORMAT_UINT8), d(16, 16, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(ParallelExecutor_shutdown(&p.ex), VNR_OK);
  // With one worker the filter may not need the executor, so a failure is demanded only when there
  // are more. Which error code comes back is left open.
  if (imageproc_workers(&p.proc) > 1) {
    EXPECT_NE(ImageProc_filterGaussianBlur7x7_uint8(&p.proc, &d.im, &s.im, 1.0), VNR_OK);
    EXPECT_NE(ImageProc_filterAveraging3x3(&p.proc, &d.im, &s.im), VNR_OK);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
