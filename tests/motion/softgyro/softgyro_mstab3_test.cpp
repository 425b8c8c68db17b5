// The stabiliser's build of the tracker: NEON sums of the global shift search, and three trackers with
// re-initialised coarse facades, a lent base pyramid and set states.
#include "motion/softgyro/softgyro_profile.h"
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

TEST(SoftGyroStabiliser, ShiftSearchSumsWithNeonLikeTheScalarForm) {
  static_assert(kSoftGyroProfile.shift_sad_neon);
  std::mt19937 rng(9);
  std::vector<uint8_t> a(517), b(517);
  std::vector<int32_t> c(133), d(133);
  for (auto& v : a) v = uint8_t(rng());
  for (auto& v : b) v = uint8_t(rng());
  for (auto& v : c) v = int32_t(rng());
  for (auto& v : d) v = int32_t(rng());
  for (int32_t n = 0; n <= 517; n += 11)
    ASSERT_EQ(detail::shift_sad_row_u8(a.data(), b.data(), n, true),
              detail::shift_sad_row_u8(a.data(), b.data(), n, false));
  for (int32_t n = 0; n <= 133; ++n)
    ASSERT_EQ(detail::shift_sad_row_s32(c.data(), d.data(), n, true),
              detail::shift_sad_row_s32(c.data(), d.data(), n, false));

  TestEnv env;
  SoftGyro g;
  construct_SoftGyro(&g, &env.env);
  g.failureCode = 0;
  Plane A(&env.env, 61, 37), B(&env.env, 61, 37);
  render(&A, Scene(60), identity_motion());
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 61; ++x) B.at(x, y) = A.at(std::clamp(x - 3, 0, 60), std::clamp(y + 2, 0, 36));
  Mvec8Real m = identity_motion();
  ASSERT_EQ(SoftGyro_estimateGlobalShift(&g, &m, &A.image, &B.image), VNR_OK);
  EXPECT_EQ(m.m[2], 3.0);
  EXPECT_EQ(m.m[5], -2.0);
  destruct_SoftGyro(&g);
}

void stabiliser_settings(SoftGyro* g, int32_t w, int32_t h) {
  g->targetPixelNum = std::min((w / 2) * (h / 2), 230400);
  g->lsmKind = 3;
  g->fitMode = 3;
  g->trackRange[0] = 3;
  g->trackRange[1] = 1;
  g->normalizeFlag = 0;
  g->lutFlag = 0;
}

TEST(SoftGyroStabiliser, ThreeTrackersShareAPyramidAndCoarseFacades) {
  TestEnv env;
  Pool pool(&env.env, 3);
  const int32_t w = 640, h = 480;
  const Scene scene(61);
  Plane base(&env.env, w, h), moved(&env.env, w, h);
  render(&base, scene, identity_motion());
  const Mvec8Real truth = matrix({1, 0, 2.5, 0, 1, 1.75, 0, 0, 1});
  render(&moved, scene, truth);
  SoftGyro g[3];
  for (SoftGyro& t : g) {
    ASSERT_EQ(construct_SoftGyro(&t, &env.env), VNR_OK);
    stabiliser_settings(&t, w, h);
    ASSERT_EQ(SoftGyro_init(&t, w, h), VNR_OK);
    t.executor = &pool.ex;
  }
  // Two of them fit the two coarsest levels with the rotation-and-translation model.
  for (int k = 1; k <= 2; ++k) {
    const int32_t L = g[k].resoNum;
    for (int32_t l = L - 2; l < L; ++l) ASSERT_EQ(MILsm_init(&g[k].levelLsm[l], 0, 2), VNR_OK);
  }
  ASSERT_EQ(SoftGyro_setBaseImage(&g[0], &base.image), VNR_OK);
  // The others borrow the first one's base pyramid and select their own blocks on it.
  for (int k = 1; k <= 2; ++k) {
    Image* own = g[k].baseImages;
    g[k].baseImages = g[0].baseImages;
    ASSERT_EQ(SoftGyro_setBaseImage(&g[k], nullptr), VNR_OK);
    ASSERT_EQ(SoftGyro_addImage(&g[k], &moved.image), VNR_OK);
    g[k].baseImages = own;  // restored before the next set-up or destruct
  }
  ASSERT_EQ(SoftGyro_addImage(&g[0], &moved.image), VNR_OK);
  for (SoftGyro& t : g) {
    uint32_t code = 99;
    SoftGyro_getFailureCode(&t, &code);
    EXPECT_EQ(code, 0u);
    Mvec8Real out;
    ASSERT_EQ(SoftGyro_outputMvecReal(&t, &out), VNR_OK);
    EXPECT_LT(corner_error(out, truth, w, h), 0.5);
  }
  // A set state is where the next frame's search starts.
  ASSERT_EQ(SoftGyro_setState(&g[1], nullptr, &truth), VNR_OK);
  g[1].resetMvecFlag = 0;
  ASSERT_EQ(SoftGyro_addImage(&g[1], &moved.image), VNR_OK);
  Mvec8Real out;
  SoftGyro_outputMvecReal(&g[1], &out);
  EXPECT_LT(corner_error(out, truth, w, h), 0.5);
  for (SoftGyro& t : g) destruct_SoftGyro(&t);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
