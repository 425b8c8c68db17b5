// Exported names of the lock module: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Replaces each plain lock function name with its per-instance name. The header with the
// declarations includes these macros first, so declarations, definitions, calls and function
// addresses put into slots all change together. A new exported lock function needs its own line
// here.
#define Lock_getBufferSize VNR_RENAME(Lock_getBufferSize)
#define ReentrantLockImpl_getBufferSize VNR_RENAME(ReentrantLockImpl_getBufferSize)
#define SpinLockImpl_getBufferSize VNR_RENAME(SpinLockImpl_getBufferSize)
#define construct_Lock VNR_RENAME(construct_Lock)
#define destruct_Lock VNR_RENAME(destruct_Lock)
#define Lock_init VNR_RENAME(Lock_init)
#define Lock_tryLock VNR_RENAME(Lock_tryLock)
#define Lock_lock VNR_RENAME(Lock_lock)
#define Lock_unlock VNR_RENAME(Lock_unlock)
#define ReentrantLockImpl_init VNR_RENAME(ReentrantLockImpl_init)
#define ReentrantLockImpl_tryLock VNR_RENAME(ReentrantLockImpl_tryLock)
#define ReentrantLockImpl_lock VNR_RENAME(ReentrantLockImpl_lock)
#define ReentrantLockImpl_unlock VNR_RENAME(ReentrantLockImpl_unlock)
#define ReentrantLockImpl_recycle VNR_RENAME(ReentrantLockImpl_recycle)
#define SpinLockImpl_init VNR_RENAME(SpinLockImpl_init)
#define SpinLockImpl_tryLock VNR_RENAME(SpinLockImpl_tryLock)
#define SpinLockImpl_lock VNR_RENAME(SpinLockImpl_lock)
#define SpinLockImpl_unlock VNR_RENAME(SpinLockImpl_unlock)
#if VNR_SYNC_HAS_RECYCLE
// Defined under the same condition as the function's declaration, so both must change together.
#define Lock_recycle VNR_RENAME(Lock_recycle)
#endif
