// Condition variables of the build that reads the time with gettimeofday.
#include <gtest/gtest.h>

#include "runtime/condition.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(ConditionTimeOfDay, TimedWaitRunsOutAfterItsTime) {
  TestEnvironment env;
  {
    BoundCondition b(env.get());
    ASSERT_EQ(Lock_lock(&b.lock), VNR_OK);
    Stopwatch watch;
    ErrorCode s;
    while ((s = Condition_awaitMillis(&b.condition, 40)) == VNR_OK) {
    }
    EXPECT_EQ(s, VNR_TIMEOUT);
    EXPECT_GE(watch.elapsed_ms(), 30.0);
    EXPECT_EQ(Condition_awaitMillis(&b.condition, -1), VNR_TIMEOUT);
    EXPECT_EQ(Lock_unlock(&b.lock), VNR_OK);
  }
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
