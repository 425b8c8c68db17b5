// The RGB-family conversions into packed 4:2:2 write whole groups back to back from the start of the
// destination. In these builds' layout an odd-width 4:2:2 row ends with a half group, so whole groups
// of a destination's own odd width need more bytes than its plane holds: such a call is refused untouched,
// and one whose groups fit in the plane converts.
#include <gtest/gtest.h>

#include <functional>

#include "image/image_rgb565.h"
#include "image/image_rgb888.h"
#include "image/image_uint8888.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using PackedHalfGroupTest = ImageEnvTest;

using Convert = std::function<ErrorCode(Image*, const Image*, const Rect*)>;

struct Source {
  int32_t format;
  Convert convert;
};

std::vector<Source> sources() {
  std::vector<Source> s;
  s.push_back({IMAGE_FORMAT_RGB888, [](Image* d, const Image* src, const Rect* r) {
#if VNR_RGB888_HAS_RECT_FORMS
                 return r ? ImageRgb888_toYuv422Interleaved_withRect(d, src, r)
                          : ImageRgb888_toYuv422Interleaved(d, src);
#else
                 return ImageRgb888_toYuv422Interleaved(d, src, r);
#endif
               }});
  // (istab3's size table has no four-channel formats to lay such a source out.)
  if (image_row_bytes(5, IMAGE_FORMAT_RGBA8888, 0) == 20)
    s.push_back({IMAGE_FORMAT_RGBA8888, [](Image* d, const Image* src, const Rect* r) {
                   return ImageUint8888_toYuv422Interleaved(d, src, r);
                 }});
#if VNR_HAS_IMAGE_RGB565
  s.push_back({IMAGE_FORMAT_RGB565, [](Image* d, const Image* src, const Rect* r) {
                 return ImageRgb565_toYuv422Interleaved(d, src, r);
               }});
#endif
  return s;
}

TEST_F(PackedHalfGroupTest, WholeGroupsOfAnOddWidthThatOverrunThePlaneAreRefused) {
  ASSERT_EQ(image_row_bytes(5, IMAGE_FORMAT_YUV422_YUYV, 0), 11);
  for (const Source& s : sources()) {
    Frame src, dst;
    make_frame(&src, &env_, 5, 2, s.format);
    fill_frame(&src, [](int, int64_t b, int64_t y) { return mix(b, y, 7); });
    make_frame(&dst, &env_, 5, 2, IMAGE_FORMAT_YUV422_UYVY);  // 22 bytes; 2 rows of 3 groups need 24
    fill_frame(&dst, [](int, int64_t, int64_t) { return uint8_t(0x5A); });
    const std::vector<uint8_t> before = dst.plane[0];
    const Rect odd{0, 0, 5, 2};
    EXPECT_EQ(s.convert(&dst.image, &src.image, nullptr), VNR_ERROR_PARAM) << s.format;
    EXPECT_EQ(s.convert(&dst.image, &src.image, &odd), VNR_ERROR_PARAM) << s.format;
    EXPECT_EQ(dst.plane[0], before) << s.format;
  }
}

TEST_F(PackedHalfGroupTest, GroupsThatFitInThePlaneAreWrittenBackToBack) {
  for (const Source& s : sources()) {
    Frame src, exact, taller;
    make_frame(&src, &env_, 5, 2, s.format);
    fill_frame(&src, [](int, int64_t b, int64_t y) { return mix(b, y, 9); });
    // An even rectangle of two groups a row fits in the exact 5 x 2 destination (16 of 22 bytes).
    make_frame(&exact, &env_, 5, 2, IMAGE_FORMAT_YUV422_UYVY);
    const Rect even{0, 0, 4, 2};
    EXPECT_EQ(s.convert(&exact.image, &src.image, &even), VNR_OK) << s.format;
    // Three groups a row for two rows (24 bytes) fit in a destination of three such rows (33 bytes), and
    // the result is the 5 x 2 region packed row after row.
    make_frame(&taller, &env_, 5, 3, IMAGE_FORMAT_YUV422_UYVY);
    fill_frame(&taller, [](int, int64_t, int64_t) { return uint8_t(0x5A); });
    const Rect odd{0, 0, 5, 2};
    ASSERT_EQ(s.convert(&taller.image, &src.image, &odd), VNR_OK) << s.format;
    const uint8_t* out = taller.plane[0].data();
    for (int64_t i = 0; i < 16; ++i)
      EXPECT_EQ(out[i < 8 ? i : i + 4], exact.plane[0][size_t(i)]) << s.format << " byte " << i;
    for (size_t i = 24; i < taller.plane[0].size(); ++i) EXPECT_EQ(taller.plane[0][i], 0x5A) << i;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
