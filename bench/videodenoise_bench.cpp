// The video denoiser through its public interface: reduceNoise per 1080p NV21 frame at the host
// adapter's levels (spatial 2, temporal 2), on a panning noisy texture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "velnor_videodenoiser.h"

namespace {

// Measures in-place denoising over four frames cut beforehand from one larger scene, so
// consecutive calls see motion. Each call gets a fresh copy of its frame, as input and output are
// the same image. The engine is handed a caller-owned buffer, which has to outlive the finalize
// call.
constexpr int32_t kW = 1920, kH = 1080;

// Squares of 24 pixels at 128 or 188 plus noise of -10 to 10 keep the values within 118 to 198, so
// the byte cast never wraps.
std::vector<uint8_t> scene(int32_t w, int32_t h) {
  std::mt19937 g(7);
  std::vector<uint8_t> s(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      s[size_t(y) * w + x] = uint8_t(128 + 60 * ((x / 24 + y / 24) % 2) + g() % 21 - 10);
  }
  return s;
}

void BM_VideoDenoiser_ReduceNoise1080p(benchmark::State& state) {
  const uint32_t size = velnor_VideoDenoiser_getBufferSize(kW, kH, "YVU420_SEMIPLANAR");
  std::vector<uint8_t> buffer(size);
  velnor_VideoDenoiser handle{};
  if (velnor_VideoDenoiser_initialize(&handle, buffer.data(), int32_t(size), kW, kH, "YVU420_SEMIPLANAR") !=
      VNR_OK) {
    state.SkipWithError("initialise failed");
    return;
  }
  velnor_VideoDenoiser_setSpatialNRLevel(&handle, 2);
  velnor_VideoDenoiser_setTemporalNRLevel(&handle, 2);
  const std::vector<uint8_t> big = scene(kW + 64, kH + 32);
  std::vector<uint8_t> frames[4];
  std::mt19937 g(3);
  // Frame n starts 2n pixels right and n rows down in the scene; frame 3 reaches column 1925 and
  // row 1082, inside its 1984 x 1112 samples.
  for (int n = 0; n < 4; ++n) {
    frames[n].resize(size_t(kW) * kH * 3 / 2);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x)
        frames[n][size_t(y) * kW + x] = big[size_t(y + n) * (kW + 64) + x + 2 * n];
    }
    for (size_t i = size_t(kW) * kH; i < frames[n].size(); ++i) frames[n][i] = uint8_t(118 + g() % 21);
  }
  std::vector<uint8_t> work(frames[0].size());
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Restored with the clock paused, since the last call wrote its result here; the index runs 0,
    // 1, 2, 3, 0.
    work = frames[n++ & 3];
    state.ResumeTiming();
    velnor_ImageData d{};
    d.width = kW;
    d.height = kH;
    d.planes.semiplanar.y = work.data();
    d.planes.semiplanar.uv = work.data() + size_t(kW) * kH;
    benchmark::DoNotOptimize(velnor_VideoDenoiser_reduceNoise(&handle, &d, &d));
  }
  state.SetItemsProcessed(state.iterations());
  velnor_VideoDenoiser_finalize(&handle);
}
BENCHMARK(BM_VideoDenoiser_ReduceNoise1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
