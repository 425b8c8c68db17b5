// Parallel executor: pool size, fork / join, the parallel-for, shutdown, pinning and heap use.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "runtime/parallel_executor.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Drives the executor through its whole life and checks results, task counts, processor pins and
// heap use. Settings are filled in before init, which starts the workers. A fork puts a record on
// the task queue, a worker runs it and moves it to the finished queue, and join collects the
// records there and ORs their results. Tests that need a busy worker hold it at a gate reached
// through a global pointer, set before the first fork. The pinning tests collect what their tasks
// saw in one global list, cleared before each use.
int32_t online_processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : int32_t(n);
}

// A null executor is a valid way to run without threads: fork and execute call the function at
// once and hand back its result, so engine code needs no separate serial path. Init and destruct
// do refuse null.
TEST(ExecutorNull, RunsOnTheCallerAndCountsOneWorker) {
  int32_t value = 0x40;
  EXPECT_EQ(ParallelExecutor_fork(nullptr, return_value, &value, sizeof value), 0x40u);
  // The task gets the caller's own pointer, not a copy.
  static int32_t* seen = nullptr;
  // Task functions are plain pointers, so the lambda cannot capture and must leave its finding in
  // a static variable.
  auto remember = [](void* data) -> int32_t {
    seen = static_cast<int32_t*>(data);
    return 0;
  };
  EXPECT_EQ(ParallelExecutor_fork(nullptr, remember, &value, sizeof value), VNR_OK);
  EXPECT_EQ(seen, &value);
  static std::vector<std::pair<int32_t, int32_t>> slices;
  slices.clear();
  auto slice = [](void*, int32_t i, int32_t n) -> int32_t {
    slices.push_back({i, n});
    return 1 << i;
  };
  // The odd starting value shows that the call really writes the result, here 1 << 0 from the
  // single slice.
  ErrorCode out = 99;
  EXPECT_EQ(ParallelExecutor_execute(nullptr, slice, nullptr, 0, &out), VNR_OK);
  EXPECT_EQ(slices, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_EQ(out, 1u);
  out = 99;
  EXPECT_EQ(ParallelExecutor_join2(nullptr, &out), VNR_OK);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(nullptr), 1);
  EXPECT_EQ(ParallelExecutor_getNumberOfActualWorkers(nullptr), 1);
  // The queue counters answer -1, which sets a missing executor apart from an idle one with 0.
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(nullptr), -1);
  EXPECT_EQ(ParallelExecutor_getNumberOfWaitingTasks(nullptr), -1);
  EXPECT_EQ(ParallelExecutor_getNumberOfFinishedTasks(nullptr), -1);
  EXPECT_EQ(ParallelExecutor_init(nullptr, 4, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_ParallelExecutor(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(ParallelExecutor_fork(nullptr, nullptr, nullptr, 0), VNR_ERROR_PARAM);
  // A size without data is refused even when no executor is there to copy it.
  EXPECT_EQ(ParallelExecutor_fork(nullptr, return_value, nullptr, 4), VNR_ERROR_PARAM);
}

TEST(Executor, InitArgumentChecksChangeNothing) {
  // No workers and a caller that takes no part would leave nobody to run a task, so init must
  // refuse this pair.
  TestExecutor e(0, 0);
  EXPECT_EQ(ParallelExecutor_init(&e.ex, 4, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(e.ex.threads, nullptr);
  EXPECT_EQ(e.ex.settings.requestedWorkers, 0);
  // -1 asks for the automatic count, a valid setting, so the next two failures come from the zero
  // maximum and the zero capacity alone.
  e.ex.settings.requestedWorkers = -1;
  EXPECT_EQ(ParallelExecutor_init(&e.ex, 0, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(ParallelExecutor_init(&e.ex, 4, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(e.ex.threads, nullptr);
}

TEST(Executor, ConstructSetsTheDefaults) {
  TestExecutor defaults;
  ASSERT_EQ(construct_ParallelExecutor(&defaults.ex, defaults.env.get()), VNR_OK);
  EXPECT_EQ(defaults.ex.settings.requestedWorkers, -1);
  EXPECT_EQ(defaults.ex.settings.callerParticipates, 0);
  EXPECT_EQ(defaults.ex.settings.pin, 1);
  EXPECT_EQ(defaults.ex.settings.processorMask, 0u);
  EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&defaults.ex), 0);
}

TEST(Executor, PoolSizeIsTheSmallestOfRequestCapacityAndMaximum) {
  const int32_t n = online_processors();
  // The caller is counted differently by each limit. An explicit request and the thread maximum
  // leave it out: 3 requested start 3, and 20 with a maximum of 16 start 16. The queue capacity
  // and the automatic count include it: capacity 4 starts 3 threads beside a participating caller,
  // and n processors start n - 1.
  const struct {
    int32_t requested, participates, max_threads, capacity, started;
  } cases[] = {
      {3, 0, 16, 16, 3},      {3, 1, 16, 16, 3},
      {8, 0, 16, 4, 4},       {8, 1, 16, 4, 3},
      {8, 0, 2, 16, 2},       {0, 1, 16, 16, 0},
      {20, 1, 16, 32, 16},    {-1, 0, 64, 64, n},
      {-1, 1, 64, 64, n - 1}, {-1, 1, 16, 4, std::min(n - 1, 3)},
  };
  for (const auto& c : cases) {
    TestExecutor e(c.requested, c.participates);
    ASSERT_EQ(ParallelExecutor_init(&e.ex, c.max_threads, c.capacity), VNR_OK);
    EXPECT_EQ(e.ex.threadsStarted, c.started) << c.requested << " " << c.participates << " " << c.capacity;
    EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&e.ex), c.started + c.participates);
    // Every worker enters its loop and counts as taking part.
    while (ParallelExecutor_getNumberOfActualWorkers(&e.ex) < c.started + c.participates)
      std::this_thread::yield();
    // Workers add themselves to this count as their threads get going, so right after init it may
    // still be too low; the wait above comes first for that reason.
    EXPECT_EQ(ParallelExecutor_getNumberOfActualWorkers(&e.ex), c.started + c.participates);
  }
}

TEST(Executor, JoinOrsTheResultsOfManySmallTasks) {
  TestExecutor e(4, 0);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 16), VNR_OK);
  for (int batch = 0; batch < 50; ++batch) {
    ErrorCode expected = 0;
    for (int32_t k = 0; k < 16; ++k) {
      // The 16 tasks of a batch get 16 different bits, so a lost result leaves a gap. The window
      // moves by one each batch, bits 0 to 15 and then 1 to 16, so a result left over from the
      // batch before shows as well. The remainder by 31 keeps the sign bit out.
      const int32_t value = int32_t(1u << ((batch + k) % 31));
      expected |= ErrorCode(value);
      ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
    }
    // join returns the combined results directly, while join2 returns its own status and passes
    // the results through the pointer.
    if (batch % 2 == 0) {
      EXPECT_EQ(ParallelExecutor_join(&e.ex), expected);
    } else {
      ErrorCode out = 0;
      EXPECT_EQ(ParallelExecutor_join2(&e.ex, &out), VNR_OK);
      EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 0);
  }
  const int32_t results[] = {int32_t(VNR_OK), int32_t(VNR_ERROR_PARAM), int32_t(VNR_TIMEOUT)};
  for (int32_t r : results) ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &r, sizeof r), VNR_OK);
  ErrorCode out = 0;
  // join2 itself succeeds although two tasks returned error codes; those appear only in the
  // combined value.
  EXPECT_EQ(ParallelExecutor_join2(&e.ex, &out), VNR_OK);
  EXPECT_EQ(out, VNR_ERROR_PARAM | VNR_TIMEOUT);
  // Nothing outstanding: at once, with nothing.
  EXPECT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
}

// The copy is what lets a caller fork from a local variable and reuse it at once. With a null
// executor the task sees the caller's own pointer instead.
TEST(Executor, TasksRunOnACopyOfTheirData) {
  TestExecutor e(2, 0);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 16), VNR_OK);
  int32_t value = 0x100;
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
  value = 0x200;  // after the fork: the task has its own copy
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 0x100u);
  // No data at all is accepted, and the task still gets a pointer.
  auto non_null = [](void* data) -> int32_t { return data != nullptr ? 0 : 1; };
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, non_null, nullptr, 0), VNR_OK);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
  // A null pointer is accepted only with size 0.
  EXPECT_EQ(ParallelExecutor_fork(&e.ex, return_value, nullptr, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(ParallelExecutor_fork(&e.ex, nullptr, &value, 4), VNR_ERROR_PARAM);
}

TEST(Executor, CallerAloneRunsEveryTaskInsideJoin) {
  TestExecutor e(0, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 8), VNR_OK);
  EXPECT_EQ(e.ex.threadsStarted, 0);
  EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&e.ex), 1);
  // Static variables outlive the test body, so the counter is reset before use in case the test is
  // repeated in one process.
  static std::atomic<int> ran{0};
  static std::thread::id runner;
  ran = 0;
  auto record = [](void*) -> int32_t {
    runner = std::this_thread::get_id();
    ++ran;
    return 0;
  };
  // Eight forks fill the queue exactly. With no worker to drain it, a ninth would be refused.
  for (int k = 0; k < 8; ++k) ASSERT_EQ(ParallelExecutor_fork(&e.ex, record, nullptr, 0), VNR_OK);
  EXPECT_EQ(ran.load(), 0);  // queued until the caller joins
  EXPECT_EQ(ParallelExecutor_getNumberOfWaitingTasks(&e.ex), 8);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
  EXPECT_EQ(ran.load(), 8);
  EXPECT_EQ(runner, std::this_thread::get_id());
}

TEST(Executor, RefusedForkGivesTheRecordBack) {
  TestExecutor e(0, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 2), VNR_OK);
  int32_t value = 1;
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
  // Capacity is 2 and nothing runs before the join, so the third fork has no place. The refused
  // task must not stay in the count, or the join below would wait for a result that cannot come.
  EXPECT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_ERROR_STATE);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 2);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 1u);
  // The destructor checks that no task record is left on the heap.
}

// One worker, queues of capacity 2: tasks 0x10 and 0x20 fill the finished queue, the worker takes the
// task `held` (data 0x40), and `queued` more tasks (0x100, 0x200, ...) stay in the task queue. More tasks
// are then outstanding than a queue holds.
void fill_both_queues(ParallelExecutor* ex, ParallelExecutorTaskFunction held, int32_t queued) {
  for (int32_t value : {0x10, 0x20})
    ASSERT_EQ(ParallelExecutor_fork(ex, return_value, &value, sizeof value), VNR_OK);
  while (ParallelExecutor_getNumberOfFinishedTasks(ex) < 2) std::this_thread::yield();
  // The order matters. Both small tasks have reached the finished queue by now, so this one cannot
  // get a place there. Waiting afterwards until the task queue is empty proves that the worker has
  // taken it.
  const int32_t value = 0x40;
  ASSERT_EQ(ParallelExecutor_fork(ex, held, &value, sizeof value), VNR_OK);
  while (ParallelExecutor_getNumberOfWaitingTasks(ex) > 0) std::this_thread::yield();
  // Both places of the task queue are free at this point, so `queued` may be at most 2; one more
  // fork would be refused.
  for (int32_t k = 0; k < queued; ++k) {
    const int32_t next = 0x100 << k;
    ASSERT_EQ(ParallelExecutor_fork(ex, return_value, &next, sizeof next), VNR_OK);
  }
}

TEST(Executor, CallerTaskTheFinishedQueueRefusesIsNotLeftBehind) {
  TestExecutor e(1, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 2), VNR_OK);
  fill_both_queues(&e.ex, return_value, 1);
  // The caller runs task 0x100, but the finished queue has no room for it.
  ErrorCode out = 99;
  EXPECT_EQ(ParallelExecutor_join2(&e.ex, &out), VNR_ERROR_STATE);
  EXPECT_EQ(out, 0u);
  // Four tasks were outstanding and only the refused one is dropped from the count. Its result
  // 0x100 is lost, and the three others give 0x10 | 0x20 | 0x40 = 0x70 below.
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 3);
  // The next join collects the others instead of waiting for a record that no queue holds.
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 0x70u);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 0);
}

// Shared by slices running at the same time, hence the atomic counters. expected_count is written
// before the parallel-for starts and only read by the slices. A test can use at most 256 slices.
struct SliceLog {
  std::atomic<int> calls[256];
  std::atomic<int> bad_count{0};
  std::atomic<int> done{0};
  int32_t expected_count = 0;
};

int32_t log_slice(void* argument, int32_t i, int32_t n) {
  auto* log = static_cast<SliceLog*>(argument);
  // The index is checked before it is used, so a wrong one is counted and reported instead of
  // writing outside the array.
  if (n != log->expected_count || i < 0 || i >= 256) {
    ++log->bad_count;
    return int32_t(VNR_ERROR_GENERIC);
  }
  ++log->calls[i];
  ++log->done;
  // Slices share eight result bits: five slices combine to 0x1F, eight or more to 0xFF.
  return int32_t(1u << (i % 8));
}

TEST(Executor, ExecuteRunsEverySliceExactlyOnceAndWaitsForAll) {
  // The counts lie below and well above the queue capacity. With 37 slices and room for 4, they
  // cannot all be queued at once, so execute has to keep feeding them in as places come free.
  const struct {
    int32_t participates, capacity, count;
  } cases[] = {{0, 16, 5}, {1, 16, 5}, {0, 4, 37}, {1, 4, 37}, {0, 16, 200}, {1, 2, 9}};
  for (const auto& c : cases) {
    TestExecutor e(3, c.participates);
    ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, c.capacity), VNR_OK);
    // Repeating on the same pool shows that one parallel-for leaves nothing behind that upsets the
    // next.
    for (int rep = 0; rep < 3; ++rep) {
      SliceLog log;
      for (auto& x : log.calls) x = 0;
      log.expected_count = c.count;
      ErrorCode out = 0;
      EXPECT_EQ(ParallelExecutor_execute(&e.ex, log_slice, &log, c.count, &out), VNR_OK);
      // Every slice has finished by the time the call returns.
      EXPECT_EQ(log.done.load(), c.count) << c.capacity << " " << c.count;
      EXPECT_EQ(log.bad_count.load(), 0);
      for (int32_t i = 0; i < c.count; ++i) ASSERT_EQ(log.calls[i].load(), 1) << i;
      EXPECT_EQ(out, c.count >= 8 ? 0xFFu : (1u << c.count) - 1);
      // Nothing of the parallel-for is left for a later join.
      EXPECT_EQ(ParallelExecutor_getNumberOfWaitingTasks(&e.ex), 0);
      EXPECT_EQ(ParallelExecutor_getNumberOfFinishedTasks(&e.ex), 0);
      EXPECT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
    }
    // Forks still work after the parallel-for.
    int32_t value = 0x10;
    ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
    EXPECT_EQ(ParallelExecutor_join(&e.ex), 0x10u);
  }
}

TEST(Executor, ExecuteDefaultsToOneSlicePerWorker) {
  TestExecutor e(3, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 16), VNR_OK);
  SliceLog log;
  for (auto& x : log.calls) x = 0;
  log.expected_count = ParallelExecutor_getNumberOfWorkers(&e.ex);
  EXPECT_EQ(log.expected_count, 4);
  // A count of 0 means one slice per worker, here three threads and the caller. The result pointer
  // may be null. log_slice itself checks that every slice is told the count 4.
  EXPECT_EQ(ParallelExecutor_execute(&e.ex, log_slice, &log, 0, nullptr), VNR_OK);
  EXPECT_EQ(log.done.load(), 4);
  EXPECT_EQ(ParallelExecutor_execute(&e.ex, nullptr, &log, 0, nullptr), VNR_ERROR_PARAM);
}

TEST(Executor, ExecuteRefusesWhileTasksAreOutstanding) {
  // Without threads the forked task certainly stays queued until the join, so the refusal does not
  // depend on timing.
  TestExecutor e(0, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 4), VNR_OK);
  int32_t value = 2;
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
  SliceLog log;
  for (auto& x : log.calls) x = 0;
  log.expected_count = 3;
  // The refusal comes before any slice runs and leaves the forked task intact, as the join then
  // shows.
  EXPECT_EQ(ParallelExecutor_execute(&e.ex, log_slice, &log, 3, nullptr), VNR_ERROR_STATE);
  EXPECT_EQ(log.done.load(), 0);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 2u);
}

TEST(Executor, RepeatedLifeCyclesLeaveNothingBehind) {
  TestEnvironment env;
  for (int cycle = 0; cycle < 30; ++cycle) {
    ParallelExecutor ex;
    ASSERT_EQ(construct_ParallelExecutor(&ex, env.get()), VNR_OK);
    // The cycles vary workers from 1 to 4, capacity from 4 to 6 and the caller's part, all on one
    // environment, so anything leaked builds up where the check after each cycle finds it.
    ex.settings.requestedWorkers = 1 + cycle % 4;
    ex.settings.callerParticipates = cycle % 2;
    ex.settings.pin = 0;
    ASSERT_EQ(ParallelExecutor_init(&ex, 8, 4 + cycle % 3), VNR_OK);
    fork_bits(&ex, 3);
    EXPECT_EQ(ParallelExecutor_join(&ex), 0x7u);
    SliceLog log;
    for (auto& x : log.calls) x = 0;
    log.expected_count = 11;
    EXPECT_EQ(ParallelExecutor_execute(&ex, log_slice, &log, 11, nullptr), VNR_OK);
    EXPECT_EQ(log.done.load(), 11);
    // Left queued for destruct to cancel or finish.
    fork_bits(&ex, 2);
    const ErrorCode s = destruct_ParallelExecutor(&ex);
    // Each of the two tasks may have run or been cancelled by the time destruct stops the pool, so
    // its own bit and the cancelled code are both accepted; anything else is an error.
    EXPECT_EQ(s & ~(VNR_CANCELLED | 0x3u), 0u) << cycle;
    ASSERT_TRUE(env.clean()) << cycle;
  }
}

// A task that holds its worker until the test opens the gate.
struct Gate {
  // Set by the test alone; the held task spins until it sees the change.
  std::atomic<bool> open{false};
  // Tells the test that the worker has taken the gated task off the queue, so whatever is forked
  // next stays queued behind it.
  std::atomic<int> entered{0};
  // Counts bodies that ran to their end, which shows that a cancelled task was never called.
  std::atomic<int> ran{0};
};
// The gated tasks are forked without data, so they find their gate here. It must be set before the
// fork and stay valid until those tasks are done.
Gate* gate = nullptr;

int32_t gated(void*) {
  ++gate->entered;
  while (!gate->open) std::this_thread::yield();
  ++gate->ran;
  // The value serves as a mark in the joined result and does not mean that anything timed out.
  return int32_t(VNR_TIMEOUT);
}

int32_t counted(void*) {
  ++gate->ran;
  return 0x100;
}

TEST(Executor, ShutdownCancelsQueuedTasksAndRefusesForks) {
  Gate g;
  gate = &g;
  TestExecutor e(1, 0);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 8), VNR_OK);
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, gated, nullptr, 0), VNR_OK);
  while (g.entered.load() == 0) std::this_thread::yield();
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, counted, nullptr, 0), VNR_OK);
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, counted, nullptr, 0), VNR_OK);
  // Shutdown returns while the worker is still held at the closed gate, so it does not wait for a
  // running task. The finished queue has room for both cancelled records, hence the plain success.
  EXPECT_EQ(ParallelExecutor_shutdown(&e.ex), VNR_OK);
  EXPECT_EQ(ParallelExecutor_fork(&e.ex, counted, nullptr, 0), VNR_CANCELLED);
  // The slice function would dereference its null argument, so this call also depends on no slice
  // being run.
  EXPECT_EQ(ParallelExecutor_execute(&e.ex, log_slice, nullptr, 2, nullptr), VNR_CANCELLED);
  g.open = true;
  // The running task finishes normally; the queued ones come back cancelled.
  EXPECT_EQ(ParallelExecutor_join(&e.ex), VNR_TIMEOUT | VNR_CANCELLED);
  EXPECT_EQ(g.ran.load(), 1);
  gate = nullptr;
}

// The engines' passes fork their bands through this: a band the executor refuses runs on the caller.
TEST(Executor, ForkOrRunOnCallerRunsWhatTheExecutorRefuses) {
  Gate g;
  gate = &g;
  int32_t value = 0x40;
  EXPECT_EQ(fork_or_run_on_caller(nullptr, return_value, &value, sizeof value), 0x40u);
  TestExecutor e(1, 0);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 2, 4), VNR_OK);
  // Once accepted, the task's result comes only through the join; the return value merely says
  // that the fork worked. A caller of this helper therefore has to combine both values.
  EXPECT_EQ(fork_or_run_on_caller(&e.ex, counted, nullptr, 0), VNR_OK);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 0x100u);
  EXPECT_EQ(g.ran.load(), 1);
  EXPECT_EQ(ParallelExecutor_shutdown(&e.ex), VNR_OK);
  EXPECT_EQ(fork_or_run_on_caller(&e.ex, counted, nullptr, 0), 0x100u);  // ran here
  EXPECT_EQ(g.ran.load(), 2);
  // Bad arguments are not a reason to run on the caller: the error comes back, and the run count
  // stays at 2.
  EXPECT_EQ(fork_or_run_on_caller(&e.ex, nullptr, nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(fork_or_run_on_caller(&e.ex, return_value, nullptr, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(g.ran.load(), 2);
  gate = nullptr;
}

TEST(Executor, DestructCancelsWhatIsStillQueued) {
  Gate g;
  gate = &g;
  auto e = std::make_unique<TestExecutor>(1, 0);
  ASSERT_EQ(ParallelExecutor_init(&e->ex, 4, 8), VNR_OK);
  ASSERT_EQ(ParallelExecutor_fork(&e->ex, gated, nullptr, 0), VNR_OK);
  while (g.entered.load() == 0) std::this_thread::yield();
  // The worker is held at the gate, so these three are certain to be queued still when destruct
  // begins.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(ParallelExecutor_fork(&e->ex, counted, nullptr, 0), VNR_OK);
  // Opens the gate once destruct has shut the executor down.
  std::thread opener([&] {
    while (__atomic_load_n(&e->ex.shutdown, __ATOMIC_SEQ_CST) == 0) std::this_thread::yield();
    g.open = true;
  });
  // Destruct waits for the held worker and so blocks this thread, which is why another one opens
  // the gate. Opening it only after the shutdown flag is set keeps the worker from running a
  // queued task first.
  EXPECT_EQ(destruct_ParallelExecutor(&e->ex), VNR_TIMEOUT | VNR_CANCELLED);
  // The thread refers to the gate and the executor on this test's stack and heap, so it has to end
  // before either goes away.
  opener.join();
  EXPECT_EQ(g.ran.load(), 1);
  EXPECT_EQ(e->ex.environment, nullptr);  // zeroed
  EXPECT_TRUE(e->env.clean());
  gate = nullptr;
}

TEST(Executor, ShutdownWithAFullFinishedQueueLeavesNoTaskBehind) {
  Gate g;
  gate = &g;
  TestExecutor e(1, 0);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 2), VNR_OK);
  // Five tasks are now outstanding: two finished, one held at the gate and two queued.
  fill_both_queues(&e.ex, gated, 2);
  while (g.entered.load() == 0) std::this_thread::yield();
  // Task 0x100 finds no room in the finished queue; task 0x200 stays for the worker to cancel.
  EXPECT_EQ(ParallelExecutor_shutdown(&e.ex), VNR_ERROR_STATE);
  // The record that found no room has left the count, five less one, so the join does not wait for
  // it.
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 4);
  g.open = true;
  // 0x10 and 0x20 give 0x30, the gated task adds its timeout code, and task 0x200 comes back as
  // cancelled without its own bit.
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 0x30u | VNR_TIMEOUT | VNR_CANCELLED);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 0);
  EXPECT_EQ(g.ran.load(), 1);
  gate = nullptr;
}

TEST(Executor, ReinitStopsTheOldPoolAndDestructLeavesTheHeapClean) {
  TestExecutor e(2, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 8, 8), VNR_OK);
  int32_t value = 4;
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 4u);
  // A changed setting takes effect only at the next init, which replaces the running pool of two
  // by one of five.
  e.ex.settings.requestedWorkers = 5;
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 8, 8), VNR_OK);
  EXPECT_EQ(e.ex.threadsStarted, 5);
  EXPECT_EQ(e.ex.settings.callerParticipates, 1);  // the settings survive init
  ASSERT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_OK);
  EXPECT_EQ(ParallelExecutor_join(&e.ex), 4u);
  EXPECT_EQ(destruct_ParallelExecutor(&e.ex), VNR_OK);
  EXPECT_TRUE(e.env.clean());
}

TEST(Executor, ExhaustedHeapFailsInitAndFork) {
  TestExecutor e(2, 0);
  // Room for the queues but not the thread array.
  TestEnvironment& env = e.env;
  env.exhaust();
  EXPECT_EQ(ParallelExecutor_init(&e.ex, 4, 4), VNR_ERROR_MALLOC);
  env.release();
  // The same object can be initialised after the failure, so a failed init must leave it in a
  // usable state.
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 4), VNR_OK);
  env.exhaust();
  int32_t value = 1;
  // Each fork allocates its record from the heap, so it can fail on an executor that is otherwise
  // in working order.
  EXPECT_EQ(ParallelExecutor_fork(&e.ex, return_value, &value, sizeof value), VNR_ERROR_MALLOC);
  env.release();
}

TEST(Executor, RecordLevelOperations) {
  TestExecutor e(2, 0);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 4, 4), VNR_OK);
  int32_t value = 0x20;
  ParallelExecutorTask* task = ParallelExecutor_newTask(&e.ex, return_value, &value, sizeof value);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->result, 0);
  // These calls do by hand what fork and join do together. put and offer answer 1 for success and
  // 0 for failure, not an error code.
  EXPECT_EQ(ParallelExecutor_put(&e.ex, task), 1);
  // take waits for the worker to finish and returns the very record that went in. It leaves the
  // task count here, but its memory stays with the taker until deleteTask.
  ParallelExecutorTask* back = ParallelExecutor_take(&e.ex);
  EXPECT_EQ(back, task);
  EXPECT_EQ(back->result, 0x20);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&e.ex), 0);
  EXPECT_EQ(ParallelExecutor_deleteTask(&e.ex, back), VNR_OK);
  // This variant only reserves the data bytes. They must be filled in before the record is
  // offered, because a worker may run it at once.
  task = ParallelExecutor_newTask_v1(&e.ex, return_value, sizeof value);
  ASSERT_NE(task, nullptr);
  *static_cast<int32_t*>(ParallelExecutorTask_data(task)) = 0x30;
  EXPECT_EQ(ParallelExecutor_offer(&e.ex, task), 1);
  // The limit of a minute only guards against a hang; the call returns as soon as the record is
  // finished.
  back = ParallelExecutor_pollMillis(&e.ex, 60000);
  ASSERT_EQ(back, task);
  EXPECT_EQ(back->result, 0x30);
  EXPECT_EQ(ParallelExecutor_deleteTask(&e.ex, back), VNR_OK);
  EXPECT_EQ(ParallelExecutor_poll(&e.ex), nullptr);
  EXPECT_EQ(ParallelExecutor_newTask(&e.ex, nullptr, &value, 4), nullptr);
  EXPECT_EQ(ParallelExecutor_newTask(&e.ex, return_value, nullptr, 4), nullptr);
  EXPECT_EQ(ParallelExecutor_newTask(nullptr, return_value, &value, 4), nullptr);
  EXPECT_EQ(ParallelExecutor_deleteTask(&e.ex, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(ParallelExecutor_put(nullptr, task), 0);
  EXPECT_EQ(ParallelExecutor_offer(&e.ex, nullptr), 0);
  EXPECT_EQ(ParallelExecutor_take(nullptr), nullptr);
  EXPECT_EQ(ParallelExecutor_fork_v1(&e.ex, nullptr), VNR_ERROR_PARAM);
}

TEST(ExecutorSize, BufferSizeCountsThreadsQueuesAndTasks) {
  const int32_t per_thread = int32_t(sizeof(Thread)) + Thread_getBufferSize();
  const int32_t task = int32_t(sizeof(ParallelExecutorTask));
  // The two queues are the task queue and the finished queue. Each task needs its 64 data bytes
  // and the record header in front of them.
  EXPECT_EQ(ParallelExecutor_getBufferSize(16, 16, 64, 16),
            16 * per_thread + 2 * LinkedBlockingQueue_getBufferSize(16) + 16 * (64 + task));
  // No tasks is a valid size request, whereas zero threads or zero capacity below is not.
  EXPECT_EQ(ParallelExecutor_getBufferSize(8, 8, 176, 0),
            8 * per_thread + 2 * LinkedBlockingQueue_getBufferSize(8));
#if VNR_POINTER_IS_32BIT
  EXPECT_EQ(per_thread, 24);
  EXPECT_EQ(task, 8);
#endif
  EXPECT_EQ(ParallelExecutor_getBufferSize(0, 16, 64, 16), -1);
  EXPECT_EQ(ParallelExecutor_getBufferSize(16, 0, 64, 16), -1);
  EXPECT_EQ(ParallelExecutor_getBufferSize(16, 16, -1, 16), -1);
  EXPECT_EQ(ParallelExecutor_getBufferSize(16, 16, 64, -1), -1);
  // Sixteen records of this size exceed int32, and the function reports that as -1 instead of a
  // wrapped sum.
  EXPECT_EQ(ParallelExecutor_getBufferSize(16, 16, INT32_MAX, 16), -1);
}

TEST(ExecutorSize, BufferSizeIsEnoughForAFullEngineSetUp) {
  // The engines' usual set-up: the reserved bytes plus the heap's per-block overhead suffice.
  const int32_t threads = 8, capacity = 8, data = 64, tasks = 8;
  const int32_t blocks =
      1 + 2 * 5 + tasks;  // thread array, per queue nodes / 2 mutexes / 2 conditions, tasks
  // The count is 1 + 10 + 8 = 19 blocks, so the heap gets 608 bytes for their overhead and 64 to
  // spare beyond the computed size.
  TestEnvironment small(ParallelExecutor_getBufferSize(threads, capacity, data, tasks) + 32 * blocks + 64);
  ParallelExecutor ex;
  ASSERT_EQ(construct_ParallelExecutor(&ex, small.get()), VNR_OK);
  ex.settings.requestedWorkers = threads;
  ex.settings.pin = 0;
  ASSERT_EQ(ParallelExecutor_init(&ex, threads, capacity), VNR_OK);
  std::vector<uint8_t> payload(data, 1);
  auto size_task = [](void*) -> int32_t { return 0; };
  for (int k = 0; k < tasks; ++k)
    ASSERT_EQ(ParallelExecutor_fork(&ex, size_task, payload.data(), data), VNR_OK);
  EXPECT_EQ(ParallelExecutor_join(&ex), VNR_OK);
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  EXPECT_TRUE(small.clean());
}

// Guards the list while tasks append from several threads. The tests clear and read it without the
// lock, which works only while no task is outstanding, so they do it before forking or after a
// join.
std::mutex seen_mutex;
std::vector<std::vector<int>> seen_affinities;

int32_t record_affinity(void*) {
  std::vector<int> cpus = current_processors();
  std::lock_guard<std::mutex> guard(seen_mutex);
  seen_affinities.push_back(cpus);
  return 0;
}

TEST(ExecutorPinning, WorkersRunOnTheProcessorsOfTheMask) {
  AffinityGuard guard;
  const std::vector<int> start = current_processors();
  std::vector<int> allowed = guard.allowed_below_32();
  if (allowed.size() < 2) GTEST_SKIP() << "needs two processors";
  // Four processors at most keep the pool small. The mask has 32 bits, so processors from 32 up
  // cannot be named in it.
  allowed.resize(std::min<size_t>(allowed.size(), 4));
  uint32_t mask = 0;
  for (int cpu : allowed) mask |= 1u << cpu;
  {
    // There are as many threads as processors in the mask, plus the caller as worker 0. The last
    // index therefore wraps round: with four processors, worker 4 shares the first one with the
    // caller.
    TestExecutor e(int32_t(allowed.size()), 1, 1);
    e.ex.settings.processorMask = mask;
    ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 16), VNR_OK);
    // The participating caller is worker 0: the first processor of the mask.
    EXPECT_EQ(current_processors(), std::vector<int>{allowed[0]});
    seen_affinities.clear();
    // Twelve tasks stay below the queue capacity of 16, so no fork is refused. The rounds add up
    // to the 240 entries expected below.
    for (int round = 0; round < 20; ++round) {
      for (int k = 0; k < 12; ++k)
        ASSERT_EQ(ParallelExecutor_fork(&e.ex, record_affinity, nullptr, 0), VNR_OK);
      ASSERT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
    }
    std::set<int> used;
    for (const auto& cpus : seen_affinities) {
      ASSERT_EQ(cpus.size(), 1u) << "a task ran on an unpinned thread";
      ASSERT_NE(mask & (1u << cpus[0]), 0u) << cpus[0];
      used.insert(cpus[0]);
    }
    EXPECT_EQ(seen_affinities.size(), 240u);
    EXPECT_TRUE(used.count(allowed[0]));
    EXPECT_EQ(destruct_ParallelExecutor(&e.ex), VNR_OK);
    // Destroying the executor gives the caller back exactly what it ran on before.
    EXPECT_EQ(current_processors(), start);
  }
}

TEST(ExecutorPinning, WithoutAMaskTheProcessorIsTheWorkerIndex) {
  AffinityGuard guard;
  std::vector<int> allowed = guard.allowed_below_32();
  const int workers = 3;
  // A worker's index is its processor number when no mask is set, so the low processors must exist
  // and be allowed for the expected pins to hold.
  for (int i = 0; i <= workers; ++i) {
    if (std::find(allowed.begin(), allowed.end(), i) == allowed.end())
      GTEST_SKIP() << "needs processors 0 to 3";
  }
  TestExecutor e(workers, 0, 1);
  ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 16), VNR_OK);
  seen_affinities.clear();
  for (int round = 0; round < 20; ++round) {
    for (int k = 0; k < 12; ++k) ASSERT_EQ(ParallelExecutor_fork(&e.ex, record_affinity, nullptr, 0), VNR_OK);
    ASSERT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
  }
  for (const auto& cpus : seen_affinities) {
    ASSERT_EQ(cpus.size(), 1u);
    EXPECT_LT(cpus[0], workers);  // workers 0, 1, 2 without a participating caller
  }
}

// With the calling thread's host allowing only some processors when the executor starts, every worker
// and the participating caller land on one of them: a pin outside goes to the (index mod n)-th allowed
// processor, one inside stays. The caller gets that set back from the destruct.
TEST(ExecutorPinning, InsideARestrictedSetEveryPinLandsOnAnAllowedProcessor) {
  AffinityGuard guard;
  const std::vector<int> all = guard.allowed_below_32();
  const std::vector<int> allowed = upper_half(all);
  if (allowed.empty()) GTEST_SKIP() << "needs three processors";
  // A processor list with one processor outside the set (the lowest of all) and one inside.
  const std::vector<int> list = {all[0], allowed.back()};
  struct Case {
    int32_t workers, participates;
    bool with_list;
  } const cases[] = {{5, 0, false}, {5, 1, false}, {4, 1, true}, {3, 0, true}};
  // Suppose the allowed set were 2 and 3. Without a list, worker 0 is moved to 2 and worker 1 to
  // 3, workers 2 and 3 stay, and worker 4 goes to entry 4 mod 2, again 2. With the list 0 and 3,
  // worker 0 moves to 2 while worker 1 stays on 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, caller " << c.participates << ", list "
                                    << c.with_list);
    ASSERT_TRUE(set_current_processors(allowed));
    const std::vector<int> used_list = c.with_list ? list : std::vector<int>{};
    // Taken before init, so that the threads started by it can be told from those already there.
    const std::vector<pid_t> before = thread_ids();
    TestExecutor e(c.workers, c.participates, 1);
    for (int cpu : used_list) e.ex.settings.processorMask |= 1u << cpu;
    ASSERT_EQ(ParallelExecutor_init(&e.ex, 16, 16), VNR_OK);
    std::vector<int> expected;
    // A participating caller is worker 0, which moves the threads' indices up by one.
    for (int32_t k = 0; k < c.workers; ++k)
      expected.push_back(expected_processor(k + c.participates, used_list, allowed));
    std::sort(expected.begin(), expected.end());
    // Threads start in no fixed order, so both sides are compared sorted.
    EXPECT_EQ(new_threads_pinned_to(before, expected), expected);
    if (c.participates != 0) {
      EXPECT_EQ(current_processors(), std::vector<int>{expected_processor(0, used_list, allowed)});
    }
    seen_affinities.clear();
    for (int k = 0; k < 12; ++k) ASSERT_EQ(ParallelExecutor_fork(&e.ex, record_affinity, nullptr, 0), VNR_OK);
    ASSERT_EQ(ParallelExecutor_join(&e.ex), VNR_OK);
    // Which workers pick up the tasks is left to chance, so each task is checked only for a single
    // allowed processor; the exact pins were checked above.
    for (const auto& cpus : seen_affinities) {
      ASSERT_EQ(cpus.size(), 1u);
      EXPECT_TRUE(std::binary_search(allowed.begin(), allowed.end(), cpus[0])) << cpus[0];
    }
    EXPECT_EQ(destruct_ParallelExecutor(&e.ex), VNR_OK);
    EXPECT_EQ(current_processors(), allowed);
  }
}

// An executor started on a thread that another executor holds bound takes the host's processors, not
// the binding, as its allowed set: with every processor allowed its workers keep processor = index.
TEST(ExecutorPinning, AnExecutorStartedUnderAnotherCallersBindingSeesTheHostsProcessors) {
  AffinityGuard guard;
  const std::vector<int> all = guard.allowed_below_32();
  for (int i = 0; i < 3; ++i) {
    if (std::find(all.begin(), all.end(), i) == all.end()) GTEST_SKIP() << "needs processors 0 to 2";
  }
  // Under a runner that restricts the processors, the restriction holds here too.
  const std::vector<int> restricted =
      int32_t(current_processors().size()) < online_processors() ? current_processors() : std::vector<int>{};
  TestExecutor outer(1, 1, 1);
  ASSERT_EQ(ParallelExecutor_init(&outer.ex, 16, 16), VNR_OK);
  // An empty set stands for no restriction, in which case worker 0, the caller, belongs on
  // processor 0.
  const std::vector<int> outer_cpu = {expected_processor(0, {}, restricted)};
  ASSERT_EQ(current_processors(), outer_cpu);
  // The outer executor's worker is already running and has to be in this list, or it would pass
  // for one of the inner threads.
  const std::vector<pid_t> before = thread_ids();
  TestExecutor inner(3, 0, 1);
  ASSERT_EQ(ParallelExecutor_init(&inner.ex, 16, 16), VNR_OK);
  std::vector<int> expected;
  for (int k = 0; k < 3; ++k) expected.push_back(expected_processor(k, {}, restricted));
  std::sort(expected.begin(), expected.end());
  // Had the inner executor taken the caller's binding for the allowed set, all three workers would
  // be crowded onto the outer caller's single processor.
  EXPECT_EQ(new_threads_pinned_to(before, expected), expected);
  EXPECT_EQ(current_processors(), outer_cpu);  // the inner executor does not bind the caller
  EXPECT_EQ(destruct_ParallelExecutor(&inner.ex), VNR_OK);
  EXPECT_EQ(current_processors(), outer_cpu);
}

// Two executors binding the same caller: each destruct gives back what the caller ran on before that
// executor bound it, and once neither holds it the caller is on its own two processors again, in either
// order of destruction.
TEST(ExecutorPinning, NestedCallerBindingsAreGivenBackInEitherOrder) {
  AffinityGuard guard;
  const std::vector<int> two = highest_two(guard.allowed_below_32());
  if (two.empty()) GTEST_SKIP() << "needs two processors";
  ASSERT_TRUE(set_current_processors(two));
  // On a machine with just these two processors the set restricts nothing, so the expected pin is
  // then worked out as if there were no restriction.
  const std::vector<int> restricted = int32_t(two.size()) < online_processors() ? two : std::vector<int>{};
  const std::vector<int> bound = {expected_processor(0, {}, restricted)};
  for (bool inner_first : {true, false}) {
    SCOPED_TRACE(inner_first ? "inner destructed first" : "outer destructed first");
    TestExecutor outer(1, 1, 1), inner(1, 1, 1);
    ASSERT_EQ(ParallelExecutor_init(&outer.ex, 16, 16), VNR_OK);
    ASSERT_EQ(ParallelExecutor_init(&inner.ex, 16, 16), VNR_OK);
    // The caller is worker 0 for both executors, so the second init leaves it on the same
    // processor.
    EXPECT_EQ(current_processors(), bound);
    ParallelExecutor& first = inner_first ? inner.ex : outer.ex;
    ParallelExecutor& second = inner_first ? outer.ex : inner.ex;
    EXPECT_EQ(destruct_ParallelExecutor(&first), VNR_OK);
    // While the outer executor remains, its binding stays in force. If the outer one goes first,
    // the caller gets both processors back although the inner one is still running.
    EXPECT_EQ(current_processors(), inner_first ? bound : two);
    EXPECT_EQ(destruct_ParallelExecutor(&second), VNR_OK);
    // The inner executor found the caller already bound when it started. When it goes last, simply
    // restoring what it found would leave the caller on one processor for good.
    EXPECT_EQ(current_processors(), two);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
