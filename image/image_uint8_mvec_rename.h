// Exported names of the luma preparation for motion detection: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define ImageUint8_normForMvecDetect VNR_RENAME(ImageUint8_normForMvecDetect)
#define ImageUint8_shrink2ForMvecDetect VNR_RENAME(ImageUint8_shrink2ForMvecDetect)
#define ImageUint8_calcLocalY VNR_RENAME(ImageUint8_calcLocalY)
