// Thread: one POSIX thread that runs an entry function on one argument, joined by its owner, who gets
// back the entry's 32-bit result OR-ed into the join status. ThreadImpl is the platform layer under it.
//
// Three forms share the operations:
// - common: all state in the record, nothing allocated;
// - control block (VNR_THREAD_CONTROL_BLOCK): the per-run state lives in a heap block taken at start and
//   returned at join;
// - older (VNR_THREAD_OLDER_FORM): only the pthread handle is on the heap, the entry is the platform
//   start routine itself, and the form also counts processors and pins the calling thread.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/thread_rename.h"

namespace vnr::VNR_INSTANCE {

struct Thread;

#if VNR_THREAD_OLDER_FORM
// The platform start routine; its pointer-sized return value is the thread's result.
typedef void* (*ThreadEntry)(void* argument);
typedef ErrorCode (*ThreadJoinRoutine)(Thread* thread);
#else
typedef int32_t (*ThreadEntry)(void* argument);
typedef ErrorCode (*ThreadJoinRoutine)(Thread* thread, int32_t* result);
#endif
typedef ErrorCode (*ThreadReleaseRoutine)(Thread* thread);

#if VNR_THREAD_OLDER_FORM

struct Thread {
  Environment* environment;
  pthread_t* handle;       // heap block holding the pthread handle, null when there is none
  ThreadJoinRoutine join;  // set by a start, cleared by a successful join
  ThreadReleaseRoutine release;
};

#elif VNR_THREAD_CONTROL_BLOCK

// The state of one run, on the engine heap from start to join.
struct ThreadControlBlock {
  pthread_t handle;
  int32_t result;
  ThreadEntry entry;
  void* argument;
};

struct Thread {
  Environment* environment;
  ThreadControlBlock* block;
  ThreadJoinRoutine join;
  ThreadReleaseRoutine release;
};

#else

struct Thread {
  Environment* environment;
  ThreadJoinRoutine join;  // non-null: started and not yet joined
  pthread_t handle;        // 0 when nothing runs
  int32_t result;
  ThreadEntry entry;
  void* argument;
};

#endif

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(Thread) == (VNR_THREAD_OLDER_FORM || VNR_THREAD_CONTROL_BLOCK ? 16 : 24));
#endif

VNR_API ErrorCode construct_Thread(Thread* thread, Environment* env);
VNR_API ErrorCode destruct_Thread(Thread* thread);
VNR_API ErrorCode Thread_start(Thread* thread, ThreadEntry entry, void* argument);
VNR_API ErrorCode Thread_join(Thread* thread);
VNR_API uint32_t Thread_getId(void);
VNR_API int32_t Thread_getBufferSize(void);

VNR_API ErrorCode ThreadImpl_start(Thread* thread, ThreadEntry entry, void* argument);
VNR_API uint32_t ThreadImpl_getId(void);
VNR_API int32_t ThreadImpl_getBufferSize(void);

#if VNR_THREAD_OLDER_FORM
VNR_API ErrorCode ThreadImpl_join(Thread* thread);
VNR_API ErrorCode ThreadImpl_release(Thread* thread);
VNR_API int32_t Thread_getNumberOfProcessors(void);
VNR_API ErrorCode Thread_setAffinityMask(uint32_t mask);
VNR_API int32_t ThreadImpl_getNumberOfProcessors(void);
VNR_API ErrorCode ThreadImpl_setAffinityMask(uint32_t mask);
#else
VNR_API ErrorCode Thread_join2(Thread* thread, int32_t* result);
VNR_API ErrorCode ThreadImpl_join(Thread* thread, int32_t* result);
VNR_API void* ThreadImpl_trampoline(void* state);
#if VNR_THREAD_CONTROL_BLOCK
VNR_API ErrorCode ThreadImpl_release(Thread* thread);
#endif
#endif

}  // namespace vnr::VNR_INSTANCE
