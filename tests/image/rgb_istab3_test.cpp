// The istab3 build: rows without pitches, fixed byte positions for RGB888 / BGR888 and the four-channel
// orders, and a reduced set of conversions.
#include <gtest/gtest.h>

#include "image/image_rgb888.h"
#include "image/image_uint8888.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

static_assert(!VNR_IMAGE_HAS_PITCHES && !VNR_RGB_HAS_FULL_CLASSES);

TEST(Istab3Rgb, BgrIdIsUnknownAndClearUsesFixedPositions) {
  Plane p(3 * 2, 2, 0);
  Image im = view(2, 2, 2, &p);
  int32_t r = 7, g = 7, b = 7;
  EXPECT_EQ(ImageRgb888_getRgbIndex(&im, &r, &g, &b), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(r + g + b, 0);
  ASSERT_EQ(ImageRgb888_clear(&im, 1, 2, 3), VNR_OK);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.bytes[size_t(3 * i)], 1);
    EXPECT_EQ(p.bytes[size_t(3 * i + 2)], 3);
  }
}

TEST(Istab3Rgb, PackedFourTwoTwoReadsRedFromByteZeroWhateverTheId) {
  Plane p(3 * 4, 2);
  Lcg rng{1};
  for (auto& v : p.bytes) v = rng.next();
  Image rgb = view(1, 4, 2, &p), bgr = view(2, 4, 2, &p);
  Plane a(16, 2), b(16, 2);
  Image da = view(15, 4, 2, &a), db = view(15, 4, 2, &b);
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&da, &rgb), VNR_OK);
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&db, &bgr), VNR_OK);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(a.bytes[0], ref_y(p.bytes[0], p.bytes[1], p.bytes[2]));
}

TEST(Istab3Rgb, FourChannelImagesAreBgraWhateverTheId) {
  Plane p(4 * 2, 1);
  p.bytes = {10, 20, 30, 40, 50, 60, 70, 80};
  Image argb = view(14, 2, 1, &p);
  Plane o(6, 1);
  Image rgb = view(1, 2, 1, &o);
  ASSERT_EQ(ImageUint8888_toRgb888(&rgb, &argb), VNR_OK);
  EXPECT_EQ(o.bytes, (std::vector<uint8_t>{30, 20, 10, 70, 60, 50}));
}

TEST(Istab3Rgb, PackedRowsAndShortChromaRowsOfAnOddWidth) {
  // Width 5: luma rows 5 bytes, planar chroma rows 2 bytes (the last pixel's chroma has no room), rows
  // back to back; the exact-size planes let the sanitizer see any write past them.
  const int w = 5, h = 2;
  Plane src(3 * w, h);
  Lcg rng{2};
  for (auto& v : src.bytes) v = rng.next();
  Image s = view(1, w, h, &src);
  Plane y(w, h), u(w / 2, h), v(w / 2, h);
  Image d = view(23, w, h, &y, &u, &v);
  ASSERT_EQ(ImageRgb888_toYuv422Planar(&d, &s), VNR_OK);
  const uint8_t* q = src.row(1) + 3 * 4;
  EXPECT_EQ(y.row(1)[4], ref_y(q[0], q[1], q[2]));
  const uint8_t* a = src.row(1) + 3 * 2;
  EXPECT_EQ(u.row(1)[1], ref_u2(a[0], a[1], a[2], a[3], a[4], a[5]));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

// A four-channel view of this build has no size limit; its packed row is computed without int overflow
// (UndefinedBehaviorSanitizer checks), and a conversion of a small rectangle reads only that.
TEST(Istab3Rgb, FourChannelViewOfAnyWidthConvertsWithoutOverflow) {
  Plane p(4 * 2, 1, 50);
  Image src = view(IMAGE_FORMAT_BGRA8888, INT32_MAX, 1, &p);
  Plane out(4, 1, 0);
  Image dst = view(IMAGE_FORMAT_YUV422_YUYV, 2, 1, &out);
  const Rect r{0, 0, 2, 1};
  EXPECT_EQ(ImageUint8888_toYuv422Interleaved(&dst, &src, &r), VNR_OK);
  EXPECT_EQ(out.bytes[0], out.bytes[2]);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
