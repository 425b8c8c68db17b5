// One render of a 1920x1080 NV21 frame through the stabiliser's lattice (two columns, 8 divisions, a
// small rotation and shift), on the calling thread and on all workers of an executor; beside it OpenCV's
// warpAffine of the Y plane and of the interleaved chroma plane with the same motion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engines/moviestab/render/moviestab3_renderer.h"
#include "runtime/environment.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace vnr::VNR_INSTANCE {
namespace {

// Warps one frame of random noise repeatedly with a fixed output-to-source matrix, in one
// benchmark through the engine's renderer and in the other through OpenCV as a yardstick. The
// environment, lattice, optional executor and renderer are built before timing starts, so the
// loops measure only the warps. Both benchmarks take the matrix from the same function and fill
// their source from the same seed in the same order, so they process identical bytes.
constexpr int32_t kW = 1920, kH = 1080;
constexpr double kAngle = 0.01, kTx = 6.5, kTy = -4.25, kScale = 1.05;

// The image record points into the struct's own vectors, so a member-wise copy would still refer
// to the original's pixels.
struct Nv21 {
  std::vector<uint8_t> y, c;
  Image image{};
  Nv21() : y(size_t(kW) * kH), c(size_t(kW) * kH / 2) {
    image.width = kW;
    image.height = kH;
    image.format = IMAGE_FORMAT_YVU420_SEMIPLANAR;
    image.external = 1;
    image.dat0 = y.data();
    image.pitch0 = kW;
    image.dat1 = c.data();
    image.pitch1 = kW;
  }
};

// Output to source: a rotation and slight zoom about the centre, then a shift.
Mvec8Real correction() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  const double c = std::cos(kAngle) / kScale, s = std::sin(kAngle) / kScale;
  const double cx = kW * 0.5, cy = kH * 0.5;
  m.m[0] = c;
  m.m[1] = -s;
  // These offsets make the output centre (960, 540) sample (966.5, 535.75), the source centre plus
  // the shift. Dividing by kScale narrows the sampled area enough that even the output's corners
  // land inside the source.
  m.m[2] = cx - c * cx + s * cy + kTx;
  m.m[3] = s;
  m.m[4] = c;
  m.m[5] = cy - s * cx - c * cy + kTy;
  return m;
}

struct Setup {
  std::unique_ptr<uint64_t[]> buffer{new uint64_t[(16 << 20) / 8]};
  Environment env;
  Nv21 src, out;
  MovieStab3_RendererParams lattice;
  MovieStab3_Renderer renderer;
  ParallelExecutor executor;
  bool withExecutor;
  explicit Setup(bool parallel) : withExecutor(parallel) {
    construct_Environment(&env, buffer.get(), 16 << 20);
    std::mt19937 rng(1);
    for (auto& v : src.y) v = uint8_t(rng());
    for (auto& v : src.c) v = uint8_t(rng());
    construct_MovieStab3_RendererParams(&lattice, &env);
    const Rect clamp{0, 0, kW, kH};
    MovieStab3_RendererParams_initVertical(&lattice, &clamp, kW, kH, 8);
    const Mvec8Real m = correction();
    MovieStab3_RendererParams_calc(&lattice, &m);
    construct_MovieStab3_Renderer(&renderer, &env);
    if (parallel) {
      construct_ParallelExecutor(&executor, &env);
      executor.settings.requestedWorkers = 7;  // the interface's maximum of 8 threads, the caller included
      executor.settings.callerParticipates = 1;
      ParallelExecutor_init(&executor, 8, 8);
    }
    MovieStab3_Renderer_init(&renderer, kW, kH, IMAGE_FORMAT_YVU420_SEMIPLANAR, 0,
                             parallel ? &executor : nullptr);
  }
  // The body runs while the buffer member still exists, and it takes down the executor and lattice
  // before the environment they were constructed on. The executor is constructed only in the
  // parallel case, so its destruction needs the same condition.
  ~Setup() {
    if (withExecutor) destruct_ParallelExecutor(&executor);
    destruct_MovieStab3_RendererParams(&lattice);
    destruct_Environment(&env);
  }
};

void BM_RenderNv21_1080p(benchmark::State& state) {
  Setup s(state.range(0) != 0);
  for (auto _ : state) {
    MovieStab3_Renderer_render(&s.renderer, &s.out.image, &s.src.image, &s.lattice);
    benchmark::ClobberMemory();
  }
  state.counters["workers"] = s.withExecutor ? ParallelExecutor_getNumberOfWorkers(&s.executor) : 1;
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3 / 2);
}
BENCHMARK(BM_RenderNv21_1080p)
    ->Arg(0)
    ->ArgName("all_workers")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if VNR_BENCH_WITH_OPENCV
void BM_OpenCvWarpAffineNv21_1080p(benchmark::State& state) {
  // The thread count is global to OpenCV, so each run sets it; a negative value restores the
  // library's default.
  cv::setNumThreads(state.range(0) != 0 ? -1 : 1);
  Nv21 src, out;
  std::mt19937 rng(1);
  for (auto& v : src.y) v = uint8_t(rng());
  for (auto& v : src.c) v = uint8_t(rng());
  const Mvec8Real m = correction();
  cv::Mat ys(kH, kW, CV_8UC1, src.y.data()), yd(kH, kW, CV_8UC1, out.y.data());
  // Two channels make each chroma pair one pixel, so the warp moves both bytes together.
  cv::Mat cs(kH / 2, kW / 2, CV_8UC2, src.c.data()), cd(kH / 2, kW / 2, CV_8UC2, out.c.data());
  const cv::Mat ay = (cv::Mat_<double>(2, 3) << m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5]);
  // Chroma coordinates are half the luma ones, which leaves the rotation terms unchanged and
  // halves the offsets: m[2] of about 57.4 becomes 28.7.
  const cv::Mat ac = (cv::Mat_<double>(2, 3) << m.m[0], m.m[1], m.m[2] / 2, m.m[3], m.m[4], m.m[5] / 2);
  for (auto _ : state) {
    // The destinations already have the right size and type, so OpenCV writes into the wrapped
    // buffers without reallocating. WARP_INVERSE_MAP is needed because the matrix already maps
    // output to source.
    cv::warpAffine(ys, yd, ay, yd.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::warpAffine(cs, cd, ac, cd.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3 / 2);
}
BENCHMARK(BM_OpenCvWarpAffineNv21_1080p)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("all_threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
