// Test support for the concurrency runtime: an engine environment over a work buffer of its own (with a
// check that nothing is left allocated in its heap, and its exhaustion), a lock with a bound condition,
// an executor, the calling thread's processors and a stopwatch.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "runtime/condition.h"
#include "runtime/lock.h"
#include "runtime/parallel_executor.h"

#include "runtime/environment.h"
#include "runtime/heap_test_support.h"

namespace vnr::VNR_INSTANCE {

// An Environment over a separately allocated buffer of `size` bytes.
class TestEnvironment {
 public:
  explicit TestEnvironment(int32_t size = 1 << 20) : buffer_(size_t(size)) {
    EXPECT_EQ(construct_Environment(&env_, buffer_.data(), buffer_.size()), VNR_OK);
  }
  ~TestEnvironment() { destruct_Environment(&env_); }
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  Environment* get() { return &env_; }

  // True when every block of the heap is free again (always true where the system allocator serves).
  bool clean() {
#if VNR_HEAP_HEAP2
    return destruct_Heap2(&env_.heap) == VNR_OK && Heap2_checks(&env_.heap) == 1;
#elif VNR_HEAP_OLDER
    // Only a heap whose blocks are all free again has one block spanning the region.
    const uint32_t whole = uint32_t(env_.heap.region_end - env_.heap.region_start) - kHeapHeaderBytes;
    void* p = Heap_malloc(&env_.heap, whole);
    if (p == nullptr) return false;
    return Heap_free(&env_.heap, p) == VNR_OK && Heap_checks(&env_.heap) == 1;
#else
    return true;
#endif
  }

  // Takes blocks until the heap refuses even 1 byte; release() gives them back.
  void exhaust() {
    for (int32_t n = 1 << 20; n >= 1; n /= 2) {
      while (count_ < kMaxHeld) {
        void* p = env_alloc(&env_, n);
        if (p == nullptr) break;
        held_[count_++] = p;
      }
    }
  }
  void release() {
    while (count_ > 0) env_release(&env_, held_[--count_]);
  }

 private:
  static constexpr int kMaxHeld = 4096;
  vnr_test::AlignedBuffer buffer_;
  Environment env_;
  void* held_[kMaxHeld] = {};
  int count_ = 0;
};

// A kind-0 lock with a condition bound to it, both initialised; destructed and checked at the end.
struct BoundCondition {
  explicit BoundCondition(Environment* env) {
    construct_Lock(&lock, env);
    construct_Condition(&condition, env);
    EXPECT_EQ(Lock_init(&lock, 0), VNR_OK);
    EXPECT_EQ(Condition_init(&condition, &lock), VNR_OK);
  }
  ~BoundCondition() {
    EXPECT_EQ(destruct_Condition(&condition), VNR_OK);
    EXPECT_EQ(destruct_Lock(&lock), VNR_OK);
  }
  Lock lock;
  Condition condition;
};

// An executor over its own environment with the given settings; destructed, and the heap checked, at the
// end unless the test destructed it already.
struct TestExecutor {
  explicit TestExecutor(int32_t requested = -1, int32_t participates = 0, int32_t pin = 0) {
    EXPECT_EQ(construct_ParallelExecutor(&ex, env.get()), VNR_OK);
    ex.settings.requestedWorkers = requested;
    ex.settings.callerParticipates = participates;
    ex.settings.pin = pin;
  }
  ~TestExecutor() {
    if (ex.environment != nullptr) {
      EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
    }
    EXPECT_TRUE(env.clean());
  }
  TestEnvironment env;
  ParallelExecutor ex;
};

// A task whose data is its 32-bit result.
inline int32_t return_value(void* data) {
  return *static_cast<int32_t*>(data);
}

// Forks n tasks returning 1 << k for k = 0 .. n - 1 (n <= 31): their join reports (1 << n) - 1.
inline void fork_bits(ParallelExecutor* ex, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    const int32_t value = 1 << k;
    ASSERT_EQ(ParallelExecutor_fork(ex, return_value, &value, sizeof value), VNR_OK);
  }
}

// The processors the calling thread may run on.
inline std::vector<int> current_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  }
  return cpus;
}

// Restores the calling thread's processors at the end of a test that pins it.
class AffinityGuard {
 public:
  AffinityGuard() { sched_getaffinity(0, sizeof saved_, &saved_); }
  ~AffinityGuard() { sched_setaffinity(0, sizeof saved_, &saved_); }
  AffinityGuard(const AffinityGuard&) = delete;
  AffinityGuard& operator=(const AffinityGuard&) = delete;
  // The allowed processors that a 32-bit mask can name.
  std::vector<int> allowed_below_32() const {
    std::vector<int> cpus;
    for (int i = 0; i < 32; ++i) {
      if (CPU_ISSET(i, &saved_)) cpus.push_back(i);
    }
    return cpus;
  }

 private:
  cpu_set_t saved_;
};

// Milliseconds on the monotonic clock since construction.
class Stopwatch {
 public:
  Stopwatch() { clock_gettime(CLOCK_MONOTONIC, &start_); }
  double elapsed_ms() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start_.tv_sec) * 1e3 + double(now.tv_nsec - start_.tv_nsec) / 1e6;
  }

 private:
  timespec start_;
};

}  // namespace vnr::VNR_INSTANCE
