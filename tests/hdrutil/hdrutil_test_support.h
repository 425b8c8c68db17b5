// Shared helpers of the HDR utility tests: a work-buffer environment, an executor, and images on caller
// buffers of exactly the promised size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE::hdrutil_test {

class Env {
 public:
  explicit Env(int32_t bytes = 48 << 20) : buffer_(size_t(bytes)) {
    EXPECT_EQ(construct_Environment(&env_, buffer_.data(), bytes), VNR_OK);
  }
  ~Env() { destruct_Environment(&env_); }
  Environment* get() { return &env_; }
  // The largest block the heap can give now.
  int32_t largest() {
    int32_t lo = 0, hi = int32_t(buffer_.size());
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo + 1) / 2;
      void* p = env_alloc(&env_, mid);
      if (p != nullptr) {
        env_release(&env_, p);
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo;
  }
  // Marks the heap's state; clean() then tells whether the heap is whole and holds no more than then
  // (blocks of objects made before the mark may have been returned since).
  void mark() { mark_ = largest(); }
  bool clean() { return Heap2_checks(&env_) == 1 && largest() >= mark_; }

 private:
  std::vector<uint8_t> buffer_;
  Environment env_;
  int32_t mark_ = 0;
};

// An executor of `workers` threads plus the calling thread.
class Executor {
 public:
  Executor(Environment* env, int32_t workers) {
    EXPECT_EQ(construct_ParallelExecutor(&ex_, env), VNR_OK);
    ex_.settings.requestedWorkers = workers;
    ex_.settings.callerParticipates = 1;
    ex_.settings.pin = 0;
    EXPECT_EQ(ParallelExecutor_init(&ex_, workers + 1, 64), VNR_OK);
  }
  ~Executor() { destruct_ParallelExecutor(&ex_); }
  ParallelExecutor* get() { return &ex_; }

 private:
  ParallelExecutor ex_;
};

// A plane on its own heap block of exactly rows x pitch bytes.
struct PlaneBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  int64_t size = 0;
  int32_t pitch = 0;
  void allocate(int32_t row_bytes, int32_t rows) {
    pitch = row_bytes;
    size = int64_t(row_bytes) * rows;
    bytes.reset(new uint8_t[size > 0 ? size : 1]);
  }
  uint8_t* data() { return bytes.get(); }
};

inline void fill_random(uint8_t* p, int64_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int64_t i = 0; i < n; ++i) p[i] = uint8_t(rng());
}

}  // namespace vnr::VNR_INSTANCE::hdrutil_test
