// The green-sample luma shrinks of a 1920 x 1080 RGB565, 3-byte, 4-byte and 8-bit Bayer (GRBG) frame by
// 1, 2 and 4 (Bayer also 3), in the scalar row form and in the NEON row form that the vectorised build uses.
#include <benchmark/benchmark.h>

#include <vector>

#include "image/bayer_common.h"
#include "image/bayer_shrink_kernels.h"
#include "image/rgb_shrink_kernels.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs each shrink kernel over a synthetic frame built once before the timed loop, with the last
// benchmark argument choosing the scalar or NEON path. The RGB benchmark writes into a vector it
// owns, while the Bayer one lets its destination image work from an Environment over a local
// buffer. Both count output pixels, so rates at different k compare the cost per result, not per
// source pixel.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void BM_RgbShrink(benchmark::State& state) {
  const int32_t bpp = int32_t(state.range(0));
  const int32_t k = int32_t(state.range(1));
  const bool neon = state.range(2) != 0;
  const intptr_t pitch = intptr_t{bpp} * kWidth;
  std::vector<uint8_t> src(size_t(pitch) * kHeight);
  // The row term keeps rows distinct: at 2 bytes per pixel a row advances i * 7 by 26880, a
  // multiple of 256, so without it all rows would be equal.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / size_t(pitch));
  const int32_t w = kWidth / k, h = kHeight / k;
  std::vector<uint8_t> out(size_t(w) * h);
  Image dst{};
  dst.width = w;
  dst.height = h;
  dst.format = kShrinkFormatUint8;
  // The pixels stay owned by out; the image only points at them.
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
  // At k = 4 this counts 480 x 270 = 129600 items per iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
  state.SetLabel(neon ? "neon" : "scalar");
}
BENCHMARK(BM_RgbShrink)->ArgNames({"bpp", "k", "neon"})->ArgsProduct({{2, 3, 4}, {1, 2, 4}, {0, 1}});

// Pixel reader handed to bayer::shrink in both modes; the NEON call adds a row kernel over the
// same mosaic.
struct Bytes {
  const uint8_t* base;
  intptr_t pitch;
  int32_t operator()(int32_t x, int32_t y) const { return base[y * pitch + x]; }
};

void BM_Bayer8Shrink(benchmark::State& state) {
  const int32_t k = int32_t(state.range(0));
  const bool neon = state.range(1) != 0;
  std::vector<uint8_t> buffer(8 << 20);
  Environment env;
  construct_Environment(&env, buffer.data(), int32_t(buffer.size()));
  std::vector<uint8_t> mosaic(size_t(kWidth) * kHeight);
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint8_t(i * 7 + i / kWidth);
  Image src{};
  src.width = kWidth;
  src.height = kHeight;
  src.format = 37;  // BAYER8_GRBG
  src.external = 1;
  src.dat0 = mosaic.data();
#if VNR_IMAGE_HAS_PITCHES
  src.pitch0 = kWidth;
#endif
  Image dst;
  construct_Image(&dst, &env);
  const Rect rect{0, 0, kWidth, kHeight};
  const Bytes in{mosaic.data(), kWidth};
  for (auto _ : state) {
    if (neon)
      benchmark::DoNotOptimize(bayer::shrink(&dst, &src, &rect, k, bayer::Depth::eight, 0, true, in,
                                             bayer::Bayer8RowNeon{mosaic.data(), kWidth, 0}));
    else
      benchmark::DoNotOptimize(bayer::shrink(&dst, &src, &rect, k, bayer::Depth::eight, 0, true, in));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * (kWidth / k) * (kHeight / k));
  state.SetLabel(neon ? "neon" : "scalar");
  // Empties dst while the Environment it was constructed on still exists, so this must stay ahead
  // of destruct_Environment.
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_Environment(&env);
}
BENCHMARK(BM_Bayer8Shrink)->ArgNames({"k", "neon"})->ArgsProduct({{1, 2, 3, 4}, {0, 1}});

}  // namespace
}  // namespace vnr::VNR_INSTANCE
