// The spatial chroma filter of the video denoiser.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engines/videodenoise/spatial/video_denoiser.h"
#include "runtime/parallel_executor.h"
#include "videodenoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks the spatial chroma filter at three depths: whole frames through
// VideoDenoiser_reduceNoise, a single sample through the layout's kernel, and the scalar and NEON
// group steps side by side. The Spatial fixture owns the heap and an initialised denoiser, whose
// reciprocal table also feeds the direct kernel and group calls. Frames are filtered in place
// through a View, so tests that compare before and after copy the frame first. OneSample reduces
// the kernel's region to one chroma centre, which lets the expected bytes be worked out by hand
// from nine known samples.
struct Spatial {
  TestHeap heap;
  VideoDenoiser vd{};
  Spatial() {
    EXPECT_EQ(construct_VideoDenoiser(&vd, &heap.env), VNR_OK);
    EXPECT_EQ(VideoDenoiser_init(&vd), VNR_OK);
  }
  ~Spatial() { destruct_VideoDenoiser(&vd); }
  // The level is written to the denoiser on each call, so one fixture can run several levels in
  // turn. The view shares the frame's planes, hence the result lands in f itself.
  ErrorCode run(Frame& f, int32_t level) {
    vd.level = level;
    View v(&heap.env, f);
    return VideoDenoiser_reduceNoise(&vd, &v.image);
  }
};

constexpr int32_t kFormats[] = {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                                IMAGE_FORMAT_YVU420_SEMIPLANAR};

TEST(VideoDenoiserSpatial, LumaAndFlatChromaUnchangedAtEveryLevel) {
  for (int32_t format : kFormats) {
    for (int32_t level = 0; level <= 4; ++level) {
      Spatial s;
      Frame f(176, 144, format);
      f.fill_random(7);
      // Luma stays random so that a stray write to it would show. Flat chroma must survive the
      // rounding of the mean: nine samples of 90 sum to 810, and (810 * 3640 + 16384) >> 15 is 90
      // again although 3640 is a truncated 32768 / 9.
      std::fill(f.c0.begin(), f.c0.end(), 90);
      std::fill(f.c1.begin(), f.c1.end(), 90);
      const Frame before = f;
      ASSERT_EQ(s.run(f, level), VNR_OK);
      EXPECT_TRUE(f == before) << "format " << format << " level " << level;
    }
  }
}

TEST(VideoDenoiserSpatial, LevelZeroLeavesTheFrameUntouchedAndOtherLevelsOnlyTheLuma) {
  for (int32_t format : kFormats) {
    Spatial s;
    Frame f(192, 160, format);
    f.fill_random(11);
    const Frame before = f;
    ASSERT_EQ(s.run(f, 0), VNR_OK);
    EXPECT_TRUE(f == before);
    // This run starts from the original bytes, since the level 0 run has just been checked to
    // leave them alone. Comparing with the same copy is therefore still valid.
    ASSERT_EQ(s.run(f, 3), VNR_OK);
    EXPECT_EQ(f.y, before.y);
    EXPECT_NE(f.c0, before.c0);
  }
}

TEST(VideoDenoiserSpatial, RefusesOtherFormats) {
  Spatial s;
  Frame f(160, 160, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  View v(&s.heap.env, f);
  // Only the format field is changed, after the view has been set up on valid 4:2:0 planes, so the
  // refusal can come from nothing but the format.
  v.image.format = IMAGE_FORMAT_YUV422_SEMIPLANAR;
  EXPECT_EQ(VideoDenoiser_reduceNoise(&s.vd, &v.image), VNR_ERROR_UNSUPPORTED);
}

// One computed sample through the kernel: a region of one luma column pair and one row pair.
struct OneSample {
  Spatial s;
  Frame f;
  VideoDenoiserKernelParam p{};
  // Entries 1 to 4 are luma offsets (column, row) of the far neighbours; entry 0 is no neighbour.
  // From (80, 80), entry 1 lands on chroma row (80 - 16 + 2) >> 1 = 33, column (80 - 20) >> 1 =
  // 30. The four positions are distinct and miss the cross samples around (41, 40), so a test can
  // set each value independently.
  VideoDenoiserOffsets table{{{0, 0}, {-20, -16}, {20, 20}, {-20, 8}, {4, -16}}};
  // Luma position (x, y) gives chroma centre (r, j) = ((y + 2) >> 1, x / 2).
  int32_t x = 80, y = 80;
  int32_t r = (80 + 2) >> 1, j = 40;
  explicit OneSample(int32_t format) : f(192, 192, format) {}
  // The parameters are filled again on each call because the view they point to lives only until
  // run returns. No band edges are set.
  int32_t run(int32_t threshold) {
    View v(&s.heap.env, f);
    p.input = p.output = &v.image;
    p.threshold = threshold;
    p.active = &table;
    p.reciprocal = s.vd.reciprocal;
    // The reciprocals start at index 5 because the centre and four cross samples always count;
    // accepted neighbours raise the count to at most 9. Each is split into bytes for the NEON
    // step: 6553 is 0x1999, giving 0x19 and 0x99.
    for (int i = 0; i < 8; ++i) {
      p.reciprocalHigh[i] = uint8_t(s.vd.reciprocal[5 + i] >> 8);
      p.reciprocalLow[i] = uint8_t(s.vd.reciprocal[5 + i]);
    }
    return f.planar() ? VideoDenoiserYcc420P_process(&p, x, y, x + 2, y + 2)
                      : VideoDenoiserYcc420Sp_process(&p, x, y, x + 2, y + 2);
  }
  // Repeats the kernel's mapping from luma offset to chroma position, including the + 2 on rows
  // only. Changing table, x or y moves the neighbours along with it, but r and j have to be
  // changed by hand.
  void set_neighbour(int k, uint8_t a, uint8_t b) {
    const int32_t rk = (y + table.d[k][1] + 2) >> 1, jk = (x + table.d[k][0]) >> 1;
    f.chroma(rk, jk, 0) = a;
    f.chroma(rk, jk, 1) = b;
  }
};

TEST(VideoDenoiserSpatial, RejectedNeighboursGiveTheRoundedCrossMean) {
  for (int32_t format : kFormats) {
    OneSample o(format);
    o.f.chroma(o.r, o.j, 0) = 100;
    o.f.chroma(o.r, o.j, 1) = 50;
    const uint8_t cross0[4] = {111, 97, 120, 90}, cross1[4] = {40, 61, 52, 45};
    // Cross samples lie two chroma columns or rows from the centre, in the order left, right,
    // above, below; cross0 and cross1 follow that order.
    const int32_t cr[4][2] = {{o.r, o.j - 2}, {o.r, o.j + 2}, {o.r - 2, o.j}, {o.r + 2, o.j}};
    for (int i = 0; i < 4; ++i) {
      o.f.chroma(cr[i][0], cr[i][1], 0) = cross0[i];
      o.f.chroma(cr[i][0], cr[i][1], 1) = cross1[i];
    }
    // Each far neighbour differs by the threshold or more in one component.
    o.set_neighbour(1, 104, 50);
    o.set_neighbour(2, 100, 46);
    o.set_neighbour(3, 200, 50);
    o.set_neighbour(4, 100, 0);
    // With threshold 4, a difference of exactly 4 already rejects, and one component is enough:
    // neighbour 1 fails on the first, neighbour 2 on the second. Five samples remain, so 518
    // becomes 104 and 248 becomes 50.
    ASSERT_EQ(o.run(4), 0);
    const int32_t s0 = 100 + 111 + 97 + 120 + 90, s1 = 50 + 40 + 61 + 52 + 45;
    const int32_t v0 = (s0 * 6553 + 16384) >> 15, v1 = (s1 * 6553 + 16384) >> 15;
    EXPECT_EQ(o.f.chroma(o.r, o.j, 0), v0);
    EXPECT_EQ(o.f.chroma(o.r, o.j, 1), v1);
    // The row between is interpolated from the computed row above.
    EXPECT_EQ(o.f.chroma(o.r - 1, o.j, 0), (120 + v0 + 1) >> 1);
    // For the first component the row between is (120 + 104 + 1) >> 1 = 112, for the second (52 +
    // 50 + 1) >> 1 = 51, where 120 and 52 are the upper cross samples.
    EXPECT_EQ(o.f.chroma(o.r - 1, o.j, 1), (52 + v1 + 1) >> 1);
  }
}

TEST(VideoDenoiserSpatial, ThresholdIsStrict) {
  struct Case {
    int diff;
    bool accepted;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const Case& c : cases) {
    OneSample o(IMAGE_FORMAT_YUV420_SEMIPLANAR);
    std::fill(o.f.c0.begin(), o.f.c0.end(), 100);
    // Far neighbours 2..4 rejected by a large difference; neighbour 1 differs by c.diff in one component.
    o.set_neighbour(1, uint8_t(100 + c.diff), 100);
    o.set_neighbour(2, 0, 0);
    o.set_neighbour(3, 0, 0);
    o.set_neighbour(4, 0, 0);
    ASSERT_EQ(o.run(2), 0);  // level 1
    const int32_t s0 = c.accepted ? 600 + c.diff : 500;
    const int32_t n = c.accepted ? 6 : 5;
    EXPECT_EQ(o.f.chroma(o.r, o.j, 0), (s0 * (32768 / n) + 16384) >> 15) << c.diff;
  }
}

TEST(VideoDenoiserSpatial, BothSemiplanarOrdersGiveTheSameBytes) {
  for (int32_t level = 1; level <= 4; ++level) {
    Spatial s;
    Frame a(208, 176, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    a.fill_random(21, 60, 190);
    Frame b = a;
    // Same bytes under the other label: the two components are treated alike, so swapping their
    // meaning must not move or change a byte.
    b.format = IMAGE_FORMAT_YVU420_SEMIPLANAR;
    ASSERT_EQ(s.run(a, level), VNR_OK);
    ASSERT_EQ(s.run(b, level), VNR_OK);
    EXPECT_EQ(a.c0, b.c0);
  }
}

TEST(VideoDenoiserSpatial, PlanarAndSemiplanarAgreeWhereTheirRingsAgree) {
  // The two layouts share the kernel; only the ring runs differ at the right edge.
  Spatial s;
  Frame sp(224, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  sp.fill_random(5, 80, 170);
  // The planar frame keeps its zero luma while the other has random luma, so agreement also
  // requires the chroma result not to depend on luma.
  Frame pl(224, 192, IMAGE_FORMAT_YUV420_PLANAR);
  for (int32_t r = 0; r < 96; ++r) {
    for (int32_t j = 0; j < 112; ++j) {
      pl.chroma(r, j, 0) = sp.chroma(r, j, 0);
      pl.chroma(r, j, 1) = sp.chroma(r, j, 1);
    }
  }
  ASSERT_EQ(s.run(sp, 2), VNR_OK);
  ASSERT_EQ(s.run(pl, 2), VNR_OK);
  // The compared window stops 12 columns before the right edge of the 112, where the ring runs
  // differ, and keeps clear of the other edges too.
  for (int32_t r = 4; r < 90; ++r) {
    for (int32_t j = 4; j < 100; ++j) {
      ASSERT_EQ(pl.chroma(r, j, 0), sp.chroma(r, j, 0)) << r << "," << j;
      ASSERT_EQ(pl.chroma(r, j, 1), sp.chroma(r, j, 1)) << r << "," << j;
    }
  }
}

TEST(VideoDenoiserSpatial, NeonAndScalarGroupStepsAreByteEqual) {
  Spatial s;
  uint8_t hi[8], lo[8];
  for (int i = 0; i < 8; ++i) {
    hi[i] = uint8_t(s.vd.reciprocal[5 + i] >> 8);
    lo[i] = uint8_t(s.vd.reciprocal[5 + i]);
  }
  std::mt19937 g(3);
  for (int round = 0; round < 4000; ++round) {
    VideoDenoiserGroup grp;
    // A spread of 1 to 40 around a common base, against thresholds from 0 to 8, mixes accepted and
    // rejected neighbours within a group.
    const int spread = 1 + int(g() % 40);
    const int base = int(g() % 256);
    auto near = [&]() { return uint8_t(std::clamp(base + int(g() % (2 * spread + 1)) - spread, 0, 255)); };
    for (int c = 0; c < 2; ++c) {
      for (int q = 0; q < 8; ++q) {
        grp.centre[c][q] = near();
        for (int k = 0; k < 4; ++k) grp.neighbour[k][c][q] = near();
        // Four bytes add up to as much as 1020, so the cross sum needs 16 bits.
        grp.cross[c][q] = uint16_t(near() + near() + near() + near());
        grp.above[c][q] = near();
      }
    }
    const int32_t t = 2 * int32_t(g() % 5);
    VideoDenoiserGroupResult a, b;
    video_denoiser_group_scalar(grp, t, s.vd.reciprocal, &a);
    video_denoiser_group_neon(grp, t, hi, lo, &b);
    // The whole result struct is compared, and neither copy is cleared first. A new field must be
    // written by both steps, or leftover bytes could make the comparison fail.
    ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "round " << round;
  }
}

TEST(VideoDenoiserSpatial, TablesFollowTheirDefinitions) {
  Spatial s;
  EXPECT_EQ(s.vd.reciprocal[0], 32768);
  EXPECT_EQ(s.vd.reciprocal[5], 6553);
  EXPECT_EQ(s.vd.reciprocal[9], 3640);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s.vd.gainTable[i], i);
  ASSERT_EQ(VideoDenoiser_setGainupLevelUV(&s.vd, 2.0), VNR_OK);
  EXPECT_EQ(s.vd.gainTable[0], 0);
  // The gain stretches distances from 128: 128 + (100 - 128) * 2 = 72, while 200 would reach 272
  // and is clamped to 255, and 0 is clamped from below.
  EXPECT_EQ(s.vd.gainTable[100], 72);
  EXPECT_EQ(s.vd.gainTable[200], 255);
  EXPECT_EQ(VideoDenoiser_setGainupLevelUV(nullptr, 1.0), VNR_ERROR_PARAM);
  EXPECT_EQ(VideoDenoiser_init(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(VideoDenoiser_getBufferSize(), 6400);
}

TEST(VideoDenoiserSpatial, InitReportsAFullHeap) {
  // Large enough for the environment to be constructed, too small for the 256-entry gain table.
  // Both table pointers must be null after the failure.
  std::vector<uint8_t> buffer(200);
  Environment env{};
  ASSERT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  VideoDenoiser vd{};
  construct_VideoDenoiser(&vd, &env);
  EXPECT_EQ(VideoDenoiser_init(&vd), VNR_ERROR_MALLOC);
  EXPECT_EQ(vd.reciprocal, nullptr);
  EXPECT_EQ(vd.gainTable, nullptr);
  destruct_Environment(&env);
}

TEST(VideoDenoiserSpatial, SmallFramesStayInsideTheirPlanes) {
  for (int32_t format : kFormats) {
    for (int32_t size : {8, 16, 34, 80}) {
      Spatial s;
      Frame f(size, size + 6, format);
      f.fill_random(uint32_t(size));
      // Only the status is asserted here; an access outside a plane shows up when the test runs
      // under a sanitizer, because each plane is its own vector.
      EXPECT_EQ(s.run(f, 4), VNR_OK);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
