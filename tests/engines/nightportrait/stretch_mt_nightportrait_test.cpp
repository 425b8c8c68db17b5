/*
 * Checks an integer-factor bilinear enlargement of 8-bit masks against a second, independent
 * calculation of the same pixels. oracle works out one destination pixel in exact integers, and
 * the tests compare the stretched mask with it or with a property that must hold, such as a
 * uniform mask staying uniform. The serial call, made without an executor, is the reference for
 * the split forms, which are run share by share, through task records and on a real executor.
 * Inputs come from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engines/nightportrait/night_portrait_stretch.h"
#include "engines/nightportrait/np_test_support.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The value of destination pixel (x, y) computed on its own: source coordinate u = (x + 0.5) / f - 0.5
// in units of 1 / (2f), its cell and weights, clamped samples, and the rounding rule of the pixel's kind.
int32_t oracle(const NpMask& src, int32_t wd, int32_t hd, int64_t f, int32_t x, int32_t y) {
  if (f == 1) return src.buf[size_t(std::min(y, src.height - 1)) * src.width + std::min(x, src.width - 1)];
  auto split = [f](int64_t p, int64_t* cell, int64_t* w) {
    const int64_t u = 2 * p + 1 - f;  // (p + 0.5) / f - 0.5 times 2f
    // Integer division rounds toward zero, so a negative u needs its own branch to round down and
    // keep the weight within 0 to 2f - 1. With f = 2 and p = 0, u is -1, the cell is -1 and the
    // weight is 3.
    int64_t c = u >= 0 ? u / (2 * f) : -((-u + 2 * f - 1) / (2 * f));
    *cell = c;
    *w = u - c * 2 * f;
  };
  int64_t i0, wx, j0, wy;
  split(x, &i0, &wx);
  split(y, &j0, &wy);
  auto at = [&](int64_t i, int64_t j) {
    i = std::max<int64_t>(0, std::min<int64_t>(i, src.width - 1));
    j = std::max<int64_t>(0, std::min<int64_t>(j, src.height - 1));
    return int64_t(src.buf[size_t(j) * src.width + size_t(i)]);
  };
  const int64_t F = 2 * f;
  const int64_t N = (F - wx) * (F - wy) * at(i0, j0) + wx * (F - wy) * at(i0 + 1, j0) +
                    (F - wx) * wy * at(i0, j0 + 1) + wx * wy * at(i0 + 1, j0 + 1);
  const int64_t h = f / 2;
  // nx and ny count the whole cells that fit after the leading half cell, capped by the gaps
  // between source samples. A source 5 wide stretched by 2 to 10 columns gives min(9 / 2, 4) = 4,
  // so columns 1 to 8 are interior.
  const int64_t nx = std::min<int64_t>((wd - h) / f, src.width - 1),
                ny = std::min<int64_t>((hd - h) / f, src.height - 1);
  const bool interior = x >= h && x < h + nx * f && y >= h && y < h + ny * f;
  const bool pow2 = (f & (f - 1)) == 0;
  if (interior && pow2) {
    int s = 0;
    while ((int64_t(1) << s) < 4 * f * f) ++s;
    return int32_t((N + 2 * f * f) >> s);
  }
  // R is 2^40 / (4f * f) rounded up, so a multiply and a shift replace the division. The bias here
  // is f rather than half the divisor: at f = 2 a border pixel gains 2/16 where an interior one
  // gains 8/16, so the same N can round differently.
  const uint64_t R = ((uint64_t(1) << 40) - 1) / uint64_t(4 * f * f) + 1;
  return int32_t(((uint64_t(N) + uint64_t(f)) * R) >> 40);
}

NpMask random_mask(int32_t w, int32_t h, uint32_t seed) {
  NpMask m(w, h);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) m.buf[size_t(i)] = uint8_t(rng());
  return m;
}

TEST(NightPortraitStretch, FactorTwoCentreIsRoundedToNearest) {
  NpMask src(2, 2), dst(4, 4);
  src.at(0, 0) = 0;
  src.at(1, 0) = 64;
  src.at(0, 1) = 128;
  src.at(1, 1) = 255;
  ASSERT_EQ(NightPortrait_stretch(nullptr, &dst.im, &src.im, 2), VNR_OK);
  // The weights at (1, 1) are 9, 3, 3 and 1, so N = 3 * 64 + 3 * 128 + 255 = 831 and (831 + 8) >>
  // 4 = 52. Truncation would give 51.
  EXPECT_EQ(dst.at(1, 1), 52);
  EXPECT_EQ(dst.at(0, 0), 0);  // corner: the corner sample
  EXPECT_EQ(dst.at(3, 3), 255);
}

// Every pixel by the rule, for factors 1 to 9 (powers of two and others), destinations of exactly f x
// source, larger ones and smaller ones.
TEST(NightPortraitStretch, EveryPixelFollowsTheRule) {
  const NpMask src = random_mask(5, 4, 12);
  for (int32_t f = 1; f <= 9; ++f) {
    // At factor 2 an extra of -2 lowers nx from 4 to 3, which moves the line between the two
    // roundings.
    for (int32_t extra : {0, 3, -2}) {
      const int32_t wd = 5 * f + extra, hd = 4 * f + extra;
      if (wd < 1 || hd < 1) continue;
      NpMask dst(wd, hd, 77);
      ASSERT_EQ(NightPortrait_stretch(nullptr, &dst.im, &src.im, f), VNR_OK);
      for (int32_t y = 0; y < hd; ++y)
        for (int32_t x = 0; x < wd; ++x)
          ASSERT_EQ(dst.at(x, y), oracle(src, wd, hd, f, x, y))
              << "f " << f << " extra " << extra << " at " << x << "," << y;
    }
  }
}

// Beyond f x source, extra rows and columns repeat the last samples (factor 1 included).
TEST(NightPortraitStretch, LargerDestinationRepeatsLastSamples) {
  const NpMask src = random_mask(3, 3, 13);
  for (int32_t f : {1, 2, 3}) {
    NpMask dst(3 * f + 4, 3 * f + 4);
    ASSERT_EQ(NightPortrait_stretch(nullptr, &dst.im, &src.im, f), VNR_OK);
    // From row 3f on, both sampled rows clamp to the last one: at f = 3, row 9 has u = 16, so cell
    // 2 and its neighbour 3 both read row 2.
    for (int32_t y = 3 * f; y < dst.height; ++y) EXPECT_EQ(dst.at(dst.width - 1, y), src.at(2, 2)) << f;
    for (int32_t x = 0; x < dst.width; ++x)
      EXPECT_EQ(dst.at(x, dst.height - 1), dst.at(x, dst.height - 2)) << f;
  }
}

TEST(NightPortraitStretch, UniformStaysUniform) {
  for (int32_t v : {0, 1, 127, 128, 254, 255})
    for (int32_t f : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 31, 100, 1024, 1500}) {
      NpMask src(3, 2, uint8_t(v));
      const int32_t wd = f > 100 ? 7 : 3 * f + 1, hd = f > 100 ? 5 : 2 * f + 1;
      NpMask dst(wd, hd);
      ASSERT_EQ(NightPortrait_stretch(nullptr, &dst.im, &src.im, f), VNR_OK);
      for (int32_t i = 0; i < wd * hd; ++i) ASSERT_EQ(dst.buf[size_t(i)], v) << "f " << f << " v " << v;
    }
}

// The shares of the parallel form cover the destination exactly once and give the serial bytes.
TEST(NightPortraitStretch, SharesEqualTheSerialFormForAnyCount) {
  const NpMask src = random_mask(9, 7, 14);
  for (int32_t f : {1, 2, 3, 5, 7}) {
    NpMask serial(9 * f + 1, 7 * f + 2);
    ASSERT_EQ(NightPortrait_stretch(nullptr, &serial.im, &src.im, f), VNR_OK);
    for (int32_t count = 1; count <= 6; ++count) {
      // Zeroed anew for each count, so rows that no share wrote cannot pass on the bytes of an
      // earlier round.
      NpMask shared(serial.width, serial.height, 0);
      for (int32_t k = 0; k < count; ++k)
        ASSERT_EQ(NightPortrait_stretch_partial(&shared.im, &src.im, f, k, count), VNR_OK);
      EXPECT_TRUE(
          std::equal(serial.buf.get(), serial.buf.get() + serial.width * serial.height, shared.buf.get()))
          << "f " << f << " count " << count;
    }
    // Forked through the task record.
    NpMask tasked(serial.width, serial.height, 0);
    for (int32_t k = 0; k < 3; ++k) {
      NightPortraitStretchTask t{NightPortrait_stretch_worker, &tasked.im, &src.im, f, k, 3};
      EXPECT_EQ(NightPortrait_stretch_task(&t), 0);
    }
    EXPECT_TRUE(
        std::equal(serial.buf.get(), serial.buf.get() + serial.width * serial.height, tasked.buf.get()));
  }
}

// With an executor and a destination of 100 rows or more, the work is forked to the workers.
TEST(NightPortraitStretch, ExecutorRunGivesTheSerialBytes) {
  // The heap backs the environment and the environment backs the executor, so they are torn down
  // in reverse order before the vector goes away.
  std::vector<uint8_t> heap(1 << 20);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, heap.data(), int32_t(heap.size())), VNR_OK);
  ParallelExecutor ex;
  ASSERT_EQ(construct_ParallelExecutor(&ex, &env), VNR_OK);
  ASSERT_EQ(ParallelExecutor_init(&ex, 4, 16), VNR_OK);
  const NpMask src = random_mask(40, 30, 15);
  NpMask serial(160, 120), forked(160, 120);
  ASSERT_EQ(NightPortrait_stretch(nullptr, &serial.im, &src.im, 4), VNR_OK);
  ASSERT_EQ(NightPortrait_stretch(&ex, &forked.im, &src.im, 4), VNR_OK);
  EXPECT_TRUE(std::equal(serial.buf.get(), serial.buf.get() + 160 * 120, forked.buf.get()));
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
}

TEST(NightPortraitStretch, StatusesOfArgumentsAndFormats) {
  NpMask src(4, 4), dst(8, 8);
  EXPECT_EQ(NightPortrait_stretch(nullptr, &dst.im, nullptr, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortrait_stretch(nullptr, &dst.im, &src.im, 0), VNR_ERROR_PARAM);
  // A copy of the image header, so src itself stays a mask. Unequal formats are an argument error;
  // equal formats the stretch does not handle are reported as unsupported.
  Image other = src.im;
  other.format = IMAGE_FORMAT_YUV420_SEMIPLANAR;
  EXPECT_EQ(NightPortrait_stretch(nullptr, &dst.im, &other, 2), VNR_ERROR_PARAM);  // formats differ
  Image both = dst.im;
  both.format = IMAGE_FORMAT_YUV420_SEMIPLANAR;
  EXPECT_EQ(NightPortrait_stretch(nullptr, &both, &other, 2), VNR_ERROR_UNSUPPORTED);
  // A share index must lie in 0 to count - 1, so index 2 of 2 is refused, and a count of 0 admits
  // no index.
  EXPECT_EQ(NightPortrait_stretch_partial(&dst.im, &src.im, 2, 2, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortrait_stretch_partial(&dst.im, &src.im, 2, 0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortrait_stretch_partial(&dst.im, &src.im, 0, 0, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(NightPortrait_stretch_partial(&both, &other, 2, 0, 1), VNR_ERROR_UNSUPPORTED);
  Image empty = src.im;
  empty.width = 0;
  EXPECT_EQ(NightPortrait_stretch(nullptr, &dst.im, &empty, 2), VNR_ERROR_PARAM);  // nothing to read
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
