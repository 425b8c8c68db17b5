/*
 * Tests the call interface of an engine that merges two frames into one, from sizing its work
 * buffer to finalising the handle. The caller asks for a buffer size, initialises a handle over
 * that memory, names the image format, then either calls start, detectMotion, align,
 * createBlendMask and blend in that order or lets merge do the work in one call. The tests pin
 * which status comes back when a call arrives too early, too late or with bad arguments, and
 * compare merged pixels with the inputs. The Engine fixture does the set-up and the closing
 * finalize for most tests; the others drive a bare handle themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engines/nightportrait/night_portrait_interface.h"
#include "engines/nightportrait/np_test_support.h"
#include "velnor_nightportrait.h"

namespace vnr::VNR_INSTANCE {
namespace {

// An initialised engine over a buffer of exactly the promised size.
struct Engine {
  // Starts with a null context, so the destructor can tell whether there is anything to finalise.
  // The destructor body runs before the members are destroyed, so buf is still alive while
  // finalize works on the context inside it.
  velnor_NightPortrait h{};
  std::unique_ptr<uint8_t[]> buf;
  int32_t size = 0;
  // The checks here are EXPECT because ASSERT returns from the enclosing function, which gtest
  // does not allow in a constructor. A failed set-up is therefore recorded and the test body still
  // runs.
  Engine(int32_t w, int32_t hgt, const char* format = "YUV420_SEMIPLANAR", int32_t flags = 0) {
    size = velnor_NightPortrait_getBufferSizeCustom(w, hgt, format, flags);
    EXPECT_GT(size, 0);
    // A plain array of the promised size and no more, so that a memory checker can see an access
    // one byte past it.
    buf.reset(new uint8_t[size_t(size)]);
    EXPECT_EQ(velnor_NightPortrait_initialize(&h, buf.get(), size), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_setImageFormat(&h, format), VNR_OK);
  }
  ~Engine() {
    if (h.context != nullptr) {
      EXPECT_EQ(velnor_NightPortrait_finalize(&h), VNR_OK);
    }
  }
};

// The size is a sum of parts. For 1920x1080 the frame is 3110400 bytes and the mask 2073600, and
// with 8127744 and 262144 that makes 13573888 before the context is added. A context of 2960 bytes
// brings it to the 13576848 checked for 32-bit pointers; other pointer sizes change only
// kNpContextBytes in this sum.
TEST(NightPortraitInterface, BufferSizes) {
  const int32_t frame = 1920 * 1080 * 3 / 2, mask = 1920 * 1080;
  const int32_t all = velnor_NightPortrait_getBufferSize(1920, 1080, "YUV420_SEMIPLANAR");
  EXPECT_EQ(all, 8127744 + kNpContextBytes + frame + mask + 262144);
#if VNR_POINTER_IS_32BIT
  EXPECT_EQ(all, 13576848);
  EXPECT_EQ(kNpContextBytes, 2960);
#endif
  // Flag 1 takes the frame-sized part out of the total, flag 2 the mask part, and 3 both. An
  // engine sized this way has no room for those images, so the caller must bring them.
  EXPECT_EQ(velnor_NightPortrait_getBufferSizeCustom(1920, 1080, "YUV420_SEMIPLANAR", 1), all - frame);
  EXPECT_EQ(velnor_NightPortrait_getBufferSizeCustom(1920, 1080, "YUV420_SEMIPLANAR", 2), all - mask);
  EXPECT_EQ(velnor_NightPortrait_getBufferSizeCustom(1920, 1080, "YUV420_SEMIPLANAR", 3), all - frame - mask);
  // A zero or negative dimension, an unsupported format and a null name share one answer, 0, so a
  // caller has a single value to test before allocating.
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(0, 480, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(640, -1, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(640, 480, "RGB888"), 0);
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(640, 480, "YUV444_PLANAR"), 0);  // id 35
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(640, 480, "UINT8"), 0);
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(640, 480, nullptr), 0);
  EXPECT_GT(velnor_NightPortrait_getBufferSize(640, 480, "YUV422_YUYV"), 0);        // id 15
  EXPECT_GT(velnor_NightPortrait_getBufferSize(640, 480, "YVU420_SEMIPLANAR"), 0);  // id 28
  // Totals beyond 32 bits give 0 instead of a wrapped size.
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(40000, 40000, "YUV422_PLANAR"), 0);
  // Width times height alone is 4294967294 here, which would turn into -2 in an int32_t.
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(2147483647, 2, "YUV420_SEMIPLANAR"), 0);
}

TEST(NightPortraitInterface, InitialiseNeedsTheContextBytes) {
  std::vector<uint8_t> small(static_cast<size_t>(kNpContextBytes - 1));
  // A non-null junk value, so that the check after the failed call proves initialize itself
  // cleared the handle.
  velnor_NightPortrait h{reinterpret_cast<void*>(1)};
  EXPECT_EQ(velnor_NightPortrait_initialize(&h, small.data(), kNpContextBytes - 1), VNR_ERROR_SYSTEM);
  EXPECT_EQ(h.context, nullptr);
  // 100 bytes is also too few wherever the context takes 2960, yet the answer is the parameter
  // error: null pointers are checked before the size. A size of 0 counts as a bad parameter too,
  // not as a short buffer.
  EXPECT_EQ(velnor_NightPortrait_initialize(nullptr, small.data(), 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NightPortrait_initialize(&h, nullptr, 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NightPortrait_initialize(&h, small.data(), 0), VNR_ERROR_PARAM);
  // Exactly the context: an empty heap, still a context.
  std::vector<uint8_t> exact(static_cast<size_t>(kNpContextBytes));
  EXPECT_EQ(velnor_NightPortrait_initialize(&h, exact.data(), kNpContextBytes), VNR_OK);
  // The context lies at the very start of the caller's buffer, so the buffer must outlive the
  // handle.
  EXPECT_EQ(h.context, exact.data());
  EXPECT_EQ(velnor_NightPortrait_finalize(&h), VNR_OK);
  EXPECT_EQ(h.context, nullptr);
  // The first finalize cleared the handle, so the second sees a null context and reports a
  // parameter error, not a state error.
  EXPECT_EQ(velnor_NightPortrait_finalize(&h), VNR_ERROR_PARAM);
}

// The state rules of the settings, one table of calls in order.
TEST(NightPortraitInterface, SettingsStateTable) {
  Engine e(64, 48);
  velnor_NightPortrait* h = &e.h;
  // 99 lies outside the levels 0 to 7, so a getter that returned OK without writing would be
  // caught.
  uint32_t v = 99;
  // One level setting: its getter, its setter and the value it has right after initialisation. A
  // new level setting needs only another row in the table below.
  struct Level {
    ErrorCode (*get)(velnor_NightPortrait*, uint32_t*);
    ErrorCode (*set)(velnor_NightPortrait*, uint32_t);
    uint32_t initial;
  };
  const Level levels[] = {
      {velnor_NightPortrait_getRotationLevel, velnor_NightPortrait_setRotationLevel, 0},
      {velnor_NightPortrait_getFeaturelessLevel, velnor_NightPortrait_setFeaturelessLevel, 0},
      {velnor_NightPortrait_getMergeSmoothnessLevel, velnor_NightPortrait_setMergeSmoothnessLevel, 3},
      {velnor_NightPortrait_getForegroundDetectionLevel, velnor_NightPortrait_setForegroundDetectionLevel,
       3}};
  for (const Level& l : levels) {
    EXPECT_EQ(l.get(h, &v), VNR_OK);
    EXPECT_EQ(v, l.initial);
    // Levels run from 0 to 7. 8 is the first refused value, and 0xFFFFFFFF would slip through an
    // upper bound compared as a signed number, where it is -1.
    EXPECT_EQ(l.set(h, 8), VNR_ERROR_PARAM);
    EXPECT_EQ(l.set(h, 0xFFFFFFFFu), VNR_ERROR_PARAM);
    EXPECT_EQ(l.set(h, 7), VNR_OK);
    EXPECT_EQ(l.get(h, &v), VNR_OK);
    EXPECT_EQ(v, 7u);
    // Puts the initial level back, so that the merge further down runs with the defaults.
    EXPECT_EQ(l.set(h, l.initial), VNR_OK);
    EXPECT_EQ(l.get(h, nullptr), VNR_ERROR_PARAM);
  }
  // Rectangles: rounded inward, refused when empty after rounding, cleared by null.
  velnor_Rect r{1, 1, 9, 9}, out{};
  // Rounding goes inward on both axes: left 1 becomes 4, top 1 becomes 2, and right and bottom 9
  // become 8. The horizontal step is coarser than the vertical one, which is why left and top
  // differ although both came in as 1.
  EXPECT_EQ(velnor_NightPortrait_setDetectionRect(h, &r), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_getDetectionRect(h, &out), VNR_OK);
  EXPECT_EQ(out.left, 4);
  EXPECT_EQ(out.top, 2);
  EXPECT_EQ(out.right, 8);
  EXPECT_EQ(out.bottom, 8);
  // The left edge 5 rounds up and the right edge 7 rounds down, so they meet or cross and no width
  // is left.
  const velnor_Rect bad{5, 0, 7, 10};
  EXPECT_EQ(velnor_NightPortrait_setMarginOfMotion(h, &bad), VNR_ERROR_PARAM);
  const velnor_Rect negative{-4, 0, 16, 16};
  EXPECT_EQ(velnor_NightPortrait_setMarginOfMotion(h, &negative), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NightPortrait_setMarginOfMotion(h, &r), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_getMarginOfMotion(h, &out), VNR_OK);
  EXPECT_EQ(out.right, 8);
  EXPECT_EQ(velnor_NightPortrait_setMarginOfMotion(h, nullptr), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_getMarginOfMotion(h, &out), VNR_OK);
  // The bitwise OR is 0 only when the four edges are 0, which is how a cleared rectangle reads
  // back.
  EXPECT_EQ(out.left | out.top | out.right | out.bottom, 0);
  EXPECT_EQ(velnor_NightPortrait_setDetectionRect(h, nullptr), VNR_OK);
  // Sizes: >= 0.
  EXPECT_EQ(velnor_NightPortrait_setMvecFinestSize(h, -1), VNR_ERROR_PARAM);
  // The setter takes 0, but start refuses a coarsest size of 0. The 128 on the next line replaces
  // it; without that the start below would fail.
  EXPECT_EQ(velnor_NightPortrait_setMultiResoCoarsestSize(h, 0), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_setMultiResoCoarsestSize(h, 128), VNR_OK);
  // Format: 15..28 only.
  char name[32];
  EXPECT_EQ(velnor_NightPortrait_setImageFormat(h, "RGB888"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_NightPortrait_setImageFormat(h, nullptr), VNR_ERROR_PARAM);
  // The refused names above left the stored format untouched, as the name read back shows.
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(h, name, 32), VNR_OK);
  EXPECT_STREQ(name, "YUV420_SEMIPLANAR");
  // The length counts the terminator: 5 bytes hold "YUV4" and the closing zero, and 1 byte holds
  // just the zero. A name cut short still returns OK, so the status does not tell a caller about
  // the loss.
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(h, name, 5), VNR_OK);
  EXPECT_STREQ(name, "YUV4");
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(h, name, 1), VNR_OK);
  EXPECT_STREQ(name, "");
  name[0] = 'x';
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(h, name, 0), VNR_ERROR_PARAM);  // nothing written
  EXPECT_EQ(name[0], 'x');
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(h, nullptr, 5), VNR_ERROR_PARAM);
  // Steps before their state.
  EXPECT_EQ(velnor_NightPortrait_detectMotion(h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_align(h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_createBlendMask(h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_blend(h), VNR_ERROR_STATE);
  // Status bits and error codes share this return value, so a caller has to tell a state error
  // from a real merge status.
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(h), VNR_ERROR_STATE);
  velnor_Rect valid;
  EXPECT_EQ(velnor_NightPortrait_getValidRect(h, &valid), VNR_ERROR_STATE);

  NpFrame out1(26, 64, 48), f1(26, 64, 48), f2(26, 64, 48);
  paint_scene(&f1, 0, 0);
  paint_scene(&f2, 0, 0);
  // From here on the calls follow the engine's order, and each early or repeated step is tried
  // just before the state that would allow it.
  ASSERT_EQ(velnor_NightPortrait_start(h, &out1.data, &f1.data, &f2.data), VNR_OK);
  // After start: level, rectangle, format and buffer setters refused; size setters still accepted.
  EXPECT_EQ(velnor_NightPortrait_setRotationLevel(h, 7), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_setRotationLevel(h, 8), VNR_ERROR_STATE);  // state before value
  EXPECT_EQ(velnor_NightPortrait_setDetectionRect(h, nullptr), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_setImageFormat(h, "YUV420_PLANAR"), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_setBlendMaskBuffer(h, &f1.data), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_setMvecFinestSize(h, 100), VNR_OK);
  // Getters keep working after start; only the setter is locked.
  EXPECT_EQ(velnor_NightPortrait_getRotationLevel(h, &v), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_start(h, &out1.data, &f1.data, &f2.data), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_align(h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_detectMotion(h), VNR_OK);
  // The merge status can be read as soon as motion has been detected, before anything is blended.
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(h), 0u);
  EXPECT_EQ(velnor_NightPortrait_blend(h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_align(h), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_createBlendMask(h), VNR_OK);
  // The valid rectangle is available only after blend, even though the mask already exists.
  EXPECT_EQ(velnor_NightPortrait_getValidRect(h, &valid), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_blend(h), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_getValidRect(h, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NightPortrait_getValidRect(h, &valid), VNR_OK);
  // The two frames were painted alike, so nothing is shifted, no edge strip is lost and the output
  // must equal frame 1 byte for byte.
  EXPECT_EQ(valid.left, 0);
  EXPECT_EQ(valid.right, 64);
  EXPECT_EQ(valid.bottom, 48);
  EXPECT_TRUE(out1.same_bytes(f1));
}

// Initialisation does not choose a format. Until one is set, reading it fails without touching the
// caller's text, and start refuses to run.
TEST(NightPortraitInterface, ImageFormatUnsetGivesSystemFailure) {
  std::vector<uint8_t> buf(size_t(velnor_NightPortrait_getBufferSize(64, 48, "YUV420_SEMIPLANAR")));
  velnor_NightPortrait h{};
  ASSERT_EQ(velnor_NightPortrait_initialize(&h, buf.data(), int32_t(buf.size())), VNR_OK);
  char name[8] = "abc";
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(&h, name, 8), VNR_ERROR_SYSTEM);
  EXPECT_STREQ(name, "abc");
  NpFrame f(26, 64, 48);
  EXPECT_EQ(velnor_NightPortrait_start(&h, &f.data, &f.data, &f.data), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_NightPortrait_finalize(&h), VNR_OK);
}

TEST(NightPortraitInterface, CopiedHandleWordIsRefused) {
  Engine e(64, 48);
  // The copy holds the same context pointer as the original, so a refusal means the engine ties
  // the context to the handle it was initialised through. Callers must pass that handle by address
  // and not move it.
  velnor_NightPortrait copy = e.h;
  uint32_t v;
  char name[8];
  NpFrame f(26, 64, 48);
  EXPECT_EQ(velnor_NightPortrait_getRotationLevel(&copy, &v), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_setRotationLevel(&copy, 1), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(&copy, name, 8), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_start(&copy, &f.data, &f.data, &f.data), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_merge(&copy, &f.data, &f.data, &f.data), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(&copy), VNR_ERROR_STATE);
  // The refused finalize must leave the real engine intact: the destructor of e still expects its
  // own finalize to return OK.
  EXPECT_EQ(velnor_NightPortrait_finalize(&copy), VNR_ERROR_STATE);
  // A handle with a null context is a bad parameter, whereas a copied one is a state error.
  velnor_NightPortrait none{};
  EXPECT_EQ(velnor_NightPortrait_getRotationLevel(&none, &v), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(nullptr), VNR_ERROR_PARAM);
}

TEST(NightPortraitInterface, StartRefusals) {
  NpFrame out(26, 64, 48), f1(26, 64, 48), f2(26, 64, 48);
  {
    // A caller mask of another width.
    Engine e(64, 48, "YUV420_SEMIPLANAR", VELNOR_NP_CALLER_MASK);
    // The setter accepts a mask 60 wide because the frame size is not settled until start, which
    // then compares it with the 64 wide frames.
    NpMask mask(60, 48);
    ASSERT_EQ(velnor_NightPortrait_setBlendMaskBuffer(&e.h, &mask.data), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &f1.data, &f2.data), VNR_ERROR_GENERIC);
    char name[32];
    EXPECT_EQ(velnor_NightPortrait_getImageFormat(&e.h, name, 32), VNR_ERROR_SYSTEM);  // format reset
  }
  {
    // Frames of another size than the output.
    Engine e(64, 48);
    NpFrame other(26, 64, 40);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &f1.data, &other.data), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &other.data, &f2.data), VNR_ERROR_PARAM);
    // Copies the descriptor only, so clearing its plane pointer leaves f1 itself usable for the
    // calls below.
    velnor_ImageData nullPlane = f1.data;
    nullPlane.planes.plane[0] = nullptr;
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &nullPlane, &f2.data), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, nullptr, &f2.data), VNR_ERROR_PARAM);
    // The parameter refusals above left this engine and its format as they were, so a correct
    // start still succeeds. The mask mismatch in the block before differs: there the format is
    // lost and has to be set again.
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &f1.data, &f2.data), VNR_OK);
  }
  for (int which = 0; which < 3; ++which) {
    // Finest and coarsest sizes of 0 would not end.
    Engine e(64, 48);
    // Each round uses a new engine and spoils one size, leaving the others at their defaults. The
    // setters accept the 0; start is where it is refused.
    if (which == 0) velnor_NightPortrait_setMvecFinestSize(&e.h, 0);
    if (which == 1) velnor_NightPortrait_setMultiResoFinestSize(&e.h, 0);
    if (which == 2) velnor_NightPortrait_setMultiResoCoarsestSize(&e.h, 0);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &f1.data, &f2.data), VNR_ERROR_PARAM) << which;
  }
  {
    // More than 16 mask levels.
    Engine e(32770, 24);
    NpFrame wide(26, 32770, 24);
    velnor_NightPortrait_setMultiResoFinestSize(&e.h, 40000);
    velnor_NightPortrait_setMultiResoCoarsestSize(&e.h, 1);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &wide.data, &wide.data, &wide.data), VNR_ERROR_PARAM);
  }
  {
    Engine e(64, 48);
    velnor_ImageData noPlane = f1.data;
    noPlane.planes.plane[0] = nullptr;
    // Null is an error here, while for the rectangles null means clear. An image without its first
    // plane is refused at once, not left for start to find.
    EXPECT_EQ(velnor_NightPortrait_setAlignedImageBuffer(&e.h, nullptr), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_NightPortrait_setAlignedImageBuffer(&e.h, &noPlane), VNR_ERROR_PARAM);
  }
}

// Identical textured frames through merge, with caller mask and aligned buffers: output equal to frame
// 1 in every byte, merge status 0.
TEST(NightPortraitInterface, IdenticalFramesMergeToFrameOne) {
  for (const char* format : {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV420_PLANAR", "YUV422_PLANAR",
                             "YUV422_SEMIPLANAR", "YUV422_YUYV", "YUV422_UYVY"}) {
    const int32_t W = 320, H = 240;
    // With both flags the work buffer has no space for the aligned frame or the mask, so both
    // caller buffers are handed over below. That must happen before merge, because the buffer
    // setters are refused once the engine has started.
    Engine e(W, H, format, VELNOR_NP_CALLER_ALIGNED | VELNOR_NP_CALLER_MASK);
    const int32_t f = Image_getImageFormat(format);
    NpFrame out(f, W, H), f1(f, W, H), f2(f, W, H), aligned(f, W, H);
    NpMask mask(W, H);
    paint_scene(&f1, 0, 0);
    f2.copy_from(f1);
    ASSERT_EQ(velnor_NightPortrait_setAlignedImageBuffer(&e.h, &aligned.data), VNR_OK);
    ASSERT_EQ(velnor_NightPortrait_setBlendMaskBuffer(&e.h, &mask.data), VNR_OK);
    ASSERT_EQ(velnor_NightPortrait_merge(&e.h, &out.data, &f1.data, &f2.data), VNR_OK) << format;
    EXPECT_EQ(velnor_NightPortrait_getMergeStatus(&e.h), 0u);
    EXPECT_TRUE(out.same_bytes(f1)) << format;
    // A finished merge does not return the engine to its initial state; another pair of frames
    // needs a freshly initialised engine.
    EXPECT_EQ(velnor_NightPortrait_merge(&e.h, &out.data, &f1.data, &f2.data), VNR_ERROR_STATE);  // one merge
  }
}

// The wrapper's road: defaults with foreground and smoothness level 4, a brighter and moved frame 2.
TEST(NightPortraitInterface, WrapperRoadMergesAShiftedBrighterFrame) {
  const int32_t W = 320, H = 240;
  Engine e(W, H);
  ASSERT_EQ(velnor_NightPortrait_setForegroundDetectionLevel(&e.h, 4), VNR_OK);
  ASSERT_EQ(velnor_NightPortrait_setMergeSmoothnessLevel(&e.h, 4), VNR_OK);
  NpFrame out(26, W, H), f1(26, W, H), f2(26, W, H);
  paint_scene(&f1, 0, 0, 0.4);
  paint_scene(&f2, 2.5, 1.0, 1.0);
  ASSERT_EQ(velnor_NightPortrait_merge(&e.h, &out.data, &f1.data, &f2.data), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(&e.h), 0u);
  velnor_Rect valid;
  ASSERT_EQ(velnor_NightPortrait_getValidRect(&e.h, &valid), VNR_OK);
  // Frame 2 shows the scene about 2.5 pixels further right: its left edge leaves a strip, made even.
  EXPECT_GE(valid.left, 2);
  EXPECT_EQ(valid.left % 2, 0);
  EXPECT_EQ(valid.right, W);
  // The output takes the brighter frame's levels inside the valid rectangle.
  double sumOut = 0, sumF1 = 0;
  // Only the valid rectangle is summed, since outside it the shifted frame 2 has no matching
  // pixels.
  for (int32_t y = valid.top; y < valid.bottom; ++y)
    for (int32_t x = valid.left; x < valid.right; ++x) {
      sumOut += out.Y(x, y);
      sumF1 += f1.Y(x, y);
    }
  // The frames were painted with 0.4 and 1.0 as their last argument, a ratio of 2.5. An output
  // that merely copied frame 1 would give a ratio of 1, so 1.5 separates the two cases and leaves
  // room for blending.
  EXPECT_GT(sumOut, 1.5 * sumF1);
}

// Motion rejected by the margin: merge fails at detection, merge status bit 0, mask step refused.
TEST(NightPortraitInterface, RejectedMotionSetsMergeStatus) {
  const int32_t W = 320, H = 240;
  Engine e(W, H);
  // The margin covers the whole 320x240 frame, so the 6 pixel shift of frame 2 has no room to be
  // accepted.
  const velnor_Rect whole{0, 0, W, H};
  ASSERT_EQ(velnor_NightPortrait_setMarginOfMotion(&e.h, &whole), VNR_OK);
  NpFrame out(26, W, H), f1(26, W, H), f2(26, W, H);
  paint_scene(&f1, 0, 0);
  paint_scene(&f2, 6, 0);
  // merge stops at the step that fails and returns its error. The engine stays in the state before
  // detection, so the status and align calls below are refused as they would be right after start.
  EXPECT_EQ(velnor_NightPortrait_merge(&e.h, &out.data, &f1.data, &f2.data), VNR_ERROR_GENERIC);
  EXPECT_EQ(velnor_NightPortrait_getMergeStatus(&e.h), VNR_ERROR_STATE);  // motion never detected
  EXPECT_EQ(velnor_NightPortrait_align(&e.h), VNR_ERROR_STATE);
}

// Every setter after start: the levels, rectangles, format and caller buffers are refused with the state
// status, the four search sizes are stored but start already copied them. The steps that follow read and
// write only the caller's planes (each allocated to its exact size, the caller buffers offered late being
// smaller than the frames) and merge exactly as without the late call.
TEST(NightPortraitInterface, SettersAfterStartChangeNothingTheStepsRead) {
  using H = velnor_NightPortrait*;
  // One late call: a label for failure messages, the setter wrapped to take just the handle, and
  // the status it must return. The wrappers are lambdas without captures, since only those convert
  // to a plain function pointer.
  struct Late {
    const char* what;
    ErrorCode (*set)(H);
    ErrorCode expected;
  };
  // These three are static because a lambda without captures can use static objects but not
  // ordinary locals.
  static const velnor_Rect inner{8, 8, 120, 88};
  static NpMask smallMask(64, 48);
  static NpFrame smallAligned(26, 64, 48);
  // The sizes of 0 would make start fail if set earlier. Stored after start they must do nothing,
  // which the OK rows prove through the comparison at the end.
  const Late rows[] = {
      {"planar format", [](H h) { return velnor_NightPortrait_setImageFormat(h, "YUV420_PLANAR"); },
       VNR_ERROR_STATE},
      {"packed format", [](H h) { return velnor_NightPortrait_setImageFormat(h, "YUV422_YUYV"); },
       VNR_ERROR_STATE},
      {"detection rectangle", [](H h) { return velnor_NightPortrait_setDetectionRect(h, &inner); },
       VNR_ERROR_STATE},
      {"margin", [](H h) { return velnor_NightPortrait_setMarginOfMotion(h, &inner); }, VNR_ERROR_STATE},
      {"rotation", [](H h) { return velnor_NightPortrait_setRotationLevel(h, 7); }, VNR_ERROR_STATE},
      {"featureless", [](H h) { return velnor_NightPortrait_setFeaturelessLevel(h, 7); }, VNR_ERROR_STATE},
      {"smoothness", [](H h) { return velnor_NightPortrait_setMergeSmoothnessLevel(h, 7); }, VNR_ERROR_STATE},
      {"foreground", [](H h) { return velnor_NightPortrait_setForegroundDetectionLevel(h, 0); },
       VNR_ERROR_STATE},
      {"mask buffer", [](H h) { return velnor_NightPortrait_setBlendMaskBuffer(h, &smallMask.data); },
       VNR_ERROR_STATE},
      {"aligned buffer",
       [](H h) { return velnor_NightPortrait_setAlignedImageBuffer(h, &smallAligned.data); },
       VNR_ERROR_STATE},
      {"motion finest size", [](H h) { return velnor_NightPortrait_setMvecFinestSize(h, 0); }, VNR_OK},
      {"motion coarsest size", [](H h) { return velnor_NightPortrait_setMvecCoarsestSize(h, 4000); }, VNR_OK},
      {"multi-resolution finest size", [](H h) { return velnor_NightPortrait_setMultiResoFinestSize(h, 16); },
       VNR_OK},
      {"multi-resolution coarsest size",
       [](H h) { return velnor_NightPortrait_setMultiResoCoarsestSize(h, 0); }, VNR_OK},
  };
  // Runs one complete merge on a new engine with newly painted frames, so no late call can affect
  // another row. It returns a value, which rules out ASSERT inside it.
  const auto merge = [&](const Late* late) {
    Engine e(128, 96);
    NpFrame out(26, 128, 96), f1(26, 128, 96), f2(26, 128, 96);
    // The frames differ in position and brightness, so the steps have real motion and exposure to
    // work on and a setting that leaked through has a chance to show in the output.
    paint_scene(&f1, 0, 0, 0.6);
    paint_scene(&f2, 1, 1, 1.2);
    EXPECT_EQ(velnor_NightPortrait_start(&e.h, &out.data, &f1.data, &f2.data), VNR_OK);
    if (late != nullptr) {
      EXPECT_EQ(late->set(&e.h), late->expected) << late->what;
    }
    EXPECT_EQ(velnor_NightPortrait_detectMotion(&e.h), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_align(&e.h), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_createBlendMask(&e.h), VNR_OK);
    EXPECT_EQ(velnor_NightPortrait_blend(&e.h), VNR_OK);
    velnor_Rect valid{};
    EXPECT_EQ(velnor_NightPortrait_getValidRect(&e.h, &valid), VNR_OK);
    // Luma and chroma planes are joined into one vector, so a single comparison covers the whole
    // output image.
    std::vector<uint8_t> bytes(out.plane[0].get(), out.plane[0].get() + out.bytes[0]);
    bytes.insert(bytes.end(), out.plane[1].get(), out.plane[1].get() + out.bytes[1]);
    // The edges are at most 128 and 96 here, so they fit in a byte. Frames larger than 255 would
    // need a wider type, or different rectangles could compare equal.
    for (int32_t v : {valid.left, valid.top, valid.right, valid.bottom}) bytes.push_back(uint8_t(v));
    return bytes;
  };
  const std::vector<uint8_t> control = merge(nullptr);
  for (const Late& late : rows) EXPECT_EQ(merge(&late), control) << late.what;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE {
namespace {

// Small, thin and odd frames through the whole merge: whatever the engine answers, it reads and writes
// only the caller's buffers (the sanitizers watch) and finalises cleanly.
TEST(NightPortraitInterface, SmallThinAndOddFramesStayInsideTheBuffers) {
  const int32_t sizes[][2] = {{2, 2},   {4, 4},   {6, 2},   {64, 2}, {2, 64},
                              {33, 17}, {17, 33}, {130, 3}, {96, 72}};
  for (const auto& s : sizes) {
    const int32_t w = s[0], h = s[1];
    // Chroma rounds up in both directions so that an odd last column or row has its own sample
    // pair. For 33x17 that is 34 bytes by 9 rows, 306 bytes, beside 561 bytes of luma.
    const int32_t ySize = w * h, uvSize = ((w + 1) / 2 * 2) * ((h + 1) / 2);
    std::vector<std::unique_ptr<uint8_t[]>> planes;
    velnor_ImageData d[3]{};
    for (int i = 0; i < 3; ++i) {
      planes.emplace_back(new uint8_t[size_t(ySize)]);
      planes.emplace_back(new uint8_t[size_t(uvSize)]);
      // The cast wraps the ramp at 256, and the 40 per image keeps the three images different.
      // Chroma stays between 128 and 132, close to grey.
      for (int32_t k = 0; k < ySize; ++k) planes[2 * i][k] = uint8_t(k * 7 + i * 40);
      for (int32_t k = 0; k < uvSize; ++k) planes[2 * i + 1][k] = uint8_t(128 + k % 5);
      d[i].width = w;
      d[i].height = h;
      // The raw pointers stay valid while the vector grows, because moving a unique_ptr does not
      // move the array it owns.
      d[i].planes.semiplanar.y = planes[2 * i].get();
      d[i].planes.semiplanar.uv = planes[2 * i + 1].get();
    }
    const int32_t size = velnor_NightPortrait_getBufferSize(w, h, "YUV420_SEMIPLANAR");
    if (size == 0) continue;  // the detector takes no frame this small
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(size)]);
    velnor_NightPortrait hd{};
    ASSERT_EQ(velnor_NightPortrait_initialize(&hd, buf.get(), size), VNR_OK);
    ASSERT_EQ(velnor_NightPortrait_setImageFormat(&hd, "YUV420_SEMIPLANAR"), VNR_OK);
    (void)velnor_NightPortrait_merge(&hd, &d[0], &d[1], &d[2]);
    // The merge result above is ignored on purpose, as frames this small may be refused at one
    // step or another. What must hold is that finalize returns OK from whatever state merge left
    // behind.
    EXPECT_EQ(velnor_NightPortrait_finalize(&hd), VNR_OK) << w << "x" << h;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
