// Exported names of the integer priority queue: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#if VNR_HAS_PRIORITY_QUEUE
#define construct_PriorityQueueInt32 VNR_RENAME(construct_PriorityQueueInt32)
#define destruct_PriorityQueueInt32 VNR_RENAME(destruct_PriorityQueueInt32)
#define PriorityQueueInt32_setCapacity VNR_RENAME(PriorityQueueInt32_setCapacity)
#define PriorityQueueInt32_add VNR_RENAME(PriorityQueueInt32_add)
#define PriorityQueueInt32_remove VNR_RENAME(PriorityQueueInt32_remove)
#define PriorityQueueInt32_removeX VNR_RENAME(PriorityQueueInt32_removeX)
#define PriorityQueueInt32_resize VNR_RENAME(PriorityQueueInt32_resize)
#endif
