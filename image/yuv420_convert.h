// The conversion loops shared by the two 4:2:0 classes (planar and semi-planar), which differ only in
// where a pixel's chroma lies. One chroma sample serves the 2 x 2 block whose top-left pixel has even
// coordinates; it is replicated, not interpolated.
#pragma once

#include <cstdint>

#include "image/image_uint8888.h"
#include "image/plane_geometry.h"
#include "image/yuv_colour.h"
#include "image/yuv_rgb_rows.h"

namespace vnr::VNR_INSTANCE::yuv420 {

// One chroma row: the first and second chroma byte of column cx at first[step * cx] and
// second[step * cx], in storage order (U, V for the U-first layouts).
struct ChromaRow {
  const uint8_t* first;
  const uint8_t* second;
  int64_t step;
};

// Chroma of the planar layout: U in plane 1, V in plane 2, one byte per chroma column.
struct PlanarChroma {
  static bool accepts(int32_t format) { return format == IMAGE_FORMAT_YUV420_PLANAR; }
  const Image& im;
  int64_t columns;  // chroma columns that every chroma row really holds
  explicit PlanarChroma(const Image& image)
      : im(image),
        columns(planes::row_bytes(image, 1) < planes::row_bytes(image, 2) ? planes::row_bytes(image, 1)
                                                                          : planes::row_bytes(image, 2)) {}
  bool fits(int64_t n_rows) const {
    return planes::fits(im, 1, n_rows, columns) && planes::fits(im, 2, n_rows, columns);
  }
  ChromaRow row(int64_t cy) const { return {planes::row(im, 1, cy), planes::row(im, 2, cy), 1}; }
};

// Chroma of the semi-planar layout: pairs in plane 1, in storage order.
struct SemiplanarChroma {
  // The U-first and the V-first layouts; neither the fill nor the conversions tell them apart.
  static bool accepts(int32_t format) {
    return format == IMAGE_FORMAT_YUV420_SEMIPLANAR || format == IMAGE_FORMAT_YVU420_SEMIPLANAR;
  }
  const Image& im;
  int64_t columns;  // whole pairs that every chroma row really holds
  explicit SemiplanarChroma(const Image& image) : im(image), columns(planes::row_bytes(image, 1) / 2) {}
  bool fits(int64_t n_rows) const { return planes::fits(im, 1, n_rows, 2 * columns); }
  ChromaRow row(int64_t cy) const {
    const uint8_t* p = planes::row(im, 1, cy);
    return {p, p + 1, 2};
  }
};

// The image classes' matrix (colour::yuv_to_rgb) as the vector rows take it: 45941 = 2^15 + 13173 and
// 58065 = 2^15 + 25297, and the green term -((11272 U' + 23396 V') >> 15) is written as
// (-11272 U' - 23396 V' + 32767) >> 15, since -floor(a / 2^15) = floor((-a + 2^15 - 1) / 2^15).
inline constexpr yuvrgb::Matrix kVectorMatrix{
    {0, 1, 0, 13173, 0}, {0, 0, -11272, -23396, 32767}, {1, 0, 25297, 0, 0}};

// Converts rows top .. bottom - 1, pixels left .. right - 1 of the source, pairs (x, x + 1) sharing the
// chroma of x while x is below pair_end, then the single pixel x when x is still below right. Row y of
// the destination is plane 0 row y; put(row, x, colour) stores pixel x of it, in the byte layout that
// `layout` gives for the vector rows. With `vector` the leading sixteen-pixel groups of each row pair
// that shares a chroma row run the vector form (the same bytes); without it every pixel runs the scalar
// loop, the reference.
template <class ChromaPlanes, class Put>
void convert(const Image& dst, const Image& src, const ChromaPlanes& c, int64_t left, int64_t top,
             int64_t pair_end, int64_t right, int64_t bottom, const yuvrgb::Layout& layout, bool vector,
             const Put& put) {
  // Blocks whose chroma column lies past what a row holds (the last one of an odd width in the layouts
  // with rows of width / 2 chroma bytes) take the last column there is, or neutral chroma without any.
  const int64_t inside_end = pair_end < 2 * c.columns ? pair_end : 2 * c.columns;
  for (int64_t y = top; y < bottom;) {
    // An even row and the next one share their chroma row.
    const int64_t n_rows = (y & 1) == 0 && y + 1 < bottom ? 2 : 1;
    const ChromaRow ch = c.columns > 0 ? c.row(y >> 1) : ChromaRow{nullptr, nullptr, 0};
    int64_t vector_end = left;
    if (vector && c.columns > 0 && inside_end - left >= 16) {
      const int64_t k = left >> 1;
      const yuvrgb::ChromaRow vc{ch.first + ch.step * k, ch.second + ch.step * k, int32_t(ch.step)};
      uint8_t* out0 = planes::row(dst, 0, y) + layout.bpp * left;
      uint8_t* out1 = n_rows == 2 ? planes::row(dst, 0, y + 1) + layout.bpp * left : nullptr;
      const uint8_t* luma1 = n_rows == 2 ? planes::row(src, 0, y + 1) + left : nullptr;
      vector_end += yuvrgb::convert_rows16<kVectorMatrix>(out0, out1, planes::row(src, 0, y) + left, luma1,
                                                          vc, inside_end - left, layout);
    }
    for (int64_t r = y; r < y + n_rows; ++r) {
      const uint8_t* luma = planes::row(src, 0, r);
      uint8_t* out = planes::row(dst, 0, r);
      auto chroma = [&](int64_t x, int32_t* u, int32_t* v) {
        if (c.columns <= 0) {
          *u = *v = 128;
          return;
        }
        const int64_t cx = (x >> 1) < c.columns ? (x >> 1) : c.columns - 1;
        *u = ch.first[ch.step * cx];
        *v = ch.second[ch.step * cx];
      };
      const uint8_t* const first = ch.first;
      const uint8_t* const second = ch.second;
      const int64_t step = ch.step;
      int64_t x = vector_end;
      for (; x < inside_end; x += 2) {
        const int32_t u = first[step * (x >> 1)], v = second[step * (x >> 1)];
        put(out, x, colour::yuv_to_rgb(luma[x], u, v));
        put(out, x + 1, colour::yuv_to_rgb(luma[x + 1], u, v));
      }
      int32_t u, v;
      for (; x < pair_end; x += 2) {
        chroma(x, &u, &v);
        put(out, x, colour::yuv_to_rgb(luma[x], u, v));
        put(out, x + 1, colour::yuv_to_rgb(luma[x + 1], u, v));
      }
      if (x < right) {
        chroma(x, &u, &v);
        put(out, x, colour::yuv_to_rgb(luma[x], u, v));
      }
    }
    y += n_rows;
  }
}

// The RGB888 conversion of a rectangle, the same for both layouts: the rectangle is rounded to whole
// blocks (left and top down to even; right and bottom down to even unless they equal the destination's
// width and height) and the rounded values are stored back. A rectangle outside the source, or a
// destination without room for it, is refused before anything (the rectangle included) is written; so
// is a source of another layout.
template <class ChromaPlanes>
ErrorCode to_rgb888(Image* dst, const Image* src, Rect* rect, bool vector = true) {
  if (dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  if (!ChromaPlanes::accepts(src->format)) return VNR_ERROR_UNSUPPORTED;
  if (rect->left < 0 || rect->top < 0 || rect->right > src->width || rect->bottom > src->height)
    return VNR_ERROR_PARAM;
  const int32_t left = rect->left & ~1;
  const int32_t top = rect->top & ~1;
  const int32_t right = rect->right == dst->width ? rect->right : rect->right & ~1;
  const int32_t bottom = rect->bottom == dst->height ? rect->bottom : rect->bottom & ~1;
  const ChromaPlanes chroma(*src);
  if (top < bottom && left < right) {
    if (!planes::fits(*dst, 0, bottom, 3 * int64_t(right)) || dst->width < right) return VNR_ERROR_PARAM;
    if (!planes::fits(*src, 0, bottom, right) || !chroma.fits(((int64_t(bottom) - 1) >> 1) + 1))
      return VNR_ERROR_PARAM;
  }
  *rect = Rect{left, top, right, bottom};
  // An empty rectangle converts nothing (a zero-wide image may still have any number of rows).
  if (top >= bottom || left >= right) return VNR_OK;
  convert(*dst, *src, chroma, left, top, right & ~1, right, bottom, yuvrgb::Layout{3, 0, 1, 2, -1}, vector,
          [](uint8_t* row, int64_t x, colour::Rgb c) { colour::store_rgb888(row + 3 * x, c); });
  return VNR_OK;
}

template <class ChromaPlanes>
ErrorCode to_rgb888(Image* dst, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  Rect whole{0, 0, src->width, src->height};
  return to_rgb888<ChromaPlanes>(dst, src, &whole);
}

// The four-channel conversion of the whole source into the destination's byte order; a destination of
// another format, or a source of another layout, gives VNR_ERROR_UNSUPPORTED.
template <class ChromaPlanes>
ErrorCode to_uint8888(Image* dst, const Image* src, bool vector = true) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  colour::Rgb32Order order{0, 1, 2, 3};
  if (ImageUint8888_getUint8888Index(&order.b, &order.g, &order.r, &order.a, dst->format) != VNR_OK)
    return VNR_ERROR_UNSUPPORTED;
  if (!ChromaPlanes::accepts(src->format)) return VNR_ERROR_UNSUPPORTED;
  const int64_t w = src->width;
  const int64_t h = src->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  const ChromaPlanes chroma(*src);
  if (!planes::fits(*src, 0, h, w) || !chroma.fits((h + 1) >> 1)) return VNR_ERROR_PARAM;
  if (!planes::fits(*dst, 0, h, 4 * w) || dst->width < w) return VNR_ERROR_PARAM;
  // The vector rows store whole pixels, so they need the four positions to be distinct.
  const auto bit = [](int32_t p) { return p >= 0 && p < 4 ? 1 << p : 16; };
  const bool distinct = (bit(order.b) | bit(order.g) | bit(order.r) | bit(order.a)) == 15;
  convert(*dst, *src, chroma, 0, 0, w & ~1, w, h, yuvrgb::Layout{4, order.r, order.g, order.b, order.a},
          vector && distinct,
          [&order](uint8_t* row, int64_t x, colour::Rgb c) { colour::store_rgb32(row + 4 * x, order, c); });
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE::yuv420
