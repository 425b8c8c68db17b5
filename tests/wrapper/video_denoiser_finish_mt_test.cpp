#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "wrapper/video_test_support.h"
#include "zv_process.h"

namespace {

using video_test::Frame;
using video_test::Host;

// finishProcess from another thread while frames arrive: each one waits for the running frame, the
// next frame opens a new stream, and every buffer handed out is given back exactly once.
TEST(VideoDenoiserAdapterConcurrency, FinishFromAnotherThreadWaitsForTheRunningFrame) {
  Host host;
  {
    ZvVideoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_VIDEO_DENOISER, video_test::host_alloc, video_test::host_release), 1);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread frames([&] {
      for (int i = 0; i < 12; ++i) {
        Frame f = video_test::textured(160, 128, i, 0);
        if (p.doProcess(f.y.data(), f.uv.data(), f.w, f.h, &host) != 0) ++failures;
      }
      done = true;
    });
    int finishes = 0;
    while (!done || finishes == 0) {
      if (p.finishProcess() != 0) ++failures;
      ++finishes;
      std::this_thread::yield();
    }
    frames.join();
    EXPECT_EQ(failures.load(), 0);
  }
  EXPECT_GE(host.allocs, 1);
  EXPECT_EQ(host.allocs, host.releases);
  EXPECT_FALSE(host.doubleRelease);
}

}  // namespace
