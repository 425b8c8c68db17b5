// The NEON row kernels give the bytes of their scalar forms, for every length around the vector steps.
#include <gtest/gtest.h>

#include "image/rgb_kernels.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

TEST(RgbKernels, NeonFormsMatchTheScalarForms) {
  for (int32_t n = 0; n <= 70; ++n) {
    // One byte of offset, so that no load or store is aligned.
    const std::vector<uint8_t> s = random_bytes(size_t(3 * n + 1), uint32_t(n + 1));
    std::vector<uint8_t> a(size_t(6 * n + 1), 0xEE), b(size_t(6 * n + 1), 0xEE);
    rgbk::rgb565_to_rgb888_scalar(s.data() + 1, a.data() + 1, n);
    rgbk::rgb565_to_rgb888_neon(s.data() + 1, b.data() + 1, n);
    ASSERT_EQ(a, b) << n;
    rgbk::rgb888_to_rgb565_scalar(s.data() + 1, a.data() + 1, n);
    rgbk::rgb888_to_rgb565_neon(s.data() + 1, b.data() + 1, n);
    ASSERT_EQ(a, b) << n;
    rgbk::bytes_to_high16_scalar(s.data() + 1, a.data() + 1, 3 * n);
    rgbk::bytes_to_high16_neon(s.data() + 1, b.data() + 1, 3 * n);
    ASSERT_EQ(a, b) << n;
    rgbk::fill16_scalar(a.data() + 1, uint16_t(0xA55A + n), 3 * n);
    rgbk::fill16_neon(b.data() + 1, uint16_t(0xA55A + n), 3 * n);
    ASSERT_EQ(a, b) << n;
  }
}

TEST(RgbKernels, EveryRgb565WordWidensTheSameInBothForms) {
  std::vector<uint8_t> s(2 * 65536), a(3 * 65536), b(3 * 65536);
  for (int v = 0; v < 65536; ++v) rgbk::store16(&s[size_t(2 * v)], uint16_t(v));
  rgbk::rgb565_to_rgb888_scalar(s.data(), a.data(), 65536);
  rgbk::rgb565_to_rgb888_neon(s.data(), b.data(), 65536);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b[3 * 0xFFFF], 248);
  EXPECT_EQ(b[3 * 0xFFFF + 1], 252);
  EXPECT_EQ(b[3 * 0xFFFF + 2], 248);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
