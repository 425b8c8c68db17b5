// Aligned luma shrink of the HDR merge build: its 8-bit Bayer workers, and the layouts it does not serve.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/hdrutil/shrink_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using shrink_test::expect_shrink;
using shrink_test::View;

TEST(AlignedShrinkMerge, Bayer8TakesTheGreensOfTheFourCornerCells) {
  View src(8, 8, IMAGE_FORMAT_BAYER8_RGGB);
  hdrutil_test::fill_random(src.buf.data(), src.buf.size, 8);
  View d(2, 2, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &src.im, nullptr, 4, nullptr, nullptr), VNR_OK);
  auto G = [&](int x, int y) { return int(src.buf.data()[y * 8 + x]); };
  EXPECT_EQ(d.buf.data()[0],
            (G(1, 0) + G(0, 1) + G(3, 0) + G(2, 1) + G(1, 2) + G(0, 3) + G(3, 2) + G(2, 3) + 4) >> 3);
  // f = 2: the cell's two greens.
  View d4(4, 4, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d4.im, &src.im, nullptr, 2, nullptr, nullptr), VNR_OK);
  EXPECT_EQ(d4.buf.data()[0], (G(1, 0) + G(0, 1) + 1) >> 1);
  // A 10-wide mosaic with f = 4: the last column's right cell is the window's last cell, written too.
  for (int32_t format : {36, 37, 38, 39}) {
    View s(10, 12, format, 4);
    hdrutil_test::fill_random(s.buf.data(), s.buf.size, uint32_t(format));
    for (int32_t f : {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 24}) expect_shrink(s, nullptr, f, nullptr, nullptr);
    const Rect r{2, 2, 10, 10};
    expect_shrink(s, &r, 4, nullptr, nullptr);
  }
}

TEST(AlignedShrinkMerge, RgbSourcesAreNotServed) {
  View rgb(4, 4, IMAGE_FORMAT_RGB888);
  View d(2, 2, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &rgb.im, nullptr, 2, nullptr, nullptr),
            VNR_ERROR_UNSUPPORTED);
  rgb.im.format = IMAGE_FORMAT_RGB161616;
  EXPECT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &rgb.im, nullptr, 2, nullptr, nullptr),
            VNR_ERROR_UNSUPPORTED);
  rgb.im.format = IMAGE_FORMAT_YUV444_UVY;
  EXPECT_EQ(HDRUtil_shrinkY_lossy(nullptr, &d.im, &rgb.im, 2), VNR_ERROR_UNSUPPORTED);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
