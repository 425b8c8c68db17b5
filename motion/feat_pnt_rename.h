// Exported names of the feature-point operations: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// These macros must be seen before any declaration, definition or call of the operations, so that
// all use the same instance-specific name. A macro's own name is not expanded again inside it.
#define calcFeatImage VNR_RENAME(calcFeatImage)
#define construct_FeatPntList VNR_RENAME(construct_FeatPntList)
#define FeatPntList_init VNR_RENAME(FeatPntList_init)
#define destruct_FeatPntList VNR_RENAME(destruct_FeatPntList)
#define FeatPntList_add VNR_RENAME(FeatPntList_add)
#define FeatPntList_addFeatPnt VNR_RENAME(FeatPntList_addFeatPnt)
#define FeatPntList_strip VNR_RENAME(FeatPntList_strip)
#define FeatPntList_div VNR_RENAME(FeatPntList_div)
#define calcFeatPntList VNR_RENAME(calcFeatPntList)
