/*
 * Turns four-channel 8-bit pixels into RGB, YUV and luma, and fills such images, without a
 * separate loop per byte order. A table lookup by format id gives the channel offsets, which go
 * into a reader or a fill call that then works the same for each layout. The RGB888 and RGB565
 * loops are written here, while the fill, the shrink and the YUV outputs pass the work to the
 * rgbyuv helpers. The lookup is compiled even when the rest of the class is switched off.
 */
#include "image/image_uint8888.h"

namespace vnr::VNR_INSTANCE {

namespace {

// B, G, R, A positions by format id 3 to 14: the name lists the channels from the pixel's first byte.
constexpr int32_t kOrders[12][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3},
                                    {1, 2, 0, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {1, 3, 2, 0},
                                    {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}};

}  // namespace

ErrorCode ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a, int32_t format) {
  // Builds without the table handle every four-channel image with the fixed order B, G, R, A.
  if (!kClassProfile.rgb32_order_table || format < 3 || format > 14) return VNR_ERROR_UNSUPPORTED;
  // The id is tested before the pointers, so an unknown id reports VNR_ERROR_UNSUPPORTED even with
  // null outputs; no output is written on either path.
  if (b == nullptr || g == nullptr || r == nullptr || a == nullptr) return VNR_ERROR_PARAM;
  // Row 0 belongs to id 3. Id 6, for example, takes row 3, {2, 0, 1, 3}: blue in byte 2, green in
  // byte 0, red in byte 1 and alpha in byte 3, so memory holds G, R, B, A.
  const int32_t* o = kOrders[format - 3];
  *b = o[0];
  *g = o[1];
  *r = o[2];
  *a = o[3];
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#if VNR_HAS_IMAGE_UINT8888

#include "image/rgb_kernels.h"
#include "image/rgb_yuv.h"

namespace vnr::VNR_INSTANCE {
namespace {

using rgbyuv::Chroma;
using rgbyuv::pitch_of;
using rgbyuv::Rgb;

struct Offsets {
  int32_t b = 0, g = 1, r = 2, a = 3;
};

// The channel offsets of an image's id; an id outside 3-14 keeps BGRA8888's (the lookup's status is not
// a failure here).
Offsets offsets_of(int32_t format) {
  Offsets o;
  ImageUint8888_getUint8888Index(&o.b, &o.g, &o.r, &o.a, format);
  return o;
}

using Reader = rgbyuv::ChannelReader<4>;

// The offsets go in as red, green, blue, the reverse of the table's order. src is dereferenced at
// once, so callers must reject null first; its plane pointer is not tested here.
Reader reader_of(const Image& src) {
  const Offsets o = offsets_of(src.format);
  return Reader{src.dat0, pitch_of(src, 0, int64_t{4} * src.width), o.r, o.g, o.b};
}

// Planar and semi-planar outputs over width x height; the source must cover that extent.
ErrorCode to_planes(Image* dst, const Image* src, Chroma layout, bool subsample, int32_t width,
                    int32_t height) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // An empty extent succeeds before the planes are looked at, so such images need no storage.
  if (width <= 0 || height <= 0) return VNR_OK;
  const rgbyuv::YuvTarget t = rgbyuv::yuv_target(*dst, layout == Chroma::planar, false);
  // Both images are held against the extent because callers may take the width from one and the
  // height from the other.
  if (!t.ok || src->dat0 == nullptr || src->width < width || src->height < height || dst->width < width ||
      dst->height < height) {
    return VNR_ERROR_PARAM;
  }
  rgbyuv::to_planes(reader_of(*src), t.planes, layout, subsample, 0, 0, width, height, t.c_row_bytes);
  return VNR_OK;
}

bool covers(const Image* dst, const Image* src, int32_t w, int32_t h) {
  return rgbyuv::covers(*dst, *src, w, h);
}

}  // namespace

ErrorCode ImageUint8888_clear(Image* image, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  const Offsets o = offsets_of(image->format);
  // pos[i] is the byte that receives vals[i], so for id 14, with offsets 3, 2, 1, 0, a pixel is
  // stored as a, r, g, b.
  const int32_t pos[4] = {o.b, o.g, o.r, o.a};
  const uint8_t vals[4] = {b, g, r, a};
  return rgbyuv::fill_pixels(image, 4, pos, vals, 4);
}

ErrorCode ImageUint8888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::shrink_green(dst, src, rect, k, 4, offsets_of(src->format).g);
}

ErrorCode ImageUint8888_toRgb888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // The destination sets the size, so a larger source is cropped to its top left part; alpha is
  // dropped.
  const int32_t w = dst->width, h = dst->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (!covers(dst, src, w, h)) return VNR_ERROR_PARAM;
  const Reader in = reader_of(*src);
  const intptr_t pitch = pitch_of(*dst, 0, 3 * w);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* o = static_cast<uint8_t*>(dst->dat0) + y * pitch;
    for (int32_t x = 0; x < w; ++x, o += 3) {
      const Rgb p = in(x, y);
      o[0] = static_cast<uint8_t>(p.r);
      o[1] = static_cast<uint8_t>(p.g);
      o[2] = static_cast<uint8_t>(p.b);
    }
  }
  return VNR_OK;
}

ErrorCode ImageUint8888_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_packed422(dst, src, rect, reader_of(*src), false);
}

ErrorCode ImageUint8888_toYuv422Planar(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // A destination 640 wide and a source 480 high give 640 x 480; to_planes then requires the
  // source to be at least 640 wide and the destination at least 480 high.
  return to_planes(dst, src, Chroma::planar, false, dst->width, src->height);
}

ErrorCode ImageUint8888_toYuv422Semiplanar(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return to_planes(dst, src, Chroma::semi_uv, false, dst->width, src->height);
}

ErrorCode ImageUint8888_toYvu422Semiplanar(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return to_planes(dst, src, Chroma::semi_vu, false, dst->width, src->height);
}

// The 4:2:0 conversions address the source by its pitch, so a padded source or a view converts as its
// pixels (for rows without padding this is the same as reading the rows back to back).
ErrorCode ImageUint8888_toYuv420Planar(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // The source sets both dimensions here, so a narrower destination is refused, where the 4:2:2
  // forms would crop the source to its width.
  return to_planes(dst, src, Chroma::planar, true, src->width, src->height);
}

ErrorCode ImageUint8888_toYuv420Semiplanar(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return to_planes(dst, src, Chroma::semi_uv, true, src->width, src->height);
}

ErrorCode ImageUint8888_toYvu420Semiplanar(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return to_planes(dst, src, Chroma::semi_vu, true, src->width, src->height);
}

#if VNR_RGB_HAS_FULL_CLASSES

ErrorCode ImageUint8888_toRgb565(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (!covers(dst, src, w, h)) return VNR_ERROR_PARAM;
  const Reader in = reader_of(*src);
  const intptr_t pitch = pitch_of(*dst, 0, 2 * w);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* o = dst->dat0 + y * pitch;
    for (int32_t x = 0; x < w; ++x) {
      const Rgb p = in(x, y);
      // Keeps the top 5, 6 and 5 bits and drops the rest: r 255, g 128, b 8 gives (31 << 11) | (32
      // << 5) | 1 = 0xFC01.
      rgbk::store16(o + 2 * x, static_cast<uint16_t>(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3)));
    }
  }
  return VNR_OK;
}

ErrorCode ImageUint8888_toYuv444Interleaved(Image* dst, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_packed444(dst, src, reader_of(*src));
}

ErrorCode ImageUint8888_toYuv444Planar(Image* dst, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_planar444(dst, src, reader_of(*src));
}

#endif

}  // namespace vnr::VNR_INSTANCE

#endif
