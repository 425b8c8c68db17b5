#include "runtime/memory.h"

#if VNR_HAS_MEMORY_ROUTINES

#include <cstring>

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Word accesses to caller memory of any type.
using Word = uint32_t __attribute__((may_alias, aligned(4)));

constexpr uint32_t kBlock = uint32_t(kProfile.memory_block_bytes);

uintptr_t addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// Vector blocks from offset i while a whole block remains; returns the new offset. The caller makes sure
// the ranges lie more than one block apart, which keeps a forward block copy equal to a byte copy.
uint32_t copy_blocks(uint8_t* d, const uint8_t* s, uint32_t i, uint32_t n) {
  if constexpr (kBlock == 16) {
    for (; n - i >= 16; i += 16) vst1q_u8(d + i, vld1q_u8(s + i));
  } else if constexpr (kBlock == 8) {
    for (; n - i >= 8; i += 8) vst1_u8(d + i, vld1_u8(s + i));
  }
  return i;
}

// True when the n bytes at d and the n bytes at s share no byte: a forward copy of such ranges is a plain
// copy, which the platform's memcpy does fastest.
bool disjoint(const void* d, const void* s, uint32_t n) {
  const uintptr_t a = addr(d), b = addr(s);
  return (a > b ? a - b : b - a) >= n;
}

bool blocks_apart(const void* d, const void* s) {
  const uintptr_t a = addr(d), b = addr(s);
  return (a > b ? a - b : b - a) > kBlock;
}

int32_t order(uint8_t a, uint8_t b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

uint8_t lower_ascii(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? uint8_t(c | 0x20u) : c;
}

ErrorCode reverse_bytes(void* p, uint32_t count) {
  if (p == nullptr) return VNR_ERROR_PARAM;
  auto* b = static_cast<uint8_t*>(p);
  for (uint32_t i = 0; i < count / 2; ++i) {
    const uint8_t t = b[i];
    b[i] = b[count - 1 - i];
    b[count - 1 - i] = t;
  }
  return VNR_OK;
}

}  // namespace

// Copies of disjoint ranges and every fill go to the platform's memcpy and memset, which give the bytes of
// the forward loops below; overlapping ranges keep the forward loops, whose result the platform's copy
// does not promise.
ErrorCode bit8_memcpy(void* dst, const void* src, uint32_t n) {
  if (n == 0) return VNR_OK;
  if (disjoint(dst, src, n)) {
    std::memcpy(dst, src, n);
    return VNR_OK;
  }
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  uint32_t i = 0;
  if (kBlock > 4 && blocks_apart(d, s)) i = copy_blocks(d, s, i, n);
  for (; i < n; ++i) d[i] = s[i];
  return VNR_OK;
}

ErrorCode bit8_memset(void* dst, int32_t c, uint32_t n) {
  if (n != 0) std::memset(dst, int(uint8_t(c)), n);
  return VNR_OK;
}

void custom_memcpy(void* dst, const void* src, uint32_t n) {
  if (n == 0) return;
  if (disjoint(dst, src, n)) {
    std::memcpy(dst, src, n);
    return;
  }
  if (((addr(dst) | addr(src)) & 3u) != 0) {
    bit8_memcpy(dst, src, n);
    return;
  }
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  uint32_t i = 0;
  if (kBlock > 4 && blocks_apart(d, s)) i = copy_blocks(d, s, i, n);
  for (; n - i >= 4; i += 4) *reinterpret_cast<Word*>(d + i) = *reinterpret_cast<const Word*>(s + i);
  for (; i < n; ++i) d[i] = s[i];
}

void custom_memset(void* dst, int32_t c, uint32_t n) {
  if (n != 0) std::memset(dst, int(uint8_t(c)), n);
}

int32_t custom_memcmp(const void* a, const void* b, int32_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (int32_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return order(x[i], y[i]);
  }
  return 0;
}

uint32_t custom_strlen(const char* s) {
  if (s == nullptr) return 0;
  uint32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int32_t custom_strcmp(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  for (uint32_t i = 0;; ++i) {
    if (x[i] != y[i]) return order(x[i], y[i]);
    if (x[i] == 0) return 0;
  }
}

int32_t custom_stricmp(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  for (uint32_t i = 0;; ++i) {
    const uint8_t p = lower_ascii(x[i]), q = lower_ascii(y[i]);
    if (p != q) return order(p, q);
    if (p == 0) return 0;
  }
}

void custom_strcpy(char* dst, const char* src) {
  uint32_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
}

char* custom_strchr(const char* s, int32_t c) {
  const uint32_t len = custom_strlen(s);
  for (uint32_t i = 0; i < len; ++i) {
    if (int32_t(uint8_t(s[i])) == c) return const_cast<char*>(s + i);
  }
  return nullptr;
}

char* custom_strrchr(const char* s, int32_t c) {
  for (uint32_t i = custom_strlen(s); i > 0; --i) {
    if (int32_t(uint8_t(s[i - 1])) == c) return const_cast<char*>(s + i - 1);
  }
  return nullptr;
}

ErrorCode swapbo2(void* p) {
  return reverse_bytes(p, 2);
}
ErrorCode swapbo4(void* p) {
  return reverse_bytes(p, 4);
}
ErrorCode swapbo8(void* p) {
  return reverse_bytes(p, 8);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MEMORY_ROUTINES
