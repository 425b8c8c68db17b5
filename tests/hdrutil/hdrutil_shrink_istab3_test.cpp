// Aligned luma shrink of the photo-stabiliser build: rows without pitches (the layout's row bytes apart),
// RGB sources, and no mosaics.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/hdrutil/shrink_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using shrink_test::expect_shrink;
using shrink_test::View;

// Checks the shrink on random images through expect_shrink, then fixes two results by direct
// calls: the value of white 16-bit blocks and the refusal of a mosaic. The source buffers carry no
// spare bytes between rows, so stepping by anything but the layout's row bytes would read the
// wrong pixels. Seeds come from the format number, which makes a failure repeatable.
TEST(AlignedShrinkStabiliser, RowsFollowEachOtherAtTheLayoutsRowBytes) {
  const Mvec6F32 m{32000, 1500, 20000, -1200, 33000, -30000};
  for (int32_t format : {56, 25, 26, 15, 19, 1, 61}) {
    View src(27, 19, format);  // buffers of exactly width * bytes per pixel * height
    hdrutil_test::fill_random(src.buf.data(), src.buf.size, uint32_t(format));
    for (int32_t f : {1, 2, 3, 4, 9}) {
      expect_shrink(src, nullptr, f, nullptr, nullptr);
      expect_shrink(src, nullptr, f, &m, nullptr);
    }
    const Rect r{1, 3, 26, 18};
    expect_shrink(src, &r, 4, nullptr, nullptr);
  }
}

TEST(AlignedShrinkStabiliser, SixteenBitBlocksAtTheTopAreLimitedBeforeTheTable) {
  View white(4, 4, IMAGE_FORMAT_RGB161616);
  std::memset(white.buf.data(), 0xFF, size_t(white.buf.size));
  // Flipping bits is one-to-one, so 165 (255 ^ 0x5A) can only come from index 255. White rounds to
  // 256 when it is not limited, one past the table's end.
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(v ^ 0x5A);
  View d(2, 2, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &white.im, nullptr, 2, nullptr, table), VNR_OK);
  EXPECT_EQ(d.rows(), std::vector<uint8_t>(4, uint8_t(255 ^ 0x5A)));
  View d1(4, 4, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(HDRUtil_alignedShrinkY(nullptr, &d1.im, &white.im, nullptr, 1, nullptr, table), VNR_OK);
  EXPECT_EQ(d1.rows(), std::vector<uint8_t>(16, uint8_t(255 ^ 0x5A)));
}

TEST(AlignedShrinkStabiliser, MosaicsAreNotServed) {
  // Sizes and factor agree here (8 / 2 = 4), which leaves the layout as the reason for the
  // refusal.
  View b(8, 8, IMAGE_FORMAT_BAYER8_RGGB);
  View d(4, 4, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(HDRUtil_alignedShrinkY(nullptr, &d.im, &b.im, nullptr, 2, nullptr, nullptr),
            VNR_ERROR_UNSUPPORTED);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
