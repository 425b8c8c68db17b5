// The WDR engine and the host's processors: a short stream with the per-frame denoiser (whose executor
// binds the calling thread and starts its workers inside each frame) on a calling thread bound to a few
// processors keeps every thread the engine pins on them and gives the caller exactly its processors
// back. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <vector>

#include "engines/videodenoise/videodenoise_test_support.h"
#include "runtime/concurrency_test_support.h"
#include "velnor_video_wdr.h"

namespace vnr::VNR_INSTANCE {
namespace {

void wdr_run(const std::function<void()>& check) {
  const int32_t w = 320, h = 240;
  std::vector<uint8_t> buffer(velnor_video_wdr_getBufferSize(w, h, "YUV420_SEMIPLANAR"));
  velnor_video_wdr handle = nullptr;
  ASSERT_EQ(
      velnor_video_wdr_initialize(&handle, buffer.data(), int32_t(buffer.size()), w, h, "YUV420_SEMIPLANAR"),
      VNR_OK);
  EXPECT_EQ(velnor_video_wdr_setYDenoiseLevel(&handle, 2), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_setCDenoiseLevel(&handle, 1), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_start(&handle), VNR_OK);
  check();
  const std::vector<uint8_t> scene = texture(w + 8, h + 8, 17);
  for (int n = 0; n < 2; ++n) {
    Frame in(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        in.y[size_t(y) * w + x] = uint8_t(scene[size_t(y + n) * (w + 8) + x + n] / 2);
    }
    velnor_ImageData di = in.data(), dout = out.data();
    EXPECT_EQ(velnor_video_wdr_process(&handle, &di, &dout), VNR_OK);
    check();
  }
  EXPECT_EQ(velnor_video_wdr_finalize(&handle), VNR_OK);
}

TEST(VideoWdrAffinity, ThreadsStayOnTheHostsProcessorsAndTheCallerGetsThemBack) {
  expect_engine_stays_on_each_set(wdr_run);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
