// Processor calls of the operating-system builds.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "runtime/syscall.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Compares the processor calls with the operating system's own answers: the count with sysconf,
// and pinning with the thread's affinity read back afterwards. A null environment is accepted.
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
  AffinityGuard guard;
  const std::vector<int> allowed = guard.allowed_below_32();
  // The mask has 32 bits, so only processors 0 to 31 can be named; processor 5 would be 0x20.
  if (allowed.empty()) GTEST_SKIP() << "no processor below 32 is allowed";
  EXPECT_EQ(Syscall_setThreadAffinityMask(nullptr, 1u << allowed.back()), VNR_OK);
  EXPECT_EQ(current_processors(), std::vector<int>{allowed.back()});
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
