#include "image/image_bayer10m8l2packed.h"

#if VNR_HAS_IMAGE_BAYER

#include "image/bayer_common.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The high byte of sample x lies at byte x + x / 4 of its row.
struct HighBytes {
  const uint8_t* base;
  intptr_t pitch;
  int32_t operator()(int32_t x, int32_t y) const { return base[y * pitch + x + (x >> 2)]; }
};

}  // namespace

ErrorCode ImageBayer10M8L2Packed_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  const HighBytes in{static_cast<const uint8_t*>(src->dat0),
                     rgbyuv::pitch_of(*src, 0, (5 * static_cast<intptr_t>(src->width) + 3) / 4)};
  return bayer::shrink(dst, src, rect, k, bayer::Depth::packed, 0, src->format >= 44 && src->format <= 47,
                       in);
}

}  // namespace vnr::VNR_INSTANCE

#endif
