// The stabiliser core: the MovieStab3 dispatcher's variant selection and empty slots, and the Ver3
// variant's sizing, settings, init rules and trust measures.
#include <gtest/gtest.h>

#include <vector>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_ver3.h"
#include "moviestab_test_support.h"
#include "stabilizer_core_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks the Ver3 stabiliser through the exported calls and by reading its record after them. A
// Core is built, configured by setters and then initialised, and init derives the working size,
// the rings and the scaled thresholds from those settings. It scales some thresholds in place, so
// a second init starts from what the first one left. The last tests need no stabiliser at all:
// they hand small pixel planes straight to the two trust measures.
struct Core : test::CoreHandle {
  explicit Core(int32_t variant = MOVIESTAB3_VER3) : CoreHandle(variant, 8 << 20) {}
  // Usable only on a Core built with variant 2, since it views the object as a Ver3 record.
  MovieStab3_Ver3* ver3() { return as<MovieStab3_Ver3>(); }
};

TEST(MovieStab3, Construct_VariantsOutsideTheTableGiveNoObject) {
  // -1 and 6 are the nearest numbers on either side of the table, which runs from 0 to 5.
  for (int32_t v : {-1, 6, 100}) {
    Core c(v);
    EXPECT_EQ(c.constructed, VNR_ERROR_MALLOC) << v;
    EXPECT_EQ(c.ms.object, nullptr);
    // A record without an object is destroyed without calling a slot, and forwards nothing.
    EXPECT_EQ(MovieStab3_setFrameRate(&c.ms, 30), VNR_ERROR_STATE);
  }
  // A null record is a parameter error, unlike an unknown variant, which reports VNR_ERROR_MALLOC.
  EXPECT_EQ(construct_MovieStab3(nullptr, nullptr, 2), VNR_ERROR_PARAM);
}

TEST(MovieStab3, GetBufferSize_OfVer3AndOfUnknownVariants) {
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 3, 0, -1), -1);
  EXPECT_EQ(MovieStab3_getBufferSize(640, 480, 3, 0, 6), -1);
  // In mode 1 the step is 360 and the long side of 720 is exactly twice that, so the factor is
  // still 2 and the working image 360 x 240: 259200 + 524288 = 783488.
  EXPECT_EQ(MovieStab3_getBufferSize(720, 480, 3, 1, 2), 3 * 360 * 240 + 524288);
  EXPECT_EQ(MovieStab3_Ver3_getBufferSize(720, 480, 3, 3), -1);
  // A working image below 4 x 4 has no size.
  EXPECT_EQ(MovieStab3_Ver3_getBufferSize(6, 6, 3, 0), 0);
}

TEST(MovieStab3, EmptySlotsOfVer3_AndNullPointers) {
  Core c;
  ASSERT_EQ(c.constructed, VNR_OK);
  // Ver3 fills the time-lag slot although its timestamp slot is empty, so the two cannot be
  // treated as a pair.
  EXPECT_EQ(MovieStab3_setImageGyroTimeLag(&c.ms, 1000), VNR_OK);
  EXPECT_EQ(MovieStab3_addImageTimestamp(&c.ms, 1000), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(MovieStab3_outputMvec6F32(&c.ms, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_outputMvec6F32(nullptr, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setDetectionRect(&c.ms, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_getClippingQuadr(&c.ms, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFrameRate(nullptr, 30), VNR_ERROR_PARAM);
  double d[1] = {0};
  int32_t t[1] = {0};
  // Only the third array is missing; the count of 1 matches the others, so the null pointer alone
  // causes the refusal.
  EXPECT_EQ(MovieStab3_updateGyroData(&c.ms, d, d, nullptr, t, 1), VNR_ERROR_PARAM);
  Image im;
  // The source image is constructed so that the missing output is the only null pointer that
  // render has to refuse.
  construct_Image(&im, c.env.get());
  EXPECT_EQ(MovieStab3_render(&c.ms, nullptr, &im, nullptr), VNR_ERROR_PARAM);
}

TEST(MovieStab3Ver3, ConstructDefaults) {
  Core c;
  ASSERT_EQ(c.constructed, VNR_OK);
  const MovieStab3_Ver3* v = c.ver3();
  EXPECT_EQ(v->outputImageWidth, -1);
  EXPECT_EQ(v->outputImageHeight, -1);
  EXPECT_EQ(v->firstFrame, 1);
  EXPECT_EQ(v->frameRate, 30);
  // 0.85 in Q15: 0.85 * 32768 = 27852.8, cut to 27852.
  EXPECT_EQ(v->movingSubjectThresh, 27852);
  EXPECT_EQ(v->stabilityThresh, 1966);
  EXPECT_EQ(v->errorSuppressionLevel, 4);
  EXPECT_EQ(v->diffLimit, 15);
  EXPECT_EQ(v->contrastLimit, 20);
  EXPECT_EQ(v->featureLimit, 150);
  EXPECT_EQ(v->rawRingLength, 8);
  EXPECT_EQ(v->noMovementMask, 1u);
  EXPECT_EQ(v->imageCount, 2);
}

TEST(MovieStab3Ver3, Setters_RangesAndQ15Values) {
  Core c;
  MovieStab3* ms = &c.ms;
  // The pointer stays valid across the setters, so each new value can be read from the same
  // record.
  const MovieStab3_Ver3* v = c.ver3();
  EXPECT_EQ(MovieStab3_setDelayFrameNum(ms, 9), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setDelayFrameNum(ms, 8), VNR_OK);
  EXPECT_EQ(MovieStab3_setOutputImageSize(ms, 0, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setScanlineOrientation(ms, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFrameRate(ms, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFixLevel(ms, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setErrorSuppressionLevel(ms, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setMovingSubjectThresh(ms, 1.5), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setNoMovementThresh(ms, -0.1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, -0.1), VNR_ERROR_PARAM);
  // Scaled to Q15 this value would not fit in 32 bits.
  EXPECT_EQ(MovieStab3_setRollingShutterCoeff(ms, 1e12), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setMovingSubjectThresh(ms, 0.85), VNR_OK);
  EXPECT_EQ(v->movingSubjectThresh, int32_t(0.85 * 32768.0));
  EXPECT_EQ(MovieStab3_setFeaturelessThresh(ms, 0.02), VNR_OK);
  EXPECT_EQ(v->featurelessThresh, 655);  // a spread limit of 655 >> 5 = 20
  EXPECT_EQ(MovieStab3_setRollingShutterCoeff(ms, -0.8), VNR_OK);
  // The conversion truncates toward zero: -26214.4 becomes -26214.
  EXPECT_EQ(v->rollingShutterCoeff, int32_t(-0.8 * 32768.0));
  EXPECT_EQ(MovieStab3_setRenderEffect(ms, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_setRenderEffect(ms, 1), VNR_OK);
}

TEST(MovieStab3Ver3, ShrinkFactorAndWorkingSize) {
  struct Case {
    int32_t w, h, mode, k, ww, wh;
  };
  // The rows sit around the limit of twice the step. At step 720, 1280 keeps factor 2 while 1442
  // is just past 1440 and takes (1442 + 719) / 720 = 3; at step 180, 640 takes 819 / 180 = 4.
  const Case cases[] = {{1920, 1080, 0, 3, 640, 360},
                        {640, 480, 2, 4, 160, 120},
                        {720, 480, 1, 2, 360, 240},
                        {1280, 720, 0, 2, 640, 360},
                        {1442, 800, 0, 3, 480, 266}};
  for (const Case& cs : cases) {
    Core c;
    ASSERT_EQ(
        MovieStab3_init(&c.ms, cs.w, cs.h, cs.w - 40, cs.h - 40, IMAGE_FORMAT_YVU420_SEMIPLANAR, 3, cs.mode),
        VNR_OK);
    const MovieStab3_Ver3* v = c.ver3();
    EXPECT_EQ(v->shrinkFactor, cs.k) << cs.w;
    EXPECT_EQ(v->detector.workWidth, cs.ww) << cs.w;
    EXPECT_EQ(v->detector.workHeight, cs.wh) << cs.w;
    // The crop is the working size multiplied back, so pixels that do not fill a whole block are
    // left out: 1442 x 800 at factor 3 is cropped to 1440 x 798.
    EXPECT_EQ(v->detector.cropRight, cs.k * cs.ww);
    EXPECT_EQ(v->detector.cropBottom, cs.k * cs.wh);
  }
}

TEST(MovieStab3Ver3, Init_EmptyRectanglesBecomeTheWholeFrame) {
  Core c;
  // Left equals right, so the rectangle is empty although it is 350 rows high. The setter accepts
  // it and init replaces it.
  const velnor_Rect empty{100, 50, 100, 400};
  ASSERT_EQ(MovieStab3_setDetectionRect(&c.ms, &empty), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, IMAGE_FORMAT_YUV420_PLANAR, 3, 1), VNR_OK);
  const MovieStab3_Ver3* v = c.ver3();
  EXPECT_EQ(v->detectionRect.right, 640);
  EXPECT_EQ(v->detectionRect.bottom, 480);
  // The rendering rectangle was never set, and init fills it in the same way.
  EXPECT_EQ(v->renderingRect.left, 0);
  // The centre is kept with 15 fractional bits: half of 640 is 320, stored as 320 << 15.
  EXPECT_EQ(v->centreX, 320 << 15);
  EXPECT_EQ(v->centreY, 240 << 15);
}

TEST(MovieStab3Ver3, Init_OutputScaleOfASmallerOutputImage) {
  Core c;
  ASSERT_EQ(MovieStab3_setOutputImageSize(&c.ms, 960, 540), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 1920, 1080, 1920, 1080, IMAGE_FORMAT_YVU420_SEMIPLANAR, 3, 0), VNR_OK);
  // 65536 is 1.0 in this matrix, so the expected result is the identity even though the output is
  // half the frame in each direction.
  const Mvec6F32& s = c.ver3()->outputScale;
  EXPECT_EQ(s.a, 65536);
  EXPECT_EQ(s.d, 65536);
  EXPECT_EQ(s.b, 0);
  EXPECT_EQ(s.c, 0);
  EXPECT_EQ(s.tx, 0);
  EXPECT_EQ(s.ty, 0);
}

TEST(MovieStab3Ver3, Init_RingsMaskAndThresholdsFollowTheFrameRate) {
  // Expected values by rate: the ring is fps * 4 / 30 and at least 1, and the stability threshold
  // is 1966 * 30 / fps with truncation. 120 fps gives 16 and 491, 15 fps gives 2 and 3932, 7 fps
  // gives 1 and 8425.
  struct Case {
    int32_t fps, ring;
    uint32_t mask;
    int32_t stability;
  };
  // Below 8 frames per second the ring keeps one record and the mask one bit.
  const Case cases[] = {{30, 4, 0xFFu, 1966}, {60, 8, 0xFFFFu, 983}, {120, 16, 0xFFFFFFFFu, 491},
                        {7, 1, 1u, 8425},     {1, 1, 1u, 58980},     {15, 2, 0xFu, 3932}};
  for (const Case& cs : cases) {
    Core c;
    ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, cs.fps), VNR_OK);
    ASSERT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, IMAGE_FORMAT_YVU420_SEMIPLANAR, 3, 1), VNR_OK);
    const MovieStab3_Ver3* v = c.ver3();
    EXPECT_EQ(v->motionRingLength, cs.ring) << cs.fps;
    EXPECT_EQ(v->noMovementMask, cs.mask) << cs.fps;
    EXPECT_EQ(v->stabilityThresh, cs.stability) << cs.fps;
  }
}

TEST(MovieStab3Ver3, ReInit_TakesALongerMotionRingAndRescalesTheThresholds) {
  Core c;
  ASSERT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, IMAGE_FORMAT_YVU420_SEMIPLANAR, 3, 1), VNR_OK);
  MovieStab3_Ver3* v = c.ver3();
  // 30 fps needs 4 entries, so the 16 needed at 120 fps cannot fit in the first ring.
  EXPECT_EQ(v->motionRingCapacity, 4);
  ASSERT_EQ(MovieStab3_setFrameRate(&c.ms, 120), VNR_OK);
  // The output size has to be set before the second init and must match the 1280 x 960 image that
  // render draws into.
  ASSERT_EQ(MovieStab3_setOutputImageSize(&c.ms, 1280, 960), VNR_OK);
  ASSERT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, IMAGE_FORMAT_YVU420_SEMIPLANAR, 3, 1), VNR_OK);
  EXPECT_EQ(v->motionRingLength, 16);
  EXPECT_EQ(v->motionRingCapacity, 16);
  // Scaled again from the value the first init left.
  EXPECT_EQ(v->stabilityThresh, (1966 * 30 / 120));
  // The whole ring is usable: a run of frames writes every entry.
  std::vector<uint8_t> y(640 * 480, 100), uv(640 * 480 / 2, 128);
  // Multiplying the index by a large odd constant and taking one high byte spreads the values over
  // the plane, so the frames have texture and are not flat grey.
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t((i * 2654435761u) >> 24);
  Image in;
  construct_Image(&in, c.env.get());
  // The format has two planes: full-size luma, then interleaved chroma with half as many bytes.
  uint8_t* planes[2] = {y.data(), uv.data()};
  ASSERT_EQ(Image_init(&in, 640, 480, planes, IMAGE_FORMAT_YVU420_SEMIPLANAR), VNR_OK);
  std::vector<uint8_t> oy(1280 * 960), ouv(1280 * 960 / 2);
  Image out;
  construct_Image(&out, c.env.get());
  uint8_t* oplanes[2] = {oy.data(), ouv.data()};
  ASSERT_EQ(Image_init(&out, 1280, 960, oplanes, IMAGE_FORMAT_YVU420_SEMIPLANAR), VNR_OK);
  // 16 frames fill the ring and the seventeenth wraps, which leaves the index at 1.
  for (int32_t k = 0; k < 17; ++k) {
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &in), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    ASSERT_EQ(MovieStab3_render(&c.ms, &out, &in, nullptr), VNR_OK);
  }
  EXPECT_EQ(v->motionIndex, 17 % 16);
}

TEST(MovieStab3Ver3, Init_RefusesBadArgumentsAndReportsAFormatTheRendererDoesNotDraw) {
  Core c;
  EXPECT_EQ(MovieStab3_init(&c.ms, 0, 480, 600, 440, 28, 3, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, 63, 3, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, 28, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_init(&c.ms, 640, 480, 600, 440, 28, 3, 3), VNR_ERROR_PARAM);
  // The error codes are bits that can be combined, so the test asks only that this bit is set and
  // allows others beside it.
  EXPECT_NE(MovieStab3_init(&c.ms, 640, 480, 600, 440, IMAGE_FORMAT_YUV422_SEMIPLANAR, 3, 1) &
                VNR_ERROR_UNSUPPORTED,
            0u);
}

// Trust measures on small images built in the test.
struct Plane {
  std::vector<uint8_t> px;
  // The image points into px, so px must not be resized, and a copied Plane would still refer to
  // the pixels of the original.
  Image im{};
  Plane(int32_t w, int32_t h, Environment* env) : px(size_t(w) * h) {
    construct_Image(&im, env);
    Image_init(&im, w, h, px.data(), IMAGE_FORMAT_UINT8);
  }
  // Rows follow one another without padding, so the stride is the image width. Writes made here
  // after construction are seen through im.
  uint8_t& at(int32_t x, int32_t y) { return px[size_t(y) * im.width + x]; }
};

TEST(MovieStab3Ver3, DifferenceSearch_KeepsTheShiftOfLargestMeanDifference) {
  test::Env env;
  Plane b(12, 10, env.get()), c(12, 10, env.get());
  // b and c equal: the zero shift has difference 0; the best is some shift that maximises the mean.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) b.at(x, y) = c.at(x, y) = uint8_t(x * 20);
  uint32_t sum = 0, area = 0;
  // With a search range of 1, a shift of one column changes every overlapping pixel by 20, while a
  // purely vertical shift changes nothing.
  ver3_difference_search(&b.im, &c.im, 1, &sum, &area);
  // The shifts dx = +-1 have a difference of 20 per pixel over 11 x rows columns; the first one met
  // (dy = -1, dx = -1) wins the tie.
  EXPECT_EQ(area, 11u * 9u);
  // Moving one row and one column leaves 11 x 9 pixels in common. A shift with dy = 0 has the same
  // mean of 20 over more pixels, so only a strictly larger mean may replace the best one.
  EXPECT_EQ(sum, 20u * 11u * 9u);
  // A flat pair: every shift gives 0, the initial best (sum 0, whole area) stays.
  Plane f(12, 10, env.get()), g(12, 10, env.get());
  // The pixels of both planes are still the zeros of their vectors.
  ver3_difference_search(&f.im, &g.im, 2, &sum, &area);
  EXPECT_EQ(sum, 0u);
  EXPECT_EQ(area, 120u);
}

TEST(MovieStab3Ver3, Contrast_IsTheRoundedMeanDistanceFromMidGrey) {
  test::Env env;
  Plane p(4, 2, env.get());
  const uint8_t v[8] = {128, 128, 0, 255, 64, 192, 128, 100};
  for (int i = 0; i < 8; ++i) p.px[size_t(i)] = v[i];
  int64_t sum = 0;
  // 256 * x - 32768 is 256 times the distance from 128: 0 gives 32768, 255 gives 32512, and 64 and
  // 192 give 16384 each.
  for (uint8_t x : v) sum += std::abs(256 * int32_t(x) - 32768);
  // Half the pixel count is added before dividing so that the mean is rounded: the sum is 105216,
  // and 105220 / 8 gives 13152.
  EXPECT_EQ(ver3_contrast(&p.im), int32_t((sum + 4) / 8));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
