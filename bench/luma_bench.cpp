// Cost of the luma kernels: the 8-bit shrink of a 1920 x 1080 frame per factor in its scalar and vector
// forms, and the motion-detection luma preparation of a 640 x 360 level in both forms.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "image/image_simple.h"
#include "image/image_uint8_mvec.h"

namespace {

using namespace vnr::hsw;

constexpr int32_t kW = 1920, kH = 1080;

// The bytes are generated once from a fixed seed and then shared, so the scalar and vector runs
// read identical input. The 640 x 360 benchmarks read the first 230400 bytes of it with a stride
// of 640.
const std::vector<uint8_t>& frame() {
  static const std::vector<uint8_t> f = [] {
    std::vector<uint8_t> v(size_t(kW) * kH);
    std::mt19937 rng(1);
    for (auto& b : v) b = uint8_t(rng());
    return v;
  }();
  return f;
}

void BM_Uint8Shrink(benchmark::State& state) {
  const int32_t k = int32_t(state.range(0));
  const bool neon = state.range(1) != 0;
  // Each registered factor divides both sides exactly; 8 gives 240 x 135.
  const int32_t w = kW / k, h = kH / k;
  std::vector<uint8_t> out(size_t(w) * h);
  const uint8_t* s = frame().data();
  for (auto _ : state) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = out.data() + size_t(y) * w;
      const uint8_t* r = s + size_t(y) * k * kW;
      // The scalar call takes no offset, so when fewer than w pixels are reported done it covers
      // the whole row from its start.
      const int32_t done = neon ? detail::uint8_shrink_row_neon(d, r, kW, w, k) : 0;
      if (done < w) detail::uint8_shrink_row_scalar(d, r, kW, w, k);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counts source bytes, not output, so rates compare across factors.
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_Uint8Shrink)->ArgsProduct({{1, 2, 3, 4, 8}, {0, 1}});

void BM_ShrinkRows2(benchmark::State& state) {
  const bool neon = state.range(0) != 0;
  // Gives 319 x 179 outputs; the last row starts at source row 356.
  const int32_t w = (640 - 2) / 2, h = (360 - 2) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(w));
  for (auto _ : state) {
    for (int32_t y = 0; y < h; ++y)
      detail::mvec_shrink2_row(out.data(), frame().data() + size_t(2 * y) * 640, 640, w, neon);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ShrinkRows2)->Arg(0)->Arg(1);

void BM_LocalYRows(benchmark::State& state) {
  const bool neon = state.range(0) != 0;
  std::vector<uint8_t> out(640);
  for (auto _ : state) {
    // Every row overwrites the same output line, and the border rows 0 and 359 are included.
    for (int32_t y = 0; y < 360; ++y)
      detail::mvec_local_y_row(out.data(), frame().data(), 640, 640, 360, y, neon);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LocalYRows)->Arg(0)->Arg(1);

void BM_NormStatistics(benchmark::State& state) {
  const bool neon = state.range(0) != 0;
  int32_t table[256];
  // Squared distance from 100, indexed by pixel value: table[90] is 100. The centre must match the
  // 100 passed below.
  for (int32_t v = 0; v < 256; ++v) table[v] = (v - 100) * (v - 100);
  for (auto _ : state) {
    // 64 bits, since 230400 pixels at the largest square, 24025, would exceed 32.
    uint64_t sum = 0;
    for (int32_t y = 0; y < 360; ++y) {
      sum += detail::mvec_row_sum(frame().data() + size_t(y) * 640, 640, neon);
      sum += detail::mvec_row_square_deviation(frame().data() + size_t(y) * 640, 640, 100, table, neon);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NormStatistics)->Arg(0)->Arg(1);

}  // namespace
