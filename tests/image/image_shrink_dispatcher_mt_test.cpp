// The dispatcher is called from executor workers: camera frames of several layouts shrunk on several
// threads at once over one environment, each thread with its own destinations, give the results computed
// alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "image/image_shrink_dispatcher.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using DispatcherThreadsTest = ImageEnvTest;

TEST_F(DispatcherThreadsTest, ConcurrentShrinksWithOwnDestinationsGiveTheSoloResults) {
  const int32_t formats[] = {IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV422_UYVY,
                             IMAGE_FORMAT_YUV444_VYU};
  Frame frames[3];
  for (int i = 0; i < 3; ++i) {
    make_frame(&frames[i], &env_, 160, 120, formats[i]);
    fill_frame(&frames[i], [i](int p, int64_t b, int64_t y) { return mix(b, y, p + 10 * i); });
  }
  auto shrink = [&](int i, int32_t k) {
    Image dst = make();
    const Rect r{1, 1, 160, 120};
    EXPECT_EQ(Image_toYUint8Shrink(&dst, &frames[i].image, &r, k), VNR_OK);
    std::vector<uint8_t> out = pixels_of(dst, dst.width);
    Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return out;
  };
  std::vector<uint8_t> solo[3][4];
  for (int i = 0; i < 3; ++i)
    for (int32_t k = 1; k <= 4; ++k) solo[i][k - 1] = shrink(i, k);
  std::vector<int> mismatches(6, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 12; ++rep) {
        const int i = (t + rep) % 3;
        const int32_t k = 1 + (t * 5 + rep) % 4;
        if (shrink(i, k) != solo[i][k - 1]) ++mismatches[size_t(t)];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
