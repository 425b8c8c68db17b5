// Exported names of the Gaussian blurs: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageProc_gaussBlur2 VNR_RENAME(ImageProc_gaussBlur2)
#define ImageProc_pgaussBlur VNR_RENAME(ImageProc_pgaussBlur)
