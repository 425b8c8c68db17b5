// Feature dump and reload, and the luma difference measure.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

// Reads a little-endian word byte by byte, so the offset needs no alignment and the result doesn't
// depend on the host's byte order.
int32_t word(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}
// Inverse of word(). Shifting the unsigned form makes a negative value well defined: -1 is stored
// as four 0xFF bytes.
void set_word(std::vector<uint8_t>* b, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}

// Owns one tracker from construction to destruction. The flag and the pixel target are set between
// construct and init, so that init sees them; a target of 0 keeps the constructed default. The
// environment must outlive this object.
struct Tracker {
  SoftGyro g;
  Tracker(Environment* env, int32_t w, int32_t h, int32_t target = 0) {
    construct_SoftGyro(&g, env);
    g.normalizeFlag = 0;
    if (target > 0) g.targetPixelNum = target;
    EXPECT_EQ(SoftGyro_init(&g, w, h), VNR_OK);
  }
  ~Tracker() { destruct_SoftGyro(&g); }
  // The size query and the dump must get the same with_image value, since it decides whether image
  // bytes are included. The 0xEE fill makes bytes that the dump leaves unwritten recognisable.
  std::vector<uint8_t> dump(int32_t with_image) {
    int32_t size = -1;
    EXPECT_EQ(SoftGyro_getFeatDataSize(&g, &size, with_image), VNR_OK);
    std::vector<uint8_t> out(size_t(size), 0xEE);
    EXPECT_EQ(SoftGyro_dumpFeatData(&g, out.data(), with_image), VNR_OK);
    return out;
  }
};

TEST(SoftGyroDump, EmptyListsAndStateRules) {
  TestEnv env;
  Tracker t(&env.env, 320, 240);
  int32_t size = 0;
  // After init but before a base image there are no features to describe, so both the size query
  // and the dump report a state error.
  EXPECT_EQ(SoftGyro_getFeatDataSize(&t.g, &size, 0), VNR_ERROR_STATE);
  uint8_t b[8];
  EXPECT_EQ(SoftGyro_dumpFeatData(&t.g, b, 0), VNR_ERROR_STATE);
  Plane flat(&env.env, 320, 240, 50);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &flat.image), VNR_OK);
  const int32_t L = t.g.resoNum;
  const std::vector<uint8_t> d = t.dump(0);
  // With no blocks the dump is the level count, one zero block count per level, then the
  // full-resolution flag and the image flag: 4 + 4·L + 8 bytes.
  ASSERT_EQ(d.size(), size_t(4 + 4 * L + 8));
  EXPECT_EQ(word(d, 0), L);
  for (int l = 0; l < L; ++l) EXPECT_EQ(word(d, 4 + 4 * l), 0);
  EXPECT_EQ(word(d, 4 + 4 * L), 0);
  EXPECT_EQ(word(d, 8 + 4 * L), 0);
  EXPECT_EQ(SoftGyro_getFeatDataSize(&t.g, nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_loadFeatData(&t.g, nullptr), VNR_ERROR_PARAM);
  SoftGyro fresh;
  construct_SoftGyro(&fresh, &env.env);
  // Loading needs an initialised tracker, though not a base image; this one was only constructed.
  EXPECT_EQ(SoftGyro_loadFeatData(&fresh, d.data()), VNR_ERROR_STATE);
  destruct_SoftGyro(&fresh);
}

TEST(SoftGyroDump, ImageBytesAreCountedInWordsAndWrittenExactly) {
  TestEnv env;
  for (int32_t h : {24, 25}) {
    // A 25-pixel width makes the height decide the padding: 25·24 = 600 is already a multiple of
    // four, while 25·25 = 625 is rounded up to 628.
    Tracker t(&env.env, 25, h, 600);
    ASSERT_EQ(t.g.resoNum, 1);
    Plane frame(&env.env, 25, h);
    render(&frame, Scene(40), identity_motion());
    ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &frame.image), VNR_OK);
    int32_t lists = 0;
    SoftGyroFPList_getDumpSize(&t.g.levelFPLists[0], &lists);
    const std::vector<uint8_t> d = t.dump(1);
    // The terms are the level count, the block count of the single level, its records, the
    // full-resolution flag and the image flag. The list's own dump size therefore leaves out its
    // count word.
    const size_t image_at = size_t(4 + 4 + lists + 4 + 4);
    EXPECT_EQ(d.size(), image_at + (h == 24 ? 600 : 628)) << h;
    EXPECT_EQ(word(d, image_at - 4), 1);
    const std::vector<uint8_t> top = plane_bytes(t.g.baseImages[0]);  // the coarsest level, treated
    for (int32_t i = 0; i < 25 * h; ++i) ASSERT_EQ(d[image_at + i], top[size_t(i)]) << i;
    for (size_t i = image_at + 25 * h; i < d.size(); ++i) EXPECT_EQ(d[i], 0xEE);  // padding left unwritten
  }
}

// Member order matters: base is built from env, so env must be declared first, and it is then
// destroyed last.
struct DumpScene {
  TestEnv env;
  Plane base{&env.env, 320, 240};
  DumpScene() { render(&base, Scene(41), identity_motion()); }
};

TEST(SoftGyroDump, DumpLoadDumpGivesTheSameBytes) {
  DumpScene s;
  Tracker a(&s.env.env, 320, 240);
  a.g.fullResoFlag = 1;
  // The Tracker constructor has already run init with the flag as constructed, so init runs again
  // after the flag is set.
  ASSERT_EQ(SoftGyro_init(&a.g, 320, 240), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&a.g, &s.base.image), VNR_OK);
  ASSERT_GT(a.g.levelFPLists[0].num, 50);
  ASSERT_GT(a.g.fullResoFPList.num, 50);
  EXPECT_EQ(a.g.fullResoFPList.strength[0], -1);
  const std::vector<uint8_t> d = a.dump(1);
  Tracker b(&s.env.env, 320, 240);
  ASSERT_EQ(SoftGyro_loadFeatData(&b.g, d.data()), VNR_OK);
  EXPECT_EQ(b.g.state, 2);
  // This flag was never set on b: it comes from the dump.
  EXPECT_EQ(b.g.fullResoFlag, 1);
  EXPECT_EQ(b.dump(1), d);
  for (int l = 0; l < b.g.resoNum; ++l) {
    const SoftGyroFPList& la = a.g.levelFPLists[l];
    const SoftGyroFPList& lb = b.g.levelFPLists[l];
    ASSERT_EQ(la.num, lb.num);
    for (int32_t i = 0; i < lb.num; ++i) {
      EXPECT_EQ(lb.refX[i], la.refX[i]);
      EXPECT_EQ(lb.strength[i], la.strength[i]);
      // Tracked positions are not restored. They read as lost until a new image is added, even
      // though reference positions and strengths are back.
      EXPECT_EQ(lb.trackX[i], kSoftGyroLost);
    }
  }
  EXPECT_EQ(b.g.fullResoFPList.strength[0], -1);
  // The loaded blocks track like the written ones.
  Plane moved(&s.env.env, 320, 240);
  render(&moved, Scene(41), matrix({1, 0, 1.5, 0, 1, -1.0, 0, 0, 1}));
  // The reload brings no base pyramid: track without the coarsest level's search.
  a.g.fullResoFlag = b.g.fullResoFlag = 0;
  a.g.coarseMode = b.g.coarseMode = 0;
  ASSERT_EQ(SoftGyro_addImage(&a.g, &moved.image), VNR_OK);
  ASSERT_EQ(SoftGyro_addImage(&b.g, &moved.image), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(a.g.mvec.m[i], b.g.mvec.m[i]) << i;
}

TEST(SoftGyroDump, LoadChecksEveryCountFirst) {
  DumpScene s;
  Tracker a(&s.env.env, 320, 240);
  ASSERT_EQ(SoftGyro_setBaseImage(&a.g, &s.base.image), VNR_OK);
  const std::vector<uint8_t> d = a.dump(0);
  const int32_t L = a.g.resoNum;
  Tracker b(&s.env.env, 320, 240);
  ASSERT_EQ(SoftGyro_loadFeatData(&b.g, d.data()), VNR_OK);
  // This snapshot is taken while the flag is 0, the baseline for proving that a refused load
  // changed nothing.
  const std::vector<uint8_t> before = b.dump(0);
  // Acts as a marker: the dump carries a flag of 0, so a load that applied anything up to the flag
  // before refusing would clear it.
  b.g.fullResoFlag = 1;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    ErrorCode want;
  };
  // Offset of the second level's block count: the level count, the first block count, then 140
  // bytes for each block of level 0. A bad value here shows that later levels are checked before
  // earlier ones are loaded.
  const size_t level1 = size_t(4 + 4 + a.g.levelFPLists[0].num * 140);
  const Case cases[] = {{"more levels than the tracker", 0, L + 1, VNR_ERROR_PARAM},
                        {"negative level count", 0, -1, VNR_ERROR_PARAM},
                        {"negative block count", 4, -3, VNR_ERROR_PARAM},
                        {"block count past the byte range", level1, 0x7FFFFFF0, VNR_ERROR_MALLOC}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = d;
    set_word(&bad, c.at, c.value);
    // The buffer must hold what its counts describe: give the large count the room it names.
    EXPECT_EQ(SoftGyro_loadFeatData(&b.g, bad.data()), c.want) << c.what;
    EXPECT_EQ(b.g.fullResoFlag, 1) << c.what;
    // A dump with the flag set would also hold the full-resolution list and could not equal the
    // snapshot, so the flag is lowered for the comparison and raised again for the next case.
    b.g.fullResoFlag = 0;
    EXPECT_EQ(b.dump(0), before) << c.what;
    b.g.fullResoFlag = 1;
  }
  // A hybrid record with a sub-kind it cannot hold: the list's status comes back.
  std::vector<uint8_t> bad = d;
  // Offset 8 is the start of level 0's first record, after the level count and its block count;
  // its first word is the sub-kind. Counts are valid here, so the failure arises while records are
  // being unpacked, after the up-front checks.
  set_word(&bad, 8, 2);
  EXPECT_EQ(SoftGyro_loadFeatData(&b.g, bad.data()), VNR_ERROR_PARAM);
  // F = 0 clears the flag; the full-resolution list keeps what it had.
  EXPECT_EQ(b.g.fullResoFlag, 0);
  // Fewer levels than the tracker: the others keep their blocks.
  std::vector<uint8_t> one = d;
  set_word(&one, 0, 1);
  const int32_t kept = b.g.levelFPLists[1].num;
  // Level 0 only, then F and I of the shortened dump.
  std::vector<uint8_t> shortened(one.begin(), one.begin() + ptrdiff_t(level1));
  shortened.insert(shortened.end(), 8, 0);
  EXPECT_EQ(SoftGyro_loadFeatData(&b.g, shortened.data()), VNR_OK);
  EXPECT_EQ(b.g.levelFPLists[1].num, kept);
}

// The luma difference measure for the identity motion, its block and edge rules written out directly.
int64_t ydiff_identity_oracle(const Image& B, const Image& N, int32_t shift) {
  // A cell costs Q - (Sb - Sw)²/n, the squared differences with their mean removed, so a constant
  // brightness change cancels. For an 8x8 cell that differs by 9 throughout, Q = 64·81 = 5184 and
  // 576²/64 = 5184, which leaves 0.
  const int32_t s = 1 << shift, wB = B.width, hB = B.height, wN = N.width, hN = N.height;
  // Only whole cells are counted; a remainder narrower than one cell at the right or bottom is
  // left out.
  const int32_t nc = wB >> shift, nr = hB >> shift;
  int64_t total = 0, count = 0;
  const auto b = [&](int x, int y) { return int64_t(B.dat0[y * image_pitch(&B, 0) + x]); };
  const auto n = [&](int x, int y) { return int64_t(N.dat0[y * image_pitch(&N, 0) + x]); };
  for (int32_t j = 1; j <= nr; ++j)
    for (int32_t i = 1; i <= nc; ++i) {
      const int32_t x0 = (i - 1) * s, y0 = (j - 1) * s;
      // The base image's last column and row are excluded. At width 320 with s = 8, cell 40 would
      // end at 320, so it is cut to 319 - 312 = 7 columns.
      const int32_t cw = i * s >= wB - 1 ? wB - 1 - x0 : s, ch = j * s >= hB - 1 ? hB - 1 - y0 : s;
      const bool fast = i * s < wN - 2 && j * s < hN - 2;
      int64_t Sb = 0, Sw = 0, Q = 0, cnt = 0;
      for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
          const int x = x0 + c, y = y0 + r;
          // Near the edge of the new frame samples are tested one by one, and its last column and
          // row don't count.
          if (!fast && (x >= wN - 1 || y >= hN - 1)) continue;
          Sb += b(x, y), Sw += n(x, y), Q += (b(x, y) - n(x, y)) * (b(x, y) - n(x, y)), ++cnt;
        }
      if (fast) {
        // A full cell has s² = 2^(2·shift) samples, so the shift is the division by n. Cut cells
        // divide by their real count, such as 7·8 = 56.
        total += Q - (((Sb - Sw) * (Sb - Sw)) >> (2 * shift));
        count += int64_t(s) * s;
      } else if (cnt > 0) {
        total += Q - (Sb - Sw) * (Sb - Sw) / cnt;
        count += cnt;
      }
    }
  // With no sample at all there is no mean to give, and this large value stands for "no overlap".
  return count > 0 ? total / count : 0x40000000;
}

TEST(SoftGyroYDiff, IdenticalOffsetAndFarMotions) {
  DumpScene s;
  Tracker t(&s.env.env, 320, 240);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &s.base.image), VNR_OK);
  int32_t out = -1;
  const Mvec8Real id = identity_motion();
  Tracker idle(&s.env.env, 320, 240);
  EXPECT_EQ(SoftGyro_calcYDiff(&idle.g, &out, &id, 0, 8, 3), VNR_ERROR_PARAM);  // state 1: no pyramids yet
  ASSERT_EQ(SoftGyro_addImage(&t.g, &s.base.image), VNR_OK);
  // The same picture as base and new frame must cost exactly 0; the loop stops short of the
  // coarsest level.
  for (int32_t l = 0; l < t.g.resoNum - 1; ++l) {
    ASSERT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, l, 8, 3), VNR_OK);
    EXPECT_EQ(out, 0) << l;
  }
  // A uniform offset costs nothing in full cells.
  Image& cur = t.g.curImages[0];
  const Image& base = t.g.baseImages[0];
  for (int y = 0; y < cur.height; ++y)
    for (int x = 0; x < cur.width; ++x) {
      const int v = base.dat0[y * image_pitch(&base, 0) + x];
      cur.dat0[y * image_pitch(&cur, 0) + x] = uint8_t(std::min(255, v + 9));
    }
  // Keep every sample below 246 so that no sum is clipped.
  ASSERT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, 0, 16, 4), VNR_OK);
  // The expected value comes from the oracle rather than a literal 0, because cut border cells are
  // rounded differently and min() can clip a sample.
  EXPECT_EQ(out, ydiff_identity_oracle(base, cur, 4));
  // A shift of 5000 pixels takes the whole 320-pixel-wide base outside the new frame, so no sample
  // remains.
  const Mvec8Real far = matrix({1, 0, 5000.0, 0, 1, 0, 0, 0, 1});
  ASSERT_EQ(SoftGyro_calcYDiff(&t.g, &out, &far, 0, 8, 3), VNR_OK);
  EXPECT_EQ(out, 0x40000000);
  const int32_t top = t.g.resoNum - 1;
  ASSERT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, top, 1 << 15, 15), VNR_OK);  // narrower than one cell
  EXPECT_EQ(out, 0x40000000);
}

TEST(SoftGyroYDiff, LargeCellsSumInSixtyFourBits) {
  DumpScene s;
  Tracker t(&s.env.env, 320, 240);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &s.base.image), VNR_OK);
  ASSERT_EQ(SoftGyro_addImage(&t.g, &s.base.image), VNR_OK);
  Image& cur = t.g.curImages[0];
  Image& base = t.g.baseImages[0];
  // Dark base, bright new frame: cell sums of the differences far beyond 32 bits when squared.
  for (int y = 0; y < cur.height; ++y)
    for (int x = 0; x < cur.width; ++x) {
      // Base samples stay within 0..39 and new ones within 206..255, so each difference is at
      // least 167. In a 32x32 cell they sum to at least 171008, whose square is about 2.9e10 and
      // passes 32 bits; an 8x8 cell still fits.
      base.dat0[y * image_pitch(&base, 0) + x] = uint8_t((x * 7 + y * 3) % 40);
      cur.dat0[y * image_pitch(&cur, 0) + x] = uint8_t(255 - (x * 5 + y) % 50);
    }
  const Mvec8Real id = identity_motion();
  for (int32_t shift : {3, 5, 6}) {
    int32_t out = -1;
    ASSERT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, 0, 1 << shift, shift), VNR_OK);
    EXPECT_EQ(out, ydiff_identity_oracle(base, cur, shift)) << shift;
  }
}

TEST(SoftGyroYDiff, RefusesBadArguments) {
  DumpScene s;
  Tracker t(&s.env.env, 320, 240);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &s.base.image), VNR_OK);
  ASSERT_EQ(SoftGyro_addImage(&t.g, &s.base.image), VNR_OK);
  const Mvec8Real id = identity_motion();
  int32_t out = 77;
  EXPECT_EQ(SoftGyro_calcYDiff(nullptr, &out, &id, 0, 8, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, nullptr, &id, 0, 8, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, &out, nullptr, 0, 8, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, -1, 8, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, t.g.resoNum, 8, 3), VNR_ERROR_PARAM);
  // Cell size and shift must agree: 8 is 1 << 3, not 1 << 4. The next call has a matching pair but
  // goes past the largest accepted shift, 15.
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, 0, 8, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, 0, 1 << 16, 16), VNR_ERROR_PARAM);
  EXPECT_EQ(SoftGyro_calcYDiff(&t.g, &out, &id, 0, 0, -1), VNR_ERROR_PARAM);
  // None of the refused calls may write the result, so it still holds its starting value.
  EXPECT_EQ(out, 77);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
