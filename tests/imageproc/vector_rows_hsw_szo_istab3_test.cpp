// The fast forms of the toolbox's YUV 4:2:0 to RGB rows and of its 8-bit and byte-pair area shrink
// against their scalar reference loops, byte for byte: exhaustively over small sizes, every destination
// layout and both chroma orders, at unaligned addresses and padded pitches, and on random data at a few
// large odd sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A buffer of exactly n bytes that starts `offset` bytes into its own allocation, so the sanitizers see
// an access past its end and the kernels see unaligned addresses.
struct Bytes {
  std::vector<uint8_t> store;
  uint8_t* p;
  Bytes(size_t n, int offset, uint32_t seed) : store(n + size_t(offset)) {
    std::mt19937 rng(seed);
    for (auto& b : store) b = uint8_t(rng());
    p = store.data() + offset;
  }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(store.begin(), store.end()); }
};

constexpr int32_t kRgbFormats[] = {IMAGE_FORMAT_RGB888, IMAGE_FORMAT_BGR888, IMAGE_FORMAT_BGRA8888,
                                   IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_ARGB8888};

int32_t bytes_per_pixel(int32_t format) {
  return format == IMAGE_FORMAT_RGB888 || format == IMAGE_FORMAT_BGR888 ? 3 : 4;
}

// One row pair (or a lone row) converted by both forms from the same inputs; the two outputs, their
// guard bytes included, must agree.
void check_row_pair(int32_t w, bool pair, bool u_first, int32_t format, int offset, uint32_t seed) {
  const int32_t bpp = bytes_per_pixel(format);
  const size_t out_bytes = size_t(bpp) * size_t(w);
  Bytes y0(size_t(w), offset, seed), y1(size_t(w), (offset + 1) % 4, seed + 1),
      c(size_t(2 * ((w + 1) / 2)), (offset + 2) % 4, seed + 2);
  Bytes fast0(out_bytes, (offset + 3) % 4, 7), fast1(out_bytes, offset, 8);
  Bytes ref0(out_bytes, (offset + 3) % 4, 7), ref1(out_bytes, offset, 8);
  detail::yuv_to_rgb_rows(fast0.p, pair ? fast1.p : nullptr, y0.p, pair ? y1.p : nullptr, c.p, u_first, w,
                          format, true);
  detail::yuv_to_rgb_rows(ref0.p, pair ? ref1.p : nullptr, y0.p, pair ? y1.p : nullptr, c.p, u_first, w,
                          format, false);
  ASSERT_EQ(fast0.bytes(), ref0.bytes()) << "w " << w << " format " << format << " offset " << offset;
  ASSERT_EQ(fast1.bytes(), ref1.bytes()) << "w " << w << " format " << format << " offset " << offset;
}

TEST(YuvToRgbRows, VectorFormEqualsScalarOverSmallWidthsAndOffsets) {
  uint32_t seed = 1;
  for (int32_t format : kRgbFormats)
    for (bool u_first : {true, false})
      for (bool pair : {true, false})
        for (int offset = 0; offset < 4; ++offset)
          for (int32_t w = 1; w <= 50; ++w) check_row_pair(w, pair, u_first, format, offset, seed++);
}

TEST(YuvToRgbRows, VectorFormEqualsScalarOnLargeOddRows) {
  uint32_t seed = 99;
  for (int32_t format : kRgbFormats)
    for (int32_t w : {1921, 4095, 1283})
      for (bool u_first : {true, false}) check_row_pair(w, true, u_first, format, 1, seed++);
}

// Every (U, V) pair once, under two luma rows that run through the byte range: each chroma term and each
// clamp of the matrix is met (a term off by one for a single pair shows).
TEST(YuvToRgbRows, VectorFormEqualsScalarForEveryChromaPair) {
  constexpr int32_t kW = 2 * 65536;
  std::vector<uint8_t> c(kW), y0(kW), y1(kW);
  for (int32_t k = 0; k < kW / 2; ++k) {
    c[2 * k] = uint8_t(k);
    c[2 * k + 1] = uint8_t(k >> 8);
  }
  for (int32_t x = 0; x < kW; ++x) {
    y0[x] = uint8_t(x * 7 + (x >> 9));
    y1[x] = uint8_t(255 - y0[x]);
  }
  for (int32_t format : kRgbFormats)
    for (bool u_first : {true, false}) {
      const size_t n = size_t(bytes_per_pixel(format)) * kW;
      std::vector<uint8_t> fast0(n), fast1(n), ref0(n), ref1(n);
      detail::yuv_to_rgb_rows(fast0.data(), fast1.data(), y0.data(), y1.data(), c.data(), u_first, kW, format,
                              true);
      detail::yuv_to_rgb_rows(ref0.data(), ref1.data(), y0.data(), y1.data(), c.data(), u_first, kW, format,
                              false);
      ASSERT_EQ(fast0, ref0) << "format " << format << " u first " << u_first;
      ASSERT_EQ(fast1, ref1) << "format " << format << " u first " << u_first;
    }
}

// The area shrink of one plane by both forms over the same source into two destinations whose every
// byte (the rows outside [y0, y1) and the pitch padding included) starts alike.
void check_shrink(int32_t ws, int32_t hs, int32_t wd, int32_t hd, int32_t channels, int32_t y0, int32_t y1,
                  int offset, int32_t pad, uint32_t seed) {
  const int32_t spitch = ws * channels + pad, dpitch = wd * channels + pad;
  Bytes src(size_t(spitch) * size_t(hs - 1) + size_t(ws * channels), offset, seed);
  const size_t dn = size_t(dpitch) * size_t(hd - 1) + size_t(wd * channels);
  Bytes fast(dn, (offset + 1) % 4, 5), ref(dn, (offset + 1) % 4, 5);
  const PlaneRef s{src.p, spitch, ws, hs};
  detail::shrink_average_bytes(PlaneRef{fast.p, dpitch, wd, hd}, s, channels, y0, y1, true);
  detail::shrink_average_bytes(PlaneRef{ref.p, dpitch, wd, hd}, s, channels, y0, y1, false);
  ASSERT_EQ(fast.bytes(), ref.bytes()) << ws << "x" << hs << " to " << wd << "x" << hd << " channels "
                                       << channels << " rows " << y0 << ".." << y1;
}

TEST(AreaShrinkRows, FastFormEqualsReferenceOverSmallSizes) {
  uint32_t seed = 3;
  for (int32_t channels : {1, 2})
    for (int32_t ws = 1; ws <= 18; ++ws)
      for (int32_t hs = 1; hs <= 7; ++hs)
        for (int32_t wd = 1; wd <= ws; ++wd)
          for (int32_t hd = 1; hd <= hs; ++hd, ++seed)
            check_shrink(ws, hs, wd, hd, channels, 0, hd, int(seed % 4), int32_t(seed % 3), seed);
}

// Strips: only the rows of [y0, y1) are written, the same ones by both forms (a range past the image
// is clipped).
TEST(AreaShrinkRows, FastFormEqualsReferenceOnStripsOfRows) {
  uint32_t seed = 11;
  for (int32_t channels : {1, 2})
    for (auto [y0, y1] :
         {std::pair{0, 1}, std::pair{1, 4}, std::pair{3, 9}, std::pair{5, 5}, std::pair{-2, 20}})
      check_shrink(37, 23, 13, 9, channels, y0, y1, 1, 3, seed++);
}

// Large odd sizes: factors near 2 and 4, a factor whose footprint covers more than 128 samples, a source
// row wider than the line buffer (chunks of columns), and cells too large for 32-bit sums (the reference
// serves them).
TEST(AreaShrinkRows, FastFormEqualsReferenceOnLargeOddSizes) {
  struct Case {
    int32_t ws, hs, wd, hd;
  };
  const Case cases[] = {{1283, 723, 641, 361}, {1283, 723, 320, 180}, {1283, 723, 97, 55},
                        {4101, 5, 1501, 2},    {2999, 3, 7, 1},       {601, 517, 3, 2}};
  uint32_t seed = 21;
  for (const Case& c : cases)
    for (int32_t channels : {1, 2}) check_shrink(c.ws, c.hs, c.wd, c.hd, channels, 0, c.hd, 3, 1, seed++);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
