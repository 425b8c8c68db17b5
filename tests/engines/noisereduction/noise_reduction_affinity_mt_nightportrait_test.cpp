// The single-image noise reduction and the host's processors: a whole run (initialise, format, luma level
// 4, start, reduceNoise, finalise) on a calling thread bound to a few processors keeps every thread the
// engine pins on them and gives the caller exactly its processors back. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/concurrency_test_support.h"
#include "velnor_noisereduction.h"

namespace vnr::VNR_INSTANCE {
namespace {

void noise_reduction_run(const std::function<void()>& check) {
  const int32_t w = 320, h = 240;
  std::unique_ptr<uint8_t[]> y(new uint8_t[size_t(w) * h]), uv(new uint8_t[size_t(w) * h / 2]);
  uint32_t s = 11;
  for (int32_t i = 0; i < w * h; ++i) {
    s = s * 1664525u + 1013904223u;
    y[size_t(i)] = uint8_t(((i % w) / 16 + (i / w) / 16) % 2 ? 160 + (s >> 28) : 70 + (s >> 28));
  }
  for (int32_t i = 0; i < w * h / 2; ++i) uv[size_t(i)] = uint8_t(128 + (i % 7) - 3);
  velnor_ImageData d{};
  d.width = w;
  d.height = h;
  d.planes.semiplanar.y = y.get();
  d.planes.semiplanar.uv = uv.get();
  const int32_t size = velnor_NoiseReduction_getBufferSize(w, h, "YUV420_SEMIPLANAR");
  ASSERT_GT(size, 0);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
  velnor_NoiseReduction handle{};
  ASSERT_EQ(velnor_NoiseReduction_initialize(&handle, buffer.get(), size), VNR_OK);
  check();
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&handle, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&handle, 4), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_start(&handle, &d), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&handle, &d), VNR_OK);
  check();
  EXPECT_EQ(velnor_NoiseReduction_finalize(&handle), VNR_OK);
}

TEST(NoiseReductionAffinity, ThreadsStayOnTheHostsProcessorsAndTheCallerGetsThemBack) {
  expect_engine_stays_on_each_set(noise_reduction_run);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
