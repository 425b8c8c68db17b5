// Condition variables: deadlines, timed waits, release and failures.
#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>

#include "runtime/condition.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The nanosecond sum must stay below one second, so a sum of exactly 1000000000 carries too. The
// largest wait, 2147483647 ms, splits into 2147483 s and 647 ms, which shows that the conversion
// to nanoseconds does not overflow.
TEST(Condition, DeadlineCarriesNanosecondsIntoSeconds) {
  const struct {
    int64_t seconds;
    uint32_t nanoseconds;
    uint32_t ms;
    int64_t deadline_seconds;
    long deadline_nanoseconds;
  } cases[] = {
      {10, 600000000, 1500, 12, 100000000},  // 10.6 s + 1.5 s
      {10, 600000000, 400, 11, 0},           // reaches one second exactly
      {10, 600000000, 399, 10, 999000000},
      {10, 999999999, 1, 11, 999999},
      {0, 0, 0, 0, 0},
      {5, 0, 2147483647u, 5 + 2147483, 647000000},
  };
  for (const auto& c : cases) {
    const timespec d = condition_deadline(c.seconds, c.nanoseconds, c.ms);
    EXPECT_EQ(int64_t(d.tv_sec), c.deadline_seconds) << c.ms;
    EXPECT_EQ(d.tv_nsec, c.deadline_nanoseconds) << c.ms;
  }
}

// Gives each test a fresh lock and condition bound together in one environment.
class ConditionOnLock : public ::testing::Test {
 protected:
  void SetUp() override {
    bound.emplace(env.get());
    lock = &bound->lock;
    condition = &bound->condition;
  }
  void TearDown() override {
    bound.reset();
    EXPECT_TRUE(env.clean());
  }
  TestEnvironment env;
  // Optional so that TearDown can destroy the pair while `env` still lives, and only then ask
  // whether it is clean.
  std::optional<BoundCondition> bound;
  Lock* lock = nullptr;
  Condition* condition = nullptr;
};

// A time-out returns with the lock held just as a wake-up does, so the caller has to unlock after
// VNR_TIMEOUT as well.
TEST_F(ConditionOnLock, NegativeTimeEndsAtOnceHoldingTheLock) {
  for (int32_t ms : {-7, 0}) {
    ASSERT_EQ(Lock_lock(lock), VNR_OK);
    EXPECT_EQ(Condition_awaitMillis(condition, ms), VNR_TIMEOUT) << ms;
    // Held again once, and only once: the first unlock succeeds, a second is the platform's error.
    EXPECT_EQ(Lock_unlock(lock), VNR_OK);
    // The second pass locks again, so this failed unlock must leave the lock usable.
    EXPECT_EQ(Lock_unlock(lock), VNR_ERROR_SYSTEM);
  }
}

// Each VNR_OK restarts the full 60 ms, so early wake-ups can only lengthen the total. The check at
// 50 ms leaves 10 ms of slack for clock differences, and no upper limit is tested.
TEST_F(ConditionOnLock, TimedWaitRunsOutAfterItsTime) {
  ASSERT_EQ(Lock_lock(lock), VNR_OK);
  Stopwatch watch;
  ErrorCode s;
  // Spurious wake-ups return VNR_OK; the time-out comes eventually.
  while ((s = Condition_awaitMillis(condition, 60)) == VNR_OK) {
  }
  EXPECT_EQ(s, VNR_TIMEOUT);
  EXPECT_GE(watch.elapsed_ms(), 50.0);
  EXPECT_EQ(Lock_unlock(lock), VNR_OK);
}

// Signals are not counted or stored: after two of them, sent without the lock, a wait of 0 ms
// still times out.
TEST_F(ConditionOnLock, SignalWithNobodyWaitingIsLost) {
  EXPECT_EQ(Condition_signal(condition), VNR_OK);
  EXPECT_EQ(Condition_signalAll(condition), VNR_OK);
  ASSERT_EQ(Lock_lock(lock), VNR_OK);
  EXPECT_EQ(Condition_awaitMillis(condition, 0), VNR_TIMEOUT);
  EXPECT_EQ(Lock_unlock(lock), VNR_OK);
}

// Recycling clears the handle, the lock and the function slots but keeps the environment.
// Afterwards the calls differ: signal reports VNR_ERROR_STATE, while signalAll and a second
// recycle return VNR_OK. TearDown then destroys a condition that is already recycled, which must
// also leave the environment clean.
TEST_F(ConditionOnLock, RecycleReturnsTheBlockAndEmptiesTheSlots) {
  EXPECT_EQ(Condition_recycle(condition), VNR_OK);
  EXPECT_EQ(condition->handle, nullptr);
  EXPECT_EQ(condition->lock, nullptr);
  EXPECT_EQ(condition->await, nullptr);
  EXPECT_EQ(condition->awaitMillis, nullptr);
  EXPECT_EQ(condition->signal, nullptr);
  EXPECT_EQ(condition->signalAll, nullptr);
  EXPECT_EQ(condition->recycle, nullptr);
  EXPECT_EQ(condition->environment, env.get());
  EXPECT_EQ(Condition_signal(condition), VNR_ERROR_STATE);
  EXPECT_EQ(Condition_signalAll(condition), VNR_OK);
  EXPECT_EQ(Condition_recycle(condition), VNR_OK);
}

TEST(Condition, InitRefusesAMissingOrUnusableLock) {
  TestEnvironment env;
  Condition condition;
  construct_Condition(&condition, env.get());
  EXPECT_EQ(Condition_init(&condition, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Condition_init(nullptr, nullptr), VNR_ERROR_PARAM);
  // A refused init leaves the record as construction made it, so the same condition can be passed
  // to init again below.
  EXPECT_EQ(condition.handle, nullptr);
  EXPECT_EQ(condition.environment, env.get());
  // Only a kind-0 lock has a platform mutex for the waits.
  Lock spin;
  construct_Lock(&spin, env.get());
  ASSERT_EQ(Lock_init(&spin, 1), VNR_OK);
  EXPECT_EQ(Condition_init(&condition, &spin), VNR_ERROR_PARAM);
  // Constructed but never initialised, so it is refused like the kind-1 lock.
  Lock empty;
  construct_Lock(&empty, env.get());
  EXPECT_EQ(Condition_init(&condition, &empty), VNR_ERROR_PARAM);
  // None of the three attempts bound a lock, so a wait reports the state instead of blocking.
  EXPECT_EQ(Condition_await(&condition), VNR_ERROR_STATE);
  EXPECT_TRUE(env.clean());
}

// A null record gives VNR_ERROR_PARAM even from signalAll and recycle, which accept a recycled
// condition with VNR_OK.
TEST(Condition, NullRecord) {
  EXPECT_EQ(Condition_getBufferSize(), int32_t(sizeof(pthread_cond_t)));
  EXPECT_EQ(ConditionImpl_getBufferSize(), int32_t(sizeof(pthread_cond_t)));
  EXPECT_EQ(Condition_recycle(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Condition(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Condition_await(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Condition_awaitMillis(nullptr, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Condition_signal(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Condition_signalAll(nullptr), VNR_ERROR_PARAM);
}

TEST(Condition, ExhaustedHeapLeavesTheConditionNotInitialised) {
  TestEnvironment env(4096);
  Lock lock;
  Condition condition;
  construct_Lock(&lock, env.get());
  construct_Condition(&condition, env.get());
  // The lock has to be initialised before the heap is exhausted, so that the failure below can
  // come only from the condition's own allocation.
  ASSERT_EQ(Lock_init(&lock, 0), VNR_OK);
  env.exhaust();
  EXPECT_EQ(Condition_init(&condition, &lock), VNR_ERROR_MALLOC);
  EXPECT_EQ(Condition_signal(&condition), VNR_ERROR_STATE);
  env.release();
  // Only the lock is destructed: the failed init left the condition nothing to give back, and the
  // clean check confirms it.
  EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
