// Max-heap of integers in a growable heap array (see priority_queue_int32.h).
#include "runtime/priority_queue_int32.h"

#if VNR_HAS_PRIORITY_QUEUE

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Moves value up from slot i past every parent that is not greater; returns where it stops.
int32_t sift_up(int32_t* a, int32_t i, int32_t value) {
  while (i > 0) {
    const int32_t parent = (i - 1) / 2;
    if (a[parent] > value) break;
    a[i] = a[parent];
    i = parent;
  }
  return i;
}

// Moves value down from slot i within the first n entries while a child is at least as large (the
// larger child, the left one on a tie); returns where it stops.
int32_t sift_down(int32_t* a, int32_t i, int32_t n, int32_t value) {
  while (2 * static_cast<int64_t>(i) + 1 < n) {
    int32_t c = 2 * i + 1;
    if (c + 1 < n && a[c + 1] > a[c]) c = c + 1;
    if (value > a[c]) break;
    a[i] = a[c];
    i = c;
  }
  return i;
}

}  // namespace

ErrorCode construct_PriorityQueueInt32(PriorityQueueInt32* queue, Environment* env) {
  queue->environment = env;
  queue->array = nullptr;
  queue->size = 0;
  queue->capacity = 0;
  return VNR_OK;
}

ErrorCode destruct_PriorityQueueInt32(PriorityQueueInt32* queue) {
  if (queue->array != nullptr) (void)env_release(queue->environment, queue->array);
  mem_set(queue, 0, sizeof *queue);
  return VNR_OK;
}

ErrorCode PriorityQueueInt32_resize(PriorityQueueInt32* queue, int32_t n) {
  if (n < 1 || n < queue->size || n > INT32_MAX / static_cast<int32_t>(sizeof(int32_t)))
    return VNR_ERROR_PARAM;
  auto* block =
      static_cast<int32_t*>(env_alloc(queue->environment, n * static_cast<int32_t>(sizeof(int32_t))));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  if (queue->array != nullptr && queue->capacity > 0) {
    const int32_t keep = queue->capacity < n ? queue->capacity : n;
    mem_copy(block, queue->array, static_cast<uint32_t>(keep) * sizeof(int32_t));
    (void)env_release(queue->environment, queue->array);
  }
  queue->array = block;
  queue->capacity = n;
  return VNR_OK;
}

ErrorCode PriorityQueueInt32_setCapacity(PriorityQueueInt32* queue, int32_t n) {
  if (queue->capacity < n) return PriorityQueueInt32_resize(queue, n);
  return VNR_OK;
}

ErrorCode PriorityQueueInt32_add(PriorityQueueInt32* queue, int32_t value) {
  if (queue->size >= queue->capacity) {
    if (queue->capacity > INT32_MAX - kPriorityQueueGrowth) return VNR_ERROR_PARAM;
    const ErrorCode s = PriorityQueueInt32_resize(queue, queue->capacity + kPriorityQueueGrowth);
    if (s != VNR_OK) return s;
  }
  queue->size += 1;
  const int32_t i = sift_up(queue->array, queue->size - 1, value);
  queue->array[i] = value;
  return VNR_OK;
}

int32_t PriorityQueueInt32_remove(PriorityQueueInt32* queue) {
  if (queue->size == 0) return -1;
  int32_t* a = queue->array;
  const int32_t top = a[0];
  const int32_t n = queue->size - 1;
  const int32_t x = a[n];
  a[sift_down(a, 0, n, x)] = x;
  queue->size = n;
  return top;
}

ErrorCode PriorityQueueInt32_removeX(PriorityQueueInt32* queue, int32_t value) {
  if (queue == nullptr) return VNR_ERROR_PARAM;
  if (queue->size < 1) return VNR_ERROR_NOT_FOUND;
  int32_t* a = queue->array;
  int32_t k = 0;
  while (k < queue->size && a[k] != value) ++k;
  if (k == queue->size) return VNR_ERROR_NOT_FOUND;
  const int32_t n = queue->size - 1;
  queue->size = n;
  const int32_t x = a[n];
  if (k == n) return VNR_OK;
  const int32_t i = sift_down(a, k, n, x);
  a[i] = x;
  if (a[k] == x) a[sift_up(a, k, x)] = x;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
