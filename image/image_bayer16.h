// Demosaic of unpacked 10-, 12- and 16-bit Bayer images into RGB888 through black level, per-channel gain
// and a colour matrix, and the mosaic of RGB888 into a 16-bit Bayer image.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_IMAGE_BAYER

#define ImageBayer16ConvParam_init VNR_RENAME(ImageBayer16ConvParam_init)
#define ImageBayer16_toRgb888WithParam VNR_RENAME(ImageBayer16_toRgb888WithParam)
#define ImageBayer16_toRgb888 VNR_RENAME(ImageBayer16_toRgb888)
#define Image_conv_Rgb888ToBayer16 VNR_RENAME(Image_conv_Rgb888ToBayer16)

namespace vnr::VNR_INSTANCE {

// Eighteen Q15 words (32768 = 1.0).
struct ImageBayer16ConvParam {
  int32_t black[3];   // red, green, blue black levels in sample units x 32768
  int32_t gain[3];    // red, green, blue gains
  int32_t unused[3];  // carried, not read
  int32_t matrix[9];  // row c forms output byte c (R, G, B) from the toned R, G, B
};
static_assert(sizeof(ImageBayer16ConvParam) == 72);

// Defaults: black 0, gains 1.0, the unused words 1.0, the identity matrix.
VNR_API ErrorCode ImageBayer16ConvParam_init(ImageBayer16ConvParam* param);
// Demosaics an unpacked Bayer source into an RGB888 destination of its size (re-initialised); a null
// param means the defaults.
VNR_API ErrorCode ImageBayer16_toRgb888WithParam(Image* dst, const Image* src,
                                                 const ImageBayer16ConvParam* param);
VNR_API ErrorCode ImageBayer16_toRgb888(Image* dst, const Image* src);
// Samples an RGB888 source (bytes R, G, B) into the BAYER16 order of the destination's id (52-55),
// each channel byte times 256; the destination is re-initialised to the source's size rounded down to even.
VNR_API ErrorCode Image_conv_Rgb888ToBayer16(Image* dst, const Image* src);

}  // namespace vnr::VNR_INSTANCE

#endif
