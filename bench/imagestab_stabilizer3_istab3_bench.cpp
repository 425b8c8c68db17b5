// The photo stabiliser through its public interface on a burst of 8 frames of 1920 x 1080 NV21 made from a
// photo of the python3-skimage data set: each frame shifted up to 6 px and rotated up to 0.8 degrees, with
// Gaussian noise of sigma 10 (fixed seed). BM_Stabilizer3_8x1080p times a whole run (start, detection
// and rendering of every frame, noise reduction, enhancement) with default settings on one worker and on
// every worker (the processors the process may run on). BM_Quality prints the merged luma's PSNR against the clean photo beside the noisy base
// frame's and OpenCV's on the same frames: findTransformECC (MOTION_EUCLIDEAN) alignment and the mean,
// and fastNlMeansDenoisingMulti (on the middle frame of a window of 7, against that frame's clean copy),
// each with its time; with VNR_RUN_PICTURES set it saves crops of the clean, noisy and merged lumas beside
// OpenCV's. The frames are made in the engine's full range.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "allowed_processors.h"
#include "engines/imagestab/interface/image_stabilizer3.h"
#include "velnor_imagestabilizer3.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/video/tracking.hpp>

#include "photo_bench_support.h"
#endif

namespace {

using namespace vnr::istab3;

constexpr int32_t kW = 1920, kH = 1080, kFrames = 8;

struct Nv21 {
  std::vector<uint8_t> y, c;
  velnor_ImageData d{};
  Nv21() : y(size_t(kW) * kH), c(size_t(kW) * (kH / 2)) { bind(); }
  Nv21(const Nv21& o) : y(o.y), c(o.c) { bind(); }
  Nv21& operator=(const Nv21& o) {
    y = o.y, c = o.c;
    bind();
    return *this;
  }
  void bind() {
    d.width = kW, d.height = kH;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = c.data();
  }
};

// One run through the interface as a host makes it; frames[0] receives the result.
ErrorCode stabilise(std::vector<Nv21>& frames, std::vector<uint8_t>& buffer, int32_t workers) {
  const char* fmt = "YVU420_SEMIPLANAR";
  const int32_t size = velnor_ImageStabilizer3_getBufferSize(kW, kH, kFrames, fmt);
  buffer.resize(size_t(size));
  velnor_ImageStabilizer3 h{};
  ErrorCode st = velnor_ImageStabilizer3_initialize(&h, buffer.data(), size);
  if (st != VNR_OK) return st;
  if (workers > 0) {
    auto* c = static_cast<ImageStabilizer3Context*>(h.context);
    for (ParallelExecutor* e : {&c->core.executor, &c->executor}) {
      destruct_ParallelExecutor(e);
      construct_ParallelExecutor(e, &c->env);
      e->settings.callerParticipates = 1;
      e->settings.requestedWorkers = workers - 1;
    }
    ParallelExecutor_init(&c->core.executor, 16, 16);
  }
  st = velnor_ImageStabilizer3_setImageFormat(&h, fmt);
  if (st == VNR_OK) st = velnor_ImageStabilizer3_start(&h, &frames[0].d, kFrames);
  for (int i = 0; st == VNR_OK && i < kFrames; ++i) {
    velnor_ImageStabilizer3MotionInfo mi{};
    st = velnor_ImageStabilizer3_detectMotion(&h, &frames[size_t(i)].d, &mi);
    if (st == VNR_OK) st = velnor_ImageStabilizer3_render(&h, &frames[size_t(i)].d, &mi);
  }
  if (st == VNR_OK) st = velnor_ImageStabilizer3_reduceNoise(&h);
  if (st == VNR_OK) st = velnor_ImageStabilizer3_enhanceImage(&h, &frames[0].d);
  velnor_ImageStabilizer3_finalize(&h);
  return st;
}

#if VNR_BENCH_WITH_OPENCV

struct Burst {
  std::vector<Nv21> noisy;
  std::vector<cv::Mat> cleanY, noisyY;  // per frame
  bool ok = false;
  Burst() {
    const cv::Mat bgr =
        cv::imread("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", cv::IMREAD_COLOR);
    if (bgr.empty()) return;
    cv::Mat big;
    cv::resize(bgr, big, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
    cv::RNG rng(2026);
    noisy.resize(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      const double dx = i ? rng.uniform(-6.0, 6.0) : 0, dy = i ? rng.uniform(-6.0, 6.0) : 0;
      const double deg = i ? rng.uniform(-0.8, 0.8) : 0;
      cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), deg, 1.0);
      M.at<double>(0, 2) += dx;
      M.at<double>(1, 2) += dy;
      cv::Mat moved;
      cv::warpAffine(big, moved, M, big.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
      // NV21 in the engine's full range (luma rows, then the V, U rows), noise on every sample.
      cv::Mat nv21(kH * 3 / 2, kW, CV_8UC1);
      photo_bench::bgr_to_semiplanar(moved, true, nv21.data, nv21.data + size_t(kW) * kH);
      cleanY.push_back(nv21(cv::Rect(0, 0, kW, kH)).clone());
      cv::Mat n16;
      nv21.convertTo(n16, CV_16S);
      cv::Mat noise(nv21.size(), CV_16S);
      rng.fill(noise, cv::RNG::NORMAL, 0, 10);
      n16 += noise;
      cv::Mat n8;
      n16.convertTo(n8, CV_8U);
      const size_t n = size_t(kW) * kH;
      std::memcpy(noisy[size_t(i)].y.data(), n8.data, n);
      std::memcpy(noisy[size_t(i)].c.data(), n8.data + n, n / 2);
      noisyY.push_back(n8(cv::Rect(0, 0, kW, kH)).clone());
    }
    ok = true;
  }
};

Burst& burst() {
  static Burst b;
  return b;
}

// PSNR of a luma against a clean one, a 32-pixel border left out (not every frame covers it).
double psnr(const cv::Mat& a, const cv::Mat& clean) {
  const cv::Rect in(32, 32, kW - 64, kH - 64);
  cv::Mat d;
  cv::absdiff(a(in), clean(in), d);
  d.convertTo(d, CV_64F);
  const double mse = cv::mean(d.mul(d))[0];
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

void BM_Stabilizer3_8x1080p(benchmark::State& state) {
  Burst& b = burst();
  if (!b.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Nv21> frames = b.noisy;
    state.ResumeTiming();
    if (stabilise(frames, buffer, int32_t(state.range(0))) != VNR_OK)
      return state.SkipWithError("run failed");
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Stabilizer3_8x1080p)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(bench_support::allowed_processors())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Quality(benchmark::State& state) {
  Burst& b = burst();
  if (!b.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  double ours = 0, noisy = 0, ecc = 0, nlm = 0, ours_s = 0, ecc_s = 0, nlm_s = 0;
  for (auto _ : state) {
    std::vector<Nv21> frames = b.noisy;
    std::vector<uint8_t> buffer;
    ErrorCode st = VNR_OK;
    ours_s = photo_bench::seconds_of([&] { st = stabilise(frames, buffer, bench_support::allowed_processors()); });
    if (st != VNR_OK) return state.SkipWithError("run failed");
    const cv::Mat merged(kH, kW, CV_8UC1, frames[0].y.data());
    ours = psnr(merged, b.cleanY[0]);
    noisy = psnr(b.noisyY[0], b.cleanY[0]);
    // ECC alignment of every frame onto the base (half-resolution estimate), then the mean.
    const auto t0 = std::chrono::steady_clock::now();
    cv::Mat acc;
    b.noisyY[0].convertTo(acc, CV_32F);
    cv::Mat a;
    cv::resize(b.noisyY[0], a, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_AREA);
    for (int i = 1; i < kFrames; ++i) {
      cv::Mat f;
      cv::resize(b.noisyY[size_t(i)], f, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_AREA);
      cv::Mat warp = cv::Mat::eye(2, 3, CV_32F);
      cv::findTransformECC(a, f, warp, cv::MOTION_EUCLIDEAN,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-5),
                           cv::noArray(), 5);
      warp.at<float>(0, 2) *= 2.0f;
      warp.at<float>(1, 2) *= 2.0f;
      cv::Mat aligned;
      cv::warpAffine(b.noisyY[size_t(i)], aligned, warp, cv::Size(kW, kH),
                     cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
      cv::Mat f32;
      aligned.convertTo(f32, CV_32F);
      acc += f32;
    }
    cv::Mat mean8;
    acc.convertTo(mean8, CV_8U, 1.0 / kFrames);
    ecc_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ecc = psnr(mean8, b.cleanY[0]);
    cv::Mat den;
    nlm_s =
        photo_bench::seconds_of([&] { cv::fastNlMeansDenoisingMulti(b.noisyY, den, 3, 7, 10.0f, 7, 21); });
    nlm = psnr(den, b.cleanY[3]);
    // Two regions of the base frame (the multi-frame non-local means gives frame 3, moved against it).
    const char* const names[] = {"photostab_face.png", "photostab_detail.png"};
    const cv::Rect crops[] = {cv::Rect(780, 150, 320, 240), cv::Rect(1240, 640, 320, 240)};
    for (int k = 0; k < 2; ++k)
      photo_bench::write_crops(names[k], crops[k],
                               {{"clean", b.cleanY[0]},
                                {"noisy frame 0", b.noisyY[0]},
                                {"ours (8 frames merged)", merged},
                                {"OpenCV ECC + mean", mean8},
                                {"OpenCV NLMeansMulti (frame 3)", den}});
  }
  state.counters["psnr_merged_dB"] = ours;
  state.counters["psnr_noisy_dB"] = noisy;
  state.counters["psnr_ecc_mean_dB"] = ecc;
  state.counters["psnr_nlmeans_multi_dB"] = nlm;
  std::printf(
      "merged luma PSNR %.2f dB in %.0f ms (every worker); noisy frame %.2f dB; OpenCV ECC + mean %.2f dB in "
      "%.0f "
      "ms; fastNlMeansDenoisingMulti %.2f dB in %.0f ms (OpenCV's own threads)\n",
      ours, 1e3 * ours_s, noisy, ecc, 1e3 * ecc_s, nlm, 1e3 * nlm_s);
}
BENCHMARK(BM_Quality)->Iterations(1)->Unit(benchmark::kMillisecond);

#else

void BM_Stabilizer3_8x1080p(benchmark::State& state) {
  state.SkipWithError("built without OpenCV: no sample photo reader");
}
BENCHMARK(BM_Stabilizer3_8x1080p)->Arg(1)->Arg(0)->UseRealTime();

#endif

}  // namespace
