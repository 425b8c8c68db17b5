// AtomicInt32 under contention: every value is handed out exactly once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/atomic_int32.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Eight threads draw 160000 values in all. A lost update would hand one value out twice and leave
// another with no hit.
TEST(AtomicInt32Threads, GetAndIncrementHandsOutEveryValueOnce) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 20000;
  AtomicInt32 word = 0;
  // Sized before the threads start, so each thread fills its own inner vector without a lock and
  // the outer one never reallocates.
  std::vector<std::vector<int32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      seen[t].reserve(kPerThread);
      for (int k = 0; k < kPerThread; ++k) seen[t].push_back(AtomicInt32_getAndIncrement(&word));
    });
  }
  for (auto& th : threads) th.join();
  std::vector<int> hits(kThreads * kPerThread, 0);
  for (const auto& s : seen) {
    for (int32_t v : s) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, kThreads * kPerThread);
      ++hits[v];
    }
  }
  for (int h : hits) ASSERT_EQ(h, 1);
  EXPECT_EQ(__atomic_load_n(&word, __ATOMIC_SEQ_CST), kThreads * kPerThread);
}

TEST(AtomicInt32Threads, MixedAddsCancelOut) {
  AtomicInt32 word = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 10000; ++k) {
        // Even threads add 3 - 1 = 2 per round and odd ones -3 + 1 = -2. With two threads of each
        // sort the total is 0, whatever the interleaving.
        if (t % 2 == 0) {
          AtomicInt32_addAndGet(&word, 3);
          AtomicInt32_getAndDecrement(&word);
        } else {
          AtomicInt32_getAndAdd(&word, -3);
          AtomicInt32_incrementAndGet(&word);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(__atomic_load_n(&word, __ATOMIC_SEQ_CST), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
