// Level fits and the global shift search.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

// Checks the tracker's level fits and its whole-pixel shift search against motions the tests
// choose themselves. For the fits, a fixture lays blocks on a grid and computes tracked positions
// directly from a matrix, so block matching plays no part. A fit then rewrites the motion it is
// given, may set usedFlag on the blocks it kept, and reports failure through failureCode. For the
// search, the second image is a moved copy of the first, and that displacement must come back.
// Both fixtures clear failureCode after construction, so a nonzero code comes from the calls under
// test.
Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

// A tracker record (not set up), a list of block-matching blocks on a grid, and a kind-2 facade.
struct FitFixture {
  // Declared first and so destroyed last, because the members below take their memory from its
  // heap.
  TestEnv env;
  SoftGyro g;
  SoftGyroFPList list;
  MILsm lsm;
  Plane im{&env.env, 200, 160};
  explicit FitFixture(int32_t strength = 20, uint32_t kind = 2) {
    construct_SoftGyro(&g, &env.env);
    g.failureCode = 0;
    construct_SoftGyroFPList(&list, &env.env);
    construct_MILsm(&lsm, &env.env);
    EXPECT_EQ(MILsm_init(&lsm, kind, 2), VNR_OK);
    render(&im, Scene(21), identity_motion());
    FeatPntList pts;
    construct_FeatPntList(&pts, 64, &env.env);
    for (int y = 20; y <= 140; y += 30)
      for (int x = 20; x <= 180; x += 40) {
        FeatPnt p{};
        p.x = x, p.y = y, p.strength = strength;
        FeatPntList_add(&pts, &p);
      }
    EXPECT_EQ(SoftGyroFPList_set(&list, &pts, &im.image, 1), VNR_OK);
    destruct_FeatPntList(&pts);
    track_by(identity_motion());
  }
  ~FitFixture() {
    destruct_MILsm(&lsm);
    destruct_SoftGyroFPList(&list);
    destruct_SoftGyro(&g);
  }
  // Tracked positions exactly where a motion puts the blocks.
  void track_by(const Mvec8Real& m) {
    for (int32_t i = 0; i < list.num; ++i) {
      // Reference pixels enter as fixed point with 15 fraction bits: x = 20 becomes 20 * 32768 =
      // 655360. Tracked positions use the same unit, in which 1024 is 1/32 pixel.
      Mvec8Real_trans2DF32(&m, &list.trackX[i], &list.trackY[i], list.refX[i] << 15, list.refY[i] << 15);
      list.usedFlag[i] = 0;
    }
  }
  int32_t used() const {
    int32_t n = 0;
    for (int32_t i = 0; i < list.num; ++i) n += list.usedFlag[i];
    return n;
  }
};

// The limit of 3 pixel^2 is 3 * 1024 = 3072 in these units, so block 3 at 3065 is kept and block 5
// at 3074 is dropped. The values lie close to the limit on purpose of detecting a small change in
// threshold or rounding.
TEST(SoftGyroFit, WarpedFitKeepsResidualsBelowRootThree) {
  FitFixture f;
  ASSERT_GE(f.list.num, 20);
  // Two outliers of weight 0 (strength 0), so the first fit is the exact identity: residuals of
  // 53^2 + 16^2 = 3065 and 7^2 + 55^2 = 3074 in 1/1024 pixel^2.
  f.list.strength[3] = 0;
  // Rounding up instead would give 54^2 + 16^2 = 3172, above 3072, and block 3 would lose its
  // flag.
  f.list.trackX[3] += 53 * 1024 + 1023;  // the rest of the 1/32 pixel is dropped
  f.list.trackY[3] -= 16 * 1024;
  f.list.strength[5] = 0;
  f.list.trackX[5] += 7 * 1024;
  f.list.trackY[5] += 55 * 1024;
  Mvec8Real cur = identity_motion();
  ASSERT_EQ(SoftGyro_solveLevelF32Warped(&f.g, &cur, &f.list, &f.lsm), VNR_OK);
  EXPECT_EQ(f.g.failureCode, 0u);
  EXPECT_EQ(f.list.usedFlag[3], 1);
  EXPECT_EQ(f.list.usedFlag[5], 0);
  EXPECT_EQ(f.used(), f.list.num - 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(cur.m[i] / cur.m[8], identity_motion().m[i], 1e-9) << i;
}

TEST(SoftGyroFit, FailedFirstSolveKeepsThePrediction) {
  FitFixture f;
  // Every block tracked to one point: a singular system.
  for (int32_t i = 0; i < f.list.num; ++i) {
    f.list.refX[i] = 50, f.list.refY[i] = 50;
    f.list.trackX[i] = 50 << 15, f.list.trackY[i] = 50 << 15;
  }
  // A shift of (2, 1) rather than the identity, so a failed fit that reset the motion would show
  // in the byte comparison.
  const Mvec8Real pred = matrix({1, 0, 2.0, 0, 1, 1.0, 0, 0, 1});
  Mvec8Real cur = pred;
  SoftGyro_solveLevelF32Warped(&f.g, &cur, &f.list, &f.lsm);
  EXPECT_EQ(f.g.failureCode, 4u);
  EXPECT_EQ(std::memcmp(&cur, &pred, sizeof(cur)), 0);
  EXPECT_EQ(f.used(), 0);
  // A facade that refuses its calls (no solver) counts as failed too.
  FitFixture r;
  MILsm_memClear(&r.lsm);
  for (auto fit : {SoftGyro_solveLevelInt, SoftGyro_solveLevelF32, SoftGyro_solveLevelF32Warped,
                   SoftGyro_solveLevelReal, SoftGyro_solveLevelRealWarpedF32}) {
    // Both values are restored for each fit: a 4 left by the previous one would satisfy the check
    // even if this fit never set it.
    r.g.failureCode = 0;
    cur = pred;
    fit(&r.g, &cur, &r.list, &r.lsm);
    EXPECT_EQ(r.g.failureCode, 4u);
    EXPECT_EQ(std::memcmp(&cur, &pred, sizeof(cur)), 0);
  }
}

// SoftGyro_solveLevel picks the fit by fitMode. The tracked positions follow the true motion up to
// fixed-point rounding, so the tolerances bound what a mode itself loses, from 0.05 for modes 1
// and 3 to 1.5 for mode 0. Modes 0 and 4 leave usedFlag at 0, so the flags say nothing about
// success there.
TEST(SoftGyroFit, ModesRecoverAKnownMotion) {
  const Mvec8Real truth = matrix({1.01, -0.02, 3.0, 0.015, 0.99, -2.0, 1e-5, 2e-5, 1.0});
  struct Case {
    int32_t mode;
    bool sets_used;
    double tol;
  };
  const Case cases[] = {{0, false, 1.5}, {1, true, 0.05}, {3, true, 0.05}, {4, false, 0.1}, {5, true, 0.1}};
  for (const Case& c : cases) {
    FitFixture f;
    f.track_by(truth);
    Mvec8Real cur = identity_motion();
    f.g.fitMode = c.mode;
    const ErrorCode st = SoftGyro_solveLevel(&f.g, &cur, &f.list, &f.lsm);
    EXPECT_EQ(st, VNR_OK) << c.mode;
    EXPECT_EQ(f.g.failureCode, 0u) << c.mode;
    EXPECT_EQ(f.used() > 0, c.sets_used) << c.mode;
    EXPECT_LT(corner_error(cur, truth, 200, 160), c.tol) << c.mode;
  }
}

TEST(SoftGyroFit, IntegerWeightsOfNegativeStrengthsAreZeroButUsed) {
  FitFixture f(-1);
  f.track_by(matrix({1, 0, 1.0, 0, 1, 0, 0, 0, 1}));
  Mvec8Real cur = identity_motion();
  SoftGyro_solveLevelF32(&f.g, &cur, &f.list, &f.lsm);
  EXPECT_EQ(f.used(), f.list.num);  // every weight 0: marked used, and nothing to solve
  EXPECT_EQ(f.g.failureCode, 4u);
}

// This fit returns VNR_ERROR_UNSUPPORTED even when it has found the motion, so the result has to
// be read from failureCode: 0 in the seeded runs, 4 when the draws give no usable sample. It sets
// no usedFlag either.
TEST(SoftGyroFit, RandomSampleRepeatsForOneSeedAndEndsOnUntrackableDraws) {
  const Mvec8Real truth = matrix({1, 0, 2.0, 0, 1, -1.0, 0, 0, 1});
  Mvec8Real first, second;
  uint32_t seed_after[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    FitFixture f;
    f.track_by(truth);
    f.list.trackX[2] += 5 << 15;  // an outlier
    f.g.randSeed = 0x01020304u;
    Mvec8Real cur = identity_motion();
    EXPECT_EQ(SoftGyro_solveLevelRealWarped(&f.g, &cur, &f.list, &f.lsm), VNR_ERROR_UNSUPPORTED);
    EXPECT_EQ(f.g.failureCode, 0u);
    EXPECT_EQ(f.used(), 0);
    EXPECT_LT(corner_error(cur, truth, 200, 160), 0.1);
    (run == 0 ? first : second) = cur;
    seed_after[run] = f.g.randSeed;
  }
  EXPECT_EQ(std::memcmp(&first, &second, sizeof(first)), 0);
  EXPECT_EQ(seed_after[0], seed_after[1]);
  EXPECT_NE(seed_after[0], 0x01020304u);

  // An even count with every odd block untracked: after the first draw only odd blocks come up.
  FitFixture f;
  ASSERT_EQ(f.list.num % 2, 1);
  // With an even count, g mod n keeps the parity of g, so an odd g cannot select an even block.
  // With 25 blocks it could: 27 mod 25 = 2.
  f.list.num -= 1;
  for (int32_t i = 1; i < f.list.num; i += 2) f.list.trackX[i] = f.list.trackY[i] = kSoftGyroLost;
  f.g.randSeed = 1;  // g mod n is odd from the start
  const Mvec8Real pred = matrix({1, 0, 0.5, 0, 1, 0, 0, 0, 1});
  Mvec8Real cur = pred;
  EXPECT_EQ(SoftGyro_solveLevelRealWarped(&f.g, &cur, &f.list, &f.lsm), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(f.g.failureCode, 4u);
  EXPECT_EQ(std::memcmp(&cur, &pred, sizeof(cur)), 0);
}

TEST(SoftGyroFit, JointFitOfAListOutsideTheLevelsUsesItAlone) {
  FitFixture f;
  const Mvec8Real truth = matrix({1, 0, 1.5, 0, 1, 0.5, 0, 0, 1});
  f.track_by(truth);
  // Three level lists consistent with the motion at their own scales.
  SoftGyroFPList levels[3];
  // Halving a level halves the translation and leaves the linear part alone, so the shifts are
  // (1.5, 0.5), (0.75, 0.25) and (0.375, 0.125). This suffices because the motion has no
  // perspective terms.
  Mvec8Real scaled = truth;
  for (int k = 0; k < 3; ++k) {
    SoftGyroFPList& l = levels[k];
    construct_SoftGyroFPList(&l, &f.env.env);
    SoftGyroFPList_copy(&l, &f.list);
    for (int32_t i = 0; i < l.num; ++i) {
      l.refX[i] >>= k, l.refY[i] >>= k;
      Mvec8Real_trans2DF32(&scaled, &l.trackX[i], &l.trackY[i], l.refX[i] << 15, l.refY[i] << 15);
      l.usedFlag[i] = 0;
    }
    scaled.m[2] /= 2, scaled.m[5] /= 2;
  }
  f.g.levelFPLists = levels;
  f.g.resoNum = 3;
  const auto used = [](const SoftGyroFPList& l) {
    int32_t n = 0;
    for (int32_t i = 0; i < l.num; ++i) n += l.usedFlag[i];
    return n;
  };
  Mvec8Real cur = identity_motion();
  EXPECT_EQ(SoftGyro_solveLevelRealWarpedF32(&f.g, &cur, &f.list, &f.lsm), VNR_OK);
  EXPECT_LT(corner_error(cur, truth, 200, 160), 0.1);
  EXPECT_EQ(f.used(), f.list.num);
  for (const auto& l : levels) EXPECT_EQ(used(l), 0);
  // On level 0 the lists of levels 0 and 1 are joined, the coarsest one is not.
  cur = identity_motion();
  EXPECT_EQ(SoftGyro_solveLevelRealWarpedF32(&f.g, &cur, &levels[0], &f.lsm), VNR_OK);
  EXPECT_LT(corner_error(cur, truth, 200, 160), 0.1);
  EXPECT_EQ(used(levels[0]), levels[0].num);
  EXPECT_GT(used(levels[1]), levels[1].num / 2);
  EXPECT_EQ(used(levels[2]), 0);
  for (auto& l : levels) destruct_SoftGyroFPList(&l);
  // The array is local to this test and is gone before the fixture's destructor calls
  // destruct_SoftGyro, so the tracker must not keep the pointer or the count.
  f.g.levelFPLists = nullptr;
  f.g.resoNum = 0;
}

struct ShiftFixture {
  TestEnv env;
  SoftGyro g;
  Plane a{&env.env, 46, 25}, b{&env.env, 46, 25};
  ShiftFixture() {
    construct_SoftGyro(&g, &env.env);
    g.failureCode = 0;
    render(&a, Scene(31), identity_motion());
  }
  ~ShiftFixture() { destruct_SoftGyro(&g); }
  // Moves the content right by dx and down by dy: with dx = 3, b at x = 10 takes a at x = 7.
  // Clamping repeats the border pixels where the source would lie outside a.
  void shift_b(int dx, int dy) {
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 46; ++x) b.at(x, y) = a.at(std::clamp(x - dx, 0, 45), std::clamp(y - dy, 0, 24));
  }
};

TEST(SoftGyroShift, FindsAWholePixelShift) {
  ShiftFixture s;
  s.shift_b(3, -2);
  // The search starts at the prediction's whole pixels and adds its correction to the motion.
  Mvec8Real m = matrix({1, 0, 0.25, 0, 1, 0.25, 0, 0, 1});
  ASSERT_EQ(SoftGyro_estimateGlobalShift(&s.g, &m, &s.a.image, &s.b.image), VNR_OK);
  EXPECT_EQ(s.g.shiftX, 3.0);
  EXPECT_EQ(s.g.shiftY, -2.0);
  EXPECT_EQ(m.m[2], 3.25);
  EXPECT_EQ(m.m[5], -1.75);
  EXPECT_EQ(s.g.failureCode, 0u);
  // Identical frames: the centre wins.
  Mvec8Real id = identity_motion();
  ASSERT_EQ(SoftGyro_estimateGlobalShift(&s.g, &id, &s.a.image, &s.a.image), VNR_OK);
  EXPECT_EQ(s.g.shiftX, 0.0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(id.m[i], identity_motion().m[i]);
}

TEST(SoftGyroShift, RejectionsAndSkippedSearches) {
  ShiftFixture s;
  s.shift_b(2, 1);
  // A limit below the best mean: bit 8, the motion stays, the correction is still recorded.
  s.g.shiftDiffLimit = 0;
  Mvec8Real m = identity_motion();
  SoftGyro_estimateGlobalShift(&s.g, &m, &s.a.image, &s.b.image);
  EXPECT_EQ(s.g.failureCode, 8u);
  EXPECT_EQ(s.g.shiftX, 2.0);
  EXPECT_EQ(m.m[2], 0.0);
  s.g.shiftDiffLimit = 0x40000000;
  s.g.failureCode = 0;
  // A motion that puts A's centre outside A: nothing changes.
  s.g.shiftX = 99.0;
  Mvec8Real far = matrix({1, 0, 100.0, 0, 1, 0, 0, 0, 1});
  const Mvec8Real keep = far;
  SoftGyro_estimateGlobalShift(&s.g, &far, &s.a.image, &s.b.image);
  EXPECT_EQ(s.g.shiftX, 99.0);
  EXPECT_EQ(std::memcmp(&far, &keep, sizeof(far)), 0);
  // Images of two formats are not compared.
  Image words;
  construct_Image(&words, &s.env.env);
  Image_init(&words, 46, 25, nullptr, IMAGE_FORMAT_INT32);
  m = identity_motion();
  SoftGyro_estimateGlobalShift(&s.g, &m, &s.a.image, &words);
  // shiftX was still 99 before this call, so the 0 was written by it. The case with the centre
  // outside left the field alone.
  EXPECT_EQ(s.g.shiftX, 0.0);
  EXPECT_EQ(m.m[2], 0.0);
  Image_init(&words, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  // A candidate without overlap is no candidate.
  int32_t bx = 7, by = 8;
  int64_t sum = 100, area = 1;
  EXPECT_EQ(SoftGyro_calcShiftSad(&s.a.image, &s.b.image, 46, 0, &bx, &by, &sum, &area), VNR_OK);
  EXPECT_EQ(SoftGyro_calcShiftSad(&s.a.image, &s.b.image, 0, -25, &bx, &by, &sum, &area), VNR_OK);
  EXPECT_EQ(bx, 7);
  EXPECT_EQ(sum, 100);
  Plane tiny(&s.env.env, 4, 4, 0);
  EXPECT_EQ(SoftGyro_calcShiftSad(&s.a.image, &tiny.image, 10, 10, &bx, &by, &sum, &area), VNR_OK);
  EXPECT_EQ(bx, 7);
}

TEST(SoftGyroShift, SignedWordImagesAndTheRotationModel) {
  ShiftFixture s;
  s.shift_b(-3, 2);
  Image wa, wb;
  construct_Image(&wa, &s.env.env);
  construct_Image(&wb, &s.env.env);
  Image_init(&wa, 46, 25, nullptr, IMAGE_FORMAT_INT32);
  Image_init(&wb, 46, 25, nullptr, IMAGE_FORMAT_INT32);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 46; ++x) {
      // The pitch counts bytes, so the row offset is added before the cast. Values run from -9000
      // to 81 * 255 - 9000 = 11655 and cover both signs. The offset cancels in differences and the
      // factor scales all sums alike, so the best shift is that of the byte images.
      reinterpret_cast<int32_t*>(wa.dat0 + y * image_pitch(&wa, 0))[x] = 81 * s.a.at(x, y) - 9000;
      reinterpret_cast<int32_t*>(wb.dat0 + y * image_pitch(&wb, 0))[x] = 81 * s.b.at(x, y) - 9000;
    }
  Mvec8Real m = identity_motion();
  ASSERT_EQ(SoftGyro_estimateGlobalShift(&s.g, &m, &wa, &wb), VNR_OK);
  EXPECT_EQ(s.g.shiftX, -3.0);
  EXPECT_EQ(s.g.shiftY, 2.0);
  EXPECT_EQ(m.m[2], -3.0);
  // Kind 4 turns the shift into a camera rotation that moves the centre the same way.
  s.g.lsmKind = 4;
  Mvec8Real r = identity_motion();
  ASSERT_EQ(SoftGyro_estimateGlobalShift(&s.g, &r, &s.a.image, &s.b.image), VNR_OK);
  double cx, cy;
  // (23, 12) is the image centre in whole pixels. A rotation does not move all points equally, so
  // the shift is compared here, within 0.1 pixel.
  map_point(r, 23, 12, &cx, &cy);
  EXPECT_NEAR(cx - 23, -3.0, 0.1);
  EXPECT_NEAR(cy - 12, 2.0, 0.1);
  Image_init(&wa, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&wb, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

TEST(SoftGyroShift, VectorAndScalarSumsAgree) {
  std::mt19937 rng(5);
  std::vector<uint8_t> a(203), b(203);
  std::vector<int32_t> c(77), d(77);
  for (auto& v : a) v = uint8_t(rng());
  for (auto& v : b) v = uint8_t(rng());
  for (auto& v : c) v = int32_t(rng());
  for (auto& v : d) v = int32_t(rng());
  // The largest difference two 32-bit values can have, 2^32 - 1. Subtracting in 32 bits would wrap
  // it to 1, so the last check pins the widened result.
  c[3] = INT32_MIN, d[3] = INT32_MAX;
  for (int32_t n : {0, 1, 7, 8, 9, 64, 203}) {
    EXPECT_EQ(detail::shift_sad_row_u8(a.data(), b.data(), n, true),
              detail::shift_sad_row_u8(a.data(), b.data(), n, false));
  }
  for (int32_t n : {0, 1, 2, 3, 77}) {
    EXPECT_EQ(detail::shift_sad_row_s32(c.data(), d.data(), n, true),
              detail::shift_sad_row_s32(c.data(), d.data(), n, false));
  }
  EXPECT_EQ(detail::shift_sad_row_s32(c.data() + 3, d.data() + 3, 1, true), 0xFFFFFFFFull);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
