/*
 * Reads one-byte Bayer samples and produces either a shrunken luma image or an RGB888 image. Both
 * entry points wrap the source in the same accessor, which turns a sample position into a value,
 * and hand it to the shared shrink or demosaic template. The shrink also passes a NEON row form
 * when the profile enables it. The demosaic delivers its pixels through a callback that writes
 * them to the destination.
 */
#include "image/image_bayer8.h"

#if VNR_HAS_IMAGE_BAYER8_SHRINK

#include "image/bayer_common.h"
#include "image/bayer_shrink_kernels.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Bytes {
  const uint8_t* base;
  intptr_t pitch;
  int32_t operator()(int32_t x, int32_t y) const { return base[y * pitch + x]; }
};

Bytes bytes_of(const Image& src) {
  return Bytes{static_cast<const uint8_t*>(src.dat0), rgbyuv::pitch_of(src, 0, src.width)};
}

bool is_bayer8(int32_t id) {
  return id >= 36 && id <= 39;
}

}  // namespace

ErrorCode ImageBayer8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  // The accessor below reads the source's fields, so a null source has to stop here; dst and rect
  // go on to the shrink as given.
  if (src == nullptr) return VNR_ERROR_PARAM;
  const Bytes in = bytes_of(*src);
  if constexpr (kProfile.bayer_shrink_neon) {
    // The row form is made only for a rectangle inside the source, which the shrink checks first.
    const int32_t left = rect != nullptr ? rect->left : 0;
    return bayer::shrink(dst, src, rect, k, bayer::Depth::eight, 0, is_bayer8(src->format), in,
                         bayer::Bayer8RowNeon{in.base, in.pitch, left});
  }
  return bayer::shrink(dst, src, rect, k, bayer::Depth::eight, 0, is_bayer8(src->format), in);
}

#if VNR_HAS_IMAGE_BAYER

ErrorCode ImageBayer8_toRgb888(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr || !is_bayer8(src->format)) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  // A null plane is accepted only when a dimension is not positive, as there is then no sample to
  // read.
  if (src->dat0 == nullptr && w > 0 && h > 0) return VNR_ERROR_PARAM;
  // A matching destination keeps its own storage and pitch, so the pixels land in the buffer the
  // caller has already set up.
  const bool reusable = dst->format == 1 && dst->width == w && dst->height == h && dst->dat0 != nullptr;
  if (!reusable) {
    const ErrorCode st = Image_init(dst, w, h, nullptr, 1);
    if (st != VNR_OK) return st;
  }
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  uint8_t* out = static_cast<uint8_t*>(dst->dat0);
  const intptr_t pitch = rgbyuv::pitch_of(*dst, 0, 3 * w);
  bayer::demosaic(bytes_of(*src), w, h, bayer::order_of(src->format), false,
                  [&](int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
                    uint8_t* o = out + y * pitch + 3 * x;
                    o[0] = static_cast<uint8_t>(r);
                    o[1] = static_cast<uint8_t>(g);
                    o[2] = static_cast<uint8_t>(b);
                  });
  return VNR_OK;
}

#endif

}  // namespace vnr::VNR_INSTANCE

#endif
