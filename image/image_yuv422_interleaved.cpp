#include "image/image_yuv422_interleaved.h"

#include "image/image_uint8888.h"
#include "image/plane_geometry.h"
#include "image/shrink.h"
#include "image/yuv_colour.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Y0, Y1, U, V positions inside a group, by format id 15 to 22.
constexpr int32_t kOrders[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                   {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};

struct Order {
  int32_t y0, y1, u, v;
};

bool order_of(int32_t format, Order* o) {
  return ImageYuv422Interleaved_getYuvIndex(&o->y0, &o->y1, &o->u, &o->v, format) == VNR_OK;
}

// Bytes from a row's start through pixel n - 1: whole groups, and for an odd n the three bytes of the last
// half group that a row of the older layouts ends with (its lumas lie at positions 0 to 2).
int64_t bytes_through(int64_t n) {
  return 2 * n + (n & 1);
}

struct Yuv422Luma {
  const uint8_t* plane;
  int32_t pitch;
  int32_t y0, y1;
  const uint8_t* row(int32_t y) const { return plane + int64_t(y) * pitch; }
  uint8_t at(const uint8_t* r, int32_t x) const { return r[4 * int64_t(x >> 1) + ((x & 1) ? y1 : y0)]; }
};

// True when the bytes [a, a + na) and [b, b + nb) share an address.
[[maybe_unused]] bool overlap(const void* a, int64_t na, const void* b, int64_t nb) {
  const auto pa = reinterpret_cast<uintptr_t>(a);
  const auto pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + uint64_t(nb) && pb < pa + uint64_t(na);
}

#if VNR_HAS_YUV422_TO_RGB
// A chroma byte of the last group of an odd-width row. That group may be a half group whose fourth byte
// lies past the row; a component missing there is taken from the group before it, or is neutral in a row
// of one pixel.
uint8_t edge_chroma(const uint8_t* group, int32_t pos, int64_t avail, bool has_previous) {
  if (pos < avail) return group[pos];
  return has_previous ? group[pos - 4] : uint8_t(128);
}

// Converts every pixel of the source with its group's chroma and hands (y, x, colour) to store.
template <class Store>
void convert_rows(const Image& src, const Order& o, const Store& store) {
  const int64_t w = src.width;
  const int64_t pairs = w >> 1;
  const int64_t avail = planes::row_bytes(src, 0) - 4 * pairs;
  if (w <= 0) return;  // no pixels, whatever the number of rows
  for (int64_t y = 0; y < src.height; ++y) {
    const uint8_t* r = planes::row(src, 0, y);
    for (int64_t g = 0; g < pairs; ++g) {
      const uint8_t* q = r + 4 * g;
      store(y, 2 * g, colour::yuv_to_rgb(q[o.y0], q[o.u], q[o.v]));
      store(y, 2 * g + 1, colour::yuv_to_rgb(q[o.y1], q[o.u], q[o.v]));
    }
    if (w & 1) {
      const uint8_t* q = r + 4 * pairs;
      store(y, w - 1,
            colour::yuv_to_rgb(q[o.y0], edge_chroma(q, o.u, avail, pairs > 0),
                               edge_chroma(q, o.v, avail, pairs > 0)));
    }
  }
}

// The checks of a whole-image conversion into bpp bytes per pixel: a source with its rows, a destination
// with room for every pixel.
ErrorCode check_conversion(const Image& dst, const Image& src, int64_t bpp) {
  if (src.width <= 0 || src.height <= 0) return VNR_OK;
  if (!planes::fits(src, 0, src.height, bytes_through(src.width))) return VNR_ERROR_PARAM;
  if (!planes::fits(dst, 0, src.height, bpp * src.width) || dst.width < src.width) return VNR_ERROR_PARAM;
  return VNR_OK;
}
#endif

}  // namespace

ErrorCode ImageYuv422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v,
                                             int32_t format) {
  if (format < 15 || format > 22 || !((kClassProfile.yuv422_orders >> format) & 1))
    return VNR_ERROR_UNSUPPORTED;
  if (y0 == nullptr || y1 == nullptr || u == nullptr || v == nullptr) return VNR_ERROR_PARAM;
  const int32_t* o = kOrders[format - 15];
  *y0 = o[0];
  *y1 = o[1];
  *u = o[2];
  *v = o[3];
  return VNR_OK;
}

namespace yuv422_detail {

// A row holds whole groups in the padded layouts and ends with a half group of three bytes at an odd
// width in the others: the fill writes what the row holds.
static int64_t fill_bytes(const Image& image) {
  const int64_t groups = (int64_t(image.width) + 1) >> 1;
  const int64_t rb = planes::row_bytes(image, 0);
  return 4 * groups < rb ? 4 * groups : rb;
}

void clear_scalar(const Image& image, const uint8_t group[4]) {
  const int64_t n = fill_bytes(image);
  for (int64_t y = 0; y < image.height; ++y) {
    uint8_t* r = planes::row(image, 0, y);
    for (int64_t b = 0; b < n; ++b) r[b] = group[b & 3];
  }
}

void clear_neon(const Image& image, const uint8_t group[4]) {
  const int64_t n = fill_bytes(image);
  uint8_t pattern[16];
  for (int b = 0; b < 16; ++b) pattern[b] = group[b & 3];
  const uint8x16_t v = vld1q_u8(pattern);
  for (int64_t y = 0; y < image.height; ++y) {
    uint8_t* r = planes::row(image, 0, y);
    int64_t b = 0;
    for (; b + 16 <= n; b += 16) vst1q_u8(r + b, v);
    for (; b < n; ++b) r[b] = group[b & 3];
  }
}

void shrink_scalar(Image* dst, const Image& src, const ShrinkGrid& g, int32_t y0, int32_t y1) {
  shrink_sample(dst, g, Yuv422Luma{src.dat0, image_pitch(&src, 0), y0, y1});
}

void shrink_neon(Image* dst, const Image& src, const ShrinkGrid& g, int32_t y0, int32_t y1) {
  const Yuv422Luma luma{src.dat0, image_pitch(&src, 0), y0, y1};
  if (g.k != 1 && g.k != 2 && g.k != 4) {
    shrink_sample(dst, g, luma);
    return;
  }
  // Every vector step reads whole groups: the last pixel it needs is followed by a pixel of the same
  // block, so its group is never the half group at the end of an odd-width row.
  const int32_t second = g.k == 1 ? 0 : g.k == 2 ? 1 : 2;
  for (int32_t j = 0; j < g.height; ++j) {
    const int32_t y = g.top + g.k * j;
    const uint8_t* r0 = luma.row(y) + 2 * int64_t(g.left);  // left is even: the start of its group
    const uint8_t* r1 = luma.row(y + second) + 2 * int64_t(g.left);
    uint8_t* out = shrink_dst_row(dst, j);
    const int32_t n = g.width;
    int32_t i = 0;
    if (g.k == 1) {
      for (; i + 32 <= n; i += 32) {
        const uint8x16x4_t q = vld4q_u8(r0 + 2 * int64_t(i));
        uint8x16x2_t pair;
        pair.val[0] = q.val[y0];
        pair.val[1] = q.val[y1];
        vst2q_u8(out + i, pair);
      }
    } else if (g.k == 2) {
      for (; i + 16 <= n; i += 16) {
        const uint8x16x4_t a = vld4q_u8(r0 + 4 * int64_t(i));
        const uint8x16x4_t b = vld4q_u8(r1 + 4 * int64_t(i));
        vst1q_u8(out + i, vhaddq_u8(a.val[y0], b.val[y1]));
      }
    } else {
      for (; i + 16 <= n; i += 16) {
        const uint8_t* a = r0 + 8 * int64_t(i);
        const uint8_t* b = r1 + 8 * int64_t(i);
        // Y0 of 32 consecutive groups per row, split into the groups at block offsets 0 and 2.
        const uint8x16x2_t ta = vuzpq_u8(vld4q_u8(a).val[y0], vld4q_u8(a + 64).val[y0]);
        const uint8x16x2_t tb = vuzpq_u8(vld4q_u8(b).val[y0], vld4q_u8(b + 64).val[y0]);
        const uint16x8_t lo = vaddq_u16(vaddl_u8(vget_low_u8(ta.val[0]), vget_low_u8(ta.val[1])),
                                        vaddl_u8(vget_low_u8(tb.val[0]), vget_low_u8(tb.val[1])));
        const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(ta.val[0]), vget_high_u8(ta.val[1])),
                                        vaddl_u8(vget_high_u8(tb.val[0]), vget_high_u8(tb.val[1])));
        vst1q_u8(out + i, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
      }
    }
    shrink_sample_row(out, luma, g.left, y, n, g.k, i);  // the rest of the row
  }
}

}  // namespace yuv422_detail

ErrorCode ImageYuv422Interleaved_clear_sub(Image* image, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  if (image->width <= 0 || image->height <= 0) return VNR_OK;
  if (!planes::fits(*image, 0, image->height, yuv422_detail::fill_bytes(*image))) return VNR_ERROR_PARAM;
  const uint8_t group[4] = {b0, b1, b2, b3};
  if constexpr (kClassProfile.yuv_loops_vectorised) {
    yuv422_detail::clear_neon(*image, group);
  } else {
    yuv422_detail::clear_scalar(*image, group);
  }
  return VNR_OK;
}

ErrorCode ImageYuv422Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  ShrinkGrid g;
  const ErrorCode st = shrink_begin(dst, src, rect, k, &g);
  if (st != VNR_OK) return st;
  Order o;
  if (!order_of(src->format, &o)) return VNR_ERROR_PARAM;
  if (!planes::fits(*src, 0, rect->bottom, bytes_through(rect->right))) return VNR_ERROR_PARAM;
  // An odd left starts at the even pixel before it, the first pixel of its group.
  g.left = rect->left & ~1;
  if constexpr (kClassProfile.yuv_loops_vectorised) {
    const int64_t src_bytes = (int64_t(rect->bottom) - 1) * image_pitch(src, 0) + bytes_through(rect->right);
    const int64_t dst_bytes = (int64_t(g.height) - 1) * image_pitch(dst, 0) + g.width;
    if (g.width >= 64 && !overlap(dst->dat0, dst_bytes, src->dat0, src_bytes)) {
      yuv422_detail::shrink_neon(dst, *src, g, o.y0, o.y1);
      return VNR_OK;
    }
  }
  yuv422_detail::shrink_scalar(dst, *src, g, o.y0, o.y1);
  return VNR_OK;
}

#if VNR_HAS_YUV422_TO_RGB
ErrorCode ImageYuv422Interleaved_toRgb888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  Order o;
  if (!order_of(src->format, &o)) return VNR_ERROR_UNSUPPORTED;
  const ErrorCode st = check_conversion(*dst, *src, 3);
  if (st != VNR_OK) return st;
  convert_rows(*src, o, [dst](int64_t y, int64_t x, colour::Rgb c) {
    colour::store_rgb888(planes::row(*dst, 0, y) + 3 * x, c);
  });
  return VNR_OK;
}
#endif

#if VNR_HAS_YUV422_TO_UINT8888
ErrorCode ImageYuv422Interleaved_toUint8888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  colour::Rgb32Order d{0, 1, 2, 3};
  if (ImageUint8888_getUint8888Index(&d.b, &d.g, &d.r, &d.a, dst->format) != VNR_OK)
    return VNR_ERROR_UNSUPPORTED;
  Order o;
  if (!order_of(src->format, &o)) return VNR_ERROR_UNSUPPORTED;
  const ErrorCode st = check_conversion(*dst, *src, 4);
  if (st != VNR_OK) return st;
  convert_rows(*src, o, [dst, &d](int64_t y, int64_t x, colour::Rgb c) {
    colour::store_rgb32(planes::row(*dst, 0, y) + 4 * x, d, c);
  });
  return VNR_OK;
}
#endif

}  // namespace vnr::VNR_INSTANCE
