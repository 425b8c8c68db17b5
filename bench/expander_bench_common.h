// The learned 2x expander on the five held-out photos (area 2x2 downscale of their BT.601 luma, and of the
// luma blurred by sigma 1 as a camera's is): PSNR of both coefficient sets, of the zoom engine's fast 2x road
// in its four modes (zoom build) and of OpenCV's resizes, printed once; and the times of a 1080p -> 2160p
// doubling on one and on every worker, of the fast road and of OpenCV's resizes. Included by one benchmark
// per build.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allowed_processors.h"
#include "engines/expander/expander.h"
#if defined(VNR_INSTANCE_szo)
#include "velnor_superzoom.h"
#endif
#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "photo_bench_support.h"
#endif

namespace expander_bench {

using namespace vnr::VNR_INSTANCE;

struct Plane {
  Plane(int32_t w, int32_t h) : w(w), h(h), data(size_t(w) * h) {
    construct_Image(&im, nullptr);
    ImagePackedPlanes p{data.data(), w};
    Image_initWithPitch(&im, w, h, &p, IMAGE_FORMAT_UINT8);
  }
  int32_t w, h;
  std::vector<uint8_t> data;
  Image im;
};

struct Expander {
  explicit Expander(int32_t workers) : buffer(new uint8_t[size_t(kBytes)]) {
    construct_Environment(&env, buffer.get(), kBytes);
    construct_SuperResolutionExpander(&e, &env);
    SuperResolutionExpander_init(&e);
    if (workers != 1) {
      construct_ParallelExecutor(&ex, &env);
      ex.settings.requestedWorkers = workers;  // -1: every processor
      ParallelExecutor_init(&ex, 16, 16);
      SuperResolutionExpander_setParallelExecutor(&e, &ex);
      has_ex = true;
    }
  }
  ~Expander() {
    destruct_SuperResolutionExpander(&e);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  static constexpr int32_t kBytes = 16 << 20;
  std::unique_ptr<uint8_t[]> buffer;
  Environment env;
  SuperResolutionExpander e;
  ParallelExecutor ex;
  bool has_ex = false;
};

#if defined(VNR_INSTANCE_szo)
// The zoom engine set up for its fast 2x road: the whole lw x lh NV12 input (grey chroma) to an output
// twice its size, in a mode with that mode's default settings.
struct FastRoad {
  FastRoad(int32_t w, int32_t h, int32_t mode)
      : lw(w), lh(h), in(size_t(w) * h * 3 / 2, 128), out(size_t(4) * w * h * 3 / 2) {
    const int32_t n = velnor_SuperZoom_getBufferSize(2 * lw, 2 * lh, lw, lh, lw, lh, "YUV420_SEMIPLANAR");
    if (n <= 0) return;
    buffer.reset(new uint8_t[size_t(n)]);
    if (velnor_SuperZoom_initialize(&handle, buffer.get(), n, 2 * lw, 2 * lh, lw, lh, lw, lh,
                                    "YUV420_SEMIPLANAR") != 0)
      return;
    velnor_SuperZoomParam p{};
    velnor_SuperZoomParam_setDefault(&p, mode);
    ok = velnor_SuperZoom_setParam(&handle, &p) == 0;
  }
  ~FastRoad() {
    if (handle.context != nullptr) velnor_SuperZoom_finalize(&handle);
  }
  FastRoad(const FastRoad&) = delete;
  FastRoad& operator=(const FastRoad&) = delete;
  bool process() {
    velnor_ImageData di{lw, lh, {}}, dd{2 * lw, 2 * lh, {}};
    di.planes.semiplanar = {in.data(), in.data() + size_t(lw) * lh};
    dd.planes.semiplanar = {out.data(), out.data() + size_t(4) * lw * lh};
    return velnor_SuperZoom_process(&handle, &dd, &di, nullptr, 0) == 0;
  }
  int32_t lw, lh;
  std::vector<uint8_t> in, out;  // NV12
  std::unique_ptr<uint8_t[]> buffer;
  velnor_SuperZoom handle{nullptr};
  bool ok = false;
};
#endif

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  return 10.0 * std::log10(255.0 * 255.0 / (s / double(a.size())));
}

inline Plane area_half(const Plane& y) {
  Plane l(y.w / 2, y.h / 2);
  for (int32_t r = 0; r < l.h; ++r)
    for (int32_t c = 0; c < l.w; ++c) {
      const uint8_t* p = &y.data[size_t(2 * r) * y.w + 2 * c];
      l.data[size_t(r) * l.w + c] = uint8_t((p[0] + p[1] + p[y.w] + p[y.w + 1] + 2) >> 2);
    }
  return l;
}

#if VNR_BENCH_WITH_OPENCV
#if defined(VNR_INSTANCE_szo)
// The zoom engine's fast 2x road on a whole plane (output twice its size) in a mode with that mode's
// default settings; the output luma. A zero-sized plane when the engine refuses.
inline Plane zoom_fast_road(const Plane& low, int32_t mode) {
  FastRoad road(low.w & ~1, low.h & ~1, mode);
  if (!road.ok) return Plane(0, 0);
  for (int32_t r = 0; r < road.lh; ++r)
    std::memcpy(&road.in[size_t(r) * road.lw], &low.data[size_t(r) * low.w], size_t(road.lw));
  if (!road.process()) return Plane(0, 0);
  Plane out(2 * road.lw, 2 * road.lh);
  std::memcpy(out.data.data(), road.out.data(), out.data.size());
  return out;
}
#endif

// PSNR of a doubled plane against the top-left of the photo's luma of its size.
inline double psnr_against(const Plane& d, const Plane& y) {
  std::vector<uint8_t> ref;
  for (int32_t r = 0; r < d.h; ++r)
    ref.insert(ref.end(), y.data.begin() + size_t(r) * y.w, y.data.begin() + size_t(r) * y.w + d.w);
  return psnr(d.data, ref);
}

inline cv::Mat mat_of(Plane& p) {
  return cv::Mat(p.h, p.w, CV_8UC1, p.data.data());
}

// Mean PSNR over the photos of every 2x road, on two inputs: the ideal one (the 2x2 mean of the photo's
// luma) and a camera-like one (the 2x2 mean of the luma blurred by sigma 1, as a lens and sensor soften
// it: the input the zoom engine's default sharpness and deblur settings are meant for). With
// VNR_RUN_PICTURES set (zoom build), crops of two photos on the camera-like input.
inline void print_quality(const char* build) {
  const char* names[] = {"astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png", "rocket.jpg"};
  const std::string dir = "/usr/lib/python3/dist-packages/skimage/data/";
  const char* const columns[] = {"learned", "2nd set", "bilinear", "bicubic", "Lanczos4",
                                 "zoom m0", "zoom m1", "zoom m2",  "zoom m3"};
#if defined(VNR_INSTANCE_szo)
  constexpr int kColumns = 9;
#else
  constexpr int kColumns = 5;
#endif
  double sums[2][9] = {};
  int count = 0;
  Expander x(-1);
  for (const char* n : names) {
    cv::Mat bgr = cv::imread(dir + n, cv::IMREAD_COLOR);
    if (bgr.empty()) continue;
    const int32_t w = bgr.cols & ~1, h = bgr.rows & ~1;
    Plane y(w, h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        const cv::Vec3b v = bgr.at<cv::Vec3b>(r, c);
        y.data[size_t(r) * w + c] = uint8_t((299 * v[2] + 587 * v[1] + 114 * v[0] + 500) / 1000);
      }
    cv::Mat blurred;
    cv::GaussianBlur(mat_of(y), blurred, cv::Size(9, 9), 1.0, 1.0, cv::BORDER_REPLICATE);
    Plane by(w, h);
    std::memcpy(by.data.data(), blurred.data, by.data.size());
    for (int k = 0; k < 2; ++k) {
      Plane low = area_half(k == 0 ? y : by);
      std::vector<Plane> outs;
      Plane d(w, h);
      SuperResolutionExpander_init(&x.e);
      SuperResolutionExpander_expand2(&x.e, &d.im, &low.im);
      outs.push_back(d);
      SuperResolutionExpander_setPSF(&x.e, 0.5);
      SuperResolutionExpander_expand2(&x.e, &d.im, &low.im);
      outs.push_back(d);
      for (int interp : {cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_LANCZOS4}) {
        cv::Mat up;
        cv::resize(mat_of(low), up, cv::Size(w, h), 0, 0, interp);
        std::memcpy(d.data.data(), up.data, d.data.size());
        outs.push_back(d);
      }
#if defined(VNR_INSTANCE_szo)
      for (int32_t mode = 0; mode < 4; ++mode) outs.push_back(zoom_fast_road(low, mode));
      const std::string stem(n, std::strchr(n, '.'));
      const std::string file = "zoom_" + stem + ".png";
      if (k == 1 && (stem == "astronaut" || stem == "chelsea") && photo_bench::wanted(file)) {
        cv::Mat shown;
        cv::resize(mat_of(low), shown, cv::Size(w, h), 0, 0, cv::INTER_NEAREST);
        photo_bench::write_crops(file, cv::Rect(w / 2 - 80, h / 2 - 64, 160, 128),
                                 {{"input (camera-like), 2x", shown},
                                  {"ours: learned 2x", mat_of(outs[0])},
                                  {"ours: zoom mode 0", mat_of(outs[5])},
                                  {"OpenCV bicubic", mat_of(outs[3])},
                                  {"OpenCV Lanczos4", mat_of(outs[4])},
                                  {"photo", mat_of(y)}},
                                 2);
      }
#endif
      for (int c = 0; c < kColumns; ++c)
        sums[k][c] += outs[size_t(c)].w > 0 ? psnr_against(outs[size_t(c)], y) : 0.0;
    }
    ++count;
  }
  if (count == 0) return;
  std::printf("%s, mean luma PSNR on %d photos (dB), 2x from the 2x2 mean of the photo's luma:\n", build,
              count);
  std::printf("  %-38s", "input");
  for (int c = 0; c < kColumns; ++c) std::printf(" %9s", columns[c]);
  std::printf("\n");
  const char* const rows[] = {"ideal (2x2 mean of the photo)", "camera-like (blur sigma 1, 2x2 mean)"};
  for (int k = 0; k < 2; ++k) {
    std::printf("  %-38s", rows[k]);
    for (int c = 0; c < kColumns; ++c) std::printf(" %9.2f", sums[k][c] / count);
    std::printf("\n");
  }
  std::printf(
      "  (learned: default coefficient set; 2nd set: the deblurring set; zoom mN: the zoom engine's fast 2x "
      "road "
      "in mode N with its default settings)\n");
}
#endif

inline void doubling(benchmark::State& state, int32_t workers) {
  Expander x(workers);
  Plane s(1920, 1080), d(3840, 2160);
  for (size_t i = 0; i < s.data.size(); ++i)
    s.data[i] = uint8_t((i * 2654435761u) >> 24 & 0x3F) + uint8_t(i % 1920 / 8);
  for (auto _ : state) {
    SuperResolutionExpander_expand2(&x.e, &d.im, &s.im);
    benchmark::DoNotOptimize(d.data.data());
  }
}

#if defined(VNR_INSTANCE_szo)
// The zoom engine's fast 2x road from 1920 x 1080 to 3840 x 2160 in a mode with its default settings.
inline void zoom_doubling(benchmark::State& state, int32_t mode) {
  FastRoad road(1920, 1080, mode);
  if (!road.ok) {
    state.SkipWithError("the zoom engine refused 1920x1080 -> 3840x2160");
    return;
  }
  for (size_t i = 0; i < size_t(road.lw) * road.lh; ++i)
    road.in[i] = uint8_t((i * 2654435761u) >> 24 & 0x3F) + uint8_t(i % 1920 / 8);
  for (auto _ : state) {
    if (!road.process()) state.SkipWithError("process failed");
    benchmark::DoNotOptimize(road.out.data());
  }
}
#endif

#if VNR_BENCH_WITH_OPENCV
inline void opencv_doubling(benchmark::State& state, int interp) {
  cv::Mat s(1080, 1920, CV_8U), d;
  cv::randu(s, 0, 255);
  for (auto _ : state) cv::resize(s, d, cv::Size(3840, 2160), 0, 0, interp);
}
#endif

}  // namespace expander_bench
