// AtomicInt32, common form: results and wrapping of the read-modify-write operations.
#include <gtest/gtest.h>

#include "runtime/atomic_int32.h"

namespace vnr::VNR_INSTANCE {
namespace {

// One call on a word holding `start`: `result` is what the operation must return and `after` what
// the word must hold then. Both are needed, since the get-first and get-last forms leave the same
// word and differ only in the return value.
struct Case {
  const char* name;
  int32_t start;
  int32_t (*op)(AtomicInt32*, int32_t);
  int32_t arg;
  int32_t result;
  int32_t after;
};

// The wrappers give every operation one signature, so a single table can hold them; those without
// an operand ignore the second argument.
int32_t get_and_increment(AtomicInt32* w, int32_t) {
  return AtomicInt32_getAndIncrement(w);
}
int32_t get_and_decrement(AtomicInt32* w, int32_t) {
  return AtomicInt32_getAndDecrement(w);
}
int32_t increment_and_get(AtomicInt32* w, int32_t) {
  return AtomicInt32_incrementAndGet(w);
}
int32_t decrement_and_get(AtomicInt32* w, int32_t) {
  return AtomicInt32_decrementAndGet(w);
}
int32_t get_and_add(AtomicInt32* w, int32_t d) {
  return AtomicInt32_getAndAdd(w, d);
}
int32_t add_and_get(AtomicInt32* w, int32_t d) {
  return AtomicInt32_addAndGet(w, d);
}
int32_t get_and_set(AtomicInt32* w, int32_t v) {
  return AtomicInt32_getAndSet(w, v);
}

TEST(AtomicInt32, OperationsGiveTheOldOrNewValueAndWrap) {
  // The wrapping rows expect two's complement arithmetic: INT32_MAX + 2 is 2147483649, less 2^32
  // is -2147483647, which is INT32_MIN + 1.
  const Case cases[] = {
      {"getAndIncrement wraps at the top", INT32_MAX, get_and_increment, 0, INT32_MAX, INT32_MIN},
      {"decrementAndGet wraps at the bottom", INT32_MIN, decrement_and_get, 0, INT32_MAX, INT32_MAX},
      {"incrementAndGet wraps at the top", INT32_MAX, increment_and_get, 0, INT32_MIN, INT32_MIN},
      {"getAndDecrement wraps at the bottom", INT32_MIN, get_and_decrement, 0, INT32_MIN, INT32_MAX},
      {"decrementAndGet reaches zero", 1, decrement_and_get, 0, 0, 0},
      {"getAndDecrement leaves zero", 1, get_and_decrement, 0, 1, 0},
      {"getAndAdd with a negative delta", 3, get_and_add, -5, 3, -2},
      {"addAndGet with a negative delta", 3, add_and_get, -5, -2, -2},
      {"addAndGet wraps", INT32_MAX, add_and_get, 2, INT32_MIN + 1, INT32_MIN + 1},
      {"getAndSet with the same value", 7, get_and_set, 7, 7, 7},
      {"getAndSet with another value", -1, get_and_set, 42, -1, 42},
  };
  for (const Case& c : cases) {
    // A new word for each row keeps the cases independent of their order.
    AtomicInt32 word = c.start;
    EXPECT_EQ(c.op(&word, c.arg), c.result) << c.name;
    EXPECT_EQ(word, c.after) << c.name;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
