// Exported names of the block accumulation path: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Each macro swaps an operation's plain name for its per-instance name, so declarations,
// definitions and calls agree only where these macros are visible. A name is not expanded again
// inside its own replacement, so reusing it as the argument is fine.
#define ImageStab3BlockMap_init VNR_RENAME(ImageStab3BlockMap_init)
#define ImageStab3BlockMap_copy VNR_RENAME(ImageStab3BlockMap_copy)
#define ImageStab3_calcBlockMap VNR_RENAME(ImageStab3_calcBlockMap)
#define ImageStab3_detectGhostBlock VNR_RENAME(ImageStab3_detectGhostBlock)
#define ImageStab3_dilateGhostBlock VNR_RENAME(ImageStab3_dilateGhostBlock)
#define ImageStab3_accum VNR_RENAME(ImageStab3_accum)
#define ImageStab3_accum_worker VNR_RENAME(ImageStab3_accum_worker)
#define ImageStab3_reduceNoise VNR_RENAME(ImageStab3_reduceNoise)
#define ImageStab3_reduceNoise_worker VNR_RENAME(ImageStab3_reduceNoise_worker)
#define ImageStab3_outputAccumMap VNR_RENAME(ImageStab3_outputAccumMap)
#define ImageStab3_shrink2 VNR_RENAME(ImageStab3_shrink2)
