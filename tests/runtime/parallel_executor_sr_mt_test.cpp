// Parallel executor of the build without an engine heap: records come from the system allocator.
#include <gtest/gtest.h>

#include "runtime/parallel_executor.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

int32_t return_value(void* data) {
  return *static_cast<int32_t*>(data);
}

TEST(ExecutorSystemHeap, ForkJoinExecuteAndRecords) {
  TestEnvironment env;
  ParallelExecutor ex;
  ASSERT_EQ(construct_ParallelExecutor(&ex, env.get()), VNR_OK);
  ex.settings.requestedWorkers = 3;
  ex.settings.pin = 0;
  ASSERT_EQ(ParallelExecutor_init(&ex, 8, 8), VNR_OK);
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t value = 1 << k;
    ASSERT_EQ(ParallelExecutor_fork(&ex, return_value, &value, sizeof value), VNR_OK);
  }
  EXPECT_EQ(ParallelExecutor_join(&ex), 0xFFu);
  auto slice = [](void*, int32_t i, int32_t) -> int32_t { return 1 << i; };
  ErrorCode out = 0;
  EXPECT_EQ(ParallelExecutor_execute(&ex, slice, nullptr, 20, &out), VNR_OK);
  EXPECT_EQ(out, 0xFFFFFu);
  ParallelExecutorTask* task = ParallelExecutor_newTask_v1(&ex, return_value, 4);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(ParallelExecutor_deleteTask(&ex, task), VNR_OK);
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
