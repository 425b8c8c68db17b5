// This build knows four of the eight packed 4:2:2 orders.
#include <gtest/gtest.h>

#include "image/image_shrink_dispatcher.h"
#include "image/image_yuv422_interleaved.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using Yuv422OrdersTest = ImageEnvTest;

TEST_F(Yuv422OrdersTest, OnlyFourOrdersAreKnown) {
  for (int32_t id = 15; id <= 22; ++id) {
    int32_t y0 = 9, y1 = 9, u = 9, v = 9;
    // The known ids are the pairs 15, 16 and 19, 20. For the others the outputs must keep their
    // starting 9s, which add up to 36.
    const bool known = id == 15 || id == 16 || id == 19 || id == 20;
    EXPECT_EQ(ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, id),
              known ? VNR_OK : VNR_ERROR_UNSUPPORTED);
    if (!known) {
      EXPECT_EQ(y0 + y1 + u + v, 36);
    }
  }
}

TEST_F(Yuv422OrdersTest, AShrinkOfAnUnknownOrderIsRefusedAfterTheDestinationIsSetUp) {
  Frame f;
  make_frame(&f, &env_, 8, 4, IMAGE_FORMAT_YUV422_YYUV);
  Image dst = make();
  const Rect r{0, 0, 8, 4};
  // Called directly, the shrink first makes the destination a gray image 8 / 2 = 4 pixels wide and
  // only then rejects the order, so a failed call still changes it.
  EXPECT_EQ(ImageYuv422Interleaved_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.format, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(dst.width, 4);
  // The dispatcher does not route these orders.
  Image other = make();
  // Through the dispatcher the same source gives a different error, and the destination keeps its
  // initial format because no shrink function was entered.
  EXPECT_EQ(Image_toYUint8Shrink(&other, &f.image, &r, 2), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(other.format, IMAGE_FORMAT_NONE);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
