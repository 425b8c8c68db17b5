// The learned 2x expander in its 32-bit scalar form (multi-frame noise-reduction build).
#include "expander_bench_common.h"

namespace {

void BM_Expand2Scalar_1080p_OneWorker(benchmark::State& s) {
  expander_bench::doubling(s, 1);
}
void BM_Expand2Scalar_1080p_AllWorkers(benchmark::State& s) {
  expander_bench::doubling(s, bench_support::allowed_processors());
}
BENCHMARK(BM_Expand2Scalar_1080p_OneWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand2Scalar_1080p_AllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
#if VNR_BENCH_WITH_OPENCV
const int kQuality = (expander_bench::print_quality("scalar form (hsw)"), 0);
#endif

}  // namespace
