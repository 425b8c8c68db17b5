// Unpacked Bayer images: 10-bit (ids 40-43), 12-bit (48-51) and 16-bit (52-55) samples in 16-bit words.
// Luma shrinks from the green samples, and the clear they share.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_IMAGE_BAYER

#define ImageBayerUnpacked_clear VNR_RENAME(ImageBayerUnpacked_clear)
#define ImageBayer10Unpacked_toYUint8Shrink VNR_RENAME(ImageBayer10Unpacked_toYUint8Shrink)
#define ImageBayer12Unpacked_toYUint8Shrink VNR_RENAME(ImageBayer12Unpacked_toYUint8Shrink)
#define ImageBayer16_toYUint8Shrink VNR_RENAME(ImageBayer16_toYUint8Shrink)

namespace vnr::VNR_INSTANCE {

// Stores the low 16 bits of `value` in every sample (width words of every row).
VNR_API ErrorCode ImageBayerUnpacked_clear(Image* image, int32_t value);
// Luma shrinks: the green means shifted right by depth - 8.
VNR_API ErrorCode ImageBayer10Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                      int32_t k);
VNR_API ErrorCode ImageBayer12Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                      int32_t k);
VNR_API ErrorCode ImageBayer16_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);

}  // namespace vnr::VNR_INSTANCE

#endif
