// The night portrait end to end through its public interface on real photos (python3-skimage's sample
// photos, converted at configure time; the tests skip when they are missing): two equal frames merge to
// frame 1 in every byte, and a frame whose content moved by whole pixels is fitted as exactly that
// translation and aligned onto frame 1 without resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engines/nightportrait/night_portrait_interface.h"
#include "engines/nightportrait/np_test_support.h"
#include "tests/image/photo_test_support.h"
#include "velnor_nightportrait.h"

namespace vnr::VNR_INSTANCE {
namespace {

using photo_test::load_photo;
using photo_test::Photo;

constexpr int32_t kOne = 32768;
constexpr int32_t kW = 320, kH = 240;

// The frame showing the photo's window whose top-left corner is (x0, y0); chroma samples average the
// photo's full-resolution chroma over the pixels they cover.
void take_window(NpFrame* f, const Photo& p, int32_t x0, int32_t y0) {
  auto at = [&](const std::vector<uint8_t>& plane, int32_t x, int32_t y) {
    return int(plane[size_t(y0 + y) * p.w + (x0 + x)]);
  };
  for (int32_t y = 0; y < f->height; ++y)
    for (int32_t x = 0; x < f->width; ++x) f->Y(x, y) = uint8_t(at(p.y, x, y));
  const int32_t rows = is_420(f->format) ? 2 : 1;
  for (int32_t y = 0; y < f->height; y += rows)
    for (int32_t x = 0; x < f->width; x += 2) {
      int su = 0, sv = 0;
      for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < 2; ++i) su += at(p.u, x + i, y + j), sv += at(p.v, x + i, y + j);
      const int n = 2 * rows;
      f->C(0, x, y) = uint8_t((su + n / 2) / n);
      f->C(1, x, y) = uint8_t((sv + n / 2) / n);
    }
}

// An engine over a buffer of exactly the promised size, set up as the wrapper sets it (foreground and
// smoothness level 4) with the caller's aligned buffer, and rotation level 7, which rejects every model
// that is not an exact translation with unit scale.
struct Merge {
  velnor_NightPortrait h{};
  std::unique_ptr<uint8_t[]> buf;
  Merge(const char* format, NpFrame* aligned) {
    const int32_t size = velnor_NightPortrait_getBufferSizeCustom(kW, kH, format, VELNOR_NP_CALLER_ALIGNED);
    EXPECT_GT(size, 0);
    buf.reset(new uint8_t[size_t(size)]);
    EXPECT_EQ(velnor_NightPortrait_initialize(&h, buf.get(), size), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_setImageFormat(&h, format), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_setForegroundDetectionLevel(&h, 4), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_setMergeSmoothnessLevel(&h, 4), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_setRotationLevel(&h, 7), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_setAlignedImageBuffer(&h, &aligned->data), VNR_OK);
  }
  ~Merge() {
    if (h.context != nullptr) {
      EXPECT_EQ(velnor_NightPortrait_finalize(&h), VNR_OK);
    }
  }
  // The motion the engine measured from frame 1 to frame 2.
  Mvec6F32 model() const { return static_cast<const NightPortraitContext*>(h.context)->core.detector.result; }
};

::testing::AssertionResult same_model(const Mvec6F32& m, const Mvec6F32& want) {
  if (m.a == want.a && m.b == want.b && m.tx == want.tx && m.c == want.c && m.d == want.d && m.ty == want.ty)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "[" << m.a << ", " << m.b << ", " << m.tx << ", " << m.c << ", " << m.d << ", " << m.ty << "]";
}

struct Window {
  const char* photo;
  int32_t x0, y0;
};
// Windows of the 512 x 512 astronaut and the 600 x 400 coffee photo.
const Window kWindows[] = {{"astronaut", 0, 0}, {"astronaut", 96, 140}, {"astronaut", 190, 270},
                           {"coffee", 0, 0},    {"coffee", 140, 80},    {"coffee", 276, 156}};

TEST(NightPortraitPhoto, EqualFramesMergeToFrameOneInEveryByte) {
  for (const Window& w : kWindows) {
    const Photo p = load_photo(w.photo);
    if (!p.ok()) GTEST_SKIP() << "sample photo not converted at configure time";
    for (const char* format : {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV420_PLANAR", "YUV422_UYVY"}) {
      SCOPED_TRACE(::testing::Message() << w.photo << " " << w.x0 << "," << w.y0 << " " << format);
      const int32_t f = Image_getImageFormat(format);
      NpFrame out(f, kW, kH), f1(f, kW, kH), f2(f, kW, kH), aligned(f, kW, kH);
      take_window(&f1, p, w.x0, w.y0);
      f2.copy_from(f1);
      Merge m(format, &aligned);
      ASSERT_EQ(velnor_NightPortrait_merge(&m.h, &out.data, &f1.data, &f2.data), VNR_OK);
      EXPECT_EQ(velnor_NightPortrait_getMergeStatus(&m.h), 0u);
      EXPECT_TRUE(same_model(m.model(), Mvec6F32{kOne, 0, 0, 0, kOne, 0}));
      velnor_Rect valid{};
      ASSERT_EQ(velnor_NightPortrait_getValidRect(&m.h, &valid), VNR_OK);
      EXPECT_EQ(valid.left, 0);
      EXPECT_EQ(valid.top, 0);
      EXPECT_EQ(valid.right, kW);
      EXPECT_EQ(valid.bottom, kH);
      EXPECT_TRUE(aligned.same_bytes(f1));
      EXPECT_TRUE(out.same_bytes(f1));
    }
  }
}

TEST(NightPortraitPhoto, WholePixelShiftIsFittedExactlyAndAlignsWithoutResampling) {
  // Frame 2 shows the content of frame 1 moved by (dx, dy): its window starts (dx, dy) pixels further
  // up and left in the photo. The model maps frame 1's pixels onto frame 2's.
  const int32_t shifts[][2] = {{3, -2}, {-5, 4}, {8, 0}};
  for (const Window& w : kWindows) {
    const Photo p = load_photo(w.photo);
    if (!p.ok()) GTEST_SKIP() << "sample photo not converted at configure time";
    for (const auto& d : shifts) {
      const int32_t dx = d[0], dy = d[1];
      const int32_t x0 = std::clamp(w.x0, std::max(0, dx), p.w - kW + std::min(0, dx));
      const int32_t y0 = std::clamp(w.y0, std::max(0, dy), p.h - kH + std::min(0, dy));
      SCOPED_TRACE(::testing::Message() << w.photo << " " << x0 << "," << y0 << " shift " << dx << "," << dy);
      const int32_t f = IMAGE_FORMAT_YUV420_SEMIPLANAR;
      NpFrame out(f, kW, kH), f1(f, kW, kH), f2(f, kW, kH), aligned(f, kW, kH);
      take_window(&f1, p, x0, y0);
      take_window(&f2, p, x0 - dx, y0 - dy);
      Merge m("YUV420_SEMIPLANAR", &aligned);
      ASSERT_EQ(velnor_NightPortrait_merge(&m.h, &out.data, &f1.data, &f2.data), VNR_OK);
      EXPECT_EQ(velnor_NightPortrait_getMergeStatus(&m.h), 0u);
      EXPECT_TRUE(same_model(m.model(), Mvec6F32{kOne, 0, dx * kOne, 0, kOne, dy * kOne}));
      // The overlap, made even: frame 1's pixels whose partner dx, dy away lies in frame 2.
      velnor_Rect valid{};
      ASSERT_EQ(velnor_NightPortrait_getValidRect(&m.h, &valid), VNR_OK);
      auto even_up = [](int32_t v) { return (v + 1) & ~1; };
      EXPECT_EQ(valid.left, even_up(std::max(0, -dx)));
      EXPECT_EQ(valid.top, even_up(std::max(0, -dy)));
      EXPECT_EQ(valid.right, std::min(kW, kW - dx) & ~1);
      EXPECT_EQ(valid.bottom, std::min(kH, kH - dy) & ~1);
      // On the overlap the aligned frame is frame 2 read dx, dy away, block by block: its luma is frame
      // 1's, its chroma frame 2's pair that covers the partner pixel. Blocks whose partner block lies
      // within two pixels of frame 2's right or bottom edge are left to frame 1, as the warp's footprint
      // test skips them. The output's luma is frame 1's everywhere.
      int32_t wrong = 0;
      for (int32_t y = valid.top; y < valid.bottom; y += 2)
        for (int32_t x = valid.left; x < valid.right; x += 2) {
          const bool skipped = x + dx + 2 >= kW || y + dy + 2 >= kH;
          for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i) {
              wrong += aligned.Y(x + i, y + j) != f1.Y(x + i, y + j);
              if (!skipped) wrong += aligned.Y(x + i, y + j) != f2.Y(x + i + dx, y + j + dy);
            }
          for (int c = 0; c < 2; ++c)
            wrong += aligned.C(c, x, y) != (skipped ? f1.C(c, x, y) : f2.C(c, x + dx, y + dy));
        }
      EXPECT_EQ(wrong, 0);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) wrong += out.Y(x, y) != f1.Y(x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
