// Fixtures of the HDR merge tests: a core over its own heap and executor, and synthetic exposures of one
// textured scene with known shifts, as YUV 4:2:0 semi-planar frames in caller memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engines/hdr/lumivex_core.h"
#include "engines/hdr/lumivex_merge.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"
#include "velnor_lumivex.h"

namespace vnr::VNR_INSTANCE::lumivex_test {

// A core with the interface's initial parameters over its own heap, and an executor without workers on
// a second heap, so that the core's heap can be checked for blocks left behind.
struct CoreFixture {
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> executorBuffer;
  Environment env{};
  Environment executorEnv{};
  ParallelExecutor executor{};
  Lumivex core{};
  explicit CoreFixture(size_t bytes = 64u << 20, int32_t threads = 0)
      : buffer(bytes), executorBuffer(1u << 20) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
    EXPECT_EQ(construct_Environment(&executorEnv, executorBuffer.data(), int32_t(executorBuffer.size())),
              VNR_OK);
    EXPECT_EQ(construct_ParallelExecutor(&executor, &executorEnv), VNR_OK);
    executor.settings.requestedWorkers = 0;
    executor.settings.callerParticipates = 1;
    EXPECT_EQ(ParallelExecutor_init(&executor, 16, 16), VNR_OK);
    EXPECT_EQ(construct_Lumivex(&core, &env, threads), VNR_OK);
    core.executor = &executor;
    EXPECT_EQ(Lumivex_init(&core), VNR_OK);
    core.params =
        LumivexParams{1, 1, 6,  37641, 120,  {0, 128, 0, 255}, 1, {144, 224, 32, 112}, 100, 0, 8, 2, 8, 2,
                      1, 1, 85, 50,    32768};
  }
  ~CoreFixture() {
    if (!destructed) {
      Lumivex_cleanup(&core);
      destruct_Lumivex(&core);
    }
    destruct_ParallelExecutor(&executor);
  }
  // Destructs the core (its lock is a block of its heap) and tells whether every block of the core's
  // heap is then free and intact; the last call of a test.
  bool heap_clean() {
    destructed = true;
    const ErrorCode s = destruct_Lumivex(&core);
    return s == VNR_OK && destruct_Environment(&env) == VNR_OK;
  }
  bool destructed = false;
  // Sets the core up for a merge of frames into an output as Lumivex_merge does, without pushing.
  void attach(Image* output, Image** frames, int32_t n) {
    const int32_t w = output->width, h = output->height;
    core.ghostFactor = Lumivex_ghostShrinkFactor(w, h);
    core.maskFactor = Lumivex_maskShrinkFactor(w, h, core.params.mergeSmoothness);
    core.reliableRect[0] = 0, core.reliableRect[1] = 0, core.reliableRect[2] = w, core.reliableRect[3] = h;
    core.failure = 0;
    core.count = n;
    for (int32_t i = 0; i < n; ++i) core.images[i] = frames[i];
    core.images[n] = output;
    core.mergeStarted = 1;
    core.inPlace = output->dat0 == frames[0]->dat0;
  }
  // Runs the stack to its end on the calling thread; the last result.
  ErrorCode run() {
    ErrorCode r = 1;
    for (int i = 0; i < 100000 && r == 1; ++i) {
      r = Lumivex_runStep(&core);
    }
    return r;
  }
};

// The scene: smooth gradients, soft blobs and aperiodic value noise at two scales, luma about 0..255 at
// exposure 1.
inline double lattice(int64_t x, int64_t y) {
  uint32_t v = uint32_t(x * 73856093) ^ uint32_t(y * 19349663);
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return (v & 1023) / 1023.0 - 0.5;
}
inline double value_noise(double x, double y, double cell) {
  const double fx = x / cell, fy = y / cell;
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  const double tx = fx - x0, ty = fy - y0;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const int64_t ix = int64_t(x0), iy = int64_t(y0);
  const double a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1),
               d = lattice(ix + 1, iy + 1);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}
inline double scene(double x, double y) {
  double v = 110 + 30 * std::sin(x * 0.011) * std::cos(y * 0.013) + 0.05 * x - 0.04 * y;
  v += 90 * value_noise(x + 1000, y + 1000, 23.0) + 40 * value_noise(x + 3000, y + 500, 7.0);
  return v;
}

// A YUV420 semi-planar frame in caller memory.
struct Frame {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> y, uv;
  Frame(int32_t w_, int32_t h_) : w(w_), h(h_), y(size_t(w_) * h_), uv(size_t(w_) * ((h_ + 1) / 2)) {}
  velnor_ImageData desc() {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = uv.data();
    return d;
  }
  Image image(Environment* env) {
    Image im{};
    construct_Image(&im, env);
    uint8_t* planes[2] = {y.data(), uv.data()};
    EXPECT_EQ(Image_init(&im, w, h, planes, IMAGE_FORMAT_YUV420_SEMIPLANAR), VNR_OK);
    return im;
  }
  bool operator==(const Frame& o) const { return y == o.y && uv == o.uv; }
};

// The scene at exposure gain, shifted so that frame content moves by (dx, dy), clipped to 8 bits.
inline Frame exposure(int32_t w, int32_t h, double gain, double dx = 0, double dy = 0) {
  Frame f(w, h);
  for (int32_t yy = 0; yy < h; ++yy)
    for (int32_t xx = 0; xx < w; ++xx) {
      const double v = scene(xx - dx, yy - dy) * gain;
      f.y[size_t(yy) * w + xx] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    }
  for (int32_t yy = 0; yy < (h + 1) / 2; ++yy)
    for (int32_t xx = 0; xx < w / 2; ++xx) {
      const double u = 128 + 20 * std::sin((xx - dx / 2) * 0.05),
                   v = 128 + 15 * std::cos((yy - dy / 2) * 0.04);
      f.uv[size_t(yy) * w + 2 * xx] = uint8_t(u);
      f.uv[size_t(yy) * w + 2 * xx + 1] = uint8_t(v);
    }
  return f;
}

// An engine handle over its own work buffer.
struct Engine {
  std::vector<uint8_t> buffer;
  velnor_Lumivex handle = nullptr;
  Engine(int32_t w, int32_t h, int32_t threads, const velnor_SyscallCallback* cb = nullptr)
      : buffer(size_t(velnor_Lumivex_getBufferSize(w, h, "YUV420_SEMIPLANAR"))) {
    EXPECT_EQ(velnor_Lumivex_initialize(&handle, buffer.data(), int32_t(buffer.size()), threads, cb), VNR_OK);
    EXPECT_EQ(velnor_Lumivex_setImageFormat(&handle, "YUV420_SEMIPLANAR"), VNR_OK);
  }
  ~Engine() {
    if (handle != nullptr) {
      EXPECT_EQ(velnor_Lumivex_finalize(&handle), VNR_OK);
    }
  }
};

// Runs a step-mode merge to its end; returns the last result and counts the process calls.
inline ErrorCode run_steps(velnor_Lumivex* h, int32_t* calls = nullptr) {
  ErrorCode r = 1;
  int32_t n = 0;
  while (r == 1 && n < 100000) {
    r = velnor_Lumivex_process(h);
    ++n;
  }
  if (calls != nullptr) *calls = n;
  return r;
}

}  // namespace vnr::VNR_INSTANCE::lumivex_test
