// Parallel executor with host processor callbacks: pool size from the host's count, and the exact masks
// with which every thread pins itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/parallel_executor.h"
#include "runtime/syscall.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Host {
  int32_t count = 6;
  std::mutex mutex;
  std::map<std::thread::id, std::vector<uint32_t>> masks;  // per thread, in call order
};

int32_t host_count(void* c) {
  return static_cast<Host*>(c)->count;
}

uint32_t host_pin(void* c, uint32_t mask) {
  auto* host = static_cast<Host*>(c);
  std::lock_guard<std::mutex> guard(host->mutex);
  host->masks[std::this_thread::get_id()].push_back(mask);
  return 0;
}

int32_t nothing(void*) {
  return 0;
}

class HostExecutor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IF_SyscallCallback_register_getNumberOfProcessors(env.get(), host_count, &host), VNR_OK);
    ASSERT_EQ(IF_SyscallCallback_register_setThreadAffinityMask(env.get(), host_pin, &host), VNR_OK);
    ASSERT_EQ(construct_ParallelExecutor(&ex, env.get()), VNR_OK);
  }
  void TearDown() override { EXPECT_TRUE(env.clean()); }
  // The first mask of every thread but the caller.
  std::vector<uint32_t> first_worker_masks() {
    std::vector<uint32_t> masks;
    for (auto& [id, list] : host.masks) {
      if (id != std::this_thread::get_id()) masks.push_back(list.front());
    }
    std::sort(masks.begin(), masks.end());
    return masks;
  }
  TestEnvironment env;
  Host host;
  ParallelExecutor ex;
};

TEST_F(HostExecutor, AutomaticPoolFollowsTheHostCount) {
  ex.settings.callerParticipates = 1;
  ex.settings.pin = 0;
  ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
  EXPECT_EQ(ex.threadsStarted, 5);
  EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&ex), 6);
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  EXPECT_TRUE(host.masks.empty());  // no pinning asked for
}

TEST_F(HostExecutor, MaskedProcessorsAreHandedOutInTurn) {
  ex.settings.requestedWorkers = 3;
  ex.settings.callerParticipates = 1;
  ex.settings.processorMask = (1u << 2) | (1u << 3);
  ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
  while (ParallelExecutor_getNumberOfActualWorkers(&ex) < 4) std::this_thread::yield();
  for (int k = 0; k < 12; ++k) ASSERT_EQ(ParallelExecutor_fork(&ex, nothing, nullptr, 0), VNR_OK);
  ASSERT_EQ(ParallelExecutor_join(&ex), VNR_OK);
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  // Caller: released by the destruct inside init, processor 2 once init is done, every bit again at
  // destruct. Workers 1, 2, 3: processors 3, 2, 3, each time.
  EXPECT_EQ(host.masks[std::this_thread::get_id()],
            (std::vector<uint32_t>{0xFFFFFFFFu, 1u << 2, 0xFFFFFFFFu}));
  EXPECT_EQ(first_worker_masks(), (std::vector<uint32_t>{1u << 2, 1u << 3, 1u << 3}));
  for (auto& [id, list] : host.masks) {
    if (id == std::this_thread::get_id()) continue;
    for (uint32_t m : list) EXPECT_EQ(m, list.front());  // re-pinned to the same processor after each task
  }
}

TEST_F(HostExecutor, WithoutAMaskIndicesFrom32GetAnEmptyMask) {
  host.count = 64;
  ex.settings.requestedWorkers = 41;
  ASSERT_EQ(ParallelExecutor_init(&ex, 64, 64), VNR_OK);
  while (ParallelExecutor_getNumberOfActualWorkers(&ex) < 41) std::this_thread::yield();
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  std::vector<uint32_t> expected;
  for (int i = 0; i < 41; ++i) expected.push_back(i < 32 ? 1u << i : 0u);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(first_worker_masks(), expected);
}

// Pinning through the host's callback is the host's own: a calling thread whose processors the
// operating system restricts changes neither the masks the callback gets (processor = index, every bit
// at the release) nor, through the runtime, the thread's processors.
TEST_F(HostExecutor, AnOperatingSystemRestrictionLeavesTheHostsMasksAlone) {
  AffinityGuard guard;
  const std::vector<int> allowed = upper_half(guard.allowed_below_32());
  if (allowed.empty()) GTEST_SKIP() << "needs three processors";
  ASSERT_TRUE(set_current_processors(allowed));
  ex.settings.requestedWorkers = 3;
  ex.settings.callerParticipates = 1;
  ASSERT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
  while (ParallelExecutor_getNumberOfActualWorkers(&ex) < 4) std::this_thread::yield();
  EXPECT_EQ(current_processors(), allowed);
  EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  EXPECT_EQ(current_processors(), allowed);
  EXPECT_EQ(host.masks[std::this_thread::get_id()], (std::vector<uint32_t>{0xFFFFFFFFu, 1u, 0xFFFFFFFFu}));
  EXPECT_EQ(first_worker_masks(), (std::vector<uint32_t>{1u << 1, 1u << 2, 1u << 3}));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
