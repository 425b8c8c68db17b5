// The sr build: system allocator, and YUV444_PLANAR rows padded to an even width.
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_copy.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using ImageSr = ImageEnvTest;

// Rows of 6 bytes for a 5-pixel-wide plane do not fit in 5 x 3 bytes: each plane gets the room its rows
// take, so writing every row of every plane stays inside the block (the sanitizer watches the block).
TEST_F(ImageSr, Planar444OddWidthPlanesHoldTheirPaddedRows) {
  Image im = make_owned(5, 3, 35);
  ASSERT_NE(im.dat0, nullptr);
  EXPECT_EQ(im.pitch0, 6);
  EXPECT_EQ(im.pitch1, 6);
  EXPECT_EQ(im.pitch2, 6);
  EXPECT_EQ(im.dat1, im.dat0 + 18);
  EXPECT_EQ(im.dat2, im.dat1 + 18);
  for (uint8_t* p : {im.dat0, im.dat1, im.dat2}) std::memset(p, 1, 3 * 6);  // every row, padding too
  Image copy = make();
  ASSERT_EQ(Image_copy(&copy, &im), VNR_OK);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(std::memcmp(copy.dat2 + 6 * row, im.dat2 + 6 * row, 5), 0);
  Image_init(&im, 0, 0, nullptr, 255);
  Image_init(&copy, 0, 0, nullptr, 255);
}

TEST_F(ImageSr, OwnedBlocksComeFromTheSystemAllocator) {
  Image im;
  construct_Image(&im, nullptr);  // the environment is a placeholder here
  ASSERT_EQ(Image_init(&im, 64, 64, nullptr, 26), VNR_OK);
  ASSERT_NE(im.dat0, nullptr);
  std::memset(im.dat0, 0, 64 * 96);
  Image_init(&im, 0, 0, nullptr, 255);
  EXPECT_EQ(im.dat0, nullptr);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
