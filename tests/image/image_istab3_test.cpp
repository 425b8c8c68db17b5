// The istab3 record without pitches: initialisation and whole-plane copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image_copy.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using ImageIstab3 = ImageEnvTest;

TEST_F(ImageIstab3, RecordHasNoPitchesAndRowsFollowEachOther) {
  Image im = make_owned(5, 3, 26);  // exact sizes: 15 luma bytes, then the chroma plane
  ASSERT_NE(im.dat0, nullptr);
  EXPECT_EQ(im.dat1, im.dat0 + 15);
  EXPECT_EQ(image_pitch(&im, 0), 5);
  EXPECT_EQ(image_pitch(&im, 1), 5);
  std::memset(im.dat0, 1, 27);
  EXPECT_EQ(Heap2_checks(&env_), 1);
  ASSERT_EQ(Image_init(&im, 6, 4, nullptr, 25), VNR_OK);  // 24 + 6 + 6 = 36 bytes
  EXPECT_EQ(im.dat1, im.dat0 + 24);
  EXPECT_EQ(im.dat2, im.dat1 + 6);
  EXPECT_EQ(image_pitch(&im, 1), 3);
  Image_init(&im, 0, 0, nullptr, 255);
  EXPECT_EQ(im.dat0, nullptr);
}

TEST_F(ImageIstab3, YuvPlanar444IsASinglePlaneFormatWithoutSize) {
  Image im = make();
  EXPECT_EQ(Image_init(&im, 8, 8, nullptr, 35), VNR_OK);
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(Image_isYuvPlanar(35), 0);
}

TEST_F(ImageIstab3, CopyCopiesWholePlanes) {
  Image src = make_owned(7, 5, 26), dst = make();
  for (int i = 0; i < 35 + 21; ++i) src.dat0[i] = uint8_t(i * 13 + 1);
  ASSERT_EQ(Image_copy(&dst, &src), VNR_OK);  // an empty destination is laid out first
  ASSERT_NE(dst.dat1, nullptr);
  EXPECT_EQ(std::memcmp(dst.dat0, src.dat0, 35), 0);
  EXPECT_EQ(std::memcmp(dst.dat1, src.dat1, Image_getSize(7, 5, 26, 11)), 0);
  EXPECT_EQ(Image_copy(&src, &src), VNR_ERROR_PARAM);
  Image_init(&src, 0, 0, nullptr, 255);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST_F(ImageIstab3, CopyIntoAnotherGeometryReinitialisesOwnedAndRefusesExternal) {
  Image src = make_owned(16, 16, 25), small = make_owned(4, 4, 56);
  std::memset(src.dat0, 0x42, Image_getSize(16, 16, 25, 0));
  ASSERT_EQ(Image_copy(&small, &src), VNR_OK);
  EXPECT_EQ(small.width, 16);
  EXPECT_EQ(small.format, 25);
  EXPECT_EQ(small.dat2[Image_getSize(16, 16, 25, 8) - 1], 0x42);
  Image other_format = make_owned(16, 16, 56);
  ASSERT_EQ(Image_copy(&other_format, &src), VNR_OK);
  EXPECT_EQ(other_format.format, 25);
  ASSERT_NE(other_format.dat2, nullptr);
  EXPECT_EQ(Heap2_checks(&env_), 1);
  std::vector<uint8_t> px(16, 7);
  Image view = make();
  ASSERT_EQ(Image_init(&view, 4, 4, px.data(), 56), VNR_OK);
  EXPECT_EQ(Image_copy(&view, &src), VNR_ERROR_PARAM);
  EXPECT_EQ(px, std::vector<uint8_t>(16, 7));
  for (Image* p : {&src, &small, &other_format}) Image_init(p, 0, 0, nullptr, 255);
}

TEST_F(ImageIstab3, CopyOfAFormatWithoutSizeHasNoStorage) {
  std::vector<uint8_t> px(64);
  Image src = make(), dst = make();
  ASSERT_EQ(Image_init(&src, 8, 8, px.data(), 2), VNR_OK);  // BGR888 has no size here
  EXPECT_EQ(Image_copy(&dst, &src), VNR_ERROR_MALLOC);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
