// Test support for the heap tests: separately allocated caller buffers of an exact size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace vnr_test {

// A buffer of exactly `size` bytes starting `offset` bytes past a 16-byte boundary.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(size_t size, size_t offset = 0)
      : base_(static_cast<uint8_t*>(::operator new[](size + offset, std::align_val_t(16)))),
        size_(size),
        offset_(offset) {}
  ~AlignedBuffer() { ::operator delete[](base_, std::align_val_t(16)); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  uint8_t* data() const { return base_ + offset_; }
  int32_t size() const { return int32_t(size_); }

 private:
  uint8_t* base_;
  size_t size_;
  size_t offset_;
};

inline uintptr_t address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

}  // namespace vnr_test
