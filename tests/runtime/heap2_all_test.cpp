// The first-fit work-buffer heap, in every build that has it (all give the same results; the mstab3
// build alone refuses an empty buffer).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/heap2.h"
#include "runtime/heap_test_support.h"

#if VNR_HEAP_HEAP2

namespace vnr::VNR_INSTANCE {
namespace {

using vnr_test::address;
using vnr_test::AlignedBuffer;

// Tests a first-fit heap that keeps its bookkeeping inside the buffer it manages. Blocks are
// multiples of 16 bytes; each starts with a size word, whose bit 0 means in use, and a check word,
// which is the size XORed with a constant. The payload follows 8 bytes in, and a free block keeps
// its list link there. The helpers read headers and the free list directly, so the tests compare
// the actual layout as well as the returned statuses. Each test constructs its own heap first, and
// destruct_Heap2 reports success only once no block is in use and no header is damaged.
Heap2Block* header_of(void* p) {
  return reinterpret_cast<Heap2Block*>(static_cast<uint8_t*>(p) - 8);
}

// The free list as (offset from region start, size) pairs.
std::vector<std::pair<uint32_t, uint32_t>> free_list(const Heap2& h) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  // The cap on entries ends the walk even if a damaged list links back to itself.
  for (const Heap2Block* b = h.sentinel.next; b != nullptr && out.size() < 100000; b = b->next) {
    // Offsets from the region start keep the expected lists independent of where the buffer
    // happens to lie.
    out.emplace_back(uint32_t(address(b) - address(h.region_start)), b->size);
  }
  return out;
}

// The whole region is one free block again.
void expect_single_free_block(const Heap2& h) {
  const auto list = free_list(h);
  // This has to be a fatal assertion, because the lines below index the first entry and the list
  // may be empty.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, 0u);
  EXPECT_EQ(list[0].second, h.region_size);
}

TEST(Heap2Malloc, RequestsBelowOneByteGiveTheSharedEmptyMarker) {
  AlignedBuffer buf(256);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* zero = Heap2_malloc(&h, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(Heap2_malloc(&h, -5), zero);
  EXPECT_EQ(Heap2_malloc(&h, INT32_MIN), zero);
  // An empty request is answered before the heap pointer matters, so even a null heap gives the
  // marker, while a request for one byte from it fails.
  EXPECT_EQ(Heap2_malloc(nullptr, 0), zero);
  EXPECT_EQ(Heap2_malloc(nullptr, 1), nullptr);
  // The marker lies outside the buffer, so handing it out uses no heap space.
  EXPECT_FALSE(address(zero) >= address(buf.data()) && address(zero) < address(buf.data()) + 256);
  EXPECT_EQ(Heap2_free(&h, zero), VNR_OK);
  EXPECT_EQ(Heap2_free(&h, nullptr), VNR_OK);
  // The marker is recognised before the heap is looked at; a real block freed through a null heap
  // is refused instead.
  EXPECT_EQ(Heap2_free(nullptr, zero), VNR_OK);
  expect_single_free_block(h);
  EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
}

TEST(Heap2Construct, RegionStartsEightPastAGranuleForEveryBufferAlignment) {
  for (size_t off = 0; off < 16; ++off) {
    // For a 16-aligned buffer these sizes sit on both sides of a step: 23 gives no block, 24 and
    // 39 give 16 bytes, and 40 gives 32.
    for (int32_t size : {0, 1, 23, 24, 39, 40, 100, 1024}) {
      if (size == 0 && kProfile.heap_rejects_empty_buffer) continue;
      AlignedBuffer buf(size_t(size), off);
      Heap2 h;
      ASSERT_EQ(construct_Heap2(&h, buf.data(), size), VNR_OK);
      // Distance from the buffer start to the next address that is 8 past a multiple of 16: offset
      // 0 gives 8, offset 8 gives 0 and offset 9 gives 15.
      const uint32_t pad = uint32_t((24 - off) % 16);
      // Without room for the padding and one granule the region is empty; otherwise the rest is
      // cut to whole granules. Offset 0 and size 100 leave 92 bytes, which gives 80.
      const uint32_t expect = uint32_t(size) < pad + 16 ? 0 : (uint32_t(size) - pad) / 16 * 16;
      EXPECT_EQ(h.region_size, expect) << "offset " << off << " size " << size;
      EXPECT_EQ(h.lock, 0u);
      if (expect != 0) {
        EXPECT_EQ(h.region_start, buf.data() + pad);
        EXPECT_EQ(address(h.region_start) % 16, 8u);
        expect_single_free_block(h);
        void* p = Heap2_malloc(&h, 1);
        ASSERT_NE(p, nullptr);
        // Starting the region at 8 past a granule is what aligns payloads to 16, since the 8-byte
        // header fills the gap.
        EXPECT_EQ(address(p) % 16, 0u);
        EXPECT_EQ(Heap2_free(&h, p), VNR_OK);
      } else {
        // A buffer that is too short still gives a valid heap: it has nothing to hand out, yet it
        // passes the checks and is destructed without error.
        EXPECT_EQ(h.sentinel.next, nullptr);
        EXPECT_EQ(Heap2_malloc(&h, 1), nullptr);
        EXPECT_EQ(Heap2_checks(&h), 1);
        EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
      }
    }
  }
}

TEST(Heap2Construct, RejectsBadArgumentsAndLeavesTheRecordUntouched) {
  AlignedBuffer buf(64);
  Heap2 h;
  // With a known pattern in the record, a refusal that came after a first write would show in the
  // comparison below.
  std::memset(&h, 0xA5, sizeof h);
  Heap2 before;
  std::memcpy(&before, &h, sizeof h);
  EXPECT_EQ(construct_Heap2(nullptr, buf.data(), 64), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_Heap2(&h, buf.data(), -1), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_Heap2(&h, nullptr, 16), VNR_ERROR_PARAM);
  EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0);
}

TEST(Heap2Construct, NullBufferOfSizeZeroIsAnEmptyHeapOrRefusedWhereEmptyHeapsAreRejected) {
  Heap2 h;
  if constexpr (kProfile.heap_rejects_empty_buffer) {
    std::memset(&h, 0x5A, sizeof h);
    Heap2 before;
    std::memcpy(&before, &h, sizeof h);
    AlignedBuffer buf(16);
    EXPECT_EQ(construct_Heap2(&h, nullptr, 0), VNR_ERROR_PARAM);
    EXPECT_EQ(construct_Heap2(&h, buf.data(), 0), VNR_ERROR_PARAM);
    EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0);
    EXPECT_EQ(construct_Heap2(&h, buf.data(), 1), VNR_OK);  // a real buffer, if too short, still builds
    EXPECT_EQ(h.region_size, 0u);
  } else {
    ASSERT_EQ(construct_Heap2(&h, nullptr, 0), VNR_OK);
    EXPECT_EQ(h.region_size, 0u);
    EXPECT_EQ(Heap2_malloc(&h, 1), nullptr);
    // Empty requests need no space, so they succeed even on a heap with no region.
    EXPECT_NE(Heap2_malloc(&h, 0), nullptr);
    EXPECT_EQ(Heap2_checks(&h), 1);
    EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
  }
}

TEST(Heap2Malloc, WholeRegionFitsExactlyAndOneByteMoreFails) {
  AlignedBuffer buf(1024);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), 1024), VNR_OK);
  EXPECT_EQ(h.region_start, buf.data() + 8);
  // Of the 1024 bytes, 8 go to padding and the remaining 1016 are cut to 63 granules, which is
  // 1008.
  EXPECT_EQ(h.region_size, 1008u);
  // 1001 bytes and the header make 1009, which rounds up to 1024 and exceeds the region; 1000
  // bytes and the header are exactly 1008.
  EXPECT_EQ(Heap2_malloc(&h, 1001), nullptr);
  expect_single_free_block(h);
  void* p = Heap2_malloc(&h, 1000);
  EXPECT_EQ(p, buf.data() + 16);
  // An exact fit leaves no remainder to split off, so the free list becomes empty.
  EXPECT_EQ(h.sentinel.next, nullptr);
  EXPECT_EQ(Heap2_malloc(&h, 1), nullptr);
  std::memset(p, 0xEE, 1000);  // the whole payload belongs to the caller
  // The header survives a fill of the full payload, so the two do not overlap.
  EXPECT_EQ(Heap2_checks(&h), 1);
  EXPECT_EQ(Heap2_free(&h, p), VNR_OK);
  expect_single_free_block(h);
}

TEST(Heap2Malloc, BlockSizeIsRequestPlusHeaderRoundedToGranules) {
  struct Case {
    int32_t n;
    uint32_t bytes;
  };
  // The values sit at the rounding steps: 8 + 8 = 16 fits one granule, 9 + 8 = 17 takes two, 24 +
  // 8 = 32 still takes two and 25 + 8 = 33 takes three.
  const Case cases[] = {{1, 16}, {8, 16}, {9, 32}, {24, 32}, {25, 48}, {100, 112}, {1000, 1008}};
  for (const Case& c : cases) {
    EXPECT_EQ(heap2_block_bytes(uint32_t(c.n)), c.bytes);
    AlignedBuffer buf(2048);
    Heap2 h;
    ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
    uint8_t* a = static_cast<uint8_t*>(Heap2_malloc(&h, c.n));
    uint8_t* b = static_cast<uint8_t*>(Heap2_malloc(&h, 1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // On a fresh heap the second block directly follows the first, so the distance between the
    // payloads is the size of the first block.
    EXPECT_EQ(uint32_t(b - a), c.bytes) << "n = " << c.n;
    EXPECT_EQ(header_of(a)->size, c.bytes | 1u);
    // The check word covers the size with its in-use bit, so a change of state has to rewrite both
    // words.
    EXPECT_EQ(header_of(a)->check, (c.bytes | 1u) ^ kHeap2CheckConstant);
    EXPECT_EQ(header_of(a)->next, nullptr);  // first payload word cleared at hand-out
  }
}

TEST(Heap2Malloc, RequestsNearTheTopOfTheRangeFailWithoutWrapping) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  for (int32_t n : {INT32_MAX, INT32_MAX - 7, INT32_MAX - 8, INT32_MAX - 15, int32_t(0x7FFFFFF0)}) {
    EXPECT_EQ(Heap2_malloc(&h, n), nullptr) << n;
  }
  // The sum is done unsigned: 0x7FFFFFFF + 8 = 0x80000007, rounded up to 0x80000010. It stays a
  // huge number that no region can satisfy, where a wrapped or negative one might look small.
  EXPECT_EQ(heap2_block_bytes(uint32_t(INT32_MAX)), 0x80000010u);
  expect_single_free_block(h);
  EXPECT_EQ(Heap2_checks(&h), 1);
}

TEST(Heap2Free, TwoNeighboursMergeBackInEitherOrder) {
  for (bool first_then_second : {true, false}) {
    AlignedBuffer buf(1024);
    Heap2 h;
    ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
    uint8_t* a = static_cast<uint8_t*>(Heap2_malloc(&h, 16));
    uint8_t* b = static_cast<uint8_t*>(Heap2_malloc(&h, 16));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 32);
    EXPECT_EQ(Heap2_free(&h, first_then_second ? a : b), VNR_OK);
    // Freeing the second block first joins it to the free tail at once.
    EXPECT_EQ(free_list(h).size(), first_then_second ? 2u : 1u);
    // When a went first, b still separated it from the tail, so this second call has to join on
    // both sides.
    EXPECT_EQ(Heap2_free(&h, first_then_second ? b : a), VNR_OK);
    expect_single_free_block(h);
    EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
  }
}

TEST(Heap2Free, MergesWithBothNeighboursAndKeepsTheListInAddressOrder) {
  AlignedBuffer buf(1024);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* p[5];
  for (auto& q : p) q = Heap2_malloc(&h, 40);  // 48-byte blocks at 0, 48, ... 192; tail at 240
  // The higher block is freed first, so a list kept in order of freeing would differ from the
  // expected one.
  EXPECT_EQ(Heap2_free(&h, p[3]), VNR_OK);
  EXPECT_EQ(Heap2_free(&h, p[1]), VNR_OK);
  using L = std::vector<std::pair<uint32_t, uint32_t>>;
  // The tail is the 1008-byte region less five 48-byte blocks: 1008 - 240 = 768.
  EXPECT_EQ(free_list(h), (L{{48, 48}, {144, 48}, {240, 768}}));
  EXPECT_EQ(Heap2_free(&h, p[2]), VNR_OK);  // joins both neighbours
  EXPECT_EQ(free_list(h), (L{{48, 144}, {240, 768}}));
  EXPECT_EQ(Heap2_free(&h, p[4]), VNR_OK);  // joins the block below and the tail
  // 144 from the block below, 48 from p[4] and 768 from the tail make 960.
  EXPECT_EQ(free_list(h), (L{{48, 960}}));
  EXPECT_EQ(Heap2_free(&h, p[0]), VNR_OK);  // joins the block above only
  expect_single_free_block(h);
}

TEST(Heap2Malloc, FirstFitTakesTheLowestBlockLargeEnoughAndSplitsIt) {
  AlignedBuffer buf(1024);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* a = Heap2_malloc(&h, 24);  // 32 at 0
  // s1 and s2 stay in use to keep the holes apart; without them the freed blocks would merge and
  // there would be no choice of hole to test.
  void* s1 = Heap2_malloc(&h, 8);  // 16 at 32
  void* b = Heap2_malloc(&h, 56);  // 64 at 48
  void* s2 = Heap2_malloc(&h, 8);  // 16 at 112
  ASSERT_EQ(Heap2_free(&h, a), VNR_OK);
  ASSERT_EQ(Heap2_free(&h, b), VNR_OK);
  uint8_t* c = static_cast<uint8_t*>(Heap2_malloc(&h, 40));  // 48: too big for the first hole
  EXPECT_EQ(c, h.region_start + 48 + 8);
  using L = std::vector<std::pair<uint32_t, uint32_t>>;
  // The 64-byte hole at 48 gave up 48 bytes, so its last 16 remain free at 96; the 32-byte hole at
  // 0 was passed over unchanged.
  EXPECT_EQ(free_list(h), (L{{0, 32}, {96, 16}, {128, 880}}));
  EXPECT_EQ(Heap2_malloc(&h, 24), h.region_start + 8);  // exact fit unlinks the block
  EXPECT_EQ(free_list(h), (L{{96, 16}, {128, 880}}));
  (void)s1;
  (void)s2;
}

TEST(Heap2Free, SecondFreeOfABlockIsRefusedAndChangesNothing) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* a = Heap2_malloc(&h, 10);
  void* b = Heap2_malloc(&h, 10);
  ASSERT_EQ(Heap2_free(&h, a), VNR_OK);
  const auto list = free_list(h);
  EXPECT_EQ(Heap2_free(&h, a), VNR_ERROR_STATE);
  EXPECT_EQ(free_list(h), list);
  ASSERT_EQ(Heap2_free(&h, b), VNR_OK);  // b merged into a's block and the tail
  // The header of b now lies inside a larger free block, so the refusal must hold for a block that
  // no longer exists as well as for one that is free.
  EXPECT_EQ(Heap2_free(&h, b), VNR_ERROR_STATE);
  EXPECT_EQ(Heap2_free(&h, a), VNR_ERROR_STATE);
  expect_single_free_block(h);
  EXPECT_EQ(Heap2_checks(&h), 1);
}

TEST(Heap2Free, BlockOfAnotherHeapIsRefusedAsABadArgument) {
  AlignedBuffer b1(512), b2(512);
  Heap2 h1, h2;
  ASSERT_EQ(construct_Heap2(&h1, b1.data(), b1.size()), VNR_OK);
  ASSERT_EQ(construct_Heap2(&h2, b2.data(), b2.size()), VNR_OK);
  void* p = Heap2_malloc(&h2, 32);
  // The pointer is outside the region of h1, which counts as a bad argument; the state error is
  // kept for pointers inside the region.
  EXPECT_EQ(Heap2_free(&h1, p), VNR_ERROR_PARAM);
  EXPECT_EQ(Heap2_free(nullptr, p), VNR_ERROR_PARAM);
  expect_single_free_block(h1);
  EXPECT_EQ(Heap2_free(&h2, p), VNR_OK);
}

TEST(Heap2Free, WildPointersAreRefusedWithoutBeingRead) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  // Unmapped addresses: reading a header there would fault.
  for (uintptr_t a : {uintptr_t(8), uintptr_t(0x18), uintptr_t(4096), ~uintptr_t(7), ~uintptr_t(0)}) {
    EXPECT_EQ(Heap2_free(&h, reinterpret_cast<void*>(a)), VNR_ERROR_PARAM) << a;
  }
  // Just outside either end of the region.
  EXPECT_EQ(Heap2_free(&h, h.region_start), VNR_ERROR_PARAM);
  // The header for this pointer would begin exactly at the region end, one block too far.
  EXPECT_EQ(Heap2_free(&h, h.region_start + h.region_size + 8), VNR_ERROR_PARAM);
  expect_single_free_block(h);
}

TEST(Heap2Free, PointerOffABlockBoundaryIsRefusedAsDamage) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  auto* p = static_cast<uint8_t*>(Heap2_malloc(&h, 64));
  std::memset(p, 0, 64);
  // Forge an intact in-use header inside the payload: it must not be taken for a block.
  const uint32_t fake[2] = {32 | 1u, (32 | 1u) ^ kHeap2CheckConstant};
  // The copy goes to p + 4 because the header for a pointer p + 12 is read 8 bytes below it.
  std::memcpy(p + 4, fake, sizeof fake);
  // The size and check words agree there, so only the position, which is not on a granule
  // boundary, can give the forgery away.
  EXPECT_EQ(Heap2_free(&h, p + 12), VNR_ERROR_STATE);
  EXPECT_EQ(Heap2_free(&h, p + 1), VNR_ERROR_STATE);
  EXPECT_EQ(Heap2_free(&h, p), VNR_OK);
  expect_single_free_block(h);
}

TEST(Heap2Free, DamagedHeaderIsRefusedAndReportedByTheChecks) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* a = Heap2_malloc(&h, 16);
  Heap2Block* hdr = header_of(a);
  const uint32_t saved = hdr->check;
  struct Damage {
    uint32_t size, check;
  };
  // The last two cases carry a matching check word, so they are caught only if the size bits that
  // a multiple of 16 cannot have are tested separately.
  const Damage damages[] = {{hdr->size, saved ^ 1u},                                    // check word wrong
                            {hdr->size | 2u, (hdr->size | 2u) ^ kHeap2CheckConstant},   // bit 1 set
                            {hdr->size | 8u, (hdr->size | 8u) ^ kHeap2CheckConstant}};  // bit 3 set
  const uint32_t size = hdr->size;
  for (const Damage& d : damages) {
    hdr->size = d.size;
    hdr->check = d.check;
    // The refusal must not alter the header, since the same block is damaged again in the next
    // round and freed normally at the end.
    EXPECT_EQ(Heap2_free(&h, a), VNR_ERROR_STATE);
    EXPECT_EQ(Heap2_checks(&h), 0);
    EXPECT_EQ(destruct_Heap2(&h), VNR_ERROR_STATE);
  }
  hdr->size = size;
  hdr->check = saved;
  EXPECT_EQ(Heap2_checks(&h), 1);
  EXPECT_EQ(Heap2_free(&h, a), VNR_OK);
  EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
}

TEST(Heap2Free, InUseHeaderReachingBeyondTheRegionIsRefused) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* a = Heap2_malloc(&h, 16);
  Heap2Block* hdr = header_of(a);
  const Heap2Block saved = *hdr;
  // The size is a multiple of 16 and the check word matches, so only its extent is wrong: 496 + 16
  // = 512 bytes in a region of 496.
  hdr->size = (h.region_size + 16) | 1u;
  hdr->check = hdr->size ^ kHeap2CheckConstant;
  EXPECT_EQ(Heap2_free(&h, a), VNR_ERROR_PARAM);
  *hdr = saved;
  EXPECT_EQ(Heap2_free(&h, a), VNR_OK);
  expect_single_free_block(h);
}

TEST(Heap2Malloc, DamagedFreeBlockMakesRequestsFailAndIsLeftAlone) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* a = Heap2_malloc(&h, 16);
  ASSERT_NE(a, nullptr);
  Heap2Block* tail = h.sentinel.next;
  // Only the check word changes; the size still looks large enough, so a search that trusted it
  // would hand out the damaged block.
  tail->check ^= 0x100u;
  const Heap2Block damaged = *tail;
  EXPECT_EQ(Heap2_malloc(&h, 16), nullptr);
  // The second attempt shows that the first failure did not drop or repair the damaged entry.
  EXPECT_EQ(Heap2_malloc(&h, 16), nullptr);
  EXPECT_EQ(std::memcmp(tail, &damaged, sizeof damaged), 0);
  EXPECT_EQ(h.sentinel.next, tail);
  // Freeing next to the damaged entry reports the damaged list; the block is then lost to the heap.
  EXPECT_EQ(Heap2_free(&h, a), VNR_ERROR_STATE);
  EXPECT_EQ(Heap2_checks(&h), 0);
}

TEST(Heap2Destruct, ReportsABlockStillInUseUntilItIsFreed) {
  AlignedBuffer buf(512);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  void* a = Heap2_malloc(&h, 100);
  void* b = Heap2_malloc(&h, 100);
  EXPECT_EQ(Heap2_free(&h, a), VNR_OK);
  // A refused destruct leaves the heap working, so b can still be freed and the call repeated.
  EXPECT_EQ(destruct_Heap2(&h), VNR_ERROR_STATE);
  EXPECT_EQ(Heap2_checks(&h), 1);  // in-use flags are not judged
  EXPECT_EQ(Heap2_free(&h, b), VNR_OK);
  EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
  EXPECT_EQ(destruct_Heap2(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Heap2_checks(nullptr), 0);
  EXPECT_EQ(Heap2_dump(&h), VNR_OK);
}

TEST(Heap2Checks, ZeroSizedHeaderCountsAsDamage) {
  AlignedBuffer buf(256);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  auto* first = reinterpret_cast<Heap2Block*>(h.region_start);
  first->size = 0;
  // Zero XORed with the constant is the constant itself, so the check word is valid and the size
  // alone is at fault. A walk that advanced by this size would never move on.
  first->check = kHeap2CheckConstant;
  EXPECT_EQ(Heap2_checks(&h), 0);
  EXPECT_EQ(destruct_Heap2(&h), VNR_ERROR_STATE);
  EXPECT_EQ(Heap2_malloc(&h, 1), nullptr);
}

// A random sequence of requests and frees, checked after every step against the layout rules: blocks
// tile the region, the free list is ascending with no two free blocks adjacent, payloads keep their
// contents, and freeing everything gives back one block.
TEST(Heap2, RandomRequestsKeepTheLayoutConsistent) {
  std::mt19937 rng(1234);
  // The odd offset makes the heap pad its region start, so the layout rules are also tested on an
  // unaligned buffer.
  AlignedBuffer buf(8192, 5);
  Heap2 h;
  ASSERT_EQ(construct_Heap2(&h, buf.data(), buf.size()), VNR_OK);
  struct Live {
    uint8_t* p;
    int32_t n;
    uint8_t tag;
  };
  std::vector<Live> live;
  for (int step = 0; step < 3000; ++step) {
    // Requests are slightly more frequent than frees, so the heap fills up and failed requests
    // occur too; a failed request leaves the list of live blocks as it was.
    if (live.empty() || rng() % 100 < 55) {
      const int32_t n = int32_t(rng() % 300) + 1;
      auto* p = static_cast<uint8_t*>(Heap2_malloc(&h, n));
      if (p != nullptr) {
        EXPECT_EQ(address(p) % 16, 0u);
        const uint8_t tag = uint8_t(rng());
        std::memset(p, tag, size_t(n));
        live.push_back({p, n, tag});
      }
    } else {
      const size_t i = rng() % live.size();
      for (int32_t k = 0; k < live[i].n; ++k) ASSERT_EQ(live[i].p[k], live[i].tag);
      ASSERT_EQ(Heap2_free(&h, live[i].p), VNR_OK);
      // The last entry fills the gap, which is cheap and fine because the order of live blocks
      // does not matter.
      live[i] = live.back();
      live.pop_back();
    }
    ASSERT_EQ(Heap2_checks(&h), 1);
    // Walk the region and the free list together.
    const Heap2Block* f = h.sentinel.next;
    uint32_t off = 0, in_use = 0;
    bool prev_free = false;
    while (off < h.region_size) {
      const auto* b = reinterpret_cast<const Heap2Block*>(h.region_start + off);
      const bool is_free = (b->size & 1u) == 0;
      if (is_free) {
        // f moves forward only when the region walk meets a free block, so equality at each step
        // proves that the list is complete and in address order.
        ASSERT_EQ(b, f) << "free block missing from the list or list out of order";
        ASSERT_FALSE(prev_free) << "two adjacent free blocks";
        f = f->next;
      } else {
        ++in_use;
      }
      prev_free = is_free;
      // Bit 0 is the in-use flag and not part of the length, so it is masked off before stepping.
      off += b->size & ~1u;
    }
    ASSERT_EQ(off, h.region_size);
    // An entry left over here would be a list node that the region walk did not meet as a free
    // block.
    ASSERT_EQ(f, nullptr);
    ASSERT_EQ(in_use, live.size());
  }
  // Freeing in random order exercises merges with the block below, the block above, both and
  // neither.
  std::shuffle(live.begin(), live.end(), rng);
  for (const Live& l : live) ASSERT_EQ(Heap2_free(&h, l.p), VNR_OK);
  expect_single_free_block(h);
  EXPECT_EQ(destruct_Heap2(&h), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HEAP_HEAP2
