// The zoom engine's public interface (velnor_SuperZoom_* and its second build velnor_SuperZoom2_*) driven
// as a careless host would: fuzzed output, input and largest-rectangle sizes (odd, zero, negative, beyond
// the limits), format names, work buffers shorter than getBufferSize asks, parameters inside and outside
// their ranges, getRectByParam with NaN and infinite floats, rectangles and fit modes of any value, and
// calls in any order (before initialize, after finalize, initialising again), with frame descriptors
// that disagree with the initialised sizes. Every caller plane holds exactly the bytes its descriptor
// promises.
#include <cstdio>
#include <iterator>

#include "fuzz/host_inputs.h"
#include "velnor_superzoom.h"

#if defined(VNR_INSTANCE_sz2)
// Token pasting lets one harness body drive either build: SZ(process) becomes
// velnor_SuperZoom2_process when VNR_INSTANCE_sz2 is defined and velnor_SuperZoom_process
// otherwise. Both builds share the handle and parameter types.
#define SZ(name) velnor_SuperZoom2_##name
#define SZP(name) velnor_SuperZoom2Param_##name
#else
#define SZ(name) velnor_SuperZoom_##name
#define SZP(name) velnor_SuperZoomParam_##name
#endif

using namespace fuzzhost;

namespace {

constexpr int32_t kMaxFedSide = 192;
constexpr int kMaxCalls = 24;
constexpr int kMaxFrames = 3;

const char* const kFormatNames[] = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YVU422_SEMIPLANAR",
                                    "YUV420_PLANAR",     "yuv420_semiplanar", "",
                                    "UINT8"};

// A semi-planar 4:2:0 frame: y of w x h bytes, uv of 2 * ceil(w / 2) * ceil(h / 2).
struct Frame {
  // Its plane pointers point into y and uv below, so the descriptor is good only while this Frame
  // lives.
  velnor_ImageData d{};
  Plane y, uv;
  bool usable = true;
  Frame(FuzzedDataProvider& in, int32_t w, int32_t h) {
    // One draw in six makes the descriptor disagree with the initialised size, either by a fresh
    // side or by an even step: a width of 64 can become 60, 62, 64, 66 or 68.
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
      w = in.ConsumeBool() ? fuzzed_side(in, 32, kMaxFedSide) : wrap_add(w, 2 * in.ConsumeIntegralInRange<int32_t>(-2, 2));
      h = in.ConsumeBool() ? fuzzed_side(in, 32, kMaxFedSide) : wrap_add(h, 2 * in.ConsumeIntegralInRange<int32_t>(-2, 2));
    }
    d.width = w;
    d.height = h;
    // A size too large to allocate is not given to the engine at all (see usable).
    const int64_t cw = w > 0 ? w : 0, ch = h > 0 ? h : 0;
    // Sides below zero count as 0 here, so a negative size passes and reaches the engine in d,
    // while 2048x1024 is refused. The 64-bit product cannot overflow.
    usable = cw * ch <= (int64_t(1) << 20);
    if (!usable) return;
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    // 0 drops the y pointer and 1 the uv pointer; the other fourteen values keep both.
    const int missing = in.ConsumeIntegralInRange<int>(0, 15);
    const Geometry g = geometry_of("YUV420_SEMIPLANAR", cw, ch);
    y.reset(size_t(g.bytes[0]), seed);
    uv.reset(size_t(g.bytes[1]), seed + 1);
    d.planes.semiplanar.y = missing == 0 ? nullptr : y.p;
    d.planes.semiplanar.uv = missing == 1 ? nullptr : uv.p;
  }
};

// Makes up to kMaxCalls calls on one handle, whether or not its initialisation succeeded. With
// feed false the process case is skipped, but the other calls still run.
void run_calls(FuzzedDataProvider& in, velnor_SuperZoom* h, int32_t outW, int32_t outH, int32_t inW,
               int32_t inH, bool feed) {
  int frames = 0;
  // An exhausted provider returns the low end of each range, so without the remaining_bytes check
  // the leftover turns would all repeat case 0.
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    velnor_SuperZoomParam p{};
    velnor_Rect r{};
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        SZP(setDefault)(in.ConsumeBool() ? &p : nullptr, fuzzed_level(in, 0, 3));
        // Each field is kept or replaced on its own, so one out-of-range value can arrive among
        // otherwise default ones.
        p.mode = in.ConsumeBool() ? p.mode : fuzzed_level(in, 0, 3);
        p.sharpness = in.ConsumeBool() ? p.sharpness : fuzzed_level(in, 0, 16384);
        p.deblurLevel = in.ConsumeBool() ? p.deblurLevel : fuzzed_level(in, 0, 50);
        SZ(setParam)(h, in.ConsumeIntegralInRange<int>(0, 15) ? &p : nullptr);
        break;
      case 1:
        SZ(getParam)(h, in.ConsumeIntegralInRange<int>(0, 15) ? &p : nullptr);
        break;
      case 2: {
        const float cx = fuzzed_real<float>(in, -1.0f, 2.0f), cy = fuzzed_real<float>(in, -1.0f, 2.0f);
        const float zx = fuzzed_real<float>(in, 0.0f, 16.0f), zy = fuzzed_real<float>(in, 0.0f, 16.0f);
        SZ(getRectByParam)(h, in.ConsumeIntegralInRange<int>(0, 15) ? &r : nullptr, cx, cy, zx, zy,
                           fuzzed_level(in, 0, 2));
        break;
      }
      case 3:
        // This call takes the engine context itself, not the handle that holds it.
        SZ(reflectParams)(in.ConsumeBool() && h->context != nullptr ? h->context : nullptr);
        break;
      case 4:
        // The loop goes on after this, so later calls can reach a finalised handle.
        SZ(finalize)(in.ConsumeIntegralInRange<int>(0, 7) ? h : nullptr);
        break;
      default: {
        if (!feed || ++frames > kMaxFrames) break;
        Frame src(in, inW, inH);
        Frame dst(in, outW, outH);
        // 0 passes no rectangle, 1 a centred one computed by the engine, and 2 or 3 four unrelated
        // edges, so left may lie beyond right.
        const int rk = in.ConsumeIntegralInRange<int>(0, 3);
        if (rk == 1) {
          const float z = in.ConsumeFloatingPointInRange<float>(1.0f, 4.0f);
          SZ(getRectByParam)(h, &r, 0.5f, 0.5f, z, z, in.ConsumeIntegralInRange<int32_t>(0, 2));
        } else if (rk >= 2) {
          r.left = fuzzed_level(in, 0, inW);
          r.top = fuzzed_level(in, 0, inH);
          r.right = fuzzed_level(in, 0, inW);
          r.bottom = fuzzed_level(in, 0, inH);
        }
        // An unusable frame has no planes behind its size, so both must pass before the engine
        // sees either.
        if (!src.usable || !dst.usable) break;
        SZ(process)(h, in.ConsumeIntegralInRange<int>(0, 31) ? &dst.d : nullptr,
                    in.ConsumeIntegralInRange<int>(0, 31) ? &src.d : nullptr, rk == 0 ? nullptr : &r,
                    fuzzed_level(in, 0, 2));
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SZ(getVersion)();
  velnor_SuperZoom handle{nullptr};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    const int32_t outW = fuzzed_side(in, 32, kMaxFedSide), outH = fuzzed_side(in, 32, kMaxFedSide);
    const int32_t inW = fuzzed_side(in, 32, kMaxFedSide), inH = fuzzed_side(in, 32, kMaxFedSide);
    int32_t maxW = inW, maxH = inH;
    if (in.ConsumeBool()) {
      // The lower limit of 32 keeps the range valid for small or negative inputs: inW = 10 gives
      // 32 to 32.
      maxW = fuzzed_side(in, 32, inW > 32 ? inW : 32);
      maxH = fuzzed_side(in, 32, inH > 32 ? inH : 32);
    }
    // The upper bound is inclusive, so a pick equal to the array size means a random string
    // instead of a listed name.
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
    const CString format(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                        : in.ConsumeRandomLengthString(24));
    const int32_t asked = SZ(getBufferSize)(outW, outH, inW, inH, maxW, maxH, format.s);
    // Only the upper limits are tested: zero and negative sides still count as fitting, so their
    // frames are fed.
    const bool fits = inW <= kMaxFedSide && inH <= kMaxFedSide && outW <= kMaxFedSide && outH <= kMaxFedSide;
    int32_t bytes = fuzzed_bytes(in, asked, int32_t(kPoolBytes));
    // Sizes that don't fit never get frames, so 64 KiB is enough for their initialisation attempt.
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    // The allocation is at least one byte, but initialize still receives the original zero or
    // negative count.
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      SZ(initialize)(nullptr, buffer, bytes, outW, outH, inW, inH, maxW, maxH, format.s);
      SZ(initialize)(&handle, nullptr, bytes, outW, outH, inW, inH, maxW, maxH, format.s);
    }
    const uint32_t st = SZ(initialize)(&handle, buffer, bytes, outW, outH, inW, inH, maxW, maxH, format.s);
    if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
      std::fprintf(stderr, "initialize %dx%d <- %dx%d (rect %dx%d) %s, %d of %d bytes: %#x\n", outW, outH,
                   inW, inH, maxW, maxH, format.s, bytes, asked, st);
    run_calls(in, &handle, outW, outH, inW, inH, fits);
    // run_calls may already have finalised the handle. An engine still held must go before the
    // next round initialises the same handle again.
    if (handle.context != nullptr) SZ(finalize)(&handle);
  }
  // Comes after the last finalize, so no engine still holds a work buffer when they are returned.
  give_back_buffers();
  return 0;
}
