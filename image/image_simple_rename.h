// Exported names of the simple-type images: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Defines each operation name as a macro, so declarations, definitions and calls must all see this
// header first, or they would refer to different symbols.
#define ImageUint8_toYUint8Shrink VNR_RENAME(ImageUint8_toYUint8Shrink)
#define ImageUint8_clear VNR_RENAME(ImageUint8_clear)
#define ImageInt32_clear VNR_RENAME(ImageInt32_clear)
#define ImageUint16_clear VNR_RENAME(ImageUint16_clear)
#define ImageFloat_clear VNR_RENAME(ImageFloat_clear)
#define ImageUint8_toUint16 VNR_RENAME(ImageUint8_toUint16)
#define ImageUint16_toUint8 VNR_RENAME(ImageUint16_toUint8)
