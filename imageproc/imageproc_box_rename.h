// Exported names of the box blurs and box sums: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageProc_boxBlur2 VNR_RENAME(ImageProc_boxBlur2)
#define ImageProc_boxBlur VNR_RENAME(ImageProc_boxBlur)
#define ImageProc_boxSum VNR_RENAME(ImageProc_boxSum)
#define ImageProc_boxSum2 VNR_RENAME(ImageProc_boxSum2)
