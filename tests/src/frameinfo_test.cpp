/*
 * Checks the frame geometry table, plane allocation and copying, the pointer vector, the double
 * array, the transform arithmetic and the zeroing allocator. Frame tests first turn a format code
 * into a VSFrameInfo, and that geometry then decides how many planes a VSFrame gets and how large
 * they are. Vector tests separate two kinds of ownership: plain appends store the caller's
 * pointers, while duplicated elements belong to the vector. FailingAlloc makes allocations fail so
 * that the error paths run. The tests share no objects, and each one gives back the heap memory it
 * received.
 */
#include "src/frameinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/transformtype.h"
#include "src/vsvector.h"
#include "tests/src/zvstab_test_support.h"

namespace {

using zvstab_test::FailingAlloc;

// One expected row of the format table. ok is the return value of the init call, ws and hs are the
// log2 chroma shifts, and bpp is the bytes per pixel.
struct CodeRow {
  int code, ok, planes, ws, hs, bpp;
};

TEST(VsFrameInfo, CodeTableGivesPlanesShiftsAndBytes) {
  // Code 9 is left out because it is refused; the next test covers it. Codes 10 to 12 have one
  // plane with 3 or 4 bytes per pixel, the others one byte per pixel in each plane.
  const CodeRow rows[] = {{0, 1, 1, 0, 0, 1}, {1, 1, 3, 1, 1, 1},  {2, 1, 2, 0, 1, 1},  {3, 1, 3, 1, 0, 1},
                          {4, 1, 3, 0, 0, 1}, {5, 1, 3, 2, 2, 1},  {6, 1, 3, 2, 0, 1},  {7, 1, 3, 0, 1, 1},
                          {8, 1, 4, 1, 1, 1}, {10, 1, 1, 0, 0, 3}, {11, 1, 1, 0, 0, 3}, {12, 1, 1, 0, 0, 4}};
  for (const CodeRow& r : rows) {
    VSFrameInfo fi;
    EXPECT_EQ(vsFrameInfoInit(&fi, 64, 32, r.code), r.ok) << r.code;
    EXPECT_EQ(fi.pFormat, r.code);
    EXPECT_EQ(fi.planes, r.planes) << r.code;
    EXPECT_EQ(fi.log2ChromaW, r.ws) << r.code;
    EXPECT_EQ(fi.log2ChromaH, r.hs) << r.code;
    EXPECT_EQ(fi.bytesPerPixel, r.bpp) << r.code;
    // Planes 0 and 3 must report shift 0 whatever the chroma shifts are. With code 8 planes 1 and
    // 2 are halved both ways while plane 3 keeps the full size.
    EXPECT_EQ(vsFrameInfoPlaneWidthShift(&fi, 0), 0);
    EXPECT_EQ(vsFrameInfoPlaneWidthShift(&fi, 1), r.ws);
    EXPECT_EQ(vsFrameInfoPlaneHeightShift(&fi, 2), r.hs);
    EXPECT_EQ(vsFrameInfoPlaneHeightShift(&fi, 3), 0);
  }
}

TEST(VsFrameInfo, RefusesTheSeparatorAndUnknownCodes) {
  // 9 lies inside the range of accepted codes, 13 just above it and -1 below it. After a refusal
  // pFormat reads 0, not the refused code.
  for (int code : {9, 13, -1}) {
    VSFrameInfo fi;
    EXPECT_EQ(vsFrameInfoInit(&fi, 64, 32, code), 0) << code;
    EXPECT_EQ(fi.pFormat, 0) << code;
  }
}

TEST(VsFrame, AllocatesSemiPlanarAndPackedPlanes) {
  VSFrameInfo fi;
  // Code 2 has chroma shifts 0 and 1, so the second plane is as wide in bytes as the first but has
  // 1080 / 2 = 540 rows.
  vsFrameInfoInit(&fi, 1920, 1080, 2);
  VSFrame f;
  vsFrameAllocate(&f, &fi);
  ASSERT_FALSE(vsFrameIsEmpty(&f));
  EXPECT_EQ(f.linesize[0], 1920);
  EXPECT_EQ(f.linesize[1], 1920);
  EXPECT_EQ(f.data[2], nullptr);
  // Both planes are zeroed and of the full size (the sanitizer checks the extent).
  EXPECT_EQ(f.data[0][1920 * 1080 - 1], 0);
  EXPECT_EQ(f.data[1][1920 * 540 - 1], 0);
  vsFrameRelease(&f);
  EXPECT_TRUE(vsFrameIsEmpty(&f));
  EXPECT_EQ(f.linesize[0], 0);

  // Code 11 stores 3 bytes per pixel in one plane: 640 x 3 = 1920 bytes per row, and 1920 x 480 =
  // 921600 bytes in all. The released frame is used again here.
  vsFrameInfoInit(&fi, 640, 480, 11);
  EXPECT_EQ(fi.planes, 1);
  vsFrameAllocate(&f, &fi);
  ASSERT_FALSE(vsFrameIsEmpty(&f));
  EXPECT_EQ(f.linesize[0], 1920);
  EXPECT_EQ(f.data[0][921600 - 1], 0);
  vsFrameRelease(&f);
}

TEST(VsFrame, FailedPlaneLeavesTheFrameEmptyAndFreesTheOthers) {
  // One capture spans both blocks. The messages end without a newline, so they arrive joined, and
  // they differ by a space after the first colon.
  testing::internal::CaptureStdout();
  {
    FailingAlloc fail(1);  // luma succeeds, chroma fails
    VSFrameInfo fi;
    vsFrameInfoInit(&fi, 64, 32, 2);
    VSFrame f;
    vsFrameAllocate(&f, &fi);
    // The first plane was already allocated when the second failed. It must be freed and its entry
    // cleared inside the call, because this test never releases the frame.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(f.data[i], nullptr);
      EXPECT_EQ(f.linesize[i], 0);
    }
    EXPECT_TRUE(vsFrameIsEmpty(&f));
  }
  {
    FailingAlloc fail(0);
    VSFrameInfo fi;
    vsFrameInfoInit(&fi, 64, 32, 11);
    VSFrame f;
    vsFrameAllocate(&f, &fi);
    EXPECT_TRUE(vsFrameIsEmpty(&f));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Quorvix: out of memory: cannot allocated bufferQuorvix:out of memory: cannot allocated buffer");
}

TEST(VsFrame, CopyPlaneWithEqualPitchesCopiesWholeRowsElseVisibleBytes) {
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, 6, 4, 2);  // chroma plane: 6 bytes x 2 rows
  // Each buffer holds four rows although the chroma plane has two, so a copy that runs too far
  // shows up in the spare rows. Source bytes start at 1, which keeps them distinct from the zeroed
  // targets.
  std::vector<uint8_t> a(8 * 4), b(8 * 4, 0), c(10 * 4, 0);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i + 1);
  VSFrame src{}, same{}, other{};
  src.data[1] = a.data();
  src.linesize[1] = 8;
  same.data[1] = b.data();
  same.linesize[1] = 8;
  other.data[1] = c.data();
  other.linesize[1] = 10;
  vsFrameCopyPlane(&same, &src, &fi, 1);
  // Two chroma rows of the full pitch, padding included; nothing beyond.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], a[i]) << i;
  EXPECT_EQ(b[16], 0);
  // Pitches 8 and 10 differ, so each row is copied separately and only its 6 visible bytes move.
  // Columns 6 to 9 of the target stay 0.
  vsFrameCopyPlane(&other, &src, &fi, 1);
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c[r * 10 + x], x < 6 ? a[r * 8 + x] : 0) << r << "," << x;
  }
  EXPECT_EQ(c[20], 0);
}

TEST(VsFrame, FillFromBufferTakesThePlanesOfTheGeometry) {
  uint8_t p0[4], p1[4], p2[4];
  // The buffer offers a third pointer and pitches 7 and 9 for planes that code 2 does not have.
  // They must not reach the frame.
  ZVOFFSCREEN buf{2050, 2, 2, {p0, p1, p2, nullptr}, {2, 2, 7, 9}};
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, 2, 2, 2);
  VSFrame f;
  // Filling the frame with 0xFF first proves that the call clears the unused entries itself
  // instead of relying on a zeroed frame.
  std::memset(&f, 0xFF, sizeof f);
  vsFrameFillFromBuffer(&f, &buf, &fi);
  EXPECT_EQ(f.data[0], p0);
  EXPECT_EQ(f.data[1], p1);
  EXPECT_EQ(f.data[2], nullptr);
  EXPECT_EQ(f.linesize[2], 0);
  VSFrame g = f;
  EXPECT_EQ(vsFrameSameBuffer(&f, &g), 1);
  g.data[0] = p2;
  EXPECT_EQ(vsFrameSameBuffer(&f, &g), 0);
  EXPECT_EQ(vsFrameSameBuffer(&f, nullptr), 0);
  EXPECT_EQ(vsFrameIsEmpty(nullptr), 1);
}

TEST(VsVector, GrowsFromFourToEightAndOwnsDuplicates) {
  VSVector v{};
  int items[9];
  // Only the addresses of the items are stored, so their uninitialised values do not matter. The
  // zeroed vector gets its first buffer while appending.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(vs_vector_append(&v, &items[i]), 0);
  EXPECT_EQ(v.buffersize, 4);
  ASSERT_EQ(vs_vector_append(&v, &items[4]), 0);
  EXPECT_EQ(v.buffersize, 8);
  EXPECT_EQ(vs_vector_size(&v), 5);
  EXPECT_EQ(vs_vector_get(&v, 4), &items[4]);
  EXPECT_EQ(vs_vector_get(&v, 5), nullptr);
  EXPECT_EQ(vs_vector_get(&v, -1), nullptr);
  vs_vector_fini(&v);
  EXPECT_EQ(v.data, nullptr);

  VSVector d{};
  for (int i = 0; i < 3; ++i) {
    int value = 10 * i;
    // The vector must copy the bytes here, since value goes out of scope at the end of each pass.
    ASSERT_EQ(vs_vector_append_dup(&d, &value, sizeof value), 0);
  }
  EXPECT_EQ(*static_cast<int*>(vs_vector_get(&d, 2)), 20);
  vs_vector_del(&d);  // frees the copies (the leak checker sees any left)
  vs_vector_del(nullptr);
}

// Predicate for the filter call: a nonzero result keeps the element. The first argument is the
// caller's context, unused here and passed as null.
short keep_even(void*, void* e) {
  return (*static_cast<int*>(e) % 2) == 0;
}

TEST(VsVector, ConcatSharesElementsAndFilterKeepsOrder) {
  int items[5] = {1, 2, 3, 4, 6};
  VSVector a{}, b{};
  for (int i = 0; i < 2; ++i) vs_vector_append(&a, &items[i]);
  for (int i = 2; i < 5; ++i) vs_vector_append(&b, &items[i]);
  // The result has its own pointer array with exactly 2 + 3 = 5 slots, but the elements are still
  // those of items.
  VSVector c = vs_vector_concat(&a, &b);
  EXPECT_EQ(c.buffersize, 5);
  ASSERT_EQ(vs_vector_size(&c), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(vs_vector_get(&c, i), &items[i]);
  VSVector f = vs_vector_filter(&c, keep_even, nullptr);
  ASSERT_EQ(vs_vector_size(&f), 3);
  EXPECT_EQ(vs_vector_get(&f, 0), &items[1]);
  EXPECT_EQ(vs_vector_get(&f, 2), &items[4]);
  ASSERT_EQ(vs_vector_resize(&c, 2), 0);
  EXPECT_EQ(vs_vector_size(&c), 2);
  // Each vector owns a separate pointer array. The elements live on the stack, so vs_vector_fini
  // is the right call and vs_vector_del, which frees elements, is not.
  for (VSVector* v : {&a, &b, &c, &f}) vs_vector_fini(v);
}

TEST(VsVector, InitFailureIsReported) {
  FailingAlloc fail(0);
  VSVector v{};
  EXPECT_EQ(vs_vector_init(&v, 4), -1);
  int x = 0;
  EXPECT_EQ(vs_vector_append(&v, &x), -1);
  // Asking for zero slots succeeds even while allocations fail.
  EXPECT_EQ(vs_vector_init(&v, 0), 0);
  EXPECT_EQ(v.buffersize, 0);
}

TEST(VsArray, ScalePlusCopyAndPrint) {
  const double values[3] = {1.0, -2.5, 4.0};
  VSArray a = vs_array_copy(values, 3);
  VSArray b = vs_array_copy_bytes(values, 3);
  VSArray s{nullptr, 0}, p{nullptr, 0};
  vs_array_scale(&s, a, 2.0);
  vs_array_plus(&p, a, s);
  EXPECT_EQ(s.dat[1], -5.0);
  EXPECT_EQ(p.dat[2], 12.0);
  EXPECT_EQ(b.dat[0], 1.0);
  char text[64] = {};
  FILE* f = fmemopen(text, sizeof text, "w");
  vs_array_print(a, f);
  // Closing the stream flushes it into text, so this has to come before the comparison.
  std::fclose(f);
  EXPECT_STREQ(text, "1 -2.5 4 ");
  for (VSArray* x : {&a, &b, &s, &p}) std::free(x->dat);
}

TEST(VsTransform, ArithmeticAndExtraFlag) {
  // The fractions are exact in binary, which lets the sums below be compared with EXPECT_EQ.
  const VSFrameTransform a = vsTransformSet(3, -2, 0.5, 1.0, 0.25, 0.125, 0);
  const VSFrameTransform b = vsTransformSet(1, 1, 0.25, 2.0, 0.5, 0.5, 5);
  const VSFrameTransform sum = vsTransformAdd(&a, &b);
  EXPECT_EQ(sum.x, 4.0);
  EXPECT_EQ(sum.y, -1.0);
  EXPECT_EQ(sum.alpha, 0.75);
  EXPECT_EQ(sum.zoom, 3.0);
  EXPECT_EQ(sum.barrel, 0.75);
  EXPECT_EQ(sum.rshutter, 0.625);
  // Adding and subtracting reduce extra to a flag: 0 and 5 give 1, and 0 with 0 gives 0.
  // Multiplying keeps the 5 as it is.
  EXPECT_EQ(sum.extra, 1);
  EXPECT_EQ(vsTransformAddValues(a, a).extra, 0);
  const VSFrameTransform diff = vsTransformSub(&a, &b);
  EXPECT_EQ(diff.x, 2.0);
  EXPECT_EQ(diff.rshutter, -0.375);
  EXPECT_EQ(diff.extra, 1);
  const VSFrameTransform m = vsTransformMultiply(&b, 2.0);
  EXPECT_EQ(m.zoom, 4.0);
  EXPECT_EQ(m.extra, 5);
  const VSFrameTransform z = vsTransformNull();
  EXPECT_EQ(z.x + z.y + z.alpha + z.zoom + z.barrel + z.rshutter, 0.0);
  EXPECT_EQ(z.extra, 0);
  std::vector<double> d = {3.0, -1.0, 2.0, -1.0};
  std::qsort(d.data(), d.size(), sizeof(double), vsCompareDouble);
  EXPECT_EQ(d, (std::vector<double>{-1.0, -1.0, 2.0, 3.0}));
  int i1 = 4, i2 = 9;
  EXPECT_EQ(vsCompareInt(&i1, &i2), -1);
  EXPECT_EQ(vsCompareInt(&i2, &i1), 1);
  EXPECT_EQ(vsCompareInt(&i1, &i1), 0);
}

TEST(VsZeroAlloc, ZeroesTheBlock) {
  unsigned char* p = static_cast<unsigned char*>(vsZeroAlloc(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  std::free(p);
  // The allocation hook must hold its default here, so a test that left another function in it
  // would make this fail.
  EXPECT_EQ(vs_zalloc, &vsZeroAlloc);
}

}  // namespace
