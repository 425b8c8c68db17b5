// Locks between threads: mutual exclusion for both kinds, and a held reentrant lock seen from another
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/lock.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(LockThreads, BothKindsExcludeEachOther) {
  for (int32_t kind : {0, 1}) {
    TestEnvironment env;
    Lock lock;
    construct_Lock(&lock, env.get());
    ASSERT_EQ(Lock_init(&lock, kind), VNR_OK);
    int64_t counter = 0;  // plain: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&] {
        for (int k = 0; k < 5000; ++k) {
          ASSERT_EQ(Lock_lock(&lock), VNR_OK);
          ++counter;
          ASSERT_EQ(Lock_unlock(&lock), VNR_OK);
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 6 * 5000) << "kind " << kind;
    EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
}

TEST(LockThreads, HeldReentrantLockRefusesOtherThreadsUntilTheLastUnlock) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  ASSERT_EQ(Lock_lock(&lock), VNR_OK);
  ASSERT_EQ(Lock_lock(&lock), VNR_OK);
  auto other_try = [&] {
    int32_t flag = -1;
    ErrorCode s = VNR_ERROR_GENERIC;
    std::thread th([&] {
      s = Lock_tryLock(&lock, &flag);
      if (flag == 1) Lock_unlock(&lock);
    });
    th.join();
    EXPECT_EQ(s, VNR_OK);
    return flag;
  };
  EXPECT_EQ(other_try(), 0);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  EXPECT_EQ(other_try(), 0);  // still held once
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  EXPECT_EQ(other_try(), 1);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
}

TEST(LockThreads, LockBlocksUntilTheHolderUnlocks) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  ASSERT_EQ(Lock_lock(&lock), VNR_OK);
  std::atomic<int> stage{0};
  std::thread th([&] {
    stage = 1;
    ASSERT_EQ(Lock_lock(&lock), VNR_OK);
    stage = 2;
    ASSERT_EQ(Lock_unlock(&lock), VNR_OK);
  });
  while (stage.load() == 0) std::this_thread::yield();
  EXPECT_EQ(stage.load(), 1);  // cannot pass while we hold the lock
  ASSERT_EQ(Lock_unlock(&lock), VNR_OK);
  th.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
