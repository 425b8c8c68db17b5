// The renderer: kernel choice by format, band ranges for 1, 2 and 4 or more workers, statuses, and the
// same bytes whether the bands are drawn by one thread or several.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "engines/moviestab/render/moviestab3_renderer.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::Frame;

std::mutex g_mutex;
std::vector<std::pair<int32_t, int32_t>> g_ranges;
int32_t g_result = 0;

int32_t recording_kernel(void* arg) {
  const auto* t = static_cast<const MovieStab3_RenderTask*>(arg);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ranges.emplace_back(t->firstBand, t->endBand);
  return g_result;
}

struct Executor {
  ParallelExecutor ex;
  explicit Executor(Environment* env, int32_t workers) {
    EXPECT_EQ(construct_ParallelExecutor(&ex, env), VNR_OK);
    ex.settings.requestedWorkers = workers - 1;
    ex.settings.callerParticipates = 1;
    ex.settings.pin = 0;
    EXPECT_EQ(ParallelExecutor_init(&ex, 8, 8), VNR_OK);
    EXPECT_EQ(ParallelExecutor_getNumberOfWorkers(&ex), workers);
  }
  ~Executor() { EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK); }
};

std::vector<std::pair<int32_t, int32_t>> ranges_for(int32_t workers, int32_t rows) {
  test::Env env(4 << 20);
  MovieStab3_RendererParams lattice;
  EXPECT_EQ(construct_MovieStab3_RendererParams(&lattice, env.get()), VNR_OK);
  lattice.rows = rows;
  lattice.columns = 2;
  Frame out(16, 16, IMAGE_FORMAT_YUV420_SEMIPLANAR), src(16, 16, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  MovieStab3_Renderer r;
  EXPECT_EQ(construct_MovieStab3_Renderer(&r, env.get()), VNR_OK);
  g_ranges.clear();
  g_result = 0;
  if (workers == 1) {
    EXPECT_EQ(MovieStab3_Renderer_init(&r, 16, 16, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0, nullptr), VNR_OK);
    r.draw = recording_kernel;
    EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_OK);
  } else {
    Executor e(env.get(), workers);
    EXPECT_EQ(MovieStab3_Renderer_init(&r, 16, 16, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0, &e.ex), VNR_OK);
    r.draw = recording_kernel;
    EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_OK);
  }
  auto v = g_ranges;
  std::sort(v.begin(), v.end());
  return v;
}

using Ranges = std::vector<std::pair<int32_t, int32_t>>;

TEST(Renderer, BandRangesByWorkerCount) {
  EXPECT_EQ(ranges_for(1, 10), (Ranges{{0, 9}}));
  EXPECT_EQ(ranges_for(2, 10), (Ranges{{0, 4}, {4, 8}, {8, 9}}));
  EXPECT_EQ(ranges_for(2, 9), (Ranges{{0, 4}, {4, 8}}));
  EXPECT_EQ(ranges_for(4, 10), (Ranges{{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 9}}));
  EXPECT_EQ(ranges_for(4, 4), (Ranges{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 3}}));
  EXPECT_EQ(ranges_for(5, 10), (Ranges{{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 9}}));
}

TEST(Renderer, FormatsAndRefusals) {
  test::Env env;
  MovieStab3_Renderer r;
  ASSERT_EQ(construct_MovieStab3_Renderer(&r, env.get()), VNR_OK);
  EXPECT_EQ(r.draw, MovieStab3_Yuv420Semiplanar_draw);
  ASSERT_EQ(MovieStab3_Renderer_init(&r, 64, 48, IMAGE_FORMAT_YUV420_PLANAR, 0, nullptr), VNR_OK);
  EXPECT_EQ(r.draw, MovieStab3_Yuv420Planar_draw);
  ASSERT_EQ(MovieStab3_Renderer_init(&r, 64, 48, IMAGE_FORMAT_YVU420_SEMIPLANAR, 0, nullptr), VNR_OK);
  EXPECT_EQ(r.draw, MovieStab3_Yuv420Semiplanar_draw);
  // A refused format leaves no kernel, so render cannot draw another layout.
  Frame out(64, 48, IMAGE_FORMAT_YUV420_SEMIPLANAR), src(64, 48, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  MovieStab3_RendererParams lattice;
  ASSERT_EQ(construct_MovieStab3_RendererParams(&lattice, env.get()), VNR_OK);
  const Rect clamp{0, 0, 64, 48};
  ASSERT_EQ(MovieStab3_RendererParams_initVertical(&lattice, &clamp, 64, 48, 8), VNR_OK);
  EXPECT_EQ(MovieStab3_Renderer_init(&r, 64, 48, IMAGE_FORMAT_YUV422_PLANAR, 0, nullptr),
            VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_ERROR_STATE);
  // Odd output widths are refused: the kernels write the chroma of each even column as a whole pair.
  EXPECT_EQ(MovieStab3_Renderer_init(&r, 63, 48, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0, nullptr),
            VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_ERROR_STATE);
  ASSERT_EQ(MovieStab3_Renderer_init(&r, 64, 48, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0, nullptr), VNR_OK);
  // Images of another layout than the kernel draws, and missing arguments.
  Frame planar(64, 48, IMAGE_FORMAT_YUV420_PLANAR);
  EXPECT_EQ(MovieStab3_Renderer_render(&r, &planar.image, &src.image, &lattice), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, nullptr, &lattice), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, nullptr), VNR_ERROR_PARAM);
  src.fill_random(1);
  ASSERT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_OK);
  EXPECT_TRUE(out.same_pixels(src));
  EXPECT_EQ(destruct_MovieStab3_RendererParams(&lattice), VNR_OK);
  EXPECT_EQ(destruct_MovieStab3_Renderer(&r), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(Renderer, KernelStatusesReachTheResult) {
  test::Env env;
  MovieStab3_RendererParams lattice;
  ASSERT_EQ(construct_MovieStab3_RendererParams(&lattice, env.get()), VNR_OK);
  lattice.rows = 9;
  lattice.columns = 2;
  Frame out(16, 16, IMAGE_FORMAT_YUV420_SEMIPLANAR), src(16, 16, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  MovieStab3_Renderer r;
  ASSERT_EQ(construct_MovieStab3_Renderer(&r, env.get()), VNR_OK);
  g_result = int32_t(VNR_ERROR_MALLOC);
  r.draw = recording_kernel;
  EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_ERROR_MALLOC);
  {
    Executor e(env.get(), 4);
    r.executor = &e.ex;
    EXPECT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_ERROR_MALLOC);
  }
  g_result = 0;
}

TEST(Renderer, ParallelBandsGiveTheSameFrame) {
  test::Env env(8 << 20);
  for (int32_t f : {int32_t(IMAGE_FORMAT_YUV420_PLANAR), int32_t(IMAGE_FORMAT_YUV420_SEMIPLANAR)}) {
    Frame src(352, 288, f), one(320, 256, f), many(320, 256, f);
    src.fill_random(uint32_t(f));
    MovieStab3_RendererParams lattice;
    ASSERT_EQ(construct_MovieStab3_RendererParams(&lattice, env.get()), VNR_OK);
    const Rect clamp{0, 0, 352, 288};
    ASSERT_EQ(MovieStab3_RendererParams_init(&lattice, &clamp, 320, 256, 8), VNR_OK);
    Mvec8Real m = test::shift8(14.3, 9.7);
    m.m[1] = 0.02;
    m.m[3] = -0.015;
    ASSERT_EQ(MovieStab3_RendererParams_calc(&lattice, &m), VNR_OK);
    MovieStab3_Renderer r;
    ASSERT_EQ(construct_MovieStab3_Renderer(&r, env.get()), VNR_OK);
    ASSERT_EQ(MovieStab3_Renderer_init(&r, 320, 256, f, 0, nullptr), VNR_OK);
    ASSERT_EQ(MovieStab3_Renderer_render(&r, &one.image, &src.image, &lattice), VNR_OK);
    for (int32_t workers : {2, 4, 8}) {
      Executor e(env.get(), workers);
      ASSERT_EQ(MovieStab3_Renderer_init(&r, 320, 256, f, 0, &e.ex), VNR_OK);
      ASSERT_EQ(MovieStab3_Renderer_render(&r, &many.image, &src.image, &lattice), VNR_OK);
      EXPECT_TRUE(many.same_pixels(one)) << f << " workers " << workers;
    }
    // The lattice mapping split over two tasks gives the same positions.
    std::vector<double> before(lattice.mappedX, lattice.mappedX + lattice.columns * lattice.rows);
    {
      Executor e(env.get(), 3);
      lattice.executor = &e.ex;
      lattice.phase = 0;
      ASSERT_EQ(MovieStab3_RendererParams_calc(&lattice, &m), VNR_OK);
      lattice.executor = nullptr;
    }
    EXPECT_EQ(std::vector<double>(lattice.mappedX, lattice.mappedX + lattice.columns * lattice.rows), before);
    EXPECT_EQ(destruct_MovieStab3_RendererParams(&lattice), VNR_OK);
  }
  EXPECT_TRUE(env.clean());
}

// An odd output height: the last row is drawn alone, inside planes of exactly the layout's rows, and an
// identity lattice reproduces the source there as everywhere, in every layout.
TEST(Renderer, OddOutputHeightDrawsTheLastRowAlone) {
  test::Env env;
  for (int32_t f :
       {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR}) {
    for (int32_t h : {47, 49, 33}) {
      SCOPED_TRACE(testing::Message() << "format " << f << " height " << h);
      MovieStab3_Renderer r;
      ASSERT_EQ(construct_MovieStab3_Renderer(&r, env.get()), VNR_OK);
      ASSERT_EQ(MovieStab3_Renderer_init(&r, 64, h, f, 0, nullptr), VNR_OK);
      Frame src(64, h, f), out(64, h, f);
      src.fill_random(uint32_t(h + f));
      MovieStab3_RendererParams lattice;
      ASSERT_EQ(construct_MovieStab3_RendererParams(&lattice, env.get()), VNR_OK);
      const Rect clamp{0, 0, 64, h};
      ASSERT_EQ(MovieStab3_RendererParams_initVertical(&lattice, &clamp, 64, h, 2), VNR_OK);
      ASSERT_EQ(MovieStab3_Renderer_render(&r, &out.image, &src.image, &lattice), VNR_OK);
      EXPECT_TRUE(out.same_pixels(src));
      EXPECT_EQ(destruct_MovieStab3_RendererParams(&lattice), VNR_OK);
      EXPECT_EQ(destruct_MovieStab3_Renderer(&r), VNR_OK);
    }
  }
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
