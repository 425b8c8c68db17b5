// The multi-frame noise reduction's public interface (velnor_Hushwell_*) driven as a careless host would:
// fuzzed sizes (odd, zero, negative, beyond the limits), frame counts, format names and thread counts,
// work buffers shorter than getBufferSize asks, every setter with values inside and outside its range,
// outputs and bursts (plain and with row pitches of any value, at the full or the half size) whose
// descriptors disagree with the initialised size, shrink2 of any sizes, and calls in any order (process
// before start, a second start, setters after start, calls after finalize, initialising again). Every
// caller buffer holds exactly the bytes its descriptor promises; a burst is an array of exactly n
// descriptors.
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/host_inputs.h"
#include "velnor_hushwell.h"

using namespace fuzzhost;

namespace {

constexpr int32_t kMaxFedSide = 128;
constexpr int kMaxCalls = 24;
constexpr int kMaxProcess = 2;
constexpr int64_t kMaxFrameBytes = int64_t(1) << 20;

const char* const kFormatNames[] = {
    "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV420_PLANAR", "YUV422_SEMIPLANAR", "", "UINT8"};

// A semi-planar 4:2:0 frame with exact planes; ex frames get fuzzed row pitches.
struct Frame : SemiPlanarFrame {
  Frame(FuzzedDataProvider& in, int32_t w, int32_t h, bool ex)
      : SemiPlanarFrame(in, w, h, ex, 8, kMaxFedSide, kMaxFrameBytes) {}
};

void setters(FuzzedDataProvider& in, velnor_Hushwell* h) {
  uint32_t v = 0;
  int32_t lo = 0, hi = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      velnor_Hushwell_setObjBlurLevel(h, fuzzed_ulevel(in, 0, 7));
      velnor_Hushwell_getObjBlurLevel(h, &v);
      break;
    case 1:
      velnor_Hushwell_setObjBlurCorrectionLevel(h, fuzzed_ulevel(in, 0, 7));
      velnor_Hushwell_getObjBlurCorrectionLevel(h, &v);
      break;
    case 2:
      velnor_Hushwell_setObjBlurBlockSize(
          h, in.ConsumeBool() ? 4u << in.ConsumeIntegralInRange<int>(0, 2) : fuzzed_ulevel(in, 0, 17));
      velnor_Hushwell_getObjBlurBlockSize(h, &v);
      break;
    case 3:
      velnor_Hushwell_setLumaNoiseReductionLevel(h, fuzzed_ulevel(in, 0, 4));
      velnor_Hushwell_getLumaNoiseReductionLevel(h, &v);
      break;
    case 4:
      velnor_Hushwell_setChromaNoiseReductionLevel(h, fuzzed_ulevel(in, 0, 3));
      velnor_Hushwell_getChromaNoiseReductionLevel(h, &v);
      break;
    case 5:
      velnor_Hushwell_setSharpenLevel(h, fuzzed_ulevel(in, 0, 16));
      velnor_Hushwell_getSharpenLevel(h, &v);
      break;
    case 6:
      velnor_Hushwell_setGain(h, fuzzed_ulevel(in, 0, 25500));
      velnor_Hushwell_getGain(h, &v);
      break;
    case 7:
      velnor_Hushwell_setSaturationCorrection(h, fuzzed_ulevel(in, 0, 25500));
      velnor_Hushwell_getSaturationCorrection(h, &v);
      break;
    case 8:
      velnor_Hushwell_setGammaCorrection(h, fuzzed_ulevel(in, 0, 500), fuzzed_level(in, 0, 100),
                                         fuzzed_level(in, 0, 100));
      velnor_Hushwell_getGammaCorrection(h, &v, &lo, &hi);
      break;
    default:
      velnor_Hushwell_getObjBlurLevel(h, nullptr);
      velnor_Hushwell_getGain(h, nullptr);
      velnor_Hushwell_getGammaCorrection(h, &v, nullptr, &hi);
      velnor_Hushwell_getGammaCorrection(h, nullptr, &lo, nullptr);
      velnor_Hushwell_start(h, nullptr);
      velnor_Hushwell_startEx(h, nullptr);
      velnor_Hushwell_process(h, nullptr);
      velnor_Hushwell_processEx(h, nullptr);
      velnor_Hushwell_shrink2(h, nullptr, nullptr);
      break;
  }
}

void run_calls(FuzzedDataProvider& in, velnor_Hushwell* h, int32_t w, int32_t hgt, int32_t n) {
  int processed = 0;
  // The output of the run: it must outlive the run (the engine writes it at every process).
  std::unique_ptr<Frame> output;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1:
        setters(in, h);
        break;
      case 2:
      case 3: {
        const bool ex = in.ConsumeBool();
        auto out = std::make_unique<Frame>(in, w, hgt, ex);
        if (!out->usable) break;
        const ErrorCode st =
            ex ? velnor_Hushwell_startEx(h, &out->d) : velnor_Hushwell_start(h, &out->d.data);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "start%s %dx%d: %#x\n", ex ? "Ex" : "", out->d.data.width, out->d.data.height,
                       unsigned(st));
        if (st == VNR_OK || output == nullptr) output = std::move(out);
        break;
      }
      case 4: {
        Frame half(in, w / 2, hgt / 2, false), full(in, w, hgt, false);
        if (half.usable && full.usable) velnor_Hushwell_shrink2(h, &half.d.data, &full.d.data);
        break;
      }
      case 5:
        velnor_Hushwell_finalize(in.ConsumeIntegralInRange<int>(0, 7) ? h : nullptr);
        break;
      default: {
        if (++processed > kMaxProcess || n < 1 || n > 15) break;
        const bool ex = in.ConsumeBool(), half = in.ConsumeBool();
        std::vector<std::unique_ptr<Frame>> frames;
        std::vector<velnor_ImageData> plain;
        std::vector<velnor_ImageDataEx> padded;
        bool usable = true;
        for (int32_t i = 0; i < n; ++i) {
          frames.push_back(std::make_unique<Frame>(in, half ? w / 2 : w, half ? hgt / 2 : hgt, ex));
          usable = usable && frames.back()->usable;
          plain.push_back(frames.back()->d.data);
          padded.push_back(frames.back()->d);
        }
        if (!usable) break;
        const ErrorCode st =
            ex ? velnor_Hushwell_processEx(h, padded.data()) : velnor_Hushwell_process(h, plain.data());
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "process%s %d x %dx%d: %#x\n", ex ? "Ex" : "", n, plain[0].width,
                       plain[0].height, unsigned(st));
        break;
      }
    }
  }
  // The workers run until finalize, which must come before the output is released.
  if (h->context != nullptr) velnor_Hushwell_finalize(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_Hushwell_getVersion();
  velnor_Hushwell handle{nullptr};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    const int32_t w = fuzzed_side(in, 8, kMaxFedSide), h = fuzzed_side(in, 2, kMaxFedSide);
    const int32_t n = in.ConsumeIntegralInRange<int>(0, 7) ? in.ConsumeIntegralInRange<int32_t>(1, 3)
                                                           : fuzzed_level(in, 1, 16);
    const int32_t threads = in.ConsumeIntegralInRange<int>(0, 7) ? in.ConsumeIntegralInRange<int32_t>(1, 2)
                                                                 : in.ConsumeIntegralInRange<int32_t>(-1, 4);
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
    const CString format(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                        : in.ConsumeRandomLengthString(24));
    const int32_t asked =
        velnor_Hushwell_getBufferSize(w, h, n, in.ConsumeIntegralInRange<int>(0, 31) ? format.s : nullptr);
    const bool fits = w <= kMaxFedSide && h <= kMaxFedSide;
    int32_t bytes = fuzzed_bytes(in, asked, int32_t(kPoolBytes));
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_Hushwell_initialize(nullptr, buffer, bytes, w, h, n, format.s, threads);
      velnor_Hushwell_initialize(&handle, nullptr, bytes, w, h, n, format.s, threads);
    }
    const ErrorCode st = velnor_Hushwell_initialize(&handle, buffer, bytes, w, h, n, format.s, threads);
    if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
      std::fprintf(stderr, "initialize %dx%d, %d frames %s, %d threads, %d of %d bytes: %#x\n", w, h, n,
                   format.s, threads, bytes, asked, unsigned(st));
    if (fits) run_calls(in, &handle, w, h, n);
    if (handle.context != nullptr) velnor_Hushwell_finalize(&handle);
  }
  give_back_buffers();
  return 0;
}
