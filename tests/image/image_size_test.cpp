// Plane geometry of the reference instance (newer numbering, planes padded to even sizes).
#include <gtest/gtest.h>

#include "image/image.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct SizeCase {
  int32_t w, h, format, kind, bytes;
};

TEST(ImageGetSize, GivesEveryKindOfTheTable) {
  const SizeCase cases[] = {
      // 1080p YUV420_SEMIPLANAR
      {1920, 1080, 26, 0, 1920 * 1080 * 3 / 2},
      {1920, 1080, 26, 2, 1920 * 1080},
      {1920, 1080, 26, 11, 1920 * 540},
      {1920, 1080, 26, 4, 1920},
      {1920, 1080, 26, 13, 1920},
      {1920, 1080, 26, 1, 1080},
      {1920, 1080, 26, 3, 1080},
      {1920, 1080, 26, 12, 540},
      // odd YUV420_PLANAR: the luma plane is padded to 102 x 52
      {101, 51, 25, 0, 7956},
      {101, 51, 25, 2, 5304},
      {101, 51, 25, 5, 1326},
      {101, 51, 25, 8, 1326},
      {101, 51, 25, 4, 102},
      {101, 51, 25, 7, 51},
      {101, 51, 25, 10, 51},
      {101, 51, 25, 1, 52},
      {101, 51, 25, 3, 52},
      {101, 51, 25, 6, 26},
      {101, 51, 25, 9, 26},
      {101, 51, 25, 12, 26},
      {101, 51, 25, 11, 0},
      {101, 51, 25, 13, 0},
      // YUV422_PLANAR
      {101, 51, 23, 0, 102 * 2 * 51},
      {101, 51, 23, 2, 5202},
      {101, 51, 23, 5, 2601},
      {101, 51, 23, 6, 51},
      {101, 51, 23, 7, 51},
      // YUV444_PLANAR: exact rows
      {101, 51, 35, 2, 5151},
      {101, 51, 35, 5, 5151},
      {101, 51, 35, 8, 5151},
      {101, 51, 35, 4, 101},
      {101, 51, 35, 7, 101},
      {101, 51, 35, 10, 101},
      {101, 51, 35, 0, 15453},
      // semi-planar 4:2:2 in both orders
      {7, 3, 24, 0, 8 * 2 * 3},
      {7, 3, 27, 11, 24},
      {7, 3, 27, 13, 8},
      {7, 3, 24, 12, 3},
      // single-plane formats
      {7, 3, 0, 0, 42},
      {7, 3, 1, 0, 63},
      {7, 3, 2, 0, 63},
      {7, 3, 3, 0, 84},
      {7, 3, 14, 0, 84},
      {7, 3, 15, 0, 48},
      {7, 3, 22, 0, 48},
      {7, 3, 29, 0, 63},
      {7, 3, 36, 0, 21},
      {7, 3, 40, 0, 42},
      {7, 3, 52, 0, 42},
      {5, 4, 44, 0, 25},
      {5, 1, 44, 0, 6},
      {7, 3, 56, 0, 21},
      {7, 3, 57, 0, 84},
      {7, 3, 60, 0, 42},
      {7, 3, 61, 0, 126},
      {7, 3, 62, 0, 84},
      {7, 3, 58, 0, 0},
      {7, 3, 59, 0, 0},
      {7, 3, 63, 0, 0},
      {7, 3, 64, 0, 0},
      {7, 3, 255, 0, 0},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(Image_getSize(c.w, c.h, c.format, c.kind), c.bytes)
        << c.w << "x" << c.h << " format " << c.format << " kind " << c.kind;
  }
}

TEST(ImageGetSize, PlaneKindsOfPackedFormatsAreZeroAndRowKindsTheHeight) {
  for (int32_t f : {15, 1, 56, 0, 255}) {
    for (int32_t kind : {2, 4, 5, 7, 8, 10, 11, 13})
      EXPECT_EQ(Image_getSize(9, 7, f, kind), 0) << f << " " << kind;
    for (int32_t kind : {1, 3, 6, 9, 12}) EXPECT_EQ(Image_getSize(9, 7, f, kind), 7) << f << " " << kind;
  }
}

TEST(ImageGetSize, KindsPastThirteenAreZero) {
  for (int32_t kind : {14, 15, 100, -1, INT32_MIN})
    for (int32_t f : {0, 26, 35, 56}) EXPECT_EQ(Image_getSize(16, 16, f, kind), 0);
}

TEST(ImageGetSize, PlanesOfEveryLayoutFillTheTotalExactly) {
  // rows x row bytes = plane bytes, and the planes add up to the total, for odd and even sizes.
  for (int32_t w : {1, 2, 5, 64, 101})
    for (int32_t h : {1, 2, 3, 48, 51})
      for (int32_t f : {23, 24, 25, 26, 27, 28, 35}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " format " << f);
        const int32_t y = Image_getSize(w, h, f, 2);
        EXPECT_EQ(Image_getSize(w, h, f, 3) * Image_getSize(w, h, f, 4), y);
        int32_t sum = y;
        if (Image_isYuvPlanar(f)) {
          EXPECT_EQ(Image_getSize(w, h, f, 6) * Image_getSize(w, h, f, 7), Image_getSize(w, h, f, 5));
          EXPECT_EQ(Image_getSize(w, h, f, 9) * Image_getSize(w, h, f, 10), Image_getSize(w, h, f, 8));
          sum += Image_getSize(w, h, f, 5) + Image_getSize(w, h, f, 8);
        } else {
          EXPECT_EQ(Image_getSize(w, h, f, 12) * Image_getSize(w, h, f, 13), Image_getSize(w, h, f, 11));
          sum += Image_getSize(w, h, f, 11);
        }
        EXPECT_EQ(sum, Image_getSize(w, h, f, 0));
      }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
