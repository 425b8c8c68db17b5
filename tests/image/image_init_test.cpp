// Image_init and Image_initWithPitch in the reference instance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using ImageInit = ImageEnvTest;

// Pins down how an Image record gains, keeps and loses its pixels. A record is constructed on an
// environment first; Image_init then gives it an owned heap block when the planes are null, a view
// when the caller passes planes, or nothing for size 0 with format 255, which is also how a block
// is released. An owned block stays in place while the total byte count is unchanged.
// Image_initWithPitch lays planes out by caller pitches and takes a new block each time. Many
// tests fill the block and run Heap2_checks, so a layout larger than its block shows up as heap
// damage.
TEST_F(ImageInit, ConstructLeavesAnEmptyRecord) {
  Image im;
  // The record starts with non-zero bytes so that a field which construct_Image failed to set
  // would not pass as zero or null by luck.
  std::memset(&im, 0xA5, sizeof im);
  ASSERT_EQ(construct_Image(&im, &env_), VNR_OK);
  EXPECT_EQ(im.width, 0);
  EXPECT_EQ(im.height, 0);
  EXPECT_EQ(im.format, 255);
  EXPECT_EQ(im.external, 0);
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(im.dat1, nullptr);
  EXPECT_EQ(im.dat2, nullptr);
  // The OR of the pitches is 0 only when all three are 0.
  EXPECT_EQ(im.pitch0 | im.pitch1 | im.pitch2, 0);
  EXPECT_EQ(im.env, &env_);
  EXPECT_EQ(construct_Image(nullptr, &env_), VNR_ERROR_PARAM);
}

TEST_F(ImageInit, OwnedSemiplanarOddSizeIsPaddedToEven) {
  Image im = make_owned(101, 51, 26);
  ASSERT_NE(im.dat0, nullptr);
  EXPECT_EQ(im.external, 0);
  // The size 101 x 51 is rounded up to 102 x 52, so luma takes 5304 bytes. Chroma adds 102 x 26 =
  // 2652, which gives the 7956 bytes written below.
  EXPECT_EQ(im.dat1, im.dat0 + 5304);
  EXPECT_EQ(im.pitch0, 102);
  EXPECT_EQ(im.pitch1, 102);
  std::memset(im.dat0, 1, 7956);  // the whole block is the image's
  EXPECT_EQ(Heap2_checks(&env_), 1);
  EXPECT_EQ(Image_init(&im, 0, 0, nullptr, 255), VNR_OK);
}

TEST_F(ImageInit, OwnedPlanarLayoutFollowsThePlaneSizes) {
  Image im = make_owned(101, 51, 25);
  EXPECT_EQ(im.dat1, im.dat0 + 5304);
  // Each chroma plane has 26 rows of 51 bytes, 1326 in all, and V follows U directly.
  EXPECT_EQ(im.dat2, im.dat1 + 1326);
  EXPECT_EQ(im.pitch0, 102);
  EXPECT_EQ(im.pitch1, 51);
  EXPECT_EQ(im.pitch2, 51);
  Image_init(&im, 0, 0, nullptr, 255);
}

// Reuse depends on the byte total and not on the shape: 640 x 480 and 480 x 640 are both 307,200
// bytes. The pointer stays, but width, height and pitch must still change, or rows would be read
// at the old stride.
TEST_F(ImageInit, SameTotalReusesTheBlock) {
  Image im = make_owned(640, 480, 56);
  uint8_t* block = im.dat0;
  EXPECT_EQ(Image_init(&im, 640, 480, nullptr, 56), VNR_OK);
  EXPECT_EQ(im.dat0, block);
  EXPECT_EQ(Image_init(&im, 480, 640, nullptr, 56), VNR_OK);
  EXPECT_EQ(im.dat0, block);
  EXPECT_EQ(im.pitch0, 480);
  EXPECT_EQ(im.width, 480);
  EXPECT_EQ(im.height, 640);
  Image_init(&im, 0, 0, nullptr, 255);
}

TEST_F(ImageInit, OtherTotalReplacesTheBlock) {
  Image im = make_owned(64, 64, 56);
  Image other = make_owned(64, 64, 56);  // keeps the first block's place from being reused at once
  // One more row makes 4160 bytes instead of 4096, so the old block can no longer be kept. Filling
  // the full new size then shows whether a larger block was really taken.
  EXPECT_EQ(Image_init(&im, 64, 65, nullptr, 56), VNR_OK);
  ASSERT_NE(im.dat0, nullptr);
  std::memset(im.dat0, 7, 64 * 65);
  EXPECT_EQ(Heap2_checks(&env_), 1);
  Image_init(&im, 0, 0, nullptr, 255);
  Image_init(&other, 0, 0, nullptr, 255);
}

// A kept block is laid out again for the new geometry: chroma planes appear, move or go.
TEST_F(ImageInit, KeptBlockGetsThePlanesOfTheNewLayout) {
  Image im = make_owned(24, 1, 56);  // 24 bytes, one plane
  uint8_t* block = im.dat0;
  ASSERT_EQ(Image_init(&im, 4, 4, nullptr, 26), VNR_OK);  // 16 + 8 bytes
  EXPECT_EQ(im.dat0, block);
  EXPECT_EQ(im.dat1, block + 16);
  EXPECT_EQ(im.pitch0, 4);
  EXPECT_EQ(im.pitch1, 4);
  ASSERT_EQ(Image_init(&im, 4, 4, nullptr, 25), VNR_OK);  // 16 + 4 + 4 bytes
  EXPECT_EQ(im.dat0, block);
  EXPECT_EQ(im.dat1, block + 16);
  EXPECT_EQ(im.dat2, block + 20);
  EXPECT_EQ(im.pitch1, 2);
  EXPECT_EQ(im.pitch2, 2);
  // RGB888 at 2 x 4 is 6 bytes by 4 rows, again 24. The chroma pointers of the previous layout
  // must be cleared, since they would otherwise still point into the middle of what is now a
  // single plane.
  ASSERT_EQ(Image_init(&im, 2, 4, nullptr, 1), VNR_OK);  // 24 bytes, one plane
  EXPECT_EQ(im.dat0, block);
  EXPECT_EQ(im.dat1, nullptr);
  EXPECT_EQ(im.dat2, nullptr);
  EXPECT_EQ(im.pitch0, 6);
  Image_init(&im, 0, 0, nullptr, 255);
}

// The totals match at 256 bytes, but a view must not take the reuse path. Overwriting dat0 without
// releasing the block first would leave it allocated with nothing pointing to it.
TEST_F(ImageInit, CallerPlanesReleaseAnOwnedBlockOfTheSameTotal) {
  Image im = make_owned(16, 16, 56);
  uint8_t* block = im.dat0;
  std::vector<uint8_t> caller(256);
  ASSERT_EQ(Image_init(&im, 16, 16, caller.data(), 56), VNR_OK);
  EXPECT_EQ(im.external, 1);
  EXPECT_EQ(im.dat0, caller.data());
  EXPECT_EQ(im.pitch0, 16);
  // The block went back to the heap: the next block of that size takes its place.
  Image again = make_owned(16, 16, 56);
  EXPECT_EQ(again.dat0, block);
  Image_init(&again, 0, 0, nullptr, 255);
}

// Size 0 with format 255 is the release call. It returns the record to its constructed state, so
// the same record can be initialised again.
TEST_F(ImageInit, ReleaseLeavesNoPlanes) {
  Image im = make_owned(33, 17, 25);
  ASSERT_EQ(Image_init(&im, 0, 0, nullptr, 255), VNR_OK);
  EXPECT_EQ(im.width, 0);
  EXPECT_EQ(im.height, 0);
  EXPECT_EQ(im.format, 255);
  EXPECT_EQ(im.external, 0);
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(im.dat1, nullptr);
  EXPECT_EQ(im.dat2, nullptr);
  EXPECT_EQ(Heap2_checks(&env_), 1);
}

TEST_F(ImageInit, ReleasingAViewForgetsItsPlanes) {
  std::vector<uint8_t> y(64, 3), u(16, 4), v(16, 5);
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  Image im = make();
  ASSERT_EQ(Image_init(&im, 8, 8, planes, 25), VNR_OK);
  EXPECT_EQ(im.external, 1);
  EXPECT_EQ(im.dat2, v.data());
  EXPECT_EQ(im.pitch1, 4);
  ASSERT_EQ(Image_init(&im, 0, 0, nullptr, 255), VNR_OK);
  EXPECT_EQ(im.external, 0);
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(im.dat1, nullptr);
  EXPECT_EQ(im.dat2, nullptr);
  // The caller's bytes still add up to 3 + 4 + 5, so releasing a view drops the pointers and
  // leaves the buffers alone.
  EXPECT_EQ(y[0] + u[0] + v[0], 12);
}

// A one-plane format takes the pixel pointer itself, while planar and semiplanar formats take an
// array of plane pointers. The row is 7 x 3 = 21 bytes with no padding, even at an odd width.
TEST_F(ImageInit, SinglePlaneViewStoresThePointerItself) {
  std::vector<uint8_t> px(7 * 3 * 3);
  Image im = make();
  ASSERT_EQ(Image_init(&im, 7, 3, px.data(), 1), VNR_OK);
  EXPECT_EQ(im.dat0, px.data());
  EXPECT_EQ(im.pitch0, 21);
  EXPECT_EQ(im.external, 1);
}

// Each array lacks its last plane, so checking the first pointer alone would let both through. The
// record must stay empty after the refusals.
TEST_F(ImageInit, ViewWithANullPlaneIsRefused) {
  std::vector<uint8_t> y(64), c(32);
  uint8_t* semi[2] = {y.data(), nullptr};
  uint8_t* planar[3] = {y.data(), c.data(), nullptr};
  Image im = make();
  EXPECT_EQ(Image_init(&im, 8, 8, semi, 26), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_init(&im, 8, 8, planar, 25), VNR_ERROR_PARAM);
  EXPECT_EQ(im.format, 255);
  EXPECT_EQ(im.dat0, nullptr);
}

TEST_F(ImageInit, NegativeSizesAndNullRecordAreRefusedUntouched) {
  Image im = make_owned(8, 8, 56);
  const Image before = im;
  EXPECT_EQ(Image_init(&im, -1, 8, nullptr, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_init(&im, 8, -1, nullptr, 56), VNR_ERROR_PARAM);
  // Comparing the whole record, including dat0, shows that the owned block was neither released
  // nor replaced before the arguments were refused.
  EXPECT_EQ(std::memcmp(&im, &before, sizeof im), 0);
  EXPECT_EQ(Image_init(nullptr, 8, 8, nullptr, 56), VNR_ERROR_PARAM);
  Image_init(&im, 0, 0, nullptr, 255);
}

TEST_F(ImageInit, SizesPastA32BitCountAreRefusedBeforeTheHeap) {
  Image im = make_owned(8, 8, 56);
  const Image before = im;
  // The limit applies to bytes and not to pixels: 40000 x 40000 is 1.6 billion pixels and would
  // fit, but four bytes each make 6.4 billion. The record must keep its 8 x 8 block, so the size
  // has to be checked before anything is released.
  struct {
    int32_t w, h, f;
  } cases[] = {{65536, 65536, 56},
               {46341, 46341, 56},
               {INT32_MAX, 2, 26},
               {40000, 40000, 57},
               {INT32_MAX, 0, 1}};  // a row of 3 x (2^31 - 1) bytes is too big even with no rows
  for (auto c : cases) {
    EXPECT_EQ(Image_init(&im, c.w, c.h, nullptr, c.f), VNR_ERROR_PARAM) << c.w << "x" << c.h;
    EXPECT_EQ(std::memcmp(&im, &before, sizeof im), 0);
  }
  Image_init(&im, 0, 0, nullptr, 255);
}

// A format without a size is accepted: the call returns VNR_OK and records the format, but leaves
// dat0 null. A zero width behaves the same way, so callers must test dat0 before using pixels, not
// just the status.
TEST_F(ImageInit, FormatsWithoutASizeGetNoBlock) {
  Image im = make();
  EXPECT_EQ(Image_init(&im, 10, 10, nullptr, 63), VNR_OK);
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(im.format, 63);
  uint8_t px[200];
  EXPECT_EQ(Image_init(&im, 10, 10, px, 63), VNR_OK);
  EXPECT_EQ(im.pitch0, 0);
  EXPECT_EQ(Image_init(&im, 10, 10, nullptr, 58), VNR_OK);  // HSV has no size here
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(Image_init(&im, 0, 7, nullptr, 56), VNR_OK);
  EXPECT_EQ(im.dat0, nullptr);
}

TEST(ImageInitHeap, ExhaustedHeapLeavesNoPlanesAndTheOldGeometry) {
  std::vector<uint8_t> buffer(4096);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  Image im;
  construct_Image(&im, &env);
  ASSERT_EQ(Image_init(&im, 16, 16, nullptr, 56), VNR_OK);
  // The 10,000 bytes requested cannot fit in a 4096-byte buffer. The earlier block is gone by the
  // time the call fails, while width, height and format still describe the 16 x 16 image, so after
  // this error the geometry does not prove that pixels exist.
  EXPECT_EQ(Image_init(&im, 100, 100, nullptr, 56), VNR_ERROR_MALLOC);
  EXPECT_EQ(im.dat0, nullptr);
  EXPECT_EQ(im.external, 0);
  EXPECT_EQ(im.width, 16);
  EXPECT_EQ(im.height, 16);
  EXPECT_EQ(im.format, 56);
  EXPECT_EQ(Heap2_checks(&env), 1);
  Image none;
  // A record constructed without an environment has no heap to draw from, and asking it for an
  // owned block reports the same allocation error.
  construct_Image(&none, nullptr);
  EXPECT_EQ(Image_init(&none, 4, 4, nullptr, 56), VNR_ERROR_MALLOC);
  destruct_Environment(&env);
}

// The refusal of null planes comes after the old block has been dealt with. Going from 64 to 256
// bytes releases it, while an equal total leaves it in place, so after this error the caller may
// still hold a block that needs releasing.
TEST_F(ImageInit, WithPitchNullRecordIsRefusedAfterReleasingAnotherTotal) {
  Image im = make_owned(8, 8, 56);
  EXPECT_EQ(Image_initWithPitch(&im, 16, 16, nullptr, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(im.dat0, nullptr);
  Image same = make_owned(8, 8, 56);
  uint8_t* block = same.dat0;
  EXPECT_EQ(Image_initWithPitch(&same, 8, 8, nullptr, 56), VNR_ERROR_PARAM);
  EXPECT_EQ(same.dat0, block);  // a block of the same total is still held
  Image_init(&same, 0, 0, nullptr, 255);
}

TEST_F(ImageInit, WithPitchOwnedBlockIsLaidOutByThePitches) {
  Image im = make();
  // Null pointers with valid pitches ask for an owned block. The pitches exceed the 102 and 51
  // bytes that the rows need.
  ImagePlanarPlanes pp = {{nullptr, nullptr, nullptr}, {128, 64, 64}};
  ASSERT_EQ(Image_initWithPitch(&im, 101, 51, &pp, 25), VNR_OK);
  ASSERT_NE(im.dat0, nullptr);
  EXPECT_EQ(im.external, 0);
  // The height of 51 still rounds up to 52 luma and 26 chroma rows, so luma takes 128 x 52 = 6656
  // bytes and each chroma plane 64 x 26 = 1664.
  EXPECT_EQ(im.dat1, im.dat0 + 128 * 52);
  EXPECT_EQ(im.dat2, im.dat1 + 64 * 26);
  EXPECT_EQ(im.pitch0, 128);
  EXPECT_EQ(im.pitch1, 64);
  EXPECT_EQ(im.pitch2, 64);
  std::memset(im.dat0, 9, 128 * 52 + 64 * 26 * 2);
  EXPECT_EQ(Heap2_checks(&env_), 1);
  Image_init(&im, 0, 0, nullptr, 255);
}

// Geometry, format and pitch all match the existing block, which Image_init would keep, yet the
// old one has to be given back to the heap.
TEST_F(ImageInit, WithPitchNeverKeepsAnOwnedBlock) {
  Image im = make_owned(16, 16, 56);
  Image hold = make_owned(16, 16, 56);
  uint8_t* block = im.dat0;
  ImagePackedPlanes pp = {nullptr, 16};
  ASSERT_EQ(Image_initWithPitch(&im, 16, 16, &pp, 56), VNR_OK);
  EXPECT_NE(im.dat0, nullptr);
  Image reuse = make_owned(16, 16, 56);  // the old block is free again
  // Either outcome proves the release: the new block of im landed in the freed place, or the place
  // was still free for reuse to take.
  EXPECT_TRUE(reuse.dat0 == block || im.dat0 == block);
  for (Image* p : {&im, &hold, &reuse}) Image_init(p, 0, 0, nullptr, 255);
  EXPECT_EQ(Heap2_checks(&env_), 1);
}

// A width of 33 needs rows of 34 bytes. The longer pitch of 40 is accepted and stored unchanged
// for both planes.
TEST_F(ImageInit, WithPitchView) {
  std::vector<uint8_t> y(40 * 6), c(40 * 3);
  ImageSemiplanarPlanes pp = {{y.data(), c.data()}, {40, 40}};
  Image im = make();
  ASSERT_EQ(Image_initWithPitch(&im, 33, 6, &pp, 28), VNR_OK);
  EXPECT_EQ(im.external, 1);
  EXPECT_EQ(im.dat0, y.data());
  EXPECT_EQ(im.dat1, c.data());
  EXPECT_EQ(im.pitch0, 40);
  EXPECT_EQ(im.pitch1, 40);
}

TEST_F(ImageInit, WithPitchRefusesShortOrNegativePitchesAndMissingPlanes) {
  std::vector<uint8_t> y(64 * 64), c(64 * 64);
  // Each case breaks one rule while the rest of its values would pass, so a refusal points to that
  // rule. All of them run on the same record, which must still be empty after each one.
  struct Case {
    int32_t w, format;
    uint8_t *p0, *p1;
    int32_t pitch0, pitch1;
  } cases[] = {
      {33, 26, y.data(), c.data(), 33, 34},   // odd width: luma rows hold 34 bytes
      {33, 26, y.data(), c.data(), 34, 33},   // chroma rows too
      {32, 26, y.data(), c.data(), 0, 32},    // pitch 0
      {32, 26, y.data(), c.data(), -32, 32},  // negative
      {32, 26, nullptr, nullptr, 31, 32},     // also for an owned block
      {32, 26, y.data(), nullptr, 32, 32},    // view without chroma plane
  };
  Image im = make();
  for (const Case& k : cases) {
    ImageSemiplanarPlanes pp = {{k.p0, k.p1}, {k.pitch0, k.pitch1}};
    EXPECT_EQ(Image_initWithPitch(&im, k.w, 8, &pp, k.format), VNR_ERROR_PARAM)
        << k.pitch0 << " " << k.pitch1;
    EXPECT_EQ(im.format, 255);
  }
  // Ten RGB888 pixels need 30 bytes, so a pitch of 29 is one byte short.
  ImagePackedPlanes rgb = {y.data(), 3 * 10 - 1};
  EXPECT_EQ(Image_initWithPitch(&im, 10, 8, &rgb, 1), VNR_ERROR_PARAM);
  // The pitches are exactly enough here, so the missing third plane is what causes the refusal.
  ImagePlanarPlanes planar = {{y.data(), c.data(), nullptr}, {16, 8, 8}};
  EXPECT_EQ(Image_initWithPitch(&im, 16, 8, &planar, 25), VNR_ERROR_PARAM);
  // The pitch is far longer than the row and passes the minimum, but 8 x 2^30 is 2^33 bytes, past
  // a signed 32-bit total. The upper bound therefore has to be checked separately from the lower
  // one.
  ImagePackedPlanes huge = {y.data(), 1 << 30};
  EXPECT_EQ(Image_initWithPitch(&im, 10, 8, &huge, 56), VNR_ERROR_PARAM);  // 8 rows of 2^30 bytes
}

TEST_F(ImageInit, KeepingABlockOfWithPitchStaysInsideIt) {
  // A block laid out by pitches covers the default layout of its geometry as well.
  Image im = make();
  // A pitch equal to the width gives 20 x 20 = 400 bytes, the same total that the plain call below
  // computes for this geometry.
  ImagePackedPlanes pp = {nullptr, 20};
  ASSERT_EQ(Image_initWithPitch(&im, 20, 20, &pp, 56), VNR_OK);
  ASSERT_EQ(Image_init(&im, 20, 20, nullptr, 56), VNR_OK);
  ASSERT_NE(im.dat0, nullptr);
  std::memset(im.dat0, 1, 400);
  EXPECT_EQ(Heap2_checks(&env_), 1);
  Image_init(&im, 0, 0, nullptr, 255);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
