// The stabiliser core's other variants through the exported core: the dispatcher's table for every
// variant number, the gyro-led Ver3H (weights of its tests, decay, first frame, frame-rate windows) and
// the gyro-only Ver4G (no-op settings, at-rest test, row pass), and both end to end on synthetic shaky
// NV21 clips, with gyro samples that match the hand-shake.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_ver3.h"
#include "engines/moviestab/core/moviestab3_ver3h.h"
#include "engines/moviestab/core/moviestab3_ver4g.h"
#include "moviestab_test_support.h"
#include "stabilizer_clip_support.h"
#include "stabilizer_core_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs stabiliser variants on small synthetic inputs and compares both the answers of the exported
// calls and the state left in the variant's own record. The usual path is construct a Core, apply
// settings, init, then per frame feed gyro samples if there are some, addImage, stabilize, and
// read the failure bits or render. Settings that size rings and masks must come before the init
// that uses them. The weight functions of Ver3H are also called directly with plain numbers, and a
// parameterised suite at the end measures how much shake is left in whole clips.
constexpr int32_t kNV21 = IMAGE_FORMAT_YVU420_SEMIPLANAR;

using test::CoreFrame;
using test::GyroBatch;

// The heap is 16 << 20 = 16777216 bytes unless a test asks for more; the end-to-end clips pass 64
// << 20.
struct Core : test::CoreHandle {
  explicit Core(int32_t variant, int32_t heapBytes = 16 << 20) : CoreHandle(variant, heapBytes) {}
};

// Ver3's size rule, recomputed.
int32_t ver3_rule(int32_t w, int32_t h, int32_t mode) {
  // Modes 0, 1 and 2 give steps of 720, 360 and 180. A mode outside that range also lands on 180
  // here, while the core answers -1, so mode 3 is checked against the literal and not against this
  // function.
  const int32_t step = mode == 0 ? 720 : mode == 1 ? 360 : 180;
  const int32_t m = w > h ? w : h;
  // The shrink factor is 2 up to twice the step and the rounded-up quotient above it: 1920 at step
  // 720 gives (1920 + 719) / 720 = 3, and 1280 at step 360 gives 1639 / 360 = 4.
  int32_t k = m <= 2 * step ? 2 : (m + step - 1) / step;
  if (k < 3 && m > 2 * step) k = 3;
  const int32_t ww = w / k, hh = h / k;
  // Both sides are divided with truncation first, so a 6 x 6 image at factor 2 becomes 3 x 3 and
  // has no size.
  if (ww < 4 || hh < 4) return 0;
  // For 640 x 480 in mode 0 the working image is 320 x 240, so the result is 3 * 76800 + 524288 =
  // 754688.
  return 3 * ww * hh + 524288;
}

TEST(MovieStab3Variants, Dispatcher_ConstructionBufferSizesAndEmptySlotsByVariant) {
  // One line of the dispatcher's table: the variant number, the construction result, and the
  // answers of three slots that a variant may leave empty. An empty slot answers
  // VNR_ERROR_UNSUPPORTED.
  struct Row {
    int32_t variant;
    ErrorCode constructed;
    ErrorCode gyroLag, timestamp, mvec6;
  };
  const Row rows[] = {
      {0, VNR_OK, VNR_OK, VNR_ERROR_UNSUPPORTED, VNR_ERROR_UNSUPPORTED},
      {1, VNR_OK, VNR_OK, VNR_ERROR_UNSUPPORTED, VNR_ERROR_UNSUPPORTED},
      {2, VNR_OK, VNR_OK, VNR_ERROR_UNSUPPORTED, VNR_OK},
      {3, VNR_OK, VNR_OK, VNR_OK, VNR_ERROR_UNSUPPORTED},
      {4, VNR_OK, VNR_OK, VNR_OK, VNR_OK},
      {5, VNR_OK, VNR_OK, VNR_OK, VNR_ERROR_UNSUPPORTED},
  };
  for (const Row& r : rows) {
    Core c(r.variant);
    EXPECT_EQ(c.constructed, r.constructed) << r.variant;
    if (r.constructed != VNR_OK) {
      EXPECT_EQ(c.ms.object, nullptr);
      continue;
    }
    // The slots are called on an initialised object, so a refusal comes from an empty slot and not
    // from a missing init.
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK) << r.variant;
    EXPECT_EQ(MovieStab3_setImageGyroTimeLag(&c.ms, 1000), r.gyroLag) << r.variant;
    EXPECT_EQ(MovieStab3_addImageTimestamp(&c.ms, 1000), r.timestamp) << r.variant;
    Mvec6F32 m6;
    EXPECT_EQ(MovieStab3_outputMvec6F32(&c.ms, &m6), r.mvec6) << r.variant;
    // A null output is reported as a parameter error even by variants 0, 1, 3 and 5, whose slot is
    // empty, so the pointer check has to come before the slot check.
    EXPECT_EQ(MovieStab3_outputMvec6F32(&c.ms, nullptr), VNR_ERROR_PARAM) << r.variant;
    Mvec8Real m8;
    EXPECT_EQ(MovieStab3_outputMvec(&c.ms, &m8), VNR_OK) << r.variant;
  }
  // Ver4G's size whatever the arguments; Ver3H's is Ver3's rule.
  for (int32_t w : {-5, 0, 64, 1920, 100000}) {
    // The last argument is the variant number. The negative width, the -3 and the mode 7 show that
    // variant 5 uses none of the others.
    EXPECT_EQ(MovieStab3_getBufferSize(w, w, -3, 7, 5), 1048576) << w;
  }
  struct Size {
    int32_t w, h, mode;
  };
  for (const Size s :
       {Size{640, 480, 0}, Size{1920, 1080, 0}, Size{1280, 720, 1}, Size{720, 480, 2}, Size{6, 6, 0}}) {
    EXPECT_EQ(MovieStab3_getBufferSize(s.w, s.h, 3, s.mode, 4), ver3_rule(s.w, s.h, s.mode)) << s.w;
    // Variant 2 is Ver3, so this ties the two variants together directly, whatever ver3_rule
    // computes.
    EXPECT_EQ(MovieStab3_getBufferSize(s.w, s.h, 3, s.mode, 4),
              MovieStab3_getBufferSize(s.w, s.h, 3, s.mode, 2));
  }
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 3, 3, 4), -1);
}

// Ver3H.

TEST(MovieStab3Ver3H, ConstructDefaultsAndSettings) {
  Core c(MOVIESTAB3_VER3H);
  ASSERT_EQ(c.constructed, VNR_OK);
  auto* v = c.as<MovieStab3_Ver3H>();
  EXPECT_EQ(v->outputImageWidth, -1);
  EXPECT_EQ(v->firstFrame, 1);
  EXPECT_EQ(v->frameRate, 30);
  EXPECT_EQ(v->movingSubjectThresh, 27852);
  // This is the M of the moving-subject ramp, twice the distance from the threshold to 1.0 in Q15:
  // 2 * (32768 - 27852) = 9832. The weight test further down uses the same number.
  EXPECT_EQ(2 * (32768 - v->movingSubjectThresh), 9832);
  EXPECT_EQ(v->stabilityThresh, 1966);
  EXPECT_EQ(v->noMovementThresh, 0);
  EXPECT_EQ(v->featurelessThresh, 0);
  EXPECT_EQ(v->rawRingLength, 8);
  // Before init the window is a single bit; init widens it to suit the frame rate.
  EXPECT_EQ(v->noMovementMask, 1u);

  MovieStab3* ms = &c.ms;
  // The error-suppression level is checked and not kept.
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof *v);
  EXPECT_EQ(MovieStab3_setErrorSuppressionLevel(ms, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setErrorSuppressionLevel(ms, 3), VNR_OK);
  // Comparing the whole record byte by byte catches a write to any field, by the refused call as
  // well as by the accepted one.
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof *v),
            before);
  // The frame rate reaches the gyro module too.
  EXPECT_EQ(MovieStab3_setFrameRate(ms, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFrameRate(ms, 24), VNR_OK);
  // The gyro module holds its own frame rate, so a setter that changed only the variant's field
  // would leave the two out of step.
  EXPECT_EQ(v->gyro.frameRate, 24);
  EXPECT_EQ(MovieStab3_setImageGyroTimeLag(ms, -2500), VNR_OK);
  EXPECT_EQ(v->gyro.timeLag, -2500);
  // The featureless threshold: no NaN, no value whose Q15 form leaves 32 bits; 10.0 is accepted.
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, -0.5), VNR_ERROR_PARAM);
  // NaN compares false with everything, so a check made only of "less than" and "greater than"
  // tests would let it through.
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, std::nan("")), VNR_ERROR_PARAM);
  // 70000 * 32768 = 2293760000, which is above the 32-bit limit of 2147483647.
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, 70000.0), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, 10.0), VNR_OK);
  // 10.0 * 32768 = 327680, the same value that the spread limit is tried with below.
  EXPECT_EQ(v->featurelessThresh, 327680);
  EXPECT_EQ(MovieStab3_setMovingSubjectThresh(ms, 1.01), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setNoMovementThresh(ms, -0.01), VNR_ERROR_PARAM);
}

TEST(MovieStab3Ver3H, TestWeights_RampsAndTheirLimits) {
  // Moving subject at the default threshold, M = 9832.
  EXPECT_EQ(ver3h_moving_subject_weight(14748, 9832), 32768);
  EXPECT_EQ(ver3h_moving_subject_weight(9832, 9832), 0);
  // The ramp rises from 0 at M to the full 32768 at one and a half times M. Here the score is 1.25
  // * M, so (2458 << 16) / 9832 = 16384, half the weight.
  EXPECT_EQ(ver3h_moving_subject_weight(12290, 9832), int32_t((int64_t(12290 - 9832) << 16) / 9832));
  // The largest score must stop at the cap; shifted left by 16 it fits only in 64 bits.
  EXPECT_EQ(ver3h_moving_subject_weight(INT32_MAX, 9832), 32768);
  // The test itself at the default threshold: one below M changes nothing, M sets bit 2 with candidate 0,
  // which still lifts a weight below 0 to 0 and lowers none.
  {
    Core c(MOVIESTAB3_VER3H);
    auto* v = c.as<MovieStab3_Ver3H>();
    ASSERT_EQ(2 * (32768 - v->movingSubjectThresh), 9832);
    // One call of the test: the score, the weight before it, whether the failure bit is set, and
    // the weight after it.
    struct Step {
      int32_t score, weightBefore;
      bool fires;
      int32_t weightAfter;
    };
    // The weight only moves up to the candidate. Score 9833 gives 65536 / 9832 = 6 after
    // truncation, which replaces 0, and score 14748 gives 32768, which replaces 1000.
    for (const Step k : {Step{9831, 1000, false, 1000}, Step{9831, -5, false, -5}, Step{9832, 0, true, 0},
                         Step{9832, -5, true, 0}, Step{9832, 1000, true, 1000}, Step{9833, 0, true, 6},
                         Step{14748, 1000, true, 32768}, Step{0, 0, false, 0}}) {
      // The bits are cleared by hand so that a bit set by an earlier step cannot pass for this
      // one's.
      v->failureBits = 0;
      v->approachWeight = k.weightBefore;
      ver3h_moving_subject_test(v, k.score);
      EXPECT_EQ(v->failureBits, k.fires ? kMovieStab3FailMovingSubject : 0u) << k.score;
      EXPECT_EQ(v->approachWeight, k.weightAfter) << k.score << " from " << k.weightBefore;
    }
  }
  // Threshold 1.0: M = 0, the full weight.
  EXPECT_EQ(ver3h_moving_subject_weight(0, 0), 32768);
  // Spread: F above the spread always gives the full weight; a spread of 0 divides by 1.
  EXPECT_EQ(ver3h_spread_weight(21, 20), 32768);
  EXPECT_EQ(ver3h_spread_weight(5, 0), 32768);
  // Feature matches: (G - S) / G of the full weight, in 64 bits for large thresholds.
  EXPECT_EQ(ver3h_match_weight(4000, 3000), 16384);
  // The missing share is scaled by 65536 and cut at 32768: a quarter missing (3000 of 4000) gives
  // 16384, and all missing reaches the cap.
  EXPECT_EQ(ver3h_match_weight(4000, 0), 32768);
  // G comes to 4000 * 65535 = 262140000. Scaling the differences below by 65536 leaves 32 bits far
  // behind, so a 32-bit product would give a wrong weight here.
  const int64_t G = (int64_t(4000) * (65535 * 32768)) >> 15;
  EXPECT_EQ(ver3h_match_weight(G, G / 4), 32768);
  EXPECT_EQ(ver3h_match_weight(G, G - G / 4), 16384);
  // Bits 5 to 21 of the threshold, sign-extended.
  EXPECT_EQ(ver3h_spread_limit(655), 20);
  EXPECT_EQ(ver3h_spread_limit(327680), 10240);
  // 0x200000 >> 5 is 65536, the top bit of a 17-bit field, so sign extension turns it into -65536;
  // one less in the threshold gives the largest positive limit, 65535.
  EXPECT_EQ(ver3h_spread_limit(0x200000), -65536);
  EXPECT_EQ(ver3h_spread_limit(0x1FFFFF), 65535);
  EXPECT_EQ(ver3h_spread_limit(0), 0);
}

TEST(MovieStab3Ver3H, FrameRateWindows_AtLeastOneFrameAndAllBitsFrom32) {
  // The expected ring is fps * 4 / 30 with a floor of 1: 3 gives 0 and so 1, 60 gives 8, 1000
  // gives 133. At 30 fps the mask has 8 bits, and from 120 fps on it needs all 32, where a plain
  // shift of a 32-bit one by the bit count would be undefined.
  struct Case {
    int32_t fps, ring;
    uint32_t mask;
  };
  for (const Case k : {Case{3, 1, 1u}, Case{7, 1, 1u}, Case{30, 4, 0xFFu}, Case{60, 8, 0xFFFFu},
                       Case{120, 16, 0xFFFFFFFFu}, Case{1000, 133, 0xFFFFFFFFu}}) {
    Core c(MOVIESTAB3_VER3H);
    ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, k.fps), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK) << k.fps;
    auto* v = c.as<MovieStab3_Ver3H>();
    EXPECT_EQ(v->motionRingLength, k.ring) << k.fps;
    EXPECT_EQ(v->noMovementMask, k.mask) << k.fps;
    // The weight starts full, which is what lets the first frame follow the gyro prediction.
    EXPECT_EQ(v->approachWeight, 32768);
    // A still scene at a low rate: stabilize indexes the one-entry ring without fault.
    const ms3test::Scene scene(400, 320, 3);
    // Three frames are enough to wrap a ring of one entry more than once.
    for (int32_t i = 0; i < 3; ++i) {
      CoreFrame f(scene, 320, 240, {});
      ASSERT_EQ(MovieStab3_addImage(&c.ms, &f.f.image), VNR_OK);
      ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    }
  }
  // A second init at a higher rate takes a longer ring rather than writing past the first.
  Core c(MOVIESTAB3_VER3H);
  // 15 fps needs a ring of 2 and the later 240 fps needs 32, so the second init cannot reuse the
  // first allocation.
  ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, 15), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, 240), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver3H>();
  EXPECT_EQ(v->motionRingLength, 32);
  EXPECT_GE(v->motionRingCapacity, 32);
  const ms3test::Scene scene(400, 320, 3);
  // 40 frames pass the end of the 32-entry ring, so every entry is written and the index wraps.
  for (int32_t i = 0; i < 40; ++i) {
    CoreFrame f(scene, 320, 240, {});
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &f.f.image), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
  }
}

TEST(MovieStab3Ver3H, ApproachWeight_DecaysBy5PercentAFrameAndTheFirstFrameTakesThePrediction) {
  Core c(MOVIESTAB3_VER3H);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver3H>();
  const ms3test::Scene scene(400, 320, 9);
  // Gyro samples before the first frame: the first stabilize, at weight 32768, keeps their motion.
  const double f = v->gyro.focalLength;
  // The samples are built from this focal length, so a zero or unset value must stop the test
  // before it spoils them.
  ASSERT_GT(f, 100.0);
  const GyroBatch g(0, 33333, 3.0, -2.0, f);
  ASSERT_EQ(g.feed(&c.ms), VNR_OK);
  ASSERT_EQ(v->gyroFlag, 1);
  // This must be a copy taken before stabilize, which clears the prediction.
  const Mvec6F32 predicted = v->prediction;
  EXPECT_NE(predicted.tx, 0);
  int32_t expected = 32768;
  for (int32_t i = 0; i < 6; ++i) {
    CoreFrame fr(scene, 320, 240, {});
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &fr.f.image), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    if (i == 0) {
      // The first stabilize writes entry 0 of the ring, and at full weight that entry has to be
      // the gyro prediction unchanged.
      const Mvec6F32& used = v->pseudoRing[0];
      EXPECT_EQ(used.tx, predicted.tx);
      EXPECT_EQ(used.ty, predicted.ty);
      EXPECT_EQ(used.a, predicted.a);
    }
    uint32_t bits = 0;
    ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
    // 14 covers bits 1, 2 and 3. A test that fired could raise the weight again and break the
    // decay sequence checked next.
    EXPECT_EQ(bits & 14u, 0u) << i;  // no test fails on a still textured scene
    // Truncation happens on every frame, so the expected value is built step by step: 32768,
    // 31129, 29572, 28093, 26688, 25353, 24085.
    expected = int32_t(int64_t(expected) * 95 / 100);
    EXPECT_EQ(v->approachWeight, expected) << i;
    // stabilize uses up the gyro motion: with no new samples the flag and the prediction stay 0
    // for the later frames.
    EXPECT_EQ(v->gyroFlag, 0);
    EXPECT_EQ(v->prediction.tx, 0);
  }
  EXPECT_EQ(expected, 24085);
}

// Threshold 1.0 makes M zero, where even a score of 0 fires. The weight is therefore restored on
// every frame before the decay and does not shrink from frame to frame as in the test above.
TEST(MovieStab3Ver3H, MovingSubjectAtThresholdOne_FiresEveryFrameWithTheFullWeight) {
  Core c(MOVIESTAB3_VER3H);
  ASSERT_EQ(MovieStab3_setMovingSubjectThresh(&c.ms, 1.0), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver3H>();
  const ms3test::Scene scene(400, 320, 9);
  for (int32_t i = 0; i < 3; ++i) {
    CoreFrame fr(scene, 320, 240, {});
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &fr.f.image), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    uint32_t bits = 0;
    ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
    EXPECT_NE(bits & kMovieStab3FailMovingSubject, 0u) << i;
    EXPECT_EQ(v->approachWeight, 31129) << i;  // raised to 32768, then decayed once
  }
}

TEST(MovieStab3Ver3H, StillScene_SetsNoMovementOnceTheWindowIsFull) {
  Core c(MOVIESTAB3_VER3H);
  ASSERT_EQ(MovieStab3_setNoMovementThresh(&c.ms, 0.01), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  const ms3test::Scene scene(400, 320, 4);
  // 8 frames at 30 fps: the first seven leave the bit clear.
  for (int32_t i = 0; i < 10; ++i) {
    CoreFrame fr(scene, 320, 240, {});
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &fr.f.image), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    uint32_t bits = 0;
    ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
    // The bit needs all 8 bits of the window, and the eighth frame has index 7. Frames 8 and 9
    // show that it then stays set.
    EXPECT_EQ((bits & kMovieStab3FailNoMovement) != 0, i >= 7) << i;
  }
}

// Ver4G.

TEST(MovieStab3Ver4G, NoOpSettingsAnswer0EvenWithoutARecord_OthersCheckTheirRanges) {
  // These four are called directly with a null record, so they must return before touching it; the
  // values 99, 5.0 and -3.0 also show that no range is checked.
  EXPECT_EQ(MovieStab3_Ver4G_setDetectionRect(nullptr, nullptr), VNR_OK);
  EXPECT_EQ(MovieStab3_Ver4G_setErrorSuppressionLevel(nullptr, 99), VNR_OK);
  EXPECT_EQ(MovieStab3_Ver4G_setMovingSubjectThresh(nullptr, 5.0), VNR_OK);
  EXPECT_EQ(MovieStab3_Ver4G_setFeaturelessThresh(nullptr, -3.0), VNR_OK);
  EXPECT_EQ(MovieStab3_Ver4G_getBufferSize(), 1048576);
  Core c(MOVIESTAB3_VER4G);
  ASSERT_EQ(c.constructed, VNR_OK);
  auto* v = c.as<MovieStab3_Ver4G>();
  EXPECT_EQ(v->frameRate, 30);
  EXPECT_EQ(v->fixLevel, 4);
  // Ver4G keeps its thresholds as doubles and not in Q15, so they can be compared exactly with the
  // value that was set.
  EXPECT_EQ(v->stabilityThresh, 0.03);
  EXPECT_EQ(v->rollingShutterCoeff, 0.0);
  MovieStab3* ms = &c.ms;
  // A snapshot of the whole record, taken before the four no-op settings are sent through the
  // dispatcher.
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof *v);
  EXPECT_EQ(MovieStab3_setMovingSubjectThresh(ms, 5.0), VNR_OK);
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, 5.0), VNR_OK);
  EXPECT_EQ(MovieStab3_setErrorSuppressionLevel(ms, 12), VNR_OK);
  const velnor_Rect r{1, 2, 3, 4};
  EXPECT_EQ(MovieStab3_setDetectionRect(ms, &r), VNR_OK);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof *v),
            before);

  EXPECT_EQ(MovieStab3_setFrameRate(ms, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFrameRate(ms, 60), VNR_OK);
  // The frame rate, the rolling-shutter coefficient and the time lag each have to reach the gyro
  // module, which reads its own fields.
  EXPECT_EQ(v->gyro.frameRate, 60);
  EXPECT_EQ(MovieStab3_setFixLevel(ms, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFixLevel(ms, 6), VNR_OK);
  EXPECT_EQ(v->fixLevel, 6);
  EXPECT_EQ(MovieStab3_setNoMovementThresh(ms, 1.5), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setNoMovementThresh(ms, 0.25), VNR_OK);
  EXPECT_EQ(v->noMovementThresh, 0.25);
  EXPECT_EQ(MovieStab3_setDelayFrameNum(ms, 9), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setScanlineOrientation(ms, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setOutputImageSize(ms, 0, 5), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setRollingShutterCoeff(ms, 0.5), VNR_OK);
  EXPECT_EQ(v->gyro.rollingShutterCoeff, 0.5);
  EXPECT_EQ(MovieStab3_setImageGyroTimeLag(ms, 700), VNR_OK);
  EXPECT_EQ(v->gyro.timeLag, 700);
  // Each of these three calls spoils one argument of the valid init that follows: the format, then
  // the 3, then the mode.
  EXPECT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, 63, 3, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, kNV21, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, kNV21, 3, 3), VNR_ERROR_PARAM);
  ASSERT_EQ(MovieStab3_init(ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
  // addImage only clears the failure bits.
  v->failureBits = 9;
  EXPECT_EQ(MovieStab3_Ver4G_addImage(v, nullptr), VNR_ERROR_PARAM);
  // The null image is refused before the bits are cleared, so the 9 set by hand survives.
  EXPECT_EQ(v->failureBits, 9u);
  test::Frame fr(320, 240, kNV21);
  EXPECT_EQ(MovieStab3_addImage(ms, &fr.image), VNR_OK);
  EXPECT_EQ(v->failureBits, 0u);
}

TEST(MovieStab3Ver4G, AtRest_NeverAtThresholdZero_AfterFourStillFramesAtAPositiveOne) {
  for (double threshold : {0.0, 0.01}) {
    Core c(MOVIESTAB3_VER4G);
    ASSERT_EQ(MovieStab3_setNoMovementThresh(&c.ms, threshold), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    auto* v = c.as<MovieStab3_Ver4G>();
    // At 30 fps the ring holds 4 entries and the rest window 4 bits, half of Ver3H's window.
    EXPECT_EQ(v->stabilityRingLength, 4);
    EXPECT_EQ(v->noMovementMask, 15u);
    test::Frame fr(320, 240, kNV21);
    // No gyro samples are fed, so every frame counts as still. Twelve frames are three full
    // windows, long enough to show that threshold 0 never sets the bit.
    for (int32_t i = 0; i < 12; ++i) {
      ASSERT_EQ(MovieStab3_addImage(&c.ms, &fr.image), VNR_OK);
      ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
      uint32_t bits = 0;
      ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
      const bool rest = (bits & kMovieStab3FailNoMovement) != 0;
      // The window of 4 fills on the fourth frame, index 3.
      EXPECT_EQ(rest, threshold > 0.0 && i >= 3) << threshold << " frame " << i;
    }
  }
}

TEST(MovieStab3Ver4G, FrameRateWindowsAndReinitAtAHigherRate) {
  struct Case {
    int32_t fps, ring;
    uint32_t mask;
  };
  for (const Case k : {Case{3, 1, 1u}, Case{30, 4, 15u}, Case{240, 32, 0xFFFFFFFFu}}) {
    Core c(MOVIESTAB3_VER4G);
    // The first init at 10 fps leaves a ring of one entry, so the inits at 30 and 240 fps both
    // have to grow it.
    ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, 10), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, k.fps), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    auto* v = c.as<MovieStab3_Ver4G>();
    EXPECT_EQ(v->stabilityRingLength, k.ring) << k.fps;
    EXPECT_EQ(v->noMovementMask, k.mask) << k.fps;
    test::Frame fr(320, 240, kNV21);
    // More frames than the longest ring of 32, so writing wraps in every case.
    for (int32_t i = 0; i < 40; ++i) {
      ASSERT_EQ(MovieStab3_addImage(&c.ms, &fr.image), VNR_OK);
      ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    }
  }
}

TEST(MovieStab3Ver4G, GyroMotion_IsThePanAndTiltOfTheSamples) {
  Core c(MOVIESTAB3_VER4G);
  ASSERT_EQ(MovieStab3_setImageGyroTimeLag(&c.ms, -33333), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 640, 480, 576, 432, kNV21, 3, 1), VNR_OK);
  auto* v = c.as<MovieStab3_Ver4G>();
  // The same focal length turns pixels into angles in GyroBatch and angles back into pixels in the
  // core, so it is read from the record after init.
  const double f = v->gyro.focalLength;
  EXPECT_NEAR(f, 0.5 * 640 / std::tan(22.5 * M_PI / 180.0), 1e-6);
  for (int32_t k = 1; k <= 3; ++k) {
    // The batches follow one another without a gap, starting at 0, 33333 and 66666, each carrying
    // the same motion.
    const GyroBatch g(33333 * (k - 1), 33333, 4.0, -3.0, f);
    ASSERT_EQ(g.feed(&c.ms), VNR_OK);
  }
  // The view panned right and tilted up: the content moves left and down.
  EXPECT_NEAR(v->gyroMotion.m[2], -4.0, 0.25);
  // Elements 2 and 5 are the shifts in x and y. Both have the opposite sign of the pan and tilt
  // given to the batch, so 4 and -3 come back as -4 and 3.
  EXPECT_NEAR(v->gyroMotion.m[5], 3.0, 0.25);
}

TEST(MovieStab3Ver4G, RowPass_CoefficientZeroLeavesTheLatticeAndEveryVertexStaysInside) {
  for (double coeff : {0.0, 0.8}) {
    Core c(MOVIESTAB3_VER4G);
    ASSERT_EQ(MovieStab3_setRollingShutterCoeff(&c.ms, coeff), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 320, 240, 288, 216, kNV21, 3, 1), VNR_OK);
    auto* v = c.as<MovieStab3_Ver4G>();
    const double f = v->gyro.focalLength;
    for (int32_t k = 1; k <= 4; ++k) {
      GyroBatch g(33333 * (k - 1), 33333, 2.0, 1.0, f);
      // The batch is not const here because its z samples are overwritten to add the roll to the
      // pan and tilt.
      for (double& z : g.z) z = 0.6;  // a roll about the optical axis
      ASSERT_EQ(g.feed(&c.ms), VNR_OK);
      test::Frame fr(320, 240, kNV21);
      ASSERT_EQ(MovieStab3_addImage(&c.ms, &fr.image), VNR_OK);
      ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    }
    MovieStab3_RendererParams* grid = &v->renderGrid;
    const int64_t n = int64_t(grid->columns) * grid->rows;
    // The vertices must be copied first: the calculation below writes its lattice into the same
    // grid arrays.
    std::vector<double> gx(grid->mappedX, grid->mappedX + n), gy(grid->mappedY, grid->mappedY + n);
    // The lattice of the render correction alone, for comparison.
    ASSERT_EQ(MovieStab3_RendererParams_calc(grid, &v->outputTransform), VNR_OK);
    double moved = 0;
    for (int64_t i = 0; i < n; ++i) {
      EXPECT_TRUE(std::isfinite(gx[size_t(i)]) && std::isfinite(gy[size_t(i)]));
      // A margin of one pixel is required on each side of the 320 x 240 frame, with the row pass
      // on as well as off.
      EXPECT_GE(gx[size_t(i)], 1.0);
      EXPECT_LE(gx[size_t(i)], 319.0);
      EXPECT_GE(gy[size_t(i)], 1.0);
      EXPECT_LE(gy[size_t(i)], 239.0);
      // The largest distance of a vertex from its place without the row pass. It has to vanish at
      // coefficient 0 and be visible at 0.8.
      moved = std::max(moved, std::hypot(gx[size_t(i)] - grid->mappedX[i], gy[size_t(i)] - grid->mappedY[i]));
    }
    if (coeff == 0.0) {
      EXPECT_LT(moved, 1e-9);
    } else {
      EXPECT_GT(moved, 0.01);
    }
    // After stabilize the roll angle is kept as the starting point for the next frame.
    EXPECT_EQ(v->previousRotation, v->gyro.angleZ);
  }
}

// End to end through the exported core: a shaky textured NV21 clip (translations), each variant's
// output moves a small fraction of its input, by an estimate that owes nothing to the engine.
struct EndToEnd {
  int32_t variant;
  bool gyro;
  int32_t w, h, frames;
  // Largest allowed share of the input shake in the output; 0.25 means that at least three
  // quarters must be gone.
  double maxRatio;
  size_t settle;  // frames left out of the measure
};

class VariantShake : public ::testing::TestWithParam<EndToEnd> {};

TEST_P(VariantShake, RemovesMostOfTheShake) {
  const EndToEnd p = GetParam();
  // The multiplication and division bind tighter than the mask, which clears the lowest bit
  // because NV21 chroma has half the size: 1280 * 5 / 6 = 1066 and 720 * 5 / 6 = 600.
  const int32_t w = p.w, h = p.h, ow = w * 5 / 6 & ~1, oh = h * 5 / 6 & ~1;
  // The scene is 160 pixels larger than the frame both ways, so the shaken view still has texture
  // at its borders.
  const ms3test::Scene scene(w + 160, h + 160, 7);
  Core c(p.variant, 64 << 20);
  ASSERT_EQ(c.constructed, VNR_OK);
  MovieStab3* ms = &c.ms;
  // The gyro window of a frame spans its own sample interval (the samples come with the frame).
  if (p.gyro) {
    ASSERT_EQ(MovieStab3_setImageGyroTimeLag(ms, -33333), VNR_OK);
  }
  ASSERT_EQ(MovieStab3_setDelayFrameNum(ms, 0), VNR_OK);
  ASSERT_EQ(MovieStab3_init(ms, w, h, ow, oh, kNV21, 3, 1), VNR_OK);
  // The focal length of the default view angle, 45 degrees across the width.
  const double f = 0.5 * w / std::tan(22.5 * M_PI / 180.0);
  test::ShakeRecord record(w, h, ow, oh);
  // Starting from the pose of frame 0 makes the first gyro batch a zero motion.
  ms3test::Pose prev = ms3test::hand_shake(0, 6.0, 0.0);
  for (int32_t k = 0; k < p.frames; ++k) {
    const ms3test::Pose pose = ms3test::hand_shake(k, 6.0, 0.0);
    if (p.gyro) {
      // The batch carries only the change since the last frame, since a gyro measures rate and not
      // position.
      const GyroBatch g(33333 * k, 33333, pose.dx - prev.dx, pose.dy - prev.dy, f);
      ASSERT_EQ(g.feed(ms), VNR_OK);
    }
    prev = pose;
    CoreFrame in(scene, w, h, pose);
    test::Frame out(ow, oh, kNV21);
    // The gyro samples of a frame have to be in before its stabilize, and render uses the result
    // of that call on the same input image.
    ASSERT_EQ(MovieStab3_addImage(ms, &in.f.image), VNR_OK) << k;
    ASSERT_EQ(MovieStab3_stabilize(ms), VNR_OK) << k;
    ASSERT_EQ(MovieStab3_render(ms, &out.image, &in.f.image, nullptr), VNR_OK) << k;
    record.add(in, out);
  }
  double before = 0.0, after = 0.0;
  record.measure(p.settle, &before, &after);
  // This guards the ratio below: a clip that hardly moved would make the comparison meaningless.
  EXPECT_GT(before, 3.0);
  EXPECT_LT(after, p.maxRatio * before) << "before " << before << " after " << after;
}

// The image-only run gets 72 frames and leaves out the first 40, while the gyro runs settle within
// 8. The 720p clips are cut to 12 frames.
INSTANTIATE_TEST_SUITE_P(Variants, VariantShake,
                         ::testing::Values(EndToEnd{MOVIESTAB3_VER3H, false, 480, 360, 72, 0.25, 40},
                                           EndToEnd{MOVIESTAB3_VER3H, true, 480, 360, 36, 0.25, 8},
                                           EndToEnd{MOVIESTAB3_VER4G, true, 480, 360, 36, 0.25, 8},
                                           EndToEnd{MOVIESTAB3_VER3H, true, 1280, 720, 12, 0.25, 4},
                                           EndToEnd{MOVIESTAB3_VER4G, true, 1280, 720, 12, 0.25, 4}),
                         [](const ::testing::TestParamInfo<EndToEnd>& i) {
                           const EndToEnd& e = i.param;
                           // The names must be unique within the suite and use only letters,
                           // digits and underscores; the first becomes Ver3HImage360p.
                           return std::string(e.variant == MOVIESTAB3_VER3H ? "Ver3H" : "Ver4G") +
                                  (e.gyro ? "Gyro" : "Image") + std::to_string(e.h) + "p";
                         });

}  // namespace
}  // namespace vnr::VNR_INSTANCE
