// The response-curve step: the nine sample kernels against a double-precision model of the colour
// conversion, the robust fit on identical frames and on a known curve, and the rejected curve.
#include <cmath>

#include "engines/hdr/lumivex_cparam.h"
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

// The quotients are compared with EXPECT_EQ, without a tolerance, so each table entry must be the
// very double that i / 255.0 gives.
TEST(LumivexCParam, ThresholdTable) {
  EXPECT_EQ(c_param_thresholds[0], 256);
  EXPECT_EQ(c_param_thresholds[1], 64);
  EXPECT_EQ(c_param_thresholds[2], 16);
  EXPECT_EQ(c_param_thresholds[3], 4);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(HDRUtil_tab_div_255[i], i / 255.0);
}

// One 8 x 4 picture in a given format, from per-pixel Y and per-pair chroma (U, V of pixel pair x / 2 and
// chroma row y / 2 for 4:2:0, y for 4:2:2).
struct Packed {
  // The image points into these vectors. Moving a Packed keeps their buffers and so the pointers;
  // a copy would still point at the source's pixels.
  std::vector<uint8_t> p0, p1, p2;
  Image im{};
};

// The cast wraps modulo 256: Yv(7, 3) is 262 and becomes 6. The pictures and the expected values
// both use these functions, so they wrap alike.
uint8_t Yv(int x, int y) {
  return uint8_t(20 + 29 * x + 13 * y);
}
uint8_t Uv(int x, int y) {
  return uint8_t(40 + 37 * x + 61 * y);
}
uint8_t Vv(int x, int y) {
  return uint8_t(230 - 23 * x - 41 * y);
}

Packed make(int32_t f) {
  const int w = 8, h = 4;
  Packed p;
  const bool is420 = f == 25 || f == 26 || f == 28;
  const auto cy = [&](int y) { return is420 ? y / 2 : y; };
  if (f == 15 || f == 16 || f == 19 || f == 20) {
    p.p0.resize(w * h * 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; x += 2) {
        // Two pixels share four bytes, one U and one V between them: the pair at x = 2, y = 1
        // starts at byte (8 + 2) * 2 = 20.
        uint8_t* q = &p.p0[(y * w + x) * 2];
        const uint8_t u = Uv(x / 2, y), v = Vv(x / 2, y);
        if (f == 15) q[0] = Yv(x, y), q[1] = u, q[2] = Yv(x + 1, y), q[3] = v;
        if (f == 16) q[0] = Yv(x, y), q[1] = v, q[2] = Yv(x + 1, y), q[3] = u;
        if (f == 19) q[0] = v, q[1] = Yv(x, y), q[2] = u, q[3] = Yv(x + 1, y);
        if (f == 20) q[0] = u, q[1] = Yv(x, y), q[2] = v, q[3] = Yv(x + 1, y);
      }
    construct_Image(&p.im, nullptr);
    EXPECT_EQ(Image_init(&p.im, w, h, p.p0.data(), f), VNR_OK);
    return p;
  }
  p.p0.resize(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.p0[y * w + x] = Yv(x, y);
  // 4:2:0 has one chroma row for two luma rows, here 2; the 4:2:2 formats keep all 4.
  const int ch = is420 ? h / 2 : h;
  if (f == 25) {
    p.p1.resize(w / 2 * ch);
    p.p2.resize(w / 2 * ch);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < w / 2; ++x) p.p1[y * w / 2 + x] = Uv(x, y), p.p2[y * w / 2 + x] = Vv(x, y);
    uint8_t* planes[3] = {p.p0.data(), p.p1.data(), p.p2.data()};
    construct_Image(&p.im, nullptr);
    EXPECT_EQ(Image_init(&p.im, w, h, planes, f), VNR_OK);
    return p;
  }
  // An interleaved row holds w / 2 pairs of two bytes, so it is as long as a luma row.
  p.p1.resize(w * ch);
  const bool uFirst = f == 24 || f == 26;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < w / 2; ++x) {
      p.p1[y * w + 2 * x] = uFirst ? Uv(x, y) : Vv(x, y);
      p.p1[y * w + 2 * x + 1] = uFirst ? Vv(x, y) : Uv(x, y);
    }
  (void)cy;
  uint8_t* planes[2] = {p.p0.data(), p.p1.data()};
  construct_Image(&p.im, nullptr);
  EXPECT_EQ(Image_init(&p.im, w, h, planes, f), VNR_OK);
  return p;
}

// Both frames get the same picture and position, so one set of expected values serves both halves
// of the sample.
TEST(LumivexCParam, SampleKernelsMatchTheColourModelInEveryFormat) {
  for (int32_t f : {15, 16, 19, 20, 24, 25, 26, 27, 28}) {
    const Packed a = make(f), b = make(f);
    const LumivexCParamKernel k = lumivex_cparam_kernel(f);
    ASSERT_NE(k, nullptr) << f;
    const bool is420 = f == 25 || f == 26 || f == 28;
    for (int y = 0; y < 4; y += 2)
      for (int x = 0; x < 8; x += 2) {
        LumivexCParamSample s{};
        k(&s, &a.im, &b.im, x, y, x, y);
        const int Y = (Yv(x, y) + Yv(x + 1, y) + Yv(x, y + 1) + Yv(x + 1, y + 1) + 2) >> 2;
        // A 4:2:2 block spans two chroma rows, and the kernel has to take the upper one, not their
        // average: at the origin U is 40, while the row below has 101.
        const int cyy = is420 ? y / 2 : y;
        const int U = Uv(x / 2, cyy), V = Vv(x / 2, cyy);
        // Oracle: exact rational values rounded half to even by the system maths library.
        const auto rhe = [](double v) { return int(std::nearbyint(v)); };
        // The factors are in units of 1/32768 and the results are not clamped. At the origin Y =
        // 41, U = 40, V = 230 give R = 41 + 143 = 184 and B = 41 - 156 = -115. G rounds the sum of
        // both chroma terms once: 41 - 43 = -2.
        const int R = Y + rhe(45941.0 * (V - 128) / 32768), B = Y + rhe(58065.0 * (U - 128) / 32768);
        const int G = Y - rhe((11277.0 * (U - 128) + 23401.0 * (V - 128)) / 32768);
        for (int fr = 0; fr < 2; ++fr) {
          EXPECT_EQ(s.v[fr][kCpY], Y) << f << " " << x << "," << y;
          EXPECT_EQ(s.v[fr][kCpU], U) << f;
          EXPECT_EQ(s.v[fr][kCpV], V) << f;
          EXPECT_EQ(s.v[fr][kCpR], R) << f;
          EXPECT_EQ(s.v[fr][kCpG], G) << f;
          EXPECT_EQ(s.v[fr][kCpB], B) << f;
        }
      }
  }
  EXPECT_EQ(lumivex_cparam_kernel(IMAGE_FORMAT_BAYER8_RGGB), nullptr);
}

struct Fit {
  HDRUtilCParam p{};
  uint8_t lutA[256]{}, lutB[256]{};
  ErrorCode status = 0;
};

// The argument order matters: the brighter frame goes first. The start call queues the step, and
// the single slice after it does the whole fit, writing through the pointers into the local
// result, which must therefore outlive that slice.
Fit run_fit(Frame& brighter, Frame& darker) {
  CoreFixture fx(8u << 20);
  Image b = brighter.image(&fx.env), d = darker.image(&fx.env);
  Fit fit;
  HDRUtilCParam_setIdentity(&fit.p);
  EXPECT_EQ(Lumivexma2_VM_estimateCParam(&fx.core, &fit.p, fit.lutA, fit.lutB, &b, &d), VNR_OK);
  fit.status = Lumivex_runStep(&fx.core);  // one slice
  EXPECT_EQ(fx.core.top, nullptr);
  EXPECT_TRUE(fx.heap_clean());
  return fit;
}

// Equal frames must give exactly 1.0 for both parameters, with no tolerance. Both tables then pass
// values through up to 238 and hold there: 100 stays 100, 250 becomes 238.
TEST(LumivexCParam, IdenticalFramesGiveTheIdentityCurve) {
  Frame a = exposure(320, 240, 1.0), b = a;
  const Fit fit = run_fit(a, b);
  EXPECT_EQ(fit.status, 0u);
  EXPECT_EQ(fit.p.ch[0][0], 1.0);
  EXPECT_EQ(fit.p.ch[0][1], 1.0);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(fit.lutA[v], std::min(v, 238)) << v;
    EXPECT_EQ(fit.lutB[v], std::min(v, 238)) << v;
  }
}

// The darker luma is made from the brighter by a factor a and an exponent g, which the fit must
// find again as ch[0][0] and ch[0][1].
TEST(LumivexCParam, KnownCurveIsRecovered) {
  Frame bright = exposure(320, 240, 1.0), dark = bright;
  const double a = 0.8, g = 1.1;
  // With a below 1 the result stays within a byte: 255 becomes 204 and 200 becomes 156.
  for (auto& v : dark.y) v = uint8_t(std::lround(255 * a * std::pow(v / 255.0, g)));
  const Fit fit = run_fit(bright, dark);
  EXPECT_NEAR(fit.p.ch[0][0], a, 0.02);
  EXPECT_NEAR(fit.p.ch[0][1], g, 0.03);
  // The cap of 238 is carried through the fitted factor: 0.8 * 238 + 0.5 truncates to 190. lutB
  // leaves lower values alone and stops there, while lutA maps brighter values onto the darker
  // frame's scale.
  const int cap = int(fit.p.ch[0][0] * 238 + 0.5);
  EXPECT_EQ(fit.lutB[255], cap);
  EXPECT_EQ(fit.lutB[100], 100);
  EXPECT_NEAR(fit.lutA[200], 255 * a * std::pow(200 / 255.0, g), 1.5);
}

// A rejected fit is not an error: the status stays 0, and the caller can tell it by the extreme
// parameter pair alone.
TEST(LumivexCParam, ClippedBrighterFrameGivesTheRejectedCurve) {
  Frame bright = exposure(200, 160, 1.0), dark = exposure(200, 160, 0.5);
  std::fill(bright.y.begin(), bright.y.end(), uint8_t(238));
  const Fit fit = run_fit(bright, dark);
  EXPECT_EQ(fit.status, 0u);
  EXPECT_EQ(fit.p.ch[0][0], 1e99);
  EXPECT_EQ(fit.p.ch[0][1], -1e99);
}

TEST(LumivexCParam, UnsupportedFormatAndMissingArguments) {
  CoreFixture fx(4u << 20);
  std::vector<uint8_t> px(200 * 200);
  Image b{};
  construct_Image(&b, &fx.env);
  Image_init(&b, 200, 200, px.data(), IMAGE_FORMAT_BAYER8_RGGB);
  HDRUtilCParam p{};
  uint8_t la[256], lb[256];
  // Starting the step succeeds even for this format; the refusal comes from the first slice, which
  // also takes the step off the stack.
  ASSERT_EQ(Lumivexma2_VM_estimateCParam(&fx.core, &p, la, lb, &b, &b), VNR_OK);
  EXPECT_EQ(Lumivex_runStep(&fx.core), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(fx.core.top, nullptr);
  // Pushing the step function directly allows a null argument block, which the step must report
  // itself.
  ASSERT_EQ(Lumivex_pushStep(&fx.core, Lumivexma2_stepEstimateCParam, nullptr), VNR_OK);
  EXPECT_EQ(Lumivex_runStep(&fx.core), VNR_ERROR_PARAM);
  EXPECT_TRUE(fx.heap_clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
