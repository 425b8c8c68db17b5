// Exported names of the sharpen and Laplacian filters: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageProc_filterSharpen VNR_RENAME(ImageProc_filterSharpen)
#define ImageProc_filterLaplacian VNR_RENAME(ImageProc_filterLaplacian)
