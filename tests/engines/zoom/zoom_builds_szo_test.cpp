// Both builds of the zoom engine initialised side by side give the same picture. Their toolbox instances
// round the 3x3 sharpening of extreme values differently, so the comparison runs without sharpening.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "velnor_superzoom.h"

// Drives two zoom builds in lockstep on one random 96x64 input and requires byte-identical 192x128
// pictures in four modes. Each build has its own handle, work buffer and output, while the input
// planes are shared. For each mode the parameters are set first, then the source rectangle is
// computed, then the frame is processed.
TEST(ZoomBuilds, BothBuildsSideBySide) {
  const int32_t n1 = velnor_SuperZoom_getBufferSize(192, 128, 96, 64, 96, 64, "YVU420_SEMIPLANAR");
  const int32_t n2 = velnor_SuperZoom2_getBufferSize(192, 128, 96, 64, 96, 64, "YVU420_SEMIPLANAR");
  ASSERT_GT(n1, 0);
  ASSERT_EQ(n1, n2);
  std::unique_ptr<uint8_t[]> b1(new uint8_t[size_t(n1)]), b2(new uint8_t[size_t(n2)]);
  velnor_SuperZoom h1{nullptr}, h2{nullptr};
  ASSERT_EQ(velnor_SuperZoom_initialize(&h1, b1.get(), n1, 192, 128, 96, 64, 96, 64, "YVU420_SEMIPLANAR"), VNR_OK);
  ASSERT_EQ(velnor_SuperZoom2_initialize(&h2, b2.get(), n2, 192, 128, 96, 64, 96, 64, "YVU420_SEMIPLANAR"), VNR_OK);
  std::vector<uint8_t> in(96 * 64 * 3 / 2), o1(192 * 128 * 3 / 2), o2(192 * 128 * 3 / 2);
  std::mt19937 rng(2);
  for (auto& v : in) v = uint8_t(rng());
  velnor_ImageData di{96, 64, {}}, d1{192, 128, {}}, d2{192, 128, {}};
  // Chroma follows luma in the same allocation, so its plane starts 96 * 64 = 6144 bytes in.
  di.planes.semiplanar = {in.data(), in.data() + 96 * 64};
  d1.planes.semiplanar = {o1.data(), o1.data() + 192 * 128};
  d2.planes.semiplanar = {o2.data(), o2.data() + 192 * 128};
  for (int mode = 0; mode < 4; ++mode) {
    velnor_SuperZoomParam p1{}, p2{};
    velnor_SuperZoomParam_setDefault(&p1, mode);
    velnor_SuperZoom2Param_setDefault(&p2, mode);
    p1.sharpness = p2.sharpness = 0;
    ASSERT_EQ(velnor_SuperZoom_setParam(&h1, &p1), VNR_OK);
    ASSERT_EQ(velnor_SuperZoom2_setParam(&h2, &p2), VNR_OK);
    velnor_Rect r1{}, r2{};
    // Zoom 2 around the centre (48, 32) needs 192 / 2 = 96 by 128 / 2 = 64 source pixels, which is
    // exactly the input.
    ASSERT_EQ(velnor_SuperZoom_getRectByParam(&h1, &r1, 48.f, 32.f, 2.f, 2.f, 0), VNR_OK);
    ASSERT_EQ(velnor_SuperZoom2_getRectByParam(&h2, &r2, 48.f, 32.f, 2.f, 2.f, 0), VNR_OK);
    EXPECT_EQ(r1.right - r1.left, 96);  // the fast 2x road: the whole input
    ASSERT_EQ(velnor_SuperZoom_process(&h1, &d1, &di, &r1, 0), VNR_OK);
    ASSERT_EQ(velnor_SuperZoom2_process(&h2, &d2, &di, &r2, 0), VNR_OK);
    EXPECT_EQ(o1, o2) << "mode " << mode;
  }
  // Differing version strings show that the two sets of calls reach different builds; otherwise
  // the comparison above would prove nothing.
  EXPECT_NE(std::string(velnor_SuperZoom_getVersion()), std::string(velnor_SuperZoom2_getVersion()));
  EXPECT_EQ(velnor_SuperZoom_finalize(&h1), VNR_OK);
  EXPECT_EQ(velnor_SuperZoom2_finalize(&h2), VNR_OK);
}
