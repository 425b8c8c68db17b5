// Exported names of the engine environment: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Renames the environment functions per instance; environment.h includes it ahead of its
// declarations, so those and later calls agree.
#define construct_Environment VNR_RENAME(construct_Environment)
#define destruct_Environment VNR_RENAME(destruct_Environment)
#define swap_Environment VNR_RENAME(swap_Environment)
#define Env_mallocAlignment VNR_RENAME(Env_mallocAlignment)
#define Env_freeAlignment VNR_RENAME(Env_freeAlignment)
