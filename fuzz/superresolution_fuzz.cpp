// The super-resolution engine's public interface (velnor_SuperResolution_*) driven as a careless host
// would: fuzzed input and output sizes (odd, zero, negative, beyond the zoom), frame counts, zooms and
// thresholds (NaN and infinite too), format names, work buffers shorter than getBufferSize asks, the
// setters with values inside and outside their ranges, frames and outputs (plain and with row pitches of
// any value) whose descriptors disagree with the initialised sizes, expand with any sizes, methods and
// format names, and calls in any order (output before the frames, more frames than announced, calls
// after finalize, initialising again). Every caller buffer holds exactly the bytes its descriptor
// promises.
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/host_inputs.h"
#include "velnor_superresolution.h"

using namespace fuzzhost;

namespace {

constexpr int32_t kMaxFedSide = 96;
constexpr int kMaxCalls = 24;
constexpr int kMaxImages = 6;
constexpr int64_t kMaxFrameBytes = int64_t(1) << 20;

const char* const kFormatNames[] = {
    "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV420_PLANAR", "YUV422_SEMIPLANAR", "", "UINT8"};

// A semi-planar 4:2:0 frame with exact planes; ex frames get fuzzed row pitches.
struct Frame : SemiPlanarFrame {
  Frame(FuzzedDataProvider& in, int32_t w, int32_t h, bool ex)
      : SemiPlanarFrame(in, w, h, ex, 6, 2 * kMaxFedSide, kMaxFrameBytes) {}
};

// Frames added: a one-frame engine reads its frame only when the output is asked for, so a host keeps its
// frames until then (here: until finalize).
using FrameStore = std::vector<std::unique_ptr<Frame>>;

void run_calls(FuzzedDataProvider& in, velnor_SuperResolution* h, int32_t inW, int32_t inH, int32_t outW,
               int32_t outH, FrameStore* kept) {
  int images = 0;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    float ratio = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
      case 0:
        velnor_SuperResolution_setZoomRatio(h, fuzzed_real<float>(in, 0.5f, 9.0f));
        velnor_SuperResolution_getZoomRatio(h, in.ConsumeIntegralInRange<int>(0, 7) ? &ratio : nullptr);
        break;
      case 1:
        velnor_SuperResolution_setSharpness(h, fuzzed_level(in, 0, 16384));
        break;
      case 2:
        velnor_SuperResolution_finalize(in.ConsumeIntegralInRange<int>(0, 7) ? h : nullptr);
        break;
      case 3: {
        if (++images > kMaxImages) break;
        const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
        const CString format(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                            : in.ConsumeRandomLengthString(24));
        Frame src(in, fuzzed_side(in, 2, kMaxFedSide), fuzzed_side(in, 2, kMaxFedSide), false);
        Frame dst(in, fuzzed_side(in, 2, 2 * kMaxFedSide), fuzzed_side(in, 2, 2 * kMaxFedSide), false);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "expand %dx%d -> %dx%d %s\n", src.d.data.width, src.d.data.height,
                       dst.d.data.width, dst.d.data.height, format.s);
        if (src.usable && dst.usable)
          velnor_SuperResolution_expand(h, in.ConsumeIntegralInRange<int>(0, 31) ? &src.d.data : nullptr,
                                        in.ConsumeIntegralInRange<int>(0, 31) ? &dst.d.data : nullptr,
                                        fuzzed_level(in, 0, 1), format.s);
        break;
      }
      case 4:
      case 5: {
        if (++images > kMaxImages) break;
        const bool ex = in.ConsumeBool();
        Frame out(in, outW, outH, ex);
        if (!out.usable) break;
        const uint32_t st = ex ? velnor_SuperResolution_getOutputImageEx(
                                     h, in.ConsumeIntegralInRange<int>(0, 31) ? &out.d : nullptr)
                               : velnor_SuperResolution_getOutputImage(
                                     h, in.ConsumeIntegralInRange<int>(0, 31) ? &out.d.data : nullptr);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "output%s %dx%d: %#x\n", ex ? "Ex" : "", out.d.data.width, out.d.data.height,
                       st);
        break;
      }
      default: {
        if (++images > kMaxImages) break;
        const bool ex = in.ConsumeBool();
        kept->push_back(std::make_unique<Frame>(in, inW, inH, ex));
        Frame& f = *kept->back();
        if (!f.usable) break;
        const uint32_t st =
            ex ? velnor_SuperResolution_addImageEx(h, in.ConsumeIntegralInRange<int>(0, 31) ? &f.d : nullptr)
               : velnor_SuperResolution_addImage(h,
                                                 in.ConsumeIntegralInRange<int>(0, 31) ? &f.d.data : nullptr);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
          std::fprintf(stderr, "add%s %dx%d: %#x\n", ex ? "Ex" : "", f.d.data.width, f.d.data.height, st);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_SuperResolution_getVersion();
  velnor_SuperResolution handle{nullptr};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    const int32_t inW = fuzzed_side(in, 8, kMaxFedSide), inH = fuzzed_side(in, 8, kMaxFedSide);
    int32_t outW = fuzzed_side(in, 8, 2 * kMaxFedSide), outH = fuzzed_side(in, 8, 2 * kMaxFedSide);
    const int32_t frames = in.ConsumeIntegralInRange<int>(0, 7) ? in.ConsumeIntegralInRange<int32_t>(1, 3)
                                                                : fuzzed_level(in, 1, 8);
    const float zoom = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(1.0f, 2.5f)
                                        : fuzzed_real<float>(in, 0.5f, 9.0f);
    const float threshold = in.ConsumeBool() ? 1.5f : fuzzed_real<float>(in, 0.5f, 2.5f);
    if (in.ConsumeBool() && inW > 0 && inH > 0 && inW <= kMaxFedSide && inH <= kMaxFedSide && zoom >= 1.0f &&
        zoom <= 2.5f) {  // the output a host asks for: the zoomed input, even
      outW = int32_t(float(inW) * zoom) & ~1;
      outH = int32_t(float(inH) * zoom) & ~1;
    }
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
    const CString format(pick < std::size(kFormatNames) ? std::string(kFormatNames[pick])
                                                        : in.ConsumeRandomLengthString(24));
    const int32_t asked =
        velnor_SuperResolution_getBufferSize(inW, inH, outW, outH, frames, zoom, threshold,
                                             in.ConsumeIntegralInRange<int>(0, 31) ? format.s : nullptr);
    const int32_t bytes = fuzzed_bytes(in, asked, int32_t(kPoolBytes));
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_SuperResolution_initialize(nullptr, buffer, bytes, inW, inH, outW, outH, frames, zoom, threshold,
                                        format.s);
      velnor_SuperResolution_initialize(&handle, nullptr, bytes, inW, inH, outW, outH, frames, zoom,
                                        threshold, format.s);
    }
    const uint32_t st = velnor_SuperResolution_initialize(&handle, buffer, bytes, inW, inH, outW, outH,
                                                          frames, zoom, threshold, format.s);
    if (std::getenv("VNR_FUZZ_DEBUG") != nullptr)
      std::fprintf(stderr, "initialize %dx%d -> %dx%d, %d frames, zoom %g %s, %d of %d bytes: %#x\n", inW,
                   inH, outW, outH, frames, double(zoom), format.s, bytes, asked, st);
    const bool fits =
        inW <= kMaxFedSide && inH <= kMaxFedSide && outW <= 4 * kMaxFedSide && outH <= 4 * kMaxFedSide;
    FrameStore kept;
    if (fits) run_calls(in, &handle, inW, inH, outW, outH, &kept);
    if (handle.context != nullptr) velnor_SuperResolution_finalize(&handle);
  }
  give_back_buffers();
  return 0;
}
