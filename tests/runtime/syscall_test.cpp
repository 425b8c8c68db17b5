// Processor calls of the operating-system builds.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "runtime/syscall.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(Syscall, CountIsTheOnlineProcessorCount) {
  TestEnvironment env;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(Syscall_getNumberOfProcessors(env.get()), online < 1 ? 1 : online);
  EXPECT_GE(Syscall_getNumberOfProcessors(nullptr), 1);
}

TEST(Syscall, EmptyMaskIsRefused) {
  EXPECT_EQ(Syscall_setThreadAffinityMask(nullptr, 0), VNR_ERROR_SYSTEM);
}

TEST(Syscall, PinningBindsTheCallingThread) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  int cpu = -1;
  for (int i = 0; i < 32 && cpu < 0; ++i) {
    if (CPU_ISSET(i, &original)) cpu = i;
  }
  if (cpu < 0) GTEST_SKIP() << "no processor below 32 is allowed";
  EXPECT_EQ(Syscall_setThreadAffinityMask(nullptr, 1u << cpu), VNR_OK);
  cpu_set_t now;
  ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
  EXPECT_EQ(CPU_COUNT(&now), 1);
  EXPECT_TRUE(CPU_ISSET(cpu, &now));
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
