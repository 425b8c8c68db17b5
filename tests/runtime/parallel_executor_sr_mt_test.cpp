// Parallel executor of the build without an engine heap: records come from the system allocator.
#include <gtest/gtest.h>

#include "runtime/parallel_executor.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(ExecutorSystemHeap, ForkJoinExecuteAndRecords) {
  TestExecutor e(3, 0);
  ParallelExecutor& ex = e.ex;
  ASSERT_EQ(ParallelExecutor_init(&ex, 8, 8), VNR_OK);
  fork_bits(&ex, 8);
  EXPECT_EQ(ParallelExecutor_join(&ex), 0xFFu);
  auto slice = [](void*, int32_t i, int32_t) -> int32_t { return 1 << i; };
  ErrorCode out = 0;
  EXPECT_EQ(ParallelExecutor_execute(&ex, slice, nullptr, 20, &out), VNR_OK);
  EXPECT_EQ(out, 0xFFFFFu);
  ParallelExecutorTask* task = ParallelExecutor_newTask_v1(&ex, return_value, 4);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(ParallelExecutor_deleteTask(&ex, task), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
