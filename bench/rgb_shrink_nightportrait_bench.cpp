// The green-sample luma shrinks of a 1920 x 1080 RGB565, 3-byte and 4-byte frame by 1, 2 and 4, in the
// scalar row form and in the NEON row form that the vectorised build uses.
#include <benchmark/benchmark.h>

#include <vector>

#include "image/rgb_shrink_kernels.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void BM_RgbShrink(benchmark::State& state) {
  const int32_t bpp = int32_t(state.range(0));
  const int32_t k = int32_t(state.range(1));
  const bool neon = state.range(2) != 0;
  const intptr_t pitch = intptr_t{bpp} * kWidth;
  std::vector<uint8_t> src(size_t(pitch) * kHeight);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / size_t(pitch));
  const int32_t w = kWidth / k, h = kHeight / k;
  std::vector<uint8_t> out(size_t(w) * h);
  Image dst{};
  dst.width = w;
  dst.height = h;
  dst.format = kShrinkFormatUint8;
  dst.external = 1;
  dst.dat0 = out.data();
#if VNR_IMAGE_HAS_PITCHES
  dst.pitch0 = w;
#endif
  const ShrinkGrid g{0, 0, w, h, k};
  for (auto _ : state) {
    if (bpp == 2)
      rgbk::shrink_green(&dst, g, rgbk::Green565{src.data(), pitch}, neon);
    else if (bpp == 3)
      rgbk::shrink_green(&dst, g, rgbk::GreenBytes<3>{src.data(), pitch, 1}, neon);
    else
      rgbk::shrink_green(&dst, g, rgbk::GreenBytes<4>{src.data(), pitch, 1}, neon);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
  state.SetLabel(neon ? "neon" : "scalar");
}
BENCHMARK(BM_RgbShrink)->ArgNames({"bpp", "k", "neon"})->ArgsProduct({{2, 3, 4}, {1, 2, 4}, {0, 1}});

}  // namespace
}  // namespace vnr::VNR_INSTANCE
