// Exported names of the toolbox object, its sizes and size queries: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Each define maps a plain operation name to whatever VNR_RENAME builds for the current instance,
// so sources that include this header keep the plain spelling while their declarations,
// definitions and calls all use the instance's own symbol.
#define construct_ImageProc VNR_RENAME(construct_ImageProc)
#define destruct_ImageProc VNR_RENAME(destruct_ImageProc)
#define ImageProc_init VNR_RENAME(ImageProc_init)
#define ImageProc_setParallelExecutor VNR_RENAME(ImageProc_setParallelExecutor)
#define ImageProc_getBufferSize VNR_RENAME(ImageProc_getBufferSize)
#define ImageProc_filterRank_getBufferSize VNR_RENAME(ImageProc_filterRank_getBufferSize)
#define ImageProc_getSizeFit VNR_RENAME(ImageProc_getSizeFit)
#define ImageProc_getSizeMax VNR_RENAME(ImageProc_getSizeMax)
#define ImageProc_getSizeArea VNR_RENAME(ImageProc_getSizeArea)
#define ImageProc_debugDumpImage VNR_RENAME(ImageProc_debugDumpImage)
