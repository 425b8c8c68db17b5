// Exported names of the older work-buffer heap: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define construct_Heap VNR_RENAME(construct_Heap)
#define destruct_Heap VNR_RENAME(destruct_Heap)
#define Heap_malloc VNR_RENAME(Heap_malloc)
#define Heap_free VNR_RENAME(Heap_free)
#define Heap_getMaxUsedSize VNR_RENAME(Heap_getMaxUsedSize)
#define Heap_checks VNR_RENAME(Heap_checks)
