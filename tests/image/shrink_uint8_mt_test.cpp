// Shrinks and luma preparation run on several threads at once over one environment, each thread with
// its own destinations: every result equals the one computed alone, and the heap is whole afterwards.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "image/image_simple.h"
#include "image/image_uint8_mvec.h"
#include "tests/image/luma_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using luma_test::OwnedImage;
using luma_test::pixel;
using luma_test::pixels_of;
using luma_test::Plane;
using luma_test::TestEnv;

// Shrink by k, then normalise, halve and take the local luma of the result.
std::vector<uint8_t> pipeline(Environment* env, Image* src, int32_t k) {
  OwnedImage level0(env), level1(env);
  const Rect r{0, 0, src->width, src->height};
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&level0.image, src, &r, k), VNR_OK);
  EXPECT_EQ(ImageUint8_normForMvecDetect(&level0.image, &level0.image), VNR_OK);
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(&level1.image, &level0.image), VNR_OK);
  EXPECT_EQ(ImageUint8_calcLocalY(&level1.image, &level1.image), VNR_OK);
  return pixels_of(level1.image);
}

TEST(LumaThreads, ConcurrentCallsWithOwnDestinationsGiveTheSoloResults) {
  TestEnv env;
  Plane src(env.get(), 320, 240);
  src.fill_random(21);
  std::vector<std::vector<uint8_t>> solo;
  for (int32_t k = 1; k <= 4; ++k) solo.push_back(pipeline(env.get(), src.image(), k));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 10; ++rep) {
        const int32_t k = 1 + (t + rep) % 4;
        if (pipeline(env.get(), src.image(), k) != solo[size_t(k - 1)]) ++mismatches[size_t(t)];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
#if VNR_HEAP_HEAP2
  EXPECT_EQ(Heap2_checks(env.get()), 1);
#endif
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
