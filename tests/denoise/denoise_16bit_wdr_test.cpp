// The tone-map entry of the video WDR build: the frame denoised as reduceNoise does (K5 with T 8 at luma
// level 3) and the luma border frame's results stored with eight more fraction bits.
#include <gtest/gtest.h>

#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr uint16_t kUntouched = 0xBEEF;

struct Wide {
  std::vector<uint16_t> px;
  Image image{};
  Wide(TestHeap* heap, int w, int h) : px(size_t(w) * h, kUntouched) {
    construct_Image(&image, &heap->env);
    EXPECT_EQ(Image_init(&image, w, h, px.data(), 60), VNR_OK);
  }
};

TEST(Denoise16bit, FlatFrameValuesAndUntouchedInterior) {
  TestHeap heap;
  Object obj(&heap);
  ASSERT_EQ(DeNoise_setDenoiseLevel(&obj.o, 1, 0), VNR_OK);
  Frame f;
  make_frame(&f, &heap.env, 64, 48, 26);
  fill_frame(&f, [](int, int64_t, int64_t) { return uint8_t(100); });
  Wide wide(&heap, 64, 48);
  ASSERT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &f.image, &wide.image, &f.image), VNR_OK);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool frame = x < 5 || x >= 59 || y < 5 || y >= 43;
      const bool side = y >= 5 && y < 43;  // the left and right zones have eight taps
      const uint16_t want = !frame ? kUntouched : side ? 25587 : 25594;
      ASSERT_EQ(wide.px[size_t(y) * 64 + x], want) << x << ", " << y;
      ASSERT_EQ(f.row(0, y)[x], 100);
    }
  }
}

TEST(Denoise16bit, EqualsTheModelWithTheToneMapLevels) {
  TestHeap heap;
  for (int L : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(L);
    Object obj(&heap);
    ASSERT_EQ(DeNoise_setDenoiseLevel(&obj.o, L, L == 0 ? 1 : 2), VNR_OK);
    Frame f;
    make_frame(&f, &heap.env, 120, 88, 28);
    noisy_fill(&f, 20 + L);
    denoise_model::Img m = to_model(f);
    denoise_model::Config cf = model_config(0, L, L == 0 ? 1 : 2);
    if (L == 3) cf.T = 8;
    std::vector<int> wide16(size_t(120) * 88, kUntouched);
    cf.frame16 = &wide16;
    denoise_model::reduce(m, cf);
    Wide wide(&heap, 120, 88);
    ASSERT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &f.image, &wide.image, &f.image), VNR_OK);
    expect_frame_equals_model(f, m, "16-bit entry");
    for (size_t i = 0; i < wide16.size(); ++i) ASSERT_EQ(int(wide.px[i]), wide16[i]) << i;
  }
}

TEST(Denoise16bit, Refusals) {
  TestHeap heap;
  Object obj(&heap);
  Frame f, g;
  make_frame(&f, &heap.env, 64, 48, 26);
  make_frame(&g, &heap.env, 64, 48, 20);
  noisy_fill(&f, 30);
  Wide wide(&heap, 64, 48), small(&heap, 63, 48);
  EXPECT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &g.image, &wide.image, &g.image), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &f.image, &small.image, &f.image), VNR_ERROR_PARAM);
  EXPECT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &f.image, nullptr, &f.image), VNR_ERROR_PARAM);
  EXPECT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &f.image, &wide.image, &g.image), VNR_OK);  // same size
  // The plain entry hands the border kernels no second image; its frame equals the tone-map entry's
  // at a level where the two map alike.
  Frame h, k;
  make_frame(&h, &heap.env, 64, 48, 26);
  make_frame(&k, &heap.env, 64, 48, 26);
  noisy_fill(&h, 31);
  noisy_fill(&k, 31);
  ASSERT_EQ(DeNoise_setDenoiseLevel(&obj.o, 2, 1), VNR_OK);
  EXPECT_EQ(DeNoise_reduceNoise(&obj.o, &h.image, &h.image), VNR_OK);
  EXPECT_EQ(DeNoise_reduceNoise_16bit(&obj.o, &k.image, &wide.image, &k.image), VNR_OK);
  EXPECT_TRUE(h.plane[0] == k.plane[0]);
  EXPECT_TRUE(h.plane[1] == k.plane[1]);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
