// Packed 10-bit Bayer images (ids 44-47): four samples in five bytes, the high eight bits of samples 0-3
// in bytes 0-3 and their two low bits in byte 4. The luma shrink reads the high bytes of green samples.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_IMAGE_BAYER

#define ImageBayer10M8L2Packed_toYUint8Shrink VNR_RENAME(ImageBayer10M8L2Packed_toYUint8Shrink)

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode ImageBayer10M8L2Packed_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                        int32_t k);

}  // namespace vnr::VNR_INSTANCE

#endif
