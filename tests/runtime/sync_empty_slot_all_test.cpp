// Lock and Condition records that were constructed but never initialised, in every build: the status of
// an empty operation slot.
#include <gtest/gtest.h>

#include "runtime/condition.h"
#include "runtime/lock.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The older builds answer an empty slot with success, the others with the bad-state status.
ErrorCode expected_empty_slot_status() {
  return kInstance == Instance::mstab3 || kInstance == Instance::nightportrait ? VNR_OK : VNR_ERROR_STATE;
}

TEST(EmptySlots, LockOperationsOfANeverInitialisedLock) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  int32_t flag = 3;
  EXPECT_EQ(Lock_lock(&lock), expected_empty_slot_status());
  EXPECT_EQ(Lock_unlock(&lock), expected_empty_slot_status());
  EXPECT_EQ(Lock_tryLock(&lock, &flag), expected_empty_slot_status());
  EXPECT_EQ(flag, 3);
  EXPECT_EQ(Lock_lock(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
}

TEST(EmptySlots, ConditionOperationsOfANeverInitialisedCondition) {
  TestEnvironment env;
  Condition condition;
  construct_Condition(&condition, env.get());
  EXPECT_EQ(Condition_await(&condition), expected_empty_slot_status());
  EXPECT_EQ(Condition_awaitMillis(&condition, 10), expected_empty_slot_status());
  EXPECT_EQ(Condition_signal(&condition), expected_empty_slot_status());
  EXPECT_EQ(Condition_signalAll(&condition), VNR_OK);
  EXPECT_EQ(Condition_await(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Condition(&condition), VNR_OK);
}

TEST(EmptySlots, InitAndDestructLeaveNothingOnTheHeap) {
  TestEnvironment env;
  {
    BoundCondition b(env.get());
    ASSERT_EQ(Lock_lock(&b.lock), VNR_OK);
    EXPECT_EQ(Condition_awaitMillis(&b.condition, 0), VNR_TIMEOUT);
    EXPECT_EQ(Lock_unlock(&b.lock), VNR_OK);
    // Re-initialising releases the previous implementation first.
    ASSERT_EQ(Lock_init(&b.lock, 0), VNR_OK);
    ASSERT_EQ(Condition_init(&b.condition, &b.lock), VNR_OK);
  }
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
