// The conversion loops shared by the two 4:2:0 classes (planar and semi-planar), which differ only in
// where a pixel's chroma lies. One chroma sample serves the 2 x 2 block whose top-left pixel has even
// coordinates; it is replicated, not interpolated.
#pragma once

#include <cstdint>

#include "image/plane_geometry.h"
#include "image/yuv_colour.h"

namespace vnr::VNR_INSTANCE::yuv420 {

struct Chroma {
  uint8_t first, second;  // in storage order: U, V for the U-first layouts
};

// Chroma of the planar layout: U in plane 1, V in plane 2, one byte per chroma column.
struct PlanarChroma {
  const Image& im;
  int64_t columns;  // chroma columns that every chroma row really holds
  explicit PlanarChroma(const Image& image)
      : im(image),
        columns(planes::row_bytes(image, 1) < planes::row_bytes(image, 2) ? planes::row_bytes(image, 1)
                                                                          : planes::row_bytes(image, 2)) {}
  bool fits(int64_t n_rows) const {
    return planes::fits(im, 1, n_rows, columns) && planes::fits(im, 2, n_rows, columns);
  }
  Chroma at(int64_t cy, int64_t cx) const { return {planes::row(im, 1, cy)[cx], planes::row(im, 2, cy)[cx]}; }
};

// Chroma of the semi-planar layout: pairs in plane 1, in storage order.
struct SemiplanarChroma {
  const Image& im;
  int64_t columns;  // whole pairs that every chroma row really holds
  explicit SemiplanarChroma(const Image& image) : im(image), columns(planes::row_bytes(image, 1) / 2) {}
  bool fits(int64_t n_rows) const { return planes::fits(im, 1, n_rows, 2 * columns); }
  Chroma at(int64_t cy, int64_t cx) const {
    const uint8_t* p = planes::row(im, 1, cy) + 2 * cx;
    return {p[0], p[1]};
  }
};

// The chroma of column cx, or of the last column a row holds where an odd width leaves the block of the
// last pixel without chroma of its own; neutral where a row holds none.
template <class ChromaPlanes>
Chroma chroma_at(const ChromaPlanes& c, int64_t cy, int64_t cx) {
  if (c.columns <= 0) return {128, 128};
  return c.at(cy, cx < c.columns ? cx : c.columns - 1);
}

// Converts rows top .. bottom - 1, pixels left .. right - 1 of the source, pairs (x, x + 1) sharing the
// chroma of x while x is below pair_end, then the single pixel x when x is still below right; hands
// (y, x, colour) to store.
template <class ChromaPlanes, class Store>
void convert(const Image& src, const ChromaPlanes& c, int64_t left, int64_t top, int64_t pair_end,
             int64_t right, int64_t bottom, const Store& store) {
  for (int64_t y = top; y < bottom; ++y) {
    const uint8_t* luma = planes::row(src, 0, y);
    const int64_t cy = y >> 1;
    int64_t x = left;
    for (; x < pair_end; x += 2) {
      const Chroma ch = chroma_at(c, cy, x >> 1);
      store(y, x, colour::yuv_to_rgb(luma[x], ch.first, ch.second));
      store(y, x + 1, colour::yuv_to_rgb(luma[x + 1], ch.first, ch.second));
    }
    if (x < right) {
      const Chroma ch = chroma_at(c, cy, x >> 1);
      store(y, x, colour::yuv_to_rgb(luma[x], ch.first, ch.second));
    }
  }
}

// The RGB888 conversion of a rectangle, the same for both layouts: the rectangle is rounded to whole
// blocks (left and top down to even; right and bottom down to even unless they equal the destination's
// width and height) and the rounded values are stored back. A rectangle outside the source, or a
// destination without room for it, is refused before anything (the rectangle included) is written.
template <class ChromaPlanes>
ErrorCode to_rgb888(Image* dst, const Image* src, Rect* rect) {
  if (dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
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
  if (top >= bottom) return VNR_OK;
  convert(*src, chroma, left, top, right & ~1, right, bottom, [dst](int64_t y, int64_t x, colour::Rgb c) {
    colour::store_rgb888(planes::row(*dst, 0, y) + 3 * x, c);
  });
  return VNR_OK;
}

// The four-channel conversion of the whole source into the destination's byte order.
template <class ChromaPlanes>
ErrorCode to_uint8888(Image* dst, const Image* src, const colour::Rgb32Order& order) {
  const int64_t w = src->width;
  const int64_t h = src->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  const ChromaPlanes chroma(*src);
  if (!planes::fits(*src, 0, h, w) || !chroma.fits((h + 1) >> 1)) return VNR_ERROR_PARAM;
  if (!planes::fits(*dst, 0, h, 4 * w) || dst->width < w) return VNR_ERROR_PARAM;
  convert(*src, chroma, 0, 0, w & ~1, w, h, [dst, &order](int64_t y, int64_t x, colour::Rgb c) {
    colour::store_rgb32(planes::row(*dst, 0, y) + 4 * x, order, c);
  });
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE::yuv420
