// The video stabiliser's public interface (velnor_MovieStabilizer3_*) driven as a careless host would:
// fuzzed frame and output sizes (odd, zero, negative, beyond the limits), format names, modes, work
// buffers shorter than getBufferSize asks, every setter with values inside and outside its range (NaN and
// infinite doubles too), gyro batches, and calls in any order (frames before start, a second start, calls
// after finalize, initialising again), with frame descriptors that disagree with the initialised size.
//
// Every caller buffer is allocated on its own with exactly the size its descriptor promises, so the
// sanitizer reports the first byte read or written outside it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine_fuzz_support.h"
#include "velnor_moviestabilizer3.h"

namespace {

// Frames larger than this are only sized and initialised, never fed (keeps each run short).
constexpr int32_t kMaxFedSide = 64;
constexpr int kMaxCalls = 32;
// Frame calls per engine: enough to pass the smoother's settling, few enough to keep a run short.
constexpr int kMaxFrames = 8;
// The largest side any size check of the engine lets through.
constexpr int32_t kMaxSide = 2400;

const char* const kFormatNames[] = {
    "YUV420_PLANAR", "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "RGB888", "YUV422_YUYV", "yuv420_planar", "",
    "UINT8"};

using fuzz_support::CString;
using fuzz_support::fuzzed_double;
using fuzz_support::fuzzed_level;

int32_t fuzzed_side(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return in.ConsumeIntegralInRange<int32_t>(-4, 1);
    case 1:
      return in.ConsumeIntegralInRange<int32_t>(1300, 2500);
    case 2:
      return in.ConsumeIntegral<int32_t>();
    case 3:
      return in.ConsumeIntegralInRange<int32_t>(1, kMaxFedSide);  // odd ones too
    default:
      return 2 * in.ConsumeIntegralInRange<int32_t>(8, kMaxFedSide / 2);
  }
}

// One caller frame: its descriptor and its planes, each allocated to exactly the bytes the descriptor's
// size promises for the engine's layout.
class Frame {
 public:
  Frame(FuzzedDataProvider& in, int32_t width, int32_t height, bool planar) {
    data_ = velnor_ImageData{};
    data_.width = width;
    data_.height = height;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {  // a descriptor that disagrees with the engine
      data_.width = in.ConsumeBool()
                        ? fuzzed_side(in)
                        : int32_t(uint32_t(width) + uint32_t(2 * in.ConsumeIntegralInRange<int32_t>(-2, 2)));
      data_.height =
          in.ConsumeBool()
              ? fuzzed_side(in)
              : int32_t(uint32_t(height) + uint32_t(2 * in.ConsumeIntegralInRange<int32_t>(-2, 2)));
    }
    // A descriptor of a size no engine accepts still gets planes of the bytes it promises where that is
    // allocatable at all.
    const int64_t w = data_.width > 0 && data_.width <= kMaxSide ? data_.width : 0;
    const int64_t h = data_.height > 0 && data_.height <= kMaxSide ? data_.height : 0;
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int64_t sizes[3] = {w * h, planar ? cw * ch : 2 * cw * ch, planar ? cw * ch : 0};
    const int missing = in.ConsumeIntegralInRange<int>(0, 15);  // now and then a null plane
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    for (int i = 0; i < (planar ? 3 : 2); ++i) {
      if (missing == i) continue;
      planes_[i] = static_cast<uint8_t*>(std::malloc(size_t(sizes[i]) + (sizes[i] == 0)));
      fill(planes_[i], size_t(sizes[i]), seed + uint32_t(i));
      data_.planes.plane[i] = planes_[i];
    }
  }
  ~Frame() {
    for (uint8_t* p : planes_) std::free(p);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  const velnor_ImageData* get() const { return &data_; }

 private:
  // Textured content, so that the detector finds features. No coverage tracing here: the loop's
  // comparisons say nothing about the engine and would cost an eighth of each run.
  __attribute__((no_sanitize("coverage"))) static void fill(uint8_t* p, size_t n, uint32_t seed) {
    if (n > (1u << 16)) {
      std::memset(p, 0x80, n);
      return;
    }
    uint32_t x = seed | 1u;
    for (size_t i = 0; i < n; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      p[i] = uint8_t(x >> 24);
    }
  }
  velnor_ImageData data_;
  uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
};

// Work buffers are the tails of two long-lived blocks, so that a run does not map and fault in half a
// megabyte afresh: a buffer of n bytes ends where its block ends (the sanitizer reports the first byte
// past it) and the bytes before it are poisoned for the run (so is every byte read before its start).
// Each buffer starts with the same filler bytes, so that an input behaves alike alone and after others.
// A buffer larger than a block is allocated on its own.
constexpr size_t kPoolBytes = size_t(1) << 20;
constexpr uint8_t kFiller = 0xbe;

struct Pool {
  uint8_t* blocks[2] = {static_cast<uint8_t*>(std::malloc(kPoolBytes)),
                        static_cast<uint8_t*>(std::malloc(kPoolBytes))};
  uint8_t* own[2] = {nullptr, nullptr};
};

Pool& pool() {
  static Pool p;
  return p;
}

uint8_t* take_buffer(int i, size_t n) {
  Pool& p = pool();
  uint8_t* b = nullptr;
  if (n > kPoolBytes) {
    b = p.own[i] = static_cast<uint8_t*>(std::malloc(n));
  } else {
    ASAN_POISON_MEMORY_REGION(p.blocks[i], kPoolBytes - n);
    b = p.blocks[i] + (kPoolBytes - n);
  }
  std::memset(b, kFiller, n);
  return b;
}

void give_back_buffers() {
  Pool& p = pool();
  for (int i = 0; i < 2; ++i) {
    ASAN_UNPOISON_MEMORY_REGION(p.blocks[i], kPoolBytes);
    std::free(p.own[i]);
    p.own[i] = nullptr;
  }
}

// VNR_FUZZ_DEBUG set: every initialisation and frame call is printed (for reading a crash input).
bool debug() {
  static const bool on = std::getenv("VNR_FUZZ_DEBUG") != nullptr;
  return on;
}

// A work buffer with an engine in it; finalised at the end even when the handle was initialised again.
struct Session {
  velnor_MovieStabilizer3 handle{nullptr};
  uint8_t* buffer = nullptr;
};

void run_calls(FuzzedDataProvider& in, velnor_MovieStabilizer3* h, int32_t width, int32_t height,
               int32_t out_width, int32_t out_height, bool planar, bool feed) {
  int frames = 0;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    const int op = in.ConsumeIntegralInRange<int>(0, 31);
    int32_t v = 0, v2 = 0;
    double d = 0;
    velnor_Rect r{};
    velnor_MotionData md{};
    uint32_t flags = 0;
    int32_t quad[8] = {};
    switch (op) {
      case 0:
      case 1: {
        r.left = fuzzed_level(in, 0, width);
        r.top = fuzzed_level(in, 0, height);
        r.right = fuzzed_level(in, 0, width);
        r.bottom = fuzzed_level(in, 0, height);
        if (op == 0) {
          velnor_MovieStabilizer3_setDetectionRect(h, in.ConsumeIntegralInRange<int>(0, 15) ? &r : nullptr);
        } else {
          velnor_MovieStabilizer3_setRenderingRect(h, in.ConsumeIntegralInRange<int>(0, 15) ? &r : nullptr);
        }
        velnor_MovieStabilizer3_getDetectionRect(h, &r);
        velnor_MovieStabilizer3_getRenderingRect(h, &r);
        break;
      }
      case 2:
        velnor_MovieStabilizer3_setOutputImageSize(h, fuzzed_level(in, 2, width),
                                                   fuzzed_level(in, 2, height));
        velnor_MovieStabilizer3_getOutputImageSize(h, &v, &v2);
        break;
      case 3:
        velnor_MovieStabilizer3_setFrameRate(h, fuzzed_level(in, 1, 120));
        velnor_MovieStabilizer3_getFrameRate(h, &v);
        break;
      case 4:
        v = fuzzed_level(in, 0, 2);
        velnor_MovieStabilizer3_setViewAngle(h, v, fuzzed_double(in, 0.0, 90.0));
        velnor_MovieStabilizer3_getViewAngle(h, &v, &d);
        break;
      case 5:
        velnor_MovieStabilizer3_setImageGyroTimeLag(h, fuzzed_level(in, 0, 2000000));
        velnor_MovieStabilizer3_getImageGyroTimeLag(h, &v);
        break;
      case 6:
        velnor_MovieStabilizer3_setDelayFrameNum(h, fuzzed_level(in, 0, 1));
        velnor_MovieStabilizer3_getDelayFrameNum(h, &v);
        break;
      case 7:
        velnor_MovieStabilizer3_setFixLevel(h, fuzzed_level(in, 0, 7));
        velnor_MovieStabilizer3_getFixLevel(h, &v);
        break;
      case 8:
        velnor_MovieStabilizer3_setErrorSuppressionLevel(h, fuzzed_level(in, 0, 7));
        velnor_MovieStabilizer3_getErrorSuppressionLevel(h, &v);
        break;
      case 9:
        velnor_MovieStabilizer3_setMovingSubjectLevel(h, fuzzed_level(in, 0, 7));
        velnor_MovieStabilizer3_getMovingSubjectLevel(h, &v);
        break;
      case 10:
        velnor_MovieStabilizer3_setNoMovementLevel(h, fuzzed_level(in, 0, 7));
        velnor_MovieStabilizer3_getNoMovementLevel(h, &v);
        break;
      case 11:
        velnor_MovieStabilizer3_setFeaturelessLevel(h, fuzzed_level(in, 0, 7));
        velnor_MovieStabilizer3_getFeaturelessLevel(h, &v);
        break;
      case 12:
        velnor_MovieStabilizer3_setRollingShutterCoeff(h, fuzzed_level(in, -100, 100));
        velnor_MovieStabilizer3_getRollingShutterCoeff(h, &v);
        break;
      case 13:
        velnor_MovieStabilizer3_setScanlineOrientation(h, fuzzed_level(in, 0, 1));
        velnor_MovieStabilizer3_getScanlineOrientation(h, &v);
        break;
      case 14:
      case 15:
        velnor_MovieStabilizer3_start(h);
        break;
      case 16:
        velnor_MovieStabilizer3_setVerticalDirection(h, fuzzed_double(in, -1.0, 1.0),
                                                     fuzzed_double(in, -1.0, 1.0));
        break;
      case 17:
        velnor_MovieStabilizer3_addImageTimestamp(h, in.ConsumeIntegral<int32_t>());
        break;
      case 18: {
        // A gyro batch: arrays of exactly count samples (the engine takes at most 256).
        const int32_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 8)
                                               : in.ConsumeIntegralInRange<int32_t>(-2, 260);
        const size_t n = count > 0 ? size_t(count) : 0;
        std::vector<double> x(n + (n == 0)), y(n + (n == 0)), z(n + (n == 0));
        std::vector<int32_t> t(n + (n == 0));
        int32_t time = in.ConsumeIntegral<int32_t>();
        const bool wild = in.ConsumeBool();
        for (size_t i = 0; i < n; ++i) {
          x[i] = wild ? fuzzed_double(in, -10.0, 10.0) : in.ConsumeFloatingPointInRange(-2.0, 2.0);
          y[i] = wild ? fuzzed_double(in, -10.0, 10.0) : in.ConsumeFloatingPointInRange(-2.0, 2.0);
          z[i] = wild ? fuzzed_double(in, -10.0, 10.0) : in.ConsumeFloatingPointInRange(-2.0, 2.0);
          time = wild ? in.ConsumeIntegral<int32_t>()
                      : int32_t(uint32_t(time) + uint32_t(in.ConsumeIntegralInRange<int32_t>(0, 20000)));
          t[i] = time;
        }
        // Now and then one array is missing.
        const int missing = in.ConsumeIntegralInRange<int>(0, 15);
        velnor_MovieStabilizer3_updateGyroData(
            h, missing == 0 ? nullptr : x.data(), missing == 1 ? nullptr : y.data(),
            missing == 2 ? nullptr : z.data(), missing == 3 ? nullptr : t.data(), count);
        break;
      }
      case 19:
      case 20:
      case 21:
      case 22:
      case 23: {
        if (!feed || ++frames > kMaxFrames) break;
        Frame a(in, width, height, planar);
        Frame o(in, out_width, out_height, planar);
        if (op == 19) {
          velnor_MovieStabilizer3_detectMotion(h, a.get());
        } else if (op == 20) {
          velnor_MovieStabilizer3_render(h, a.get(), o.get());
        } else if (op == 21) {
          Frame b(in, width, height, planar);
          velnor_MovieStabilizer3_process_2frameBuffer(h, a.get(), b.get(), o.get(), &flags);
        } else {
          if (debug())
            std::fprintf(stderr, "process %dx%d -> %dx%d (engine %dx%d -> %dx%d)\n", a.get()->width,
                         a.get()->height, o.get()->width, o.get()->height, width, height, out_width,
                         out_height);
          velnor_MovieStabilizer3_process(h, a.get(), o.get(), &flags);
        }
        break;
      }
      case 24:
        velnor_MovieStabilizer3_getFcode(h, &flags);
        velnor_MovieStabilizer3_getMotionData(h, &md);
        velnor_MovieStabilizer3_getClippingQuadr(h, quad);
        break;
      case 25: {
        // Null out-pointers everywhere they are taken.
        velnor_MovieStabilizer3_getFcode(h, nullptr);
        velnor_MovieStabilizer3_getMotionData(h, nullptr);
        velnor_MovieStabilizer3_getClippingQuadr(h, nullptr);
        velnor_MovieStabilizer3_getOutputImageSize(h, nullptr, &v);
        velnor_MovieStabilizer3_getViewAngle(h, &v, nullptr);
        velnor_MovieStabilizer3_getFrameRate(h, nullptr);
        velnor_MovieStabilizer3_detectMotion(h, nullptr);
        velnor_MovieStabilizer3_render(h, nullptr, nullptr);
        velnor_MovieStabilizer3_process(h, nullptr, nullptr, &flags);
        velnor_MovieStabilizer3_process_2frameBuffer(h, nullptr, nullptr, nullptr, nullptr);
        break;
      }
      case 26:
        velnor_MovieStabilizer3_finalize(h);
        break;
      default:
        // Frames are the common case: feed one through process.
        if (feed && ++frames <= kMaxFrames) {
          Frame a(in, width, height, planar);
          Frame o(in, out_width, out_height, planar);
          if (debug())
            std::fprintf(stderr, "process %dx%d -> %dx%d (engine %dx%d -> %dx%d)\n", a.get()->width,
                         a.get()->height, o.get()->width, o.get()->height, width, height, out_width,
                         out_height);
          velnor_MovieStabilizer3_process(h, a.get(), o.get(), &flags);
        }
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_MovieStabilizer3_getVersion();
  std::vector<Session> sessions;
  sessions.reserve(3);
  velnor_MovieStabilizer3 handle{nullptr};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  bool planar = false;
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    const int32_t width = fuzzed_side(in), height = fuzzed_side(in);
    int32_t out_width = fuzzed_side(in), out_height = fuzzed_side(in);
    if (in.ConsumeBool() && width > 16 && height > 16 && width <= kMaxFedSide &&
        height <= kMaxFedSide) {  // a host's crop
      out_width = (width * 9 / 10) & ~1;
      out_height = (height * 9 / 10) & ~1;
    }
    const int32_t mode = in.ConsumeIntegralInRange<int32_t>(-1, 3);
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
    const CString format(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                        : in.ConsumeRandomLengthString(24));
    velnor_MovieStabilizer3_getImageSize(width, height, format.s);
    const int32_t asked = velnor_MovieStabilizer3_getBufferSize(width, height, mode);
    const bool fits = width >= 0 && height >= 0 && width <= kMaxFedSide && height <= kMaxFedSide &&
                      out_width <= kMaxFedSide && out_height <= kMaxFedSide;
    int32_t bytes = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        bytes = in.ConsumeIntegralInRange<int32_t>(-2, 4096);
        break;
      case 1:
        bytes = asked > 1 ? in.ConsumeIntegralInRange<int32_t>(1, asked - 1) : 64;
        break;
      default:
        bytes = asked > 0 && fits ? asked : in.ConsumeIntegralInRange<int32_t>(0, 1 << 16);
        break;
    }
    // The buffer holds exactly bytes; the engine of a frame too large to feed gets a short one only.
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    Session s;
    s.buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_MovieStabilizer3_initialize(nullptr, s.buffer, bytes, width, height, out_width, out_height,
                                         format.s, mode);
      velnor_MovieStabilizer3_initialize(&handle, nullptr, bytes, width, height, out_width, out_height,
                                         format.s, mode);
    }
    const auto st = velnor_MovieStabilizer3_initialize(&handle, s.buffer, bytes, width, height, out_width,
                                                       out_height, format.s, mode);
    if (debug())
      std::fprintf(stderr, "initialize %dx%d -> %dx%d %s mode %d, %d of %d bytes: %#x\n", width, height,
                   out_width, out_height, format.s, mode, bytes, asked, unsigned(st));
    s.handle = handle;
    sessions.push_back(s);
    // Frames are laid out as the engine that the handle holds reads them: a failed initialisation leaves
    // the handle's engine (and its layout) as it was.
    if (st == VNR_OK) planar = std::strcmp(format.s, "YUV420_PLANAR") == 0;
    run_calls(in, &handle, width, height, out_width, out_height, planar, fits);
    // The last finalize of this buffer's engine wins; a handle initialised again keeps its old engine.
    sessions.back().handle = handle;
  }
  // Every engine still running is finalised (a stale handle of one finalised before is refused), and only
  // then are the buffers released.
  for (Session& s : sessions) {
    if (s.handle.context != nullptr) velnor_MovieStabilizer3_finalize(&s.handle);
  }
  if (handle.context != nullptr) velnor_MovieStabilizer3_finalize(&handle);
  give_back_buffers();
  return 0;
}
