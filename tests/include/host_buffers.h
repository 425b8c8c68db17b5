// What the public-interface tests hand the engines, as a host would: work buffers of exactly the asked
// size, allocated on their own (at malloc's alignment or at a chosen distance past a 16-byte boundary),
// and 4:2:0 semi-planar frames over exactly sized planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "velnor_image.h"

namespace host_buffers {

// A work buffer of exactly the asked size, allocated on its own.
struct Buffer {
  std::unique_ptr<uint8_t[]> p;
  explicit Buffer(int64_t size) : p(size > 0 ? new uint8_t[size_t(size)] : nullptr) {}
  uint8_t* get() const { return p.get(); }
};

// A buffer of exactly `size` bytes whose first byte lies `offset` (0..15) bytes past a 16-byte boundary:
// the tail of a 16-aligned block of offset + size bytes, so the block ends where the buffer ends and the
// sanitizer reports the first byte past it. p is null when the block cannot be had.
struct OffsetBuffer {
  void* raw = nullptr;
  uint8_t* p = nullptr;
  OffsetBuffer(int64_t size, uint32_t offset) {
    if (size < 1 || offset > 15 || posix_memalign(&raw, 16, size_t(offset) + size_t(size)) != 0) {
      raw = nullptr;
      return;
    }
    p = static_cast<uint8_t*>(raw) + offset;
  }
  ~OffsetBuffer() { std::free(raw); }
  OffsetBuffer(const OffsetBuffer&) = delete;
  OffsetBuffer& operator=(const OffsetBuffer&) = delete;
};

// A 4:2:0 semi-planar frame over two exactly sized planes: a ramp with a little noise from the seed.
struct Frame {
  int32_t w, h;
  std::vector<uint8_t> y, uv;
  velnor_ImageData d{};
  Frame(int32_t width, int32_t height, uint32_t seed)
      : w(width), h(height), y(size_t(width) * height), uv(size_t(width) * height / 2) {
    uint32_t s = seed;
    for (size_t i = 0; i < y.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      const int32_t x = int32_t(i % size_t(w)), r = int32_t(i / size_t(w));
      y[i] = uint8_t(60 + (x * 3 + r * 2) % 120 + int32_t(s >> 28));
    }
    for (size_t i = 0; i < uv.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      uv[i] = uint8_t(118 + int32_t(s >> 28));
    }
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = uv.data();
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

}  // namespace host_buffers
