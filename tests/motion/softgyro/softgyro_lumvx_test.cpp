// The HDR merge's build of the tracker: pyramids filled by the caller, 4:4:4 frames at fractional
// ratios, and the work-buffer heap running out.
#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

Mvec8Real identity_motion() {
  return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

// The caller's own pyramid of a frame: level 0 shrunk from the rectangle, the others halved.
void fill_pyramid(SoftGyro* g, Image* levels, const Image* frame) {
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&levels[0], frame, g->detectionRect, g->shrinkRatio * 32768, nullptr),
            VNR_OK);
  for (int32_t l = 1; l < g->resoNum; ++l)
    ASSERT_EQ(SoftGyroUtil_shrink2ForMvecDetect(&levels[l], &levels[l - 1], nullptr), VNR_OK);
}

TEST(SoftGyroHdr, CallerFilledPyramidsMeasureFromTheNewestFrame) {
  TestEnv env;
  const int32_t w = 640, h = 480;
  const Scene scene(70);
  Plane older(&env.env, w, h), newer(&env.env, w, h);
  render(&older, scene, identity_motion());
  const Mvec8Real truth = matrix({1.002, 0.001, -1.75, -0.001, 1.002, 1.25, 0, 0, 1});
  render(&newer, scene, truth);
  SoftGyro g;
  ASSERT_EQ(construct_SoftGyro(&g, &env.env), VNR_OK);
  g.shrinkRatio = 2;
  g.minResoPixelNum = 1600;
  g.featPntNum = 256;
  g.lsmKind = 3;
  g.fitMode = 3;
  g.coarseMode = 0;
  g.shiftRefMode = 0;
  g.normalizeFlag = 0;
  g.lutFlag = 0;
  g.detectionRect[0] = 12, g.detectionRect[1] = 10, g.detectionRect[2] = w - 12, g.detectionRect[3] = h - 10;
  ASSERT_EQ(SoftGyro_init(&g, w, h), VNR_OK);
  // First frame into baseImages; for the next one the arrays are swapped and the newest frame becomes
  // the base, so the motion runs from the newest frame to the previous one.
  fill_pyramid(&g, g.baseImages, &older.image);
  std::swap(g.baseImages, g.curImages);
  fill_pyramid(&g, g.baseImages, &newer.image);
  ASSERT_EQ(SoftGyro_setBaseImage(&g, nullptr), VNR_OK);
  ASSERT_EQ(SoftGyro_addImage(&g, nullptr), VNR_OK);
  uint32_t code = 99;
  SoftGyro_getFailureCode(&g, &code);
  EXPECT_EQ(code, 0u);
  Mvec8Real out;
  ASSERT_EQ(SoftGyro_outputMvecReal(&g, &out), VNR_OK);
  EXPECT_LT(corner_error(out, inverse(truth), w, h), 0.5);
  destruct_SoftGyro(&g);
}

TEST(SoftGyroHdr, InterleavedFourFourFourAtAFractionalRatio) {
  TestEnv env;
  const int32_t w = 30, h = 20, ratio = 40960;  // 1.25
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 13 + 5);
  Image src{};
  construct_Image(&src, &env.env);
  src.width = w, src.height = h, src.format = IMAGE_FORMAT_YUV444_YUV, src.external = 1;
  src.dat0 = px.data();
  src.pitch0 = w * 3;
  Plane dst(&env.env, 20, 14, 0);
  const int32_t rect[4] = {1, 2, 26, 20};
  ASSERT_EQ(SoftGyroUtil_shrinkImage(&dst.image, &src, rect, ratio, nullptr), VNR_OK);
  for (int32_t y = 0; y < 14; ++y)
    for (int32_t x = 0; x < 20; ++x)
      ASSERT_EQ(dst.at(x, y), px[(size_t(2 + ((y * ratio) >> 15)) * w + 1 + ((x * ratio) >> 15)) * 3])
          << x << "," << y;
}

TEST(SoftGyroHdr, ExhaustedHeapIsReported) {
  TestEnv env;
  std::vector<uint8_t> small(4096);
  Environment tiny;
  ASSERT_EQ(construct_Environment(&tiny, small.data(), int32_t(small.size())), VNR_OK);
  Plane im(&env.env, 120, 90);
  render(&im, Scene(71), identity_motion());
  FeatPntList pts;
  construct_FeatPntList(&pts, 300, &env.env);
  ASSERT_EQ(SoftGyroFeatPntList_calc(&pts, &im.image, 40, 7, 0, 16384, 4, nullptr), VNR_OK);
  SoftGyroFPList list;
  construct_SoftGyroFPList(&list, &env.env);
  ASSERT_EQ(SoftGyroFPList_set(&list, &pts, &im.image, 4), VNR_OK);
  ASSERT_GT(list.num, 10);
  // The patch of the table-driven update comes from the list's heap: without it every block is lost.
  list.heap = &tiny;
  int32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = i;
  const int32_t ranges[2] = {60, 60};  // a patch of 127 x 127 bytes does not fit the small heap
  const Mvec8Real id = identity_motion();
  EXPECT_EQ(SoftGyroFPList_updatePos2(&list, &im.image, &id, ranges, 0, 0, lut) & VNR_ERROR_MALLOC,
            VNR_ERROR_MALLOC);
  for (int32_t i = 0; i < list.num; ++i) {
    EXPECT_EQ(list.trackX[i], kSoftGyroLost);
    EXPECT_EQ(list.usedFlag[i], 0);
  }
  list.heap = &env.env;
  destruct_SoftGyroFPList(&list);
  destruct_FeatPntList(&pts);
  destruct_Environment(&tiny);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
