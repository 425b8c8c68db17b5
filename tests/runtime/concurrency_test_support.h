// Test support for the concurrency runtime: an engine environment over a work buffer of its own, a check
// that nothing is left allocated in its heap, and exhaustion of that heap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace vnr::VNR_INSTANCE
