// The HDR merge engine's public interface (velnor_Lumivex_*) driven in step mode as a careless host
// would: fuzzed sizes for getBufferSize (odd, zero, negative, beyond the limits), format names, work
// buffers shorter than it asks, every setter with values inside and outside its range (NaN and infinite
// zooms too), merges of one to eleven frames whose descriptors disagree with each other or with the size
// the buffer was asked for, padded rows with any pitch, thumbnails of any size, and calls in any order
// (process before merge, a second merge while one runs, suspend and resume, calls after finalize,
// initialising again). Every caller buffer holds exactly the bytes its descriptor promises.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/host_inputs.h"
#include "velnor_lumivex.h"

using namespace fuzzhost;

namespace {

constexpr int32_t kMaxFedSide = 160;
constexpr int kMaxCalls = 40;
constexpr int kMaxMerges = 2;
// Steps of one merge the harness drives at most (each step is one slice of the merge).
constexpr int kMaxSteps = 400;
constexpr int64_t kMaxFrameBytes = int64_t(1) << 20;

const char* const kFormatNames[] = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV420_PLANAR",
                                    "YUV422_SEMIPLANAR", "YVU422_SEMIPLANAR", "YUV422_YUYV",
                                    "YUV422_UYVY",       "YUV422_VYUY",       "YUV422_YVYU",
                                    "BAYER8_RGGB",       "BAYER8_BGGR",       "RGB888",
                                    "UINT8",             "",                  "yuv420_semiplanar"};

// One caller frame in the format in force, with exact planes; ex frames get fuzzed row pitches.
struct Frame {
  velnor_ImageDataEx d{};
  Plane planes[3];
  bool usable = true;
  Frame(FuzzedDataProvider& in, const char* format, int32_t w, int32_t h, bool ex) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      w = in.ConsumeBool() ? fuzzed_side(in, 100, kMaxFedSide) : wrap_add(w, in.ConsumeIntegralInRange<int32_t>(-3, 3));
      h = in.ConsumeBool() ? fuzzed_side(in, 100, kMaxFedSide) : wrap_add(h, in.ConsumeIntegralInRange<int32_t>(-3, 3));
    }
    d.data.width = w;
    d.data.height = h;
    // A size too large to allocate is not given to the engine at all (see usable).
    const int64_t aw = w > 0 ? w : 0, ah = h > 0 ? h : 0;
    usable = aw * ah <= kMaxFrameBytes && aw <= (1 << 16) && ah <= (1 << 16);
    if (!usable) return;
    const Geometry g = geometry_of(format, aw, ah);
    fuzzed_planes(in, g, ex, d, planes);
  }
};

uint32_t u32(FuzzedDataProvider& in, uint32_t lo, uint32_t hi) {
  return fuzzed_ulevel(in, lo, hi);
}

void setters(FuzzedDataProvider& in, velnor_Lumivex* h) {
  uint32_t a = 0, b = 0, c = 0, e = 0;
  int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  double z = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 19)) {
    case 0:
      velnor_Lumivex_setImageAlignmentStatus(h, u32(in, 0, 1));
      velnor_Lumivex_getImageAlignmentStatus(h, &a);
      break;
    case 1:
      velnor_Lumivex_setGhostRemovalStatus(h, u32(in, 0, 1));
      velnor_Lumivex_getGhostRemovalStatus(h, &a);
      break;
    case 2:
      velnor_Lumivex_setAutoScalingStatus(h, u32(in, 0, 1));
      velnor_Lumivex_getAutoScalingStatus(h, &a);
      break;
    case 3:
      velnor_Lumivex_setGhostDetectionSensitivityLevel(h, u32(in, 0, 10));
      velnor_Lumivex_getGhostDetectionSensitivityLevel(h, &a);
      break;
    case 4:
      velnor_Lumivex_setGhostRemovalStrengthLevel(h, u32(in, 0, 10));
      velnor_Lumivex_getGhostRemovalStrengthLevel(h, &a);
      break;
    case 5:
      velnor_Lumivex_setFailSoftMergingStatus(h, u32(in, 0, 1));
      velnor_Lumivex_getFailSoftMergingStatus(h, &a);
      break;
    case 6:
      velnor_Lumivex_setMergeSmoothnessLevel(h, u32(in, 0, 10));
      velnor_Lumivex_getMergeSmoothnessLevel(h, &a);
      break;
    case 7:
      velnor_Lumivex_setMergeParameters(h, u32(in, 0, 255), u32(in, 0, 255), u32(in, 0, 255), u32(in, 0, 255));
      velnor_Lumivex_getMergeParameters(h, &a, &b, &c, &e);
      break;
    case 8:
      velnor_Lumivex_setReliableRectRateThreshold(h, u32(in, 0, 100));
      velnor_Lumivex_getReliableRectRateThreshold(h, &a);
      break;
    case 9:
      velnor_Lumivex_setGhostRateThreshold(h, u32(in, 0, 100));
      velnor_Lumivex_getGhostRateThreshold(h, &a);
      break;
    case 10:
      velnor_Lumivex_setFineMergingStatus(h, u32(in, 0, 1));
      velnor_Lumivex_getFineMergingStatus(h, &a);
      break;
    case 11:
      velnor_Lumivex_setFMParameters(h, fuzzed_level(in, 0, 255), fuzzed_level(in, 0, 255),
                                     fuzzed_level(in, 0, 255), fuzzed_level(in, 0, 255));
      velnor_Lumivex_getFMParameters(h, &s0, &s1, &s2, &s3);
      break;
    case 12:
      velnor_Lumivex_setFMSigma(h, u32(in, 0, 1000));
      velnor_Lumivex_getFMSigma(h, &a);
      break;
    case 13:
      velnor_Lumivex_setFMXSizePermil(h, u32(in, 0, 1000));
      velnor_Lumivex_getFMXSizePermil(h, &a);
      break;
    case 14:
      velnor_Lumivex_setFMColorCorrectionLevels(h, u32(in, 0, 10), u32(in, 0, 10));
      velnor_Lumivex_getFMColorCorrectionLevels(h, &a, &b);
      break;
    case 15:
      velnor_Lumivex_setSingleColorCorrectionLevels(h, u32(in, 0, 10), u32(in, 0, 10));
      velnor_Lumivex_getSingleColorCorrectionLevels(h, &a, &b);
      break;
    case 16:
      velnor_Lumivex_setZoom(h, fuzzed_real<double>(in, 0.5, 4.0));
      velnor_Lumivex_getZoom(h, &z);
      break;
    case 17: {
      uint8_t params[64] = {};
      velnor_Lumivex_setColorCorrectionParameters(h, in.ConsumeBool() ? params : nullptr);
      velnor_Lumivex_getColorCorrectionParameters(h, in.ConsumeBool() ? params : nullptr);
      break;
    }
    case 18: {
      velnor_Rect r{};
      velnor_Lumivex_getReliableRect(h, in.ConsumeIntegralInRange<int>(0, 7) ? &r : nullptr);
      velnor_Lumivex_getMergeStatus(h);
      break;
    }
    default:
      // Null out-pointers everywhere they are taken.
      velnor_Lumivex_getImageAlignmentStatus(h, nullptr);
      velnor_Lumivex_getMergeParameters(h, &a, nullptr, &c, nullptr);
      velnor_Lumivex_getFMParameters(h, nullptr, &s1, nullptr, &s3);
      velnor_Lumivex_getFMColorCorrectionLevels(h, &a, nullptr);
      velnor_Lumivex_getZoom(h, nullptr);
      velnor_Lumivex_getReliableRect(h, nullptr);
      velnor_Lumivex_merge(h, nullptr, nullptr, 1);
      velnor_Lumivex_mergeEx(h, nullptr, nullptr, 1);
      velnor_Lumivex_makeThumbnail(h, nullptr, nullptr);
      break;
  }
}

// Frames given to a merge: they must live until the merge ends, and a merge left unfinished ends only
// at finalize.
using FrameStore = std::vector<std::unique_ptr<Frame>>;

void run_calls(FuzzedDataProvider& in, velnor_Lumivex* h, int32_t w, int32_t hgt, std::string* format,
               FrameStore* kept) {
  int merges = 0;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
      case 0:
      case 1:
        setters(in, h);
        break;
      case 2: {
        const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
        const CString name(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                          : in.ConsumeRandomLengthString(24));
        if (velnor_Lumivex_setImageFormat(in.ConsumeIntegralInRange<int>(0, 15) ? h : nullptr,
                                          in.ConsumeIntegralInRange<int>(0, 15) ? name.s : nullptr) == VNR_OK)
          *format = name.s;
        break;
      }
      case 3: {
        // A name buffer of exactly the length given (none for a length below 1).
        const int32_t length = in.ConsumeIntegralInRange<int32_t>(-2, 24);
        Plane name(length > 0 ? size_t(length) : 0, 0);
        velnor_Lumivex_getImageFormat(h, in.ConsumeIntegralInRange<int>(0, 15) ? reinterpret_cast<char*>(name.p)
                                                                               : nullptr,
                                      length);
        break;
      }
      case 4:
        velnor_Lumivex_process(h);
        break;
      case 5:
        velnor_Lumivex_suspend(h);
        velnor_Lumivex_resume(h);
        break;
      case 6: {
        const int32_t sw = fuzzed_side(in, 1, kMaxFedSide / 2), sh = fuzzed_side(in, 1, kMaxFedSide / 2);
        const int32_t dw = fuzzed_side(in, 1, kMaxFedSide), dh = fuzzed_side(in, 1, kMaxFedSide);
        Frame src(in, format->c_str(), sw, sh, false);
        Frame dst(in, format->c_str(), dw, dh, false);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "thumbnail %dx%d -> %dx%d %s\n", src.d.data.width, src.d.data.height,
                       dst.d.data.width, dst.d.data.height, format->c_str());
        if (src.usable && dst.usable) velnor_Lumivex_makeThumbnail(h, &src.d.data, &dst.d.data);
        break;
      }
      case 7:
        velnor_Lumivex_finalize(in.ConsumeIntegralInRange<int>(0, 7) ? h : nullptr);
        break;
      default: {
        if (++merges > kMaxMerges) break;
        const bool ex = in.ConsumeBool();
        uint32_t count = in.ConsumeIntegralInRange<int>(0, 15) ? in.ConsumeIntegralInRange<uint32_t>(1, 3)
                                                               : in.ConsumeIntegralInRange<uint32_t>(0, 11);
        // Mostly the size the buffer was asked for, now and then another one.
        int32_t fw = w, fh = hgt;
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
          fw = fuzzed_side(in, 100, kMaxFedSide);
          fh = fuzzed_side(in, 100, kMaxFedSide);
        }
        auto out = std::make_unique<Frame>(in, format->c_str(), fw, fh, ex);
        std::vector<std::unique_ptr<Frame>> frames;
        std::vector<velnor_ImageData*> ptrs;
        std::vector<velnor_ImageDataEx*> ptrs_ex;
        for (uint32_t i = 0; i < count && i < 10; ++i) {
          frames.push_back(std::make_unique<Frame>(in, format->c_str(), fw, fh, ex));
          ptrs.push_back(in.ConsumeIntegralInRange<int>(0, 31) ? &frames.back()->d.data : nullptr);
          ptrs_ex.push_back(ptrs.back() != nullptr ? &frames.back()->d : nullptr);
        }
        // An array of exactly the pointers given (count 11 says one more than there is: refused first).
        if (ptrs.empty()) {
          ptrs.push_back(nullptr);
          ptrs_ex.push_back(nullptr);
        }
        if (count > 10) count = 11;
        bool usable = out->usable;
        for (const auto& f : frames) usable = usable && f->usable;
        if (!usable) break;
        ErrorCode st = ex ? velnor_Lumivex_mergeEx(h, &out->d, ptrs_ex.data(), count)
                          : velnor_Lumivex_merge(h, &out->d.data, ptrs.data(), count);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "merge%s %u x %dx%d %s: %#x\n", ex ? "Ex" : "", count, fw, fh, format->c_str(),
                       unsigned(st));
        kept->push_back(std::move(out));
        for (auto& f : frames) kept->push_back(std::move(f));
        // Steps: mostly to the end, now and then a setter, a second merge or an abandoned run between.
        for (int step = 0; st == 1 && step < kMaxSteps; ++step) {
          if (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange<int>(0, 63) == 0) break;
          st = velnor_Lumivex_process(h);
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_Lumivex_getVersion();
  velnor_Lumivex handle = nullptr;
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    const int32_t w = fuzzed_side(in, 100, kMaxFedSide), h = fuzzed_side(in, 100, kMaxFedSide);
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
    const CString format(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                        : in.ConsumeRandomLengthString(24));
    const int32_t asked = velnor_Lumivex_getBufferSize(w, h, in.ConsumeIntegralInRange<int>(0, 31) ? format.s : nullptr);
    const bool fits = w <= kMaxFedSide && h <= kMaxFedSide;
    int32_t bytes = fuzzed_bytes(in, asked, int32_t(kPoolBytes));
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    // Step mode only: no threads of the engine's own.
    const int32_t threads = in.ConsumeIntegralInRange<int>(0, 15) ? 0 : -1;
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_Lumivex_initialize(nullptr, buffer, bytes, threads, nullptr);
      velnor_Lumivex_initialize(&handle, nullptr, bytes, threads, nullptr);
    }
    velnor_SyscallCallback callback{nullptr, nullptr};
    const ErrorCode st = velnor_Lumivex_initialize(&handle, buffer, bytes, threads, in.ConsumeBool() ? &callback : nullptr);
    if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
      std::fprintf(stderr, "initialize %dx%d %s, %d of %d bytes: %#x\n", w, h, format.s, bytes, asked, unsigned(st));
    std::string current;
    if (in.ConsumeIntegralInRange<int>(0, 7) && velnor_Lumivex_setImageFormat(&handle, format.s) == VNR_OK)
      current = format.s;
    FrameStore kept;
    if (fits) run_calls(in, &handle, w, h, &current, &kept);
    if (handle != nullptr) velnor_Lumivex_finalize(&handle);
  }
  give_back_buffers();
  return 0;
}
