// Packed 4:2:2 rows of an odd width end with a half group of three bytes in these builds' layout; every
// access stays inside those bytes.
#include <gtest/gtest.h>

#include "image/image_yuv422_interleaved.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using HalfGroupTest = ImageEnvTest;

// Byte positions of Y0, Y1, U and V inside a four-byte group, indexed by id - 15.
constexpr int kPositions[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                  {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};

TEST_F(HalfGroupTest, OddWidthRowsHoldAHalfGroup) {
  // A row takes 2 * width + 1 bytes when the width is odd: 7 for width 3 and 3 for width 1.
  EXPECT_EQ(image_row_bytes(3, IMAGE_FORMAT_YUV422_YUYV, 0), 7);
  EXPECT_EQ(image_row_bytes(1, IMAGE_FORMAT_YUV422_YUYV, 0), 3);
}

TEST_F(HalfGroupTest, TheLastPixelTakesAMissingChromaByteFromTheGroupBefore) {
  for (int32_t id = 15; id <= 22; ++id) {
    for (int32_t w : {1, 3, 5}) {
      Frame f, d;
      make_frame(&f, &env_, w, 2, id);
      fill_frame(&f, [](int, int64_t b, int64_t y) { return mix(b, y, 1); });
      make_frame(&d, &env_, w, 2, IMAGE_FORMAT_RGB888);
      ASSERT_EQ(ImageYuv422Interleaved_toRgb888(&d.image, &f.image), VNR_OK);
      const int* pos = kPositions[id - 15];
      const int64_t last = w - 1, g = last >> 1;
      for (int64_t y = 0; y < 2; ++y) {
        const uint8_t* r = f.row(0, y);
        auto component = [&](int p) {
          // At width 5 the last group starts at byte 8 and the row ends after byte 10. Position 3
          // would be byte 11, so the component comes from byte 7, the same position one group
          // earlier. Width 1 has no earlier group and falls back to neutral 128.
          if (4 * g + p < int64_t(2 * w + 1)) return int(r[4 * g + p]);
          return g > 0 ? int(r[4 * (g - 1) + p]) : 128;
        };
        const uint8_t* px = d.row(0, y) + 3 * last;
        // The last pixel of an odd width is the first of its group, and no order puts that luma
        // beyond position 2, so it is always present.
        EXPECT_EQ((Rgb3{px[0], px[1], px[2]}),
                  ref_rgb(r[4 * g + pos[0]], component(pos[2]), component(pos[3])))
            << id << " w" << w;
      }
    }
  }
}

TEST_F(HalfGroupTest, ClearAndShrinkStayInsideTheHalfGroup) {
  Frame f;
  make_frame(&f, &env_, 5, 3, IMAGE_FORMAT_YUV422_YYVU);
  ASSERT_EQ(ImageYuv422Interleaved_clear_sub(&f.image, 1, 2, 3, 4), VNR_OK);
  // Each row has 11 bytes, so the final group receives 1, 2, 3 and no 4. A fourth byte would land
  // on the next row's first byte and show up there as 4 instead of 1.
  for (size_t i = 0; i < f.plane[0].size(); ++i) ASSERT_EQ(f.plane[0][i], 1 + (i % 11) % 4) << i;
  Image dst = make();
  const Rect r{0, 0, 5, 3};
  ASSERT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &r, 1), VNR_OK);
  // This order keeps its lumas at bytes 0 and 1, so each row reads 1, 2, 1, 2 and then 1 from byte
  // 8.
  EXPECT_EQ(pixels_of(dst, 5), (std::vector<uint8_t>{1, 2, 1, 2, 1, 1, 2, 1, 2, 1, 1, 2, 1, 2, 1}));
}

#if VNR_HAS_YUV422_TO_UINT8888
TEST_F(HalfGroupTest, ToUint8888OfAnOddWidthStaysInsideTheRow) {
  Frame f, d;
  make_frame(&f, &env_, 3, 1, IMAGE_FORMAT_YUV422_YUYV);
  const uint8_t bytes[7] = {50, 90, 60, 170, 70, 100, 80};
  for (int b = 0; b < 7; ++b) f.row(0, 0)[b] = bytes[b];
  make_frame(&d, &env_, 3, 1, IMAGE_FORMAT_RGBA8888);
  ASSERT_EQ(ImageYuv422Interleaved_toUint8888(&d.image, &f.image), VNR_OK);
  // The third pixel starts at 4 * 2 = 8. Its luma 70 and U 100 are in the half group, whose last
  // byte, 80, is the luma of a pixel that does not exist.
  const uint8_t* p = d.row(0, 0) + 8;
  EXPECT_EQ((Rgb3{p[0], p[1], p[2]}), ref_rgb(70, 100, 170));  // V of the group before
  EXPECT_EQ(p[3], 255);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
