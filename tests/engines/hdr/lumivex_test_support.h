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
#include "runtime/heap2.h"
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

// The heap's high-water mark over a stretch of work. The heap serves the lowest free block that fits and
// writes the header of the rest at the end of the block it hands out, so a run fits every heap as large
// as the highest block end it reached, and that end is the highest granule the run wrote. arm() fills
// the free top of the heap with a pattern; reached() finds the highest granule that lost it.
struct HeapHighWater {
  const Heap2* heap;
  int64_t top = 0;                           // region offset of the free top when armed
  static constexpr uint8_t kPattern = 0xA5;  // never the low byte of a block size (a multiple of 16)
  explicit HeapHighWater(Environment* env) : heap(&env->heap) {}
  int64_t free_top() const {
    const Heap2Block* last = nullptr;
    for (const Heap2Block* b = heap->sentinel.next; b != nullptr; b = b->next) last = b;
    const uint8_t* end = heap->region_start + heap->region_size;
    if (last != nullptr && reinterpret_cast<const uint8_t*>(last) + last->size == end)
      return reinterpret_cast<const uint8_t*>(last) - heap->region_start;
    return heap->region_size;
  }
  void arm() {
    top = free_top();
    if (top + 16 < int64_t(heap->region_size))
      std::memset(heap->region_start + top + 16, kPattern, size_t(heap->region_size - top - 16));
  }
  // Bytes from the region start to the highest block end since arm().
  int64_t reached() const {
    uint64_t pattern;
    std::memset(&pattern, kPattern, sizeof pattern);
    for (int64_t o = int64_t(heap->region_size) - 16; o >= top + 16; o -= 16) {
      uint64_t v[2];
      std::memcpy(v, heap->region_start + o, sizeof v);
      if (v[0] != pattern || v[1] != pattern) return o;
    }
    return top;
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

// A bracket as a camera takes it: frame i is the scene at exposure gains[i] in linear light (gamma 2.2,
// clipped to 8 bits), its content moved by a few whole pixels, with a flat grey disk that moves from
// frame to frame, so that the ghost removal finds a region to repair. Up to ten frames. The scene is
// evaluated once and each frame maps it through a table, which keeps large brackets quick to make.
inline std::vector<Frame> moving_object_bracket(int32_t w, int32_t h, int32_t count = 3) {
  static const double gains[10] = {1.0, 0.25, 4.0, 0.5, 2.0, 0.35, 3.0, 0.7, 1.4, 0.18};
  static const int32_t shifts[10][2] = {{0, 0}, {3, -2}, {-2, 3}, {1, 1},  {-1, -2},
                                        {2, 2}, {-3, 0}, {0, -3}, {2, -1}, {-1, 2}};
  constexpr int32_t kMargin = 3;
  const int32_t bw = w + 2 * kMargin;
  std::vector<uint8_t> base(size_t(bw) * (h + 2 * kMargin));
  for (int32_t y = -kMargin; y < h + kMargin; ++y)
    for (int32_t x = -kMargin; x < w + kMargin; ++x) {
      const double v = scene(x, y);
      base[size_t(y + kMargin) * bw + x + kMargin] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    }
  const double r = (w < h ? w : h) * 0.08;
  std::vector<Frame> frames;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t lut[256];
    for (int32_t v = 0; v < 256; ++v) {
      const double lin = std::pow(v / 255.0, 2.2) * gains[i];
      lut[v] = uint8_t(255.0 * std::pow(lin > 1 ? 1 : lin, 1 / 2.2) + 0.5);
    }
    const int32_t dx = shifts[i][0], dy = shifts[i][1];
    const double ox = w * (0.4 + 0.1 * (i % 3)), oy = h * 0.5;
    Frame f(w, h);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = &base[size_t(y - dy + kMargin) * bw + kMargin - dx];
      for (int32_t x = 0; x < w; ++x) {
        const bool disk = (x - ox) * (x - ox) + (y - oy) * (y - oy) < r * r;
        f.y[size_t(y) * w + x] = lut[disk ? 60 : row[x]];
      }
    }
    std::vector<uint8_t> u(size_t(w / 2));
    for (int32_t xx = 0; xx < w / 2; ++xx)
      u[size_t(xx)] = uint8_t(128 + 20 * std::sin((xx - dx / 2.0) * 0.05));
    for (int32_t yy = 0; yy < (h + 1) / 2; ++yy) {
      const uint8_t v = uint8_t(128 + 15 * std::cos((yy - dy / 2.0) * 0.04));
      for (int32_t xx = 0; xx < w / 2; ++xx) {
        f.uv[size_t(yy) * w + 2 * xx] = u[size_t(xx)];
        f.uv[size_t(yy) * w + 2 * xx + 1] = v;
      }
    }
    frames.push_back(std::move(f));
  }
  return frames;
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

// A merge of copies of a bracket as the photo adapter drives it (the output is the first frame's own
// planes) in a work buffer of exactly the asked size: step mode for thread count 0, else run mode.
struct Merged {
  ErrorCode result = 0;
  uint32_t status = 0;
  Frame photo{0, 0};
};
inline Merged merge_bracket(const std::vector<Frame>& bracket, int32_t threads, uint32_t ghostRemoval = 1) {
  const int32_t w = bracket[0].w, h = bracket[0].h;
  Engine e(w, h, threads);
  EXPECT_EQ(e.buffer.size(), size_t(velnor_Lumivex_getBufferSize(w, h, "YUV420_SEMIPLANAR")));
  EXPECT_EQ(velnor_Lumivex_setGhostRemovalStatus(&e.handle, ghostRemoval), VNR_OK);
  std::vector<Frame> f = bracket;
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  std::vector<velnor_ImageData*> frames;
  for (auto& x : d) frames.push_back(&x);
  Merged m;
  m.result = velnor_Lumivex_merge(&e.handle, &d[0], frames.data(), uint32_t(frames.size()));
  if (threads == 0) {
    EXPECT_EQ(m.result, 1u);
    if (m.result == 1) m.result = run_steps(&e.handle);
  }
  m.status = velnor_Lumivex_getMergeStatus(&e.handle);
  m.photo = f[0];
  return m;
}

// The moving-object bracket of w x h merges at the asked size with every check passed, its ghost
// repaired (without ghost removal the photo has other bytes), and to the same bytes in run mode on each
// of the given thread counts.
inline void expect_bracket_merges(int32_t w, int32_t h, const std::vector<int32_t>& runThreads) {
  const std::vector<Frame> bracket = moving_object_bracket(w, h);
  const Merged step = merge_bracket(bracket, 0);
  EXPECT_EQ(step.result, 0u);
  EXPECT_EQ(step.status, 0u);  // aligned, plausible exposures, ghost area within the threshold
  EXPECT_FALSE(merge_bracket(bracket, 0, 0).photo == step.photo);
  for (int32_t threads : runThreads) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const Merged run = merge_bracket(bracket, threads);
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.status, 0u);
    EXPECT_TRUE(run.photo == step.photo);
  }
}

}  // namespace vnr::VNR_INSTANCE::lumivex_test
