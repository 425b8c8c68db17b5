// Spatial denoise on real photos: PSNR against the clean luma and time per photo for the single-image
// noise reduction at luma levels 1 to 4, the multi-frame engine's settings, and the zoom object on an
// executor, beside OpenCV's non-local means and bilateral filter; and one 4000 x 3000 NV21 frame at one
// and all workers. The photos are those of Debian's python3-skimage data, read by OpenCV; Gaussian noise
// of sigma 10 and 5 with a fixed seed. Figures only: PSNR is reported as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "denoise/denoise_bench_instance.h"  // bench/denoise

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

namespace {

const char* const kPhotos[] = {"astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png",
                               "rocket.jpg"};
const char* const kDataDir = "/usr/lib/python3/dist-packages/skimage/data/";

struct Photo {
  cv::Mat clean, noisy;  // 8-bit luma
};

std::vector<Photo> load(double sigma) {
  std::vector<Photo> out;
  cv::RNG rng(12345);
  for (const char* name : kPhotos) {
    cv::Mat bgr = cv::imread(std::string(kDataDir) + name, cv::IMREAD_COLOR);
    if (bgr.empty()) continue;
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
    Photo p;
    cv::extractChannel(yuv, p.clean, 0);
    // Even sizes, as the 4:2:0 layouts need.
    p.clean = p.clean(cv::Rect(0, 0, p.clean.cols & ~1, p.clean.rows & ~1)).clone();
    cv::Mat noise(p.clean.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat f;
    p.clean.convertTo(f, CV_32F);
    f += noise;
    f.convertTo(p.noisy, CV_8U);  // saturating
    out.push_back(p);
  }
  return out;
}

double psnr(const cv::Mat& a, const cv::Mat& b) {
  return cv::PSNR(a, b);
}

// Runs fn on an NV21 copy of each noisy photo (flat chroma) and reports the mean PSNR of the luma.
template <class Fn>
void photos(benchmark::State& state, double sigma, Fn fn) {
  static std::vector<Photo> cache[2];
  std::vector<Photo>& ps = cache[sigma > 7 ? 0 : 1];
  if (ps.empty()) ps = load(sigma);
  if (ps.empty()) {
    state.SkipWithError("the python3-skimage photos are not installed");
    return;
  }
  double total = 0;
  int64_t n = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    total = 0;
    for (const Photo& p : ps) {
      const int w = p.noisy.cols, h = p.noisy.rows;
      std::vector<uint8_t> frame(size_t(w) * h * 3 / 2, 128);
      for (int y = 0; y < h; ++y) std::copy(p.noisy.ptr(y), p.noisy.ptr(y) + w, frame.data() + size_t(y) * w);
      fn(frame.data(), frame.data() + size_t(w) * h, w, h);
      cv::Mat out(h, w, CV_8U, frame.data());
      total += psnr(out, p.clean);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++n;
  }
  // Wall-clock time per photo, the PSNR measurement included (a small part of it).
  state.counters["PSNR_dB"] = total / double(ps.size());
  state.counters["ms_per_photo"] = n > 0 ? 1000.0 * seconds / (double(n) * double(ps.size())) : 0.0;
}

void BM_Noisy(benchmark::State& state) {
  photos(state, double(state.range(0)), [](uint8_t*, uint8_t*, int, int) {});
}
void BM_NightPortraitLuma(benchmark::State& state) {
  const int level = int(state.range(1));
  photos(state, double(state.range(0)), [level](uint8_t* y, uint8_t* vu, int w, int h) {
    denoise_bench::nightportrait_reduce(y, vu, w, h, level, 0);
  });
}
void BM_MultiFrameSettings(benchmark::State& state) {
  photos(state, double(state.range(0)),
         [](uint8_t* y, uint8_t* vu, int w, int h) { denoise_bench::hsw_reduce(y, vu, w, h); });
}
void BM_ZoomOnExecutor(benchmark::State& state) {
  photos(state, double(state.range(0)),
         [](uint8_t* y, uint8_t* vu, int w, int h) { denoise_bench::szo_reduce(y, vu, w, h, -1); });
}
void BM_OpenCvFastNlMeans(benchmark::State& state) {
  photos(state, double(state.range(0)), [](uint8_t* y, uint8_t*, int w, int h) {
    cv::Mat in(h, w, CV_8U, y), out;
    cv::fastNlMeansDenoising(in, out, 10, 7, 21);
    out.copyTo(in);
  });
}
void BM_OpenCvBilateral(benchmark::State& state) {
  photos(state, double(state.range(0)), [](uint8_t* y, uint8_t*, int w, int h) {
    cv::Mat in(h, w, CV_8U, y), out;
    cv::bilateralFilter(in, out, 5, 25, 5);
    out.copyTo(in);
  });
}

BENCHMARK(BM_Noisy)->Arg(10)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NightPortraitLuma)
    ->ArgsProduct({{10, 5}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_MultiFrameSettings)->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ZoomOnExecutor)->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_OpenCvFastNlMeans)->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenCvBilateral)->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
#endif

namespace {

// One 4000 x 3000 NV21 photo, luma and chroma on, at one worker and at all.
void BM_Photo4000x3000(benchmark::State& state) {
  const int w = 4000, h = 3000;
  std::vector<uint8_t> frame(size_t(w) * h * 3 / 2);
  uint32_t s = 1;
  for (auto& b : frame) {
    s = s * 1664525u + 1013904223u;
    b = uint8_t(96 + (s >> 27));
  }
  const std::vector<uint8_t> base = frame;
  for (auto _ : state) {
    state.PauseTiming();
    frame = base;
    state.ResumeTiming();
    denoise_bench::szo_reduce(frame.data(), frame.data() + size_t(w) * h, w, h, int(state.range(0)));
  }
}
BENCHMARK(BM_Photo4000x3000)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
