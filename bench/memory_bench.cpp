// Row-sized and frame-sized copies and fills through the library's own routines (the word copy, the byte
// copy and the fill), beside the platform's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A copy of n bytes between separate buffers, dst_offset bytes into the destination's.
template <class Copy>
void copy_bench(benchmark::State& state, int dst_offset, const Copy& copy) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint8_t> src(n + 4, 1), dst(n + 4);
  for (auto _ : state) {
    copy(dst.data() + dst_offset, src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_CustomMemcpy(benchmark::State& state) {
  copy_bench(state, 0, custom_memcpy);
}
BENCHMARK(BM_CustomMemcpy)->Arg(64)->Arg(1920)->Arg(1 << 20);

void BM_CustomMemcpyUnaligned(benchmark::State& state) {
  copy_bench(state, 1, custom_memcpy);
}
BENCHMARK(BM_CustomMemcpyUnaligned)->Arg(1920);

void BM_Bit8Memcpy(benchmark::State& state) {
  copy_bench(state, 0, bit8_memcpy);
}
BENCHMARK(BM_Bit8Memcpy)->Arg(64)->Arg(1920)->Arg(1 << 20);

void BM_PlatformMemcpy(benchmark::State& state) {
  copy_bench(state, 0, [](void* d, const void* s, uint32_t n) { std::memcpy(d, s, n); });
}
BENCHMARK(BM_PlatformMemcpy)->Arg(64)->Arg(1920)->Arg(1 << 20);

// A fill of n bytes from one byte past the buffer's start.
template <class Fill>
void fill_bench(benchmark::State& state, const Fill& fill) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint8_t> dst(n + 4);
  for (auto _ : state) {
    fill(dst.data() + 1, 0x5A, n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_CustomMemset(benchmark::State& state) {
  fill_bench(state, custom_memset);
}
BENCHMARK(BM_CustomMemset)->Arg(64)->Arg(1920)->Arg(1 << 20);

void BM_PlatformMemset(benchmark::State& state) {
  fill_bench(state, [](void* d, int32_t c, uint32_t n) { std::memset(d, c, n); });
}
BENCHMARK(BM_PlatformMemset)->Arg(64)->Arg(1920)->Arg(1 << 20);

}  // namespace
}  // namespace vnr::VNR_INSTANCE
