// Many threads allocating and freeing through one Environment at once: no block is handed out twice,
// and once all threads are done the heap is intact and merged back into one free block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "runtime/environment.h"
#include "runtime/heap_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using vnr_test::AlignedBuffer;

struct Block {
  uint8_t* p;
  uint32_t n;
  uint8_t tag;
  bool aligned;
};

// One worker: keeps up to 16 blocks of its own, each filled with a tag that must survive until it is
// freed; a block handed out to two threads at once would be overwritten by the other.
void churn(Environment* env, uint32_t seed, int steps, std::atomic<int>* failures) {
  std::mt19937 rng(seed);
  std::vector<Block> mine;
  auto release = [&](const Block& b) {
    for (uint32_t k = 0; k < b.n; ++k) {
      if (b.p[k] != b.tag) {
        failures->fetch_add(1);
        break;
      }
    }
#if VNR_HAS_ENV_ALIGNMENT
    const ErrorCode st = b.aligned ? Env_freeAlignment(env, b.p) : env_release(env, b.p);
#else
    const ErrorCode st = env_release(env, b.p);
#endif
    if (st != VNR_OK) failures->fetch_add(1);
  };
  for (int i = 0; i < steps; ++i) {
    if (mine.size() < 16 && (mine.empty() || rng() % 100 < 60)) {
      const uint32_t n = rng() % 120 + 1;
      Block b{nullptr, n, uint8_t(rng()), false};
#if VNR_HAS_ENV_ALIGNMENT
      b.aligned = rng() % 4 == 0;
      b.p = static_cast<uint8_t*>(b.aligned ? Env_mallocAlignment(env, n, 32) : env_alloc(env, int32_t(n)));
#else
      b.p = static_cast<uint8_t*>(env_alloc(env, int32_t(n)));
#endif
      if (b.p == nullptr) continue;  // the heap may be full for a moment
      std::memset(b.p, b.tag, n);
      mine.push_back(b);
    } else {
      const size_t k = rng() % mine.size();
      release(mine[k]);
      mine[k] = mine.back();
      mine.pop_back();
    }
  }
  for (const Block& b : mine) release(b);
}

TEST(EnvironmentThreads, ConcurrentAllocationsLeaveAnIntactMergedHeap) {
  constexpr int kThreads = 8;
  AlignedBuffer buf(64 * 1024);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(churn, &env, uint32_t(100 + t), 3000, &failures);
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
#if VNR_HEAP_HEAP2
  EXPECT_EQ(Heap2_checks(&env), 1);
  EXPECT_EQ(env.heap.lock, 0u);
  ASSERT_NE(env.heap.sentinel.next, nullptr);
  EXPECT_EQ(static_cast<void*>(env.heap.sentinel.next), env.heap.region_start);
  EXPECT_EQ(env.heap.sentinel.next->size, env.heap.region_size);
  EXPECT_EQ(env.heap.sentinel.next->next, nullptr);
#elif VNR_HEAP_OLDER
  EXPECT_EQ(Heap_checks(&env), 1);
  EXPECT_EQ(env.heap.lock, 0u);
  EXPECT_EQ(static_cast<void*>(env.heap.free_head), env.heap.region_start);
  EXPECT_EQ(env.heap.free_head->next, nullptr);
  EXPECT_EQ(env.heap.free_head->next_free, nullptr);
#endif
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
