// Where an engine interface puts its context record inside the caller's work buffer. A host may hand over
// a buffer at any address, while the records hold pointers, doubles and 64-bit integers (alignment up to 8
// bytes; the phone's processor faults on paired or multiple loads and stores of words that are not
// word-aligned). The record therefore lies at the first address at or above the buffer's start that suits
// its alignment, at most alignof - 1 bytes in, and the bytes reserved for it at the buffer's start hold it
// at any address. The engine heap behind the reserved bytes aligns its own region, so its blocks do not
// depend on where the record lies. In a buffer with malloc's alignment the record lies at the first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnr {

// Bytes from buffer to the first address at or above it that suits T (0 to alignof(T) - 1).
template <class T>
inline uint32_t context_pad(const void* buffer) {
  static_assert((alignof(T) & (alignof(T) - 1)) == 0);
  return uint32_t((uintptr_t(0) - reinterpret_cast<uintptr_t>(buffer)) & (alignof(T) - 1));
}

// The context record's place in a work buffer that starts at buffer.
template <class T>
inline T* context_in_buffer(void* buffer) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(buffer) + context_pad<T>(buffer));
}

// Bytes to reserve for a record T at the start of a work buffer so that it fits at any buffer address:
// the record and its largest padding, rounded up to the heaps' 16-byte granule.
template <class T>
inline constexpr int32_t context_reserve() {
  return int32_t((sizeof(T) + alignof(T) - 1 + 15) & ~size_t(15));
}

// The same where a fixed figure is given (the 32-bit target's): the figure when the record and its
// largest padding fit in it, else the reserve above.
template <class T>
inline constexpr int32_t context_reserve(int32_t figure) {
  return sizeof(T) + alignof(T) - 1 <= size_t(figure) ? figure : context_reserve<T>();
}

}  // namespace vnr
