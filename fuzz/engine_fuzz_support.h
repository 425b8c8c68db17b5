// What the engine-interface harnesses share: fuzzed sizes, levels and doubles, C strings and caller
// frames allocated to exactly the bytes they promise, and work buffers that end where their block ends.
//
// Every caller buffer is allocated on its own, so the sanitizer reports the first byte read or written
// outside it.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace fuzz_support {

// A heap copy of exactly the bytes of a C string, so that a read past its terminator is reported.
struct CString {
  char* s = nullptr;
  explicit CString(const std::string& v) {
    s = static_cast<char*>(std::malloc(v.size() + 1));
    std::memcpy(s, v.c_str(), v.size() + 1);
  }
  ~CString() { std::free(s); }
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;
};

// A side: mostly even and between lo and hi (the sizes that get fed), now and then odd, zero, negative,
// just beyond hi or any 32-bit value.
inline int32_t fuzzed_side(FuzzedDataProvider& in, int32_t lo, int32_t hi) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return in.ConsumeIntegralInRange<int32_t>(-4, 1);
    case 1:
      return in.ConsumeIntegralInRange<int32_t>(hi + 1, 2 * hi + 600);
    case 2:
      return in.ConsumeIntegral<int32_t>();
    case 3:
      return in.ConsumeIntegralInRange<int32_t>(1, hi);  // odd ones too
    default:
      return 2 * in.ConsumeIntegralInRange<int32_t>(lo / 2, hi / 2);
  }
}

inline int32_t fuzzed_level(FuzzedDataProvider& in, int32_t lo, int32_t hi) {
  if (hi < lo) hi = lo;
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return in.ConsumeIntegral<int32_t>();
    case 1:
      return in.ConsumeBool() ? int32_t(int64_t(lo) - 1) : int32_t(int64_t(hi) + 1);
    case 2:
      return in.ConsumeBool() ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    default:
      return in.ConsumeIntegralInRange<int32_t>(lo, hi);
  }
}

inline double fuzzed_double(FuzzedDataProvider& in, double lo, double hi) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return in.ConsumeBool() ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity();
    case 2:
      return in.ConsumeBool() ? std::numeric_limits<double>::denorm_min() : -0.0;
    case 3: {
      double d;
      const uint64_t bits = in.ConsumeIntegral<uint64_t>();
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    default:
      return in.ConsumeFloatingPointInRange<double>(lo, hi);
  }
}

// Textured content from a seed. No coverage tracing: the loop says nothing about the engine.
__attribute__((no_sanitize("coverage"))) inline void fill(uint8_t* p, size_t n, uint32_t seed) {
  if (n > (1u << 18)) {
    std::memset(p, 0x80, n);
    return;
  }
  uint32_t x = seed | 1u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = uint8_t(x >> 24);
  }
}

// A block of exactly n bytes (one byte for n of 0), filled from the seed.
inline uint8_t* alloc_filled(size_t n, uint32_t seed) {
  uint8_t* p = static_cast<uint8_t*>(std::malloc(n + (n == 0)));
  fill(p, n, seed);
  return p;
}

// Work buffers are the tails of two long-lived blocks: a buffer of n bytes ends where its block ends (the
// sanitizer reports the first byte past it) and the bytes before it are poisoned for the run. So a buffer
// starts wherever its size puts it, at any alignment, as a host's buffer may. Each buffer starts with the
// same filler bytes, so that an input behaves alike alone and after others. A buffer larger than a block is
// allocated on its own.
constexpr size_t kPoolBytes = size_t(4) << 20;
constexpr uint8_t kFiller = 0xbe;

struct Pool {
  uint8_t* blocks[2] = {static_cast<uint8_t*>(std::malloc(kPoolBytes)),
                        static_cast<uint8_t*>(std::malloc(kPoolBytes))};
  uint8_t* own[2] = {nullptr, nullptr};
};

inline Pool& pool() {
  static Pool p;
  return p;
}

inline uint8_t* take_buffer(int i, size_t n) {
  Pool& p = pool();
  uint8_t* b = nullptr;
  if (n > kPoolBytes) {
    b = p.own[i] = static_cast<uint8_t*>(std::malloc(n));
  } else {
    b = p.blocks[i] + (kPoolBytes - n);
    ASAN_POISON_MEMORY_REGION(p.blocks[i], kPoolBytes - n);
  }
  std::memset(b, kFiller, n);
  return b;
}

inline void give_back_buffers() {
  Pool& p = pool();
  for (int i = 0; i < 2; ++i) {
    ASAN_UNPOISON_MEMORY_REGION(p.blocks[i], kPoolBytes);
    std::free(p.own[i]);
    p.own[i] = nullptr;
  }
}

// A work-buffer size as a host might pass it: mostly what the size query asked, sometimes shorter, now
// and then anything.
inline int32_t fuzzed_buffer_bytes(FuzzedDataProvider& in, int64_t asked, bool fits) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return in.ConsumeIntegralInRange<int32_t>(-2, 4096);
    case 1:
      return asked > 1 && asked <= INT32_MAX ? in.ConsumeIntegralInRange<int32_t>(1, int32_t(asked - 1)) : 64;
    default:
      return asked > 0 && asked <= INT32_MAX && fits ? int32_t(asked)
                                                     : in.ConsumeIntegralInRange<int32_t>(0, 1 << 16);
  }
}

inline bool debug() {
  static const bool on = std::getenv("VNR_FUZZ_DEBUG") != nullptr;
  return on;
}

}  // namespace fuzz_support
