// Sharpening with the destination planes being the source planes (as the single-image noise reduction
// calls it): the four strips run at once, yet the result is the one into separate planes, byte for
// byte; planes that overlap otherwise are refused; without heap room for the saved rows nothing is
// written. Also run under ThreadSanitizer, for separate and for shared planes.
#include <gtest/gtest.h>

#include "denoise_test_support.h"
#include "sharpen_model.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Which planes the destination shares with the source.
enum class Shared { all, luma, chroma };

struct Case {
  int w, h, format, t, g;
  Shared shared;
};

void copy_planes(Frame* to, const Frame& from) {
  for (int p = 0; p < 3; ++p) std::copy(from.plane[p].begin(), from.plane[p].end(), to->plane[p].begin());
}

// Plane p of a and b agree on every byte of the image (the row padding aside).
bool same_image_bytes(Frame& a, Frame& b, int p) {
  const Image& im = a.image;
  const int64_t rows = image_plane_rows(im.height, im.format, p),
                bytes = image_row_bytes(im.width, im.format, p);
  for (int64_t r = 0; r < rows; ++r)
    if (!std::equal(a.row(p, r), a.row(p, r) + bytes, b.row(p, r))) return false;
  return true;
}

// Runs the sharpening of src once into separate planes and once into planes shared with a copy of
// src, and compares the two, every plane byte for byte; the separate run is also checked against the
// rule.
void check_in_place(TestHeap* heap, Object* obj, const Case& c, int seed) {
  SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " format " << c.format << " t " << c.t << " g "
                                  << c.g << " shared " << int(c.shared));
  Frame src, dst, work, other;
  make_frame(&src, &heap->env, c.w, c.h, c.format, 3);
  make_frame(&dst, &heap->env, c.w, c.h, c.format, 3);
  make_frame(&work, &heap->env, c.w, c.h, c.format, 3);
  make_frame(&other, &heap->env, c.w, c.h, c.format, 3);
  noisy_fill(&src, seed, 45);
  fill_frame(&dst, [](int, int64_t, int64_t) { return uint8_t(0x5A); });
  copy_planes(&work, src);
  copy_planes(&other, dst);
  obj->o.unSharpMaskThreshold = c.t;
  obj->o.unSharpMaskWeight = c.g;
  ASSERT_EQ(Denoise_enhanceImage(&obj->o, &dst.image, &src.image), VNR_OK);
  const denoise_model::Img s = to_model(src);
  const std::vector<int> want = c.g == 256 ? s.Y : model_sharpen(s, c.t, c.g);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) ASSERT_EQ(dst.row(0, y)[x], want[size_t(y) * c.w + x]) << x << ", " << y;

  // A second record over the working planes, with the planes it does not share taken from `other`.
  Image view = work.image;
  if (c.shared == Shared::chroma) view.dat0 = other.image.dat0;
  if (c.shared == Shared::luma) {
    view.dat1 = other.image.dat1;
    view.dat2 = other.image.dat2;
  }
  ASSERT_EQ(Denoise_enhanceImage(&obj->o, &view, &work.image), VNR_OK);
  Frame& lumaOut = c.shared == Shared::chroma ? other : work;
  Frame& chromaOut = c.shared == Shared::luma ? other : work;
  EXPECT_TRUE(same_image_bytes(lumaOut, dst, 0));
  for (int p = 1; p < (c.format == 25 ? 3 : 2); ++p) EXPECT_TRUE(same_image_bytes(chromaOut, dst, p)) << p;
}

// Heights from 5 (no row computed) through one strip (below 16) to four strips of four rows (16 to 19:
// the second strip also starts at row 0) and beyond, odd heights and odd widths, the three formats, and
// weights 1.0, just above it and the largest.
TEST(DenoiseSharpenInPlace, EqualsTheResultIntoSeparatePlanes) {
  TestHeap heap;
  Object obj(&heap);
  const Case cases[] = {
      {64, 16, 26, 10, 655, Shared::all},    {33, 17, 26, 0, 1280, Shared::all},
      {31, 18, 25, 6, 512, Shared::all},     {65, 19, 28, 3, 700, Shared::all},
      {40, 20, 25, 10, 257, Shared::all},    {17, 21, 26, 0, 655, Shared::all},
      {96, 23, 28, 12, 1280, Shared::all},   {50, 33, 25, 0, 900, Shared::all},
      {29, 47, 26, 5, 655, Shared::all},     {20, 15, 26, 4, 700, Shared::all},
      {23, 9, 25, 0, 655, Shared::all},      {12, 5, 28, 0, 1280, Shared::all},
      {14, 6, 26, 0, 655, Shared::all},      {64, 48, 26, 10, 256, Shared::all},
      {35, 21, 25, 0, 256, Shared::all},     {64, 40, 26, 8, 655, Shared::luma},
      {37, 19, 25, 2, 900, Shared::luma},    {64, 40, 28, 8, 655, Shared::chroma},
      {31, 25, 25, 0, 1280, Shared::chroma},
  };
  int seed = 11;
  for (const Case& c : cases) {
    // Repeated, so that the strips finish in varying orders.
    for (int run = 0; run < 3; ++run) check_in_place(&heap, &obj, c, ++seed);
  }
}

// Strips of 60 rows over 320 columns keep the four tasks busy at the same time.
TEST(DenoiseSharpenInPlace, LargeImagesSeparateAndShared) {
  TestHeap heap;
  Object obj(&heap);
  for (int run = 0; run < 4; ++run) {
    check_in_place(&heap, &obj, {320, 240, run % 2 == 0 ? 26 : 25, 6, 655, Shared::all}, 100 + run);
    check_in_place(&heap, &obj, {321, 243, 28, 0, 256 + 100 * run, Shared::all}, 200 + run);
  }
}

// Destination planes that overlap source planes without being the same plane (one row lower, or the
// chroma over the source's luma) are refused with nothing written.
TEST(DenoiseSharpenInPlace, PartlyOverlappingPlanesAreRefused) {
  TestHeap heap;
  Object obj(&heap);
  obj.o.unSharpMaskThreshold = 0;
  obj.o.unSharpMaskWeight = 655;
  const int w = 48, h = 32;
  Frame src;
  make_frame(&src, &heap.env, w, h + 2, 26, 0);
  noisy_fill(&src, 9, 40);
  Image srcView = src.image;
  srcView.height = h;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    Image dstView = srcView;
    if (kind == 0) dstView.dat0 = src.image.dat0 + src.image.pitch0;  // luma one row lower
    if (kind == 1) dstView.dat1 = src.image.dat1 + src.image.pitch1;  // chroma one row lower
    if (kind == 2) dstView.dat1 = src.image.dat0 + w;                 // chroma over the source luma
    const std::vector<uint8_t> before[2] = {src.plane[0], src.plane[1]};
    EXPECT_EQ(Denoise_enhanceImage(&obj.o, &dstView, &srcView), VNR_ERROR_PARAM);
    EXPECT_TRUE(src.plane[0] == before[0]);
    EXPECT_TRUE(src.plane[1] == before[1]);
  }
}

// Without heap room for the saved rows the in-place call fails with nothing written; separate planes
// need no such room, and once the heap has room again the in-place call succeeds.
TEST(DenoiseSharpenInPlace, NoHeapRoomForTheSavedRows) {
  TestHeap heap;
  Object obj(&heap);
  obj.o.unSharpMaskThreshold = 0;
  obj.o.unSharpMaskWeight = 1280;
  for (int h : {12, 40}) {
    SCOPED_TRACE(h);
    Frame f, sep;
    make_frame(&f, &heap.env, 64, h, 25, 1);
    make_frame(&sep, &heap.env, 64, h, 25, 1);
    noisy_fill(&f, h, 40);
    const std::vector<uint8_t> before[3] = {f.plane[0], f.plane[1], f.plane[2]};
    Image view = f.image;
    std::vector<void*> taken = exhaust(&heap.env);
    EXPECT_EQ(Denoise_enhanceImage(&obj.o, &view, &f.image), VNR_ERROR_MALLOC);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(f.plane[p] == before[p]) << p;
    EXPECT_EQ(Denoise_enhanceImage(&obj.o, &sep.image, &f.image), VNR_OK);
    for (void* p : taken) env_release(&heap.env, p);
    ASSERT_EQ(Denoise_enhanceImage(&obj.o, &view, &f.image), VNR_OK);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(same_image_bytes(f, sep, p)) << p;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
