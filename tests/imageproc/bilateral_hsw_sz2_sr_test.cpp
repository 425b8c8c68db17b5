// Cross-bilateral filters: tables, weights, tents and box sizes; the splat's right-end cells; edges kept;
// in place, strips, the reduced forms against their compositions; refusals.
#include <gtest/gtest.h>

#include "imageproc/imageproc_bilateral.h"
#include "imageproc/imageproc_resize.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

TEST(CrossBilateral, TablesWeightsTentsAndBoxSizes) {
  uint8_t t[64];
  fast_bilateral_table(t, 10.0);
  // The values fit 255 exp(-(8 i)^2 / (2 sigma^2)), truncated: entry 1 at sigma 10 is 255
  // exp(-0.32) = 185. Entry 32 holds the same value as entry 1.
  EXPECT_EQ(std::vector<int>(t, t + 6), (std::vector<int>{255, 185, 70, 14, 1, 0}));
  EXPECT_EQ(t[32], 185);
  fast_bilateral_table(t, 20.0);
  EXPECT_EQ(std::vector<int>(t, t + 10), (std::vector<int>{255, 235, 185, 124, 70, 34, 14, 5, 1, 0}));
  // The sigma 20 table overwrote t, and the weights below are those of sigma 10.
  fast_bilateral_table(t, 10.0);
  EXPECT_EQ(fast_bilateral_weight(t, 0, false), 63);
  // The weights fit a linear interpolation between entries 8 apart, divided by 4: a difference of
  // 12 lies halfway between 185 and 70, and 127 / 4 gives 31. With the last argument true the
  // division rounds, so 255 / 4 gives 64 and not 63.
  EXPECT_EQ(fast_bilateral_weight(t, 12, false), 31);
  EXPECT_EQ(fast_bilateral_weight(t, 25, false), 3);
  for (int d = 31; d <= 255; ++d) EXPECT_EQ(fast_bilateral_weight(t, d, false), 0) << d;
  EXPECT_EQ(fast_bilateral_weight(t, 0, true), 64);
  // The values fit 32 - |v - centre| with a floor of 1e-9: 32 - |255 - 224| = 1, while 16 against
  // 64 would be -16 and takes the floor. The fast tent fits 42 - |v - centre| with a floor of 0,
  // as 255 against 210 shows.
  EXPECT_EQ(bilateral_tent(16, 0), 16.0f);
  EXPECT_EQ(bilateral_tent(16, 32), 16.0f);
  EXPECT_EQ(bilateral_tent(16, 64), float(1e-9));
  EXPECT_EQ(bilateral_tent(255, 224), 1.0f);
  EXPECT_EQ(bilateral_tent(255, 256), 31.0f);
  EXPECT_EQ(fast_bilateral_tent(21, 0), 21.0f);
  EXPECT_EQ(fast_bilateral_tent(21, 42), 21.0f);
  EXPECT_EQ(fast_bilateral_tent(255, 252), 39.0f);
  EXPECT_EQ(fast_bilateral_tent(255, 210), 0.0f);
  // The bilateral sizes fit ((s * floor(sqrt(w * h))) >> 15) + 1, made odd: sqrt(1920 x 1080) is
  // 1440, 2048 x 1440 >> 15 is 90, and the side is 91.
  EXPECT_EQ(bilateral_box_size(2048, 1920, 1080), 91);
  EXPECT_EQ(fast_bilateral_box_size(2048, 1920, 1080), 35);
  EXPECT_EQ(bilateral_box_size(4096, 640, 480), 71);
  EXPECT_EQ(fast_bilateral_box_size(4096, 640, 480), 27);
  EXPECT_EQ(bilateral_box_size(0, 640, 480), 1);
  // 46341 x 46341 is just above INT32_MAX, so the area needs 64 bits, as does its root times the
  // size.
  EXPECT_EQ(bilateral_box_size(INT32_MAX, 46341, 46341), (((int64_t(INT32_MAX) * 46341) >> 15) + 1) | 1);
}

// Right-end cells of the grid: at width 38 (grid 10) cells 8 and 9; at width 29 (grid 8) cell 7 runs
// past the last column.
TEST(CrossBilateral, SplatRightEndCells) {
  uint8_t table[64];
  fast_bilateral_table(table, 10.0);
  for (int32_t w : {38, 29}) {
    // One cell covers four columns, rounded up: 38 gives 10 and 29 gives 8. The five rows give two
    // grid rows in the same way.
    const int32_t gw = (w + 3) / 4;
    TImage src(w, 5, IMAGE_FORMAT_UINT8), guide(w, 5, IMAGE_FORMAT_UINT8), p(gw, 2, IMAGE_FORMAT_FLOAT),
        q(gw, 2, IMAGE_FORMAT_FLOAT);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < w; ++x) src.at<uint8_t>(x, y) = uint8_t(x + 10 * y);
    fast_bilateral_splat(&src.im, &guide.im, &p.im, &q.im, table, 0);  // guide 0: every weight 63
    for (int32_t gx = 0; gx < gw; ++gx) {
      int64_t want = 0;
      for (int32_t y = 0; y < 4; ++y) {
        // Cells in whole groups of four sum their 4 x 4 pixels with the column clamped; at width
        // 29 cell 7 reads column 28 four times. Cells after the last whole group count a single
        // column four times.
        if (gx < gw / 4 * 4) {
          for (int32_t i = 0; i < 4; ++i) want += 63 * src.at<uint8_t>(std::min(4 * gx + i, w - 1), y);
        } else {
          // At width 38 the sr instance takes column 32 for both cells 8 and 9; the others take 32
          // and 36.
          const int32_t col = kInstance == Instance::sr ? 4 * (gw / 4 * 4) : 4 * gx;
          want += 4 * 63 * src.at<uint8_t>(std::min(col, w - 1), y);
        }
      }
      // In sz2 the leading groups use the rounded weight 64, but the group holding the last cell
      // does not: the bound is 8 for a grid of 10 and 4 for a grid of 8. want is a multiple of 63,
      // so the rescaling is exact.
      const bool rounded = kInstance == Instance::sz2 && gx < (gw - 1) / 4 * 4;
      if (rounded) want = want / 63 * 64;
      EXPECT_EQ(p.at<float>(gx, 0), float(want)) << w << " cell " << gx;
      // The second grid holds the weight sum of 16 pixels, 1024 or 1008.
      EXPECT_EQ(q.at<float>(gx, 0), float(rounded ? 16 * 64 : 16 * 63)) << w << " cell " << gx;
      // The last grid row repeats the image's last row for its rows beyond it.
      int64_t last = 0;
      if (gx < gw / 4 * 4) {
        for (int32_t y = 4; y < 8; ++y)
          for (int32_t i = 0; i < 4; ++i) last += 63 * src.at<uint8_t>(std::min(4 * gx + i, w - 1), 4);
        EXPECT_EQ(p.at<float>(gx, 1), float(rounded ? last / 63 * 64 : last));
      }
    }
  }
}

// A step edge in the guide with noise in the source: each side keeps its own level.
TEST(CrossBilateral, EdgesKeptInPlaceAndStrips) {
  using Fn = ErrorCode (*)(ImageProc*, Image*, Image*, Image*, int32_t, double);
  const Fn fns[] = {ImageProc_CrossBilateral, ImageProc_fastCrossBilateral, ImageProc_fastCrossBilateral2,
                    ImageProc_fastCrossBilateral3};
  const int32_t w = 61, h = 45;
  // The guide may be larger than the source; Refusals shows that a narrower one is turned down.
  TImage src(w, h, IMAGE_FORMAT_UINT8, iptest::kPad), guide(w + 3, h + 2, IMAGE_FORMAT_UINT8);
  std::mt19937 rng(3);
  for (int32_t y = 0; y < h + 2; ++y)
    for (int32_t x = 0; x < w + 3; ++x) guide.at<uint8_t>(x, y) = x < 30 ? 60 : 190;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      src.at<uint8_t>(x, y) = uint8_t((x < 30 ? 60 : 190) + int32_t(rng() % 11) - 5);
  for (Fn f : fns) {
    std::vector<uint8_t> ref;
    // The first run sets ref, and the run with the other worker count must match it byte for byte.
    for (int32_t workers : {0, 3}) {
      Env env;
      Proc p(&env, workers);
      TImage d(w, h, IMAGE_FORMAT_UINT8);
      ASSERT_EQ(f(&p.proc, &d.im, &src.im, &guide.im, 3000, 10.0), VNR_OK);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // Columns 27 to 33 around the step and three at either border are left out of the level
          // check.
          if (x > 2 && x < 27) {
            EXPECT_NEAR(d.at<uint8_t>(x, y), 60, 4) << x << "," << y;
          }
          if (x > 33 && x < w - 3) {
            EXPECT_NEAR(d.at<uint8_t>(x, y), 190, 4) << x << "," << y;
          }
        }
      TImage ip(w, h, IMAGE_FORMAT_UINT8, iptest::kPad);
      ip.buf[0] = src.buf[0];
      // Assigning the vector can change its storage, so the image must be pointed at the new data.
      // Both images use the same padding, so the copied rows line up.
      ip.im.dat0 = ip.buf[0].data();
      ASSERT_EQ(f(&p.proc, &ip.im, &ip.im, &guide.im, 3000, 10.0), VNR_OK);
      EXPECT_EQ(ip.plane_bytes(0), d.plane_bytes(0));
      if (ref.empty()) ref = d.plane_bytes(0);
      EXPECT_EQ(d.plane_bytes(0), ref);
    }
  }
}

TEST(CrossBilateral, ReducedFormsAreTheirCompositions) {
  Env env(64 << 20);
  Proc p(&env, 2);
  for (auto [w, h, f] : {std::tuple{641, 481, 2}, {640, 480, 3}}) {
    TImage src(w, h, IMAGE_FORMAT_UINT8), guide(w, h, IMAGE_FORMAT_UINT8), d(w, h, IMAGE_FORMAT_UINT8),
        want(w, h, IMAGE_FORMAT_UINT8);
    src.fill_random(1);
    guide.fill_random(2);
    // The quotients truncate: 641 x 481 halves to 320 x 240 and 640 x 480 divides by three to 213
    // x 160.
    TImage s(w / f, h / f, IMAGE_FORMAT_UINT8), g(w / f, h / f, IMAGE_FORMAT_UINT8);
    EXPECT_EQ(s.im.width, f == 2 ? 320 : 213);
    ASSERT_EQ(ImageProc_resizeImage(&p.proc, &s.im, &src.im), VNR_OK);
    ASSERT_EQ(ImageProc_resizeImage(&p.proc, &g.im, &guide.im), VNR_OK);
    // The small source is filtered in place, so s holds the result that is then enlarged into
    // want.
    ASSERT_EQ(ImageProc_CrossBilateral(&p.proc, &s.im, &s.im, &g.im, 2048, 12.0), VNR_OK);
    ASSERT_EQ(ImageProc_resizeImage(&p.proc, &want.im, &s.im), VNR_OK);
    // fastCrossBilateral3 is the half-size form and fastCrossBilateral2 the third-size one.
    ASSERT_EQ((f == 2 ? ImageProc_fastCrossBilateral3 : ImageProc_fastCrossBilateral2)(
                  &p.proc, &d.im, &src.im, &guide.im, 2048, 12.0),
              VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), want.plane_bytes(0));
  }
}

TEST(CrossBilateral, Refusals) {
  Env env;
  Proc p(&env);
  TImage a(16, 12, IMAGE_FORMAT_UINT8), g(16, 12, IMAGE_FORMAT_UINT8), small(15, 12, IMAGE_FORMAT_UINT8),
      flat3(16, 3, IMAGE_FORMAT_UINT8), one(1, 12, IMAGE_FORMAT_UINT8);
  a.fill(9);
  // In turn: a guide narrower than the source, a destination of another size, and a negative size
  // argument.
  EXPECT_EQ(ImageProc_CrossBilateral(&p.proc, &a.im, &a.im, &small.im, 100, 10.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_CrossBilateral(&p.proc, &small.im, &a.im, &g.im, 100, 10.0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_CrossBilateral(&p.proc, &a.im, &a.im, &g.im, -1, 10.0), VNR_ERROR_PARAM);
  // The grid form also refuses a height of 3 and a width of 1, even when the three images agree.
  EXPECT_EQ(ImageProc_fastCrossBilateral(&p.proc, &flat3.im, &flat3.im, &flat3.im, 100, 10.0),
            VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_fastCrossBilateral(&p.proc, &one.im, &one.im, &one.im, 100, 10.0), VNR_ERROR_PARAM);
  EXPECT_EQ(a.bytes(), std::vector<uint8_t>(a.bytes().size(), 9));
  if (!VNR_HEAP_SYSTEM) {
    // Where the heap is bounded by the Env's size, 8192 bytes cannot hold the scratch of a 200 x
    // 100 image. The calls run in place, so the image must still be intact when the allocation
    // fails.
    Env tiny(8192);
    Proc q(&tiny);
    TImage big(200, 100, IMAGE_FORMAT_UINT8);
    big.fill(9);
    EXPECT_EQ(ImageProc_CrossBilateral(&q.proc, &big.im, &big.im, &big.im, 100, 10.0), VNR_ERROR_MALLOC);
    EXPECT_EQ(ImageProc_fastCrossBilateral(&q.proc, &big.im, &big.im, &big.im, 100, 10.0), VNR_ERROR_MALLOC);
    EXPECT_EQ(big.bytes(), std::vector<uint8_t>(big.bytes().size(), 9));
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
