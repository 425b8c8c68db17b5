// Test support for the stabiliser core's variants through the exported core: a core over an environment
// of its own that must give every block back, NV21 frames of a synthetic scene, gyro samples that match a
// hand-shake, and the shake measure of a clip before and after stabilising.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/moviestab/core/moviestab3.h"
#include "moviestab_test_support.h"
#include "stabilizer_clip_support.h"

namespace vnr::VNR_INSTANCE::test {

// A core of one variant; on destruction the core is destructed and the heap must be clean.
struct CoreHandle {
  Env env;
  MovieStab3 ms{};
  ErrorCode constructed;
  CoreHandle(int32_t variant, int32_t heapBytes)
      : env(heapBytes), constructed(construct_MovieStab3(&ms, env.get(), variant)) {}
  ~CoreHandle() {
    EXPECT_EQ(destruct_MovieStab3(&ms), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  CoreHandle(const CoreHandle&) = delete;
  CoreHandle& operator=(const CoreHandle&) = delete;
  template <class V>
  V* as() {
    return static_cast<V*>(ms.object);
  }
};

// An NV21 frame of the core viewing the scene through the pose (grey chroma).
struct CoreFrame {
  Frame f;
  CoreFrame(const ms3test::Scene& s, int32_t w, int32_t h, const ms3test::Pose& p)
      : f(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR) {
    const ms3test::Frame v = ms3test::view(s, w, h, ms3test::Layout::nv21, p);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) f.at(0, x, y) = v.y[size_t(y) * w + x];
    for (int32_t y = 0; y < h / 2; ++y)
      for (int32_t x = 0; x < w; ++x) f.at(1, x, y) = 128;
  }
};

// The no-movement bit over a still view, a step to another view and a still view again: eight frames of
// the scene, then twelve of it moved by (12, -8). At 30 fps the window is four frames: with a threshold
// above 0 the bit is set from the fourth frame of each still stretch on (frames 3-7 and 15-19), and never
// at threshold 0 (the at-rest test is strict). The core is set up at 320 x 240 into 288 x 216 by init;
// mask_of gives the variant's window mask after init (15).
template <class Init, class MaskOf>
void expect_no_movement_over_still_views(const char* name, CoreHandle& c, double threshold, Init init,
                                         MaskOf mask_of) {
  static const ms3test::Scene scene(480, 400, 6);
  static const CoreFrame first(scene, 320, 240, {}), second(scene, 320, 240, {12.0, -8.0, 0.0});
  ASSERT_EQ(MovieStab3_setNoMovementThresh(&c.ms, threshold), VNR_OK);
  ASSERT_EQ(init(), VNR_OK);
  ASSERT_EQ(mask_of(), 15u);
  for (int32_t i = 0; i < 20; ++i) {
    const CoreFrame& f = i < 8 ? first : second;
    ASSERT_EQ(MovieStab3_addImage(&c.ms, &f.f.image), VNR_OK);
    ASSERT_EQ(MovieStab3_stabilize(&c.ms), VNR_OK);
    uint32_t bits = 0;
    ASSERT_EQ(MovieStab3_getFailureCode(&c.ms, &bits), VNR_OK);
    const bool expected = threshold > 0.0 && ((i >= 3 && i < 8) || i >= 15);
    EXPECT_EQ((bits & kMovieStab3FailNoMovement) != 0, expected)
        << name << " threshold " << threshold << " frame " << i;
  }
}

// Gyro samples for the frame interval (t0, t0 + period] at 1 kHz-ish: constant rates that turn the camera
// by the pan and tilt that move the view by (ddx, ddy) pixels at focal length f. The rotation reverses
// the sign of the integrated angles, so a pan of +ddx (content moving left) is a positive y rate.
struct GyroBatch {
  std::vector<double> x, y, z;
  std::vector<int32_t> t;
  GyroBatch(int32_t t0, int32_t period, double ddx, double ddy, double f, int32_t n = 33) {
    const double seconds = period / 1e6;
    for (int32_t j = 1; j <= n; ++j) {
      t.push_back(t0 + int32_t(int64_t(period) * j / n));
      x.push_back(-std::atan(ddy / f) / seconds);
      y.push_back(std::atan(ddx / f) / seconds);
      z.push_back(0.0);
    }
  }
  ErrorCode feed(MovieStab3* ms) const {
    return MovieStab3_updateGyroData(ms, x.data(), y.data(), z.data(), t.data(), int32_t(t.size()));
  }
};

// The heap bytes of a tracker variant's frames, from the tracker's own definitions: the shrink factor k
// for the target pixel count, the level count of (w / k, h / k) at 600 pixels, then n x 2^19, two 8-bit
// images per level and frame, one 8-bit image of the level after the last per frame and two 32-bit
// images of half the frame. -1 when not one level fits.
inline int64_t tracker_frames_bytes(int32_t w, int32_t h, int32_t n, int64_t target) {
  if (target < 1) return -1;
  int32_t k = 1;
  if (int64_t(w / 2) * (h / 2) >= target) {
    k = 2;
    while (int64_t(w / (k + 1)) * (h / (k + 1)) >= target) ++k;
  }
  const int32_t lw0 = w / k, lh0 = h / k;
  int32_t L = 0;
  while (int64_t(lw0 >> L) * (lh0 >> L) >= 600) ++L;
  if (L < 1) return -1;
  int64_t size = int64_t(n) * 524288;
  int32_t lw = lw0, lh = lh0;
  for (int32_t l = 0; l < L; ++l) {
    size += 2 * int64_t(n) * Image_getSize(lw, lh, IMAGE_FORMAT_UINT8, 0);
    lw = (lw - 2) >> 1;
    lh = (lh - 2) >> 1;
  }
  if (lw > 0 && lh > 0) size += int64_t(n) * Image_getSize(lw, lh, IMAGE_FORMAT_UINT8, 0);
  size += 2 * int64_t(Image_getSize((w - 1) / 2 + 1, (h - 1) / 2 + 1, IMAGE_FORMAT_INT32, 0));
  return size;
}

// The luma of a clip's centred ow x oh crop of each w x h input and of each output, and the shake
// measured on each.
struct ShakeRecord {
  int32_t w, h, ow, oh;
  std::vector<std::vector<uint8_t>> in_luma, out_luma;

  ShakeRecord(int32_t w_, int32_t h_, int32_t ow_, int32_t oh_) : w(w_), h(h_), ow(ow_), oh(oh_) {}

  void add(CoreFrame& in, Frame& out) {
    std::vector<uint8_t> crop(size_t(ow) * oh), shown(size_t(ow) * oh);
    for (int32_t y = 0; y < oh; ++y)
      for (int32_t x = 0; x < ow; ++x) {
        crop[size_t(y) * ow + x] = in.f.at(0, x + (w - ow) / 2, y + (h - oh) / 2);
        shown[size_t(y) * ow + x] = out.at(0, x, y);
      }
    in_luma.push_back(std::move(crop));
    out_luma.push_back(std::move(shown));
  }

  // The shake before and after, the first `settle` frames left out, also recorded as test properties.
  void measure(size_t settle, double* before, double* after) const {
    *before = ms3test::rms_shake(in_luma, ow, oh, settle, 16);
    *after = ms3test::rms_shake(out_luma, ow, oh, settle, 16);
    ::testing::Test::RecordProperty("shake_before", std::to_string(*before));
    ::testing::Test::RecordProperty("shake_after", std::to_string(*after));
  }
};

}  // namespace vnr::VNR_INSTANCE::test
