// The photo stabiliser end to end through its public interface, on bursts made from real photos: the
// merged luma is much closer to the clean photo than a noisy frame, and an object pasted into one frame
// leaves no ghost.
#include <random>

#include <gtest/gtest.h>

#include "burst_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace burst;

struct Shot {
  double dx, dy, deg;
};
// Eight frames shifted up to 6 pixels and rotated up to 0.8 degrees; frame 0 is the base.
std::vector<Shot> shots() {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> d(-6, 6), r(-0.8, 0.8);
  std::vector<Shot> s{{0, 0, 0}};
  for (int i = 1; i < 8; ++i) s.push_back({d(rng), d(rng), r(rng)});
  return s;
}

TEST(Stabilizer3Photo, MergedLumaBeatsTheNoisyFrameInEveryHostLayout) {
  const Photo photo = load_photo("astronaut");
  if (!photo.ok()) GTEST_SKIP() << "sample photo not converted at configure time";
  const int32_t W = 320, H = 240, x0 = 100, y0 = 60;
  const Planes clean = take(photo, x0, y0, W, H, 0, 0, 0, 0, 1);
  for (const char* format : {"YVU420_SEMIPLANAR", "YUV420_PLANAR", "YUV422_YUYV"}) {
    SCOPED_TRACE(format);
    std::vector<HostFrame> frames;
    const auto s = shots();
    for (size_t i = 0; i < s.size(); ++i)
      frames.emplace_back(format,
                          take(photo, x0, y0, W, H, s[i].dx, s[i].dy, s[i].deg, 10, uint32_t(100 + i)));
    const double noisy = psnr(frames[0], clean, 16);
    BurstRun run;
    ASSERT_EQ(run.run(format, frames), VNR_OK);
    const double merged = psnr(frames[0], clean, 16);
    RecordProperty(std::string("psnr_") + format, std::to_string(merged));
    std::printf("%s: noisy frame %.2f dB, merged %.2f dB\n", format, noisy, merged);
    EXPECT_GT(merged, noisy + 4.0);
  }
}

TEST(Stabilizer3Photo, ObjectPastedIntoOneFrameLeavesNoGhost) {
  const Photo photo = load_photo("coffee");
  if (!photo.ok()) GTEST_SKIP() << "sample photo not converted at configure time";
  const int32_t W = 320, H = 240, x0 = 150, y0 = 80;
  const Planes clean = take(photo, x0, y0, W, H, 0, 0, 0, 0, 1);
  const char* format = "YVU420_SEMIPLANAR";
  std::vector<HostFrame> frames;
  const auto s = shots();
  for (size_t i = 0; i < s.size(); ++i) {
    Planes p = take(photo, x0, y0, W, H, s[i].dx, s[i].dy, s[i].deg, 10, uint32_t(300 + i));
    if (i == 3) {
      // A bright, textured object of 48 x 40 pixels where the photo has none.
      for (int32_t y = 120; y < 160; ++y)
        for (int32_t x = 200; x < 248; ++x) {
          p.y[size_t(y) * W + x] = uint8_t(230 - ((x + y) % 9) * 3);
          p.u[size_t(y) * W + x] = 60;
          p.v[size_t(y) * W + x] = 200;
        }
    }
    frames.emplace_back(format, p);
  }
  BurstRun run;
  ASSERT_EQ(run.run(format, frames), VNR_OK);
  double err = 0;
  int n = 0;
  for (int32_t y = 120; y < 160; ++y)
    for (int32_t x = 200; x < 248; ++x, ++n)
      err += std::abs(double(frames[0].luma(x, y)) - clean.y[size_t(y) * W + x]);
  err /= n;
  // Unrejected, the object would enter with a quarter of its weight: tens of levels.
  EXPECT_LT(err, 6.0);
}

TEST(Stabilizer3Photo, EnhancementPathsWithScalingToneAndSharpening) {
  const Photo photo = load_photo("astronaut");
  if (!photo.ok()) GTEST_SKIP() << "sample photo not converted at configure time";
  const char* format = "YUV420_SEMIPLANAR";
  const auto s = shots();
  auto burst = [&]() {
    std::vector<HostFrame> frames;
    for (size_t i = 0; i < 4; ++i)
      frames.emplace_back(format,
                          take(photo, 120, 120, 192, 144, s[i].dx, s[i].dy, s[i].deg, 10, uint32_t(50 + i)));
    return frames;
  };
  std::vector<HostFrame> plain = burst();
  BurstRun a;
  ASSERT_EQ(a.run(format, plain), VNR_OK);
  struct Case {
    int32_t autoScaling, gamma, unsharp;
  } cases[] = {{1, 0, 100}, {1, 120, 100}, {1, 0, 300}, {0, 0, 300}, {0, 150, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.autoScaling) + " " + std::to_string(c.gamma) + " " +
                 std::to_string(c.unsharp));
    std::vector<HostFrame> frames = burst();
    BurstRun b;
    b.settings = [&](velnor_ImageStabilizer3* h) {
      velnor_ImageStabilizer3_setAutoScaling(h, c.autoScaling);
      velnor_ImageStabilizer3_setGammaCorrection(h, c.gamma, 0, 100);
      velnor_ImageStabilizer3_setUnSharpMaskWeight(h, c.unsharp);
    };
    ASSERT_EQ(b.run(format, frames), VNR_OK);
    EXPECT_NE(frames[0].p[0], plain[0].p[0]);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
