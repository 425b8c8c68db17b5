// Fixtures of the software-stabiliser tests: a textured scene that frames are cut from at chosen
// offsets, and allocation and thread-start hooks that fail on request.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "src/frameinfo.h"

namespace zvstab_test {

// Smooth random texture with fine grain, deterministic for a seed.
inline std::vector<uint8_t> make_scene(int w, int h, uint32_t seed) {
  std::vector<double> acc(static_cast<size_t>(w) * h, 128.0);
  uint32_t s = seed;
  auto rnd = [&s]() {
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 16777216.0 * 2.0 - 1.0;
  };
  const int cells[3] = {23, 9, 4};
  const double amps[3] = {60.0, 35.0, 20.0};
  for (int l = 0; l < 3; ++l) {
    const int c = cells[l];
    const int gw = w / c + 2, gh = h / c + 2;
    std::vector<double> g(static_cast<size_t>(gw) * gh);
    for (double& v : g) v = rnd();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int ix = x / c, iy = y / c;
        const double fx = static_cast<double>(x % c) / c, fy = static_cast<double>(y % c) / c;
        const double* p = &g[static_cast<size_t>(iy) * gw + ix];
        acc[static_cast<size_t>(y) * w + x] += amps[l] * (p[0] * (1 - fx) * (1 - fy) + p[1] * fx * (1 - fy) +
                                                          p[gw] * (1 - fx) * fy + p[gw + 1] * fx * fy);
      }
    }
  }
  std::vector<uint8_t> out(acc.size());
  for (size_t i = 0; i < acc.size(); ++i) {
    const double v = acc[i] + 8.0 * rnd();
    out[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  return out;
}

// The w x h window of a scene whose top-left corner is (ox, oy).
inline std::vector<uint8_t> cut(const std::vector<uint8_t>& scene, int sw, int ox, int oy, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * w + x] = scene[static_cast<size_t>(y + oy) * sw + x + ox];
  return out;
}

// Allocation hook that fails from the n-th call on (counting from 0); restores the module's hook on
// destruction.
struct FailingAlloc {
  static inline int calls = 0;
  static inline int fail_from = 0;
  VSAllocFunc saved;
  explicit FailingAlloc(int from) : saved(vs_zalloc) {
    calls = 0;
    fail_from = from;
    vs_zalloc = [](size_t n) -> void* { return calls++ >= fail_from ? nullptr : vsZeroAlloc(n); };
  }
  ~FailingAlloc() { vs_zalloc = saved; }
};

// Thread-start hook that refuses the starts whose running number (from 0) is in the mask.
struct FailingThreads {
  static inline int calls = 0;
  static inline uint32_t mask = 0;
  VSThreadStart saved;
  explicit FailingThreads(uint32_t m) : saved(vs_thread_start) {
    calls = 0;
    mask = m;
    vs_thread_start = [](pthread_t* t, void* (*main)(void*), void* arg) -> int {
      const int i = calls++;
      if (i < 32 && (mask >> i) & 1u) return 11;
      return pthread_create(t, nullptr, main, arg);
    };
  }
  ~FailingThreads() { vs_thread_start = saved; }
};

}  // namespace zvstab_test
