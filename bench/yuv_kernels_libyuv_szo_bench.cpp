// The per-frame colour conversions and the area shrink of the zoom engine's instance on a 1920 x 1080
// NV21 camera frame, each beside libyuv's nearest equivalent in the same program: the toolbox's NV21 to
// RGB888 and NV12 to RGBA8888 (ImageProc_cvt, one worker) beside NV21ToRGB24 and NV12ToABGR; the image
// classes' NV21 to RGB888 and NV21 to RGBA8888 beside NV21ToRGB24 and NV21ToABGR / NV21ToARGB (the
// formulas differ in rounding; the work is the same); the area shrink of the whole NV21 frame by 2 and by
// 4 (ImageProc_shrinkImage, one worker) beside libyuv's box filter on the luma plane and on the whole
// frame. The toolbox runs its strips on its worker, so those benchmarks report wall time. libyuv is
// linked by this benchmark only, never by the library.
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include "image/image_yuv420_semiplanar.h"
#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"

#include "imageproc_bench_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace imageproc_bench;

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

// Times convert(source, destination) on a camera frame of src_format into a frame of dst_format whose
// size is the source's divided by `shrink`.
template <class Convert>
void frame_bench(benchmark::State& state, int32_t src_format, int32_t dst_format, int32_t shrink,
                 const Convert& convert) {
  Frame src(kW, kH, src_format), dst(kW / shrink, kH / shrink, dst_format);
  fill_camera(src);
  for (auto _ : state) {
    convert(src, dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.p0.size() + src.p1.size()));
}

void BM_ToolboxCvt(benchmark::State& state, int32_t src_format, int32_t dst_format) {
  Toolbox tb(1);
  frame_bench(state, src_format, dst_format, 1,
              [&tb](Frame& s, Frame& d) { benchmark::DoNotOptimize(ImageProc_cvt(&tb.proc, &d.im, &s.im)); });
}
BENCHMARK_CAPTURE(BM_ToolboxCvt, nv21_to_rgb888, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_RGB888)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ToolboxCvt, nv12_to_rgba8888, IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_RGBA8888)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ClassNv21(benchmark::State& state, int32_t dst_format) {
  frame_bench(state, IMAGE_FORMAT_YVU420_SEMIPLANAR, dst_format, 1, [dst_format](Frame& s, Frame& d) {
    benchmark::DoNotOptimize(dst_format == IMAGE_FORMAT_RGB888
                                 ? ImageYuv420Semiplanar_toRgb888(&d.im, &s.im)
                                 : ImageYuv420Semiplanar_toUint8888(&d.im, &s.im));
  });
}
BENCHMARK_CAPTURE(BM_ClassNv21, to_rgb888, IMAGE_FORMAT_RGB888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassNv21, to_rgba8888, IMAGE_FORMAT_RGBA8888)->Unit(benchmark::kMillisecond);

// libyuv's conversions by name; its ABGR is R, G, B, A in memory order (the RGBA8888 layout).
enum class Peer { nv21_to_rgb24, nv21_to_abgr, nv21_to_argb, nv12_to_abgr };

void BM_Libyuv(benchmark::State& state, Peer peer) {
  const bool rgb24 = peer == Peer::nv21_to_rgb24;
  frame_bench(state, IMAGE_FORMAT_YVU420_SEMIPLANAR, rgb24 ? IMAGE_FORMAT_RGB888 : IMAGE_FORMAT_RGBA8888, 1,
              [peer](Frame& s, Frame& d) {
                const uint8_t* y = s.p0.data();
                const uint8_t* c = s.p1.data();
                uint8_t* o = d.p0.data();
                switch (peer) {
                  case Peer::nv21_to_rgb24:
                    libyuv::NV21ToRGB24(y, kW, c, kW, o, 3 * kW, kW, kH);
                    break;
                  case Peer::nv21_to_abgr:
                    libyuv::NV21ToABGR(y, kW, c, kW, o, 4 * kW, kW, kH);
                    break;
                  case Peer::nv21_to_argb:
                    libyuv::NV21ToARGB(y, kW, c, kW, o, 4 * kW, kW, kH);
                    break;
                  case Peer::nv12_to_abgr:
                    libyuv::NV12ToABGR(y, kW, c, kW, o, 4 * kW, kW, kH);
                    break;
                }
              });
}
BENCHMARK_CAPTURE(BM_Libyuv, nv21_to_rgb24, Peer::nv21_to_rgb24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libyuv, nv21_to_abgr, Peer::nv21_to_abgr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libyuv, nv21_to_argb, Peer::nv21_to_argb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libyuv, nv12_to_abgr, Peer::nv12_to_abgr)->Unit(benchmark::kMillisecond);

// The area shrink of the whole NV21 frame (luma, then the chroma pairs) by the argument's factor.
void BM_ShrinkNv21(benchmark::State& state) {
  Toolbox tb(1);
  frame_bench(
      state, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, int32_t(state.range(0)),
      [&tb](Frame& s, Frame& d) { benchmark::DoNotOptimize(ImageProc_shrinkImage(&tb.proc, &d.im, &s.im)); });
}
BENCHMARK(BM_ShrinkNv21)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// libyuv's box filter on the luma plane alone and on the whole frame.
void BM_LibyuvBox(benchmark::State& state, bool whole_frame) {
  const int32_t k = int32_t(state.range(0)), w = kW / k, h = kH / k;
  frame_bench(state, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, k,
              [=](Frame& s, Frame& d) {
                if (whole_frame)
                  libyuv::NV12Scale(s.p0.data(), kW, s.p1.data(), kW, kW, kH, d.p0.data(), w, d.p1.data(), w,
                                    w, h, libyuv::kFilterBox);
                else
                  libyuv::ScalePlane(s.p0.data(), kW, kW, kH, d.p0.data(), w, w, h, libyuv::kFilterBox);
              });
}
BENCHMARK_CAPTURE(BM_LibyuvBox, luma, false)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibyuvBox, nv21, true)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vnr::VNR_INSTANCE
