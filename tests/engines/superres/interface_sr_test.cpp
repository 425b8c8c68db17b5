// The super-resolution interface: refusals, the single-frame road, call order, the zoom ratio and a few
// frames end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/superres/alloc_failure_support.h"
#include "velnor_superresolution.h"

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

// A textured picture moved by (dx, dy) pixels.
void picture(Frame& f, double dx, double dy) {
  for (int32_t y = 0; y < f.d.height; ++y)
    for (int32_t x = 0; x < f.d.width; ++x) {
      const double u = x - dx, v = y - dy;
      const double s = 128 + 50 * std::sin(u * 0.21) * std::cos(v * 0.17) + 30 * std::sin((u + 2 * v) * 0.05);
      f.y[size_t(y) * f.d.width + x] = uint8_t(s);
    }
  std::memset(f.uv.data(), 128, f.uv.size());
}

struct Sr {
  Sr(int32_t w, int32_t h, int32_t ow, int32_t oh, int32_t n, float zoom = 2.0f, float thr = 1.0f,
     const char* fmt = "YVU420_SEMIPLANAR") {
    size = velnor_SuperResolution_getBufferSize(w, h, ow, oh, n, zoom, thr, fmt);
    buffer.reset(new uint8_t[size_t(size)]);
    status = velnor_SuperResolution_initialize(&h_, buffer.get(), size, w, h, ow, oh, n, zoom, thr, fmt);
  }
  ~Sr() {
    if (h_.context != nullptr) {
      EXPECT_EQ(velnor_SuperResolution_finalize(&h_), VNR_OK);
    }
  }
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer;
  velnor_SuperResolution h_{nullptr};
  uint32_t status = 0;
};

}  // namespace

TEST(SuperResolution, SizeAndInitialiseRefusals) {
  const int32_t n = velnor_SuperResolution_getBufferSize(64, 48, 128, 96, 2, 2.0f, 1.0f, "YVU420_SEMIPLANAR");
  EXPECT_GT(n, 0);
#if UINTPTR_MAX == 0xFFFFFFFFu
  EXPECT_EQ(n, 59208);  // the context and room to align it at any buffer address
#endif
  EXPECT_EQ(velnor_SuperResolution_getBufferSize(1, 2, 3, 4, 99, 0.f, 0.f, "NOT_A_FORMAT"), n);
  std::vector<uint8_t> buf(static_cast<size_t>(n));
  velnor_SuperResolution h{&buf};
  EXPECT_EQ(
      velnor_SuperResolution_initialize(&h, buf.data(), n, 64, 48, 128, 96, 1, 2.f, 1.f, "YVU422_SEMIPLANAR"),
      VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(
      velnor_SuperResolution_initialize(&h, buf.data(), n, 64, 48, 130, 96, 1, 2.f, 1.f, "YVU420_SEMIPLANAR"),
      VNR_ERROR_PARAM);
  for (int frames : {0, 9})
    EXPECT_EQ(velnor_SuperResolution_initialize(&h, buf.data(), n, 64, 48, 128, 96, frames, 2.f, 1.f,
                                                "YUV420_SEMIPLANAR"),
              VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_SuperResolution_initialize(&h, buf.data(), n, 64, 48, 128, 96, 1, std::nanf(""), 1.f,
                                              "YUV420_SEMIPLANAR"),
            VNR_ERROR_PARAM);
  // Sizes whose frame bytes do not fit 32 bits are refused before anything is built, for one frame and
  // for several.
  for (int frames : {1, 2}) {
    EXPECT_EQ(velnor_SuperResolution_initialize(&h, buf.data(), n, 2147483640, 68, 128, 96, frames, 2.f, 1.f,
                                                "YUV420_SEMIPLANAR"),
              VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_SuperResolution_initialize(&h, buf.data(), n, 65536, 65536, 65536, 65536, frames, 1.f,
                                                1.f, "YUV420_SEMIPLANAR"),
              VNR_ERROR_PARAM);
  }
  EXPECT_EQ(h.context, &buf);
  EXPECT_EQ(velnor_SuperResolution_initialize(&h, buf.data(), n - 1, 64, 48, 128, 96, 1, 2.f, 1.f,
                                              "YUV420_SEMIPLANAR"),
            VNR_ERROR_SYSTEM);
  EXPECT_EQ(h.context, nullptr);
  EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_ERROR_PARAM);
}

TEST(SuperResolution, ZoomRatioRoundTrip) {
  Sr s(64, 48, 128, 96, 1);
  ASSERT_EQ(s.status, VNR_OK);
  float z = 0;
  ASSERT_EQ(velnor_SuperResolution_getZoomRatio(&s.h_, &z), VNR_OK);
  EXPECT_EQ(z, 2.0f);
  ASSERT_EQ(velnor_SuperResolution_setZoomRatio(&s.h_, 3.5f), VNR_OK);
  velnor_SuperResolution_getZoomRatio(&s.h_, &z);
  EXPECT_EQ(z, 3.5f);
  EXPECT_EQ(velnor_SuperResolution_setZoomRatio(&s.h_, 8.5f), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_SuperResolution_setZoomRatio(&s.h_, std::nanf("")), VNR_ERROR_PARAM);
}

TEST(SuperResolution, SingleFrameUniformStaysUniform) {
  Sr s(64, 48, 128, 96, 1);
  ASSERT_EQ(s.status, VNR_OK);
  Frame in(64, 48), out(128, 96);
  std::memset(in.y.data(), 90, in.y.size());
  std::memset(in.uv.data(), 140, in.uv.size());
  ASSERT_EQ(velnor_SuperResolution_addImage(&s.h_, &in.d), VNR_OK);
  ASSERT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_OK);
  for (uint8_t v : out.y) ASSERT_EQ(v, 90);
  for (uint8_t v : out.uv) ASSERT_EQ(v, 140);
}

// One frame is held as a view of the caller's buffer: what the output shows is the frame as it is when
// the output is made, so a host must keep the frame until then.
TEST(SuperResolution, SingleFrameIsReadWhenTheOutputIsMade) {
  Frame first(64, 48), second(64, 48);
  picture(first, 0, 0);
  picture(second, 3.5, -2.25);
  std::memset(second.uv.data(), 100, second.uv.size());
  Frame direct(128, 96);
  {
    Sr s(64, 48, 128, 96, 1);
    ASSERT_EQ(s.status, VNR_OK);
    ASSERT_EQ(velnor_SuperResolution_addImage(&s.h_, &second.d), VNR_OK);
    ASSERT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &direct.d), VNR_OK);
  }
  Sr s(64, 48, 128, 96, 1);
  ASSERT_EQ(s.status, VNR_OK);
  ASSERT_EQ(velnor_SuperResolution_addImage(&s.h_, &first.d), VNR_OK);
  std::memcpy(first.y.data(), second.y.data(), first.y.size());
  std::memcpy(first.uv.data(), second.uv.data(), first.uv.size());
  Frame out(128, 96);
  ASSERT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_OK);
  EXPECT_TRUE(out.y == direct.y);
  EXPECT_TRUE(out.uv == direct.uv);
}

TEST(SuperResolution, CallOrderAndSizesAreChecked) {
  Sr s(64, 48, 128, 96, 2);
  ASSERT_EQ(s.status, VNR_OK);
  Frame in(64, 48), out(128, 96), wrongIn(66, 48), wrongOut(126, 96);
  picture(in, 0, 0);
  EXPECT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_ERROR_STATE);  // no frame yet
  EXPECT_EQ(velnor_SuperResolution_addImage(&s.h_, &wrongIn.d), VNR_ERROR_PARAM);
  ASSERT_EQ(velnor_SuperResolution_addImage(&s.h_, &in.d), VNR_OK);
  velnor_SuperResolution_addImage(&s.h_, &in.d);
  EXPECT_EQ(velnor_SuperResolution_addImage(&s.h_, &in.d), VNR_ERROR_STATE);  // beyond the count
  EXPECT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &wrongOut.d), VNR_ERROR_PARAM);
  Frame nullPlane(128, 96);
  nullPlane.d.planes.plane[0] = nullptr;
  EXPECT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &nullPlane.d), VNR_ERROR_PARAM);
  ASSERT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_OK);
  EXPECT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_ERROR_STATE);  // a second output
  EXPECT_EQ(velnor_SuperResolution_addImage(&s.h_, &in.d), VNR_ERROR_STATE);         // after the output
}

TEST(SuperResolution, FramesEndToEnd) {
  for (int frames : {2, 4}) {
    Sr s(160, 120, 320, 240, frames);
    ASSERT_EQ(s.status, VNR_OK);
    const double shifts[4][2] = {{0, 0}, {0.5, 0.25}, {-0.5, 0.5}, {0.25, -0.5}};
    Frame base(160, 120);
    picture(base, 0, 0);
    for (int i = 0; i < frames; ++i) {
      Frame f(160, 120);
      picture(f, shifts[i][0], shifts[i][1]);
      EXPECT_EQ(velnor_SuperResolution_addImage(&s.h_, &f.d) & 0x80000000u, 0u) << i;
    }
    Frame out(320, 240);
    ASSERT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_OK);
    // The output is the base picture at twice the size.
    double err = 0;
    int n = 0;
    for (int y = 20; y < 220; ++y)
      for (int x = 20; x < 300; ++x) {
        err += std::abs(int(out.y[size_t(y) * 320 + x]) - int(base.y[size_t(y / 2) * 160 + x / 2]));
        ++n;
      }
    EXPECT_LT(err / n, 12.0) << frames;
    EXPECT_EQ(out.uv[1000], 128);
  }
}

TEST(SuperResolution, ExpandOneImageAndFinalizeTwice) {
  Sr s(64, 48, 128, 96, 1);
  ASSERT_EQ(s.status, VNR_OK);
  Frame in(64, 48), out(128, 96);
  picture(in, 0, 0);
  EXPECT_EQ(velnor_SuperResolution_expand(&s.h_, &in.d, &out.d, 1, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_SuperResolution_expand(&s.h_, &in.d, &out.d, 0, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_SuperResolution_expand(&s.h_, &in.d, &out.d, 2, "YUV420_SEMIPLANAR"), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_SuperResolution_expand(&s.h_, &in.d, &out.d, 0, "YVU422_SEMIPLANAR"),
            VNR_ERROR_UNSUPPORTED);
  ASSERT_EQ(velnor_SuperResolution_finalize(&s.h_), VNR_OK);
  EXPECT_EQ(velnor_SuperResolution_finalize(&s.h_), VNR_ERROR_PARAM);
}

TEST(SuperResolution, SingleFrameCropsInEitherDirection) {
  // The centred part kept is W (z - 1) / (2z) in from each side where the output is smaller than the
  // zoomed input, in whichever direction that happens (products in 64 bits at large sizes): the output
  // equals that of a frame holding only the centred part.
  struct Row {
    int32_t w, h, outW, outH;
    float zoom;
    int32_t mx, my;  // margins; the chroma rows start at my / 2 rounded down
  };
  const Row rows[] = {
      {64, 48, 128, 48, 2.0f, 0, 12},       // the height alone crops
      {64, 48, 64, 96, 2.0f, 16, 0},        // the width alone
      {64, 48, 64, 48, 2.0f, 16, 12},       // both
      {5000, 16, 5000, 16, 8.0f, 2187, 0},  // k x W x 512 beyond 32 bits
      {16, 5000, 16, 5000, 8.0f, 0, 2187},
  };
  std::mt19937 rng(11);
  for (const Row& r : rows) {
    Frame in(r.w, r.h);
    for (auto& v : in.y) v = uint8_t(rng());
    for (auto& v : in.uv) v = uint8_t(rng());
    const int32_t cw = r.w - 2 * r.mx, ch = r.h - 2 * r.my, cy = r.my / 2, cx = r.mx & ~1;
    Frame part(cw, ch);
    for (int32_t y = 0; y < ch; ++y)
      std::memcpy(&part.y[size_t(y) * cw], &in.y[size_t(y + r.my) * r.w + r.mx], size_t(cw));
    for (int32_t y = 0; y < ch / 2; ++y)
      std::memcpy(&part.uv[size_t(y) * cw], &in.uv[size_t(y + cy) * r.w + cx], size_t(cw));
    Sr cropping(r.w, r.h, r.outW, r.outH, 1, r.zoom), whole(cw, ch, r.outW, r.outH, 1, r.zoom);
    ASSERT_EQ(cropping.status, VNR_OK) << r.w << "x" << r.h;
    ASSERT_EQ(whole.status, VNR_OK) << r.w << "x" << r.h;
    Frame a(r.outW, r.outH), b(r.outW, r.outH);
    ASSERT_EQ(velnor_SuperResolution_addImage(&cropping.h_, &in.d), VNR_OK);
    ASSERT_EQ(velnor_SuperResolution_getOutputImage(&cropping.h_, &a.d), VNR_OK);
    ASSERT_EQ(velnor_SuperResolution_addImage(&whole.h_, &part.d), VNR_OK);
    ASSERT_EQ(velnor_SuperResolution_getOutputImage(&whole.h_, &b.d), VNR_OK);
    EXPECT_EQ(a.y, b.y) << r.w << "x" << r.h << " -> " << r.outW << "x" << r.outH;
    EXPECT_EQ(a.uv, b.uv) << r.w << "x" << r.h << " -> " << r.outW << "x" << r.outH;
  }
}

// The zoom ratio and the sharpness are accepted at any time after initialise. Whenever they come, the
// output sizes and the frame sizes stay those of initialise, so the frames and the output (each plane
// allocated to its exact size) are read and written only inside their planes, and each setting takes
// effect where it is read:
//   one frame: the zoom is read by the output alone, so a ratio set after the frame gives the output of
//     the same ratio set before it; the sharpness belongs to the several-frame road and changes nothing;
//   several frames: a ratio set after the base frame (up to 8 or down to 1, against the output size of
//     initialise) is accepted and the frames and the output still pass; the sharpness is read by the
//     output alone, so set after the frames it gives the output of the same value set before them.
TEST(SuperResolution, SettersAfterFramesKeepEveryCallInsideItsPlanes) {
  struct Road {
    int32_t w, h, outW, outH, frames;
    float zoom, lateZoom;
  };
  const Road roads[] = {
      {32, 24, 256, 192, 1, 8.0f, 1.0f}, {64, 48, 64, 48, 1, 1.0f, 8.0f},   {64, 48, 128, 96, 1, 2.0f, 3.5f},
      {64, 48, 128, 96, 3, 2.0f, 8.0f},  {32, 24, 256, 192, 3, 8.0f, 1.0f}, {64, 48, 64, 48, 3, 1.0f, 8.0f},
  };
  const double shifts[3][2] = {{0, 0}, {0.5, 0.25}, {-0.5, 0.5}};
  // Adds the frames and makes the output; zoomAt / sharpAt: the frame index before which the late zoom /
  // sharpness 9000 is set (frames: after the last frame; -1: never).
  const auto run = [&](const Road& r, int zoomAt, int sharpAt) {
    Sr s(r.w, r.h, r.outW, r.outH, r.frames, r.zoom);
    EXPECT_EQ(s.status, VNR_OK);
    // The single-frame road reads its frame at the output.
    std::vector<std::unique_ptr<Frame>> kept;
    for (int i = 0; i <= r.frames; ++i) {
      if (i == zoomAt) {
        EXPECT_EQ(velnor_SuperResolution_setZoomRatio(&s.h_, r.lateZoom), VNR_OK);
      }
      if (i == sharpAt) {
        EXPECT_EQ(velnor_SuperResolution_setSharpness(&s.h_, 9000), VNR_OK);
      }
      if (i == r.frames) break;
      kept.push_back(std::make_unique<Frame>(r.w, r.h));
      picture(*kept.back(), shifts[i][0], shifts[i][1]);
      EXPECT_EQ(velnor_SuperResolution_addImage(&s.h_, &kept.back()->d) & 0x80000000u, 0u) << i;
    }
    Frame out(r.outW, r.outH);
    EXPECT_EQ(velnor_SuperResolution_getOutputImage(&s.h_, &out.d), VNR_OK);
    float z = 0;
    EXPECT_EQ(velnor_SuperResolution_getZoomRatio(&s.h_, &z), VNR_OK);
    EXPECT_EQ(z, zoomAt >= 0 ? r.lateZoom : r.zoom);
    return out;
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(::testing::Message() << r.frames << " frames " << r.w << "x" << r.h << " -> " << r.outW
                                      << "x" << r.outH << " zoom " << r.zoom << " then " << r.lateZoom);
    if (r.frames == 1) {
      const Frame before = run(r, 0, -1), after = run(r, 1, -1);
      EXPECT_EQ(after.y, before.y);
      EXPECT_EQ(after.uv, before.uv);
      const Frame plain = run(r, -1, -1), sharpened = run(r, -1, 1);
      EXPECT_EQ(sharpened.y, plain.y);
    } else {
      run(r, 1, -1);
      run(r, r.frames, -1);
      const Frame before = run(r, -1, 0), after = run(r, -1, r.frames);
      EXPECT_EQ(after.y, before.y);
      EXPECT_EQ(after.uv, before.uv);
    }
  }
}

TEST(SuperResolution, FailedInitialiseTearsDownWhatItBuilt) {
  // The heap runs out at every allocation of initialise in turn: each failure leaves no block and no
  // worker thread behind, a zeroed context and a null handle; past the last allocation the context works.
  const int32_t size =
      velnor_SuperResolution_getBufferSize(64, 48, 128, 96, 2, 2.0f, 1.0f, "YVU420_SEMIPLANAR");
  for (int32_t frames : {1, 2}) {
    const int32_t threads = srtest::thread_count();
    int32_t failures = 0;
    for (int64_t k = 1;; ++k) {
      std::vector<uint8_t> buf(size_t(size), 0xA5);
      velnor_SuperResolution h{&buf};
      uint32_t status;
      int64_t made;
      {
        srtest::ArmedAllocations armed(k);
        status = velnor_SuperResolution_initialize(&h, buf.data(), size, 64, 48, 128, 96, frames, 2.0f, 1.0f,
                                                   "YVU420_SEMIPLANAR");
        made = srtest::allocations_since_arming();
        if (status == VNR_OK) {
          EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_OK);
        }
        EXPECT_EQ(srtest::live_tracked_blocks(), 0)
            << "frames " << frames << " failing from allocation " << k;
      }
      EXPECT_EQ(srtest::thread_count_settled(threads), threads)
          << "frames " << frames << " failing from allocation " << k;
      EXPECT_EQ(h.context, nullptr) << "frames " << frames << " failing from allocation " << k;
      if (status != VNR_OK) {
        ++failures;
        EXPECT_TRUE(status == VNR_ERROR_GENERIC || status == VNR_ERROR_SYSTEM) << std::hex << status;
        EXPECT_EQ(std::count(buf.begin(), buf.end(), uint8_t(0)), size) << "frames " << frames << " at " << k;
      }
      if (made < k) {
        EXPECT_EQ(status, VNR_OK) << "frames " << frames;
        break;
      }
      ASSERT_LT(k, 100000);
    }
    EXPECT_GT(failures, frames == 1 ? 0 : 10) << "frames " << frames;
  }
}
