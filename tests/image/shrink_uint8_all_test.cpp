// The shrink of an 8-bit image to 8-bit luma, and the contract that every shrink keeps: destination
// geometry and storage, the sampling rule of each factor, and the refusals before anything is touched.
#include <gtest/gtest.h>

#include <random>

#include "image/image_simple.h"
#include "tests/image/luma_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using luma_test::OwnedImage;
using luma_test::pixel;
using luma_test::Plane;
using luma_test::TestEnv;

// The sampling rule written out independently, from source coordinates.
uint8_t expected_sample(Plane& s, const Rect& r, int32_t k, int32_t x, int32_t y) {
  const int32_t sx = r.left + k * x, sy = r.top + k * y;
  switch (k) {
    case 2:
      // Factor 2 averages one diagonal of the 2 x 2 block and ignores the other. The sum is an
      // int, so 255 + 255 does not wrap, and the division rounds down.
      return uint8_t((s.at(sx, sy) + s.at(sx + 1, sy + 1)) / 2);
    case 3:
    case 4:
      // Factors 3 and 4 share one pattern: four samples two apart, starting at the block's corner.
      // At factor 4 the block's last column and row are therefore not read.
      return uint8_t((s.at(sx, sy) + s.at(sx + 2, sy) + s.at(sx, sy + 2) + s.at(sx + 2, sy + 2)) / 4);
    default:
      // Factor 1 and the factors from 5 up take the block's top left sample alone, with no
      // averaging.
      return s.at(sx, sy);
  }
}

// Takes the expected size from the rectangle, rounding partial blocks away, and then checks each
// output sample. A failed ASSERT leaves this helper only; the calling test goes on to its next
// statement.
void expect_shrink_matches_rule(Plane& s, Image* dst, const Rect& r, int32_t k) {
  ASSERT_EQ(dst->format, 56);
  ASSERT_EQ(dst->width, (r.right - r.left) / k);
  ASSERT_EQ(dst->height, (r.bottom - r.top) / k);
  for (int32_t y = 0; y < dst->height; ++y)
    for (int32_t x = 0; x < dst->width; ++x)
      ASSERT_EQ(pixel(*dst, x, y), expected_sample(s, r, k, x, y)) << "k " << k << " at " << x << "," << y;
}

TEST(Uint8Shrink, WorkedBlocks) {
  TestEnv env;
  struct Case {
    int32_t k;
    int32_t w, h;
    std::vector<std::array<int32_t, 3>> samples;  // x, y, value; every other sample 0
    uint8_t expected;
  };
  // The large values sit where the rule does not look, so reading one of them changes the result.
  // Factor 2 gives (10 + 40) / 2 = 25, factor 3 gives (10 + 20 + 30 + 41) / 4 = 101 / 4 = 25,
  // factor 4 gives 10 / 4 = 2, and factor 7 copies 77.
  const Case cases[] = {
      {2, 2, 2, {{0, 0, 10}, {1, 0, 200}, {0, 1, 30}, {1, 1, 40}}, 25},
      {3, 3, 3, {{0, 0, 10}, {2, 0, 20}, {0, 2, 30}, {2, 2, 41}, {1, 1, 255}, {1, 0, 255}, {0, 1, 255}}, 25},
      {4, 4, 4, {{0, 0, 1}, {2, 0, 2}, {0, 2, 3}, {2, 2, 4}, {3, 3, 255}, {1, 1, 255}, {3, 0, 255}}, 2},
      {7, 7, 7, {{0, 0, 77}, {1, 1, 255}, {6, 6, 255}}, 77},
  };
  for (const Case& c : cases) {
    Plane src(env.get(), c.w, c.h, c.w + 3);
    src.fill(0);
    for (const auto& s : c.samples) src.at(s[0], s[1]) = uint8_t(s[2]);
    OwnedImage dst(env.get());
    const Rect r{0, 0, c.w, c.h};
    ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, c.k), VNR_OK);
    ASSERT_EQ(dst.image.width, 1);
    ASSERT_EQ(dst.image.height, 1);
    EXPECT_EQ(pixel(dst.image, 0, 0), c.expected) << "k " << c.k;
  }
}

TEST(Uint8Shrink, OutputSizeDropsThePartialBlocksAndNeverReadsThem) {
  TestEnv env;
  struct Case {
    Rect r;
    int32_t k, w, h;
  };
  // Sizes are the rectangle's sides divided by k and rounded down. For {1, 3, 12, 13} at factor 3
  // the sides are 11 and 10, so the output is 3 x 3 and the last two columns and the last row are
  // dropped.
  const Case cases[] = {
      {{0, 0, 7, 5}, 2, 3, 2},   {{0, 0, 9, 7}, 2, 4, 3},   {{0, 0, 100, 60}, 7, 14, 8},
      {{4, 2, 8, 6}, 1, 4, 4},   {{1, 3, 12, 13}, 3, 3, 3}, {{2, 1, 19, 18}, 4, 4, 4},
      {{5, 5, 40, 33}, 5, 7, 5},
  };
  for (const Case& c : cases) {
    // The source reaches one column and one row past the rectangle, so there are samples to
    // disturb on the right and at the bottom even when k divides the sides exactly.
    Plane src(env.get(), c.r.right + 1, c.r.bottom + 1, c.r.right + 5);
    src.fill_random(uint32_t(c.k * 131 + c.r.right));
    OwnedImage dst(env.get());
    ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &c.r, c.k), VNR_OK);
    EXPECT_EQ(dst.image.width, c.w);
    EXPECT_EQ(dst.image.height, c.h);
    expect_shrink_matches_rule(src, &dst.image, c.r, c.k);
    // Changing every sample outside the k x W by k x H part of the rectangle changes nothing.
    std::vector<uint8_t> before;
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) before.push_back(pixel(dst.image, x, y));
    // Complementing a byte is certain to change it, whatever the random value was, so a read
    // outside the used blocks has a different input in the second run.
    for (int32_t y = 0; y < c.r.bottom + 1; ++y)
      for (int32_t x = 0; x < c.r.right + 1; ++x)
        if (x < c.r.left || y < c.r.top || x >= c.r.left + c.k * c.w || y >= c.r.top + c.k * c.h)
          src.at(x, y) = uint8_t(~src.at(x, y));
    ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &c.r, c.k), VNR_OK);
    std::vector<uint8_t> after;
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) after.push_back(pixel(dst.image, x, y));
    EXPECT_EQ(before, after) << "k " << c.k;
  }
}

// Rows long enough for the vector steps of the builds that have them, at every factor.
TEST(Uint8Shrink, WideRowsMatchTheRule) {
  TestEnv env;
  Plane src(env.get(), 403, 27, 411);
  src.fill_random(17);
  for (int32_t k = 1; k <= 9; ++k) {
    // The rectangle is 400 x 26 and begins at column 3, so the rows do not start on a vector
    // boundary of the source row. Outputs run from 400 samples a row at factor 1 down to 44 at
    // factor 9, which mixes vector steps with leftover samples.
    const Rect r{3, 1, 403, 27};
    OwnedImage dst(env.get());
    ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, k), VNR_OK);
    expect_shrink_matches_rule(src, &dst.image, r, k);
  }
}

TEST(Uint8Shrink, MatchesTheRuleForRandomRectanglesAndFactors) {
  TestEnv env;
  std::mt19937 rng(7);
  for (int32_t iter = 0; iter < 300; ++iter) {
    Plane src = luma_test::random_plane(env.get(), rng, 1, 90, 1, 40, 9);
    const int32_t w = src.image()->width, h = src.image()->height;
    Rect r;
    r.left = int32_t(rng() % uint32_t(w));
    // The modulus is one more than the space left, so the right edge can equal the left edge or
    // reach the image width. With w = 10 and left = 9 the rectangle is 0 or 1 wide.
    r.right = r.left + int32_t(rng() % uint32_t(w - r.left + 1));
    r.top = int32_t(rng() % uint32_t(h));
    r.bottom = r.top + int32_t(rng() % uint32_t(h - r.top + 1));
    const int32_t k = 1 + int32_t(rng() % 9);
    OwnedImage dst(env.get());
    const ErrorCode st = ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, k);
    // A side shorter than k gives no output in that direction. The result is then the allocation
    // error, not the parameter error, because the rectangle itself is valid.
    if ((r.right - r.left) / k == 0 || (r.bottom - r.top) / k == 0) {
      EXPECT_EQ(st, VNR_ERROR_MALLOC);
      EXPECT_EQ(dst.image.dat0, nullptr);
      continue;
    }
    ASSERT_EQ(st, VNR_OK);
    expect_shrink_matches_rule(src, &dst.image, r, k);
  }
}

TEST(Uint8Shrink, EmptyOutputIsAnImageWithoutStorage) {
  TestEnv env;
  Plane src(env.get(), 8, 8);
  src.fill(9);
  OwnedImage dst(env.get());
  const Rect first{0, 0, 8, 8};
  ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &first, 2), VNR_OK);
  ASSERT_NE(dst.image.dat0, nullptr);
  // A rectangle one pixel wide at factor 2: the old block is released, nothing is allocated.
  const Rect narrow{3, 0, 4, 8};
  // The size is 1 / 2 = 0 by 8 / 2 = 4. Unlike a parameter error, this failure does change the
  // destination: it takes the new format and size and loses its old pixels.
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &narrow, 2), VNR_ERROR_MALLOC);
  EXPECT_EQ(dst.image.format, 56);
  EXPECT_EQ(dst.image.width, 0);
  EXPECT_EQ(dst.image.height, 4);
  EXPECT_EQ(dst.image.dat0, nullptr);
}

TEST(Uint8Shrink, SameGeometryReusesTheBlockAndAnotherSizeReplacesIt) {
  TestEnv env;
  Plane src(env.get(), 64, 48);
  src.fill_random(3);
  OwnedImage dst(env.get());
  const Rect r{0, 0, 64, 48};
  ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, 4), VNR_OK);
  // Factor 4 gives 16 x 12 both times, so the second call must keep this address. Callers that
  // shrink frame after frame at one size can count on the block staying in place. The later 32 x
  // 24 result is checked by its content, not by its address, since an allocator may hand out the
  // same address again.
  void* block = dst.image.dat0;
  ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, 4), VNR_OK);
  EXPECT_EQ(dst.image.dat0, block);
  EXPECT_EQ(dst.image.external, 0);
  ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, 2), VNR_OK);
  EXPECT_EQ(dst.image.width, 32);
  expect_shrink_matches_rule(src, &dst.image, r, 2);
}

TEST(Uint8Shrink, ViewDestinationBecomesOwned) {
  TestEnv env;
  Plane src(env.get(), 16, 16);
  src.fill_random(5);
  Plane view(env.get(), 4, 4);
  const Rect r{0, 0, 16, 16};
  // The destination already has the right 4 x 4 size, but its pixels belong to someone else. The
  // shrink must still leave it owning its storage, which external = 0 shows.
  ASSERT_EQ(ImageUint8_toYUint8Shrink(view.image(), src.image(), &r, 4), VNR_OK);
  EXPECT_EQ(view.image()->external, 0);
  expect_shrink_matches_rule(src, view.image(), r, 4);
  // The image now owns a block that the Plane did not give it, so it is reset by hand while the
  // environment still exists.
  Image_init(view.image(), 0, 0, nullptr, 255);
}

// Refusals come before the destination is touched.
TEST(Uint8Shrink, BadArgumentsAreRefusedAndLeaveTheDestination) {
  TestEnv env;
  Plane src(env.get(), 10, 6);
  src.fill(1);
  OwnedImage dst(env.get());
  const Rect whole{0, 0, 10, 6};
  ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &whole, 2), VNR_OK);
  // Holds the pointer and the size from before the refusals; the pixels themselves are not
  // duplicated, so the checks below compare the address and geometry.
  const Image before = dst.image;
  struct Case {
    Rect r;
    int32_t k;
  };
  // After the bad factors come edges below zero, edges past the 10 x 6 source, and rectangles
  // whose edges are in the wrong order. The last two need the edges checked before any
  // subtraction: 4 - INT32_MIN does not fit in an int32_t.
  const Case cases[] = {
      {whole, 0},
      {whole, -1},
      {whole, -7},
      {{-1, 0, 4, 4}, 1},
      {{0, -1, 4, 4}, 1},
      {{0, 0, 11, 6}, 1},
      {{0, 0, 10, 7}, 1},
      {{6, 0, 4, 4}, 1},
      {{0, 5, 4, 2}, 2},
      {{0, 0, INT32_MAX, 6}, 1},
      {{INT32_MIN, 0, 4, 6}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &c.r, c.k), VNR_ERROR_PARAM)
        << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom << " k " << c.k;
    EXPECT_EQ(dst.image.dat0, before.dat0);
    EXPECT_EQ(dst.image.width, before.width);
    EXPECT_EQ(dst.image.height, before.height);
  }
  // A null rectangle is an error here; it does not stand for the whole image.
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), nullptr, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_toYUint8Shrink(nullptr, src.image(), &whole, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, nullptr, &whole, 1), VNR_ERROR_PARAM);
  // Shrinking an image into itself would release its pixels before they are read.
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, &dst.image, &whole, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.image.dat0, before.dat0);
}

// A source viewing the destination's own block: a block of another size would be released before it is
// read, so the call is refused; a block of the same size is kept and the shrink runs over it.
TEST(Uint8Shrink, SourceViewingTheDestinationBlock) {
  TestEnv env;
  OwnedImage dst(env.get());
  Plane seed(env.get(), 32, 8);
  seed.fill_random(1);
  const Rect all{0, 0, 32, 8};
  ASSERT_EQ(ImageUint8_toYUint8Shrink(&dst.image, seed.image(), &all, 1), VNR_OK);  // owns 256 bytes
  Image view;
  construct_Image(&view, env.get());
  ASSERT_EQ(Image_init(&view, 32, 8, dst.image.dat0, 56), VNR_OK);
  // A 32 x 8 source at factor 2 needs 16 x 4 = 64 bytes, not the 256 the destination owns, so the
  // block would have to be replaced while the view still reads it.
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, &view, &all, 2), VNR_ERROR_PARAM);
  EXPECT_EQ(dst.image.width, 32);
  ASSERT_EQ(Image_init(&view, 64, 4, dst.image.dat0, 56), VNR_OK);
  const Rect wide{0, 0, 64, 4};
  // Read before the call, because the shrink writes over this block. At factor 1 every sample is
  // written to the place it was read from, so the value must survive, although the rows are now 64
  // wide.
  const uint8_t first = dst.image.dat0[0];
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, &view, &wide, 1), VNR_OK);  // same 256 bytes
  EXPECT_EQ(dst.image.width, 64);
  EXPECT_EQ(dst.image.dat0[0], first);
}

TEST(Uint8Shrink, SourceWithoutPixelsIsRefused) {
  TestEnv env;
  OwnedImage src(env.get());
  // Size and format are set by hand without storage, so the missing pixels are the one thing left
  // to refuse.
  src.image.width = 8;
  src.image.height = 8;
  src.image.format = 56;
  OwnedImage dst(env.get());
  const Rect r{0, 0, 8, 8};
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, &src.image, &r, 2), VNR_ERROR_PARAM);
  // Undoes the hand-set size before the image is torn down, since no storage goes with it.
  src.image.width = src.image.height = 0;
}

#if !VNR_HEAP_SYSTEM
TEST(Uint8Shrink, ExhaustedHeapGivesMallocError) {
  // The output needs 256 * 64 = 16384 bytes, four times the 4096 this environment is given, so the
  // allocation has to fail.
  TestEnv env(4096);
  Plane src(env.get(), 256, 64);
  src.fill(3);
  OwnedImage dst(env.get());
  const Rect r{0, 0, 256, 64};
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst.image, src.image(), &r, 1), VNR_ERROR_MALLOC);
  EXPECT_EQ(dst.image.dat0, nullptr);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
