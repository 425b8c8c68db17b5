// The toolbox's pixel operations on 1920 x 1080 images, with one worker and with every core: the 3 x 3
// maximum and minimum and the 5 x 5 maximum of a luma plane beside cv::dilate / cv::erode (rectangular
// kernel, replicated border) and cv::medianBlur 3 x 3, the NV12 masked blend beside cv::addWeighted, and
// the FLOAT product and quotient beside cv::multiply / cv::divide. Before the timings it prints how many
// pixels of the rank filters differ from OpenCV's. OpenCV is linked by this benchmark only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "imageproc/imageproc_arith.h"
#include "imageproc/imageproc_rank.h"
#include "runtime/parallel_executor.h"

#include "imageproc_bench_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace imageproc_bench;

// The toolbox and OpenCV runs share this size, 2,073,600 pixels, and kReport prints it as the
// total of each comparison.
constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

// The seed argument selects this version over the one in the support header. Equal seeds give
// equal pictures, so the toolbox and OpenCV filters work on the same pixels, while seeds 1 and 2
// give the two blend inputs different luma.
void fill_camera(Frame& f, int seed) {
  uint32_t r = 2463534242u + uint32_t(seed);
  for (int32_t y = 0; y < f.im.height; ++y)
    for (int32_t x = 0; x < f.im.width; ++x) {
      // A 32-bit xorshift step: a nonzero state never turns into zero, so the noise does not die
      // out. It advances once per pixel in row order.
      r ^= r << 13;
      r ^= r >> 17;
      r ^= r << 5;
      // The ramp term runs from -45 to 44 and the noise from 0 to 22, so values stay within 83 to
      // 194 and the cast never wraps.
      f.p0[size_t(y) * f.im.width + x] = uint8_t(128 + 90 * ((x * 7 + y * 3) % 256 - 128) / 256 + r % 23);
    }
  // The chroma repeats every 97 bytes between 80 and 176 and does not depend on the seed.
  for (size_t i = 0; i < f.p1.size(); ++i) f.p1[i] = uint8_t(128 + int(i % 97) - 48);
}

// Needs a FLOAT frame, whose plane holds four bytes per pixel. Values climb from lo in steps of
// 0.37 and start again after 1013 pixels, so the largest is lo + 1012 * 0.37, about lo + 374.44.
void fill_float(Frame& f, float lo) {
  float* p = reinterpret_cast<float*>(f.p0.data());
  for (size_t i = 0; i < f.p0.size() / 4; ++i) p[i] = lo + float(i % 1013) * 0.37f;
}

// The filter is a template argument, so each one gets its own benchmark function with the same
// setup and input.
template <ErrorCode (*F)(ImageProc*, Image*, const Image*)>
void BM_Rank(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame src(kW, kH, IMAGE_FORMAT_UINT8), dst(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src, 1);
  for (auto _ : state) benchmark::DoNotOptimize(F(&tb.proc, &dst.im, &src.im));
}
// Name replaces the template spelling in the results; the argument is still appended to tell one
// worker from all.
BENCHMARK(BM_Rank<ImageProc_filterRankMax3x3>)
    ->Name("BM_RankMax3x3")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Rank<ImageProc_filterRankMin3x3>)
    ->Name("BM_RankMin3x3")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Rank<ImageProc_filterRankMax5x5>)
    ->Name("BM_RankMax5x5")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BlendNv12(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame a(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), b(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  Frame d(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), m(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(a, 1);
  fill_camera(b, 2);
  // Mask values cover 0 to 128. As 5 and 129 share no factor, any 129 consecutive pixels take each
  // value once: pixel 25 gets 125 and pixel 26 gets 130 % 129 = 1.
  for (size_t i = 0; i < m.p0.size(); ++i) m.p0[i] = uint8_t((i * 5) % 129);
  for (auto _ : state) benchmark::DoNotOptimize(ImageProc_blend(&tb.proc, &d.im, &a.im, &b.im, &m.im));
}
BENCHMARK(BM_BlendNv12)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two-input counterpart of BM_Rank, used for the product and the quotient.
template <ErrorCode (*F)(ImageProc*, Image*, const Image*, const Image*)>
void BM_Float(benchmark::State& state) {
  Toolbox tb(workers_of(state));
  Frame a(kW, kH, IMAGE_FORMAT_FLOAT), b(kW, kH, IMAGE_FORMAT_FLOAT), d(kW, kH, IMAGE_FORMAT_FLOAT);
  fill_float(a, -100.0f);
  // Starting at 1 keeps every divisor between 1 and about 375.44, so the quotient never meets a
  // zero. The first operand, from -100, covers both signs.
  fill_float(b, 1.0f);
  for (auto _ : state) benchmark::DoNotOptimize(F(&tb.proc, &d.im, &a.im, &b.im));
}
BENCHMARK(BM_Float<ImageProc_mul>)
    ->Name("BM_MulFloat")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Float<ImageProc_div>)
    ->Name("BM_DivFloat")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if VNR_BENCH_WITH_OPENCV
// A view without a copy, so the frame must stay alive. The type has to match the frame's pixel
// size: CV_8UC1 for UINT8, CV_32FC1 for FLOAT.
cv::Mat mat_of(Frame& f, int type) {
  return cv::Mat(f.im.height, f.im.width, type, f.p0.data());
}

void BM_OpenCvDilate3x3(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src, 1);
  // Built once outside the loop so that only the filter is timed.
  const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat out;
  // The point (-1, -1) puts the anchor at the kernel centre, and 1 is a single pass. With the
  // replicated border, windows reaching over the edge see the nearest edge pixel repeated.
  for (auto _ : state) cv::dilate(mat_of(src, CV_8UC1), out, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}
BENCHMARK(BM_OpenCvDilate3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvErode3x3(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src, 1);
  const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat out;
  for (auto _ : state) cv::erode(mat_of(src, CV_8UC1), out, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}
BENCHMARK(BM_OpenCvErode3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvDilate5x5(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src, 1);
  const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
  cv::Mat out;
  for (auto _ : state) cv::dilate(mat_of(src, CV_8UC1), out, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}
BENCHMARK(BM_OpenCvDilate5x5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reference time only: no toolbox median is run here. The 3 is the window's side, and medianBlur
// takes no border argument.
void BM_OpenCvMedian3x3(benchmark::State& state) {
  Frame src(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src, 1);
  cv::Mat out;
  for (auto _ : state) cv::medianBlur(mat_of(src, CV_8UC1), out, 3);
}
BENCHMARK(BM_OpenCvMedian3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 1920 x 1620 matrix stands for both planes, so a single call covers them. The weights are
// fixed at one half each, whereas BM_BlendNv12 passes a mask with a value per pixel.
void BM_OpenCvAddWeightedNv12(benchmark::State& state) {
  Frame a(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR), b(kW, kH, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  fill_camera(a, 1);
  fill_camera(b, 2);
  const cv::Mat ma(kH * 3 / 2, kW, CV_8UC1), mb(kH * 3 / 2, kW, CV_8UC1);
  std::memcpy(ma.data, a.p0.data(), a.p0.size());
  std::memcpy(mb.data, b.p0.data(), b.p0.size());
  cv::Mat out;
  for (auto _ : state) cv::addWeighted(ma, 0.5, mb, 0.5, 0.0, out);
}
BENCHMARK(BM_OpenCvAddWeightedNv12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvMultiply(benchmark::State& state) {
  Frame a(kW, kH, IMAGE_FORMAT_FLOAT), b(kW, kH, IMAGE_FORMAT_FLOAT);
  fill_float(a, -100.0f);
  fill_float(b, 1.0f);
  cv::Mat out;
  for (auto _ : state) cv::multiply(mat_of(a, CV_32FC1), mat_of(b, CV_32FC1), out);
}
BENCHMARK(BM_OpenCvMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

// Uses the same operands as the toolbox quotient, with 32-bit float output, so no rounding to
// integers takes place.
void BM_OpenCvDivide(benchmark::State& state) {
  Frame a(kW, kH, IMAGE_FORMAT_FLOAT), b(kW, kH, IMAGE_FORMAT_FLOAT);
  fill_float(a, -100.0f);
  fill_float(b, 1.0f);
  cv::Mat out;
  for (auto _ : state) cv::divide(mat_of(a, CV_32FC1), mat_of(b, CV_32FC1), out);
}
BENCHMARK(BM_OpenCvDivide)->Unit(benchmark::kMillisecond)->UseRealTime();

// How many pixels of our rank filters differ from OpenCV's, printed once before the timings.
const int kReport = [] {
  // Uses the full worker count, so the comparison covers the toolbox as it is set up for the
  // Arg(0) runs.
  Toolbox tb(all_workers());
  Frame src(kW, kH, IMAGE_FORMAT_UINT8), dst(kW, kH, IMAGE_FORMAT_UINT8);
  fill_camera(src, 1);
  // Pairs a toolbox filter with its reference: dilate picks cv::dilate or cv::erode, and size is
  // the side of the square kernel, which must match the window of the filter.
  struct Case {
    const char* name;
    ErrorCode (*ours)(ImageProc*, Image*, const Image*);
    bool dilate;
    int size;
  };
  const Case cases[] = {{"max 3x3 / dilate", ImageProc_filterRankMax3x3, true, 3},
                        {"min 3x3 / erode", ImageProc_filterRankMin3x3, false, 3},
                        {"max 5x5 / dilate", ImageProc_filterRankMax5x5, true, 5}};
  for (const Case& c : cases) {
    c.ours(&tb.proc, &dst.im, &src.im);
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(c.size, c.size));
    cv::Mat ref;
    if (c.dilate)
      cv::dilate(mat_of(src, CV_8UC1), ref, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    else
      cv::erode(mat_of(src, CV_8UC1), ref, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    // The comparison gives 255 where pixels differ and 0 where they agree, so this counts
    // differing pixels whatever the size of the difference: 10 against 11 counts the same as 10
    // against 200.
    const int diff = cv::countNonZero(mat_of(dst, CV_8UC1) != ref);
    std::printf("%s: %d of %d pixels differ from OpenCV\n", c.name, diff, kW * kH);
  }
  // The value carries nothing; the variable exists so that its initialiser runs.
  return 0;
}();
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
