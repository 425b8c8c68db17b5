// The vector kernels of the arithmetic against scalar models of their arithmetic: the flushing FLOAT
// product, and the 8- and 16-bit minimum, which equals the scalar one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "imageproc/imageproc_arith.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Subnormals become a zero of the same sign, so -1e-40 gives -0; normals, infinities and NaN come
// back unchanged.
float ftz(float v) {
  return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v;
}

TEST(ArithNeon, FlushingProductEqualsItsModel) {
  const float specials[] = {1e-40f,
                            -1e-40f,
                            1e-20f,
                            -1e-20f,
                            1.17549435e-38f,
                            0.0f,
                            -0.0f,
                            3.0f,
                            -0.5f,
                            1e30f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  // 12 values of a by 12 of b by 4 lanes. i / 4 picks the special of a and i / 48 that of b: i =
  // 50 pairs a's entry 0 with b's entry 1. Lane 3 holds random multiples instead, whose unit
  // product, 1e-39, lies below the smallest normal.
  const size_t n = 12 * 12 * 4;
  std::vector<float> a(n), b(n), d(n);
  std::mt19937 rng(2);
  for (size_t i = 0; i < n; ++i) {
    a[i] = i % 4 == 3 ? float(int32_t(rng() % 2001) - 1000) * 1e-19f : specials[(i / 4) % 12];
    b[i] = i % 4 == 3 ? float(int32_t(rng() % 2001) - 1000) * 1e-20f : specials[(i / 48) % 12];
  }
  detail::mul_f32_flush_neon(d.data(), a.data(), b.data(), int32_t(n));
  for (size_t i = 0; i < n; ++i) {
    float want = ftz(ftz(a[i]) * ftz(b[i]));
    // A double holds the product of two floats exactly, so this sees the value before rounding to
    // float, when want may already have been rounded up to the smallest normal. NaN compares false
    // and is kept.
    if (std::fabs(double(ftz(a[i])) * double(ftz(b[i]))) < double(1.17549435e-38f))
      want = std::copysign(0.0f, want);
    // NaN payloads may differ, so the class is enough; other results compare by bits, which tells
    // -0 from +0.
    if (std::isnan(want))
      ASSERT_TRUE(std::isnan(d[i])) << i;
    else
      ASSERT_EQ(std::memcmp(&want, &d[i], 4), 0) << i << ": " << a[i] << " x " << b[i] << " = " << d[i];
  }
}

TEST(ArithNeon, ProductTinyBeforeRoundingIsFlushed) {
  // 0.99999994 x 2^-126 = 2^-126 - 2^-150 rounds up to 2^-126, but was tiny before rounding.
  const float m = 1.17549435e-38f;
  // The third product is exactly the smallest normal and the fourth just under twice that, so
  // neither may be flushed.
  std::vector<float> a = {0.99999994f, -0.99999994f, 1.0f, 0.99999994f}, b = {m, m, m, 2 * m}, d(4);
  detail::mul_f32_flush_neon(d.data(), a.data(), b.data(), 4);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_TRUE(std::signbit(d[1]) && d[1] == 0.0f) << d[1];
  EXPECT_EQ(d[2], m);
  EXPECT_EQ(d[3], 0.99999994f * 2 * m);
  // In place as the first operand.
  detail::mul_f32_flush_neon(a.data(), a.data(), b.data(), 4);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[2], m);
}

TEST(ArithNeon, MinimumEqualsScalar) {
  std::mt19937 rng(3);
  // Lengths around 8 and 16, the 16-bit and 8-bit lanes of a 128-bit register, and 45 for a tail
  // after whole registers.
  for (int32_t n : {0, 1, 7, 8, 15, 16, 17, 45}) {
    // One spare element keeps the vectors non-empty at n = 0.
    std::vector<uint8_t> a8(size_t(n) + 1), b8(a8.size()), d8(a8.size());
    std::vector<uint16_t> a16(a8.size()), b16(a8.size()), d16(a8.size());
    for (size_t i = 0; i < a8.size(); ++i) {
      a8[i] = uint8_t(rng());
      b8[i] = uint8_t(rng());
      a16[i] = uint16_t(rng());
      b16[i] = uint16_t(rng());
    }
    detail::min_u8_neon(d8.data(), a8.data(), b8.data(), n);
    detail::min_u16_neon(d16.data(), a16.data(), b16.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(d8[size_t(i)], std::min(a8[size_t(i)], b8[size_t(i)]));
      ASSERT_EQ(d16[size_t(i)], std::min(a16[size_t(i)], b16[size_t(i)]));
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
