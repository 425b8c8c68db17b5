// The work-buffer heap of an instance (Heap2, or the older Heap of the nr and wdr builds) under fuzzed
// sequences of allocations and frees through the Environment: sizes from zero to beyond the buffer,
// aligned blocks, double frees, pointers into the middle of blocks, pointers outside the buffer, and
// exhaustion of small buffers.
//
// The harness keeps its own list of live blocks and checks what the heap promises: every block lies
// inside the caller's buffer, is aligned and overlaps no other live block; a pointer that is not a live
// block is refused; every live block can be written in full. Payloads are filled with a byte whose words
// never form a valid header, so a foreign pointer can never point at something that looks like a block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/environment.h"

using namespace vnr::VNR_INSTANCE;

namespace {

constexpr uint8_t kFill = 0xA5;
constexpr size_t kMaxLive = 64;

struct Block {
  uint8_t* p;
  uint32_t n;
  bool aligned;  // from Env_mallocAlignment
  uint8_t* raw;  // the heap's own block: p, or the block an aligned one was cut from
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "heap harness: %s\n", what);
  std::abort();
}

uintptr_t addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

int32_t request_size(FuzzedDataProvider& in, int32_t buffer_bytes) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return in.ConsumeIntegralInRange<int32_t>(-16, 0);
    case 1:
      return in.ConsumeIntegralInRange<int32_t>(buffer_bytes - 64, buffer_bytes + 64);
    case 2:
      return in.ConsumeBool() ? INT32_MAX : in.ConsumeIntegralInRange<int32_t>(INT32_MAX - 64, INT32_MAX);
    case 3:
      return in.ConsumeIntegral<int32_t>();
    default:
      return in.ConsumeIntegralInRange<int32_t>(1, 512);
  }
}

class Harness {
 public:
  Harness(uint8_t* buffer, int32_t bytes) : buffer_(buffer), bytes_(bytes) {}

  Environment env{};

  // Checks a block the heap handed out and records it.
  void take(uint8_t* p, uint32_t n, bool aligned, uint32_t alignment) {
    if (p == nullptr) return;
    if (addr(p) < addr(buffer_) || addr(p) + uint64_t(n) > addr(buffer_) + uint64_t(bytes_))
      fail("block outside the caller's buffer");
    if (alignment > 1 && addr(p) % alignment != 0) fail("block not aligned");
    for (const Block& b : live_) {
      if (addr(p) < addr(b.p) + b.n && addr(b.p) < addr(p) + n) fail("blocks overlap");
    }
    // The word below an aligned block holds the low address bits of the block it was cut from.
    uint8_t* raw = p;
    if (aligned) {
      uint32_t low;
      std::memcpy(&low, p - 4, 4);
      raw = p - (uint32_t(addr(p)) - low);
    }
    std::memset(p, kFill, n);
    if (live_.size() < kMaxLive) {
      live_.push_back({p, n, aligned, raw});
    } else {
      release(p, aligned);
    }
  }

  void release(uint8_t* p, bool aligned) {
#if VNR_HAS_ENV_ALIGNMENT
    const ErrorCode s = aligned ? Env_freeAlignment(&env, p) : env_release(&env, p);
#else
    (void)aligned;
    const ErrorCode s = env_release(&env, p);
#endif
    if (s != VNR_OK) fail("a live block was refused");
  }

  void free_live(size_t i) {
    const Block b = live_[i];
    live_.erase(live_.begin() + long(i));
    release(b.p, b.aligned);
    freed_.push_back(b);
    if (freed_.size() > kMaxLive) freed_.erase(freed_.begin());
  }

  bool is_live(const uint8_t* p) const {
    for (const Block& b : live_) {
      if (b.p == p || b.raw == p) return true;
    }
    return false;
  }

  void run(FuzzedDataProvider& in) {
    while (in.remaining_bytes() > 0) {
      switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2: {
          const int32_t n = request_size(in, bytes_);
          auto* p = static_cast<uint8_t*>(env_alloc(&env, n));
          if (n >= 1) take(p, uint32_t(n), false, 1);
          if (n < 1 && p != nullptr && env_release(&env, p) != VNR_OK) fail("empty allocation refused");
          break;
        }
        case 3:
        case 4:
          if (!live_.empty()) free_live(in.ConsumeIntegralInRange<size_t>(0, live_.size() - 1));
          break;
        case 5:
          // A block freed before (perhaps handed out again since).
          if (!freed_.empty()) {
            const Block b = freed_[in.ConsumeIntegralInRange<size_t>(0, freed_.size() - 1)];
            if (!b.aligned && !is_live(b.p) && env_release(&env, b.p) == VNR_OK) fail("double free accepted");
          }
          break;
        case 6: {
          // A pointer into a live block, or just outside the buffer: never a block of the heap.
          uint8_t* p = nullptr;
          if (!live_.empty() && in.ConsumeBool()) {
            const Block& b = live_[in.ConsumeIntegralInRange<size_t>(0, live_.size() - 1)];
            p = b.p + in.ConsumeIntegralInRange<uint32_t>(1, b.n > 1 ? b.n - 1 : 1);
          } else {
            const intptr_t off = in.ConsumeIntegralInRange<intptr_t>(-4096, 4096);
            p = reinterpret_cast<uint8_t*>(off < 0 ? addr(buffer_) + uintptr_t(off)
                                                   : addr(buffer_) + uintptr_t(bytes_) + uintptr_t(off));
          }
          if (!is_live(p) && env_release(&env, p) == VNR_OK) fail("foreign pointer accepted");
          break;
        }
#if VNR_HAS_ENV_ALIGNMENT
        case 7: {
          const int32_t n = request_size(in, bytes_);
          const int32_t alignment = in.ConsumeIntegralInRange<int32_t>(-8, 300);
          uint32_t a = 4;
          if (alignment > 4)
            for (a = 8; a < uint32_t(alignment);) a <<= 1;
          auto* p = static_cast<uint8_t*>(Env_mallocAlignment(&env, uint32_t(n), alignment));
          if (p != nullptr) take(p, uint32_t(n), true, a);
          break;
        }
#endif
        case 8:
          if (heap_checks() != 1) fail("heap damaged");
          break;
        default: {
          // Every live block can still be written in full.
          for (const Block& b : live_) std::memset(b.p, kFill, b.n);
          break;
        }
      }
    }
  }

  int32_t heap_checks() {
#if VNR_HEAP_HEAP2
    return Heap2_checks(&env.heap);
#else
    return Heap_checks(&env.heap);
#endif
  }

  void finish() {
    while (!live_.empty()) free_live(live_.size() - 1);
    if (heap_checks() != 1) fail("heap damaged at the end");
    if (destruct_Environment(&env) != VNR_OK) fail("blocks left after every free");
  }

 private:
  uint8_t* buffer_;
  int32_t bytes_;
  std::vector<Block> live_;
  std::vector<Block> freed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int32_t bytes = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 256)
                                         : in.ConsumeIntegralInRange<int32_t>(0, 1 << 16);
  // The buffer has exactly the promised size; its start is moved off the allocator's alignment.
  const size_t shift = in.ConsumeIntegralInRange<size_t>(0, 15);
  auto* raw = static_cast<uint8_t*>(std::malloc(size_t(bytes) + shift));
  uint8_t* buffer = raw + shift;
  Harness h(buffer, bytes);
  if (construct_Environment(&h.env, bytes > 0 ? buffer : nullptr, bytes) != VNR_OK) {
    std::free(raw);
    return 0;
  }
  h.run(in);
  h.finish();
  std::free(raw);
  return 0;
}
