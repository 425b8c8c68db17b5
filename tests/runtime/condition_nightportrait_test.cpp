// Condition variables of the build that reads the time with gettimeofday.
#include <gtest/gtest.h>

#include "runtime/condition.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(ConditionTimeOfDay, TimedWaitRunsOutAfterItsTime) {
  TestEnvironment env;
  Lock lock;
  Condition condition;
  construct_Lock(&lock, env.get());
  construct_Condition(&condition, env.get());
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  ASSERT_EQ(Condition_init(&condition, &lock), VNR_OK);
  ASSERT_EQ(Lock_lock(&lock), VNR_OK);
  timespec before;
  clock_gettime(CLOCK_MONOTONIC, &before);
  ErrorCode s;
  while ((s = Condition_awaitMillis(&condition, 40)) == VNR_OK) {
  }
  timespec after;
  clock_gettime(CLOCK_MONOTONIC, &after);
  EXPECT_EQ(s, VNR_TIMEOUT);
  EXPECT_GE((after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6, 30.0);
  EXPECT_EQ(Condition_awaitMillis(&condition, -1), VNR_TIMEOUT);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  EXPECT_EQ(destruct_Condition(&condition), VNR_OK);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
