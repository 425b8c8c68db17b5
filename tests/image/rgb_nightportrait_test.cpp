// The nightportrait build: whole-image RGB888 conversions, the packed 4:2:2 one taking a rectangle.
#include <gtest/gtest.h>

#include "image/image_rgb888.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

static_assert(!VNR_RGB888_HAS_RECT_FORMS);

TEST(NightportraitRgb888, PackedFourTwoTwoTakesARectangleOrTheWholeImage) {
  const int w = 6, h = 3;
  Plane p(3 * w, h);
  Lcg rng{5};
  for (auto& v : p.bytes) v = rng.next();
  Image src = view(1, w, h, &p);
  Plane whole(4 * 3, h), part(4 * 3, h, 0xEE);
  Image dw = view(15, w, h, &whole), dp = view(15, w, h, &part);
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&dw, &src, nullptr), VNR_OK);
  const Rect r{2, 1, 6, 3};
  ASSERT_EQ(ImageRgb888_toYuv422Interleaved(&dp, &src, &r), VNR_OK);
  // Row 1, columns 2..5 of the whole conversion are the rectangle's first row, packed from the start.
  EXPECT_EQ(0, memcmp(part.bytes.data(), whole.bytes.data() + 12 + 4, 8));
  EXPECT_EQ(part.bytes[16], 0xEE);
}

TEST(NightportraitRgb888, RgbOutputsCoverTheDestination) {
  Plane p(3 * 2, 2), o(2 * 2, 2);
  Lcg rng{6};
  for (auto& v : p.bytes) v = rng.next();
  Image src = view(1, 2, 2, &p), dst = view(0, 2, 2, &o);
  ASSERT_EQ(ImageRgb888_toRgb565(&dst, &src), VNR_OK);
  EXPECT_EQ(get16(o, 1, 1), ((p.bytes[9] >> 3) << 11) | ((p.bytes[10] >> 2) << 5) | (p.bytes[11] >> 3));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
