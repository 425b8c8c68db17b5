// Exported names of the cross-bilateral filters: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Redirects the four filter names to instance-specific ones in each declaration, definition and
// call that comes after these macros.
#define ImageProc_CrossBilateral VNR_RENAME(ImageProc_CrossBilateral)
#define ImageProc_fastCrossBilateral VNR_RENAME(ImageProc_fastCrossBilateral)
#define ImageProc_fastCrossBilateral2 VNR_RENAME(ImageProc_fastCrossBilateral2)
#define ImageProc_fastCrossBilateral3 VNR_RENAME(ImageProc_fastCrossBilateral3)
