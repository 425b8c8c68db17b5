// The older work-buffer heap of the video denoiser and video WDR builds.
//
// Blocks tile the region and carry a header of four pointer words: the free-list links (both set to the
// in-use marker while the block is handed out) and the neighbours in address order. A block's extent runs
// to the next block's header, or to the region end for the last one; its size is not stored. The free list
// is doubly linked in ascending address order. A spin lock word serialises all list work, and the heap
// remembers the highest block end ever handed out.
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "runtime/heap_rename.h"

#if VNR_HEAP_OLDER

namespace vnr::VNR_INSTANCE {

struct HeapBlock {
  HeapBlock* prev_free;  // in use: the in-use marker
  HeapBlock* next_free;  // in use: the in-use marker
  HeapBlock* prev;       // previous block in address order, NULL for the first
  HeapBlock* next;       // next block in address order, NULL for the last
};

struct Heap {
  uint8_t* region_start;  // buffer rounded up to the granule
  uint8_t* region_end;    // buffer end rounded down to the granule
  uint8_t* high_water;    // highest end of any block ever handed out
  HeapBlock* free_head;
  uint32_t lock;  // 0 free, 1 held
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(HeapBlock) == 16);
static_assert(sizeof(Heap) == 20);
#endif

inline constexpr uint32_t kHeapHeaderBytes = sizeof(HeapBlock);
// Block granule: 4 bytes on the 32-bit target; pointer alignment keeps headers aligned on wider builds.
inline constexpr uint32_t kHeapGranule = alignof(HeapBlock) > 4 ? alignof(HeapBlock) : 4;
// Not a multiple of 4, so it never equals a link.
inline constexpr uintptr_t kHeapInUseMarker = 0x7E57AB1Du;

// Region bytes that a request of n bytes occupies (header plus payload rounded up to the granule).
constexpr uint64_t heap_block_bytes(uint32_t n) {
  return (uint64_t(n) + kHeapHeaderBytes + kHeapGranule - 1) & ~uint64_t(kHeapGranule - 1);
}

VNR_API ErrorCode construct_Heap(Heap* heap, void* buffer, uint32_t size);
VNR_API ErrorCode destruct_Heap(Heap* heap);
VNR_API void* Heap_malloc(Heap* heap, uint32_t n);
VNR_API ErrorCode Heap_free(Heap* heap, void* p);
VNR_API uint32_t Heap_getMaxUsedSize(Heap* heap);
VNR_API int32_t Heap_checks(Heap* heap);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HEAP_OLDER
