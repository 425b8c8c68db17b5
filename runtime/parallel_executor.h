// ParallelExecutor: the worker pool under every engine.
//
// Worker threads take items from a bounded task queue and hand each finished one back through a finished
// queue. The owner forks tasks (each with a private copy of its data) and joins them, getting the OR of
// their results; the thread that owns the executor may take part as worker 0 while it waits. The
// parallel-for, ParallelExecutor_execute, runs one function over numbered slices and returns only when
// every slice has finished. A shut-down executor cancels what is still queued (result VNR_CANCELLED).
//
// The pool holds min(W, queue capacity - p, maximum thread count) threads, p = 1 when the caller takes
// part, W the requested worker count or, when automatic (-1), the processor count - p. With the pin flag
// set every worker, and a participating caller, binds itself to one processor: entry (index mod n) of
// the processors allowed by the processor mask, or processor = index when the mask is 0.
//
// The older design (VNR_EXECUTOR_OLDER) has no parallel-for, no join2, no processor mask and no hooks;
// its workers always pin to processor = index.
//
// In the builds that pin through the operating system, the processors that the calling thread's host
// allowed when init ran bound every pin: when they leave out an online processor, a pin to a processor
// outside them goes to the (index mod n)-th of those n processors instead (with every processor allowed
// no pin moves). A participating caller bound by init gets back exactly the affinity it had before, when
// the executor is destructed. The builds that pin through host callbacks pass the masks unchanged and
// release the caller with every bit set; what the host allowed is the host's own business there.
//
// The owner changes the settings block between construct_ParallelExecutor and ParallelExecutor_init;
// init keeps it. Pool-changing operations come from one owning thread, never from a task.
#pragma once

#include <cstdint>

#include "runtime/atomic_int32.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/linked_blocking_queue.h"
#include "runtime/parallel_executor_rename.h"
#include "runtime/thread.h"

namespace vnr::VNR_INSTANCE {

// A task function gets the task's own copy of the data and returns its status.
typedef int32_t (*ParallelExecutorTaskFunction)(void* data);
// A slice function gets the slice argument, the slice index and the slice count.
typedef int32_t (*ParallelExecutorSliceFunction)(void* argument, int32_t slice, int32_t count);
typedef void (*ParallelExecutorHook)(void* context);

// A task record on the engine heap: the data bytes follow the header.
struct ParallelExecutorTask {
  int32_t result;  // 0 until the task has run
  ParallelExecutorTaskFunction function;
};

inline void* ParallelExecutorTask_data(ParallelExecutorTask* task) {
  return task + 1;
}

#if VNR_EXECUTOR_OLDER

struct ParallelExecutorSettings {
  int32_t requestedWorkers;    // -1 automatic, 0 none (only with a participating caller), n > 0
  int32_t callerParticipates;  // non-zero: the joining thread runs queued work as worker 0
  int32_t pin;                 // non-zero: workers bind to one processor each
};

#else

struct ParallelExecutorSettings {
  int32_t requestedWorkers;    // -1 automatic, 0 none (only with a participating caller), n > 0
  int32_t callerParticipates;  // non-zero: the joining thread runs queued work as worker 0
  int32_t pin;                 // non-zero: workers and a participating caller bind to one processor each
  uint32_t processorMask;      // bit n allows processor n; 0: processor = worker index
  void* hookContext;
  // Hooks, called only where the instance's profile says so (executor_calls_hooks).
  ParallelExecutorHook callerReady;  // end of a successful init, on the calling thread
  ParallelExecutorHook workerStart;  // a worker has its index, before it pins itself
  ParallelExecutorHook workerExit;   // a worker leaves its loop
  ParallelExecutorHook beforeItem;   // around every task and slice call
  ParallelExecutorHook afterItem;
};

#endif

struct ParallelExecutor {
  Environment* environment;
  ParallelExecutorSettings settings;
  int32_t shutdown;
  int32_t maxThreads;
  int32_t threadsStarted;
  AtomicInt32 participants;  // next worker index, and the number of threads taking part
  AtomicInt32 outstanding;   // tasks queued and not yet taken back
  LinkedBlockingQueue taskQueue;
  LinkedBlockingQueue finishedQueue;
  Thread* threads;
#if !VNR_EXECUTOR_OLDER
  uint8_t processors[32];
  int32_t processorCount;
  uint32_t sliceResult;  // OR of the slice results
  ParallelExecutorSliceFunction sliceFunction;
  void* sliceArgument;
  AtomicInt32 nextSlice;
  int32_t sliceCount;
#endif
  uint32_t allowedProcessors;  // the host's processors 0-31 when it left some out, else 0: no pin moves
  uint32_t callerRelease;      // non-zero while init's binding of the calling thread is held
};

VNR_API ErrorCode construct_ParallelExecutor(ParallelExecutor* executor, Environment* env);
VNR_API ErrorCode ParallelExecutor_init(ParallelExecutor* executor, int32_t maxThreads, int32_t capacity);
VNR_API ErrorCode destruct_ParallelExecutor(ParallelExecutor* executor);
// Engine-heap bytes of an executor with T threads, queues of capacity C and N tasks of D data bytes,
// its own record excepted; -1 for bad arguments or a size beyond a signed 32-bit count.
VNR_API int32_t ParallelExecutor_getBufferSize(int32_t threads, int32_t capacity, int32_t dataSize,
                                               int32_t tasks);

VNR_API ErrorCode ParallelExecutor_fork(ParallelExecutor* executor, ParallelExecutorTaskFunction function,
                                        const void* data, int32_t size);
VNR_API ErrorCode ParallelExecutor_join(ParallelExecutor* executor);
// Forks a task, or runs it on the calling thread when the executor does not take it (a full queue, no
// room for the task record, a shut-down executor), so that no part of a pass is left undone. Without an
// executor the fork itself runs the task at once; refused arguments are only reported. Returns the
// fork's status, or the task's own result when the calling thread ran it.
inline ErrorCode fork_or_run_on_caller(ParallelExecutor* executor, ParallelExecutorTaskFunction function,
                                       void* data, int32_t size) {
  const ErrorCode s = ParallelExecutor_fork(executor, function, data, size);
  if (s == VNR_OK || s == VNR_ERROR_PARAM || executor == nullptr) return s;
  return static_cast<ErrorCode>(function(data));
}
VNR_API ErrorCode ParallelExecutor_shutdown(ParallelExecutor* executor);

VNR_API int32_t ParallelExecutor_getNumberOfWorkers(ParallelExecutor* executor);
VNR_API int32_t ParallelExecutor_getNumberOfTasks(ParallelExecutor* executor);
VNR_API int32_t ParallelExecutor_getNumberOfWaitingTasks(ParallelExecutor* executor);
VNR_API int32_t ParallelExecutor_getNumberOfFinishedTasks(ParallelExecutor* executor);

VNR_API ParallelExecutorTask* ParallelExecutor_newTask_v1(ParallelExecutor* executor,
                                                          ParallelExecutorTaskFunction function,
                                                          int32_t size);
VNR_API ParallelExecutorTask* ParallelExecutor_newTask(ParallelExecutor* executor,
                                                       ParallelExecutorTaskFunction function,
                                                       const void* data, int32_t size);
VNR_API ErrorCode ParallelExecutor_deleteTask(ParallelExecutor* executor, ParallelExecutorTask* task);
// Queues a prepared record; a record the task queue refuses is given back to the heap.
VNR_API ErrorCode ParallelExecutor_fork_v1(ParallelExecutor* executor, ParallelExecutorTask* task);
VNR_API int32_t ParallelExecutor_put(ParallelExecutor* executor, ParallelExecutorTask* task);
VNR_API int32_t ParallelExecutor_offer(ParallelExecutor* executor, ParallelExecutorTask* task);
VNR_API int32_t ParallelExecutor_offerMillis(ParallelExecutor* executor, ParallelExecutorTask* task,
                                             int32_t milliseconds);
VNR_API ParallelExecutorTask* ParallelExecutor_take(ParallelExecutor* executor);
VNR_API ParallelExecutorTask* ParallelExecutor_poll(ParallelExecutor* executor);
VNR_API ParallelExecutorTask* ParallelExecutor_pollMillis(ParallelExecutor* executor, int32_t milliseconds);

#if !VNR_EXECUTOR_OLDER
VNR_API ErrorCode ParallelExecutor_join2(ParallelExecutor* executor, ErrorCode* result);
// Runs slices 0 to count - 1 (count <= 0: one per worker), each exactly once, and returns when all have
// finished; the OR of the slice results goes to result. More slices than the queue holds are handed out
// in rounds. VNR_ERROR_STATE while forked tasks are outstanding, VNR_CANCELLED after a shutdown.
VNR_API ErrorCode ParallelExecutor_execute(ParallelExecutor* executor, ParallelExecutorSliceFunction function,
                                           void* argument, int32_t count, ErrorCode* result);
VNR_API int32_t ParallelExecutor_getNumberOfActualWorkers(ParallelExecutor* executor);
#endif

}  // namespace vnr::VNR_INSTANCE
