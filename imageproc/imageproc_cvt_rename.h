// Exported names of the format conversions and the clears: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Routes each plain operation name through VNR_RENAME before the compiler sees a declaration, a
// definition or a call. A source that uses one of these functions without the macros names a
// different symbol from the exported one.
#define ImageProc_cvt VNR_RENAME(ImageProc_cvt)
#define ImageProc_cvtImageYuv420 VNR_RENAME(ImageProc_cvtImageYuv420)
#define ImageProc_cvtImageYvu420 VNR_RENAME(ImageProc_cvtImageYvu420)
#define ImageProc_cvtImageRgb888 VNR_RENAME(ImageProc_cvtImageRgb888)
#define ImageProc_split2rgb888 VNR_RENAME(ImageProc_split2rgb888)
#define ImageProc_split2rgb888_yuv420semiplanar VNR_RENAME(ImageProc_split2rgb888_yuv420semiplanar)
#define ImageProc_clear VNR_RENAME(ImageProc_clear)
#define ImageProc_clearY VNR_RENAME(ImageProc_clearY)
#define ImageProc_ImageFloat_clearY VNR_RENAME(ImageProc_ImageFloat_clearY)
