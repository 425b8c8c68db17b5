// Four-channel 8-bit images (ids 3 to 14): the byte order of blue, green, red and alpha per format, which
// every reader and writer of these images takes from here.
#pragma once

#include <cstdint>

#include "image/image.h"

#define ImageUint8888_getUint8888Index VNR_RENAME(ImageUint8888_getUint8888Index)

namespace vnr::VNR_INSTANCE {

// Writes the byte positions of blue, green, red and alpha for ids 3 to 14; any other id gives
// VNR_ERROR_UNSUPPORTED and leaves the outputs as they were, so a caller that set them to 0, 1, 2, 3
// first addresses such an image as BGRA8888.
VNR_API ErrorCode ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a,
                                                 int32_t format);

}  // namespace vnr::VNR_INSTANCE
