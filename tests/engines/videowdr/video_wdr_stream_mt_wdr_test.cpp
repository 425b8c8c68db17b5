// The WDR engine's passes on its workers: two engines on one stream give the same bytes, with and without
// the per-frame denoiser.
#include <gtest/gtest.h>

#include <vector>

#include "engines/videodenoise/videodenoise_test_support.h"
#include "velnor_video_wdr.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Pushes three 640x480 frames through a freshly initialised engine and folds output luma, output
// chroma and input luma into one running hash, so two calls with equal denoise levels must agree.
// The engine works in a caller-owned buffer that has to outlive it. The denoise levels are set
// after initialise and before start, and finalize comes after the last frame.
uint64_t stream_digest(int32_t yLevel, int32_t cLevel) {
  const int32_t w = 640, h = 480;
  std::vector<uint8_t> buffer(velnor_video_wdr_getBufferSize(w, h, "YUV420_SEMIPLANAR"));
  velnor_video_wdr handle = nullptr;
  EXPECT_EQ(
      velnor_video_wdr_initialize(&handle, buffer.data(), int32_t(buffer.size()), w, h, "YUV420_SEMIPLANAR"),
      VNR_OK);
  velnor_video_wdr_setYDenoiseLevel(&handle, yLevel);
  velnor_video_wdr_setCDenoiseLevel(&handle, cLevel);
  EXPECT_EQ(velnor_video_wdr_start(&handle), VNR_OK);
  // The scene is 16 columns wider and 8 rows taller than a frame because frame n reads it shifted
  // by n both ways, at most 2 here.
  const std::vector<uint8_t> scene = texture(w + 16, h + 8, 41);
  uint64_t hash = 1469598103934665603ull;
  for (int n = 0; n < 3; ++n) {
    Frame in(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        in.y[size_t(y) * w + x] = uint8_t(scene[size_t(y + n) * (w + 16) + x + n] / 2);
    }
    velnor_ImageData di = in.data(), dout = out.data();
    EXPECT_EQ(velnor_video_wdr_process(&handle, &di, &dout), VNR_OK);
    hash = digest(digest(digest(hash, out.y), out.c0), in.y);
  }
  EXPECT_EQ(velnor_video_wdr_finalize(&handle), VNR_OK);
  return hash;
}

TEST(VideoWdrStream, TwoEnginesGiveTheSameBytes) {
  EXPECT_EQ(stream_digest(0, 0), stream_digest(0, 0));
  EXPECT_EQ(stream_digest(2, 1), stream_digest(2, 1));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
