// LinkedBlockingQueue: a bounded FIFO of non-null pointers between threads.
//
// Producers work under the put lock (condition notFull), consumers under the take lock (condition
// notEmpty); they meet only at the atomic count, and no thread ever holds both locks. The links live in
// a ring of capacity + 2 nodes taken from the engine heap by init, so nothing allocates afterwards.
//
// Each insertion and removal comes with a time t: negative waits without limit, 0 never waits, positive
// waits at most t milliseconds per wait. The result says what happened to the item (1 / the item when
// it was linked in / taken out); a failing wait, signal or unlock is reported apart from it through the
// status out-parameter of putTimed and takeTimed.
#pragma once

#include <cstdint>

#include "runtime/atomic_int32.h"
#include "runtime/condition.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/linked_blocking_queue_rename.h"
#include "runtime/lock.h"

namespace vnr::VNR_INSTANCE {

struct LinkedBlockingQueueNode {
  void* item;  // null in the dummy node
  LinkedBlockingQueueNode* next;
};

struct LinkedBlockingQueue {
  Environment* environment;
  int32_t capacity;  // 0 until an init succeeds
  LinkedBlockingQueueNode* nodes;
  LinkedBlockingQueueNode* head;  // the dummy before the oldest item; written by consumers only
  LinkedBlockingQueueNode* tail;  // the newest item's node; written by producers only
  AtomicInt32 count;
  AtomicInt32 ring;  // index of the next node to hand out, 0 to capacity + 1
  Lock putLock;
  Lock takeLock;
  Condition notFull;
  Condition notEmpty;
};

// Heap bytes of a queue's storage (nodes, two mutexes, two condition variables); -1 when they do not
// fit a signed 32-bit count.
VNR_API int32_t LinkedBlockingQueue_getBufferSize(int32_t capacity);
VNR_API ErrorCode construct_LinkedBlockingQueue(LinkedBlockingQueue* queue, Environment* env);
// VNR_ERROR_STATE while items are left.
VNR_API ErrorCode destruct_LinkedBlockingQueue(LinkedBlockingQueue* queue);
// VNR_ERROR_PARAM for a capacity below 1 or one whose node ring would not fit a signed 32-bit size.
VNR_API ErrorCode LinkedBlockingQueue_init(LinkedBlockingQueue* queue, int32_t capacity);
VNR_API int32_t LinkedBlockingQueue_getCapacity(LinkedBlockingQueue* queue);
VNR_API int32_t LinkedBlockingQueue_size(LinkedBlockingQueue* queue);

// 1 when the item was linked in, else 0. status (may be null) receives VNR_OK, VNR_TIMEOUT when a
// wait ran out, or the failure of a lock, wait, signal or unlock, also one after the item was linked.
VNR_API int32_t LinkedBlockingQueue_putTimed(LinkedBlockingQueue* queue, void* item, int32_t t,
                                             ErrorCode* status);
VNR_API int32_t LinkedBlockingQueue_put(LinkedBlockingQueue* queue, void* item);
VNR_API int32_t LinkedBlockingQueue_offer(LinkedBlockingQueue* queue, void* item);
VNR_API int32_t LinkedBlockingQueue_offerMillis(LinkedBlockingQueue* queue, void* item, int32_t milliseconds);

// The item taken out, or null; status as in putTimed.
VNR_API void* LinkedBlockingQueue_takeTimed(LinkedBlockingQueue* queue, int32_t t, ErrorCode* status);
VNR_API void* LinkedBlockingQueue_take(LinkedBlockingQueue* queue);
VNR_API void* LinkedBlockingQueue_poll(LinkedBlockingQueue* queue);
VNR_API void* LinkedBlockingQueue_pollMillis(LinkedBlockingQueue* queue, int32_t milliseconds);

}  // namespace vnr::VNR_INSTANCE
