// Exported names of the multi-frame noise-reduction engine's internal operations: vnr_<instance>_<name>.
#pragma once

#include "runtime/instance.h"

#define HushwellTable VNR_RENAME(HushwellTable)
#define ImageStabilizer3_reflectParams VNR_RENAME(ImageStabilizer3_reflectParams)
#define runProcess VNR_RENAME(runProcess)
#define processSingle VNR_RENAME(processSingle)
#define expandOutput VNR_RENAME(expandOutput)
