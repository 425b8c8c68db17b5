// The per-frame colour conversions and the area shrink of the zoom engine's instance on a 1920 x 1080
// NV21 camera frame, each beside libyuv's nearest equivalent in the same program: the toolbox's NV21 to
// RGB888 and NV12 to RGBA8888 (ImageProc_cvt, one worker) beside NV21ToRGB24 and NV12ToABGR; the image
// classes' NV21 to RGB888 and NV21 to RGBA8888 beside NV21ToRGB24 and NV21ToABGR (the formulas differ
// in rounding; the work is the same); the area shrink of the whole NV21 frame by 2 and by 4
// (ImageProc_shrinkImage, one worker) beside libyuv's box filter on the luma plane and on the whole frame.
// The toolbox runs its strips on its worker, so those benchmarks report wall time.
// libyuv is linked by this benchmark only, never by the library.
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <vector>

#include "image/image_yuv420_semiplanar.h"
#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"

#include "imageproc_bench_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace imageproc_bench;

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

// A camera-like frame: smooth luma with some texture, chroma varying around neutral.
void fill_frame(Frame& f) {
  for (int32_t y = 0; y < f.im.height; ++y)
    for (int32_t x = 0; x < f.im.width; ++x)
      f.p0[size_t(y) * f.im.width + x] =
          uint8_t(128 + 45 * ((x * 7 + y * 3) % 256 - 128) / 128 + (x ^ y) % 17);
  for (size_t i = 0; i < f.p1.size(); ++i) f.p1[i] = uint8_t(128 + int(i % 97) - 48);
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3 / 2);
}

void BM_ToolboxCvt(benchmark::State& state, int32_t src_format, int32_t dst_format) {
  Toolbox tb(1);
  Frame src(kW, kH, src_format), dst(kW, kH, dst_format);
  fill_frame(src);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImageProc_cvt(&tb.proc, &dst.im, &src.im));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK_CAPTURE(BM_ToolboxCvt, nv21_to_rgb888, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_RGB888)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ToolboxCvt, nv12_to_rgba8888, IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_RGBA8888)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ClassNv21ToRgb888(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGB888);
  fill_frame(src);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImageYuv420Semiplanar_toRgb888(&dst.im, &src.im));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_ClassNv21ToRgb888)->Unit(benchmark::kMillisecond);

void BM_ClassNv21ToRgba8888(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGBA8888);
  fill_frame(src);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImageYuv420Semiplanar_toUint8888(&dst.im, &src.im));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_ClassNv21ToRgba8888)->Unit(benchmark::kMillisecond);

void BM_LibyuvNv21ToRgb24(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGB888);
  fill_frame(src);
  for (auto _ : state) {
    libyuv::NV21ToRGB24(src.p0.data(), kW, src.p1.data(), kW, dst.p0.data(), 3 * kW, kW, kH);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_LibyuvNv21ToRgb24)->Unit(benchmark::kMillisecond);

// libyuv's ABGR is R, G, B, A in memory order: the RGBA8888 layout.
void BM_LibyuvNv21ToRgba(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGBA8888);
  fill_frame(src);
  for (auto _ : state) {
    libyuv::NV21ToABGR(src.p0.data(), kW, src.p1.data(), kW, dst.p0.data(), 4 * kW, kW, kH);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_LibyuvNv21ToRgba)->Unit(benchmark::kMillisecond);

void BM_LibyuvNv21ToArgb(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGBA8888);
  fill_frame(src);
  for (auto _ : state) {
    libyuv::NV21ToARGB(src.p0.data(), kW, src.p1.data(), kW, dst.p0.data(), 4 * kW, kW, kH);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_LibyuvNv21ToArgb)->Unit(benchmark::kMillisecond);

// The area shrink of the whole NV21 frame (luma, then the chroma pairs) by the argument's factor.
void BM_ShrinkNv21(benchmark::State& state) {
  const int32_t k = int32_t(state.range(0));
  Toolbox tb(1);
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW / k, kH / k, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  fill_frame(src);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImageProc_shrinkImage(&tb.proc, &dst.im, &src.im));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_ShrinkNv21)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibyuvBoxLuma(benchmark::State& state) {
  const int32_t k = int32_t(state.range(0));
  Frame src(kW, kH, IMAGE_FORMAT_UINT8), dst(kW / k, kH / k, IMAGE_FORMAT_UINT8);
  fill_frame(src);
  for (auto _ : state) {
    libyuv::ScalePlane(src.p0.data(), kW, kW, kH, dst.p0.data(), kW / k, kW / k, kH / k, libyuv::kFilterBox);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_LibyuvBoxLuma)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LibyuvBoxNv21(benchmark::State& state) {
  const int32_t k = int32_t(state.range(0));
  Frame src(kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR), dst(kW / k, kH / k, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  fill_frame(src);
  for (auto _ : state) {
    libyuv::NV12Scale(src.p0.data(), kW, src.p1.data(), kW, kW, kH, dst.p0.data(), kW / k, dst.p1.data(),
                      kW / k, kW / k, kH / k, libyuv::kFilterBox);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_LibyuvBoxNv21)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vnr::VNR_INSTANCE
