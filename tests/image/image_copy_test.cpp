// Sub-images, plane views and copies in the reference instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "image/image_copy.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// An image over caller buffers of exactly the sizes of its planes (so the sanitizers see any overrun).
struct Framed {
  // im points into these vectors. Copying a Framed duplicates the bytes, but the copied im still
  // refers to the buffers of the original.
  std::vector<uint8_t> plane[3];
  Image im;
};

// Sizes each plane as row bytes times rows, then lets Image_init lay the image over them. It
// returns void because ASSERT_EQ needs that; callers get the result through f.
void frame(Framed* f, int32_t w, int32_t h, int32_t format, Environment* env) {
  construct_Image(&f->im, env);
  const int n = image_plane_count(format);
  uint8_t* dat[3] = {};
  for (int i = 0; i < n; ++i) {
    int64_t bytes = image_row_bytes(w, format, i) * image_plane_rows(h, format, i);
    // An empty plane still gets one byte, so that data() has something to point to.
    f->plane[i].assign(size_t(bytes > 0 ? bytes : 1), 0);
    dat[i] = f->plane[i].data();
  }
  // Image_init takes the pixel pointer itself for a one-plane format, but an array of plane
  // pointers for the others.
  ASSERT_EQ(Image_init(&f->im, w, h, n == 1 ? static_cast<void*>(dat[0]) : static_cast<void*>(dat), format),
            VNR_OK);
}

// Where the bytes of pixel (x, y) lie: (plane, offset, count) triples.
struct Where {
  int plane;
  int64_t offset;
  // Counts the bytes of the whole sample group, so neighbouring pixels can report the same bytes.
  int count;
};
// The tests' own model of the layouts, kept apart from the copy code so that it can judge it. It
// returns one entry per plane that the pixel touches, in plane order. Callers must pass a format
// handled below, since anything left over is treated as semi-planar.
std::vector<Where> pixel_bytes(const Image* im, int32_t x, int32_t y) {
  const int32_t f = im->format;
  const int64_t p0 = image_pitch(im, 0), p1 = image_pitch(im, 1), p2 = image_pitch(im, 2);
  // Each row holds the first format, the last format and the bytes per pixel. Pixel (3, 5) of
  // format 1 at a pitch of 48 starts at 5 * 48 + 3 * 3 = 249.
  const int32_t bpp_table[][3] = {{56, 56, 1}, {36, 39, 1}, {0, 0, 2},  {40, 43, 2}, {48, 55, 2},
                                  {1, 2, 3},   {29, 34, 3}, {3, 14, 4}, {57, 57, 4}};
  for (auto& e : bpp_table)
    if (f >= e[0] && f <= e[1]) return {{0, y * p0 + int64_t(e[2]) * x, e[2]}};
  // Two pixels share four bytes: columns 4 and 5 both give offset 8 within the row.
  if (image_is_yuv422_interleaved(f)) return {{0, y * p0 + 4 * (x / 2), 4}};
  // Four 10-bit samples fill five bytes, so column 6 belongs to the second group, bytes 5 to 9 of
  // its row.
  if (f >= 44 && f <= 47) return {{0, y * p0 + 5 * (x / 4), 5}};
  const bool i420 = f == 25 || f == 26 || f == 28;
  // 4:2:0 chroma has one row for two luma rows, so rows 4 and 5 both use chroma row 2. The 4:2:2
  // formats keep the full row number.
  const int64_t cy = i420 ? y / 2 : y;
  switch (f) {
    case 35:
      return {{0, y * p0 + x, 1}, {1, y * p1 + x, 1}, {2, y * p2 + x, 1}};
    case 23:
    case 25:
      return {{0, y * p0 + x, 1}, {1, cy * p1 + x / 2, 1}, {2, cy * p2 + x / 2, 1}};
    default:  // semi-planar
      // Clearing the lowest bit finds the start of the chroma pair: column 5 gives byte 4, the
      // same as column 4.
      return {{0, y * p0 + x, 1}, {1, cy * p1 + (x & ~1), 2}};
  }
}

// Source size sw x sh, destination size dw x dh. rect is in source coordinates, with right and
// bottom exclusive, and its top left corner lands at (dx, dy).
struct CopyCase {
  int32_t format, sw, sh, dw, dh;
  Rect rect;
  int32_t dx, dy;
};

class ImageCopy : public ImageEnvTest {
 protected:
  // Copies rect of a random source into a patterned destination and checks, pixel by pixel, that the
  // rectangle arrived and that nothing outside its sample groups changed.
  void check_partial_copy(const CopyCase& c) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " rect " << c.rect.left << "," << c.rect.top
                                    << "," << c.rect.right << "," << c.rect.bottom << " to " << c.dx << ","
                                    << c.dy);
    Framed src, dst;
    frame(&src, c.sw, c.sh, c.format, &env_);
    frame(&dst, c.dw, c.dh, c.format, &env_);
    // The seed comes from the case itself, so a failing case meets the same bytes on every run.
    std::mt19937 rng(uint32_t(c.format * 7919 + c.rect.left));
    for (auto& p : src.plane)
      for (auto& b : p) b = uint8_t(rng());
    for (auto& p : dst.plane) std::fill(p.begin(), p.end(), uint8_t(0xEE));
    // Taken before the copy as the reference for stray writes. Use its plane vectors only, because
    // its im still points at dst's buffers.
    const Framed before = dst;
    ASSERT_EQ(Image_partialCopy(&dst.im, &src.im, c.dx, c.dy, &c.rect), VNR_OK);

    const int32_t w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        auto s = pixel_bytes(&src.im, c.rect.left + x, c.rect.top + y);
        auto d = pixel_bytes(&dst.im, c.dx + x, c.dy + y);
        // Both images have the same format, so s and d have the same length and entry k names the
        // same plane in each.
        for (size_t k = 0; k < s.size(); ++k) {
          // a sample group cut by an exactly sized row is only copied as far as the row goes
          const size_t dend = dst.plane[d[k].plane].size(), send = src.plane[s[k].plane].size();
          for (int j = 0; j < s[k].count; ++j) {
            // Groups are reported whole, so one at the end of the last row can reach beyond the
            // plane. This check keeps the indices inside both vectors.
            if (size_t(d[k].offset + j) >= dend || size_t(s[k].offset + j) >= send) continue;
            ASSERT_EQ(dst.plane[d[k].plane][d[k].offset + j], src.plane[s[k].plane][s[k].offset + j])
                << "pixel " << x << "," << y << " plane " << d[k].plane;
          }
        }
      }
    // Bytes that may change: those of destination pixels in the rectangle grown to whole sample groups.
    const int32_t group = c.format >= 44 && c.format <= 47 ? 4 : 2;
    const bool i420 = c.format == 25 || c.format == 26 || c.format == 28;
    std::set<std::pair<int, int64_t>> allowed;
    // An odd 4:2:0 height is rounded up to even, 5 to 6, because the last chroma row also belongs
    // to the luma row below the rectangle.
    for (int32_t y = 0; y < (i420 ? (h + 1) & ~1 : h); ++y)
      for (int32_t x = 0; x < (w + group - 1) / group * group; ++x)
        for (auto& wh : pixel_bytes(&dst.im, c.dx + x, c.dy + y))
          for (int j = 0; j < wh.count; ++j) allowed.insert({wh.plane, wh.offset + j});
    // Looks at the whole destination, padding included. A byte that differs from the snapshot must
    // be in the allowed set.
    for (int p = 0; p < 3; ++p)
      for (size_t i = 0; i < dst.plane[p].size(); ++i)
        if (dst.plane[p][i] != before.plane[p][i]) {
          ASSERT_TRUE(allowed.count({p, int64_t(i)})) << "plane " << p << " byte " << i << " changed";
        }
  }
};

TEST_F(ImageCopy, PartialCopyMovesTheRectangleOfEveryLayout) {
  // Between them these formats reach each branch of pixel_bytes except the five-byte groups, which
  // have their own test below because they need multiples of four.
  for (int32_t f : {56, 0, 1, 2, 3, 14, 15, 20, 23, 24, 25, 26, 27, 28, 29, 34, 35, 36, 40, 48, 52, 57}) {
    const bool i420 = f == 25 || f == 26 || f == 28;
    // Seven columns at dx 4 end at column 11, which is exactly the destination width.
    check_partial_copy({f, 13, 9, 11, 10, {2, 2, 9, 7}, 4, 2});   // odd width
    check_partial_copy({f, 13, 9, 15, 10, {0, 0, 13, 9}, 0, 0});  // the whole source
    check_partial_copy({f, 13, 9, 15, 12, {6, 4, 13, 9}, 0, 2});  // to the odd right edge of src
    check_partial_copy({f, 13, 9, 11, 10, {4, 0, 8, 9}, 6, 0});   // even width
    // 4:2:0 needs an even top and dy, hence the two variants. Eleven columns at dx 2 end at 13;
    // the rows are 2 to 8 or 3 to 8.
    check_partial_copy({f, 13, 9, 13, 9, {2, i420 ? 2 : 3, 13, 9}, 2, i420 ? 0 : 1});  // to dst's right edge
  }
}

TEST_F(ImageCopy, PartialCopyOfPackedTenBitBayerMovesGroupsOfFour) {
  for (int32_t f : {44, 47}) {
    // Left 4 and dx 8 are multiples of four, top 2 and dy 4 are even. The width 7 grows to 8, so
    // columns 8 to 15 of the 16 may change.
    check_partial_copy({f, 13, 9, 16, 10, {4, 2, 11, 7}, 8, 4});
    check_partial_copy({f, 13, 9, 13, 10, {0, 0, 13, 9}, 0, 0});
  }
}

TEST_F(ImageCopy, PartialCopyRefusals) {
  // Rows expected to give VNR_OK sit beside the refusals to mark where a rule stops.
  struct Refusal {
    int32_t format;
    Rect rect;
    int32_t dx, dy;
    ErrorCode status;
  } cases[] = {
      {26, {1, 0, 5, 4}, 0, 0, VNR_ERROR_PARAM},  // 4:2:0 odd left
      {26, {0, 1, 4, 5}, 0, 0, VNR_ERROR_PARAM},  // odd top
      {25, {0, 0, 4, 4}, 1, 0, VNR_ERROR_PARAM},  // odd dx
      {28, {0, 0, 4, 4}, 0, 1, VNR_ERROR_PARAM},  // odd dy
      {24, {0, 1, 4, 5}, 0, 3, VNR_OK},           // 4:2:2 may start at an odd row
      {23, {0, 1, 4, 5}, 0, 3, VNR_OK},
      {24, {1, 0, 5, 4}, 0, 0, VNR_ERROR_PARAM},  // but not at an odd column
      {15, {0, 0, 4, 4}, 1, 0, VNR_ERROR_PARAM},
      {44, {2, 0, 6, 2}, 0, 0, VNR_ERROR_PARAM},  // packed Bayer: multiples of 4
      {44, {0, 1, 4, 3}, 0, 0, VNR_ERROR_PARAM},  // and even rows
      {60, {0, 0, 4, 4}, 0, 0, VNR_ERROR_UNSUPPORTED},
      {62, {0, 0, 4, 4}, 0, 0, VNR_ERROR_UNSUPPORTED},
      {61, {0, 0, 4, 4}, 0, 0, VNR_ERROR_UNSUPPORTED},
      {62, {3, 3, 3, 8}, 0, 0, VNR_OK},  // an empty rectangle copies nothing, whatever the format
      {56, {0, 0, 0, 0}, 0, 0, VNR_OK},
      {56, {17, 0, 17, 4}, 0, 0, VNR_ERROR_PARAM},  // empty but outside the source
      {56, {4, 0, 3, 4}, 0, 0, VNR_ERROR_PARAM},    // left > right
      {56, {0, 0, 4, 4}, -1, 0, VNR_ERROR_PARAM},
      {56, {0, 0, 4, 4}, 13, 0, VNR_ERROR_PARAM},  // past dst's width
      {56, {0, 0, 4, 4}, 0, 13, VNR_ERROR_PARAM},
      {56, {0, 0, 4, 4}, INT32_MAX, 0, VNR_ERROR_PARAM},  // dx + width would wrap
      {56, {-1, 0, 4, 4}, 0, 0, VNR_ERROR_PARAM},
      {56, {0, 0, 17, 4}, 0, 0, VNR_ERROR_PARAM},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " left " << c.rect.left << " dx " << c.dx);
    // Both images are 16 x 12, which sets the limits in the table: a right edge of 17 is one too
    // far, and dx 13 plus a width of 4 ends at 17.
    Image src = make_owned(16, 12, c.format), dst = make_owned(16, 12, c.format);
    EXPECT_EQ(Image_partialCopy(&dst, &src, c.dx, c.dy, &c.rect), c.status);
    // Re-initialising as 0 x 0 without data empties an owned image. It is done in each pass
    // because both images are made anew for each case.
    Image_init(&src, 0, 0, nullptr, 255);
    Image_init(&dst, 0, 0, nullptr, 255);
  }
}

TEST_F(ImageCopy, PartialCopyRefusesMismatchedFormatsNullPlanesAndNullArguments) {
  // Both formats are semi-planar 4:2:0 with the same plane sizes, yet the copy is refused, since
  // it asks for equal format numbers and not just equal layouts.
  Image src = make_owned(8, 8, 26), dst = make_owned(8, 8, 28);
  const Rect r = {0, 0, 8, 8};
  EXPECT_EQ(Image_partialCopy(&dst, &src, 0, 0, &r), VNR_ERROR_PARAM);
  Image empty = make();
  // Geometry and format match src, so the absent planes are what the next two calls must be
  // refused for, first as destination and then as source.
  empty.width = 8, empty.height = 8, empty.format = 26;  // as left by a failed allocation
  EXPECT_EQ(Image_partialCopy(&empty, &src, 0, 0, &r), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_partialCopy(&src, &empty, 0, 0, &r), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_partialCopy(nullptr, &src, 0, 0, &r), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_partialCopy(&dst, nullptr, 0, 0, &r), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_partialCopy(&dst, &src, 0, 0, nullptr), VNR_ERROR_PARAM);
  Image_init(&src, 0, 0, nullptr, 255);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST_F(ImageCopy, CopyOntoItselfIsRefused) {
  Image im = make_owned(8, 8, 56);
  EXPECT_EQ(Image_copy(&im, &im), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_copy(nullptr, &im), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_copy(&im, nullptr), VNR_ERROR_PARAM);
  Image_init(&im, 0, 0, nullptr, 255);
}

TEST_F(ImageCopy, CopyReallocatesAnOwnedDestinationOfAnotherSize) {
  Image src = make_owned(9, 7, 26), dst = make_owned(4, 4, 56);
  // Fills 120 bytes from dat0 on: eight luma rows of 10, as 9 x 7 is padded to even, then four
  // chroma rows of 10.
  for (int i = 0; i < 10 * 8 + 10 * 4; ++i) src.dat0[i] = uint8_t(i * 31);
  ASSERT_EQ(Image_copy(&dst, &src), VNR_OK);
  EXPECT_EQ(dst.width, 9);
  EXPECT_EQ(dst.height, 7);
  EXPECT_EQ(dst.format, 26);
  // The destination must still own its memory after it was laid out anew for the larger source.
  EXPECT_EQ(dst.external, 0);
  EXPECT_EQ(std::memcmp(dst.dat0, src.dat0, 10 * 7), 0);
  // Seven luma rows need (7 + 1) / 2 = 4 chroma rows, each with five pairs in 10 bytes.
  EXPECT_EQ(std::memcmp(dst.dat1, src.dat1, 10 * 4), 0);
  Image_init(&src, 0, 0, nullptr, 255);
  Image_init(&dst, 0, 0, nullptr, 255);
}

// Differs from the reallocation test in that the sizes agree. With equal sizes the destination is
// not laid out anew, so it does not take over the source's format.
TEST_F(ImageCopy, CopyOfTheSameSizeAndAnotherFormatIsRefused) {
  Image src = make_owned(8, 8, 26), dst = make_owned(8, 8, 25);
  EXPECT_EQ(Image_copy(&dst, &src), VNR_ERROR_PARAM);
  Image_init(&src, 0, 0, nullptr, 255);
  Image_init(&dst, 0, 0, nullptr, 255);
}

TEST_F(ImageCopy, CopyIntoAnExternalImageOfAnotherSizeIsRefusedUntouched) {
  Image src = make_owned(8, 8, 56);
  // Exactly the 4 x 4 pixels of format 56, one byte each. The caller owns this memory, so
  // Image_copy cannot replace it with a larger block.
  std::vector<uint8_t> px(16, 0x11);
  Image dst = make();
  ASSERT_EQ(Image_init(&dst, 4, 4, px.data(), 56), VNR_OK);
  const Image before = dst;
  EXPECT_EQ(Image_copy(&dst, &src), VNR_ERROR_PARAM);
  // Compares the struct byte by byte, so pointers, pitches and geometry must all be as they were;
  // the next line checks the pixels.
  EXPECT_EQ(std::memcmp(&dst, &before, sizeof dst), 0);
  EXPECT_EQ(px, std::vector<uint8_t>(16, 0x11));
  Image_init(&src, 0, 0, nullptr, 255);
}

TEST_F(ImageCopy, CopyIntoADestinationWithoutPlanesLaysItOutFirst) {
  Image src = make_owned(8, 8, 56);
  std::memset(src.dat0, 0x5A, 64);
  Image dst = make();
  dst.width = 8, dst.height = 8, dst.format = 56;  // geometry kept after a failed allocation
  ASSERT_EQ(Image_copy(&dst, &src), VNR_OK);
  ASSERT_NE(dst.dat0, nullptr);
  EXPECT_EQ(std::memcmp(dst.dat0, src.dat0, 64), 0);
  // The same must hold for an image straight from make(), with no geometry set by hand.
  Image fresh = make();
  ASSERT_EQ(Image_copy(&fresh, &src), VNR_OK);
  EXPECT_EQ(std::memcmp(fresh.dat0, src.dat0, 64), 0);
  for (Image* p : {&src, &dst, &fresh}) Image_init(p, 0, 0, nullptr, 255);
  EXPECT_EQ(Heap2_checks(&env_), 1);
}

TEST_F(ImageCopy, CopyOfAnUncopyableFormatKeepsTheNewBlock) {
  // Format 60 can be allocated but not copied, so the failure comes after the destination has been
  // laid out.
  Image src = make_owned(8, 8, 60), dst = make();
  EXPECT_EQ(Image_copy(&dst, &src), VNR_ERROR_UNSUPPORTED);
  // An error status does not mean dst is empty here: it holds a block that still has to be
  // released.
  EXPECT_NE(dst.dat0, nullptr);
  Image_init(&src, 0, 0, nullptr, 255);
  Image_init(&dst, 0, 0, nullptr, 255);
}

// ---- sub-images

TEST_F(ImageCopy, SubImageBoundsAreCheckedWithoutOverflow) {
  // The source is 16 wide and 8 high, so 4 + 12 just fits and 4 + 13 does not.
  Image src = make_owned(16, 8, 56), view = make();
  EXPECT_EQ(Image_initSubImage(&view, &src, 4, 0, 12, 8), VNR_OK);
  EXPECT_EQ(Image_initSubImage(&view, &src, 4, 0, 13, 8), VNR_ERROR_PARAM);
  // A view needs a positive size, unlike Image_partialCopy, which accepts an empty rectangle.
  EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 0, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 8, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, &src, -1, 0, 8, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, &src, 0, 2, 8, 7), VNR_ERROR_PARAM);
  // INT32_MAX + 8 does not fit in 32 bits. A plain signed sum could wrap to a negative value and
  // pass as being within the width.
  EXPECT_EQ(Image_initSubImage(&view, &src, INT32_MAX, 0, 8, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, &src, 8, INT32_MAX, 8, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, &src, 8, 0, INT32_MAX, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, &src, 8, 0, -4, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(nullptr, &src, 0, 0, 8, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImage(&view, nullptr, 0, 0, 8, 8), VNR_ERROR_PARAM);
  Image_init(&src, 0, 0, nullptr, 255);
}

TEST_F(ImageCopy, SubImageStartsAtTheRectangleOfEveryLayout) {
  struct Case {
    int32_t format;
    int64_t offset[3];  // of the view at (3, 5) of a 16 x 12 image
  };
  // pitches: 16 px per row for the single-plane formats; planes of Image_init's layout
  const Case cases[] = {
      {56, {5 * 16 + 3}},
      {36, {5 * 16 + 3}},
      {0, {5 * 32 + 6}},
      {60, {5 * 32 + 6}},
      {40, {5 * 32 + 6}},
      {1, {5 * 48 + 9}},
      {29, {5 * 48 + 9}},
      {3, {5 * 64 + 12}},
      {57, {5 * 64 + 12}},
      {62, {5 * 64 + 12}},
      {61, {5 * 96 + 18}},
      {15, {5 * 32 + 4}},  // the pixel pair of columns 2 and 3
      {23, {5 * 16 + 3, 5 * 8 + 1, 5 * 8 + 1}},
      {25, {5 * 16 + 3, 2 * 8 + 1, 2 * 8 + 1}},
      {35, {5 * 16 + 3, 5 * 16 + 3, 5 * 16 + 3}},
      {24, {5 * 16 + 3, 5 * 16 + 2}},
      {27, {5 * 16 + 3, 5 * 16 + 2}},
      {26, {5 * 16 + 3, 2 * 16 + 2}},
      {28, {5 * 16 + 3, 2 * 16 + 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Image src = make_owned(16, 12, c.format), view = make();
    // An odd start is accepted even for 4:2:0, where a partial copy refuses it. Luma starts at
    // column 3, while chroma starts at the sample that covers it: format 26 gives row 5 / 2 = 2
    // and byte 2, so 2 * 16 + 2 = 34.
    ASSERT_EQ(Image_initSubImage(&view, &src, 3, 5, 7, 4), VNR_OK);
    // The view borrows the source's memory, so src has to stay alive while the view is used.
    EXPECT_EQ(view.external, 1);
    EXPECT_EQ(view.width, 7);
    EXPECT_EQ(view.height, 4);
    EXPECT_EQ(view.format, c.format);
    for (int i = 0; i < image_plane_count(c.format); ++i) {
      EXPECT_EQ(image_plane(&view, i) - image_plane(&src, i), c.offset[i]) << "plane " << i;
      // The view keeps the source's pitch, because its rows are still spaced as in the full image.
      EXPECT_EQ(image_pitch(&view, i), image_pitch(&src, i));
    }
    Image_init(&src, 0, 0, nullptr, 255);
  }
}

TEST_F(ImageCopy, SubImageRefusesFormatsWithoutARuleAfterTheArguments) {
  for (int32_t f : {44, 58, 59, 63, 64, 255}) {
    std::vector<uint8_t> px(4096);
    Image src = make(), view = make();
    // One plane at a pitch of 64 over 8 rows spans 512 of the 4096 bytes.
    ImagePackedPlanes pp = {px.data(), 64};
    ASSERT_EQ(Image_initWithPitch(&src, 16, 8, &pp, f), VNR_OK);
    EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 8, 8), VNR_ERROR_UNSUPPORTED) << f;
    // 17 columns exceed the source's 16. The answer is VNR_ERROR_PARAM although the format is
    // unsupported too, which fixes the order: arguments first, then format.
    EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 17, 8), VNR_ERROR_PARAM) << f;
  }
}

TEST_F(ImageCopy, SubImageRefusesASourceWithoutItsPlanes) {
  std::vector<uint8_t> y(256), c(256);
  Image src = make(), view = make();
  // A 16 x 8 image in format 25 has 8 x 4 chroma planes of 32 bytes, so starting V at byte 64
  // keeps it clear of U.
  ImagePlanarPlanes planar = {{y.data(), c.data(), c.data() + 64}, {16, 8, 8}};
  ASSERT_EQ(Image_initWithPitch(&src, 16, 8, &planar, 25), VNR_OK);
  // One field is spoiled at a time and put back before the next, so that each refusal has a single
  // cause.
  src.dat2 = nullptr;
  EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 8, 8), VNR_ERROR_PARAM);
  src.dat2 = c.data() + 64;
  src.pitch1 = 0;
  EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 8, 8), VNR_ERROR_PARAM);
  src.pitch1 = 8;
  src.pitch0 = 0;
  EXPECT_EQ(Image_initSubImage(&view, &src, 0, 0, 8, 8), VNR_ERROR_PARAM);
}

TEST_F(ImageCopy, SubImageReleasesTheBlockTheViewOwned) {
  Image src = make_owned(16, 16, 56), view = make_owned(16, 16, 56);
  // Remembers where the view's own block lay, to recognise it after the view has let go of it.
  uint8_t* block = view.dat0;
  ASSERT_EQ(Image_initSubImage(&view, &src, 0, 0, 8, 8), VNR_OK);
  Image again = make_owned(16, 16, 56);
  // An equal request gets the same address back, which shows that Image_initSubImage returned the
  // old block to the heap. This relies on the heap reusing a freed block.
  EXPECT_EQ(again.dat0, block);
  Image_init(&again, 0, 0, nullptr, 255);
  Image_init(&src, 0, 0, nullptr, 255);
  EXPECT_EQ(Heap2_checks(&env_), 1);
}

TEST_F(ImageCopy, PlaneViews) {
  struct Case {
    int32_t format;
    ErrorCode (*op)(Image*, const Image*, int32_t, int32_t, int32_t, int32_t);
    int plane;
    // One-sample planes become format 56, interleaved pairs format 63. Width and height are in
    // samples of the viewed plane, so 7 x 5 in 4:2:0 chroma becomes 7 / 2 = 3 by 5 / 2 = 2.
    int32_t view_format, w, h;
    int64_t offset;
  } cases[] = {
      // 16 x 12 sources, view at (3, 5) of 7 x 5
      {26, Image_initSubImageY, 0, 56, 7, 5, 5 * 16 + 3},
      {35, Image_initSubImageY, 0, 56, 7, 5, 5 * 16 + 3},
      {23, Image_initSubImageY, 0, 56, 7, 5, 5 * 16 + 3},
      {25, Image_initSubImageU, 1, 56, 3, 2, 2 * 8 + 1},
      {25, Image_initSubImageV, 2, 56, 3, 2, 2 * 8 + 1},
      {23, Image_initSubImageU, 1, 56, 3, 5, 5 * 8 + 1},
      {35, Image_initSubImageV, 2, 56, 7, 5, 5 * 16 + 3},
      {26, Image_initSubImageUV, 1, 63, 3, 2, 2 * 16 + 2},
      {28, Image_initSubImageUV, 1, 63, 3, 2, 2 * 16 + 2},
      {24, Image_initSubImageUV, 1, 63, 3, 5, 5 * 16 + 2},
      {27, Image_initSubImageUV, 1, 63, 3, 5, 5 * 16 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Image src = make_owned(16, 12, c.format), view = make();
    ASSERT_EQ(c.op(&view, &src, 3, 5, 7, 5), VNR_OK);
    EXPECT_EQ(view.format, c.view_format);
    EXPECT_EQ(view.width, c.w);
    EXPECT_EQ(view.height, c.h);
    EXPECT_EQ(view.external, 1);
    // The view has a single plane, so its dat0 points into whichever source plane was asked for.
    // For U of format 25 that is chroma row 2, column 1: 2 * 8 + 1 = 17.
    EXPECT_EQ(view.dat0 - image_plane(&src, c.plane), c.offset);
    EXPECT_EQ(view.pitch0, image_pitch(&src, c.plane));
    Image_init(&src, 0, 0, nullptr, 255);
  }
}

TEST_F(ImageCopy, PlaneViewsRefuseOtherFormatsAndMissingPlanes) {
  Image planar = make_owned(16, 12, 25), semi = make_owned(7, 4, 26), view = make();
  EXPECT_EQ(Image_initSubImageUV(&view, &planar, 0, 0, 8, 8), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(Image_initSubImageU(&view, &semi, 0, 0, 4, 4), VNR_ERROR_UNSUPPORTED);
  ASSERT_EQ(Image_initSubImageUV(&view, &semi, 0, 0, 7, 4), VNR_OK);
  // The seventh column has a pair that is only half covered, and 7 / 2 drops it.
  EXPECT_EQ(view.width, 3);  // three whole pairs
  Image uint8 = make_owned(8, 8, 56);
  EXPECT_EQ(Image_initSubImageY(&view, &uint8, 0, 0, 8, 8), VNR_ERROR_UNSUPPORTED);
  planar.dat1 = nullptr;
  // Without U its own view is refused, but the V view on the next line still works, as it does not
  // depend on dat1.
  EXPECT_EQ(Image_initSubImageU(&view, &planar, 0, 0, 8, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Image_initSubImageV(&view, &planar, 0, 0, 8, 8), VNR_OK);
  // Rebuilt from the layout: U directly follows the 16 x 12 bytes of luma.
  planar.dat1 = planar.dat0 + 16 * 12;
  // Saved so that semi has its plane again for the last check, whose refusal must come from the
  // width alone.
  uint8_t* chroma = semi.dat1;
  semi.dat1 = nullptr;
  EXPECT_EQ(Image_initSubImageUV(&view, &semi, 0, 0, 4, 4), VNR_ERROR_PARAM);
  semi.dat1 = chroma;
  EXPECT_EQ(Image_initSubImageY(&view, &semi, 0, 0, 8, 4), VNR_ERROR_PARAM);  // wider than the source
  for (Image* p : {&planar, &semi, &uint8}) Image_init(p, 0, 0, nullptr, 255);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
