// AtomicInt32, older form: null pointers, compareAndSet and the plain read / write operations.
#include <gtest/gtest.h>

#include "runtime/atomic_int32.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The return value tells whether the store happened: 0 leaves the 5 in place, 1 means the 9 was
// written.
TEST(AtomicInt32Older, CompareAndSetStoresOnlyOnAMatch) {
  AtomicInt32 word = 5;
  EXPECT_EQ(AtomicInt32_compareAndSet(&word, 4, 9), 0);
  EXPECT_EQ(word, 5);
  EXPECT_EQ(AtomicInt32_compareAndSet(&word, 5, 9), 1);
  EXPECT_EQ(word, 9);
}

// Construction and destruction accept null, and only init reports an error. The other operations
// have no error channel, so a 0 from them may also be a real value.
TEST(AtomicInt32Older, NullPointersGiveZeroAndTouchNothing) {
  EXPECT_EQ(AtomicInt32_getBufferSize(), 0);
  EXPECT_EQ(construct_AtomicInt32(nullptr, nullptr), VNR_OK);
  EXPECT_EQ(destruct_AtomicInt32(nullptr), VNR_OK);
  EXPECT_EQ(AtomicInt32_init(nullptr, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(AtomicInt32_get(nullptr), 0);
  AtomicInt32_set(nullptr, 3);
  EXPECT_EQ(AtomicInt32_compareAndSet(nullptr, 0, 1), 0);
  EXPECT_EQ(AtomicInt32_getAndIncrement(nullptr), 0);
  EXPECT_EQ(AtomicInt32_getAndDecrement(nullptr), 0);
  EXPECT_EQ(AtomicInt32_getAndAdd(nullptr, 4), 0);
  EXPECT_EQ(AtomicInt32_incrementAndGet(nullptr), 0);
  EXPECT_EQ(AtomicInt32_decrementAndGet(nullptr), 0);
  EXPECT_EQ(AtomicInt32_addAndGet(nullptr, 4), 0);
}

TEST(AtomicInt32Older, InitGetSetAndArithmetic) {
  // Starts at 99 so that the value read back can only come from init.
  AtomicInt32 word = 99;
  EXPECT_EQ(construct_AtomicInt32(&word, nullptr), VNR_OK);
  EXPECT_EQ(AtomicInt32_init(&word, INT32_MAX), VNR_OK);
  EXPECT_EQ(AtomicInt32_get(&word), INT32_MAX);
  // The old value is returned while the word wraps from the largest to the smallest integer.
  EXPECT_EQ(AtomicInt32_getAndIncrement(&word), INT32_MAX);
  EXPECT_EQ(AtomicInt32_get(&word), INT32_MIN);
  AtomicInt32_set(&word, 3);
  // 3 - 5 = -2 is returned as the new value; the next call returns that -2 as the old one and
  // leaves -7.
  EXPECT_EQ(AtomicInt32_addAndGet(&word, -5), -2);
  EXPECT_EQ(AtomicInt32_getAndAdd(&word, -5), -2);
  EXPECT_EQ(AtomicInt32_get(&word), -7);
  EXPECT_EQ(destruct_AtomicInt32(&word), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
