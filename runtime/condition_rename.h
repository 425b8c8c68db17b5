// Exported names of the condition module: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Maps the condition module's function names to names that carry the instance, which keeps the
// functions of different instances apart at link time. condition.h includes it ahead of its
// declarations, so the declarations and the definitions and calls after them are renamed alike.
#define Condition_getBufferSize VNR_RENAME(Condition_getBufferSize)
#define ConditionImpl_getBufferSize VNR_RENAME(ConditionImpl_getBufferSize)
#define construct_Condition VNR_RENAME(construct_Condition)
#define destruct_Condition VNR_RENAME(destruct_Condition)
#define Condition_init VNR_RENAME(Condition_init)
#define Condition_await VNR_RENAME(Condition_await)
#define Condition_awaitMillis VNR_RENAME(Condition_awaitMillis)
#define Condition_signal VNR_RENAME(Condition_signal)
#define Condition_signalAll VNR_RENAME(Condition_signalAll)
#define ConditionImpl_init VNR_RENAME(ConditionImpl_init)
#define ConditionImpl_await VNR_RENAME(ConditionImpl_await)
#define ConditionImpl_awaitMillis VNR_RENAME(ConditionImpl_awaitMillis)
#define ConditionImpl_signal VNR_RENAME(ConditionImpl_signal)
#define ConditionImpl_signalAll VNR_RENAME(ConditionImpl_signalAll)
#define ConditionImpl_recycle VNR_RENAME(ConditionImpl_recycle)
#if VNR_SYNC_HAS_RECYCLE
// Under the same condition as the declaration in condition.h, while ConditionImpl_recycle is
// renamed in every build.
#define Condition_recycle VNR_RENAME(Condition_recycle)
#endif
