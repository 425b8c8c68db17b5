// Super-resolution of four frames, each a 2x2 area downscale of a held-out photo's luma at its own
// one-pixel offset (half a low-resolution pixel apart): PSNR against the photo, printed once; and the time
// of one run at the photos' sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "velnor_superresolution.h"
#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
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

// Runs the engine on the four shifted frames of a photo; the output luma (2 x the frame size).
std::vector<uint8_t> super_resolve(const Photo& p, int frames) {
  const int32_t lw = p.w / 2, lh = p.h / 2, stride = p.w + 2;
  const int32_t n =
      velnor_SuperResolution_getBufferSize(lw, lh, 2 * lw, 2 * lh, frames, 2.f, 1.f, "YVU420_SEMIPLANAR");
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(n)]);
  velnor_SuperResolution h{nullptr};
  std::vector<uint8_t> out(size_t(4) * lw * lh * 3 / 2);
  if (velnor_SuperResolution_initialize(&h, buf.get(), n, lw, lh, 2 * lw, 2 * lh, frames, 2.f, 1.f,
                                        "YVU420_SEMIPLANAR") != 0)
    return {};
  const int offs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < frames; ++k) {
    std::vector<uint8_t> f(size_t(lw) * lh * 3 / 2, 128);
    for (int32_t r = 0; r < lh; ++r)
      for (int32_t c = 0; c < lw; ++c) {
        const uint8_t* q = &p.y[size_t(2 * r + offs[k][1]) * stride + 2 * c + offs[k][0]];
        f[size_t(r) * lw + c] = uint8_t((q[0] + q[1] + q[stride] + q[stride + 1] + 2) >> 2);
      }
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

const int kQuality = [] {
  const auto ps = photos();
  if (ps.empty()) return 0;
  double one = 0, four = 0;
  for (const Photo& p : ps) {
    one += psnr_vs(p, super_resolve(p, 1));
    four += psnr_vs(p, super_resolve(p, 4));
  }
  std::printf(
      "super-resolution 2x, mean PSNR on %zu photos: one frame %.2f dB, four shifted frames %.2f dB\n",
      ps.size(), one / ps.size(), four / ps.size());
  return 0;
}();

void BM_SuperResolution_FourFrames(benchmark::State& state) {
  const auto ps = photos();
  if (ps.empty()) {
    state.SkipWithError("no photos");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(super_resolve(ps[0], 4).data());
}
BENCHMARK(BM_SuperResolution_FourFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
