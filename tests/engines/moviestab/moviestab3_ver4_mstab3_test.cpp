// The software-gyro variants Ver4 and Ver4H through the exported core: their buffer size (the tracker
// formulas recomputed here), construction defaults and settings, the windows at 30 frames per second,
// Ver4's moving-subject hold, Ver4H's weight ramps, the no-movement bit on a still scene, re-init, and
// shake removal end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_ver4.h"
#include "moviestab_test_support.h"
#include "stabilizer_clip_support.h"
#include "stabilizer_core_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kNV21 = IMAGE_FORMAT_YVU420_SEMIPLANAR;

using test::CoreFrame;
using test::GyroBatch;

struct Core : test::CoreHandle {
  explicit Core(int32_t variant, int32_t heapBytes = 48 << 20) : CoreHandle(variant, heapBytes) {}
};

// The buffer size: the tracker's frames for a target of a quarter of the frame, at most 230400 pixels.
int64_t expected_size(int32_t w, int32_t h, int32_t n) {
  const int64_t size =
      test::tracker_frames_bytes(w, h, n, std::min<int64_t>(int64_t(h / 2) * (w / 2), 230400));
  return size > INT32_MAX ? -1 : size;
}

TEST(MovieStab3Ver4, BufferSize_TrackerFormulasTooSmallAndTooLarge) {
  struct Case {
    int32_t w, h, n;
  };
  for (const Case c : {Case{640, 480, 3}, Case{1920, 1080, 3}, Case{1280, 720, 5}, Case{320, 240, 2},
                       Case{3840, 2160, 3}, Case{100, 40, 3}}) {
    for (int32_t v : {MOVIESTAB3_VER4, MOVIESTAB3_VER4H}) {
      EXPECT_EQ(MovieStab3_getBufferSize(c.w, c.h, c.n, 0, v), expected_size(c.w, c.h, c.n))
          << c.w << "x" << c.h;
    }
  }
  // A frame too small for one level.
  EXPECT_EQ(MovieStab3_getBufferSize(30, 20, 3, 0, MOVIESTAB3_VER4), -1);
  EXPECT_EQ(MovieStab3_getBufferSize(30, 20, 3, 0, MOVIESTAB3_VER4H), -1);
  // n x 2^19 passes 32 bits from n = 4096: no wrapped size.
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 4096, 0, MOVIESTAB3_VER4), -1);
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 100000, 0, MOVIESTAB3_VER4H), -1);
  EXPECT_GT(MovieStab3_getBufferSize(640, 480, 1000, 0, MOVIESTAB3_VER4), 0);
}

TEST(MovieStab3Ver4, ConstructionSettingsAndWindowsAt30Fps) {
  for (int32_t variant : {MOVIESTAB3_VER4, MOVIESTAB3_VER4H}) {
    Core c(variant);
    ASSERT_EQ(c.constructed, VNR_OK);
    auto* v = c.as<MovieStab3_Ver4Common>();
    // Ver4H gets Ver4's frame rate, fix level and thresholds: init and stabilize divide by the rate.
    EXPECT_EQ(v->frameRate, 30);
    EXPECT_EQ(v->fixLevel, 4);
    EXPECT_EQ(v->stabilityThresh, 0.03);
    EXPECT_EQ(v->movingSubjectThresh, 0.0);
    EXPECT_EQ(v->outputImageWidth, -1);
    MovieStab3* ms = &c.ms;
    EXPECT_EQ(MovieStab3_setMovingSubjectThresh(ms, 1.5), VNR_ERROR_PARAM);
    EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, -0.1), VNR_ERROR_PARAM);
    EXPECT_EQ(MovieStab3_setNoMovementThresh(ms, std::nan("")), VNR_ERROR_PARAM);
    EXPECT_EQ(MovieStab3_setFrameRate(ms, 0), VNR_ERROR_PARAM);
    EXPECT_EQ(MovieStab3_setDelayFrameNum(ms, 9), VNR_ERROR_PARAM);
    EXPECT_EQ(MovieStab3_setErrorSuppressionLevel(ms, 9),
              variant == MOVIESTAB3_VER4 ? VNR_ERROR_PARAM : VNR_OK);
    EXPECT_EQ(MovieStab3_setRollingShutterCoeff(ms, 0.25), VNR_OK);
    EXPECT_EQ(v->gyro.rollingShutterCoeff, variant == MOVIESTAB3_VER4H ? 0.25 : 0.0);
    EXPECT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, kNV21, 1, 1), VNR_ERROR_PARAM);
    ASSERT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    EXPECT_EQ(v->stabilityRingLength, 4);
    EXPECT_EQ(v->noMovementMask, 15u);
    EXPECT_EQ(v->firstFrame, 1);
    EXPECT_EQ(v->storeCapacity, 192);
    if (variant == MOVIESTAB3_VER4) {
      EXPECT_EQ(c.as<MovieStab3_Ver4>()->holdLength, 16);
    }
    for (const SoftGyro& t : v->trackers) {
      EXPECT_EQ(t.featPntNum, 192);
      EXPECT_EQ(t.lsmKind, 3u);
      EXPECT_EQ(t.fitMode, 3);
      EXPECT_GE(t.resoNum, 1);
    }
  }
}

TEST(MovieStab3Ver4H, WeightRamps) {
  EXPECT_DOUBLE_EQ(ver4h_moving_subject_weight(0.4, 0.5), 0.4);
  EXPECT_DOUBLE_EQ(ver4h_moving_subject_weight(0.25, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(ver4h_moving_subject_weight(0.6, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(ver4h_moving_subject_weight(std::numeric_limits<double>::quiet_NaN(), 0.5), 0.0);
  // Threshold 1.0: the infinite quotient is clamped to 1.
  EXPECT_DOUBLE_EQ(ver4h_moving_subject_weight(0.5, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(ver4h_featureless_weight(0.25 * 32768, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(ver4h_featureless_weight(0.45 * 32768, 0.5), 0.2);
  EXPECT_DOUBLE_EQ(ver4h_featureless_weight(0.6 * 32768, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(ver4h_featureless_weight(0.9 * 32768, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(ver4h_featureless_weight(32768, 1.0), 0.0);
}

// Still textured frames: the stability registers fill, and a moving-subject threshold above the tracking
// ratio sets bit 4 and the hold; with the threshold back at 0 the bit stays for the 16 frames of the hold;
// a frame that is not steady ends the hold at once.
TEST(MovieStab3Ver4, MovingSubjectHold_SixteenFramesAndItsReset) {
  Core c(MOVIESTAB3_VER4);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver4>();
  const ms3test::Scene scene(480, 400, 5);
  const CoreFrame still(scene, 320, 240, {});
  auto frame = [&](const CoreFrame& f) {
    EXPECT_EQ(MovieStab3_addImage(&c.ms, &f.f.image), VNR_OK);
    EXPECT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    uint32_t bits = 0;
    EXPECT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
    return bits;
  };
  ASSERT_EQ(MovieStab3_setMovingSubjectThresh(&c.ms, 1.0), VNR_OK);
  for (int32_t i = 0; i < 6; ++i) frame(still);
  ASSERT_EQ(v->halfRegister & 15u, 15u);
  EXPECT_GT(v->trackingRatio, 0.5);
  EXPECT_NE(frame(still) & kMovieStab3FailMovingSubject, 0u);
  EXPECT_EQ(v->holdCounter, 16);
  ASSERT_EQ(MovieStab3_setMovingSubjectThresh(&c.ms, 0.0), VNR_OK);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_NE(frame(still) & kMovieStab3FailMovingSubject, 0u) << i;
    EXPECT_EQ(v->holdCounter, 15 - i);
  }
  EXPECT_EQ(frame(still) & kMovieStab3FailMovingSubject, 0u);
  // Hold again, then a jump: the camera is not steady and the hold ends.
  ASSERT_EQ(MovieStab3_setMovingSubjectThresh(&c.ms, 1.0), VNR_OK);
  EXPECT_NE(frame(still) & kMovieStab3FailMovingSubject, 0u);
  ASSERT_EQ(MovieStab3_setMovingSubjectThresh(&c.ms, 0.0), VNR_OK);
  const CoreFrame moved(scene, 320, 240, {40.0, 25.0, 0.0});
  frame(moved);
  EXPECT_EQ(v->holdCounter, 0);
}

// Ver4H: a failed test raises the weight by its ramp, then every frame takes 95 % of it.
TEST(MovieStab3Ver4H, WeightRaisedByTheRampThenDecays) {
  Core c(MOVIESTAB3_VER4H);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver4H>();
  const ms3test::Scene scene(480, 400, 5);
  const CoreFrame still(scene, 320, 240, {});
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &still.f.image), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    EXPECT_EQ(v->approachWeight, 0.0);
  }
  // Featureless threshold 1.0: every texture is below it and the ramp's divisor is 0: the full weight.
  ASSERT_EQ(MovieStab3_setFeaturelessThresh(&c.ms, 1.0), VNR_OK);
  ASSERT_EQ(MovieStab3_addImage(&c.ms, &still.f.image), VNR_OK);
  ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
  uint32_t bits = 0;
  ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
  EXPECT_NE(bits & kMovieStab3FailFeatureless, 0u);
  EXPECT_DOUBLE_EQ(v->approachWeight, 0.95);
  ASSERT_EQ(MovieStab3_setFeaturelessThresh(&c.ms, 0.0), VNR_OK);
  ASSERT_EQ(MovieStab3_addImage(&c.ms, &still.f.image), VNR_OK);
  ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
  EXPECT_DOUBLE_EQ(v->approachWeight, 0.95 * 0.95);
}

// Ver4H with a delay of 1 bends the lattice row by row against the rolling shutter; every vertex stays one
// pixel inside the rendering rectangle. Without a rolling-shutter coefficient the lattice is the
// correction's alone.
TEST(MovieStab3Ver4H, RowPassAtDelayOne_KeepsTheLatticeInside) {
  for (double coeff : {0.0, 0.6}) {
    Core c(MOVIESTAB3_VER4H);
    ASSERT_EQ(MovieStab3_setRollingShutterCoeff(&c.ms, coeff), VNR_OK);
    ASSERT_EQ(MovieStab3_setDelayFrameNum(&c.ms, 1), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    auto* v = c.as<MovieStab3_Ver4H>();
    const ms3test::Scene scene(480, 400, 8);
    for (int32_t k = 0; k < 6; ++k) {
      const CoreFrame f(scene, 320, 240, {4.0 * k, 2.0 * k, 0.01 * k});
      ASSERT_EQ(MovieStab3_addImage(&c.ms, &f.f.image), VNR_OK);
      ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    }
    MovieStab3_RendererParams* grid = &v->renderGrid;
    const int64_t n = int64_t(grid->columns) * grid->rows;
    const std::vector<double> gx(grid->mappedX, grid->mappedX + n);
    ASSERT_EQ(MovieStab3_RendererParams_calc(grid, &v->outputTransform), VNR_OK);
    double moved = 0;
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_TRUE(std::isfinite(gx[size_t(i)]));
      EXPECT_GE(gx[size_t(i)], 1.0);
      EXPECT_LE(gx[size_t(i)], 319.0);
      moved = std::max(moved, std::abs(gx[size_t(i)] - grid->mappedX[i]));
    }
    if (coeff == 0.0) {
      EXPECT_LT(moved, 1e-9);
    } else {
      EXPECT_GT(moved, 0.05);
    }
  }
}

// At rest: at 30 fps the no-movement bit needs four frames in a row that are stable, fixed and still
// within the threshold. A still textured scene sets it from the fourth frame on; a step to a new view
// fills the stability ring with one large motion for four frames, and four still frames after that
// set it again. A threshold of 0 is never met.
TEST(MovieStab3Ver4, StillScene_SetsNoMovementAfterFourStillFramesAndNeverAtThresholdZero) {
  for (int32_t variant : {MOVIESTAB3_VER4, MOVIESTAB3_VER4H}) {
    for (double threshold : {0.0, 0.01}) {
      Core c(variant);
      test::expect_no_movement_over_still_views(
          variant == MOVIESTAB3_VER4 ? "Ver4" : "Ver4H", c, threshold,
          [&] { return MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1); },
          [&] { return c.as<MovieStab3_Ver4Common>()->noMovementMask; });
    }
  }
}

// A flat frame gives the trackers no blocks: the tracking ratio is not a number and sets no bit 4.
TEST(MovieStab3Ver4, FlatFrames_NoRatioNoMovingSubject) {
  Core c(MOVIESTAB3_VER4);
  ASSERT_EQ(MovieStab3_setMovingSubjectThresh(&c.ms, 1.0), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver4>();
  test::Frame flat(320, 240, kNV21);
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x) flat.at(0, x, y) = 120;
  for (int32_t i = 0; i < 8; ++i) {
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &flat.image) & ~VNR_ERROR_STATE, VNR_OK);
    MovieStab3_stabilize(&c.ms);
    uint32_t bits = 0;
    ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
    if (std::isnan(v->trackingRatio)) {
      EXPECT_EQ(bits & kMovieStab3FailMovingSubject, 0u) << i;
    }
  }
  EXPECT_TRUE(std::isnan(v->trackingRatio));
}

TEST(MovieStab3Ver4, ReinitAtAHigherRateAndALowerMode_TakesLargerBlocks) {
  for (int32_t variant : {MOVIESTAB3_VER4, MOVIESTAB3_VER4H}) {
    Core c(variant);
    ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, 5), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 2), VNR_OK);
    auto* v = c.as<MovieStab3_Ver4Common>();
    EXPECT_EQ(v->stabilityRingLength, 1);
    EXPECT_EQ(v->noMovementMask, 1u);
    EXPECT_EQ(v->storeCapacity, 128);
    ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, 60), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 0), VNR_OK);
    EXPECT_EQ(v->stabilityRingLength, 8);
    EXPECT_GE(v->stabilityRingCapacity, 8);
    EXPECT_EQ(v->storeCapacity, 256);
    const ms3test::Scene scene(480, 400, 5);
    for (int32_t k = 0; k < 10; ++k) {
      const CoreFrame f(scene, 320, 240, ms3test::hand_shake(k, 4.0, 0.0));
      ASSERT_EQ(MovieStab3_addImage(&c.ms, &f.f.image), VNR_OK);
      ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    }
  }
}

TEST(MovieStab3Ver4, FirstFrame_MeasuresIdentityAndOutputRawMvecGivesTheNewestMotion) {
  Core c(MOVIESTAB3_VER4);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  const ms3test::Scene scene(480, 400, 11);
  const CoreFrame f0(scene, 320, 240, {}), f1(scene, 320, 240, {4.0, -2.0, 0.0});
  ASSERT_EQ(MovieStab3_addImage(&c.ms, &f0.f.image), VNR_OK);
  ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
  Mvec8Real raw;
  ASSERT_EQ(MovieStab3_outputRawMvec(&c.ms, &raw, nullptr), VNR_OK);
  EXPECT_NEAR(raw.m[2], 0.0, 1e-6);
  EXPECT_NEAR(raw.m[5], 0.0, 1e-6);
  ASSERT_EQ(MovieStab3_addImage(&c.ms, &f1.f.image), VNR_OK);
  ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
  ASSERT_EQ(MovieStab3_outputRawMvec(&c.ms, &raw, nullptr), VNR_OK);
  // The view moved right and down: the content moves left and up.
  EXPECT_NEAR(raw.m[2] / raw.m[8], -4.0, 0.3);
  EXPECT_NEAR(raw.m[5] / raw.m[8], 2.0, 0.3);
}

struct EndToEnd {
  int32_t variant;
  bool gyro;
  int32_t w, h, frames;
  size_t settle;
};

class Ver4Shake : public ::testing::TestWithParam<EndToEnd> {};

TEST_P(Ver4Shake, RemovesMostOfTheShake) {
  const EndToEnd p = GetParam();
  const int32_t w = p.w, h = p.h, ow = w * 5 / 6 & ~1, oh = h * 5 / 6 & ~1;
  const ms3test::Scene scene(w + 160, h + 160, 7);
  Core c(p.variant, 96 << 20);
  ASSERT_EQ(c.constructed, VNR_OK);
  MovieStab3* ms = &c.ms;
  if (p.gyro) {
    ASSERT_EQ(MovieStab3_setImageGyroTimeLag(ms, -33333), VNR_OK);
  }
  ASSERT_EQ(MovieStab3_init(ms, w, h, ow, oh, kNV21, 3, 1), VNR_OK);
  const double f = 0.5 * w / std::tan(22.5 * M_PI / 180.0);
  test::ShakeRecord record(w, h, ow, oh);
  ms3test::Pose prev = ms3test::hand_shake(0, 6.0, 0.0);
  for (int32_t k = 0; k < p.frames; ++k) {
    const ms3test::Pose pose = ms3test::hand_shake(k, 6.0, 0.0);
    if (p.gyro) {
      const GyroBatch g(33333 * k, 33333, pose.dx - prev.dx, pose.dy - prev.dy, f);
      ASSERT_EQ(g.feed(ms), VNR_OK);
    }
    prev = pose;
    CoreFrame in(scene, w, h, pose);
    test::Frame out(ow, oh, kNV21);
    ASSERT_EQ(MovieStab3_addImage(ms, &in.f.image), VNR_OK) << k;
    ASSERT_EQ(MovieStab3_stabilize(ms), VNR_OK) << k;
    ASSERT_EQ(MovieStab3_render(ms, &out.image, &in.f.image, nullptr), VNR_OK) << k;
    record.add(in, out);
  }
  double before = 0.0, after = 0.0;
  record.measure(p.settle, &before, &after);
  EXPECT_GT(before, 3.0);
  EXPECT_LT(after, 0.25 * before) << "before " << before << " after " << after;
}

INSTANTIATE_TEST_SUITE_P(Variants, Ver4Shake,
                         ::testing::Values(EndToEnd{MOVIESTAB3_VER4, false, 480, 360, 36, 8},
                                           EndToEnd{MOVIESTAB3_VER4H, true, 480, 360, 36, 8},
                                           EndToEnd{MOVIESTAB3_VER4H, false, 480, 360, 36, 8},
                                           EndToEnd{MOVIESTAB3_VER4, false, 1280, 720, 12, 4},
                                           EndToEnd{MOVIESTAB3_VER4H, true, 1280, 720, 12, 4}),
                         [](const ::testing::TestParamInfo<EndToEnd>& i) {
                           const EndToEnd& e = i.param;
                           return std::string(e.variant == MOVIESTAB3_VER4 ? "Ver4" : "Ver4H") +
                                  (e.gyro ? "Gyro" : "Image") + std::to_string(e.h) + "p";
                         });

}  // namespace
}  // namespace vnr::VNR_INSTANCE
