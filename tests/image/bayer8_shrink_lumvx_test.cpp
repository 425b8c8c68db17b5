// The lumvx build carries the 8-bit Bayer shrink alone of the Bayer classes.
#include <gtest/gtest.h>

#include "image/image_bayer8.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

static_assert(VNR_HAS_IMAGE_BAYER8_SHRINK && !VNR_HAS_IMAGE_BAYER);

TEST(Lumvx, Bayer8ShrinkAveragesTheTwoGreensOfEachCell) {
  Env e;
  Plane p(4, 2);
  p.bytes = {0, 100, 0, 30, 50, 0, 70, 0};  // RGGB: greens at (1, 0), (0, 1), (3, 0), (2, 1)
  Image src = view(36, 4, 2, &p), dst;
  construct_Image(&dst, &e.env);
  const Rect r{0, 0, 4, 2};
  ASSERT_EQ(ImageBayer8_toYUint8Shrink(&dst, &src, &r, 2), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 75);
  EXPECT_EQ(dst.dat0[1], 50);
  Image_init(&dst, 0, 0, nullptr, 255);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
