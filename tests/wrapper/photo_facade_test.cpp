// The photo facade end to end: engine selection, the frame store through the facade, the adapters'
// parameters and log lines, and each adapter's photo against the same engine driven directly.
#include "zv_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/android_log.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"

namespace {

constexpr const char kFormat[] = "YUV420_SEMIPLANAR";

struct Frame {
  int w, h;
  std::vector<uint8_t> y, uv;
  // A textured scene shifted by (dx, dy), with a brightness offset and a little seeded noise.
  Frame(int width, int height, int dx = 0, int dy = 0, int bright = 0, uint32_t seed = 1)
      : w(width),
        h(height),
        y(static_cast<size_t>(width) * height),
        uv(static_cast<size_t>(width) * height / 2) {
    uint32_t s = seed;
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        s = s * 1103515245u + 12345u;
        const int X = c + dx, Y = r + dy;
        int v = 60 + ((X / 8 + Y / 8) % 2) * 80 + ((X * 7 + Y * 3) % 23) + bright +
                static_cast<int>((s >> 16) % 5);
        y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
    for (size_t i = 0; i < uv.size(); ++i)
      uv[i] = static_cast<uint8_t>(128 + ((i / 2 + (i & 1) * 5) % 17) - 8);
  }
  velnor_ImageData data() {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = uv.data();
    return d;
  }
};

struct Log {
  std::vector<std::string> lines;
  std::vector<int> prios;
  Log() { vnr::platform::set_log_hook(&Log::hook, this); }
  ~Log() { vnr::platform::set_log_hook(nullptr, nullptr); }
  static void hook(void* ctx, int prio, const char* tag, const char* text) {
    auto* self = static_cast<Log*>(ctx);
    EXPECT_STREQ(tag, "ZvVideoProcess");
    self->lines.emplace_back(text);
    self->prios.push_back(prio);
  }
  bool has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  const std::string* starting(const std::string& prefix) const {
    for (const auto& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) return &l;
    return nullptr;
  }
};

int add(ZvPhotoProcess& p, Frame& f) {
  int w = f.w, h = f.h;
  return p.addYuvBuf(f.y.data(), f.uv.data(), w, h);
}

int run(ZvPhotoProcess& p, Frame& out) {
  int w = out.w, h = out.h;
  return p.doProcess(out.y.data(), out.uv.data(), w, h);
}

// ---- selection and store ------------------------------------------------------------------------------

TEST(PhotoFacade, WithoutAnEngineEveryCallButSelectionFails) {
  ZvPhotoProcess p;
  Frame f(16, 8);
  EXPECT_EQ(add(p, f), -1);
  EXPECT_EQ(p.setParam("zv_stillvane_gamma", "100"), -1);
  EXPECT_EQ(run(p, f), -1);
  // Numbers without an engine in this build, and numbers outside the table, leave no engine.
  for (int type : {1, 4, 5, 6, 7, 8, -1, 100}) {
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0) << type;
    EXPECT_EQ(add(p, f), -1) << type;
    EXPECT_EQ(p.setParam("zoom_ratio", "2"), -1) << type;
    EXPECT_EQ(run(p, f), -1) << type;
  }
}

TEST(PhotoFacade, StoreLimitsAndReleaseAfterEachShot) {
  for (int type : {0, 2, 3}) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0);
    Frame f(16, 8);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(p, f), 0) << type;
    EXPECT_EQ(add(p, f), 1) << type;
    Frame out(16, 8);
    run(p, out);  // empties the store, whatever the engine makes of the frames
    for (int i = 0; i < 3; ++i) EXPECT_EQ(add(p, f), 0) << type;
    EXPECT_EQ(add(p, f), 1) << type;
  }
}

TEST(PhotoFacade, SameTypeAgainIsRefusedAndKeepsTheFrames) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  Frame f(16, 8);
  ASSERT_EQ(add(p, f), 0);
  ASSERT_EQ(add(p, f), 0);
  EXPECT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), -1);
  EXPECT_EQ(add(p, f), 0);
  EXPECT_EQ(add(p, f), 1);
  // Another type drops the held frames with the adapter (the sanitizer sees a leak otherwise).
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_DENOISER), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add(p, f), 0);
  EXPECT_EQ(add(p, f), 1);
}

TEST(PhotoFacade, SetParamPerType) {
  struct Case {
    int type;
    const char* key;
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {0, "zv_stillvane_gamma", "100", -1},
      {3, "zv_stillvane_gamma", "100", -1},
      {0, "anything", "1", -1},
      {2, "zv_stillvane_gamma", "100", 0},
      {2, "unknown", "1", 0},
      {2, nullptr, "1", 0},
      {2, "zv_stillvane_gamma", nullptr, 0},
      {2, "zv_stillvane_gamma", "-5", 0},
  };
  for (const Case& c : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(c.type)), 0);
    EXPECT_EQ(p.setParam(c.key, c.value), c.expected) << c.type << " " << (c.key ? c.key : "null");
  }
}

TEST(PhotoFacade, RefusesShotSizesThatDoNotMatchTheHeldFrames) {
  const int sizes[][2] = {{32, 24}, {0, 48}, {64, -48}, {63, 48}, {64, 47}, {46342, 46342}};
  for (int type : {0, 2, 3}) {
    for (auto [w, h] : sizes) {
      ZvPhotoProcess p;
      ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0);
      Frame f(64, 48);
      ASSERT_EQ(add(p, f), 0);
      uint8_t y[4] = {1, 2, 3, 4}, uv[2] = {5, 6};
      int ww = w, hh = h;
      EXPECT_EQ(p.doProcess(y, uv, ww, hh), -1) << type << " " << w << "x" << h;
      EXPECT_EQ(y[0] + y[3] + uv[1], 1 + 4 + 6);
      // The refused shot is over: the store is empty.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(add(p, f), 0);
    }
  }
}

TEST(PhotoFacade, NullOutputPlanesAreRefused) {
  for (int type : {0, 2, 3}) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0);
    Frame f(64, 48);
    ASSERT_EQ(add(p, f), 0);
    int w = 64, h = 48;
    EXPECT_EQ(p.doProcess(nullptr, f.uv.data(), w, h), -1) << type;
    ASSERT_EQ(add(p, f), 0);
    EXPECT_EQ(p.doProcess(f.y.data(), nullptr, w, h), -1) << type;
  }
}

// ---- photo stabiliser adapter --------------------------------------------------------------------------

// The settings the adapter hands to the engine, read back from its first log line.
std::string settings_line(ZvPhotoProcess& p) {
  Log log;
  Frame out(64, 48);
  EXPECT_EQ(run(p, out), -1);  // no frame: the engine's initialise refuses the empty buffer
  EXPECT_TRUE(log.has("ZvVideoProcess:Initialize failed!"));
  const std::string* l = log.starting("ZvVideoProcess:ZvVelnor enter stillvane_process: ");
  return l ? *l : std::string();
}

TEST(PhotoFacadeVane, KeysSetTheEngineSettings) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  EXPECT_EQ(
      settings_line(p),
      "ZvVideoProcess:ZvVelnor enter stillvane_process: 0, width: 64, height: 48, gamma: 125,saturation: "
      "160,shadowratio:0,unsharp:125,lumaNR:3,chromaNR:2");
  EXPECT_EQ(p.setParam("zv_stillvane_gamma", "200"), 0);
  EXPECT_EQ(p.setParam("zv_stillvane_gamma", "-1"), 0);        // negative: ignored
  EXPECT_EQ(p.setParam("zv_stillvane_saturation", "abc"), 0);  // atoi gives 0, stored
  EXPECT_EQ(p.setParam("zv_stillvane_shadowratio", "30"), 0);
  EXPECT_EQ(p.setParam("zv_stillvane_unsharp_level", "150"), 0);
  EXPECT_EQ(p.setParam("zv_stillvane_luma_nl_level", "1"), 0);
  EXPECT_EQ(p.setParam("zv_stillvane_chroma_nl_level", "0"), 0);
  EXPECT_EQ(p.setParam("zv_stillvane_gammaX", "7"), 0);  // no such key
  EXPECT_EQ(
      settings_line(p),
      "ZvVideoProcess:ZvVelnor enter stillvane_process: 0, width: 64, height: 48, gamma: 200,saturation: "
      "0,shadowratio:30,unsharp:150,lumaNR:1,chromaNR:0");
  // A new adapter starts from the defaults again.
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_DENOISER), 0);
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  EXPECT_NE(settings_line(p).find("gamma: 125,saturation: 160"), std::string::npos);
}

TEST(PhotoFacadeVane, ShadowRatioTheEngineRefusesFailsTheShot) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  EXPECT_EQ(p.setParam("zv_stillvane_shadowratio", "100"), 0);
  Frame a(64, 48), b(64, 48, 1, 0);
  ASSERT_EQ(add(p, a), 0);
  ASSERT_EQ(add(p, b), 0);
  Frame out(64, 48, 0, 0, 0, 9);
  const Frame before = out;
  Log log;
  EXPECT_EQ(run(p, out), -1);
  const std::string* l = log.starting("ZvVideoProcess:setGammaCorrection failed ");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->size(), std::string("ZvVideoProcess:setGammaCorrection failed 80000001!").size());
  EXPECT_EQ(l->back(), '!');
  for (int prio : log.prios) EXPECT_EQ(prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(out.y, before.y);
  EXPECT_EQ(out.uv, before.uv);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add(p, a), 0);  // the store was emptied
}

// ---- each adapter against its engine driven directly --------------------------------------------------

void engine_vane(std::vector<Frame>& frames) {
  const int n = static_cast<int>(frames.size());
  const int32_t size = velnor_ImageStabilizer3_getBufferSize(frames[0].w, frames[0].h, n, kFormat);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  velnor_ImageStabilizer3 h{};
  ASSERT_EQ(velnor_ImageStabilizer3_initialize(&h, buf.data(), size), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&h, kFormat), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setGain(&h, 124), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setSaturationCorrection(&h, 160), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&h, 125, 0, 100), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setLumaNoiseReductionLevel(&h, 3), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setChromaNoiseReductionLevel(&h, 2), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setUnSharpMaskWeight(&h, 125), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setObjBlurCorrectionLevel(&h, 3), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setObjBlurBlockSize(&h, 4), VNR_OK);
  std::vector<velnor_ImageData> d;
  for (auto& f : frames) d.push_back(f.data());
  ASSERT_EQ(velnor_ImageStabilizer3_start(&h, d.data(), n), VNR_OK);
  for (auto& img : d) {
    velnor_ImageStabilizer3MotionInfo m{};
    velnor_ImageStabilizer3_detectMotion(&h, &img, &m);
    velnor_ImageStabilizer3_render(&h, &img, &m);
  }
  velnor_ImageStabilizer3_reduceNoise(&h);
  velnor_ImageStabilizer3_enhanceImage(&h, d.data());
  ASSERT_EQ(velnor_ImageStabilizer3_finalize(&h), VNR_OK);
}

TEST(PhotoFacadeEndToEnd, StabiliserPhotoEqualsTheEngineRun) {
  std::vector<Frame> frames = {Frame(160, 120, 0, 0, 0, 1), Frame(160, 120, 2, 1, 0, 2),
                               Frame(160, 120, -1, 2, 0, 3)};
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  for (auto& f : frames) ASSERT_EQ(add(p, f), 0);
  Frame out(160, 120, 0, 0, 0, 77);
  Log log;
  ASSERT_EQ(run(p, out), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:ZvVelnor-------after -======-ok------"));
  EXPECT_TRUE(log.has("ZvVideoProcess:getObjBlurCorrectionLevel 3"));
  EXPECT_TRUE(log.has("ZvVideoProcess:getObjBlurBlockSize 4"));
  const std::vector<uint8_t> base = frames[0].y;
  engine_vane(frames);
  EXPECT_NE(frames[0].y, base);  // the engine did make a new photo
  EXPECT_EQ(out.y, frames[0].y);
  EXPECT_EQ(out.uv, frames[0].uv);
}

TEST(PhotoFacadeEndToEnd, DenoiserOutputsOnlyFrameZeroDenoised) {
  Frame f0(96, 64, 0, 0, 0, 5), f1(96, 64, 3, 3, 40, 6);
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_DENOISER), 0);
  ASSERT_EQ(add(p, f0), 0);
  ASSERT_EQ(add(p, f1), 0);
  Frame out(96, 64, 0, 0, 0, 99);
  Log log;
  ASSERT_EQ(run(p, out), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:after reduceNoise success"));

  Frame ref = f0;
  const int32_t size = velnor_NoiseReduction_getBufferSize(ref.w, ref.h, kFormat);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  velnor_NoiseReduction h{};
  ASSERT_EQ(velnor_NoiseReduction_initialize(&h, buf.data(), size), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setImageFormat(&h, kFormat), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&h, 0), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&h, 1), VNR_OK);
  const velnor_ImageData d = ref.data();
  ASSERT_EQ(velnor_NoiseReduction_start(&h, &d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&h, &d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_finalize(&h), VNR_OK);
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);
  EXPECT_NE(out.uv, f0.uv);  // the chroma filter did change the frame
}

TEST(PhotoFacadeEndToEnd, DenoiserWithoutAFrameFails) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_DENOISER), 0);
  Frame out(64, 48);
  const Frame before = out;
  Log log;
  EXPECT_EQ(run(p, out), -1);
  EXPECT_NE(log.starting("ZvVideoProcess:velnor_NoiseReduction_reduceNoise failed! ret = "), nullptr);
  EXPECT_EQ(out.y, before.y);
}

TEST(PhotoFacadeEndToEnd, NightPortraitMergeEqualsTheEngineRun) {
  Frame base(128, 96, 0, 0, 0, 11), flash(128, 96, 1, 1, 50, 12);
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_NIGHT_PORTRAIT), 0);
  ASSERT_EQ(add(p, flash), 0);
  Frame out = base;  // frame 1 of the merge is the frame in the output planes
  Log log;
  ASSERT_EQ(run(p, out), 0);
  const std::string* enter = log.starting("ZvVideoProcess:----------enter: 0, pBuffer: ");
  ASSERT_NE(enter, nullptr);
  EXPECT_NE(enter->find(", w: 128, h: 96, flashBuf: "), std::string::npos);
  char dst[64];
  std::snprintf(dst, sizeof dst, "dstYBuf: %x, dstUVBuf: %x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(out.y.data())),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(out.uv.data())));
  EXPECT_NE(enter->find(dst), std::string::npos);
  EXPECT_TRUE(log.has("ZvVideoProcess:doProcess--success: 0"));

  const int32_t size = velnor_NightPortrait_getBufferSize(128, 96, kFormat);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  velnor_NightPortrait h{};
  ASSERT_EQ(velnor_NightPortrait_initialize(&h, buf.data(), size), VNR_OK);
  ASSERT_EQ(velnor_NightPortrait_setImageFormat(&h, kFormat), VNR_OK);
  ASSERT_EQ(velnor_NightPortrait_setForegroundDetectionLevel(&h, 4), VNR_OK);
  ASSERT_EQ(velnor_NightPortrait_setMergeSmoothnessLevel(&h, 4), VNR_OK);
  Frame ref(128, 96);
  const velnor_ImageData o = ref.data(), f1 = base.data(), f2 = flash.data();
  ASSERT_EQ(velnor_NightPortrait_merge(&h, &o, &f1, &f2), VNR_OK);
  ASSERT_EQ(velnor_NightPortrait_finalize(&h), VNR_OK);
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);
  EXPECT_NE(out.y, base.y);  // the flash frame was blended in
}

TEST(PhotoFacadeEndToEnd, NightPortraitWithoutAFrameKeepsFrameOne) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_NIGHT_PORTRAIT), 0);
  Frame out(128, 96);
  const Frame before = out;
  Log log;
  EXPECT_EQ(run(p, out), -1);
  // The missing frame is logged as a null word, not as an address computed from null.
  EXPECT_NE(log.starting("ZvVideoProcess:----------enter: 0, pBuffer: "), nullptr);
  EXPECT_NE(log.lines[0].find("flashBuf: 0, "), std::string::npos);
  EXPECT_EQ(out.y, before.y);
  EXPECT_EQ(out.uv, before.uv);
}

}  // namespace
