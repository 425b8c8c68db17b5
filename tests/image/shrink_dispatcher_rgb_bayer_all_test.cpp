// The dispatcher hands the RGB565, RGB888, four-channel and Bayer sources to their classes' shrinks.
#include <gtest/gtest.h>

#include "image/image_bayer10m8l2packed.h"
#include "image/image_bayer8.h"
#include "image/image_bayer_unpacked.h"
#include "image/image_rgb565.h"
#include "image/image_rgb888.h"
#include "image/image_shrink_dispatcher.h"
#include "image/image_uint8888.h"
#include "tests/image/rgb_fixture.h"

#if VNR_HAS_LUMA_SHRINK_DISPATCHER

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

using ShrinkFn = ErrorCode (*)(Image*, const Image*, const Rect*, int32_t);

// The class member of an id in this instance, and the bytes of a row of 12 pixels.
ShrinkFn member_of(int32_t id, int32_t* row_bytes) {
  *row_bytes = 0;
  (void)id;
#if VNR_HAS_IMAGE_RGB565
  // The comma expression stores the row size first and then yields the function, so one return
  // sets both results: 12 pixels of 2 bytes make 24.
  if (id == 0) return *row_bytes = 24, &ImageRgb565_toYUint8Shrink;
#endif
#if VNR_HAS_IMAGE_RGB888
  if (id == 1) return *row_bytes = 36, &ImageRgb888_toYUint8Shrink;
#endif
#if VNR_HAS_IMAGE_UINT8888
  if (id >= 3 && id <= 14) return *row_bytes = 48, &ImageUint8888_toYUint8Shrink;
#endif
#if VNR_HAS_IMAGE_BAYER8_SHRINK
  // The shift binds before the mask, so this tests bit id of the table. An id from 36 to 39 whose
  // bit is clear ends at the null return, even in a build that has the member.
  if (id >= 36 && id <= 39 && kClassProfile.luma_shrink_formats >> id & 1)
    return *row_bytes = 12, &ImageBayer8_toYUint8Shrink;
#endif
#if VNR_HAS_IMAGE_BAYER
  if (id >= 40 && id <= 43) return *row_bytes = 24, &ImageBayer10Unpacked_toYUint8Shrink;
  // At 10 bits a sample without gaps, 12 pixels take 12 * 10 / 8 = 15 bytes.
  if (id >= 44 && id <= 47) return *row_bytes = 15, &ImageBayer10M8L2Packed_toYUint8Shrink;
  if (id >= 48 && id <= 51) return *row_bytes = 24, &ImageBayer12Unpacked_toYUint8Shrink;
  if (id >= 52 && id <= 55) return *row_bytes = 24, &ImageBayer16_toYUint8Shrink;
#endif
  return nullptr;
}

TEST(ShrinkDispatcherRgbBayer, ServedIdsGiveTheResultOfTheirClass) {
  Env e;
  int served = 0;
  for (int32_t id = 0; id <= 55; ++id) {
    if (id == 2 || (id >= 15 && id <= 35)) continue;
    int32_t row_bytes;
    const ShrinkFn member = member_of(id, &row_bytes);
    const bool in_table = (kClassProfile.luma_shrink_formats >> id) & 1;
    Plane p(row_bytes + 4, 8);
    p.bytes = random_bytes(p.bytes.size(), uint32_t(id + 1));
    if (id >= 40 && id <= 43) {
      for (size_t i = 1; i < p.bytes.size(); i += 2) p.bytes[i] &= 3;  // 10-bit samples
    }
    Image src = view(id, 12, 8, &p);
    // The rectangle is 11 x 7 and starts at an odd column and row. Factor 6 still leaves one
    // output (11 / 6 = 1, 7 / 6 = 1), so no factor in the loop below gives an empty image.
    const Rect r{1, 1, 12, 8};
    Image a, b;
    construct_Image(&a, &e.env);
    construct_Image(&b, &e.env);
    if (member == nullptr || !in_table) {
      EXPECT_EQ(Image_toYUint8Shrink(&a, &src, &r, 2), VNR_ERROR_UNSUPPORTED) << id;
      continue;
    }
    ++served;
    for (int32_t k : {1, 2, 3, 4, 6}) {
      ASSERT_EQ(Image_toYUint8Shrink(&a, &src, &r, k), VNR_OK) << id;
      ASSERT_EQ(member(&b, &src, &r, k), VNR_OK) << id;
      ASSERT_EQ(a.width, b.width);
      ASSERT_EQ(a.height, b.height);
      // Rows are compared one by one over the width alone, because bytes between the width and the
      // pitch are not part of the result.
      for (int y = 0; y < a.height; ++y)
        ASSERT_EQ(0,
                  memcmp(a.dat0 + y * image_pitch(&a, 0), b.dat0 + y * image_pitch(&b, 0), size_t(a.width)))
            << id << " k" << k;
    }
    Image_init(&a, 0, 0, nullptr, 255);
    Image_init(&b, 0, 0, nullptr, 255);
  }
  // The count catches an id that drops out of the table, which the loop alone would accept as a
  // correct refusal. The last case is 2 RGB ids, 12 four-channel ids and 20 Bayer ids, 34 in all.
  const int expected = kInstance == Instance::nr       ? 0
                       : kInstance == Instance::istab3 ? 13
                       : kInstance == Instance::lumvx  ? 4
                                                       : 2 + 12 + 20;
  EXPECT_EQ(served, expected);
}

TEST(ShrinkDispatcherRgbBayer, BgrIsNeverServed) {
  Env e;
  Plane p(36, 4);
  Image src = view(2, 12, 4, &p), dst;
  construct_Image(&dst, &e.env);
  const Rect r{0, 0, 12, 4};
  EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &r, 1), VNR_ERROR_UNSUPPORTED);
  // Still the format of an image without content, so the refusal came before any geometry was set.
  EXPECT_EQ(dst.format, 255);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

#endif
