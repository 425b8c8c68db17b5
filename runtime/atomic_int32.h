// AtomicInt32: a signed 32-bit word that several threads update without a lock.
//
// Every read-modify-write operation is sequentially consistent and acts as a full fence. Arithmetic
// wraps modulo 2^32. The common form has no null checks and no read or write operation; the older form
// (VNR_ATOMIC_OLDER_FORM) tests every pointer and adds life-cycle functions, get / set / init and
// compareAndSet, but has no getAndSet.
#pragma once

#include <cstdint>

#include "runtime/atomic_int32_rename.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

struct Environment;

typedef int32_t AtomicInt32;

VNR_API int32_t AtomicInt32_getAndIncrement(AtomicInt32* word);
VNR_API int32_t AtomicInt32_getAndDecrement(AtomicInt32* word);
VNR_API int32_t AtomicInt32_getAndAdd(AtomicInt32* word, int32_t delta);
VNR_API int32_t AtomicInt32_incrementAndGet(AtomicInt32* word);
VNR_API int32_t AtomicInt32_decrementAndGet(AtomicInt32* word);
VNR_API int32_t AtomicInt32_addAndGet(AtomicInt32* word, int32_t delta);

#if VNR_ATOMIC_OLDER_FORM
VNR_API int32_t AtomicInt32_getBufferSize(void);
VNR_API ErrorCode construct_AtomicInt32(AtomicInt32* word, Environment* env);
VNR_API ErrorCode destruct_AtomicInt32(AtomicInt32* word);
VNR_API ErrorCode AtomicInt32_init(AtomicInt32* word, int32_t value);
VNR_API int32_t AtomicInt32_get(AtomicInt32* word);
VNR_API void AtomicInt32_set(AtomicInt32* word, int32_t value);
VNR_API int32_t AtomicInt32_compareAndSet(AtomicInt32* word, int32_t expected, int32_t update);
#else
VNR_API int32_t AtomicInt32_getAndSet(AtomicInt32* word, int32_t value);
#endif

// Reads and writes of a word that other threads change atomically: the owners' "store after a full
// barrier" and "load before a full barrier", as sequentially consistent accesses. The older form goes
// through its own get / set / compareAndSet.
inline int32_t atomic_int32_read(AtomicInt32* word) {
#if VNR_ATOMIC_OLDER_FORM
  return AtomicInt32_get(word);
#else
  return __atomic_load_n(word, __ATOMIC_SEQ_CST);
#endif
}

inline void atomic_int32_write(AtomicInt32* word, int32_t value) {
#if VNR_ATOMIC_OLDER_FORM
  AtomicInt32_set(word, value);
#else
  __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
#endif
}

// Replaces the word by update when it equals expected; true when it did.
inline bool atomic_int32_compare_and_set(AtomicInt32* word, int32_t expected, int32_t update) {
#if VNR_ATOMIC_OLDER_FORM
  return AtomicInt32_compareAndSet(word, expected, update) != 0;
#else
  return __atomic_compare_exchange_n(word, &expected, update, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
#endif
}

// OR of value into a 32-bit status word shared between threads; returns the new value.
inline uint32_t atomic_status_or(uint32_t* word, uint32_t value) {
  return __atomic_or_fetch(word, value, __ATOMIC_SEQ_CST);
}

}  // namespace vnr::VNR_INSTANCE
