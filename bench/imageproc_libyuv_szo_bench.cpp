// The toolbox on a 1920 x 1080 NV12 camera frame: resize to 1280 x 720, a 2x enlargement of the luma,
// the area shrink to 480 x 270 and the conversion to RGB888, with one worker and with every core, each
// beside OpenCV (cv::resize INTER_LINEAR / INTER_AREA, cvtColor) and libyuv (bilinear and box scaling,
// NV12 to RGB24). Before the timings it prints the mean and largest difference of our results from
// OpenCV's. OpenCV and libyuv are linked by this benchmark only, never by the library.
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/parallel_executor.h"

#include "imageproc_bench_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace imageproc_bench;

// The destination sizes follow from this one: 1280 x 720 is a 3:2 reduction, 480 x 270 exactly 4:1
// and 2 * kW x 2 * kH a doubling. Both values are even, so the NV12 chroma plane is exactly 540
// rows of 1920 bytes.
constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

// The pool, the frames and the fill are set up before the loop, so only the toolbox call is timed.
// The libyuv and OpenCV runs below keep to the same split.
void BM_ResizeNv12To720p(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), dst(1280, 720, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(src);
  for (auto _ : state) benchmark::DoNotOptimize(ImageProc_resizeImage(&tb.proc, &dst.im, &src.im));
}
// Arg(1) gives one worker and Arg(0) goes through workers_of to the full count. Real time is
// needed because the CPU time of the calling thread would leave out the work done by pool threads.
BENCHMARK(BM_ResizeNv12To720p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A UINT8 frame has no second plane, so p1 stays empty and the chroma loop of fill_camera does
// nothing.
void BM_ResizeLumaTwice(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame src(kW, kH, IMAGE_FORMAT_UINT8), dst(2 * kW, 2 * kH, IMAGE_FORMAT_UINT8);
  fill_camera(src);
  for (auto _ : state) benchmark::DoNotOptimize(ImageProc_resizeImage(&tb.proc, &dst.im, &src.im));
}
BENCHMARK(BM_ResizeLumaTwice)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShrinkNv12To270p(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), dst(480, 270, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(src);
  for (auto _ : state) benchmark::DoNotOptimize(ImageProc_shrinkImage(&tb.proc, &dst.im, &src.im));
}
BENCHMARK(BM_ShrinkNv12To270p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Nv12ToRgb888(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGB888);
  fill_camera(src);
  for (auto _ : state) benchmark::DoNotOptimize(ImageProc_cvt(&tb.proc, &dst.im, &src.im));
}
BENCHMARK(BM_Nv12ToRgb888)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs on the calling thread without a Toolbox and takes no argument, so its counterpart is the
// one-worker run. The chroma stride is kW as well: a row holds 960 two-byte pairs, which is 1920
// bytes.
void BM_LibyuvNv12Scale(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), dst(1280, 720, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(src);
  for (auto _ : state)
    libyuv::NV12Scale(src.p0.data(), kW, src.p1.data(), kW, kW, kH, dst.p0.data(), 1280, dst.p1.data(), 1280,
                      1280, 720, libyuv::kFilterBilinear);
}
BENCHMARK(BM_LibyuvNv12Scale)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibyuvLumaTwice(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8), dst(2 * kW, 2 * kH, IMAGE_FORMAT_UINT8);
  fill_camera(src);
  for (auto _ : state)
    libyuv::ScalePlane(src.p0.data(), kW, kW, kH, dst.p0.data(), 2 * kW, 2 * kW, 2 * kH,
                       libyuv::kFilterBilinear);
}
BENCHMARK(BM_LibyuvLumaTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibyuvNv12Box(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), dst(480, 270, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(src);
  for (auto _ : state)
    libyuv::NV12Scale(src.p0.data(), kW, src.p1.data(), kW, kW, kH, dst.p0.data(), 480, dst.p1.data(), 480,
                      480, 270, libyuv::kFilterBox);
}
BENCHMARK(BM_LibyuvNv12Box)->Unit(benchmark::kMillisecond)->UseRealTime();

// libyuv's RGB24 lies in memory as B, G, R. The output is only timed and never compared, so the
// channel order has no effect here. The destination stride is 3 * 1920 = 5760 bytes.
void BM_LibyuvNv12ToRgb24(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), dst(kW, kH, IMAGE_FORMAT_RGB888);
  fill_camera(src);
  for (auto _ : state)
    libyuv::NV12ToRGB24(src.p0.data(), kW, src.p1.data(), kW, dst.p0.data(), 3 * kW, kW, kH);
}
BENCHMARK(BM_LibyuvNv12ToRgb24)->Unit(benchmark::kMillisecond)->UseRealTime();

#if VNR_BENCH_WITH_OPENCV
// Wraps the luma plane without copying it, so the frame must outlive the matrix. Calling it inside
// a timed loop costs only a matrix header.
cv::Mat luma_of(Frame& f) {
  return cv::Mat(f.im.height, f.im.width, CV_8UC1, f.p0.data());
}
// cvtColor takes NV12 as one matrix with the chroma rows right below the luma: 1080 + 540 = 1620
// rows. This one is a copy and owns its memory. The height must be even: for 5 rows, 5 * 3 / 2
// gives 7, but the planes hold 5 + 3 = 8.
cv::Mat nv12_of(Frame& f) {
  cv::Mat m(f.im.height * 3 / 2, f.im.width, CV_8UC1);
  std::memcpy(m.data, f.p0.data(), f.p0.size());
  std::memcpy(m.data + f.p0.size(), f.p1.data(), f.p1.size());
  return m;
}

// Scales the luma only, which is two thirds of the bytes that the NV12 runs read; keep that in
// mind when setting the times side by side.
void BM_OpenCvResize720p(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src);
  cv::Mat out;
  for (auto _ : state) cv::resize(luma_of(src), out, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
}
BENCHMARK(BM_OpenCvResize720p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvLumaTwice(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src);
  // The first resize allocates this matrix; later iterations find the size and type unchanged and
  // reuse it.
  cv::Mat out;
  for (auto _ : state) cv::resize(luma_of(src), out, cv::Size(2 * kW, 2 * kH), 0, 0, cv::INTER_LINEAR);
}
BENCHMARK(BM_OpenCvLumaTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvArea270p(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src);
  cv::Mat out;
  // At exactly 4:1, INTER_AREA makes each output pixel the mean of a 4 x 4 block of source pixels.
  for (auto _ : state) cv::resize(luma_of(src), out, cv::Size(480, 270), 0, 0, cv::INTER_AREA);
}
BENCHMARK(BM_OpenCvArea270p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvNv12ToRgb(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(src);
  // Built before the loop so that joining the planes is not part of the conversion time.
  const cv::Mat nv12 = nv12_of(src);
  cv::Mat out;
  for (auto _ : state) cv::cvtColor(nv12, out, cv::COLOR_YUV2RGB_NV12);
}
BENCHMARK(BM_OpenCvNv12ToRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compares n consecutive bytes, so both buffers must be free of row padding, and n must not be 0
// because the sum is divided by it. For 10, 20, 30, 40 against 10, 21, 30, 37 the differences are
// 0, 1, 0, 3: mean 1.000, largest 3.
void report(const char* what, const uint8_t* ours, const uint8_t* theirs, size_t n) {
  double sum = 0;
  int worst = 0;
  for (size_t i = 0; i < n; ++i) {
    const int d = std::abs(int(ours[i]) - int(theirs[i]));
    sum += d;
    if (d > worst) worst = d;
  }
  std::printf("%-32s mean |difference| from OpenCV %.3f, largest %d\n", what, sum / double(n), worst);
}

// Our results beside OpenCV's, printed once before the timings.
const bool kReported = [] {
  // This runs while the namespace's variables are initialised, ahead of the benchmark runner, so
  // the lines are printed whichever benchmarks are selected.
  Toolbox tb(1);
  Frame src(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(src);
  // Shared by the four comparisons: each OpenCV call reallocates it when the size or type changes,
  // which leaves the rows contiguous as report needs.
  cv::Mat out;
  {
    Frame dst(1280, 720, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    ImageProc_resizeImage(&tb.proc, &dst.im, &src.im);
    cv::resize(luma_of(src), out, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
    // dst.p0 is the luma plane alone, so the chroma that the toolbox also resized stays out of the
    // figures.
    report("resize luma to 1280x720", dst.p0.data(), out.data, dst.p0.size());
  }
  {
    Frame luma(kW, kH, IMAGE_FORMAT_UINT8), dst(2 * kW, 2 * kH, IMAGE_FORMAT_UINT8);
    luma.p0 = src.p0;
    // The image holds a raw pointer, so it is set again after the vector assignment in case the
    // storage moved.
    luma.im.dat0 = luma.p0.data();
    ImageProc_resizeImage(&tb.proc, &dst.im, &luma.im);
    cv::resize(luma_of(luma), out, cv::Size(2 * kW, 2 * kH), 0, 0, cv::INTER_LINEAR);
    report("luma enlarged 2x", dst.p0.data(), out.data, dst.p0.size());
  }
  {
    Frame dst(480, 270, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    ImageProc_shrinkImage(&tb.proc, &dst.im, &src.im);
    cv::resize(luma_of(src), out, cv::Size(480, 270), 0, 0, cv::INTER_AREA);
    report("area shrink luma to 480x270", dst.p0.data(), out.data, dst.p0.size());
  }
  {
    Frame dst(kW, kH, IMAGE_FORMAT_RGB888);
    ImageProc_cvt(&tb.proc, &dst.im, &src.im);
    cv::cvtColor(nv12_of(src), out, cv::COLOR_YUV2RGB_NV12);
    // Here the single plane holds all three channels, so the mean is taken per channel byte rather
    // than per pixel.
    report("NV12 to RGB888", dst.p0.data(), out.data, dst.p0.size());
  }
  return true;
}();
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
