// Size queries where an instance's arithmetic differs from the reference instance.
#include <gtest/gtest.h>

#include "image/image.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct SizeCase {
  int32_t w, h, format, kind, bytes;
};

void expect_sizes(std::initializer_list<SizeCase> cases) {
  for (const SizeCase& c : cases) {
    EXPECT_EQ(Image_getSize(c.w, c.h, c.format, c.kind), c.bytes)
        << c.w << "x" << c.h << " format " << c.format << " kind " << c.kind;
  }
}

TEST(ImageGetSizeInstance, SizesOfTheInstance) {
  switch (kInstance) {
    case Instance::sr:
      // YUV444_PLANAR rows are padded to even, planes are not; HSV and LAB have sizes.
      expect_sizes({{101, 51, 35, 2, 5151},
                    {101, 51, 35, 4, 102},
                    {101, 51, 35, 5, 5151},
                    {101, 51, 35, 7, 102},
                    {101, 51, 35, 10, 102},
                    {101, 51, 35, 0, 15453},
                    {10, 10, 58, 0, 300},
                    {10, 10, 59, 0, 1200},
                    {10, 10, 62, 0, 400},
                    {5, 3, 26, 0, 36},
                    {10, 10, 63, 0, 0}});
      break;
    case Instance::nr:
      // Only the YUV 4:2:x orders, UINT8 and INT32 have totals; YVU422_SEMIPLANAR has no chroma plane sizes.
      expect_sizes({{6, 4, 27, 0, 0},
                    {6, 4, 27, 11, 0},
                    {6, 4, 27, 13, 0},
                    {6, 4, 27, 2, 24},
                    {6, 4, 24, 0, 48},
                    {101, 51, 35, 2, 5202},
                    {101, 51, 35, 4, 102},
                    {101, 51, 35, 5, 0},
                    {101, 51, 35, 7, 0},
                    {101, 51, 35, 8, 0},
                    {101, 51, 35, 10, 0},
                    {101, 51, 35, 0, 0},
                    {6, 4, 0, 0, 0},
                    {6, 4, 36, 0, 0},
                    {6, 4, 56, 0, 24},
                    {6, 4, 57, 0, 96},
                    {5, 3, 26, 0, 36},
                    {6, 4, 62, 0, 0}});
      break;
    case Instance::lumvx:
      expect_sizes({{5, 4, 27, 0, 48},
                    {5, 4, 27, 11, 24},
                    {5, 4, 36, 0, 20},
                    {5, 4, 0, 0, 0},
                    {101, 51, 35, 2, 5202},
                    {101, 51, 35, 5, 0},
                    {101, 51, 35, 0, 0},
                    {6, 4, 57, 0, 96},
                    {6, 4, 40, 0, 0}});
      break;
    case Instance::istab3:
      // The newer kinds with the exact arithmetic of the older builds.
      expect_sizes(
          {{5, 3, 15, 0, 33}, {5, 3, 24, 0, 33}, {5, 3, 27, 0, 33}, {5, 3, 26, 0, 27},  {5, 3, 26, 1, 3},
           {5, 3, 26, 3, 3},  {5, 3, 26, 2, 15}, {5, 3, 26, 4, 5},  {5, 3, 26, 11, 10}, {5, 3, 26, 12, 2},
           {5, 3, 26, 13, 5}, {5, 3, 25, 5, 5},  {5, 3, 25, 7, 2},  {5, 3, 25, 6, 2},   {5, 3, 23, 5, 7},
           {5, 3, 1, 0, 45},  {5, 3, 0, 0, 0},   {5, 3, 2, 0, 0},   {5, 3, 3, 0, 0},    {5, 3, 29, 0, 0},
           {5, 3, 35, 2, 0},  {5, 3, 35, 5, 0},  {5, 3, 62, 0, 60}, {5, 3, 60, 0, 30},  {5, 3, 61, 0, 90}});
      break;
    case Instance::mstab3:
    case Instance::nightportrait:
      // Older numbering: kinds 0..9, planes of exact width.
      expect_sizes({{5, 3, 26, 0, 27},
                    {5, 3, 26, 1, 3},
                    {5, 3, 26, 2, 15},
                    {5, 3, 26, 8, 10},
                    {5, 3, 26, 9, 2},
                    {5, 3, 25, 4, 5},
                    {5, 3, 25, 6, 5},
                    {5, 3, 25, 5, 2},
                    {5, 3, 25, 7, 2},
                    {5, 3, 23, 4, 7},
                    {5, 3, 35, 4, 15},
                    {5, 3, 35, 2, 15},
                    {5, 3, 15, 0, 33},
                    {5, 3, 62, 0, 0},
                    {5, 3, 57, 0, 60},
                    {5, 3, 26, 10, 0},
                    {5, 3, 26, 13, 0},
                    {5, 3, 44, 0, 18},
                    {5, 3, 35, 0, 45}});
      if (kInstance == Instance::mstab3) {
        expect_sizes({{5, 3, 58, 0, 45}, {5, 3, 59, 0, 180}, {5, 3, 60, 0, 30}, {5, 3, 61, 0, 90}});
      } else {
        expect_sizes({{5, 3, 58, 0, 0}, {5, 3, 59, 0, 0}, {5, 3, 60, 0, 0}, {5, 3, 61, 0, 0}});
      }
      break;
    default:
      FAIL() << "no cases for this instance";
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
