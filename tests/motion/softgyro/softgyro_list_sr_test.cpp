// Tracked-block lists and block selection.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

// Checks how blocks are chosen, stored and tracked, from single lists up to a tracker that has
// been set up. SoftGyroFeatPntList_calc picks points from an image, SoftGyroFPList_set turns them
// into blocks, and the update calls write a tracked position or a negative marker for each block.
// Several tests compare two routes to one result, such as serial against pooled work or direct
// against patch tracking, and require a minimum number of blocks so that the equality means
// something.
Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

// Ties a block list to a scope, so a test that leaves at a failed ASSERT still releases it. The
// environment must outlive it.
struct List {
  SoftGyroFPList l;
  explicit List(Environment* env) { EXPECT_EQ(construct_SoftGyroFPList(&l, env), VNR_OK); }
  ~List() { destruct_SoftGyroFPList(&l); }
};

// In the 40 x 30 image, centres are kept from 4 pixels inside each border: x from 4 to 40 - 5 =
// 35, y from 4 to 30 - 5 = 25. The points come in pairs, one on the limit and one just past it,
// and the four that remain keep their order.
TEST(SoftGyroFPList, ConstructAndBuildInTheBand) {
  TestEnv env;
  List list(&env.env);
  EXPECT_EQ(list.l.num, 0);
  EXPECT_EQ(list.l.funcTbl.init, &SoftGyroBlockHybrid_init);  // the table of kind 2
  Plane im(&env.env, 40, 30);
  render(&im, Scene(1), identity_motion());
  Points pts(&env.env, {{3, 10}, {4, 10}, {35, 10}, {36, 10}, {10, 3}, {10, 4}, {10, 25}, {10, 26}}, 9);
  ASSERT_EQ(SoftGyroFPList_set(&list.l, &pts.list, &im.image, 1), VNR_OK);
  ASSERT_EQ(list.l.num, 4);
  const int32_t want[4][2] = {{4, 10}, {35, 10}, {10, 4}, {10, 25}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.l.refX[i], want[i][0]);
    EXPECT_EQ(list.l.refY[i], want[i][1]);
    EXPECT_EQ(list.l.trackX[i], kSoftGyroLost);
    EXPECT_EQ(list.l.strength[i], 9);
  }
  EXPECT_EQ(list.l.kind, 1);
  // A second set replaces every block; a kind above 4 leaves the list empty.
  Points one(&env.env, {{20, 15}}, 3);
  ASSERT_EQ(SoftGyroFPList_set(&list.l, &one.list, &im.image, 3), VNR_OK);
  EXPECT_EQ(list.l.num, 1);
  // The old block is gone although the call fails, so a caller cannot fall back on the previous
  // contents after this error.
  EXPECT_EQ(SoftGyroFPList_set(&list.l, &one.list, &im.image, 5), VNR_ERROR_PARAM);
  EXPECT_EQ(list.l.num, 0);
  EXPECT_EQ(list.l.refX, nullptr);
  EXPECT_EQ(SoftGyroFPList_set(nullptr, &one.list, &im.image, 1), VNR_ERROR_PARAM);
}

TEST(SoftGyroFPList, PredictionsNearTheBorderAreMarked) {
  TestEnv env;
  List list(&env.env);
  Plane im(&env.env, 40, 30);
  render(&im, Scene(2), identity_motion());
  Points pts(&env.env, {{10, 10}}, 9);
  ASSERT_EQ(SoftGyroFPList_set(&list.l, &pts.list, &im.image, 1), VNR_OK);
  const int32_t ranges[2] = {3, 3};
  // A centre of exactly 3.0 pixels is searched (the block-matching window then does not fit and the
  // prediction stays); one just below is outside.
  Mvec8Real at3 = matrix({1, 0, -7.0, 0, 1, 0, 0, 0, 1});
  ASSERT_EQ(SoftGyroFPList_updatePos(&list.l, &im.image, &at3, ranges, nullptr), VNR_OK);
  EXPECT_EQ(list.l.trackX[0], 0x18000);
  EXPECT_EQ(list.l.usedFlag[0], 0);
  // One unit of 1/32768 pixel less puts the centre at 98303, against 3 * 32768 = 98304 = 0x18000
  // above. The limit therefore applies to the fixed-point position and not to a rounded pixel.
  Mvec8Real below = matrix({1, 0, -7.0 - 1.0 / 32768.0, 0, 1, 0, 0, 0, 1});
  ASSERT_EQ(SoftGyroFPList_updatePos(&list.l, &im.image, &below, ranges, nullptr), VNR_OK);
  EXPECT_EQ(list.l.trackX[0], kSoftGyroOutside);
  EXPECT_EQ(list.l.trackY[0], kSoftGyroOutside);
  EXPECT_EQ(SoftGyroFPList_updatePos(&list.l, &im.image, nullptr, ranges, nullptr), VNR_ERROR_PARAM);
}

// Blocks on a textured frame, tracked into a shifted one.
struct TrackedScene {
  TestEnv env;
  Plane base{&env.env, 200, 160}, moved{&env.env, 200, 160};
  FeatPntList points;
  TrackedScene() {
    const Scene s(9);
    render(&base, s, identity_motion());
    // The true shift is (1.4, -0.7). The tests predict (1, -1), which leaves 0.4 and 0.3 pixel to
    // find, well inside their search range of 3.
    render(&moved, s, matrix({1, 0, 1.4, 0, 1, -0.7, 0, 0, 1}));
    construct_FeatPntList(&points, 400, &env.env);
    EXPECT_EQ(SoftGyroFeatPntList_calc(&points, &base.image, 150, 7, 0, 16384, 4, nullptr), VNR_OK);
  }
  ~TrackedScene() { destruct_FeatPntList(&points); }
};

std::vector<int32_t> track_state(const SoftGyroFPList& l) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < l.num; ++i)
    v.insert(v.end(), {l.trackX[i], l.trackY[i], l.strength[i], l.usedFlag[i]});
  return v;
}

TEST(SoftGyroFPList, TwoTasksGiveTheSerialResult) {
  TrackedScene s;
  Pool pool(&s.env.env, 3);
  const int32_t ranges[2] = {3, 3};
  const Mvec8Real pred = matrix({1, 0, 1.0, 0, 1, -1.0, 0, 0, 1});
  for (uint32_t kind : {0u, 3u, 4u}) {
    List serial(&s.env.env), parallel(&s.env.env);
    ASSERT_EQ(SoftGyroFPList_set(&serial.l, &s.points, &s.base.image, kind), VNR_OK);
    ASSERT_EQ(SoftGyroFPList_set(&parallel.l, &s.points, &s.base.image, kind), VNR_OK);
    ASSERT_GT(serial.l.num, 64) << kind;
    serial.l.num = parallel.l.num = 65;  // the smallest list that is split: tasks of 32 and 33 blocks
    ASSERT_EQ(SoftGyroFPList_updatePos(&serial.l, &s.moved.image, &pred, ranges, nullptr), VNR_OK);
    ASSERT_EQ(SoftGyroFPList_updatePos(&parallel.l, &s.moved.image, &pred, ranges, &pool.ex), VNR_OK);
    EXPECT_EQ(track_state(serial.l), track_state(parallel.l)) << kind;
    // Tracked positions are nonnegative and the markers negative. Without this count, two lists
    // with every block lost would also compare equal.
    int tracked = 0;
    for (int32_t i = 0; i < serial.l.num; ++i) tracked += serial.l.trackX[i] >= 0;
    EXPECT_GT(tracked, serial.l.num / 2) << kind;
  }
}

TEST(SoftGyroFPList, PatchTrackingThroughAnIdentityTableMatchesDirectTracking) {
  TrackedScene s;
  int32_t lut[256];
  // Entry 7 holds 0x1207, whose low byte is 7, so the table maps each pixel value to itself and
  // direct tracking can serve as the reference.
  for (int i = 0; i < 256; ++i) lut[i] = i + 0x1200;  // only the low byte counts
  const int32_t ranges[2] = {3, 3};
  const Mvec8Real pred = matrix({1, 0, 1.0, 0, 1, -1.0, 0, 0, 1});
  List direct(&s.env.env), patch(&s.env.env);
  ASSERT_EQ(SoftGyroFPList_set(&direct.l, &s.points, &s.base.image, 4), VNR_OK);
  ASSERT_EQ(SoftGyroFPList_set(&patch.l, &s.points, &s.base.image, 4), VNR_OK);
  ASSERT_EQ(SoftGyroFPList_updatePos(&direct.l, &s.moved.image, &pred, ranges, nullptr), VNR_OK);
  ASSERT_EQ(SoftGyroFPList_updatePos2(&patch.l, &s.moved.image, &pred, ranges, 0, 0, lut), VNR_OK);
  int compared = 0;
  for (int32_t i = 0; i < direct.l.num; ++i) {
    int32_t qx = 0, qy = 0;
    Mvec8Real_trans2DF32(&pred, &qx, &qy, direct.l.refX[i] << 15, direct.l.refY[i] << 15);
    // Dropping the 15 fraction bits gives the pixel the patch is centred on. With ix = 193 the
    // patch spans columns 187 to 199, the last of 200; ix = 194 would need column 200.
    const int32_t ix = qx >> 15, iy = qy >> 15;
    // The 13 x 13 patch needs 6 pixels around the prediction.
    if (ix < 6 || iy < 6 || ix > 200 - 7 || iy > 160 - 7) {
      EXPECT_EQ(patch.l.trackX[i], kSoftGyroOutside) << i;
      continue;
    }
    ++compared;
    if (direct.l.trackX[i] >= 0) {
      EXPECT_EQ(patch.l.trackX[i], direct.l.trackX[i]) << i;
      EXPECT_EQ(patch.l.trackY[i], direct.l.trackY[i]) << i;
    } else {
      EXPECT_LT(patch.l.trackX[i], 0) << i;  // lost inside the patch: a negative marker
    }
  }
  EXPECT_GT(compared, 50);
}

// stErr holds two values per block: the squared residual in 1/32 pixel units, shifted right by 5,
// and a flag that is 1 for a tracked block. The first block is 2 units off and 4 >> 5 gives 0, the
// same as for the untracked second block, so only the flag tells them apart.
TEST(SoftGyroFPList, ResidualHistoryCopyAndPackedLoadCounts) {
  TestEnv env;
  Plane im(&env.env, 40, 30);
  render(&im, Scene(3), identity_motion());
  List list(&env.env);
  Points pts(&env.env, {{10, 10}, {20, 12}, {30, 14}}, 9);
  ASSERT_EQ(SoftGyroFPList_set(&list.l, &pts.list, &im.image, 1), VNR_OK);
  list.l.trackX[0] = (10 << 15) + 2048, list.l.trackY[0] = 10 << 15;   // 1/16 pixel off: 2 * 2 = 4 / 32
  list.l.trackX[1] = -5;                                               // not tracked
  list.l.trackX[2] = 30 << 15, list.l.trackY[2] = (14 << 15) + 32768;  // one pixel: 1024 >> 5 = 32
  const Mvec8Real id = identity_motion();
  ASSERT_EQ(SoftGyroFPList_updateSt(&list.l, &id), VNR_OK);
  EXPECT_EQ(list.l.stFrameNum, 1);
  EXPECT_EQ(list.l.stErr[0], 0);  // (2^2) >> 5
  EXPECT_EQ(list.l.stErr[1], 1);
  EXPECT_EQ(list.l.stErr[2], 0);
  EXPECT_EQ(list.l.stErr[3], 0);
  EXPECT_EQ(list.l.stErr[4], 32);
  EXPECT_EQ(list.l.stErr[5], 1);

  List copy(&env.env), empty(&env.env), empty_copy(&env.env);
  ASSERT_EQ(SoftGyroFPList_copy(&copy.l, &list.l), VNR_OK);
  EXPECT_EQ(track_state(copy.l), track_state(list.l));
  EXPECT_EQ(copy.l.stErr[4], 32);
  ASSERT_EQ(SoftGyroFPList_copy(&empty_copy.l, &empty.l), VNR_OK);
  EXPECT_EQ(empty_copy.l.num, 0);
  EXPECT_NE(empty_copy.l.refX, nullptr);  // room for one block

  // Counts of a packed load are checked before the list changes.
  uint8_t bytes[68] = {};
  EXPECT_EQ(SoftGyroFPList_loadPacked(&list.l, -1, bytes, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(list.l.num, 3);
  // The count is far beyond the 68 bytes supplied, so the load has to fail before it reads them or
  // gives up the old blocks.
  EXPECT_EQ(SoftGyroFPList_loadPacked(&list.l, 0x7FFFFFFF, bytes, 1), VNR_ERROR_MALLOC);
  EXPECT_EQ(list.l.num, 3);
  EXPECT_EQ(SoftGyroFPList_loadPacked(nullptr, 1, bytes, 1), VNR_OK);
}

// The rows agree with a cell side of floor(sqrt(w * h / n)), at least 4, and a step of cell / 4
// held between 2 and 8. For 320 x 240 and 256 points, 76800 / 256 = 300 gives cell 17 and step 4.
// Partial cells count, so 19 across and 15 down make 285. At 24 x 24 the lower bounds apply, and 6
// * 6 = 36 cells are fewer than the 256 points asked for.
TEST(SoftGyroSelection, CellAndStepTable) {
  struct Case {
    int32_t w, h, n, cell, step, cells;
  };
  const Case cases[] = {
      {320, 240, 256, 17, 4, 19 * 15},   {320, 240, 512, 12, 3, 27 * 20}, {24, 24, 256, 4, 2, 36},
      {30, 30, 2000, 4, 2, 64},          {384, 216, 256, 18, 4, 264},     {200, 200, 625, 8, 2, 625},
      {1920, 1080, 512, 63, 8, 31 * 18},
  };
  for (const Case& c : cases) {
    int32_t cell = 0, step = 0;
    detail::softgyro_cell_and_step(c.w, c.h, c.n, &cell, &step);
    EXPECT_EQ(cell, c.cell) << c.w << "x" << c.h << " n " << c.n;
    EXPECT_EQ(step, c.step) << c.w << "x" << c.h << " n " << c.n;
    EXPECT_EQ(detail::softgyro_cell_count(c.w, c.h, c.n), c.cells) << c.w << "x" << c.h;
  }
}

// A level without texture, or with a side of 23, gives an empty list and still VNR_OK, so a caller
// has to look at count. The 24 x 24 level does yield points, at most one for each of its 36 cells.
TEST(SoftGyroSelection, FlatSmallAndTexturedLevels) {
  TestEnv env;
  FeatPntList pts;
  construct_FeatPntList(&pts, 600, &env.env);
  Plane flat(&env.env, 64, 48, 120);
  EXPECT_EQ(SoftGyroFeatPntList_calc(&pts, &flat.image, 256, 7, 0, 16384, 4, nullptr), VNR_OK);
  EXPECT_EQ(pts.count, 0);
  Plane small(&env.env, 23, 40);
  render(&small, Scene(4), identity_motion());
  EXPECT_EQ(SoftGyroFeatPntList_calc(&pts, &small.image, 256, 7, 0, 16384, 4, nullptr), VNR_OK);
  EXPECT_EQ(pts.count, 0);
  Plane tex(&env.env, 24, 24);
  render(&tex, Scene(4), identity_motion());
  EXPECT_EQ(SoftGyroFeatPntList_calc(&pts, &tex.image, 256, 7, 0, 16384, 4, nullptr), VNR_OK);
  EXPECT_GT(pts.count, 0);
  EXPECT_LE(pts.count, 36);
  for (int32_t i = 0; i < pts.count; ++i) {
    EXPECT_EQ(pts.points[i].x % 2, 0);
    EXPECT_GE(pts.points[i].x, 4);  // the first computed grid point with window 7 and step 2
    if (i > 0) {
      EXPECT_LE(pts.points[i].strength, pts.points[i - 1].strength);
    }
  }
  // The list still holds the points of the call before. A request for 0 points clears them and is
  // not an error.
  EXPECT_EQ(SoftGyroFeatPntList_calc(&pts, &tex.image, 0, 7, 0, 16384, 4, nullptr), VNR_OK);
  EXPECT_EQ(pts.count, 0);
  destruct_FeatPntList(&pts);
}

TEST(SoftGyroSelection, ParallelResponsesGiveTheSerialPoints) {
  TestEnv env;
  Pool pool(&env.env, 4);
  Plane im(&env.env, 320, 240);
  render(&im, Scene(5), identity_motion());
  for (int32_t n : {256, 512, 40}) {
    FeatPntList a, b;
    construct_FeatPntList(&a, 800, &env.env);
    construct_FeatPntList(&b, 800, &env.env);
    ASSERT_EQ(SoftGyroFeatPntList_calc(&a, &im.image, n, 7, 0, 16384, 4, nullptr), VNR_OK);
    ASSERT_EQ(SoftGyroFeatPntList_calc(&b, &im.image, n, 7, 0, 16384, 4, &pool.ex), VNR_OK);
    ASSERT_EQ(a.count, b.count) << n;
    // The requests are met in full because the grid has cells to spare: 285 for 256 points, 540
    // for 512 and 8 * 6 = 48 for 40.
    EXPECT_EQ(a.count, n);
    EXPECT_EQ(std::memcmp(a.points, b.points, sizeof(FeatPnt) * size_t(a.count)), 0) << n;
    destruct_FeatPntList(&a);
    destruct_FeatPntList(&b);
  }
  // Slices the executor refuses are computed on the calling thread: the same points.
  Pool stopped(&env.env, 2);
  ASSERT_EQ(ParallelExecutor_shutdown(&stopped.ex), VNR_OK);
  FeatPntList a, c;
  construct_FeatPntList(&a, 800, &env.env);
  construct_FeatPntList(&c, 800, &env.env);
  ASSERT_EQ(SoftGyroFeatPntList_calc(&a, &im.image, 256, 7, 0, 16384, 4, nullptr), VNR_OK);
  ASSERT_EQ(SoftGyroFeatPntList_calc(&c, &im.image, 256, 7, 0, 16384, 4, &stopped.ex), VNR_OK);
  ASSERT_EQ(a.count, c.count);
  EXPECT_EQ(std::memcmp(a.points, c.points, sizeof(FeatPnt) * size_t(a.count)), 0);
  destruct_FeatPntList(&a);
  destruct_FeatPntList(&c);
}

TEST(SoftGyroSelection, TrackerKeepsTheStrongestOfEveryCell) {
  TestEnv env;
  Plane im(&env.env, 384, 216);
  render(&im, Scene(6), identity_motion());
  SoftGyro g;
  ASSERT_EQ(construct_SoftGyro(&g, &env.env), VNR_OK);
  // The pixel target equals the frame size, so level 0 keeps 384 x 216, whose 264 cells exceed the
  // 256 points kept. The settings go in before SoftGyro_init, which builds the levels from them.
  g.targetPixelNum = 384 * 216;
  g.normalizeFlag = 0;
  g.coarseMode = 0;
  ASSERT_EQ(SoftGyro_init(&g, 384, 216), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&g, &im.image), VNR_OK);
  // The oracle: every one of the 264 cells offered, then the 256 strongest.
  FeatPntList all;
  construct_FeatPntList(&all, 264, &env.env);
  // Reading the tracker's own level 0 makes both selections see the same pixels, so this has to
  // follow SoftGyro_setBaseImage.
  ASSERT_EQ(SoftGyroFeatPntList_calc(&all, &g.baseImages[0], 256, 7, 0, 16384, 4, nullptr), VNR_OK);
  SoftGyroFPList expect;
  construct_SoftGyroFPList(&expect, &env.env);
  ASSERT_EQ(SoftGyroFPList_set(&expect, &all, &g.baseImages[0], 4), VNR_OK);
  const SoftGyroFPList& got = g.levelFPLists[0];
  ASSERT_EQ(got.num, expect.num);
  for (int32_t i = 0; i < got.num; ++i) {
    EXPECT_EQ(got.refX[i], expect.refX[i]) << i;
    EXPECT_EQ(got.refY[i], expect.refY[i]) << i;
  }
  destruct_SoftGyroFPList(&expect);
  destruct_FeatPntList(&all);
  destruct_SoftGyro(&g);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
