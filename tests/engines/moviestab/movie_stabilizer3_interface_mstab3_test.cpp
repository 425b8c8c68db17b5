// The public interface of the video stabiliser: version, buffer sizes, initialise checks and defaults,
// the setters' ranges and state rules, start, and finalize.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engines/moviestab/interface/movie_stabilizer3.h"
#include "stabilizer_clip_support.h"

namespace {

using ms3test::Frame;
using ms3test::Layout;
using ms3test::Stabilizer;
using H = velnor_MovieStabilizer3*;

// The size query returns a signed int32, so this status arrives as a negative number. The tests
// cast the result to uint32 before comparing it with this constant.
constexpr ErrorCode kBadSize = 0x80000001u;

TEST(MovieStabilizer3, GetVersion_IsTheFixedText) {
  EXPECT_STREQ(velnor_MovieStabilizer3_getVersion(), "Velnor Rollvane 3.2 2014/04/15");
}

// The limits follow the short and the long side, not width and height: 1350x2400 and 2400x1350
// both pass. 1351x1351 fails although neither side is near 2400, and 1x2401 fails on its long side
// alone. A zero side is refused, and so is a mode outside 0 to 2.
TEST(MovieStabilizer3, GetBufferSize_RefusesSizesAndModesOutOfRange) {
  struct Case {
    int32_t w, h, mode;
    bool ok;
  };
  const Case cases[] = {{1350, 2400, 0, true}, {2400, 1350, 2, true}, {1351, 1351, 0, false},
                        {1, 2401, 0, false},   {0, 100, 1, false},    {100, 0, 1, false},
                        {640, 480, -1, false}, {640, 480, 3, false},  {2, 2, 0, true}};
  for (const Case& c : cases) {
    const int32_t size = velnor_MovieStabilizer3_getBufferSize(c.w, c.h, c.mode);
    if (c.ok) {
      // A signed comparison with zero also rules out the error status, which is negative as an
      // int32.
      EXPECT_GT(size, 0) << c.w << "x" << c.h << " mode " << c.mode;
    } else {
      EXPECT_EQ(uint32_t(size), kBadSize) << c.w << "x" << c.h << " mode " << c.mode;
    }
  }
}

// The expected total is rebuilt from its three parts, so a change to any part's size shows up
// here. Callers allocate exactly what this query returns, which means the formula has to move
// together with the engine's real needs.
TEST(MovieStabilizer3, GetBufferSize_IsCoreContextAndFrame) {
  // Core: 3 w' h' + 524288 with w' = w / k, h' = h / k; then the context block and one 4:2:0 frame.
  struct Case {
    int32_t w, h, mode, k;
  };
  // The divisor k depends on size as well as mode. Mode 0 uses 3 at 1920x1080 but 4 at 2400x1350,
  // and mode 1 uses 2 at 720x480 but 4 at 1280x720.
  const Case cases[] = {
      {1920, 1080, 0, 3}, {1280, 720, 1, 4}, {720, 480, 1, 2}, {640, 480, 2, 4}, {2400, 1350, 0, 4}};
  for (const Case& c : cases) {
    // Each side is divided and truncated before the product is taken. For 2400x1350 with k = 4 the
    // sides are 600 and 337, not 337.5, so the core needs 3 * 600 * 337 + 524288 = 1130888 bytes.
    const int64_t core = 3 * int64_t(c.w / c.k) * (c.h / c.k) + 524288;
    // A 4:2:0 frame has one luma byte per pixel plus half as many chroma bytes: 1920x1080 gives
    // 3110400.
    const int64_t frame = int64_t(c.w) * c.h * 3 / 2;
#if VNR_POINTER_IS_32BIT
    // The context block's size depends on the pointer width, so builds with 32-bit pointers expect
    // a fixed number of their own and the others take the engine's constant.
    const int64_t context = 8000;
#else
    const int64_t context = vnr::mstab3::kMs3ContextBytes;
#endif
    EXPECT_EQ(velnor_MovieStabilizer3_getBufferSize(c.w, c.h, c.mode), core + context + frame)
        << c.w << "x" << c.h;
  }
}

// Both 4:2:0 layouts need the same 460800 bytes for 640x480, because interleaving the chroma does
// not change its amount. An unknown format name gives 0 here, unlike the buffer size query, which
// answers bad input with an error status.
TEST(MovieStabilizer3, GetImageSize_IsOneFrame) {
  EXPECT_EQ(velnor_MovieStabilizer3_getImageSize(640, 480, "YVU420_SEMIPLANAR"), 640 * 480 * 3 / 2);
  EXPECT_EQ(velnor_MovieStabilizer3_getImageSize(640, 480, "YUV420_PLANAR"), 640 * 480 * 3 / 2);
  EXPECT_EQ(velnor_MovieStabilizer3_getImageSize(640, 480, "no such format"), 0);
}

TEST(MovieStabilizer3, Initialize_ChecksArgumentsBeforeTouchingAnything) {
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(640, 480, 1);
  // The buffer is filled with a known byte so that a write made by a refused call can be detected
  // afterwards.
  std::vector<uint8_t> buffer(size_t(size), 0xA5);
  struct Case {
    const char* what;
    bool null_handle, null_buffer;
    int32_t size, w, h, ow, oh;
    const char* format;
    int32_t mode;
    ErrorCode expected;
  };
  const char* nv21 = "YVU420_SEMIPLANAR";
  // Each row starts from a valid 640x480 to 600x440 call and spoils one thing. The 1352x1352 input
  // is even on both sides, so the parity rule cannot be what refuses it. Bad numbers and a null
  // format give the parameter status, while a non-null name that is not an accepted 4:2:0 layout
  // gives the unsupported status. The short name "NV21" counts as unknown, since that layout is
  // called "YVU420_SEMIPLANAR" here.
  const Case cases[] = {
      {"null handle", true, false, size, 640, 480, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"null buffer", false, true, size, 640, 480, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"buffer size 0", false, false, 0, 640, 480, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"width 0", false, false, size, 0, 480, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"output height 0", false, false, size, 640, 480, 600, 0, nv21, 1, VNR_ERROR_PARAM},
      {"null format", false, false, size, 640, 480, 600, 440, nullptr, 1, VNR_ERROR_PARAM},
      {"input 2401 long", false, false, size, 2401, 480, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"input 1351 short", false, false, size, 1352, 1352, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"output width 1921", false, false, size, 640, 480, 1922, 440, nv21, 1, VNR_ERROR_PARAM},
      {"output both 1081", false, false, size, 640, 480, 1082, 1082, nv21, 1, VNR_ERROR_PARAM},
      {"odd input width", false, false, size, 639, 480, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"odd input height", false, false, size, 640, 479, 600, 440, nv21, 1, VNR_ERROR_PARAM},
      {"mode 3", false, false, size, 640, 480, 600, 440, nv21, 3, VNR_ERROR_PARAM},
      {"mode -1", false, false, size, 640, 480, 600, 440, nv21, -1, VNR_ERROR_PARAM},
      {"4:2:2 format", false, false, size, 640, 480, 600, 440, "YUV422_SEMIPLANAR", 1, VNR_ERROR_UNSUPPORTED},
      {"RGB format", false, false, size, 640, 480, 600, 440, "RGB888", 1, VNR_ERROR_UNSUPPORTED},
      {"unknown name", false, false, size, 640, 480, 600, 440, "NV21", 1, VNR_ERROR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // A new handle per row keeps one row's result from hiding another's. Its context must still be
    // null after the refusal, otherwise a caller could go on with a half-made stabiliser.
    velnor_MovieStabilizer3 handle{nullptr};
    const ErrorCode s = velnor_MovieStabilizer3_initialize(c.null_handle ? nullptr : &handle,
                                                           c.null_buffer ? nullptr : buffer.data(), c.size,
                                                           c.w, c.h, c.ow, c.oh, c.format, c.mode);
    EXPECT_EQ(s, c.expected) << c.what;
    EXPECT_EQ(handle.context, nullptr) << c.what;
    // The first 64 bytes stand in for the whole buffer. ASSERT leaves the test at the first
    // changed byte instead of reporting each one.
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(buffer[i], 0xA5) << c.what;
  }
}

TEST(MovieStabilizer3, Initialize_AcceptsEveryDrawnFormatAndALargerOutput) {
  for (Layout l : {Layout::nv21, Layout::nv12, Layout::planar}) {
    Stabilizer st(640, 480, 600, 440, l);
    EXPECT_EQ(st.init_status(), VNR_OK);
  }
  // The output may be larger than the input in both directions, so initialize has to accept an
  // upscale from 640x480 to 1280x720.
  Stabilizer larger(640, 480, 1280, 720, Layout::nv21);
  EXPECT_EQ(larger.init_status(), VNR_OK);
}

TEST(MovieStabilizer3, Initialize_WritesTheDefaults) {
  Stabilizer st(640, 480, 600, 440, Layout::nv21);
  H h = st.get();
  // Both start at -1, a value that no default checked below equals.
  int32_t v = -1, d = -1;
  double angle = 0;
  // The int32 getters share one signature and can be run from a table. The view angle, the output
  // size and the rectangle take other arguments and are checked separately after the loop.
  struct Getter {
    const char* name;
    ErrorCode (*get)(H, int32_t*);
    int32_t expected;
  };
  const Getter getters[] = {
      {"frame rate", velnor_MovieStabilizer3_getFrameRate, 30},
      {"time lag", velnor_MovieStabilizer3_getImageGyroTimeLag, 0},
      {"delay", velnor_MovieStabilizer3_getDelayFrameNum, 1},
      {"fix level", velnor_MovieStabilizer3_getFixLevel, 4},
      {"error suppression", velnor_MovieStabilizer3_getErrorSuppressionLevel, 2},
      {"moving subject", velnor_MovieStabilizer3_getMovingSubjectLevel, 2},
      {"no movement", velnor_MovieStabilizer3_getNoMovementLevel, 1},
      {"featureless", velnor_MovieStabilizer3_getFeaturelessLevel, 2},
      {"rolling shutter", velnor_MovieStabilizer3_getRollingShutterCoeff, 80},
      {"scanline", velnor_MovieStabilizer3_getScanlineOrientation, 0},
  };
  for (const Getter& g : getters) {
    EXPECT_EQ(g.get(h, &v), VNR_OK) << g.name;
    EXPECT_EQ(v, g.expected) << g.name;
  }
  EXPECT_EQ(velnor_MovieStabilizer3_getViewAngle(h, &d, &angle), VNR_OK);
  EXPECT_EQ(d, 0);
  // Exact equality is fine because 45.0 has an exact representation in a double.
  EXPECT_EQ(angle, 45.0);
  int32_t w = 0, hh = 0;
  // Until it is set explicitly, the output image size is the 600x440 clipped view given to
  // initialize.
  EXPECT_EQ(velnor_MovieStabilizer3_getOutputImageSize(h, &w, &hh), VNR_OK);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(hh, 440);
  // The ones make sure that the zeros expected for left and top were really written by the getter.
  velnor_Rect r{1, 1, 1, 1};
  EXPECT_EQ(velnor_MovieStabilizer3_getDetectionRect(h, &r), VNR_OK);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The default detection area is the whole 640x480 input frame, not the 600x440 output.
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
}

// One row per int32 setter: its accepted extremes, values just outside, and its state rule.
struct IntSetter {
  const char* name;
  ErrorCode (*set)(H, int32_t);
  ErrorCode (*get)(H, int32_t*);
  // Both ends are accepted values. The test also tries lo - 1 and hi + 1, so a row's limits must
  // leave room for that within an int32.
  int32_t lo, hi;
};

// A new int32 setting gets its range and state checks by adding a row here. Setters with other
// signatures have tests of their own below.
const IntSetter kIntSetters[] = {
    {"frame rate", velnor_MovieStabilizer3_setFrameRate, velnor_MovieStabilizer3_getFrameRate, 1, 120},
    {"time lag", velnor_MovieStabilizer3_setImageGyroTimeLag, velnor_MovieStabilizer3_getImageGyroTimeLag, 0,
     2000000},
    {"delay", velnor_MovieStabilizer3_setDelayFrameNum, velnor_MovieStabilizer3_getDelayFrameNum, 0, 1},
    {"fix level", velnor_MovieStabilizer3_setFixLevel, velnor_MovieStabilizer3_getFixLevel, 0, 7},
    {"error suppression", velnor_MovieStabilizer3_setErrorSuppressionLevel,
     velnor_MovieStabilizer3_getErrorSuppressionLevel, 0, 7},
    {"moving subject", velnor_MovieStabilizer3_setMovingSubjectLevel,
     velnor_MovieStabilizer3_getMovingSubjectLevel, 0, 7},
    {"no movement", velnor_MovieStabilizer3_setNoMovementLevel, velnor_MovieStabilizer3_getNoMovementLevel, 0,
     7},
    {"featureless", velnor_MovieStabilizer3_setFeaturelessLevel, velnor_MovieStabilizer3_getFeaturelessLevel,
     0, 7},
    {"rolling shutter", velnor_MovieStabilizer3_setRollingShutterCoeff,
     velnor_MovieStabilizer3_getRollingShutterCoeff, -100, 100},
    {"scanline", velnor_MovieStabilizer3_setScanlineOrientation,
     velnor_MovieStabilizer3_getScanlineOrientation, 0, 1},
};

TEST(MovieStabilizer3, Setters_RangesAndStateRules) {
  for (const IntSetter& s : kIntSetters) {
    // Each row needs its own stabiliser, because start succeeds once per instance and locks these
    // settings from then on.
    Stabilizer st(640, 480, 600, 440, Layout::nv21);
    H h = st.get();
    int32_t v = 0;
    // In range before start: stored.
    for (int32_t value : {s.lo, s.hi}) {
      // The order low, then high matters: it leaves the high end stored, and the later checks
      // compare against that value.
      EXPECT_EQ(s.set(h, value), VNR_OK) << s.name << " " << value;
      EXPECT_EQ(s.get(h, &v), VNR_OK);
      EXPECT_EQ(v, value) << s.name;
    }
    // Out of range: refused, nothing stored.
    for (int32_t value : {s.lo - 1, s.hi + 1}) {
      // For the frame rate these are 0 and 121, and the getter must still report the 120 stored by
      // the loop before.
      EXPECT_EQ(s.set(h, value), VNR_ERROR_PARAM) << s.name << " " << value;
      EXPECT_EQ(s.get(h, &v), VNR_OK);
      EXPECT_EQ(v, s.hi) << s.name;
    }
    EXPECT_EQ(s.get(h, nullptr), VNR_ERROR_PARAM) << s.name;
    EXPECT_EQ(s.set(nullptr, s.lo), VNR_ERROR_PARAM) << s.name;
    // Start must also succeed with the setting at its upper end, for example 120 frames per second
    // or a time lag of 2000000.
    EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK) << s.name;
    // After start: a good value is refused for the state, a bad one still for the range; the getter
    // still answers.
    EXPECT_EQ(s.set(h, s.lo), VNR_ERROR_STATE) << s.name;
    // The range check comes before the state check. With the two swapped, this call would return
    // the state status instead.
    EXPECT_EQ(s.set(h, s.hi + 1), VNR_ERROR_PARAM) << s.name;
    EXPECT_EQ(s.get(h, &v), VNR_OK);
    // The setter refused after start was given the low end, so still reading the high end shows
    // that nothing was stored.
    EXPECT_EQ(v, s.hi) << s.name;
  }
}

// The angle's range leaves out 0 and includes 90, and the dimension runs from 0 to 2. Angle and
// dimension are stored as a pair, so a bad value in one must leave both as they were.
TEST(MovieStabilizer3, SetViewAngle_RangeDimensionAndState) {
  Stabilizer st(640, 480, 600, 440, Layout::nv21);
  H h = st.get();
  int32_t d = -1;
  double a = 0;
  EXPECT_EQ(velnor_MovieStabilizer3_setViewAngle(h, 2, 90.0), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_getViewAngle(h, &d, &a), VNR_OK);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(a, 90.0);
  // NaN compares false with everything, so a check that rejects angles <= 0 or > 90 would let it
  // through. The check has to ask whether the angle lies inside the range.
  for (double bad : {0.0, 90.5, -1.0, std::nan("")})
    EXPECT_EQ(velnor_MovieStabilizer3_setViewAngle(h, 0, bad), VNR_ERROR_PARAM);
  // The 45 degrees here are valid, which leaves the dimension as the reason for the refusal.
  EXPECT_EQ(velnor_MovieStabilizer3_setViewAngle(h, 3, 45.0), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_setViewAngle(h, -1, 45.0), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_getViewAngle(h, &d, &a), VNR_OK);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(a, 90.0);
  EXPECT_EQ(velnor_MovieStabilizer3_getViewAngle(h, nullptr, &a), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
  // Dimension 1 and 30 degrees are both in range, so the status can only come from the state.
  EXPECT_EQ(velnor_MovieStabilizer3_setViewAngle(h, 1, 30.0), VNR_ERROR_STATE);
}

TEST(MovieStabilizer3, Rectangles_BoundsAnyStateAndEmptyMeansWholeFrame) {
  Stabilizer st(640, 480, 600, 440, Layout::nv21);
  H h = st.get();
  using SetRect = ErrorCode (*)(H, const velnor_Rect*);
  using GetRect = ErrorCode (*)(H, velnor_Rect*);
  // Both rectangles follow the same rules, so one loop body checks each setter with its matching
  // getter.
  const std::pair<SetRect, GetRect> pairs[] = {
      {velnor_MovieStabilizer3_setDetectionRect, velnor_MovieStabilizer3_getDetectionRect},
      {velnor_MovieStabilizer3_setRenderingRect, velnor_MovieStabilizer3_getRenderingRect}};
  for (const auto& [set, get] : pairs) {
    velnor_Rect r{};
    const velnor_Rect good{8, 6, 632, 474};
    EXPECT_EQ(set(h, &good), VNR_OK);
    EXPECT_EQ(get(h, &r), VNR_OK);
    EXPECT_EQ(std::memcmp(&r, &good, sizeof r), 0);
    // Each rectangle breaks one limit of the 640x480 frame: left below 0, right at 641, bottom at
    // 481, top below 0.
    for (const velnor_Rect bad : {velnor_Rect{-1, 0, 10, 10}, velnor_Rect{0, 0, 641, 10},
                                  velnor_Rect{0, 0, 10, 481}, velnor_Rect{0, -2, 10, 10}}) {
      EXPECT_EQ(set(h, &bad), VNR_ERROR_PARAM);
    }
    EXPECT_EQ(get(h, &r), VNR_OK);
    EXPECT_EQ(std::memcmp(&r, &good, sizeof r), 0);
    // An empty rectangle is stored and reads back as the whole frame.
    const velnor_Rect empty{10, 10, 10, 20};
    // This rectangle has left equal to right, so its width is 0 although its height is 10. It is
    // accepted rather than refused, and it replaces the good rectangle stored before.
    EXPECT_EQ(set(h, &empty), VNR_OK);
    EXPECT_EQ(get(h, &r), VNR_OK);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(set(h, nullptr), VNR_ERROR_PARAM);
    EXPECT_EQ(get(h, nullptr), VNR_ERROR_PARAM);
  }
  // Unlike the int32 settings, both rectangles can still be set once the stabiliser is running.
  EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
  const velnor_Rect after{0, 0, 320, 240};
  EXPECT_EQ(velnor_MovieStabilizer3_setDetectionRect(h, &after), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_setRenderingRect(h, &after), VNR_OK);
}

TEST(MovieStabilizer3, SetOutputImageSize_RefusesOddWidthsAndEmptySizesInAnyState) {
  Stabilizer st(640, 480, 600, 440, Layout::nv21);
  H h = st.get();
  int32_t w = 0, hh = 0;
  for (auto [bw, bh] : {std::pair{0, 440}, {600, 0}, {601, 440}, {601, 441}, {-2, 440}}) {
    EXPECT_EQ(velnor_MovieStabilizer3_setOutputImageSize(h, bw, bh), VNR_ERROR_PARAM) << bw << "x" << bh;
  }
  // The even rule covers the width alone: 600x441 passes, while 601x440 was refused above. Each
  // interleaved chroma pair spans two pixels, so an odd width would leave the last pair without
  // room in its row.
  EXPECT_EQ(velnor_MovieStabilizer3_setOutputImageSize(h, 600, 441), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_getOutputImageSize(h, &w, &hh), VNR_OK);
  EXPECT_EQ(hh, 441);
  EXPECT_EQ(velnor_MovieStabilizer3_setOutputImageSize(h, 300, 220), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_getOutputImageSize(h, &w, &hh), VNR_OK);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(hh, 220);
  EXPECT_EQ(velnor_MovieStabilizer3_getOutputImageSize(h, &w, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_setOutputImageSize(h, 600, 440), VNR_OK);
  // The core kept the size of start: the render output must still be 300 x 220.
  Frame in(640, 480, Layout::nv21), out_start(300, 220, Layout::nv21), out_new(600, 440, Layout::nv21);
  EXPECT_EQ(velnor_MovieStabilizer3_detectMotion(h, &in.data), VNR_OK);
  // A frame of the newly set 600x440 is refused because render compares against the size bound at
  // start. The refusal must also leave the detected motion usable, since the next render succeeds
  // without another detectMotion.
  EXPECT_EQ(velnor_MovieStabilizer3_render(h, &in.data, &out_new.data), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_render(h, &in.data, &out_start.data), VNR_OK);
}

TEST(MovieStabilizer3, PerFrameCalls_NeedStart_AndStartOnlyOnce) {
  Stabilizer st(640, 480, 600, 440, Layout::nv21);
  H h = st.get();
  Frame in(640, 480, Layout::nv21), out(600, 440, Layout::nv21);
  uint32_t flags = 0;
  velnor_MotionData md{};
  int32_t quad[8];
  double g[1] = {0};
  int32_t t[1] = {0};
  // The frames and pointers passed from here on are valid, so the missing start is the reason for
  // each state status.
  EXPECT_EQ(velnor_MovieStabilizer3_detectMotion(h, &in.data), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_render(h, &in.data, &out.data), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_getFcode(h, &flags), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_getMotionData(h, &md), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_getClippingQuadr(h, quad), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_process(h, &in.data, &out.data, &flags), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_process_2frameBuffer(h, &in.data, &in.data, &out.data, &flags),
            VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, g, g, g, t, 1), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_setVerticalDirection(h, 0.0, 1.0), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_addImageTimestamp(h, 0), VNR_ERROR_STATE);
  // Null pointers are reported as such in any state.
  EXPECT_EQ(velnor_MovieStabilizer3_getFcode(h, nullptr), VNR_ERROR_PARAM);
  // The pointer checks run before the state check, so a null argument gives the parameter status
  // even though start has not been called.
  EXPECT_EQ(velnor_MovieStabilizer3_getMotionData(h, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_getMotionData(nullptr, &md), VNR_ERROR_PARAM);

  EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_ERROR_STATE);
  // The same call gave the state status before start. The state is checked first, and the lack of
  // support shows only once the stabiliser runs.
  EXPECT_EQ(velnor_MovieStabilizer3_addImageTimestamp(h, 1000), VNR_ERROR_UNSUPPORTED);
  // The live smoother takes no gravity direction.
  EXPECT_EQ(velnor_MovieStabilizer3_setVerticalDirection(h, 0.0, 1.0), VNR_ERROR_UNSUPPORTED);
}

TEST(MovieStabilizer3, UpdateGyroData_CountRangeAndNullArrays) {
  Stabilizer st(640, 480, 600, 440, Layout::nv21);
  H h = st.get();
  ASSERT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
  // The arrays hold 257 entries, one above the accepted maximum, so even an engine that read all
  // 257 would stay inside them.
  std::vector<double> x(257, 0.0);
  std::vector<int32_t> t(257);
  // Timestamps rise by 1000 per sample, which puts 255000 at index 255, the value checked at the
  // end.
  for (int i = 0; i < 257; ++i) t[size_t(i)] = i * 1000;
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, x.data(), x.data(), x.data(), t.data(), 257),
            VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, x.data(), x.data(), x.data(), t.data(), -1),
            VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, nullptr, x.data(), x.data(), t.data(), 1),
            VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, x.data(), x.data(), x.data(), nullptr, 1),
            VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, x.data(), x.data(), x.data(), t.data(), 256), VNR_OK);
  // Count 0 copies nothing: the staged samples stay those of the last call.
  auto* ctx = static_cast<vnr::mstab3::MovieStabilizer3Context*>(h->context);
  // The caller's array changes after the 256 samples were taken. Had the call with count 0 copied
  // anything, the staged value would now be 5.0 instead of 0.0.
  x[0] = 5.0;
  EXPECT_EQ(velnor_MovieStabilizer3_updateGyroData(h, x.data(), x.data(), x.data(), t.data(), 0), VNR_OK);
  EXPECT_EQ(ctx->gyroX[0], 0.0);
  EXPECT_EQ(ctx->gyroTimestamps[255], 255000);
}

// The test drives a bare handle because it calls finalize itself and then keeps using the same
// handle. A cleared handle gives the state status and a null handle the parameter status, so
// callers can tell the two apart.
TEST(MovieStabilizer3, Finalize_ClearsTheHandleAndLaterCallsAreStateErrors) {
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(640, 480, 1);
  // This form of new leaves the bytes uninitialised, so initialize cannot count on a zeroed
  // buffer.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
  velnor_MovieStabilizer3 handle{nullptr};
  ASSERT_EQ(velnor_MovieStabilizer3_initialize(&handle, buffer.get(), size, 640, 480, 600, 440,
                                               "YVU420_SEMIPLANAR", 1),
            VNR_OK);
  ASSERT_EQ(velnor_MovieStabilizer3_start(&handle), VNR_OK);
  Frame in(640, 480, Layout::nv21), out(600, 440, Layout::nv21);
  uint32_t flags = 0;
  // A few frames run first so that finalize is tested after real work, not just after start.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(velnor_MovieStabilizer3_process(&handle, &in.data, &out.data, &flags), VNR_OK);
  // Every block went back to the heap: finalize succeeds and clears the handle.
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(&handle), VNR_OK);
  EXPECT_EQ(handle.context, nullptr);
  int32_t v = 0;
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(&handle), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_getFrameRate(&handle, &v), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_setFrameRate(&handle, 30), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_start(&handle), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_process(&handle, &in.data, &out.data, &flags), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(nullptr), VNR_ERROR_PARAM);
  // A finalize without start also leaves the heap clean.
  ASSERT_EQ(
      velnor_MovieStabilizer3_initialize(&handle, buffer.get(), size, 640, 480, 600, 440, "YUV420_PLANAR", 2),
      VNR_OK);
  // The same buffer and handle were initialised again after the first finalize, this time for the
  // planar layout and mode 2.
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(&handle), VNR_OK);
  EXPECT_EQ(handle.context, nullptr);
}

TEST(MovieStabilizer3, Initialize_TooSmallABufferIsReportedAndNeverUsedThroughNull) {
  // No room for the context block: nothing is handed out.
  std::vector<uint8_t> tiny(4096);
  velnor_MovieStabilizer3 handle{nullptr};
  const ErrorCode s = velnor_MovieStabilizer3_initialize(&handle, tiny.data(), int32_t(tiny.size()), 640, 480,
                                                         600, 440, "YVU420_SEMIPLANAR", 1);
  // The top bit marks an error status. Which error it is stays open here.
  EXPECT_NE(s & 0x80000000u, 0u);
  EXPECT_EQ(handle.context, nullptr);

  // Room for the context but not for the frame copy: initialize reports the missing block, and every
  // frame reports it instead of storing into or rendering from a buffer that does not exist.
  const int32_t frame = 640 * 480 * 3 / 2;
  // Half a frame is 230400 bytes of the 460800 needed, so the context fits but the frame copy
  // cannot, even with the extra 4096 bytes.
  const int32_t size = vnr::mstab3::kMs3ContextBytes + 4096 + frame / 2;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
  ASSERT_EQ(velnor_MovieStabilizer3_initialize(&handle, buffer.get(), size, 640, 480, 600, 440,
                                               "YVU420_SEMIPLANAR", 1),
            VNR_ERROR_MALLOC);
  // This failure differs from the one above: the handle does get a context, so the caller still
  // has to call finalize after the error.
  ASSERT_NE(handle.context, nullptr);
  velnor_MovieStabilizer3_start(&handle);
  Frame in(640, 480, Layout::nv21), out(600, 440, Layout::nv21);
  uint32_t flags = 0;
  // With the default delay of one, the second frame would be drawn from the stored copy of the
  // first, so both rounds are needed to cover storing and rendering.
  for (int k = 0; k < 2; ++k) {
    // A status can combine several error bits, and the top bit is common to errors. Masking it out
    // leaves the bits specific to the allocation failure, so an unrelated error does not satisfy
    // the check.
    EXPECT_NE(velnor_MovieStabilizer3_process(&handle, &in.data, &out.data, &flags) & VNR_ERROR_MALLOC &
                  0x7FFFFFFFu,
              0u);
  }
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(&handle), VNR_OK);
  EXPECT_EQ(handle.context, nullptr);
}

TEST(MovieStabilizer3, RenderAndProcess_RefuseFramesOfAnotherSizeOrWithoutPlanes) {
  for (Layout l : {Layout::nv21, Layout::planar}) {
    Stabilizer st(640, 480, 600, 440, l);
    H h = st.get();
    ASSERT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
    // The input and the output are checked against different sizes: 640x480 for what comes in and
    // 600x440 for what goes out. An output as large as the input is therefore refused.
    Frame in(640, 480, l), out(600, 440, l), small_in(320, 240, l), big_out(640, 480, l);
    Frame no_chroma = in;
    no_chroma.data.planes.plane[1] = nullptr;
    Frame no_v = in;
    no_v.data.planes.plane[2] = nullptr;
    uint32_t flags = 0;
    EXPECT_EQ(velnor_MovieStabilizer3_detectMotion(h, &small_in.data), VNR_ERROR_PARAM);
    // Motion detection refuses a frame without its chroma plane as well, so the check is not
    // limited to the calls that draw.
    EXPECT_EQ(velnor_MovieStabilizer3_detectMotion(h, &no_chroma.data), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_MovieStabilizer3_render(h, &small_in.data, &out.data), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_MovieStabilizer3_render(h, &in.data, &big_out.data), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_MovieStabilizer3_render(h, &no_chroma.data, &out.data), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_MovieStabilizer3_process(h, &small_in.data, &out.data, &flags), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_MovieStabilizer3_process(h, &in.data, &big_out.data, &flags), VNR_ERROR_PARAM);
    // The caller's previous frame, passed first, is held to the same size as the current one.
    EXPECT_EQ(velnor_MovieStabilizer3_process_2frameBuffer(h, &small_in.data, &in.data, &out.data, &flags),
              VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_MovieStabilizer3_process(h, &in.data, &out.data, nullptr), VNR_ERROR_PARAM);
    if (l == Layout::planar) {
      EXPECT_EQ(velnor_MovieStabilizer3_process(h, &no_v.data, &out.data, &flags), VNR_ERROR_PARAM);
    } else {
      // A semi-planar frame reads no third plane.
      EXPECT_EQ(velnor_MovieStabilizer3_process(h, &no_v.data, &out.data, &flags), VNR_OK);
    }
    // None of the refusals above may damage the stream: a correct frame must still go through
    // afterwards.
    EXPECT_EQ(velnor_MovieStabilizer3_process(h, &in.data, &out.data, &flags), VNR_OK);
  }
}

// Every setter after start: the settings are refused with the state status, the rectangles and the
// output size are stored and reported but never reach the running core. Either way the frames that follow
// are read and written only inside the caller's planes (each allocated to its exact size, the output at
// the size start bound) and come out as those of a stream without the late call.
TEST(MovieStabilizer3, SettersAfterStart_ChangeNothingTheFramesRead) {
  struct Late {
    const char* what;
    ErrorCode (*set)(H);
    ErrorCode expected;
  };
  // Static storage lets the lambdas below use the rectangle without capturing it. A lambda with a
  // capture would not convert to the plain function pointer in the struct.
  static const velnor_Rect inner{32, 24, 288, 216};
  // Each setting row uses a value that is in range and differs from the default, such as 60 frames
  // per second against 30. The refusal thus comes from the state.
  const Late rows[] = {
      {"frame rate", [](H h) { return velnor_MovieStabilizer3_setFrameRate(h, 60); }, VNR_ERROR_STATE},
      {"view angle", [](H h) { return velnor_MovieStabilizer3_setViewAngle(h, 1, 70.0); }, VNR_ERROR_STATE},
      {"time lag", [](H h) { return velnor_MovieStabilizer3_setImageGyroTimeLag(h, 1000); }, VNR_ERROR_STATE},
      {"delay", [](H h) { return velnor_MovieStabilizer3_setDelayFrameNum(h, 0); }, VNR_ERROR_STATE},
      {"fix level", [](H h) { return velnor_MovieStabilizer3_setFixLevel(h, 0); }, VNR_ERROR_STATE},
      {"error suppression", [](H h) { return velnor_MovieStabilizer3_setErrorSuppressionLevel(h, 7); },
       VNR_ERROR_STATE},
      {"moving subject", [](H h) { return velnor_MovieStabilizer3_setMovingSubjectLevel(h, 7); },
       VNR_ERROR_STATE},
      {"no movement", [](H h) { return velnor_MovieStabilizer3_setNoMovementLevel(h, 7); }, VNR_ERROR_STATE},
      {"featureless", [](H h) { return velnor_MovieStabilizer3_setFeaturelessLevel(h, 7); }, VNR_ERROR_STATE},
      {"rolling shutter", [](H h) { return velnor_MovieStabilizer3_setRollingShutterCoeff(h, -100); },
       VNR_ERROR_STATE},
      {"scanline", [](H h) { return velnor_MovieStabilizer3_setScanlineOrientation(h, 1); }, VNR_ERROR_STATE},
      {"detection rectangle", [](H h) { return velnor_MovieStabilizer3_setDetectionRect(h, &inner); },
       VNR_OK},
      {"rendering rectangle", [](H h) { return velnor_MovieStabilizer3_setRenderingRect(h, &inner); },
       VNR_OK},
      {"smaller output", [](H h) { return velnor_MovieStabilizer3_setOutputImageSize(h, 160, 120); }, VNR_OK},
      {"larger output", [](H h) { return velnor_MovieStabilizer3_setOutputImageSize(h, 320, 240); }, VNR_OK},
  };
  const ms3test::Scene scene(480, 360, 7);
  for (Layout l : {Layout::nv21, Layout::planar}) {
    // Each run builds a new stabiliser and repeats the same input calls, so the late setter is the
    // one difference between the runs. A null argument gives the control run.
    const auto stream = [&](const Late* late) {
      Stabilizer st(320, 240, 288, 216, l);
      H h = st.get();
      EXPECT_EQ(velnor_MovieStabilizer3_start(h), VNR_OK);
      if (late != nullptr) {
        EXPECT_EQ(late->set(h), late->expected) << late->what;
      }
      std::vector<Frame> out;
      for (int32_t k = 0; k < 4; ++k) {
        const Frame in = ms3test::view(scene, 320, 240, l, ms3test::hand_shake(k, 6.0, 0.004));
        // The output stays at 288x216, the size bound at start, even in the rows that set 160x120
        // or 320x240 late.
        out.emplace_back(288, 216, l);
        uint32_t flags = 0;
        EXPECT_EQ(velnor_MovieStabilizer3_process(h, &in.data, &out.back().data, &flags), VNR_OK);
      }
      return out;
    };
    const std::vector<Frame> control = stream(nullptr);
    for (const Late& late : rows) {
      const std::vector<Frame> got = stream(&late);
      for (size_t k = 0; k < got.size(); ++k) {
        // The comparison is exact to the byte, which holds only while the engine gives the same
        // output for the same input. Nondeterministic processing would fail here even if the
        // setters were harmless.
        EXPECT_EQ(got[k].y, control[k].y) << late.what << " frame " << k;
        EXPECT_EQ(got[k].c1, control[k].c1) << late.what << " frame " << k;
        EXPECT_EQ(got[k].c2, control[k].c2) << late.what << " frame " << k;
      }
    }
  }
}

}  // namespace
