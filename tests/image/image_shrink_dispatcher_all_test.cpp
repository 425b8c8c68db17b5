#include <gtest/gtest.h>

#include <vector>

#include "image/image_shrink_dispatcher.h"
#include "image/image_simple.h"
#include "image/image_yuv422_interleaved.h"
#include "image/image_yuv444_interleaved.h"
#include "image/image_yuv_planar_semiplanar.h"
#include "image/yuv_test_support.h"

#if VNR_HAS_LUMA_SHRINK_DISPATCHER

namespace vnr::VNR_INSTANCE {
namespace {

using ShrinkDispatcherTest = ImageEnvTest;

bool in(int32_t id, int32_t lo, int32_t hi) {
  return id >= lo && id <= hi;
}

// The source formats each instance's dispatcher serves.
bool served(int32_t id) {
  switch (kInstance) {
    case Instance::nr:
      return in(id, 15, 22) || id == 25 || id == 26 || id == 28 || id == 56;
    case Instance::istab3:
      return id == 1 || in(id, 3, 28) || id == 56;
    case Instance::lumvx:
      return id == 15 || id == 16 || id == 19 || id == 20 || in(id, 24, 28) || in(id, 36, 39) || id == 56;
    default:
      return id == 0 || id == 1 || in(id, 3, 56);
  }
}

ErrorCode member(Image* dst, const Image* src, const Rect* r, int32_t k) {
  const int32_t id = src->format;
  if (id == IMAGE_FORMAT_UINT8) return ImageUint8_toYUint8Shrink(dst, src, r, k);
  if (in(id, 15, 22)) return ImageYuv422Interleaved_toYUint8Shrink(dst, src, r, k);
#if VNR_HAS_YUV444_INTERLEAVED
  if (in(id, 29, 34)) return ImageYuv444Interleaved_toYUint8Shrink(dst, src, r, k);
#endif
  return ImageYuvPlanarSemiplanar_toYUint8Shrink(dst, src, r, k);
}

TEST_F(ShrinkDispatcherTest, FormatsNotServedAreRefusedWithTheDestinationUntouched) {
  std::vector<int32_t> ids{-1, 255, 1000};
  for (int32_t id = 0; id <= 64; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    if (served(id)) continue;
    Image src = make();
    src.format = id;
    src.width = src.height = 8;
    Image dst = make_owned(3, 3, IMAGE_FORMAT_UINT8);
    uint8_t* block = dst.dat0;
    const Rect r{0, 0, 8, 8};
    EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &r, 2), VNR_ERROR_UNSUPPORTED) << id;
    EXPECT_EQ(dst.dat0, block);
    EXPECT_EQ(dst.width, 3);
    Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  }
}

TEST_F(ShrinkDispatcherTest, AFactorBelowOneIsRefusedBeforeTheFormatIsLookedAt) {
  for (int32_t id : {2, 26, 57, 255}) {
    Image src = make();
    src.format = id;
    Image dst = make();
    const Rect r{0, 0, 0, 0};
    EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &r, 0), VNR_ERROR_PARAM) << id;
    EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &r, -3), VNR_ERROR_PARAM) << id;
    EXPECT_EQ(dst.format, IMAGE_FORMAT_NONE);
  }
}

TEST_F(ShrinkDispatcherTest, ServedYuvAnd8BitFormatsGiveTheResultOfTheirClass) {
  std::vector<int32_t> ids{IMAGE_FORMAT_UINT8};
  for (int32_t id = 15; id <= 35; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    if (!served(id)) continue;
    Frame f;
    make_frame(&f, &env_, 13, 9, id, 1);
    fill_frame(&f, [](int p, int64_t b, int64_t y) { return mix(b, y, p); });
    for (int32_t k : {1, 2, 3, 5}) {
      const Rect r{1, 1, 13, 9};
      Image a = make(), b = make();
      const ErrorCode sa = Image_toYUint8Shrink(&a, &f.image, &r, k);
      const ErrorCode sb = member(&b, &f.image, &r, k);
      ASSERT_EQ(sa, sb) << id << " k" << k;
      ASSERT_EQ(sa, VNR_OK) << id;
      ASSERT_EQ(a.width, b.width);
      EXPECT_EQ(pixels_of(a, a.width), pixels_of(b, b.width)) << id << " k" << k;
      Image_init(&a, 0, 0, nullptr, IMAGE_FORMAT_NONE);
      Image_init(&b, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    }
  }
}

TEST_F(ShrinkDispatcherTest, TheVFirstSemiplanarLayoutShrinksItsLumaPlane) {
  if (!served(IMAGE_FORMAT_YVU420_SEMIPLANAR)) GTEST_SKIP();
  Frame f;
  make_frame(&f, &env_, 4, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  fill_frame(&f, [](int p, int64_t b, int64_t y) { return p == 0 ? uint8_t(10 * y + b) : uint8_t(0xFF); });
  Image dst = make();
  const Rect r{0, 0, 4, 4};
  ASSERT_EQ(Image_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_OK);
  EXPECT_EQ(dst.dat0[0], (0 + 11) / 2);
  EXPECT_EQ(dst.dat0[1], (2 + 13) / 2);
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

TEST_F(ShrinkDispatcherTest, An8BitSourceAtFactorOneGivesAnOwnedCopy) {
  Frame f;
  make_frame(&f, &env_, 7, 5, IMAGE_FORMAT_UINT8, 2);
  fill_frame(&f, [](int, int64_t b, int64_t y) { return mix(b, y, 21); });
  Image dst = make();
  const Rect r{0, 0, 7, 5};
  ASSERT_EQ(Image_toYUint8Shrink(&dst, &f.image, &r, 1), VNR_OK);
  EXPECT_EQ(dst.external, 0);
  std::vector<uint8_t> want;
  for (int64_t y = 0; y < 5; ++y) want.insert(want.end(), f.row(0, y), f.row(0, y) + 7);
  EXPECT_EQ(pixels_of(dst, 7), want);
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

#endif
