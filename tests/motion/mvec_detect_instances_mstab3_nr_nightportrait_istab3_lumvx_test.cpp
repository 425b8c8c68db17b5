// The detector in the other instances that carry it: the older heap (nr), the Image record without row
// pitches (istab3), and the reduced model set of lumvx.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "motion/mvec_detect.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kOne = 32768;

class MvecDetectInstanceTest : public DetectEnvTest {
 protected:
  void SetUp() override {
    DetectEnvTest::SetUp();
    construct_MvecDetect(&md_, &env_);
    ASSERT_EQ(MvecDetect_setInputImageParam(&md_, 160, 320, 240), 2);
    ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 10), 0);
  }
  void TearDown() override {
    MvecDetect_end(&md_);
    EXPECT_TRUE(heap_clean());
    DetectEnvTest::TearDown();
  }
  MvecDetect md_;
};

// Equal frames and content moved by whole pixels come out as exact models in every instance that carries
// the detector: the identity, and a shift by (3, -2) working pixels as (6, -4) input pixels.
TEST_F(MvecDetectInstanceTest, RecoversATranslation) {
  const int32_t shifts[2][2] = {{0, 0}, {3, -2}};
  for (int32_t type : {2, 6}) {
    for (const auto& d : shifts) {
      md_.modelType = type;
      ASSERT_EQ(MvecDetect_begin(&md_), VNR_OK);
      const Texture t(17);
      fill_uint8(&md_.curPyramid[0], 160, 120, render_still(t, 160, 120));
      ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
      fill_uint8(&md_.curPyramid[0], 160, 120, render_shifted(t, 160, 120, d[0], d[1]));
      ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
      const Mvec6F32& r = md_.result;
      const int32_t got[6] = {r.a, r.b, r.tx, r.c, r.d, r.ty};
      const int32_t want[6] = {kOne, 0, 2 * d[0] * kOne, 0, kOne, 2 * d[1] * kOne};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << type << " shift " << d[0] << " word " << i;
      EXPECT_EQ(MvecDetect_end(&md_), VNR_OK);
    }
  }
}

TEST_F(MvecDetectInstanceTest, ModelTypesOfTheBuild) {
  const int32_t accepted[] = {0, 2, 4, 6};
  for (int32_t type : accepted) {
    md_.modelType = type;
    EXPECT_EQ(MvecDetect_begin(&md_), VNR_OK) << type;
    EXPECT_EQ(MvecDetect_end(&md_), VNR_OK);
  }
  for (int32_t type : {3, -3}) {
    md_.modelType = type;
#if VNR_HAS_ROTATION_SCALE_FITTERS
    EXPECT_EQ(MvecDetect_begin(&md_), VNR_OK) << type;
#else
    // The affine model objects are made and destroyed again; the fitter is missing.
    EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_STATE) << type;
    EXPECT_EQ(md_.outModel, nullptr);
    EXPECT_EQ(md_.curModel, nullptr);
    EXPECT_EQ(md_.curPyramid, nullptr);
#endif
    EXPECT_EQ(MvecDetect_end(&md_), VNR_OK);
    EXPECT_TRUE(heap_clean());
  }
  md_.modelType = 7;
#if VNR_HAS_ROLLING_MODEL
  EXPECT_EQ(MvecDetect_begin(&md_), VNR_OK);
#else
  EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(md_.outModel, nullptr);
#endif
  EXPECT_EQ(MvecDetect_end(&md_), VNR_OK);
  md_.modelType = 1;
  EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_UNSUPPORTED);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
