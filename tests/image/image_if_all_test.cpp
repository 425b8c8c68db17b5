// The image-data interface helpers in every instance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image_if.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Covers the helpers that sort a size into a display mode, measure planes by format name, and
// carry frames between velnor_ImageData and Image. Descriptor tests pass plane pointers through
// IF_initImage and read them back with IF_initImageData. A single-plane frame without pixels gets
// an owned block instead of a view, and the test then has to release it through Image_init with
// size 0 and format 255. Where the instance has the extended descriptor, further tests add caller
// pitches, which must be long enough for the rows.
TEST(ImageIfDisplayMode, SortsSizesByThePixelTable) {
  // A size takes the largest mode whose pixel count it reaches: 1920 x 1088 is 2,088,960, above
  // the 2,073,600 of mode 8 but short of mode 7. One column beyond mode 0 gives 24, and anything
  // below mode 22, such as 128 x 95 = 12,160 against 12,288, gives 23.
  struct {
    int32_t w, h, mode;
  } cases[] = {{7680, 4320, 0}, {7681, 4320, 24}, {1920, 1080, 8}, {1920, 1088, 8}, {1280, 720, 15},
               {640, 480, 18},  {100, 100, 23},   {0, 0, 23},      {4000, 3000, 1}, {128, 96, 22},
               {128, 95, 23},   {-640, 480, 23},  {640, -480, 23}, {-1, -1, 23}};
  for (auto c : cases) EXPECT_EQ(IF_getDisplayMode(c.w, c.h), c.mode) << c.w << "x" << c.h;
}

TEST(ImageIfDisplayMode, ProductsPast32BitsAreLarge) {
  // 65536 x 65536 wraps to 0 in 32 bits; 65536 x 32769 to a negative count.
  EXPECT_EQ(IF_getDisplayMode(65536, 65536), 24);
  EXPECT_EQ(IF_getDisplayMode(65536, 32769), 24);
  EXPECT_EQ(IF_getDisplayMode(INT32_MAX, INT32_MAX), 24);
  // The sign of the product decides, not the signs of the sides. INT32_MIN x 1 is negative and
  // sorts as too small, while INT32_MIN squared is 2^62 and sorts as too large.
  EXPECT_EQ(IF_getDisplayMode(INT32_MIN, 1), 23);
  EXPECT_EQ(IF_getDisplayMode(INT32_MIN, INT32_MIN), 24);
}

// Feeding each mode's pixel count back as an n x 1 size must return the same mode, which shows
// that the threshold itself belongs to the mode. Counts must fall strictly as the mode rises, or
// two modes would share a threshold.
TEST(ImageIfDisplayMode, PixelSizeOfEveryMode) {
  for (int32_t mode = 0; mode < 23; ++mode) {
    const int32_t n = IF_getPixelSize(mode);
    EXPECT_EQ(IF_getDisplayMode(n, 1), mode);
    // Mode 0 has no larger neighbour: asking for mode -1 gives 0, and the comparison would fail.
    if (mode > 0) {
      EXPECT_LT(n, IF_getPixelSize(mode - 1));
    }
  }
  EXPECT_EQ(IF_getPixelSize(8), 2073600);
  // Modes 23 and 24 are the open ends below and above the table, so they have no pixel count and
  // give 0 like an invalid mode.
  for (int32_t mode : {23, 24, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(IF_getPixelSize(mode), 0) << mode;
}

// Asking for a plane that the format does not have gives 0: U and V for a semiplanar name, UV for
// a planar one. Unknown names give 0 as well, so 0 alone does not tell the two apart.
TEST(ImageIfSizes, PlaneSizesByName) {
  EXPECT_EQ(IF_getImageSize(640, 480, "YUV420_SEMIPLANAR"), 640 * 480 * 3 / 2);
  EXPECT_EQ(IF_getImageSizeY(640, 480, "YUV420_SEMIPLANAR"), 640 * 480);
  EXPECT_EQ(IF_getImageSizeUV(640, 480, "YUV420_SEMIPLANAR"), 640 * 240);
  EXPECT_EQ(IF_getImageSizeU(640, 480, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(IF_getImageSizeV(640, 480, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(IF_getImageSizeU(640, 480, "YUV420_PLANAR"), 320 * 240);
  EXPECT_EQ(IF_getImageSizeV(640, 480, "YUV420_PLANAR"), 320 * 240);
  EXPECT_EQ(IF_getImageSizeUV(640, 480, "YUV420_PLANAR"), 0);
  for (const char* name : {"yuv420_planar", "", "NOPE"}) {
    EXPECT_EQ(IF_getImageSize(640, 480, name), 0);
    EXPECT_EQ(IF_getImageSizeY(640, 480, name), 0);
    EXPECT_EQ(IF_getImageSizeU(640, 480, name), 0);
    EXPECT_EQ(IF_getImageSizeV(640, 480, name), 0);
    EXPECT_EQ(IF_getImageSizeUV(640, 480, name), 0);
  }
  EXPECT_EQ(IF_getImageSize(640, 480, nullptr), 0);
  EXPECT_EQ(IF_getImageSize(65536, 65536, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(IF_getImageSizeY(65536, 65536, "YUV420_SEMIPLANAR"), 0);
}

TEST(ImageIfSizes, OddSizesFollowTheInstanceNumbering) {
  EXPECT_EQ(IF_getImageSize(5, 3, "YUV420_SEMIPLANAR"), kImageProfile.planes_padded ? 36 : 27);
  EXPECT_EQ(IF_getImageSizeU(5, 3, "YUV420_PLANAR"), kImageProfile.planes_padded ? 6 : 5);
  // In the exact numbering the UV plane is 5 x 2 = 10 bytes, yet the total of 27 is 15 luma bytes
  // plus 12. At odd sizes the planes need not add up to the total, so a buffer should be sized
  // from the total.
  EXPECT_EQ(IF_getImageSizeUV(5, 3, "YUV420_SEMIPLANAR"), kImageProfile.planes_padded ? 12 : 10);
}

using ImageIf = ImageEnvTest;

// All three pointers are set for every id, so no format is refused for a missing plane, and the
// result has to be a view.
TEST_F(ImageIf, DescriptorRoundTripForEveryFormat) {
  std::vector<uint8_t> a(64), b(64), c(64);
  for (int32_t f = 0; f < 65; ++f) {
    SCOPED_TRACE(f);
    velnor_ImageData in{};
    in.width = 8;
    in.height = 4;
    in.planes.plane[0] = a.data();
    in.planes.plane[1] = b.data();
    in.planes.plane[2] = c.data();
    Image im = make();
    ASSERT_EQ(IF_initImage(&im, &in, f), VNR_OK);
    EXPECT_EQ(im.external, 1);
    velnor_ImageData out{};
    ASSERT_EQ(IF_initImageData(&out, &im), VNR_OK);
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.height, 4);
    const int n = image_plane_count(f);
    // The output starts zeroed, so a plane that the format lacks reads as null here whether the
    // call clears it or leaves it alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out.planes.plane[i], i < n ? in.planes.plane[i] : nullptr) << i;
  }
}

TEST_F(ImageIf, SemiplanarViewLeavesTheThirdWordAlone) {
  std::vector<uint8_t> y(64), uv(32);
  velnor_ImageData in{};
  in.width = 8;
  in.height = 8;
  in.planes.semiplanar.y = y.data();
  in.planes.semiplanar.uv = uv.data();
  Image im = make();
  ASSERT_EQ(IF_initImage(&im, &in, 26), VNR_OK);
  EXPECT_EQ(im.dat0, y.data());
  EXPECT_EQ(im.dat1, uv.data());
  velnor_ImageData out{};
  uint8_t marker = 0;
  // The marker stands in a word that a two-plane format has no use for. If the call wrote all
  // three pointers, it would be lost.
  out.planes.plane[2] = &marker;
  ASSERT_EQ(IF_initImageData(&out, &im), VNR_OK);
  EXPECT_EQ(out.planes.semiplanar.y, y.data());
  EXPECT_EQ(out.planes.semiplanar.uv, uv.data());
  EXPECT_EQ(out.planes.plane[2], &marker);
}

// Null pixels in a single-plane format ask for an owned block, which external 0 confirms. The
// release at the end is needed because the image, not the descriptor, holds that block.
TEST_F(ImageIf, SinglePlaneFrameWithoutPixelsGetsAnOwnedBlock) {
  velnor_ImageData in{};
  in.width = 16;
  in.height = 8;
  Image im = make();
  ASSERT_EQ(IF_initImage(&im, &in, 56), VNR_OK);
  EXPECT_EQ(im.external, 0);
  ASSERT_NE(im.dat0, nullptr);
  Image_init(&im, 0, 0, nullptr, 255);
}

// With more than one plane, a null pointer is an error and not a request for an owned block, even
// when every plane is null. The record must still hold format 255 after the refusals.
TEST_F(ImageIf, PlanarOrSemiplanarFrameWithoutAPlaneIsRefused) {
  std::vector<uint8_t> y(64);
  velnor_ImageData in{};
  in.width = 8;
  in.height = 8;
  in.planes.plane[0] = y.data();
  Image im = make();
  EXPECT_EQ(IF_initImage(&im, &in, 26), VNR_ERROR_PARAM);
  EXPECT_EQ(IF_initImage(&im, &in, 25), VNR_ERROR_PARAM);
  in.planes.plane[0] = nullptr;
  EXPECT_EQ(IF_initImage(&im, &in, 28), VNR_ERROR_PARAM);
  EXPECT_EQ(im.format, 255);
  in.width = -1;
  EXPECT_EQ(IF_initImage(&im, &in, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(IF_initImage(nullptr, &in, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(IF_initImage(&im, nullptr, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(IF_initImageData(nullptr, &im), VNR_ERROR_PARAM);
}

#if VNR_IF_HAS_AVAILABLE_IMAGE
// The answer does not depend on the arguments: a zeroed descriptor, a null one and a negative
// format all give 1. Callers learn nothing about the frame from it.
TEST(ImageIfAvailable, AlwaysOne) {
  velnor_ImageData d{};
  EXPECT_EQ(IF_isAvailableImage(&d, 26), 1);
  EXPECT_EQ(IF_isAvailableImage(nullptr, -5), 1);
}
#endif

#if VNR_IF_HAS_IMAGE_EX
// Builds a descriptor from pointers and pitches in plane order and stores them unchecked, so tests
// can pass null planes, negative sizes or short pitches on purpose.
velnor_ImageDataEx ex(int32_t w, int32_t h, uint8_t* p0, uint8_t* p1, uint8_t* p2, int32_t s0, int32_t s1,
                      int32_t s2) {
  velnor_ImageDataEx d{};
  d.data.width = w;
  d.data.height = h;
  d.data.planes.plane[0] = p0;
  d.data.planes.plane[1] = p1;
  d.data.planes.plane[2] = p2;
  d.pitch[0] = s0;
  d.pitch[1] = s1;
  d.pitch[2] = s2;
  return d;
}

TEST(ImageIfAvailableEx, PitchesMustHoldTheRowsAtEveryWidth) {
  // Odd widths are rounded up before the pitch is judged: 101 semiplanar pixels need 102 bytes in
  // both planes, and 641 planar pixels need 642 luma and 321 chroma bytes. For format 15, a width
  // of 7 is refused a pitch of 15 although 7 x 2 is 14. A pitch of 0 is refused and does not mean
  // a default.
  struct {
    int32_t w, format, s0, s1, s2, available;
  } cases[] = {
      {101, 26, 101, 102, 0, 0},   {101, 26, 102, 102, 0, 1},   {101, 26, 102, 101, 0, 0},
      {100, 26, 100, 100, 0, 1},   {100, 26, 0, 100, 0, 0},  // pitch 0 at an even width
      {100, 26, 99, 100, 0, 0},    {640, 25, 0, 0, 0, 0},       {640, 25, 640, 320, 320, 1},
      {641, 25, 642, 320, 321, 0}, {641, 25, 642, 321, 321, 1}, {641, 23, 642, 321, 320, 0},
      {8, 28, 8, 8, 0, 1},         {8, 27, 8, 7, 0, 0},         {8, 56, 8, 0, 0, 1},
      {8, 56, 7, 0, 0, 0},         {8, 56, 0, 0, 0, 0},         {8, 15, 16, 0, 0, 1},
      {7, 15, 15, 0, 0, 0},        {-1, 56, 8, 0, 0, 0},
  };
  for (auto c : cases) {
    // The plane pointers are null even in the rows that expect 1, so this check judges size,
    // format and pitches but not whether pixels are present.
    const velnor_ImageDataEx d = ex(c.w, 4, nullptr, nullptr, nullptr, c.s0, c.s1, c.s2);
    EXPECT_EQ(IF_isAvailableImageEx(&d, c.format), c.available)
        << c.w << " format " << c.format << " pitches " << c.s0 << "," << c.s1 << "," << c.s2;
  }
  EXPECT_EQ(IF_isAvailableImageEx(nullptr, 26), 0);
}

// The pitches are longer than the 102 and 51 bytes that the rows need, and must be stored as given
// instead of being reduced to the minimum.
TEST_F(ImageIf, InitImageExMakesAViewWithTheCallerPitches) {
  std::vector<uint8_t> y(128 * 6), u(64 * 3), v(64 * 3);
  const velnor_ImageDataEx d = ex(101, 6, y.data(), u.data(), v.data(), 128, 64, 64);
  Image im = make();
  ASSERT_EQ(IF_initImageEx(&im, &d, 25), VNR_OK);
  EXPECT_EQ(im.external, 1);
  EXPECT_EQ(im.dat2, v.data());
  EXPECT_EQ(im.pitch0, 128);
  EXPECT_EQ(im.pitch2, 64);
}

TEST_F(ImageIf, InitImageExRefusesShortPitchesAndMissingPlanes) {
  std::vector<uint8_t> y(128 * 6), uv(128 * 3);
  Image im = make();
  velnor_ImageDataEx d = ex(101, 6, y.data(), uv.data(), nullptr, 101, 102, 0);
  EXPECT_EQ(IF_initImageEx(&im, &d, 26), VNR_ERROR_PARAM);
  // Here the pitches are long enough, so the null chroma plane is what causes the refusal.
  d = ex(101, 6, y.data(), nullptr, nullptr, 102, 102, 0);
  EXPECT_EQ(IF_initImageEx(&im, &d, 28), VNR_ERROR_PARAM);
  d = ex(16, 6, y.data(), nullptr, nullptr, -16, 0, 0);
  EXPECT_EQ(IF_initImageEx(&im, &d, 56), VNR_ERROR_PARAM);
  // The three refusals above must leave the record in its constructed state, or the next call
  // would start from half-written fields.
  EXPECT_EQ(im.format, 255);
  d = ex(16, 6, nullptr, nullptr, nullptr, 32, 0, 0);  // no pixels: an owned block of 32 x 6 bytes
  ASSERT_EQ(IF_initImageEx(&im, &d, 56), VNR_OK);
  EXPECT_EQ(im.external, 0);
  // The owned block follows the caller's pitch of 32 and not the 16 bytes that the width needs.
  EXPECT_EQ(im.pitch0, 32);
  Image_init(&im, 0, 0, nullptr, 255);
  EXPECT_EQ(IF_initImageEx(nullptr, &d, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(IF_initImageEx(&im, nullptr, 56), VNR_ERROR_PARAM);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
