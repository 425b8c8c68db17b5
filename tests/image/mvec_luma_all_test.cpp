// Luma preparation for motion detection: normalisation to mean 128, the sparse halving and the local
// luma, against worked values and exact integer recomputations, in place and out of place.
#include <gtest/gtest.h>

#include <random>

#include "image/image_uint8_mvec.h"
#include "tests/image/luma_test_support.h"

#if VNR_HAS_MVEC_LUMA

namespace vnr::VNR_INSTANCE {
namespace {

using luma_test::OwnedImage;
using luma_test::pixel;
using luma_test::pixels_of;
using luma_test::Plane;
using luma_test::TestEnv;

// ---- normForMvecDetect

// The normalisation's statistics recomputed directly: truncated row means and row mean squares, then
// the map.
std::vector<uint8_t> norm_oracle(Plane& s, int32_t w, int32_t h) {
  // Each row mean is truncated before the rows are averaged, and the order matters. Two rows of
  // width 2 with sums 3 and 1 give 1 and 0, hence a mean of 0, while dividing the whole sum by 4
  // would give 1.
  int64_t total = 0;
  for (int32_t y = 0; y < h; ++y) {
    int64_t row = 0;
    for (int32_t x = 0; x < w; ++x) row += s.at(x, y);
    total += row / w;
  }
  const int64_t m = total / h;
  // The deviations are taken from the truncated mean m, and their squares are truncated per row in
  // the same way.
  total = 0;
  for (int32_t y = 0; y < h; ++y) {
    int64_t row = 0;
    for (int32_t x = 0; x < w; ++x) row += (s.at(x, y) - m) * (s.at(x, y) - m);
    total += row / w;
  }
  const int64_t var = total / h;
  // Integer square root by counting up: the largest sd whose square does not exceed var, so 400
  // gives 20 and 399 gives 19.
  int64_t sd = 0;
  while ((sd + 1) * (sd + 1) <= var) ++sd;
  // The gain is a 15-bit fixed-point 1 / (2 * sd); sd = 20 gives 819. A spread of 0 uses 16384,
  // the same gain as sd = 1, which avoids the division by zero. It still matters for images that
  // are not quite uniform but whose variance truncates to 0.
  const int64_t k = sd > 0 ? 32768 / (2 * sd) : 16384;
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t prod = k * 128 * (s.at(x, y) - m);
      // floor division by 32768
      const int64_t t = prod >= 0 ? prod / 32768 : -((-prod + 32767) / 32768);
      out.push_back(uint8_t(t < -128 ? 0 : t > 127 ? 255 : t + 128));
    }
  return out;
}

TEST(NormForMvecDetect, UniformImageBecomes128) {
  TestEnv env;
  // All deviations are zero here, so the result is 128 whatever the gain and the level.
  for (uint8_t v : {0, 77, 255}) {
    Plane src(env.get(), 13, 5, 20);
    src.fill(v);
    OwnedImage dst(env.get());
    ASSERT_EQ(ImageUint8_normForMvecDetect(&dst.image, src.image()), VNR_OK);
    EXPECT_EQ(pixels_of(dst.image), std::vector<uint8_t>(65, 128));
  }
}

// A row of mean 100 and variance 400 (s = 20, k = 819) holding the probe levels.
TEST(NormForMvecDetect, WorkedTableOfMean100AndSpread20) {
  TestEnv env;
  // The nine probes sum to 900 and the fillers balance around 100, so the mean stays exactly 100.
  // The squares add up to 98244 over 245 pixels, which truncates to a variance of 400.
  std::vector<uint8_t> row = {60, 61, 80, 99, 100, 101, 120, 139, 140};
  row.insert(row.end(), 8, 100);
  row.insert(row.end(), 114, 80);
  row.insert(row.end(), 114, 120);
  const int32_t w = int32_t(row.size());
  Plane src(env.get(), w, 2, w + 7);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < w; ++x) src.at(x, y) = row[size_t(x)];
  OwnedImage dst(env.get());
  ASSERT_EQ(ImageUint8_normForMvecDetect(&dst.image, src.image()), VNR_OK);
  // One level is worth 819 * 128 / 32768, just under 3.2 steps. Level 80 gives -63.98, rounded
  // down to -64 and stored as 64, while level 120 gives 63.98, rounded down to 63 and stored as
  // 191. Levels 60 and 140 reach 0 and 255 without clamping.
  const uint8_t expected[9] = {0, 3, 64, 124, 128, 131, 191, 252, 255};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(pixel(dst.image, x, y), expected[x]) << "level " << int(row[x]);
}

TEST(NormForMvecDetect, RandomImagesMatchTheRecomputationInAndOutOfPlace) {
  TestEnv env;
  std::mt19937 rng(11);
  for (int32_t iter = 0; iter < 40; ++iter) {
    const int32_t w = 1 + int32_t(rng() % 70), h = 1 + int32_t(rng() % 30);
    Plane src(env.get(), w, h, w + int32_t(rng() % 5));
    // Narrow random ranges give varied spreads and means.
    const int32_t lo = int32_t(rng() % 200), span = 1 + int32_t(rng() % 56);
    // The largest possible value is 199 + 55 = 254, so the narrowing to a byte never wraps.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) src.at(x, y) = uint8_t(lo + int32_t(rng() % uint32_t(span)));
    // The expected pixels have to be computed before the in-place call below, which overwrites the
    // source.
    const std::vector<uint8_t> expected = norm_oracle(src, w, h);
    OwnedImage dst(env.get());
    ASSERT_EQ(ImageUint8_normForMvecDetect(&dst.image, src.image()), VNR_OK);
    EXPECT_EQ(pixels_of(dst.image), expected);
    ASSERT_EQ(ImageUint8_normForMvecDetect(src.image(), src.image()), VNR_OK);
    EXPECT_EQ(pixels_of(*src.image()), expected);
  }
}

TEST(NormForMvecDetect, RefusesNullForeignAndEmptyImages) {
  TestEnv env;
  Plane src(env.get(), 4, 4);
  OwnedImage dst(env.get());
  EXPECT_EQ(ImageUint8_normForMvecDetect(nullptr, src.image()), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_normForMvecDetect(&dst.image, nullptr), VNR_ERROR_PARAM);
  src.image()->format = 60;
  EXPECT_EQ(ImageUint8_normForMvecDetect(&dst.image, src.image()), VNR_ERROR_PARAM);
  // Zero width or height: the statistics would divide by zero.
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
    Plane empty(env.get(), w, h);
    EXPECT_EQ(ImageUint8_normForMvecDetect(&dst.image, empty.image()), VNR_ERROR_PARAM);
    EXPECT_EQ(ImageUint8_normForMvecDetect(empty.image(), empty.image()), VNR_ERROR_PARAM);
  }
  // The same destination went through the refused calls above, so its untouched format shows that
  // the arguments are checked before it is initialised.
  EXPECT_EQ(dst.image.format, 255);  // never initialised
}

#if !VNR_HEAP_SYSTEM
TEST(NormForMvecDetect, TableAllocationFailureGivesMallocError) {
  TestEnv env(512);  // no room for the 1024-byte table
  // The pixels live outside the engine's buffer, so building the image takes no room for them and
  // the table is what fails to fit.
  std::vector<uint8_t> bytes(64, 7);
  Image src;
  construct_Image(&src, env.get());
  ASSERT_EQ(Image_init(&src, 8, 8, bytes.data(), 56), VNR_OK);
  EXPECT_EQ(ImageUint8_normForMvecDetect(&src, &src), VNR_ERROR_MALLOC);
  EXPECT_EQ(bytes, std::vector<uint8_t>(64, 7));
}

// Without room for the in-place copy or a destination, nothing is written and the heap's failure is
// reported.
TEST(MvecLuma, ExhaustedHeapLeavesThePixels) {
  TestEnv env(512);
  // 4096 pixels do not fit in the 512-byte heap, and neither does the halved result of 31 x 31 =
  // 961 bytes.
  std::vector<uint8_t> bytes(64 * 64, 9);
  Image src;
  construct_Image(&src, env.get());
  ASSERT_EQ(Image_init(&src, 64, 64, bytes.data(), 56), VNR_OK);
  // In place, the filter needs a copy of the source, because later windows still read pixels that
  // have already been replaced.
  EXPECT_EQ(ImageUint8_calcLocalY(&src, &src), VNR_ERROR_MALLOC);
  OwnedImage dst(env.get());
  EXPECT_EQ(ImageUint8_normForMvecDetect(&dst.image, &src), VNR_ERROR_MALLOC);
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, &src), VNR_ERROR_MALLOC);
  EXPECT_EQ(bytes, std::vector<uint8_t>(64 * 64, 9));
}
#endif

// ---- shrink2ForMvecDetect

// The kernel as two weight tables over the 4 x 4 block [row][column].
constexpr int32_t kEven[4][4] = {{0, 0, 1, 0}, {0, 2, 0, 1}, {1, 0, 2, 0}, {0, 1, 0, 0}};
// This is kEven mirrored left to right. Both tables sum to 8, so dividing by 8 keeps a flat area
// at its level and the result within a byte.
constexpr int32_t kOdd[4][4] = {{0, 1, 0, 0}, {1, 0, 2, 0}, {0, 2, 0, 1}, {0, 0, 1, 0}};

uint8_t shrink2_oracle(Plane& s, int32_t x, int32_t y) {
  // The table is chosen by the output column, not the source column, so neighbouring outputs
  // alternate between the two patterns.
  const auto& wt = (x % 2 == 0) ? kEven : kOdd;
  int32_t sum = 0;
  // Blocks are 4 wide but start 2 apart, so neighbours overlap. Output x reads source columns up
  // to 2 * x + 3, which is why a width w gives w / 2 - 1 outputs.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) sum += wt[r][c] * s.at(2 * x + c, 2 * y + r);
  return uint8_t(sum / 8);
}

TEST(Shrink2ForMvecDetect, SizesFollowTheKernel) {
  TestEnv env;
  struct Case {
    int32_t w, h, ow, oh;
  };
  // Widths 10 and 11 both give 4, since the last block ends at column 9 and an odd last column is
  // dropped. Sides of 2 or 3 give 0, which is still a success with an empty image of format 56.
  const Case cases[] = {{4, 4, 1, 1}, {10, 10, 4, 4}, {11, 11, 4, 4}, {3, 3, 0, 0},
                        {2, 2, 0, 0}, {5, 9, 1, 3},   {9, 3, 3, 0},   {2, 8, 0, 3}};
  for (const Case& c : cases) {
    Plane src(env.get(), c.w, c.h);
    src.fill_random(uint32_t(c.w * 100 + c.h));
    OwnedImage dst(env.get());
    ASSERT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, src.image()), VNR_OK) << c.w << "x" << c.h;
    EXPECT_EQ(dst.image.format, 56);
    EXPECT_EQ(dst.image.width, c.ow);
    EXPECT_EQ(dst.image.height, c.oh);
    for (int32_t y = 0; y < c.oh; ++y)
      for (int32_t x = 0; x < c.ow; ++x) EXPECT_EQ(pixel(dst.image, x, y), shrink2_oracle(src, x, y));
  }
}

TEST(Shrink2ForMvecDetect, RandomImagesMatchTheWeightTables) {
  TestEnv env;
  std::mt19937 rng(5);
  for (int32_t iter = 0; iter < 60; ++iter) {
    // Both sides are at least 4, so each round has at least one output to compare.
    Plane src = luma_test::random_plane(env.get(), rng, 4, 80, 4, 20);
    const int32_t w = src.image()->width, h = src.image()->height;
    OwnedImage dst(env.get());
    ASSERT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, src.image()), VNR_OK);
    for (int32_t y = 0; y < dst.image.height; ++y)
      for (int32_t x = 0; x < dst.image.width; ++x)
        ASSERT_EQ(pixel(dst.image, x, y), shrink2_oracle(src, x, y)) << w << "x" << h << " at " << x;
  }
}

// A source viewing the destination's own block would be released by the re-initialisation.
TEST(MvecLuma, SourceViewingTheDestinationBlockIsRefused) {
  TestEnv env;
  OwnedImage dst(env.get());
  ASSERT_EQ(Image_init(&dst.image, 16, 16, nullptr, 56), VNR_OK);
  Image view;
  construct_Image(&view, env.get());
  // The view starts 16 bytes into the block, so comparing the two start addresses alone would not
  // reveal the overlap.
  ASSERT_EQ(Image_init(&view, 16, 8, dst.image.dat0 + 16, 56), VNR_OK);
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, &view), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_normForMvecDetect(&dst.image, &view), VNR_ERROR_PARAM);
  // The unchanged size shows that the refusal came before the destination was re-initialised.
  EXPECT_EQ(dst.image.width, 16);
  EXPECT_EQ(dst.image.height, 16);
}

TEST(Shrink2ForMvecDetect, RefusesTinyForeignAndSelfImages) {
  TestEnv env;
  OwnedImage dst(env.get());
  // By the size rule a side of 1 would give 1 / 2 - 1 = -1, so it is refused, while a side of 2
  // gives a valid 0.
  Plane one(env.get(), 1, 1);
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, one.image()), VNR_ERROR_PARAM);
  Plane src(env.get(), 8, 8);
  // Unlike the other two operations, the halving has no in-place form, as its output has a
  // different size from its source.
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(src.image(), src.image()), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(nullptr, src.image()), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, nullptr), VNR_ERROR_PARAM);
  src.image()->format = 57;
  EXPECT_EQ(ImageUint8_shrink2ForMvecDetect(&dst.image, src.image()), VNR_ERROR_PARAM);
}

// ---- calcLocalY

uint8_t local_y_oracle(Plane& s, int32_t w, int32_t h, int32_t x, int32_t y) {
  // The 5 x 5 window is clipped at the image borders, and n counts the pixels that remain.
  int32_t sum = 0, n = 0;
  for (int32_t yy = y - 2; yy <= y + 2; ++yy)
    for (int32_t xx = x - 2; xx <= x + 2; ++xx)
      if (xx >= 0 && yy >= 0 && xx < w && yy < h) sum += s.at(xx, yy), ++n;
  // A full window multiplies by 2621 / 65536, slightly less than 1 / 25, while clipped windows
  // divide exactly. For a flat level of 100 the sum 2500 gives 99, not 100, so interior pixels
  // come out as 129 and border pixels as 128.
  const int32_t mean = n == 25 ? (2621 * sum) >> 16 : sum / n;
  const int32_t d = s.at(x, y) - mean;
  return uint8_t(d < -128 ? 0 : d > 127 ? 255 : d + 128);
}

TEST(CalcLocalY, UniformImagesAndTheFullWindowReciprocal) {
  TestEnv env;
  struct Case {
    uint8_t v, interior;
  };
  // Level 0 is the exception: its sum is 0, so the reciprocal loses nothing and the interior stays
  // at 128. Level 1 gives 65525 >> 16 = 0, a difference of 1.
  for (const Case c : {Case{100, 129}, Case{1, 129}, Case{0, 128}, Case{255, 129}}) {
    Plane src(env.get(), 9, 7, 12);
    src.fill(c.v);
    Plane dst(env.get(), 9, 7);
    ASSERT_EQ(ImageUint8_calcLocalY(dst.image(), src.image()), VNR_OK);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        // The window is complete only two or more pixels from each edge, here columns 2 to 6 and
        // rows 2 to 4.
        const bool full = x >= 2 && y >= 2 && x < 7 && y < 5;
        EXPECT_EQ(dst.at(x, y), full ? c.interior : 128) << int(c.v) << " at " << x << "," << y;
      }
  }
  // The window of a single pixel holds just that pixel, so the mean equals it.
  Plane one(env.get(), 1, 1);
  one.fill(200);
  ASSERT_EQ(ImageUint8_calcLocalY(one.image(), one.image()), VNR_OK);
  EXPECT_EQ(one.at(0, 0), 128);
}

TEST(CalcLocalY, RandomImagesMatchInPlaceAndIntoALargerImage) {
  TestEnv env;
  std::mt19937 rng(9);
  for (int32_t iter = 0; iter < 60; ++iter) {
    Plane src = luma_test::random_plane(env.get(), rng, 1, 60, 1, 20, 6);
    const int32_t w = src.image()->width, h = src.image()->height;
    std::vector<uint8_t> expected;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) expected.push_back(local_y_oracle(src, w, h, x, y));
    // The filter writes into the destination as it stands and does not resize it, so a larger one
    // is accepted and its extra area can be checked with the marker value.
    Plane dst(env.get(), w + 3, h + 1, w + 5);
    dst.fill(0xEE);
    ASSERT_EQ(ImageUint8_calcLocalY(dst.image(), src.image()), VNR_OK);
    std::vector<uint8_t> got;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) got.push_back(dst.at(x, y));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(dst.at(w, 0), 0xEE);  // outside the source's size nothing is written
    EXPECT_EQ(dst.at(0, h), 0xEE);
    // This runs last because it replaces the source. Equal results show that no window saw an
    // already filtered neighbour.
    ASSERT_EQ(ImageUint8_calcLocalY(src.image(), src.image()), VNR_OK);
    EXPECT_EQ(pixels_of(*src.image()), expected);
  }
}

TEST(CalcLocalY, RefusesNullForeignAndSmallDestinations) {
  TestEnv env;
  Plane src(env.get(), 8, 6);
  src.fill(50);
  struct Case {
    int32_t w, h, format;
  };
  // One column too few, one row too few, then the right size with a wrong format, so each case has
  // a single reason to be refused.
  for (const Case c : {Case{7, 6, 56}, Case{8, 5, 56}, Case{8, 6, 60}}) {
    Plane dst(env.get(), c.w, c.h);
    dst.fill(1);
    dst.image()->format = c.format;
    EXPECT_EQ(ImageUint8_calcLocalY(dst.image(), src.image()), VNR_ERROR_PARAM);
    EXPECT_EQ(dst.at(0, 0), 1);
  }
  // This destination has the right size and format, so the refusals below come from the null
  // pointers and from the source's format.
  Plane dst(env.get(), 8, 6);
  EXPECT_EQ(ImageUint8_calcLocalY(nullptr, src.image()), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageUint8_calcLocalY(dst.image(), nullptr), VNR_ERROR_PARAM);
  src.image()->format = 62;
  EXPECT_EQ(ImageUint8_calcLocalY(dst.image(), src.image()), VNR_ERROR_PARAM);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

#endif
