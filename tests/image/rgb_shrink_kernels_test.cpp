// The NEON form of the green-sample luma shrink gives the bytes of the scalar form for every layout, green
// position and factor, over output widths around the 16-output step, odd widths, rectangles that start at
// odd columns and rows, and rows with padding. Sources are exact-size buffers, so the sanitizers see any
// read past the last pixel.
#include <gtest/gtest.h>

#include <vector>

#include "image/rgb_shrink_kernels.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// A source of `rows` rows of `row_bytes` bytes `pitch` apart, the last row ending the buffer.
std::vector<uint8_t> source(intptr_t row_bytes, intptr_t pitch, int32_t rows, uint32_t seed) {
  return random_bytes(size_t(pitch * (rows - 1) + row_bytes), seed);
}

// Shrinks the grid of `w` x `h` outputs whose rectangle starts at (left, top) in both forms and compares.
template <class MakePx>
void expect_forms_agree(int32_t bpp, const MakePx& make, int32_t left, int32_t top, int32_t w, int32_t h,
                        int32_t k, int32_t pad, uint32_t seed) {
  const int32_t width = left + k * w, rows = top + k * h;
  const intptr_t pitch = intptr_t{bpp} * width + pad;
  const std::vector<uint8_t> src = source(intptr_t{bpp} * width, pitch, rows, seed);
  const auto px = make(src.data(), pitch);
  const ShrinkGrid g{left, top, w, h, k};
  // Destination rows with padding that neither form may touch.
  Plane a(w + 3, h, 0x5A), b(w + 3, h, 0x5A);
  Image da = view(kShrinkFormatUint8, w, h, &a), db = view(kShrinkFormatUint8, w, h, &b);
  rgbk::shrink_green(&da, g, px, false);
  rgbk::shrink_green(&db, g, px, true);
  ASSERT_EQ(a.bytes, b.bytes) << "bpp " << bpp << " k " << k << " w " << w << " left " << left << " top "
                              << top << " pad " << pad;
}

template <class MakePx>
void sweep(int32_t bpp, const MakePx& make) {
  uint32_t seed = 1;
  for (int32_t k = 1; k <= 6; ++k)
    for (int32_t w = 0; w <= 50; ++w)
      for (int32_t left : {0, 1, 3})
        for (int32_t pad : {0, 5}) expect_forms_agree(bpp, make, left, left & 1, w, 2, k, pad, seed++);
}

TEST(RgbShrinkKernels, Rgb565FormsAgree) {
  sweep(2, [](const uint8_t* p, intptr_t pitch) { return rgbk::Green565{p, pitch}; });
}

TEST(RgbShrinkKernels, ThreeBytePixelFormsAgreeForEveryGreenPosition) {
  for (int32_t green = 0; green < 3; ++green)
    sweep(3, [green](const uint8_t* p, intptr_t pitch) { return rgbk::GreenBytes<3>{p, pitch, green}; });
}

TEST(RgbShrinkKernels, FourBytePixelFormsAgreeForEveryGreenPosition) {
  for (int32_t green = 0; green < 4; ++green)
    sweep(4, [green](const uint8_t* p, intptr_t pitch) { return rgbk::GreenBytes<4>{p, pitch, green}; });
}

// Every RGB565 word gives the same green in both forms, the widening by shift (63 -> 252).
TEST(RgbShrinkKernels, EveryRgb565GreenWidensTheSameInBothForms) {
  std::vector<uint8_t> s(2 * 65536);
  for (int v = 0; v < 65536; ++v) rgbk::store16(&s[size_t(2 * v)], uint16_t(v));
  Plane a(65536, 1), b(65536, 1);
  Image da = view(kShrinkFormatUint8, 65536, 1, &a), db = view(kShrinkFormatUint8, 65536, 1, &b);
  const rgbk::Green565 px{s.data(), intptr_t{2 * 65536}};
  rgbk::shrink_green(&da, ShrinkGrid{0, 0, 65536, 1, 1}, px, false);
  rgbk::shrink_green(&db, ShrinkGrid{0, 0, 65536, 1, 1}, px, true);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(b.bytes[0x07E0], 252);
  EXPECT_EQ(b.bytes[0xF81F], 0);
}

// Sums that need more than eight bits: all-255 greens give 255 at every factor.
TEST(RgbShrinkKernels, SaturatedGreensStay255) {
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t w = 32;
    std::vector<uint8_t> s(size_t(4 * k * w * k), 0xFF);
    Plane out(w, 1);
    Image d = view(kShrinkFormatUint8, w, 1, &out);
    rgbk::shrink_green(&d, ShrinkGrid{0, 0, w, 1, k}, rgbk::GreenBytes<4>{s.data(), intptr_t{4 * k * w}, 1},
                       true);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(size_t(w), 0xFF)) << k;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
