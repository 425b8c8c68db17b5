// The exported luma shrinks of the vectorised build (RGB565, four-channel, RGB888, 8-bit Bayer) give the
// bytes of the scalar forms on rectangles wide enough for several vector steps, starting at odd columns.
#include <gtest/gtest.h>

#include <vector>

#include "image/bayer_common.h"
#include "image/image_bayer8.h"
#include "image/image_bayer_unpacked.h"
#include "image/image_rgb565.h"
#include "image/image_rgb888.h"
#include "image/image_uint8888.h"
#include "image/rgb_shrink_kernels.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// Without these two flags the exported shrinks would not take the vector path, and the tests would
// compare scalar output with itself. The build stops here instead.
static_assert(kProfile.rgb_shrink_neon && kProfile.bayer_shrink_neon);

// Copies only the visible width of each row, so padding bytes, which the shrinks need not set,
// stay out of the comparison. The 64-bit product keeps the row offset from overflowing.
std::vector<uint8_t> rows_of(const Image& im) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < im.height; ++y) {
    const uint8_t* r = im.dat0 + int64_t(y) * image_pitch(&im, 0);
    v.insert(v.end(), r, r + im.width);
  }
  return v;
}

// Sample accessor for the scalar Bayer reference: one byte per sample, addressed by column and
// row.
struct Bytes {
  const uint8_t* base;
  intptr_t pitch;
  int32_t operator()(int32_t x, int32_t y) const { return base[y * pitch + x]; }
};

TEST(LumaShrinkNeon, ExportedShrinksMatchTheScalarForms) {
  Env env;
  const int32_t w = 141, h = 13;
  for (int32_t bpp : {1, 2, 3, 4}) {
    // The seven extra bytes make the pitch differ from the packed row size, for example 430
    // instead of 423 at three bytes per pixel, so a kernel that steps by width goes wrong from the
    // second row.
    Plane p(bpp * w + 7, h);
    p.bytes = random_bytes(p.bytes.size(), uint32_t(bpp));
    const int32_t format = bpp == 1 ? 37 : bpp == 2 ? 0 : bpp == 3 ? 1 : 3;
    Image src = view(format, w, h, &p);
    for (int32_t k = 1; k <= 6; ++k) {
      // The rectangle is 138 x 12, so even factor 6 leaves 23 outputs in a row, more than one step
      // of 16 and not a multiple of it.
      const Rect rect{3, 1, w, h};
      Image got, want;
      construct_Image(&got, &env.env);
      construct_Image(&want, &env.env);
      ErrorCode st;
      if (bpp == 1) {
        st = ImageBayer8_toYUint8Shrink(&got, &src, &rect, k);
        ASSERT_EQ(bayer::shrink(&want, &src, &rect, k, bayer::Depth::eight, 0, true,
                                Bytes{p.bytes.data(), p.pitch}),
                  VNR_OK);
      } else {
        st = bpp == 2   ? ImageRgb565_toYUint8Shrink(&got, &src, &rect, k)
             : bpp == 3 ? ImageRgb888_toYUint8Shrink(&got, &src, &rect, k)
                        : ImageUint8888_toYUint8Shrink(&got, &src, &rect, k);
        // shrink_begin has to run first: it sizes the destination and fills the grid that
        // shrink_green then walks. The final false selects the scalar form.
        ShrinkGrid g{};
        ASSERT_EQ(shrink_begin(&want, &src, &rect, k, &g), VNR_OK);
        if (bpp == 2)
          rgbk::shrink_green(&want, g, rgbk::Green565{p.bytes.data(), p.pitch}, false);
        else if (bpp == 3)
          rgbk::shrink_green(&want, g, rgbk::GreenBytes<3>{p.bytes.data(), p.pitch, 1}, false);
        else
          rgbk::shrink_green(&want, g, rgbk::GreenBytes<4>{p.bytes.data(), p.pitch, 1}, false);
      }
      ASSERT_EQ(st, VNR_OK) << bpp << " " << k;
      EXPECT_EQ(rows_of(got), rows_of(want)) << "bpp " << bpp << " k " << k;
      Image_init(&got, 0, 0, nullptr, IMAGE_FORMAT_NONE);
      Image_init(&want, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    }
  }
}

// The unpacked Bayer depths through their exported shrinks: 10-bit (shift 2), 12-bit (4) and 16-bit (8).
TEST(LumaShrinkNeon, ExportedUnpackedBayerShrinksMatchTheScalarRule) {
  Env env;
  const int32_t w = 141, h = 13;
  // The shift brings the largest sample of each depth to 255: 1023 >> 2, 4095 >> 4 and 65535 >> 8.
  const struct {
    int32_t id, shift;
    ErrorCode (*op)(Image*, const Image*, const Rect*, int32_t);
  } depths[] = {{41, 2, ImageBayer10Unpacked_toYUint8Shrink},
                {50, 4, ImageBayer12Unpacked_toYUint8Shrink},
                {55, 8, ImageBayer16_toYUint8Shrink}};
  for (const auto& d : depths) {
    // Two bytes per sample plus six gives a pitch of 288, which is even, so 16-bit samples keep
    // the same alignment in each row.
    Plane p(2 * w + 6, h);
    // Random bytes also set bits above the 10 or 12 that a sample uses, so both forms must treat
    // those stray bits alike.
    p.bytes = random_bytes(p.bytes.size(), uint32_t(d.id));
    Image src = view(d.id, w, h, &p);
    for (int32_t k = 1; k <= 6; ++k) {
      const Rect rect{3, 1, w, h};
      Image got, want;
      construct_Image(&got, &env.env);
      construct_Image(&want, &env.env);
      ASSERT_EQ(d.op(&got, &src, &rect, k), VNR_OK);
      ASSERT_EQ(bayer::shrink(&want, &src, &rect, k, bayer::Depth::unpacked, d.shift, true,
                              bayer::Words{p.bytes.data(), p.pitch}),
                VNR_OK);
      EXPECT_EQ(rows_of(got), rows_of(want)) << "id " << d.id << " k " << k;
      Image_init(&got, 0, 0, nullptr, IMAGE_FORMAT_NONE);
      Image_init(&want, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
