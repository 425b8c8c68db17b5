// The software gyro of the super-resolution build: SoftGyro_addImage of 1920x1080 frames at that
// engine's settings (frame-size level 0, 512 blocks, homography solver, fit mode 3) on the calling
// thread and on all workers, beside OpenCV's goodFeaturesToTrack + calcOpticalFlowPyrLK +
// findHomography. Frames are python3-skimage photos scaled to 1080p and warped by known homographies;
// each side reports the largest error of the four mapped frame corners (px) as a counter, and
// BM_CornerErrors prints them per photo and motion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "allowed_processors.h"
#include "motion/softgyro/softgyro.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#if VNR_BENCH_WITH_IMGCODECS
#include <opencv2/imgcodecs.hpp>
#endif
#endif

namespace vnr::VNR_INSTANCE {
namespace {

// Measures how well a tracker recovers a known motion between two 1080p frames, and how long it
// takes. A base frame and its moved copy go into Gray buffers, Tracker takes the base at
// construction, and measure() compares the resulting matrix with the true one through
// corner_error. Setup supplies the memory and worker threads and has to outlive the trackers built
// on it. With OpenCV and its image codecs the frames are warped photos and a feature-tracking
// pipeline is measured beside ours; otherwise a computed pattern with a known shift is used.
constexpr int32_t kW = 1920, kH = 1080;

// m is a row-major 3 x 3 matrix taking a base pixel to its place in the moved frame. For the
// rotation, the x offset is 960 - 0.99995 * 960 + 0.01 * 540 + 1.5, about 6.948, which keeps the
// frame centre fixed before the final shift.
struct Motion {
  const char* name;
  double m[9];
};

const Motion kMotions[] = {
    {"translation", {1, 0, 6.5, 0, 1, -4.25, 0, 0, 1}},
    // 0.01 rad about the frame centre, then (1.5, -1).
    {"rotation",
     {0.999950000417, -0.009999833334, 6.947909600, 0.009999833334, 0.999950000417, -10.572840226, 0, 0, 1}},
    {"perspective", {1.004, 0.003, -2.0, -0.002, 0.998, 3.0, 4e-6, -3e-6, 1}},
};

// Maps the four corners by both matrices and returns the largest distance in pixels. Dividing by
// wa and wb makes the overall scale of either matrix irrelevant. Identity against the translation
// above gives hypot(6.5, 4.25), about 7.77, at each corner.
double corner_error(const double* a, const double* b) {
  double worst = 0;
  const double xs[4] = {0, kW, 0, kW}, ys[4] = {0, 0, kH, kH};
  for (int k = 0; k < 4; ++k) {
    const double wa = a[6] * xs[k] + a[7] * ys[k] + a[8], wb = b[6] * xs[k] + b[7] * ys[k] + b[8];
    const double ax = (a[0] * xs[k] + a[1] * ys[k] + a[2]) / wa,
                 ay = (a[3] * xs[k] + a[4] * ys[k] + a[5]) / wa;
    const double bx = (b[0] * xs[k] + b[1] * ys[k] + b[2]) / wb,
                 by = (b[3] * xs[k] + b[4] * ys[k] + b[5]) / wb;
    worst = std::max(worst, std::hypot(ax - bx, ay - by));
  }
  return worst;
}

struct Setup {
  // Allocated as 64-bit words so that the 64 MiB block is aligned for them. The destructor body
  // runs before members are freed, so the memory outlasts the environment built on it.
  std::unique_ptr<uint64_t[]> buffer{new uint64_t[(64 << 20) / 8]};
  Environment env;
  ParallelExecutor executor;
  Setup() {
    construct_Environment(&env, buffer.get(), 64 << 20);
    construct_ParallelExecutor(&executor, &env);
    const int32_t n = bench_support::allowed_processors();
    // The caller works too, so one processor is left for it: 4 allowed processors ask for 3
    // workers, 16 or more ask for 15, and a single one still asks for 1. The settings are filled
    // in before ParallelExecutor_init.
    executor.settings.requestedWorkers = n > 1 ? (n > 16 ? 15 : n - 1) : 1;
    executor.settings.callerParticipates = 1;
    ParallelExecutor_init(&executor, 16, 64);
  }
  ~Setup() {
    // Reverse order of construction: the executor was built on env.
    destruct_ParallelExecutor(&executor);
    destruct_Environment(&env);
  }
};

// image points into px, so a copied Gray would still refer to the pixels of the original.
struct Gray {
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kW) * kH);
  Image image{};
  Gray() {
    image.width = kW, image.height = kH, image.format = IMAGE_FORMAT_UINT8, image.external = 1;
    image.dat0 = px.data(), image.pitch0 = kW;
  }
};

// The super-resolution engine's tracker on base; each addImage measures from the base frame.
struct Tracker {
  // Settings are written between construct_SoftGyro and SoftGyro_init, and the base image is given
  // last, once the size and executor are set. A null executor is how the benchmarks ask for the
  // calling thread alone.
  SoftGyro g;
  Tracker(Environment* env, ParallelExecutor* ex, const Image* base) {
    construct_SoftGyro(&g, env);
    g.targetPixelNum = kW * kH;
    g.featPntNum = 512;
    g.lsmKind = 2;
    g.fitMode = 3;
    g.normalizeFlag = 0;
    g.detectionRect[0] = 0, g.detectionRect[1] = 0, g.detectionRect[2] = kW, g.detectionRect[3] = kH;
    g.resetMvecFlag = 1;
    SoftGyro_init(&g, kW, kH);
    g.executor = ex;
    SoftGyro_setBaseImage(&g, base);
  }
  ~Tracker() { destruct_SoftGyro(&g); }
  // truth must map base to frame, the same direction as the matrix read back after
  // SoftGyro_addImage.
  double measure(const Image* frame, const double* truth) {
    Mvec8Real out;
    SoftGyro_addImage(&g, frame);
    SoftGyro_outputMvecReal(&g, &out);
    return corner_error(out.m, truth);
  }
};

#if VNR_BENCH_WITH_OPENCV && VNR_BENCH_WITH_IMGCODECS

const char* const kPhotos[] = {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                               "/usr/lib/python3/dist-packages/skimage/data/coffee.png",
                               "/usr/lib/python3/dist-packages/skimage/data/chelsea.png"};

// A photo at 1080p and its warp by a motion (the point at base p appears at H p).
bool frames(const char* path, const Motion& m, cv::Mat* base, cv::Mat* moved) {
  const cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
  if (photo.empty()) return false;
  cv::resize(photo, *base, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
  // Wraps the motion's numbers without copying; the const_cast is needed because cv::Mat takes a
  // non-const pointer, and warpPerspective only reads its matrix.
  const cv::Mat H(3, 3, CV_64F, const_cast<double*>(m.m));
  // Without WARP_INVERSE_MAP, OpenCV inverts H itself to sample the source, so under the
  // translation base pixel (100, 100) lands at (106.5, 95.75).
  cv::warpPerspective(*base, *moved, H, base->size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return true;
}

void copy_in(const cv::Mat& m, Gray* g) {
  for (int y = 0; y < kH; ++y)
    std::copy(m.ptr<uint8_t>(y), m.ptr<uint8_t>(y) + kW, g->px.data() + size_t(y) * kW);
}

// Detects corners in base, follows them into moved and fits a homography with RANSAC. Points go
// from base to moved, so the fit has the direction of truth. A result of -1 means no estimate:
// fewer than 8 corners, fewer than 8 tracked points, or an empty matrix.
double opencv_error(const cv::Mat& base, const cv::Mat& moved, const double* truth) {
  std::vector<cv::Point2f> p0, p1, a, b;
  std::vector<uint8_t> status;
  std::vector<float> err;
  cv::goodFeaturesToTrack(base, p0, 512, 0.01, 20);
  if (p0.size() < 8) return -1;
  cv::calcOpticalFlowPyrLK(base, moved, p0, p1, status, err);
  for (size_t i = 0; i < p0.size(); ++i)
    if (status[i]) a.push_back(p0[i]), b.push_back(p1[i]);
  if (a.size() < 8) return -1;
  const cv::Mat H = cv::findHomography(a, b, cv::RANSAC, 1.0);
  if (H.empty()) return -1;
  double h[9];
  for (int i = 0; i < 9; ++i) h[i] = H.at<double>(i / 3, i % 3);
  return corner_error(h, truth);
}

void BM_SoftGyro_AddImage_1080p(benchmark::State& state) {
  cv::Mat base, moved;
  const Motion& m = kMotions[1];
  if (!frames(kPhotos[0], m, &base, &moved)) {
    state.SkipWithError("no photo: install python3-skimage for its sample images");
    return;
  }
  // Declared before the tracker so that it is destroyed after it.
  Setup s;
  Gray b, c;
  copy_in(base, &b);
  copy_in(moved, &c);
  ParallelExecutor* ex = state.range(0) ? &s.executor : nullptr;
  // Built outside the loop, so preparing the base frame is not timed; opencv_error, by contrast,
  // detects its corners anew in each iteration.
  Tracker t(&s.env, ex, &b.image);
  double error = 0;
  for (auto _ : state) error = t.measure(&c.image, m.m);
  state.counters["corner_px"] = error;
  state.counters["workers"] = ex ? ParallelExecutor_getNumberOfWorkers(ex) : 1;
}
BENCHMARK(BM_SoftGyro_AddImage_1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCV_GFTT_PyrLK_Homography_1080p(benchmark::State& state) {
  cv::Mat base, moved;
  const Motion& m = kMotions[1];
  if (!frames(kPhotos[0], m, &base, &moved)) {
    state.SkipWithError("no photo: install python3-skimage for its sample images");
    return;
  }
  // 1 keeps OpenCV on one thread and -1 restores its default, which is set again below because the
  // setting is global to the process.
  cv::setNumThreads(state.range(0) ? -1 : 1);
  double error = 0;
  for (auto _ : state) error = opencv_error(base, moved, m.m);
  state.counters["corner_px"] = error;
  cv::setNumThreads(-1);
}
BENCHMARK(BM_OpenCV_GFTT_PyrLK_Homography_1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Both corner errors for every photo and motion (one measurement each; figures, no thresholds).
void BM_CornerErrors(benchmark::State& state) {
  Setup s;
  Gray b, c;
  double worst_ours = 0, worst_cv = 0;
  for (auto _ : state) {
    std::printf("%-14s %-12s %12s %12s\n", "photo", "motion", "softgyro_px", "opencv_px");
    for (const char* path : kPhotos) {
      for (const Motion& m : kMotions) {
        cv::Mat base, moved;
        if (!frames(path, m, &base, &moved)) continue;
        copy_in(base, &b);
        copy_in(moved, &c);
        // A new tracker for each pair, since the base image is given only in the constructor.
        Tracker t(&s.env, &s.executor, &b.image);
        const double ours = t.measure(&c.image, m.m), theirs = opencv_error(base, moved, m.m);
        const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        std::printf("%-14s %-12s %12.3f %12.3f\n", name.c_str(), m.name, ours, theirs);
        worst_ours = std::max(worst_ours, ours);
        worst_cv = std::max(worst_cv, theirs);
      }
    }
  }
  state.counters["softgyro_worst_px"] = worst_ours;
  state.counters["opencv_worst_px"] = worst_cv;
}
// One iteration, because each pass prints the whole table.
BENCHMARK(BM_CornerErrors)->Iterations(1)->Unit(benchmark::kMillisecond);

#else

// Without OpenCV: our tracker alone on a synthetic frame pair.
void BM_SoftGyro_AddImage_1080p(benchmark::State& state) {
  Setup s;
  Gray b, c;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      b.px[size_t(y) * kW + x] = uint8_t((x * 37 + y * 91 + ((x * y) >> 5)) & 255);
      // The base formula evaluated at (x - 3, y + 2): base pixel (100, 100) reappears at (103,
      // 98), which is the shift (3, -2) held in truth. Edge pixels continue the formula outside
      // the base frame.
      c.px[size_t(y) * kW + x] = uint8_t(((x - 3) * 37 + (y + 2) * 91 + (((x - 3) * (y + 2)) >> 5)) & 255);
    }
  ParallelExecutor* ex = state.range(0) ? &s.executor : nullptr;
  Tracker t(&s.env, ex, &b.image);
  const double truth[9] = {1, 0, 3, 0, 1, -2, 0, 0, 1};
  double error = 0;
  for (auto _ : state) error = t.measure(&c.image, truth);
  state.counters["corner_px"] = error;
}
BENCHMARK(BM_SoftGyro_AddImage_1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
