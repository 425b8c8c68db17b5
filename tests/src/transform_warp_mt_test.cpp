// The warps against a direct recomputation of the 16.16 mapping, on four threads and on one.
#include "src/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/motiondetect.h"
#include "tests/src/zvstab_test_support.h"

namespace {

// The inverse mapping: it turns an output position into a source position in 16.16 fixed point,
// where 65536 is one pixel. x0 and y0 are the source point that the frame centre maps to; c and s
// are the scaled cosine and sine.
struct Coefficients {
  int64_t c, s, x0, y0;
};

// The factors are scaled by 65535 but the centre is shifted by 16 bits, and the zoom factor is
// narrowed to float; the expected bytes depend on both. Zoom 5 with scale 100 gives z = 0.95; zoom
// -4 gives 1.04, so source steps exceed one pixel and the borders fall outside the source.
Coefficients coefficients(const VSFrameTransform& t, int w, int h, double zoom_scale_div100) {
  const double z = static_cast<float>(1.0 - t.zoom / zoom_scale_div100);
  Coefficients k;
  k.c = static_cast<int64_t>(z * std::cos(t.alpha) * 65535);
  k.s = static_cast<int64_t>(z * std::sin(-t.alpha) * 65535);
  k.x0 = (static_cast<int64_t>(w / 2) << 16) - static_cast<int64_t>(t.x * 65535);
  k.y0 = (static_cast<int64_t>(h / 2) << 16) - static_cast<int64_t>(t.y * 65535);
  return k;
}

// The horizontal sums keep 8 fractional bits, and the vertical weights are cut to 8 bits before
// rounding. In a flat area of 255 both sums are 65280: yf = 0 gives 255, but yf = 1 gives the
// weights 255 and 0 and the result 254. The order of the shifts is therefore part of the expected
// output.
int bilinear(const uint8_t* p, int64_t dx, int64_t dy, int64_t xf, int64_t yf) {
  const int64_t top = (p[0] * (65536 - xf) + p[dx] * xf) >> 8;
  const int64_t bottom = (p[dy] * (65536 - xf) + p[dy + dx] * xf) >> 8;
  return static_cast<int>((top * ((65536 - yf) >> 8) + bottom * (yf >> 8) + 32768) >> 16);
}

// Semi-planar warp recomputed block by block from the closed-form mapping.
void reference_nv(const Coefficients& k, const uint8_t* sy, const uint8_t* suv, int w, int h, uint8_t* dy,
                  uint8_t* duv) {
  // One mapping serves a whole 2x2 block: its four luma pixels share the fraction of the top-left
  // one and differ by whole source pixels.
  for (int v = 0; v < h; v += 2) {
    for (int u = 0; u < w; u += 2) {
      const int64_t xs = k.x0 + k.c * (u - w / 2) + k.s * (v - h / 2);
      const int64_t ys = k.y0 - k.s * (u - w / 2) + k.c * (v - h / 2);
      // The shift rounds down for negative positions too, so the fraction stays within 0..65535:
      // xs = -1 gives xi = -1 and xf = 65535.
      const int64_t xi = xs >> 16, yi = ys >> 16, xf = xs - xi * 65536, yf = ys - yi * 65536;
      // A luma pixel needs a right and a lower neighbour, hence the limits w - 1 and h - 1. Pixels
      // outside them keep what the destination held.
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          if (xi + i >= 0 && xi + i < w - 1 && yi + j >= 0 && yi + j < h - 1)
            dy[(v + j) * w + u + i] =
                static_cast<uint8_t>(bilinear(sy + (yi + j) * w + xi + i, 1, w, xf, yf));
      // The chroma neighbours lie one U/V pair and one chroma row away, hence the tighter limits.
      // An odd xi goes back to the start of its pair: xi = 5 reads bytes 4 and 6, then 5 and 7.
      if (xi >= 0 && xi < w - 2 && yi >= 0 && yi < h - 2) {
        const uint8_t* q = suv + (yi / 2) * w + (xi & ~int64_t{1});
        duv[(v / 2) * w + u] = static_cast<uint8_t>(bilinear(q, 2, w, xf, yf));
        duv[(v / 2) * w + u + 1] = static_cast<uint8_t>(bilinear(q + 1, 2, w, xf, yf));
      }
    }
  }
}

// td holds raw pointers into src and out, so neither vector may be resized after construction.
// Equal sizes, formats and seeds give identical contents, which lets two instances be compared
// byte by byte.
struct Warp {
  int w, h;
  VSFrameInfo fi{};
  VSTransformData td{};
  std::vector<uint8_t> src, out;
  Warp(int w_, int h_, int format, uint32_t seed) : w(w_), h(h_) {
    vsFrameInfoInit(&fi, w, h, format);
    VSTransformSettings conf;
    vsTransformConfigDefaults(&conf, "Pellandrock Stab");
    vsTransformInit(&td, &conf, &fi, &fi);
    const size_t n = format == 2 ? static_cast<size_t>(w) * h * 3 / 2 : static_cast<size_t>(w) * h * 3;
    std::mt19937 rng(seed);
    src.resize(n);
    out.resize(n);
    for (uint8_t& v : src) v = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7);  // earlier content
    td.src.data[0] = src.data();
    td.destbuf.data[0] = out.data();
    if (format == 2) {
      td.src.data[1] = src.data() + static_cast<size_t>(w) * h;
      td.destbuf.data[1] = out.data() + static_cast<size_t>(w) * h;
      td.src.linesize[0] = td.src.linesize[1] = td.destbuf.linesize[0] = td.destbuf.linesize[1] = w;
    } else {
      td.src.linesize[0] = td.destbuf.linesize[0] = 3 * w;
    }
  }
  ~Warp() { std::free(td.ring); }
};

VSFrameTransform correction(double x, double y, double alpha, double zoom) {
  VSFrameTransform t = vsTransformNull();
  t.x = x;
  t.y = y;
  t.alpha = alpha;
  t.zoom = zoom;
  return t;
}

TEST(VsTransformPlanar, EqualsTheRecomputedMappingOnFourThreadsAndOne) {
  struct Case {
    int w, h;
    VSFrameTransform t;
  } cases[] = {
      {160, 120, correction(0, 0, 0, 5.0)},
      {160, 120, correction(3.7, -2.2, 0.008, 6.3)},
      {96, 1076, correction(-30.5, 40.25, -0.01, 5.0)},  // unmapped borders, height not a multiple of 8
      {200, 74, correction(1.0, 0.0, 0.3, -4.0)},        // zooming out leaves pixels unwritten
  };
  for (const Case& c : cases) {
    Warp threaded(c.w, c.h, 2, 1), single(c.w, c.h, 2, 1);
    // Copied before any warp runs, so pixels that the mapping leaves out are compared with the
    // earlier content.
    std::vector<uint8_t> expect = threaded.out;
    const Coefficients k = coefficients(c.t, c.w, c.h, 100.0);
    reference_nv(k, threaded.src.data(), threaded.src.data() + c.w * c.h, c.w, c.h, expect.data(),
                 expect.data() + c.w * c.h);
    ASSERT_EQ(vsTransformPlanarThreaded(&threaded.td, c.t), 0);
    ASSERT_EQ(vsTransformPlanarFixed(&single.td, c.t), 0);
    EXPECT_TRUE(threaded.out == expect) << c.w << "x" << c.h;
    EXPECT_TRUE(single.out == expect) << c.w << "x" << c.h;
    EXPECT_TRUE(threaded.out != threaded.src);
  }
}

TEST(VsTransformPlanar, FixedZoomOfFiveGivesTheStatedCoefficient) {
  // 0.95 * 65535 = 62258.25 is cut to 62258; a scale of 65536 would give 62259. The frame size
  // enters x0 and y0 but not c or s.
  const Coefficients k = coefficients(correction(0, 0, 0, 5.0), 1920, 1080, 100.0);
  EXPECT_EQ(k.c, 62258);
  EXPECT_EQ(k.s, 0);
}

TEST(VsTransformPlanar, BandWhoseThreadCannotStartIsWarpedOnTheCallingThread) {
  Warp a(96, 100, 2, 4), b(96, 100, 2, 4);
  const VSFrameTransform t = correction(2.5, 1.5, 0.004, 5.0);
  vsTransformPlanarThreaded(&a.td, t);
  testing::internal::CaptureStdout();
  {
    // Starts are counted from 0, so this refuses the third one. The reference warp has run before
    // the hook is set.
    zvstab_test::FailingThreads fail(1u << 2);
    vsTransformPlanarThreaded(&b.td, t);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "create thread 2 failed: err=11");
  EXPECT_TRUE(a.out == b.out);
}

TEST(VsTransformPlanar, NullCorrectionCopiesTheSource) {
  Warp a(64, 80, 2, 2);
  // A warp with zoom 0 would still resample: c would be 65535, and the top-left pixel would get yf
  // = 40, which turns 255 into 254. Exact equality therefore calls for a real copy.
  vsTransformFrameThreaded(&a.td, vsTransformNull());
  EXPECT_TRUE(a.out == a.src);
}

TEST(VsTransformPacked, EqualsTheRecomputedMappingPerChannel) {
  const int w = 90, h = 76;
  const VSFrameTransform t = correction(-4.4, 3.1, 0.01, 7.5);
  Warp a(w, h, 11, 9);
  std::vector<uint8_t> expect = a.out;
  const Coefficients k = coefficients(t, w, h, 100.0);
  for (int v = 0; v < h; ++v) {
    // Packed pixels are mapped one by one, not in 2x2 blocks; the neighbours lie 3 bytes and one
    // row of 3 * w bytes away.
    for (int u = 0; u < w; ++u) {
      const int64_t xs = k.x0 + k.c * (u - w / 2) + k.s * (v - h / 2);
      const int64_t ys = k.y0 - k.s * (u - w / 2) + k.c * (v - h / 2);
      const int64_t xi = xs >> 16, yi = ys >> 16;
      if (xi < 0 || xi >= w - 1 || yi < 0 || yi >= h - 1) continue;
      for (int ch = 0; ch < 3; ++ch)
        expect[v * 3 * w + u * 3 + ch] = static_cast<uint8_t>(
            bilinear(a.src.data() + yi * 3 * w + xi * 3 + ch, 3, 3 * w, xs - xi * 65536, ys - yi * 65536));
    }
  }
  ASSERT_EQ(vsTransformFrameThreaded(&a.td, t), 0);
  EXPECT_TRUE(a.out == expect);
}

// Threaded and single-thread detection find the same motions, also when a worker cannot start.
TEST(VsDetectFrameThreaded, AgreesWithTheSingleThreadDetection) {
  using namespace zvstab_test;
  const int w = 480, h = 360, m = 30;
  auto scene = make_scene(w + 2 * m, h + 2 * m, 21);
  auto f0 = cut(scene, w + 2 * m, m, m, w, h);
  // Cutting 5 further left and 3 further down moves the content 5 right and 3 up; the margin of 30
  // keeps the window inside the scene.
  auto f1 = cut(scene, w + 2 * m, m - 5, m + 3, w, h);
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, w, h, 0);
  VSDetectConfig conf;
  vsDetectConfigDefaults(&conf, "Pellandrock Stab");
  std::vector<std::vector<int>> results;
  for (int mode = 0; mode < 3; ++mode) {
    VSDetectState md{};
    ASSERT_EQ(vsDetectInit(&md, &conf, &fi), 0);
    std::vector<int> shifts;
    testing::internal::CaptureStdout();
    {
      // The count of starts runs on over both frames, so starts 0 and 2 of the whole mode are
      // refused and the message appears exactly twice.
      FailingThreads fail(mode == 2 ? 0x5u : 0u);  // the first coarse and the first refinement worker
      for (auto* f : {&f0, &f1}) {
        VSFrame fr{};
        fr.data[0] = f->data();
        fr.linesize[0] = w;
        VSVector mv{};
        ASSERT_EQ(mode == 0 ? vsDetectFrame(&md, &mv, &fr) : vsDetectFrameThreaded(&md, &mv, &fr), 0);
        for (int i = 0; i < vs_vector_size(&mv); ++i) {
          const VSFieldMotion* lm = static_cast<VSFieldMotion*>(vs_vector_get(&mv, i));
          shifts.insert(shifts.end(), {lm->index, lm->x, lm->y});
        }
        vs_vector_del(&mv);
      }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, mode == 2 ? "create thread 1 failed: err=11create thread 1 failed: err=11" : "");
    results.push_back(shifts);
    vsDetectRelease(&md);
  }
  // Without this, three empty lists would also count as agreement.
  EXPECT_GT(results[0].size(), 0u);
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

}  // namespace
