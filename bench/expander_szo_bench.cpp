// The learned 2x expander in its vector form (zoom and super-resolution builds), the zoom engine's fast 2x
// road and OpenCV's resizes.
#include "expander_bench_common.h"

namespace {

// Registers timings of 1080p to 2160p doubling. The wrappers hand the state to the shared helpers
// in expander_bench with a worker count, mode or interpolation code, and those do their set-up
// before the timed loop. Where other threads may share the work, real time is measured, since the
// default CPU time covers the main thread only.
void BM_Expand2_1080p_OneWorker(benchmark::State& s) {
  expander_bench::doubling(s, 1);
}
void BM_Expand2_1080p_AllWorkers(benchmark::State& s) {
  expander_bench::doubling(s, bench_support::allowed_processors());
}
BENCHMARK(BM_Expand2_1080p_OneWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand2_1080p_AllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SuperZoom_FastRoad_1080p(benchmark::State& s) {
  expander_bench::zoom_doubling(s, int32_t(s.range(0)));
}
BENCHMARK(BM_SuperZoom_FastRoad_1080p)
    ->ArgName("mode")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if VNR_BENCH_WITH_OPENCV
void BM_OpenCV_Linear_1080p(benchmark::State& s) {
  expander_bench::opencv_doubling(s, cv::INTER_LINEAR);
}
void BM_OpenCV_Cubic_1080p(benchmark::State& s) {
  expander_bench::opencv_doubling(s, cv::INTER_CUBIC);
}
void BM_OpenCV_Lanczos4_1080p(benchmark::State& s) {
  expander_bench::opencv_doubling(s, cv::INTER_LANCZOS4);
}
BENCHMARK(BM_OpenCV_Linear_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Cubic_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Lanczos4_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
// Initialised at namespace scope, so the table is printed before main runs the timings; the comma
// operator drops the void result and stores 0.
const int kQuality = (expander_bench::print_quality("vector form (szo)"), 0);
#endif

}  // namespace
