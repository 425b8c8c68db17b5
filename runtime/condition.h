// Condition: a condition variable bound to a kind-0 Lock, through a table of operations that
// Condition_init fills from ConditionImpl, a platform condition variable in a block of the engine heap.
// Timed waits run to an absolute deadline on the real-time clock.
#pragma once

#include <time.h>

#include <cstdint>

#include "runtime/condition_rename.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/lock.h"

namespace vnr::VNR_INSTANCE {

struct Condition;

typedef ErrorCode (*ConditionRoutine)(Condition* condition);
typedef ErrorCode (*ConditionTimedRoutine)(Condition* condition, uint32_t milliseconds);

struct Condition {
  Environment* environment;
  void* handle;  // heap block holding the platform condition variable
  Lock* lock;    // the bound lock, whose mutex the waits release and take back
  ConditionRoutine await;
  ConditionTimedRoutine awaitMillis;
  ConditionRoutine signal;
  ConditionRoutine signalAll;
  ConditionRoutine recycle;
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(Condition) == 32);
#endif

VNR_API int32_t Condition_getBufferSize(void);
VNR_API int32_t ConditionImpl_getBufferSize(void);
VNR_API ErrorCode construct_Condition(Condition* condition, Environment* env);
VNR_API ErrorCode destruct_Condition(Condition* condition);
// VNR_ERROR_PARAM also for a lock that is not an initialised kind-0 lock: the waits need its mutex.
VNR_API ErrorCode Condition_init(Condition* condition, Lock* lock);
#if VNR_SYNC_HAS_RECYCLE
VNR_API ErrorCode Condition_recycle(Condition* condition);
#endif
VNR_API ErrorCode Condition_await(Condition* condition);
// VNR_OK when woken, VNR_TIMEOUT when the time ran out; a negative time is 0.
VNR_API ErrorCode Condition_awaitMillis(Condition* condition, int32_t milliseconds);
VNR_API ErrorCode Condition_signal(Condition* condition);
VNR_API ErrorCode Condition_signalAll(Condition* condition);

VNR_API ErrorCode ConditionImpl_init(Condition* condition, Lock* lock);
VNR_API ErrorCode ConditionImpl_await(Condition* condition);
VNR_API ErrorCode ConditionImpl_awaitMillis(Condition* condition, uint32_t milliseconds);
VNR_API ErrorCode ConditionImpl_signal(Condition* condition);
VNR_API ErrorCode ConditionImpl_signalAll(Condition* condition);
VNR_API ErrorCode ConditionImpl_recycle(Condition* condition);

// The absolute deadline of a wait of ms milliseconds from the time (seconds, nanoseconds): the
// nanoseconds of the sum carry into the seconds.
timespec condition_deadline(int64_t seconds, uint32_t nanoseconds, uint32_t ms);

}  // namespace vnr::VNR_INSTANCE
