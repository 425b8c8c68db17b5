// PriorityQueueInt32: a max-heap of signed 32-bit values in one growable array of the engine heap.
// Values come out largest first. Not thread-safe: one thread uses a queue at a time.
#pragma once

#include <cstdint>

#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/priority_queue_int32_rename.h"

#if VNR_HAS_PRIORITY_QUEUE

namespace vnr::VNR_INSTANCE {

struct PriorityQueueInt32 {
  Environment* environment;
  int32_t* array;    // capacity entries, null before the first growth
  int32_t size;      // values held
  int32_t capacity;  // entries of the array
};

// Entries added to the array when an add finds it full.
inline constexpr int32_t kPriorityQueueGrowth = 4096;

VNR_API ErrorCode construct_PriorityQueueInt32(PriorityQueueInt32* queue, Environment* env);
VNR_API ErrorCode destruct_PriorityQueueInt32(PriorityQueueInt32* queue);
// Grows the array to n entries when it is smaller; never shrinks.
VNR_API ErrorCode PriorityQueueInt32_setCapacity(PriorityQueueInt32* queue, int32_t n);
VNR_API ErrorCode PriorityQueueInt32_add(PriorityQueueInt32* queue, int32_t value);
// The largest value, removed; -1 when the queue is empty.
VNR_API int32_t PriorityQueueInt32_remove(PriorityQueueInt32* queue);
// Removes the first entry in array order equal to value; VNR_ERROR_NOT_FOUND when none is.
VNR_API ErrorCode PriorityQueueInt32_removeX(PriorityQueueInt32* queue, int32_t value);
// Replaces the array by one of n entries keeping the values. VNR_ERROR_PARAM when n is below 1, below
// the number of values held, or beyond a signed 32-bit byte count.
VNR_API ErrorCode PriorityQueueInt32_resize(PriorityQueueInt32* queue, int32_t n);

}  // namespace vnr::VNR_INSTANCE

#endif
