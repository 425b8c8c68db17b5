/*
 * Fills RGB565 images and converts them to 8-bit luma, RGB888, four-channel and packed 4:2:2
 * images. The fill, the shrink and the RGB888 output run on shared kernels, while the four-channel
 * and 4:2:2 paths fetch pixels through one small reader that widens each word. Row starts come
 * from pitch_of, which is given the packed row size.
 */
#include "image/image_rgb565.h"

#if VNR_HAS_IMAGE_RGB565

#include "image/rgb_kernels.h"
#include "image/rgb_shrink_kernels.h"
#include "image/rgb_yuv.h"

namespace vnr::VNR_INSTANCE {
namespace {

using rgbyuv::pitch_of;
using rgbyuv::Rgb;

// Widening shifts each field to the top of its byte without replicating bits: 0xFFFF -> (248, 252, 248).
inline Rgb widen(uint16_t w) {
  // 0x8410 holds the fields 16, 32 and 16, which give 128 in all three channels.
  return Rgb{(w >> 11) << 3, ((w >> 5) & 63) << 2, (w & 31) << 3};
}

struct Reader {
  const uint8_t* base;
  intptr_t pitch;
  Rgb operator()(int32_t x, int32_t y) const { return widen(rgbk::load16(base + y * pitch + 2 * x)); }
};

Reader reader_of(const Image& src) {
  return Reader{static_cast<const uint8_t*>(src.dat0), pitch_of(src, 0, 2 * src.width)};
}

}  // namespace

ErrorCode ImageRgb565_clear(Image* image, uint16_t value) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  // No block or no columns counts as nothing to fill and succeeds; a height of 0 or less runs no
  // rows.
  if (image->dat0 == nullptr || image->width <= 0) return VNR_OK;
  const intptr_t pitch = pitch_of(*image, 0, 2 * image->width);
  for (int32_t y = 0; y < image->height; ++y) rgbk::fill16(image->dat0 + y * pitch, value, image->width);
  return VNR_OK;
}

ErrorCode ImageRgb565_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  ShrinkGrid grid;
  const ErrorCode st = shrink_begin(dst, src, rect, k, &grid);
  if (st != VNR_OK) return st;
  rgbk::shrink_green(dst, grid, rgbk::Green565{src->dat0, pitch_of(*src, 0, 2 * src->width)},
                     kProfile.rgb_shrink_neon);
  return VNR_OK;
}

ErrorCode ImageRgb565_toRgb888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  // An empty destination succeeds before the plane tests, so its planes may be null.
  if (w <= 0 || h <= 0) return VNR_OK;
  if (src->width < w || src->height < h || src->dat0 == nullptr || dst->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  const intptr_t sp = pitch_of(*src, 0, 2 * src->width), dp = pitch_of(*dst, 0, 3 * w);
  for (int32_t y = 0; y < h; ++y) rgbk::rgb565_to_rgb888(src->dat0 + y * sp, dst->dat0 + y * dp, w);
  return VNR_OK;
}

ErrorCode ImageRgb565_toUint8888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  int32_t b = 0, g = 1, r = 2, a = 3;
  // The lookup runs before the size test, so an unsupported id is refused even for an empty image.
  if (ImageUint8888_getUint8888Index(&b, &g, &r, &a, dst->format) != VNR_OK) return VNR_ERROR_UNSUPPORTED;
  // Rows run over the source's height, each over the destination's width.
  const int32_t w = dst->width, h = src->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  // The tests are crossed to match that extent: an 8x4 source and a 6x5 destination give 4 rows of
  // 6 pixels, and the fifth destination row stays as it was.
  if (src->width < w || dst->height < h || src->dat0 == nullptr || dst->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  const Reader in = reader_of(*src);
  const intptr_t pitch = pitch_of(*dst, 0, 4 * w);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* o = static_cast<uint8_t*>(dst->dat0) + y * pitch;
    for (int32_t x = 0; x < w; ++x, o += 4) {
      const Rgb p = in(x, y);
      o[b] = static_cast<uint8_t>(p.b);
      o[g] = static_cast<uint8_t>(p.g);
      o[r] = static_cast<uint8_t>(p.r);
      o[a] = 255;
    }
  }
  return VNR_OK;
}

// A rectangle gives exactly its own groups, also on a source of odd width.
ErrorCode ImageRgb565_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect) {
  // The reader below is built from *src, so null must be refused first.
  if (src == nullptr) return VNR_ERROR_PARAM;
  return rgbyuv::image_to_packed422(dst, src, rect, reader_of(*src), true);
}

}  // namespace vnr::VNR_INSTANCE

#endif
