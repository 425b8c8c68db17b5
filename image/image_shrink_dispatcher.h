// The one entry through which the engines shrink a frame, or a rectangle of it, to 8-bit luma: it hands
// the call to the shrink of the source format's image class.
#pragma once

#include <cstdint>

#include "image/image.h"

#define Image_toYUint8Shrink VNR_RENAME(Image_toYUint8Shrink)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_LUMA_SHRINK_DISPATCHER
// A factor below 1 gives VNR_ERROR_PARAM before anything else; a source format that this instance does not
// serve gives VNR_ERROR_UNSUPPORTED with the destination untouched; otherwise the class shrink's result.
VNR_API ErrorCode Image_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);
#endif

}  // namespace vnr::VNR_INSTANCE
