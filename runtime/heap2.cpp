#include "runtime/heap2.h"

#if VNR_HEAP_HEAP2

#include "runtime/spin_word.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Read-only and outside every region, so it can never be mistaken for a block.
alignas(16) const unsigned char kEmptyAllocation[16] = {};

uintptr_t addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

bool header_intact(const Heap2Block* b) {
  return (b->size & 0xEu) == 0 && b->check == (b->size ^ kHeap2CheckConstant);
}

void write_size(Heap2Block* b, uint32_t size_word) {
  b->size = size_word;
  b->check = size_word ^ kHeap2CheckConstant;
}

// Offset of a would-be block header from the region start, or -1 when the address is not on a granule
// boundary inside the region. Only addresses that pass are ever read.
int64_t region_offset(const Heap2* heap, uintptr_t a) {
  const uintptr_t start = addr(heap->region_start);
  if (heap->region_size == 0 || a < start || a - start >= heap->region_size) return -1;
  if ((a - start) % kHeap2Granule != 0) return -1;
  return int64_t(a - start);
}

// A free-list entry is a free, intact header on a block boundary whose block stays inside the region.
// Checking the extent too keeps a damaged entry from sending a split or merge beyond the buffer.
bool free_entry_valid(const Heap2* heap, const Heap2Block* b) {
  const int64_t off = region_offset(heap, addr(b));
  if (off < 0 || !header_intact(b) || (b->size & 1u) != 0) return false;
  return b->size >= kHeap2Granule && b->size <= heap->region_size - uint32_t(off);
}

// Walks the region block by block; calls visit(block) for each intact header and stops with false at the
// first damaged one. A zero size would never advance, so it counts as damage.
template <typename Visit>
bool walk_region(const Heap2* heap, Visit visit) {
  uint64_t off = 0;
  while (off < heap->region_size) {
    const auto* b = reinterpret_cast<const Heap2Block*>(heap->region_start + off);
    if (!header_intact(b) || (b->size & ~1u) == 0) return false;
    visit(b);
    off += b->size & ~1u;
  }
  return true;
}

}  // namespace

void* heap2_empty_allocation() {
  return const_cast<unsigned char*>(kEmptyAllocation);
}

ErrorCode construct_Heap2(Heap2* heap, void* buffer, int32_t size) {
  if (heap == nullptr || size < 0 || (buffer == nullptr && size != 0)) return VNR_ERROR_PARAM;
  if constexpr (kProfile.heap_rejects_empty_buffer) {
    if (buffer == nullptr || size < 1) return VNR_ERROR_PARAM;
  }
  *heap = Heap2{};
  // The first header sits 8 bytes past a 16-byte boundary, so payloads are 16-byte aligned.
  const uint32_t pad = uint32_t((8u - (addr(buffer) & 15u)) & 15u);
  const uint32_t usable = uint32_t(size);
  heap->region_size = usable < pad + kHeap2Granule ? 0 : (usable - pad) & ~(kHeap2Granule - 1);
  if (buffer == nullptr || heap->region_size == 0) {
    heap->region_size = 0;
    heap->region_start = static_cast<uint8_t*>(buffer);
    return VNR_OK;
  }
  heap->region_start = static_cast<uint8_t*>(buffer) + pad;
  auto* first = reinterpret_cast<Heap2Block*>(heap->region_start);
  write_size(first, heap->region_size);
  first->next = nullptr;
  heap->sentinel.next = first;
  return VNR_OK;
}

ErrorCode destruct_Heap2(Heap2* heap) {
  if (heap == nullptr) return VNR_ERROR_PARAM;
  ErrorCode status = VNR_OK;
  const bool intact = walk_region(heap, [&](const Heap2Block* b) {
    if (b->size & 1u) status = VNR_ERROR_STATE;
  });
  return intact ? status : VNR_ERROR_STATE;
}

void* Heap2_malloc(Heap2* heap, int32_t n) {
  if (n < 1) return heap2_empty_allocation();
  if (heap == nullptr) return nullptr;
  // Computed without wrapping (it fits 32 bits for every positive n); more than the region never fits.
  const uint32_t need = heap2_block_bytes(uint32_t(n));
  if (need > heap->region_size) return nullptr;

  spin_word_acquire(&heap->lock);
  Heap2Block* prev = &heap->sentinel;
  Heap2Block* block = heap->sentinel.next;
  while (block != nullptr) {
    if (!free_entry_valid(heap, block)) {
      spin_word_release(&heap->lock);
      return nullptr;
    }
    if (block->size >= need) break;
    prev = block;
    block = block->next;
  }
  if (block == nullptr) {
    spin_word_release(&heap->lock);
    return nullptr;
  }
  if (block->size > need) {
    auto* rest = reinterpret_cast<Heap2Block*>(reinterpret_cast<uint8_t*>(block) + need);
    write_size(rest, block->size - need);
    rest->next = block->next;
    prev->next = rest;
  } else {
    prev->next = block->next;
  }
  write_size(block, need | 1u);
  block->next = nullptr;
  spin_word_release(&heap->lock);
  return reinterpret_cast<uint8_t*>(block) + kHeap2HeaderBytes;
}

ErrorCode Heap2_free(Heap2* heap, void* p) {
  if (p == nullptr || p == heap2_empty_allocation()) return VNR_OK;
  if (heap == nullptr) return VNR_ERROR_PARAM;
  // Locate the header before reading anything: a pointer whose header would lie outside the region is
  // refused unread; one inside the region but off a block boundary has no header to read.
  const uintptr_t a = addr(p) - kHeap2HeaderBytes;
  const uintptr_t start = addr(heap->region_start);
  if (heap->region_size == 0 || a < start || a - start >= heap->region_size) return VNR_ERROR_PARAM;
  const int64_t off = region_offset(heap, a);
  if (off < 0) return VNR_ERROR_STATE;
  auto* block = reinterpret_cast<Heap2Block*>(heap->region_start + off);
  if (!header_intact(block) || (block->size & 1u) == 0) return VNR_ERROR_STATE;
  const uint32_t size = block->size & ~1u;
  if (size < kHeap2Granule || size > heap->region_size - uint32_t(off)) return VNR_ERROR_PARAM;

  // The block is still the caller's alone: mark it free before taking the lock.
  write_size(block, size);
  block->next = nullptr;

  spin_word_acquire(&heap->lock);
  Heap2Block* prev = &heap->sentinel;
  Heap2Block* next = heap->sentinel.next;
  while (next != nullptr && addr(next) < addr(block)) {
    if (!free_entry_valid(heap, next)) {
      spin_word_release(&heap->lock);
      return VNR_ERROR_STATE;
    }
    prev = next;
    next = next->next;
  }
  if (next != nullptr && (next == block || !free_entry_valid(heap, next))) {
    spin_word_release(&heap->lock);
    return VNR_ERROR_STATE;
  }
  const bool joins_prev = prev != &heap->sentinel && addr(prev) + prev->size == addr(block);
  const bool joins_next = next != nullptr && addr(block) + size == addr(next);
  if (joins_prev && joins_next) {
    write_size(prev, prev->size + size + next->size);
    prev->next = next->next;
  } else if (joins_prev) {
    write_size(prev, prev->size + size);
  } else if (joins_next) {
    write_size(block, size + next->size);
    block->next = next->next;
    prev->next = block;
  } else {
    block->next = next;
    prev->next = block;
  }
  spin_word_release(&heap->lock);
  return VNR_OK;
}

int32_t Heap2_checks(Heap2* heap) {
  if (heap == nullptr) return 0;
  return walk_region(heap, [](const Heap2Block*) {}) ? 1 : 0;
}

ErrorCode Heap2_dump(Heap2*) {
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HEAP_HEAP2
