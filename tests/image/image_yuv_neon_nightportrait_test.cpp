// This build runs the YUV fills and luma shrinks as NEON row loops; they give the bytes of the scalar
// loops.
#include <gtest/gtest.h>

#include <vector>

#include "image/image_shrink_dispatcher.h"
#include "image/image_yuv422_interleaved.h"
#include "image/image_yuv444_interleaved.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The shrink kernels are called here directly on a hand-built grid, so the checks and sizing of
// the exported shrink do not run. The caller has to keep x0 + k * w inside the source width and y0
// + k * h inside its height.
class NeonTest : public ImageEnvTest {
 protected:
  // Runs both forms of a shrink kernel on one grid and compares the destinations.
  template <class Kernel>
  void compare(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t k, const Kernel& run) {
    Image a = make(), b = make();
    ASSERT_EQ(Image_init(&a, w, h, nullptr, IMAGE_FORMAT_UINT8), VNR_OK);
    ASSERT_EQ(Image_init(&b, w, h, nullptr, IMAGE_FORMAT_UINT8), VNR_OK);
    const ShrinkGrid g{x0, y0, w, h, k};
    run(&a, g, false);
    run(&b, g, true);
    EXPECT_EQ(pixels_of(a, w), pixels_of(b, w)) << "x0 " << x0 << " w " << w << " k " << k;
    // Initialising to 0 x 0 with no format gives up the pixels, so the next call of the helper
    // starts from fresh images.
    Image_init(&a, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    Image_init(&b, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  }
};

TEST_F(NeonTest, PackedShrinkGivesTheScalarBytesForEveryOrder) {
  // The eight ids differ in where the two luma bytes sit in the four-byte group. The looked-up
  // offsets y0 and y1 go to both kernels alike.
  for (int32_t id = 15; id <= 22; ++id) {
    Frame f;
    make_frame(&f, &env_, 301, 21, id, 3);  // an odd width: rows end with a half group
    fill_frame(&f, [](int, int64_t b, int64_t y) { return mix(b, y, 77); });
    int32_t y0, y1, u, v;
    ASSERT_EQ(ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, id), VNR_OK);
    for (int32_t k = 1; k <= 5; ++k) {
      // Two pixels share one group, so the start columns are even.
      for (int32_t x0 : {0, 2, 6}) {
        const int32_t full = (301 - x0) / k;
        // 31 to 33 and 64 to 65 sit around multiples of 32, where a row loop passes from whole
        // vector steps to its remainder.
        for (int32_t w : {full, 31, 32, 33, 64, 65}) {
          // At k = 5 and x0 = 0 only 301 / 5 = 60 outputs fit, so 64 and 65 are skipped instead of
          // reading past the row.
          if (w > full) continue;
          compare(x0, 0, w, 21 / k, k, [&](Image* dst, const ShrinkGrid& g, bool neon) {
            if (neon) {
              yuv422_detail::shrink_neon(dst, f.image, g, y0, y1);
            } else {
              yuv422_detail::shrink_scalar(dst, f.image, g, y0, y1);
            }
          });
        }
      }
    }
  }
}

TEST_F(NeonTest, FillsGiveTheScalarBytes) {
  for (int32_t w : {1, 3, 4, 31, 32, 33, 64, 101}) {
    Frame a, b;
    make_frame(&a, &env_, w, 3, IMAGE_FORMAT_YUV422_VUYY, 5);
    make_frame(&b, &env_, w, 3, IMAGE_FORMAT_YUV422_VUYY, 5);
    // The four bytes differ, so a swapped or shifted lane changes the result.
    const uint8_t group[4] = {9, 8, 7, 6};
    yuv422_detail::clear_scalar(a.image, group);
    yuv422_detail::clear_neon(b.image, group);
    EXPECT_EQ(a.plane[0], b.plane[0]) << w;
    Frame c, d;
    make_frame(&c, &env_, w, 3, IMAGE_FORMAT_YUV444_UVY, 5);
    make_frame(&d, &env_, w, 3, IMAGE_FORMAT_YUV444_UVY, 5);
    const uint8_t pixel[3] = {1, 2, 3};
    yuv444_detail::clear_scalar(c.image, pixel);
    yuv444_detail::clear_neon(d.image, pixel);
    EXPECT_EQ(c.plane[0], d.plane[0]) << w;
  }
}

TEST_F(NeonTest, TheShrinksThroughTheDispatcherFollowTheSamplingRule) {
  for (int32_t id : {IMAGE_FORMAT_YUV422_UYVY, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR}) {
    Frame f;
    make_frame(&f, &env_, 333, 19, id);
    // The seed depends on the plane, so luma taken from a chroma plane would not match.
    fill_frame(&f, [](int p, int64_t b, int64_t y) { return mix(b, y, p + 5); });
    auto L = [&](int64_t x, int64_t y) {
      // In UYVY the luma bytes are the odd ones: x = 4 reads byte 9 and x = 5 reads byte 11.
      return id == IMAGE_FORMAT_YUV422_UYVY ? int(f.row(0, y)[4 * (x >> 1) + 1 + 2 * (x & 1)])
                                            : int(f.row(0, y)[x]);
    };
    for (int32_t k = 1; k <= 5; ++k) {
      const Rect r{3, 1, 333, 19};
      Image dst = make();
      ASSERT_EQ(Image_toYUint8Shrink(&dst, &f.image, &r, k), VNR_OK);
      const int32_t w = (r.right - r.left) / k, h = (r.bottom - r.top) / k;
      // The left edge 3 moves down to 2 for the interleaved format, because a group cannot be
      // split. The output width still comes from the rectangle as given, 330 / k.
      const int64_t x0 = id == IMAGE_FORMAT_YUV422_UYVY ? (r.left & ~1) : r.left;
      EXPECT_EQ(pixels_of(dst, w), ref_shrink(L, x0, r.top, w, h, k)) << id << " k" << k;
      Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
