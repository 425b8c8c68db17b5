// Lock: mutual exclusion through a table of operations that Lock_init fills by kind:
//   kind 0, ReentrantLockImpl: a recursive platform mutex in a block of the engine heap;
//   kind 1, SpinLockImpl: a compare-and-swap spin word held in the record itself.
// A record with empty slots is not initialised; the dispatching operations then answer with the
// instance's empty-slot status. Builds without VNR_SYNC_HAS_RECYCLE release through destruct_Lock.
#pragma once

#include <cstdint>

#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/lock_rename.h"

namespace vnr::VNR_INSTANCE {

struct Lock;

typedef ErrorCode (*LockTryLockRoutine)(Lock* lock, int32_t* acquired);
typedef ErrorCode (*LockRoutine)(Lock* lock);

// The implementation handle: the mutex block of kind 0, or the spin word of kind 1 (0 free, 1 held).
union LockHandle {
  void* block;
  uint32_t spin;
};

struct Lock {
  Environment* environment;
  LockHandle handle;
  LockTryLockRoutine tryLock;
  LockRoutine lock;
  LockRoutine unlock;
  LockRoutine recycle;  // empty for kind 1
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(Lock) == 24);
#endif

enum : int32_t { kLockReentrant = 0, kLockSpin = 1 };

VNR_API int32_t Lock_getBufferSize(int32_t kind);
VNR_API int32_t ReentrantLockImpl_getBufferSize(void);
VNR_API int32_t SpinLockImpl_getBufferSize(void);
VNR_API ErrorCode construct_Lock(Lock* lock, Environment* env);
VNR_API ErrorCode destruct_Lock(Lock* lock);
VNR_API ErrorCode Lock_init(Lock* lock, int32_t kind);
#if VNR_SYNC_HAS_RECYCLE
VNR_API ErrorCode Lock_recycle(Lock* lock);
#endif
VNR_API ErrorCode Lock_tryLock(Lock* lock, int32_t* acquired);
VNR_API ErrorCode Lock_lock(Lock* lock);
VNR_API ErrorCode Lock_unlock(Lock* lock);

VNR_API ErrorCode ReentrantLockImpl_init(Lock* lock);
VNR_API ErrorCode ReentrantLockImpl_tryLock(Lock* lock, int32_t* acquired);
VNR_API ErrorCode ReentrantLockImpl_lock(Lock* lock);
VNR_API ErrorCode ReentrantLockImpl_unlock(Lock* lock);
VNR_API ErrorCode ReentrantLockImpl_recycle(Lock* lock);

VNR_API ErrorCode SpinLockImpl_init(Lock* lock);
VNR_API ErrorCode SpinLockImpl_tryLock(Lock* lock, int32_t* acquired);
VNR_API ErrorCode SpinLockImpl_lock(Lock* lock);
// Unlocking a spin lock that nobody holds is refused with VNR_ERROR_STATE instead of spinning forever.
VNR_API ErrorCode SpinLockImpl_unlock(Lock* lock);

}  // namespace vnr::VNR_INSTANCE
