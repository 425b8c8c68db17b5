// Exported names of the thread module: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// These macros replace the bare tokens in declarations, definitions and calls alike, so this
// header has to come before the first mention of a name. Code that declares or calls one without
// it refers to a different symbol.
#define construct_Thread VNR_RENAME(construct_Thread)
#define destruct_Thread VNR_RENAME(destruct_Thread)
#define Thread_start VNR_RENAME(Thread_start)
#define Thread_join VNR_RENAME(Thread_join)
#define Thread_getId VNR_RENAME(Thread_getId)
#define Thread_getBufferSize VNR_RENAME(Thread_getBufferSize)
#define ThreadImpl_start VNR_RENAME(ThreadImpl_start)
#define ThreadImpl_join VNR_RENAME(ThreadImpl_join)
#define ThreadImpl_getId VNR_RENAME(ThreadImpl_getId)
#define ThreadImpl_getBufferSize VNR_RENAME(ThreadImpl_getBufferSize)
#if VNR_THREAD_OLDER_FORM
// Mapped here and again under VNR_THREAD_CONTROL_BLOCK: the common form allocates nothing and has
// no release routine.
#define ThreadImpl_release VNR_RENAME(ThreadImpl_release)
#define Thread_getNumberOfProcessors VNR_RENAME(Thread_getNumberOfProcessors)
#define Thread_setAffinityMask VNR_RENAME(Thread_setAffinityMask)
#define ThreadImpl_getNumberOfProcessors VNR_RENAME(ThreadImpl_getNumberOfProcessors)
#define ThreadImpl_setAffinityMask VNR_RENAME(ThreadImpl_setAffinityMask)
#else
#define Thread_join2 VNR_RENAME(Thread_join2)
#define ThreadImpl_trampoline VNR_RENAME(ThreadImpl_trampoline)
#if VNR_THREAD_CONTROL_BLOCK
#define ThreadImpl_release VNR_RENAME(ThreadImpl_release)
#endif
#endif
