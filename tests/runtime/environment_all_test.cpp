// The engine environment in every build: construction per heap kind, the allocation helpers, aligned
// blocks and swapping.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/environment.h"
#include "runtime/heap_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using vnr_test::address;
using vnr_test::AlignedBuffer;

// Checks the environment record in whichever build is compiled: construction, allocation through
// env_alloc and env_release, exchange of two records, and over-aligned blocks. Expected results
// are chosen at run time from kProfile.heap, and by the VNR_ macros where a field or function
// exists only in some builds. Each test constructs its own Environment, so no state passes between
// them. An environment must be constructed before it serves requests, and a block goes back
// through the environment that holds its heap at that moment. Pointers from Env_mallocAlignment go
// back only through Env_freeAlignment, because they do not point at the start of the underlying
// block.
TEST(Environment, ConstructClearsTheWholeRecord) {
  AlignedBuffer buf(4096);
  Environment env;
  // The non-zero fill makes a field that construction leaves unwritten show up, instead of passing
  // by chance on memory that was already zero.
  std::memset(&env, 0xCD, sizeof env);
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  EXPECT_EQ(env.reserved, 0u);
#if VNR_HAS_SYSCALL_CALLBACKS
  EXPECT_EQ(env.getNumberOfProcessors, nullptr);
  EXPECT_EQ(env.getNumberOfProcessorsContext, nullptr);
  EXPECT_EQ(env.setThreadAffinityMask, nullptr);
  EXPECT_EQ(env.setThreadAffinityMaskContext, nullptr);
#endif
#if VNR_HEAP_HEAP2
  EXPECT_EQ(env.heap.lock, 0u);
  // The region starts 8 bytes into a 16-aligned buffer and is cut to whole 16-byte granules: 4096
  // - 8 = 4088, rounded down to 4080.
  EXPECT_EQ(env.heap.region_size, 4096u - 16u);
#elif VNR_HEAP_OLDER
  EXPECT_EQ(env.heap.lock, 0u);
  EXPECT_EQ(env.heap.region_start, buf.data());
  EXPECT_EQ(env.heap.region_end, buf.data() + 4096);
#endif
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
}

#if VNR_POINTER_IS_32BIT
TEST(Environment, RecordHasTheWordsOfItsBuild) {
  // The size is counted in 4-byte words, so the numbers hold only where pointers are 32 bits wide;
  // a field added to or dropped from a build changes its count.
  const size_t words = sizeof(Environment) / 4;
  switch (kInstance) {
    case Instance::lumvx:
      EXPECT_EQ(words, 11u);
      break;
    case Instance::nr:
      EXPECT_EQ(words, 10u);
      break;
    case Instance::wdr:
      EXPECT_EQ(words, 6u);
      break;
    case Instance::sr:
      EXPECT_EQ(words, 1u);
      break;
    default:
      EXPECT_EQ(words, 7u);
  }
}
#endif

TEST(Environment, ConstructStatusFollowsTheHeapKind) {
  Environment env;
  // A NULL buffer with a size: a Heap2 refuses it; the older heap and the system allocator report success.
  const ErrorCode bad = construct_Environment(&env, nullptr, 64);
  EXPECT_EQ(bad, kProfile.heap == HeapKind::heap2 ? VNR_ERROR_PARAM : VNR_OK);
  const ErrorCode negative = construct_Environment(&env, nullptr, -1);
  EXPECT_EQ(negative, kProfile.heap == HeapKind::heap2 ? VNR_ERROR_PARAM : VNR_OK);
}

TEST(Environment, AllocationsComeFromTheWorkBufferAndGoBack) {
  AlignedBuffer buf(4096);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  void* blocks[8];
  for (int i = 0; i < 8; ++i) {
    blocks[i] = env_alloc(&env, 100 + i);
    ASSERT_NE(blocks[i], nullptr);
    // Each block gets its own index as fill, over its full 100 + i bytes, so two overlapping
    // blocks would spoil each other's contents.
    std::memset(blocks[i], i, size_t(100 + i));
    const bool inside =
        address(blocks[i]) >= address(buf.data()) && address(blocks[i]) < address(buf.data()) + 4096;
    // Both work-buffer heaps must hand out addresses inside buf, while the system allocator must
    // not.
    EXPECT_EQ(inside, kProfile.heap != HeapKind::system);
  }
  // The contents are read back only after all eight blocks are written, so damage done by a later
  // block to an earlier one is seen.
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 100 + i; ++k) ASSERT_EQ(static_cast<uint8_t*>(blocks[i])[k], i);
  }
  for (void* b : blocks) EXPECT_EQ(env_release(&env, b), VNR_OK);
  EXPECT_EQ(env_release(&env, nullptr), VNR_OK);
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
}

TEST(Environment, EmptyRequestsFollowTheInstanceHeap) {
  AlignedBuffer buf(512);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  void* zero = env_alloc(&env, 0);
  switch (kProfile.heap) {
    case HeapKind::heap2:
      EXPECT_NE(zero, nullptr);
      // The same pointer for a second empty request shows that it is a shared marker and not a
      // block of its own.
      EXPECT_EQ(env_alloc(&env, -3), zero);
      break;
    case HeapKind::older:
      EXPECT_EQ(zero, nullptr);
      EXPECT_EQ(env_alloc(&env, -3), nullptr);
      break;
    case HeapKind::system:
      // The result for zero is left unjudged here, since a system allocator may answer an empty
      // request with null or with a unique pointer.
      EXPECT_EQ(env_alloc(&env, -3), nullptr);
      break;
  }
  EXPECT_EQ(env_release(&env, zero), VNR_OK);
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
}

TEST(Environment, ExhaustedHeapGivesNull) {
  if (kProfile.heap == HeapKind::system) GTEST_SKIP() << "the system allocator serves this build";
  AlignedBuffer buf(256);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  // The header has to fit as well, so a request as long as the buffer itself fails even on a fresh
  // heap.
  EXPECT_EQ(env_alloc(&env, 256), nullptr);
  void* p = env_alloc(&env, 200);
  ASSERT_NE(p, nullptr);
  // On a Heap2 the region is 240 bytes and the 200-byte request took 208, so 32 are left while 64
  // bytes need a block of 80.
  EXPECT_EQ(env_alloc(&env, 64), nullptr);
  EXPECT_EQ(env_release(&env, p), VNR_OK);
  EXPECT_NE(env_alloc(&env, 200), nullptr);
}

TEST(Environment, SwapExchangesHeapsAndBlocksFollowTheirHeap) {
  AlignedBuffer ba(1024), bb(1024);
  Environment a, b;
  ASSERT_EQ(construct_Environment(&a, ba.data(), ba.size()), VNR_OK);
  ASSERT_EQ(construct_Environment(&b, bb.data(), bb.size()), VNR_OK);
  a.reserved = 11;
  b.reserved = 22;
  // Taken from b before the exchange; afterwards its heap state sits in a, so a is the one that
  // must release it.
  void* from_b = env_alloc(&b, 64);
  ASSERT_NE(from_b, nullptr);
  Environment a_before, b_before;
  // Byte copies of both records let the exchange be compared as a whole, with fields that exist
  // only in some builds included.
  std::memcpy(&a_before, &a, sizeof a);
  std::memcpy(&b_before, &b, sizeof b);
  swap_Environment(&a, &b);
  EXPECT_EQ(std::memcmp(&a, &b_before, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&b, &a_before, sizeof b), 0);
  EXPECT_EQ(a.reserved, 22u);
  void* from_a = env_alloc(&a, 64);
  ASSERT_NE(from_a, nullptr);
  if (kProfile.heap != HeapKind::system) {
    // After the exchange a allocates from the buffer that b was constructed with.
    EXPECT_TRUE(address(from_a) >= address(bb.data()) && address(from_a) < address(bb.data()) + 1024);
  }
  EXPECT_EQ(env_release(&a, from_b), VNR_OK);
  EXPECT_EQ(env_release(&a, from_a), VNR_OK);
  EXPECT_EQ(destruct_Environment(&a), VNR_OK);
  EXPECT_EQ(destruct_Environment(&b), VNR_OK);
}

#if VNR_HAS_SYSCALL_CALLBACKS
// Serves as a recognisable function address; the test compares it and does not call it.
int32_t six_processors(void*) {
  return 6;
}

TEST(Environment, SwapCarriesTheCallbackWords) {
  Environment a, b;
  ASSERT_EQ(construct_Environment(&a, nullptr, 0), VNR_OK);
  ASSERT_EQ(construct_Environment(&b, nullptr, 0), VNR_OK);
  int ctx = 0;
  a.getNumberOfProcessors = six_processors;
  a.getNumberOfProcessorsContext = &ctx;
  swap_Environment(&a, &b);
  EXPECT_EQ(a.getNumberOfProcessors, nullptr);
  EXPECT_EQ(b.getNumberOfProcessors, six_processors);
  EXPECT_EQ(b.getNumberOfProcessorsContext, &ctx);
}
#endif

#if VNR_HAS_ENV_ALIGNMENT
TEST(EnvMallocAlignment, AlignmentRoundsUpToAPowerOfTwo) {
  struct Case {
    int32_t alignment;
    uintptr_t expect;
  };
  // Anything up to 4, negative values included, gives 4; larger values go up to the next power of
  // two, so 17 gives 32 and 100 gives 128.
  const Case cases[] = {{INT32_MIN, 4}, {-1, 4},  {0, 4},   {1, 4},   {4, 4},     {5, 8},      {8, 8},
                        {9, 16},        {16, 16}, {17, 32}, {64, 64}, {100, 128}, {1000, 1024}};
  AlignedBuffer buf(16384);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  for (const Case& c : cases) {
    for (uint32_t size : {0u, 1u, 10u, 100u}) {
      auto* q = static_cast<uint8_t*>(Env_mallocAlignment(&env, size, c.alignment));
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(address(q) % c.expect, 0u) << "alignment " << c.alignment;
      uint32_t low;
      std::memcpy(&low, q - 4, 4);
      // The stored word has only the low 32 bits of the raw address. Subtracting it from the low
      // half of q in 32-bit arithmetic gives the distance even across a wrap: 0x10 - 0xFFFFFFF0 =
      // 0x20. That distance is then taken off the full address.
      const uintptr_t raw = address(q) - uint32_t(uint32_t(address(q)) - low);
      EXPECT_GT(address(q), raw);
      // A raw address that is already aligned still moves up by one full alignment, because the
      // word below q needs room: 0x1000 with alignment 16 gives 0x1010.
      EXPECT_LE(address(q), raw + c.expect);
      std::memset(q, 0x77, size);
      EXPECT_EQ(Env_freeAlignment(&env, q), VNR_OK);
    }
  }
  if (kProfile.heap != HeapKind::system) {
    EXPECT_EQ(destruct_Environment(&env), VNR_OK);
#if VNR_HEAP_HEAP2
    EXPECT_EQ(Heap2_checks(&env), 1);
    // One free block as large as the region shows that each raw block was given back whole.
    EXPECT_EQ(env.heap.sentinel.next->size, env.heap.region_size);
#endif
  }
}

TEST(EnvMallocAlignment, WordBelowTheBlockHoldsTheRawAddress) {
  AlignedBuffer buf(4096);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  auto* q = static_cast<uint8_t*>(Env_mallocAlignment(&env, 100, 64));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(address(q) % 64, 0u);
  uint32_t low;
  std::memcpy(&low, q - 4, 4);
  if (kProfile.heap == HeapKind::heap2) {
    // The raw block is the first of the fresh heap.
    EXPECT_EQ(low, uint32_t(address(buf.data() + 16)));
    auto* small = static_cast<uint8_t*>(Env_mallocAlignment(&env, 10, 0));
    uint32_t raw;
    std::memcpy(&raw, small - 4, 4);
    EXPECT_EQ(uint32_t(address(small)), raw + 4);  // a 4-aligned raw block gives raw + 4
    EXPECT_EQ(Env_freeAlignment(&env, small), VNR_OK);
  }
  EXPECT_EQ(Env_freeAlignment(&env, q), VNR_OK);
  EXPECT_EQ(Env_freeAlignment(&env, nullptr), VNR_OK);
}

TEST(EnvMallocAlignment, RequestsThatWouldWrapOrTurnNegativeAreRefused) {
  AlignedBuffer buf(1024);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  // Adding 8 to 0xFFFFFFF8 wraps to 0, 0x80000000 is already negative as an int32_t, and
  // 0x7FFFFFF8 leaves only 7 bytes for padding before the sum turns negative.
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0x80000000u, 0x7FFFFFF8u}) {
    EXPECT_EQ(Env_mallocAlignment(&env, size, 0), nullptr) << size;
    EXPECT_EQ(Env_mallocAlignment(&env, size, 64), nullptr) << size;
  }
  EXPECT_EQ(Env_mallocAlignment(&env, 16, INT32_MAX), nullptr);  // 2^31 alignment never fits
  if (kProfile.heap != HeapKind::system) {
    EXPECT_EQ(destruct_Environment(&env), VNR_OK);
  }
}

TEST(EnvFreeAlignment, ReturnsTheStatusOfTheHeapFree) {
  if (kProfile.heap == HeapKind::system) GTEST_SKIP() << "the system allocator reports nothing";
  AlignedBuffer buf(1024);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buf.data(), buf.size()), VNR_OK);
  void* q = Env_mallocAlignment(&env, 40, 32);
  ASSERT_EQ(Env_freeAlignment(&env, q), VNR_OK);
  // The second call finds the raw address through the same word below q, so the status is the
  // heap's own answer to a double free, which differs between the two heaps.
  const ErrorCode twice = Env_freeAlignment(&env, q);
  EXPECT_EQ(twice, kProfile.heap == HeapKind::heap2 ? VNR_ERROR_STATE : VNR_ERROR_GENERIC);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
