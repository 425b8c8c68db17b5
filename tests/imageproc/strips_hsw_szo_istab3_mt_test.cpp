// Every strip-cut operation gives the same bytes with no executor, one worker and several, and the
// exported strip kernels with their argument setters give the drivers' bytes.
#include <gtest/gtest.h>

#include <functional>

#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// One row of the table below: the source's size and format, the destination's, and a callable that
// hides the different signatures. The clear operations ignore the source they are handed, but one
// is still built from sw, sh and sf.
struct Op {
  const char* name;
  // The table fills these by position, so their order must stay source width, height, format, then
  // the destination's.
  int32_t sw, sh, sf, dw, dh, df;
  std::function<ErrorCode(ImageProc*, Image*, Image*)> run;
};

TEST(Strips, EveryOperationGivesTheSameBytesForAnyWorkers) {
  const Op ops[] = {
    {"resize u8", 37, 23, IMAGE_FORMAT_UINT8, 91, 61, IMAGE_FORMAT_UINT8,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_resizeImage(p, d, s); }},
    {"resize u16 down", 91, 61, IMAGE_FORMAT_UINT16, 37, 23, IMAGE_FORMAT_UINT16,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_resizeImage(p, d, s); }},
    {"resize float", 40, 30, IMAGE_FORMAT_FLOAT, 70, 45, IMAGE_FORMAT_FLOAT,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_resizeImage(p, d, s); }},
    {"shrink luma", 90, 60, IMAGE_FORMAT_YUV420_SEMIPLANAR, 31, 29, IMAGE_FORMAT_UINT8,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_shrinkImage(p, d, s); }},
    {"shrink nv21", 90, 60, IMAGE_FORMAT_YVU420_SEMIPLANAR, 30, 28, IMAGE_FORMAT_YVU420_SEMIPLANAR,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_shrinkImage(p, d, s); }},
    {"shrink int32", 50, 50, IMAGE_FORMAT_INT32, 17, 13, IMAGE_FORMAT_INT32,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_shrinkImage(p, d, s); }},
    {"cvt u8 to float", 33, 41, IMAGE_FORMAT_UINT8, 33, 41, IMAGE_FORMAT_FLOAT,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_cvt(p, d, s); }},
    {"cvt nv12 copy", 34, 41, IMAGE_FORMAT_YUV420_SEMIPLANAR, 34, 41, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_cvt(p, d, s); }},
    {"cvt nv12 to bgr", 34, 42, IMAGE_FORMAT_YUV420_SEMIPLANAR, 34, 42, IMAGE_FORMAT_BGR888,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_cvt(p, d, s); }},
    {"cvt rgb to nv12", 34, 42, IMAGE_FORMAT_RGB888, 34, 42, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_cvt(p, d, s); }},
    {"clear black", 34, 42, IMAGE_FORMAT_UINT8, 34, 42, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     [](ImageProc* p, Image* d, Image*) { return ImageProc_clear(p, d, 0, 128, 128); }},
    {"clearY float", 34, 42, IMAGE_FORMAT_UINT8, 34, 43, IMAGE_FORMAT_FLOAT,
     [](ImageProc* p, Image* d, Image*) { return ImageProc_clearY(p, d, 9); }},
#if VNR_HAS_IMAGEPROC_RESIZE_UV
    {"resize nv12", 64, 36, IMAGE_FORMAT_YUV420_SEMIPLANAR, 96, 54, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_resizeImage(p, d, s); }},
#endif
#if VNR_HAS_IMAGEPROC_SHRINK2
    {"shrink2", 64, 36, IMAGE_FORMAT_YUV420_SEMIPLANAR, 32, 18, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     [](ImageProc* p, Image* d, Image* s) { return ImageProc_shrink2(p, d, s); }},
#endif
  };
  Env env;
  for (const Op& op : ops) {
    std::vector<uint8_t> first;
    // 0 has to come first: that run without an executor stores the bytes the runs with 1 and 4
    // workers are compared to.
    for (int32_t workers : {0, 1, 4}) {
      Proc p(&env, workers);
      // A new destination for each worker count: a reused one would already hold the right bytes
      // and hide a strip that wrote nothing.
      TImage s(op.sw, op.sh, op.sf, iptest::kPad), d(op.dw, op.dh, op.df, iptest::kPad);
      // The seed depends on the sizes alone (37 * 7 + 91 = 350 for "resize u8"), so each worker
      // count sees the same source. FLOAT sources are then overwritten with plain values, since
      // random bytes can form NaNs.
      s.fill_random(uint32_t(op.sw * 7 + op.dw));
      if (op.sf == IMAGE_FORMAT_FLOAT)
        for (int32_t y = 0; y < op.sh; ++y)
          for (int32_t x = 0; x < op.sw; ++x) s.at<float>(x, y) = float(x * 3 - y);
      ASSERT_EQ(op.run(&p.proc, &d.im, &s.im), VNR_OK) << op.name;
      if (workers == 0)
        first = d.bytes();
      else
        EXPECT_EQ(d.bytes(), first) << op.name << " with " << workers << " workers";
    }
  }
}

TEST(Strips, ExportedKernelsGiveTheDriversBytes) {
  Env env;
  Proc p(&env);
  TImage s(20, 14, IMAGE_FORMAT_UINT8), want(31, 9, IMAGE_FORMAT_UINT8), got(31, 9, IMAGE_FORMAT_UINT8);
  s.fill_random(2);
  ASSERT_EQ(ImageProc_resizeImageUint8(&p.proc, &want.im, &s.im), VNR_OK);
  // The task only borrows these row buffers, each one destination row (31 samples) long, so they
  // must outlive the kernel calls.
  std::vector<uint8_t> a(31), b(31);
  ImageProcResizeTask t{};
  // The setter binds the processor and the images; the buffers and the strip's bounds are filled
  // in by hand.
  ASSERT_EQ(ImageProc_resizerImageUint8_setArgs(&t, &p.proc, &got.im, &s.im), VNR_OK);
  EXPECT_EQ(t.proc, &p.proc);
  t.bufA = a.data();
  t.bufB = b.data();
  t.right = 31;
  for (int32_t y0 : {0, 4, 7}) {  // three strips, each started afresh
    t.top = y0;
    // The bottom is exclusive: the strips are rows 0..3, 4..6 and 7..8, which cover the 9 rows
    // without gap or overlap.
    t.bottom = y0 == 0 ? 4 : y0 == 4 ? 7 : 9;
    EXPECT_EQ(ImageProc_resizerImageUint8(&t), VNR_OK);
  }
  EXPECT_EQ(got.bytes(), want.bytes());
  TImage zero(0, 3, IMAGE_FORMAT_UINT8);
  // Redirecting the task is harmless to the comparison above, which is already done. The zero
  // width alone makes the kernel refuse, as the other fields are unchanged.
  t.dst = &zero.im;
  EXPECT_EQ(ImageProc_resizerImageUint8(&t), VNR_ERROR_GENERIC);

  TImage ss(40, 30, IMAGE_FORMAT_YUV420_SEMIPLANAR), sw(13, 7, IMAGE_FORMAT_UINT8),
      sg(13, 7, IMAGE_FORMAT_UINT8);
  ss.fill_random(4);
  ASSERT_EQ(ImageProc_shrinkImage(&p.proc, &sw.im, &ss.im), VNR_OK);
  ImageProcShrinkTask k{};
  ASSERT_EQ(ImageProc_shrinkaverageImageUint8_setArgs(&k, &p.proc, &sg.im, &ss.im), VNR_OK);
  // A single strip over the whole 13 x 7 destination.
  k.right = 13;
  k.bottom = 7;
  EXPECT_EQ(ImageProc_shrinkaverageImageUint8(&k), VNR_OK);
  EXPECT_EQ(sg.bytes(), sw.bytes());
  // Row routine: the driver's first row.
  std::vector<uint8_t> row(31);
  // Q15 source position per output column, with pixel centres aligned: step = 655360 / 31 = 21140,
  // and start = -360448 / 62 = -5813, about -0.18 of a sample, so the first column begins left of
  // sample 0.
  const int32_t step = (20 << 15) / 31, start = ((20 - 31) << 15) / (2 * 31);
  // With resize_neon_7bit the last argument is 31 - 262144 / 21140 = 31 - 12 = 19, otherwise -1.
  ImageProc_resizerImageUint8_resampleRow(row.data(), 31, &s.im, 0, step, start,
                                          kImageProcProfile.resize_neon_7bit ? 31 - 262144 / step : -1);
  // The reference source holds a copy of row 0 alone, so no other source row can be blended into
  // the expected bytes.
  TImage one(31, 1, IMAGE_FORMAT_UINT8), src1(20, 1, IMAGE_FORMAT_UINT8);
  std::memcpy(src1.row(0, 0), s.row(0, 0), 20);
  ASSERT_EQ(ImageProc_resizeImage(&p.proc, &one.im, &src1.im), VNR_OK);  // one row: a pure horizontal pass
  EXPECT_EQ(row, one.plane_bytes(0));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
