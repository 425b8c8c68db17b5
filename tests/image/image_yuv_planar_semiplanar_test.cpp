/*
 * Checks the shrink that turns the luma plane of planar and semiplanar frames into a smaller 8-bit
 * image. Patterned or hand-set samples go in through a frame, and the output is compared with a
 * shared sampling rule or with single source bytes. The remaining tests look at the destination
 * image: it keeps its block when a call is refused, loses it when the output would have no rows,
 * and keeps the same block when the size repeats.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/image_yuv_planar_semiplanar.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using PlanarShrinkTest = ImageEnvTest;

// The value follows from the position alone, so the rule check can work out expected samples
// without reading the frame.
uint8_t luma(int64_t x, int64_t y) {
  return mix(x, y, 5);
}

TEST_F(PlanarShrinkTest, ShrinkReadsTheLumaPlaneOfEveryPlanarAndSemiplanarLayout) {
  // The second rectangle is only 5 x 2, so a factor of 3 leaves no whole output row. The others
  // begin at even and odd columns.
  const std::vector<Rect> rects{{0, 0, 37, 23}, {3, 2, 8, 4}, {1, 1, 36, 22}, {4, 0, 16, 23}};
  for (int32_t id : {23, 24, 25, 26, 27, 28, 35}) {
    Frame f;
    make_frame(&f, &env_, 37, 23, id, 4);
    // Planes other than 0 are seeded with their own index, not with 5, so a read from chroma shows
    // up as a mismatch.
    fill_frame(&f, [](int p, int64_t b, int64_t y) { return p == 0 ? luma(b, y) : mix(b, y, p); });
    expect_shrink_rule(&env_, f.image, rects, 8, ImageYuvPlanarSemiplanar_toYUint8Shrink, luma);
  }
}

TEST_F(PlanarShrinkTest, ShrinkEdgeCases) {
  Frame f;
  make_frame(&f, &env_, 12, 6, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  fill_frame(&f, [](int p, int64_t b, int64_t y) { return p == 0 ? luma(b, y) : uint8_t(0); });
  f.row(0, 0)[0] = 10;
  f.row(0, 0)[1] = 20;
  f.row(0, 1)[0] = 30;
  f.row(0, 1)[1] = 40;
  Image dst = make();
  Rect r{0, 0, 2, 2};
  ASSERT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_OK);
  EXPECT_EQ(dst.dat0[0], 25);  // (10 + 40) >> 1
  // Factor 3: only the corners of the block count.
  r = {0, 0, 3, 3};
  ASSERT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 3), VNR_OK);
  const uint8_t corners = dst.dat0[0];
  // These three flips hit the centre, the top middle and the left middle of the 3 x 3 block.
  // Inverting all bits is certain to change each sample, so an unchanged output proves that none
  // of them is read.
  f.row(0, 1)[1] ^= 0xFF;
  f.row(0, 0)[1] ^= 0xFF;
  f.row(0, 1)[0] ^= 0xFF;
  ASSERT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 3), VNR_OK);
  EXPECT_EQ(dst.dat0[0], corners);
  // Factor 6 on 12 x 6: two top-left samples.
  r = {0, 0, 12, 6};
  ASSERT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 6), VNR_OK);
  ASSERT_EQ(dst.width, 2);
  ASSERT_EQ(dst.height, 1);
  EXPECT_EQ(dst.dat0[0], f.row(0, 0)[0]);
  EXPECT_EQ(dst.dat0[1], f.row(0, 0)[6]);
  // A rectangle lower than the factor.
  r = {0, 0, 12, 1};
  // 1 / 2 gives zero output rows, which is reported as an allocation failure. The block left from
  // the factor 6 call is gone afterwards.
  EXPECT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_ERROR_MALLOC);
  EXPECT_EQ(dst.dat0, nullptr);
}

TEST_F(PlanarShrinkTest, ShrinkRefusesARectangleOutsideTheSourceAndFactorsBelowOne) {
  Frame f;
  make_frame(&f, &env_, 8, 8, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  // The destination already owns a block, so the checks at the end can show that a refusal comes
  // before it is re-initialised.
  Image dst = make_owned(2, 2, IMAGE_FORMAT_UINT8);
  uint8_t* block = dst.dat0;
  const Rect bad[] = {{0, 0, 9, 8}, {0, 0, 8, 9}, {-1, 0, 8, 8}, {0, -1, 8, 8}, {0, 0, INT32_MAX, 8}};
  for (const Rect& r : bad)
    EXPECT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 1), VNR_ERROR_PARAM);
  const Rect r{0, 0, 8, 8};
  EXPECT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, -2), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.dat0, block);
  EXPECT_EQ(dst.width, 2);
}

TEST_F(PlanarShrinkTest, ShrinkReusesTheDestinationBlockForTheSameSize) {
  Frame f;
  make_frame(&f, &env_, 16, 16, IMAGE_FORMAT_YUV420_PLANAR);
  Image dst = make();
  const Rect r{0, 0, 16, 16};
  ASSERT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_OK);
  uint8_t* first = dst.dat0;
  ASSERT_EQ(ImageYuvPlanarSemiplanar_toYUint8Shrink(&dst, &f.image, &r, 2), VNR_OK);
  // Both calls produce 8 x 8, so repeated shrinks of one size keep the pixel address stable.
  EXPECT_EQ(dst.dat0, first);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
