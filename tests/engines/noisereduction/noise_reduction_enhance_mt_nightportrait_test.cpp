// The enhancement in the documented calling order, where reduceNoise gets the planes given to start:
// the sharpened image equals the one written into a separate target; an image too wide for the saved
// rows in the fixed work buffer fails with the image unchanged. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engines/noisereduction/noise_reduction.h"
#include "velnor_noisereduction.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A 4:2:0 frame over exactly sized, separately allocated planes.
struct Frame420 {
  std::unique_ptr<uint8_t[]> p[3];
  int32_t n[3]{};
  velnor_ImageData d{};
  Frame420(const std::string& format, int32_t w, int32_t h) {
    n[0] = w * h;
    if (format == "YUV420_PLANAR") {
      n[1] = n[2] = w * h / 4;
    } else {
      n[1] = w * h / 2;
    }
    d.width = w;
    d.height = h;
    for (int i = 0; i < 3; ++i)
      if (n[i] > 0) {
        p[i].reset(new uint8_t[size_t(n[i])]);
        d.planes.plane[i] = p[i].get();
      }
  }
  void noise(uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 18);
    for (int i = 0; i < 3; ++i)
      for (int32_t k = 0; k < n[i]; ++k) {
        const double v = 128 + 50 * std::sin(k * 0.021) + g(rng);
        p[i][k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  }
  void copy_from(const Frame420& o) {
    for (int i = 0; i < 3; ++i) std::copy(o.p[i].get(), o.p[i].get() + n[i], p[i].get());
  }
  std::vector<uint8_t> plane(int i) const { return std::vector<uint8_t>(p[i].get(), p[i].get() + n[i]); }
};

struct Engine {
  velnor_NoiseReduction h{};
  std::unique_ptr<uint8_t[]> buf;
  Engine(const char* format, int32_t w, int32_t h_) {
    const int32_t size = velnor_NoiseReduction_getBufferSize(w, h_, format);
    EXPECT_GT(size, 0);
    buf.reset(new uint8_t[size_t(size)]);
    EXPECT_EQ(velnor_NoiseReduction_initialize(&h, buf.get(), size), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&h, format), VNR_OK);
  }
  ~Engine() { EXPECT_EQ(velnor_NoiseReduction_finalize(&h), VNR_OK); }
  uint32_t status() const { return static_cast<NoiseReductionContext*>(h.context)->status; }
};

TEST(NoiseReductionEnhance, SamePlanesAsStartEqualASeparateTarget) {
  struct C {
    const char* format;
    int32_t w, h, luma, chroma, threshold, percent;
  } const cases[] = {
      {"YUV420_SEMIPLANAR", 640, 480, 1, 1, 10, 256}, {"YUV420_PLANAR", 320, 240, 2, 1, 0, 500},
      {"YVU420_SEMIPLANAR", 160, 96, 0, 0, 4, 150},   {"YUV420_SEMIPLANAR", 100, 18, 0, 0, 0, 300},
      {"YUV420_PLANAR", 64, 16, 0, 0, 10, 100},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.w << " x " << c.h);
    Frame420 original(c.format, c.w, c.h), work(c.format, c.w, c.h), target(c.format, c.w, c.h),
        same(c.format, c.w, c.h);
    original.noise(uint32_t(c.w + c.h));
    work.copy_from(original);
    same.copy_from(original);
    for (int i = 0; i < 3; ++i) std::fill(target.p[i].get(), target.p[i].get() + target.n[i], uint8_t(0));
    for (int road = 0; road < 2; ++road) {
      Engine e(c.format, c.w, c.h);
      ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&e.h, c.luma), VNR_OK);
      ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&e.h, c.chroma), VNR_OK);
      ASSERT_EQ(velnor_NoiseReduction_setUnSharpMaskThreshold(&e.h, c.threshold), VNR_OK);
      ASSERT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(&e.h, c.percent), VNR_OK);
      Frame420& start = road == 0 ? target : same;
      Frame420& reduce = road == 0 ? work : same;
      ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &start.d), VNR_OK);
      ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &reduce.d), VNR_OK);
      ASSERT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_OK);
      EXPECT_NE(e.status() & kNrEnhanced, 0u);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(same.plane(i), target.plane(i)) << "plane " << i;
    if (c.percent != 100) {
      EXPECT_NE(same.plane(0), original.plane(0));
    }
  }
}

// The work buffer has a fixed size; sharpening in place needs 24 saved rows of the image's width from
// it, which a 16384-sample row exceeds on every build. The call fails, the image is untouched, and the
// enhanced bit stays clear.
TEST(NoiseReductionEnhance, TooWideForTheSavedRowsFailsWithTheImageUnchanged) {
  const int32_t W = 16384, H = 16;
  Frame420 f("YUV420_SEMIPLANAR", W, H);
  f.noise(3);
  const std::vector<uint8_t> y = f.plane(0), uv = f.plane(1);
  Engine e("YUV420_SEMIPLANAR", W, H);
  ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&e.h, 0), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&e.h, 0), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(&e.h, 300), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_ERROR_GENERIC);
  EXPECT_EQ(e.status() & kNrEnhanced, 0u);
  EXPECT_EQ(f.plane(0), y);
  EXPECT_EQ(f.plane(1), uv);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
