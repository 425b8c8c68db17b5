// The zoom engine interface, in each of its two builds: sizes and refusals, parameters, the source
// rectangle of a zoom, processing end to end and the detail step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engines/zoom/super_zoom.h"

using namespace vnr::VNR_INSTANCE;

#define Z(name) VNR_ZOOM_API(name)

namespace {

struct Frame {
  Frame(int32_t w, int32_t h) : y(size_t(w) * h), uv(size_t(w) * h / 2) {
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = uv.data();
  }
  std::vector<uint8_t> y, uv;
  velnor_ImageData d{};
};

struct Zoom {
  Zoom(int32_t outW, int32_t outH, int32_t inW, int32_t inH, int32_t maxW, int32_t maxH,
       const char* format = "YUV420_SEMIPLANAR") {
    size = Z(getBufferSize)(outW, outH, inW, inH, maxW, maxH, format);
    EXPECT_GT(size, 0);
    buffer.reset(new uint8_t[size_t(size)]);
    status = Z(initialize)(&h, buffer.get(), size, outW, outH, inW, inH, maxW, maxH, format);
  }
  ~Zoom() {
    if (h.context != nullptr) {
      EXPECT_EQ(Z(finalize)(&h), VNR_OK);
    }
  }
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer;
  velnor_SuperZoom h{nullptr};
  uint32_t status = 0;
};

void fill(Frame& f, uint32_t seed) {
  std::mt19937 rng(seed);
  // A smooth picture with some texture, so that every road has something to work on.
  for (int32_t y = 0; y < f.d.height; ++y)
    for (int32_t x = 0; x < f.d.width; ++x)
      f.y[size_t(y) * f.d.width + x] = uint8_t(128 + 60 * ((x / 7 + y / 5) % 3 - 1) + int(rng() % 9) - 4);
  for (auto& v : f.uv) v = uint8_t(100 + rng() % 50);
}

}  // namespace

TEST(Zoom, BufferSizeAndInitialiseRefusals) {
  EXPECT_EQ(Z(getBufferSize)(64, 64, 64, 64, 64, 64, "YVU422_SEMIPLANAR"), -1);
  EXPECT_EQ(Z(getBufferSize)(64, 64, 64, 64, 65, 64, "YUV420_SEMIPLANAR"), -1);
  EXPECT_EQ(Z(getBufferSize)(64, 64, 66, 64, 31, 64, "YUV420_SEMIPLANAR"), -1);
  EXPECT_EQ(Z(getBufferSize)(63, 64, 64, 64, 64, 64, "YUV420_SEMIPLANAR"), -1);
  EXPECT_EQ(Z(getBufferSize)(64, 64, 10002, 64, 64, 64, "YUV420_SEMIPLANAR"), -1);
  const int32_t n = Z(getBufferSize)(64, 48, 640, 480, 33, 47, "YVU420_SEMIPLANAR");
  EXPECT_EQ(n, 4 * 33 * 47 + 0x300000 + 6400 + int32_t(ImageProc_getBufferSize(64, 48, 28)));
  // The format is checked first, before the null handle.
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(Z(initialize)(nullptr, buf.data(), 4096, 64, 64, 64, 64, 64, 64, "YVU422_SEMIPLANAR"),
            VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(Z(initialize)(nullptr, buf.data(), 4096, 64, 64, 64, 64, 64, 64, "YUV420_SEMIPLANAR"),
            VNR_ERROR_PARAM);
  velnor_SuperZoom h{&buf};
  EXPECT_EQ(Z(initialize)(&h, buf.data(), 4096, 64, 64, 64, 64, 65, 64, "YUV420_SEMIPLANAR"),
            VNR_ERROR_PARAM);
  EXPECT_EQ(h.context, &buf);  // a refused argument leaves the handle word alone
  EXPECT_EQ(Z(initialize)(&h, buf.data(), 64, 64, 64, 64, 64, 64, 64, "YUV420_SEMIPLANAR"), VNR_ERROR_SYSTEM);
  EXPECT_EQ(h.context, nullptr);
  EXPECT_EQ(Z(finalize)(&h), VNR_ERROR_PARAM);
}

TEST(Zoom, ParametersPerMode) {
  Zoom z(64, 64, 64, 64, 64, 64);
  ASSERT_EQ(z.status, VNR_OK);
  velnor_SuperZoomParam p{};
  ASSERT_EQ(Z(getParam)(&z.h, &p), VNR_OK);
  EXPECT_EQ(p.mode, 0);
  EXPECT_EQ(p.sharpness, 4096);
  EXPECT_EQ(p.deblurLevel, 30);
  velnor_SuperZoomParam q{0, 1000, 51};
  EXPECT_EQ(Z(setParam)(&z.h, &q), VNR_ERROR_PARAM);
  Z(getParam)(&z.h, &p);
  EXPECT_EQ(p.sharpness, 4096);
  q = {1, 1000, 51};
  EXPECT_EQ(Z(setParam)(&z.h, &q), VNR_OK);
  Z(getParam)(&z.h, &p);
  EXPECT_EQ(p.deblurLevel, 51);
  EXPECT_EQ(p.sharpness, 1000);
  for (velnor_SuperZoomParam bad : {velnor_SuperZoomParam{4, 0, 0}, {-1, 0, 0}, {1, 16385, 0}, {1, -1, 0}})
    EXPECT_EQ(Z(setParam)(&z.h, &bad), VNR_ERROR_PARAM);
  // Mode 0 again: the blend follows the deblur level; the same level changes nothing.
  auto* ctx = static_cast<SuperZoomContext*>(z.h.context);
  q = {0, 4096, 50};
  ASSERT_EQ(Z(setParam)(&z.h, &q), VNR_OK);
  EXPECT_EQ(std::memcmp(ctx->expander.blocks[77], SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(77), 200),
            0);
  q = {0, 4096, 0};
  ASSERT_EQ(Z(setParam)(&z.h, &q), VNR_OK);
  EXPECT_EQ(std::memcmp(ctx->expander.blocks[77], SuperResolutionExpanderCoeff_getCoeffPtr(77), 200), 0);
  EXPECT_EQ(Z(setParam)(nullptr, &q), VNR_ERROR_PARAM);
  EXPECT_EQ(VNR_ZOOM_PARAM_SET_DEFAULT(&p, 2), VNR_OK);
  EXPECT_EQ(p.mode, 2);
  EXPECT_EQ(p.deblurLevel, 0);
  EXPECT_EQ(VNR_ZOOM_PARAM_SET_DEFAULT(&p, 4), VNR_ERROR_PARAM);
}

TEST(Zoom, SourceRectangleOfAZoom) {
  {
    Zoom z(4000, 3000, 4000, 3000, 4000, 3000);
    ASSERT_EQ(z.status, VNR_OK);
    velnor_Rect r{};
    ASSERT_EQ(Z(getRectByParam)(&z.h, &r, 2000.f, 1500.f, 2.06f, 2.06f, 0), VNR_OK);
    EXPECT_EQ(r.left, 1028);
    EXPECT_EQ(r.top, 770);
    EXPECT_EQ(r.right, 2970);
    EXPECT_EQ(r.bottom, 2228);
    ASSERT_EQ(Z(getRectByParam)(&z.h, &r, 2000.f, 1500.f, 1.f, 1.f, 0), VNR_OK);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 4000);
    EXPECT_EQ(r.bottom, 3000);
    for (float zoom : {0.99f, 16.5f, __builtin_nanf("")})
      EXPECT_EQ(Z(getRectByParam)(&z.h, &r, 2000.f, 1500.f, zoom, 2.f, 0), VNR_ERROR_PARAM);
    EXPECT_EQ(Z(getRectByParam)(&z.h, &r, 2000.f, 1500.f, 2.f, 2.f, 3), VNR_ERROR_PARAM);
    EXPECT_EQ(Z(getRectByParam)(&z.h, nullptr, 2000.f, 1500.f, 2.f, 2.f, 0), VNR_ERROR_PARAM);
  }
  {
    // A 4:3 input into a wider output: fill keeps the output's aspect, stretch takes the whole height.
    Zoom z(1280, 720, 640, 480, 640, 480);
    ASSERT_EQ(z.status, VNR_OK);
    velnor_Rect r{};
    ASSERT_EQ(Z(getRectByParam)(&z.h, &r, 320.f, 240.f, 1.f, 1.f, 1), VNR_OK);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{0, 60, 640, 420}));
    ASSERT_EQ(Z(getRectByParam)(&z.h, &r, 320.f, 240.f, 1.f, 1.f, 2), VNR_OK);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{0, 0, 640, 480}));
    ASSERT_EQ(Z(getRectByParam)(&z.h, &r, 320.f, 240.f, 1.f, 1.f, 0), VNR_OK);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{0, 0, 640, 480}));
  }
}

TEST(Zoom, RectOfACentreFarOutsideTheFrameSaturates) {
  // A centre far outside the frame saturates to the int32 range: the edges around it saturate too
  // instead of wrapping, and the right and bottom edges stay within the input.
  Zoom z(640, 480, 640, 480, 640, 480);
  ASSERT_EQ(z.status, VNR_OK);
  for (int fit = 0; fit <= 2; ++fit) {
    for (float c : {-1e30f, 1e30f, -3e9f, 3e9f}) {
      velnor_Rect r{};
      ASSERT_EQ(Z(getRectByParam)(&z.h, &r, c, c, 2.f, 2.f, fit), VNR_OK) << fit << " " << c;
      EXPECT_LE(r.right, 640);
      EXPECT_LE(r.bottom, 480);
      EXPECT_EQ(r.left & 1, 0);
      EXPECT_EQ(r.top & 1, 0);
      if (c < 0) {
        EXPECT_LT(r.left, -1000000000) << fit;
        EXPECT_LT(r.right, -1000000000) << fit;
      } else {
        EXPECT_GT(r.left, 1000000000) << fit;
        EXPECT_EQ(r.right, 640) << fit;
      }
    }
  }
}

TEST(Zoom, ZoomRoadLeavesTwoBlackColumns) {
  // The wrapper's zoom road at 4000 x 3000, zoom 2.06, mode 2: the picture fills columns 2..3997.
  Zoom z(4000, 3000, 4000, 3000, 4000, 3000);
  ASSERT_EQ(z.status, VNR_OK);
  velnor_SuperZoomParam p{2, 4096, 50};
  ASSERT_EQ(Z(setParam)(&z.h, &p), VNR_OK);
  velnor_Rect r{};
  ASSERT_EQ(Z(getRectByParam)(&z.h, &r, 2000.f, 1500.f, 2.06f, 2.06f, 0), VNR_OK);
  Frame in(4000, 3000), out(4000, 3000);
  fill(in, 1);
  std::memset(out.y.data(), 200, out.y.size());
  ASSERT_EQ(Z(process)(&z.h, &out.d, &in.d, &r, 0), VNR_OK);
  for (int32_t y = 0; y < 3000; y += 37) {
    for (int32_t x : {0, 1, 3998, 3999}) ASSERT_EQ(out.y[size_t(y) * 4000 + x], 0) << x << "," << y;
  }
  for (int32_t x : {0, 1, 3998, 3999}) EXPECT_EQ(out.uv[size_t(700) * 4000 + (x & ~1)], 128);
  int picture = 0;
  for (int32_t y = 0; y < 3000; y += 37)
    for (int32_t x : {2, 3, 2000, 3996, 3997}) picture += out.y[size_t(y) * 4000 + x] > 20;
  EXPECT_GT(picture, 5 * 81 * 9 / 10);
}

TEST(Zoom, EveryModeAndFitProcesses) {
  // Targets of 2.4 times the rectangle or more in mode 0 (learned 2x, then table interpolation): the
  // general-resize road of smaller targets is left out, see ModeZeroThroughTheGeneralResize.
  Zoom z(256, 192, 160, 120, 160, 120);
  ASSERT_EQ(z.status, VNR_OK);
  Frame in(160, 120);
  fill(in, 3);
  for (int mode = 0; mode < 4; ++mode) {
    velnor_SuperZoomParam p{};
    VNR_ZOOM_PARAM_SET_DEFAULT(&p, mode);
    ASSERT_EQ(Z(setParam)(&z.h, &p), VNR_OK);
    for (int fit = 0; fit < 3; ++fit) {
      Frame out(256, 192);
      const velnor_Rect r{20, 10, 120, 90};
      ASSERT_EQ(Z(process)(&z.h, &out.d, &in.d, &r, fit), VNR_OK) << mode << " " << fit;
    }
  }
  // Refusals: fit mode, an empty or too narrow rectangle, odd sizes.
  Frame out(256, 192);
  const velnor_Rect r{20, 10, 120, 90};
  EXPECT_EQ(Z(process)(&z.h, &out.d, &in.d, &r, 3), VNR_ERROR_PARAM);
  for (velnor_Rect bad :
       {velnor_Rect{10, 10, 12, 90}, velnor_Rect{50, 90, 120, 90}, velnor_Rect{90, 10, 60, 90}})
    EXPECT_EQ(Z(process)(&z.h, &out.d, &in.d, &bad, 0), VNR_ERROR_PARAM);
  Frame odd(257, 192);
  EXPECT_EQ(Z(process)(&z.h, &odd.d, &in.d, &r, 0), VNR_ERROR_PARAM);
  // A rectangle partly outside the input is cut to it.
  const velnor_Rect outside{-40, -40, 100, 100};
  EXPECT_EQ(Z(process)(&z.h, &out.d, &in.d, &outside, 2), VNR_OK);
}

// The zoom engine has no start: parameters may change between any two process calls, and each process
// uses those in effect. A call after a change reads and writes only the caller's planes (each allocated to
// its exact size) and gives the output of a fresh engine given the new parameters alone, whatever the
// parameters of the earlier calls were: a change leaves nothing of the old mode behind.
TEST(Zoom, ParametersChangedBetweenCallsActAsOnAFreshEngine) {
  struct Change {
    velnor_SuperZoomParam before, after;
  };
  const Change changes[] = {
      {{0, 4096, 30}, {1, 4096, 0}}, {{1, 4096, 0}, {0, 2048, 50}}, {{0, 4096, 30}, {0, 4096, 0}},
      {{2, 4096, 0}, {3, 0, 0}},     {{3, 16384, 7}, {2, 4096, 0}}, {{2, 4096, 0}, {0, 8192, 10}},
      {{0, 4096, 50}, {2, 1024, 0}},
  };
  Frame in(160, 120);
  fill(in, 5);
  const velnor_Rect r{20, 10, 120, 90};
  for (const Change& c : changes) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.before.mode << " then " << c.after.mode << ", deblur "
                                      << c.before.deblurLevel << " then " << c.after.deblurLevel);
    Zoom changed(256, 192, 160, 120, 160, 120), fresh(256, 192, 160, 120, 160, 120);
    ASSERT_EQ(changed.status, VNR_OK);
    ASSERT_EQ(fresh.status, VNR_OK);
    Frame first(256, 192), second(256, 192), alone(256, 192);
    ASSERT_EQ(Z(setParam)(&changed.h, &c.before), VNR_OK);
    ASSERT_EQ(Z(process)(&changed.h, &first.d, &in.d, &r, 0), VNR_OK);
    ASSERT_EQ(Z(setParam)(&changed.h, &c.after), VNR_OK);
    ASSERT_EQ(Z(process)(&changed.h, &second.d, &in.d, &r, 0), VNR_OK);
    ASSERT_EQ(Z(setParam)(&fresh.h, &c.after), VNR_OK);
    ASSERT_EQ(Z(process)(&fresh.h, &alone.d, &in.d, &r, 0), VNR_OK);
    EXPECT_EQ(second.y, alone.y);
    EXPECT_EQ(second.uv, alone.uv);
  }
}

// Mode 0 with a target below 2.4 times the rectangle resizes the doubled rectangle with the toolbox's
// general resize, which forks two tasks per worker; with the zoom executor's queue of 16 tasks and more
// than seven workers a fork can find the queue full: that strip runs on the calling thread, so every call
// succeeds whatever the timing.
TEST(Zoom, ModeZeroThroughTheGeneralResize) {
  Zoom z(128, 96, 160, 120, 160, 120);
  ASSERT_EQ(z.status, VNR_OK);
  Frame in(160, 120), out(128, 96);
  fill(in, 3);
  const velnor_Rect r{20, 10, 120, 90};
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Z(process)(&z.h, &out.d, &in.d, &r, 0), VNR_OK);
}

TEST(Zoom, RectangleLargerThanTheMaximumIsRefused) {
  Zoom z(96, 96, 128, 128, 40, 40);
  ASSERT_EQ(z.status, VNR_OK);
  Frame in(128, 128), out(96, 96);
  fill(in, 4);
  const velnor_Rect ok{0, 0, 40, 40}, big{0, 0, 41, 40};
  EXPECT_EQ(Z(process)(&z.h, &out.d, &in.d, &ok, 0), VNR_OK);
  EXPECT_EQ(Z(process)(&z.h, &out.d, &in.d, &big, 0), VNR_ERROR_PARAM);
}

TEST(Zoom, FillFarFromTheOriginStaysInsideTheInput) {
  Zoom z(640, 480, 2000, 2000, 2000, 2000);
  ASSERT_EQ(z.status, VNR_OK);
  Frame in(2000, 2000), out(640, 480);
  fill(in, 5);
  const velnor_Rect r{1900, 1940, 1950, 2000};
  EXPECT_EQ(Z(process)(&z.h, &out.d, &in.d, &r, 1), VNR_OK);
}

TEST(Zoom, DetailStepMovesPixelsAwayFromTheirBlur) {
  // (source, blurred) -> output: a difference of 3 moves by 0.44 levels, 30 by 4.4, 1 by 0.016.
  const int cases[][3] = {{100, 97, 100},  {97, 100, 96},  {130, 100, 134}, {100, 130, 95},
                          {101, 100, 101}, {100, 101, 99}, {255, 0, 255},   {0, 255, 0}};
  std::vector<uint8_t> s, b;
  for (auto& c : cases) {
    s.push_back(uint8_t(c[0]));
    b.push_back(uint8_t(c[1]));
  }
  Image si, bi;
  construct_Image(&si, nullptr);
  construct_Image(&bi, nullptr);
  Image_init(&si, int32_t(s.size()), 1, s.data(), IMAGE_FORMAT_UINT8);
  Image_init(&bi, int32_t(b.size()), 1, b.data(), IMAGE_FORMAT_UINT8);
  SuperZoomDetailTask t{nullptr, &si, &si, &bi, 150, 0, 0, int32_t(s.size()), 1};
  SuperZoom_enhanceDetail_worker1(&t);
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], cases[i][2]) << i;
}

// Every pair of source and blurred values against the step's arithmetic done pixel by pixel, for the
// engine's gain and others, in place and into another image, on rows at odd offsets.
TEST(Zoom, DetailStepOfEveryPairFollowsItsArithmetic) {
  auto expect = [](int s, int b, int32_t gain) {
    const float d = float(double(s - b) / 3.0);
    const float c = d * d * d;
    const float f = (d < 1.0f && d > -1.0f) ? c : d;
    const float tt = float(f * 3.0f) * float(gain);
    const double v = double(s) + double(tt) / 1024.0;
    return v < 0.0 ? 0 : v > 255.0 ? 255 : int(int32_t(v));
  };
  const int32_t w = 259, h = 256, pitch = 263;
  std::vector<uint8_t> s(size_t(pitch) * h + 1), b(size_t(pitch) * h + 1), o(size_t(pitch) * h + 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s[1 + size_t(y) * pitch + x] = uint8_t(y);
      b[1 + size_t(y) * pitch + x] = uint8_t(x + y * 7);
    }
  Image si, bi, oi;
  for (Image* im : {&si, &bi, &oi}) construct_Image(im, nullptr);
  ImagePackedPlanes ps{s.data() + 1, pitch}, pb{b.data() + 1, pitch}, po{o.data() + 1, pitch};
  Image_initWithPitch(&si, w, h, &ps, IMAGE_FORMAT_UINT8);
  Image_initWithPitch(&bi, w, h, &pb, IMAGE_FORMAT_UINT8);
  Image_initWithPitch(&oi, w, h, &po, IMAGE_FORMAT_UINT8);
  for (int32_t gain : {150, 0, 1, 1024, 20000, -150}) {
    SuperZoomDetailTask t{nullptr, &oi, &si, &bi, gain, 0, 0, w, h};
    SuperZoom_enhanceDetail_worker1(&t);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = 1 + size_t(y) * pitch + x;
        ASSERT_EQ(o[i], expect(s[i], b[i], gain))
            << "s " << int(s[i]) << " b " << int(b[i]) << " gain " << gain;
      }
  }
  // In place over the source, the engine's form.
  std::vector<uint8_t> keep = s;
  SuperZoomDetailTask t{nullptr, &si, &si, &bi, 150, 0, 0, w, h};
  SuperZoom_enhanceDetail_worker1(&t);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = 1 + size_t(y) * pitch + x;
      ASSERT_EQ(s[i], expect(keep[i], b[i], 150));
    }
}

TEST(Zoom, ContextGuardOfFinalize) {
  Zoom z(64, 64, 64, 64, 64, 64);
  ASSERT_EQ(z.status, VNR_OK);
  velnor_SuperZoom copy = z.h;  // another handle word: the check word does not match
  EXPECT_EQ(Z(finalize)(&copy), VNR_ERROR_STATE);
  EXPECT_EQ(Z(finalize)(&z.h), VNR_OK);
  EXPECT_EQ(z.h.context, nullptr);
  EXPECT_EQ(Z(finalize)(&z.h), VNR_ERROR_PARAM);
  EXPECT_NE(std::string(Z(getVersion)()).find("SuperZoom"), std::string::npos);
}
