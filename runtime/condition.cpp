// Condition variables over POSIX condition variables (see condition.h).
#include "runtime/condition.h"

#include <errno.h>
#include <pthread.h>
#include <sys/time.h>

#include <limits>

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Valid only after ConditionImpl_init has stored the block in handle.
pthread_cond_t* cond_of(Condition* condition) {
  return static_cast<pthread_cond_t*>(condition->handle);
}

pthread_mutex_t* mutex_of(Condition* condition) {
  return static_cast<pthread_mutex_t*>(condition->lock->handle.block);
}

// The waits hand the bound lock's mutex to the platform: only an initialised kind-0 lock has one.
bool is_platform_mutex(const Lock* lock) {
  // The lock slot's function pointer tells the kind of lock.
  return lock != nullptr && lock->lock == ReentrantLockImpl_lock && lock->handle.block != nullptr;
}

// The current time of the real-time clock; false when the clock cannot be read.
bool realtime_now(int64_t* seconds, uint32_t* nanoseconds) {
  // The time must come from the clock that the wait compares with. ConditionImpl_init passes no
  // attributes, so that is the real-time clock, and setting the system time shifts the end of a
  // running wait.
  if constexpr (kProfile.condition_clock_is_timeofday) {
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return false;
    *seconds = tv.tv_sec;
    *nanoseconds = static_cast<uint32_t>(tv.tv_usec) * 1000u;
  } else {
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
    *seconds = ts.tv_sec;
    *nanoseconds = static_cast<uint32_t>(ts.tv_nsec);
  }
  return true;
}

}  // namespace

// Example: 10 s, 900000000 ns and 1250 ms give t = 900000000 + 250000000 = 1150000000, so the
// deadline is 10 + 1 + 1 = 12 s and 150000000 ns.
timespec condition_deadline(int64_t seconds, uint32_t nanoseconds, uint32_t ms) {
  // Below 2 * 10^9 for a valid time, so the sum fits the unsigned word.
  const uint32_t t = nanoseconds + (ms % 1000u) * 1000000u;
  int64_t s = seconds + ms / 1000u + t / 1000000000u;
  // A deadline beyond the platform's time range waits until the end of that range.
  constexpr int64_t kMax = static_cast<int64_t>(std::numeric_limits<time_t>::max());
  if (s > kMax) s = kMax;
  timespec deadline;
  deadline.tv_sec = static_cast<time_t>(s);
  deadline.tv_nsec = static_cast<long>(t % 1000000000u);
  return deadline;
}

int32_t ConditionImpl_getBufferSize(void) {
  return static_cast<int32_t>(sizeof(pthread_cond_t));
}

int32_t Condition_getBufferSize(void) {
  return ConditionImpl_getBufferSize();
}

// Null slots mark the condition as not initialised. Nothing is released here, so a condition that
// still owns a block must be recycled or destructed first.
ErrorCode construct_Condition(Condition* condition, Environment* env) {
  mem_set(condition, 0, sizeof *condition);
  condition->environment = env;
  return VNR_OK;
}

#if VNR_SYNC_HAS_RECYCLE

namespace {

// Keeps environment, because ConditionImpl_init allocates from it when the condition is
// initialised again.
void clear_slots(Condition* condition) {
  Environment* env = condition->environment;
  mem_set(condition, 0, sizeof *condition);
  condition->environment = env;
}

}  // namespace

ErrorCode Condition_recycle(Condition* condition) {
  if (condition == nullptr) return VNR_ERROR_PARAM;
  // Nothing is initialised, so recycling a second time succeeds.
  if (condition->recycle == nullptr) return VNR_OK;
  const ErrorCode s = condition->recycle(condition);
  if (s != VNR_OK) return s;
  clear_slots(condition);
  return VNR_OK;
}

// Unlike Condition_recycle, this clears environment too, so construct_Condition must set it again
// before reuse.
ErrorCode destruct_Condition(Condition* condition) {
  const ErrorCode s = Condition_recycle(condition);
  if (s != VNR_OK) return s;
  mem_set(condition, 0, sizeof *condition);
  return VNR_OK;
}

ErrorCode Condition_init(Condition* condition, Lock* lock) {
  if (condition == nullptr || !is_platform_mutex(lock)) return VNR_ERROR_PARAM;
  // Frees the block of an earlier init, which ConditionImpl_init would otherwise overwrite and
  // lose.
  const ErrorCode s = Condition_recycle(condition);
  if (s != VNR_OK) return s;
  return ConditionImpl_init(condition, lock);
}

#else

ErrorCode destruct_Condition(Condition* condition) {
  if (condition == nullptr) return VNR_ERROR_PARAM;
  if (condition->recycle != nullptr) {
    const ErrorCode s = condition->recycle(condition);
    if (s != VNR_OK) return s;
  }
  mem_set(condition, 0, sizeof *condition);
  return VNR_OK;
}

ErrorCode Condition_init(Condition* condition, Lock* lock) {
  if (condition == nullptr || !is_platform_mutex(lock)) return VNR_ERROR_PARAM;
  // destruct_Condition zeroes environment, so it is saved here and put back by construct_Condition
  // before ConditionImpl_init allocates from it.
  Environment* env = condition->environment;
  const ErrorCode s = destruct_Condition(condition);
  if (s != VNR_OK) return s;
  construct_Condition(condition, env);
  return ConditionImpl_init(condition, lock);
}

#endif

// The caller must hold the bound lock. The platform wait gives up the mutex while sleeping and
// holds it again on return. It may also wake without a signal, so callers test their own condition
// in a loop.
ErrorCode Condition_await(Condition* condition) {
  if (condition == nullptr) return VNR_ERROR_PARAM;
  if (condition->await == nullptr) return kProfile.empty_slot_status;
  return condition->await(condition);
}

ErrorCode Condition_awaitMillis(Condition* condition, int32_t milliseconds) {
  if (condition == nullptr) return VNR_ERROR_PARAM;
  if (condition->awaitMillis == nullptr) return kProfile.empty_slot_status;
  // A negative time counts as 0, a deadline that has already come by the time the wait starts.
  return condition->awaitMillis(condition, milliseconds < 0 ? 0u : static_cast<uint32_t>(milliseconds));
}

ErrorCode Condition_signal(Condition* condition) {
  if (condition == nullptr) return VNR_ERROR_PARAM;
  if (condition->signal == nullptr) return kProfile.empty_slot_status;
  return condition->signal(condition);
}

ErrorCode Condition_signalAll(Condition* condition) {
  if (condition == nullptr) return VNR_ERROR_PARAM;
  // An uninitialised condition has no waiters to wake, so this succeeds, while Condition_signal
  // returns kProfile.empty_slot_status.
  if (condition->signalAll == nullptr) return VNR_OK;
  return condition->signalAll(condition);
}

// The slots are filled only after both the allocation and pthread_cond_init have succeeded, so
// after a failure recycle is still null and there is nothing to free. Only the pointer to lock is
// kept and each wait reads the mutex through it, so the lock must stay initialised as long as the
// condition is waited on.
ErrorCode ConditionImpl_init(Condition* condition, Lock* lock) {
  void* block = env_alloc(condition->environment, ConditionImpl_getBufferSize());
  if (block == nullptr) return VNR_ERROR_MALLOC;
  if (pthread_cond_init(static_cast<pthread_cond_t*>(block), nullptr) != 0) {
    // The condition does not own the block yet, so it is released here; the OR adds the status of
    // that release to the error.
    return VNR_ERROR_SYSTEM | env_release(condition->environment, block);
  }
  condition->handle = block;
  condition->lock = lock;
  condition->await = ConditionImpl_await;
  condition->awaitMillis = ConditionImpl_awaitMillis;
  condition->signal = ConditionImpl_signal;
  condition->signalAll = ConditionImpl_signalAll;
  condition->recycle = ConditionImpl_recycle;
  return VNR_OK;
}

ErrorCode ConditionImpl_await(Condition* condition) {
  return pthread_cond_wait(cond_of(condition), mutex_of(condition)) == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
}

// The relative time becomes one absolute deadline per call. A caller that waits again after an
// early wake must pass the time left, or the full span starts anew.
ErrorCode ConditionImpl_awaitMillis(Condition* condition, uint32_t milliseconds) {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  if (!realtime_now(&seconds, &nanoseconds)) return VNR_ERROR_SYSTEM;
  const timespec deadline = condition_deadline(seconds, nanoseconds, milliseconds);
  const int r = pthread_cond_timedwait(cond_of(condition), mutex_of(condition), &deadline);
  if (r == 0) return VNR_OK;
  return r == ETIMEDOUT ? VNR_TIMEOUT : VNR_ERROR_SYSTEM;
}

ErrorCode ConditionImpl_signal(Condition* condition) {
  return pthread_cond_signal(cond_of(condition)) == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
}

ErrorCode ConditionImpl_signalAll(Condition* condition) {
  return pthread_cond_broadcast(cond_of(condition)) == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
}

// No thread may be waiting any more. The platform object is destroyed before its memory goes back,
// and handle is cleared last, which makes a repeated call return VNR_OK at once.
ErrorCode ConditionImpl_recycle(Condition* condition) {
  if (condition->handle == nullptr) return VNR_OK;
  if (pthread_cond_destroy(cond_of(condition)) != 0) return VNR_ERROR_SYSTEM;
  const ErrorCode s = env_release(condition->environment, condition->handle);
  if (s != VNR_OK) return s;
  condition->handle = nullptr;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
