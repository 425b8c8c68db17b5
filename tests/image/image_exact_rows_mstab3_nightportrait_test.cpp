// Builds whose planes have exactly the image's width: layouts and copies at odd widths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image_copy.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using ImageExactRows = ImageEnvTest;

TEST_F(ImageExactRows, OwnedSemiplanarOddSizeHasExactRows) {
  Image im = make_owned(5, 3, 26);
  EXPECT_EQ(im.dat1, im.dat0 + 15);
  EXPECT_EQ(im.pitch0, 5);
  EXPECT_EQ(im.pitch1, 5);
  Image planar = make_owned(5, 3, 25);
  EXPECT_EQ(planar.dat1, planar.dat0 + 15);
  EXPECT_EQ(planar.dat2, planar.dat1 + 5);
  EXPECT_EQ(planar.pitch1, 2);
  Image_init(&im, 0, 0, nullptr, 255);
  Image_init(&planar, 0, 0, nullptr, 255);
}

// The last chroma pair of an odd-width row holds one byte only: a copy to that edge stops there.
TEST_F(ImageExactRows, CopyToTheOddRightEdgeStaysInsideTheRows) {
  for (int32_t f : {26, 28, 15, 23, 24, 44}) {
    SCOPED_TRACE(f);
    const int32_t w = 9, h = 4;
    std::vector<uint8_t> sp[3], dp[3];
    uint8_t* s[3] = {};
    uint8_t* d[3] = {};
    for (int i = 0; i < image_plane_count(f); ++i) {
      const size_t bytes = size_t(image_row_bytes(w, f, i) * image_plane_rows(h, f, i));
      sp[i].assign(bytes, 0x33);
      dp[i].assign(bytes, 0);
      s[i] = sp[i].data();
      d[i] = dp[i].data();
    }
    const bool one = image_plane_count(f) == 1;
    Image src = make(), dst = make();
    ASSERT_EQ(Image_init(&src, w, h, one ? static_cast<void*>(s[0]) : static_cast<void*>(s), f), VNR_OK);
    ASSERT_EQ(Image_init(&dst, w, h, one ? static_cast<void*>(d[0]) : static_cast<void*>(d), f), VNR_OK);
    ASSERT_EQ(Image_copy(&dst, &src), VNR_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dp[i], sp[i]) << "plane " << i;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
