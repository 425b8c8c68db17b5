// Allocation and release through the work-buffer heap, with a number of blocks already live.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

void BM_Heap2MallocFree(benchmark::State& state) {
  std::vector<uint8_t> buf(4 << 20);
  Environment env;
  construct_Environment(&env, buf.data(), int32_t(buf.size()));
  // Live blocks with holes between them, so the first fit walks a list of free blocks.
  std::vector<void*> live;
  for (int64_t i = 0; i < state.range(0); ++i) {
    void* keep = env_alloc(&env, 64);
    void* hole = env_alloc(&env, 32);
    live.push_back(keep);
    env_release(&env, hole);
  }
  for (auto _ : state) {
    void* p = env_alloc(&env, 256);
    benchmark::DoNotOptimize(p);
    env_release(&env, p);
  }
  for (void* p : live) env_release(&env, p);
}
BENCHMARK(BM_Heap2MallocFree)->Arg(0)->Arg(16)->Arg(256);

}  // namespace
}  // namespace vnr::VNR_INSTANCE
