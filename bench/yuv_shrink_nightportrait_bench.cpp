// The luma shrinks of a 1920 x 1080 frame in the build whose row loops are vectorised: NV21 and packed
// 4:2:2 (UYVY), by 2 and by 4.
#include <benchmark/benchmark.h>

#include <vector>

#include "image/image_shrink_dispatcher.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Times one luma shrink routine on two source layouts, with the format and the factor taken from
// the benchmark arguments. Source and destination images share one local environment, which is set
// up before them and torn down by hand at the end.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void BM_ShrinkLuma(benchmark::State& state) {
  std::vector<uint8_t> buffer(8 << 20);
  Environment env;
  construct_Environment(&env, buffer.data(), int32_t(buffer.size()));
  const int32_t format = int32_t(state.range(0));
  const bool packed = format == IMAGE_FORMAT_YUV422_UYVY;
  // UYVY stores two bytes per pixel with chroma interleaved, so its single plane doubles to
  // 4147200 bytes and vu goes unused.
  std::vector<uint8_t> y(size_t(kWidth) * kHeight * (packed ? 2 : 1)), vu(size_t(kWidth) * kHeight / 2);
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 5 + i / kWidth);
  Image src;
  construct_Image(&src, &env);
  if (packed) {
    ImagePackedPlanes planes{y.data(), 2 * kWidth};
    Image_initWithPitch(&src, kWidth, kHeight, &planes, format);
  } else {
    ImageSemiplanarPlanes planes{{y.data(), vu.data()}, {kWidth, kWidth}};
    Image_initWithPitch(&src, kWidth, kHeight, &planes, format);
  }
  Image dst;
  construct_Image(&dst, &env);
  const Rect rect{0, 0, kWidth, kHeight};
  const int32_t k = int32_t(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Image_toYUint8Shrink(&dst, &src, &rect, k));
    benchmark::ClobberMemory();
  }
  // Packed input counts its chroma bytes too, so compare the two formats by time, not by
  // throughput.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(y.size()));
  // dst has to be emptied before the environment it was constructed on is destroyed.
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_Environment(&env);
}
BENCHMARK(BM_ShrinkLuma)->ArgsProduct({{IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV422_UYVY}, {2, 4}});

}  // namespace
}  // namespace vnr::VNR_INSTANCE
