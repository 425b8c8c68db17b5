// Linked blocking queue in every build: FIFO order, refusal when full and release of all storage.
#include <gtest/gtest.h>

#include "runtime/linked_blocking_queue.h"
#include "concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(QueueEveryBuild, FifoRefusalAndRelease) {
  TestEnvironment env;
  LinkedBlockingQueue q;
  ASSERT_EQ(construct_LinkedBlockingQueue(&q, env.get()), VNR_OK);
  ASSERT_EQ(LinkedBlockingQueue_init(&q, 3), VNR_OK);
  int values[4] = {};
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(LinkedBlockingQueue_offer(&q, &values[i]), 1);
    EXPECT_EQ(LinkedBlockingQueue_offer(&q, &values[3]), 0);
    EXPECT_EQ(LinkedBlockingQueue_size(&q), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LinkedBlockingQueue_poll(&q), &values[i]);
    EXPECT_EQ(LinkedBlockingQueue_poll(&q), nullptr);
  }
  EXPECT_EQ(LinkedBlockingQueue_getBufferSize(3),
            LinkedBlockingQueue_getBufferSize(0) + 3 * int32_t(sizeof(LinkedBlockingQueueNode)));
  EXPECT_EQ(destruct_LinkedBlockingQueue(&q), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
