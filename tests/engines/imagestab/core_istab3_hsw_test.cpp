// The core's run set-up, its frame motion detection and relative rectangle, and alignment and auto
// scaling through the renderer and the direct kernels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core_test_support.h"
#include "imageproc/imageproc_resize.h"

namespace vnr::VNR_INSTANCE {
namespace {

using core_test::CoreFixture;
using core_test::Frame;
using core_test::Motion;
using core_test::q15_model;
using core_test::Texture;

// Which call first runs the frame measures differs between builds; GatingOfTheFirstDetection picks
// its expected flag from this constant.
constexpr bool kGated = kImageStabProfile.detection_gated_by_first_frame;

// ---------------------------------------------------------------------------------------------------
// Set-up

TEST(CoreSetup, GhostBlocksAndMaps) {
  struct Case {
    // The fixture leaves ghostBlockSize alone, so begin chooses it from the frame size. The block
    // counts follow by division: 1920 / 4 = 480 and 1080 / 4 = 270, while 4000 / 8 = 500 and 3000
    // / 8 = 375.
    int32_t W, H, block, bx, by;
  } cases[] = {{1920, 1080, 4, 480, 270}, {1280, 720, 4, 320, 180}, {4000, 3000, 8, 500, 375}};
  for (const Case& c : cases) {
    CoreFixture fx(c.W, c.H, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR);
    Frame base(IMAGE_FORMAT_YVU420_SEMIPLANAR, c.W, c.H);
    ASSERT_EQ(ImageStab3_begin(fx.core.get(), &base.im, 4), VNR_OK) << c.W;
    const ImageStab3& k = *fx.core;
    EXPECT_EQ(k.ghostBlockSize, c.block);
    EXPECT_EQ(k.blocksX, c.bx);
    EXPECT_EQ(k.blocksY, c.by);
    for (const Image* m : {&k.ghostMap, &k.coarseDiffMap, &k.accumCountMap}) {
      EXPECT_EQ(m->width, c.bx);
      EXPECT_EQ(m->height, c.by);
      EXPECT_EQ(m->format, IMAGE_FORMAT_UINT8);
    }
    const uint8_t* z = k.coarseDiffMap.dat0;
    EXPECT_TRUE(std::all_of(z, z + c.bx * c.by, [](uint8_t v) { return v == 0; }));
    // A quarter of the block's pixels, then the halving: 16 / 4 = 4 gives 2, and 64 / 4 = 16 gives
    // 8. SettingsChecks sees the unhalved 4 for its 4:2:2 layouts.
    EXPECT_EQ(k.ghostChromaSamples, c.block == 4 ? 2 : 8);  // halved for 4:2:0
    // The shift is the base-2 logarithm of the block size, so both must change together.
    EXPECT_EQ(k.ghostBlockShift, c.block == 4 ? 2 : 3);
    // Entry 0 is 128; the later ones fit 128 * i / (i + 1) rounded up: 64 for i = 1, 85.33
    // becoming 86 for i = 2, and 96 for i = 3.
    const uint8_t weights[4] = {128, 64, 86, 96};
    EXPECT_TRUE(std::equal(weights, weights + 4, k.frameWeights));
    // Until a relative rectangle has been calculated the whole frame counts as covered, which is
    // what auto scaling starts from when no frame was aligned.
    EXPECT_EQ(k.coveredRect.right, c.W);
    EXPECT_EQ(k.firstFrame, 1);
    EXPECT_EQ(k.rendererParams.gridRows, 10);
    // This layout goes through the renderer's grid, so no direct kernel is chosen. Formats 24 and
    // 17 get one in SettingsChecks.
    EXPECT_EQ(k.namedKernels.draw, nullptr);
    EXPECT_EQ(k.blockMap.blockShift, 6u);
    EXPECT_EQ(k.blockMap.records, nullptr);
    EXPECT_EQ(k.detector.blockSize, 5);
    EXPECT_EQ(k.executor.settings.callerParticipates, 1);
  }
}

TEST(CoreSetup, SettingsChecks) {
  constexpr int32_t W = 320, H = 240;
  struct Case {
    const char* name;
    // A ghostBlock of 0 leaves the choice to begin; other values are requests that begin may
    // refuse, as it does with 12.
    int32_t format, W, H, ghostBlock;
    Rect detection, margin;
    ErrorCode want;
  } cases[] = {
      {"detection beyond width", 26, W, H, 0, {0, 0, W + 4, H}, {}, VNR_ERROR_GENERIC},
      {"margin beyond height", 26, W, H, 0, {}, {0, 0, W, H + 1}, VNR_ERROR_GENERIC},
      {"negative detection left", 26, W, H, 0, {-2, 0, 100, 100}, {}, VNR_ERROR_GENERIC},
      {"ghost block 12", 26, W, H, 12, {}, {}, VNR_ERROR_UNSUPPORTED},
      {"odd width", 26, W + 1, H, 0, {}, {}, VNR_ERROR_PARAM},
      {"odd height", 24, W, H - 1, 0, {}, {}, VNR_ERROR_PARAM},
      {"narrower than its ghost block", 24, 6, 64, 8, {}, {}, VNR_ERROR_PARAM},
      {"semi-planar 4:2:2", 24, W, H, 0, {}, {}, VNR_OK},
      {"interleaved", 17, W, H, 0, {}, {}, VNR_OK},
  };
  for (const Case& c : cases) {
    CoreFixture fx(c.W, c.H, 3, c.format);
    Frame base(c.format, c.W, c.H);
    // The settings have to be in place before begin, which validates them against the frame and
    // fills in the defaults.
    fx.core->detectionRect = c.detection;
    fx.core->marginRect = c.margin;
    fx.core->ghostBlockSize = c.ghostBlock;
    // The error code tells the causes apart: rectangles outside the frame give GENERIC, a block
    // size that is not offered gives UNSUPPORTED, and dimensions that do not suit the layout or
    // the block give PARAM.
    EXPECT_EQ(ImageStab3_begin(fx.core.get(), &base.im, 3), c.want) << c.name;
    if (c.want == VNR_OK) {
      EXPECT_EQ(fx.core->ghostChromaSamples, 4) << c.name;
      EXPECT_NE(fx.core->namedKernels.draw, nullptr) << c.name;
      EXPECT_EQ(fx.core->detectionRect.right, W);  // an empty rectangle covers the frame
    }
  }
}

// The differences and the overflow results are checked on every platform; the full sum is compared
// for 32-bit pointers only.
TEST(CoreSetup, BufferSize) {
  // One more frame in the run costs 513 bytes, the same factor that multiplies the frame count in
  // the full sum below.
  EXPECT_EQ(ImageStab3_getBufferSize(1920, 1080, 5, 28) - ImageStab3_getBufferSize(1920, 1080, 4, 28), 513);
  EXPECT_EQ(ImageStab3_getBufferSize(1920, 1080, 4, 28) - ImageStab3_getBufferSize(1920, 1080, 4, 15),
            131072 - 256);
  // The size is returned as a signed 32-bit number, so a request that does not fit must come back
  // as -1. Here the pixel count alone is 2^40.
  EXPECT_EQ(ImageStab3_getBufferSize(1 << 20, 1 << 20, 4, 28), -1);
  // The frame count can overflow too: 5000000 * 513 = 2565000000, above the 32-bit limit of
  // 2147483647.
  EXPECT_EQ(ImageStab3_getBufferSize(1920, 1080, 5000000, 28), -1);
#if UINTPTR_MAX == 0xFFFFFFFF
  // 1920 x 1080: S = 960 x 540, B = 480 x 270.
  EXPECT_EQ(ImageStab3_getBufferSize(1920, 1080, 4, 28), ParallelExecutor_getBufferSize(16, 16, 24, 16) +
                                                             5 * 960 * 540 + 3 * 480 * 270 + 5 * 1920 +
                                                             513 * 4 + 262288 + 131072);
#endif
}

TEST(CoreSetup, RepeatedBeginReleasesTheEarlierBlocks) {
  // The heap holds exactly one run. Every begin after the first fails at its last step (the detector is
  // already begun) after taking new maps and weights; each must release the earlier ones first, or the
  // heap runs out long before the fiftieth.
  CoreFixture fx(320, 240, 3, 26);
  Frame base(26, 320, 240);
  ASSERT_EQ(ImageStab3_begin(fx.core.get(), &base.im, 3), VNR_OK);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(ImageStab3_begin(fx.core.get(), &base.im, 3), VNR_ERROR_STATE) << i;
  const uint8_t weights[3] = {128, 64, 86};
  // The last begin failed only after writing its weights, so the three entries must still be
  // readable and correct.
  EXPECT_TRUE(std::equal(weights, weights + 3, fx.core->frameWeights));
}

// ---------------------------------------------------------------------------------------------------
// Detection

struct DetectRun {
  static constexpr int32_t W = 640, H = 480, F = IMAGE_FORMAT_YVU420_SEMIPLANAR;
  CoreFixture fx{W, H, 4, F};
  Texture tex{12345};
  Frame base{F, W, H};
  // The degrees of freedom are set before begin, and the base is painted with the identity motion,
  // so the texture and the base share coordinates.
  explicit DetectRun(int32_t dof = 6) {
    fx.core->detector.modelType = dof;
    core_test::paint(base, tex, Motion{});
  }
  // Kept out of the constructor so that a test can change thresholds, rectangles or the base image
  // first.
  ErrorCode begin() { return ImageStab3_begin(fx.core.get(), &base.im, 4); }
  // Paints the base's own texture seen through m, so detecting this frame against the base should
  // give back m.
  Frame frame(const Motion& m) {
    Frame f(F, W, H);
    core_test::paint(f, tex, m);
    return f;
  }
};

// Returns the largest distance, in pixels, between the detected Q15 model and the true motion at
// the four corner pixels. The difference of two affine maps is itself affine, so its length peaks
// at a corner and this value bounds the error over the whole frame.
double corner_error(const Mvec6F32& r, const Motion& m, int32_t W, int32_t H) {
  double worst = 0;
  for (double x : {0.0, double(W - 1)})
    for (double y : {0.0, double(H - 1)}) {
      double u, v;
      m.map(x, y, u, v);
      // The coefficients and translations are both Q15: a tx of 65536 is a shift of 2 pixels.
      const double ru = (r.a * x + r.b * y + r.tx) / 32768.0, rv = (r.c * x + r.d * y + r.ty) / 32768.0;
      worst = std::max(worst, std::hypot(ru - u, rv - v));
    }
  return worst;
}

TEST(CoreDetect, KnownMotionsPerDegreesOfFreedom) {
  struct Case {
    // The motion of each case stays within its model: 2 has a shift only, 4 adds rotation and
    // uniform scale, 6 takes a general affine map.
    int32_t dof;
    Motion m;
  } cases[] = {
      {2, Motion::rotation(0, 320, 240, 6.0, -4.0)},
      {4, Motion::rotation(1.0, 320, 240, 2.0, 4.0, 1.01)},
      {6, Motion{1.005, 0.01, 3.0, -0.008, 0.995, -2.0}},
  };
  for (const Case& c : cases) {
    DetectRun run(c.dof);
    ASSERT_EQ(run.begin(), VNR_OK);
    ImageStab3& k = *run.fx.core;
    // The first detection of a run takes the base itself. It has nothing to measure against, so it
    // must give the exact identity, with no flags, and clear firstFrame.
    ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
    const Mvec6F32 id{32768, 0, 0, 0, 32768, 0};
    // A byte comparison, not a tolerance: a measured near-identity would fail here.
    EXPECT_EQ(std::memcmp(&k.detector.result, &id, sizeof id), 0);
    EXPECT_EQ(k.motionFlags, 0u);
    EXPECT_EQ(k.firstFrame, 0);
    Frame f = run.frame(c.m);
    ASSERT_EQ(ImageStab3_detectMotion(&k, &f.im), VNR_OK);
    EXPECT_LT(corner_error(k.detector.result, c.m, DetectRun::W, DetectRun::H), 0.5) << "dof " << c.dof;
    // A later frame is measured against the base, not against its predecessor.
    ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
    EXPECT_LT(corner_error(k.detector.result, Motion{}, DetectRun::W, DetectRun::H), 0.5) << "dof " << c.dof;
  }
}

TEST(CoreDetect, RotationLevels) {
  const Motion rot = Motion::rotation(0.5, 320, 240, 1, 1);
  // A threshold of -1 turns the rotation flag off, while 0 raises it for a linear part that is not
  // the identity. Half a degree is enough: sin(0.5 deg) is about 0.0087, or 286 in Q15.
  for (int32_t threshold : {-1, 0}) {
    DetectRun run(4);
    run.fx.core->rotationThreshold = threshold;
    ASSERT_EQ(run.begin(), VNR_OK);
    ImageStab3& k = *run.fx.core;
    ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
    EXPECT_EQ(k.motionFlags & 2, 0u);  // the base is the identity
    Frame f = run.frame(rot);
    ASSERT_EQ(ImageStab3_detectMotion(&k, &f.im), VNR_OK);
    const Mvec6F32& m = k.detector.result;
    const bool linearIdentity = m.a == 32768 && m.b == 0 && m.c == 0 && m.d == 32768;
    // Guards the check below: without a detected rotation, a clear flag at threshold -1 would
    // prove nothing.
    EXPECT_FALSE(linearIdentity);
    EXPECT_EQ((k.motionFlags & 2) != 0, threshold == 0) << threshold;
  }
}

TEST(CoreDetect, FeaturelessBaseFlagsEveryLaterFrame) {
  DetectRun run(6);
  ImageStab3& k = *run.fx.core;
  k.featurelessThreshold = 50;
  // Replaces the painted texture with flat luma, and has to happen before begin and the first
  // detection see the base.
  std::fill(run.base.plane[0].begin(), run.base.plane[0].end(), uint8_t(128));
  ASSERT_EQ(run.begin(), VNR_OK);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
  EXPECT_EQ(k.motionFlags, 0u);
  for (int i = 0; i < 2; ++i) {
    // Nothing is merged in this test, so the count is advanced by hand; the measures of the base
    // depend on it in one of the builds.
    k.frameIndex = 1 + i;  // frames merged so far
    ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
    EXPECT_EQ(k.motionFlags & 4, 4u) << i;
  }
  // The finding is kept for the run as well as in the flags of the single frame.
  EXPECT_EQ(k.runFlags & 4, 4u);
}

// The detector measures at half resolution, so a translation it can resolve is a whole working pixel
// (two frame pixels); the right corners then land beyond W.
TEST(CoreDetect, WholeFrameMarginWithAShiftedFrame) {
  DetectRun run(2);
  ImageStab3& k = *run.fx.core;
  k.marginRect = Rect{0, 0, DetectRun::W, DetectRun::H};
  ASSERT_EQ(run.begin(), VNR_OK);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
  EXPECT_EQ(k.motionFlags & 8, 0u);
  // With an angle of 0 the centre does not matter and the motion is the plain shift: a corner at x
  // = 639 lands on 641, past the margin's right edge at 640.
  Frame f = run.frame(Motion::rotation(0, 0, 0, 2.0, 0));
  ASSERT_EQ(ImageStab3_detectMotion(&k, &f.im), VNR_OK);
  EXPECT_EQ(k.motionFlags & 8, 8u);
  EXPECT_NEAR(k.detector.result.tx / 32768.0, 2.0, 0.5);
}

// The coarse difference recomputed from the detector's pyramids and working model.
void expect_coarse_map(ImageStab3& k, int32_t L, ImageProc* proc) {
  // Recomputes the map independently of the core: each 2 x 2 block of the base level is carried by
  // the working model into the current level, and the absolute differences there are summed. The
  // result must match the core byte for byte, so every rounding below matters.
  const MvecDetect& md = k.detector;
  const Image& A = md.basePyramid[L];
  const Image& B = md.curPyramid[L];
  const Mvec6F32& w = *static_cast<const Mvec6F32*>(md.curModel);
  const int32_t dw = A.width / 2, dh = A.height / 2;
  std::vector<uint8_t> D(size_t(dw) * dh, 0);
  // Level 1 has half the size, so its translation is halved while the linear part stays. The
  // division truncates toward zero, unlike a shift: -3 becomes -1, not -2. The added 16386 is just
  // over half a Q15 unit, so the shift by 15 below rounds to the nearest pixel; with the identity,
  // x = 2 gives (16386 + 65536) >> 15 = 2.
  const int64_t X0 = (L == 0 ? w.tx : w.tx / 2) + 16386, Y0 = (L == 0 ? w.ty : w.ty / 2) + 16386;
  const int32_t ap = image_pitch(&A, 0), bp = image_pitch(&B, 0);
  for (int32_t y = 0; y + 1 < A.height; y += 2)
    for (int32_t x = 0; x + 1 < A.width; x += 2) {
      const int64_t px = (X0 + int64_t(w.a) * x + int64_t(w.b) * y) >> 15;
      const int64_t py = (Y0 + int64_t(w.c) * x + int64_t(w.d) * y) >> 15;
      // The block needs the pixels px + 1 and py + 1 as well, hence the limits at size - 1. A
      // block that leaves the current level keeps a difference of 0.
      if (px < 0 || py < 0 || px >= B.width - 1 || py >= B.height - 1) continue;
      int s = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          s += std::abs(A.dat0[(y + j) * ap + x + i] - B.dat0[(py + j) * bp + px + i]);
      // Half the mean absolute difference, rounded: four differences of 20 give s = 80 and (80 +
      // 4) >> 3 = 10. The largest sum, 4 * 255 = 1020, gives 128, so the byte cannot overflow.
      D[size_t(y / 2) * dw + x / 2] = uint8_t((s + 4) >> 3);
    }
  const Image& map = k.coarseDiffMap;
  std::vector<uint8_t> want(size_t(map.width) * map.height);
  // A level whose halved size already equals the map is compared as it is; otherwise the
  // differences go through the library's resize first.
  if (dw == map.width && dh == map.height) {
    want = D;
  } else {
    Frame d(IMAGE_FORMAT_UINT8, dw, dh), o(IMAGE_FORMAT_UINT8, map.width, map.height);
    d.plane[0] = D;
    // Assigning the vector may move its storage, so the image's data pointer is set again before
    // the resize reads it.
    d.im.dat0 = d.plane[0].data();
    ASSERT_EQ(ImageProc_resizeImage(proc, &o.im, &d.im), VNR_OK);
    want = o.plane[0];
  }
  EXPECT_TRUE(std::equal(want.begin(), want.end(), map.dat0)) << "level " << L;
  // An all-zero expectation would also match a map that was never written.
  EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](uint8_t v) { return v != 0; }));
}

TEST(CoreDetect, CoarseDifferenceFollowsItsRule) {
  for (int32_t L : {0, 1}) {
    DetectRun run(6);
    ImageStab3& k = *run.fx.core;
    k.coarseDiffLevel = L;
    ASSERT_EQ(run.begin(), VNR_OK);
    ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
    const uint8_t* z = k.coarseDiffMap.dat0;
    // The base compared with itself leaves the map cleared, so the values checked later come from
    // the second detection.
    EXPECT_TRUE(std::all_of(z, z + k.blocksX * k.blocksY, [](uint8_t v) { return v == 0; }));
    // A moved frame with a changed patch: the blocks of the patch differ.
    Frame f = run.frame(Motion::rotation(0.3, 320, 240, 6.0, -4.0));
    for (int32_t y = 200; y < 260; ++y)
      for (int32_t x = 300; x < 380; ++x) f.ref(0, x, y) = uint8_t(255 - f.at(0, x, y));
    ASSERT_EQ(ImageStab3_detectMotion(&k, &f.im), VNR_OK);
    expect_coarse_map(k, L, &run.fx.proc);
  }
}

TEST(CoreDetect, RefusesFramesOfAnotherGeometry) {
  DetectRun run(6);
  ASSERT_EQ(run.begin(), VNR_OK);
  // Still an even width, so the refusal is due to the mismatch with the begun geometry and not to
  // the layout's own rules.
  Frame small(DetectRun::F, DetectRun::W - 2, DetectRun::H);
  // Same dimensions, but the chroma order differs; matching sizes alone are not enough.
  Frame other(IMAGE_FORMAT_YUV420_SEMIPLANAR, DetectRun::W, DetectRun::H);
  EXPECT_EQ(ImageStab3_detectMotion(run.fx.core.get(), &small.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3_detectMotion(run.fx.core.get(), &other.im), VNR_ERROR_PARAM);
  Rect r;
  EXPECT_EQ(ImageStab3_calcRelRect(run.fx.core.get(), &small.im, &r), VNR_ERROR_PARAM);
}

TEST(CoreDetect, CropFollowsTheDetectionRectangle) {
  DetectRun run(2);
  ImageStab3& k = *run.fx.core;
  k.detectionRect = Rect{100, 60, 500, 400};
  ASSERT_EQ(run.begin(), VNR_OK);
  EXPECT_EQ(k.detector.cropLeft, 100);
  EXPECT_EQ(k.detector.cropTop, 60);
  EXPECT_EQ(k.detector.cropRight, 500);
  EXPECT_EQ(k.detector.cropBottom, 400);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
  // Even shifts are whole pixels at the detector's half resolution, here 2 and 1, so they can be
  // resolved exactly.
  const Motion m = Motion::rotation(0, 0, 0, 4.0, 2.0);
  Frame f = run.frame(m);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &f.im), VNR_OK);
  EXPECT_LT(corner_error(k.detector.result, m, DetectRun::W, DetectRun::H), 0.5);
}

TEST(CoreDetect, GatingOfTheFirstDetection) {
  // The high-frequency measure at its lowest level flags any textured base.
  DetectRun run(6);
  ImageStab3& k = *run.fx.core;
  k.highFreqThreshold = 0;
  ASSERT_EQ(run.begin(), VNR_OK);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
  EXPECT_EQ(k.motionFlags, 0u);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
  // The second detection measures in the gated build; the other one measures from the first merged frame.
  EXPECT_EQ(k.motionFlags & 16, kGated ? 16u : 0u);
  // The two calls above ran with no frame merged. From a count of 1 on, both builds must raise the
  // flag.
  k.frameIndex = 1;
  ASSERT_EQ(ImageStab3_detectMotion(&k, &run.base.im), VNR_OK);
  EXPECT_EQ(k.motionFlags & 16, 16u);
}

TEST(CoreRelRect, IdentityAndShiftBeyondTheFrame) {
  CoreFixture fx(1920, 1080, 2, 28);
  Frame base(28, 1920, 1080);
  ImageStab3& k = *fx.core;
  ASSERT_EQ(ImageStab3_begin(&k, &base.im, 2), VNR_OK);
  Rect r;
  // No detection has run, so this uses the identity model that begin leaves in the detector.
  ASSERT_EQ(ImageStab3_calcRelRect(&k, &base.im, &r), VNR_OK);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  // The identity goes through the same steps as the moved frame below: floor(1919) + 1 = 1920,
  // made odd (1919), inset by 2. The bottom likewise goes 1080, 1079, 1077.
  EXPECT_EQ(r.right, 1917);
  EXPECT_EQ(r.bottom, 1077);
  EXPECT_EQ(k.coveredRect.left, 2);
  EXPECT_EQ(k.coveredRect.right, 1917);
  // A frame moved by 0.75 px right and 1.5 px down: the base part it covers ends earlier.
  k.detector.result = Mvec6F32{32768, 0, 24576, 0, 32768, 49152};
  ASSERT_EQ(ImageStab3_calcRelRect(&k, &base.im, &r), VNR_OK);
  EXPECT_EQ(r.left, 2);  // ceil(-0.75) = 0
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 1917);   // floor(1919 - 0.75) + 1 = 1919, odd, inset by 2
  EXPECT_EQ(r.bottom, 1075);  // floor(1079 - 1.5) + 1 = 1078, made odd (1077), inset by 2
  EXPECT_EQ(k.coveredRect.bottom, 1075);
  // A shift of 2000 pixels exceeds the width of 1920, so no part of the base is covered. The call
  // reports that and also leaves coveredRect empty, which later makes auto scaling fail.
  k.detector.result = Mvec6F32{32768, 0, 2000 * 32768, 0, 32768, 0};
  EXPECT_EQ(ImageStab3_calcRelRect(&k, &base.im, &r), VNR_ERROR_SYSTEM);
  EXPECT_GE(k.coveredRect.left, k.coveredRect.right);
  // An all-zero model has determinant 0 and cannot be inverted. This is a different error from an
  // empty overlap, and the output rectangle is the full frame.
  k.detector.result = Mvec6F32{0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ImageStab3_calcRelRect(&k, &base.im, &r), VNR_ERROR_GENERIC);
  EXPECT_EQ(r.right, 1920);
}

// ---------------------------------------------------------------------------------------------------
// Alignment and auto scaling

struct AlignCase {
  int32_t format;
  int32_t W, H;
};

// However the rows are shared out among threads, the aligned image must be identical, for the
// semi-planar, planar and interleaved layouts alike.
TEST(CoreAlign, WorkerCountsAgree) {
  const AlignCase cases[] = {{28, 320, 1080}, {25, 256, 200}, {15, 256, 200}, {24, 256, 200}, {18, 256, 200}};
  for (const AlignCase& c : cases) {
    std::vector<Frame> outs;
    for (int32_t workers : {1, 2, 8}) {
      CoreFixture fx(c.W, c.H, 3, c.format);
      fx.set_workers(workers);
      Frame base(c.format, c.W, c.H);
      Frame src(c.format, c.W, c.H);
      core_test::paint(src, Texture(5), Motion::rotation(1.5, c.W / 2.0, c.H / 2.0, 1.3, -0.7));
      ASSERT_EQ(ImageStab3_begin(fx.core.get(), &base.im, 3), VNR_OK);
      // The model is planted directly, so no detection is needed and its noise cannot enter the
      // comparison.
      fx.core->detector.result = q15_model(Motion::rotation(-1.5, c.W / 2.0, c.H / 2.0, 0.6, 0.9));
      Rect r;
      ASSERT_EQ(ImageStab3_calcRelRect(fx.core.get(), &src.im, &r), VNR_OK);
      // With the count still at 0 the frame would be taken for the base and the target left
      // unwritten.
      fx.core->frameIndex = 1;
      Frame dst(c.format, c.W, c.H);
      ASSERT_EQ(ImageStab3_alignImage(fx.core.get(), &dst.im, &src.im, &r), VNR_OK);
      outs.push_back(dst);
    }
    EXPECT_TRUE(outs[0].same(outs[1])) << c.format;
    EXPECT_TRUE(outs[0].same(outs[2])) << c.format;
    // Three empty images would agree as well, so the output must contain something.
    EXPECT_FALSE(
        std::all_of(outs[0].plane[0].begin(), outs[0].plane[0].end(), [](uint8_t v) { return v == 0; }));
  }
}

TEST(CoreAlign, BaseFrameUntouchedSecondFrameClears) {
  for (int32_t format : {28, 25, 20, 23, 24}) {
    constexpr int32_t W = 128, H = 96;
    CoreFixture fx(W, H, 3, format);
    Frame base(format, W, H), src(format, W, H), dst(format, W, H);
    src.fill_random(3);
    // A nonzero fill makes both outcomes visible: the base call has to preserve it, and the next
    // call has to replace it with zeros outside the rectangle.
    for (auto& p : dst.plane) std::fill(p.begin(), p.end(), uint8_t(0xAB));
    const Frame before(dst);
    ImageStab3& k = *fx.core;
    ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
    // Right and bottom are odd and exclusive, so column 101 and row 71 are the partners that a
    // kernel working in pairs may also write.
    const Rect r{10, 8, 101, 71};
    EXPECT_EQ(ImageStab3_alignImage(&k, &dst.im, &src.im, &r), VNR_OK);
    EXPECT_TRUE(dst.same(before));
    k.frameIndex = 1;
    ASSERT_EQ(ImageStab3_alignImage(&k, &dst.im, &src.im, &r), VNR_OK);
    // Identity motion: luma inside the rectangle is the source's, everything outside 0 (the kernels may
    // write the odd right and bottom edge's partners).
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        // Interleaved 4:2:2 takes two bytes per pixel, so pixel x owns bytes 2x and 2x + 1, chroma
        // included.
        if (format >= 15 && format <= 22) {
          if (!inside) {
            EXPECT_EQ(dst.at(0, 2 * x, y), 0) << format << " " << x << "," << y;
            EXPECT_EQ(dst.at(0, 2 * x + 1, y), 0);
          }
        } else {
          // The partner column and row are left out, since their content is not fixed; the exact
          // copy is asked of formats 28 and 25 only.
          if (inside && x < r.right && y < r.bottom && (format == 28 || format == 25)) {
            EXPECT_EQ(dst.at(0, x, y), src.at(0, x, y)) << format << " " << x << "," << y;
          }
          if (!inside) {
            EXPECT_EQ(dst.at(0, x, y), 0) << format << " " << x << "," << y;
          }
        }
      }
    for (int p = 1; p < 3; ++p)
      if (!dst.plane[p].empty()) {
        EXPECT_EQ(dst.at(p, 0, 0), 0);
      }
    // Another layout, another size or a rectangle outside the frame are refused.
    Frame wrong(format == 28 ? 26 : 28, W, H);
    EXPECT_EQ(ImageStab3_alignImage(&k, &wrong.im, &src.im, &r), VNR_ERROR_PARAM);
    // Two pixels too wide, which keeps the edge even, so only the bounds can be the reason for the
    // refusal.
    const Rect out{0, 0, W + 2, H};
    EXPECT_EQ(ImageStab3_alignImage(&k, &dst.im, &src.im, &out), VNR_ERROR_PARAM);
  }
}

TEST(CoreAlign, OnlyTheCellsOfThisGridAreRendered) {
  constexpr int32_t W = 64, H = 1080, F = 28;
  CoreFixture fx(W, H, 3, F);
  Frame base(F, W, H), src(F, W, H);
  src.fill_random(8);
  ImageStab3& k = *fx.core;
  ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
  ASSERT_EQ(k.rendererParams.gridRows, 10);
  k.frameIndex = 2;
  Frame dst(F, W, H);
  const Rect full{2, 2, 61, 1077};
  // Rendering the full height first fills all ten cell rows. The smaller rectangle then needs
  // nine, and the tenth left over from this call must not be drawn.
  ASSERT_EQ(ImageStab3_alignImage(&k, &dst.im, &src.im, &full), VNR_OK);
  EXPECT_EQ(k.rendererParams.cellRows, 10);
  Frame dst2(F, W, H);
  // Eight steps cover 96 rows and the ninth cell row takes the remaining 5.
  const Rect r{2, 2, 61, 103};  // 101 rows: steps of 12, nine cell rows
  ASSERT_EQ(ImageStab3_alignImage(&k, &dst2.im, &src.im, &r), VNR_OK);
  EXPECT_EQ(k.rendererParams.cellRows, 9);
  EXPECT_EQ(k.rendererParams.cellCols, 2);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const bool written = x >= 2 && x <= 61 && y >= 2 && y <= 103;
      if (!written) {
        ASSERT_EQ(dst2.at(0, x, y), 0) << x << "," << y;
      }
      if (written && x < 61 && y < 103) {
        ASSERT_EQ(dst2.at(0, x, y), src.at(0, x, y)) << x << "," << y;
      }
    }
}

TEST(CoreAlign, AutoScalingOfAnUntouchedCoveredRect) {
  for (int32_t format : {24, 28, 15}) {
    constexpr int32_t W = 200, H = 120;
    CoreFixture fx(W, H, 3, format);
    Frame base(format, W, H), src(format, W, H);
    src.fill_random(4);
    ImageStab3& k = *fx.core;
    ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
    Frame dst(format, W, H);
    ASSERT_EQ(ImageStab3_autoScaling(&k, &dst.im, &src.im), VNR_OK);
    // The zoom k = min((W - 1) 32768 / W, (H - 1) 32768 / H) about the centre: the expected model.
    const int32_t zoom = std::min((W - 1) * 32768 / W, (H - 1) * 32768 / H);
    EXPECT_EQ(zoom, (H - 1) * 32768 / H);
    // Rounds halves away from zero for both signs: 2.5 becomes 3 and -2.5 becomes -3. A plain
    // floor(v + 0.5) would give -2 for the latter.
    auto half_away = [](double v) { return int32_t(v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5)); };
    // Moves the target centre W / 2 to the origin, scales, then moves it to the source centre (W -
    // 1) / 2. Here -100 * 32494 + 3260416 = 11016, and ty comes to -60 * 32494 + 1949696 = 56.
    const int32_t tx = half_away(double(zoom) * (-(W << 15) / 2) / 32768.0) + ((W - 1) << 15) / 2;
    const int32_t ty = half_away(double(zoom) * (-(H << 15) / 2) / 32768.0) + ((H - 1) << 15) / 2;
    const Mvec6F32 m{zoom, 0, tx, 0, zoom, ty};
    Frame want(format, W, H);
    // The direct kernel can be called here with the expected model over the whole frame, so the
    // core's output is compared in full.
    if (format == 24) {
      const int32_t all[4] = {0, 0, W, H};
      ASSERT_EQ(ImageStab3Accum_draw_Ycc422SP(&want.im, &src.im, &m, all, 0, 0), VNR_OK);
      EXPECT_TRUE(dst.same(want));
    } else {
      // Grid layouts: pixel (0, 0) maps to the model's translation, the centre to itself.
      const int32_t x = 100, y = 60;
      const int64_t sx = int64_t(zoom) * x + tx, sy = int64_t(zoom) * y + ty;
      EXPECT_NEAR(sx / 32768.0, 99.5, 0.01);
      EXPECT_NEAR(sy / 32768.0, 59.5, 0.51);
      EXPECT_FALSE(std::all_of(dst.plane[0].begin(), dst.plane[0].end(), [](uint8_t v) { return v == 0; }));
    }
  }
}

TEST(CoreAlign, FailedForksAreReported) {
  for (int32_t format : {28, 24}) {
    constexpr int32_t W = 128, H = 96;
    CoreFixture fx(W, H, 3, format);
    fx.set_workers(2);
    Frame base(format, W, H), src(format, W, H), dst(format, W, H);
    ImageStab3& k = *fx.core;
    ASSERT_EQ(ImageStab3_begin(&k, &base.im, 3), VNR_OK);
    k.frameIndex = 2;
    const Rect r{2, 2, 125, 93};
    // Must succeed first, so that the failures below can only come from the executor being shut
    // down.
    ASSERT_EQ(ImageStab3_alignImage(&k, &dst.im, &src.im, &r), VNR_OK);
    ASSERT_EQ(ParallelExecutor_shutdown(&k.executor), VNR_OK);
    // Rows left undone must not pass as a success.
    EXPECT_NE(ImageStab3_alignImage(&k, &dst.im, &src.im, &r), VNR_OK) << format;
    EXPECT_NE(ImageStab3_autoScaling(&k, &dst.im, &src.im), VNR_OK) << format;
  }
}

TEST(CoreAlign, AutoScalingRefusesAnotherGeometry) {
  CoreFixture fx(128, 96, 3, 28);
  Frame base(28, 128, 96), small(28, 126, 96), other(26, 128, 96);
  ASSERT_EQ(ImageStab3_begin(fx.core.get(), &base.im, 3), VNR_OK);
  EXPECT_EQ(ImageStab3_autoScaling(fx.core.get(), &small.im, &small.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3_autoScaling(fx.core.get(), &other.im, &base.im), VNR_ERROR_PARAM);
  // After a frame that covered nothing of the base there is no rectangle to zoom onto.
  fx.core->detector.result = Mvec6F32{32768, 0, 500 << 15, 0, 32768, 0};
  Rect r;
  ASSERT_EQ(ImageStab3_calcRelRect(fx.core.get(), &base.im, &r), VNR_ERROR_SYSTEM);
  Frame dst(28, 128, 96);
  EXPECT_EQ(ImageStab3_autoScaling(fx.core.get(), &dst.im, &base.im), VNR_ERROR_SYSTEM);
  // The refusal must come before anything is drawn into the target.
  EXPECT_TRUE(std::all_of(dst.plane[0].begin(), dst.plane[0].end(), [](uint8_t v) { return v == 0; }));
}

// A whole 1080p run of one frame: detection, relative rectangle and alignment bring the moved frame back
// onto the base.
TEST(CoreAlign, FullHdFrameAlignsOntoTheBase) {
  constexpr int32_t W = 1920, H = 1080, F = IMAGE_FORMAT_YVU420_SEMIPLANAR;
  CoreFixture fx(W, H, 2, F);
  const Texture tex(99, 2.0);
  Frame base(F, W, H), frame(F, W, H), dst(F, W, H);
  core_test::paint(base, tex, Motion{});
  const Motion m = Motion::rotation(0.3, W / 2.0, H / 2.0, 4.0, -2.0);
  core_test::paint(frame, tex, m);
  ImageStab3& k = *fx.core;
  ASSERT_EQ(ImageStab3_begin(&k, &base.im, 2), VNR_OK);
  ASSERT_EQ(ImageStab3_detectMotion(&k, &base.im), VNR_OK);
  // Marks the base as merged; alignImage leaves its target alone while the count is 0.
  k.frameIndex = 1;
  ASSERT_EQ(ImageStab3_detectMotion(&k, &frame.im), VNR_OK);
  EXPECT_EQ(k.motionFlags, 0u);
  EXPECT_LT(corner_error(k.detector.result, m, W, H), 0.5);
  Rect r;
  ASSERT_EQ(ImageStab3_calcRelRect(&k, &frame.im, &r), VNR_OK);
  // The loss is small: 4 pixels of shift, about 540 * sin(0.3 deg) = 2.8 from the rotation, and
  // the insets, well inside the 40 allowed.
  EXPECT_GT(r.right - r.left, W - 40);
  ASSERT_EQ(ImageStab3_alignImage(&k, &dst.im, &frame.im, &r), VNR_OK);
  double sum = 0;
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x, ++n)
      sum += std::abs(int(dst.at(0, x, y)) - int(base.at(0, x, y)));
  // The mean error per luma pixel stays below 2 grey levels, which leaves room for interpolation
  // and the small detection error.
  EXPECT_LT(sum / double(n), 2.0);
  // Unaligned, the frame differs from the base many times more.
  double raw = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      raw += std::abs(int(frame.at(0, x, y)) - int(base.at(0, x, y)));
  // Both sums run over the same rectangle, so n serves for both. The ratio keeps the check above
  // from passing merely because the motion hardly changed the picture.
  EXPECT_GT(raw / double(n), 5.0 * sum / double(n));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
