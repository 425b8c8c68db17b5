// Threads over POSIX threads (see thread.h).
#include "runtime/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/memory.h"
#include "runtime/syscall.h"

namespace vnr::VNR_INSTANCE {

// Zeroing leaves the routine pointers null, which is how Thread_join and destruct_Thread know that
// nothing was started. Don't call it on a started thread that is not yet joined: its handle would
// be lost.
ErrorCode construct_Thread(Thread* thread, Environment* env) {
  mem_set(thread, 0, sizeof *thread);
  thread->environment = env;
  return VNR_OK;
}

uint32_t ThreadImpl_getId(void) {
  // Keeps the low 32 bits of the pthread handle, so where pthread_t is wider two live threads can
  // show the same id.
  return static_cast<uint32_t>(pthread_self());
}

uint32_t Thread_getId(void) {
  return ThreadImpl_getId();
}

// The heap bytes one start takes: the pthread handle in the older form, the control block in that
// form, 0 in the common form.
int32_t Thread_getBufferSize(void) {
  return ThreadImpl_getBufferSize();
}

#if VNR_THREAD_OLDER_FORM

int32_t ThreadImpl_getBufferSize(void) {
  return static_cast<int32_t>(sizeof(pthread_t));
}

ErrorCode ThreadImpl_start(Thread* thread, ThreadEntry entry, void* argument) {
  if (entry == nullptr) return VNR_ERROR_PARAM;
  auto* handle = static_cast<pthread_t*>(env_alloc(thread->environment, ThreadImpl_getBufferSize()));
  if (handle == nullptr) return VNR_ERROR_MALLOC;
  if (pthread_create(handle, nullptr, entry, argument) != 0) {
    // The codes are OR-ed so that a failing release cannot hide the failed creation.
    return VNR_ERROR_SYSTEM | env_release(thread->environment, handle);
  }
  thread->handle = handle;
  thread->join = ThreadImpl_join;
  thread->release = ThreadImpl_release;
  return VNR_OK;
}

// Returns the thread's exit value as the status. The handle block stays allocated for
// ThreadImpl_release; clearing join makes Thread_join skip a second pthread_join on the same
// thread, which POSIX leaves undefined.
ErrorCode ThreadImpl_join(Thread* thread) {
  void* exit_value = nullptr;
  if (thread->handle == nullptr) return VNR_OK;
  if (pthread_join(*thread->handle, &exit_value) != 0) return VNR_ERROR_SYSTEM;
  // A joined thread joins again like one that never started.
  thread->join = nullptr;
  return static_cast<ErrorCode>(reinterpret_cast<uintptr_t>(exit_value));
}

// Frees the handle without waiting for the thread, which cannot be joined afterwards. Thread_join
// therefore belongs before destruct_Thread or a restart.
ErrorCode ThreadImpl_release(Thread* thread) {
  if (thread->handle == nullptr) return VNR_OK;
  const ErrorCode s = env_release(thread->environment, thread->handle);
  if (s == VNR_OK) thread->handle = nullptr;
  return s;
}

ErrorCode Thread_join(Thread* thread) {
  if (thread == nullptr) return VNR_ERROR_PARAM;
  if (thread->join == nullptr) return VNR_OK;
  return thread->join(thread);
}

// The online processor count, raised to 1: a pool sized from 0 processors would start no worker.
int32_t ThreadImpl_getNumberOfProcessors(void) {
  return platform_processors_online();
}

int32_t Thread_getNumberOfProcessors(void) {
  return ThreadImpl_getNumberOfProcessors();
}

// Pins the calling thread; a refused mask leaves it unbound and is not reported.
ErrorCode ThreadImpl_setAffinityMask(uint32_t mask) {
  (void)platform_set_affinity(static_cast<int32_t>(syscall(SYS_gettid)), mask);
  return VNR_OK;
}

ErrorCode Thread_setAffinityMask(uint32_t mask) {
  return ThreadImpl_setAffinityMask(mask);
}

#elif VNR_THREAD_CONTROL_BLOCK

int32_t ThreadImpl_getBufferSize(void) {
  return static_cast<int32_t>(sizeof(ThreadControlBlock));
}

// Adapts the 32-bit entry to the pthread signature by storing its result in the block, so the
// block must outlive the run. The joiner reads the result after pthread_join.
void* ThreadImpl_trampoline(void* state) {
  auto* block = static_cast<ThreadControlBlock*>(state);
  block->result = block->entry(block->argument);
  return nullptr;
}

ErrorCode ThreadImpl_start(Thread* thread, ThreadEntry entry, void* argument) {
  auto* block = static_cast<ThreadControlBlock*>(env_alloc(thread->environment, ThreadImpl_getBufferSize()));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  block->entry = entry;
  block->argument = argument;
  block->result = 0;
  if (pthread_create(&block->handle, nullptr, ThreadImpl_trampoline, block) != 0) {
    return VNR_ERROR_SYSTEM | env_release(thread->environment, block);
  }
  thread->block = block;
  thread->join = ThreadImpl_join;
  thread->release = ThreadImpl_release;
  return VNR_OK;
}

// A failed pthread_join keeps the block attached, so the join can be tried again. After a
// successful one the block is null and a repeated join reports result 0.
ErrorCode ThreadImpl_join(Thread* thread, int32_t* result) {
  ThreadControlBlock* block = thread->block;
  if (block == nullptr) {
    if (result != nullptr) *result = 0;
    return VNR_OK;
  }
  if (pthread_join(block->handle, nullptr) != 0) {
    if (result != nullptr) *result = 0;
    return VNR_ERROR_SYSTEM;
  }
  // Copied out first, because the release below frees the block that holds it.
  const int32_t r = block->result;
  const ErrorCode s = env_release(thread->environment, block);
  if (s == VNR_OK) thread->block = nullptr;
  if (result != nullptr) *result = r;
  return s;
}

// Joins, then passes the entry's result on as the status. A result other than VNR_OK therefore
// stops destruct_Thread or Thread_start once; the block is already gone, so the next call goes
// through.
ErrorCode ThreadImpl_release(Thread* thread) {
  if (thread->block == nullptr) return VNR_OK;
  int32_t result = 0;
  const ErrorCode s = ThreadImpl_join(thread, &result);
  return s != VNR_OK ? s : static_cast<ErrorCode>(result);
}

ErrorCode Thread_join2(Thread* thread, int32_t* result) {
  if (thread == nullptr) return VNR_ERROR_PARAM;
  if (thread->join == nullptr) return VNR_OK;
  return thread->join(thread, result);
}

#else

int32_t ThreadImpl_getBufferSize(void) {
  return 0;
}

// The record itself is the state of the run, so it must stay alive at the same address until the
// join.
void* ThreadImpl_trampoline(void* state) {
  auto* thread = static_cast<Thread*>(state);
  thread->result = thread->entry(thread->argument);
  return nullptr;
}

ErrorCode ThreadImpl_start(Thread* thread, ThreadEntry entry, void* argument) {
  thread->entry = entry;
  thread->argument = argument;
  thread->result = 0;
  pthread_t handle;
  if (pthread_create(&handle, nullptr, ThreadImpl_trampoline, thread) != 0) return VNR_ERROR_SYSTEM;
  // Handle and join are set after the creation succeeded, so a failed start leaves a constructed
  // record startable.
  thread->handle = handle;
  thread->join = ThreadImpl_join;
  return VNR_OK;
}

// With a result pointer, status and entry result come back separately; without one they are OR-ed
// together.
ErrorCode ThreadImpl_join(Thread* thread, int32_t* result) {
  if (thread->handle == 0) {
    if (result != nullptr) *result = 0;
    return VNR_OK;
  }
  ErrorCode s = VNR_ERROR_SYSTEM;
  if (pthread_join(thread->handle, nullptr) == 0) {
    s = VNR_OK;
    thread->handle = 0;
  }
  if (result != nullptr) {
    *result = thread->result;
    return s;
  }
  return s | static_cast<ErrorCode>(thread->result);
}

ErrorCode Thread_join2(Thread* thread, int32_t* result) {
  if (thread == nullptr) return VNR_ERROR_PARAM;
  if (thread->join == nullptr) return VNR_OK;
  const ErrorCode s = thread->join(thread, result);
  // Clearing join lets Thread_start accept the record again.
  if (s == VNR_OK) thread->join = nullptr;
  return s;
}

#endif

#if !VNR_THREAD_OLDER_FORM
ErrorCode Thread_join(Thread* thread) {
  // Starts at 0 because Thread_join2 leaves it unwritten for a null or unstarted thread.
  int32_t result = 0;
  const ErrorCode s = Thread_join2(thread, &result);
  return s | static_cast<ErrorCode>(result);
}
#endif

#if VNR_THREAD_OLDER_FORM || VNR_THREAD_CONTROL_BLOCK

// Releases what a previous start left (the control-block form joins first); a start keeps the
// environment and begins from a fresh record.
ErrorCode destruct_Thread(Thread* thread) {
  if (thread == nullptr) return VNR_ERROR_PARAM;
  if (thread->release != nullptr) {
    const ErrorCode s = thread->release(thread);
    // Leaves before the record is zeroed, so the pointers needed for another attempt survive.
    if (s != VNR_OK) return s;
  }
  mem_set(thread, 0, sizeof *thread);
  return VNR_OK;
}

ErrorCode Thread_start(Thread* thread, ThreadEntry entry, void* argument) {
  if (thread == nullptr || entry == nullptr) return VNR_ERROR_PARAM;
  // Saved here because destruct_Thread zeroes the whole record, environment included.
  Environment* env = thread->environment;
  const ErrorCode s = destruct_Thread(thread);
  if (s != VNR_OK) return s;
  construct_Thread(thread, env);
  return ThreadImpl_start(thread, entry, argument);
}

#else

// Waits for a running thread. A non-zero entry result is returned as an error with the record not
// zeroed, but join is cleared by then, so a second call succeeds.
ErrorCode destruct_Thread(Thread* thread) {
  if (thread == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode s = Thread_join(thread);
  if (s != VNR_OK) return s;
  mem_set(thread, 0, sizeof *thread);
  return VNR_OK;
}

ErrorCode Thread_start(Thread* thread, ThreadEntry entry, void* argument) {
  if (thread == nullptr || entry == nullptr) return VNR_ERROR_PARAM;
  // A non-null join means an unjoined run, whose handle a new start would overwrite.
  if (thread->join != nullptr) return VNR_ERROR_STATE;
  return ThreadImpl_start(thread, entry, argument);
}

#endif

}  // namespace vnr::VNR_INSTANCE
