#include "image/image_yuv444_interleaved.h"

#if VNR_HAS_YUV444_INTERLEAVED

#include "image/plane_geometry.h"
#include "image/shrink.h"
#include "image/yuv_colour.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Y, U, V positions inside a pixel, by format id 29 to 34.
constexpr int32_t kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// Bytes of the source pixel that stand for R, G and B at the four cells of a 2 x 2 block (even row, even
// column first), by Bayer order 36 to 39.
constexpr int32_t kBayerCells[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};

int64_t fill_pixels(const Image& image) {
  const int64_t fit = planes::row_bytes(image, 0) / 3;
  return image.width < fit ? image.width : fit;
}

}  // namespace

namespace yuv444_detail {

void clear_scalar(const Image& image, const uint8_t pixel[3]) {
  const int64_t n = fill_pixels(image);
  for (int64_t y = 0; y < image.height; ++y) {
    uint8_t* r = planes::row(image, 0, y);
    for (int64_t x = 0; x < n; ++x) {
      r[3 * x] = pixel[0];
      r[3 * x + 1] = pixel[1];
      r[3 * x + 2] = pixel[2];
    }
  }
}

void clear_neon(const Image& image, const uint8_t pixel[3]) {
  const int64_t n = fill_pixels(image);
  uint8x16x3_t v;
  v.val[0] = vdupq_n_u8(pixel[0]);
  v.val[1] = vdupq_n_u8(pixel[1]);
  v.val[2] = vdupq_n_u8(pixel[2]);
  for (int64_t y = 0; y < image.height; ++y) {
    uint8_t* r = planes::row(image, 0, y);
    int64_t x = 0;
    for (; x + 16 <= n; x += 16) vst3q_u8(r + 3 * x, v);  // 48 bytes, sixteen pixels
    for (; x < n; ++x) {
      r[3 * x] = pixel[0];
      r[3 * x + 1] = pixel[1];
      r[3 * x + 2] = pixel[2];
    }
  }
}

}  // namespace yuv444_detail

ErrorCode ImageYuv444Interleaved_getYuvIndex(int32_t* y, int32_t* u, int32_t* v, int32_t format) {
  if (format < 29 || format > 34) return VNR_ERROR_UNSUPPORTED;
  if (y == nullptr || u == nullptr || v == nullptr) return VNR_ERROR_PARAM;
  *y = kOrders[format - 29][0];
  *u = kOrders[format - 29][1];
  *v = kOrders[format - 29][2];
  return VNR_OK;
}

ErrorCode ImageYuv444Interleaved_clear_sub(Image* image, uint8_t b0, uint8_t b1, uint8_t b2) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  if (image->width <= 0 || image->height <= 0) return VNR_OK;
  if (!planes::fits(*image, 0, image->height, 3 * fill_pixels(*image))) return VNR_ERROR_PARAM;
  const uint8_t pixel[3] = {b0, b1, b2};
  if constexpr (kClassProfile.yuv_loops_vectorised) {
    yuv444_detail::clear_neon(*image, pixel);
  } else {
    yuv444_detail::clear_scalar(*image, pixel);
  }
  return VNR_OK;
}

ErrorCode ImageYuv444Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  ShrinkGrid g;
  const ErrorCode st = shrink_begin(dst, src, rect, k, &g);
  if (st != VNR_OK) return st;
  if (src->format < 29 || src->format > 34) return VNR_ERROR_PARAM;
  if (!planes::fits(*src, 0, rect->bottom, 3 * int64_t(rect->right))) return VNR_ERROR_PARAM;
  const int32_t luma = kOrders[src->format - 29][0];
  shrink_sample(dst, g, StridedLuma{src->dat0 + luma, image_pitch(src, 0), 3});
  return VNR_OK;
}

// The rectangle is a part of the sampling grid, the source rescaled to the destination's size (or to the
// rectangle's own size along a side where the destination has none): grid cell (x, y) shows source pixel
// (source width * x / grid width, source height * y / grid height), and the rectangle's top-left cell
// lands on destination pixel (0, 0).
static ErrorCode to_rgb888_rect(Image* dst, const Image* src, const Rect* rect) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (src->format < 29 || src->format > 34) return VNR_ERROR_UNSUPPORTED;
  const Rect r = rect != nullptr ? *rect : Rect{0, 0, src->width, src->height};
  const int64_t gw = dst->width != 0 ? dst->width : int64_t(r.right) - r.left;
  const int64_t gh = dst->height != 0 ? dst->height : int64_t(r.bottom) - r.top;
  if (gw < 1 || gh < 1) return VNR_ERROR_GENERIC;
  // Cells outside the grid would sample pixels outside the source.
  if (r.left < 0 || r.top < 0 || r.right > gw || r.bottom > gh) return VNR_ERROR_PARAM;
  if (r.bottom <= r.top || r.right <= r.left) return VNR_OK;
  const int64_t cols = int64_t(r.right) - r.left;
  const int64_t n_rows = int64_t(r.bottom) - r.top;
  if (src->width <= 0 || src->height <= 0 || !planes::fits(*src, 0, src->height, 3 * int64_t(src->width)))
    return VNR_ERROR_PARAM;
  if (dst->width < cols || !planes::fits(*dst, 0, n_rows, 3 * cols)) return VNR_ERROR_PARAM;
  const int32_t* o = kOrders[src->format - 29];
  for (int64_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = planes::row(*src, 0, src->height * y / gh);
    uint8_t* d = planes::row(*dst, 0, y - r.top);
    for (int64_t x = r.left; x < r.right; ++x) {
      const uint8_t* px = s + 3 * (src->width * x / gw);
      colour::store_rgb888(d + 3 * (x - r.left), colour::yuv_to_rgb(px[o[0]], px[o[1]], px[o[2]]));
    }
  }
  return VNR_OK;
}

#if VNR_YUV444_RGB888_TAKES_RECT
ErrorCode ImageYuv444Interleaved_toRgb888(Image* dst, const Image* src, const Rect* rect) {
  return to_rgb888_rect(dst, src, rect);
}
#else
ErrorCode ImageYuv444Interleaved_toRgb888(Image* dst, const Image* src) {
  return to_rgb888_rect(dst, src, nullptr);
}

ErrorCode ImageYuv444Interleaved_toRgb888_withRect(Image* dst, const Image* src, const Rect* rect) {
  return to_rgb888_rect(dst, src, rect);
}
#endif

ErrorCode ImageYuv444Interleaved_toBayer8(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t order = dst->format;
  if (order < 36 || order > 39) return VNR_ERROR_PARAM;
  const int32_t w = src->width & ~1;
  const int32_t h = src->height & ~1;
  if (w > 0 && h > 0 && !planes::fits(*src, 0, h, 3 * int64_t(w))) return VNR_ERROR_PARAM;
  if (Image_init(dst, w, h, nullptr, order) != VNR_OK) return VNR_ERROR_MALLOC;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  const int32_t* c = kBayerCells[order - 36];
  for (int64_t y = 0; y < h; y += 2) {
    const uint8_t* s0 = planes::row(*src, 0, y);
    const uint8_t* s1 = planes::row(*src, 0, y + 1);
    uint8_t* d0 = planes::row(*dst, 0, y);
    uint8_t* d1 = planes::row(*dst, 0, y + 1);
    for (int64_t x = 0; x < w; x += 2) {
      d0[x] = s0[3 * x + c[0]];
      d0[x + 1] = s0[3 * x + 3 + c[1]];
      d1[x] = s1[3 * x + c[2]];
      d1[x + 1] = s1[3 * x + 3 + c[3]];
    }
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_YUV444_INTERLEAVED
