// Frame motion and alignment of the photo stabiliser core (istab3 build) on a 1920 x 1080 NV21 frame made
// from a photo of the python3-skimage data set, warped by a known shift and rotation: motion detection
// against the base, the relative rectangle, and alignment through the grid renderer on one worker and on
// every worker. Beside them OpenCV's findTransformECC (MOTION_EUCLIDEAN, on the half-resolution luma
// that our detector also works on) followed by warpAffine of the full frame. BM_CornerErrors prints the
// largest corner error of both estimates against the known motion, and the luma error of both aligned
// frames against the base inside the relative rectangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engines/imagestab/core/imagestab3_core.h"
#include "runtime/environment.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "photo_bench_support.h"
#endif

namespace {

using namespace vnr::istab3;

constexpr int32_t kW = 1920, kH = 1080;
// The known motion, base position -> frame position: 0.4 degrees about the centre and (6.4, -3.2) px.
constexpr double kDeg = 0.4, kShiftX = 6.4, kShiftY = -3.2;

struct Nv21 {
  Image im{};
  std::vector<uint8_t> y, c;
  Nv21() : y(size_t(kW) * kH), c(size_t(kW) * (kH / 2)) {
    im.width = kW;
    im.height = kH;
    im.format = IMAGE_FORMAT_YVU420_SEMIPLANAR;
    im.external = 1;
    im.dat0 = y.data();
    im.dat1 = c.data();
  }
};

// The 2x3 known motion.
void known_motion(double* m) {
  const double r = kDeg * M_PI / 180.0, cx = kW / 2.0, cy = kH / 2.0;
  m[0] = std::cos(r), m[1] = -std::sin(r), m[3] = std::sin(r), m[4] = std::cos(r);
  m[2] = cx - (m[0] * cx + m[1] * cy) + kShiftX;
  m[5] = cy - (m[3] * cx + m[4] * cy) + kShiftY;
}

// Largest distance between the frame corners mapped by the estimate and by the known motion.
double corner_error(const double* est) {
  double k[6], worst = 0;
  known_motion(k);
  for (double x : {0.0, double(kW - 1)})
    for (double y : {0.0, double(kH - 1)}) {
      const double ex = est[0] * x + est[1] * y + est[2], ey = est[3] * x + est[4] * y + est[5];
      const double kx = k[0] * x + k[1] * y + k[2], ky = k[3] * x + k[4] * y + k[5];
      worst = std::max(worst, std::hypot(ex - kx, ey - ky));
    }
  return worst;
}

// A core over a heap of the size it asks for, begun on the base.
struct Run {
  std::vector<uint8_t> heap{std::vector<uint8_t>(size_t(ImageStab3_getBufferSize(kW, kH, 4, 28)))};
  Environment env{};
  std::unique_ptr<ImageStab3> core{new ImageStab3};
  explicit Run(Nv21& base, int32_t workers) {
    construct_Environment(&env, heap.data(), int32_t(heap.size()));
    construct_ImageStab3(core.get(), &env);
    if (workers > 0) {
      destruct_ParallelExecutor(&core->executor);
      construct_ParallelExecutor(&core->executor, &env);
      core->executor.settings.callerParticipates = 1;
      core->executor.settings.requestedWorkers = workers - 1;
      ParallelExecutor_init(&core->executor, 16, 16);
    }
    ImageStab3_begin(core.get(), &base.im, 4);
  }
  ~Run() {
    destruct_ImageStab3(core.get());
    destruct_Environment(&env);
  }
};

#if VNR_BENCH_WITH_OPENCV

struct Photo {
  Nv21 base, frame;
  cv::Mat baseY, frameY;
  bool ok = false;
  Photo() {
    const cv::Mat bgr =
        cv::imread("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", cv::IMREAD_COLOR);
    if (bgr.empty()) return;
    cv::Mat big;
    cv::resize(bgr, big, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
    double k[6];
    known_motion(k);
    const cv::Mat M = (cv::Mat_<double>(2, 3) << k[0], k[1], k[2], k[3], k[4], k[5]);
    cv::Mat moved;
    cv::warpAffine(big, moved, M, big.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    to_nv21(big, base);
    to_nv21(moved, frame);
    baseY = cv::Mat(kH, kW, CV_8UC1, base.y.data());
    frameY = cv::Mat(kH, kW, CV_8UC1, frame.y.data());
    ok = true;
  }
  // Full range, as the engine reads it.
  static void to_nv21(const cv::Mat& bgr, Nv21& out) {
    photo_bench::bgr_to_semiplanar(bgr, true, out.y.data(), out.c.data());
  }
};

Photo& photo() {
  static Photo p;
  return p;
}

// The ECC estimate of the frame's motion (base -> frame) on the half-resolution luma.
cv::Mat ecc_estimate(const Photo& p) {
  cv::Mat a, b;
  cv::resize(p.baseY, a, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_AREA);
  cv::resize(p.frameY, b, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_AREA);
  cv::Mat warp = cv::Mat::eye(2, 3, CV_32F);
  // findTransformECC maps template (base) coordinates into the input (frame): the same direction as ours.
  cv::findTransformECC(a, b, warp, cv::MOTION_EUCLIDEAN,
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-5),
                       cv::noArray(), 5);
  cv::Mat full;
  warp.convertTo(full, CV_64F);
  full.at<double>(0, 2) *= 2.0;
  full.at<double>(1, 2) *= 2.0;
  return full;
}

// Mean absolute luma difference against the base inside the rectangle.
double luma_error(const uint8_t* y, const Photo& p, const Rect& r) {
  double s = 0;
  int64_t n = 0;
  for (int32_t j = r.top; j < r.bottom; ++j)
    for (int32_t i = r.left; i < r.right; ++i, ++n)
      s += std::abs(int(y[size_t(j) * kW + i]) - int(p.base.y[size_t(j) * kW + i]));
  return n ? s / double(n) : 0.0;
}

void BM_DetectMotion_1080p(benchmark::State& state) {
  Photo& p = photo();
  if (!p.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  Run run(p.base, 0);
  ImageStab3_detectMotion(run.core.get(), &p.base.im);
  for (auto _ : state) benchmark::DoNotOptimize(ImageStab3_detectMotion(run.core.get(), &p.frame.im));
}
BENCHMARK(BM_DetectMotion_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Relative rectangle and alignment; argument: workers (0 = every processor).
void BM_RelRectAndAlign_1080p(benchmark::State& state) {
  Photo& p = photo();
  if (!p.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  Run run(p.base, int32_t(state.range(0)));
  ImageStab3_detectMotion(run.core.get(), &p.base.im);
  ImageStab3_detectMotion(run.core.get(), &p.frame.im);
  run.core->frameIndex = 2;
  Nv21 dst;
  for (auto _ : state) {
    Rect r;
    ImageStab3_calcRelRect(run.core.get(), &p.frame.im, &r);
    benchmark::DoNotOptimize(ImageStab3_alignImage(run.core.get(), &dst.im, &p.frame.im, &r));
  }
  state.counters["workers"] = ParallelExecutor_getNumberOfWorkers(&run.core->executor);
}
BENCHMARK(BM_RelRectAndAlign_1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCV_ECC_1080p(benchmark::State& state) {
  Photo& p = photo();
  if (!p.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  for (auto _ : state) benchmark::DoNotOptimize(ecc_estimate(p).data);
}
BENCHMARK(BM_OpenCV_ECC_1080p)->Unit(benchmark::kMillisecond);

void BM_OpenCV_WarpAffine_Nv21_1080p(benchmark::State& state) {
  Photo& p = photo();
  if (!p.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  double k[6];
  known_motion(k);
  const cv::Mat M = (cv::Mat_<double>(2, 3) << k[0], k[1], k[2], k[3], k[4], k[5]);
  cv::Mat Mc = M.clone();
  Mc.at<double>(0, 2) /= 2.0;
  Mc.at<double>(1, 2) /= 2.0;
  cv::Mat y, c;
  const cv::Mat fc(kH / 2, kW / 2, CV_8UC2, p.frame.c.data());
  for (auto _ : state) {
    cv::warpAffine(p.frameY, y, M, p.frameY.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    cv::warpAffine(fc, c, Mc, fc.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP);
    benchmark::DoNotOptimize(y.data);
  }
}
BENCHMARK(BM_OpenCV_WarpAffine_Nv21_1080p)->Unit(benchmark::kMillisecond);

void BM_CornerErrors(benchmark::State& state) {
  Photo& p = photo();
  if (!p.ok) return state.SkipWithError("photo of the python3-skimage data set not found");
  double ours = 0, ecc = 0, oursLuma = 0, eccLuma = 0;
  for (auto _ : state) {
    Run run(p.base, 0);
    ImageStab3_detectMotion(run.core.get(), &p.base.im);
    ImageStab3_detectMotion(run.core.get(), &p.frame.im);
    const Mvec6F32& m = run.core->detector.result;
    const double est[6] = {m.a / 32768.0, m.b / 32768.0, m.tx / 32768.0,
                           m.c / 32768.0, m.d / 32768.0, m.ty / 32768.0};
    ours = corner_error(est);
    Rect r;
    ImageStab3_calcRelRect(run.core.get(), &p.frame.im, &r);
    run.core->frameIndex = 1;
    Nv21 dst;
    ImageStab3_alignImage(run.core.get(), &dst.im, &p.frame.im, &r);
    oursLuma = luma_error(dst.y.data(), p, r);
    const cv::Mat e = ecc_estimate(p);
    const double ee[6] = {e.at<double>(0, 0), e.at<double>(0, 1), e.at<double>(0, 2),
                          e.at<double>(1, 0), e.at<double>(1, 1), e.at<double>(1, 2)};
    ecc = corner_error(ee);
    cv::Mat y;
    cv::warpAffine(p.frameY, y, e, p.frameY.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    eccLuma = luma_error(y.data, p, r);
  }
  state.counters["ours_corner_px"] = ours;
  state.counters["ecc_corner_px"] = ecc;
  state.counters["ours_luma_mad"] = oursLuma;
  state.counters["ecc_luma_mad"] = eccLuma;
  std::printf(
      "corner error against the known motion: ours %.3f px, ECC %.3f px; luma MAD in the rectangle: "
      "ours %.2f, ECC + warpAffine %.2f\n",
      ours, ecc, oursLuma, eccLuma);
}
BENCHMARK(BM_CornerErrors)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
