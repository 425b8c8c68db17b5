// ZvStab_processFrame per 1080p NV21 frame of a shaky clip, beside OpenCV's one-pass stabiliser on the
// same clip when OpenCV's videostab module is installed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zvstab.h"

#if defined(VNR_BENCH_WITH_VIDEOSTAB)
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videostab.hpp>
#endif

namespace {

// Both benchmarks cycle through these kFrames frames; after frame 11 the clip jumps back to frame
// 0.
constexpr int kW = 1920, kH = 1080, kFrames = 12;

// Grey scene: the sample photo when it can be read, else smooth value noise.
std::vector<float> make_scene(int w, int h) {
  std::vector<float> s(static_cast<size_t>(w) * h);
#if defined(VNR_BENCH_WITH_VIDEOSTAB)
  cv::Mat photo =
      cv::imread("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", cv::IMREAD_GRAYSCALE);
  // imread returns an empty Mat when the file can't be read; the code then falls through to the
  // noise below.
  if (!photo.empty()) {
    cv::Mat big;
    cv::resize(photo, big, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s[static_cast<size_t>(y) * w + x] = big.at<uint8_t>(y, x);
    return s;
  }
#endif
  uint32_t r = 1;
  // The two extra columns and rows keep the p[1] and p[gw + 1] reads inside the grid. For w = 1984
  // the last x falls in cell 82, which reads column 83 of gw = 84.
  const int cell = 24, gw = w / cell + 2, gh = h / cell + 2;
  std::vector<float> g(static_cast<size_t>(gw) * gh);
  for (float& v : g) {
    // The fixed seed and the wrapping 32-bit product give the same noise on every run, so timings
    // compare.
    r = r * 1664525u + 1013904223u;
    v = static_cast<float>(r >> 24);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Bilinear weights sum to 1, so samples stay in the 0 to 255 range of the grid and fit a
      // byte later.
      const float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
      const float* p = &g[static_cast<size_t>(y / cell) * gw + x / cell];
      s[static_cast<size_t>(y) * w + x] =
          p[0] * (1 - fx) * (1 - fy) + p[1] * fx * (1 - fy) + p[gw] * (1 - fx) * fy + p[gw + 1] * fx * fy;
    }
  return s;
}

// NV21 frames seen through a hand-shake of a few pixels and a small roll.
const std::vector<std::vector<uint8_t>>& clip() {
  // A function-local static builds the clip once, on the first call, which both benchmarks make
  // before their timed loops.
  static const std::vector<std::vector<uint8_t>> frames = [] {
    // The scene has 32 spare pixels per side. Shift and roll move a sample at most about 6 + 0.003
    // * 540 = 7.6 pixels across and 5 + 0.003 * 960 = 7.9 down, so the unclamped lookup below
    // stays in bounds.
    const int sw = kW + 64, sh = kH + 64;
    const std::vector<float> scene = make_scene(sw, sh);
    std::vector<std::vector<uint8_t>> out;
    for (int k = 0; k < kFrames; ++k) {
      const double t = k / 30.0, dx = 6 * std::sin(2 * M_PI * 4.3 * t),
                   dy = 5 * std::sin(2 * M_PI * 5.2 * t + 0.5);
      const double roll = 0.003 * std::sin(2 * M_PI * 3.7 * t), c = std::cos(roll), s = std::sin(roll);
      // The fill value 128 is neutral chroma; the loop below writes luma alone.
      std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3 / 2, 128);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const double u = x - kW / 2.0, v = y - kH / 2.0;
          const double px = sw / 2.0 + c * u - s * v + dx, py = sh / 2.0 + s * u + c * v + dy;
          const int ix = static_cast<int>(px), iy = static_cast<int>(py);
          f[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(scene[static_cast<size_t>(iy) * sw + ix]);
        }
      out.push_back(std::move(f));
    }
    return out;
  }();
  return frames;
}

void BM_ZvStab_ProcessFrame1080pNV21(benchmark::State& state) {
  const auto& frames = clip();
  // The library works on this buffer, refilled before each call, so the shared clip stays
  // unchanged.
  std::vector<uint8_t> buf(frames[0].size());
  ZVOFFSCREEN rec{2050,
                  kW,
                  kH,
                  {buf.data(), buf.data() + static_cast<size_t>(kW) * kH, nullptr, nullptr},
                  {kW, kW, 0, 0}};
  void* h = nullptr;
  if (ZvStab_create(&h, 0) != 0 || ZvStab_setup(&h, &rec) != 0) {
    state.SkipWithError("ZvStab setup failed");
    return;
  }
  size_t k = 0;
  for (auto _ : state) {
    // The refill copy is kept out of the measured time.
    state.PauseTiming();
    std::memcpy(buf.data(), frames[k++ % frames.size()].data(), buf.size());
    state.ResumeTiming();
    if (ZvStab_processFrame(&h, &rec) != 0) {
      // SkipWithError does not leave the loop by itself, hence the break; the handle is still
      // destroyed below.
      state.SkipWithError("processFrame failed");
      break;
    }
  }
  ZvStab_destroy(&h);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZvStab_ProcessFrame1080pNV21)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(VNR_BENCH_WITH_VIDEOSTAB)
class LoopSource : public cv::videostab::IFrameSource {
 public:
  explicit LoopSource(std::vector<cv::Mat> f) : frames_(std::move(f)) {}
  void reset() override { next_ = 0; }
  // Wrapping the index makes the source endless, so the stabiliser never meets the empty frame
  // that marks the end. The list must not be empty.
  cv::Mat nextFrame() override { return frames_[next_++ % frames_.size()]; }

 private:
  std::vector<cv::Mat> frames_;
  size_t next_ = 0;
};

void BM_OpenCV_OnePassStabilizer1080p(benchmark::State& state) {
  std::vector<cv::Mat> bgr;
  for (const auto& f : clip()) {
    cv::Mat nv(kH * 3 / 2, kW, CV_8UC1, const_cast<uint8_t*>(f.data()));
    // Declared inside the loop so each frame gets its own pixels; a Mat reused across turns would
    // leave the entries of bgr sharing one buffer.
    cv::Mat c;
    cv::cvtColor(nv, c, cv::COLOR_YUV2BGR_NV21);
    bgr.push_back(c);
  }
  cv::videostab::OnePassStabilizer stab;
  stab.setFrameSource(cv::makePtr<LoopSource>(bgr));
  stab.setLog(cv::makePtr<cv::videostab::NullLog>());
  for (auto _ : state) {
    cv::Mat out = stab.nextFrame();
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenCV_OnePassStabilizer1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
