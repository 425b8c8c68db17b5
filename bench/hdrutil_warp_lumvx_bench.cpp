// The HDR merge build's YUV warp of a 1920x1080 NV21 frame (a small rotation and zoom, grid exponent 6)
// on the calling thread and on all workers, beside OpenCV's warpAffine of the Y and UV planes, and with a
// projective record beside warpPerspective; the aligned luma shrink of 1080p at f = 4. The PSNR between
// our warp and OpenCV's bilinear warpAffine of a real photo is reported as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "allowed_processors.h"
#include "hdrutil/hdrutil_mvec.h"
#include "hdrutil/hdrutil_shrink.h"
#include "hdrutil/hdrutil_warp.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgproc.hpp>
#if VNR_BENCH_WITH_IMGCODECS
#include <opencv2/imgcodecs.hpp>
#endif
#endif

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kW = 1920, kH = 1080;
constexpr double kAngle = 0.01, kScale = 1.03, kTx = 4.5, kTy = -3.25;

struct Nv21 {
  int32_t w, h;
  std::vector<uint8_t> y, c;
  Image image{};
  Nv21(int32_t width, int32_t height)
      : w(width), h(height), y(size_t(width) * height), c(size_t(width) * height / 2) {
    image.width = w, image.height = h, image.format = IMAGE_FORMAT_YVU420_SEMIPLANAR, image.external = 1;
    image.dat0 = y.data(), image.pitch0 = w, image.dat1 = c.data(), image.pitch1 = w;
  }
  void randomise() {
    std::mt19937 rng(1);
    for (auto& v : y) v = uint8_t(rng());
    for (auto& v : c) v = uint8_t(rng());
  }
};

// Destination to source in pixel-corner coordinates (the centre of column c at c + 0.5): a rotation and
// zoom about the centre, then a shift.
struct Affine {
  double a, b, tx, c, d, ty;
};
Affine motion(int32_t w, int32_t h) {
  const double co = std::cos(kAngle) / kScale, si = std::sin(kAngle) / kScale, cx = w * 0.5, cy = h * 0.5;
  return {co, -si, cx - co * cx + si * cy + kTx, si, co, cy - si * cx - co * cy + kTy};
}
HDRUtilMvec affine_record(const Affine& m) {
  HDRUtilMvec r{};
  auto q = [](double v) { return int32_t(std::lround(v * 32768)); };
  HDRUtilMvec6F32_set(&r, q(m.a), q(m.b), q(m.tx), q(m.c), q(m.d), q(m.ty));
  return r;
}
HDRUtilMvec projective_record(const Affine& m) {
  HDRUtilMvec r{};
  HDRUtilMvec8Real_set(&r, m.a, m.b, m.tx, m.c, m.d, m.ty, 2e-6, -1e-6, 1.0);
  return r;
}

struct Setup {
  std::unique_ptr<uint64_t[]> buffer{new uint64_t[(32 << 20) / 8]};
  Environment env;
  ParallelExecutor executor;
  Setup() {
    construct_Environment(&env, buffer.get(), 32 << 20);
    construct_ParallelExecutor(&executor, &env);
    // Every processor: the caller and one worker thread per other processor.
    const int32_t n = bench_support::allowed_processors();
    executor.settings.requestedWorkers = n > 1 ? (n > 16 ? 15 : n - 1) : 1;
    executor.settings.callerParticipates = 1;
    ParallelExecutor_init(&executor, 16, 64);
  }
  ~Setup() {
    destruct_ParallelExecutor(&executor);
    destruct_Environment(&env);
  }
};

void warp(benchmark::State& state, bool projective) {
  Setup s;
  Nv21 src(kW, kH), dst(kW, kH);
  src.randomise();
  const Affine m = motion(kW, kH);
  const HDRUtilMvec r = projective ? projective_record(m) : affine_record(m);
  ParallelExecutor* ex = state.range(0) ? &s.executor : nullptr;
  for (auto _ : state) {
    if (HDRUtil_transformImageByMvec(ex, &dst.image, &src.image, &r, 6, &s.env) != VNR_OK)
      state.SkipWithError("warp");
    benchmark::DoNotOptimize(dst.y.data());
  }
  state.counters["workers"] = ex ? ParallelExecutor_getNumberOfWorkers(ex) : 1;
}
void BM_Warp_Nv21_Affine(benchmark::State& state) {
  warp(state, false);
}
void BM_Warp_Nv21_Projective(benchmark::State& state) {
  warp(state, true);
}
BENCHMARK(BM_Warp_Nv21_Affine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Warp_Nv21_Projective)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlignedShrink_1080p_F4(benchmark::State& state) {
  Setup s;
  Nv21 src(kW, kH);
  src.randomise();
  std::vector<uint8_t> out(size_t(kW / 4) * (kH / 4));
  Image d{};
  d.width = kW / 4, d.height = kH / 4, d.format = IMAGE_FORMAT_UINT8, d.dat0 = out.data(), d.pitch0 = kW / 4;
  ParallelExecutor* ex = state.range(0) ? &s.executor : nullptr;
  for (auto _ : state) {
    HDRUtil_alignedShrinkY(ex, &d, &src.image, nullptr, 4, nullptr, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AlignedShrink_1080p_F4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

#if VNR_BENCH_WITH_OPENCV
// OpenCV's matrices in its centre coordinates (column c at c), destination to source (inverse map).
cv::Mat cv_matrix(const Affine& m, double scale) {
  const double tx = m.tx * scale, ty = m.ty * scale;
  return (cv::Mat_<double>(2, 3) << m.a, m.b, 0.5 * (m.a + m.b) + tx - 0.5, m.c, m.d,
          0.5 * (m.c + m.d) + ty - 0.5);
}

void BM_OpenCv_WarpAffine_Nv21(benchmark::State& state) {
  Nv21 src(kW, kH), dst(kW, kH);
  src.randomise();
  const Affine m = motion(kW, kH);
  cv::Mat sy(kH, kW, CV_8UC1, src.y.data()), dy(kH, kW, CV_8UC1, dst.y.data());
  cv::Mat sc(kH / 2, kW / 2, CV_8UC2, src.c.data()), dc(kH / 2, kW / 2, CV_8UC2, dst.c.data());
  const cv::Mat my = cv_matrix(m, 1.0), mc = cv_matrix(m, 0.5);
  cv::setNumThreads(state.range(0) ? -1 : 1);
  for (auto _ : state) {
    cv::warpAffine(sy, dy, my, dy.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::warpAffine(sc, dc, mc, dc.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.y.data());
  }
}
BENCHMARK(BM_OpenCv_WarpAffine_Nv21)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCv_WarpPerspective_Nv21(benchmark::State& state) {
  Nv21 src(kW, kH), dst(kW, kH);
  src.randomise();
  const Affine m = motion(kW, kH);
  // The projective record in corner coordinates, moved to centre coordinates: C = T(-0.5) H T(+0.5).
  const cv::Matx33d H(m.a, m.b, m.tx, m.c, m.d, m.ty, 2e-6, -1e-6, 1.0);
  const cv::Matx33d to_corner(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), to_centre(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  const cv::Matx33d half(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1), twice(2, 0, 0, 0, 2, 0, 0, 0, 1);
  const cv::Mat hy(to_centre * H * to_corner), hc(to_centre * half * H * twice * to_corner);
  cv::Mat sy(kH, kW, CV_8UC1, src.y.data()), dy(kH, kW, CV_8UC1, dst.y.data());
  cv::Mat sc(kH / 2, kW / 2, CV_8UC2, src.c.data()), dc(kH / 2, kW / 2, CV_8UC2, dst.c.data());
  cv::setNumThreads(state.range(0) ? -1 : 1);
  for (auto _ : state) {
    cv::warpPerspective(sy, dy, hy, dy.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::warpPerspective(sc, dc, hc, dc.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.y.data());
  }
}
BENCHMARK(BM_OpenCv_WarpPerspective_Nv21)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#if VNR_BENCH_WITH_IMGCODECS
// The PSNR of our warp's luma against OpenCV's bilinear warpAffine of a real photo, away from the border
// (where the two treat positions outside the image differently).
void BM_Psnr_AgainstOpenCv_Photo(benchmark::State& state) {
  const char* paths[] = {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                         "/usr/lib/python3/dist-packages/skimage/data/chelsea.png",
                         "/usr/lib/python3/dist-packages/skimage/data/coffee.png"};
  cv::Mat grey;
  for (const char* p : paths) {
    grey = cv::imread(p, cv::IMREAD_GRAYSCALE);
    if (!grey.empty()) break;
  }
  if (grey.empty()) {
    state.SkipWithError("no photo: install python3-skimage for its sample images");
    for (auto _ : state) {
    }
    return;
  }
  const int32_t w = grey.cols & ~1, h = grey.rows & ~1;
  Setup s;
  Nv21 src(w, h), dst(w, h);
  for (int32_t r = 0; r < h; ++r) std::memcpy(src.y.data() + size_t(r) * w, grey.ptr(r), size_t(w));
  std::fill(src.c.begin(), src.c.end(), 128);
  const Affine m = motion(w, h);
  const HDRUtilMvec rec = affine_record(m);
  cv::Mat ref;
  double psnr = 0;
  for (auto _ : state) {
    HDRUtil_transformImageByMvec(nullptr, &dst.image, &src.image, &rec, 6, &s.env);
    cv::Mat sy(h, w, CV_8UC1, src.y.data());
    cv::warpAffine(sy, ref, cv_matrix(m, 1.0), sy.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    double se = 0;
    int64_t n = 0;
    for (int32_t r = 16; r < h - 16; ++r) {
      for (int32_t c = 16; c < w - 16; ++c) {
        const double e = double(dst.y[size_t(r) * w + c]) - ref.at<uint8_t>(r, c);
        se += e * e;
        ++n;
      }
    }
    psnr = se > 0 ? 10 * std::log10(255.0 * 255.0 / (se / double(n))) : 99.0;
  }
  state.counters["psnr_dB"] = psnr;
  state.counters["width"] = w;
  state.counters["height"] = h;
}
BENCHMARK(BM_Psnr_AgainstOpenCv_Photo)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
