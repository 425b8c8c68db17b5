// The tile scheduler: its geometry, refusals, and runs whose stages read their neighbours' pixels giving
// the image of the sequential loop (each stage over the tiles in raster order) for any worker count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "denoise/nr_block_filter.h"
#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// An image of words with a frame of `reach` pixels around the scheduled rectangle.
struct Plane32 {
  int w, h, frame;
  std::vector<uint32_t> px;
  uint32_t& at(int x, int y) { return px[size_t(y + frame) * w + size_t(x + frame)]; }
};

struct StageArg {
  Plane32* img;
  int stage;
  int reach;
  std::atomic<int>* calls;
};

// Mixes the pixel with its eight neighbours `reach` pixels away, so the result depends on which of them
// this stage has already rewritten.
int32_t mixing_stage(void* a, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* s = static_cast<StageArg*>(a);
  Plane32& p = *s->img;
  const int d = s->reach;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint32_t v = p.at(x, y) * 0x9E3779B1u + uint32_t(s->stage);
      const int off[8][2] = {{-d, -d}, {0, -d}, {d, -d}, {-d, 0}, {d, 0}, {-d, d}, {0, d}, {d, d}};
      for (int k = 0; k < 8; ++k) v = (v ^ p.at(x + off[k][0], y + off[k][1])) * 0x85EBCA77u + uint32_t(k);
      p.at(x, y) = v ^ (v >> 13);
    }
  }
  if (s->calls) s->calls->fetch_add(1);
  return 0;
}

Plane32 make_plane(const Rect& r, int reach) {
  Plane32 p{r.right + 2 * reach, r.bottom + 2 * reach, reach, {}};
  p.px.resize(size_t(p.w) * p.h);
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = uint32_t(i * 2654435761u + 12345u);
  return p;
}

// The sequential loop the wavefront must reproduce.
void sequential(Plane32& p, const Rect& r, int stages, int reach, int runs) {
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int t = ((std::max(W, H) / 8) + 31) & ~31;
  for (int run = 0; run < runs; ++run) {
    for (int k = 0; k < stages; ++k) {
      StageArg a{&p, k, reach, nullptr};
      for (int y = r.top; y < r.bottom; y += t)
        for (int x = r.left; x < r.right; x += t)
          mixing_stage(&a, x, y, std::min(x + t, r.right), std::min(y + t, r.bottom));
    }
  }
}

// One scheduler with `workers` workers (-1 all); queueCapacity > 0 shrinks a borrowed executor's queue.
struct Scheduler {
  TestHeap* heap;
  NRBlockFilter f{};
#if VNR_NRBF_BORROWS_EXECUTOR
  ParallelExecutor ex{};
  Scheduler(TestHeap* h, int workers, int queueCapacity = 16) : heap(h) {
    construct_ParallelExecutor(&ex, &h->env);
    ex.settings.requestedWorkers = workers;
    EXPECT_EQ(ParallelExecutor_init(&ex, 16, queueCapacity), VNR_OK);
    construct_NRBlockFilter(&f, &h->env, &ex);
  }
  ~Scheduler() {
    destruct_NRBlockFilter(&f);
    destruct_ParallelExecutor(&ex);
  }
#else
  Scheduler(TestHeap* h, int workers, int = 16) : heap(h) {
    construct_NRBlockFilter(&f, &h->env);
    f.executor.settings.requestedWorkers = workers;
  }
  ~Scheduler() {
    destruct_NRBlockFilter(&f);
  }
#endif
};

TEST(NRBlockFilter, TileSizeAndGridFollowTheLongerSide) {
  struct G {
    Rect r;
    int t, C, R;
  } const table[] = {
      {{20, 20, 3980, 2980}, 512, 10, 8},  // a 4000 x 3000 photo with margin 20
      {{0, 0, 1880, 1040}, 256, 10, 7},    // last column 88 wide, last row 16 high
      {{5, 5, 95, 55}, 32, 5, 4},          // 100 x 60 with margin 5
      {{0, 0, 255, 10}, 32, 10, 3},        // longer side 255
      {{0, 0, 10, 264}, 64, 3, 7},         // longer side 264
      {{0, 0, 2000, 100}, 256, 10, 3},     // one row of tiles
      {{3, 4, 11, 5}, 32, 3, 3},           // longer side 8: one tile
  };
  TestHeap heap;
  for (const G& g : table) {
    Scheduler s(&heap, 1);
    ASSERT_EQ(NRBlockFilter_init(&s.f, nullptr, &g.r), VNR_OK);
    EXPECT_EQ(s.f.tileSize, g.t);
    EXPECT_EQ(s.f.columns, g.C);
    EXPECT_EQ(s.f.rows, g.R);
    EXPECT_EQ(s.f.count, 0);
  }
  // With an output rectangle the last tile column and row are dropped.
  Scheduler s(&heap, 1);
  const Rect r{20, 20, 3980, 2980};
  Rect out{};
  ASSERT_EQ(NRBlockFilter_init(&s.f, &out, &r), VNR_OK);
  EXPECT_EQ(s.f.columns, 9);
  EXPECT_EQ(s.f.rows, 7);
  EXPECT_EQ(out.left, 20);
  EXPECT_EQ(out.top, 20);
  EXPECT_EQ(out.right, 20 + 512 * 7);
  EXPECT_EQ(out.bottom, 20 + 512 * 5);
}

TEST(NRBlockFilter, RefusesRectanglesWithoutTilesAndANinthStage) {
  TestHeap heap;
  Scheduler s(&heap, 1);
  const Rect bad[] = {{0, 0, 7, 7}, {10, 10, 10, 50}, {10, 10, 50, 9}, {5, 5, 3, 3}};
  for (const Rect& r : bad) EXPECT_EQ(NRBlockFilter_init(&s.f, nullptr, &r), VNR_ERROR_PARAM);
  const Rect r{0, 0, 64, 64};
  ASSERT_EQ(NRBlockFilter_init(&s.f, nullptr, &r), VNR_OK);
  StageArg a{nullptr, 0, 1, nullptr};
  for (int k = 0; k < 8; ++k) ASSERT_EQ(NRBlockFilter_addFilter(&s.f, mixing_stage, &a), VNR_OK);
  EXPECT_EQ(NRBlockFilter_addFilter(&s.f, mixing_stage, &a), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(s.f.count, 8);
  // Re-initialising clears the stages; a run without stages calls nothing.
  ASSERT_EQ(NRBlockFilter_init(&s.f, nullptr, &r), VNR_OK);
  EXPECT_EQ(s.f.count, 0);
  EXPECT_EQ(NRBlockFilter_run(&s.f), VNR_OK);
}

struct RunCase {
  Rect r;
  int stages;
  int runs;
};

// starve: the heap is exhausted after init, so every fork fails for want of a task record; the tiles
// still run (on the task that found them ready) and run reports the failure.
void expect_wavefront_is_sequential(int workers, int queueCapacity, const RunCase& c, bool starve = false) {
  TestHeap heap;
  const int reach =
      std::min(32, std::max(1, (std::max(c.r.right - c.r.left, c.r.bottom - c.r.top) / 8 + 31) & ~31));
  Plane32 got = make_plane(c.r, reach);
  Plane32 want = got;
  sequential(want, c.r, c.stages, reach, c.runs);

  Scheduler s(&heap, workers, queueCapacity);
  ASSERT_EQ(NRBlockFilter_init(&s.f, nullptr, &c.r), VNR_OK);
  std::atomic<int> calls{0};
  std::vector<StageArg> args;
  for (int k = 0; k < c.stages; ++k) args.push_back({&got, k, reach, &calls});
  for (int k = 0; k < c.stages; ++k)
    ASSERT_EQ(NRBlockFilter_addFilter(&s.f, mixing_stage, &args[size_t(k)]), VNR_OK);
  std::vector<void*> taken;
#if !VNR_HEAP_SYSTEM
  if (starve) taken = exhaust(&heap.env);
#endif
  const ErrorCode expected = starve ? VNR_ERROR_MALLOC : VNR_OK;
  for (int run = 0; run < c.runs; ++run) EXPECT_EQ(NRBlockFilter_run(&s.f), expected);
  for (void* p : taken) env_release(&heap.env, p);
  const int tiles = (s.f.columns - 2) * (s.f.rows - 2);
  EXPECT_EQ(calls.load(), tiles * c.stages * c.runs);
  EXPECT_TRUE(got.px == want.px);
}

TEST(NRBlockFilter, WavefrontEqualsSequentialLoopForAnyWorkerCount) {
  const RunCase cases[] = {
      {{4, 4, 132, 100}, 6, 1},   // 4 x 3 tiles, six stages
      {{2, 3, 66, 67}, 1, 1},     // 2 x 2 tiles, one stage
      {{1, 1, 300, 40}, 3, 1},    // one row of tiles
      {{1, 1, 40, 300}, 3, 1},    // one column
      {{1, 1, 30, 20}, 4, 1},     // a single tile
      {{3, 3, 259, 195}, 5, 2},   // exact multiples of the tile size, run twice
      {{8, 8, 1000, 300}, 8, 1},  // partial last tiles, all eight stages
  };
  for (int workers : {1, 2, -1}) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "workers " << workers << " rect " << c.r.right << " x " << c.r.bottom);
      expect_wavefront_is_sequential(workers, 16, c);
    }
  }
}

#if !VNR_HEAP_SYSTEM
TEST(NRBlockFilter, FailedForksStillRunEveryTileAndAreReported) {
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    expect_wavefront_is_sequential(workers, 16, {{4, 4, 500, 420}, 4, 2}, true);
    expect_wavefront_is_sequential(workers, 16, {{1, 1, 300, 40}, 3, 1}, true);
  }
}
#endif

#if VNR_NRBF_BORROWS_EXECUTOR
TEST(NRBlockFilter, RefusedForksRunOnTheTaskThatFoundTheTileReady) {
  // A borrowed executor whose queue holds a single task: most forks are refused, and the result stays.
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    expect_wavefront_is_sequential(workers, 1, {{4, 4, 500, 420}, 6, 1});
  }
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
