// The video stabiliser end to end through its public interface, on synthetic YUV 4:2:0 clips: shake
// removal measured by an estimate independent of the engine, the no-movement and featureless flags, the
// first frame's outputs, the one-frame delay, gyro samples, low frame rates and full-HD frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stabilizer_clip_support.h"

namespace {

using ms3test::Frame;
using ms3test::Layout;
using ms3test::Scene;
using ms3test::Stabilizer;
using H = velnor_MovieStabilizer3*;

constexpr uint32_t kNoMovement = VELNOR_MS3_FLAG_NO_MOVEMENT;
constexpr uint32_t kNotTrusted = VELNOR_MS3_FLAG_NOT_TRUSTED;
constexpr uint32_t kLimited = VELNOR_MS3_FLAG_SMOOTHER_LIMITED;

class Shake : public ::testing::TestWithParam<Layout> {};

TEST_P(Shake, Process_RemovesAKnownHandShake) {
  const Layout layout = GetParam();
  const int32_t w = 480, h = 360, ow = 400, oh = 300, frames = 36;
  const Scene scene(w + 160, h + 160, 7);
  Stabilizer st(w, h, ow, oh, layout, 1);
  H hd = st.get();
  ASSERT_EQ(st.init_status(), VNR_OK);
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  std::vector<std::vector<uint8_t>> in_luma, out_luma;
  for (int32_t k = 0; k < frames; ++k) {
    const Frame in = ms3test::view(scene, w, h, layout, ms3test::hand_shake(k, 6.0, 0.004));
    Frame out(ow, oh, layout);
    uint32_t flags = 0;
    ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK) << "frame " << k;
    EXPECT_EQ(flags & kLimited, 0u) << "frame " << k;
    // The input's central window at the output size, the view a host would show without stabilising.
    std::vector<uint8_t> crop(size_t(ow) * oh);
    for (int32_t y = 0; y < oh; ++y)
      for (int32_t x = 0; x < ow; ++x)
        crop[size_t(y) * ow + x] = in.y[size_t(y + (h - oh) / 2) * w + x + (w - ow) / 2];
    in_luma.push_back(std::move(crop));
    out_luma.push_back(out.y);
  }
  // Past the smoother's start, the output moves a small fraction of what the input shakes.
  const double before = ms3test::rms_shake(in_luma, ow, oh, 8, 16);
  const double after = ms3test::rms_shake(out_luma, ow, oh, 8, 16);
  RecordProperty("shake_before", std::to_string(before));
  RecordProperty("shake_after", std::to_string(after));
  EXPECT_GT(before, 3.0);
  EXPECT_LT(after, 0.2 * before) << "before " << before << " after " << after;
}

INSTANTIATE_TEST_SUITE_P(Layouts, Shake, ::testing::Values(Layout::nv21, Layout::nv12, Layout::planar),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                           return std::string(i.param == Layout::nv21   ? "NV21"
                                              : i.param == Layout::nv12 ? "NV12"
                                                                        : "Planar");
                         });

TEST(MovieStabilizer3Stream, StaticScene_SetsNoMovementFromTheEighthFrame) {
  const int32_t w = 480, h = 360;
  const Scene scene(w + 64, h + 64, 3);
  const Frame in = ms3test::view(scene, w, h, Layout::nv21, {});
  Stabilizer st(w, h, 440, 320, Layout::nv21);
  H hd = st.get();
  ASSERT_EQ(velnor_MovieStabilizer3_setNoMovementLevel(hd, 4), VNR_OK);
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  Frame out(440, 320, Layout::nv21);
  for (int32_t k = 1; k <= 14; ++k) {
    uint32_t flags = 0;
    ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK);
    // 30 frames per second: eight frames in a row must pass the three at-rest tests.
    EXPECT_EQ((flags & kNoMovement) != 0, k >= 8) << "frame " << k;
    velnor_MotionData md{};
    ASSERT_EQ(velnor_MovieStabilizer3_getMotionData(hd, &md), VNR_OK);
    EXPECT_EQ(md.flags, flags);
  }
}

TEST(MovieStabilizer3Stream, FlatScene_IsNotTrustedAndShowsTheCentredCrop) {
  const int32_t w = 480, h = 360, ow = 440, oh = 320;
  Stabilizer st(w, h, ow, oh, Layout::planar);
  H hd = st.get();
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  const Frame in = ms3test::flat(w, h, Layout::planar, 90);
  for (int32_t k = 1; k <= 6; ++k) {
    Frame out(ow, oh, Layout::planar);
    uint32_t flags = 0;
    ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK);
    EXPECT_NE(flags & kNotTrusted, 0u) << "frame " << k;
    for (uint8_t v : out.y) ASSERT_EQ(v, 90) << "frame " << k;
    for (uint8_t v : out.c1) ASSERT_EQ(v, 128);
    // The correction stays the identity: the output shows the centred crop.
    int32_t quad[8];
    ASSERT_EQ(velnor_MovieStabilizer3_getClippingQuadr(hd, quad), VNR_OK);
    const int32_t expected[8] = {21, 21, 460, 21, 21, 340, 460, 340};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(quad[i], expected[i]) << "frame " << k << " corner word " << i;
  }
}

// Clipped views of odd sides: the crop scales the rendering into an output image of an even width and
// any height. A flat scene keeps the identity correction, so every output byte is the scene's, and the
// clipping quadrilateral is the clipped view centred in the frame. Output frames have exactly the
// image model's planes, each its own allocation.
TEST(MovieStabilizer3Stream, OddClippedViews_RenderIntoEvenWidthOutputs) {
  const int32_t w = 480, h = 360;
  const struct {
    int32_t ow, oh;  // the clipped view given to initialize
    int32_t iw, ih;  // the output image size set before start (0: the clipped view)
  } cases[] = {{439, 319, 480, 360}, {439, 319, 440, 319}, {440, 321, 0, 0},
               {441, 320, 440, 320}, {351, 287, 352, 288}, {97, 61, 98, 61}};
  for (Layout layout : {Layout::nv21, Layout::nv12, Layout::planar}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "clip " << c.ow << "x" << c.oh << " into " << c.iw << "x" << c.ih
                                      << " layout " << int(layout));
      Stabilizer st(w, h, c.ow, c.oh, layout);
      ASSERT_EQ(st.init_status(), VNR_OK);
      H hd = st.get();
      if (c.iw != 0) {
        ASSERT_EQ(velnor_MovieStabilizer3_setOutputImageSize(hd, c.iw, c.ih), VNR_OK);
      }
      const int32_t iw = c.iw != 0 ? c.iw : c.ow, ih = c.iw != 0 ? c.ih : c.oh;
      ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
      const Frame in = ms3test::flat(w, h, layout, 90);
      for (int32_t k = 1; k <= 3; ++k) {
        Frame out(iw, ih, layout);
        std::fill(out.y.begin(), out.y.end(), uint8_t(7));
        out.fill_chroma(7);
        uint32_t flags = 0;
        ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK) << "frame " << k;
        for (uint8_t v : out.y) ASSERT_EQ(v, 90) << "frame " << k;
        for (uint8_t v : out.c1) ASSERT_EQ(v, 128) << "frame " << k;
        for (uint8_t v : out.c2) ASSERT_EQ(v, 128) << "frame " << k;
        // Output x maps to input x (ow / iw) + (w - ow) / 2 in Q15, the scale truncated; the corners
        // move to the inner side.
        const int64_t ax = (int64_t(c.ow) << 15) / iw, ay = (int64_t(c.oh) << 15) / ih;
        const int64_t tx = int64_t(w - c.ow) << 14, ty = int64_t(h - c.oh) << 14;
        const int32_t left = int32_t(tx >> 15) + 1, top = int32_t(ty >> 15) + 1;
        const int32_t right = int32_t((iw * ax + tx) >> 15), bottom = int32_t((ih * ay + ty) >> 15);
        const int32_t expected[8] = {left, top, right, top, left, bottom, right, bottom};
        int32_t quad[8];
        ASSERT_EQ(velnor_MovieStabilizer3_getClippingQuadr(hd, quad), VNR_OK);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(quad[i], expected[i]) << "frame " << k << " corner word " << i;
      }
    }
  }
}

// A clipped view of odd width left as the output image size: start reports the refused size and no
// frame is drawn into an output whose chroma rows could not hold the last pair.
TEST(MovieStabilizer3Stream, OddWidthOutputImage_IsRefusedAtStart) {
  Stabilizer st(480, 360, 439, 320, Layout::nv21);
  ASSERT_EQ(st.init_status(), VNR_OK);
  H hd = st.get();
  EXPECT_EQ(velnor_MovieStabilizer3_start(hd), VNR_ERROR_PARAM);
  const Frame in = ms3test::flat(480, 360, Layout::nv21, 90);
  Frame out(439, 320, Layout::nv21);
  const Frame before = out;
  uint32_t flags = 0;
  EXPECT_NE(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK);
  EXPECT_EQ(out.y, before.y);
  EXPECT_EQ(out.c1, before.c1);
}

TEST(MovieStabilizer3Stream, FirstFrame_MotionDataAndClippingQuadrilateral) {
  const int32_t w = 640, h = 480, ow = 600, oh = 440;
  const Scene scene(w + 64, h + 64, 11);
  const Frame in = ms3test::view(scene, w, h, Layout::nv21, {});
  Stabilizer st(w, h, ow, oh, Layout::nv21, 0);
  H hd = st.get();
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  // Before any frame the transform is the identity: the output rectangle's own corners, moved inside.
  int32_t quad[8];
  ASSERT_EQ(velnor_MovieStabilizer3_getClippingQuadr(hd, quad), VNR_OK);
  const int32_t before[8] = {1, 1, 600, 1, 1, 440, 600, 440};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(quad[i], before[i]) << i;
  ASSERT_EQ(velnor_MovieStabilizer3_detectMotion(hd, &in.data), VNR_OK);
  velnor_MotionData md{};
  ASSERT_EQ(velnor_MovieStabilizer3_getMotionData(hd, &md), VNR_OK);
  // The first correction is the identity: the transform is the output scale alone, a window of the
  // output size centred in the frame (20 pixels in, as Q15 numbers stored in doubles).
  const double expected[9] = {32768.0, 0.0, 20.0 * 32768, 0.0, 32768.0, 20.0 * 32768, 0.0, 0.0, 0.0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(md.motion[i], expected[i]) << i;
  ASSERT_EQ(velnor_MovieStabilizer3_getClippingQuadr(hd, quad), VNR_OK);
  const int32_t after[8] = {21, 21, 620, 21, 21, 460, 620, 460};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(quad[i], after[i]) << i;
  uint32_t flags = 99;
  ASSERT_EQ(velnor_MovieStabilizer3_getFcode(hd, &flags), VNR_OK);
  EXPECT_EQ(flags, md.flags);
}

// Frames of one static scene told apart by their chroma, which the renderer copies from the nearest
// sample: the output's chroma names the input frame it shows.
struct Marked {
  Marked(int32_t w, int32_t h, Layout l)
      : scene(w + 64, h + 64, 5), base(ms3test::view(scene, w, h, l, {})) {}
  Frame frame(int32_t k) const {
    Frame f = base;
    f.fill_chroma(uint8_t(40 + 10 * k));
    return f;
  }
  static int32_t index_of(const Frame& out) { return (out.chroma0() - 40) / 10; }
  Scene scene;
  Frame base;
};

// Runs marked frames 1 to 6 through one per-frame call at delays 1 and 0 and checks which frame each
// output shows: with delay 1 the previous one (the first output shows the first frame), with delay 0 the
// current one.
using FrameCall = ErrorCode (*)(H, const Frame& previous, const Frame& current, Frame& out);
void check_delays(Layout layout, FrameCall call) {
  for (int32_t delay : {1, 0}) {
    const int32_t w = 320, h = 240, ow = 280, oh = 200;
    const Marked clip(w, h, layout);
    Stabilizer st(w, h, ow, oh, layout, 2);
    H hd = st.get();
    ASSERT_EQ(velnor_MovieStabilizer3_setDelayFrameNum(hd, delay), VNR_OK);
    ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
    Frame previous = clip.frame(0);
    for (int32_t k = 1; k <= 6; ++k) {
      const Frame current = clip.frame(k);
      Frame out(ow, oh, layout);
      ASSERT_EQ(call(hd, previous, current, out), VNR_OK);
      const int32_t shown = delay == 1 && k > 1 ? k - 1 : k;
      EXPECT_EQ(Marked::index_of(out), shown) << "delay " << delay << " frame " << k;
      previous = current;
    }
  }
}

TEST(MovieStabilizer3Stream, Process_DelayOneShowsThePreviousFrame_DelayZeroTheCurrent) {
  check_delays(Layout::nv12, [](H hd, const Frame&, const Frame& current, Frame& out) {
    uint32_t flags = 0;
    return velnor_MovieStabilizer3_process(hd, &current.data, &out.data, &flags);
  });
}

TEST(MovieStabilizer3Stream, Process2FrameBuffer_RendersTheCallersPreviousFrame) {
  check_delays(Layout::nv21, [](H hd, const Frame& previous, const Frame& current, Frame& out) {
    uint32_t flags = 0;
    return velnor_MovieStabilizer3_process_2frameBuffer(hd, &previous.data, &current.data, &out.data, &flags);
  });
}

TEST(MovieStabilizer3Stream, DetectMotionThenRender_AsAHostCallsThem) {
  const int32_t w = 320, h = 240, ow = 280, oh = 200;
  const Marked clip(w, h, Layout::planar);
  Stabilizer st(w, h, ow, oh, Layout::planar, 2);
  H hd = st.get();
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  for (int32_t k = 1; k <= 3; ++k) {
    const Frame in = clip.frame(k);
    Frame out(ow, oh, Layout::planar);
    ASSERT_EQ(velnor_MovieStabilizer3_detectMotion(hd, &in.data), VNR_OK);
    ASSERT_EQ(velnor_MovieStabilizer3_render(hd, &in.data, &out.data), VNR_OK);
    EXPECT_EQ(Marked::index_of(out), k);
  }
}

// Gyro samples of a camera turning about its optical axis while the picture stays still.
struct TurningGyro {
  static constexpr int32_t kPerFrame = 10;
  std::vector<double> x, y, z;
  std::vector<int32_t> t;
  void frame(int32_t k) {
    x.assign(kPerFrame, 0.0);
    y.assign(kPerFrame, 0.0);
    z.assign(kPerFrame, 1.5);  // radians per second: about 0.05 radians per frame
    t.resize(kPerFrame);
    for (int32_t i = 0; i < kPerFrame; ++i) t[size_t(i)] = k * 33333 + i * 3333;
  }
};

TEST(MovieStabilizer3Stream, GyroMotion_FeedsTheAtRestTestWhileTheSmootherGetsTheImageMotion) {
  const int32_t w = 480, h = 360, ow = 440, oh = 320;
  const Scene scene(w + 64, h + 64, 9);
  const Frame in = ms3test::view(scene, w, h, Layout::nv21, {});
  std::vector<std::vector<double>> motion[2];
  std::vector<uint32_t> flags_of[2];
  for (int with_gyro = 0; with_gyro < 2; ++with_gyro) {
    Stabilizer st(w, h, ow, oh, Layout::nv21);
    H hd = st.get();
    ASSERT_EQ(velnor_MovieStabilizer3_setNoMovementLevel(hd, 4), VNR_OK);
    ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
    TurningGyro gyro;
    for (int32_t k = 1; k <= 12; ++k) {
      if (with_gyro) {
        gyro.frame(k);
        ASSERT_EQ(velnor_MovieStabilizer3_updateGyroData(hd, gyro.x.data(), gyro.y.data(), gyro.z.data(),
                                                         gyro.t.data(), TurningGyro::kPerFrame),
                  VNR_OK);
      }
      ASSERT_EQ(velnor_MovieStabilizer3_detectMotion(hd, &in.data), VNR_OK);
      velnor_MotionData md{};
      ASSERT_EQ(velnor_MovieStabilizer3_getMotionData(hd, &md), VNR_OK);
      motion[with_gyro].emplace_back(md.motion, md.motion + 9);
      flags_of[with_gyro].push_back(md.flags);
    }
  }
  for (size_t k = 0; k < flags_of[0].size(); ++k) {
    // Without gyro the still picture counts as at rest from frame 8; the turning gyro keeps it moving.
    EXPECT_EQ((flags_of[0][k] & kNoMovement) != 0, k + 1 >= 8) << "frame " << k + 1;
    EXPECT_EQ(flags_of[1][k] & kNoMovement, 0u) << "frame " << k + 1;
  }
  // Until the at-rest decision differs, both runs give the smoother the same image motion and so get the
  // same correction: the gyro's rotation never reaches it.
  for (size_t k = 0; k + 1 < 8; ++k) EXPECT_EQ(motion[0][k], motion[1][k]) << "frame " << k + 1;
}

TEST(MovieStabilizer3Stream, LowFrameRates_RunWithARingOfOneAndAOneFrameAtRestWindow) {
  const int32_t w = 320, h = 240, ow = 280, oh = 200;
  const Scene scene(w + 64, h + 64, 13);
  const Frame in = ms3test::view(scene, w, h, Layout::nv21, {});
  for (int32_t fps : {1, 3, 7}) {
    Stabilizer st(w, h, ow, oh, Layout::nv21, 2);
    H hd = st.get();
    ASSERT_EQ(velnor_MovieStabilizer3_setFrameRate(hd, fps), VNR_OK);
    ASSERT_EQ(velnor_MovieStabilizer3_setNoMovementLevel(hd, 4), VNR_OK);
    ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
    for (int32_t k = 1; k <= 5; ++k) {
      Frame out(ow, oh, Layout::nv21);
      uint32_t flags = 0;
      ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK) << fps;
      // (fps x 8) / 30 frames of rest, at least one: every still frame is at rest at once.
      EXPECT_NE(flags & kNoMovement, 0u) << "fps " << fps << " frame " << k;
    }
  }
}

TEST(MovieStabilizer3Stream, CropThatCannotFit_ReportsALimitedCorrectionEveryFrame) {
  const int32_t w = 320, h = 240;
  const Scene scene(w + 64, h + 64, 17);
  Stabilizer st(w, h, w, h, Layout::nv21, 2);
  H hd = st.get();
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  for (int32_t k = 0; k < 5; ++k) {
    const Frame in = ms3test::view(scene, w, h, Layout::nv21, ms3test::hand_shake(k, 3.0, 0.0));
    Frame out(w, h, Layout::nv21);
    uint32_t flags = 0;
    ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK);
    EXPECT_NE(flags & kLimited, 0u) << "frame " << k;
  }
}

TEST(MovieStabilizer3Stream, SmallDetectionAndRenderingRectangles_StayInsideTheFrames) {
  const int32_t w = 320, h = 240, ow = 280, oh = 200;
  const Scene scene(w + 64, h + 64, 29);
  struct Case {
    velnor_Rect detection, rendering;
  };
  const Case cases[] = {{{0, 0, 10, 10}, {0, 0, 0, 0}},
                        {{0, 0, 0, 0}, {100, 80, 140, 120}},
                        {{300, 220, 320, 240}, {0, 0, 320, 240}},
                        {{40, 30, 280, 210}, {310, 230, 320, 240}}};
  for (const Case& c : cases) {
    Stabilizer st(w, h, ow, oh, Layout::nv21, 1);
    H hd = st.get();
    ASSERT_EQ(velnor_MovieStabilizer3_setDetectionRect(hd, &c.detection), VNR_OK);
    ASSERT_EQ(velnor_MovieStabilizer3_setRenderingRect(hd, &c.rendering), VNR_OK);
    velnor_MovieStabilizer3_start(hd);
    for (int32_t k = 0; k < 4; ++k) {
      const Frame in = ms3test::view(scene, w, h, Layout::nv21, ms3test::hand_shake(k, 3.0, 0.002));
      Frame out(ow, oh, Layout::nv21);
      uint32_t flags = 0;
      velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags);
      int32_t quad[8];
      velnor_MovieStabilizer3_getClippingQuadr(hd, quad);
    }
  }
}

TEST(MovieStabilizer3Stream, FullHdFrames_RunThroughProcess) {
  const int32_t w = 1920, h = 1080, ow = 1800, oh = 1012;
  const Scene scene(w + 64, h + 64, 19);
  Stabilizer st(w, h, ow, oh, Layout::nv21, 0);
  H hd = st.get();
  ASSERT_EQ(st.init_status(), VNR_OK);
  ASSERT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  for (int32_t k = 0; k < 3; ++k) {
    const Frame in = ms3test::view(scene, w, h, Layout::nv21, ms3test::hand_shake(k, 4.0, 0.002));
    Frame out(ow, oh, Layout::nv21);
    uint32_t flags = 0;
    ASSERT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK) << "frame " << k;
    EXPECT_EQ(flags & kLimited, 0u);
  }
}

}  // namespace
