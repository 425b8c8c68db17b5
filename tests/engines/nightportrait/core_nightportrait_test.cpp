/*
 * Drives the night portrait core on small synthetic frames, first its sizing and table helpers,
 * then the stages that merge two frames into one. A test sets up a Core, attaches frames to its
 * image records, calls NightPortrait_begin and then runs the stages in the order detectMotion,
 * align, createBlendMask, blend, giving frame 1 to a stage before frame 2. The stages pass state
 * through the NightPortrait record: detectMotion leaves the model in detector.result, align turns
 * it into validRect, and the mask and blend stages work within that rectangle. Several tests write
 * detector.result or validRect by hand, so that one stage is checked without the ones before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/nightportrait/night_portrait.h"
#include "engines/nightportrait/np_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A core over its own heap with the interface's default settings, and the five image records.
struct Core {
  // Backing store of the environment. The body of ~Core runs before any member is destroyed, so
  // the images, the core and the environment are all taken down while this memory still exists.
  std::vector<uint8_t> heap;
  Environment env{};
  NightPortrait np{};
  // Fixed roles: 0 output, 1 frame 1, 2 frame 2, 3 frame 2 aligned to frame 1, 4 blend mask.
  Image images[5]{};
  explicit Core(int32_t heapBytes = 24 << 20) : heap(size_t(heapBytes)) {
    EXPECT_EQ(construct_Environment(&env, heap.data(), heapBytes), VNR_OK);
    EXPECT_EQ(construct_NightPortrait(&np, &env), VNR_OK);
    for (Image& im : images) construct_Image(&im, &env);
    np.mvecFinestSize = 1440;
    np.mvecCoarsestSize = 128;
    np.multiResoFinestSize = 800;
    np.multiResoCoarsestSize = 128;
    // With -1 the rotation test never raises its flag; 0 is the strictest setting, where any model
    // other than a translation raises it.
    np.rotationThreshold = -1;
    np.featurelessThreshold = -1;
    // Q15, so 32768 is an exponent of 1.0 and leaves the power table linear.
    np.smoothnessExponent = 32768;
    np.foregroundCoefficient = 1035;
  }
  ~Core() {
    // Teardown is the reverse of construction: images, then the core, then the environment that
    // both were constructed on.
    for (Image& im : images) Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    EXPECT_EQ(destruct_NightPortrait(&np), VNR_OK);
    EXPECT_EQ(destruct_Environment(&env), VNR_OK);
  }
  // Output and frames as views of caller frames, aligned and mask on the heap.
  ErrorCode attach(NpFrame* out, NpFrame* f1, NpFrame* f2) {
    // Copies the record, not the pixels: what the core writes to images[0] lands in the planes of
    // out, where the tests read it. The frames must therefore stay alive while the stages run.
    images[0] = out->im;
    images[1] = f1->im;
    images[2] = f2->im;
    // The two statuses are OR-ed, so the result is VNR_OK only when both images were set up. The
    // mask has one byte per pixel whatever the frame format.
    ErrorCode st = Image_init(&images[3], out->width, out->height, nullptr, out->format);
    st |= Image_init(&images[4], out->width, out->height, nullptr, IMAGE_FORMAT_UINT8);
    return st;
  }
};

// The sizes are exact byte counts and do not grow in step with the input: 4000 x 3000 has almost
// six times the pixels of 1920 x 1080 but needs only about a fifth more memory. A zero width gives
// size 0, not an error code.
TEST(NightPortraitCore, BufferSizeFromTheTemporaryDetector) {
  EXPECT_EQ(NightPortrait_getBufferSize(1920, 1080, 2, 26), 8127744);
  EXPECT_EQ(NightPortrait_getBufferSize(640, 480, 2, 26), 4690944);
  EXPECT_EQ(NightPortrait_getBufferSize(4000, 3000, 2, 15), 9682944);
  EXPECT_EQ(NightPortrait_getBufferSize(1920, 1080, 5, 23), 8127744);  // count and format do not matter
  EXPECT_EQ(NightPortrait_getBufferSize(0, 1080, 2, 26), 0);
}

struct LevelCase {
  int32_t w, h, finest, coarsest, r, levels;
};

TEST(NightPortraitCore, DivisorAndLevelCount) {
  // The expected values fit r = w / finest, at least 1, and then, with q = w / r / coarsest in
  // whole numbers, the smallest L with 2^(L - 1) >= q. 1920 gives r = 2, 960 / 128 = 7 and L = 4.
  // 255 gives q = 1 and L = 1, 256 gives q = 2 and L = 2, 384 gives q = 3 and L = 3. The height
  // plays no part in these cases.
  const LevelCase cases[] = {{1920, 1080, 800, 128, 2, 4}, {4000, 3000, 800, 128, 5, 4},
                             {640, 480, 800, 128, 1, 4},   {255, 200, 800, 128, 1, 1},
                             {256, 200, 800, 128, 1, 2},   {384, 10, 800, 128, 1, 3},
                             {1152, 10, 1152, 128, 1, 5}};
  for (const LevelCase& c : cases) {
    int32_t r = 0, L = 0;
    ASSERT_TRUE(night_portrait_levels(c.w, c.h, c.finest, c.coarsest, &r, &L)) << c.w;
    EXPECT_EQ(r, c.r) << c.w << "x" << c.h;
    EXPECT_EQ(L, c.levels) << c.w << "x" << c.h;
  }
  // Left without values on purpose of the refusals below: they are read only after a call that
  // returned true.
  int32_t r, L;
  EXPECT_FALSE(night_portrait_levels(1920, 1080, 0, 128, &r, &L));
  EXPECT_FALSE(night_portrait_levels(1920, 1080, 800, 0, &r, &L));
  // 2^15 + 1 coarsest sizes need a 17th level.
  EXPECT_TRUE(night_portrait_levels(32768, 2, 40000, 1, &r, &L));
  // Sixteen is the largest level count accepted: 32768 = 2^15 just fits, one pixel more is
  // refused.
  EXPECT_EQ(L, 16);
  EXPECT_FALSE(night_portrait_levels(32769, 2, 40000, 1, &r, &L));
}

TEST(NightPortraitCore, BeginSetsDivisorLevelsAndTables) {
  struct ToneCase {
    int32_t coefficient;
    int32_t v0, v50, v100, v200;
  };
  // Each curve starts at 20 for black, and a larger coefficient lifts it faster: input 50 becomes
  // 68, 92 and 146 for 10, 327 and 1035. Entries that reach 255 stay there.
  const ToneCase tones[] = {{1035, 20, 146, 255, 255}, {327, 20, 92, 215, 255}, {10, 20, 68, 118, 222}};
  for (const ToneCase& t : tones) {
    Core c;
    NpFrame out(26, 1920, 1080), f1(26, 1920, 1080), f2(26, 1920, 1080);
    ASSERT_EQ(c.attach(&out, &f1, &f2), VNR_OK);
    c.np.foregroundCoefficient = t.coefficient;
    ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
    // The divisor comes from multiResoFinestSize: 1920 / 800 gives 2, where mvecFinestSize would
    // give 1920 / 1440 = 1.
    EXPECT_EQ(c.np.lumaDivisor, 2);
    EXPECT_EQ(c.np.levelCount, 4);
    EXPECT_EQ(c.np.toneTable[0], t.v0);
    EXPECT_EQ(c.np.toneTable[50], t.v50);
    EXPECT_EQ(c.np.toneTable[100], t.v100);
    EXPECT_EQ(c.np.toneTable[200], t.v200);
    for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(c.np.powerTable[i], i);  // exponent 1.0
    // Full weight up to index 239 and none from 272 on; the ramp between them has its own test
    // below.
    for (int32_t i = 0; i <= 239; ++i) ASSERT_EQ(c.np.weightTable[i], 127);
    for (int32_t i = 272; i < 512; ++i) ASSERT_EQ(c.np.weightTable[i], 0);
    // The whole detection rectangle of the image.
    EXPECT_EQ(c.np.detectionRect.right, 1920);
    EXPECT_EQ(c.np.detectionRect.bottom, 1080);
  }
}

TEST(NightPortraitCore, WeightRampValues) {
  Core c;
  NpFrame out(26, 64, 48), f1(26, 64, 48), f2(26, 64, 48);
  ASSERT_EQ(c.attach(&out, &f1, &f2), VNR_OK);
  ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
  const uint8_t* w = c.np.weightTable;
  EXPECT_EQ(w[239], 127);
  EXPECT_EQ(w[240], 123);
  EXPECT_EQ(w[241], 119);
  EXPECT_EQ(w[242], 115);
  EXPECT_EQ(w[269], 8);
  EXPECT_EQ(w[270], 4);
  EXPECT_EQ(w[271], 0);
  // The ramp loses 127 / 32 per step, rounded to nearest: index 240 gives 127 * 31 / 32 = 123.03,
  // so 123, and index 270 gives 3.97, so 4. At 239 the same formula yields 127, so the ramp joins
  // the flat part without a jump.
  for (int32_t i = 240; i <= 271; ++i)
    EXPECT_EQ(w[i], int32_t(std::floor(127.0 * (271 - i) / 32 + 0.5))) << i;
}

TEST(NightPortraitCore, PowerTableFollowsTheExponent) {
  Core c;
  NpFrame out(26, 64, 48), f1(26, 64, 48), f2(26, 64, 48);
  ASSERT_EQ(c.attach(&out, &f1, &f2), VNR_OK);
  // 114687 / 32768 is just under 3.5.
  c.np.smoothnessExponent = 114687;
  ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
  // The ends must be exact, since the loop below skips them and allows a difference of 1.
  EXPECT_EQ(c.np.powerTable[0], 0);
  EXPECT_EQ(c.np.powerTable[127], 127);
  const double g = 114687.0 / 32768.0;
  for (int32_t i = 1; i < 127; ++i) {
    // Adding 0.5 before the truncation rounds to nearest. For i = 64, 127 * (64 / 127)^3.5 is
    // about 11.5, so the entry should be 12, give or take 1.
    const double want = 0.5 + 127.0 * std::pow(i / 127.0, g);
    EXPECT_NEAR(c.np.powerTable[i], std::trunc(want), 1.0) << i;
    EXPECT_LE(c.np.powerTable[i], i);  // higher levels lower the mask values
  }
}

TEST(NightPortraitCore, BeginRefusesRectanglesOutsideAndSizesWithoutEnd) {
  NpFrame out(26, 64, 48), f1(26, 64, 48), f2(26, 64, 48);
  {
    Core c;
    c.attach(&out, &f1, &f2);
    // Reaches 4 pixels past the right edge of the 64-pixel frame.
    c.np.detectionRect = velnor_Rect{0, 0, 68, 48};
    EXPECT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_ERROR_GENERIC);
  }
  {
    Core c;
    c.attach(&out, &f1, &f2);
    c.np.marginRect = velnor_Rect{-4, 0, 16, 16};
    EXPECT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_ERROR_GENERIC);
  }
  // The conditional expression yields the field itself, so each round zeroes one size and leaves
  // the others at their defaults. A zero size is reported as a parameter error, unlike the
  // rectangles above.
  for (int which = 0; which < 3; ++which) {
    Core c;
    c.attach(&out, &f1, &f2);
    (which == 0   ? c.np.mvecFinestSize
     : which == 1 ? c.np.multiResoFinestSize
                  : c.np.multiResoCoarsestSize) = 0;
    EXPECT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_ERROR_PARAM) << which;
  }
}

// Detect motion between two frames of the scene, the second moved by a known model.
struct MotionRun {
  // Copies taken out of the core, which is destroyed when detect returns.
  uint32_t flags;
  Mvec6F32 result;
};

// Runs begin and both detectMotion calls on a fresh core. The angle is in radians about the image
// centre, the shift in whole-image pixels along x.
MotionRun detect(int32_t rotationThreshold, const velnor_Rect& margin, double angle, double shift) {
  Core c;
  const int32_t W = 320, H = 240;
  NpFrame out(26, W, H), f1(26, W, H), f2(26, W, H);
  paint_scene(&f1, 0, 0);
  const double ca = std::cos(angle), sa = std::sin(angle);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Maps each pixel of frame 2 back to its place in the scene, so a positive shift moves the
      // content left. At 0.03 radians a corner, 200 pixels from the centre, moves by about 6
      // pixels.
      const double xs = ca * (x - W / 2) - sa * (y - H / 2) + W / 2 + shift;
      const double ys = sa * (x - W / 2) + ca * (y - H / 2) + H / 2;
      const double v = scene(xs, ys);
      f2.Y(x, y) = uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5));
    }
  c.attach(&out, &f1, &f2);
  c.np.rotationThreshold = rotationThreshold;
  c.np.marginRect = margin;
  EXPECT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
  EXPECT_EQ(NightPortrait_detectMotion(&c.np, &c.images[1]), VNR_OK);
  EXPECT_EQ(c.np.motionFlags, 0u);  // the reference frame
  EXPECT_EQ(NightPortrait_detectMotion(&c.np, &c.images[2]), VNR_OK);
  return MotionRun{c.np.motionFlags, c.np.detector.result};
}

TEST(NightPortraitCore, RotationTestByThreshold) {
  const velnor_Rect none{0, 0, 0, 0};
  const MotionRun still0 = detect(-1, none, 0.03, 0);
  EXPECT_EQ(still0.flags & kNpFlagRotation, 0u);  // level 0: never
  const MotionRun rotated = detect(0, none, 0.03, 0);
  // Makes sure the fit really holds a rotation before its flag is examined; sin(0.03) is about 983
  // in Q15.
  EXPECT_NE(rotated.result.b, 0);
  EXPECT_EQ(rotated.flags & kNpFlagRotation, kNpFlagRotation);  // level 7: any non-translation
  // The affine fit of identical frames is the identity exactly, which even threshold 0 accepts.
  const MotionRun same = detect(0, none, 0.0, 0);
  EXPECT_EQ(same.flags, 0u);
  const Mvec6F32& r = same.result;
  EXPECT_TRUE(r.a == 32768 && r.b == 0 && r.tx == 0 && r.c == 0 && r.d == 32768 && r.ty == 0)
      << r.a << " " << r.b << " " << r.tx << " " << r.c << " " << r.d << " " << r.ty;
}

TEST(NightPortraitCore, MarginEqualToTheImageRejectsMovedCorners) {
  const velnor_Rect whole{0, 0, 320, 240};
  const MotionRun moved = detect(-1, whole, 0.0, 6.0);
  // The shift is 6 pixels; the bound of 4 leaves room for an inexact fit, and the absolute value
  // leaves the direction open.
  EXPECT_GT(std::abs(moved.result.tx), 4 * 32768);
  EXPECT_EQ(moved.flags & kNpFlagMargin, kNpFlagMargin);
  const MotionRun still = detect(-1, whole, 0.0, 0.0);
  EXPECT_EQ(still.flags, 0u);
  const MotionRun free = detect(-1, velnor_Rect{0, 0, 0, 0}, 0.0, 6.0);
  EXPECT_EQ(free.flags, 0u);  // an empty margin never rejects
}

// Identical frames: identity model, whole even valid rectangle, output frame 1 in every byte; the
// aligned image equals frame 1 (skipped blocks included).
TEST(NightPortraitCore, IdenticalFramesMergeToFrameOne) {
  for (int32_t f : {26, 25, 23, 24, 15, 20}) {
    Core c;
    const int32_t W = 256, H = 192;
    NpFrame out(f, W, H), f1(f, W, H), f2(f, W, H);
    paint_scene(&f1, 0, 0);
    f2.copy_from(f1);
    c.attach(&out, &f1, &f2);
    ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
    ASSERT_EQ(NightPortrait_detectMotion(&c.np, &c.images[1]), VNR_OK);
    ASSERT_EQ(NightPortrait_detectMotion(&c.np, &c.images[2]), VNR_OK);
    // Warps frame 2 into images[3] and sets validRect, so the mask and blend calls for the second
    // frame take images[3] instead of images[2].
    ASSERT_EQ(NightPortrait_align(&c.np, &c.images[3], &c.images[2]), VNR_OK);
    EXPECT_EQ(c.np.validRect.left, 0);
    EXPECT_EQ(c.np.validRect.right, W);
    EXPECT_EQ(c.np.validRect.bottom, H);
    ASSERT_EQ(NightPortrait_createBlendMask(&c.np, &c.images[4], &c.images[1]), VNR_OK);
    ASSERT_EQ(NightPortrait_createBlendMask(&c.np, &c.images[4], &c.images[3]), VNR_OK);
    ASSERT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[1], &c.images[4]), VNR_OK);
    ASSERT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[3], &c.images[4]), VNR_OK);
    EXPECT_TRUE(out.same_bytes(f1)) << f;
    // begin was told to expect two frames and both are blended, so another call is refused.
    EXPECT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[3], &c.images[4]), VNR_ERROR_STATE);
  }
}

// A brighter frame 2 is taken where it is clearly brighter than the tone curve of frame 1: the mask
// drops towards 0 there. Packed frames give the same mask from their luma samples.
TEST(NightPortraitCore, MaskTakesTheBrighterFrame) {
  for (int32_t f : {26, 25, 23, 15, 20, 17}) {
    Core c;
    const int32_t W = 256, H = 192;
    NpFrame out(f, W, H), f1(f, W, H), f2(f, W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        f1.Y(x, y) = 20;
        // Left half equal, right half far brighter, with the step at x = 128.
        f2.Y(x, y) = x < W / 2 ? 20 : 200;
        f1.C(0, x, y) = f1.C(1, x, y) = f2.C(0, x, y) = f2.C(1, x, y) = 250;  // chroma must not count
      }
    c.attach(&out, &f1, &f2);
    ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
    // Set by hand because neither detectMotion nor align runs here; frame 2 goes to the mask
    // unaligned.
    c.np.validRect = velnor_Rect{0, 0, W, H};
    ASSERT_EQ(NightPortrait_createBlendMask(&c.np, &c.images[4], &c.images[1]), VNR_OK);
    ASSERT_EQ(NightPortrait_createBlendMask(&c.np, &c.images[4], &c.images[2]), VNR_OK);
    const uint8_t* m = c.images[4].dat0;
    // 127 keeps frame 1 and 0 takes frame 2. The sampled columns lie at least 72 pixels from the
    // step, so smoothing around it does not reach them.
    EXPECT_EQ(m[10 * W + 10], 127) << f;
    EXPECT_EQ(m[100 * W + 40], 127) << f;
    EXPECT_EQ(m[100 * W + 200], 0) << f;
    EXPECT_EQ(m[100 * W + 240], 0) << f;
  }
}

// An inverted valid rectangle: the mask is not written and the output stays frame 1.
TEST(NightPortraitCore, InvertedValidRectangleLeavesFrameOne) {
  Core c;
  const int32_t W = 64, H = 48;
  NpFrame out(26, W, H), f1(26, W, H), f2(26, W, H);
  f1.fill_random(20);
  f2.fill_random(21);
  c.attach(&out, &f1, &f2);
  ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
  // 99 is a marker but also a valid weight: if blend applied this mask, the random frame 2 would
  // mix into the output and the final comparison would fail.
  std::fill(c.images[4].dat0, c.images[4].dat0 + W * H, uint8_t(99));
  c.np.validRect = velnor_Rect{40, 30, 10, 8};
  EXPECT_EQ(NightPortrait_createBlendMask(&c.np, &c.images[4], &c.images[1]), VNR_OK);
  EXPECT_EQ(NightPortrait_createBlendMask(&c.np, &c.images[4], &c.images[2]), VNR_OK);
  for (int32_t i = 0; i < W * H; ++i) ASSERT_EQ(c.images[4].dat0[i], 99);
  EXPECT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[1], &c.images[4]), VNR_OK);
  EXPECT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[2], &c.images[4]), VNR_OK);
  EXPECT_TRUE(out.same_bytes(f1));
}

TEST(NightPortraitCore, FirstBlendCopiesUnlessOutputIsFrameOne) {
  {
    Core c;
    NpFrame out(26, 32, 16), f1(26, 32, 16), f2(26, 32, 16);
    f1.fill_random(22);
    c.attach(&out, &f1, &f2);
    ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
    // Frame 1 is the output's own planes: nothing is copied, only counted.
    EXPECT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[0], &c.images[4]), VNR_OK);
    EXPECT_EQ(c.np.blendedCount, 1);
    // Frame 1 holds random bytes, but the frame passed was the output itself, so the output still
    // has its initial zero.
    EXPECT_EQ(out.plane[0][5], 0);
  }
  // begin accepts these formats and only blend refuses them; 17 even passes the mask test above. A
  // refused call must not advance blendedCount.
  for (int32_t f : {17, 18, 21, 22}) {
    Core c;
    NpFrame out(f, 32, 16), f1(f, 32, 16), f2(f, 32, 16);
    c.attach(&out, &f1, &f2);
    ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
    EXPECT_EQ(NightPortrait_blend(&c.np, &c.images[0], &c.images[1], &c.images[4]), VNR_ERROR_UNSUPPORTED)
        << f;
    EXPECT_EQ(c.np.blendedCount, 0);
  }
}

TEST(NightPortraitCore, AlignRefusesASingularModel) {
  Core c;
  NpFrame out(26, 32, 16), f1(26, 32, 16), f2(26, 32, 16);
  c.attach(&out, &f1, &f2);
  ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
  // Determinant 32768 * 32768 - 32768 * 32768 = 0, so the model has no inverse for align to use.
  c.np.detector.result = Mvec6F32{32768, 32768, 0, 32768, 32768, 0};
  EXPECT_EQ(NightPortrait_align(&c.np, &c.images[3], &c.images[2]), VNR_ERROR_GENERIC);
  EXPECT_EQ(c.np.validRect.right, 32);
}

// A translation by (3.5, -2) pixels: the valid rectangle is where the inverse maps the source inside,
// made even.
TEST(NightPortraitCore, AlignValidRectangleOfATranslation) {
  Core c;
  NpFrame out(26, 64, 48), f1(26, 64, 48), f2(26, 64, 48);
  c.attach(&out, &f1, &f2);
  ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
  // The fields run a, b, tx, c, d, ty in Q15: 3 * 32768 + 16384 is 3.5 pixels. Set after begin, in
  // place of a detectMotion result.
  c.np.detector.result = Mvec6F32{32768, 0, 3 * 32768 + 16384, 0, 32768, -2 * 32768};
  ASSERT_EQ(NightPortrait_align(&c.np, &c.images[3], &c.images[2]), VNR_OK);
  // Inverse translation (-3.5, 2): x from ceil(-3.5) -> 0 to floor(64 - 3.5) = 60; y from 2 to 48.
  EXPECT_EQ(c.np.validRect.left, 0);
  EXPECT_EQ(c.np.validRect.right, 60);
  EXPECT_EQ(c.np.validRect.top, 2);
  EXPECT_EQ(c.np.validRect.bottom, 48);
}

// Align starts from a copy of frame 1: with the identity the skipped blocks (the last two rows and
// columns) hold frame 1 and the aligned image equals frame 1 in every byte.
TEST(NightPortraitCore, AlignedImageStartsFromFrameOne) {
  for (int32_t f : kNpFormats) {
    Core c;
    NpFrame out(f, 32, 16), f1(f, 32, 16), f2(f, 32, 16);
    f1.fill_random(30);
    // With equal frames, warped and skipped pixels alike must come out as frame 1.
    f2.copy_from(f1);
    c.attach(&out, &f1, &f2);
    ASSERT_EQ(NightPortrait_begin(&c.np, c.images, 2), VNR_OK);
    std::fill(c.images[3].dat0, c.images[3].dat0 + 32, uint8_t(7));  // stale heap content
    Mvec6F32_setIdentity(&c.np.detector.result);
    ASSERT_EQ(NightPortrait_align(&c.np, &c.images[3], &c.images[2]), VNR_OK);
    NpFrame view(f, 32, 16);
    // Copies the aligned planes into a frame so that same_bytes can compare them; planes the
    // format does not have hold 0 bytes and are skipped.
    for (int i = 0; i < 3; ++i)
      if (view.bytes[i] > 0)
        std::copy(image_plane(&c.images[3], i), image_plane(&c.images[3], i) + view.bytes[i],
                  view.plane[i].get());
    EXPECT_TRUE(view.same_bytes(f1)) << f;
  }
}

TEST(NightPortraitCore, MaskHelperTakesThePixelwiseMinimum) {
  NpMask a(5, 3), b(5, 3);
  for (int32_t i = 0; i < 15; ++i) {
    a.buf[size_t(i)] = uint8_t(i * 10);
    b.buf[size_t(i)] = uint8_t(70);
  }
  uint8_t* plane = b.buf.get();
  int32_t pitch = 5;
  // Mask a is both input and output, so the helper has to work in place. The values 0 to 70 stay
  // as they are, and 80 to 140 drop to 70.
  EXPECT_EQ(NightPortrait_maskHelper(&a.im, &a.im, &plane, &pitch), VNR_OK);
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(a.buf[size_t(i)], std::min(i * 10, 70));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
