// Cost of one frame-to-frame motion measurement on 1920 x 1080 NV21 frames: shrink of the luma plane to
// the working size, pyramid, detection against the previous frame, and the frame becoming the next
// base (its feature points). Beside it, when OpenCV is installed, a common feature-tracking pipeline on
// the same frames: goodFeaturesToTrack, calcOpticalFlowPyrLK and estimateAffinePartial2D.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "image/image.h"
#include "image/image_simple.h"
#include "motion/mvec_detect.h"
#include "runtime/environment.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#endif

namespace {

using namespace vnr::hsw;

constexpr int32_t kW = 1920, kH = 1080;

// Smooth value noise, sampled under a small rotation and translation for the second frame.
struct Frames {
  std::vector<uint8_t> nv21[2];  // Y plane followed by the interleaved V-U plane
  Frames() {
    std::mt19937 rng(1);
    const int n = 512;
    std::vector<float> lattice(size_t(n) * n);
    for (auto& v : lattice) v = float(20 + rng() % 216);
    auto at = [&](double x, double y) {
      const double u = x / 9.0 + 4, v = y / 9.0 + 4;
      const int i = int(std::floor(u)), j = int(std::floor(v));
      const double fu = u - i, fv = v - j;
      auto L = [&](int a, int b) {
        return double(lattice[size_t(((b % n) + n) % n) * n + ((a % n) + n) % n]);
      };
      return (L(i, j) * (1 - fu) + L(i + 1, j) * fu) * (1 - fv) +
             (L(i, j + 1) * (1 - fu) + L(i + 1, j + 1) * fu) * fv;
    };
    const double t = 0.6 * 3.14159265358979 / 180, c = std::cos(t), s = std::sin(t);
    for (int f = 0; f < 2; ++f) {
      auto& p = nv21[f];
      p.assign(size_t(kW) * kH * 3 / 2, 128);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          double u = x, v = y;
          if (f == 1) {  // inverse of a rotation about the centre and a shift of (14, -9)
            const double dx = x - kW / 2 - 14.0, dy = y - kH / 2 + 9.0;
            u = c * dx + s * dy + kW / 2, v = -s * dx + c * dy + kH / 2;
          }
          p[size_t(y) * kW + x] = uint8_t(std::lround(at(u, v)));
        }
    }
  }
};

const Frames& frames() {
  static const Frames f;
  return f;
}

// A detector begun for the input size with the engines' usual pyramid settings, on its own work buffer.
struct Detector {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(32 << 20);
  Environment env;
  MvecDetect md;
  int32_t k;
  explicit Detector(int32_t size) {
    construct_Environment(&env, buffer.data(), int32_t(buffer.size()));
    construct_MvecDetect(&md, &env);
    k = MvecDetect_setInputImageParam(&md, size, kW, kH);
    MvecDetect_setResoParam(&md, 24, 48, 24, 2, 10);
    MvecDetect_begin(&md);
  }
  ~Detector() { MvecDetect_end(&md); }
};

void BM_MvecDetect_NV21(benchmark::State& state) {
  const Frames& fr = frames();
  Detector det(int32_t(state.range(0)));
  Environment& env = det.env;
  MvecDetect& md = det.md;
  const int32_t k = det.k;
  Image y[2];
  for (int f = 0; f < 2; ++f) {
    construct_Image(&y[f], &env);
    Image_init(&y[f], kW, kH, const_cast<uint8_t*>(fr.nv21[f].data()), IMAGE_FORMAT_UINT8);
  }
  const Rect crop{md.cropLeft, md.cropTop, md.cropRight, md.cropBottom};
  // The first frame becomes the base.
  ImageUint8_toYUint8Shrink(&md.curPyramid[0], &y[0], &crop, k);
  MvecDetect_detectMvec(&md, nullptr, nullptr);
  int f = 1;
  for (auto _ : state) {
    ImageUint8_toYUint8Shrink(&md.curPyramid[0], &y[f], &crop, k);
    MvecDetect_detectMvec(&md, nullptr, nullptr);
    MvecDetect_setBaseImage(&md);
    benchmark::DoNotOptimize(md.result);
    f ^= 1;
  }
  state.counters["work_w"] = md.workWidth;
  state.counters["tx"] = md.result.tx / 32768.0;
  for (auto& im : y) Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}
BENCHMARK(BM_MvecDetect_NV21)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

// Only the detection (pyramid, coarse search, feature levels, fit) of a prepared working image.
void BM_MvecDetect_DetectOnly(benchmark::State& state) {
  const Frames& fr = frames();
  Detector det(int32_t(state.range(0)));
  Environment& env = det.env;
  MvecDetect& md = det.md;
  const int32_t k = det.k;
  Image y, shrunk;
  construct_Image(&y, &env);
  construct_Image(&shrunk, &env);
  Image_init(&y, kW, kH, const_cast<uint8_t*>(fr.nv21[0].data()), IMAGE_FORMAT_UINT8);
  const Rect crop{md.cropLeft, md.cropTop, md.cropRight, md.cropBottom};
  ImageUint8_toYUint8Shrink(&md.curPyramid[0], &y, &crop, k);
  MvecDetect_detectMvec(&md, nullptr, nullptr);
  Image_init(&y, kW, kH, const_cast<uint8_t*>(fr.nv21[1].data()), IMAGE_FORMAT_UINT8);
  ImageUint8_toYUint8Shrink(&shrunk, &y, &crop, k);
  const int32_t pitch = image_pitch(&shrunk, 0);
  for (auto _ : state) {
    state.PauseTiming();
    Image_init(&md.curPyramid[0], shrunk.width, shrunk.height, nullptr, IMAGE_FORMAT_UINT8);
    for (int32_t r = 0; r < shrunk.height; ++r)
      std::copy_n(shrunk.dat0 + int64_t(r) * pitch, shrunk.width,
                  md.curPyramid[0].dat0 + int64_t(r) * image_pitch(&md.curPyramid[0], 0));
    state.ResumeTiming();
    MvecDetect_detectMvec(&md, nullptr, nullptr);
    benchmark::DoNotOptimize(md.result);
  }
  Image_init(&shrunk, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&y, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}
BENCHMARK(BM_MvecDetect_DetectOnly)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

#if VNR_BENCH_WITH_OPENCV
// The feature-tracking pipeline on the luma plane, at full size (arg 0) or resized to the detector's
// working width (arg > 0) by area averaging.
void BM_OpenCV_GFTT_PyrLK_AffinePartial(benchmark::State& state) {
  const Frames& fr = frames();
  const cv::Mat y0(kH, kW, CV_8UC1, const_cast<uint8_t*>(fr.nv21[0].data()));
  const cv::Mat y1(kH, kW, CV_8UC1, const_cast<uint8_t*>(fr.nv21[1].data()));
  const int width = int(state.range(0));
  const cv::Size size = width > 0 ? cv::Size(width, width * kH / kW) : cv::Size(kW, kH);
  cv::Mat prev, cur;
  if (width > 0) {
    cv::resize(y0, prev, size, 0, 0, cv::INTER_AREA);
  } else {
    prev = y0;
  }
  std::vector<cv::Point2f> p0, p1;
  std::vector<uchar> status;
  std::vector<float> err;
  double tx = 0;
  for (auto _ : state) {
    if (width > 0) {
      cv::resize(y1, cur, size, 0, 0, cv::INTER_AREA);
    } else {
      cur = y1;
    }
    cv::goodFeaturesToTrack(prev, p0, 48, 0.01, size.width / 20.0);
    cv::calcOpticalFlowPyrLK(prev, cur, p0, p1, status, err);
    std::vector<cv::Point2f> a, b;
    for (size_t i = 0; i < p0.size(); ++i)
      if (status[i]) a.push_back(p0[i]), b.push_back(p1[i]);
    const cv::Mat m = cv::estimateAffinePartial2D(a, b);
    if (!m.empty()) tx = m.at<double>(0, 2);
    benchmark::DoNotOptimize(tx);
  }
  state.counters["tx"] = width > 0 ? tx * kW / width : tx;
}
BENCHMARK(BM_OpenCV_GFTT_PyrLK_AffinePartial)->Arg(160)->Arg(320)->Arg(0)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
