// Processor calls through the callbacks that a host registers.
#include <gtest/gtest.h>

#include "runtime/syscall.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Drives the processor count and affinity calls through callbacks registered on an environment. A
// Host is passed as the opaque context: it supplies the callbacks' answers and records what
// reached them, so a test changes it between calls to steer the next result. It must stay alive as
// long as a call can still reach it.
struct Host {
  int32_t count = 0;
  uint32_t status = 0;
  uint32_t last_mask = 0xDEAD;
  int calls = 0;
};

int32_t host_count(void* context) {
  return static_cast<Host*>(context)->count;
}

uint32_t host_pin(void* context, uint32_t mask) {
  auto* host = static_cast<Host*>(context);
  host->last_mask = mask;
  ++host->calls;
  return host->status;
}

TEST(SyscallRegistration, UnregisteredIsOneProcessorAndNoPinning) {
  TestEnvironment env;
  EXPECT_EQ(Syscall_getNumberOfProcessors(env.get()), 1);
  // Without a callback even an empty mask succeeds.
  EXPECT_EQ(Syscall_setThreadAffinityMask(env.get(), 0), VNR_OK);
}

TEST(SyscallRegistration, CountCallbackIsRaisedToOne) {
  TestEnvironment env;
  Host host;
  ASSERT_EQ(IF_SyscallCallback_register_getNumberOfProcessors(env.get(), host_count, &host), VNR_OK);
  const struct {
    int32_t reported;
    int32_t count;
  } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {6, 6}, {64, 64}};
  // The callback is asked again on every call, so a changed count shows at once; 0 and -4 are
  // raised to 1.
  for (const auto& c : cases) {
    host.count = c.reported;
    EXPECT_EQ(Syscall_getNumberOfProcessors(env.get()), c.count) << c.reported;
  }
  // Registering a null callback restores the default of one processor.
  ASSERT_EQ(IF_SyscallCallback_register_getNumberOfProcessors(env.get(), nullptr, nullptr), VNR_OK);
  EXPECT_EQ(Syscall_getNumberOfProcessors(env.get()), 1);
}

TEST(SyscallRegistration, AffinityCallbackGetsTheMaskAndItsStatusCounts) {
  TestEnvironment env;
  Host host;
  ASSERT_EQ(IF_SyscallCallback_register_setThreadAffinityMask(env.get(), host_pin, &host), VNR_OK);
  EXPECT_EQ(Syscall_setThreadAffinityMask(env.get(), 0x30), VNR_OK);
  EXPECT_EQ(host.last_mask, 0x30u);
  // The host's failure value is not passed on but becomes VNR_ERROR_SYSTEM, and the mask has still
  // reached the host.
  host.status = static_cast<uint32_t>(-1);
  EXPECT_EQ(Syscall_setThreadAffinityMask(env.get(), 0x1), VNR_ERROR_SYSTEM);
  EXPECT_EQ(host.last_mask, 0x1u);
  EXPECT_EQ(host.calls, 2);
  ASSERT_EQ(IF_SyscallCallback_register_setThreadAffinityMask(env.get(), nullptr, nullptr), VNR_OK);
  EXPECT_EQ(Syscall_setThreadAffinityMask(env.get(), 0x4), VNR_OK);
  // An unchanged counter shows that the removed callback was not called.
  EXPECT_EQ(host.calls, 2);
}

TEST(SyscallRegistration, NullEnvironmentIsRefused) {
  Host host;
  EXPECT_EQ(IF_SyscallCallback_register_getNumberOfProcessors(nullptr, host_count, &host), VNR_ERROR_PARAM);
  EXPECT_EQ(IF_SyscallCallback_register_setThreadAffinityMask(nullptr, host_pin, &host), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
