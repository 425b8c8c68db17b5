// Processor calls of the callback build without registration: one processor, no pinning.
#include <gtest/gtest.h>
#include <sched.h>

#include "runtime/syscall.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(SyscallCallbacks, WithoutCallbacksOneProcessorAndNoPinning) {
  TestEnvironment env;
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(Syscall_getNumberOfProcessors(env.get()), 1);
  EXPECT_EQ(Syscall_setThreadAffinityMask(env.get(), 0), VNR_OK);
  EXPECT_EQ(Syscall_setThreadAffinityMask(env.get(), 1), VNR_OK);
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
