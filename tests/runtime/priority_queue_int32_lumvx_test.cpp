// Priority queue of integers: order, growth, removal of a given value, exhaustion and size limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "runtime/priority_queue_int32.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Exercises a max-first integer queue against known orders, a sorted vector and a plain list of
// held values. Each fixture test starts with a constructed queue on its own heap, and the teardown
// destroys the queue before asking whether the heap is clean. The two tests outside the fixture
// build their own environment, because one uses a small heap that it exhausts and the other checks
// sizes that must be refused.
class PriorityQueue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(construct_PriorityQueueInt32(&q, env.get()), VNR_OK); }
  void TearDown() override {
    EXPECT_EQ(destruct_PriorityQueueInt32(&q), VNR_OK);
    EXPECT_EQ(q.array, nullptr);
    EXPECT_TRUE(env.clean());
  }
  // Empties the queue by watching size rather than the returned value, since -1 is both the empty
  // result and a value that can be stored.
  std::vector<int32_t> drain() {
    std::vector<int32_t> out;
    while (q.size > 0) out.push_back(PriorityQueueInt32_remove(&q));
    return out;
  }
  TestEnvironment env{1 << 22};
  PriorityQueueInt32 q;
};

TEST_F(PriorityQueue, LargestFirstAndMinusOneWhenEmpty) {
  for (int32_t v : {5, 9, 1, 9, 7}) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(drain(), (std::vector<int32_t>{9, 9, 7, 5, 1}));
  EXPECT_EQ(PriorityQueueInt32_remove(&q), -1);
  EXPECT_EQ(q.size, 0);
  // The drained queue is used again, now with negative values: -1 comes out between 2 and -3 as
  // ordinary data.
  for (int32_t v : {-3, 2, -1}) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(drain(), (std::vector<int32_t>{2, -1, -3}));
}

TEST_F(PriorityQueue, MatchesASortOfRandomValues) {
  // The fixed seed makes a failure repeatable. Values run from -100 to 99, so 3000 of them must
  // contain many duplicates. The cast comes before the subtraction to keep the arithmetic signed.
  std::mt19937 rng(7);
  std::vector<int32_t> values(3000);
  for (auto& v : values) v = int32_t(rng() % 200) - 100;
  for (int32_t v : values) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  std::sort(values.begin(), values.end(), std::greater<int32_t>());
  EXPECT_EQ(drain(), values);
}

TEST_F(PriorityQueue, GrowsInStepsAndKeepsItsValues) {
  ASSERT_EQ(PriorityQueueInt32_add(&q, 0), VNR_OK);
  EXPECT_EQ(q.capacity, 4096);
  // The first add reserved 4096 places. Values 0 to 4096 are 4097 entries, one too many, so the
  // last add grows the array by another 4096 to 8192.
  for (int32_t v = 1; v < 4097; ++v) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(q.capacity, 8192);
  EXPECT_EQ(q.size, 4097);
  std::vector<int32_t> expected;
  for (int32_t v = 4096; v >= 0; --v) expected.push_back(v);
  EXPECT_EQ(drain(), expected);
}

TEST_F(PriorityQueue, SetCapacityReservesAndNeverShrinks) {
  ASSERT_EQ(PriorityQueueInt32_setCapacity(&q, 100), VNR_OK);
  EXPECT_EQ(q.capacity, 100);
  for (int32_t v = 0; v < 100; ++v) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(q.capacity, 100);
  // The reserve is exact, so the 101st value forces growth by the same fixed step: 100 + 4096 =
  // 4196. Asking for 100 again succeeds but leaves the capacity alone.
  ASSERT_EQ(PriorityQueueInt32_add(&q, 100), VNR_OK);
  EXPECT_EQ(q.capacity, 4196);
  EXPECT_EQ(PriorityQueueInt32_setCapacity(&q, 100), VNR_OK);
  EXPECT_EQ(q.capacity, 4196);
  EXPECT_EQ(PriorityQueueInt32_remove(&q), 100);
  drain();
}

TEST_F(PriorityQueue, RemoveXKeepsHeapOrder) {
  for (int32_t v : {10, 8, 9, 3, 4}) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(PriorityQueueInt32_removeX(&q, 8), VNR_OK);
  EXPECT_EQ(drain(), (std::vector<int32_t>{10, 9, 4, 3}));
  // The queue is empty here, so this covers a search with nothing stored; the search for 7 below
  // covers a miss among stored values.
  EXPECT_EQ(PriorityQueueInt32_removeX(&q, 1), VNR_ERROR_NOT_FOUND);
  ASSERT_EQ(PriorityQueueInt32_add(&q, 6), VNR_OK);
  EXPECT_EQ(PriorityQueueInt32_removeX(&q, 7), VNR_ERROR_NOT_FOUND);
  EXPECT_EQ(PriorityQueueInt32_removeX(&q, 6), VNR_OK);
  EXPECT_EQ(q.size, 0);
  for (int32_t v : {5, 4, 3}) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(PriorityQueueInt32_removeX(&q, 3), VNR_OK);  // the last array entry
  EXPECT_EQ(drain(), (std::vector<int32_t>{5, 4}));
  EXPECT_EQ(PriorityQueueInt32_removeX(nullptr, 3), VNR_ERROR_PARAM);
}

TEST_F(PriorityQueue, RemoveXOfRandomValuesAgreesWithAMultiset) {
  std::mt19937 rng(11);
  std::vector<int32_t> held;
  for (int round = 0; round < 2000; ++round) {
    // The empty check comes first so that the modulo by held.size() below never divides by zero.
    // Otherwise about two rounds in three add, so the queue tends to grow.
    if (held.empty() || rng() % 3 != 0) {
      const int32_t v = int32_t(rng() % 50);
      ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
      held.push_back(v);
    } else {
      // Picking from held guarantees that the value is present. With only 50 distinct values
      // duplicates are common, and removeX must take out one copy, just as the erase does.
      const int32_t v = held[rng() % held.size()];
      ASSERT_EQ(PriorityQueueInt32_removeX(&q, v), VNR_OK);
      held.erase(std::find(held.begin(), held.end(), v));
    }
  }
  std::sort(held.begin(), held.end(), std::greater<int32_t>());
  EXPECT_EQ(drain(), held);
}

TEST(PriorityQueueHeap, ExhaustedHeapLeavesTheQueueAsItWas) {
  TestEnvironment env(1 << 16);
  PriorityQueueInt32 q;
  construct_PriorityQueueInt32(&q, env.get());
  // Capacity 3 is filled completely, so the fourth add has to allocate and meets the exhausted
  // heap. The failure must leave size, capacity and stored values unchanged.
  ASSERT_EQ(PriorityQueueInt32_setCapacity(&q, 3), VNR_OK);
  for (int32_t v : {1, 2, 3}) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  env.exhaust();
  EXPECT_EQ(PriorityQueueInt32_add(&q, 4), VNR_ERROR_MALLOC);
  EXPECT_EQ(q.size, 3);
  EXPECT_EQ(q.capacity, 3);
  EXPECT_EQ(PriorityQueueInt32_setCapacity(&q, 50), VNR_ERROR_MALLOC);
  EXPECT_EQ(PriorityQueueInt32_remove(&q), 3);
  EXPECT_EQ(PriorityQueueInt32_remove(&q), 2);
  // Value 1 is still queued, so the destruct also runs on a queue that is not empty.
  env.release();
  EXPECT_EQ(destruct_PriorityQueueInt32(&q), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(PriorityQueueHeap, SizesBeyondAByteCountAreRefused) {
  TestEnvironment env;
  PriorityQueueInt32 q;
  construct_PriorityQueueInt32(&q, env.get());
  // At four bytes a value, INT32_MAX / 4 + 1 = 536870912 entries need 2147483648 bytes, one more
  // than an int32_t can hold. The refusals must leave the queue without an array.
  EXPECT_EQ(PriorityQueueInt32_setCapacity(&q, INT32_MAX / 4 + 1), VNR_ERROR_PARAM);
  EXPECT_EQ(PriorityQueueInt32_resize(&q, INT32_MAX), VNR_ERROR_PARAM);
  EXPECT_EQ(PriorityQueueInt32_resize(&q, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(q.capacity, 0);
  EXPECT_EQ(q.array, nullptr);
  ASSERT_EQ(PriorityQueueInt32_setCapacity(&q, 8), VNR_OK);
  for (int32_t v = 0; v < 5; ++v) ASSERT_EQ(PriorityQueueInt32_add(&q, v), VNR_OK);
  EXPECT_EQ(PriorityQueueInt32_resize(&q, 4), VNR_ERROR_PARAM);  // would drop values
  EXPECT_EQ(destruct_PriorityQueueInt32(&q), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
