// The tracker: states and refusals, set-up geometry, and motion measured end to end on textured frames.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

// Owns one tracker for the length of a scope, so it is destructed even when an ASSERT leaves the
// test early. Declare it after the TestEnv it is built on, because locals are destroyed in reverse
// order and the tracker must go first.
struct Gyro {
  SoftGyro g;
  explicit Gyro(Environment* env) { EXPECT_EQ(construct_SoftGyro(&g, env), VNR_OK); }
  ~Gyro() { destruct_SoftGyro(&g); }
  // Starts from 99 so that a getter that reports VNR_OK without writing shows up as 99 and not as
  // a plausible code.
  uint32_t code() {
    uint32_t c = 99;
    EXPECT_EQ(SoftGyro_getFailureCode(&g, &c), VNR_OK);
    return c;
  }
};

// The super-resolution settings.
void sr_settings(SoftGyro* g, int32_t w, int32_t h) {
  // With the target equal to the frame's own pixel count, level 0 keeps the full size: the
  // geometry test expects a shrink ratio of 1 from these settings.
  g->targetPixelNum = w * h;
  g->featPntNum = 512;
  g->lsmKind = 2;
  g->fitMode = 3;
  g->normalizeFlag = 0;
  g->detectionRect[0] = 0;
  g->detectionRect[1] = 0;
  // Clearing the lowest bit rounds the right and bottom edges down to even numbers, so a width of
  // 1081 would give 1080 and an even width stays as it is.
  g->detectionRect[2] = w & ~1;
  g->detectionRect[3] = h & ~1;
}

// Walks one tracker through states 0 and 1 and back. Other tests lean on the defaults checked
// first, above all the target of 76800 pixels and the minimum of 600, so changing a default also
// changes the level sizes expected elsewhere.
TEST(SoftGyroTracker, DefaultsAndStates) {
  TestEnv env;
  Gyro t(&env.env);
  SoftGyro& g = t.g;
  EXPECT_EQ(g.targetPixelNum, 76800);
  EXPECT_EQ(g.minResoPixelNum, 600);
  EXPECT_EQ(g.featPntNum, 256);
  EXPECT_EQ(g.blockKind, 4u);
  EXPECT_EQ(g.coarseMode, 1);
  EXPECT_EQ(g.shiftRefMode, 1);
  EXPECT_EQ(g.trackRange[0], 3);
  EXPECT_EQ(g.trackRange[1], 3);
  EXPECT_EQ(g.fullResoTrackRange[0], 3);
  EXPECT_EQ(g.fullResoTrackRange[1], 1);
  EXPECT_EQ(g.viewAngle, 61.0);
  EXPECT_EQ(g.shiftSearchRatio, 8192);
  EXPECT_EQ(g.shiftDiffLimit, 0x40000000);
  EXPECT_EQ(g.normalizeFlag, 1);
  EXPECT_EQ(g.fullResoLsmKind, 4u);
  EXPECT_EQ(g.state, 0);
  EXPECT_EQ(t.code(), 0x40000000u);

  Mvec8Real m;
  Mvec8F32 q;
  Plane frame(&env.env, 320, 240, 100);
  // State 0: everything but init is refused.
  EXPECT_EQ(SoftGyro_setBaseImage(&g, &frame.image), VNR_ERROR_STATE);
  EXPECT_EQ(g.failureCode, 0x40000000u);  // the state is tested before the code is cleared
  EXPECT_EQ(SoftGyro_addImage(&g, &frame.image), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_outputMvecReal(&g, &m), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_outputMvec(&g, &q), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_setState(&g, nullptr, &m), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_recalcMvec(&g, &m, 0), VNR_ERROR_STATE);

  // A successful init moves the tracker to state 1 and clears the failure code that construction
  // had set to 0x40000000.
  ASSERT_EQ(SoftGyro_init(&g, 320, 240), VNR_OK);
  EXPECT_EQ(g.state, 1);
  EXPECT_EQ(t.code(), 0u);
  // State 1: the result is the identity (normalised), not a conversion of an all-zero motion.
  ASSERT_EQ(SoftGyro_outputMvecReal(&g, &m), VNR_OK);
  // Indices 0, 4 and 8 are the diagonal. Three equal entries of 1 / sqrt(3) make the squares of
  // the nine entries add up to 1.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], (i % 4 == 0) ? 1.0 / std::sqrt(3.0) : 0.0, 1e-12) << i;
  EXPECT_EQ(SoftGyro_addImage(&g, &frame.image), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_outputMvec(&g, &q), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_recalcMvec(&g, &m, 0), VNR_ERROR_STATE);

  // Switching the code off only hides it: the field still holds 7, but the getter reports 0.
  g.failureCodeEnable = 0;
  g.failureCode = 7;
  EXPECT_EQ(t.code(), 0u);
  g.failureCodeEnable = 1;

  // memClear releases the set-up and returns to state 0.
  EXPECT_EQ(SoftGyro_memClear(&g), VNR_OK);
  EXPECT_EQ(g.state, 0);
  EXPECT_EQ(g.resoNum, 0);
  EXPECT_EQ(SoftGyro_setBaseImage(&g, &frame.image), VNR_ERROR_STATE);
  EXPECT_EQ(construct_SoftGyro(nullptr, &env.env), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_SoftGyro(&g, nullptr), VNR_ERROR_PARAM);
}

// Checks how the shrink ratio and the level sizes follow from the frame size, the pixel target and
// the smallest level allowed.
TEST(SoftGyroTracker, LevelGeometryOfFrameSizes) {
  TestEnv env;
  {
    Gyro t(&env.env);
    t.g.resoNum = 9;  // a preset level count is ignored
    ASSERT_EQ(SoftGyro_init(&t.g, 1920, 1080), VNR_OK);
    // 1920 * 1080 is 2073600 pixels, 27 times the default target of 76800. The square root of 27
    // is about 5.2, and the ratio is 5, so level 0 may hold somewhat more than the target: 384 *
    // 216 = 82944.
    EXPECT_EQ(t.g.shrinkRatio, 5);
    ASSERT_EQ(t.g.resoNum, 4);
    // Each level is half the one before, rounded down, less 1: 384 / 2 - 1 = 191 and 107 / 2 - 1 =
    // 52. After 46 x 25 = 1150 pixels the next would be 22 x 11 = 242, below the minimum of 600,
    // so four levels remain.
    const int32_t want[4][2] = {{384, 216}, {191, 107}, {94, 52}, {46, 25}};
    for (int l = 0; l < 4; ++l) {
      EXPECT_EQ(t.g.baseImages[l].width, want[l][0]);
      EXPECT_EQ(t.g.baseImages[l].height, want[l][1]);
      EXPECT_EQ(t.g.curImages[l].width, want[l][0]);
      EXPECT_EQ(t.g.baseImages[l].format, IMAGE_FORMAT_UINT8);
    }
    // The reference image has the width of the coarsest level.
    EXPECT_EQ(t.g.refImage.width, 46);
    EXPECT_EQ(t.g.detectionRect[2], 1920);  // the empty rectangle became the frame
    EXPECT_EQ(t.g.randSeed, 12345678u);
  }
  {
    Gyro t(&env.env);
    sr_settings(&t.g, 1920, 1080);
    ASSERT_EQ(SoftGyro_init(&t.g, 1920, 1080), VNR_OK);
    EXPECT_EQ(t.g.shrinkRatio, 1);
    // The same halving from the full frame gives widths 1920, 959, 478, 238, 118 and 58. A seventh
    // level of 28 x 14 = 392 pixels would fall below 600.
    ASSERT_EQ(t.g.resoNum, 6);
    EXPECT_EQ(t.g.baseImages[0].width, 1920);
    EXPECT_EQ(t.g.baseImages[5].width, 58);
    EXPECT_EQ(t.g.baseImages[5].height, 31);
  }
  {
    Gyro t(&env.env);
    t.g.shrinkRatio = 2;  // a preset ratio stays
    ASSERT_EQ(SoftGyro_init(&t.g, 640, 480), VNR_OK);
    EXPECT_EQ(t.g.shrinkRatio, 2);
  }
}

TEST(SoftGyroTracker, FailedSetUpLeavesStateZero) {
  TestEnv env;
  // One init call that must be refused. A rectangle of four zeros stands for the whole frame, and
  // `want` holds the error bits that have to be present.
  struct Case {
    const char* what;
    int32_t w, h;
    int32_t rect[4];
    uint32_t lsmKind;
    int32_t minReso;
    ErrorCode want;
  };
  const Case cases[] = {
      {"no level", 20, 20, {0, 0, 0, 0}, 0, 600, VNR_ERROR_PARAM},
      {"rectangle past the right edge", 320, 240, {8, 0, 330, 240}, 0, 600, VNR_ERROR_PARAM},
      {"rectangle above the top", 320, 240, {0, -2, 320, 200}, 0, 600, VNR_ERROR_PARAM},
      {"solver kind above 5", 320, 240, {0, 0, 0, 0}, 6, 600, VNR_ERROR_PARAM},
      {"minimum 0 never ends", 320, 240, {0, 0, 0, 0}, 0, 0, VNR_ERROR_PARAM},
  };
  for (const Case& c : cases) {
    Gyro t(&env.env);
    ASSERT_EQ(SoftGyro_init(&t.g, 320, 240), VNR_OK);  // an earlier good set-up is released too
    // The good init has replaced the empty rectangle with its 320 x 240 frame, so the rectangle is
    // written again for each case. Otherwise the 20 x 20 case would run with the old rectangle and
    // not test the missing level.
    for (int i = 0; i < 4; ++i) t.g.detectionRect[i] = c.rect[i];
    t.g.lsmKind = c.lsmKind;
    t.g.minResoPixelNum = c.minReso;
    // Only the wanted bits are compared, so a result that carries further error bits passes as
    // well.
    EXPECT_EQ(SoftGyro_init(&t.g, c.w, c.h) & c.want, c.want) << c.what;
    EXPECT_EQ(t.g.state, 0) << c.what;
    EXPECT_EQ(t.g.resoNum, 0) << c.what;
    EXPECT_EQ(t.g.baseImages, nullptr) << c.what;
    EXPECT_EQ(t.g.failureCode, 0u) << c.what;  // left as the good init set it
  }
  {
    // A heap too small for the level images: the set-up fails like a missing array.
    std::vector<uint8_t> small(64 << 10);
    // The buffer has 65536 bytes, while a full-size 8-bit level 0 of 640 x 480 needs 307200. The
    // target set below keeps level 0 at that size.
    Environment tiny;
    ASSERT_EQ(construct_Environment(&tiny, small.data(), int32_t(small.size())), VNR_OK);
    SoftGyro g;
    ASSERT_EQ(construct_SoftGyro(&g, &tiny), VNR_OK);
    g.targetPixelNum = 640 * 480;
    const ErrorCode st = SoftGyro_init(&g, 640, 480);
    // With the system allocator the small buffer does not limit the allocations, so the failure is
    // expected only from the other heaps.
    if (kProfile.heap != HeapKind::system) {
      EXPECT_EQ(st & VNR_ERROR_MALLOC, VNR_ERROR_MALLOC);
      EXPECT_EQ(g.state, 0);
      // A failed init leaves the failure code alone, so the value from construction is still
      // there.
      EXPECT_EQ(g.failureCode, 0x40000000u);
    }
    destruct_SoftGyro(&g);
    destruct_Environment(&tiny);
  }
}

TEST(SoftGyroTracker, BaseFrameSeedAndIdentityOutputs) {
  TestEnv env;
  Gyro t(&env.env);
  SoftGyro& g = t.g;
  g.normalizeFlag = 0;
  g.targetPixelNum = 160 * 120;
  ASSERT_EQ(SoftGyro_init(&g, 160, 120), VNR_OK);
  Plane frame(&env.env, 160, 120, 0);
  // The four marked pixels lie at the origin and at half the width and height. The seed expected
  // below is these bytes in this order, the first one highest: 1, 2, 3, 4 give 0x01020304.
  frame.at(0, 0) = 1;
  frame.at(80, 0) = 2;
  frame.at(0, 60) = 3;
  frame.at(80, 60) = 4;
  // A flat frame has no points: bit 1, and still state 2.
  EXPECT_EQ(SoftGyro_setBaseImage(&g, &frame.image), VNR_OK);
  EXPECT_EQ(g.state, 2);
  // Only bit 1 is tested here, so other bits may be set without failing the test.
  EXPECT_EQ(t.code() & 1u, 1u);
  EXPECT_EQ(g.randSeed, 0x01020304u);
  Mvec8Real m;
  ASSERT_EQ(SoftGyro_outputMvecReal(&g, &m), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], (i % 4 == 0) ? 1.0 / std::sqrt(3.0) : 0.0, 1e-12) << i;
  Mvec8F32 q;
  ASSERT_EQ(SoftGyro_outputMvec(&g, &q), VNR_OK);
  // The fixed-point output scales by 32768: 32768 / sqrt(3) = 18918.6, which rounds to 18919.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(q.m[i], (i % 4 == 0) ? 18919 : 0) << i;
  // Two trackers given one base frame draw from one seed.
  Gyro u(&env.env);
  u.g.normalizeFlag = 0;
  u.g.targetPixelNum = 160 * 120;
  ASSERT_EQ(SoftGyro_init(&u.g, 160, 120), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&u.g, &frame.image), VNR_OK);
  EXPECT_EQ(u.g.randSeed, g.randSeed);
}

// The rectangle starts at (16, 8), so a motion that loses the corner on the way in or out comes
// back with other numbers. The state must still be 1 afterwards, as setting a motion does not
// stand in for a base frame.
TEST(SoftGyroTracker, SetStateRoundTripsThroughTheOutput) {
  TestEnv env;
  Gyro t(&env.env);
  SoftGyro& g = t.g;
  g.detectionRect[0] = 16;
  g.detectionRect[1] = 8;
  g.detectionRect[2] = 16 + 600;
  g.detectionRect[3] = 8 + 400;
  ASSERT_EQ(SoftGyro_init(&g, 640, 480), VNR_OK);
  const Mvec8Real given = matrix({1.01, 0.02, 5.5, -0.01, 0.99, -3.25, 1e-5, -2e-5, 1.0});
  ASSERT_EQ(SoftGyro_setState(&g, nullptr, &given), VNR_OK);
  EXPECT_EQ(g.state, 1);
  Mvec8Real out;
  ASSERT_EQ(SoftGyro_outputMvecReal(&g, &out), VNR_OK);
  // The output is normalised, and a homography is defined only up to scale, so dividing by the
  // last entry makes it comparable with the given matrix, whose last entry is 1.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i] / out.m[8], given.m[i], 1e-9) << i;
}

TEST(SoftGyroTracker, RecalcNeedsABaseFrame) {
  TestEnv env;
  Gyro t(&env.env);
  ASSERT_EQ(SoftGyro_init(&t.g, 320, 240), VNR_OK);
  Mvec8Real m;
  EXPECT_EQ(SoftGyro_recalcMvec(&t.g, &m, 2), VNR_ERROR_STATE);
  EXPECT_EQ(SoftGyro_recalcMvec(nullptr, &m, 2), VNR_ERROR_PARAM);
}

// A named motion. H serves both to render the moved frame and as the truth that the measured
// motion is held against.
struct Motion {
  const char* name;
  Mvec8Real H;
};

// The rotation turns by 0.01 rad about the frame centre and then shifts by (1, 0.5): the offsets
// cancel the centre's own displacement. For 480 x 360 the x offset is 240 - 240c + 180s + 1, about
// 2.81, and the centre (240, 180) lands on (241, 180.5).
std::vector<Motion> known_motions(int32_t w, int32_t h) {
  const double c = std::cos(0.01), s = std::sin(0.01), cx = w / 2.0, cy = h / 2.0;
  return {
      {"translation", matrix({1, 0, 3.25, 0, 1, -2.5, 0, 0, 1})},
      {"small rotation",
       matrix({c, -s, cx - c * cx + s * cy + 1.0, s, c, cy - s * cx - c * cy + 0.5, 0, 0, 1})},
      {"mild perspective", matrix({1.004, 0.003, 1.5, -0.002, 0.998, 1.0, 1.5e-5, -1.0e-5, 1})},
  };
}

TEST(SoftGyroTracker, SuperResolutionSettingsFindKnownMotions) {
  TestEnv env;
  const int32_t w = 480, h = 360;
  const Scene scene(7);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  for (const Motion& m : known_motions(w, h)) {
    // A new tracker for each motion keeps the result of the previous one from serving as a
    // prediction.
    Gyro t(&env.env);
    sr_settings(&t.g, w, h);
    ASSERT_EQ(SoftGyro_init(&t.g, w, h), VNR_OK);
    ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &base.image), VNR_OK) << m.name;
    render(&moved, scene, m.H);
    EXPECT_EQ(SoftGyro_addImage(&t.g, &moved.image), VNR_OK) << m.name;
    EXPECT_EQ(t.code(), 0u) << m.name;
    Mvec8Real out;
    ASSERT_EQ(SoftGyro_outputMvecReal(&t.g, &out), VNR_OK);
    EXPECT_LT(corner_error(out, m.H, w, h), 0.5) << m.name;
  }
}

TEST(SoftGyroTracker, HdrSettingsFindKnownMotions) {
  TestEnv env;
  const int32_t w = 640, h = 480;
  const Scene scene(11);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  for (const Motion& m : known_motions(w, h)) {
    Gyro t(&env.env);
    SoftGyro& g = t.g;
    // A ratio set before init is kept, so level 0 is half size here whatever the pixel target
    // says.
    g.shrinkRatio = 2;
    g.minResoPixelNum = 1600;
    g.lsmKind = 3;
    g.fitMode = 3;
    g.coarseMode = 0;
    g.shiftRefMode = 0;
    g.normalizeFlag = 0;
    g.detectionRect[0] = 8;
    g.detectionRect[1] = 8;
    g.detectionRect[2] = w - 8;
    g.detectionRect[3] = h - 8;
    ASSERT_EQ(SoftGyro_init(&g, w, h), VNR_OK);
    ASSERT_EQ(SoftGyro_setBaseImage(&g, &base.image), VNR_OK) << m.name;
    render(&moved, scene, m.H);
    EXPECT_EQ(SoftGyro_addImage(&g, &moved.image), VNR_OK) << m.name;
    EXPECT_EQ(t.code(), 0u) << m.name;
    // With coarseMode 0 the coarsest level keeps its prediction.
    EXPECT_EQ(std::memcmp(&g.levelMvecs[g.resoNum - 1], &g.levelPredMvecs[g.resoNum - 1], sizeof(Mvec8Real)),
              0);
    Mvec8Real out;
    ASSERT_EQ(SoftGyro_outputMvecReal(&g, &out), VNR_OK);
    EXPECT_LT(corner_error(out, m.H, w, h), 0.5) << m.name;
  }
}

TEST(SoftGyroTracker, RecalcAndFixedPointOutputFollowTheMeasuredMotion) {
  TestEnv env;
  const int32_t w = 480, h = 360;
  const Scene scene(19);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  const Mvec8Real truth = matrix({1.003, 0.002, -2.5, -0.002, 1.001, 1.75, 0, 0, 1});
  render(&moved, scene, truth);
  Gyro t(&env.env);
  sr_settings(&t.g, w, h);
  ASSERT_EQ(SoftGyro_init(&t.g, w, h), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &base.image), VNR_OK);
  ASSERT_EQ(SoftGyro_addImage(&t.g, &moved.image), VNR_OK);
  Mvec8Real out, again;
  ASSERT_EQ(SoftGyro_outputMvecReal(&t.g, &out), VNR_OK);
  const Mvec8Real before = t.g.mvec;
  // Kind 2 is also the solver kind of the super-resolution settings, so the refit should land very
  // near the motion already measured. The new motion goes only to the destination.
  ASSERT_EQ(SoftGyro_recalcMvec(&t.g, &again, 2), VNR_OK);
  EXPECT_EQ(std::memcmp(&before, &t.g.mvec, sizeof(before)), 0);  // mvec stays
  EXPECT_LT(corner_error(again, out, w, h), 0.05);
  Mvec8F32 q;
  ASSERT_EQ(SoftGyro_outputMvec(&t.g, &q), VNR_OK);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(q.m[i], int32_t(std::lround(out.m[i] * 32768.0))) << i;
  // A kind that cannot take the correspondences fails the refit: bit 4, the destination untouched.
  Mvec8Real untouched = matrix({7, 7, 7, 7, 7, 7, 7, 7, 7});
  const Mvec8Real copy = untouched;
  // Cleared by hand so that the exact comparison with 4 below sees only what the refused refit
  // raises.
  t.g.failureCode = 0;
  EXPECT_NE(SoftGyro_recalcMvec(&t.g, &untouched, 9), VNR_OK);
  EXPECT_EQ(t.g.failureCode, 4u);
  EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0);
}

TEST(SoftGyroTracker, RefusedLevelFitsRaiseBitsFourAndOne) {
  TestEnv env;
  const int32_t w = 320, h = 240;
  const Scene scene(13);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  render(&moved, scene, matrix({1, 0, 1.0, 0, 1, 0.5, 0, 0, 1}));
  Gyro t(&env.env);
  t.g.fitMode = 3;
  t.g.lsmKind = 2;
  t.g.coarseMode = 0;
  ASSERT_EQ(SoftGyro_init(&t.g, w, h), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &base.image), VNR_OK);
  // Releasing the level solvers after the base frame is set leaves its points in place, so the
  // blocks can still be tracked and only the fits fail.
  for (int32_t l = 0; l < t.g.resoNum; ++l) MILsm_memClear(&t.g.levelLsm[l]);
  SoftGyro_addImage(&t.g, &moved.image);
  // 5 is bit 4 for the failed fits together with bit 1 for no block used.
  EXPECT_EQ(t.code(), 5u);  // the fits failed, and no block was used
  for (int32_t l = 0; l < t.g.resoNum - 1; ++l)
    EXPECT_EQ(std::memcmp(&t.g.levelMvecs[l], &t.g.levelPredMvecs[l], sizeof(Mvec8Real)), 0) << l;
}

TEST(SoftGyroTracker, FullResolutionRefinementInAnOffsetRectangle) {
  TestEnv env;
  const int32_t w = 640, h = 480;
  const Scene scene(17);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // A rotation about the frame centre: positions relative to the rectangle's corner would mislead the fit.
  const double c = std::cos(0.03), s = std::sin(0.03);
  // Measured from the rectangle's corner (64, 40), this rotation would have an offset wrong by
  // about (-1.2, 1.9) pixels, far beyond the 0.4 allowed below.
  const Mvec8Real truth =
      matrix({c, -s, 320 - c * 320 + s * 240 + 3.0, s, c, 240 - s * 320 - c * 240 - 2.0, 0, 0, 1});
  render(&moved, scene, truth);
  Gyro t(&env.env);
  SoftGyro& g = t.g;
  g.lsmKind = 2;
  g.fitMode = 3;
  g.normalizeFlag = 0;
  g.fullResoFlag = 1;
  g.fullResoLsmKind = 2;
  g.detectionRect[0] = 64, g.detectionRect[1] = 40, g.detectionRect[2] = 64 + 512,
  g.detectionRect[3] = 40 + 400;
  ASSERT_EQ(SoftGyro_init(&g, w, h), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&g, &base.image), VNR_OK);
  // Must stop the test on failure, since entry 0 of the lists is read next.
  ASSERT_GT(g.fullResoFPList.num, 50);
  // The full-resolution blocks sit at the level-0 centres in input-frame pixels, corner included.
  const int32_t r = g.shrinkRatio;
  // A level-0 pixel covers r x r input pixels, and r >> 1 moves from its corner to its middle.
  // With r = 2, a level position of 10 becomes 10 * 2 + 1 + 64 = 85.
  EXPECT_EQ(g.fullResoFPList.refX[0], g.levelFPLists[0].refX[0] * r + (r >> 1) + 64);
  EXPECT_EQ(g.fullResoFPList.refY[0], g.levelFPLists[0].refY[0] * r + (r >> 1) + 40);
  ASSERT_EQ(SoftGyro_addImage(&g, &moved.image), VNR_OK);
  EXPECT_EQ(g.fullResoValid, 1);
  Mvec8Real out;
  ASSERT_EQ(SoftGyro_outputMvecReal(&g, &out), VNR_OK);
  // While the refinement is valid, the output is the full-resolution motion bit for bit, not the
  // level-0 result.
  EXPECT_EQ(std::memcmp(&out, &g.fullResoMvec, sizeof(out)), 0);
  EXPECT_LT(corner_error(out, truth, w, h), 0.4);
  // Without an image there is no refinement.
  ASSERT_EQ(SoftGyro_addImage(&g, nullptr), VNR_OK);
  EXPECT_EQ(g.fullResoValid, 0);
}

TEST(SoftGyroTracker, UntrackableFrameKeepsThePrediction) {
  TestEnv env;
  const int32_t w = 320, h = 240;
  const Scene scene(3);
  Plane base(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  Gyro t(&env.env);
  t.g.coarseMode = 0;
  t.g.fitMode = 3;
  t.g.lsmKind = 2;
  ASSERT_EQ(SoftGyro_init(&t.g, w, h), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&t.g, &base.image), VNR_OK);
  // A prediction that carries every block off the image: no level is fitted.
  const Mvec8Real start = matrix({1, 0, 4000.0, 0, 1, -3000.0, 0, 0, 1});
  ASSERT_EQ(SoftGyro_setState(&t.g, nullptr, &start), VNR_OK);
  // Taken after setState, so the comparison is with the motion as the tracker holds it and not
  // with the matrix passed in.
  const Mvec8Real before = t.g.mvec;
  // The frame added is the base frame itself, so its content would match perfectly; only the
  // far-off prediction keeps the blocks from being tracked. The call still succeeds, and the loss
  // shows in the failure code alone.
  EXPECT_EQ(SoftGyro_addImage(&t.g, &base.image), VNR_OK);
  EXPECT_EQ(t.code(), 1u);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(t.g.mvec.m[i], before.m[i]) << i;
  // The statistics hold three entries per level, and the first of each must be 0.
  for (int l = 0; l < t.g.resoNum; ++l) EXPECT_EQ(t.g.levelStats[3 * l], 0) << l;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

// Folds in one byte at a time, by exclusive or and then a multiplication modulo 2^64, so the order
// of the bytes matters. Passing an earlier digest as `h` chains several blocks into one; with n =
// 0 it comes back unchanged.
uint64_t fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// The native and the ARM builds measure the same bits: a digest of one frame's levels and motion.
TEST(SoftGyroTracker, MeasuresTheSameBitsOnEveryTarget) {
  TestEnv env;
  const int32_t w = 320, h = 240;
  const Scene scene(81);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  render(&moved, scene, matrix({1.003, -0.006, 1.75, 0.006, 1.003, -2.25, 2e-6, -1e-6, 1}));
  SoftGyro g;
  ASSERT_EQ(construct_SoftGyro(&g, &env.env), VNR_OK);
  g.targetPixelNum = w * h;
  g.lsmKind = 2;
  g.fitMode = 3;
  ASSERT_EQ(SoftGyro_init(&g, w, h), VNR_OK);
  ASSERT_EQ(SoftGyro_setBaseImage(&g, &base.image), VNR_OK);
  ASSERT_EQ(SoftGyro_addImage(&g, &moved.image), VNR_OK);
  uint64_t d = fnv(g.mvec.m, sizeof(g.mvec.m));
  // Chains every level from the finest on: the tracked positions, 4 bytes each, then the level's
  // motion. Changing the order or the fields changes the digest even when the tracker is the same.
  for (int l = 0; l < g.resoNum; ++l) {
    const SoftGyroFPList& list = g.levelFPLists[l];
    d = fnv(list.trackX, size_t(list.num) * 4, d);
    d = fnv(list.trackY, size_t(list.num) * 4, d);
    d = fnv(g.levelMvecs[l].m, sizeof(g.levelMvecs[l].m), d);
  }
  // There is no tolerance: one differing bit in a position or a motion fails the test. The actual
  // digest is printed in hexadecimal.
  EXPECT_EQ(d, 0x0346de286cbe8fe3ull) << std::hex << d;
  destruct_SoftGyro(&g);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
