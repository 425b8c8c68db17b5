// Row-sized copies and fills through the library's own routines, beside the platform's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

void BM_CustomMemcpy(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint8_t> src(n + 4, 1), dst(n + 4);
  for (auto _ : state) {
    custom_memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CustomMemcpy)->Arg(64)->Arg(1920)->Arg(1 << 20);

void BM_CustomMemcpyUnaligned(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint8_t> src(n + 4, 1), dst(n + 4);
  for (auto _ : state) {
    custom_memcpy(dst.data() + 1, src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CustomMemcpyUnaligned)->Arg(1920);

void BM_Bit8Memcpy(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint8_t> src(n + 4, 1), dst(n + 4);
  for (auto _ : state) {
    bit8_memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Bit8Memcpy)->Arg(64)->Arg(1920)->Arg(1 << 20);

void BM_PlatformMemcpy(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  std::vector<uint8_t> src(n + 4, 1), dst(n + 4);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_PlatformMemcpy)->Arg(64)->Arg(1920)->Arg(1 << 20);

void BM_CustomMemset(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint8_t> dst(n + 4);
  for (auto _ : state) {
    custom_memset(dst.data() + 1, 0x5A, n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CustomMemset)->Arg(64)->Arg(1920)->Arg(1 << 20);

// The platform's fill at the same unaligned start as the custom fill above.
void BM_PlatformMemset(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  std::vector<uint8_t> dst(n + 4);
  for (auto _ : state) {
    std::memset(dst.data() + 1, 0x5A, n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_PlatformMemset)->Arg(64)->Arg(1920)->Arg(1 << 20);

}  // namespace
}  // namespace vnr::VNR_INSTANCE
