// The path smoothers, one deshake (homography) or deshake6F32 (Q15 affine) call per frame of a seeded
// hand-shake path (translation and roll, 1280 × 720, output 1152 × 648), per smoother type. Beside the
// time, each benchmark reports the residual per-frame motion the corrected view keeps, at the crop's
// centre: "px" the mean shift in pixels and "deg" the mean roll in degrees (the raw path's figures are
// those of the motions themselves, "raw_px" and "raw_deg").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "runtime/environment.h"

namespace vnr::mstab3 {
namespace {

constexpr int32_t kW = 1280, kH = 720, kOw = 1152, kOh = 648;
constexpr int kFrames = 600;
const char* const kNames[] = {"Linear", "LinearF", "MidRange", "Spring", "Tripod", "OIS", "Exp"};

// Hand-shake: two tremor sines per axis plus seeded noise; a few pixels and a fraction of a degree.
std::vector<Mvec8Real> shake_path() {
  std::vector<Mvec8Real> path;
  uint64_t state = 2024;
  auto noise = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(int64_t(state >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
  };
  double px = 0, py = 0, pr = 0;
  for (int f = 0; f < kFrames; ++f) {
    const double x = 5.0 * std::sin(f * 0.61) + 2.0 * std::sin(f * 1.7) + 1.0 * noise();
    const double y = 4.0 * std::sin(f * 0.47 + 1.0) + 1.5 * std::sin(f * 2.1) + 1.0 * noise();
    const double r = (0.35 * std::sin(f * 0.53) + 0.1 * noise()) * M_PI / 180.0;
    Mvec8Real m;
    Mvec8Real_setIdentity(&m);
    const double dr = r - pr;
    m.m[0] = m.m[4] = std::cos(dr);
    m.m[1] = -std::sin(dr);
    m.m[3] = std::sin(dr);
    m.m[2] = x - px;
    m.m[5] = y - py;
    px = x;
    py = y;
    pr = r;
    path.push_back(m);
  }
  return path;
}

struct Smoother {
  std::vector<uint64_t> buffer = std::vector<uint64_t>(1 << 17);
  Environment env{};
  Deshaker d{};
  bool ok = false;
  explicit Smoother(uint32_t type) {
    ok = construct_Environment(&env, buffer.data(), int32_t(buffer.size() * 8)) == VNR_OK &&
         construct_Deshaker(&d, &env, type) == VNR_OK && Deshaker_init(&d, kW, kH, kOw, kOh) == VNR_OK;
  }
  ~Smoother() {
    destruct_Deshaker(&d);
    destruct_Environment(&env);
  }
  Mvec8Real step(const Mvec8Real& motion, bool affine) {
    Mvec8Real out;
    if (affine) {
      Mvec6F32 in, o;
      Deshaker_Util_Mvec8Real_toMvec6F32(&in, &motion);
      Deshaker_deshake6F32(&d, &o, &in);
      Deshaker_Util_Mvec6F32_toMvec8Real(&out, &o);
    } else {
      Mvec8Real in = motion;
      Deshaker_deshake(&d, &out, &in);
    }
    return out;
  }
};

// The shift at the origin and the roll of a motion.
void measure(const Mvec8Real& m, double* px, double* deg) {
  const double x = m.m[2] / m.m[8], y = m.m[5] / m.m[8];
  *px = std::sqrt(x * x + y * y);
  double s = 0.0;
  Deshaker_Util_calcZRotSin(&m, &s, 0);
  *deg = std::fabs(std::asin(s)) * 180.0 / M_PI;
}

// The mean residual per-frame motion of the corrected view: motion⁻¹ · C(n) · C(n - 1)⁻¹.
void residual(uint32_t type, bool affine, const std::vector<Mvec8Real>& path, double* px, double* deg) {
  Smoother s(type);
  Mvec8Real prev;
  Mvec8Real_setIdentity(&prev);
  double sp = 0.0, sd = 0.0;
  for (const Mvec8Real& m : path) {
    const Mvec8Real c = s.step(m, affine);
    Mvec8Real prevInv, mInv, r;
    Mvec8Real_inv(&prevInv, &prev);
    Mvec8Real_inv(&mInv, &m);
    Mvec8Real_mult(&r, &c, &prevInv);
    Mvec8Real_mult(&r, &mInv, &r);
    double p, d;
    measure(r, &p, &d);
    sp += p;
    sd += d;
    prev = c;
  }
  *px = sp / double(path.size());
  *deg = sd / double(path.size());
}

void BM_Deshake(benchmark::State& state) {
  const uint32_t type = uint32_t(state.range(0));
  const bool affine = state.range(1) != 0;
  static const std::vector<Mvec8Real> path = shake_path();
  Smoother s(type);
  if (!s.ok) {
    state.SkipWithError("smoother setup failed");
    return;
  }
  size_t f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.step(path[f], affine));
    f = f + 1 == path.size() ? 0 : f + 1;
  }
  double px, deg, rawPx = 0.0, rawDeg = 0.0;
  residual(type, affine, path, &px, &deg);
  for (const Mvec8Real& m : path) {
    double p, d;
    measure(m, &p, &d);
    rawPx += p / double(path.size());
    rawDeg += d / double(path.size());
  }
  state.counters["px"] = px;
  state.counters["deg"] = deg;
  state.counters["raw_px"] = rawPx;
  state.counters["raw_deg"] = rawDeg;
  state.SetLabel(std::string(kNames[type]) + (affine ? " deshake6F32" : " deshake"));
}

void types(benchmark::internal::Benchmark* b) {
  for (int64_t type = 0; type < 7; ++type) {
    if (type != 1) b->Args({type, 0});  // LinearF has no homography form
    b->Args({type, 1});
  }
}

BENCHMARK(BM_Deshake)->Apply(types);

}  // namespace
}  // namespace vnr::mstab3
