// Exported names of the tone and colour enhancement: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Sends the names of the enhancement functions and strip kernels through VNR_RENAME; code that
// declares, defines or calls one of them has to see these macros first, or it would refer to the
// plain name and fail to link.
#define ImageProc_enhanceImage_process VNR_RENAME(ImageProc_enhanceImage_process)
#define ImageProc_enhanceImage_createLinearTable VNR_RENAME(ImageProc_enhanceImage_createLinearTable)
#define ImageProc_enhanceImage_process_worker1 VNR_RENAME(ImageProc_enhanceImage_process_worker1)
#define enhaceImage_Yuv420P VNR_RENAME(enhaceImage_Yuv420P)
#define enhaceImage_Yuv420SP VNR_RENAME(enhaceImage_Yuv420SP)
#define enhaceImage_Yuv422I VNR_RENAME(enhaceImage_Yuv422I)
#define ImageStab3Accum_enhaceImage_Ycc422SP VNR_RENAME(ImageStab3Accum_enhaceImage_Ycc422SP)
#define ImageStab3Accum_enhaceImage_Yuv422P VNR_RENAME(ImageStab3Accum_enhaceImage_Yuv422P)
