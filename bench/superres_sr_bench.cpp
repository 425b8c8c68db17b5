// Super-resolution of one and of four frames, each a 2x2 area downscale of a held-out photo's luma at its
// own one-pixel offset (half a low-resolution pixel apart): per photo the frame and output sizes, the PSNR
// against the photo and the time, beside OpenCV's bicubic doubling of the first frame, printed once; and
// the times of one run of one and of four frames on the first photo, and on that photo enlarged to give
// 960 x 540 frames and a 1920 x 1080 output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velnor_superresolution.h"
#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "photo_bench_support.h"
#endif

namespace {

struct Photo {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> y;
};

std::vector<Photo> photos() {
  std::vector<Photo> out;
#if VNR_BENCH_WITH_OPENCV
  const char* names[] = {"astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png", "rocket.jpg"};
  for (const char* n : names) {
    cv::Mat bgr =
        cv::imread(std::string("/usr/lib/python3/dist-packages/skimage/data/") + n, cv::IMREAD_COLOR);
    if (bgr.empty()) continue;
    Photo p;
    p.w = (bgr.cols - 2) & ~3;
    p.h = (bgr.rows - 2) & ~3;
    p.y.resize(size_t(bgr.cols) * bgr.rows);
    for (int r = 0; r < bgr.rows; ++r)
      for (int c = 0; c < bgr.cols; ++c) {
        const cv::Vec3b v = bgr.at<cv::Vec3b>(r, c);
        p.y[size_t(r) * bgr.cols + c] = uint8_t((299 * v[2] + 587 * v[1] + 114 * v[0] + 500) / 1000);
      }
    // Rows of p.w + 2 samples: the four offsets of the frames stay inside.
    std::vector<uint8_t> crop(size_t(p.w + 2) * (p.h + 2));
    for (int r = 0; r < p.h + 2; ++r)
      std::memcpy(&crop[size_t(r) * (p.w + 2)], &p.y[size_t(r) * bgr.cols], size_t(p.w + 2));
    p.y = crop;
    out.push_back(p);
  }
#endif
  return out;
}

// Frame k of a photo: the 2x2 area downscale of its luma at the k-th one-pixel offset.
std::vector<uint8_t> frame_of(const Photo& p, int k) {
  const int32_t lw = p.w / 2, lh = p.h / 2, stride = p.w + 2;
  const int offs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  std::vector<uint8_t> f(size_t(lw) * lh * 3 / 2, 128);
  for (int32_t r = 0; r < lh; ++r)
    for (int32_t c = 0; c < lw; ++c) {
      const uint8_t* q = &p.y[size_t(2 * r + offs[k][1]) * stride + 2 * c + offs[k][0]];
      f[size_t(r) * lw + c] = uint8_t((q[0] + q[1] + q[stride] + q[stride + 1] + 2) >> 2);
    }
  return f;
}

// Runs the engine on the first `frames` shifted frames of a photo; the output luma (2 x the frame size).
// The frames live until the output is made: with one frame the engine keeps a view of the caller's frame
// and reads it only when it makes the output.
std::vector<uint8_t> super_resolve(const Photo& p, int frames) {
  const int32_t lw = p.w / 2, lh = p.h / 2;
  const int32_t n =
      velnor_SuperResolution_getBufferSize(lw, lh, 2 * lw, 2 * lh, frames, 2.f, 1.f, "YVU420_SEMIPLANAR");
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(n)]);
  velnor_SuperResolution h{nullptr};
  std::vector<uint8_t> out(size_t(4) * lw * lh * 3 / 2);
  if (velnor_SuperResolution_initialize(&h, buf.get(), n, lw, lh, 2 * lw, 2 * lh, frames, 2.f, 1.f,
                                        "YVU420_SEMIPLANAR") != 0)
    return {};
  std::vector<std::vector<uint8_t>> kept;
  for (int k = 0; k < frames; ++k) {
    std::vector<uint8_t>& f = kept.emplace_back(frame_of(p, k));
    velnor_ImageData d{lw, lh, {}};
    d.planes.semiplanar = {f.data(), f.data() + size_t(lw) * lh};
    velnor_SuperResolution_addImage(&h, &d);
  }
  velnor_ImageData o{2 * lw, 2 * lh, {}};
  o.planes.semiplanar = {out.data(), out.data() + size_t(4) * lw * lh};
  velnor_SuperResolution_getOutputImage(&h, &o);
  velnor_SuperResolution_finalize(&h);
  out.resize(size_t(4) * lw * lh);
  return out;
}

double psnr_vs(const Photo& p, const std::vector<uint8_t>& out) {
  const int32_t w = p.w, h = p.h, stride = p.w + 2;
  double s = 0;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const double d = double(out[size_t(r) * w + c]) - p.y[size_t(r) * stride + c];
      s += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (s / (double(w) * h)));
}

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Per photo: the frame and output sizes, the PSNR and time of one frame and of four, and beside them
// OpenCV's bicubic doubling of frame 0. With VNR_RUN_PICTURES set, crops of two photos side by side.
const int kQuality = [] {
  const auto ps = photos();
  if (ps.empty()) return 0;
  const char* names[] = {"astronaut", "coffee", "chelsea", "motorcycle_left", "rocket"};
  std::printf("super-resolution 2x of a photo's luma from its 2x2 area downscales at one-pixel offsets:\n");
  std::printf("  %-16s %-19s %8s %8s %8s %8s %8s %8s\n", "photo", "frames -> output", "one dB", "one ms",
              "four dB", "four ms", "bicub dB", "bicub ms");
  double sums[3] = {0, 0, 0};
  for (size_t i = 0; i < ps.size(); ++i) {
    const Photo& p = ps[i];
    const int32_t lw = p.w / 2, lh = p.h / 2;
    std::vector<uint8_t> one, four;
    const double one_s = seconds_of([&] { one = super_resolve(p, 1); });
    const double four_s = seconds_of([&] { four = super_resolve(p, 4); });
    std::vector<uint8_t> f0 = frame_of(p, 0);
    std::vector<uint8_t> bicubic(size_t(p.w) * p.h);
    double bicubic_s = 0;
#if VNR_BENCH_WITH_OPENCV
    bicubic_s = seconds_of([&] {
      cv::Mat up, low(lh, lw, CV_8UC1, f0.data());
      cv::resize(low, up, cv::Size(p.w, p.h), 0, 0, cv::INTER_CUBIC);
      std::memcpy(bicubic.data(), up.data, bicubic.size());
    });
#endif
    const double q[3] = {psnr_vs(p, one), psnr_vs(p, four), psnr_vs(p, bicubic)};
    for (int k = 0; k < 3; ++k) sums[k] += q[k];
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "%dx%d -> %dx%d", lw, lh, p.w, p.h);
    std::printf("  %-16s %-19s %8.2f %8.1f %8.2f %8.1f %8.2f %8.2f\n", i < 5 ? names[i] : "?", sizes, q[0],
                1e3 * one_s, q[1], 1e3 * four_s, q[2], 1e3 * bicubic_s);
#if VNR_BENCH_WITH_OPENCV
    const std::string file = std::string("superres_") + (i < 5 ? names[i] : "photo") + ".png";
    if ((i == 0 || i == 2) && photo_bench::wanted(file)) {
      // The photo without its two extra columns, and frame 0 shown at the output size.
      cv::Mat photo =
          cv::Mat(p.h + 2, p.w + 2, CV_8UC1, const_cast<uint8_t*>(p.y.data()))(cv::Rect(0, 0, p.w, p.h));
      cv::Mat shown;
      cv::resize(cv::Mat(lh, lw, CV_8UC1, f0.data()), shown, cv::Size(p.w, p.h), 0, 0, cv::INTER_NEAREST);
      auto mat = [&](std::vector<uint8_t>& v) { return cv::Mat(p.h, p.w, CV_8UC1, v.data()); };
      photo_bench::write_crops(file, cv::Rect(p.w / 2 - 80, p.h / 2 - 64, 160, 128),
                               {{"frame 0, 2x", shown},
                                {"ours: one frame", mat(one)},
                                {"ours: four frames", mat(four)},
                                {"OpenCV bicubic (frame 0)", mat(bicubic)},
                                {"photo", photo.clone()}},
                               2);
    }
#endif
  }
  const double n = double(ps.size());
  std::printf(
      "  mean PSNR on %zu photos: one frame %.2f dB, four shifted frames %.2f dB, OpenCV bicubic %.2f dB\n",
      ps.size(), sums[0] / n, sums[1] / n, sums[2] / n);
  return 0;
}();

// The time of one run on the first photo (its size is the label).
void run_photo(benchmark::State& state, int frames) {
  const auto ps = photos();
  if (ps.empty()) {
    state.SkipWithError("no photos");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(super_resolve(ps[0], frames).data());
  char label[64];
  std::snprintf(label, sizeof label, "%d frame%s of %dx%d -> %dx%d", frames, frames > 1 ? "s" : "",
                ps[0].w / 2, ps[0].h / 2, ps[0].w, ps[0].h);
  state.SetLabel(label);
}
void BM_SuperResolution_OneFrame(benchmark::State& state) {
  run_photo(state, 1);
}
void BM_SuperResolution_FourFrames(benchmark::State& state) {
  run_photo(state, 4);
}
BENCHMARK(BM_SuperResolution_OneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SuperResolution_FourFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1920 x 1080 output from 960 x 540 frames: the first photo's luma enlarged (bicubic) to 1922 x 1082,
// or without OpenCV a smooth pattern with fine texture, then the same shifted 2x2 downscales. Run pinned
// to one processor (taskset) for the one-processor figure: the engine's workers then share it.
Photo photo_1080p() {
  Photo p;
  p.w = 1920, p.h = 1080;
  const int32_t stride = p.w + 2, rows = p.h + 2;
  p.y.resize(size_t(stride) * rows);
#if VNR_BENCH_WITH_OPENCV
  const auto ps = photos();
  if (!ps.empty()) {
    const Photo& s = ps[0];
    cv::Mat src(s.h + 2, s.w + 2, CV_8UC1, const_cast<uint8_t*>(s.y.data())), big;
    cv::resize(src, big, cv::Size(stride, rows), 0, 0, cv::INTER_CUBIC);
    for (int32_t r = 0; r < rows; ++r) std::memcpy(&p.y[size_t(r) * stride], big.ptr(r), size_t(stride));
    return p;
  }
#endif
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < stride; ++c)
      p.y[size_t(r) * stride + c] =
          uint8_t(128 + 60 * std::sin(c * 0.013 + r * 0.007) + 30 * std::sin(c * 0.31) * std::cos(r * 0.27));
  return p;
}
void run_1080p(benchmark::State& state, int frames) {
  const Photo p = photo_1080p();
  for (auto _ : state) benchmark::DoNotOptimize(super_resolve(p, frames).data());
  state.SetLabel(frames > 1 ? "4 frames of 960x540 -> 1920x1080" : "1 frame of 960x540 -> 1920x1080");
}
void BM_SuperResolution_1080p_OneFrame(benchmark::State& state) {
  run_1080p(state, 1);
}
void BM_SuperResolution_1080p_FourFrames(benchmark::State& state) {
  run_1080p(state, 4);
}
BENCHMARK(BM_SuperResolution_1080p_OneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SuperResolution_1080p_FourFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
