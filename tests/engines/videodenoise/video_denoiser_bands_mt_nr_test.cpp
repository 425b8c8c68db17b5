// The banded passes of the spatial chroma filter on several workers.
#include <gtest/gtest.h>

#include "engines/videodenoise/spatial/video_denoiser.h"
#include "runtime/parallel_executor.h"
#include "videodenoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

Frame filtered(int32_t workers, uint32_t seed) {
  TestHeap heap;
  ParallelExecutor ex{};
  EXPECT_EQ(construct_ParallelExecutor(&ex, &heap.env), VNR_OK);
  ex.settings.requestedWorkers = workers;
  ex.settings.pin = 0;
  EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
  VideoDenoiser vd{};
  construct_VideoDenoiser(&vd, &heap.env);
  vd.executor = &ex;
  EXPECT_EQ(VideoDenoiser_init(&vd), VNR_OK);
  vd.level = 4;
  Frame f(320, 200, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  f.fill_random(seed, 70, 150);
  View v(&heap.env, f);
  EXPECT_EQ(VideoDenoiser_reduceNoise(&vd, &v.image), VNR_OK);
  destruct_VideoDenoiser(&vd);
  destruct_ParallelExecutor(&ex);
  return f;
}

TEST(VideoDenoiserBands, SeveralWorkersGiveRepeatableBytes) {
  // Bands read their neighbours' columns as they were when the pass began, so the result does not
  // depend on how the workers interleave.
  const Frame first = filtered(4, 9);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(filtered(4, 9) == first);
  // Away from the band edges the bands give the one-band result.
  const Frame one = filtered(1, 9);
  EXPECT_EQ(first.y, one.y);
  // (240 / 4) & ~15 = 48: bands start at 40, 88, 136, 184; chroma columns 20..23 lie far from them.
  for (int32_t r = 20; r < 80; ++r) {
    for (int32_t c = 0; c < 2; ++c) {
      EXPECT_EQ(const_cast<Frame&>(first).chroma(r, 21, c), const_cast<Frame&>(one).chroma(r, 21, c));
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
