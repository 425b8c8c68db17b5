// Fills and bit-depth conversions of the single-channel images: every element of every row is written,
// the bytes between rows are not, and the conversions read each image at its own pitch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image_simple.h"
#include "tests/image/luma_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using luma_test::TestEnv;

// A caller image of w x h elements of T with `pad` spare bytes at the end of every row (no padding in
// the build without pitches), over a buffer of exactly the bytes its rows span.
template <class T>
struct Elements {
  Elements(Environment* env, int32_t w, int32_t h, int32_t format, int32_t pad = 3) : w(w), h(h) {
#if !VNR_IMAGE_HAS_PITCHES
    pad = 0;
#endif
    pitch = w * int32_t(sizeof(T)) + pad;
    bytes.assign(h > 0 ? size_t(pitch) * size_t(h - 1) + size_t(w) * sizeof(T) : 1, 0x5A);
    construct_Image(&image, env);
    EXPECT_EQ(Image_init(&image, w, h, bytes.data(), format), VNR_OK);
#if VNR_IMAGE_HAS_PITCHES
    image.pitch0 = pitch;
#endif
  }
  T get(int32_t x, int32_t y) const {
    T v;
    std::memcpy(&v, bytes.data() + size_t(y) * size_t(pitch) + size_t(x) * sizeof(T), sizeof(T));
    return v;
  }
  void set(int32_t x, int32_t y, T v) {
    std::memcpy(bytes.data() + size_t(y) * size_t(pitch) + size_t(x) * sizeof(T), &v, sizeof(T));
  }
  // Bytes that belong to no element.
  bool padding_untouched() const {
    for (int32_t y = 0; y + 1 < h; ++y)
      for (int32_t b = w * int32_t(sizeof(T)); b < pitch; ++b)
        if (bytes[size_t(y) * size_t(pitch) + size_t(b)] != 0x5A) return false;
    return true;
  }
  int32_t w, h, pitch;
  std::vector<uint8_t> bytes;
  Image image;
};

template <class T, class Fill>
void expect_fill(Environment* env, int32_t format, T value, Fill fill) {
  for (auto [w, h] : {std::pair{5, 3}, std::pair{1, 1}, std::pair{17, 2}}) {
    Elements<T> im(env, w, h, format);
    ASSERT_EQ(fill(&im.image, value), VNR_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const T got = im.get(x, y);
        ASSERT_EQ(std::memcmp(&got, &value, sizeof(T)), 0) << x << "," << y;
      }
    EXPECT_TRUE(im.padding_untouched());
  }
  // No rows: nothing written, success.
  Elements<T> none(env, 4, 0, format);
  EXPECT_EQ(fill(&none.image, value), VNR_OK);
  EXPECT_EQ(none.bytes[0], 0x5A);
  EXPECT_EQ(fill(nullptr, value), VNR_ERROR_PARAM);
}

TEST(SimpleImages, FillsWriteEveryElementOfEveryRow) {
  TestEnv env;
  expect_fill<uint8_t>(env.get(), 56, 0xC3, ImageUint8_clear);
  expect_fill<int32_t>(env.get(), 57, -123456789, ImageInt32_clear);
#if VNR_HAS_IMAGE_WIDE_CLEARS
  expect_fill<uint16_t>(env.get(), 60, 0xBEEF, ImageUint16_clear);
  expect_fill<float>(env.get(), 62, -0.0f, ImageFloat_clear);
  expect_fill<float>(env.get(), 62, 1.5e-40f, ImageFloat_clear);  // a subnormal keeps its pattern
#endif
}

TEST(SimpleImages, FillOfAnImageWithoutPlaneIsRefused) {
  TestEnv env;
  Image im;
  construct_Image(&im, env.get());
  im.width = 4;
  im.height = 4;
  EXPECT_EQ(ImageUint8_clear(&im, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageInt32_clear(&im, 1), VNR_ERROR_PARAM);
}

#if VNR_HAS_IMAGE_UINT8_TO_UINT16
TEST(SimpleImages, Uint8ToUint16ShiftsIntoTheHighByte) {
  TestEnv env;
  Elements<uint8_t> src(env.get(), 7, 4, 56, 5);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 7; ++x) src.set(x, y, uint8_t(x * 37 + y * 11));
  src.set(0, 0, 0xAB);
  Elements<uint16_t> dst(env.get(), 6, 3, 60, 2);  // smaller than the source: its own size counts
  ASSERT_EQ(ImageUint8_toUint16(&dst.image, &src.image), VNR_OK);
  EXPECT_EQ(dst.get(0, 0), 0xAB00);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(dst.get(x, y), uint16_t(src.get(x, y) * 256));
  EXPECT_TRUE(dst.padding_untouched());
  Elements<uint16_t> big(env.get(), 8, 3, 60);
  EXPECT_EQ(ImageUint8_toUint16(&big.image, &src.image), VNR_ERROR_PARAM);
  EXPECT_EQ(big.get(0, 0), 0x5A5A);
  EXPECT_EQ(ImageUint8_toUint16(nullptr, &src.image), VNR_ERROR_PARAM);
}
#endif

#if VNR_HAS_IMAGE_UINT16_TO_UINT8
TEST(SimpleImages, Uint16ToUint8KeepsTheHighByte) {
  TestEnv env;
  Elements<uint16_t> src(env.get(), 5, 5, 60, 6);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) src.set(x, y, uint16_t(0x1234 + x * 0x0F01 + y * 0x2203));
  Elements<uint8_t> dst(env.get(), 5, 4, 56, 1);
  ASSERT_EQ(ImageUint16_toUint8(&dst.image, &src.image), VNR_OK);
  EXPECT_EQ(dst.get(0, 0), 0x12);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(dst.get(x, y), uint8_t(src.get(x, y) >> 8));
  EXPECT_TRUE(dst.padding_untouched());
  Elements<uint8_t> tall(env.get(), 5, 6, 56);
  EXPECT_EQ(ImageUint16_toUint8(&tall.image, &src.image), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint16_toUint8(&tall.image, nullptr), VNR_ERROR_PARAM);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
