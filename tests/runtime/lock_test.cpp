// Locks: kinds, the operation table, release and failures.
#include <gtest/gtest.h>
#include <pthread.h>

#include "runtime/lock.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(Lock, BufferSizeByKind) {
  EXPECT_EQ(Lock_getBufferSize(0), int32_t(sizeof(pthread_mutex_t)));
  EXPECT_EQ(Lock_getBufferSize(1), 0);
  EXPECT_EQ(Lock_getBufferSize(2), -1);
  EXPECT_EQ(Lock_getBufferSize(-1), -1);
  EXPECT_EQ(ReentrantLockImpl_getBufferSize(), int32_t(sizeof(pthread_mutex_t)));
  EXPECT_EQ(SpinLockImpl_getBufferSize(), 0);
}

TEST(Lock, UnknownKindIsUnsupportedAndLeavesTheLockEmpty) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  EXPECT_EQ(Lock_init(&lock, 2), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(Lock_lock(&lock), VNR_ERROR_STATE);
  EXPECT_EQ(Lock_unlock(&lock), VNR_ERROR_STATE);
  int32_t flag = 5;
  EXPECT_EQ(Lock_tryLock(&lock, &flag), VNR_ERROR_STATE);
  EXPECT_EQ(flag, 5);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
}

TEST(Lock, NullArguments) {
  Lock lock;
  construct_Lock(&lock, nullptr);
  int32_t flag = 0;
  EXPECT_EQ(Lock_init(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Lock_recycle(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Lock(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Lock_tryLock(nullptr, &flag), VNR_ERROR_PARAM);
  EXPECT_EQ(Lock_lock(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Lock_unlock(nullptr), VNR_ERROR_PARAM);
  ASSERT_EQ(Lock_init(&lock, 1), VNR_OK);
  EXPECT_EQ(Lock_tryLock(&lock, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(lock.handle.spin, 0u);  // untouched: still free
}

TEST(Lock, SpinLockTryLockAndUnlock) {
  Lock lock;
  construct_Lock(&lock, nullptr);
  ASSERT_EQ(Lock_init(&lock, 1), VNR_OK);
  int32_t flag = -1;
  EXPECT_EQ(Lock_tryLock(&lock, &flag), VNR_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(lock.handle.spin, 1u);
  EXPECT_EQ(Lock_tryLock(&lock, &flag), VNR_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  EXPECT_EQ(lock.handle.spin, 0u);
  EXPECT_EQ(Lock_lock(&lock), VNR_OK);
  EXPECT_EQ(lock.handle.spin, 1u);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
}

TEST(Lock, UnlockOfAFreeSpinLockIsRefused) {
  Lock lock;
  construct_Lock(&lock, nullptr);
  ASSERT_EQ(Lock_init(&lock, 1), VNR_OK);
  EXPECT_EQ(Lock_unlock(&lock), VNR_ERROR_STATE);
  EXPECT_EQ(lock.handle.spin, 0u);
  int32_t flag = 0;
  EXPECT_EQ(Lock_tryLock(&lock, &flag), VNR_OK);
  EXPECT_EQ(flag, 1);
}

TEST(Lock, RecycleOfASpinLockKeepsIt) {
  Lock lock;
  construct_Lock(&lock, nullptr);
  ASSERT_EQ(Lock_init(&lock, 1), VNR_OK);
  EXPECT_EQ(Lock_recycle(&lock), VNR_OK);
  EXPECT_EQ(Lock_lock(&lock), VNR_OK);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
}

TEST(Lock, RecycleOfAReentrantLockFreesItsBlock) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  EXPECT_NE(lock.handle.block, nullptr);
  EXPECT_FALSE(env.clean());
  EXPECT_EQ(Lock_recycle(&lock), VNR_OK);
  EXPECT_TRUE(env.clean());
  EXPECT_EQ(lock.handle.block, nullptr);
  EXPECT_EQ(lock.environment, env.get());
  EXPECT_EQ(lock.tryLock, nullptr);
  EXPECT_EQ(lock.lock, nullptr);
  EXPECT_EQ(lock.unlock, nullptr);
  EXPECT_EQ(lock.recycle, nullptr);
  EXPECT_EQ(Lock_lock(&lock), VNR_ERROR_STATE);
}

TEST(Lock, InitAsSpinReleasesTheMutex) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  ASSERT_EQ(Lock_init(&lock, 1), VNR_OK);
  EXPECT_TRUE(env.clean());
  EXPECT_EQ(lock.handle.spin, 0u);
  EXPECT_EQ(lock.recycle, nullptr);
  EXPECT_EQ(Lock_lock(&lock), VNR_OK);
  EXPECT_EQ(lock.handle.spin, 1u);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
  EXPECT_EQ(lock.environment, nullptr);
}

TEST(Lock, ReentrantLockIsRecursive) {
  TestEnvironment env;
  Lock lock;
  construct_Lock(&lock, env.get());
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  EXPECT_EQ(Lock_lock(&lock), VNR_OK);
  int32_t flag = 0;
  EXPECT_EQ(Lock_tryLock(&lock, &flag), VNR_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  EXPECT_EQ(Lock_unlock(&lock), VNR_OK);
  // Not held any more: one more unlock is the platform's error.
  EXPECT_EQ(Lock_unlock(&lock), VNR_ERROR_SYSTEM);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(Lock, ExhaustedHeapLeavesTheLockNotInitialised) {
  TestEnvironment env(4096);
  Lock lock;
  construct_Lock(&lock, env.get());
  env.exhaust();
  EXPECT_EQ(Lock_init(&lock, 0), VNR_ERROR_MALLOC);
  EXPECT_EQ(Lock_lock(&lock), VNR_ERROR_STATE);
  env.release();
  EXPECT_EQ(Lock_init(&lock, 0), VNR_OK);
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
