// Exported names of the simple-type images: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageUint8_toYUint8Shrink VNR_RENAME(ImageUint8_toYUint8Shrink)
