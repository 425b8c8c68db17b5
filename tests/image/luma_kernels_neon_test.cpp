// The vector forms of the luma kernels give the same bytes as the scalar forms, for every width around
// the vector steps, every factor and random data (on ARM the processor's NEON, elsewhere SIMDe's).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/image_simple.h"
#include "image/image_uint8_mvec.h"

namespace vnr::VNR_INSTANCE {
namespace {

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(LumaKernelsNeon, Uint8ShrinkRowEqualsScalar) {
  for (int32_t k = 1; k <= 6; ++k)
    for (int32_t w = 0; w <= 70; ++w) {
      const int32_t pitch = k * w + 3;
      const int32_t rows = k >= 3 ? 3 : k;
      // Exactly the bytes that rows of k * w samples span.
      const std::vector<uint8_t> src =
          random_bytes(size_t(pitch) * (rows - 1) + size_t(k * w) + (w == 0), uint32_t(k * 1000 + w));
      std::vector<uint8_t> a(size_t(w) + 1, 0xAA), b(size_t(w) + 1, 0xAA);
      detail::uint8_shrink_row_scalar(a.data(), src.data(), pitch, w, k);
      const int32_t done = detail::uint8_shrink_row_neon(b.data(), src.data(), pitch, w, k);
      ASSERT_EQ(done % 16, 0);
      ASSERT_LE(done, w);
      if (k <= 4) {
        ASSERT_EQ(done, w - w % 16);
      }
      // The vector outputs equal the scalar ones; nothing past them was written.
      for (int32_t x = 0; x < done; ++x) ASSERT_EQ(b[size_t(x)], a[size_t(x)]) << "k " << k << " w " << w;
      for (int32_t x = done; x <= w; ++x) ASSERT_EQ(b[size_t(x)], 0xAA);
    }
}

#if VNR_HAS_MVEC_LUMA
TEST(LumaKernelsNeon, RowSumsEqualScalar) {
  std::mt19937 rng(3);
  for (int32_t w : {0, 1, 15, 16, 17, 31, 32, 100, 1023, 70000}) {
    const std::vector<uint8_t> r = random_bytes(size_t(w) + 1, uint32_t(w));
    const int32_t m = int32_t(rng() % 256);
    int32_t table[256];
    for (int32_t v = 0; v < 256; ++v) table[v] = (v - m) * (v - m);
    EXPECT_EQ(detail::mvec_row_sum(r.data(), w, true), detail::mvec_row_sum(r.data(), w, false)) << w;
    EXPECT_EQ(detail::mvec_row_square_deviation(r.data(), w, m, table, true),
              detail::mvec_row_square_deviation(r.data(), w, m, table, false))
        << w;
  }
  // Extreme deviations over a long row: every square at its largest.
  const std::vector<uint8_t> ones(70001, 255);
  int32_t table[256];
  for (int32_t v = 0; v < 256; ++v) table[v] = v * v;
  EXPECT_EQ(detail::mvec_row_square_deviation(ones.data(), 70001, 0, table, true), 70001ull * 65025);
  EXPECT_EQ(detail::mvec_row_sum(ones.data(), 70001, true), 70001ull * 255);
}

TEST(LumaKernelsNeon, Shrink2RowEqualsScalar) {
  for (int32_t w = 1; w <= 60; ++w) {
    const int32_t sw = 2 * w + 2 + (w % 2);  // source widths giving w outputs
    const int32_t pitch = sw + 5;
    const std::vector<uint8_t> src = random_bytes(size_t(pitch) * 3 + size_t(sw), uint32_t(w));
    std::vector<uint8_t> a(static_cast<size_t>(w)), b(static_cast<size_t>(w));
    detail::mvec_shrink2_row(a.data(), src.data(), pitch, w, false);
    detail::mvec_shrink2_row(b.data(), src.data(), pitch, w, true);
    ASSERT_EQ(a, b) << "w " << w;
  }
}

TEST(LumaKernelsNeon, LocalYRowEqualsScalar) {
  for (int32_t w = 1; w <= 45; ++w)
    for (int32_t h : {1, 4, 5, 9}) {
      const int32_t pitch = w + 2;
      std::vector<uint8_t> src = random_bytes(size_t(pitch) * (h - 1) + size_t(w), uint32_t(w * 10 + h));
      // Flat and extreme patches exercise the clamps at both ends.
      for (size_t i = 0; i < src.size(); i += 7) src[i] = (i / 7) % 2 ? 255 : 0;
      for (int32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> a(static_cast<size_t>(w)), b(static_cast<size_t>(w));
        detail::mvec_local_y_row(a.data(), src.data(), pitch, w, h, y, false);
        detail::mvec_local_y_row(b.data(), src.data(), pitch, w, h, y, true);
        ASSERT_EQ(a, b) << w << "x" << h << " row " << y;
      }
    }
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
