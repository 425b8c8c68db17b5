// Parallel executor, older build: no immediate run without an executor, workers counted as they enter,
// pinning to processor = index inside the processors the host allowed, and a destruct that gives the
// caller back what it ran on before.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/parallel_executor.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(ExecutorOlder, NullExecutor) {
  static bool ran = false;
  auto mark = [](void*) -> int32_t {
    ran = true;
    return 0;
  };
  EXPECT_EQ(ParallelExecutor_fork(nullptr, mark, nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ParallelExecutor_join(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(nullptr), -1);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(nullptr), -1);
}

TEST(ExecutorOlder, InitReturnsOnceTheWorkersHaveEntered) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  for (int32_t p : {0, 1}) {
    TestExecutor e(-1, p, 0);
    ParallelExecutor& ex = e.ex;
    ASSERT_EQ(ParallelExecutor_init(&ex, 64, 64), VNR_OK);
    // The automatic count: the processors online less the caller, at least one thread able to work.
    EXPECT_EQ(ex.threadsStarted, std::max<int32_t>(int32_t(online) - p, 0));
    EXPECT_GE(ex.threadsStarted + p, 1);
    EXPECT_GE(ParallelExecutor_getNumberOfWorkers(&ex), ex.threadsStarted);
    fork_bits(&ex, 6);
    EXPECT_EQ(ParallelExecutor_join(&ex), 0x3Fu);
  }
}

TEST(ExecutorOlder, BufferSize) {
  const int32_t per_thread = int32_t(sizeof(Thread) + sizeof(pthread_t));
  EXPECT_EQ(ParallelExecutor_getBufferSize(4, 4, 16, 4),
            2 * LinkedBlockingQueue_getBufferSize(4) + 4 * per_thread +
                4 * (16 + int32_t(sizeof(ParallelExecutorTask))));
  EXPECT_EQ(ParallelExecutor_getBufferSize(0, 4, 16, 4), -1);
  EXPECT_EQ(ParallelExecutor_getBufferSize(4, 4, 16, -1), -1);
}

std::mutex seen_mutex;
std::vector<std::vector<int>> seen;

int32_t record_affinity(void*) {
  std::vector<int> cpus = current_processors();
  std::lock_guard<std::mutex> guard(seen_mutex);
  seen.push_back(cpus);
  return 0;
}

TEST(ExecutorOlder, CallerOnProcessorZeroWorkersOnTheirIndexAndDestructGivesTheCallerBack) {
  AffinityGuard guard;
  const std::vector<int> start = current_processors();
  const std::vector<int> allowed = guard.allowed_below_32();
  if (allowed.size() < 4 || allowed[3] != 3) GTEST_SKIP() << "needs processors 0 to 3";
  {
    TestExecutor e(3, 1, 1);
    ParallelExecutor& ex = e.ex;
    ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
    EXPECT_EQ(current_processors(), std::vector<int>{0});
    seen.clear();
    for (int round = 0; round < 10; ++round) {
      for (int k = 0; k < 12; ++k) ASSERT_EQ(ParallelExecutor_fork(&ex, record_affinity, nullptr, 0), VNR_OK);
      ASSERT_EQ(ParallelExecutor_join(&ex), VNR_OK);
    }
    for (const auto& cpus : seen) {
      ASSERT_EQ(cpus.size(), 1u);
      EXPECT_LE(cpus[0], 3);
    }
    EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
    EXPECT_EQ(current_processors(), start);
  }
}

// With the calling thread's host allowing only some processors when the executor starts, the caller and
// every worker land on one of them: processor = index where the index is allowed, else the
// (index mod n)-th allowed processor. The destruct gives the caller that set back.
TEST(ExecutorOlder, InsideARestrictedSetEveryPinLandsOnAnAllowedProcessor) {
  AffinityGuard guard;
  const std::vector<int> allowed = upper_half(guard.allowed_below_32());
  if (allowed.empty()) GTEST_SKIP() << "needs three processors";
  for (int32_t p : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "caller participates " << p);
    ASSERT_TRUE(set_current_processors(allowed));
    const std::vector<pid_t> before = thread_ids();
    const int32_t workers = 6;
    {
      TestExecutor e(workers, p, 1);
      ParallelExecutor& ex = e.ex;
      ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      std::vector<int> expected;
      for (int32_t k = 0; k < workers; ++k) expected.push_back(expected_processor(k + p, {}, allowed));
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(new_threads_pinned_to(before, expected), expected);
      if (p != 0) {
        EXPECT_EQ(current_processors(), std::vector<int>{expected_processor(0, {}, allowed)});
      }
      seen.clear();
      for (int k = 0; k < 12; ++k) ASSERT_EQ(ParallelExecutor_fork(&ex, record_affinity, nullptr, 0), VNR_OK);
      ASSERT_EQ(ParallelExecutor_join(&ex), VNR_OK);
      for (const auto& cpus : seen) {
        ASSERT_EQ(cpus.size(), 1u);
        EXPECT_TRUE(std::binary_search(allowed.begin(), allowed.end(), cpus[0])) << cpus[0];
      }
      EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
    }
    EXPECT_EQ(current_processors(), allowed);
  }
}

TEST(ExecutorOlder, ShutdownCancels) {
  TestExecutor e(0, 1);
  ParallelExecutor& ex = e.ex;
  ASSERT_EQ(ParallelExecutor_init(&ex, 4, 4), VNR_OK);
  const int32_t value = 0x40;
  ASSERT_EQ(ParallelExecutor_fork(&ex, return_value, &value, sizeof value), VNR_OK);
  EXPECT_EQ(ParallelExecutor_shutdown(&ex), VNR_OK);
  EXPECT_EQ(ParallelExecutor_fork(&ex, return_value, &value, sizeof value), VNR_CANCELLED);
  EXPECT_EQ(ParallelExecutor_join(&ex), VNR_CANCELLED);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
