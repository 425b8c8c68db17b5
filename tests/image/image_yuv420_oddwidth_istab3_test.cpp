// The 4:2:0 layouts of this build have chroma rows of width / 2 bytes (planar) and width bytes
// (semi-planar): at an odd width the last column has no chroma of its own and takes the last whole one.
#include <gtest/gtest.h>

#include "image/image_yuv420_planar.h"
#include "image/image_yuv420_semiplanar.h"
#include "image/yuv_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using OddWidthTest = ImageEnvTest;

TEST_F(OddWidthTest, ChromaRowsOfTheLayout) {
  // At width 5 a planar row keeps 5 / 2 = 2 samples and a semi-planar row 5 bytes, which is two
  // whole pairs and one spare byte. Rows round up instead: 5 luma rows need 3 chroma rows.
  EXPECT_EQ(image_row_bytes(5, IMAGE_FORMAT_YUV420_PLANAR, 1), 2);
  EXPECT_EQ(image_row_bytes(5, IMAGE_FORMAT_YUV420_SEMIPLANAR, 1), 5);
  EXPECT_EQ(image_plane_rows(5, IMAGE_FORMAT_YUV420_PLANAR, 1), 3);
}

TEST_F(OddWidthTest, TheLastColumnTakesTheLastWholeChroma) {
  for (int32_t id : {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR}) {
    Frame f, d;
    make_frame(&f, &env_, 5, 5, id);
    fill_frame(&f, [](int p, int64_t b, int64_t y) { return mix(b, y, p); });
    make_frame(&d, &env_, 5, 5, IMAGE_FORMAT_RGB888);
    ASSERT_EQ(id == IMAGE_FORMAT_YUV420_PLANAR ? ImageYuv420Planar_toRgb888(&d.image, &f.image)
                                               : ImageYuv420Semiplanar_toRgb888(&d.image, &f.image),
              VNR_OK);
    for (int64_t y = 0; y < 5; ++y) {
      for (int64_t x = 0; x < 5; ++x) {
        // Clamps to the last whole sample: x = 4 gives 4 >> 1 = 2, which the row lacks, so columns
        // 2, 3 and 4 all take sample 1.
        const int64_t cx = x >> 1 < 2 ? x >> 1 : 1;
        int u, v;
        if (id == IMAGE_FORMAT_YUV420_PLANAR) {
          u = f.row(1, y >> 1)[cx], v = f.row(2, y >> 1)[cx];
        } else {
          // With cx at most 1 the pair read is bytes 2 and 3 at the furthest, so the spare fifth
          // byte never serves as chroma.
          u = f.row(1, y >> 1)[2 * cx], v = f.row(1, y >> 1)[2 * cx + 1];
        }
        const uint8_t* p = d.row(0, y) + 3 * x;
        ASSERT_EQ((Rgb3{p[0], p[1], p[2]}), ref_rgb(f.row(0, y)[x], u, v))
            << id << " (" << x << "," << y << ")";
      }
    }
  }
}

TEST_F(OddWidthTest, AOnePixelWideImageHasNeutralChroma) {
  Frame f, d;
  make_frame(&f, &env_, 1, 2, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  f.row(0, 0)[0] = 90;
  f.row(0, 1)[0] = 91;
  make_frame(&d, &env_, 1, 2, IMAGE_FORMAT_RGB888);
  ASSERT_EQ(ImageYuv420Semiplanar_toRgb888(&d.image, &f.image), VNR_OK);
  // Width 1 has no whole chroma pair, so the luma passes through as gray. The second row is the
  // one looked at, with its own luma 91, which also shows that the conversion moved on from row 0.
  EXPECT_EQ((Rgb3{d.row(0, 1)[0], d.row(0, 1)[1], d.row(0, 1)[2]}), (Rgb3{91, 91, 91}));
}

TEST_F(OddWidthTest, ClearsWriteTheWholeChromaOfEachRow) {
  Frame p, s;
  make_frame(&p, &env_, 5, 5, IMAGE_FORMAT_YUV420_PLANAR);
  make_frame(&s, &env_, 5, 5, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  ASSERT_EQ(ImageYuv420Planar_clear(&p.image, 16, 100, 200), VNR_OK);
  ASSERT_EQ(ImageYuv420Semiplanar_clear(&s.image, 16, 100, 200), VNR_OK);
  for (uint8_t b : p.plane[0]) EXPECT_EQ(b, 16);
  for (uint8_t b : p.plane[1]) EXPECT_EQ(b, 100);
  for (uint8_t b : p.plane[2]) EXPECT_EQ(b, 200);
  for (int64_t r = 0; r < 3; ++r) {
    const uint8_t want[5] = {100, 200, 100, 200, 0};  // the pairs covering width 4
    // The fifth byte belongs to no whole pair, so the clear has to leave it at the zero the frame
    // started with.
    for (int b = 0; b < 5; ++b) EXPECT_EQ(s.row(1, r)[b], want[b]) << r << " " << b;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
