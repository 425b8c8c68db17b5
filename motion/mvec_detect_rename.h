// Exported names of the motion detector's operations: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Redirects the plain operation names to per-instance names through VNR_RENAME, so declarations,
// definitions and calls written with the plain name all agree. The macros act only on text that
// follows them, so this header has to come before the first use of a name.
#define construct_MvecDetect VNR_RENAME(construct_MvecDetect)
#define MvecDetect_setInputImageParam VNR_RENAME(MvecDetect_setInputImageParam)
#define MvecDetect_setResoParam VNR_RENAME(MvecDetect_setResoParam)
#define MvecDetect_begin VNR_RENAME(MvecDetect_begin)
#define MvecDetect_end VNR_RENAME(MvecDetect_end)
#define MvecDetect_createMultiResoImages VNR_RENAME(MvecDetect_createMultiResoImages)
#define MvecDetect_createFeatPntList VNR_RENAME(MvecDetect_createFeatPntList)
#define MvecDetect_setBaseImage VNR_RENAME(MvecDetect_setBaseImage)
#define MvecDetect_detectMvecAtEachResolution VNR_RENAME(MvecDetect_detectMvecAtEachResolution)
#define MvecDetect_outputMvec VNR_RENAME(MvecDetect_outputMvec)
#define MvecDetect_detectMvec VNR_RENAME(MvecDetect_detectMvec)
#define MvecDetect_calcBlockMean VNR_RENAME(MvecDetect_calcBlockMean)
#define MvecDetect_calcBlockSad VNR_RENAME(MvecDetect_calcBlockSad)
#define MvecDetect_searchBlock VNR_RENAME(MvecDetect_searchBlock)
// An operation without a line here keeps its plain name. The name inside its own replacement is
// not expanded again, so these definitions do not recurse.
#define MvecDetect_calcFeatSum VNR_RENAME(MvecDetect_calcFeatSum)
#define MvecDetect_calcDiff VNR_RENAME(MvecDetect_calcDiff)
#define MvecDetect_calcFeatRelSum VNR_RENAME(MvecDetect_calcFeatRelSum)
#define MvecDetect_calcHighFreq VNR_RENAME(MvecDetect_calcHighFreq)
#define MvecDetect_calcYDiff VNR_RENAME(MvecDetect_calcYDiff)
