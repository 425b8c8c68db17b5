// Threads, common form: start, join with the entry's result, restart, destruct.
#include <gtest/gtest.h>

#include <atomic>

#include "runtime/thread.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

int32_t return_argument(void* argument) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
}

void* as_argument(ErrorCode value) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(int32_t(value)));
}

// Blocks until the gate opens, so that a test knows the thread is still running.
std::atomic<bool> gate{false};
std::atomic<bool> entered{false};
int32_t wait_for_gate(void*) {
  entered = true;
  while (!gate) std::this_thread::yield();
  return 7;
}

TEST(Thread, NeverStartedJoinsAsNothingRunning) {
  TestEnvironment env;
  Thread t;
  ASSERT_EQ(construct_Thread(&t, env.get()), VNR_OK);
  EXPECT_EQ(t.environment, env.get());
  EXPECT_EQ(Thread_join(&t), VNR_OK);
  int32_t out = 1234;
  EXPECT_EQ(Thread_join2(&t, &out), VNR_OK);
  EXPECT_EQ(out, 1234);
  EXPECT_EQ(destruct_Thread(&t), VNR_OK);
}

TEST(Thread, NullArgumentsAreRefused) {
  Thread t;
  construct_Thread(&t, nullptr);
  EXPECT_EQ(Thread_start(nullptr, return_argument, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Thread_start(&t, nullptr, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Thread_join(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Thread_join2(nullptr, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Thread(nullptr), VNR_ERROR_PARAM);
}

TEST(Thread, JoinReportsTheEntryResult) {
  TestEnvironment env;
  Thread t;
  construct_Thread(&t, env.get());
  // Thread_join: status OR result; a second join reports nothing.
  ASSERT_EQ(Thread_start(&t, return_argument, as_argument(VNR_ERROR_UNSUPPORTED)), VNR_OK);
  EXPECT_EQ(Thread_join(&t), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(Thread_join(&t), VNR_OK);
  // Thread_join2: the result in the out-parameter, VNR_OK returned; restart after a join works.
  ASSERT_EQ(Thread_start(&t, return_argument, as_argument(VNR_ERROR_UNSUPPORTED)), VNR_OK);
  int32_t out = 0;
  EXPECT_EQ(Thread_join2(&t, &out), VNR_OK);
  EXPECT_EQ(ErrorCode(out), VNR_ERROR_UNSUPPORTED);
  out = 99;
  EXPECT_EQ(Thread_join2(&t, &out), VNR_OK);
  EXPECT_EQ(out, 99);
  // Without an out-parameter the result is OR-ed into the status.
  ASSERT_EQ(Thread_start(&t, return_argument, as_argument(5)), VNR_OK);
  EXPECT_EQ(Thread_join2(&t, nullptr), 5u);
}

TEST(Thread, SecondStartWhileRunningIsRefused) {
  TestEnvironment env;
  Thread t;
  construct_Thread(&t, env.get());
  gate = false;
  entered = false;
  ASSERT_EQ(Thread_start(&t, wait_for_gate, nullptr), VNR_OK);
  EXPECT_EQ(Thread_start(&t, return_argument, nullptr), VNR_ERROR_STATE);
  gate = true;
  EXPECT_EQ(Thread_join(&t), 7u);
  EXPECT_TRUE(entered);
}

TEST(Thread, DestructJoinsAndReportsTheResultOnce) {
  TestEnvironment env;
  Thread t;
  construct_Thread(&t, env.get());
  ASSERT_EQ(Thread_start(&t, return_argument, as_argument(5)), VNR_OK);
  EXPECT_EQ(destruct_Thread(&t), 5u);
  EXPECT_EQ(t.environment, env.get());  // kept: the result was not OK
  EXPECT_EQ(destruct_Thread(&t), VNR_OK);
  EXPECT_EQ(t.environment, nullptr);
  EXPECT_EQ(Thread_getBufferSize(), 0);
  EXPECT_TRUE(env.clean());
}

TEST(Thread, GetIdIsThePlatformThreadId) {
  EXPECT_EQ(Thread_getId(), static_cast<uint32_t>(pthread_self()));
  uint32_t other = 0;
  std::thread th([&] { other = Thread_getId(); });
  th.join();
  EXPECT_NE(other, Thread_getId());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
