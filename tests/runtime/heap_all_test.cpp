// The older work-buffer heap of the nr and wdr builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/heap.h"
#include "runtime/heap_test_support.h"

#if VNR_HEAP_OLDER

namespace vnr::VNR_INSTANCE {
namespace {

using vnr_test::address;
using vnr_test::AlignedBuffer;

// Tests a heap whose block headers hold four links and no size. prev and next chain all blocks in
// address order, so a block ends where the next one starts, or at the region end if it is last.
// prev_free and next_free chain the free blocks, and in a block that is in use both hold a fixed
// marker instead. The helpers step from a payload back to its header and recognise a heap that is
// one free block again. Each test constructs its own heap, and many end by freeing everything to
// show that the merges leave that single block.
constexpr uint32_t H = kHeapHeaderBytes;
constexpr uint32_t G = kHeapGranule;
// This value is only compared with links and does not lead to a block, so the free links of a
// block in use must not be followed.
HeapBlock* const kMarker = reinterpret_cast<HeapBlock*>(kHeapInUseMarker);

HeapBlock* header_of(void* p) {
  return reinterpret_cast<HeapBlock*>(static_cast<uint8_t*>(p) - H);
}

void expect_single_free_block(const Heap& h) {
  const HeapBlock* b = h.free_head;
  ASSERT_EQ(static_cast<const void*>(b), static_cast<const void*>(h.region_start));
  EXPECT_EQ(b->prev_free, nullptr);
  EXPECT_EQ(b->next_free, nullptr);
  EXPECT_EQ(b->prev, nullptr);
  // With no next link the block extends to the region end, so together with the start address this
  // proves that it covers the whole region.
  EXPECT_EQ(b->next, nullptr);
}

TEST(HeapMalloc, EmptyRequestAndNullFreeDoNothing) {
  AlignedBuffer buf(256);
  Heap h;
  ASSERT_EQ(construct_Heap(&h, buf.data(), 256), VNR_OK);
  // An empty request gives null here, unlike the first-fit heap with its shared marker.
  EXPECT_EQ(Heap_malloc(&h, 0), nullptr);
  EXPECT_EQ(Heap_free(&h, nullptr), VNR_OK);
  EXPECT_EQ(Heap_malloc(nullptr, 8), nullptr);
  expect_single_free_block(h);
  EXPECT_EQ(Heap_getMaxUsedSize(&h), 0u);
  EXPECT_EQ(destruct_Heap(&h), VNR_OK);
}

TEST(HeapMalloc, BlockTakesHeaderPlusRequestRoundedToTheGranule) {
  if constexpr (VNR_POINTER_IS_32BIT) {
    // With a 16-byte header and a granule of 4, requests of 1 to 4 bytes round up to 20 and those
    // of 5 to 8 bytes to 24.
    for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(heap_block_bytes(n), 20u);
    for (uint32_t n = 5; n <= 8; ++n) EXPECT_EQ(heap_block_bytes(n), 24u);
  }
  for (uint32_t n : {1u, 3u, 4u, 5u, 8u, 9u, 33u, 100u}) {
    AlignedBuffer buf(1024);
    Heap h;
    ASSERT_EQ(construct_Heap(&h, buf.data(), 1024), VNR_OK);
    auto* a = static_cast<uint8_t*>(Heap_malloc(&h, n));
    auto* b = static_cast<uint8_t*>(Heap_malloc(&h, 1));
    ASSERT_NE(b, nullptr);
    // b directly follows a on a fresh heap, so the distance is the size of a: with the 32-bit
    // header, 9 + 16 = 25 rounds up to 28.
    EXPECT_EQ(uint64_t(b - a), (n + H + G - 1) / G * G) << n;
    EXPECT_EQ(address(a) % G, 0u);
  }
}

TEST(HeapMalloc, SplitsOffTheRestAndRaisesTheHighWaterMark) {
  AlignedBuffer buf(1000);
  Heap h;
  ASSERT_EQ(construct_Heap(&h, buf.data(), 1000), VNR_OK);
  const uint32_t first = uint32_t(heap_block_bytes(100));  // 116 on the 32-bit target
  if constexpr (VNR_POINTER_IS_32BIT) {
    EXPECT_EQ(first, 116u);
  }
  void* p = Heap_malloc(&h, 100);
  EXPECT_EQ(p, buf.data() + H);
  EXPECT_EQ(static_cast<void*>(h.free_head), buf.data() + first);
  // The mark is the distance from the region start to the end of the highest block handed out so
  // far, headers included.
  EXPECT_EQ(Heap_getMaxUsedSize(&h), first);
  HeapBlock* blk = header_of(p);
  EXPECT_EQ(blk->prev_free, kMarker);
  EXPECT_EQ(blk->next_free, kMarker);
  EXPECT_EQ(static_cast<void*>(blk->next), buf.data() + first);
  EXPECT_EQ(h.free_head->prev, blk);
  // A null prev_free identifies the head of the free list, while a block in use has the marker
  // there.
  EXPECT_EQ(h.free_head->prev_free, nullptr);
  EXPECT_EQ(Heap_checks(&h), 1);
  // The rest is 1000 - first bytes. A request that would leave less than a header and a granule there
  // takes the whole block, and the mark reaches the region end.
  const uint32_t rest = 1000 - first;
  // On the 32-bit target 884 bytes remain, and the request is 884 - 16 - 19 = 849. Its block
  // rounds up to 868 and would leave 16, less than the 20 a split needs.
  void* q = Heap_malloc(&h, rest - H - (H + G - 1));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(h.free_head, nullptr);
  EXPECT_EQ(header_of(q)->next, nullptr);
  EXPECT_EQ(Heap_getMaxUsedSize(&h), 1000u);
  EXPECT_EQ(Heap_free(&h, p), VNR_OK);
  EXPECT_EQ(Heap_getMaxUsedSize(&h), 1000u);  // the mark only grows
  EXPECT_EQ(Heap_free(&h, q), VNR_OK);
  expect_single_free_block(h);
}

TEST(HeapMalloc, SplitNeedsRoomForAHeaderAndOneGranule) {
  for (uint32_t leftover : {H + G, H + G - 1}) {
    AlignedBuffer buf(512);
    Heap h;
    ASSERT_EQ(construct_Heap(&h, buf.data(), 512), VNR_OK);
    // On the 32-bit target a leftover of 20 gives a 492-byte block and a split. A leftover of 19
    // asks for one byte more, which rounds up to 496 and leaves only 16, so the block is taken
    // whole.
    const uint32_t n = 512 - leftover - H;
    void* p = Heap_malloc(&h, n);
    ASSERT_NE(p, nullptr);
    const bool split = leftover == H + G;
    EXPECT_EQ(h.free_head != nullptr, split) << leftover;
    EXPECT_EQ(Heap_checks(&h), 1);
  }
}

TEST(HeapMalloc, HugeRequestsNeverFit) {
  AlignedBuffer buf(512);
  Heap h;
  ASSERT_EQ(construct_Heap(&h, buf.data(), 512), VNR_OK);
  // In 32-bit arithmetic 0xFFFFFFF0 plus a 16-byte header would be 0 and seem to fit, so the block
  // size must not be computed with a wrap.
  for (uint32_t n : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0x7FFFFFFFu, 513u}) {
    EXPECT_EQ(Heap_malloc(&h, n), nullptr) << n;
  }
  expect_single_free_block(h);
}

TEST(HeapFree, ForeignPointersAndSecondFreesAreRefusedAndTheHeapStaysUsable) {
  AlignedBuffer buf(512), other(512);
  Heap h, g;
  ASSERT_EQ(construct_Heap(&h, buf.data(), 512), VNR_OK);
  ASSERT_EQ(construct_Heap(&g, other.data(), 512), VNR_OK);
  void* a = Heap_malloc(&h, 32);
  void* b = Heap_malloc(&h, 32);
  void* foreign = Heap_malloc(&g, 32);
  EXPECT_EQ(Heap_free(&h, foreign), VNR_ERROR_GENERIC);
  // These addresses lie outside the region, so they must be refused before any header there is
  // read.
  for (uintptr_t wild : {uintptr_t(8), uintptr_t(4096), ~uintptr_t(3)}) {
    EXPECT_EQ(Heap_free(&h, reinterpret_cast<void*>(wild)), VNR_ERROR_GENERIC);
  }
  EXPECT_EQ(Heap_free(&h, static_cast<uint8_t*>(a) + 1), VNR_ERROR_GENERIC);  // off the granule
  // This pointer is on a granule, so the alignment test alone cannot reject it.
  EXPECT_EQ(Heap_free(&h, static_cast<uint8_t*>(a) + G), VNR_ERROR_GENERIC);  // inside the payload
  EXPECT_EQ(Heap_free(&h, a), VNR_OK);
  EXPECT_EQ(Heap_free(&h, a), VNR_ERROR_GENERIC);
  // The refusals above must give the lock back too; a lock left held would block later calls on
  // this heap.
  EXPECT_EQ(h.lock, 0u);
  EXPECT_EQ(Heap_checks(&h), 1);
  void* c = Heap_malloc(&h, 32);
  // The freed space is the first that fits, so the same address comes back, which shows that the
  // refused second free did not harm the list.
  EXPECT_EQ(c, a);
  EXPECT_EQ(Heap_free(&h, b), VNR_OK);
  // b has already merged with the free tail, so its old header is no longer a block of its own.
  EXPECT_EQ(Heap_free(&h, b), VNR_ERROR_GENERIC);
  EXPECT_EQ(Heap_free(&h, c), VNR_OK);
  expect_single_free_block(h);
  EXPECT_EQ(Heap_free(nullptr, c), VNR_ERROR_GENERIC);
}

TEST(HeapFree, FreeingEveryBlockInAnyOrderLeavesOneBlock) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    // Offsets 0 to 3 vary how much of the buffer is lost when the region is rounded to granules.
    AlignedBuffer buf(2000, size_t(round % 4));
    Heap h;
    ASSERT_EQ(construct_Heap(&h, buf.data(), 2000), VNR_OK);
    std::vector<void*> blocks;
    while (void* p = Heap_malloc(&h, rng() % 60 + 1)) blocks.push_back(p);
    // This guards against a run that passes with too few blocks to give the merges any variety.
    ASSERT_GT(blocks.size(), 10u);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (void* p : blocks) {
      ASSERT_EQ(Heap_free(&h, p), VNR_OK);
      ASSERT_EQ(Heap_checks(&h), 1);
    }
    expect_single_free_block(h);
  }
}

TEST(HeapConstruct, RegionIsTheBufferRoundedInward) {
  for (size_t off = 0; off < 8; ++off) {
    AlignedBuffer buf(301, off);
    Heap h;
    ASSERT_EQ(construct_Heap(&h, buf.data(), 301), VNR_OK);
    // The start is rounded up and the end down, so the region never reaches outside the buffer:
    // with a granule of 4, an address ending in 1 moves up by 3.
    EXPECT_EQ(address(h.region_start), (address(buf.data()) + G - 1) / G * G);
    EXPECT_EQ(address(h.region_end), (address(buf.data()) + 301) / G * G);
    EXPECT_EQ(h.high_water, h.region_start);
    expect_single_free_block(h);
    EXPECT_EQ(Heap_checks(&h), 1);
  }
}

TEST(HeapConstruct, BufferShorterThanAHeaderGivesAnEmptyHeapWithoutWritingIt) {
  for (uint32_t size = 0; size < H + G; ++size) {
    for (size_t off : {size_t(0), size_t(1), size_t(3)}) {
      AlignedBuffer buf(size, off);  // exact size: a header written past it would be caught
      Heap h;
      ASSERT_EQ(construct_Heap(&h, buf.data(), size), VNR_OK);
      const uint64_t start = (address(buf.data()) + G - 1) / G * G;
      const uint64_t end = (address(buf.data()) + size) / G * G;
      // A region that holds just a header already counts as one free block, even with no room for
      // a payload.
      if (end >= start + H) {
        expect_single_free_block(h);
        continue;
      }
      EXPECT_EQ(h.free_head, nullptr) << size;
      EXPECT_EQ(Heap_malloc(&h, 1), nullptr);
      EXPECT_EQ(Heap_checks(&h), 1);
      EXPECT_EQ(Heap_getMaxUsedSize(&h), 0u);
    }
  }
  Heap h;
  // A null buffer is accepted whatever its stated size and gives an empty heap; only a null heap
  // pointer is an error.
  ASSERT_EQ(construct_Heap(&h, nullptr, 100), VNR_OK);
  EXPECT_EQ(h.region_start, nullptr);
  EXPECT_EQ(h.free_head, nullptr);
  EXPECT_EQ(Heap_malloc(&h, 1), nullptr);
  EXPECT_EQ(Heap_checks(&h), 1);
  EXPECT_EQ(construct_Heap(nullptr, nullptr, 0), VNR_ERROR_PARAM);
}

TEST(HeapChecks, DetectsLinksOutsideTheRegion) {
  AlignedBuffer buf(512);
  Heap h;
  ASSERT_EQ(construct_Heap(&h, buf.data(), 512), VNR_OK);
  void* a = Heap_malloc(&h, 32);
  void* b = Heap_malloc(&h, 32);
  ASSERT_EQ(Heap_free(&h, a), VNR_OK);
  EXPECT_EQ(Heap_checks(&h), 1);
  // This is the block of a: it lies at the region start, and b, still in use, keeps it from
  // merging with the tail.
  HeapBlock* fb = h.free_head;
  HeapBlock* saved = fb->prev_free;
  // Each link is damaged alone and then put back, so each failed check has a single cause; the
  // heap must pass again at the end.
  fb->prev_free = reinterpret_cast<HeapBlock*>(buf.data() + 4096);
  EXPECT_EQ(Heap_checks(&h), 0);
  fb->prev_free = saved;
  HeapBlock* hb = header_of(b);
  hb->next_free = nullptr;  // an in-use block that lost its marker
  EXPECT_EQ(Heap_checks(&h), 0);
  hb->next_free = kMarker;
  HeapBlock* next = hb->next;
  hb->next = reinterpret_cast<HeapBlock*>(buf.data() + 1024);
  EXPECT_EQ(Heap_checks(&h), 0);
  hb->next = next;
  EXPECT_EQ(Heap_checks(&h), 1);
  EXPECT_EQ(Heap_checks(nullptr), 0);
  EXPECT_EQ(Heap_getMaxUsedSize(nullptr), 0u);
}

// Random requests and frees against the layout rules: blocks tile the region in address order, the
// free list is ascending and doubly linked, no two free blocks are adjacent, payloads keep their bytes.
TEST(Heap, RandomRequestsKeepTheLayoutConsistent) {
  std::mt19937 rng(99);
  AlignedBuffer buf(6000, 2);
  Heap h;
  ASSERT_EQ(construct_Heap(&h, buf.data(), 6000), VNR_OK);
  struct Live {
    uint8_t* p;
    uint32_t n;
    uint8_t tag;
  };
  std::vector<Live> live;
  // A separate record of the high-water mark, built from block ends, for comparison with what the
  // heap reports.
  uintptr_t max_end = address(h.region_start);
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || rng() % 100 < 55) {
      const uint32_t n = rng() % 200 + 1;
      auto* p = static_cast<uint8_t*>(Heap_malloc(&h, n));
      if (p != nullptr) {
        const uint8_t tag = uint8_t(rng());
        std::memset(p, tag, n);
        live.push_back({p, n, tag});
        const HeapBlock* b = header_of(p);
        // The end is taken right after the request, while next still bounds this block; frees do
        // not lower it, because the mark only grows.
        max_end = std::max(max_end, b->next ? address(b->next) : address(h.region_end));
      }
    } else {
      const size_t i = rng() % live.size();
      for (uint32_t k = 0; k < live[i].n; ++k) ASSERT_EQ(live[i].p[k], live[i].tag);
      ASSERT_EQ(Heap_free(&h, live[i].p), VNR_OK);
      live[i] = live.back();
      live.pop_back();
    }
    ASSERT_EQ(Heap_checks(&h), 1);
    ASSERT_EQ(Heap_getMaxUsedSize(&h), max_end - address(h.region_start));
    const HeapBlock* f = h.free_head;
    const HeapBlock* prev_f = nullptr;
    const HeapBlock* prev = nullptr;
    size_t in_use = 0;
    bool prev_free = false;
    for (const HeapBlock* b = reinterpret_cast<const HeapBlock*>(h.region_start); b; b = b->next) {
      ASSERT_EQ(b->prev, prev);
      // Both links must hold the marker; a block with just one of them is treated as free and then
      // fails the comparison with the list.
      const bool used = b->prev_free == kMarker && b->next_free == kMarker;
      if (used) {
        ++in_use;
      } else {
        ASSERT_EQ(b, f) << "free block missing from the list or list out of order";
        // Following the free list beside the address chain also verifies its back links, which a
        // walk along next_free alone would not touch.
        ASSERT_EQ(b->prev_free, prev_f);
        ASSERT_FALSE(prev_free) << "two adjacent free blocks";
        prev_f = f;
        f = f->next_free;
      }
      prev_free = !used;
      prev = b;
    }
    ASSERT_EQ(f, nullptr);
    // Each block marked as in use must belong to a live entry, so a block lost by the heap would
    // make the counts differ.
    ASSERT_EQ(in_use, live.size());
  }
  for (const Live& l : live) ASSERT_EQ(Heap_free(&h, l.p), VNR_OK);
  expect_single_free_block(h);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HEAP_OLDER
