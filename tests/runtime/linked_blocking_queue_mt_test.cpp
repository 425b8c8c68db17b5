// Linked blocking queue between threads: FIFO under several producers and consumers, blocking insertion
// and removal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/linked_blocking_queue.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Items encode (producer, sequence number); 0 is never used, as items are non-null.
void* encode(int producer, int seq) {
  return reinterpret_cast<void*>(intptr_t((producer << 20) | (seq + 1)));
}
int producer_of(void* p) {
  return int(reinterpret_cast<intptr_t>(p) >> 20);
}
int seq_of(void* p) {
  return int(reinterpret_cast<intptr_t>(p) & 0xFFFFF) - 1;
}

class QueueThreads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(construct_LinkedBlockingQueue(&q, env.get()), VNR_OK); }
  void TearDown() override {
    EXPECT_EQ(destruct_LinkedBlockingQueue(&q), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  TestEnvironment env;
  LinkedBlockingQueue q;
};

TEST_F(QueueThreads, EveryItemOnceAndEachProducersItemsInOrder) {
  constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 5000;
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 8), VNR_OK);
  std::vector<std::vector<void*>> taken(kConsumers);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int s = 0; s < kPerProducer; ++s) ASSERT_EQ(LinkedBlockingQueue_put(&q, encode(p + 1, s)), 1);
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&, c] {
      for (int k = 0; k < kPerProducer * kProducers / kConsumers; ++k) {
        void* v = LinkedBlockingQueue_take(&q);
        ASSERT_NE(v, nullptr);
        taken[c].push_back(v);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::vector<int>> seen(kProducers + 1, std::vector<int>(kPerProducer, 0));
  for (const auto& list : taken) {
    std::vector<int> last(kProducers + 1, -1);
    for (void* v : list) {
      const int p = producer_of(v), s = seq_of(v);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, kProducers);
      ASSERT_GT(s, last[p]) << "a consumer saw producer " << p << " out of order";
      last[p] = s;
      ++seen[p][s];
    }
  }
  for (int p = 1; p <= kProducers; ++p) {
    for (int s = 0; s < kPerProducer; ++s) ASSERT_EQ(seen[p][s], 1);
  }
  EXPECT_EQ(LinkedBlockingQueue_size(&q), 0);
}

TEST_F(QueueThreads, BlockedTakeGetsTheItemPutLater) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 2), VNR_OK);
  void* got = nullptr;
  std::thread consumer([&] { got = LinkedBlockingQueue_take(&q); });
  ASSERT_EQ(LinkedBlockingQueue_put(&q, encode(1, 1)), 1);
  consumer.join();
  EXPECT_EQ(got, encode(1, 1));
}

TEST_F(QueueThreads, BlockedPutCompletesWhenAnotherThreadTakes) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 1), VNR_OK);
  ASSERT_EQ(LinkedBlockingQueue_put(&q, encode(1, 1)), 1);
  std::atomic<int32_t> put_result{-1};
  std::thread producer([&] { put_result = LinkedBlockingQueue_put(&q, encode(1, 2)); });
  EXPECT_EQ(LinkedBlockingQueue_take(&q), encode(1, 1));
  EXPECT_EQ(LinkedBlockingQueue_take(&q), encode(1, 2));
  producer.join();
  EXPECT_EQ(put_result.load(), 1);
}

TEST_F(QueueThreads, PollMillisReturnsAnItemInsertedWithinItsTime) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 2), VNR_OK);
  void* got = nullptr;
  std::thread consumer([&] { got = LinkedBlockingQueue_pollMillis(&q, 60000); });
  ASSERT_EQ(LinkedBlockingQueue_offer(&q, encode(2, 3)), 1);
  consumer.join();
  EXPECT_EQ(got, encode(2, 3));
  // And a producer waiting for room with a time limit gets in when room is made.
  ASSERT_EQ(LinkedBlockingQueue_offer(&q, encode(2, 4)), 1);
  ASSERT_EQ(LinkedBlockingQueue_offer(&q, encode(2, 5)), 1);
  std::atomic<int32_t> offered{-1};
  std::thread producer([&] { offered = LinkedBlockingQueue_offerMillis(&q, encode(2, 6), 60000); });
  EXPECT_EQ(LinkedBlockingQueue_take(&q), encode(2, 4));
  producer.join();
  EXPECT_EQ(offered.load(), 1);
  EXPECT_EQ(LinkedBlockingQueue_take(&q), encode(2, 5));
  EXPECT_EQ(LinkedBlockingQueue_take(&q), encode(2, 6));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
