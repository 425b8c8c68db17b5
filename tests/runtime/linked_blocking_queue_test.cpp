// Linked blocking queue on one thread: sizes, capacity limits, FIFO order, the node ring, statuses.
#include <gtest/gtest.h>
#include <pthread.h>

#include "runtime/linked_blocking_queue.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

void* item(intptr_t n) {
  return reinterpret_cast<void*>(n);
}

class Queue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(construct_LinkedBlockingQueue(&q, env.get()), VNR_OK); }
  void TearDown() override {
    while (LinkedBlockingQueue_poll(&q) != nullptr) {
    }
    EXPECT_EQ(destruct_LinkedBlockingQueue(&q), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  TestEnvironment env;
  LinkedBlockingQueue q;
};

TEST(QueueSize, BufferSizeCountsNodesMutexesAndConditions) {
  for (int32_t capacity : {1, 16, 1000}) {
    const int32_t expected = int32_t(sizeof(LinkedBlockingQueueNode)) * (capacity + 2) +
                             2 * int32_t(sizeof(pthread_mutex_t)) + 2 * int32_t(sizeof(pthread_cond_t));
    EXPECT_EQ(LinkedBlockingQueue_getBufferSize(capacity), expected) << capacity;
  }
#if VNR_POINTER_IS_32BIT
  EXPECT_EQ(sizeof(LinkedBlockingQueueNode), 8u);
#endif
  EXPECT_EQ(LinkedBlockingQueue_getBufferSize(INT32_MAX), -1);
}

TEST_F(Queue, InitRefusesBadCapacities) {
  EXPECT_EQ(LinkedBlockingQueue_init(&q, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(LinkedBlockingQueue_init(&q, -3), VNR_ERROR_PARAM);
  // A node ring beyond a signed 32-bit byte count cannot be allocated.
  EXPECT_EQ(LinkedBlockingQueue_init(&q, INT32_MAX), VNR_ERROR_PARAM);
  EXPECT_EQ(LinkedBlockingQueue_init(&q, INT32_MAX / int32_t(sizeof(LinkedBlockingQueueNode))),
            VNR_ERROR_PARAM);
  EXPECT_EQ(LinkedBlockingQueue_init(nullptr, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(LinkedBlockingQueue_getCapacity(&q), 0);
}

TEST_F(Queue, CapacityOneRefusesASecondItem) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 1), VNR_OK);
  EXPECT_EQ(LinkedBlockingQueue_getCapacity(&q), 1);
  EXPECT_EQ(LinkedBlockingQueue_offer(&q, item(1)), 1);
  EXPECT_EQ(LinkedBlockingQueue_offer(&q, item(2)), 0);
  EXPECT_EQ(LinkedBlockingQueue_size(&q), 1);
  EXPECT_EQ(LinkedBlockingQueue_poll(&q), item(1));
  EXPECT_EQ(LinkedBlockingQueue_poll(&q), nullptr);
  EXPECT_EQ(LinkedBlockingQueue_size(&q), 0);
}

TEST_F(Queue, NullItemIsRefused) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 4), VNR_OK);
  EXPECT_EQ(LinkedBlockingQueue_put(&q, nullptr), 0);
  EXPECT_EQ(LinkedBlockingQueue_offer(&q, nullptr), 0);
  EXPECT_EQ(LinkedBlockingQueue_size(&q), 0);
}

TEST_F(Queue, ItemsComeOutInTheirOrderAndNodesCycleThroughTheRing) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 3), VNR_OK);
  EXPECT_EQ(LinkedBlockingQueue_put(&q, item(10)), 1);
  EXPECT_EQ(LinkedBlockingQueue_put(&q, item(11)), 1);
  EXPECT_EQ(LinkedBlockingQueue_put(&q, item(12)), 1);
  EXPECT_EQ(LinkedBlockingQueue_take(&q), item(10));
  EXPECT_EQ(LinkedBlockingQueue_take(&q), item(11));
  EXPECT_EQ(LinkedBlockingQueue_take(&q), item(12));

  ASSERT_EQ(LinkedBlockingQueue_init(&q, 2), VNR_OK);
  EXPECT_EQ(q.head - q.nodes, 0);  // init takes node 0 as the dummy
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(LinkedBlockingQueue_put(&q, item(100 + round)), 1);
    EXPECT_EQ(q.tail - q.nodes, (round + 1) % 4) << round;
    EXPECT_EQ(LinkedBlockingQueue_take(&q), item(100 + round));
  }
}

TEST_F(Queue, NoWaitOnAFullOrEmptyQueue) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 2), VNR_OK);
  ASSERT_EQ(LinkedBlockingQueue_offer(&q, item(1)), 1);
  ASSERT_EQ(LinkedBlockingQueue_offer(&q, item(2)), 1);
  // A negative time is no wait, not an unlimited one.
  EXPECT_EQ(LinkedBlockingQueue_offerMillis(&q, item(3), -5), 0);
  ErrorCode status = VNR_ERROR_GENERIC;
  EXPECT_EQ(LinkedBlockingQueue_putTimed(&q, item(3), 0, &status), 0);
  EXPECT_EQ(status, VNR_OK);
  EXPECT_EQ(LinkedBlockingQueue_putTimed(&q, item(3), 20, &status), 0);
  EXPECT_EQ(status, VNR_TIMEOUT);
  EXPECT_EQ(LinkedBlockingQueue_poll(&q), item(1));
  EXPECT_EQ(LinkedBlockingQueue_poll(&q), item(2));
  EXPECT_EQ(LinkedBlockingQueue_pollMillis(&q, -1), nullptr);
  EXPECT_EQ(LinkedBlockingQueue_takeTimed(&q, 20, &status), nullptr);
  EXPECT_EQ(status, VNR_TIMEOUT);
}

TEST_F(Queue, PollMillisWaitsItsTimeOnAnEmptyQueue) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 2), VNR_OK);
  Stopwatch watch;
  EXPECT_EQ(LinkedBlockingQueue_pollMillis(&q, 100), nullptr);
  EXPECT_GE(watch.elapsed_ms(), 90.0);
}

TEST_F(Queue, ItemsLeftRefuseDestructAndInit) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 4), VNR_OK);
  ASSERT_EQ(LinkedBlockingQueue_put(&q, item(7)), 1);
  EXPECT_EQ(destruct_LinkedBlockingQueue(&q), VNR_ERROR_STATE);
  EXPECT_EQ(LinkedBlockingQueue_init(&q, 8), VNR_ERROR_STATE);
  EXPECT_EQ(LinkedBlockingQueue_getCapacity(&q), 4);
  EXPECT_EQ(LinkedBlockingQueue_take(&q), item(7));
}

TEST(QueueNull, NullQueue) {
  EXPECT_EQ(LinkedBlockingQueue_size(nullptr), -1);
  EXPECT_EQ(LinkedBlockingQueue_getCapacity(nullptr), -1);
  EXPECT_EQ(destruct_LinkedBlockingQueue(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(LinkedBlockingQueue_put(nullptr, item(1)), 0);
  EXPECT_EQ(LinkedBlockingQueue_offer(nullptr, item(1)), 0);
  EXPECT_EQ(LinkedBlockingQueue_offerMillis(nullptr, item(1), 5), 0);
  EXPECT_EQ(LinkedBlockingQueue_take(nullptr), nullptr);
  EXPECT_EQ(LinkedBlockingQueue_poll(nullptr), nullptr);
  EXPECT_EQ(LinkedBlockingQueue_pollMillis(nullptr, 5), nullptr);
}

TEST_F(Queue, NeverInitialisedQueueRefusesAtOnce) {
  ErrorCode status = VNR_OK;
  EXPECT_EQ(LinkedBlockingQueue_putTimed(&q, item(1), -1, &status), 0);
  EXPECT_EQ(status, VNR_ERROR_STATE);
  EXPECT_EQ(LinkedBlockingQueue_takeTimed(&q, -1, &status), nullptr);
  EXPECT_EQ(status, VNR_ERROR_STATE);
}

TEST_F(Queue, NothingAllocatesAfterInit) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 3), VNR_OK);
  env.exhaust();
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(LinkedBlockingQueue_offer(&q, item(1 + round)), 1);
    ASSERT_EQ(LinkedBlockingQueue_offer(&q, item(50 + round)), 1);
    ASSERT_EQ(LinkedBlockingQueue_poll(&q), item(1 + round));
    ASSERT_EQ(LinkedBlockingQueue_poll(&q), item(50 + round));
  }
  env.release();
}

TEST(QueueHeap, ExhaustedHeapGivesMallocAndACapacityOfZero) {
  TestEnvironment env(4096);
  LinkedBlockingQueue q;
  construct_LinkedBlockingQueue(&q, env.get());
  env.exhaust();
  EXPECT_EQ(LinkedBlockingQueue_init(&q, 4), VNR_ERROR_MALLOC);
  EXPECT_EQ(LinkedBlockingQueue_getCapacity(&q), 0);
  EXPECT_EQ(LinkedBlockingQueue_offer(&q, item(1)), 0);
  env.release();
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 4), VNR_OK);
  EXPECT_EQ(LinkedBlockingQueue_offer(&q, item(1)), 1);
  EXPECT_EQ(LinkedBlockingQueue_poll(&q), item(1));
  EXPECT_EQ(destruct_LinkedBlockingQueue(&q), VNR_OK);
  EXPECT_TRUE(env.clean());
}

// A signal that fails after the item was linked in or taken out.
ErrorCode failing_signal(Condition*) {
  return VNR_ERROR_SYSTEM;
}

TEST_F(Queue, SignalFailureAfterTheItemMovedIsReportedApart) {
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 1), VNR_OK);
  q.notEmpty.signal = failing_signal;
  q.notFull.signal = failing_signal;
  ErrorCode status = VNR_OK;
  // Into an empty queue: the consumer wake-up fails, but the item is in.
  EXPECT_EQ(LinkedBlockingQueue_putTimed(&q, item(5), 0, &status), 1);
  EXPECT_EQ(status, VNR_ERROR_SYSTEM);
  EXPECT_EQ(LinkedBlockingQueue_size(&q), 1);
  EXPECT_EQ(LinkedBlockingQueue_offer(&q, item(6)), 0);  // full: refused, no signal tried
  // Out of a full queue: the producer wake-up fails, but the item is out.
  status = VNR_OK;
  EXPECT_EQ(LinkedBlockingQueue_takeTimed(&q, 0, &status), item(5));
  EXPECT_EQ(status, VNR_ERROR_SYSTEM);
  EXPECT_EQ(LinkedBlockingQueue_size(&q), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
