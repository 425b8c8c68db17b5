// The worker pool (see parallel_executor.h).
#include "runtime/parallel_executor.h"

#include <sched.h>

#include "runtime/memory.h"
#include "runtime/syscall.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The stop marker: an item distinct from every task record and every executor.
char stop_marker_object;
void* const kStopMarker = &stop_marker_object;

constexpr int64_t kMaxBytes = INT32_MAX;

int32_t participates(const ParallelExecutor* ex) {
  return ex->settings.callerParticipates != 0 ? 1 : 0;
}

bool is_shut_down(ParallelExecutor* ex) {
  return __atomic_load_n(&ex->shutdown, __ATOMIC_SEQ_CST) != 0;
}

// A task record, as opposed to the stop marker and a slice marker (the executor itself).
bool is_task(const ParallelExecutor* ex, const void* item) {
  return item != kStopMarker && item != ex;
}

int32_t min3(int32_t a, int32_t b, int32_t c) {
  const int32_t m = a < b ? a : b;
  return m < c ? m : c;
}

enum HookKind { kCallerReady, kWorkerStart, kWorkerExit, kBeforeItem, kAfterItem };

// Keeps a pin inside the processors the host allowed: a mask outside them becomes the (index mod n)-th
// of those n processors. Without a restriction (allowed 0) the mask stays as it is.
uint32_t within_allowed(const ParallelExecutor* ex, uint32_t mask, int32_t index) {
  uint32_t allowed = ex->allowedProcessors;
  if (allowed == 0 || (mask & allowed) != 0 || index < 0) return mask;
  for (int32_t n = index % __builtin_popcount(allowed); n > 0; --n) allowed &= allowed - 1;
  return allowed & (0u - allowed);
}

// The allowed processors of the calling thread's host, read when the executor starts (before any pin).
void note_allowed_processors(ParallelExecutor* ex) {
  if constexpr (!kProfile.has_syscall_callbacks) {
    if (ex->settings.pin != 0) ex->allowedProcessors = platform_restricted_processors();
  }
}

// Gives a participating caller back what it ran on before init bound it. Through host callbacks the
// binding is released with every processor a mask can name.
void release_caller(ParallelExecutor* ex) {
  if constexpr (kProfile.has_syscall_callbacks) {
#if VNR_HAS_SYSCALL_MODULE
    if (participates(ex) != 0 && ex->settings.pin != 0)
      (void)Syscall_setThreadAffinityMask(ex->environment, 0xFFFFFFFFu);
#endif
  } else {
    platform_release_caller(ex->callerRelease);
    ex->callerRelease = 0;
  }
}

#if VNR_EXECUTOR_OLDER

// The older build always pins to processor = worker index.
uint32_t mask_of_index(const ParallelExecutor* ex, int32_t index) {
  return within_allowed(ex, index >= 0 && index < 32 ? 1u << index : 0u, index);
}

int32_t automatic_workers(ParallelExecutor*) {
  return Thread_getNumberOfProcessors();
}

void hook(ParallelExecutor*, HookKind) {}

#else

void hook(ParallelExecutor* ex, HookKind kind) {
  if constexpr (kProfile.executor_calls_hooks) {
    const ParallelExecutorSettings& s = ex->settings;
    const ParallelExecutorHook hooks[] = {s.callerReady, s.workerStart, s.workerExit, s.beforeItem,
                                          s.afterItem};
    if (hooks[kind] != nullptr) hooks[kind](s.hookContext);
  } else {
    (void)ex;
    (void)kind;
  }
}

int32_t automatic_workers(ParallelExecutor* ex) {
  if constexpr (kProfile.executor_fixed_auto_workers > 0) {
    (void)ex;
    return kProfile.executor_fixed_auto_workers;
  } else {
    return Syscall_getNumberOfProcessors(ex->environment);
  }
}

// The mask of a worker index: its entry of the processor list, or the index itself without a list.
uint32_t pin_mask(const ParallelExecutor* ex, int32_t index) {
  const int32_t processor = ex->processorCount > 0 ? ex->processors[index % ex->processorCount] : index;
  return within_allowed(ex, processor >= 0 && processor < 32 ? 1u << processor : 0u, index);
}

// Binds the calling thread to the processor of a worker index; a refused mask leaves it unbound.
void pin(ParallelExecutor* ex, int32_t index) {
  (void)Syscall_setThreadAffinityMask(ex->environment, pin_mask(ex, index));
}

// Binds a participating caller as worker 0, remembering what it ran on before.
void bind_caller(ParallelExecutor* ex) {
  if constexpr (kProfile.has_syscall_callbacks) {
    pin(ex, 0);
  } else {
    ex->callerRelease = platform_bind_caller(pin_mask(ex, 0));
  }
}

// Runs the next slice; its result is merged into the shared result before the slice is reported done.
int32_t run_slice(ParallelExecutor* ex) {
  const int32_t i = AtomicInt32_getAndIncrement(&ex->nextSlice);
  const int32_t r = ex->sliceFunction(ex->sliceArgument, i, ex->sliceCount);
  atomic_status_or(&ex->sliceResult, static_cast<uint32_t>(r));
  return r;
}

#endif

// Runs a task record, or a slice for a slice marker, on the calling thread.
void run_item(ParallelExecutor* ex, void* item) {
  hook(ex, kBeforeItem);
#if !VNR_EXECUTOR_OLDER
  if (item == ex) {
    run_slice(ex);
    hook(ex, kAfterItem);
    return;
  }
#endif
  auto* task = static_cast<ParallelExecutorTask*>(item);
  task->result = task->function(ParallelExecutorTask_data(task));
  hook(ex, kAfterItem);
}

// Marks an item that will not run.
void cancel_item(ParallelExecutor* ex, void* item) {
  if (is_task(ex, item)) {
    static_cast<ParallelExecutorTask*>(item)->result = static_cast<int32_t>(VNR_CANCELLED);
  }
#if !VNR_EXECUTOR_OLDER
  else if (item == ex && item != kStopMarker) {
    // A slice that is skipped still reports in the slice result. (The second test is always true; it
    // tells the compiler that the executor is not the stop marker's one-byte object.)
    atomic_status_or(&ex->sliceResult, VNR_CANCELLED);
  }
#endif
}

#if VNR_EXECUTOR_OLDER
void* worker_loop(void* argument) {
  auto* ex = static_cast<ParallelExecutor*>(argument);
  const int32_t index = AtomicInt32_getAndIncrement(&ex->participants);
  const uint32_t mask = mask_of_index(ex, index);
  const bool pinned = ex->settings.pin != 0;
  ErrorCode s = pinned ? Thread_setAffinityMask(mask) : VNR_OK;
#else
int32_t worker_loop(void* argument) {
  auto* ex = static_cast<ParallelExecutor*>(argument);
  const int32_t index = AtomicInt32_getAndIncrement(&ex->participants);
  hook(ex, kWorkerStart);
  const bool pinned = ex->settings.pin != 0;
  if (pinned) pin(ex, index);
#endif
  for (;;) {
    void* item = LinkedBlockingQueue_take(&ex->taskQueue);
    // A null item means the queue failed; the worker leaves rather than spin on it.
    if (item == kStopMarker || item == nullptr) {
      if (item != nullptr) LinkedBlockingQueue_put(&ex->taskQueue, kStopMarker);  // for the next worker
      AtomicInt32_decrementAndGet(&ex->participants);
#if VNR_EXECUTOR_OLDER
      return reinterpret_cast<void*>(static_cast<uintptr_t>(s));
#else
      hook(ex, kWorkerExit);
      return 0;
#endif
    }
    if (is_shut_down(ex)) {
      cancel_item(ex, item);
    } else {
      run_item(ex, item);
    }
    LinkedBlockingQueue_put(&ex->finishedQueue, item);
#if VNR_EXECUTOR_OLDER
    if (pinned) s |= Thread_setAffinityMask(mask);
#else
    if (pinned) pin(ex, index);
#endif
  }
}

// Adds workers up to min(W, capacity - p, maximum); never removes any.
ErrorCode start_workers(ParallelExecutor* ex) {
  if (ex->threads == nullptr) return VNR_OK;
  for (;;) {
    const int32_t p = participates(ex);
    const int32_t requested = ex->settings.requestedWorkers;
    const int32_t w = requested >= 0 ? requested : automatic_workers(ex) - p;
    const int32_t wanted = w > ex->threadsStarted ? w : ex->threadsStarted;
    const int32_t target = min3(wanted, LinkedBlockingQueue_getCapacity(&ex->taskQueue) - p, ex->maxThreads);
    if (ex->threadsStarted >= target) return VNR_OK;
    const ErrorCode s = Thread_start(&ex->threads[ex->threadsStarted], worker_loop, ex);
    if (s != VNR_OK) return s;
    ex->threadsStarted += 1;
  }
}

// Sends the stop marker through the workers and joins them all.
ErrorCode stop_workers(ParallelExecutor* ex) {
  LinkedBlockingQueue_put(&ex->taskQueue, kStopMarker);
  for (int32_t i = 0; i < ex->threadsStarted; ++i) {
    const ErrorCode s = Thread_join(&ex->threads[i]);
    if (s != VNR_OK) return s;
  }
  ex->threadsStarted = 0;
  void* first = LinkedBlockingQueue_poll(&ex->taskQueue);
  void* second = LinkedBlockingQueue_poll(&ex->taskQueue);
  return first == kStopMarker && second == nullptr ? VNR_OK : VNR_ERROR_STATE;
}

// Destructs every thread record and gives the array back; statuses OR-ed.
ErrorCode release_threads(ParallelExecutor* ex) {
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < ex->maxThreads; ++i) s |= destruct_Thread(&ex->threads[i]);
  s |= env_release(ex->environment, ex->threads);
  ex->threads = nullptr;
  return s;
}

ErrorCode destruct_queues(ParallelExecutor* ex) {
  ErrorCode s = destruct_LinkedBlockingQueue(&ex->taskQueue);
  if (s != VNR_OK) return s;
  s = destruct_LinkedBlockingQueue(&ex->finishedQueue);
  return s;
}

// An item that the finished queue refused (more tasks outstanding than it holds) is in neither queue:
// nobody could take it back, and every later join, destruct's included, would wait for it forever. A
// task record goes back to the heap and leaves the outstanding count; the refusal is VNR_ERROR_STATE.
ErrorCode drop_refused(ParallelExecutor* ex, void* item) {
  if (!is_task(ex, item)) return VNR_ERROR_STATE;
  AtomicInt32_decrementAndGet(&ex->outstanding);
  return VNR_ERROR_STATE | ParallelExecutor_deleteTask(ex, static_cast<ParallelExecutorTask*>(item));
}

// Runs what is queued on the calling thread, handing each item to the finished queue; VNR_ERROR_STATE
// when the finished queue refuses one.
ErrorCode participate(ParallelExecutor* ex) {
  for (;;) {
    void* item = LinkedBlockingQueue_poll(&ex->taskQueue);
    if (item == nullptr) return VNR_OK;
    run_item(ex, item);
    if (LinkedBlockingQueue_offer(&ex->finishedQueue, item) == 0) return drop_refused(ex, item);
  }
}

[[maybe_unused]] void write_result(ErrorCode* out, ErrorCode value) {
  if (out != nullptr) *out = value;
}

}  // namespace

ErrorCode construct_ParallelExecutor(ParallelExecutor* executor, Environment* env) {
  if (executor == nullptr) return VNR_ERROR_PARAM;
  mem_set(executor, 0, sizeof *executor);
  executor->environment = env;
  ErrorCode s = construct_LinkedBlockingQueue(&executor->taskQueue, env);
  if (s == VNR_OK) s = construct_LinkedBlockingQueue(&executor->finishedQueue, env);
#if VNR_ATOMIC_OLDER_FORM
  if (s == VNR_OK) s = construct_AtomicInt32(&executor->participants, env);
  if (s == VNR_OK) s = construct_AtomicInt32(&executor->outstanding, env);
#endif
  executor->settings.requestedWorkers = -1;
  executor->settings.callerParticipates = 0;
  executor->settings.pin = 1;
  return s;
}

ErrorCode ParallelExecutor_init(ParallelExecutor* executor, int32_t maxThreads, int32_t capacity) {
  if (executor == nullptr || maxThreads < 1 || capacity < 1) return VNR_ERROR_PARAM;
  if (executor->settings.requestedWorkers == 0 && executor->settings.callerParticipates == 0) {
    return VNR_ERROR_PARAM;
  }
  Environment* env = executor->environment;
  const ParallelExecutorSettings settings = executor->settings;
  ErrorCode s = destruct_ParallelExecutor(executor);
  if (s != VNR_OK) return s;
  if ((s = construct_ParallelExecutor(executor, env)) != VNR_OK) return s;
  executor->settings = settings;
  ParallelExecutor* ex = executor;
  const int32_t p = participates(ex);

  __atomic_store_n(&ex->shutdown, 0, __ATOMIC_SEQ_CST);
  ex->maxThreads = maxThreads;
#if VNR_EXECUTOR_OLDER
  if ((s = AtomicInt32_init(&ex->participants, 0)) != VNR_OK) return s;
  if ((s = AtomicInt32_init(&ex->outstanding, 0)) != VNR_OK) return s;
#else
  atomic_int32_write(&ex->participants, p);
  atomic_int32_write(&ex->outstanding, 0);
#endif
  if ((s = LinkedBlockingQueue_init(&ex->taskQueue, capacity)) != VNR_OK) return s;
  if ((s = LinkedBlockingQueue_init(&ex->finishedQueue, capacity)) != VNR_OK) return s;
  note_allowed_processors(ex);

#if VNR_EXECUTOR_OLDER
  // The caller takes index 0 before any worker exists. (The older form's pinning reports no failure.)
  const ErrorCode status = VNR_OK;
  if (p != 0) {
    const int32_t index = AtomicInt32_getAndIncrement(&ex->participants);
    if (ex->settings.pin != 0) ex->callerRelease = platform_bind_caller(mask_of_index(ex, index));
  }
#else
  for (int32_t n = 0; n < 32; ++n) {
    if ((ex->settings.processorMask >> n) & 1u)
      ex->processors[ex->processorCount++] = static_cast<uint8_t>(n);
  }
  const ErrorCode status = VNR_OK;
#endif

  const int64_t bytes = static_cast<int64_t>(maxThreads) * static_cast<int64_t>(sizeof(Thread));
  ex->threads =
      bytes <= kMaxBytes ? static_cast<Thread*>(env_alloc(env, static_cast<int32_t>(bytes))) : nullptr;
  if (ex->threads == nullptr) return status | VNR_ERROR_MALLOC;
  mem_set(ex->threads, 0, static_cast<uint32_t>(bytes));
  for (int32_t i = 0; i < maxThreads; ++i) {
    if ((s = construct_Thread(&ex->threads[i], env)) != VNR_OK) {
      s |= env_release(env, ex->threads);
      ex->threads = nullptr;
      return status | s;
    }
  }

  s = start_workers(ex);
  // A pool in which no thread can run a task would never finish a join.
  if (s == VNR_OK && ex->threadsStarted == 0 && p == 0) s = VNR_ERROR_STATE;
  if (s != VNR_OK) {
    s |= stop_workers(ex);
    s |= release_threads(ex);
    return status | s;
  }

#if VNR_EXECUTOR_OLDER
  // Wait until the started workers have taken their places (all but one when the caller has one).
  while (AtomicInt32_get(&ex->participants) < ex->threadsStarted) sched_yield();
#else
  if (p != 0 && ex->settings.pin != 0) bind_caller(ex);
  hook(ex, kCallerReady);
#endif
  return status;
}

ErrorCode destruct_ParallelExecutor(ParallelExecutor* executor) {
  if (executor == nullptr) return VNR_ERROR_PARAM;
  ParallelExecutor* ex = executor;
  const int32_t p = participates(ex);
  release_caller(ex);
  if (ex->threads == nullptr) {
    // No pool, but a failed init may have left queue storage behind.
    const ErrorCode q = destruct_queues(ex);
    if (q != VNR_OK) return q;
    mem_set(ex, 0, sizeof *ex);
    return VNR_OK;
  }
  ErrorCode s = ParallelExecutor_shutdown(ex);
  s |= ParallelExecutor_join(ex);
  s |= stop_workers(ex);
  if (ex->threadsStarted != 0) s |= VNR_ERROR_STATE;
  s |= release_threads(ex);
  if (p != 0 && AtomicInt32_decrementAndGet(&ex->participants) != 0) s |= VNR_ERROR_STATE;
#if VNR_ATOMIC_OLDER_FORM
  ErrorCode a = destruct_AtomicInt32(&ex->participants);
  if (a == VNR_OK) a = destruct_AtomicInt32(&ex->outstanding);
  if (a != VNR_OK) return s | a;
#endif
  const ErrorCode q = destruct_queues(ex);
  if (q != VNR_OK) return s | q;
  mem_set(ex, 0, sizeof *ex);
  return s;
}

int32_t ParallelExecutor_getBufferSize(int32_t threads, int32_t capacity, int32_t dataSize, int32_t tasks) {
  if (threads <= 0 || capacity <= 0 || dataSize < 0 || tasks < 0) return -1;
  const int32_t queue = LinkedBlockingQueue_getBufferSize(capacity);
  if (queue < 0) return -1;
  // Each thread takes its record in the array and, in some forms, a heap block while it runs.
  const int64_t per_thread = static_cast<int64_t>(sizeof(Thread)) + Thread_getBufferSize();
  int64_t bytes =
      static_cast<int64_t>(threads) * per_thread + 2 * static_cast<int64_t>(queue) +
      static_cast<int64_t>(tasks) * (static_cast<int64_t>(dataSize) + sizeof(ParallelExecutorTask));
#if VNR_ATOMIC_OLDER_FORM
  bytes += 2 * static_cast<int64_t>(AtomicInt32_getBufferSize());
#endif
  return bytes > kMaxBytes ? -1 : static_cast<int32_t>(bytes);
}

ParallelExecutorTask* ParallelExecutor_newTask_v1(ParallelExecutor* executor,
                                                  ParallelExecutorTaskFunction function, int32_t size) {
  if (executor == nullptr || function == nullptr || size < 0) return nullptr;
  const int64_t bytes = static_cast<int64_t>(sizeof(ParallelExecutorTask)) + size;
  if (bytes > kMaxBytes) return nullptr;
  auto* task =
      static_cast<ParallelExecutorTask*>(env_alloc(executor->environment, static_cast<int32_t>(bytes)));
  if (task == nullptr) return nullptr;
  mem_set(task, 0, static_cast<uint32_t>(bytes));
  task->function = function;
  return task;
}

ParallelExecutorTask* ParallelExecutor_newTask(ParallelExecutor* executor,
                                               ParallelExecutorTaskFunction function, const void* data,
                                               int32_t size) {
  if (size != 0 && data == nullptr) return nullptr;
  ParallelExecutorTask* task = ParallelExecutor_newTask_v1(executor, function, size);
  if (task != nullptr && size > 0)
    mem_copy(ParallelExecutorTask_data(task), data, static_cast<uint32_t>(size));
  return task;
}

ErrorCode ParallelExecutor_deleteTask(ParallelExecutor* executor, ParallelExecutorTask* task) {
  if (executor == nullptr || task == nullptr) return VNR_ERROR_PARAM;
  return env_release(executor->environment, task);
}

ErrorCode ParallelExecutor_fork_v1(ParallelExecutor* executor, ParallelExecutorTask* task) {
  if (executor == nullptr || task == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode s = start_workers(executor);
  AtomicInt32_incrementAndGet(&executor->outstanding);
  if (executor->threads == nullptr || LinkedBlockingQueue_offer(&executor->taskQueue, task) == 0) {
    // Not queued: nobody else will ever see the record.
    AtomicInt32_decrementAndGet(&executor->outstanding);
    return s | VNR_ERROR_STATE | ParallelExecutor_deleteTask(executor, task);
  }
  return s;
}

ErrorCode ParallelExecutor_fork(ParallelExecutor* executor, ParallelExecutorTaskFunction function,
                                const void* data, int32_t size) {
  if (function == nullptr || size < 0 || (size != 0 && data == nullptr)) return VNR_ERROR_PARAM;
#if VNR_EXECUTOR_OLDER
  if (executor == nullptr) return VNR_ERROR_PARAM;
#else
  // Without an executor the task runs at once on the caller's own data.
  if (executor == nullptr) return static_cast<ErrorCode>(function(const_cast<void*>(data)));
#endif
  if (is_shut_down(executor)) return VNR_CANCELLED;
  ParallelExecutorTask* task = ParallelExecutor_newTask(executor, function, data, size);
  if (task == nullptr) return VNR_ERROR_MALLOC;
  return ParallelExecutor_fork_v1(executor, task);
}

namespace {

// Takes back every outstanding task record; OR of their results to *accumulated.
ErrorCode collect_tasks(ParallelExecutor* ex, ErrorCode* accumulated) {
  ErrorCode acc = 0;
  int32_t n = atomic_int32_read(&ex->outstanding);
  while (n > 0) {
    void* item = LinkedBlockingQueue_take(&ex->finishedQueue);
    if (item == nullptr) {
      *accumulated = acc;
      return VNR_ERROR_STATE;
    }
    if (!is_task(ex, item)) continue;  // a marker is no task of ours
    auto* task = static_cast<ParallelExecutorTask*>(item);
    acc |= static_cast<ErrorCode>(task->result);
    const ErrorCode s = ParallelExecutor_deleteTask(ex, task);
    if (s != VNR_OK) {
      *accumulated = acc;
      return s;
    }
    n = AtomicInt32_decrementAndGet(&ex->outstanding);
  }
  *accumulated = acc;
  return VNR_OK;
}

}  // namespace

#if VNR_EXECUTOR_OLDER

ErrorCode ParallelExecutor_join(ParallelExecutor* executor) {
  if (executor == nullptr) return VNR_ERROR_PARAM;
  if (participates(executor) != 0) {
    const ErrorCode p = participate(executor);
    if (p != VNR_OK) return p;
  }
  ErrorCode acc = 0;
  const ErrorCode s = collect_tasks(executor, &acc);
  return acc | s;
}

#else

ErrorCode ParallelExecutor_join2(ParallelExecutor* executor, ErrorCode* result) {
  write_result(result, 0);
  if (executor == nullptr) return VNR_OK;
  if (participates(executor) != 0) {
    const ErrorCode p = participate(executor);
    if (p != VNR_OK) return p;
  }
  ErrorCode acc = 0;
  const ErrorCode s = collect_tasks(executor, &acc);
  write_result(result, acc);
  return s;
}

ErrorCode ParallelExecutor_join(ParallelExecutor* executor) {
  ErrorCode acc = 0;
  const ErrorCode s = ParallelExecutor_join2(executor, &acc);
  return s | acc;
}

ErrorCode ParallelExecutor_execute(ParallelExecutor* executor, ParallelExecutorSliceFunction function,
                                   void* argument, int32_t count, ErrorCode* result) {
  if (function == nullptr) return VNR_ERROR_PARAM;
  write_result(result, 0);
  if (executor == nullptr) {
    const int32_t k = count > 1 ? count : 1;
    ErrorCode acc = 0;
    for (int32_t i = 0; i < k; ++i) acc |= static_cast<ErrorCode>(function(argument, i, k));
    write_result(result, acc);
    return VNR_OK;
  }
  ParallelExecutor* ex = executor;
  if (is_shut_down(ex)) return VNR_CANCELLED;
  // Slice markers share the queues with task records, which must not be mistaken for them.
  if (ex->threads == nullptr || atomic_int32_read(&ex->outstanding) != 0) return VNR_ERROR_STATE;
  ErrorCode s = start_workers(ex);
  ex->sliceFunction = function;
  ex->sliceArgument = argument;
  __atomic_store_n(&ex->sliceResult, 0u, __ATOMIC_SEQ_CST);
  atomic_int32_write(&ex->nextSlice, 0);
  ex->sliceCount = count > 0 ? count : ParallelExecutor_getNumberOfWorkers(ex);

  // Markers go out in rounds of what the task queue holds; every marker taken is waited for before
  // the next round, and before the call returns.
  int32_t remaining = ex->sliceCount;
  while (remaining > 0) {
    int32_t queued = 0;
    while (queued < remaining && LinkedBlockingQueue_offer(&ex->taskQueue, ex) != 0) ++queued;
    if (queued == 0) {
      s |= VNR_ERROR_STATE;
      break;
    }
    remaining -= queued;
    int32_t back = 0;
    if (participates(ex) != 0) {
      while (back < queued && LinkedBlockingQueue_poll(&ex->taskQueue) != nullptr) {
        run_item(ex, ex);
        ++back;
      }
    }
    while (back < queued) {
      void* item = LinkedBlockingQueue_take(&ex->finishedQueue);
      if (item == nullptr) {
        s |= VNR_ERROR_STATE;
        break;
      }
      if (item != ex) s |= VNR_ERROR_STATE;
      ++back;
    }
    if (back < queued) {
      // The finished queue failed: pull back the markers that no worker took yet.
      while (LinkedBlockingQueue_poll(&ex->taskQueue) != nullptr) {
      }
      break;
    }
  }
  write_result(result, __atomic_load_n(&ex->sliceResult, __ATOMIC_SEQ_CST));
  return s;
}

int32_t ParallelExecutor_getNumberOfActualWorkers(ParallelExecutor* executor) {
  return executor == nullptr ? 1 : atomic_int32_read(&executor->participants);
}

#endif

ErrorCode ParallelExecutor_shutdown(ParallelExecutor* executor) {
  if (executor == nullptr) return VNR_ERROR_PARAM;
  __atomic_store_n(&executor->shutdown, 1, __ATOMIC_SEQ_CST);
  for (;;) {
    void* item = LinkedBlockingQueue_poll(&executor->taskQueue);
    if (item == nullptr) return VNR_OK;
    cancel_item(executor, item);
    if (LinkedBlockingQueue_offer(&executor->finishedQueue, item) == 0) return drop_refused(executor, item);
  }
}

int32_t ParallelExecutor_getNumberOfWorkers(ParallelExecutor* executor) {
#if VNR_EXECUTOR_OLDER
  return executor == nullptr ? -1 : AtomicInt32_get(&executor->participants);
#else
  return executor == nullptr ? 1 : executor->threadsStarted + participates(executor);
#endif
}

int32_t ParallelExecutor_getNumberOfTasks(ParallelExecutor* executor) {
  return executor == nullptr ? -1 : atomic_int32_read(&executor->outstanding);
}

int32_t ParallelExecutor_getNumberOfWaitingTasks(ParallelExecutor* executor) {
  return executor == nullptr ? -1 : LinkedBlockingQueue_size(&executor->taskQueue);
}

int32_t ParallelExecutor_getNumberOfFinishedTasks(ParallelExecutor* executor) {
  return executor == nullptr ? -1 : LinkedBlockingQueue_size(&executor->finishedQueue);
}

namespace {

// Queues a prepared record through one of the queue's insertions, keeping the outstanding count.
int32_t queue_task(ParallelExecutor* ex, ParallelExecutorTask* task, int32_t t) {
  if (ex == nullptr || task == nullptr) return 0;
  AtomicInt32_incrementAndGet(&ex->outstanding);
  if (LinkedBlockingQueue_putTimed(&ex->taskQueue, task, t, nullptr) != 0) return 1;
  AtomicInt32_decrementAndGet(&ex->outstanding);
  return 0;
}

// Takes a finished record back through one of the queue's removals.
ParallelExecutorTask* take_task(ParallelExecutor* ex, int32_t t) {
  if (ex == nullptr) return nullptr;
  void* item = LinkedBlockingQueue_takeTimed(&ex->finishedQueue, t, nullptr);
  if (item == nullptr) return nullptr;
  AtomicInt32_decrementAndGet(&ex->outstanding);
  return static_cast<ParallelExecutorTask*>(item);
}

}  // namespace

int32_t ParallelExecutor_put(ParallelExecutor* executor, ParallelExecutorTask* task) {
  return queue_task(executor, task, -1);
}

int32_t ParallelExecutor_offer(ParallelExecutor* executor, ParallelExecutorTask* task) {
  return queue_task(executor, task, 0);
}

int32_t ParallelExecutor_offerMillis(ParallelExecutor* executor, ParallelExecutorTask* task,
                                     int32_t milliseconds) {
  return queue_task(executor, task, milliseconds < 0 ? 0 : milliseconds);
}

ParallelExecutorTask* ParallelExecutor_take(ParallelExecutor* executor) {
  return take_task(executor, -1);
}

ParallelExecutorTask* ParallelExecutor_poll(ParallelExecutor* executor) {
  return take_task(executor, 0);
}

ParallelExecutorTask* ParallelExecutor_pollMillis(ParallelExecutor* executor, int32_t milliseconds) {
  return take_task(executor, milliseconds < 0 ? 0 : milliseconds);
}

}  // namespace vnr::VNR_INSTANCE
