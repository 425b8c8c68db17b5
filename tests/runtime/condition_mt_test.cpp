// Condition variables between threads: a signal wakes a waiter, which returns holding the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/condition.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs once with the untimed wait and once with a 60-second one, which is long enough that only
// the signal should end it.
TEST(ConditionThreads, SignalWakesAWaiterThatHoldsTheLockAgain) {
  for (bool timed : {false, true}) {
    TestEnvironment env;
    auto b = std::make_unique<BoundCondition>(env.get());
    Lock& lock = b->lock;
    Condition& condition = b->condition;
    bool ready = false;  // guarded by the lock
    // Atomic because the main thread polls it without the lock, while `ready` is touched only
    // under it.
    std::atomic<bool> waiting{false};
    ErrorCode waited = VNR_ERROR_GENERIC;
    ErrorCode unlocked = VNR_ERROR_GENERIC;
    std::thread waiter([&] {
      ASSERT_EQ(Lock_lock(&lock), VNR_OK);
      // Set with the lock held, so a main thread that sees it can lock only after the wait has let
      // go; the signal cannot come before the wait.
      waiting = true;
      // A wait may return VNR_OK without a signal, so `ready` decides, not the return value.
      while (!ready) {
        waited = timed ? Condition_awaitMillis(&condition, 60000) : Condition_await(&condition);
        if (waited != VNR_OK) break;
      }
      // Succeeds only if the wait took the lock back before returning.
      unlocked = Lock_unlock(&lock);
    });
    while (!waiting) std::this_thread::yield();
    ASSERT_EQ(Lock_lock(&lock), VNR_OK);  // the waiter has released it in its wait, or not taken it yet
    ready = true;
    EXPECT_EQ(Condition_signal(&condition), VNR_OK);
    ASSERT_EQ(Lock_unlock(&lock), VNR_OK);
    waiter.join();
    EXPECT_EQ(waited, VNR_OK) << "timed " << timed;
    EXPECT_EQ(unlocked, VNR_OK) << "timed " << timed;
    b.reset();
    EXPECT_TRUE(env.clean());
  }
}

// No handshake is needed here: a thread that locks after the broadcast finds `go` true and skips
// the wait.
TEST(ConditionThreads, SignalAllWakesEveryWaiter) {
  TestEnvironment env;
  BoundCondition b(env.get());
  Lock& lock = b.lock;
  Condition& condition = b.condition;
  bool go = false;
  int woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      Lock_lock(&lock);
      while (!go) {
        if (Condition_await(&condition) != VNR_OK) break;
      }
      ++woken;
      Lock_unlock(&lock);
    });
  }
  Lock_lock(&lock);
  go = true;
  EXPECT_EQ(Condition_signalAll(&condition), VNR_OK);
  Lock_unlock(&lock);
  for (auto& th : waiters) th.join();
  EXPECT_EQ(woken, 4);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
