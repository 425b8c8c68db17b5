// The block kernels the sets install (uniform blend, per-vector sums, finish) against the same kernels
// written unit by unit as their rules read, in every format of both builds: the same samples and the
// same work words for random blocks of every block shift, at odd image sizes, with planes at odd
// addresses, with blocks and displaced copies at the image edges, for gains, weights and masks inside
// and outside the ranges the row kernels are written for, and for work words a block never leaves.
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "accum_test_support.h"

namespace vnr::VNR_INSTANCE::accum_test {
namespace {

// An image whose planes start `lead` bytes into their allocations and end at the allocations' ends, so
// that the planes lie at odd addresses and an overrun leaves the allocation.
struct Shifted {
  Image im{};
  size_t lead;
  std::vector<uint8_t> store[3];

  Shifted(int32_t format, int32_t w, int32_t h, size_t leadBytes, uint32_t seed) : lead(leadBytes) {
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
#if VNR_IMAGE_HAS_PITCHES
    im.pitch0 = w;
#endif
    std::mt19937 rng(seed);
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      const size_t bytes = plane_bytes(format, w, h, p);
      if (bytes == 0) continue;
      store[p].resize(lead + bytes);
      for (uint8_t& b : store[p]) b = uint8_t(rng());
      *dat[p] = store[p].data() + lead;
    }
  }
  Shifted(const Shifted& o) : im(o.im), lead(o.lead) {
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      store[p] = o.store[p];
      if (!store[p].empty()) *dat[p] = store[p].data() + lead;
    }
  }
  Shifted& operator=(const Shifted&) = delete;
  bool same(const Shifted& o) const {
    for (int p = 0; p < 3; ++p)
      if (store[p] != o.store[p]) return false;
    return true;
  }
};

// Every format with a kernel set in this build.
std::vector<int32_t> formats_with_sets() {
  std::vector<int32_t> f;
  for (int32_t id = 0; id <= 64; ++id)
    if (accum::accum_set_of_format(id) != AccumSet::none) f.push_back(id);
  return f;
}

// A quick generator for the many words of the work buffers.
struct Lcg {
  uint32_t x;
  uint32_t operator()() {
    x = x * 1664525u + 1013904223u;
    return x ^ (x >> 15);
  }
};

// Heap for an object with two work buffers of the YUV sets at a block shift, and the tables.
size_t heap_bytes(uint32_t blockShift) {
  return (size_t(48) << (2 * blockShift)) + (size_t(512) << 10);
}

// Two objects installed alike over two copies of one accumulator image, with equal work buffers: one
// runs the installed kernels, the other the kernels as written.
struct Pair {
  int32_t format;
  uint32_t shift;
  AccumFixture fast, rules;
  Shifted accFast, accRules;
  ImageStab3AccumKernels ref;
  size_t words;

  Pair(int32_t f, uint32_t blockShift, const Shifted& acc, int32_t gain, uint32_t seed)
      : format(f),
        shift(blockShift),
        fast(heap_bytes(blockShift)),
        rules(heap_bytes(blockShift)),
        accFast(acc),
        accRules(acc),
        ref(accum::accum_rules_kernel_set(accum::accum_set_of_format(f))) {
    EXPECT_EQ(ImageStab3Accum_init(&fast.acc, &accFast.im, blockShift, 1, 0), VNR_OK);
    EXPECT_EQ(ImageStab3Accum_init(&rules.acc, &accRules.im, blockShift, 1, 0), VNR_OK);
    EXPECT_EQ(fast.acc.kernelTable.setGain(&fast.acc, gain), VNR_OK);
    EXPECT_EQ(rules.acc.kernelTable.setGain(&rules.acc, gain), VNR_OK);
    const bool bayer = f >= IMAGE_FORMAT_BAYER8_RGGB;
    words = size_t(bayer ? 1 : 6) << (2 * blockShift);
    // A block's words lie within the first 2 W H words of a buffer; the rest is left as the heap had
    // it, alike in both objects.
    Lcg rng{seed};
    for (int b = 0; b < 2; ++b)
      for (size_t q = 0; q < words && q < (size_t(2) << (2 * blockShift)); ++q)
        fast.acc.workBuffer[b][q] = rules.acc.workBuffer[b][q] = rng();
  }
  const ImageStab3AccumKernels& k() const { return fast.acc.kernelTable; }
  // Words a block never leaves over the words of a w x h block; near n: all of them about 2^n.
  void fill_words(int worker, uint32_t seed, unsigned near, int32_t w, int32_t h) {
    Lcg rng{seed};
    const size_t n = size_t(2) * size_t(w < 0 ? 0 : w) * size_t(h < 0 ? 0 : h);
    for (size_t q = 0; q < n && q < words; ++q) {
      uint32_t v;
      switch (near != 0 ? 6 : rng() % 6) {
        case 6:
          v = (1u << near) - (1u << (near - 7)) + rng() % (1u << (near - 3));
          break;
        case 0:
          v = rng();  // any word
          break;
        case 1:
          v = (rng() % 257) * 32768 + 16384;  // a tie
          break;
        case 2:
          v = (1u << 23) - 1 - rng() % 40000;  // just below 2^23
          break;
        default:
          v = rng() % (255u * 32768 + 3);  // the words of a block
          break;
      }
      fast.acc.workBuffer[worker][q] = rules.acc.workBuffer[worker][q] = v;
    }
  }
  // Both images and all four work buffers alike.
  ::testing::AssertionResult same() const {
    if (!accFast.same(accRules)) return ::testing::AssertionFailure() << "accumulator images differ";
    for (int b = 0; b < 2; ++b) {
      const uint32_t *x = fast.acc.workBuffer[b], *y = rules.acc.workBuffer[b];
      if (std::memcmp(x, y, words * sizeof(uint32_t)) == 0) continue;
      size_t q = 0;
      while (x[q] == y[q]) ++q;
      return ::testing::AssertionFailure()
             << "work buffer " << b << " differs at word " << q << ": " << x[q] << " against " << y[q];
    }
    return ::testing::AssertionSuccess();
  }
};

// Four Q15 corner values: mostly within 0 to 32768, with the special cases and values out of range.
void corner_values(std::mt19937& rng, int32_t (&v)[4]) {
  const uint32_t pick = rng() % 10;
  for (int32_t& q : v) {
    switch (pick) {
      case 0:
        q = 32768;
        break;
      case 1:
        q = 0;
        break;
      case 2:
        q = 16384;
        break;
      case 3:
        q = (rng() % 2) ? 32768 : 0;  // masks as the driver makes them
        break;
      case 4:
        q = (rng() % 4 == 0)   ? int32_t(32769 + rng() % 100000)
            : (rng() % 8 == 0) ? -int32_t(rng() % 5 + 1)
                               : int32_t(rng() % 32769);
        break;
      default:
        q = int32_t(rng() % 32769);
        break;
    }
  }
}

// A block extent: mostly even and within the block size, sometimes odd, 0 or 1.
int32_t extent(std::mt19937& rng, uint32_t shift, int32_t limit) {
  const int32_t full = int32_t(1) << shift;
  int32_t v;
  switch (rng() % 8) {
    case 0:
      v = full;
      break;
    case 1:
      v = int32_t(rng() % 3);
      break;
    case 2:
      v = 2 * int32_t(rng() % (full / 2 + 1)) + 1;
      break;
    default:
      v = 2 * int32_t(rng() % (full / 2 + 1));
      break;
  }
  if (v > limit) v = limit & ~1;
  return v;
}

// A position for an extent n inside size: often at either edge.
int32_t position(std::mt19937& rng, int32_t n, int32_t size) {
  const int32_t room = size - n;
  switch (rng() % 4) {
    case 0:
      return 0;
    case 1:
      return room;
    default:
      return int32_t(rng() % uint32_t(room + 1));
  }
}

struct Geometry {
  int32_t aw, ah, fw, fh;
};

TEST(AccumRows, InstalledBlockKernelsMatchTheRulesInEveryFormat) {
  const uint32_t shifts[] = {6, 1, 2, 3, 4, 5, 6, 7, 8, 6};
  const int32_t gains[] = {32768, 32768,   16384,   40001,   65536,   0, 32767,
                           49152, 2097151, 2097152, 8355840, 8355841, -5};
  const Geometry geometry[] = {{70, 38, 76, 42}, {71, 37, 75, 41}, {130, 20, 129, 23}, {257, 9, 256, 8}};
  std::mt19937 rng(20240611);
  for (int32_t f : formats_with_sets()) {
    for (int rep = 0; rep < 26; ++rep) {
      const uint32_t shift = shifts[rep % 10];
      const int32_t gain = gains[size_t(rep + f) % std::size(gains)];
      const Geometry& gm = geometry[(rep / 2 + f) % 4];
      SCOPED_TRACE(testing::Message() << "format " << f << ", case " << rep << ", block shift " << shift
                                      << ", gain " << gain << ", " << gm.aw << "x" << gm.ah);
      const Shifted acc(f, gm.aw, gm.ah, rep % 4, rng());
      const Shifted nf(f, gm.fw, gm.fh, (rep + 1) % 4, rng());
      Pair pr(f, shift, acc, gain, rng());
      const int32_t limit = gm.ah < gm.fh ? gm.ah : gm.fh;
      const int32_t w = extent(rng, shift, gm.aw < gm.fw ? gm.aw : gm.fw), h = extent(rng, shift, limit);
      // The block and each displaced copy inside their images; x even as the block map keeps it.
      const int32_t o[2] = {position(rng, w, gm.aw) & ~1, position(rng, h, gm.ah)};
      int32_t v[4][2];
      for (auto& q : v) {
        q[0] = position(rng, w, gm.fw) & ~1;
        q[1] = position(rng, h, gm.fh);
      }
      const int32_t vec[8] = {v[0][0], v[0][1], v[0][0], v[0][1], v[0][0], v[0][1], v[0][0], v[0][1]};
      int32_t wt[4];
      corner_values(rng, wt);
      const int worker = int(rng() % 2);

      pr.k().accumBlockUniform(&pr.fast.acc, &nf.im, o, vec, w, h, wt);
      pr.ref.accumBlockUniform(&pr.rules.acc, &nf.im, o, vec, w, h, wt);
      ASSERT_TRUE(pr.same()) << "uniform";

      const int groups = 1 + int(rng() % 4);
      for (int g = 0; g < groups; ++g) {
        int32_t m[4];
        corner_values(rng, m);
        const bool first = g == 0;
        (first ? pr.k().accumBlockFirst : pr.k().accumBlockAdd)(&pr.fast.acc, &nf.im, v[g], w, h, m, worker);
        (first ? pr.ref.accumBlockFirst : pr.ref.accumBlockAdd)(&pr.rules.acc, &nf.im, v[g], w, h, m, worker);
        ASSERT_TRUE(pr.same()) << (first ? "first" : "add") << " " << g;
      }
      pr.k().accumBlockFinish(&pr.fast.acc, o, w, h, wt, worker);
      pr.ref.accumBlockFinish(&pr.rules.acc, o, w, h, wt, worker);
      ASSERT_TRUE(pr.same()) << "finish";
      pr.k().accumBlockFinishHalf(&pr.fast.acc, o, w, h, wt, worker);
      pr.ref.accumBlockFinishHalf(&pr.rules.acc, o, w, h, wt, worker);
      ASSERT_TRUE(pr.same()) << "finish, slot 50";

      // Work words no block leaves: any word, ties, values of 256 and more.
      for (const unsigned near : {0u, 23u, 29u}) {
        pr.fill_words(worker, rng(), near, w, h);
        pr.k().accumBlockFinish(&pr.fast.acc, o, w, h, wt, worker);
        pr.ref.accumBlockFinish(&pr.rules.acc, o, w, h, wt, worker);
        ASSERT_TRUE(pr.same()) << "finish of words no block leaves, about 2^" << near;
      }
    }
  }
}

// Blocks wider than a row kernel holds (the uniform kernel does not clip its extent) and blocks of
// negative height go to the rules as written.
TEST(AccumRows, OversizedUniformBlocksFollowTheRules) {
  for (int32_t f : formats_with_sets()) {
    SCOPED_TRACE(f);
    const Shifted acc(f, 300, 12, 1, uint32_t(f)), nf(f, 300, 12, 3, uint32_t(f) + 7);
    Pair pr(f, 6, acc, 32768, 5);
    const int32_t o[2] = {0, 2}, vec[8] = {2, 0, 2, 0, 2, 0, 2, 0}, wt[4] = {32768, 20000, 9000, 1};
    for (const int32_t w : {258, 296, 64}) {
      pr.k().accumBlockUniform(&pr.fast.acc, &nf.im, o, vec, w, 8, wt);
      pr.ref.accumBlockUniform(&pr.rules.acc, &nf.im, o, vec, w, 8, wt);
      ASSERT_TRUE(pr.same()) << w;
      pr.k().accumBlockUniform(&pr.fast.acc, &nf.im, o, vec, w, -2, wt);
      pr.ref.accumBlockUniform(&pr.rules.acc, &nf.im, o, vec, w, -2, wt);
      ASSERT_TRUE(pr.same()) << w;
    }
  }
}

// Whole frames through the block driver, once with the installed kernels and once with the kernels as
// written in the table: uniform and two- to four-vector blocks over several frames, so that the counts
// and weights move.
TEST(AccumRows, DriverGivesTheSameFramesThroughEitherKernels) {
  for (int32_t f : formats_with_sets()) {
    SCOPED_TRACE(f);
    const int32_t w = 200, h = 104;
    const Shifted acc(f, w, h, 1, uint32_t(f));
    Pair pr(f, 5, acc, 32768, 3);
    ImageStab3AccumKernels& t = pr.rules.acc.kernelTable;
    t.accumBlockUniform = pr.ref.accumBlockUniform;
    t.accumBlockFirst = pr.ref.accumBlockFirst;
    t.accumBlockAdd = pr.ref.accumBlockAdd;
    t.accumBlockFinish = pr.ref.accumBlockFinish;
    std::mt19937 rng(uint32_t(f) * 31);
    std::vector<BlockRecord> recs;
    for (int32_t y0 = 4; y0 + 32 <= h - 4; y0 += 32)
      for (int32_t x0 = 4; x0 + 32 <= w - 4; x0 += 32) {
        BlockRecord r{};
        r.centreX = uint16_t(x0 + 16);
        r.centreY = uint16_t(y0 + 16);
        r.halfWidth = 16;
        r.halfHeight = 16;
        r.valid = 1;
        recs.push_back(r);
      }
    for (int frame = 0; frame < 4; ++frame) {
      const Shifted nf(f, w, h, size_t(frame), rng());
      if (frame == 1) {
        ASSERT_EQ(pr.fast.acc.kernelTable.setGain(&pr.fast.acc, 24000), VNR_OK);
        ASSERT_EQ(pr.rules.acc.kernelTable.setGain(&pr.rules.acc, 24000), VNR_OK);
      }
      for (BlockRecord& r : recs) {
        const int32_t x0 = r.centreX - 16, y0 = r.centreY - 16;
        const int kind = int(rng() % 4);  // 0: uniform, else as many distinct vectors as kind + 1
        for (int c = 0; c < 4; ++c) {
          const int group = kind == 0 ? 0 : c % (kind + 1);
          r.corner[c].x = int16_t(x0 + ((c & 1) ? 32 : 0) + 2 * (group % 2) - 2 * (group / 2));
          r.corner[c].y = int16_t(y0 + ((c & 2) ? 32 : 0) + group - 1);
        }
        const uint8_t inc[4] = {1, uint8_t(rng() % 2), 1, uint8_t(frame % 2)};
        BlockRecord r2 = r;
        const int worker = int(rng() % 2);
        ASSERT_EQ(ImageStab3Accum_accumBlock(&pr.fast.acc, &nf.im, 0, &r, inc, worker), VNR_OK);
        ASSERT_EQ(ImageStab3Accum_accumBlock(&pr.rules.acc, &nf.im, 0, &r2, inc, worker), VNR_OK);
        ASSERT_EQ(std::memcmp(&r, &r2, sizeof(r)), 0);
      }
      ASSERT_TRUE(pr.same()) << "frame " << frame;
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::accum_test
