// Weighted-average noise reduction: an independent window-by-window model of the three forms, the zero
// reference, constants, the flat 128 of the instance's bins, rectangles, in place, strips, refusals and
// failed allocations.
#include <gtest/gtest.h>

#include "imageproc/imageproc_weighted.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

enum class Form { nr, weighted, ref };

// Window histograms gathered sample by sample: columns max(x - r, 0) .. min(x + r, w - 1), rows
// max(y - r, top) .. y + r with rows past the bottom counting the last row again.
std::vector<uint8_t> model(Form f, TImage& src, TImage& guide, TImage& weight, int32_t r, const float* t,
                           ImageProcRect rc) {
  const int32_t w = src.im.width, h = src.im.height;
  std::vector<uint8_t> out;
  for (int32_t y = rc.top; y < rc.bottom; ++y)
    for (int32_t x = rc.left; x < rc.right; ++x) {
      int64_t cnt[17] = {}, sum[17] = {};
      for (int32_t yy = std::max(y - r, rc.top); yy <= y + r; ++yy)
        for (int32_t xx = std::max(x - r, 0); xx <= std::min(x + r, w - 1); ++xx) {
          const int32_t ry = std::min(yy, h - 1);
          const int32_t v = f == Form::nr ? src.at<uint8_t>(xx, ry) : guide.at<uint8_t>(xx, ry);
          const int64_t a = f == Form::ref ? weight.at<uint8_t>(xx, ry) : 1;
          const int64_t val = src.at<uint8_t>(xx, ry);
          cnt[v >> 4] += a * (16 - (v & 15));
          cnt[(v >> 4) + 1] += a * (v & 15);
          sum[v >> 4] += a * (16 - (v & 15)) * val;
          sum[(v >> 4) + 1] += a * (v & 15) * val;
        }
      const int32_t c = src.at<uint8_t>(x, y);
      if (f == Form::nr) {
        const int32_t step = kInstance == Instance::sr ? 16 : 15;
        float den = t[0], num = t[0] * float(c);
        for (int k = 0; k < 17; ++k) {
          const float p = float(cnt[k]) * t[step * k - c];
          den = den + p;
          num = num + float(step * k) * p;
        }
        const float q = num / den;
        out.push_back(!(q >= 0.0f) ? 0 : q > 255.0f ? 255 : uint8_t(q));
        continue;
      }
      const int32_t g = guide.at<uint8_t>(x, y);
      float den = 1e-9f, num = float(c) * 1e-9f;
      for (int k = 0; k < 17; ++k) {
        const float wk = t[g - (255 * k) / 16];
        if (f == Form::ref && !(double(wk) > 1e-9)) continue;
        den = den + wk * float(cnt[k]);
        num = num + wk * float(sum[k]);
      }
      const float q = num / den;
      if (f == Form::weighted)
        out.push_back(uint8_t(uint32_t(double(q) + 0.5)));
      else
        out.push_back(!(q >= 0.0f) ? 0 : q > 255.0f ? 255 : uint8_t(q));
    }
  return out;
}

std::vector<uint8_t> rect_bytes(TImage& im, ImageProcRect rc) {
  std::vector<uint8_t> out;
  for (int32_t y = rc.top; y < rc.bottom; ++y)
    for (int32_t x = rc.left; x < rc.right; ++x) out.push_back(im.at<uint8_t>(x, y));
  return out;
}

TEST(WeightedNr, RectangleFormsMatchTheWindowModel) {
  Env env;
  Proc p(&env);
  TImage src(23, 17, IMAGE_FORMAT_UINT8, iptest::kPad), guide(23, 17, IMAGE_FORMAT_UINT8),
      weight(23, 17, IMAGE_FORMAT_UINT8);
  src.fill_random(1);
  guide.fill_random(2);
  weight.fill_random(3);
  float nr[513], g[513];
  weighted_range_table(nr, 20 * 32768, true);
  weighted_range_table(g, 20 * 32768, false);
  for (int32_t r : {0, 1, 3, 9})
    for (ImageProcRect rc :
         {ImageProcRect{0, 0, 23, 17}, ImageProcRect{5, 4, 13, 15}, ImageProcRect{20, 10, 23, 17}}) {
      TImage d(23, 17, IMAGE_FORMAT_UINT8);
      d.fill(7);
      ASSERT_EQ(ImageProc_ImageUint8_noiseReduction_withRect(&p.proc, &d.im, &rc, &src.im, r, nr + 256),
                VNR_OK);
      EXPECT_EQ(rect_bytes(d, rc), model(Form::nr, src, src, src, r, nr + 256, rc)) << r;
      ASSERT_EQ(ImageProc_ImageUint8_weightedAveraging_withRect(&p.proc, &d.im, &rc, &src.im, &guide.im, r,
                                                                g + 256),
                VNR_OK);
      EXPECT_EQ(rect_bytes(d, rc), model(Form::weighted, src, guide, guide, r, g + 256, rc)) << r;
      ASSERT_EQ(ImageProc_ImageUint8_weightedRefAveraging_withRect(&p.proc, &d.im, &rc, &src.im, &guide.im,
                                                                   &weight.im, r, g + 256),
                VNR_OK);
      EXPECT_EQ(rect_bytes(d, rc), model(Form::ref, src, guide, weight, r, g + 256, rc)) << r;
      // Only the rectangle is written.
      int32_t outside = 0;
      for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x)
          if ((x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom) && d.at<uint8_t>(x, y) != 7)
            ++outside;
      EXPECT_EQ(outside, 0);
    }
}

TEST(WeightedNr, WholeImageFormsAreTheirBands) {
  TImage src(37, 21, IMAGE_FORMAT_UINT8), guide(37, 21, IMAGE_FORMAT_UINT8);
  src.fill_random(4);
  guide.fill_random(5);
  const int32_t diag = 42;  // isqrt(37^2 + 21^2)
  const int32_t r = (100 * diag) >> 10;
  float nr[513], g[513];
  weighted_range_table(nr, 15 * 32768, true);
  weighted_range_table(g, 15 * 32768, false);
  const ImageProcRect all{0, 0, 37, 21};
  std::vector<uint8_t> want[3] = {model(Form::nr, src, src, src, r, nr + 256, all),
                                  model(Form::weighted, src, guide, guide, r, g + 256, all),
                                  model(Form::ref, src, guide, guide, r, g + 256, all)};
  for (int32_t workers : {0, 3}) {
    Env env;
    Proc p(&env, workers);
    TImage d(37, 21, IMAGE_FORMAT_UINT8, iptest::kPad);
    ASSERT_EQ(ImageProc_ImageUint8_noiseReduction(&p.proc, &d.im, &src.im, -15 * 32768, 100), VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), want[0]);
    ASSERT_EQ(ImageProc_ImageUint8_weightedAveraging(&p.proc, &d.im, &src.im, &guide.im, 15 * 32768, 100),
              VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), want[1]);
    ASSERT_EQ(ImageProc_ImageUint8_weightedRefAveraging(&p.proc, &d.im, &src.im, &guide.im, nullptr,
                                                        15 * 32768, 100),
              VNR_OK);
    EXPECT_EQ(d.plane_bytes(0), want[2]);
    // In place (the destination read from a copy) gives the same pixels.
    TImage ip(37, 21, IMAGE_FORMAT_UINT8, iptest::kPad);
    auto reset = [&]() {
      for (int32_t y = 0; y < 21; ++y) std::memcpy(ip.row(0, y), src.row(0, y), 37);
    };
    reset();
    ASSERT_EQ(ImageProc_ImageUint8_noiseReduction(&p.proc, &ip.im, &ip.im, 15 * 32768, 100), VNR_OK);
    EXPECT_EQ(ip.plane_bytes(0), want[0]);
    reset();
    ASSERT_EQ(ImageProc_ImageUint8_weightedAveraging(&p.proc, &ip.im, &ip.im, &guide.im, 15 * 32768, 100),
              VNR_OK);
    EXPECT_EQ(ip.plane_bytes(0), want[1]);
    reset();
    ASSERT_EQ(ImageProc_ImageUint8_weightedRefAveraging(&p.proc, &ip.im, &ip.im, &guide.im, nullptr,
                                                        15 * 32768, 100),
              VNR_OK);
    EXPECT_EQ(ip.plane_bytes(0), want[2]);
  }
}

ErrorCode run_whole(Form f, ImageProc* p, Image* d, Image* s, Image* g, int32_t level, int32_t radius) {
  switch (f) {
    case Form::nr:
      return ImageProc_ImageUint8_noiseReduction(p, d, s, level, radius);
    case Form::weighted:
      return ImageProc_ImageUint8_weightedAveraging(p, d, s, g, level, radius);
    case Form::ref:
      return ImageProc_ImageUint8_weightedRefAveraging(p, d, s, g, nullptr, level, radius);
  }
  return VNR_ERROR_GENERIC;
}

// The largest block the heap gives at the moment, found by trial allocations.
int32_t largest_block(Environment* env, int32_t limit) {
  int32_t lo = 0, hi = limit;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    void* b = env_alloc(env, mid);
    if (b != nullptr) {
      env_release(env, b);
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// Holds a filler block so that about `room` bytes stay free at the end of the heap's largest free block.
struct Squeeze {
  Squeeze(Env* e, int32_t room) : env(&e->env) {
    const int32_t big = largest_block(env, int32_t(e->buffer.size()));
    EXPECT_GT(big, room);
    filler = env_alloc(env, big - room);
    EXPECT_NE(filler, nullptr);
  }
  ~Squeeze() { env_release(env, filler); }
  Environment* env;
  void* filler = nullptr;
};

// Bands allocate their rings on their workers. On a heap that cannot hold a full band's rings, but can
// hold those of the one-column band at the right, the full bands fail and the last band writes its
// column: the call fails and the destination keeps its bytes. On a heap that holds a few bands' rings,
// whether a band finds room depends on how the workers overlap: a failed call leaves the destination as
// it was, a successful one gives the bytes of a roomy heap.
TEST(WeightedNr, FailedBandsLeaveTheDestinationUntouched) {
  if (VNR_HEAP_SYSTEM) GTEST_SKIP() << "scratch from the system allocator";
  constexpr int32_t w = 57, h = 40, level = 15 * 32768, radius = 297;
  const int32_t r = (radius * 69) >> 10;  // 69 = isqrt(57^2 + 40^2): r = 20
  TImage src(w, h, IMAGE_FORMAT_UINT8), guide(w, h, IMAGE_FORMAT_UINT8);
  src.fill_random(11);
  guide.fill_random(12);
  struct Case {
    Form form;
    bool in_place;
  } cases[] = {{Form::nr, false}, {Form::nr, true}, {Form::weighted, false}, {Form::ref, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.form) << (c.in_place ? " in place" : ""));
    // Ring bytes of a band of `cols` columns: 2(r + 1) rows of 2r + cols + 1 cells of 17 bins, one ring
    // per histogram, with the cross forms' table of range weights.
    const int64_t hists = c.form == Form::nr ? 1 : 2;
    const auto rings = [&](int32_t cols) {
      return int32_t(hists * 2 * (r + 1) * (2 * r + cols + 1) * 17 * 4 +
                     (c.form == Form::nr ? 0 : 256 * 17 * 4));
    };
    const int32_t band = c.form == Form::nr ? (w + 7) >> 3 : (w + 15) >> 4;
    ASSERT_EQ(w % band, 1);  // the last band is one column wide
    // The other blocks held during the call (range table, destination copy, task records) stay far
    // below this slack.
    constexpr int32_t kSlack = 12000;

    Env env;
    Proc p(&env, 4);
    TImage d(w, h, IMAGE_FORMAT_UINT8, iptest::kPad);
    Image* s = c.in_place ? &d.im : &src.im;
    const auto reset = [&]() {
      if (c.in_place)
        for (int32_t y = 0; y < h; ++y) std::memcpy(d.row(0, y), src.row(0, y), w);
      else
        d.fill_random(13);
    };
    // A roomy call (which also starts the workers) gives the reference bytes.
    reset();
    ASSERT_EQ(run_whole(c.form, &p.proc, &d.im, s, &guide.im, level, radius), VNR_OK);
    const std::vector<uint8_t> want = d.plane_bytes(0);

    {
      Squeeze sq(&env, rings(1) + kSlack);
      ASSERT_LT(rings(1) + kSlack, rings(band));
      float t[513];
      weighted_range_table(t, level, c.form == Form::nr);
      const ImageProcRect full{0, 0, band, h};
      TImage probe(w, h, IMAGE_FORMAT_UINT8);
      ASSERT_EQ(c.form == Form::nr ? ImageProc_ImageUint8_noiseReduction_withRect(&p.proc, &probe.im, &full,
                                                                                  &src.im, r, t + 256)
                                   : ImageProc_ImageUint8_weightedAveraging_withRect(
                                         &p.proc, &probe.im, &full, &src.im, &guide.im, r, t + 256),
                VNR_ERROR_MALLOC);
      for (int rep = 0; rep < 3; ++rep) {
        reset();
        const std::vector<uint8_t> before = d.plane_bytes(0);
        EXPECT_EQ(run_whole(c.form, &p.proc, &d.im, s, &guide.im, level, radius), VNR_ERROR_MALLOC);
        EXPECT_EQ(d.plane_bytes(0), before);
      }
    }
    // Room for one and a half to five and a half bands' rings: with four workers, some calls fail and
    // some succeed.
    for (int rep = 0; rep < 20; ++rep) {
      Squeeze sq(&env, (1 + rep % 5) * rings(band) + rings(band) / 2 + kSlack);
      reset();
      const std::vector<uint8_t> before = d.plane_bytes(0);
      const ErrorCode st = run_whole(c.form, &p.proc, &d.im, s, &guide.im, level, radius);
      if (st == VNR_OK) {
        EXPECT_EQ(d.plane_bytes(0), want) << rep;
      } else {
        EXPECT_EQ(st, VNR_ERROR_MALLOC) << rep;
        EXPECT_EQ(d.plane_bytes(0), before) << rep;
      }
    }
  }
}

// A heap that holds the range table but not the copy of the destination: nothing runs.
TEST(WeightedNr, NoRoomForTheDestinationCopy) {
  if (VNR_HEAP_SYSTEM) GTEST_SKIP() << "scratch from the system allocator";
  TImage src(57, 40, IMAGE_FORMAT_UINT8), guide(57, 40, IMAGE_FORMAT_UINT8);
  src.fill_random(14);
  guide.fill_random(15);
  for (Form f : {Form::nr, Form::weighted, Form::ref}) {
    Env env;
    Proc p(&env);
    Squeeze sq(&env, 513 * 4 + 512);
    TImage d(57, 40, IMAGE_FORMAT_UINT8, iptest::kPad);
    d.fill_random(16);
    const std::vector<uint8_t> before = d.bytes();
    EXPECT_EQ(run_whole(f, &p.proc, &d.im, &src.im, &guide.im, 15 * 32768, 297), VNR_ERROR_MALLOC) << int(f);
    EXPECT_EQ(d.bytes(), before) << int(f);
    // The heap holds the table, and beside it no copy of the destination.
    void* table = env_alloc(&env.env, 513 * 4);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(env_alloc(&env.env, 57 * 40), nullptr);
    env_release(&env.env, table);
  }
}

TEST(WeightedNr, ZeroReferenceConstantsAndFlat128) {
  Env env;
  Proc p(&env, 2);
  TImage ramp(16, 16, IMAGE_FORMAT_UINT8), zero(16, 16, IMAGE_FORMAT_UINT8), d(16, 16, IMAGE_FORMAT_UINT8);
  for (int32_t v = 0; v < 256; ++v) ramp.at<uint8_t>(v % 16, v / 16) = uint8_t(v);
  ASSERT_EQ(
      ImageProc_ImageUint8_weightedRefAveraging(&p.proc, &d.im, &ramp.im, &zero.im, nullptr, 10 * 32768, 50),
      VNR_OK);
  for (int32_t v = 0; v < 256; ++v) {
    const bool low = v == 123 || v == 241 || v == 246 || v == 249;
    EXPECT_EQ(d.at<uint8_t>(v % 16, v / 16), low ? v - 1 : v) << v;
  }
  TImage flat(30, 20, IMAGE_FORMAT_UINT8);
  for (uint8_t v : {0, 77, 128, 255}) {
    flat.fill(v);
    ASSERT_EQ(ImageProc_ImageUint8_weightedAveraging(&p.proc, &d.im, &flat.im, &flat.im, 10 * 32768, 200),
              VNR_ERROR_PARAM);
    TImage out(30, 20, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(ImageProc_ImageUint8_weightedAveraging(&p.proc, &out.im, &flat.im, &flat.im, 10 * 32768, 200),
              VNR_OK);
    EXPECT_EQ(out.plane_bytes(0), std::vector<uint8_t>(600, v));
  }
  flat.fill(128);
  TImage out(30, 20, IMAGE_FORMAT_UINT8);
  ASSERT_EQ(ImageProc_ImageUint8_noiseReduction(&p.proc, &out.im, &flat.im, 10 * 32768, 100), VNR_OK);
  for (uint8_t v : out.plane_bytes(0)) {
    if (kInstance == Instance::sr)
      EXPECT_EQ(v, 128);
    else
      EXPECT_LT(v, 128);
  }
}

TEST(WeightedNr, Refusals) {
  Env env;
  Proc p(&env, 2);
  TImage a(12, 9, IMAGE_FORMAT_UINT8), b(12, 9, IMAGE_FORMAT_UINT8), small(11, 9, IMAGE_FORMAT_UINT8);
  a.fill(40);
  b.fill(3);
  float t[513];
  weighted_range_table(t, 32768, false);
  EXPECT_EQ(ImageProc_ImageUint8_noiseReduction(&p.proc, &b.im, &a.im, 0, 100), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageUint8_noiseReduction(&p.proc, &b.im, &a.im, 32768, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageUint8_weightedAveraging(&p.proc, &b.im, &a.im, &small.im, 32768, 10),
            VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageUint8_weightedRefAveraging(&p.proc, &small.im, &a.im, &a.im, nullptr, 32768, 10),
            VNR_ERROR_PARAM);
  for (ImageProcRect rc : {ImageProcRect{-1, 0, 5, 5}, ImageProcRect{0, 0, 13, 5}, ImageProcRect{0, 3, 5, 10},
                           ImageProcRect{6, 0, 5, 5}}) {
    EXPECT_EQ(ImageProc_ImageUint8_noiseReduction_withRect(&p.proc, &b.im, &rc, &a.im, 1, t + 256),
              VNR_ERROR_PARAM);
    EXPECT_EQ(ImageProc_ImageUint8_weightedAveraging_withRect(&p.proc, &b.im, &rc, &a.im, &a.im, 1, t + 256),
              VNR_ERROR_PARAM);
  }
  const ImageProcRect ok{0, 0, 12, 9};
  EXPECT_EQ(ImageProc_ImageUint8_noiseReduction_withRect(&p.proc, &b.im, &ok, &a.im, -2, t + 256),
            VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_ImageUint8_noiseReduction_withRect(&p.proc, &b.im, &ok, &a.im, 2, nullptr),
            VNR_ERROR_PARAM);
  EXPECT_EQ(b.bytes(), std::vector<uint8_t>(b.bytes().size(), 3));
  // Radii whose rings pass any heap are refused without writing.
  EXPECT_EQ(ImageProc_ImageUint8_noiseReduction(&p.proc, &b.im, &a.im, 32768, INT32_MAX), VNR_ERROR_MALLOC);
  if (!VNR_HEAP_SYSTEM) {
    Env tiny(4096);
    Proc q(&tiny);
    EXPECT_EQ(ImageProc_ImageUint8_noiseReduction_withRect(&q.proc, &b.im, &ok, &a.im, 20, t + 256),
              VNR_ERROR_MALLOC);
  }
  EXPECT_EQ(b.bytes(), std::vector<uint8_t>(b.bytes().size(), 3));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
