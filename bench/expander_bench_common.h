// The learned 2x expander on the five held-out photos (area 2x2 downscale of their BT.601 luma): PSNR of
// the default set, of the second set on blurred input and of OpenCV's resizes, printed once; and the times
// of a 1080p -> 2160p doubling on one and on every worker. Included by one benchmark per build.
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
inline void print_quality(const char* build) {
  const char* names[] = {"astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png", "rocket.jpg"};
  const std::string dir = "/usr/lib/python3/dist-packages/skimage/data/";
  double sums[5] = {0, 0, 0, 0, 0};
  double zoom[4] = {0, 0, 0, 0};
  (void)zoom;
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
    Plane low = area_half(y);
    Plane d(w, h);
    SuperResolutionExpander_init(&x.e);
    SuperResolutionExpander_expand2(&x.e, &d.im, &low.im);
    sums[0] += psnr(d.data, y.data);
    // The second set on the 2x2 mean of a picture blurred by sigma 1.
    cv::Mat ym(h, w, CV_8U, y.data.data()), blurred;
    cv::GaussianBlur(ym, blurred, cv::Size(9, 9), 1.0, 1.0, cv::BORDER_REPLICATE);
    Plane by(w, h);
    std::memcpy(by.data.data(), blurred.data, by.data.size());
    Plane blow = area_half(by);
    SuperResolutionExpander_setPSF(&x.e, 0.5);
    SuperResolutionExpander_expand2(&x.e, &d.im, &blow.im);
    sums[1] += psnr(d.data, y.data);
    const int interps[3] = {cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_LANCZOS4};
    for (int k = 0; k < 3; ++k) {
      cv::Mat lm(low.h, low.w, CV_8U, low.data.data()), up;
      cv::resize(lm, up, cv::Size(w, h), 0, 0, interps[k]);
      std::vector<uint8_t> u(up.data, up.data + size_t(w) * h);
      sums[2 + k] += psnr(u, y.data);
    }
#if defined(VNR_INSTANCE_szo)
    // The zoom engine's fast 2x road (whole input, output twice its size), modes 0-3.
    {
      const int32_t n = velnor_SuperZoom_getBufferSize(w, h, low.w & ~1, low.h & ~1, low.w & ~1, low.h & ~1,
                                                       "YUV420_SEMIPLANAR");
      std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(n)]);
      velnor_SuperZoom zh{nullptr};
      const int32_t lw = low.w & ~1, lh = low.h & ~1;
      if (velnor_SuperZoom_initialize(&zh, buf.get(), n, 2 * lw, 2 * lh, lw, lh, lw, lh,
                                      "YUV420_SEMIPLANAR") == 0) {
        std::vector<uint8_t> in(size_t(lw) * lh * 3 / 2, 128), out(size_t(4) * lw * lh * 3 / 2);
        for (int32_t r = 0; r < lh; ++r)
          std::memcpy(&in[size_t(r) * lw], &low.data[size_t(r) * low.w], size_t(lw));
        velnor_ImageData di{lw, lh, {}}, dd{2 * lw, 2 * lh, {}};
        di.planes.semiplanar = {in.data(), in.data() + size_t(lw) * lh};
        dd.planes.semiplanar = {out.data(), out.data() + size_t(4) * lw * lh};
        for (int mode = 0; mode < 4; ++mode) {
          velnor_SuperZoomParam p{};
          velnor_SuperZoomParam_setDefault(&p, mode);
          velnor_SuperZoom_setParam(&zh, &p);
          velnor_SuperZoom_process(&zh, &dd, &di, nullptr, 0);
          std::vector<uint8_t> a(out.begin(), out.begin() + size_t(4) * lw * lh), b;
          for (int32_t r = 0; r < 2 * lh; ++r)
            b.insert(b.end(), y.data.begin() + size_t(r) * w, y.data.begin() + size_t(r) * w + 2 * lw);
          zoom[mode] += psnr(a, b);
        }
        velnor_SuperZoom_finalize(&zh);
      }
    }
#endif
    ++count;
  }
  if (count == 0) return;
#if defined(VNR_INSTANCE_szo)
  std::printf("%s, zoom fast 2x road, mean PSNR: mode 0 %.2f, mode 1 %.2f, mode 2 %.2f, mode 3 %.2f dB\n",
              build, zoom[0] / count, zoom[1] / count, zoom[2] / count, zoom[3] / count);
#endif
  std::printf(
      "%s, mean PSNR on %d photos: learned 2x %.2f dB, second set on blurred input %.2f dB, "
      "OpenCV bilinear %.2f, bicubic %.2f, Lanczos4 %.2f dB\n",
      build, count, sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count, sums[4] / count);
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

#if VNR_BENCH_WITH_OPENCV
inline void opencv_doubling(benchmark::State& state, int interp) {
  cv::Mat s(1080, 1920, CV_8U), d;
  cv::randu(s, 0, 255);
  for (auto _ : state) cv::resize(s, d, cv::Size(3840, 2160), 0, 0, interp);
}
#endif

}  // namespace expander_bench
