// Bounded two-lock FIFO over a ring of nodes (see linked_blocking_queue.h).
#include "runtime/linked_blocking_queue.h"

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

using Node = LinkedBlockingQueueNode;

// Passes pointers between threads through a linked list whose nodes come from one preallocated
// ring. A producer takes the put lock, links a node at the tail and raises the count; a consumer
// takes the take lock, steps the head forward and lowers it. A successful operation wakes another
// thread of its own side while room or items remain, and one of the other side when the queue was
// empty or full before. A queue must be constructed before init, and put and take refuse it until
// init has set the capacity.
constexpr int64_t kMaxBytes = INT32_MAX;

// Bytes of the node ring of a capacity, or -1 when they do not fit a signed 32-bit allocation.
int64_t ring_bytes(int32_t capacity) {
  // The capacity is widened before the addition, since INT32_MAX + 2 would overflow 32 bits. With
  // 16-byte nodes, capacity 100 gives 102 * 16 = 1632 bytes.
  const int64_t bytes = (static_cast<int64_t>(capacity) + 2) * static_cast<int64_t>(sizeof(Node));
  return bytes < 0 || bytes > kMaxBytes ? -1 : bytes;
}

// The next node of the ring; only producers (under the put lock) and init call it.
Node* next_ring_node(LinkedBlockingQueue* queue) {
  for (;;) {
    const int32_t i = atomic_int32_read(&queue->ring);
    // With capacity 2 the indices run 0, 1, 2, 3, 0. At most capacity items and the dummy are
    // linked, and nodes fall free in the order they were handed out, so the next index is never
    // still in use.
    const int32_t following = i <= queue->capacity ? i + 1 : 0;
    if (atomic_int32_compare_and_set(&queue->ring, i, following)) return &queue->nodes[i];
  }
}

// Wakes one waiter of a condition under its own lock, taken only for this; failures OR-ed.
ErrorCode signal_under(Lock* lock, Condition* condition) {
  // The caller must have released its own side's lock first; holding one while taking the other
  // could deadlock a producer against a consumer.
  ErrorCode s = Lock_lock(lock);
  if (s != VNR_OK) return s;
  s |= Condition_signal(condition);
  s |= Lock_unlock(lock);
  return s;
}

// One wait for the condition, without limit (t < 0) or up to t milliseconds.
ErrorCode wait_once(Condition* condition, int32_t t) {
  return t < 0 ? Condition_await(condition) : Condition_awaitMillis(condition, t);
}

void report(ErrorCode* status, ErrorCode s) {
  if (status != nullptr) *status = s;
}

}  // namespace

int32_t LinkedBlockingQueue_getBufferSize(int32_t capacity) {
  int64_t bytes = (static_cast<int64_t>(capacity) + 2) * static_cast<int64_t>(sizeof(Node)) +
                  2 * static_cast<int64_t>(Lock_getBufferSize(kLockReentrant)) +
                  2 * static_cast<int64_t>(Condition_getBufferSize());
#if VNR_ATOMIC_OLDER_FORM
  bytes += 2 * static_cast<int64_t>(AtomicInt32_getBufferSize());
#endif
  return bytes < 0 || bytes > kMaxBytes ? -1 : static_cast<int32_t>(bytes);
}

ErrorCode construct_LinkedBlockingQueue(LinkedBlockingQueue* queue, Environment* env) {
  mem_set(queue, 0, sizeof *queue);
  queue->environment = env;
  ErrorCode s = VNR_OK;
#if VNR_ATOMIC_OLDER_FORM
  if (s == VNR_OK) s = construct_AtomicInt32(&queue->count, env);
  if (s == VNR_OK) s = construct_AtomicInt32(&queue->ring, env);
#endif
  if (s == VNR_OK) s = construct_Lock(&queue->putLock, env);
  if (s == VNR_OK) s = construct_Lock(&queue->takeLock, env);
  if (s == VNR_OK) s = construct_Condition(&queue->notFull, env);
  if (s == VNR_OK) s = construct_Condition(&queue->notEmpty, env);
  return s;
}

ErrorCode destruct_LinkedBlockingQueue(LinkedBlockingQueue* queue) {
  if (queue == nullptr) return VNR_ERROR_PARAM;
  // Head and tail meet at the dummy when the queue is empty, and both are null before init, so
  // both cases pass.
  if (queue->head != queue->tail) return VNR_ERROR_STATE;
  ErrorCode s = VNR_OK;
  if (queue->nodes != nullptr) {
    s = env_release(queue->environment, queue->nodes);
    if (s != VNR_OK) return s;
    // If a later step fails, a repeated call finds nodes null and skips the release.
    queue->nodes = nullptr;
    queue->head = queue->tail = nullptr;
    queue->capacity = 0;
  }
  if ((s = destruct_Lock(&queue->putLock)) != VNR_OK) return s;
  if ((s = destruct_Lock(&queue->takeLock)) != VNR_OK) return s;
  if ((s = destruct_Condition(&queue->notFull)) != VNR_OK) return s;
  if ((s = destruct_Condition(&queue->notEmpty)) != VNR_OK) return s;
#if VNR_ATOMIC_OLDER_FORM
  if ((s = destruct_AtomicInt32(&queue->count)) != VNR_OK) return s;
  if ((s = destruct_AtomicInt32(&queue->ring)) != VNR_OK) return s;
#endif
  mem_set(queue, 0, sizeof *queue);
  return VNR_OK;
}

ErrorCode LinkedBlockingQueue_init(LinkedBlockingQueue* queue, int32_t capacity) {
  if (queue == nullptr || capacity < 1) return VNR_ERROR_PARAM;
  const int64_t bytes = ring_bytes(capacity);
  if (bytes < 0) return VNR_ERROR_PARAM;
  // Saved because destruct zeroes the whole record. That call also makes init refuse a queue that
  // still holds items.
  Environment* env = queue->environment;
  ErrorCode s = destruct_LinkedBlockingQueue(queue);
  if (s != VNR_OK) return s;
  if ((s = construct_LinkedBlockingQueue(queue, env)) != VNR_OK) return s;
#if VNR_ATOMIC_OLDER_FORM
  if ((s = AtomicInt32_init(&queue->count, 0)) != VNR_OK) return s;
  if ((s = AtomicInt32_init(&queue->ring, 0)) != VNR_OK) return s;
#else
  atomic_int32_write(&queue->count, 0);
  atomic_int32_write(&queue->ring, 0);
#endif
  if ((s = Lock_init(&queue->putLock, kLockReentrant)) != VNR_OK) return s;
  if ((s = Lock_init(&queue->takeLock, kLockReentrant)) != VNR_OK) return s;
  if ((s = Condition_init(&queue->notFull, &queue->putLock)) != VNR_OK) return s;
  if ((s = Condition_init(&queue->notEmpty, &queue->takeLock)) != VNR_OK) return s;
  queue->nodes = static_cast<Node*>(env_alloc(env, static_cast<int32_t>(bytes)));
  if (queue->nodes == nullptr) return VNR_ERROR_MALLOC;
  // Capacity and ring index are still 0, so this hands out node 0 as the dummy and moves the index
  // to 1.
  Node* first = next_ring_node(queue);
  first->item = nullptr;
  first->next = nullptr;
  queue->head = queue->tail = first;
  // Set last, so a failure in any step above leaves capacity 0 and put and take answer
  // VNR_ERROR_STATE.
  queue->capacity = capacity;
  return VNR_OK;
}

int32_t LinkedBlockingQueue_getCapacity(LinkedBlockingQueue* queue) {
  return queue == nullptr ? -1 : queue->capacity;
}

// Read without a lock, so the count may have changed by the time the caller uses it.
int32_t LinkedBlockingQueue_size(LinkedBlockingQueue* queue) {
  return queue == nullptr ? -1 : atomic_int32_read(&queue->count);
}

int32_t LinkedBlockingQueue_putTimed(LinkedBlockingQueue* queue, void* item, int32_t t, ErrorCode* status) {
  if (queue == nullptr || item == nullptr) {
    report(status, VNR_ERROR_PARAM);
    return 0;
  }
  // A queue without storage has nowhere to put the item; waiting for room would never end where the
  // empty lock answers VNR_OK.
  if (queue->capacity < 1) {
    report(status, VNR_ERROR_STATE);
    return 0;
  }
  ErrorCode s = Lock_lock(&queue->putLock);
  if (s != VNR_OK) {
    report(status, s);
    return 0;
  }
  bool inserted = false;
  int32_t before = 0;
  for (;;) {
    if (atomic_int32_read(&queue->count) < queue->capacity) {
      Node* node = next_ring_node(queue);
      node->item = item;
      node->next = nullptr;
      // In an empty queue tail is the dummy, so this writes the link that the next consumer
      // follows from head.
      queue->tail->next = node;
      queue->tail = node;
      // The node is complete before the count lets a consumer reach it.
      before = AtomicInt32_getAndIncrement(&queue->count);
      inserted = true;
      // Consumers signal notFull just when they take from a full queue, so without this hand-on
      // further producers could stay asleep while room remains.
      if (before + 1 < queue->capacity) s = Condition_signal(&queue->notFull);
      break;
    }
    if (t == 0) break;
    // Another producer may fill the room first, so the loop tests the count again. With t = 100, a
    // wake-up after 60 ms that finds the queue full starts a new wait of up to 100 ms.
    const ErrorCode w = wait_once(&queue->notFull, t);
    if (w != VNR_OK) {
      s = w;
      break;
    }
  }
  const ErrorCode u = Lock_unlock(&queue->putLock);
  if (u != VNR_OK) {
    s |= u;
  } else if (inserted && before == 0) {
    // Consumers wait only at count 0, so the step from 0 to 1 needs this signal; above that they
    // wake each other.
    s |= signal_under(&queue->takeLock, &queue->notEmpty);
  }
  report(status, s);
  return inserted ? 1 : 0;
}

int32_t LinkedBlockingQueue_put(LinkedBlockingQueue* queue, void* item) {
  return LinkedBlockingQueue_putTimed(queue, item, -1, nullptr);
}

int32_t LinkedBlockingQueue_offer(LinkedBlockingQueue* queue, void* item) {
  return LinkedBlockingQueue_putTimed(queue, item, 0, nullptr);
}

int32_t LinkedBlockingQueue_offerMillis(LinkedBlockingQueue* queue, void* item, int32_t milliseconds) {
  // A negative time would mean no limit to putTimed, so -5 becomes 0, a single try without
  // waiting.
  return LinkedBlockingQueue_putTimed(queue, item, milliseconds < 0 ? 0 : milliseconds, nullptr);
}

void* LinkedBlockingQueue_takeTimed(LinkedBlockingQueue* queue, int32_t t, ErrorCode* status) {
  if (queue == nullptr) {
    report(status, VNR_ERROR_PARAM);
    return nullptr;
  }
  if (queue->capacity < 1) {
    report(status, VNR_ERROR_STATE);
    return nullptr;
  }
  ErrorCode s = Lock_lock(&queue->takeLock);
  if (s != VNR_OK) {
    report(status, s);
    return nullptr;
  }
  void* item = nullptr;
  int32_t before = 0;
  for (;;) {
    if (atomic_int32_read(&queue->count) > 0) {
      Node* node = queue->head->next;
      queue->head = node;
      item = node->item;
      node->item = nullptr;  // the node is the dummy now
      before = AtomicInt32_getAndDecrement(&queue->count);
      // Items are left, so the next waiting consumer is woken here; producers signal only when the
      // queue was empty.
      if (before > 1) s = Condition_signal(&queue->notEmpty);
      break;
    }
    if (t == 0) break;
    const ErrorCode w = wait_once(&queue->notEmpty, t);
    if (w != VNR_OK) {
      s = w;
      break;
    }
  }
  const ErrorCode u = Lock_unlock(&queue->takeLock);
  if (u != VNR_OK) {
    s |= u;
  } else if (item != nullptr && before == queue->capacity) {
    // With capacity 4, a take that finds 4 items makes the first room and wakes a producer; one
    // that finds 3 does not.
    s |= signal_under(&queue->putLock, &queue->notFull);
  }
  report(status, s);
  return item;
}

void* LinkedBlockingQueue_take(LinkedBlockingQueue* queue) {
  return LinkedBlockingQueue_takeTimed(queue, -1, nullptr);
}

void* LinkedBlockingQueue_poll(LinkedBlockingQueue* queue) {
  return LinkedBlockingQueue_takeTimed(queue, 0, nullptr);
}

void* LinkedBlockingQueue_pollMillis(LinkedBlockingQueue* queue, int32_t milliseconds) {
  return LinkedBlockingQueue_takeTimed(queue, milliseconds < 0 ? 0 : milliseconds, nullptr);
}

}  // namespace vnr::VNR_INSTANCE
