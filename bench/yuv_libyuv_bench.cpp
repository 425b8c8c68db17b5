// A 1920 x 1080 NV21 camera frame: its luma shrunk by 2 and by 4 through the dispatcher, and its
// conversion to RGB888, each beside libyuv's nearest equivalent (plane scaling with point sampling and
// with box filtering; NV21 to RGB24 with the full-range BT.601 matrix). libyuv is linked by this benchmark
// only, never by the library.
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <vector>

#include "image/image_shrink_dispatcher.h"
#include "image/image_yuv420_semiplanar.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Compares the library's luma shrink and RGB conversion with libyuv on frames of equal size. The
// library side needs an environment over a block of memory, and its images are constructed on that
// environment, so the heap is declared first in each benchmark and destroyed last. Paired
// benchmarks count the same source bytes, which makes their throughput directly comparable.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Both planes have a pitch of 1920 bytes, because a chroma row holds 960 interleaved VU pairs.
// Luma steps by 7 modulo 256 and row 1 starts at 131, so neighbouring rows differ.
struct Nv21Frame {
  std::vector<uint8_t> y, vu;
  Image image{};
  Nv21Frame(Environment* env) : y(size_t(kWidth) * kHeight), vu(size_t(kWidth) * kHeight / 2) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7 + i / kWidth * 3);
    for (size_t i = 0; i < vu.size(); ++i) vu[i] = uint8_t(128 + (i % 61) - 30);
    construct_Image(&image, env);
    ImageSemiplanarPlanes planes{{y.data(), vu.data()}, {kWidth, kWidth}};
    Image_initWithPitch(&image, kWidth, kHeight, &planes, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  }
};

// Ties the environment to its 8 MiB of memory: the destructor body runs before the members are
// destroyed, so the buffer is still there when the environment is torn down.
struct Heap {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(8 << 20);
  Environment env;
  Heap() { construct_Environment(&env, buffer.data(), int32_t(buffer.size())); }
  ~Heap() { destruct_Environment(&env); }
};

void BM_Nv21ShrinkLuma(benchmark::State& state) {
  Heap heap;
  Nv21Frame frame(&heap.env);
  Image dst;
  construct_Image(&dst, &heap.env);
  const Rect rect{0, 0, kWidth, kHeight};
  const int32_t k = int32_t(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Image_toYUint8Shrink(&dst, &frame.image, &rect, k));
    benchmark::ClobberMemory();
  }
  // Counts source luma, 2073600 bytes per run whatever the factor. The cast comes first so that
  // the whole product is computed in 64 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  // Empties dst while its environment still exists; heap is destroyed only on return.
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}
BENCHMARK(BM_Nv21ShrinkLuma)->Arg(2)->Arg(4);

// The factor divides both sides exactly: 2 gives 960 x 540 and 4 gives 480 x 270. Point sampling
// reads one sample per output pixel, the box filter averages the whole block.
void BM_LibyuvScalePlane(benchmark::State& state, libyuv::FilterMode mode) {
  std::vector<uint8_t> y(size_t(kWidth) * kHeight, 77);
  const int32_t k = int32_t(state.range(0));
  std::vector<uint8_t> out(size_t(kWidth / k) * (kHeight / k));
  for (auto _ : state) {
    libyuv::ScalePlane(y.data(), kWidth, kWidth, kHeight, out.data(), kWidth / k, kWidth / k, kHeight / k,
                       mode);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_LibyuvScalePlane, point, libyuv::kFilterNone)->Arg(2)->Arg(4);
BENCHMARK_CAPTURE(BM_LibyuvScalePlane, box, libyuv::kFilterBox)->Arg(2)->Arg(4);

void BM_Nv21ToRgb888(benchmark::State& state) {
  Heap heap;
  Nv21Frame frame(&heap.env);
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  Image dst;
  construct_Image(&dst, &heap.env);
  // The destination is described over rgb, with a pitch of 5760 bytes for 1920 pixels of three
  // bytes.
  ImagePackedPlanes planes{rgb.data(), 3 * kWidth};
  Image_initWithPitch(&dst, kWidth, kHeight, &planes, IMAGE_FORMAT_RGB888);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImageYuv420Semiplanar_toRgb888(&dst, &frame.image));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3 / 2);
}
BENCHMARK(BM_Nv21ToRgb888);

void BM_LibyuvNv21ToRgb24FullRange(benchmark::State& state) {
  std::vector<uint8_t> y(size_t(kWidth) * kHeight, 90), vu(size_t(kWidth) * kHeight / 2, 120);
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    // The matrix is passed explicitly because plain NV21ToRGB24 uses limited-range coefficients.
    libyuv::NV21ToRGB24Matrix(y.data(), kWidth, vu.data(), kWidth, rgb.data(), 3 * kWidth,
                              &libyuv::kYvuJPEGConstants, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3 / 2);
}
BENCHMARK(BM_LibyuvNv21ToRgb24FullRange);

}  // namespace
}  // namespace vnr::VNR_INSTANCE
