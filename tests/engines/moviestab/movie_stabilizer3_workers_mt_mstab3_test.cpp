// The stabiliser's forked work (the detection shrink in row strips, the residual bands, the base-image
// swap beside the smoother, the renderer's bands) gives the same frames and motions whatever the number of
// workers: a shaky clip run with one worker and with eight.
#include <gtest/gtest.h>

#include <vector>

#include "engines/moviestab/interface/movie_stabilizer3.h"
#include "stabilizer_clip_support.h"

namespace {

using ms3test::Frame;
using ms3test::Layout;

struct ClipRun {
  std::vector<std::vector<uint8_t>> luma, chroma;
  std::vector<std::vector<double>> motion;
  std::vector<uint32_t> flags;
};

ClipRun run_clip(int32_t workers) {
  const int32_t w = 320, h = 240, ow = 288, oh = 216;
  const ms3test::Scene scene(w + 96, h + 96, 23);
  ms3test::Stabilizer st(w, h, ow, oh, Layout::nv21, 2);
  velnor_MovieStabilizer3* hd = st.get();
  auto* ctx = static_cast<vnr::mstab3::MovieStabilizer3Context*>(hd->context);
  ctx->executor.settings.requestedWorkers = workers;
  EXPECT_EQ(velnor_MovieStabilizer3_start(hd), VNR_OK);
  EXPECT_EQ(vnr::mstab3::ParallelExecutor_getNumberOfWorkers(&ctx->executor), workers);
  ClipRun r;
  for (int32_t k = 0; k < 10; ++k) {
    const Frame in = ms3test::view(scene, w, h, Layout::nv21, ms3test::hand_shake(k, 4.0, 0.003));
    Frame out(ow, oh, Layout::nv21);
    uint32_t flags = 0;
    EXPECT_EQ(velnor_MovieStabilizer3_process(hd, &in.data, &out.data, &flags), VNR_OK);
    velnor_MotionData md{};
    EXPECT_EQ(velnor_MovieStabilizer3_getMotionData(hd, &md), VNR_OK);
    r.luma.push_back(out.y);
    r.chroma.push_back(out.c1);
    r.motion.emplace_back(md.motion, md.motion + 9);
    r.flags.push_back(flags);
  }
  return r;
}

TEST(MovieStabilizer3Workers, OneAndEightWorkersGiveTheSameFramesAndMotions) {
  const ClipRun one = run_clip(1);
  const ClipRun eight = run_clip(8);
  ASSERT_EQ(one.luma.size(), eight.luma.size());
  for (size_t k = 0; k < one.luma.size(); ++k) {
    EXPECT_EQ(one.motion[k], eight.motion[k]) << "frame " << k;
    EXPECT_EQ(one.flags[k], eight.flags[k]) << "frame " << k;
    EXPECT_TRUE(one.luma[k] == eight.luma[k]) << "frame " << k;
    EXPECT_TRUE(one.chroma[k] == eight.chroma[k]) << "frame " << k;
  }
}

}  // namespace
