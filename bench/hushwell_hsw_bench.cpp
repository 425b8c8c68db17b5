// The multi-frame noise reduction through its public interface on bursts made from the five photos of the
// python3-skimage data set (astronaut, coffee, chelsea, motorcycle_left, rocket): four NV21 copies of a
// photo, three moved by a few pixels, each with independent Gaussian luma noise of sigma 10 (fixed seeds).
//
// BM_Hushwell_4x4000x3000/<workers> times a whole run (start, process with the four full-size frames,
// enlargement) on one photo enlarged to 4000 x 3000, on one worker and on every processor;
// BM_Hushwell_4x1920x1080/<workers> the same on the photo enlarged to 1920 x 1080.
// BM_Quality prints per photo the PSNR of the result's luma against the clean luma (default settings, and
// sharpen level 0 as oursL0, the first frame alone as ours1) beside the noisy first frame's, OpenCV's
// fastNlMeansDenoisingMulti (h 10, middle frame of the four) and single-frame fastNlMeansDenoising (h 10),
// and the times of each; with VNR_RUN_PICTURES set, crops of two photos' clean, noisy and denoised lumas
// side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "allowed_processors.h"
#include "engines/hushwell/hushwell.h"
#include "velnor_hushwell.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "photo_bench_support.h"
#endif

namespace {

using namespace vnr::hsw;

constexpr int32_t kFrames = 4;
constexpr const char* kFormat = "YVU420_SEMIPLANAR";
// Shifts of frames 1 to 3 against frame 0, in full-size pixels.
constexpr int32_t kShift[kFrames][2] = {{0, 0}, {4, 0}, {0, 4}, {-4, 2}};

struct Nv21 {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> y, c;
  velnor_ImageData d{};
  Nv21(int32_t w_, int32_t h_) : w(w_), h(h_), y(size_t(w_) * h_), c(size_t(w_) * (h_ / 2)) {
    d.width = w, d.height = h;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = c.data();
  }
};

// One run as a host makes it; workers 0 leaves the engine's own choice (every processor).
ErrorCode run(const std::vector<Nv21>& frames, Nv21& out, std::vector<uint8_t>& buffer, int32_t workers,
              uint32_t sharpenLevel = 8) {
  const int32_t w = out.w, h = out.h;
  const int32_t n = int32_t(frames.size());
  const int32_t size = velnor_Hushwell_getBufferSize(w, h, n, kFormat);
  if (size <= 0) return VNR_ERROR_PARAM;
  buffer.resize(size_t(size));
  velnor_Hushwell hd{};
  ErrorCode st =
      velnor_Hushwell_initialize(&hd, buffer.data(), size, w, h, n, kFormat, workers > 0 ? workers : 16);
  if (st != VNR_OK) return st;
  if (workers > 0) {
    // The engine's executor starts as many workers as asked; the core's runs on the calling thread and
    // workers - 1 more.
    auto* c = static_cast<HushwellContext*>(hd.context);
    c->executor.settings.requestedWorkers = workers;
    destruct_ParallelExecutor(&c->core.executor);
    construct_ParallelExecutor(&c->core.executor, &c->env);
    c->core.executor.settings.callerParticipates = 1;
    c->core.executor.settings.requestedWorkers = workers - 1;
    ParallelExecutor_init(&c->core.executor, 16, 16);
  }
  st = velnor_Hushwell_setSharpenLevel(&hd, sharpenLevel);
  if (st == VNR_OK) st = velnor_Hushwell_start(&hd, &out.d);
  std::vector<velnor_ImageData> d;
  for (const Nv21& f : frames) d.push_back(f.d);
  if (st == VNR_OK) st = velnor_Hushwell_process(&hd, d.data());
  const ErrorCode fin = velnor_Hushwell_finalize(&hd);
  return st != VNR_OK ? st : fin;
}

double psnr(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h, int32_t border) {
  double se = 0;
  int64_t n = 0;
  for (int32_t r = border; r < h - border; ++r)
    for (int32_t x = border; x < w - border; ++x) {
      const double d = double(a[size_t(r) * w + x]) - double(b[size_t(r) * w + x]);
      se += d * d;
      ++n;
    }
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

#if VNR_BENCH_WITH_OPENCV

// The clean photo as NV21 of even size (BT.601 full range) and the noisy shifted burst.
struct Burst {
  bool ok = false;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> cleanY;
  std::vector<Nv21> frames;
};

Burst make_burst(const char* name, int32_t outW = 0, int32_t outH = 0) {
  Burst b;
  const std::string base = std::string("/usr/lib/python3/dist-packages/skimage/data/") + name;
  cv::Mat bgr;
  for (const char* ext : {".png", ".jpg"}) {
    if (FILE* f = std::fopen((base + ext).c_str(), "rb")) {
      std::fclose(f);
      bgr = cv::imread(base + ext, cv::IMREAD_COLOR);
      break;
    }
  }
  if (bgr.empty()) return b;
  if (outW > 0) cv::resize(bgr, bgr, cv::Size(outW, outH), 0, 0, cv::INTER_CUBIC);
  // Sizes of multiples of 4: the photo stabiliser core takes only even half sizes.
  const int32_t w = bgr.cols & ~3, h = bgr.rows & ~3;
  b.w = w, b.h = h;
  cv::Mat yuv;
  cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YCrCb);
  b.cleanY.resize(size_t(w) * h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x) b.cleanY[size_t(r) * w + x] = yuv.at<cv::Vec3b>(r, x)[0];
  for (int32_t i = 0; i < kFrames; ++i) {
    Nv21 f(w, h);
    std::mt19937 rng(uint32_t(1000 + i));
    std::normal_distribution<double> g(0.0, 10.0);
    auto at = [&](int32_t x, int32_t r) {
      x = std::clamp(x - kShift[i][0], 0, w - 1), r = std::clamp(r - kShift[i][1], 0, h - 1);
      return yuv.at<cv::Vec3b>(r, x);
    };
    for (int32_t r = 0; r < h; ++r)
      for (int32_t x = 0; x < w; ++x)
        f.y[size_t(r) * w + x] = uint8_t(std::clamp(std::lround(at(x, r)[0] + g(rng)), 0L, 255L));
    for (int32_t r = 0; r < h / 2; ++r)
      for (int32_t x = 0; x < w; x += 2) {
        const cv::Vec3b p = at(x, 2 * r);
        f.c[size_t(r) * w + x] = p[1];      // V (Cr)
        f.c[size_t(r) * w + x + 1] = p[2];  // U (Cb)
      }
    b.frames.push_back(std::move(f));
  }
  b.ok = true;
  return b;
}

// Whole runs on a burst at the worker count range(0); the result's PSNR as a counter.
void time_runs(benchmark::State& state, const Burst& b) {
  if (!b.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  Nv21 out(b.w, b.h);
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    if (run(b.frames, out, buffer, int32_t(state.range(0))) != VNR_OK)
      return state.SkipWithError("run failed");
  }
  state.counters["psnr_dB"] = psnr(out.y.data(), b.cleanY.data(), b.w, b.h, 16);
}

void BM_Hushwell_4x4000x3000(benchmark::State& state) {
  static const Burst b = make_burst("astronaut", 4000, 3000);
  time_runs(state, b);
}
BENCHMARK(BM_Hushwell_4x4000x3000)
    ->Arg(1)
    ->Arg(bench_support::allowed_processors())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Hushwell_4x1920x1080(benchmark::State& state) {
  static const Burst b = make_burst("astronaut", 1920, 1080);
  time_runs(state, b);
}
BENCHMARK(BM_Hushwell_4x1920x1080)
    ->Arg(1)
    ->Arg(bench_support::allowed_processors())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Quality(benchmark::State& state) {
  for (auto _ : state) {
    std::printf("%-16s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "photo", "noisy", "ours", "ours_ms", "oursL0",
                "ours1", "nlmMulti", "multi_ms", "nlm", "nlm_ms");
    for (const char* name : {"astronaut", "coffee", "chelsea", "motorcycle_left", "rocket"}) {
      const Burst b = make_burst(name);
      if (!b.ok) {
        state.SkipWithError("photo of the python3-skimage data set not found");
        return;
      }
      Nv21 out(b.w, b.h);
      std::vector<uint8_t> buffer;
      ErrorCode st = VNR_OK;
      const double ours_s = photo_bench::seconds_of([&] { st = run(b.frames, out, buffer, 0); });
      if (st != VNR_OK) {
        state.SkipWithError("run failed");
        return;
      }
      Nv21 soft(b.w, b.h);
      if (run(b.frames, soft, buffer, 0, 0) != VNR_OK) {
        state.SkipWithError("run failed");
        return;
      }
      Nv21 one(b.w, b.h);
      if (run(std::vector<Nv21>(b.frames.begin(), b.frames.begin() + 1), one, buffer, 0) != VNR_OK) {
        state.SkipWithError("run failed");
        return;
      }
      std::vector<cv::Mat> ys;
      for (const Nv21& f : b.frames)
        ys.push_back(cv::Mat(b.h, b.w, CV_8UC1, const_cast<uint8_t*>(f.y.data())));
      cv::Mat multi, single;
      // The middle frame of the window is frame 2; its clean copy is the photo shifted as frame 2 is.
      const double multi_s =
          photo_bench::seconds_of([&] { cv::fastNlMeansDenoisingMulti(ys, multi, 2, 3, 10.0f, 7, 21); });
      const double single_s =
          photo_bench::seconds_of([&] { cv::fastNlMeansDenoising(ys[0], single, 10.0f, 7, 21); });
      std::vector<uint8_t> clean2(b.cleanY.size());
      for (int32_t r = 0; r < b.h; ++r)
        for (int32_t x = 0; x < b.w; ++x)
          clean2[size_t(r) * b.w + x] = b.cleanY[size_t(std::clamp(r - kShift[2][1], 0, b.h - 1)) * b.w +
                                                 std::clamp(x - kShift[2][0], 0, b.w - 1)];
      const std::string file = std::string("hushwell_") + name + ".png";
      if (photo_bench::wanted(file) && (std::string(name) == "astronaut" || std::string(name) == "chelsea")) {
        auto mat = [&](const std::vector<uint8_t>& y) {
          return cv::Mat(b.h, b.w, CV_8UC1, const_cast<uint8_t*>(y.data()));
        };
        photo_bench::write_crops(file, cv::Rect(b.w / 2 - 96, b.h / 2 - 80, 192, 160),
                                 {{"clean", mat(b.cleanY)},
                                  {"noisy frame 0", ys[0]},
                                  {"ours (4 frames)", mat(out.y)},
                                  {"OpenCV NLMeansMulti (frame 2)", multi},
                                  {"OpenCV NLMeans (frame 0)", single}},
                                 2);
      }
      std::printf("%-16s %9.2f %9.2f %9.1f %9.2f %9.2f %9.2f %9.1f %9.2f %9.1f\n", name,
                  psnr(b.frames[0].y.data(), b.cleanY.data(), b.w, b.h, 8),
                  psnr(out.y.data(), b.cleanY.data(), b.w, b.h, 8), 1e3 * ours_s,
                  psnr(soft.y.data(), b.cleanY.data(), b.w, b.h, 8),
                  psnr(one.y.data(), b.cleanY.data(), b.w, b.h, 8),
                  psnr(multi.data, clean2.data(), b.w, b.h, 8), 1e3 * multi_s,
                  psnr(single.data, b.cleanY.data(), b.w, b.h, 8), 1e3 * single_s);
    }
  }
}
BENCHMARK(BM_Quality)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
