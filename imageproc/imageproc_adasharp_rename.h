// Exported names of the adaptive sharpening: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageProc_filterAdaSharp7x7_uint8 VNR_RENAME(ImageProc_filterAdaSharp7x7_uint8)
#define ImageProc_filterAdaSharp7x7_uint8Ycyc VNR_RENAME(ImageProc_filterAdaSharp7x7_uint8Ycyc)
