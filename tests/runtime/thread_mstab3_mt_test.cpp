// Threads, control-block form: the per-run state lives on the engine heap from start to join.
#include <gtest/gtest.h>

#include <atomic>

#include "runtime/thread.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

int32_t return_argument(void* argument) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
}

TEST(ThreadControlBlock, BlockIsTakenAtStartAndReturnedAtJoin) {
  TestEnvironment env;
  Thread t;
  construct_Thread(&t, env.get());
  EXPECT_EQ(Thread_getBufferSize(), int32_t(sizeof(ThreadControlBlock)));
  ASSERT_EQ(Thread_start(&t, return_argument, reinterpret_cast<void*>(intptr_t(5))), VNR_OK);
  EXPECT_NE(t.block, nullptr);
  EXPECT_FALSE(env.clean());
  EXPECT_EQ(Thread_join(&t), 5u);
  EXPECT_EQ(t.block, nullptr);
  EXPECT_TRUE(env.clean());
  // Joined: further joins report nothing.
  int32_t out = 77;
  EXPECT_EQ(Thread_join2(&t, &out), VNR_OK);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(destruct_Thread(&t), VNR_OK);
}

TEST(ThreadControlBlock, StartOfAStartedThreadJoinsTheFirstRun) {
  TestEnvironment env;
  Thread t;
  construct_Thread(&t, env.get());
  ASSERT_EQ(Thread_start(&t, return_argument, nullptr), VNR_OK);
  ASSERT_EQ(Thread_start(&t, return_argument, reinterpret_cast<void*>(intptr_t(3))), VNR_OK);
  EXPECT_EQ(Thread_join(&t), 3u);
  // The release of a run whose entry returned non-zero passes the result on.
  ASSERT_EQ(Thread_start(&t, return_argument, reinterpret_cast<void*>(intptr_t(9))), VNR_OK);
  EXPECT_EQ(destruct_Thread(&t), 9u);
  EXPECT_EQ(destruct_Thread(&t), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(ThreadControlBlock, ExhaustedHeapRefusesTheStart) {
  TestEnvironment env(4096);
  Thread t;
  construct_Thread(&t, env.get());
  env.exhaust();
  EXPECT_EQ(Thread_start(&t, return_argument, nullptr), VNR_ERROR_MALLOC);
  env.release();
  EXPECT_EQ(Thread_join(&t), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
