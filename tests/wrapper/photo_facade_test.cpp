// The photo facade end to end: engine selection, the frame store through the facade, the adapters'
// parameters and log lines, and each adapter's photo against the same engine driven directly.
#include "zv_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/android_log.h"
#include "velnor_hushwell.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_lumivex.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"
#include "velnor_superresolution.h"
#include "velnor_superzoom.h"

namespace {

// The U-V chroma order. It is what the directly driven engines get unless a case asks for the V-U
// order, "YVU420_SEMIPLANAR".
constexpr const char kFormat[] = "YUV420_SEMIPLANAR";

// One semi-planar picture that owns its planes. Copying a Frame copies the pixels, so a copy can
// serve as the state before a call or as an engine's work space without touching the first one.
struct Frame {
  int w, h;
  std::vector<uint8_t> y, uv;
  // A textured scene shifted by (dx, dy), with a brightness offset and a little seeded noise.
  Frame(int width, int height, int dx = 0, int dy = 0, int bright = 0, uint32_t seed = 1)
      : w(width),
        h(height),
        y(static_cast<size_t>(width) * height),
        uv(static_cast<size_t>(width) * height / 2) {
    // The noise comes from a linear congruential sequence, so a seed gives the same picture each
    // time. With no shift or brightness offset, the luma lies between 60 and 60 + 80 + 22 + 4 =
    // 166: a checkerboard of 8-pixel fields, a fine ramp and noise of 0 to 4.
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
    // Values lie between 120 and 136. Odd bytes are offset by 5 against the even ones, so the two
    // components of a pair differ and swapping them changes the picture.
    for (size_t i = 0; i < uv.size(); ++i)
      uv[i] = static_cast<uint8_t>(128 + ((i / 2 + (i & 1) * 5) % 17) - 8);
  }
  // The result just points at this frame's vectors: the frame has to outlive it, and an engine
  // that writes through it changes this frame.
  velnor_ImageData data() {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = uv.data();
    return d;
  }
};

// Collects the log lines written while it lives. The hook is one setting for the process, and the
// destructor clears it instead of putting an earlier one back, so of two objects alive together
// the newer one gets the lines.
struct Log {
  std::vector<std::string> lines;
  std::vector<int> prios;
  Log() { vnr::platform::set_log_hook(&Log::hook, this); }
  ~Log() { vnr::platform::set_log_hook(nullptr, nullptr); }
  // The hook is a plain function, so the object arrives through ctx, the pointer registered in the
  // constructor. The tag is checked here for each line, which spares the tests from doing it.
  static void hook(void* ctx, int prio, const char* tag, const char* text) {
    auto* self = static_cast<Log*>(ctx);
    EXPECT_STREQ(tag, "ZvVideoProcess");
    self->lines.emplace_back(text);
    self->prios.push_back(prio);
  }
  // Compares whole lines, including a trailing line break where the adapter logs one.
  bool has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  // Gives the first line with the prefix, or null. The pointer leads into lines, so it must not be
  // used after another line has been logged, because the vector may then have moved its elements.
  const std::string* starting(const std::string& prefix) const {
    for (const auto& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) return &l;
    return nullptr;
  }
};

// Hands a frame to the facade. The result is 0 when it was stored, 1 when the store is full and -1
// when there is no engine.
int add(ZvPhotoProcess& p, Frame& f) {
  int w = f.w, h = f.h;
  return p.addYuvBuf(f.y.data(), f.uv.data(), w, h);
}

// Takes a photo of the size of the output frame. Adapters that write twice the input size need the
// input size instead, so their tests call doProcess directly.
int run(ZvPhotoProcess& p, Frame& out) {
  int w = out.w, h = out.h;
  return p.doProcess(out.y.data(), out.uv.data(), w, h);
}

// ---- selection and store ------------------------------------------------------------------------------

TEST(PhotoFacade, WithoutAnEngineEveryCallButSelectionFails) {
  // A new facade has no engine yet, so storing, setting a parameter and taking a photo all answer
  // -1.
  ZvPhotoProcess p;
  Frame f(16, 8);
  EXPECT_EQ(add(p, f), -1);
  EXPECT_EQ(p.setParam("zv_stillvane_gamma", "100"), -1);
  EXPECT_EQ(run(p, f), -1);
  // Numbers outside the table leave no engine.
  for (int type : {8, -1, 100}) {
    // Choosing an unknown number still answers 0. That it selected nothing shows only in the calls
    // that follow.
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0) << type;
    EXPECT_EQ(add(p, f), -1) << type;
    EXPECT_EQ(p.setParam("zoom_ratio", "2"), -1) << type;
    EXPECT_EQ(run(p, f), -1) << type;
  }
}

TEST(PhotoFacade, StoreLimitsAndReleaseAfterEachShot) {
  // {type, frames held at most, output scale}: the super-resolution adapters write twice the size.
  const int cases[][3] = {{0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}, {4, 4, 2}, {6, 1, 2}, {7, 4, 1}};
  // Type 5 is left out because its store is not emptied by a shot; it has a test of its own.
  for (auto [type, limit, scale] : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0);
    Frame f(32, 32);
    for (int i = 0; i < limit; ++i) ASSERT_EQ(add(p, f), 0) << type;
    // Asked twice, to show that a refusal changes nothing: the store stays full and the answer
    // stays 1.
    EXPECT_EQ(add(p, f), 1) << type;
    EXPECT_EQ(add(p, f), 1) << type;
    // The shot is given the input size, but the planes need room for the scaled photo: 64x64 for
    // types 4 and 6.
    Frame out(32 * scale, 32 * scale);
    int w = 32, h = 32;
    p.doProcess(out.y.data(), out.uv.data(), w, h);  // empties the store, whatever the engine makes of it
    for (int i = 0; i < limit; ++i) EXPECT_EQ(add(p, f), 0) << type;
    EXPECT_EQ(add(p, f), 1) << type;
  }
}

TEST(PhotoFacade, ZoomStoreIsReleasedOnlyWithTheAdapter) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_ZOOM), 0);
  // Needed for the shot to succeed, since the ratio an adapter starts with, 1.0, is refused.
  ASSERT_EQ(p.setParam("zoom_ratio", "2"), 1);
  Frame f(64, 48);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add(p, f), 0);
  EXPECT_EQ(add(p, f), 1);
  Frame out(64, 48);
  EXPECT_EQ(run(p, out), 0);
  EXPECT_EQ(add(p, f),
            1);  // still full; the destructor frees the copies (the sanitizer sees a leak otherwise)
}

TEST(PhotoFacade, SameTypeAgainIsRefusedAndKeepsTheFrames) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  Frame f(16, 8);
  ASSERT_EQ(add(p, f), 0);
  ASSERT_EQ(add(p, f), 0);
  // The answer is -1, but the adapter and its two frames stay, so a third frame still fits and a
  // fourth does not.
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
  // The answer depends on the type as much as on the key. Types 0, 1, 3, 4 and 6 answer -1 here.
  // Types 2 and 7 answer 0 even for unknown keys and null arguments, so 0 does not mean that a
  // value was stored. Type 5 answers 1 for a zoom ratio and 0 for the rest, and 1 does not promise
  // that the ratio can be used: 0.5 is taken here but refused at the shot.
  const Case cases[] = {
      {0, "zv_stillvane_gamma", "100", -1},
      {3, "zv_stillvane_gamma", "100", -1},
      {0, "anything", "1", -1},
      {2, "zv_stillvane_gamma", "100", 0},
      {2, "unknown", "1", 0},
      {2, nullptr, "1", 0},
      {2, "zv_stillvane_gamma", nullptr, 0},
      {2, "zv_stillvane_gamma", "-5", 0},
      {1, "zoom_ratio", "2", -1},
      {4, "zoom_ratio", "2", -1},
      {6, "zoom_ratio", "2", -1},
      {5, "zoom_ratio", "2", 1},
      {5, "zoom_ratio", "0.5", 1},
      {5, "yuv_format", "nv21", 0},
      {5, "yuv_format", "i420", 0},
      {5, "zv_stillvane_gamma", "100", 0},
      {5, nullptr, "2", 0},
      {5, "zoom_ratio", nullptr, 0},
      {7, "zv_hushwell_nthreads", "4", 0},
      {7, "zv_hushwell_sharpen_level", "17", 0},  // refused only by the engine, at the next shot
      {7, "zv_yuv_format", "i420", 0},
      {7, "zoom_ratio", "2", 0},
      {7, nullptr, "1", 0},
      {7, "zv_hushwell_obj_level", nullptr, 0},
  };
  for (const Case& c : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(c.type)), 0);
    EXPECT_EQ(p.setParam(c.key, c.value), c.expected) << c.type << " " << (c.key ? c.key : "null");
  }
}

TEST(PhotoFacade, RefusesShotSizesThatDoNotMatchTheHeldFrames) {
  // The first size is valid but not the size of the held frame. The others are zero, negative, odd
  // in one direction, or too large: 46342 squared no longer fits in a signed 32-bit int.
  const int sizes[][2] = {{32, 24}, {0, 48}, {64, -48}, {63, 48}, {64, 47}, {46342, 46342}};
  for (int type : {0, 1, 2, 3, 4, 7}) {
    for (auto [w, h] : sizes) {
      ZvPhotoProcess p;
      ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0);
      Frame f(64, 48);
      ASSERT_EQ(add(p, f), 0);
      // The planes are far smaller than any photo, so a refusal that came after the first writes
      // would run past them. The sum below checks that the bytes are unchanged.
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
  for (int type : {0, 1, 2, 3, 4, 7}) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(static_cast<enumPhotoType>(type)), 0);
    Frame f(64, 48);
    ASSERT_EQ(add(p, f), 0);
    int w = 64, h = 48;
    EXPECT_EQ(p.doProcess(nullptr, f.uv.data(), w, h), -1) << type;
    // A refused shot ends like any other and empties the store, so the second half needs a new
    // frame.
    ASSERT_EQ(add(p, f), 0);
    EXPECT_EQ(p.doProcess(f.y.data(), nullptr, w, h), -1) << type;
  }
}

// ---- photo stabiliser adapter --------------------------------------------------------------------------

// The settings the adapter hands to the engine, read back from its first log line.
std::string settings_line(ZvPhotoProcess& p) {
  // The shot is meant to fail: with no frame held the engine cannot be initialised, yet the
  // settings have been logged by then. That makes the current settings readable without a photo.
  Log log;
  Frame out(64, 48);
  EXPECT_EQ(run(p, out), -1);  // no frame: the engine's initialise refuses the empty buffer
  EXPECT_TRUE(log.has("ZvVideoProcess:Initialize failed!"));
  const std::string* l = log.starting("ZvVideoProcess:ZvVelnor enter stillvane_process: ");
  // Returned as a copy, because the line belongs to the Log that ends here. If there was no such
  // line, the empty string makes the caller's comparison fail.
  return l ? *l : std::string();
}

TEST(PhotoFacadeVane, KeysSetTheEngineSettings) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  EXPECT_EQ(
      settings_line(p),
      "ZvVideoProcess:ZvVelnor enter stillvane_process: 0, width: 64, height: 48, gamma: 125,saturation: "
      "160,shadowratio:0,unsharp:125,lumaNR:3,chromaNR:2");
  // From here on keys are set on an adapter that has already had a failed shot; its settings have
  // to survive that and change key by key.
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
  // Choosing the stabiliser while it is active would be refused, so the way to a fresh adapter
  // leads through another type.
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  EXPECT_NE(settings_line(p).find("gamma: 125,saturation: 160"), std::string::npos);
}

TEST(PhotoFacadeVane, ShadowRatioTheEngineRefusesFailsTheShot) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_STILL_VANE), 0);
  // The adapter stores 100 without complaint. The engine refuses it later, when the gamma
  // correction is set, so the error shows at the shot.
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
  // The status is checked by its width alone: the line must be as long as one with eight digits
  // and end with the exclamation mark.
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
  // The format and all the levels are set between initialise and start, and the handle works in
  // buf, which therefore has to live until finalize.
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
  // Frame by frame, the first one included: the motion found for an image is used to render that
  // same image before the next one is looked at.
  for (auto& img : d) {
    velnor_ImageStabilizer3MotionInfo m{};
    velnor_ImageStabilizer3_detectMotion(&h, &img, &m);
    velnor_ImageStabilizer3_render(&h, &img, &m);
  }
  // Noise reduction and enhancement work on the merged result, so they follow after the last frame
  // has been rendered.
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
  // Seed 77 gives other noise than the three frames have, so the expected photo cannot come from
  // what the output planes held before.
  Frame out(160, 120, 0, 0, 0, 77);
  Log log;
  ASSERT_EQ(run(p, out), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:ZvVelnor-------after -======-ok------"));
  EXPECT_TRUE(log.has("ZvVideoProcess:getObjBlurCorrectionLevel 3"));
  EXPECT_TRUE(log.has("ZvVideoProcess:getObjBlurBlockSize 4"));
  // Saved before the direct run, which overwrites frames[0]. The adapter ran first, but on its own
  // copies, so the frames are still as they were made.
  const std::vector<uint8_t> base = frames[0].y;
  engine_vane(frames);
  EXPECT_NE(frames[0].y, base);  // the engine did make a new photo
  EXPECT_EQ(out.y, frames[0].y);
  EXPECT_EQ(out.uv, frames[0].uv);
}

TEST(PhotoFacadeEndToEnd, DenoiserOutputsOnlyFrameZeroDenoised) {
  // The second frame is shifted by 3 pixels and 40 levels brighter, so any share of it in the
  // result would spoil the comparison with frame zero.
  Frame f0(96, 64, 0, 0, 0, 5), f1(96, 64, 3, 3, 40, 6);
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_DENOISER), 0);
  ASSERT_EQ(add(p, f0), 0);
  ASSERT_EQ(add(p, f1), 0);
  Frame out(96, 64, 0, 0, 0, 99);
  Log log;
  ASSERT_EQ(run(p, out), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:after reduceNoise success"));

  // The engine gets the same image for start and reduceNoise and filters it in place, so it works
  // on a copy and f0 stays available for the last check.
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
  // With an empty store the failure comes from the noise-reduction call, as the log line shows,
  // and the output planes keep their content.
  EXPECT_EQ(run(p, out), -1);
  EXPECT_NE(log.starting("ZvVideoProcess:velnor_NoiseReduction_reduceNoise failed! ret = "), nullptr);
  EXPECT_EQ(out.y, before.y);
}

TEST(PhotoFacadeEndToEnd, NightPortraitMergeEqualsTheEngineRun) {
  Frame base(128, 96, 0, 0, 0, 11), flash(128, 96, 1, 1, 50, 12);
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_NIGHT_PORTRAIT), 0);
  // The flash frame is the one that is stored. The other picture of the merge is not added but
  // waits in the output planes.
  ASSERT_EQ(add(p, flash), 0);
  Frame out = base;  // frame 1 of the merge is the frame in the output planes
  Log log;
  ASSERT_EQ(run(p, out), 0);
  const std::string* enter = log.starting("ZvVideoProcess:----------enter: 0, pBuffer: ");
  ASSERT_NE(enter, nullptr);
  EXPECT_NE(enter->find(", w: 128, h: 96, flashBuf: "), std::string::npos);
  char dst[64];
  // The log prints addresses as 32-bit hexadecimal numbers, so on a 64-bit platform just the low
  // half appears and the expected text has to cut the pointer the same way.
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
  // The direct run writes to planes of its own, while the adapter has frame 1 and the result in
  // the same ones. Equal results show that sharing them does no harm.
  Frame ref(128, 96);
  // The order matters: o receives the photo, f1 is the frame from the output planes and f2 the
  // flash frame.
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
  // The shot fails for lack of a stored frame, but the entry line is still written first, so
  // lines[0] is the one to look at.
  EXPECT_EQ(run(p, out), -1);
  // The missing frame is logged as a null word, not as an address computed from null.
  EXPECT_NE(log.starting("ZvVideoProcess:----------enter: 0, pBuffer: "), nullptr);
  EXPECT_NE(log.lines[0].find("flashBuf: 0, "), std::string::npos);
  EXPECT_EQ(out.y, before.y);
  EXPECT_EQ(out.uv, before.uv);
}

// ---- HDR adapter -----------------------------------------------------------------------------------

TEST(PhotoFacadeEndToEnd, HdrMergeEqualsTheEngineRunInStepMode) {
  // Three exposures of the same unshifted scene: normal, 50 levels darker and 60 levels brighter,
  // each with noise of its own.
  std::vector<Frame> frames = {Frame(160, 120, 0, 0, 0, 21), Frame(160, 120, 0, 0, -50, 22),
                               Frame(160, 120, 0, 0, 60, 23)};
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_HDR), 0);
  for (auto& f : frames) ASSERT_EQ(add(p, f), 0);
  Frame out(160, 120, 0, 0, 0, 99);
  Log log;
  ASSERT_EQ(run(p, out), 0);
  EXPECT_TRUE(
      log.has(std::string("ZvVideoProcess:HDR Version: ") + velnor_Lumivex_getVersion() + " size: 3"));
  EXPECT_TRUE(log.has("ZvVideoProcess:after hdr merge success"));

  // The engine driven directly: the frames are its work space and the photo lands in frame 0.
  std::vector<Frame> ref = frames;
  const int32_t size = velnor_Lumivex_getBufferSize(160, 120, kFormat);
  ASSERT_GT(size, 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:after getBufferSize buffer size: " + std::to_string(size)));
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  // This engine's handle is itself a pointer that initialise fills in, so it starts as null.
  velnor_Lumivex h = nullptr;
  ASSERT_EQ(velnor_Lumivex_initialize(&h, buf.data(), size, 0, nullptr), VNR_OK);
  ASSERT_EQ(velnor_Lumivex_setImageFormat(&h, kFormat), VNR_OK);
  std::vector<velnor_ImageData> d;
  for (auto& f : ref) d.push_back(f.data());
  // The engine takes an array of pointers to images. They point into d, so d has to be complete
  // before they are taken, because growing it could move the elements.
  velnor_ImageData* ptrs[3] = {&d[0], &d[1], &d[2]};
  // The first image is both the output and the first input, which is why the direct run uses
  // copies of the frames.
  ErrorCode status = velnor_Lumivex_merge(&h, &d[0], ptrs, 3);
  int steps = 0;
  // Status 1 means that the merge has more to do. Any other value ends the loop, and the check
  // after it separates success from an error.
  while (status == 1) {
    status = velnor_Lumivex_process(&h);
    ++steps;
  }
  ASSERT_EQ(status, VNR_OK);
  EXPECT_GT(steps, 1);  // the merge did take several slices
  ASSERT_EQ(velnor_Lumivex_finalize(&h), VNR_OK);
  EXPECT_EQ(out.y, ref[0].y);
  EXPECT_EQ(out.uv, ref[0].uv);
  EXPECT_NE(out.y, frames[0].y);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add(p, frames[0]), 0);  // the store was emptied
}

TEST(PhotoFacadeEndToEnd, HdrFailuresLeaveTheOutputAlone) {
  struct Case {
    int w, h, frames;
    const char* line;
  };
  const Case cases[] = {
      {160, 120, 0, "ZvVideoProcess:Process failed! ret = "},   // no frame: the merge refuses
      {64, 48, 2, "ZvVideoProcess:Initialize failed! ret = "},  // below the engine's smallest size
  };
  for (const Case& c : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_PHOTO_HDR), 0);
    Frame f(c.w, c.h);
    for (int i = 0; i < c.frames; ++i) ASSERT_EQ(add(p, f), 0);
    Frame out(c.w, c.h, 0, 0, 0, 5);
    const Frame before = out;
    Log log;
    EXPECT_EQ(run(p, out), -1) << c.w;
    EXPECT_NE(log.starting(c.line), nullptr) << c.w;
    EXPECT_EQ(out.y, before.y);
    EXPECT_EQ(out.uv, before.uv);
    // In the second case two frames were held, so three more fit only because the failed shot
    // emptied the store.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(add(p, f), 0);
  }
}

// ---- zoom adapters ---------------------------------------------------------------------------------

// The zoom engine driven directly as the adapter drives it: `frame` zoomed by `ratio` into `out`
// (mode 2, sharpness 4096, deblurring level 50, centred rectangle fitted inside).
template <bool Second>
void engine_zoom(Frame& in, Frame& out, float ratio, const char* format) {
  // Second selects the other engine's set of functions. This works because the two functions of
  // each pair have the same type and both sets use the same handle and parameter types.
  auto bufsize = Second ? velnor_SuperZoom2_getBufferSize : velnor_SuperZoom_getBufferSize;
  auto init = Second ? velnor_SuperZoom2_initialize : velnor_SuperZoom_initialize;
  auto rectBy = Second ? velnor_SuperZoom2_getRectByParam : velnor_SuperZoom_getRectByParam;
  auto setp = Second ? velnor_SuperZoom2_setParam : velnor_SuperZoom_setParam;
  auto proc = Second ? velnor_SuperZoom2_process : velnor_SuperZoom_process;
  auto fin = Second ? velnor_SuperZoom2_finalize : velnor_SuperZoom_finalize;
  const int32_t size = bufsize(out.w, out.h, in.w, in.h, in.w, in.h, format);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  velnor_SuperZoom h{};
  ASSERT_EQ(init(&h, buf.data(), size, out.w, out.h, in.w, in.h, in.w, in.h, format), VNR_OK);
  velnor_SuperZoomParam param{};
  // The defaults come first, since setting them fills the whole structure and would overwrite the
  // two values changed below.
  ASSERT_EQ(velnor_SuperZoomParam_setDefault(&param, 2), VNR_OK);
  param.sharpness = 4096;
  param.deblurLevel = 50;
  velnor_Rect rect{};
  // The rectangle is centred on the input: for 96x64 the centre is (48, 32). The same ratio is
  // used in both directions.
  ASSERT_EQ(rectBy(&h, &rect, static_cast<float>(in.w >> 1), static_cast<float>(in.h >> 1), ratio, ratio, 0),
            VNR_OK);
  ASSERT_EQ(setp(&h, &param), VNR_OK);
  const velnor_ImageData o = out.data(), i = in.data();
  ASSERT_EQ(proc(&h, &o, &i, &rect, 0), VNR_OK);
  ASSERT_EQ(fin(&h), VNR_OK);
}

size_t count_starting(const Log& log, const std::string& prefix) {
  size_t k = 0;
  // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
  for (const auto& l : log.lines) k += l.compare(0, prefix.size(), prefix) == 0;
  return k;
}

TEST(PhotoFacadeZoom, RatioIsCappedAt16AndTheZoomEqualsTheEngineRun) {
  struct Case {
    const char* ratio;
    float used;
    const char* yuvFormat;
    const char* format;
  };
  // 20 is cut to 16, the other ratios stay. The chroma order goes from "nv21" to the V-U format
  // and from "nv12" to the U-V format, which is also what is used when none is set.
  const Case cases[] = {
      {"20", 16.0f, nullptr, "YUV420_SEMIPLANAR"},
      {"2", 2.0f, "nv21", "YVU420_SEMIPLANAR"},
      {"1.5", 1.5f, "nv12", "YUV420_SEMIPLANAR"},
  };
  for (const Case& c : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_ZOOM), 0);
    // The log has to be in place before the ratio is set, because the line with the ratio is
    // written by setParam and not by the shot.
    Log log;
    EXPECT_EQ(p.setParam("zoom_ratio", c.ratio), 1);
    if (c.yuvFormat) {
      EXPECT_EQ(p.setParam("yuv_format", c.yuvFormat), 0);
    }
    char line[64];
    std::snprintf(line, sizeof line, "setParam(): zoom_ratio is %f", static_cast<double>(c.used));
    EXPECT_TRUE(log.has(line)) << c.ratio;
    Frame in(96, 64, 0, 0, 0, 31);
    // The zoom is done in place and no frame is added. The copy leaves in untouched for the direct
    // run.
    Frame out = in;  // the frame to zoom is the one in the output planes
    ASSERT_EQ(run(p, out), 0) << c.ratio;
    EXPECT_NE(log.starting(std::string("doProcess(): deblur_level = 50, format = ") + c.format), nullptr);
    for (int prio : log.prios) EXPECT_EQ(prio, ANDROID_LOG_DEBUG);
    Frame ref(96, 64);
    engine_zoom<false>(in, ref, c.used, c.format);
    EXPECT_EQ(out.y, ref.y) << c.ratio;
    EXPECT_EQ(out.uv, ref.uv) << c.ratio;
    EXPECT_NE(out.y, in.y);
  }
}

TEST(PhotoFacadeZoom, RefusalsLeaveTheFrameAlone) {
  struct Case {
    const char* ratio;
    int w, h;
  };
  // The ratio has to be above 1, and the sizes fail for being odd or too large: 31 and 33 are odd,
  // 8194 is tried in both directions.
  const Case cases[] = {
      {"1.0", 64, 48},    // no zoom
      {nullptr, 64, 48},  // the ratio as constructed, 1.0
      {"0.5", 64, 48},   {"2", 31, 48}, {"2", 64, 8194}, {"2", 8194, 64}, {"2", 66, 33},
  };
  for (const Case& c : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_ZOOM), 0);
    if (c.ratio) p.setParam("zoom_ratio", c.ratio);
    // For the very large sizes a 64 pixel side is enough, because the call has to be refused
    // before it touches a pixel.
    Frame out(c.w > 1000 ? 64 : c.w, c.h > 1000 ? 64 : c.h, 0, 0, 0, 3);
    const Frame before = out;
    int w = c.w, h = c.h;
    EXPECT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), -1) << c.w << "x" << c.h;
    EXPECT_EQ(out.y, before.y);
    EXPECT_EQ(out.uv, before.uv);
  }
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_ZOOM), 0);
  p.setParam("zoom_ratio", "2");
  Frame f(64, 48);
  int w = 64, h = 48;
  // With a usable ratio and size, each null plane on its own must still lead to a refusal.
  EXPECT_EQ(p.doProcess(nullptr, f.uv.data(), w, h), -1);
  EXPECT_EQ(p.doProcess(f.y.data(), nullptr, w, h), -1);
}

TEST(PhotoFacadeZoom, BuffersAreKeptWhileTheSizeStays) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_ZOOM), 0);
  ASSERT_EQ(p.setParam("zoom_ratio", "2"), 1);
  const std::string work = "doProcess(): malloc work buffer ", copy = "doProcess(): malloc input copy ";
  struct Step {
    int w, h;
    size_t allocations;
  };
  // 64x96 has as many pixels as 96x64, 6144, and still counts as a new size, so the width and
  // height decide and not the byte count. Going back to 96x64 allocates again, so just the latest
  // buffers are kept.
  const Step steps[] = {{96, 64, 1}, {96, 64, 0}, {96, 64, 0}, {64, 96, 1}, {96, 64, 1}};
  for (const Step& s : steps) {
    Frame in(s.w, s.h, 0, 0, 0, 8), out = in;
    // A new log for each step, so the counts cover this one shot.
    Log log;
    ASSERT_EQ(run(p, out), 0);
    EXPECT_EQ(count_starting(log, work), s.allocations) << s.w << "x" << s.h;
    EXPECT_EQ(count_starting(log, copy), s.allocations) << s.w << "x" << s.h;
    // A kept work buffer is cleared again: every photo equals a fresh engine run.
    Frame ref(s.w, s.h);
    engine_zoom<false>(in, ref, 2.0f, kFormat);
    EXPECT_EQ(out.y, ref.y);
    EXPECT_EQ(out.uv, ref.uv);
  }
}

TEST(PhotoFacadeZoom, ARectangleOfAnotherAspectLeavesBlackColumns) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_ZOOM), 0);
  // With this ratio the rectangle fitted into 320x240 does not fill the full width, and the last
  // two columns of the photo are left over.
  ASSERT_EQ(p.setParam("zoom_ratio", "2.06"), 1);
  Frame in(320, 240, 0, 0, 0, 4), out = in;
  ASSERT_EQ(run(p, out), 0);
  for (int r = 0; r < 240; ++r) {
    const uint8_t* row = out.y.data() + static_cast<size_t>(r) * 320;
    EXPECT_EQ(row[318], 0) << r;
    EXPECT_EQ(row[319], 0) << r;
    // The darkest source pixel is 60, so a zero here would mean that the black part is wider than
    // two columns.
    EXPECT_NE(row[317], 0) << r;
  }
  for (int r = 0; r < 120; ++r) {
    // A chroma row has 320 bytes for 160 pairs, so bytes 318 and 319 are the pair belonging to the
    // two black luma columns. 128 is neutral chroma, where 0 would be a strong colour.
    const uint8_t* row = out.uv.data() + static_cast<size_t>(r) * 320;
    EXPECT_EQ(row[318], 128) << r;
    EXPECT_EQ(row[319], 128) << r;
  }
  Frame ref(320, 240);
  engine_zoom<false>(in, ref, 2.06f, kFormat);
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);
}

TEST(PhotoFacadeZoom, FastZoomDoublesTheHeldFrame) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_RESOLUTION_FAST), 0);
  Frame in(100, 60, 0, 0, 0, 41);
  Log log;
  ASSERT_EQ(add(p, in), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:SuperResolutionFast addYuvBuffer begin"));
  EXPECT_TRUE(log.has("ZvVideoProcess:SuperResolutionFast addYuvBuffer end"));
  // The output is 200x120, but the call below gets the input size, 100x60, which must match the
  // held frame.
  Frame out(200, 120, 0, 0, 0, 42);
  int w = 100, h = 60;
  ASSERT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:deblur_level = 50,format=YVU420_SEMIPLANAR"));
  EXPECT_TRUE(log.has("ZvVideoProcess:SuperResolutionFast do end"));
  EXPECT_EQ(count_starting(log, "ZvVideoProcess:memory malloc( buffer_size )"), 1u);
  Frame ref(200, 120);
  // This adapter uses the second engine, a fixed ratio of 2 and the V-U order, although no
  // parameter was set.
  engine_zoom<true>(in, ref, 2.0f, "YVU420_SEMIPLANAR");
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);

  // The store was emptied; a second photo of the same size keeps the work buffer.
  Frame in2(100, 60, 3, 1, 10, 43);
  ASSERT_EQ(add(p, in2), 0);
  // Takes the hook over from the first log, so the count of 0 refers to the second shot alone.
  Log log2;
  ASSERT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), 0);
  EXPECT_EQ(count_starting(log2, "ZvVideoProcess:memory malloc( buffer_size )"), 0u);
  engine_zoom<true>(in2, ref, 2.0f, "YVU420_SEMIPLANAR");
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);
}

TEST(PhotoFacadeZoom, FastZoomRefusalsKeepTheHeldFrame) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_RESOLUTION_FAST), 0);
  Frame in(64, 48, 0, 0, 0, 51);
  ASSERT_EQ(add(p, in), 0);
  Frame out(128, 96, 0, 0, 0, 52);
  const Frame before = out;
  // Two sizes with an odd width, one too high, and one valid size that differs from the held
  // frame. All of them are reported with the same message.
  const int sizes[][2] = {{31, 48}, {64, 8194}, {65, 48}, {32, 48}};  // the last is not the held size
  for (auto [w, h] : sizes) {
    Log log;
    int ww = w, hh = h;
    EXPECT_EQ(p.doProcess(out.y.data(), out.uv.data(), ww, hh), -1) << w << "x" << h;
    char line[96];
    std::snprintf(line, sizeof line, "ZvVideoProcess:Error : Unsupported input image size (%dx%d)\n", w, h);
    EXPECT_TRUE(log.has(line)) << w << "x" << h;
  }
  int w = 64, h = 48;
  {
    Log log;
    // The size is right this time and the plane is missing. The shot gets as far as logging the
    // ratio and is then refused.
    EXPECT_EQ(p.doProcess(nullptr, out.uv.data(), w, h), -1);
    EXPECT_TRUE(log.has("ZvVideoProcess:doProcess_zoom_ratio = 2.000000"));
  }
  EXPECT_EQ(out.y, before.y);
  // Unlike the types that empty their store after a refused shot, this one keeps its single frame:
  // a second frame does not fit, and the next valid call still makes the photo.
  EXPECT_EQ(add(p, in), 1);  // still held
  ASSERT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), 0);
  Frame ref(128, 96);
  engine_zoom<true>(in, ref, 2.0f, "YVU420_SEMIPLANAR");
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);
}

TEST(PhotoFacadeZoom, FastZoomWithoutAFrameGivesTheEngineStatus) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_RESOLUTION_FAST), 0);
  Frame out(128, 96, 0, 0, 0, 53);
  const Frame before = out;
  int w = 64, h = 48;
  // With no frame held, the engine's own status comes back instead of the -1 used for refused
  // sizes and planes.
  EXPECT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), static_cast<int>(VNR_ERROR_PARAM));
  EXPECT_EQ(out.y, before.y);
}

// ---- super-resolution adapter ----------------------------------------------------------------------

TEST(PhotoFacadeEndToEnd, SuperResolutionOfFourFramesEqualsTheEngineRun) {
  const char* vu = "YVU420_SEMIPLANAR";
  // The frames are displaced by the four combinations of 0 and 1 pixel in each direction, and each
  // has its own noise.
  std::vector<Frame> frames = {Frame(640, 480, 0, 0, 0, 61), Frame(640, 480, 1, 0, 0, 62),
                               Frame(640, 480, 0, 1, 0, 63), Frame(640, 480, 1, 1, 0, 64)};
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_RESOLUTION), 0);
  Log log;
  // The log is already active, so it also catches the lines written while frames are stored.
  for (auto& f : frames) ASSERT_EQ(add(p, f), 0);
  EXPECT_EQ(add(p, frames[0]), 1);
  EXPECT_TRUE(log.has("Pellandrock ZV_ADD_YUV_BUFFER_COPYDATA END"));
  EXPECT_TRUE(log.has("addYuvBuffer(): after, wh is 640x480"));
  // The output planes are exactly 1280x960: the sanitizer sees any byte written beyond them.
  Frame out(1280, 960, 0, 0, 0, 65);
  int w = 640, h = 480;
  ASSERT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), 0);
  EXPECT_TRUE(log.has("process(): call velnor_SuperResolution_initialize,  the ret is 0"));
  EXPECT_TRUE(log.has("process(): call velnor_SuperResolution_getOutputImage, the resut is 0"));
  for (int prio : log.prios) EXPECT_EQ(prio, ANDROID_LOG_DEBUG);

  // The arguments are the input size, the output size, the number of frames and two factors, then
  // the format. Initialise has to get the same values, since the buffer is sized for them.
  const int32_t size = velnor_SuperResolution_getBufferSize(640, 480, 1280, 960, 4, 2.0f, 1.0f, vu);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  velnor_SuperResolution hd{};
  ASSERT_EQ(velnor_SuperResolution_initialize(&hd, buf.data(), size, 640, 480, 1280, 960, 4, 2.0f, 1.0f, vu),
            VNR_OK);
  for (auto& f : frames) {
    // The descriptor lasts for one round of the loop, while the pixels it points to stay in frames
    // until the photo is made.
    const velnor_ImageData d = f.data();
    ASSERT_EQ(velnor_SuperResolution_addImage(&hd, &d), VNR_OK);
  }
  Frame ref(1280, 960);
  const velnor_ImageData o = ref.data();
  ASSERT_EQ(velnor_SuperResolution_getOutputImage(&hd, &o), VNR_OK);
  ASSERT_EQ(velnor_SuperResolution_finalize(&hd), VNR_OK);
  EXPECT_EQ(out.y, ref.y);
  EXPECT_EQ(out.uv, ref.uv);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(add(p, frames[0]), 0);  // the store was emptied
}

TEST(PhotoFacadeEndToEnd, SuperResolutionWithoutAFrameFails) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_SUPER_RESOLUTION), 0);
  Frame out(128, 96, 0, 0, 0, 66);
  const Frame before = out;
  int w = 64, h = 48;
  // Valid planes and an even size, so the missing frame is what makes the shot fail; here the
  // answer is -1 and not an engine status.
  EXPECT_EQ(p.doProcess(out.y.data(), out.uv.data(), w, h), -1);
  EXPECT_EQ(out.y, before.y);
}

// ---- multi-frame noise-reduction adapter ----------------------------------------------------------

struct HushwellSettings {
  // The initialisers in the tables below follow this order. The five numbers have the same type,
  // so two exchanged values would compile without a warning.
  const char* format;
  int threads, luma, chroma, sharpen, obj;
};

// The burst merged by the engine driven directly with these settings.
void engine_hushwell(std::vector<Frame>& frames, Frame& out, const HushwellSettings& s) {
  // The size comes from the output frame and the count from the burst. The buffer depends on the
  // count, so the same n goes to getBufferSize and to initialise.
  const int w = out.w, h = out.h, n = static_cast<int>(frames.size());
  const int32_t size = velnor_Hushwell_getBufferSize(w, h, n, s.format);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  velnor_Hushwell hd{};
  ASSERT_EQ(velnor_Hushwell_initialize(&hd, buf.data(), size, w, h, n, s.format, s.threads), VNR_OK);
  // The four levels are set after initialise and before start, and start receives the output image
  // before process receives the burst.
  ASSERT_EQ(velnor_Hushwell_setSharpenLevel(&hd, static_cast<uint32_t>(s.sharpen)), VNR_OK);
  ASSERT_EQ(velnor_Hushwell_setLumaNoiseReductionLevel(&hd, static_cast<uint32_t>(s.luma)), VNR_OK);
  ASSERT_EQ(velnor_Hushwell_setChromaNoiseReductionLevel(&hd, static_cast<uint32_t>(s.chroma)), VNR_OK);
  ASSERT_EQ(velnor_Hushwell_setObjBlurCorrectionLevel(&hd, static_cast<uint32_t>(s.obj)), VNR_OK);
  const velnor_ImageData o = out.data();
  ASSERT_EQ(velnor_Hushwell_start(&hd, &o), VNR_OK);
  std::vector<velnor_ImageData> d;
  for (auto& f : frames) d.push_back(f.data());
  ASSERT_EQ(velnor_Hushwell_process(&hd, d.data()), VNR_OK);
  ASSERT_EQ(velnor_Hushwell_finalize(&hd), VNR_OK);
}

// fmt has to contain exactly one %d, and the line is cut at 95 characters.
std::string hsw_line(const char* fmt, int value) {
  char line[96];
  std::snprintf(line, sizeof line, fmt, value);
  return line;
}

TEST(PhotoFacadeEndToEnd, HushwellMergeEqualsTheEngineRun) {
  struct Case {
    int frames;
    std::vector<std::pair<const char*, const char*>> params;
    HushwellSettings expected;
  };
  // The first row gives the values used when no key is set: U-V order, 2 threads, luma 2, chroma
  // 1, sharpening 8 and object level 3. The later rows list the whole set again, with the changed
  // values in place.
  const Case cases[] = {
      {4, {}, {"YUV420_SEMIPLANAR", 2, 2, 1, 8, 3}},
      {4,
       {{"zv_yuv_format", "nv21"},
        {"zv_hushwell_nthreads", "1"},
        {"zv_hushwell_luma_nl_level", "4"},
        {"zv_hushwell_chroma_nl_level", "3"},
        {"zv_hushwell_sharpen_level", "16"},
        {"zv_hushwell_obj_level", "7"}},
       {"YVU420_SEMIPLANAR", 1, 4, 3, 16, 7}},
      // "i420" is ignored; a later "nv12" selects the U-V order again.
      {3,
       {{"zv_yuv_format", "nv21"},
        {"zv_yuv_format", "i420"},
        {"zv_yuv_format", "nv12"},
        {"zv_hushwell_nthreads", "5"},
        {"zv_hushwell_sharpen_level", "0"},
        {"zv_hushwell_obj_level", "0"}},
       {"YUV420_SEMIPLANAR", 5, 2, 1, 0, 0}},
      {1, {{"zv_hushwell_luma_nl_level", "0"}}, {"YUV420_SEMIPLANAR", 2, 0, 1, 8, 3}},
  };
  for (const Case& c : cases) {
    std::vector<Frame> frames;
    // i & 1 and i >> 1 give the shifts (0,0), (1,0), (0,1) and (1,1), and the seeds run from 71
    // on, so no two frames are alike.
    for (int i = 0; i < c.frames; ++i)
      frames.emplace_back(64, 48, i & 1, i >> 1, 0, static_cast<uint32_t>(71 + i));
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_PHOTO_HUSHWELL), 0);
    for (auto [k, v] : c.params) ASSERT_EQ(p.setParam(k, v), 0) << k;
    // Started after the parameters are set, so it holds just the lines of storing and of the shot.
    Log log;
    for (auto& f : frames) ASSERT_EQ(add(p, f), 0);
    EXPECT_TRUE(log.has("ZvVideoProcess:addYuvBuffer(): before, wh is 64x48, m_nCurrentPicNum is 0"));
    EXPECT_TRUE(log.has("ZvVideoProcess:addYuvBuffer(): after, wh is 64x48"));
    // The output planes are exactly 64x48: the sanitizer sees any byte written beyond them.
    Frame out(64, 48, 0, 0, 0, 79);
    ASSERT_EQ(run(p, out), 0) << c.frames;
    const HushwellSettings& e = c.expected;
    EXPECT_TRUE(log.has("ZvVideoProcess:Hushwell doProcess begin\n"));
    EXPECT_TRUE(log.has(std::string("ZvVideoProcess:hushwell_param:mFormat\t: ") + e.format + "\n"));
    EXPECT_TRUE(log.has(hsw_line("ZvVideoProcess:hushwell_param:inputPicNum\t: %d\n", c.frames)));
    EXPECT_TRUE(log.has(hsw_line("ZvVideoProcess:hushwell_param:mNthreads\t: %d\n", e.threads)));
    EXPECT_TRUE(log.has(hsw_line("ZvVideoProcess:hushwell_param:luma_nl_level\t: %d\n", e.luma)));
    EXPECT_TRUE(log.has(hsw_line("ZvVideoProcess:hushwell_param:chroma_nl_level\t: %d\n", e.chroma)));
    EXPECT_TRUE(log.has(hsw_line("ZvVideoProcess:hushwell_param:sharpen_level\t: %d\n", e.sharpen)));
    EXPECT_TRUE(log.has(hsw_line("ZvVideoProcess:hushwell_param:obj_level\t: %d\n", e.obj)));
    EXPECT_TRUE(log.has("ZvVideoProcess:Input Size\t\t: 64x48\n"));
    EXPECT_TRUE(log.has(std::string("ZvVideoProcess:\nVersion: ") + velnor_Hushwell_getVersion() + "\n\n"));
    char mem[96];
    // The size in bytes is divided by 1048576 and printed with six decimals. It is computed with
    // the case's own count and format, on which the size depends.
    std::snprintf(mem, sizeof mem, "ZvVideoProcess:Required memory size : %f[MByte]\n",
                  velnor_Hushwell_getBufferSize(64, 48, c.frames, e.format) / 1048576.0);
    EXPECT_TRUE(log.has(mem));
    EXPECT_TRUE(log.has("ZvVideoProcess:Hushwell doProcess end\n"));
    // A prefix search, so an error from any engine call would be found, whatever its number and
    // status.
    EXPECT_EQ(log.starting("ZvVideoProcess:Error in "), nullptr);
    for (int prio : log.prios) EXPECT_EQ(prio, ANDROID_LOG_ERROR);

    // The direct run comes last and writes to its own frame. It uses the settings expected for the
    // case, so a parameter that did not reach the engine can show as a different picture.
    Frame ref(64, 48);
    engine_hushwell(frames, ref, e);
    EXPECT_EQ(out.y, ref.y) << c.frames;
    EXPECT_EQ(out.uv, ref.uv) << c.frames;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(add(p, frames[0]), 0);  // the store was emptied
    EXPECT_EQ(add(p, frames[0]), 1);
  }
}

TEST(PhotoFacadeEndToEnd, HushwellSettingsTheEngineRefusesFailTheShot) {
  // The function text exactly as it appears in the adapter's log, which includes the full
  // signature; a changed signature changes the expected line.
  const char* fn = "virtual int Hushwell::doProcess(unsigned char*, unsigned char*, int const&, int const&)";
  struct Case {
    const char* key;
    const char* value;
    int line;
  };
  // The last column is the number logged behind the function text. It tells which engine call
  // failed: 137 for the thread count, 139 for sharpening, 140 for luma, 141 for chroma and 142 for
  // the object level.
  const Case cases[] = {
      {"zv_hushwell_nthreads", "0", 137},
      {"zv_hushwell_nthreads", "-3", 137},
      {"zv_hushwell_sharpen_level", "17", 139},
      {"zv_hushwell_sharpen_level", "-1", 139},  // the engine's unsigned word: far out of range
      {"zv_hushwell_luma_nl_level", "5", 140},
      {"zv_hushwell_chroma_nl_level", "4", 141},
      {"zv_hushwell_obj_level", "8", 142},
  };
  for (const Case& c : cases) {
    ZvPhotoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_PHOTO_HUSHWELL), 0);
    ASSERT_EQ(p.setParam(c.key, c.value), 0);
    Frame f(64, 48, 0, 0, 0, 81);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(add(p, f), 0);
    Frame out(64, 48, 0, 0, 0, 82);
    const Frame before = out;
    Log log;
    // setParam accepted the value, so the refusal appears here. The engine's status is returned
    // unchanged; the log shows it as 0x80000001, which as a signed int is -2147483647.
    EXPECT_EQ(run(p, out), static_cast<int>(VNR_ERROR_PARAM)) << c.key << " " << c.value;
    char line[192];
    std::snprintf(line, sizeof line, "ZvVideoProcess:Error in %s:%d retcode=0x80000001\n", fn, c.line);
    EXPECT_TRUE(log.has(line)) << c.key << " " << c.value;
    EXPECT_TRUE(log.has("ZvVideoProcess:Hushwell doProcess end\n"));
    EXPECT_EQ(out.y, before.y);
    EXPECT_EQ(out.uv, before.uv);
    // The store is empty, and the settings stay for the next shot.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(add(p, f), 0);
    EXPECT_EQ(add(p, f), 1);
    // Frames are stored again but no parameter is set, so the same failure shows that the refused
    // value is still in place.
    EXPECT_EQ(run(p, out), static_cast<int>(VNR_ERROR_PARAM));
  }
}

TEST(PhotoFacadeEndToEnd, HushwellWithoutAFrameGivesTheEngineStatus) {
  ZvPhotoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_PHOTO_HUSHWELL), 0);
  Frame out(64, 48, 0, 0, 0, 83);
  const Frame before = out;
  Log log;
  // The shot still logs its settings, with a picture count of 0. The engine then refuses the count
  // with the same number in the log as a wrong thread count, since both are arguments of one call.
  EXPECT_EQ(run(p, out), static_cast<int>(VNR_ERROR_PARAM));
  EXPECT_TRUE(log.has("ZvVideoProcess:hushwell_param:inputPicNum\t: 0\n"));
  EXPECT_NE(log.starting("ZvVideoProcess:Error in virtual int Hushwell::doProcess("), nullptr);
  EXPECT_TRUE(log.has(
      "ZvVideoProcess:Error in virtual int Hushwell::doProcess(unsigned char*, unsigned char*, int const&, "
      "int const&):137 retcode=0x80000001\n"));
  EXPECT_EQ(out.y, before.y);
  EXPECT_EQ(out.uv, before.uv);
}

}  // namespace
