// The toolbox in the instances beside the references: their heaps serve the scratch, the shrink's rule
// for a cell inside one source column, and the photo stabiliser's extra formats.
#include <gtest/gtest.h>

#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

TEST(ImageProcInstance, ScratchComesFromTheInstancesHeapAndReturns) {
  Env env;
  Proc p(&env, 3);
  TImage s(2, 2, IMAGE_FORMAT_UINT8), d(4, 4, IMAGE_FORMAT_UINT8);
  s.at<uint8_t>(0, 1) = s.at<uint8_t>(1, 1) = 100;
  for (int rep = 0; rep < 50; ++rep) ASSERT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  const uint8_t rows[4] = {0, 25, 75, 100};
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(d.at<uint8_t>(3, y), rows[y]);
#if VNR_HEAP_HEAP2
  EXPECT_EQ(Heap2_checks(&env.env), 1);
#elif VNR_HEAP_OLDER
  EXPECT_EQ(Heap_checks(&env.env), 1);
#endif
}

TEST(ImageProcInstance, CellInsideOneColumn) {
  // Shrinking [0, 100] to the same width: the cell of column 0 lies inside source column 0.
  Env env;
  Proc p(&env);
  TImage s(2, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR), d(2, 2, IMAGE_FORMAT_UINT8);
  for (int32_t y = 0; y < 2; ++y) s.at<uint8_t>(1, y) = 100;
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
  // Both weights to column 0 (a copy of it), or its second weight (255 of 511) to column 1.
  EXPECT_EQ(d.at<uint8_t>(0, 0), kImageProcProfile.shrink_lone_cell_weight_to_next ? 50 : 0);
  EXPECT_EQ(d.at<uint8_t>(1, 0), 100);
}

#if defined(VNR_INSTANCE_istab3)
TEST(ImageProcInstance, PlanarResizeTakesEachPlaneThroughTheByteRule) {
  Env env;
  Proc p(&env, 2);
  TImage s(12, 8, IMAGE_FORMAT_YUV420_PLANAR), d(6, 10, IMAGE_FORMAT_YUV420_PLANAR);
  s.fill_random(3);
  ASSERT_EQ(ImageProc_resizeImage(&p.proc, &d.im, &s.im), VNR_OK);
  const int32_t sw[3] = {12, 6, 6}, sh[3] = {8, 4, 4}, dw[3] = {6, 3, 3}, dh[3] = {10, 5, 5};
  for (int pl = 0; pl < 3; ++pl) {
    TImage a(sw[pl], sh[pl], IMAGE_FORMAT_UINT8), b(dw[pl], dh[pl], IMAGE_FORMAT_UINT8);
    for (int32_t y = 0; y < sh[pl]; ++y) std::memcpy(a.row(0, y), s.row(pl, y), size_t(sw[pl]));
    ASSERT_EQ(ImageProc_resizeImage(&p.proc, &b.im, &a.im), VNR_OK);
    for (int32_t y = 0; y < dh[pl]; ++y)
      EXPECT_EQ(std::memcmp(b.row(0, y), d.row(pl, y), size_t(dw[pl])), 0) << pl << " " << y;
  }
}

TEST(ImageProcInstance, ByteAndFloatShrinks) {
  Env env;
  Proc p(&env);
  TImage s(6, 6, IMAGE_FORMAT_FLOAT), d(2, 2, IMAGE_FORMAT_FLOAT);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) s.at<float>(x, y) = 100.0f + float(x * 7 + y) * 0.5f;
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &s.im), VNR_OK);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      float sum = 0.0f;
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t i = 0; i < 3; ++i) sum += s.at<float>(3 * x + i, 3 * y + r);
      EXPECT_EQ(d.at<float>(x, y), float((int64_t(sum) * 3640 + 0x4000) >> 15));
    }
  TImage tall(6, 5, IMAGE_FORMAT_FLOAT);
  EXPECT_EQ(ImageProc_shrinkImage(&p.proc, &d.im, &tall.im), VNR_ERROR_PARAM);  // 3 x 2 rows > 5
  TImage s8(4, 4, IMAGE_FORMAT_UINT8), d8(2, 2, IMAGE_FORMAT_UINT8);
  s8.fill(200);
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &d8.im, &s8.im), VNR_OK);
  EXPECT_EQ(d8.plane_bytes(0), std::vector<uint8_t>(4, 200));
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
