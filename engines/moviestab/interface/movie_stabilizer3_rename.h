// Exported names of the stabiliser interface's own helpers: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define storeFrameToBuffer VNR_RENAME(storeFrameToBuffer)
