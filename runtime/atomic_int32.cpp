// AtomicInt32: lock-free signed 32-bit counters (see atomic_int32.h).
#include "runtime/atomic_int32.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The arithmetic works on the unsigned view of the word, so that wrapping past 2^31 - 1 is defined.
inline uint32_t* as_unsigned(AtomicInt32* word) {
  return reinterpret_cast<uint32_t*>(word);
}

// Returns the value from before the addition. A delta of -1 becomes 0xFFFFFFFF, and adding that
// modulo 2^32 takes one away, so 0 turns into -1.
inline int32_t fetch_add(AtomicInt32* word, int32_t delta) {
  return static_cast<int32_t>(
      __atomic_fetch_add(as_unsigned(word), static_cast<uint32_t>(delta), __ATOMIC_SEQ_CST));
}

// Returns the sum made by this very step. Reading the word again afterwards could already show
// another thread's change.
inline int32_t add_fetch(AtomicInt32* word, int32_t delta) {
  return static_cast<int32_t>(
      __atomic_add_fetch(as_unsigned(word), static_cast<uint32_t>(delta), __ATOMIC_SEQ_CST));
}

// The older form answers a null word with 0 and changes nothing.
constexpr bool kChecksNull = VNR_ATOMIC_OLDER_FORM;

}  // namespace

int32_t AtomicInt32_getAndIncrement(AtomicInt32* word) {
  // In the common form kChecksNull is false, so the caller must pass a valid word.
  if (kChecksNull && word == nullptr) return 0;
  return fetch_add(word, 1);
}

int32_t AtomicInt32_getAndDecrement(AtomicInt32* word) {
  if (kChecksNull && word == nullptr) return 0;
  return fetch_add(word, -1);
}

int32_t AtomicInt32_getAndAdd(AtomicInt32* word, int32_t delta) {
  if (kChecksNull && word == nullptr) return 0;
  return fetch_add(word, delta);
}

int32_t AtomicInt32_incrementAndGet(AtomicInt32* word) {
  if (kChecksNull && word == nullptr) return 0;
  return add_fetch(word, 1);
}

// Two threads that decrement a word holding 2 get 1 and 0 between them, so just one of them sees
// 0.
int32_t AtomicInt32_decrementAndGet(AtomicInt32* word) {
  if (kChecksNull && word == nullptr) return 0;
  return add_fetch(word, -1);
}

int32_t AtomicInt32_addAndGet(AtomicInt32* word, int32_t delta) {
  if (kChecksNull && word == nullptr) return 0;
  return add_fetch(word, delta);
}

#if VNR_ATOMIC_OLDER_FORM

int32_t AtomicInt32_getBufferSize(void) {
  return 0;
}

// Leaves the word as it is; AtomicInt32_init or AtomicInt32_set gives it a value.
ErrorCode construct_AtomicInt32(AtomicInt32*, Environment*) {
  return VNR_OK;
}

ErrorCode destruct_AtomicInt32(AtomicInt32*) {
  return VNR_OK;
}

ErrorCode AtomicInt32_init(AtomicInt32* word, int32_t value) {
  if (word == nullptr) return VNR_ERROR_PARAM;
  __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
  return VNR_OK;
}

int32_t AtomicInt32_get(AtomicInt32* word) {
  // The caller cannot tell this 0 from a stored 0.
  if (word == nullptr) return 0;
  return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

void AtomicInt32_set(AtomicInt32* word, int32_t value) {
  if (word == nullptr) return;
  __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
}

// Returns 1 when update was stored, 0 on a mismatch or a null word. The false argument asks for
// the strong exchange, which does not fail while the values are equal. On a mismatch the value
// found goes into the local copy of expected, so the caller does not receive it.
int32_t AtomicInt32_compareAndSet(AtomicInt32* word, int32_t expected, int32_t update) {
  if (word == nullptr) return 0;
  return __atomic_compare_exchange_n(word, &expected, update, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ? 1
                                                                                                         : 0;
}

#else

int32_t AtomicInt32_getAndSet(AtomicInt32* word, int32_t value) {
  return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

#endif

}  // namespace vnr::VNR_INSTANCE
