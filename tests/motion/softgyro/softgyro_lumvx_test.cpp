// The HDR merge's build of the tracker: pyramids filled by the caller, 4:4:4 frames at fractional
// ratios, and the work-buffer heap running out.
#include "motion/milsm/milsm8.h"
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

// A heap over its own buffer, for the images and blocks whose allocations a test makes fail.
struct SmallHeap {
  std::vector<uint8_t> buffer;
  Environment env{};
  explicit SmallHeap(size_t bytes) : buffer(bytes) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  }
  // Every block given back and the heap intact.
  bool clean() { return destruct_Environment(&env) == VNR_OK; }
};

TEST(SoftGyroHdr, BandPassReturnsItsAllocationFailures) {
  // Levels 0 and 1 live on a large heap, the coarsest level on its own; the tracker's heap holds the
  // smoothing taps and the copy of the smoothed level. The 14 x 10 level takes a 160-byte block as
  // bytes, 576 bytes as 32-bit values; each copy of it 576 bytes again, the taps 80 bytes.
  struct Case {
    const char* what;
    size_t levelHeap, trackerHeap;
    ErrorCode want;
  };
  const Case cases[] = {
      {"room for everything", 4096, 4096, VNR_OK},
      {"coarsest level cannot widen to 32 bits", 512, 4096, VNR_ERROR_MALLOC},
      {"no room for the smoothing taps", 4096, 64, VNR_ERROR_MALLOC},
      {"no room for the copy of the smoothed level", 4096, 256, VNR_ERROR_MALLOC},
  };
  for (const Case& c : cases) {
    TestEnv env(1u << 20);
    SmallHeap levelHeap(c.levelHeap), trackerHeap(c.trackerHeap);
    Image lv[3];
    const int32_t sizes[3][2] = {{64, 48}, {31, 23}, {14, 10}};
    for (int l = 0; l < 3; ++l) {
      construct_Image(&lv[l], l == 2 ? &levelHeap.env : &env.env);
      ASSERT_EQ(Image_init(&lv[l], sizes[l][0], sizes[l][1], nullptr, IMAGE_FORMAT_UINT8), VNR_OK) << c.what;
    }
    Plane scene(&env.env, 64, 48);
    render(&scene, Scene(72), identity_motion());
    for (int32_t y = 0; y < 48; ++y)
      std::memcpy(lv[0].dat0 + y * image_pitch(&lv[0], 0), &scene.at(0, y), 64);
    SoftGyro g;
    ASSERT_EQ(construct_SoftGyro(&g, &trackerHeap.env), VNR_OK);
    g.normalizeFlag = 0;
    g.bandPassFlag = 1;
    EXPECT_EQ(SoftGyro_createMultiResoImages(&g, lv, 3), c.want) << c.what;
    if (c.want == VNR_OK) {
      EXPECT_EQ(lv[2].format, IMAGE_FORMAT_INT32);
    }
    EXPECT_TRUE(trackerHeap.clean()) << c.what << ": the taps and the copy are given back";
    for (Image& im : lv) Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    EXPECT_TRUE(levelHeap.clean()) << c.what;
    destruct_SoftGyro(&g);
    EXPECT_TRUE(trackerHeap.clean()) << c.what;
  }
}

TEST(SoftGyroHdr, InitFailingAtALevelSolverLeavesNothingBehind) {
  // The tracker's set-up takes its blocks one after another from a fresh heap, so a heap that ends just
  // before a block of a successful set-up makes that block the first allocation to fail. The cuts: the
  // solver record of a level, and the first and last of the tables the solver takes for itself.
  enum What { kRecord, kFirstTable, kLastTable };
  struct Case {
    const char* what;
    bool coarsest;
    What block;
  };
  const Case cases[] = {
      {"finest level's solver record", false, kRecord},
      {"finest level's first solver table", false, kFirstTable},
      {"coarsest level's solver record", true, kRecord},
      {"coarsest level's last solver table", true, kLastTable},
  };
  const auto settings = [](SoftGyro* g) {
    g->shrinkRatio = 2;
    g->minResoPixelNum = 1600;
    g->lsmKind = 3;
    g->normalizeFlag = 0;
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(2u << 20);
    int32_t cut = 0;
    {
      Environment whole;
      ASSERT_EQ(construct_Environment(&whole, buffer.data(), int32_t(buffer.size())), VNR_OK);
      SoftGyro g;
      ASSERT_EQ(construct_SoftGyro(&g, &whole), VNR_OK);
      settings(&g);
      ASSERT_EQ(SoftGyro_init(&g, 640, 480), VNR_OK);
      ASSERT_GE(g.resoNum, 3);
      const MILsm& lsm = g.levelLsm[c.coarsest ? g.resoNum - 1 : 0];
      const auto* solver = static_cast<const MILsm8St*>(lsm.solver);
      const void* block = c.block == kRecord       ? lsm.solver
                          : c.block == kFirstTable ? static_cast<const void*>(solver->moments)
                                                   : static_cast<const void*>(solver->restraint);
      // The block's header sits 8 bytes before it.
      cut = int32_t(static_cast<const uint8_t*>(block) - buffer.data()) - 8;
      EXPECT_EQ(destruct_SoftGyro(&g), VNR_OK);
      ASSERT_EQ(destruct_Environment(&whole), VNR_OK);
    }
    Environment env;
    ASSERT_EQ(construct_Environment(&env, buffer.data(), cut), VNR_OK);
    SoftGyro g;
    ASSERT_EQ(construct_SoftGyro(&g, &env), VNR_OK);
    settings(&g);
    EXPECT_EQ(SoftGyro_init(&g, 640, 480) & VNR_ERROR_MALLOC, VNR_ERROR_MALLOC) << c.what;
    EXPECT_EQ(g.state, 0) << c.what;
    EXPECT_EQ(g.resoNum, 0) << c.what;
    EXPECT_EQ(g.baseImages, nullptr) << c.what;
    EXPECT_EQ(g.levelLsm, nullptr) << c.what;
    EXPECT_EQ(g.failureCode, 0x40000000u) << c.what;
    // The failed set-up has already given every block back; destruct finds nothing more to release.
    EXPECT_EQ(destruct_Environment(&env), VNR_OK) << c.what;
    EXPECT_EQ(destruct_SoftGyro(&g), VNR_OK) << c.what;
    EXPECT_EQ(destruct_Environment(&env), VNR_OK) << c.what;
    // The same tracker set up again in a heap with room for it succeeds.
    ASSERT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
    ASSERT_EQ(construct_SoftGyro(&g, &env), VNR_OK);
    settings(&g);
    EXPECT_EQ(SoftGyro_init(&g, 640, 480), VNR_OK) << c.what;
    EXPECT_EQ(destruct_SoftGyro(&g), VNR_OK);
    EXPECT_EQ(destruct_Environment(&env), VNR_OK) << c.what;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
