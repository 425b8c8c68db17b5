// One velnor_MovieStabilizer3_process call per 1080p NV21 frame (detection, smoothing and the warp of
// the previous frame), with one worker and with one worker per processor (at most the pool's 8).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "allowed_processors.h"
#include "engines/moviestab/interface/movie_stabilizer3.h"
#include "velnor_moviestabilizer3.h"

namespace {

// Renders a synthetic textured scene into sixteen shaken frames and replays them in a cycle
// through one stabiliser handle, with the set-up kept outside the timed loop. The handle works in
// a buffer owned by the benchmark, and its calls must come in order: initialize, the worker count,
// start, one process call per frame, finalize. The frames are built once and shared by the runs
// for both worker counts.
constexpr int32_t kW = 1920, kH = 1080, kOw = 1728, kOh = 972;
constexpr int kFrames = 16;

// A textured scene (coarse random values, bilinearly interpolated, with grain) and frames that view it
// through a hand-shake of a few pixels.
std::vector<std::vector<uint8_t>> shaky_frames() {
  // The 64 extra pixels leave 32 on each side for the shake. As dx is at most 38, the last column
  // reads scene column 1919 + 38 = 1957, inside the 1984 available.
  const int32_t sw = kW + 64, sh = kH + 64, cell = 16;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> u(0, 255), grain(-12, 12);
  const int32_t gw = sw / cell + 2;
  // The spare rows and columns keep the right and lower neighbours in range: 1144 / 16 + 2 gives
  // 73 rows, and the last scene row, in cell row 71, reads grid row 72.
  std::vector<int> grid(size_t(gw) * (sh / cell + 2));
  for (int& g : grid) g = u(rng);
  std::vector<uint8_t> scene(size_t(sw) * sh);
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x) {
      const int32_t ix = x / cell, iy = y / cell, fx = x % cell, fy = y % cell;
      const int* g = &grid[size_t(iy) * gw + ix];
      const int v = (g[0] * (cell - fx) * (cell - fy) + g[1] * fx * (cell - fy) + g[gw] * (cell - fx) * fy +
                     g[gw + 1] * fx * fy) /
                        (cell * cell) +
                    grain(rng);
      // Grain can move a value anywhere from -12 to 267, which would wrap in a byte without the
      // clamp.
      scene[size_t(y) * sw + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < kFrames; ++k) {
    const int32_t dx = 32 + int32_t(std::lround(6 * std::sin(k * 0.9))),
                  dy = 32 + int32_t(std::lround(5 * std::cos(k * 1.3)));
    // The fill of 128 stays as neutral chroma, since the loop below overwrites only the luma.
    std::vector<uint8_t> f(size_t(kW) * kH * 3 / 2, 128);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) f[size_t(y) * kW + x] = scene[size_t(y + dy) * sw + x + dx];
    frames.push_back(std::move(f));
  }
  return frames;
}

void BM_MovieStabilizer3Process1080pNv21(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> frames = shaky_frames();
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(kW, kH, 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  velnor_MovieStabilizer3 h{nullptr};
  if (velnor_MovieStabilizer3_initialize(&h, work.data(), size, kW, kH, kOw, kOh, "YVU420_SEMIPLANAR", 0) !=
      VNR_OK) {
    state.SkipWithError("initialize failed");
    return;
  }
  // The pool size is a setting of the executor inside the engine, chosen before start.
  auto* ctx = static_cast<vnr::mstab3::MovieStabilizer3Context*>(h.context);
  ctx->executor.settings.requestedWorkers = int32_t(state.range(0));
  velnor_MovieStabilizer3_start(&h);
  std::vector<uint8_t> out(size_t(kOw) * kOh * 3 / 2);
  velnor_ImageData dst{};
  dst.width = kOw;
  dst.height = kOh;
  dst.planes.semiplanar.y = out.data();
  dst.planes.semiplanar.uv = out.data() + size_t(kOw) * kOh;
  size_t k = 0;
  for (auto _ : state) {
    // The wrap from frame 15 to frame 0 moves the view offset from (37, 36) to (32, 37), no larger
    // than an ordinary step of the shake.
    const std::vector<uint8_t>& f = frames[k++ % frames.size()];
    velnor_ImageData src{};
    src.width = kW;
    src.height = kH;
    src.planes.semiplanar.y = const_cast<uint8_t*>(f.data());
    src.planes.semiplanar.uv = const_cast<uint8_t*>(f.data()) + size_t(kW) * kH;
    uint32_t flags = 0;
    benchmark::DoNotOptimize(velnor_MovieStabilizer3_process(&h, &src, &dst, &flags));
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  velnor_MovieStabilizer3_finalize(&h);
}

// With a single allowed processor this returns 1, and both registrations then measure the same
// case.
int64_t all_workers() {
  const int32_t n = bench_support::allowed_processors();
  return n > 8 ? 8 : int64_t(n);
}

BENCHMARK(BM_MovieStabilizer3Process1080pNv21)
    ->Arg(1)
    ->Arg(all_workers())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
