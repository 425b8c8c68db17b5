// First-fit heap inside a caller's work buffer.
//
// The region is tiled by blocks of whole 16-byte granules. Each block starts with an 8-byte header (size
// word with the in-use flag in bit 0, and a check word) so every payload is 16-byte aligned. Free blocks
// form a singly linked list in ascending address order, threaded through their first payload word, which
// lets a free merge with both neighbours after one walk. A spin lock word serialises the list work, so
// any thread may allocate. Requests below 1 byte get a fixed non-NULL marker that is never inside a region.
//
// Callers normally pass their Environment (whose first member is this record); see environment.h.
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "runtime/heap2_rename.h"

#if VNR_HEAP_HEAP2

namespace vnr::VNR_INSTANCE {

// A block header; in a free block `next` (the first payload word) links to the next free block.
struct Heap2Block {
  uint32_t size;   // bytes including the header, bit 0 = in use
  uint32_t check;  // size ^ kHeap2CheckConstant
  Heap2Block* next;
};

struct Heap2 {
  uint32_t lock;          // 0 free, 1 held
  uint8_t* region_start;  // first block header
  uint32_t region_size;   // multiple of 16, 0 for an empty heap
  Heap2Block sentinel;    // size and check always 0; sentinel.next is the head of the free list
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(Heap2Block) == 12);
static_assert(sizeof(Heap2) == 24);
#endif

// Same constant for every heap of the library, so a header can be verified without knowing its heap.
inline constexpr uint32_t kHeap2CheckConstant = 0x5AFEC0DEu;
inline constexpr uint32_t kHeap2HeaderBytes = 8;
inline constexpr uint32_t kHeap2Granule = 16;

// Region bytes that a request of n bytes occupies (n + header rounded up to whole granules).
constexpr uint32_t heap2_block_bytes(uint32_t n) {
  return uint32_t((uint64_t(n) + kHeap2HeaderBytes + kHeap2Granule - 1) & ~uint64_t(kHeap2Granule - 1));
}

VNR_API ErrorCode construct_Heap2(Heap2* heap, void* buffer, int32_t size);
VNR_API ErrorCode destruct_Heap2(Heap2* heap);
VNR_API void* Heap2_malloc(Heap2* heap, int32_t n);
VNR_API ErrorCode Heap2_free(Heap2* heap, void* p);
VNR_API int32_t Heap2_checks(Heap2* heap);
VNR_API ErrorCode Heap2_dump(Heap2* heap);

// The address that Heap2_malloc returns for requests below 1 byte. Nothing may be written through it.
void* heap2_empty_allocation();

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HEAP_HEAP2
