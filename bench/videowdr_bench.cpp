// The video WDR engine through its public interface: process per 1080p NV21 frame at the host adapter's
// settings (strength level 4, mode 1, gamma 0, colour enhance 0, division number 16), beside OpenCV's
// contrast-limited adaptive histogram equalisation (clip 2, 8 x 8 tiles) on the luma alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "velnor_video_wdr.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times tone enhancement of a synthetic dark frame, and a plain OpenCV equaliser as a yardstick.
// Both benchmarks build their input with the same fixed seed, so they work on identical luma. The
// engine has to be initialised, configured and started before the loop, and is finalized after it.
constexpr int32_t kW = 1920, kH = 1080;

// The ramp gives 0 to 89 across the width, the 40-pixel squares add 0 or 20 and the noise 0 to 8,
// so luma never exceeds 117. Chroma stays near neutral, 116 to 140.
std::vector<uint8_t> dark_frame() {
  std::mt19937 g(11);
  std::vector<uint8_t> f(size_t(kW) * kH * 3 / 2);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x)
      f[size_t(y) * kW + x] = uint8_t((x * 90) / kW + ((x / 40 + y / 40) % 2) * 20 + g() % 9);
  }
  for (size_t i = size_t(kW) * kH; i < f.size(); ++i) f[i] = uint8_t(116 + g() % 25);
  return f;
}

void BM_VideoWdr_Process1080p(benchmark::State& state) {
  const uint32_t size = velnor_video_wdr_getBufferSize(kW, kH, "YVU420_SEMIPLANAR");
  std::vector<uint8_t> buffer(size);
  velnor_video_wdr handle = nullptr;
  // The || chain stops at the first call that fails, so start runs only after both settings were
  // accepted. Settings not named here stay as initialize leaves them.
  if (velnor_video_wdr_initialize(&handle, buffer.data(), int32_t(size), kW, kH, "YVU420_SEMIPLANAR") !=
          VNR_OK ||
      velnor_video_wdr_setWdrStrength_value(&handle, 4) != VNR_OK ||
      velnor_video_wdr_setWdr_mode(&handle, 1) != VNR_OK || velnor_video_wdr_start(&handle) != VNR_OK) {
    state.SkipWithError("initialise or start failed");
    return;
  }
  const std::vector<uint8_t> host = dark_frame();
  std::vector<uint8_t> copy = host, out(host.size());
  for (auto _ : state) {
    velnor_ImageData in{}, o{};
    in.width = o.width = kW;
    in.height = o.height = kH;
    in.planes.semiplanar.y = copy.data();
    in.planes.semiplanar.uv = copy.data() + size_t(kW) * kH;
    o.planes.semiplanar.y = out.data();
    o.planes.semiplanar.uv = out.data() + size_t(kW) * kH;
    benchmark::DoNotOptimize(velnor_video_wdr_process(&handle, &in, &o));
  }
  state.SetItemsProcessed(state.iterations());
  velnor_video_wdr_finalize(&handle);
}
BENCHMARK(BM_VideoWdr_Process1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

#if VNR_BENCH_WITH_OPENCV
// The luma Mat wraps the first 1920 x 1080 bytes of host without copying, so host must outlive it.
// Each of the 8 x 8 tiles covers 240 x 135 pixels. The first apply allocates out and later ones
// reuse it.
void BM_OpenCvClahe_Luma1080p(benchmark::State& state) {
  std::vector<uint8_t> host = dark_frame();
  cv::Mat luma(kH, kW, CV_8UC1, host.data()), out;
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
  for (auto _ : state) {
    clahe->apply(luma, out);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenCvClahe_Luma1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
