// Shared pieces of the toolbox benchmarks: a caller image over its own planes, a toolbox with its own
// environment and worker pool, and the worker count of a benchmark argument (0: every core, at most 16).
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "allowed_processors.h"
#include "imageproc/imageproc.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE::imageproc_bench {

// A caller image over its own planes (pitch = row bytes).
struct Frame {
  std::vector<uint8_t> p0, p1;
  Image im{};
  Frame(int32_t w, int32_t h, int32_t format) {
    const int32_t bpp = plane0_pixel_bytes(format);
    p0.resize(size_t(w) * h * size_t(bpp));
    construct_Image(&im, nullptr);
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
    im.dat0 = p0.data();
    im.pitch0 = w * bpp;
    if (is_420_semiplanar(format)) {
      p1.resize(size_t(w) * ((h + 1) / 2));
      im.dat1 = p1.data();
      im.pitch1 = w;
    }
  }
};

// A toolbox on a work buffer of `bytes` bytes with a pool of `workers` workers.
struct Toolbox {
  std::vector<uint8_t> buffer;
  Environment env;
  ParallelExecutor ex;
  ImageProc proc;
  explicit Toolbox(int32_t workers, size_t bytes = size_t(64) << 20) : buffer(bytes) {
    construct_Environment(&env, buffer.data(), int32_t(buffer.size()));
    construct_ImageProc(&proc, &env);
    construct_ParallelExecutor(&ex, &env);
    ex.settings.requestedWorkers = workers;
    ex.settings.pin = 0;
    ParallelExecutor_init(&ex, workers, 64);
    ImageProc_setParallelExecutor(&proc, &ex);
  }
  ~Toolbox() {
    destruct_ImageProc(&proc);
    destruct_ParallelExecutor(&ex);
    destruct_Environment(&env);
  }
};

// A camera-like frame: a smooth picture with some texture, chroma varying around neutral.
inline void fill_camera(Frame& f) {
  for (int32_t y = 0; y < f.im.height; ++y)
    for (int32_t x = 0; x < f.im.width; ++x)
      f.p0[size_t(y) * f.im.width + x] =
          uint8_t(128 + 90 * ((x * 7 + y * 3) % 256 - 128) / 128 / 2 + (x ^ y) % 17);
  for (size_t i = 0; i < f.p1.size(); ++i) f.p1[i] = uint8_t(128 + int(i % 97) - 48);
}

inline int32_t all_workers() {
  const int32_t n = bench_support::allowed_processors();
  return n > 16 ? 16 : n;
}

inline int32_t workers_of(const benchmark::State& state) {
  return state.range(0) == 0 ? all_workers() : int32_t(state.range(0));
}

}  // namespace vnr::VNR_INSTANCE::imageproc_bench
