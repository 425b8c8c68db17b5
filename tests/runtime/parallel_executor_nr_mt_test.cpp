// Parallel executor of the build that calls the hooks of its settings block, on the older heap and with
// processor callbacks that nothing registers (one processor).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "runtime/parallel_executor.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks that the executor calls the hooks in its settings block once per worker thread and once
// around each item, and that automatic sizing sees one processor. The hooks capture nothing and
// reach one shared log through hookContext. Its counters are atomic because worker threads raise
// them; ready_thread is plain, since the caller-ready hook is expected on the thread that calls
// init.
struct HookLog {
  std::atomic<int> caller_ready{0}, worker_start{0}, worker_exit{0}, before{0}, after{0};
  std::thread::id ready_thread;
};

TEST(ExecutorHooks, HooksSurroundWorkersAndItems) {
  TestEnvironment env;
  HookLog log;
  ParallelExecutor ex;
  ASSERT_EQ(construct_ParallelExecutor(&ex, env.get()), VNR_OK);
  // Three requested workers give three start and exit calls even though the caller participates,
  // so the caller is not counted by those hooks.
  ex.settings.requestedWorkers = 3;
  ex.settings.callerParticipates = 1;
  ex.settings.hookContext = &log;
  ex.settings.callerReady = [](void* c) {
    auto* l = static_cast<HookLog*>(c);
    ++l->caller_ready;
    l->ready_thread = std::this_thread::get_id();
  };
  ex.settings.workerStart = [](void* c) { ++static_cast<HookLog*>(c)->worker_start; };
  ex.settings.workerExit = [](void* c) { ++static_cast<HookLog*>(c)->worker_exit; };
  ex.settings.beforeItem = [](void* c) { ++static_cast<HookLog*>(c)->before; };
  ex.settings.afterItem = [](void* c) { ++static_cast<HookLog*>(c)->after; };
  ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
  EXPECT_EQ(log.caller_ready.load(), 1);
  EXPECT_EQ(log.ready_thread, std::this_thread::get_id());
  fork_bits(&ex, 10);
  EXPECT_EQ(ParallelExecutor_join(&ex), 0x3FFu);
  EXPECT_EQ(log.before.load(), 10);
  EXPECT_EQ(log.after.load(), 10);
  auto slice = [](void*, int32_t, int32_t) -> int32_t { return 0; };
  // Six slices count as six items, taking both counters from 10 to 16.
  EXPECT_EQ(ParallelExecutor_execute(&ex, slice, nullptr, 6, nullptr), VNR_OK);
  EXPECT_EQ(log.before.load(), 16);
  EXPECT_EQ(log.after.load(), 16);
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  // Read only after the destruct, because a worker's exit hook runs when the pool ends.
  EXPECT_EQ(log.worker_start.load(), 3);
  EXPECT_EQ(log.worker_exit.load(), 3);
  EXPECT_TRUE(env.clean());
}

TEST(ExecutorHooks, AutomaticPoolSeesOneProcessor) {
  for (int32_t p : {0, 1}) {
    TestExecutor e(-1, p, 1);
    ParallelExecutor& ex = e.ex;
    ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
    // With p = 1 the caller fills the single place, so no thread is started and the forked item is
    // left to the caller; with p = 0 one thread starts. The worker count is 1 either way.
    EXPECT_EQ(ex.threadsStarted, 1 - p);
    EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&ex), 1);
    const int32_t value = 0x8;
    ASSERT_EQ(ParallelExecutor_fork(&ex, return_value, &value, sizeof value), VNR_OK);
    EXPECT_EQ(ParallelExecutor_join(&ex), 0x8u);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
