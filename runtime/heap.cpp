/*
 * Hands out blocks of a caller's buffer first-fit, with each block's header stored in the buffer
 * just ahead of its payload. Headers form two doubly linked lists, one over all blocks and one
 * over the free blocks, both in ascending address order. Heap_malloc takes a block off the free
 * list and splits it; Heap_free finds the header again from the payload pointer, joins free
 * neighbours and puts the result back. Both work under the heap's spin word, and construct_Heap
 * must run first, since it lays down the single free block they start from.
 */
#include "runtime/heap.h"

#if VNR_HEAP_OLDER

#include "runtime/spin_word.h"

namespace vnr::VNR_INSTANCE {
namespace {

// An allocated block carries this marker in both free-list links, so its state needs no field of
// its own; a free block holds null or header addresses there.
HeapBlock* const kInUse = reinterpret_cast<HeapBlock*>(kHeapInUseMarker);

uintptr_t addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

bool in_use(const HeapBlock* b) {
  return b->prev_free == kInUse && b->next_free == kInUse;
}

// True for an address where a whole header fits inside the region on a granule boundary; only such
// addresses are read as headers.
bool header_in_region(const Heap* heap, const void* p) {
  const uintptr_t a = addr(p), start = addr(heap->region_start), end = addr(heap->region_end);
  return a >= start && a < end && end - a >= kHeapHeaderBytes && (a - start) % kHeapGranule == 0;
}

// Blocks store no size: one reaches up to the next header, and the last one, whose next is null,
// up to the region's end.
uintptr_t block_end(const Heap* heap, const HeapBlock* b) {
  return b->next != nullptr ? addr(b->next) : addr(heap->region_end);
}

void unlink_free(Heap* heap, HeapBlock* b) {
  if (b->prev_free != nullptr) {
    b->prev_free->next_free = b->next_free;
  } else {
    heap->free_head = b->next_free;
  }
  if (b->next_free != nullptr) b->next_free->prev_free = b->prev_free;
  b->prev_free = nullptr;
  b->next_free = nullptr;
}

// Inserts a block that is on no list, keeping the list in ascending address order.
void insert_free(Heap* heap, HeapBlock* b) {
  HeapBlock* head = heap->free_head;
  if (head == nullptr || addr(head) > addr(b)) {
    b->prev_free = nullptr;
    b->next_free = head;
    if (head != nullptr) head->prev_free = b;
    heap->free_head = b;
    return;
  }
  HeapBlock* q = head;
  while (q->next_free != nullptr && addr(q->next_free) < addr(b)) q = q->next_free;
  b->next_free = q->next_free;
  b->prev_free = q;
  if (q->next_free != nullptr) q->next_free->prev_free = b;
  q->next_free = b;
}

// Joins b's address-order successor into b (the successor is already off the free list).
void absorb_next(HeapBlock* b) {
  HeapBlock* gone = b->next;
  b->next = gone->next;
  if (gone->next != nullptr) gone->next->prev = b;
}

// Upper bound on list lengths, so that a damaged, cyclic list cannot keep a walk going for ever.
uint64_t max_blocks(const Heap* heap) {
  return (addr(heap->region_end) - addr(heap->region_start)) / kHeapHeaderBytes + 1;
}

}  // namespace

ErrorCode construct_Heap(Heap* heap, void* buffer, uint32_t size) {
  if (heap == nullptr) return VNR_ERROR_PARAM;
  *heap = Heap{};
  if (buffer == nullptr) return VNR_OK;
  const uint64_t b = addr(buffer);
  // The start rounds up and the end rounds down to a granule: with 16-byte granules, 0x100 bytes
  // at 0x1004 give 0x1010 to 0x1100, a region of 0xF0 bytes.
  const uint64_t start = (b + kHeapGranule - 1) & ~uint64_t(kHeapGranule - 1);
  const uint64_t end = (b + size) & ~uint64_t(kHeapGranule - 1);
  auto* base = static_cast<uint8_t*>(buffer);
  if (end < start + kHeapHeaderBytes) {
    // Too short for one header: an empty heap. Its region is left empty at the buffer, and nothing is
    // written into the buffer.
    heap->region_start = heap->region_end = heap->high_water = base;
    return VNR_OK;
  }
  const uint64_t start_pad = start - b;
  const uint64_t end_off = end - b;
  heap->region_start = base + start_pad;
  heap->region_end = base + end_off;
  heap->high_water = heap->region_start;
  auto* first = reinterpret_cast<HeapBlock*>(heap->region_start);
  *first = HeapBlock{};
  heap->free_head = first;
  return VNR_OK;
}

ErrorCode destruct_Heap(Heap*) {
  return VNR_OK;
}

void* Heap_malloc(Heap* heap, uint32_t n) {
  if (n == 0 || heap == nullptr) return nullptr;
  if (n >= 0x80000000u) return nullptr;  // such a request never fits
  const uint64_t need = heap_block_bytes(n);

  spin_word_acquire(&heap->lock);
  HeapBlock* block = heap->free_head;
  uint64_t extent = 0;
  for (; block != nullptr; block = block->next_free) {
    if (!header_in_region(heap, block)) {
      block = nullptr;
      break;
    }
    extent = block_end(heap, block) - addr(block);
    if (extent >= need) break;
  }
  if (block == nullptr) {
    spin_word_release(&heap->lock);
    return nullptr;
  }
  // Splits only when the remainder can hold a header and at least one granule; a smaller remainder
  // stays with the block. The remainder is linked in right behind the block on both lists, so the
  // unlink below leaves it in the block's old place and the free list stays in address order.
  if (extent - need >= kHeapHeaderBytes + kHeapGranule) {
    auto* rest = reinterpret_cast<HeapBlock*>(reinterpret_cast<uint8_t*>(block) + need);
    rest->prev_free = block;
    rest->next_free = block->next_free;
    rest->prev = block;
    rest->next = block->next;
    if (block->next != nullptr) block->next->prev = rest;
    block->next = rest;
    if (block->next_free != nullptr) block->next_free->prev_free = rest;
    block->next_free = rest;
  }
  unlink_free(heap, block);
  block->prev_free = kInUse;
  block->next_free = kInUse;
  // Read after the split, so a split-off remainder does not count. The mark only rises here, and
  // Heap_free leaves it alone.
  const uintptr_t end = block_end(heap, block);
  if (end > addr(heap->high_water)) heap->high_water = heap->region_start + (end - addr(heap->region_start));
  spin_word_release(&heap->lock);
  return reinterpret_cast<uint8_t*>(block) + kHeapHeaderBytes;
}

ErrorCode Heap_free(Heap* heap, void* p) {
  if (p == nullptr) return VNR_OK;
  if (heap == nullptr) return VNR_ERROR_GENERIC;
  spin_word_acquire(&heap->lock);
  const uintptr_t a = addr(p) - kHeapHeaderBytes;
  if (!header_in_region(heap, reinterpret_cast<const void*>(a))) {
    spin_word_release(&heap->lock);
    return VNR_ERROR_GENERIC;
  }
  auto* block = reinterpret_cast<HeapBlock*>(heap->region_start + (a - addr(heap->region_start)));
  if (!in_use(block)) {
    spin_word_release(&heap->lock);
    return VNR_ERROR_GENERIC;
  }
  // If the block is absorbed into its predecessor, its header stays behind in free memory; with
  // the marker gone, a second free of the same pointer fails in_use as long as those words are not
  // overwritten.
  block->prev_free = nullptr;
  block->next_free = nullptr;
  HeapBlock* current = block;
  if (block->prev != nullptr && !in_use(block->prev)) {
    current = block->prev;
    unlink_free(heap, current);
    absorb_next(current);
  }
  // The successor must leave the free list before absorb_next, which moves current->next past it.
  // As a free joins both sides, no two free blocks are left next to each other.
  if (current->next != nullptr && !in_use(current->next)) {
    unlink_free(heap, current->next);
    absorb_next(current);
  }
  insert_free(heap, current);
  spin_word_release(&heap->lock);
  return VNR_OK;
}

uint32_t Heap_getMaxUsedSize(Heap* heap) {
  if (heap == nullptr) return 0;
  return uint32_t(addr(heap->high_water) - addr(heap->region_start));
}

int32_t Heap_checks(Heap* heap) {
  if (heap == nullptr) return 0;
  const uint64_t limit = max_blocks(heap);
  uint64_t steps = 0;
  for (const HeapBlock* b = heap->free_head; b != nullptr; b = b->next_free) {
    if (!header_in_region(heap, b) || ++steps > limit) return 0;
    if (b->prev_free != nullptr && !header_in_region(heap, b->prev_free)) return 0;
  }
  if (heap->region_start == nullptr || addr(heap->region_end) - addr(heap->region_start) < kHeapHeaderBytes) {
    return 1;
  }
  // This search ends because the loop above has already shown that the free list reaches null
  // within limit steps.
  auto on_free_list = [&](const HeapBlock* b) {
    for (const HeapBlock* f = heap->free_head; f != nullptr; f = f->next_free) {
      if (f == b) return true;
    }
    return false;
  };
  steps = 0;
  for (const HeapBlock* b = reinterpret_cast<const HeapBlock*>(heap->region_start);;) {
    if (!on_free_list(b)) {
      if (!in_use(b)) return 0;
      if (b->prev != nullptr && !header_in_region(heap, b->prev)) return 0;
      if (b->next != nullptr && !header_in_region(heap, b->next)) return 0;
    }
    if (b->next == nullptr) return 1;
    b = b->next;
    if (!header_in_region(heap, b) || ++steps > limit) return 0;
  }
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HEAP_OLDER
