// Parallel executor of the build with control-block threads and a fixed automatic pool of 2 - p.
#include <gtest/gtest.h>

#include "runtime/parallel_executor.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks that an automatic pool has two workers, the participating caller included, and that the
// reserved buffer size covers each thread's control block.
TEST(ExecutorFixedPool, AutomaticCountIsTwoLessTheCaller) {
  for (int32_t p : {0, 1}) {
    TestExecutor e(-1, p, 0);
    ParallelExecutor& ex = e.ex;
    ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
    EXPECT_EQ(ex.threadsStarted, 2 - p);
    EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&ex), 2);
    fork_bits(&ex, 10);
    EXPECT_EQ(ParallelExecutor_join(&ex), 0x3FFu);
  }
}

// Eight threads, a task and a finished queue of capacity 8, and 1024 records of 176 data bytes
// plus header must add up exactly.
TEST(ExecutorFixedPool, BufferSizeCountsTheControlBlocks) {
  const int32_t per_thread = int32_t(sizeof(Thread) + sizeof(ThreadControlBlock));
  EXPECT_EQ(ParallelExecutor_getBufferSize(8, 8, 176, 1024),
            8 * per_thread + 2 * LinkedBlockingQueue_getBufferSize(8) +
                1024 * (176 + int32_t(sizeof(ParallelExecutorTask))));
#if VNR_POINTER_IS_32BIT
  EXPECT_EQ(per_thread, 32);
#endif
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
