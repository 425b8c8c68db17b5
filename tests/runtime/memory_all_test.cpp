// Memory, string and byte-order routines against the C library, in every build that has them (their
// copy and fill loops differ per build, their results must not), and the copy and fill helpers of every
// build.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs each copy, fill, compare, string and byte-swap routine next to its C library or compiler
// counterpart and expects the same result. Copies and fills are judged on whole buffers, so a
// stray write beside the range fails as surely as a wrong byte inside it. The shared checkers take
// plain function pointers, which lets captureless lambdas adapt routines that return a status.
// Random input comes from fixed seeds, so a failure repeats. kGuard keeps untouched bytes in front
// of each destination; the largest copy ends at 32 + 19 + 100 = 151 of 200.
constexpr int kGuard = 32;

// The C library promises only the sign of a comparison, while the custom routines return exactly
// -1, 0 or 1, so library results pass through here first. The callers exist only in builds with
// the memory routines, hence the attribute.
[[maybe_unused]] int sign(int v) {
  return (v > 0) - (v < 0);
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

using CopyFn = void (*)(void*, const void*, uint32_t);
using FillFn = void (*)(void*, int, uint32_t);

// Copies between separate buffers for every alignment pair: the bytes match the C library's copy and
// nothing outside the destination range changes.
void check_disjoint_copies(CopyFn copy) {
  const auto src = random_bytes(200, 1);
  // Twenty offsets on each side cover every pairing of source and destination alignment modulo 4,
  // 8 and 16.
  for (int so = 0; so < 20; ++so) {
    for (int dof = 0; dof < 20; ++dof) {
      for (uint32_t n : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 64u, 100u}) {
        std::vector<uint8_t> got(200, 0xEE), want(200, 0xEE);
        copy(got.data() + kGuard + dof, src.data() + so, n);
        std::memcpy(want.data() + kGuard + dof, src.data() + so, n);
        ASSERT_EQ(got, want) << "src offset " << so << " dst offset " << dof << " n " << n;
      }
    }
  }
}

// Overlapping copies give the result of a forward byte-by-byte copy: the moved contents when the
// destination lies below the source, a repeating pattern when it lies above.
[[maybe_unused]] void check_overlapping_copies(CopyFn copy) {
  const auto init = random_bytes(300, 2);
  for (int so = 0; so < 40; ++so) {
    for (int dof = 0; dof < 40; ++dof) {
      for (uint32_t n : {1u, 5u, 8u, 12u, 16u, 17u, 40u, 100u}) {
        std::vector<uint8_t> got = init, want = init;
        copy(got.data() + 64 + dof, got.data() + 64 + so, n);
        uint8_t* d = want.data() + 64 + dof;
        const uint8_t* s = want.data() + 64 + so;
        // The byte loop is the reference because memcpy is undefined on overlap and memmove would
        // preserve the source. With source offset 0 and destination offset 1, each byte written is
        // the next one read, so byte 0 repeats along the range.
        for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
        ASSERT_EQ(got, want) << "src offset " << so << " dst offset " << dof << " n " << n;
        // With the destination at or below the source, a forward copy reads each byte before
        // overwriting it, so memmove serves as a second reference.
        if (dof <= so) {
          std::vector<uint8_t> moved = init;
          std::memmove(moved.data() + 64 + dof, moved.data() + 64 + so, n);
          ASSERT_EQ(got, moved);
        }
      }
    }
  }
}

void check_fills(FillFn fill) {
  // Only the low byte of the value may count. Spreading 0x180 over a word without masking would
  // give 0x80 and then 0x81, because the ninth bit spills into the next byte.
  for (int c : {0, 0xAB, 0x1AB, -1, 0x7F, 0x180, INT32_MIN}) {
    for (int off = 0; off < 20; ++off) {
      for (uint32_t n = 0; n <= 70; ++n) {
        std::vector<uint8_t> got(160, 0x5C), want(160, 0x5C);
        fill(got.data() + kGuard + off, c, n);
        std::memset(want.data() + kGuard + off, c & 0xFF, n);
        ASSERT_EQ(got, want) << "c " << c << " offset " << off << " n " << n;
      }
    }
  }
}

TEST(MemoryHelpers, CopyAndFillMatchTheCLibrary) {
  check_disjoint_copies([](void* d, const void* s, uint32_t n) { mem_copy(d, s, n); });
  check_fills([](void* d, int c, uint32_t n) { mem_set(d, c, n); });
  mem_copy(nullptr, nullptr, 0);  // an empty copy touches nothing
  mem_set(nullptr, 0, 0);
}

#if VNR_HAS_MEMORY_ROUTINES

TEST(CustomMemcpy, MatchesTheCLibraryForEveryAlignment) {
  check_disjoint_copies(custom_memcpy);
  // The status is checked on every call, including those of length 0.
  check_disjoint_copies([](void* d, const void* s, uint32_t n) { EXPECT_EQ(bit8_memcpy(d, s, n), VNR_OK); });
}

TEST(CustomMemcpy, OverlappingRangesCopyForward) {
  check_overlapping_copies(custom_memcpy);
  check_overlapping_copies([](void* d, const void* s, uint32_t n) { bit8_memcpy(d, s, n); });
}

TEST(CustomMemcpy, EdgeCases) {
  alignas(4) uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  alignas(4) uint8_t dst[12] = {};
  custom_memcpy(dst, src, 7);  // one word and three bytes
  const uint8_t want7[12] = {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(dst, want7, 12), 0);
  // This builds on the previous copy: the first four bytes become 2, 3, 4, 5, while 5, 6, 7 from
  // before must stay.
  custom_memcpy(dst, src + 1, 4);  // source at an odd address
  const uint8_t want_odd[12] = {2, 3, 4, 5, 5, 6, 7, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(dst, want_odd, 12), 0);
  custom_memcpy(dst, src, 0);
  EXPECT_EQ(std::memcmp(dst, want_odd, 12), 0);
  custom_memcpy(nullptr, nullptr, 0);
  EXPECT_EQ(bit8_memcpy(nullptr, nullptr, 0), VNR_OK);
}

TEST(CustomMemset, MatchesTheCLibraryForEveryAlignment) {
  check_fills([](void* d, int c, uint32_t n) { custom_memset(d, c, n); });
  check_fills([](void* d, int c, uint32_t n) { EXPECT_EQ(bit8_memset(d, c, n), VNR_OK); });
  for (int off = 0; off < 4; ++off) {
    uint8_t buf[16] = {};
    // Nine bytes do not divide into whole words, so at each offset the fill has an odd end to
    // handle, with zeros on both sides that must survive.
    custom_memset(buf + off, 0x1AB, 9);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], i >= off && i < off + 9 ? 0xAB : 0) << i;
  }
}

TEST(CustomMemcmp, OrdersBytesAsUnsignedLikeTheCLibrary) {
  std::mt19937 rng(3);
  for (int t = 0; t < 2000; ++t) {
    const int n = int(rng() % 40);
    // The extra byte keeps data() on real storage when n is 0, since memcmp must not be given a
    // null pointer even for no bytes.
    auto a = random_bytes(size_t(n) + 1, rng());
    auto b = a;
    // About three times in four one byte is redrawn, and otherwise the buffers stay equal. Testing
    // n first also avoids a remainder by zero.
    if (n > 0 && rng() % 4 != 0) b[rng() % size_t(n)] = uint8_t(rng());
    EXPECT_EQ(custom_memcmp(a.data(), b.data(), n), sign(std::memcmp(a.data(), b.data(), size_t(n))));
  }
  // As signed chars these would be -128 and 127 and compare the other way round.
  const uint8_t hi = 0x80, lo = 0x7F;
  EXPECT_EQ(custom_memcmp(&hi, &lo, 1), 1);
  EXPECT_EQ(custom_memcmp(&lo, &hi, 1), -1);
  EXPECT_EQ(custom_memcmp(nullptr, nullptr, 0), 0);  // nothing is read
  EXPECT_EQ(custom_memcmp(nullptr, nullptr, -3), 0);
}

TEST(CustomStrings, LengthAndCopyMatchTheCLibrary) {
  for (const char* s : {"", "a", "abc", "hello world", "\x80\xff tail"}) {
    EXPECT_EQ(custom_strlen(s), std::strlen(s));
    // The filler shows any write past the terminator.
    std::vector<char> got(32, 'x'), want(32, 'x');
    custom_strcpy(got.data(), s);
    std::strcpy(want.data(), s);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(custom_strlen(nullptr), 0u);
}

TEST(CustomStrings, ComparisonsMatchTheCLibrary) {
  // The list holds neighbours of the letter ranges, such as @, [ and the backquote, and bytes
  // above 0x7F. The pair 0xC0 and 0xE0 differs by 0x20 as letter cases do, yet must not be folded
  // together.
  const char* words[] = {"",  "a", "abc",     "abd",     "ab",   "ABC",  "HeLLo", "hello",
                         "[", "A", "Z",       "z",       "\x80", "\x7f", "\xc0",  "\xe0",
                         "@", "`", "abc\x80", "ABC\xff", "zz",   "Zz"};
  for (const char* a : words) {
    for (const char* b : words) {
      EXPECT_EQ(custom_strcmp(a, b), sign(std::strcmp(a, b))) << a << " / " << b;
      // In the C locale strcasecmp folds A to Z alone, as the routine does.
      EXPECT_EQ(custom_stricmp(a, b), sign(strcasecmp(a, b))) << a << " / " << b;
    }
  }
  EXPECT_EQ(custom_strcmp("abc", "abd"), -1);
  EXPECT_EQ(custom_strcmp("ab", "abc"), -1);
  EXPECT_EQ(custom_strcmp("", ""), 0);
  EXPECT_EQ(custom_stricmp("HeLLo", "hello"), 0);
  // The bracket is 0x5B, between the two letter cases. Folding to lower case puts it below 0x61;
  // folding to upper case would put it above 0x41 and turn both results round.
  EXPECT_EQ(custom_stricmp("[", "a"), -1);
  EXPECT_EQ(custom_stricmp("[", "A"), -1);
}

TEST(CustomStrings, SearchesNeverMatchTheTerminatorOrValuesOutsideAByte) {
  const std::string samples[] = {"abca", "", "xyz", "\xe9t\xe9", "aaaa"};
  for (const std::string& s : samples) {
    const char* p = s.c_str();
    for (int c = 1; c < 256; ++c) {
      EXPECT_EQ(custom_strchr(p, c), std::strchr(p, c)) << c;
      EXPECT_EQ(custom_strrchr(p, c), std::strrchr(p, c)) << c;
    }
    // Here the routines part from strchr, which finds the terminator for 0 and converts its
    // argument to char. Truncated to a byte, -23 and 0x1E9 are both 0xE9, which one sample
    // contains, and 256 + 'a' is 'a'.
    for (int c : {0, -1, -23, 256 + 'a', 0x1E9}) {
      EXPECT_EQ(custom_strchr(p, c), nullptr) << c;
      EXPECT_EQ(custom_strrchr(p, c), nullptr) << c;
    }
  }
  const char* abca = "abca";
  EXPECT_EQ(custom_strchr(abca, 'a'), abca);
  EXPECT_EQ(custom_strrchr(abca, 'a'), abca + 3);
  EXPECT_EQ(custom_strchr(nullptr, 'a'), nullptr);
  EXPECT_EQ(custom_strrchr(nullptr, 'a'), nullptr);
}

TEST(Swapbo, ReversesBytesInPlaceAtAnyAlignment) {
  for (int off = 0; off < 8; ++off) {
    uint8_t buf[24];
    for (int i = 0; i < 24; ++i) buf[i] = uint8_t(i + 1);
    uint16_t v2;
    uint32_t v4;
    uint64_t v8;
    // memcpy reads the values because the addresses may be unaligned. The three swaps use
    // adjoining ranges at off, off + 2 and off + 6, so none disturbs another's input.
    std::memcpy(&v2, buf + off, 2);
    EXPECT_EQ(swapbo2(buf + off), VNR_OK);
    uint16_t r2;
    std::memcpy(&r2, buf + off, 2);
    EXPECT_EQ(r2, __builtin_bswap16(v2));
    std::memcpy(&v4, buf + off + 2, 4);
    EXPECT_EQ(swapbo4(buf + off + 2), VNR_OK);
    uint32_t r4;
    std::memcpy(&r4, buf + off + 2, 4);
    EXPECT_EQ(r4, __builtin_bswap32(v4));
    std::memcpy(&v8, buf + off + 6, 8);
    EXPECT_EQ(swapbo8(buf + off + 6), VNR_OK);
    uint64_t r8;
    std::memcpy(&r8, buf + off + 6, 8);
    EXPECT_EQ(r8, __builtin_bswap64(v8));
  }
  uint8_t four[4] = {1, 2, 3, 4};
  swapbo4(four);
  EXPECT_EQ(four[0], 4);
  EXPECT_EQ(four[3], 1);
  EXPECT_EQ(swapbo2(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(swapbo4(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(swapbo8(nullptr), VNR_ERROR_PARAM);
}

#endif  // VNR_HAS_MEMORY_ROUTINES

}  // namespace
}  // namespace vnr::VNR_INSTANCE
