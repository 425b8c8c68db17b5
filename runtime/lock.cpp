// Reentrant and spin locks behind one operation table (see lock.h).
#include "runtime/lock.h"

#include <errno.h>
#include <pthread.h>

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Gives callers one lock interface over two implementations, a recursive pthread mutex and a spin
// word. Lock_init releases what the record held and lets the chosen implementation fill the
// function slots; the lock, unlock and tryLock calls then check for null and jump through those
// slots. The record must go through construct_Lock first, because init reads its recycle slot and
// environment.
pthread_mutex_t* mutex_of(Lock* lock) {
  return static_cast<pthread_mutex_t*>(lock->handle.block);
}

// One exchange of the spin word from expected to desired, a full fence on both sides; fails only when
// the word differed.
bool spin_exchange(Lock* lock, uint32_t expected, uint32_t desired) {
  return __atomic_compare_exchange_n(&lock->handle.spin, &expected, desired, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST);
}

ErrorCode init_kind(Lock* lock, int32_t kind) {
  switch (kind) {
    case kLockReentrant:
      return ReentrantLockImpl_init(lock);
    case kLockSpin:
      return SpinLockImpl_init(lock);
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
}

}  // namespace

int32_t ReentrantLockImpl_getBufferSize(void) {
  return static_cast<int32_t>(sizeof(pthread_mutex_t));
}

// The spin word lives in the record, so this kind needs no heap block.
int32_t SpinLockImpl_getBufferSize(void) {
  return 0;
}

int32_t Lock_getBufferSize(int32_t kind) {
  switch (kind) {
    case kLockReentrant:
      return ReentrantLockImpl_getBufferSize();
    case kLockSpin:
      return SpinLockImpl_getBufferSize();
    default:
      return -1;
  }
}

ErrorCode construct_Lock(Lock* lock, Environment* env) {
  mem_set(lock, 0, sizeof *lock);
  lock->environment = env;
  return VNR_OK;
}

#if VNR_SYNC_HAS_RECYCLE

namespace {

// Slots and environment cleared, the state of a record that is not initialised.
void clear_slots(Lock* lock) {
  // The environment outlives the wipe because a following init allocates the mutex block from it.
  Environment* env = lock->environment;
  mem_set(lock, 0, sizeof *lock);
  lock->environment = env;
}

}  // namespace

ErrorCode Lock_recycle(Lock* lock) {
  if (lock == nullptr) return VNR_ERROR_PARAM;
  // The slot is empty for a record without an init and for a spin lock; neither owns a heap block,
  // so the record is left as it is.
  if (lock->recycle == nullptr) return VNR_OK;
  const ErrorCode s = lock->recycle(lock);
  if (s != VNR_OK) return s;
  clear_slots(lock);
  return VNR_OK;
}

ErrorCode destruct_Lock(Lock* lock) {
  const ErrorCode s = Lock_recycle(lock);
  if (s != VNR_OK) return s;
  // This clears the environment too, so the record needs construct_Lock before it can be
  // initialised again.
  mem_set(lock, 0, sizeof *lock);
  return VNR_OK;
}

ErrorCode Lock_init(Lock* lock, int32_t kind) {
  if (lock == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode s = Lock_recycle(lock);
  if (s != VNR_OK) return s;
  return init_kind(lock, kind);
}

#else

ErrorCode destruct_Lock(Lock* lock) {
  if (lock == nullptr) return VNR_ERROR_PARAM;
  if (lock->recycle != nullptr) {
    const ErrorCode s = lock->recycle(lock);
    if (s != VNR_OK) return s;
  }
  mem_set(lock, 0, sizeof *lock);
  return VNR_OK;
}

ErrorCode Lock_init(Lock* lock, int32_t kind) {
  if (lock == nullptr) return VNR_ERROR_PARAM;
  // Saved because destruct_Lock zeroes the record; construct_Lock puts it back for the allocation
  // in init_kind.
  Environment* env = lock->environment;
  const ErrorCode s = destruct_Lock(lock);
  if (s != VNR_OK) return s;
  construct_Lock(lock, env);
  return init_kind(lock, kind);
}

#endif

// The flag tells whether the lock was obtained; a lock held elsewhere still returns VNR_OK with 0.
ErrorCode Lock_tryLock(Lock* lock, int32_t* acquired) {
  if (lock == nullptr || acquired == nullptr) return VNR_ERROR_PARAM;
  if (lock->tryLock == nullptr) return kProfile.empty_slot_status;
  return lock->tryLock(lock, acquired);
}

ErrorCode Lock_lock(Lock* lock) {
  if (lock == nullptr) return VNR_ERROR_PARAM;
  if (lock->lock == nullptr) return kProfile.empty_slot_status;
  return lock->lock(lock);
}

ErrorCode Lock_unlock(Lock* lock) {
  if (lock == nullptr) return VNR_ERROR_PARAM;
  if (lock->unlock == nullptr) return kProfile.empty_slot_status;
  return lock->unlock(lock);
}

ErrorCode ReentrantLockImpl_init(Lock* lock) {
  void* block = env_alloc(lock->environment, ReentrantLockImpl_getBufferSize());
  if (block == nullptr) return VNR_ERROR_MALLOC;
  pthread_mutexattr_t attr;
  bool ok = pthread_mutexattr_init(&attr) == 0;
  if (ok) {
    ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
         pthread_mutex_init(static_cast<pthread_mutex_t*>(block), &attr) == 0;
    // The destroy call stands before "&& ok" so that it runs even when an earlier step failed. A
    // mutex keeps working after its attributes are destroyed.
    ok = pthread_mutexattr_destroy(&attr) == 0 && ok;
  }
  // The block goes back to the heap, and a failure of that release is OR-ed into the status. The
  // slots are still unset at this point.
  if (!ok) return VNR_ERROR_SYSTEM | env_release(lock->environment, block);
  lock->handle.block = block;
  lock->tryLock = ReentrantLockImpl_tryLock;
  lock->lock = ReentrantLockImpl_lock;
  lock->unlock = ReentrantLockImpl_unlock;
  lock->recycle = ReentrantLockImpl_recycle;
  return VNR_OK;
}

ErrorCode ReentrantLockImpl_tryLock(Lock* lock, int32_t* acquired) {
  // The mutex is recursive, so the owning thread succeeds again and adds a level; EBUSY means
  // another thread holds it.
  const int r = pthread_mutex_trylock(mutex_of(lock));
  if (r == 0) {
    *acquired = 1;
    return VNR_OK;
  }
  if (r == EBUSY) {
    *acquired = 0;
    return VNR_OK;
  }
  return VNR_ERROR_SYSTEM;
}

ErrorCode ReentrantLockImpl_lock(Lock* lock) {
  return pthread_mutex_lock(mutex_of(lock)) == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
}

// Each successful lock or tryLock needs its own unlock: after two locks, the first unlock still
// leaves the mutex held.
ErrorCode ReentrantLockImpl_unlock(Lock* lock) {
  return pthread_mutex_unlock(mutex_of(lock)) == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
}

ErrorCode ReentrantLockImpl_recycle(Lock* lock) {
  if (lock->handle.block == nullptr) return VNR_OK;
  // The mutex lives inside the block, so it is destroyed before the block is released. No thread
  // may hold it or wait on it by then.
  if (pthread_mutex_destroy(mutex_of(lock)) != 0) return VNR_ERROR_SYSTEM;
  const ErrorCode s = env_release(lock->environment, lock->handle.block);
  if (s != VNR_OK) return s;
  lock->handle.block = nullptr;
  return VNR_OK;
}

// The recycle slot is not written here; it stays empty from the clearing done before.
ErrorCode SpinLockImpl_init(Lock* lock) {
  __atomic_store_n(&lock->handle.spin, 0u, __ATOMIC_SEQ_CST);
  lock->tryLock = SpinLockImpl_tryLock;
  lock->lock = SpinLockImpl_lock;
  lock->unlock = SpinLockImpl_unlock;
  return VNR_OK;
}

ErrorCode SpinLockImpl_tryLock(Lock* lock, int32_t* acquired) {
  *acquired = spin_exchange(lock, 0, 1) ? 1 : 0;
  return VNR_OK;
}

// Not reentrant: a thread that already holds the lock would spin here forever, as the word stays
// 1.
ErrorCode SpinLockImpl_lock(Lock* lock) {
  while (!spin_exchange(lock, 0, 1)) {
  }
  return VNR_OK;
}

// No owner is recorded; the exchange checks just that the word is 1.
ErrorCode SpinLockImpl_unlock(Lock* lock) {
  return spin_exchange(lock, 1, 0) ? VNR_OK : VNR_ERROR_STATE;
}

}  // namespace vnr::VNR_INSTANCE
