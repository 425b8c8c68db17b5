// The multi-frame photo stabiliser's public interface (velnor_ImageStabilizer3_*) driven as a careless
// host would: fuzzed burst sizes and frame counts (odd, zero, negative, beyond the limits), format names,
// work buffers shorter than getBufferSize asks, every setter inside and outside its range, rectangles of
// any corners, calls in any order (frames before start, a second start, setters after start, more frames
// than announced, enhancing before reducing, calls after finalize), motion records with any flags, and
// frames whose descriptors disagree with the base's size.
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "engine_fuzz_frame.h"
#include "velnor_imagestabilizer3.h"

using namespace fuzz_support;

namespace {

// Caps the sides of the frames the harness builds, and half of it bounds the small frame in the
// shrink case. A requested size above it is still passed to getBufferSize, but then the work
// buffer is capped.
constexpr int32_t kMaxFedSide = 96;
constexpr int kMaxCalls = 32;
// One budget for a whole run_calls, shared by both cases that feed frames. A second start does not
// refill it.
constexpr int kMaxFrames = 6;

const char* const kFormatNames[] = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR",
                                    "YUV420_PLANAR",     "YUV422_YUYV",
                                    "YUV422_UYVY",       "YUV422_YYVU",
                                    "YUV422_PLANAR",     "YUV422_SEMIPLANAR",
                                    "YVU422_SEMIPLANAR", "RGB888",
                                    "BAYER8_RGGB",       ""};

// The range is inclusive, so pick can land one past the table. With 12 names, 0 to 11 choose a
// name and 12 asks for a random string of up to 24 characters.
std::string fuzzed_format(FuzzedDataProvider& in) {
  const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
  return pick < std::size(kFormatNames) ? std::string(kFormatNames[pick]) : in.ConsumeRandomLengthString(24);
}

// The four edges are drawn independently, so left may exceed right and top may exceed bottom.
velnor_Rect fuzzed_rect(FuzzedDataProvider& in, int32_t w, int32_t h) {
  velnor_Rect r;
  r.left = fuzzed_level(in, 0, w);
  r.top = fuzzed_level(in, 0, h);
  r.right = fuzzed_level(in, 0, w);
  r.bottom = fuzzed_level(in, 0, h);
  return r;
}

// Keeps two layouts apart because setImageFormat can be accepted while a run is going: new base
// frames follow the last one set, while frames fed to the run keep the one it started with.
struct State {
  // Changes only when setImageFormat returns VNR_OK. While it is -1, the start and shrink cases do
  // nothing.
  int32_t format = -1;            // the layout last set
  // It is -1 until a start succeeds and again after finalize. The cases that build frames for a
  // run test it first, so a stale width and height are not used.
  int32_t run_format = -1;        // the layout of the started run
  int32_t width = 0, height = 0;  // the started run's base size
  // Base frames receive the result: every one handed to start lives until the engine is finalised.
  std::vector<std::unique_ptr<Frame>> bases;
};

// Follows each setter with its getter on the same handle, so a value is read back straight after
// being offered. Return codes and the values read are dropped: the calls themselves are the
// exercise.
void set_value(FuzzedDataProvider& in, velnor_ImageStabilizer3* h) {
  int32_t v = 0, a = 0, b = 0;
  // Draws 0 to 17 inclusive: 0 to 16 have their own case, and 17 alone reaches default.
  switch (in.ConsumeIntegralInRange<int>(0, 17)) {
    case 0:
      velnor_ImageStabilizer3_setGammaCorrection(h, fuzzed_level(in, 0, 500), fuzzed_level(in, 0, 100),
                                                 fuzzed_level(in, 0, 100));
      velnor_ImageStabilizer3_getGammaCorrection(h, &v, &a, &b);
      break;
    case 1:
      velnor_ImageStabilizer3_setFinestSize(h, fuzzed_level(in, 0, 4096), fuzzed_level(in, 0, 4096));
      velnor_ImageStabilizer3_getFinestSize(h, &a, &b);
      break;
    case 2:
      velnor_ImageStabilizer3_setDoF(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getDoF(h, &v);
      break;
    case 3:
      velnor_ImageStabilizer3_setObjBlurLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getObjBlurLevel(h, &v);
      break;
    case 4:
      velnor_ImageStabilizer3_setRotationLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getRotationLevel(h, &v);
      break;
    case 5:
      velnor_ImageStabilizer3_setHighFreqLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getHighFreqLevel(h, &v);
      break;
    case 6:
      velnor_ImageStabilizer3_setFeaturelessLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getFeaturelessLevel(h, &v);
      break;
    case 7:
      velnor_ImageStabilizer3_setGain(h, fuzzed_level(in, 0, 1024));
      velnor_ImageStabilizer3_getGain(h, &v);
      break;
    case 8:
      velnor_ImageStabilizer3_setSaturationCorrection(h, fuzzed_level(in, 0, 200));
      velnor_ImageStabilizer3_getSaturationCorrection(h, &v);
      break;
    case 9:
      velnor_ImageStabilizer3_setObjBlurCorrectionLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getObjBlurCorrectionLevel(h, &v);
      break;
    case 10:
      velnor_ImageStabilizer3_setObjBlurBlockSize(h, fuzzed_level(in, 0, 64));
      velnor_ImageStabilizer3_getObjBlurBlockSize(h, &v);
      break;
    case 11:
      velnor_ImageStabilizer3_setShrinkRatio(h, fuzzed_level(in, 0, 8));
      velnor_ImageStabilizer3_getShrinkRatio(h, &v);
      break;
    case 12:
      velnor_ImageStabilizer3_setLumaNoiseReductionLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getLumaNoiseReductionLevel(h, &v);
      break;
    case 13:
      velnor_ImageStabilizer3_setChromaNoiseReductionLevel(h, fuzzed_level(in, 0, 7));
      velnor_ImageStabilizer3_getChromaNoiseReductionLevel(h, &v);
      break;
    case 14:
      velnor_ImageStabilizer3_setLumaNoiseReductionType(h, fuzzed_level(in, 0, 3));
      velnor_ImageStabilizer3_getLumaNoiseReductionType(h, &v);
      velnor_ImageStabilizer3_setChromaNoiseReductionType(h, fuzzed_level(in, 0, 3));
      velnor_ImageStabilizer3_getChromaNoiseReductionType(h, &v);
      break;
    case 15:
      velnor_ImageStabilizer3_setRemoveSpikeNoise(h, fuzzed_level(in, 0, 1));
      velnor_ImageStabilizer3_getRemoveSpikeNoise(h, &v);
      break;
    case 16:
      velnor_ImageStabilizer3_setUnSharpMaskWeight(h, fuzzed_level(in, 0, 500));
      velnor_ImageStabilizer3_getUnSharpMaskWeight(h, &v);
      break;
    default:
      velnor_ImageStabilizer3_setAutoScaling(h, fuzzed_level(in, 0, 1));
      velnor_ImageStabilizer3_getAutoScaling(h, &v);
      break;
  }
}

// Plays a random sequence of calls on one handle. The caller comes here even when initialize
// failed, so no case may assume a working engine; width and height are the size the buffer was
// asked for, not that of a started run.
void run_calls(FuzzedDataProvider& in, velnor_ImageStabilizer3* h, int32_t width, int32_t height, State& s) {
  int frames = 0;
  // Lives across calls on purpose: a render in a later call can receive the record, or the
  // overwritten flags, left by an earlier one.
  velnor_ImageStabilizer3MotionInfo motion{};
  // The byte check matters because an exhausted provider returns the lowest value of each range,
  // which would turn the remaining calls into repeats of case 0.
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    // Repeated labels are weights. Of 20 values, 7 to 10 and 17 to 19 feed a frame, two start a
    // run and two go to set_value.
    switch (in.ConsumeIntegralInRange<int>(0, 19)) {
      case 0:
      case 1:
        set_value(in, h);
        break;
      case 2: {
        const std::string f = fuzzed_format(in);
        const CString name(f);
        // A draw of 0 out of 0 to 15 passes null instead of the name. The layout code is recorded
        // only on success, and run_format is left alone so that a run in progress keeps its own.
        if (velnor_ImageStabilizer3_setImageFormat(
                h, in.ConsumeIntegralInRange<int>(0, 15) ? name.s : nullptr) == VNR_OK)
          s.format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
        break;
      }
      case 3: {
        const int32_t size = in.ConsumeIntegralInRange<int32_t>(-2, 24);
        // Holds exactly the length announced, so a write past it leaves the allocation. For
        // lengths of -2 to 0 one byte is allocated, which keeps data() a real pointer while the
        // engine still hears the odd length.
        std::vector<char> name(size > 0 ? size_t(size) : 1);
        velnor_ImageStabilizer3_getImageFormat(
            h, in.ConsumeIntegralInRange<int>(0, 15) ? name.data() : nullptr, size);
        break;
      }
      case 4: {
        velnor_Rect r = fuzzed_rect(in, width, height);
        if (in.ConsumeBool()) {
          velnor_ImageStabilizer3_setDetectionRect(h, in.ConsumeIntegralInRange<int>(0, 7) ? &r : nullptr);
        } else {
          velnor_ImageStabilizer3_setMarginOfMotion(h, in.ConsumeIntegralInRange<int>(0, 7) ? &r : nullptr);
        }
        // Both getters run whichever setter was chosen, and they reuse r, whose fuzzed corners are
        // no longer needed.
        velnor_ImageStabilizer3_getDetectionRect(h, &r);
        velnor_ImageStabilizer3_getMarginOfMotion(h, &r);
        break;
      }
      case 5:
      case 6: {
        if (s.format < 0 || width <= 0) break;
        // Seven times in eight the announced count is 1 to 4; otherwise it is drawn around the
        // wider range of 1 to 16.
        const int32_t n = in.ConsumeIntegralInRange<int>(0, 7) ? in.ConsumeIntegralInRange<int32_t>(1, 4)
                                                               : fuzzed_level(in, 1, 16);
        // Stored before start is called, so the frame is owned whatever start returns. The vector
        // may grow later, but it moves only the unique_ptrs, so a Frame's address stays the same.
        s.bases.push_back(std::make_unique<Frame>(in, width, height, s.format, kMaxFedSide));
        const Frame& base = *s.bases.back();
        if (debug()) std::fprintf(stderr, "start %dx%d n %d\n", base.get()->width, base.get()->height, n);
        if (velnor_ImageStabilizer3_start(h, in.ConsumeIntegralInRange<int>(0, 15) ? base.get() : nullptr,
                                          n) == VNR_OK) {
          s.run_format = s.format;
          // Read from the base's own descriptor, so later frames are built around what the engine
          // was given rather than around the requested width and height.
          s.width = base.get()->width;
          s.height = base.get()->height;
          if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
            velnor_ImageStabilizer3_reduceNoise(h);  // no frame yet
        }
        break;
      }
      case 7:
      case 8:
      case 9:
      case 10: {
        // The order of the tests counts: without a run the increment is skipped, so such a call
        // does not use up the budget. The break leaves only the switch, and the call loop goes on.
        if (s.run_format < 0 || ++frames > kMaxFrames) break;
        Frame f(in, s.width, s.height, s.run_format, kMaxFedSide);
        const ErrorCode st = velnor_ImageStabilizer3_detectMotion(h, f.get(), &motion);
        // Must fall between detectMotion and render, so that render meets flags that detectMotion
        // did not produce.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) motion.flags = in.ConsumeIntegral<int32_t>();
        if (debug())
          std::fprintf(stderr, "detect %dx%d: %#x\n", f.get()->width, f.get()->height, unsigned(st));
        // One time in eight the rendered frame is not the one that was measured: the motion
        // belongs to f while the pixels come from g.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
          Frame g(in, s.width, s.height, s.run_format, kMaxFedSide);
          velnor_ImageStabilizer3_render(h, g.get(), &motion);
        } else {
          velnor_ImageStabilizer3_render(h, f.get(),
                                         in.ConsumeIntegralInRange<int>(0, 31) ? &motion : nullptr);
        }
        break;
      }
      case 11:
        velnor_ImageStabilizer3_reduceNoise(h);
        break;
      case 12: {
        if (s.run_format < 0) break;
        // Unlike a base, this frame is gone when the case ends.
        Frame o(in, s.width, s.height, s.run_format, kMaxFedSide);
        velnor_ImageStabilizer3_enhanceImage(h, o.get());
        break;
      }
      case 13: {
        int32_t bs = 0, bx = 0, by = 0;
        // The product is taken in 64 bits because two large int32_t counts could overflow. 1024 by
        // 1024 blocks, exactly 1 << 20, still pass; 1025 by 1024 do not, and no map is allocated.
        if (velnor_ImageStabilizer3_getAccumBlockSizeAndNum(h, &bs, &bx, &by) == VNR_OK && bx > 0 && by > 0 &&
            int64_t(bx) * by <= (1 << 20)) {
          std::vector<uint8_t> map(size_t(bx) * size_t(by));
          velnor_ImageStabilizer3_outputAccumMap(h, map.data());
        }
        // Repeats both calls with a null output, whatever the first query returned.
        velnor_ImageStabilizer3_getAccumBlockSizeAndNum(h, nullptr, &bx, &by);
        velnor_ImageStabilizer3_outputAccumMap(h, nullptr);
        break;
      }
      case 14: {
        // The 2x2 shrink of a large frame into a small one; now and then the sizes do not halve.
        if (s.format < 0) break;
        // Sizes the harness allocates: the engine has no size of its own to hold them against.
        const int32_t sw = in.ConsumeIntegralInRange<int32_t>(-2, kMaxFedSide / 2);
        const int32_t sh = in.ConsumeIntegralInRange<int32_t>(-2, kMaxFedSide / 2);
        const bool halve = in.ConsumeIntegralInRange<int>(0, 3) != 0;
        Frame small(in, sw, sh, s.format, kMaxFedSide);
        // When halving, the large sides are exactly twice the small ones: 48 gives 96, the cap
        // itself, and -1 gives -2. One time in four they are drawn freely instead.
        Frame large(in, halve ? 2 * sw : in.ConsumeIntegralInRange<int32_t>(-2, kMaxFedSide),
                    halve ? 2 * sh : in.ConsumeIntegralInRange<int32_t>(-2, kMaxFedSide), s.format,
                    kMaxFedSide);
        velnor_ImageStabilizer3_shrinkImage(h, small.get(), large.get());
        break;
      }
      case 15: {
        // Null frames and outputs go in whether or not a run is active; only sharp and motion are
        // real here.
        int32_t sharp = 0;
        velnor_ImageStabilizer3_getSharpness(h, nullptr, &sharp);
        velnor_ImageStabilizer3_detectMotion(h, nullptr, &motion);
        velnor_ImageStabilizer3_render(h, nullptr, &motion);
        velnor_ImageStabilizer3_enhanceImage(h, nullptr);
        velnor_ImageStabilizer3_shrinkImage(h, nullptr, nullptr);
        velnor_ImageStabilizer3_getDetectionRect(h, nullptr);
        velnor_ImageStabilizer3_getGammaCorrection(h, nullptr, nullptr, nullptr);
        break;
      }
      case 16:
        velnor_ImageStabilizer3_finalize(h);
        // Closes the cases that need a run until another start succeeds. The format stays set, so
        // a start on the finalised engine can still be tried.
        s.run_format = -1;
        break;
      // The ordinary path for values 17 to 19: the same frame is measured and rendered with the
      // record untouched in between.
      default: {
        if (s.run_format < 0 || ++frames > kMaxFrames) break;
        Frame f(in, s.width, s.height, s.run_format, kMaxFedSide);
        velnor_ImageStabilizer3_detectMotion(h, f.get(), &motion);
        velnor_ImageStabilizer3_render(h, f.get(), &motion);
        break;
      }
    }
  }
}

}  // namespace

// Runs one or two rounds, each sizing a buffer, initialising an engine and playing calls on it,
// then finalises what is left before the buffers go back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_ImageStabilizer3_getVersion();
  // Null contexts let the closing loop skip a handle that was never initialised.
  velnor_ImageStabilizer3 handles[2] = {{nullptr}, {nullptr}};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  // Declared outside the rounds so that base frames from the first outlive both engines, which are
  // finalised before this function returns.
  State s;
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    // The second engine gets a handle of its own, or the first handle once its engine is finalised: an
    // engine left running (its worker threads wait inside its buffer) is never overwritten.
    int use = round;
    if (round == 1 && in.ConsumeBool()) {
      velnor_ImageStabilizer3_finalize(&handles[0]);
      use = 0;
    }
    velnor_ImageStabilizer3& handle = handles[use];
    // Cleared before initialize, so a round whose initialize fails does not inherit the previous
    // engine's layout or run.
    s.format = s.run_format = -1;
    const int32_t width = fuzzed_side(in, 8, kMaxFedSide);
    const int32_t height = fuzzed_side(in, 8, kMaxFedSide);
    const int32_t n = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 4) : fuzzed_level(in, 1, 16);
    const CString name(fuzzed_format(in));
    const int32_t asked = velnor_ImageStabilizer3_getBufferSize(width, height, n, name.s);
    const bool fits = width > 0 && height > 0 && width <= kMaxFedSide && height <= kMaxFedSide;
    int32_t bytes = fuzzed_buffer_bytes(in, asked, fits);
    // For a size outside the fed range the buffer is held to 65536 bytes, so a huge request cannot
    // make the harness allocate that much.
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    // Indexed by round, not by use: a reused first handle still asks for the second round's
    // buffer. A count of zero or less gets one byte, while initialize is told the real number.
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_ImageStabilizer3_initialize(nullptr, buffer, bytes);
      velnor_ImageStabilizer3_initialize(&handle, nullptr, bytes);
    }
    const ErrorCode st = velnor_ImageStabilizer3_initialize(&handle, buffer, bytes);
    if (debug())
      std::fprintf(stderr, "initialize for %dx%d n %d %s, %d of %d bytes: %#x\n", width, height, n, name.s,
                   bytes, asked, unsigned(st));
    // One time in four no layout is named here, so starts are skipped until run_calls gets one
    // accepted.
    if (st == VNR_OK) {
      s.format = s.run_format = -1;
      // The host names the layout it sized the buffer for, as a rule.
      if (in.ConsumeIntegralInRange<int>(0, 3) != 0 &&
          velnor_ImageStabilizer3_setImageFormat(&handle, name.s) == VNR_OK)
        s.format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
    }
    run_calls(in, &handle, width, height, s);
  }
  for (velnor_ImageStabilizer3& h : handles) {
    if (h.context != nullptr) velnor_ImageStabilizer3_finalize(&h);
  }
  // Has to come after the loop above, since an engine still running works inside its buffer.
  give_back_buffers();
  return 0;
}
