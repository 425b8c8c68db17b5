// The toolbox filters (sz2 build, with its vector forms) on a 1920 x 1080 8-bit plane, with one worker and
// with every core, beside OpenCV's GaussianBlur, boxFilter, bilateralFilter and Laplacian. A quality
// benchmark reports, as counters, the PSNR of the cross-bilateral and weighted-average filters on real
// photos with Gaussian noise of sigma 10 (fixed seed), beside OpenCV's bilateral filter. OpenCV is linked
// by this benchmark only, never by the library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "allowed_processors.h"
#include "imageproc/imageproc_bilateral.h"
#include "imageproc/imageproc_box.h"
#include "imageproc/imageproc_fixed.h"
#include "imageproc/imageproc_gauss.h"
#include "imageproc/imageproc_sharpen.h"
#include "imageproc/imageproc_weighted.h"
#include "runtime/parallel_executor.h"

#include "imageproc_bench_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace imageproc_bench;

// Times image filters and scores several of them for quality. A timing benchmark passes a lambda
// to run_ours or run_cv, which both build their source with fill_picture before the loop, so the
// two sides filter the same seeded picture and the set-up stays out of the timing. The benchmark
// argument picks the threading: 1 for a single thread, 0 for the wide setting. The quality
// benchmark instead adds noise to photos, runs each filter on the same noisy plane and averages
// what psnr returns for each output.
constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

// An image over memory that px owns; im only points into it, hence external = 1. A copied Plane
// would have an im that still points at the original's px, so pass it by reference.
struct Plane {
  std::vector<uint8_t> px;
  Image im{};
  Plane(int32_t w, int32_t h, int32_t format = IMAGE_FORMAT_UINT8, int32_t bpp = 1)
      : px(size_t(w) * h * size_t(bpp)) {
    construct_Image(&im, nullptr);
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
    im.dat0 = px.data();
    // The pitch is in bytes, not pixels, so it grows with bpp.
    im.pitch0 = w * bpp;
  }
};

// Draws a repeating diagonal ramp plus seeded noise, for one-byte planes whose pitch equals their
// width. The ramp term runs from -45 to 44 and the noise from 0 to 16, so values stay within 83 to
// 188 and the cast never wraps. At x = 10, y = 2 the ramp is 90 * (76 - 128) / 256 = -18, giving
// 110 plus noise.
void fill_picture(Plane& p) {
  std::mt19937 rng(7);
  for (int32_t y = 0; y < p.im.height; ++y)
    for (int32_t x = 0; x < p.im.width; ++x)
      p.px[size_t(y) * p.im.width + x] = uint8_t(128 + 90 * ((x * 7 + y * 3) % 256 - 128) / 256 + rng() % 17);
}

// Arg 0 asks for a worker per core, with no upper limit.
int32_t workers_or_cores(int32_t workers) {
  if (workers >= 1) return workers;
  return bench_support::allowed_processors();
}

// The filters work on a larger buffer than the other toolbox benchmarks.
constexpr size_t kToolboxBytes = size_t(256) << 20;

template <typename Fn>
void run_ours(benchmark::State& state, Fn fn) {
  Toolbox t(workers_or_cores(int32_t(state.range(0))), kToolboxBytes);
  Plane src(kW, kH), dst(kW, kH);
  fill_picture(src);
  for (auto _ : state) {
    fn(&t.proc, &dst.im, &src.im);
    // Makes the compiler treat the output pixels as read, so the writes to dst can't be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
}

// Arg 1: one worker; arg 0: every core.
void BM_GaussBlur2Sigma2(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_gaussBlur2(p, d, i, 2.0); });
}
BENCHMARK(BM_GaussBlur2Sigma2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GaussBlur7x7Sigma1(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_filterGaussianBlur7x7_uint8(p, d, i, 1.0); });
}
BENCHMARK(BM_GaussBlur7x7Sigma1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_BoxBlur2Side5(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_boxBlur2(p, d, i, 5); });
}
BENCHMARK(BM_BoxBlur2Side5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Laplacian(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_filterLaplacian(p, d, i); });
}
BENCHMARK(BM_Laplacian)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Sharpen(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_filterSharpen(p, d, i, 1024); });
}
BENCHMARK(BM_Sharpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CrossBilateral(benchmark::State& s) {
  // The source is passed twice, as input and as guide, so the cross filter acts here as an
  // ordinary bilateral one.
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_CrossBilateral(p, d, i, i, 2048, 10.0); });
}
BENCHMARK(BM_CrossBilateral)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FastCrossBilateral(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) { ImageProc_fastCrossBilateral(p, d, i, i, 2048, 10.0); });
}
BENCHMARK(BM_FastCrossBilateral)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WeightedAveraging(benchmark::State& s) {
  run_ours(s, [](ImageProc* p, Image* d, Image* i) {
    ImageProc_ImageUint8_weightedAveraging(p, d, i, i, 10 << 15, 5);
  });
}
BENCHMARK(BM_WeightedAveraging)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#if VNR_BENCH_WITH_OPENCV
template <typename Fn>
void run_cv(benchmark::State& state, Fn fn) {
  // A negative count gives OpenCV its default number of threads. The setting is global to the
  // process, so it is put back after the loop, or a one-thread run would slow the benchmarks that
  // follow.
  cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
  Plane src(kW, kH);
  fill_picture(src);
  // in is a view of src's pixels. out starts empty: the first call allocates it and later calls
  // reuse it, as size and type stay the same.
  cv::Mat in(kH, kW, CV_8UC1, src.px.data()), out;
  for (auto _ : state) {
    fn(in, out);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(-1);
}
void BM_OpenCvGaussianBlurSigma2(benchmark::State& s) {
  // A zero size lets OpenCV derive the kernel size from sigma.
  run_cv(s, [](cv::Mat& i, cv::Mat& o) { cv::GaussianBlur(i, o, cv::Size(0, 0), 2.0); });
}
BENCHMARK(BM_OpenCvGaussianBlurSigma2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenCvGaussianBlur7x7Sigma1(benchmark::State& s) {
  run_cv(s, [](cv::Mat& i, cv::Mat& o) { cv::GaussianBlur(i, o, cv::Size(7, 7), 1.0); });
}
BENCHMARK(BM_OpenCvGaussianBlur7x7Sigma1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenCvBoxFilter5(benchmark::State& s) {
  run_cv(s, [](cv::Mat& i, cv::Mat& o) { cv::boxFilter(i, o, -1, cv::Size(5, 5)); });
}
BENCHMARK(BM_OpenCvBoxFilter5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenCvLaplacian(benchmark::State& s) {
  run_cv(s, [](cv::Mat& i, cv::Mat& o) { cv::Laplacian(i, o, CV_8U, 3); });
}
BENCHMARK(BM_OpenCvLaplacian)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenCvBilateral(benchmark::State& s) {
  run_cv(s, [](cv::Mat& i, cv::Mat& o) { cv::bilateralFilter(i, o, 9, 30.0, 5.0); });
}
BENCHMARK(BM_OpenCvBilateral)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sums squared differences over a's size, so b must be at least as large. A uniform error of 10
// gives an MSE of 100 and 10 * log10(650.25) = 28.1 dB. Identical images would divide by zero and
// return 99 instead.
double psnr(const cv::Mat& a, const cv::Mat& b) {
  double se = 0;
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      const double d = double(a.at<uint8_t>(y, x)) - b.at<uint8_t>(y, x);
      se += d * d;
    }
  const double mse = se / (double(a.rows) * a.cols);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// PSNR (dB, mean over the photos) of each filter's output against the clean photo.
void BM_QualityNoisyPhotosSigma10(benchmark::State& state) {
  const char* paths[] = {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                         "/usr/lib/python3/dist-packages/skimage/data/chelsea.png",
                         "/usr/lib/python3/dist-packages/skimage/data/coffee.png"};
  double sums[6] = {};
  int n = 0;
  for (auto _ : state) {
    for (const char* path : paths) {
      cv::Mat clean = cv::imread(path, cv::IMREAD_GRAYSCALE);
      // An unreadable photo is skipped without raising n, so the means cover just the photos
      // found.
      if (clean.empty()) continue;
      // Seeded anew for each photo, so its noise doesn't depend on which photos were loaded before
      // it.
      std::mt19937 rng(11);
      std::normal_distribution<double> noise(0.0, 10.0);
      Plane noisy(clean.cols, clean.rows), out(clean.cols, clean.rows);
      for (int y = 0; y < clean.rows; ++y)
        for (int x = 0; x < clean.cols; ++x) {
          const double v = clean.at<uint8_t>(y, x) + noise(rng);
          // Clamped before rounding, so the cast can't wrap: -3.2 becomes 0, 254.6 becomes 255 and
          // 260 becomes 255.
          noisy.px[size_t(y) * clean.cols + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
        }
      // Both matrices are views of the planes. Each filter below overwrites the same out plane, so
      // its PSNR must be taken through out_m before the next filter runs.
      cv::Mat noisy_m(clean.rows, clean.cols, CV_8UC1, noisy.px.data()),
          out_m(clean.rows, clean.cols, CV_8UC1, out.px.data());
      Toolbox t(workers_or_cores(0), kToolboxBytes);
      sums[0] += psnr(clean, noisy_m);
      ImageProc_CrossBilateral(&t.proc, &out.im, &noisy.im, &noisy.im, 1024, 20.0);
      sums[1] += psnr(clean, out_m);
      ImageProc_fastCrossBilateral(&t.proc, &out.im, &noisy.im, &noisy.im, 1024, 20.0);
      sums[2] += psnr(clean, out_m);
      ImageProc_ImageUint8_weightedAveraging(&t.proc, &out.im, &noisy.im, &noisy.im, 20 << 15, 3);
      sums[3] += psnr(clean, out_m);
      ImageProc_ImageUint8_noiseReduction(&t.proc, &out.im, &noisy.im, 20 << 15, 3);
      sums[4] += psnr(clean, out_m);
      cv::Mat cv_out;
      cv::bilateralFilter(noisy_m, cv_out, 7, 30.0, 3.0);
      sums[5] += psnr(clean, cv_out);
      ++n;
    }
  }
  // Also keeps the division by n below from being 0 / 0.
  if (n == 0) {
    state.SkipWithError("no photo: install python3-skimage for its sample images");
    return;
  }
  // The order must match the indices of sums: 0 is the unfiltered noisy photo, the baseline for
  // the rest.
  const char* names[] = {
      "psnr_noisy",          "psnr_crossBilateral", "psnr_fastCrossBilateral", "psnr_weightedAveraging",
      "psnr_noiseReduction", "psnr_opencvBilateral"};
  for (int i = 0; i < 6; ++i) state.counters[names[i]] = sums[i] / n;
}
// One pass is enough, as the result is the counters and not the time.
BENCHMARK(BM_QualityNoisyPhotosSigma10)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
