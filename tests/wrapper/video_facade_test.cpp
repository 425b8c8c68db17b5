/*
 * Checks ZvVideoProcess from the host's side: frames go in through doProcess, come back in the
 * same planes, and are compared with what the same engine gives when it is driven directly. The
 * Direct structs, direct_wdr and a bare ZvStab handle serve as those references, so they need the
 * same settings and the same order of frames as the adapters. Host counts the memory callbacks to
 * show that a work buffer goes back once, and LogCapture holds the log lines, whose exact text is
 * expected too. The usual order is setProcessType, setParam where needed, frames, then
 * finishProcess or destruction to end the stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "velnor_moviestabilizer3.h"
#include "velnor_video_wdr.h"
#include "velnor_videodenoiser.h"
#include "wrapper/video_test_support.h"
#include "zv_process.h"
#include "zvstab.h"

namespace {

using video_test::Frame;
using video_test::Host;
using video_test::host_alloc;
using video_test::host_release;
using video_test::LogCapture;
using video_test::textured;

// Sends one frame and returns the facade's status. The planes are overwritten in place, so a test
// that needs the input afterwards must copy it first. The caller pointer reaches the memory
// callbacks, which cast it to Host, so it may stay null only where no callback runs.
int run(ZvVideoProcess& p, Frame& f, void* caller = nullptr) {
  return p.doProcess(f.y.data(), f.uv.data(), f.w, f.h, caller);
}

// ---- Facade and factory ----

TEST(VideoFacade, EveryCallBeforeAnEngineIsChosenFails) {
  ZvVideoProcess p;
  Frame f = textured(320, 240);
  EXPECT_EQ(p.setParam("zv_fix_level", 3), -1);
  EXPECT_EQ(run(p, f), -1);
  EXPECT_EQ(p.finishProcess(), -1);
}

// The return value reports whether the type changed, not whether an engine exists. Going to type 7
// gives 1 like any other change although every later call then fails with -1, and asking for 7
// again gives 0.
TEST(VideoFacade, SameTypeAgainIsZeroNewTypeIsOneUnknownTypeLeavesNone) {
  ZvVideoProcess p;
  EXPECT_EQ(p.setProcessType(ZV_VIDEO_STABILIZER, nullptr, nullptr), 1);
  EXPECT_EQ(p.setProcessType(ZV_VIDEO_STABILIZER, nullptr, nullptr), 0);
  EXPECT_EQ(p.setProcessType(ZV_VIDEO_DENOISER, nullptr, nullptr), 1);
  EXPECT_EQ(p.setProcessType(static_cast<enumVideoType>(7), nullptr, nullptr), 1);
  Frame f = textured(320, 240);
  const Frame before = f;
  EXPECT_EQ(run(p, f), -1);
  EXPECT_EQ(p.setParam("zv_fix_level", 3), -1);
  EXPECT_EQ(p.finishProcess(), -1);
  EXPECT_EQ(f, before);
  EXPECT_EQ(p.setProcessType(static_cast<enumVideoType>(7), nullptr, nullptr), 0);
  EXPECT_EQ(p.setProcessType(ZV_VIDEO_WDR, nullptr, nullptr), 1);
}

// A stabiliser answers 0 even for a key it does not know, so 0 is no proof that a parameter was
// taken. The denoiser and WDR answer -1 for the very same calls.
TEST(VideoFacade, FixLevelIsTakenByTheStabilisersOnly) {
  const struct {
    enumVideoType type;
    int result;
  } cases[] = {{ZV_VIDEO_DENOISER, -1}, {ZV_VIDEO_STABILIZER, 0}, {ZV_VIDEO_ZVSTAB, 0}, {ZV_VIDEO_WDR, -1}};
  for (const auto& c : cases) {
    ZvVideoProcess p;
    p.setProcessType(c.type, nullptr, nullptr);
    EXPECT_EQ(p.setParam("zv_fix_level", 0), c.result) << "type " << c.type;
    EXPECT_EQ(p.setParam("zv_unknown_key", 3), c.result) << "type " << c.type;
    // No key at all is answered as an unknown one.
    EXPECT_EQ(p.setParam(nullptr, 3), c.result) << "type " << c.type;
  }
}

TEST(VideoFacade, SelectingTheSameTypeKeepsTheStreamAndTheFirstCallbacks) {
  Host first, second;
  {
    ZvVideoProcess p;
    ASSERT_EQ(p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release), 1);
    Frame f1 = textured(320, 240);
    ASSERT_EQ(run(p, f1, &first), 0);
    // The null callbacks must be ignored here. If they replaced the first pair, the buffer would
    // not go back through host_release and the count after finishProcess would stay 0.
    EXPECT_EQ(p.setProcessType(ZV_VIDEO_STABILIZER, nullptr, nullptr), 0);
    Frame f2 = textured(320, 240, 1, 0);
    // The stream already has its work buffer, so this other caller is not asked for memory. The
    // release later goes to the caller of the stream's first frame, the one that allocated.
    EXPECT_EQ(run(p, f2, &second), 0);
    EXPECT_EQ(first.allocs, 1);
    EXPECT_EQ(first.releases, 0);
    EXPECT_EQ(p.finishProcess(), 0);
    EXPECT_EQ(first.releases, 1);
  }
  // Read after the facade is gone: its destructor must not release again what finishProcess has
  // already given back.
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(second.allocs + second.releases, 0);
}

TEST(VideoFacade, SwitchingEnginesAndDestroyingTheFacadeEndTheOpenStream) {
  // Declared outside the inner scope so that it outlives the facade, whose destructor still calls
  // host_release with this pointer.
  Host host;
  {
    ZvVideoProcess p;
    p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release);
    Frame f = textured(320, 240);
    ASSERT_EQ(run(p, f, &host), 0);
    EXPECT_EQ(p.setProcessType(ZV_VIDEO_DENOISER, host_alloc, host_release), 1);
    // The stabiliser's buffer goes back inside setProcessType, before the denoiser has seen a
    // frame. Host keeps a single block, so a release after the next allocation would free the
    // wrong one.
    EXPECT_EQ(host.releases, 1);
    Frame g = textured(320, 240);
    ASSERT_EQ(run(p, g, &host), 0);
    EXPECT_EQ(host.allocs, 2);
  }
  EXPECT_EQ(host.releases, 2);
  EXPECT_FALSE(host.doubleRelease);
}

// ---- Video stabiliser adapter ----

// The engine driven directly with the adapter's settings: the oracle of the one-frame-late rendering.
struct DirectStabiliser {
  velnor_MovieStabilizer3 h{nullptr};
  // Work memory lent to the engine. It is sized once and not resized afterwards, since the handle
  // was initialised with its address.
  std::vector<uint8_t> buffer;
  int w, hgt;
  // The clip is the percentage of each side that is kept, rounded down: 80 gives 256 x 192 for 320
  // x 240. This equals the adapter's default view, and fix level 4 is its default too, so changing
  // either breaks the comparison with the facade.
  DirectStabiliser(int width, int height, int clip = 80, int fix = 4) : w(width), hgt(height) {
    const int32_t size = velnor_MovieStabilizer3_getBufferSize(w, hgt, 1);
    buffer.resize(size_t(size));
    EXPECT_EQ(velnor_MovieStabilizer3_initialize(&h, buffer.data(), size, w, hgt, clip * w / 100,
                                                 clip * hgt / 100, "YUV420_SEMIPLANAR", 1),
              0u);
    // The statuses are joined with OR, so the result is 0 only if all five calls returned 0.
    EXPECT_EQ(velnor_MovieStabilizer3_setFrameRate(&h, 30) | velnor_MovieStabilizer3_setFixLevel(&h, fix) |
                  velnor_MovieStabilizer3_setRollingShutterCoeff(&h, 80) |
                  velnor_MovieStabilizer3_setOutputImageSize(&h, w, hgt) | velnor_MovieStabilizer3_start(&h),
              0u);
  }
  // A destructor's body runs before the members are destroyed, so the buffer is still there while
  // the engine is finalised.
  ~DirectStabiliser() { velnor_MovieStabilizer3_finalize(&h); }
  // Describes one contiguous block as an image: the chroma follows the luma directly, at byte
  // 76800 of 115200 for 320 x 240. The result only borrows the block's memory, so the block must
  // outlive it.
  static velnor_ImageData image(std::vector<uint8_t>& block, int w, int h) {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = block.data();
    d.planes.semiplanar.uv = block.data() + size_t(w) * h;
    return d;
  }
  // Packs the two planes of the frame into one block, as image() expects, and leaves the caller's
  // frame alone.
  void detect(const Frame& f) {
    std::vector<uint8_t> block(f.y);
    block.insert(block.end(), f.uv.begin(), f.uv.end());
    velnor_ImageData img = image(block, w, hgt);
    EXPECT_EQ(velnor_MovieStabilizer3_detectMotion(&h, &img), 0u);
  }
  // Renders a frame whose motion is already known. To match the adapter, the following frame must
  // have gone through detect() first: F1 is rendered after detect(F2), F2 after detect(F3).
  Frame render(const Frame& f) {
    std::vector<uint8_t> in(f.y);
    in.insert(in.end(), f.uv.begin(), f.uv.end());
    std::vector<uint8_t> out(in.size());
    velnor_ImageData a = image(in, w, hgt), b = image(out, w, hgt);
    EXPECT_EQ(velnor_MovieStabilizer3_render(&h, &a, &b), 0u);
    Frame r(w, hgt);
    // Splits the packed output into separate planes again, so that it can be compared with a
    // facade frame by ==.
    std::memcpy(r.y.data(), out.data(), r.y.size());
    std::memcpy(r.uv.data(), out.data() + r.y.size(), r.uv.size());
    return r;
  }
};

// Frames come back one late as the engine driven directly renders them, also where the 80 % clipped
// view has an odd side (644 x 484 clips to 515 x 387, CIF 352 x 288 to 281 x 230, 322 x 242 to
// 257 x 193): the engine takes the view and renders it into frames of the input size.
TEST(VideoStabiliserAdapter, FramesComeBackOneLateAsTheEngineRendersThem) {
  for (auto [w, h] : {std::pair{320, 240}, {644, 484}, {352, 288}, {322, 242}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const Frame F1 = textured(w, h, 0, 0), F2 = textured(w, h, 3, -2), F3 = textured(w, h, -2, 4);
    ZvVideoProcess p;
    p.setProcessType(ZV_VIDEO_STABILIZER, nullptr, nullptr);
    DirectStabiliser direct(w, h);

    Frame a = F1;
    ASSERT_EQ(run(p, a), 0);
    // There is no earlier frame to hand back yet, so the first one returns as it came.
    EXPECT_EQ(a, F1);
    direct.detect(F1);

    Frame b = F2;
    ASSERT_EQ(run(p, b), 0);
    direct.detect(F2);
    const Frame r1 = direct.render(F1);
    EXPECT_EQ(b, r1);
    // Rules out a facade that merely passes the new frame through: what comes back in its planes
    // is the stabilised F1.
    EXPECT_FALSE(b == F2);

    Frame c = F3;
    ASSERT_EQ(run(p, c), 0);
    direct.detect(F3);
    EXPECT_EQ(c, direct.render(F2));
    EXPECT_EQ(p.finishProcess(), 0);
  }
}

TEST(VideoStabiliserAdapter, OversizedFrameFailsBeforeAnyAllocationAndTheNextFrameTriesAgain) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release);
  Frame big = textured(3840, 2160);
  const Frame before = big;
  // The engine's status has its top bit set and is negative as an int, hence the cast before
  // comparing. No allocation may have happened, so the size is turned down before the host is
  // asked for memory.
  EXPECT_EQ(static_cast<unsigned>(run(p, big, &host)), 0x80000001u);
  EXPECT_EQ(host.allocs, 0);
  EXPECT_EQ(big, before);
  Frame f = textured(320, 240);
  // Accepted without a finishProcess in between: the refused frame left no stream open.
  EXPECT_EQ(run(p, f, &host), 0);
  EXPECT_EQ(host.allocs, 1);
  EXPECT_EQ(host.lastSize, velnor_MovieStabilizer3_getBufferSize(320, 240, 1));
}

TEST(VideoStabiliserAdapter, OneAllocationAndOneReleasePerStreamNoneAtLaterDestruction) {
  Host host;
  {
    ZvVideoProcess p;
    p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release);
    for (int stream = 0; stream < 2; ++stream) {
      for (int i = 0; i < 3; ++i) {
        Frame f = textured(320, 240, i, 0);
        ASSERT_EQ(run(p, f, &host), 0);
      }
      EXPECT_EQ(host.allocs, stream + 1);
      // The buffer is held for the whole stream. The second round starts with one release from the
      // first, has two allocations while it runs, and reaches two releases at its finish.
      EXPECT_EQ(host.releases, stream);
      EXPECT_EQ(p.finishProcess(), 0);
      EXPECT_EQ(host.releases, stream + 1);
    }
    // No stream is open at this point, so the call succeeds and the release count must stay at 2.
    EXPECT_EQ(p.finishProcess(), 0);
  }
  EXPECT_EQ(host.allocs, 2);
  EXPECT_EQ(host.releases, 2);
  EXPECT_FALSE(host.doubleRelease);
}

TEST(VideoStabiliserAdapter, SizeChangeEndsTheStreamAndTheNewSizeStartsAnother) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release);
  Frame f1 = textured(320, 240), f2 = textured(320, 240, 2, 1);
  ASSERT_EQ(run(p, f1, &host), 0);
  ASSERT_EQ(run(p, f2, &host), 0);
  LogCapture log;
  const Frame other = textured(400, 300, 1, 1);
  Frame g = other;
  // The frame that brings the new size only closes the old stream and returns unchanged. It is not
  // kept as the first frame of the next one, otherwise the frame after it would come back rendered
  // instead of unchanged.
  EXPECT_EQ(run(p, g, &host), 0);
  EXPECT_EQ(g, other);
  EXPECT_EQ(host.releases, 1);
  // The line names the size of the stream that was ended, 320 x 240, not that of the frame that
  // arrived.
  EXPECT_TRUE(log.has("ZvVideoProcess:RollvaneApi--------m_srcImg.width:320-----m_srcImg.height: 240"));
  Frame h = other;
  EXPECT_EQ(run(p, h, &host), 0);  // first frame of the new stream: unchanged
  EXPECT_EQ(h, other);
  EXPECT_EQ(host.allocs, 2);
  EXPECT_EQ(host.lastSize, velnor_MovieStabilizer3_getBufferSize(400, 300, 1));
}

TEST(VideoStabiliserAdapter, FirstFrameTheEngineCannotMeasureEndsTheStream) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release);
  // An 8 x 8 frame (6 x 6 output) passes initialise and start, but the engine's motion detection
  // refuses it. Twice in a row: each first frame is a stream of its own, set up and ended again.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const Frame tiny = textured(8, 8, attempt, 0);
    Frame f = tiny;
    LogCapture log;
    EXPECT_EQ(static_cast<unsigned>(run(p, f, &host)), 0x80000001u);
    EXPECT_TRUE(log.has(
        "ZvVideoProcess:RollvaneApi----------MovieStabilizer3_detectMotion------failed, ret: 80000001"));
    // Shows that the set-up itself went through, so the status above comes from the motion
    // detection and the release belongs to a stream that had really started.
    EXPECT_TRUE(log.has("ZvVideoProcess:-----------initialize------success"));
    EXPECT_EQ(f, tiny);
    EXPECT_EQ(host.allocs, attempt);
    EXPECT_EQ(host.releases, attempt);  // the work buffer went back with the ended stream
    EXPECT_EQ(p.finishProcess(), 0);    // nothing is left to end
    EXPECT_EQ(host.releases, attempt);
  }
  // The next stream starts from nothing and comes back one frame late, as the engine renders it.
  const Frame F1 = textured(320, 240, 0, 0), F2 = textured(320, 240, 3, -2);
  DirectStabiliser direct(320, 240);
  Frame a = F1;
  ASSERT_EQ(run(p, a, &host), 0);
  EXPECT_EQ(a, F1);
  direct.detect(F1);
  Frame b = F2;
  ASSERT_EQ(run(p, b, &host), 0);
  direct.detect(F2);
  EXPECT_EQ(b, direct.render(F1));
  // Two allocations for the refused attempts and one for this stream.
  EXPECT_EQ(host.allocs, 3);
  EXPECT_EQ(host.lastSize, velnor_MovieStabilizer3_getBufferSize(320, 240, 1));
  EXPECT_EQ(p.finishProcess(), 0);
  EXPECT_EQ(host.releases, 3);
  EXPECT_FALSE(host.doubleRelease);
}

TEST(VideoStabiliserAdapter, ClipRatioAndLevelsReachTheSetUpLine) {
  // The clip ratio is cut from both sides: 10 leaves 80 %, so 320 x 240 becomes 256 x 192, and 49
  // leaves 2 %, rounded down to 6 x 4. At 50 nothing would be left, so 50 and 60 give the default
  // view of 256 x 192. Fix levels 0, 3 and 7 are kept, while -1 and 8 fall back to 4.
  const struct {
    int clip, fix, outW, outH, fixShown;
  } cases[] = {{10, 3, 256, 192, 3},
               {0, 7, 320, 240, 7},
               {60, 8, 256, 192, 4},
               {49, -1, 6, 4, 4},
               {50, 0, 256, 192, 0}};
  for (const auto& c : cases) {
    ZvVideoProcess p;
    p.setProcessType(ZV_VIDEO_STABILIZER, nullptr, nullptr);
    LogCapture log;
    // Values out of range are answered with 0 as well; only the set-up line tells which value is
    // used. The subject level 9 set below appears there as 5.
    EXPECT_EQ(p.setParam("zv_clip_ratio", c.clip), 0);
    EXPECT_EQ(p.setParam("zv_fix_level", c.fix), 0);
    EXPECT_EQ(p.setParam("zv_moving_subject_level", 9), 0);
    Frame f = textured(320, 240);
    // The status is left unchecked because only the log line written during the set-up matters
    // here.
    run(p, f);
    char want[200];
    std::snprintf(want, sizeof want,
                  "ZvVideoProcess:-----------initialize------out_width: %d, out_height: %d, fixlevel: %d, "
                  "subjectlevel: 5, m_funAlloc: 0",
                  c.outW, c.outH, c.fixShown);
    EXPECT_TRUE(log.has(want)) << "clip " << c.clip << ": "
                               << log.find("ZvVideoProcess:-----------initialize");
    EXPECT_TRUE(log.has("ZvVideoProcess:RollvaneApi--------: virtual int RollvaneApi::setParam(char*, int)"));
    // Every line caught since the capture began must carry the same priority and tag, including
    // those of setParam.
    for (const auto& l : log.lines()) {
      EXPECT_EQ(l.prio, ANDROID_LOG_ERROR);
      EXPECT_EQ(l.tag, "ZvVideoProcess");
    }
  }
}

// ---- Software stabiliser adapter ----

TEST(ZvStabAdapter, FramesAreStabilisedInPlaceExactlyAsZvStabDoes) {
  const int w = 320, h = 240;
  std::vector<uint8_t> work(size_t(w) * h * 3 / 2);
  // One record describes the frame for both set-up and processing, and its plane pointers lead
  // into the work block, so that vector must keep its storage until the loop is over.
  ZVOFFSCREEN rec{};
  rec.format = ZVOFFSCREEN_FORMAT_NV;
  rec.width = w;
  rec.height = h;
  rec.plane[0] = work.data();
  rec.plane[1] = work.data() + size_t(w) * h;
  // Both pitches are the full width: a chroma row holds w / 2 pairs of two bytes.
  rec.pitch[0] = rec.pitch[1] = w;
  void* stab = nullptr;
  ASSERT_EQ(ZvStab_create(&stab, 0), 0);
  ASSERT_EQ(ZvStab_setup(&stab, &rec), 0);

  ZvVideoProcess p;
  ASSERT_EQ(p.setProcessType(ZV_VIDEO_ZVSTAB, nullptr, nullptr), 1);
  for (int i = 0; i < 3; ++i) {
    const Frame in = textured(w, h, 2.0 * i, -1.0 * i);
    // Refilled for each frame because ZvStab has overwritten the block with its previous result.
    std::memcpy(work.data(), in.y.data(), in.y.size());
    std::memcpy(work.data() + in.y.size(), in.uv.data(), in.uv.size());
    ASSERT_EQ(ZvStab_processFrame(&stab, &rec), 0);
    Frame f = in;
    ASSERT_EQ(run(p, f), 0);
    // Compared with the result for this same frame: unlike the other stabiliser, this engine has
    // no delay of one frame.
    EXPECT_EQ(0, std::memcmp(f.y.data(), work.data(), f.y.size())) << "frame " << i;
    EXPECT_EQ(0, std::memcmp(f.uv.data(), work.data() + f.y.size(), f.uv.size())) << "frame " << i;
    EXPECT_FALSE(f == in);  // the fixed zoom changes every frame
  }
  ZvStab_destroy(&stab);
  EXPECT_EQ(p.finishProcess(), 0);
  EXPECT_EQ(p.finishProcess(), 0);
}

TEST(VideoFacade, FrameWithoutAPlaneFailsAndTheNextFrameIsTaken) {
  // Every engine, before and after the stream's first frame: a missing plane is refused (the adapters
  // with a copy of the frame say -1, the denoiser returns its engine's refusal) and nothing is read or
  // written.
  const struct {
    enumVideoType type;
    int refusal;
  } cases[] = {{ZV_VIDEO_STABILIZER, -1},
               {ZV_VIDEO_ZVSTAB, -1},
               {ZV_VIDEO_WDR, -1},
               {ZV_VIDEO_DENOISER, static_cast<int>(VNR_ERROR_PARAM)}};
  for (const auto& c : cases) {
    ZvVideoProcess p;
    p.setProcessType(c.type, nullptr, nullptr);
    Frame f = textured(320, 240);
    int w = 320, h = 240;
    EXPECT_EQ(p.doProcess(nullptr, f.uv.data(), w, h, nullptr), c.refusal) << c.type;
    ASSERT_EQ(run(p, f), 0) << c.type;
    // Taken after the accepted frame has been processed in place, so the comparison below shows
    // whether a refused call touched the remaining plane.
    const Frame before = f;
    EXPECT_EQ(p.doProcess(f.y.data(), nullptr, w, h, nullptr), c.refusal) << c.type;
    EXPECT_EQ(p.doProcess(nullptr, f.uv.data(), w, h, nullptr), c.refusal) << c.type;
    EXPECT_EQ(f, before) << c.type;
    // The refusals did not end or damage the stream; the same facade goes on without
    // finishProcess.
    EXPECT_EQ(run(p, f), 0) << c.type;
  }
}

TEST(ZvStabAdapter, FramesOfAnotherSizeComeBackUntouchedWithZero) {
  ZvVideoProcess p;
  Host host;
  p.setProcessType(ZV_VIDEO_ZVSTAB, host_alloc, host_release);
  Frame f = textured(320, 240);
  ASSERT_EQ(run(p, f, &host), 0);
  LogCapture log;
  // One side larger, then the other, both smaller, then one smaller. The status 0 does not tell
  // the host that a frame was skipped. The other adapters react differently: the stabiliser ends
  // its stream, the denoiser returns -1 and WDR sets itself up again.
  for (auto [w, h] : {std::pair{336, 240}, std::pair{320, 256}, std::pair{256, 192}, std::pair{320, 200}}) {
    const Frame other = textured(w, h, 1, 1);
    Frame g = other;
    EXPECT_EQ(run(p, g, &host), 0);
    EXPECT_EQ(g, other) << w << "x" << h;
  }
  EXPECT_TRUE(log.has("ZvVideoProcess:RollvaneZvApi : return 0\n"));
  EXPECT_EQ(p.setParam("zv_fix_level", 2), 0);
  EXPECT_TRUE(log.has("ZvVideoProcess:------RollvaneZvApi--key:zv_fix_level------value:2!\n"));
  EXPECT_EQ(host.allocs + host.releases, 0);  // the callbacks are kept but never called
}

TEST(ZvStabAdapter, RefusedSetUpLeavesEveryFrameUnchanged) {
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_ZVSTAB, nullptr, nullptr);
  const Frame odd = textured(322, 241);  // odd height: ZvStab refuses the set-up
  for (int i = 0; i < 2; ++i) {
    Frame f = odd;
    EXPECT_EQ(run(p, f), 0);
    EXPECT_EQ(f, odd);
  }
  Frame none(0, 0);
  // Ends the stream so that the 0 x 0 frame arrives as a first frame, not as one of another size,
  // which would be answered with 0.
  p.finishProcess();
  EXPECT_EQ(p.doProcess(none.y.data(), none.uv.data(), 0, 0, nullptr), -1);  // no working frame for 0 x 0
}

// ---- Video denoiser adapter ----

struct DirectDenoiser {
  velnor_VideoDenoiser h{nullptr};
  std::vector<uint8_t> buffer;
  // Repeats the levels the adapter is expected to use: 2 for both noise levels, 10 for luma and 0
  // for chroma enhancement. A change of these in the adapter has to be made here as well.
  DirectDenoiser(int w, int hgt) {
    const uint32_t size = velnor_VideoDenoiser_getBufferSize(w, hgt, "YUV420_SEMIPLANAR");
    buffer.resize(size);
    EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, buffer.data(), int32_t(size), w, hgt, "YUV420_SEMIPLANAR"),
              0u);
    EXPECT_EQ(velnor_VideoDenoiser_setSpatialNRLevel(&h, 2) | velnor_VideoDenoiser_setTemporalNRLevel(&h, 2) |
                  velnor_VideoDenoiser_setLumaEnhanceLevel(&h, 10) |
                  velnor_VideoDenoiser_setChromaEnhanceLevel(&h, 0),
              0u);
  }
  ~DirectDenoiser() { velnor_VideoDenoiser_finalize(&h); }
  // Input and output are the same image, as in the adapter, so the frame is replaced by its own
  // result.
  void run(Frame& f) {
    velnor_ImageData img{};
    img.width = f.w;
    img.height = f.h;
    img.planes.semiplanar.y = f.y.data();
    img.planes.semiplanar.uv = f.uv.data();
    EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&h, &img, &img), 0u);
  }
};

// Adds repeatable luma grain to a fixed scene: the seed changes the grain but not the picture, so
// successive seeds look like a still camera. The same arguments give the same bytes, which lets a
// test rebuild its input instead of keeping it.
Frame noisy(int w, int h, int seed) {
  Frame f = textured(w, h, 0, 0, 1);
  uint32_t s = 12345u + seed;
  for (auto& v : f.y) {
    s = s * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat quickly. The remainder
    // by 21 less 10 lies in -10 to 10, for example 200 % 21 - 10 = 1, and the sum is held within 0
    // to 255 before it is narrowed.
    v = uint8_t(std::min(255, std::max(0, int(v) + int((s >> 24) % 21) - 10)));
  }
  return f;
}

TEST(VideoDenoiserAdapter, DenoisesInPlaceAsTheEngineWithItsLevels) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_DENOISER, host_alloc, host_release);
  // Created once for all three frames, so that both engines have seen the same earlier frames at
  // every comparison.
  DirectDenoiser direct(192, 128);
  for (int i = 0; i < 3; ++i) {
    Frame a = noisy(192, 128, i), b = a;
    ASSERT_EQ(run(p, a, &host), 0);
    direct.run(b);
    EXPECT_EQ(a, b) << "frame " << i;
    EXPECT_FALSE(a == noisy(192, 128, i));
  }
  EXPECT_EQ(host.allocs, 1);
  // For this size the sum is 49152 + 1048576 = 1097728 bytes.
  EXPECT_EQ(host.lastSize, 2 * 192 * 128 + 1048576);
}

TEST(VideoDenoiserAdapter, OneReleaseForTwoFinishesAndNoneAtDestruction) {
  Host host;
  {
    ZvVideoProcess p;
    p.setProcessType(ZV_VIDEO_DENOISER, host_alloc, host_release);
    Frame f = noisy(192, 128, 0);
    ASSERT_EQ(run(p, f, &host), 0);
    LogCapture log;
    EXPECT_EQ(p.finishProcess(), 0);
    EXPECT_EQ(p.finishProcess(), 0);
    EXPECT_EQ(host.releases, 1);
    EXPECT_TRUE(log.has("ZvVideoProcess:finishProcess: --------ret is 0"));
  }
  EXPECT_EQ(host.allocs, 1);
  EXPECT_EQ(host.releases, 1);
}

TEST(VideoDenoiserAdapter, FrameOfAnotherSizeIsRefusedUntouched) {
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_DENOISER, nullptr, nullptr);
  Frame f = noisy(192, 128, 0);
  ASSERT_EQ(run(p, f), 0);
  for (auto [w, h] : {std::pair{256, 128}, std::pair{128, 128}, std::pair{192, 160}}) {
    const Frame other = noisy(w, h, 1);
    Frame g = other;
    // A size change does not restart this adapter. The open stream keeps its size until
    // finishProcess, after which the first frame sets a new one.
    EXPECT_EQ(run(p, g), -1);
    EXPECT_EQ(g, other);
  }
  EXPECT_EQ(p.finishProcess(), 0);
  const Frame other = noisy(256, 128, 1);
  Frame g = other;
  EXPECT_EQ(run(p, g), 0);  // a new stream takes the new size
  EXPECT_FALSE(g == other);
}

TEST(VideoDenoiserAdapter, FailedSetUpReturnsTheEngineStatusAndGivesTheBufferBack) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_DENOISER, host_alloc, host_release);
  LogCapture log;
  Frame small = textured(96, 64);  // below the engine's smallest side
  const Frame before = small;
  const int status = run(p, small, &host);
  EXPECT_NE(status, 0);
  EXPECT_EQ(small, before);
  // Here the allocation comes before the refusal, so the failing set-up has to give the buffer
  // back itself. The finishProcess below then finds nothing to release.
  EXPECT_EQ(host.allocs, 1);
  EXPECT_EQ(host.releases, 1);
  char want[120];
  // The log shows the status in hexadecimal. The first-frame flag is still 1, as the failed set-up
  // did not count as a started stream.
  std::snprintf(want, sizeof want, "ZvVideoProcess:VideoDenoiser.doDenoiser(): ret is %x, m_bFirstFrame is 1",
                static_cast<unsigned>(status));
  EXPECT_TRUE(log.has(want));
  EXPECT_EQ(p.finishProcess(), 0);
  EXPECT_EQ(host.releases, 1);
}

// ---- WDR adapter ----

Frame direct_wdr(const Frame& in) {
  // Builds an engine for this one frame and ends it again, so the result cannot depend on earlier
  // frames. The four values set before the start must match those of the adapter.
  velnor_video_wdr h = nullptr;
  const uint32_t size = velnor_video_wdr_getBufferSize(in.w, in.h, "YUV420_SEMIPLANAR");
  std::vector<uint8_t> buffer(size);
  EXPECT_EQ(velnor_video_wdr_initialize(&h, buffer.data(), int32_t(size), in.w, in.h, "YUV420_SEMIPLANAR"),
            0u);
  velnor_video_wdr_setWdrStrength_value(&h, 4);
  velnor_video_wdr_setWdr_mode(&h, 1);
  velnor_video_wdr_setGamma_value(&h, 0);
  velnor_video_wdr_setColorEnhance_value(&h, 0);
  EXPECT_EQ(velnor_video_wdr_start(&h), 0u);
  // The input is const while the image record takes writable pointers, so a copy is handed in. The
  // engine writes to a separate frame.
  Frame copy = in, out = in;
  velnor_ImageData a{}, b{};
  a.width = b.width = in.w;
  a.height = b.height = in.h;
  a.planes.semiplanar.y = copy.y.data();
  a.planes.semiplanar.uv = copy.uv.data();
  b.planes.semiplanar.y = out.y.data();
  b.planes.semiplanar.uv = out.uv.data();
  EXPECT_EQ(velnor_video_wdr_process(&h, &a, &b), 0u);
  velnor_video_wdr_finalize(&h);
  return out;
}

// Divides the luma by 4, so no value exceeds 63, and leaves the chroma as it is. The seed moves
// the picture and changes its pattern, giving every frame different content.
Frame dark(int w, int h, int seed) {
  Frame f = textured(w, h, seed, 0, seed);
  for (auto& v : f.y) v = uint8_t(v / 4);
  return f;
}

TEST(WdrAdapter, EveryChangeOfSizeSetsTheEngineUpAgain) {
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_WDR, nullptr, nullptr);
  // A new size, a return to the first one, then the same size twice. The last frame must also
  // equal a fresh engine's result, so nothing of the frame before may show in it.
  const std::pair<int, int> sizes[] = {{160, 128}, {192, 144}, {160, 128}, {160, 128}};
  int i = 0;
  for (auto [w, h] : sizes) {
    const Frame in = dark(w, h, i++);
    Frame f = in;
    ASSERT_EQ(run(p, f), 0);
    EXPECT_EQ(f, direct_wdr(in)) << w << "x" << h;  // a fresh engine per size: the same result
    EXPECT_FALSE(f == in);
  }
  EXPECT_EQ(p.finishProcess(), 0);
  EXPECT_EQ(p.finishProcess(), 0);
}

TEST(WdrAdapter, SizeRefusalsReturnTheEngineStatusUntouchedAndTheNextFrameWorks) {
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_WDR, nullptr, nullptr);
  {
    // A 0 x 0 first frame is refused by the size query like any other size, nothing is copied.
    unsigned char y[1] = {7}, uv[1] = {9};
    // The planes are real one-byte arrays, so the refusal cannot come from the check for a missing
    // plane, which gives -1.
    int w = 0, h = 0;
    EXPECT_EQ(static_cast<uint32_t>(p.doProcess(y, uv, w, h, nullptr)),
              velnor_video_wdr_getBufferSize(0, 0, "YUV420_SEMIPLANAR"));
    EXPECT_EQ(y[0], 7);
    EXPECT_EQ(uv[0], 9);
  }
  const std::pair<int, int> refused[] = {{161, 128}, {100, 100}, {2000, 128}};
  for (auto [w, h] : refused) {
    const Frame in = dark(w, h, 0);
    Frame f = in;
    const uint32_t expected = velnor_video_wdr_getBufferSize(w, h, "YUV420_SEMIPLANAR");
    // The size query returns either a byte count or a status with the top bit set. This makes sure
    // that the size really is one the engine refuses, as a byte count would be no status to
    // expect.
    ASSERT_NE(expected & 0x80000000u, 0u);
    EXPECT_EQ(static_cast<uint32_t>(run(p, f)), expected) << w << "x" << h;
    EXPECT_EQ(f, in);
  }
  const Frame in = dark(160, 128, 1);
  Frame f = in;
  // No finishProcess is needed after the refusals; the next usable size sets the engine up.
  EXPECT_EQ(run(p, f), 0);
  EXPECT_EQ(f, direct_wdr(in));
}

}  // namespace

namespace {

TEST(VideoStabiliserAdapter, SetUpRefusedAfterTheAllocationGivesTheBufferBackOnce) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_STABILIZER, host_alloc, host_release);
  ASSERT_EQ(p.setParam("zv_clip_ratio", 0),
            0);  // keep the whole frame: an output wider than the engine takes
  // With the default clip the view would be 1920 x 1080; with 0 it stays 2400 x 1350. The buffer
  // size is still granted for this input, so the refusal comes only when the engine is
  // initialised, after the allocation.
  Frame f = textured(2400, 1350);
  const Frame before = f;
  LogCapture log;
  EXPECT_EQ(static_cast<unsigned>(run(p, f, &host)), 0x80000001u);
  EXPECT_EQ(f, before);
  EXPECT_EQ(host.allocs, 1);
  EXPECT_EQ(host.releases, 1);
  EXPECT_TRUE(log.has("ZvVideoProcess:----------MovieStabilizer3_initialize------failed, ret: 80000001"));
  EXPECT_TRUE(log.has("ZvVideoProcess:RollvaneApi-----------initialize------failed, ret: 80000001"));
  EXPECT_EQ(p.finishProcess(), 0);
  EXPECT_EQ(host.releases, 1);
}

}  // namespace

namespace {

// Keeps the lower 32 bits of an address, which is what the log prints with %x: 0x7f12345678
// becomes 12345678. Going through uintptr_t makes the narrowing explicit where pointers are wider.
unsigned low_word(const void* p) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

TEST(VideoAdapterLog, PointersArePrintedAsTheirLowThirtyTwoBits) {
  Host host;
  ZvVideoProcess p;
  p.setProcessType(ZV_VIDEO_DENOISER, host_alloc, host_release);
  LogCapture log;
  Frame f = textured(160, 128);
  ASSERT_EQ(run(p, f, &host), 0);
  char want[160];
  std::snprintf(want, sizeof want, "ZvVideoProcess:--------m_funAlloc: %x, caller: %x",
                low_word(reinterpret_cast<const void*>(&host_alloc)), low_word(&host));
  EXPECT_TRUE(log.has(want)) << log.find("ZvVideoProcess:--------m_funAlloc");
  // The block's address is read while the stream is still open; after a release Host sets it to
  // null and the line could no longer be matched.
  std::snprintf(want, sizeof want,
                "ZvVideoProcess:-------------mBuffer: %x, width: 160, height: 128, buffer_size: %d",
                low_word(host.block), 2 * 160 * 128 + 1048576);
  EXPECT_TRUE(log.has(want)) << log.find("ZvVideoProcess:-------------mBuffer");
  EXPECT_TRUE(log.has("ZvVideoProcess:videodenoiser-------sucess"));
}

}  // namespace
