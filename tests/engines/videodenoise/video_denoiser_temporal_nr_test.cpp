// The temporal filter of the video denoiser: blend objects, tone tables, motion set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engines/videodenoise/temporal/video_denoiser3d.h"
#include "videodenoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Exercises the temporal filter in parts and as a whole: blend objects given a motion model, the
// scalar and NEON group steps, the tone tables, and the complete denoiser, which measures the
// motion or is handed it. BlendObject and Temporal each own a heap and a denoiser and filter a
// Frame in place through a View. The denoiser carries state from call to call: once levels are
// set, the first frame only supplies the previous result, and the second is the first that can be
// blended with it. Many tests therefore process two frames in order and judge the second. Affine
// translations are given in 1/32768 pixel.
Mvec6F32 identity_model() {
  Mvec6F32 m;
  Mvec6F32_setIdentity(&m);
  return m;
}

// Wraps one blend object of either layout. The order is construct, init with the frame size,
// levels, then process once per frame; without a call to levels nothing is blended. The heap comes
// first among the members and the destructor body runs before members are destroyed, so the object
// is torn down while its heap still exists.
struct BlendObject {
  TestHeap heap;
  VideoDenoiser3DBlend o{};
  bool planar;
  explicit BlendObject(bool isPlanar, int32_t w, int32_t h) : planar(isPlanar) {
    EXPECT_EQ(isPlanar ? construct_VideoDenoiser3D_Yuv420Planar(&o, &heap.env)
                       : construct_VideoDenoiser3D_Yuv420Semiplanar(&o, &heap.env),
              VNR_OK);
    // Init fixes the affine transform for the object's lifetime, so the untyped model later passed
    // to process has to point to a Mvec6F32.
    EXPECT_EQ(isPlanar ? VideoDenoiser3D_Yuv420Planar_init(&o, w, h, VideoDenoiser3D_transAffine)
                       : VideoDenoiser3D_Yuv420Semiplanar_init(&o, w, h, VideoDenoiser3D_transAffine),
              VNR_OK);
  }
  ~BlendObject() {
    planar ? destruct_VideoDenoiser3D_Yuv420Planar(&o) : destruct_VideoDenoiser3D_Yuv420Semiplanar(&o);
  }
  // The setters named for the semi-planar layout serve the planar object as well, as both are the
  // same VideoDenoiser3DBlend struct.
  void levels(int32_t y, int32_t c) {
    VideoDenoiser3D_Yuv420Semiplanar_setDenoiseLevelY(&o, y);
    VideoDenoiser3D_Yuv420Semiplanar_setDenoiseLevelUV(&o, c);
  }
  // Source and destination are the same image, so callers that need the input afterwards must copy
  // the frame first.
  ErrorCode process(Frame& f, const void* model) {
    View v(&heap.env, f);
    return planar ? VideoDenoiser3D_Yuv420Planar_process(&o, &v.image, &v.image, model)
                  : VideoDenoiser3D_Yuv420Semiplanar_process(&o, &v.image, &v.image, model);
  }
};

int32_t fmt(bool planar) {
  return planar ? IMAGE_FORMAT_YUV420_PLANAR : IMAGE_FORMAT_YUV420_SEMIPLANAR;
}

TEST(VideoDenoiserTemporal, IdenticalFramesUnderIdentityMotionAreUnchanged) {
  for (bool planar : {true, false}) {
    BlendObject b(planar, 256, 192);
    b.levels(32, 32);
    const Mvec6F32 m = identity_model();
    Frame f(256, 192, fmt(planar));
    f.fill_random(1);
    const Frame original = f;
    ASSERT_EQ(b.process(f, &m), VNR_OK);
    EXPECT_TRUE(f == original);
    // The second call is the one that blends. Previous and source are equal, so whatever the
    // weights, (v * 256 + 128) >> 8 gives back v.
    Frame again = original;
    ASSERT_EQ(b.process(again, &m), VNR_OK);
    EXPECT_TRUE(again == original);
  }
}

TEST(VideoDenoiserTemporal, SourceWeightGrowsWithTheDifference) {
  // Previous 100, source 100 + d at luma level 32: d = 8 gives strength 255 (source weight 255 of 256).
  struct Case {
    int d;
    // The values fit a strength of d * 32 capped at 255. A difference of 4 gives 128, about half
    // the weight, and so 102; 7 gives 224 and 106; from 8 on the source passes through.
    int expected;
  } cases[] = {{0, 100}, {4, 102}, {7, 106}, {8, 108}, {20, 120}};
  for (bool planar : {true, false}) {
    for (const Case& c : cases) {
      // A new object for each case, so that the previous result is the flat 100 frame and not the
      // outcome of the case before.
      BlendObject b(planar, 256, 256);
      b.levels(32, 0);
      const Mvec6F32 m = identity_model();
      Frame f(256, 256, fmt(planar));
      std::fill(f.y.begin(), f.y.end(), 100);
      ASSERT_EQ(b.process(f, &m), VNR_OK);
      Frame g(256, 256, fmt(planar));
      std::fill(g.y.begin(), g.y.end(), uint8_t(100 + c.d));
      ASSERT_EQ(b.process(g, &m), VNR_OK);
      // Interior pixels, in the eight-column groups and in single pixels alike.
      for (int32_t x : {40, 41, 47, 100, 200})
        EXPECT_EQ(g.y[size_t(100) * 256 + x], c.expected) << c.d << " x " << x;
    }
  }
}

TEST(VideoDenoiserTemporal, ChromaBlendsWithItsOwnDifferenceAndTheLumas) {
  // Luma equal, chroma 100 -> 104 at chroma level 10: strength 40, weights (215, 41).
  for (bool planar : {true, false}) {
    BlendObject b(planar, 256, 256);
    b.levels(32, 10);
    const Mvec6F32 m = identity_model();
    Frame f(256, 256, fmt(planar));
    std::fill(f.y.begin(), f.y.end(), 90);
    std::fill(f.c0.begin(), f.c0.end(), 100);
    std::fill(f.c1.begin(), f.c1.end(), 100);
    ASSERT_EQ(b.process(f, &m), VNR_OK);
    Frame g = f;
    std::fill(g.c0.begin(), g.c0.end(), 104);
    std::fill(g.c1.begin(), g.c1.end(), 104);
    ASSERT_EQ(b.process(g, &m), VNR_OK);
    // The weights add up to 256 and 128 rounds: (21500 + 4264 + 128) >> 8 = 101. The strength 40
    // is the chroma difference 4 times level 10; equal luma adds nothing to it.
    const int expected = (100 * 215 + 104 * 41 + 128) >> 8;
    EXPECT_EQ(g.chroma(50, 30, 0), expected);
    EXPECT_EQ(g.chroma(50, 31, 1), expected);
  }
}

TEST(VideoDenoiserTemporal, FullHdFrameHas510BlocksOf64) {
  BlendObject b(false, 1920, 1080);
  // 1920 / 64 gives 30 columns and 1080 / 64 rounds up to 17 rows, 510 blocks together. The last
  // row keeps the remaining 1080 - 16 * 64 = 56 lines instead of a full block.
  ASSERT_EQ(b.o.blockCount, 510);
  EXPECT_EQ(b.o.blocks[0].x1 - b.o.blocks[0].x0, 64);
  const VideoDenoiser3DBlock& last = b.o.blocks[509];
  EXPECT_EQ(last.x1, 1920);
  EXPECT_EQ(last.y1 - last.y0, 56);
  EXPECT_EQ(last.x1 - last.x0, 1920 - 29 * 64);
}

TEST(VideoDenoiserTemporal, BlockSizeFollowsTheSmallerSide) {
  struct Case {
    int32_t w, h, side;
  } cases[] = {{128, 128, 8}, {320, 255, 8}, {256, 400, 16}, {640, 480, 24}, {1280, 720, 40}};
  for (const Case& c : cases) {
    BlendObject b(true, c.w, c.h);
    EXPECT_EQ(b.o.blocks[0].x1 - b.o.blocks[0].x0, c.side) << c.w << "x" << c.h;
  }
  // Below 128 there is no block size: init refuses the frame.
  TestHeap heap;
  VideoDenoiser3DBlend o{};
  construct_VideoDenoiser3D_Yuv420Semiplanar(&o, &heap.env);
  EXPECT_EQ(VideoDenoiser3D_Yuv420Semiplanar_init(&o, 320, 126, VideoDenoiser3D_transAffine),
            VNR_ERROR_PARAM);
  // The object is destructed even though init refused the size, so the destructor has to cope with
  // an object that was constructed but not set up.
  destruct_VideoDenoiser3D_Yuv420Semiplanar(&o);
}

TEST(VideoDenoiserTemporal, WithoutBlendFlagsOnlyTheToneTablesApply) {
  for (bool planar : {true, false}) {
    BlendObject b(planar, 160, 160);
    uint8_t inv[256];
    for (int i = 0; i < 256; ++i) inv[i] = uint8_t(255 - i);
    // Only a luma table is installed, so luma must come out inverted while the chroma passes
    // through unchanged.
    VideoDenoiser3D_Yuv420Semiplanar_setNormalizeTableY(&b.o, inv);
    const Mvec6F32 m = identity_model();
    for (int frame = 0; frame < 2; ++frame) {
      Frame f(160, 160, fmt(planar));
      f.fill_random(uint32_t(30 + frame));
      const Frame original = f;
      ASSERT_EQ(b.process(f, &m), VNR_OK);
      for (size_t i = 0; i < f.y.size(); ++i) ASSERT_EQ(f.y[i], 255 - original.y[i]);
      EXPECT_EQ(f.c0, original.c0);
    }
    // With both levels unset no previous result is kept, yet each processed frame is still
    // counted.
    EXPECT_EQ(b.o.previousStored, 0);
    EXPECT_EQ(b.o.frameCount, 2);
  }
}

TEST(VideoDenoiserTemporal, BlendFlagsSetLateStartFromTheCurrentFrame) {
  BlendObject b(false, 192, 192);
  const Mvec6F32 m = identity_model();
  Frame a(192, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  a.fill_random(2);
  ASSERT_EQ(b.process(a, &m), VNR_OK);
  // Levels are set only after frame a has gone through, so a was never stored. The next frame
  // finds nothing to blend with, comes out unchanged and becomes the first stored result.
  b.levels(8, 8);
  Frame f(192, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  f.fill_random(3);
  const Frame original = f;
  ASSERT_EQ(b.process(f, &m), VNR_OK);
  EXPECT_TRUE(f == original);
  EXPECT_EQ(b.o.previousStored, 1);
}

TEST(VideoDenoiserTemporal, GroupsNearTheRightEdgeReadInsideThePreviousImage) {
  // An external previous result in its own planes: a motion of 5.5 pixels to the right puts groups of
  // inside blocks within eight columns of the previous image's right edge.
  for (bool planar : {true, false}) {
    TestHeap heap;
    VideoDenoiser3DBlend o{};
    planar ? construct_VideoDenoiser3D_Yuv420Planar(&o, &heap.env)
           : construct_VideoDenoiser3D_Yuv420Semiplanar(&o, &heap.env);
    // Mode 1 goes with a previous result supplied by the caller. Mode and levels are set before
    // init here, and the supplied image stays alive across both processed frames.
    VideoDenoiser3D_Yuv420Semiplanar_setMode(&o, 1);
    VideoDenoiser3D_Yuv420Semiplanar_setDenoiseLevelY(&o, 16);
    VideoDenoiser3D_Yuv420Semiplanar_setDenoiseLevelUV(&o, 16);
    ASSERT_EQ(VideoDenoiser3D_Yuv420Planar_init(&o, 200, 160, VideoDenoiser3D_transAffine), VNR_OK);
    Frame prev(200, 160, fmt(planar));
    prev.fill_random(4);
    View pv(&heap.env, prev);
    VideoDenoiser3D_Yuv420Semiplanar_setPreviousResult(&o, &pv.image);
    Mvec6F32 m = identity_model();
    // 5.5 pixels in units of 1/32768: 5 * 32768 + 16384. The translation is added to a position in
    // the current frame to find it in the previous one, so the half pixel also forces
    // interpolation between columns.
    m.tx = 5 * 32768 + 16384;
    for (int frame = 0; frame < 2; ++frame) {
      Frame f(200, 160, fmt(planar));
      f.fill_random(uint32_t(5 + frame));
      View v(&heap.env, f);
      // The status is all that is asserted; a read beyond the previous planes is left to a
      // sanitizer to report, which is why they are separate allocations.
      EXPECT_EQ(planar ? VideoDenoiser3D_Yuv420Planar_process(&o, &v.image, &v.image, &m)
                       : VideoDenoiser3D_Yuv420Semiplanar_process(&o, &v.image, &v.image, &m),
                VNR_OK);
    }
    planar ? destruct_VideoDenoiser3D_Yuv420Planar(&o) : destruct_VideoDenoiser3D_Yuv420Semiplanar(&o);
  }
}

TEST(VideoDenoiserTemporal, PositionsOutsideThePreviousResultKeepTheSource) {
  // A motion that maps every block far to the left: each row's span search finds no position inside,
  // so the frame keeps its own pixels; a motion of 3 pixels to the right leaves only the left edge.
  for (bool planar : {true, false}) {
    BlendObject b(planar, 256, 192);
    b.levels(32, 32);
    const Mvec6F32 id = identity_model();
    Frame first(256, 192, fmt(planar));
    first.fill_random(40);
    ASSERT_EQ(b.process(first, &id), VNR_OK);
    Mvec6F32 away = identity_model();
    // Even the last column, 255, lands at -745, so no row has a position inside the previous
    // result and the frame must come back byte for byte.
    away.tx = -1000 * 32768;
    Frame f(256, 192, fmt(planar));
    f.fill_random(41);
    const Frame original = f;
    ASSERT_EQ(b.process(f, &away), VNR_OK);
    EXPECT_TRUE(f == original);
    Mvec6F32 left = identity_model();
    left.tx = -3 * 32768;
    Frame g(256, 192, fmt(planar));
    g.fill_random(42);
    const Frame before = g;
    ASSERT_EQ(b.process(g, &left), VNR_OK);
    for (int32_t y = 0; y < 192; ++y) {
      // Columns 0..3 map to pix(X) < 1: the span starts at the first even column inside.
      EXPECT_EQ(g.y[size_t(y) * 256 + 2], before.y[size_t(y) * 256 + 2]) << y;
    }
    // Further right the positions fall inside, and there blending must have changed some luma;
    // otherwise the column check above would also pass with no blending at all.
    EXPECT_NE(g.y, before.y);
  }
}

TEST(VideoDenoiserTemporal, NeonAndScalarGroupsAreByteEqual) {
  std::mt19937 g(8);
  for (int round = 0; round < 4000; ++round) {
    uint8_t s0[8], s1[8], p0[8], p1[8], pc[8], sc[8];
    const int base = int(g() % 256), spread = 1 + int(g() % 64);
    auto v = [&]() { return uint8_t(std::clamp(base + int(g() % (2 * spread + 1)) - spread, 0, 255)); };
    for (int i = 0; i < 8; ++i) {
      s0[i] = v(), s1[i] = v(), p0[i] = v(), p1[i] = v(), pc[i] = v(), sc[i] = v();
    }
    // The level runs from -10 to 289, so both versions must also agree on negative levels and on
    // levels beyond a byte.
    const int32_t level = int32_t(g() % 300) - 10;
    uint8_t a0[8], a1[8], ad[8], b0[8], b1[8], bd[8], ac[8], bc[8];
    vd3d_luma_group_scalar(s0, s1, p0, p1, level, a0, a1, ad);
    vd3d_luma_group_neon(s0, s1, p0, p1, level, b0, b1, bd);
    ASSERT_EQ(0, std::memcmp(a0, b0, 8));
    ASSERT_EQ(0, std::memcmp(a1, b1, 8));
    ASSERT_EQ(0, std::memcmp(ad, bd, 8));
    vd3d_chroma_group_scalar(pc, sc, ad, level, ac);
    // Both chroma steps receive the scalar luma step's third output, which ties a mismatch here to
    // the chroma code alone.
    vd3d_chroma_group_neon(pc, sc, ad, level, bc);
    ASSERT_EQ(0, std::memcmp(ac, bc, 8)) << round;
  }
}

TEST(VideoDenoiserTemporal, ToneTablesOfTheStrongestEnhanceLevel) {
  uint8_t y[256], c[256];
  video_denoiser3d_luma_table(1.0 / 1.5, y);
  video_denoiser3d_chroma_table(1.0 / 1.5, c);
  // The luma values fit 255 * (i / 255) ^ (1 / 1.5): 64 gives about 101.5, stored as 101.
  EXPECT_EQ(y[64], 101);
  EXPECT_EQ(y[128], 161);
  EXPECT_EQ(y[192], 211);
  // The chroma curve works on the distance from 128, so 64 and 192 are pushed outwards by the same
  // 81 steps, to 47 and 209. Neutral chroma thus gains no tint.
  EXPECT_EQ(c[64], 47);
  EXPECT_EQ(c[192], 209);
  EXPECT_EQ(c[250], 252);
  // An exponent of 1.0 must give the identity in both tables, without a rounding slip at any
  // index.
  video_denoiser3d_luma_table(1.0, y);
  video_denoiser3d_chroma_table(1.0, c);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(y[i], i);
    EXPECT_EQ(c[i], i);
  }
}

// Sets up the complete denoiser for one size and format. Levels are applied after init because the
// setters report a state error before it; a negative level argument skips them and leaves what
// init chose. Each process call measures the motion itself and filters the frame in place.
struct Temporal {
  TestHeap heap;
  VideoDenoiser3D vd{};
  Temporal(int32_t w, int32_t h, int32_t format, int32_t level) {
    EXPECT_EQ(construct_VideoDenoiser3D(&vd, &heap.env), VNR_OK);
    VideoDenoiser3D_setNormalizeTableY(&vd, nullptr);
    VideoDenoiser3D_setNormalizeTableUV(&vd, nullptr);
    EXPECT_EQ(VideoDenoiser3D_init(&vd, w, h, format), VNR_OK);
    if (level >= 0) {
      VideoDenoiser3D_setDenoiseLevelY(&vd, level);
      VideoDenoiser3D_setDenoiseLevelUV(&vd, level);
    }
  }
  ~Temporal() { destruct_VideoDenoiser3D(&vd); }
  ErrorCode process(Frame& f) {
    View v(&heap.env, f);
    return VideoDenoiser3D_process(&vd, &v.image, &v.image);
  }
};

TEST(VideoDenoiserTemporal, ShrinkFactorAndWorkingSize) {
  struct Case {
    int32_t w, h, k, ww, wh;
  } cases[] = {
      {640, 480, 2, 320, 240}, {720, 480, 2, 360, 240}, {1280, 720, 4, 320, 180}, {1920, 1080, 6, 320, 180}};
  for (const Case& c : cases) {
    Temporal t(c.w, c.h, IMAGE_FORMAT_YUV420_SEMIPLANAR, -1);
    EXPECT_EQ(t.vd.shrinkFactor, c.k);
    EXPECT_EQ(t.vd.detector.workWidth, c.ww);
    EXPECT_EQ(t.vd.detector.workHeight, c.wh);
    EXPECT_EQ(t.vd.detector.blockSize, 5);
  }
}

TEST(VideoDenoiserTemporal, LevelsAndSettersForwardAsTheyShould) {
  Temporal t(320, 240, IMAGE_FORMAT_YUV420_PLANAR, 24);
  EXPECT_EQ(t.vd.object->levelY, 24);
  // A negative level is accepted and remembered by the outer denoiser but not passed on, so the
  // blend object keeps 24.
  EXPECT_EQ(VideoDenoiser3D_setDenoiseLevelY(&t.vd, -1), VNR_OK);
  EXPECT_EQ(t.vd.levelY, -1);
  EXPECT_EQ(t.vd.object->levelY, 24);
  Frame f(320, 240, IMAGE_FORMAT_YUV420_PLANAR);
  Mvec6F32 m = identity_model();
  // Kinds 0 and 1 are the known motion models. Kind 2 is refused before the null images matter,
  // and the frame is not counted.
  EXPECT_EQ(VideoDenoiser3D_processWithMvec(&t.vd, nullptr, nullptr, &m, 2), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(t.vd.frameCount, 0);
  EXPECT_EQ(VideoDenoiser3D_init(&t.vd, 320, 240, IMAGE_FORMAT_YUV422_SEMIPLANAR), VNR_ERROR_UNSUPPORTED);
  // Before init the forwarding setters touch nothing.
  TestHeap heap;
  VideoDenoiser3D fresh{};
  construct_VideoDenoiser3D(&fresh, &heap.env);
  EXPECT_EQ(VideoDenoiser3D_setDenoiseLevelY(&fresh, 4), VNR_ERROR_STATE);
  EXPECT_EQ(VideoDenoiser3D_setNormalizeGammaY(&fresh, 0.5), VNR_ERROR_STATE);
  destruct_VideoDenoiser3D(&fresh);
}

TEST(VideoDenoiserTemporal, SuppliedMotionsOfBothKindsBlendTheSameForATranslation) {
  Frame base(256, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  base.fill_random(12, 60, 190);
  Frame second = base;
  // The base luma ends at 190, so adding 3 cannot wrap around in a byte.
  for (auto& v : second.y) v = uint8_t(v + 3);
  Frame results[2];
  for (int kind = 0; kind < 2; ++kind) {
    Temporal t(256, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR, 16);
    Mvec6F32 a = identity_model();
    a.tx = 2 * 32768;
    Mvec8Real hgr;
    Mvec8Real_setIdentity(&hgr);
    // The same shift of 2 pixels in both forms: the affine model holds 2 * 32768 in fixed point,
    // the eight-value model a plain 2.0.
    hgr.m[2] = 2.0;
    const void* model = kind == 0 ? static_cast<const void*>(&a) : static_cast<const void*>(&hgr);
    Frame f = base;
    View v(&t.heap.env, f);
    ASSERT_EQ(VideoDenoiser3D_processWithMvec(&t.vd, &v.image, &v.image, model, kind), VNR_OK);
    // The second frame is written into the result slot before filtering, because the call works in
    // place and leaves the blended frame there.
    results[kind] = second;
    View w(&t.heap.env, results[kind]);
    ASSERT_EQ(VideoDenoiser3D_processWithMvec(&t.vd, &w.image, &w.image, model, kind), VNR_OK);
    EXPECT_EQ(t.vd.frameCount, 2);
  }
  EXPECT_TRUE(results[0] == results[1]);
  // Guards the equality above: two frames that were both left unblended would be equal as well.
  EXPECT_FALSE(results[0] == second);
}

TEST(VideoDenoiserTemporal, MovedTextureIsBlendedAgainstTheCompensatedPreviousResult) {
  // A textured scene panned by multiples of the shrink factor: the previous result, moved back by the
  // measured motion, matches the frame, so the blend keeps the frame away from the edges.
  const int32_t w = 640, h = 480, big = 760;
  const std::vector<uint8_t> scene = texture(big, 600, 17);
  Temporal t(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR, 32);
  // Entries are total shifts from the first frame, so the pan between two frames is the difference
  // of neighbouring rows. All are even because 640x480 is shrunk by 2, which keeps each pan a
  // whole number of working pixels.
  const int32_t shifts[][2] = {{0, 0}, {4, 2}, {8, 2}, {10, 6}, {14, 8}};
  for (int n = 0; n < 5; ++n) {
    Frame f(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    // Moving the window's origin left moves the picture right, so a growing shift is a positive
    // motion. The margin of 60 keeps the window inside the 760x600 scene: columns 46 to 699, rows
    // 52 to 539.
    const int32_t ox = 60 - shifts[n][0], oy = 60 - shifts[n][1];
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(&f.y[size_t(y) * w], &scene[size_t(y + oy) * big + ox], size_t(w));
    const Frame input = f;
    ASSERT_EQ(t.process(f), VNR_OK) << n;
    if (n > 0) {
      // The measured motion is the pan from the previous frame.
      const double dx = shifts[n][0] - shifts[n - 1][0], dy = shifts[n][1] - shifts[n - 1][1];
      EXPECT_NEAR(t.vd.detector.result.tx / 32768.0, dx, 0.5) << n;
      EXPECT_NEAR(t.vd.detector.result.ty / 32768.0, dy, 0.5) << n;
    }
    int32_t worst = 0;
    // The 32-pixel border is left out because a pan brings in pixels there that the previous frame
    // never held. With pans of at most 4 pixels it is wide enough.
    for (int32_t y = 32; y < h - 32; ++y) {
      for (int32_t x = 32; x < w - 32; ++x) {
        worst = std::max(worst, std::abs(int(f.y[size_t(y) * w + x]) - int(input.y[size_t(y) * w + x])));
      }
    }
    // One step of deviation is allowed for rounding. A wrongly compensated previous result would
    // blend shifted texture into the frame and exceed it.
    EXPECT_LE(worst, 1) << "frame " << n;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
