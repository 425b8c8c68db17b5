// Threads, older form: the entry is the platform start routine; processor count and pinning.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "runtime/thread.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs threads whose entry has the pthread signature, so the pointer it returns is the exit value
// that a join reports. The tests follow a record from construction through start and join to
// destruct, using the environment's heap state to see when the handle is released, and then check
// the processor count and pinning.
void* return_argument(void* argument) {
  return argument;
}

TEST(ThreadOlder, JoinReportsTheExitValueOnce) {
  TestEnvironment env;
  Thread t;
  construct_Thread(&t, env.get());
  EXPECT_EQ(Thread_getBufferSize(), int32_t(sizeof(pthread_t)));
  ASSERT_EQ(Thread_start(&t, return_argument, reinterpret_cast<void*>(uintptr_t(VNR_ERROR_UNSUPPORTED))),
            VNR_OK);
  EXPECT_EQ(Thread_join(&t), VNR_ERROR_UNSUPPORTED);
  // The first join consumed the run, so there is no result left to report.
  EXPECT_EQ(Thread_join(&t), VNR_OK);
  // The handle block stays until the record is released.
  EXPECT_FALSE(env.clean());
  // A joined record can be started again without being constructed anew.
  ASSERT_EQ(Thread_start(&t, return_argument, reinterpret_cast<void*>(uintptr_t(4))), VNR_OK);
  EXPECT_EQ(Thread_join(&t), 4u);
  EXPECT_EQ(destruct_Thread(&t), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(ThreadOlder, NullArguments) {
  Thread t;
  construct_Thread(&t, nullptr);
  EXPECT_EQ(Thread_start(nullptr, return_argument, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Thread_start(&t, nullptr, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Thread_join(nullptr), VNR_ERROR_PARAM);
  // Joining a record that was never started succeeds, even without an environment.
  EXPECT_EQ(Thread_join(&t), VNR_OK);
}

TEST(ThreadOlder, ProcessorCountIsTheOnlineCountAndAtLeastOne) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(Thread_getNumberOfProcessors(), online < 1 ? 1 : online);
  EXPECT_GE(Thread_getNumberOfProcessors(), 1);
}

TEST(ThreadOlder, AffinityMaskPinsAndARefusalIsNotReported) {
  AffinityGuard guard;
  const std::vector<int> before = current_processors();
  // An empty mask reports success and leaves the affinity as it was.
  EXPECT_EQ(Thread_setAffinityMask(0), VNR_OK);
  EXPECT_EQ(current_processors(), before);
  const std::vector<int> allowed = guard.allowed_below_32();
  if (allowed.empty()) GTEST_SKIP();
  EXPECT_EQ(Thread_setAffinityMask(1u << allowed.back()), VNR_OK);
  EXPECT_EQ(current_processors(), std::vector<int>{allowed.back()});
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
