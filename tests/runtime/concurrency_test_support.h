// Test support for the concurrency runtime: an engine environment over a work buffer of its own (with a
// check that nothing is left allocated in its heap, and its exhaustion), a lock with a bound condition,
// an executor, the processors of the calling thread and of the threads an engine starts, and a stopwatch.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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

// The processors a thread may run on (0: the calling thread); empty when it cannot be read (a thread
// that has gone).
inline std::vector<int> thread_processors(pid_t tid = 0) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(tid, sizeof set, &set) != 0) return cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  }
  return cpus;
}

// The processors the calling thread may run on.
inline std::vector<int> current_processors() {
  return thread_processors(0);
}

// Binds the calling thread to the given processors; false when the platform refuses.
inline bool set_current_processors(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// True when every processor of `cpus` is one of `allowed` (both ascending).
inline bool within(const std::vector<int>& cpus, const std::vector<int>& allowed) {
  return std::includes(allowed.begin(), allowed.end(), cpus.begin(), cpus.end());
}

// A restriction of the processors `allowed` (ascending) that leaves their lower half out: the upper
// half, at least two processors; empty when fewer than three are allowed.
inline std::vector<int> upper_half(const std::vector<int>& allowed) {
  if (allowed.size() < 3) return {};
  return std::vector<int>(allowed.begin() + std::ptrdiff_t(allowed.size() / 2), allowed.end());
}

// The two highest of the processors `allowed` (ascending); empty when fewer than two are allowed.
inline std::vector<int> highest_two(const std::vector<int>& allowed) {
  if (allowed.size() < 2) return {};
  return std::vector<int>(allowed.end() - 2, allowed.end());
}

// The processor that an executor pins worker `index` to when its host restricted the processors to
// `restricted` (ascending; empty: no restriction): the entry (index mod n) of the processor list (empty:
// the index itself), or, when that one lies outside the restriction, its (index mod n)-th processor.
inline int expected_processor(int index, const std::vector<int>& list, const std::vector<int>& restricted) {
  const int p = list.empty() ? index : list[size_t(index) % list.size()];
  if (restricted.empty() || std::binary_search(restricted.begin(), restricted.end(), p)) return p;
  return restricted[size_t(index) % restricted.size()];
}

// Kernel ids of the process's threads.
inline std::vector<pid_t> thread_ids() {
  std::vector<pid_t> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.push_back(pid_t(std::atol(e->d_name)));
    }
    closedir(d);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The processors of the threads that are not among `before` (ascending ids) and are bound to exactly one
// processor, sorted, once they are the `expected` ones (sorted); what they are after 20 seconds otherwise.
// (A worker starts on the processors of the thread that created it and pins itself a moment later, so
// the test waits for the pins; threads on several processors, such as a sanitizer's own, do not count.)
inline std::vector<int> new_threads_pinned_to(const std::vector<pid_t>& before,
                                              const std::vector<int>& expected) {
  std::vector<int> found;
  for (int attempt = 0; attempt < 20000; ++attempt) {
    found.clear();
    for (pid_t id : thread_ids()) {
      if (std::binary_search(before.begin(), before.end(), id)) continue;
      const std::vector<int> cpus = thread_processors(id);
      if (cpus.size() == 1) found.push_back(cpus[0]);
    }
    std::sort(found.begin(), found.end());
    if (found == expected) break;
    usleep(1000);
  }
  return found;
}

// Samples, until stopped, the processors of every thread that starts after it (its own sampling thread
// excepted) and keeps each distinct set seen, so that threads living only inside one engine call are seen
// too.
class NewThreadWatch {
 public:
  NewThreadWatch() : before_(thread_ids()) {
    sampler_ = std::thread([this] {
      const pid_t self = pid_t(syscall(SYS_gettid));
      while (!stop_.load()) {
        sweep(self);
        usleep(300);
      }
      sweep(self);
    });
  }
  ~NewThreadWatch() { stop(); }
  NewThreadWatch(const NewThreadWatch&) = delete;
  NewThreadWatch& operator=(const NewThreadWatch&) = delete;
  void stop() {
    stop_.store(true);
    if (sampler_.joinable()) sampler_.join();
  }
  // Every distinct processor set seen on a watched thread.
  std::set<std::vector<int>> seen() {
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_;
  }

 private:
  void sweep(pid_t self) {
    for (pid_t id : thread_ids()) {
      if (id == self || std::binary_search(before_.begin(), before_.end(), id)) continue;
      std::vector<int> cpus = thread_processors(id);
      if (cpus.empty()) continue;
      std::lock_guard<std::mutex> guard(mutex_);
      seen_.insert(std::move(cpus));
    }
  }
  const std::vector<pid_t> before_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::set<std::vector<int>> seen_;
  std::thread sampler_;
};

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

// Processor sets to run an engine on: the two highest allowed processors, and the upper half of them,
// which leaves out processor 0 and the ones the first workers would pin to. Empty when fewer than two
// processors are allowed.
inline std::vector<std::vector<int>> engine_processor_sets(const std::vector<int>& allowed) {
  std::vector<std::vector<int>> sets;
  for (const std::vector<int>& s : {highest_two(allowed), upper_half(allowed)}) {
    if (!s.empty() && std::find(sets.begin(), sets.end(), s) == sets.end()) sets.push_back(s);
  }
  return sets;
}

inline std::string processor_list(const std::vector<int>& cpus) {
  std::string text;
  for (int cpu : cpus) text += (text.empty() ? "" : ",") + std::to_string(cpu);
  return "{" + text + "}";
}

// Runs an engine's whole life, `cycle` (initialise to finalise), on the calling thread bound to
// `allowed`, watching the threads it starts; `cycle` calls its argument between engine calls. Every
// thread the engine starts, and the caller while the engine lives, stay on `allowed`, and once finalised
// the caller runs on exactly `allowed` again.
inline void expect_engine_stays_on(const std::vector<int>& allowed,
                                   const std::function<void(const std::function<void()>&)>& cycle) {
  SCOPED_TRACE("caller bound to " + processor_list(allowed));
  ASSERT_TRUE(set_current_processors(allowed));
  NewThreadWatch watch;
  cycle([&] { EXPECT_TRUE(within(current_processors(), allowed)) << processor_list(current_processors()); });
  watch.stop();
  const std::set<std::vector<int>> seen = watch.seen();
  bool pinned = false;
  for (const std::vector<int>& cpus : seen) {
    EXPECT_TRUE(within(cpus, allowed)) << "an engine thread ran on " << processor_list(cpus);
    pinned = pinned || cpus.size() == 1;
  }
  EXPECT_TRUE(pinned) << "no engine thread was seen pinned";
  EXPECT_EQ(current_processors(), allowed);
}

// expect_engine_stays_on for each of the engine_processor_sets of the calling thread's processors, which
// it gets back at the end; skips the test when fewer than two processors are allowed.
inline void expect_engine_stays_on_each_set(const std::function<void(const std::function<void()>&)>& cycle) {
  AffinityGuard guard;
  const std::vector<std::vector<int>> sets = engine_processor_sets(guard.allowed_below_32());
  if (sets.empty()) GTEST_SKIP() << "needs two processors";
  for (const std::vector<int>& allowed : sets) expect_engine_stays_on(allowed, cycle);
}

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
