// Exported names of the tile scheduler: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Must be seen before any declaration or use, or the symbols disagree; a macro's own name is not
// expanded again inside its replacement.
#define NRBlockFilter_getBufferSize VNR_RENAME(NRBlockFilter_getBufferSize)
#define construct_NRBlockFilter VNR_RENAME(construct_NRBlockFilter)
#define destruct_NRBlockFilter VNR_RENAME(destruct_NRBlockFilter)
#define NRBlockFilter_init VNR_RENAME(NRBlockFilter_init)
#define NRBlockFilter_addFilter VNR_RENAME(NRBlockFilter_addFilter)
#define NRBlockFilter_run VNR_RENAME(NRBlockFilter_run)
// Having no parameter list, the macro also renames the bare function name handed to
// ParallelExecutor_fork.
#define NRBlockFilter_processBlock VNR_RENAME(NRBlockFilter_processBlock)
