// Exported names of the work-buffer heap: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#define construct_Heap2 VNR_RENAME(construct_Heap2)
#define destruct_Heap2 VNR_RENAME(destruct_Heap2)
#define Heap2_malloc VNR_RENAME(Heap2_malloc)
#define Heap2_free VNR_RENAME(Heap2_free)
#define Heap2_checks VNR_RENAME(Heap2_checks)
#define Heap2_dump VNR_RENAME(Heap2_dump)
