// Exported names of the rank filters and their strip workers: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageProc_filterRankMax3x3 VNR_RENAME(ImageProc_filterRankMax3x3)
#define ImageProc_filterRankMin3x3 VNR_RENAME(ImageProc_filterRankMin3x3)
#define ImageProc_filterRankMax5x5 VNR_RENAME(ImageProc_filterRankMax5x5)
#define ImageProc_filterRankMax3x3Strip VNR_RENAME(ImageProc_filterRankMax3x3Strip)
#define ImageProc_filterRankMin3x3Strip VNR_RENAME(ImageProc_filterRankMin3x3Strip)
