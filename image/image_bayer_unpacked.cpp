/*
 * Shrinks 10-, 12- and 16-bit Bayer samples held in 16-bit words to 8-bit luma, and fills such
 * images with one value. The three public shrinks differ only in the first format id and the shift
 * that they pass to one worker. The worker checks the id and runs the shared shrink template,
 * adding a NEON row form when the profile enables it.
 */
#include "image/image_bayer_unpacked.h"

#if VNR_HAS_IMAGE_BAYER

#include <cstring>

#include "image/bayer_common.h"
#include "image/bayer_shrink_kernels.h"
#include "image/rgb_kernels.h"

namespace vnr::VNR_INSTANCE {
namespace {

using bayer::Words;

// The worker shared by the three depths; `first_id` names the depth's group of four ids.
ErrorCode unpacked_shrink(Image* dst, const Image* src, const Rect* rect, int32_t k, int32_t first_id,
                          int32_t shift) {
  // A group is four consecutive ids, so first_id 48 admits 48 to 51. As the format is settled
  // here, the shrink calls below pass true where other callers pass their format test.
  if (dst == nullptr || src == nullptr || src->format < first_id || src->format > first_id + 3) {
    return VNR_ERROR_PARAM;
  }
  const Words in{static_cast<const uint8_t*>(src->dat0), rgbyuv::pitch_of(*src, 0, 2 * src->width)};
  if constexpr (kProfile.bayer_shrink_neon) {
    const int32_t left = rect != nullptr ? rect->left : 0;
    return bayer::shrink(dst, src, rect, k, bayer::Depth::unpacked, shift, true, in,
                         bayer::Bayer16RowNeon{in.base, in.pitch, left, shift});
  }
  return bayer::shrink(dst, src, rect, k, bayer::Depth::unpacked, shift, true, in);
}

}  // namespace

ErrorCode ImageBayerUnpacked_clear(Image* image, int32_t value) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  if (image->dat0 == nullptr || image->width <= 0) return VNR_OK;
  const uint16_t v = static_cast<uint16_t>(value);
  const intptr_t pitch = rgbyuv::pitch_of(*image, 0, 2 * image->width);
  // Filling row by row leaves the bytes between the last sample and the pitch as they were.
  for (int32_t y = 0; y < image->height; ++y) rgbk::fill16(image->dat0 + y * pitch, v, image->width);
  return VNR_OK;
}

ErrorCode ImageBayer10Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  return unpacked_shrink(dst, src, rect, k, 40, 2);
}

ErrorCode ImageBayer12Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  // The shift brings the largest 12-bit sample to the top of the byte range: 4095 >> 4 is 255.
  return unpacked_shrink(dst, src, rect, k, 48, 4);
}

ErrorCode ImageBayer16_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  return unpacked_shrink(dst, src, rect, k, 52, 8);
}

}  // namespace vnr::VNR_INSTANCE

#endif
