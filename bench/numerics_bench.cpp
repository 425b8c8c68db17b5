// Cost of the hot numerics beside the C library's functions on the same inputs.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/double.h"
#include "runtime/rawdouble.h"

namespace {

using namespace vnr::hsw;

// Times numeric routines by cycling through fixed tables of random doubles, so that paired results
// differ only in the function called. Both tables are filled during static initialisation from a
// constant seed, and each BM_ function passes one of them with a lambda to run(), the shared loop
// that also reports calls per second. Double_mul, Double_div and Double_sqrt work on the bit
// pattern of a double, hence the bit_cast in their lambdas.
std::vector<double> inputs(double lo, double hi) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> real(lo, hi);
  std::vector<double> v(4096);
  for (double& x : v) x = real(rng);
  return v;
}

template <typename F>
void run(benchmark::State& state, const std::vector<double>& in, F f) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(in[i]));
    // The mask wraps the index without a division and needs a power-of-two table size: with 4096
    // entries, 4095 + 1 becomes 0. Another size would skip entries.
    i = (i + 1) & (in.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

const std::vector<double> kExpInputs = inputs(-20.0, 20.0);
const std::vector<double> kPositiveInputs = inputs(1e-3, 1e6);

void BM_RawDouble_exp(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return RawDouble_exp(x); });
}
void BM_libm_exp(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return std::exp(x); });
}
void BM_RawDouble_sqrt(benchmark::State& s) {
  run(s, kPositiveInputs, [](double x) { return RawDouble_sqrt(x); });
}
void BM_libm_sqrt(benchmark::State& s) {
  run(s, kPositiveInputs, [](double x) { return std::sqrt(x); });
}
void BM_RawDouble_cos(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return RawDouble_cos(x); });
}
void BM_libm_cos(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return std::cos(x); });
}
// The second argument turns negative above x = 3, so the inputs reach three quadrants: x = -5
// gives (-5, 8), x = 1 gives (1, 2), x = 10 gives (10, -7).
void BM_RawDouble_atan2(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return RawDouble_atan2(x, 3.0 - x); });
}
void BM_libm_atan2(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return std::atan2(x, 3.0 - x); });
}

// Double_mul and Double_div against the FPU's multiply and divide of the same values.
void BM_Double_mul(benchmark::State& s) {
  // The integer holds the bits of 3.141592653589793, the factor in BM_fpu_mul.
  run(s, kExpInputs, [](double x) { return Double_mul(std::bit_cast<Double>(x), 0x400921FB54442D18ull); });
}
void BM_fpu_mul(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return x * 3.141592653589793; });
}
void BM_Double_div(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return Double_div(0x400921FB54442D18ull, std::bit_cast<Double>(x)); });
}
void BM_fpu_div(benchmark::State& s) {
  run(s, kExpInputs, [](double x) { return 3.141592653589793 / x; });
}
void BM_Double_sqrt(benchmark::State& s) {
  run(s, kPositiveInputs, [](double x) { return Double_sqrt(std::bit_cast<Double>(x)); });
}

BENCHMARK(BM_RawDouble_exp);
BENCHMARK(BM_libm_exp);
BENCHMARK(BM_RawDouble_sqrt);
BENCHMARK(BM_libm_sqrt);
BENCHMARK(BM_RawDouble_cos);
BENCHMARK(BM_libm_cos);
BENCHMARK(BM_RawDouble_atan2);
BENCHMARK(BM_libm_atan2);
BENCHMARK(BM_Double_mul);
BENCHMARK(BM_fpu_mul);
BENCHMARK(BM_Double_div);
BENCHMARK(BM_fpu_div);
BENCHMARK(BM_Double_sqrt);

}  // namespace
