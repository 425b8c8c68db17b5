/*
 * Converts 24-bit RGB images to YUV, Bayer, four-channel, RGB565 and 16-bit layouts, and also
 * fills them and shrinks their green byte. Most exported functions are thin: they choose a layout,
 * an extent or a channel order and hand over to local helpers or shared kernels. The fill, the
 * mosaics, packed 4:2:2 and interleaved 4:4:4 take the channel order from the image's id, while
 * the planar, four-channel, RGB565 and 16-bit outputs take no order from it. Build switches decide
 * which entry points exist and, for packed 4:2:2, which parameters they take.
 */
#include "image/image_rgb888.h"

#if VNR_HAS_IMAGE_RGB888

#include "image/bayer_common.h"
#include "image/rgb_kernels.h"
#include "image/rgb_yuv.h"

namespace vnr::VNR_INSTANCE {
namespace {

using rgbyuv::Chroma;
using rgbyuv::pitch_of;
using rgbyuv::Rgb;

struct Order {
  int32_t r = 0, g = 1, b = 2;
};

// The byte order of the source's id, as the operations that follow the id take it: an id the lookup does
// not know leaves all three positions 0. Without the id-dependent order (istab3) bytes are R, G, B.
Order order_of(const Image& im) {
  Order o;
  // The status is not needed: the three positions already hold the outcome, such as 2, 1, 0 for id
  // 2.
  if (kProfile.rgb_order_from_id) ImageRgb888_getRgbIndex(&im, &o.r, &o.g, &o.b);
  return o;
}

using Reader = rgbyuv::ChannelReader<3>;

// Most conversions read bytes 0, 1, 2 as R, G, B whatever the id; `o` says otherwise.
Reader reader_of(const Image& src, Order o = Order{}) {
  return Reader{src.dat0, pitch_of(src, 0, 3 * src.width), o.r, o.g, o.b};
}

bool inside_both(const Rect& r, const Image& dst, const Image& src) {
  return rgbyuv::rect_inside(r, src.width, src.height) && rgbyuv::rect_inside(r, dst.width, dst.height);
}

// Planar and semi-planar kernels over a rectangle that is rounded in place.
ErrorCode to_planes(Image* dst, const Image* src, Rect* rect, Chroma layout, bool subsample) {
  if (dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  // An empty rectangle passes here even when it lies outside; only one with pixels has to fit.
  if (!inside_both(*rect, *dst, *src) && rect->right > rect->left && rect->bottom > rect->top) {
    return VNR_ERROR_PARAM;
  }
  Rect r = *rect;
  // Pairs of columns share chroma, so both edges go down to even columns, except a right edge at
  // the destination's width, which may be odd. With a destination 9 wide, columns 3 to 7 become 2
  // to 6, and 3 to 9 become 2 to 9.
  r.left &= ~1;
  if (r.right != dst->width) r.right &= ~1;
  // Rounding the left edge down can widen an empty rectangle that lies outside into one that is not
  // empty: such a rectangle is refused as well, and the caller's record is left as it was.
  if (r.bottom > r.top && r.right > r.left && !inside_both(r, *dst, *src)) return VNR_ERROR_PARAM;
  *rect = r;
  // The caller's rectangle is rounded by now, also when the call fails below. A single column can
  // vanish: 4 to 5 becomes 4 to 4 in a destination wider than 5, which succeeds with nothing
  // written.
  if (r.bottom <= r.top || r.right <= r.left) return VNR_OK;
  // Planes are looked at only now, so an empty rectangle succeeds on images without pixels.
  const rgbyuv::YuvTarget t = rgbyuv::yuv_target(*dst, layout == Chroma::planar, false);
  if (!t.ok || src->dat0 == nullptr) return VNR_ERROR_PARAM;
  rgbyuv::to_planes(reader_of(*src), t.planes, layout, subsample, r.left, r.top, r.right, r.bottom,
                    t.c_row_bytes);
  return VNR_OK;
}

// The rectangle is a local, so its rounding is not seen by the caller. The extent is the source's:
// a 5-wide source converts 5 columns into a 5-wide destination but only 4 into a wider one, and a
// destination smaller than the source is refused.
ErrorCode whole_to_planes(Image* dst, const Image* src, Chroma layout, bool subsample) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  Rect r{0, 0, src->width, src->height};
  return to_planes(dst, src, &r, layout, subsample);
}

ErrorCode to_packed422(Image* dst, const Image* src, const Rect* rect) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_packed422(dst, src, rect, reader_of(*src, order_of(*src)), false);
}

#if VNR_RGB_HAS_FULL_CLASSES

// The mosaics take the channels by the source's id.
template <class Out>
ErrorCode to_bayer(Image* dst, const Image* src, int32_t first_id) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const Order o = order_of(*src);
  const int32_t pos[3] = {o.r, o.g, o.b};
  return bayer::mosaic<Out>(dst, src, first_id, pos, 0);
}

ErrorCode to_uint8888(Image* dst, const Image* src, const Rect& r) {
  int32_t b = 0, g = 1, rr = 2, a = 3;
  // Checked ahead of the empty test, so an unsupported destination id is refused even when there
  // is nothing to convert.
  if (ImageUint8888_getUint8888Index(&b, &g, &rr, &a, dst->format) != VNR_OK) return VNR_ERROR_UNSUPPORTED;
  if (r.bottom <= r.top || r.right <= r.left) return VNR_OK;
  if (!inside_both(r, *dst, *src) || src->dat0 == nullptr || dst->dat0 == nullptr) return VNR_ERROR_PARAM;
  const Reader in = reader_of(*src);
  const intptr_t dp = pitch_of(*dst, 0, 4 * dst->width);
  // Source and destination use the same x and y, so the rectangle keeps its place and the pixels
  // around it stay untouched.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* o = static_cast<uint8_t*>(dst->dat0) + y * dp;
    for (int32_t x = r.left; x < r.right; ++x) {
      const Rgb p = in(x, y);
      o[4 * x + b] = static_cast<uint8_t>(p.b);
      o[4 * x + g] = static_cast<uint8_t>(p.g);
      o[4 * x + rr] = static_cast<uint8_t>(p.r);
      o[4 * x + a] = 255;
    }
  }
  return VNR_OK;
}

ErrorCode to_rgb565(Image* dst, const Image* src, const Rect& r) {
  if (r.bottom <= r.top || r.right <= r.left) return VNR_OK;
  if (!inside_both(r, *dst, *src) || src->dat0 == nullptr || dst->dat0 == nullptr) return VNR_ERROR_PARAM;
  const intptr_t sp = pitch_of(*src, 0, 3 * src->width), dp = pitch_of(*dst, 0, 2 * dst->width);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Both row pointers step to the rectangle's left edge in their own pixel size: left 10 is byte
    // 30 of the source row and byte 20 of the destination row.
    rgbk::rgb888_to_rgb565(src->dat0 + y * sp + 3 * r.left, dst->dat0 + y * dp + 2 * r.left,
                           r.right - r.left);
  }
  return VNR_OK;
}

// The whole-image forms: the source's extent, or the destination's where there are no rectangle forms.
Rect whole_extent(const Image& dst, const Image& src) {
  // The choice settles which image must be the larger: with the source's extent the destination
  // has to cover the source, otherwise the source has to cover the destination.
  return VNR_RGB888_HAS_RECT_FORMS ? Rect{0, 0, src.width, src.height} : Rect{0, 0, dst.width, dst.height};
}

#endif

}  // namespace

ErrorCode ImageRgb888_getRgbIndex(const Image* image, int32_t* r, int32_t* g, int32_t* b) {
  if (image == nullptr || r == nullptr || g == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  *r = *g = *b = 0;
  // Only nonzero positions are stored; R of id 1 and B of id 2 keep the 0 set above.
  if (image->format == 1) {
    *g = 1;
    *b = 2;
    return VNR_OK;
  }
  if (image->format == 2 && kProfile.rgb_order_from_id) {
    *r = 2;
    *g = 1;
    return VNR_OK;
  }
  return VNR_ERROR_UNSUPPORTED;
}

ErrorCode ImageRgb888_clear(Image* image, uint8_t r, uint8_t g, uint8_t b) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  const Order o = order_of(*image);
  const int32_t pos[3] = {o.r, o.g, o.b};
  const uint8_t vals[3] = {r, g, b};
  return rgbyuv::fill_pixels(image, 3, pos, vals, 3);
}

ErrorCode ImageRgb888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  // Green is byte 1 in both orders.
  return rgbyuv::shrink_green(dst, src, rect, k, 3, 1);
}

ErrorCode ImageRgb888_toYuv422Planar(Image* dst, const Image* src) {
  return whole_to_planes(dst, src, Chroma::planar, false);
}
ErrorCode ImageRgb888_toYuv422Semiplanar(Image* dst, const Image* src) {
  return whole_to_planes(dst, src, Chroma::semi_uv, false);
}
ErrorCode ImageRgb888_toYvu422Semiplanar(Image* dst, const Image* src) {
  return whole_to_planes(dst, src, Chroma::semi_vu, false);
}
// The 4:2:0 conversions address the source by its pitch in every build, so a padded source or a view
// converts as its pixels (the same bytes as back-to-back rows for images without padding).
ErrorCode ImageRgb888_toYuv420Planar(Image* dst, const Image* src) {
  return whole_to_planes(dst, src, Chroma::planar, true);
}
ErrorCode ImageRgb888_toYuv420Semiplanar(Image* dst, const Image* src) {
  return whole_to_planes(dst, src, Chroma::semi_uv, true);
}
ErrorCode ImageRgb888_toYvu420Semiplanar(Image* dst, const Image* src) {
  return whole_to_planes(dst, src, Chroma::semi_vu, true);
}

#if VNR_RGB888_HAS_RECT_FORMS
ErrorCode ImageRgb888_toYuv422Interleaved(Image* dst, const Image* src) {
  return to_packed422(dst, src, nullptr);
}
ErrorCode ImageRgb888_toYuv422Interleaved_withRect(Image* dst, const Image* src, const Rect* rect) {
  return to_packed422(dst, src, rect);
}
// The rectangle is not const because its rounded form is written back, and null is refused here,
// whereas the packed form takes null as the whole source.
ErrorCode ImageRgb888_toYuv422Planar_withRect(Image* dst, const Image* src, Rect* rect) {
  return to_planes(dst, src, rect, Chroma::planar, false);
}
ErrorCode ImageRgb888_toYuv422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return to_planes(dst, src, rect, Chroma::semi_uv, false);
}
ErrorCode ImageRgb888_toYvu422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return to_planes(dst, src, rect, Chroma::semi_vu, false);
}
ErrorCode ImageRgb888_toYuv420Planar_withRect(Image* dst, const Image* src, Rect* rect) {
  return to_planes(dst, src, rect, Chroma::planar, true);
}
ErrorCode ImageRgb888_toYuv420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return to_planes(dst, src, rect, Chroma::semi_uv, true);
}
ErrorCode ImageRgb888_toYvu420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return to_planes(dst, src, rect, Chroma::semi_vu, true);
}
#else
// In this build the plain name takes the rectangle, which the other build leaves to the _withRect
// name, so a caller has to match the switch.
ErrorCode ImageRgb888_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect) {
  return to_packed422(dst, src, rect);
}
#endif

#if VNR_RGB_HAS_FULL_CLASSES

ErrorCode ImageRgb888_toYuv444Interleaved(Image* dst, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_packed444(dst, src, reader_of(*src, order_of(*src)));
}

ErrorCode ImageRgb888_toYuv444Planar(Image* dst, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_planar444(dst, src, reader_of(*src));
}

ErrorCode ImageRgb888_toBayer8(Image* dst, const Image* src) {
  return to_bayer<uint8_t>(dst, src, 36);
}
ErrorCode ImageRgb888_toBayer16(Image* dst, const Image* src) {
  return to_bayer<uint16_t>(dst, src, 52);
}

ErrorCode ImageRgb888_toUint8888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return to_uint8888(dst, src, whole_extent(*dst, *src));
}

ErrorCode ImageRgb888_toRgb565(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return to_rgb565(dst, src, whole_extent(*dst, *src));
}

#if VNR_RGB888_HAS_RECT_FORMS
// The rectangle is used as given, with no rounding to even, since no output pixel draws on a
// neighbour.
ErrorCode ImageRgb888_toUint8888_withRect(Image* dst, const Image* src, const Rect* rect) {
  if (dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  return to_uint8888(dst, src, *rect);
}

ErrorCode ImageRgb888_toRgb565_withRect(Image* dst, const Image* src, const Rect* rect) {
  if (dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  return to_rgb565(dst, src, *rect);
}

ErrorCode ImageRgb888_toRgb161616(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // The extent is the destination's here, unlike the other whole-image forms of this build, which
  // run over the source's.
  const int32_t w = dst->width, h = dst->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (src->dat0 == nullptr || dst->dat0 == nullptr || src->width < w || src->height < h)
    return VNR_ERROR_PARAM;
  const intptr_t sp = pitch_of(*src, 0, 3 * src->width), dp = pitch_of(*dst, 0, 6 * w);
  // The kernel is given a count of samples, not pixels: a row 4 wide is 12 bytes in and 12
  // samples, or 24 bytes, out.
  for (int32_t y = 0; y < h; ++y) rgbk::bytes_to_high16(src->dat0 + y * sp, dst->dat0 + y * dp, 3 * w);
  return VNR_OK;
}
#endif

#endif

}  // namespace vnr::VNR_INSTANCE

#endif
