// Clearing: the values each format stores, the black path against the general path, refusals, and the
// executor's own failures reaching the caller.
#include <gtest/gtest.h>

#include "imageproc/imageproc_cvt.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// Compares sample bytes with memcmp, not with ==, so for floats the exact bit pattern has to match
// and 0.0f would not pass for -0.0f. T must have the width of the image's sample. Row padding is
// not examined, so a test that cares about it must look at the buffer itself.
template <typename T>
bool all_of(TImage& im, T v) {
  for (int32_t y = 0; y < im.im.height; ++y)
    for (int32_t x = 0; x < im.im.width; ++x)
      if (std::memcmp(&im.at<T>(x, y), &v, sizeof v) != 0) return false;
  return true;
}

TEST(Clear, OnePlaneValues) {
  Env env;
  Proc p(&env, 2);
  TImage f(7, 5, IMAGE_FORMAT_FLOAT, iptest::kPad), u16(7, 5, IMAGE_FORMAT_UINT16),
      u8(7, 5, IMAGE_FORMAT_UINT8), i32(7, 5, IMAGE_FORMAT_INT32);
  EXPECT_EQ(ImageProc_clear(&p.proc, &f.im, 3, 0, 0), VNR_OK);
  EXPECT_TRUE(all_of(f, 3.0f));
  // The colour argument is an unsigned 32-bit word, but a float image reads it as signed:
  // 0xFFFFFFFF is stored as -1.0f, not as about 4.29e9.
  EXPECT_EQ(ImageProc_clear(&p.proc, &f.im, 0xFFFFFFFFu, 0, 0), VNR_OK);
  EXPECT_TRUE(all_of(f, -1.0f));
  // Narrow formats keep the low bits and do not saturate: 0x12345 leaves 0x2345, 70000 - 65536
  // leaves 4464, and 300 - 256 leaves 44 in a byte image.
  EXPECT_EQ(ImageProc_clear(&p.proc, &u16.im, 0x12345, 0, 0), VNR_OK);
  EXPECT_TRUE(all_of<uint16_t>(u16, 0x2345));
  EXPECT_EQ(ImageProc_clear(&p.proc, &u16.im, 70000, 0, 0), VNR_OK);
  EXPECT_TRUE(all_of<uint16_t>(u16, 4464));
  EXPECT_EQ(ImageProc_clear(&p.proc, &u8.im, 300, 0, 0), VNR_OK);
  EXPECT_TRUE(all_of<uint8_t>(u8, 44));
  EXPECT_EQ(ImageProc_clear(&p.proc, &i32.im, uint32_t(-9), 0, 0), VNR_OK);
  EXPECT_TRUE(all_of<int32_t>(i32, -9));
  // clearY: one value into the only plane, in strips.
  EXPECT_EQ(ImageProc_clearY(&p.proc, &i32.im, -5), VNR_OK);
  EXPECT_TRUE(all_of<int32_t>(i32, -5));
  // 256 has no bits in its low byte, so the byte image ends up 0; a saturating clear would leave
  // 255.
  EXPECT_EQ(ImageProc_clearY(&p.proc, &u8.im, 256), VNR_OK);
  EXPECT_TRUE(all_of<uint8_t>(u8, 0));
  EXPECT_EQ(ImageProc_clearY(&p.proc, &u16.im, 0x10007), VNR_OK);
  EXPECT_TRUE(all_of<uint16_t>(u16, 7));
  EXPECT_EQ(ImageProc_clearY(&p.proc, &f.im, -3), VNR_OK);
  EXPECT_TRUE(all_of(f, -3.0f));
  EXPECT_EQ(ImageProc_ImageFloat_clearY(&p.proc, &f.im, 2.5f), VNR_OK);
  EXPECT_TRUE(all_of(f, 2.5f));
  // The float clear goes by pixel width, not by format: a 32-bit integer image is accepted and
  // receives the bit pattern of 1.0f, 0x3F800000, not the integer 1.
  EXPECT_EQ(ImageProc_ImageFloat_clearY(&p.proc, &i32.im, 1.0f), VNR_OK);
  EXPECT_TRUE(all_of<uint32_t>(i32, 0x3F800000u));
}

TEST(Clear, RefusalsWriteNothing) {
  Env env;
  Proc p(&env);
  TImage rgb(4, 4, IMAGE_FORMAT_RGB888), planar(4, 4, IMAGE_FORMAT_YUV420_PLANAR),
      u8(4, 4, IMAGE_FORMAT_UINT8), u16(4, 4, IMAGE_FORMAT_UINT16);
  // A known pattern in each image lets the comparison after the calls expose even a single byte
  // written by a refused clear.
  for (TImage* im : {&rgb, &planar, &u8, &u16}) im->fill(0x3C);
  EXPECT_EQ(ImageProc_clear(&p.proc, &rgb.im, 0, 128, 128), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_clearY(&p.proc, &rgb.im, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_clearY(&p.proc, &planar.im, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageFloat_clearY(&p.proc, &u8.im, 1.0f), VNR_ERROR_PARAM);  // 4 bytes a pixel
  EXPECT_EQ(ImageProc_ImageFloat_clearY(&p.proc, &u16.im, 1.0f), VNR_ERROR_PARAM);
  for (TImage* im : {&rgb, &planar, &u8, &u16})
    EXPECT_EQ(im->bytes(), std::vector<uint8_t>(im->bytes().size(), 0x3C));
  // A missing plane is an error when there are pixels to write, whereas the 0 x 0 image below has
  // nothing to do and reports success.
  u8.im.dat0 = nullptr;
  EXPECT_EQ(ImageProc_clearY(&p.proc, &u8.im, 1), VNR_ERROR_PARAM);
  TImage empty(0, 0, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(ImageProc_clearY(&p.proc, &empty.im, 1), VNR_OK);
}

// Black (strips) and a near-black colour (single-image clear) write the same chroma bytes at every size
// and pitch, and luma 0 and 1.
TEST(Clear, BlackPathWritesTheGeneralPathsBytes) {
  Env env;
  Proc p(&env, 3);
  for (int32_t f :
       {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR})
    for (int32_t w = 1; w <= 9; ++w)
      for (int32_t h = 1; h <= 7; ++h)
        for (int32_t pad : {0, int32_t(iptest::kPad)}) {
          if (!VNR_IMAGE_HAS_PITCHES && (w & 1)) continue;  // packed chroma rows too short there
          TImage a(w, h, f, pad), b(w, h, f, pad);
          // Both images start from the same non-zero pattern, so a chroma byte that one path skips
          // and the other writes shows up as a difference.
          a.fill(0x11);
          b.fill(0x11);
          ASSERT_EQ(ImageProc_clear(&p.proc, &a.im, 0, 128, 128), VNR_OK);
          ASSERT_EQ(ImageProc_clear(&p.proc, &b.im, 1, 128, 128), VNR_OK);
          EXPECT_EQ(a.plane_bytes(0), std::vector<uint8_t>(a.plane_bytes(0).size(), 0))
              << f << " " << w << "x" << h;
          EXPECT_EQ(b.plane_bytes(0), std::vector<uint8_t>(b.plane_bytes(0).size(), 1));
          for (int pl = 1; pl < 3; ++pl)
            EXPECT_EQ(a.plane_bytes(pl), b.plane_bytes(pl)) << f << " " << w << "x" << h;
          // Padding stays untouched.
          if (pad && h > 1) {
            // Index w is the first padding byte behind row 0. With more than one row, the next row
            // begins after that padding, so the byte is sure to lie inside the buffer.
            EXPECT_EQ(a.buf[0][size_t(w)], 0x11);
          }
        }
}

TEST(Clear, ChromaBytesInStoredOrder) {
  Env env;
  Proc p(&env);
  TImage a(6, 4, IMAGE_FORMAT_YVU420_SEMIPLANAR), b(6, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR),
      q(6, 4, IMAGE_FORMAT_YUV420_PLANAR);
  // The two chroma arguments land in memory in argument order, 100 then 200, although this format
  // stores V first. The caller therefore passes them in stored order, not as U and V.
  EXPECT_EQ(ImageProc_clear(&p.proc, &a.im, 16, 100, 200), VNR_OK);
  for (int32_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(a.row(1, 1)[i], 100);
    EXPECT_EQ(a.row(1, 1)[i + 1], 200);
  }
  EXPECT_EQ(a.at<uint8_t>(5, 3), 16);
  EXPECT_EQ(ImageProc_clear(&p.proc, &b.im, 256, 128, 128), VNR_OK);  // not black: luma 256 & 255
  EXPECT_EQ(b.plane_bytes(0), std::vector<uint8_t>(24, 0));
  // Only luma changes here: 300 & 255 gives 44, while the 6 x 2 chroma bytes keep the 128 stored
  // by the preceding clear.
  EXPECT_EQ(ImageProc_clearY(&p.proc, &b.im, 300), VNR_OK);
  EXPECT_EQ(b.plane_bytes(0), std::vector<uint8_t>(24, 44));
  EXPECT_EQ(b.plane_bytes(1), std::vector<uint8_t>(12, 128));
  EXPECT_EQ(ImageProc_clear(&p.proc, &q.im, 9, 20, 30), VNR_OK);
  EXPECT_EQ(q.plane_bytes(1), std::vector<uint8_t>(6, 20));
  EXPECT_EQ(q.plane_bytes(2), std::vector<uint8_t>(6, 30));
}

TEST(ExecutorFailures, ReachTheCallerOfOperationsThatReportSuccess) {
  Env env;
  Proc p(&env, 2);
  TImage u8(16, 40, IMAGE_FORMAT_UINT8), src(16, 40, IMAGE_FORMAT_FLOAT);
  // Shutting the executor down first makes the forked work come back cancelled. The status is
  // tested by bit because it may carry other flags too, so comparing it with one exact code would
  // be too strict.
  ASSERT_EQ(ParallelExecutor_shutdown(&p.ex), VNR_OK);
  EXPECT_NE(ImageProc_clearY(&p.proc, &u8.im, 7) & VNR_CANCELLED, 0u);
  EXPECT_NE(ImageProc_cvt(&p.proc, &u8.im, &src.im) & VNR_CANCELLED, 0u);
  // Without an executor the same calls succeed.
  ImageProc_setParallelExecutor(&p.proc, nullptr);
  EXPECT_EQ(ImageProc_clearY(&p.proc, &u8.im, 7), VNR_OK);
  EXPECT_EQ(ImageProc_cvt(&p.proc, &u8.im, &src.im), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
