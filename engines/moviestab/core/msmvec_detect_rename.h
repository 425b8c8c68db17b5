// Exported names of the prediction-driven multi-scale detector: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define MSMvecDetect_detectMvec VNR_RENAME(MSMvecDetect_detectMvec)
#define MSMvecDetect_searchBlock VNR_RENAME(MSMvecDetect_searchBlock)
#define MSMvecDetect_calcBlockSad VNR_RENAME(MSMvecDetect_calcBlockSad)
