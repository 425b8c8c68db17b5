// The video denoiser's public interface (velnor_VideoDenoiser_*) driven as a careless host would: fuzzed
// frame sizes (odd, zero, negative, beyond the limits), format names, work buffers shorter than
// getBufferSize asks, every level setter inside and outside its range, format changes and queries with
// short name buffers, and calls in any order (frames before initialise, initialising again, calls after
// finalize), with frame descriptors that disagree with the initialised size and in-place frames.
#include <cstdio>
#include <iterator>
#include <vector>

#include "engine_fuzz_frame.h"
#include "velnor_videodenoiser.h"

using namespace fuzz_support;

namespace {

constexpr int32_t kMinFedSide = 128;  // the engine's shortest side
constexpr int32_t kMaxFedSide = 160;
constexpr int kMaxCalls = 24;
constexpr int kMaxFrames = 4;

const char* const kFormatNames[] = {
    "YUV420_PLANAR", "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV422_YUYV", "RGB888", "yuv420_planar", ""};

int32_t format_id(const char* name) {
  return vnr::VNR_INSTANCE::Image_getImageFormat(name);
}

std::string fuzzed_format(FuzzedDataProvider& in) {
  const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
  return pick < std::size(kFormatNames) ? std::string(kFormatNames[pick]) : in.ConsumeRandomLengthString(24);
}

uint32_t fuzzed_ulevel(FuzzedDataProvider& in, int32_t hi) {
  return uint32_t(fuzzed_level(in, 0, hi));
}

void run_calls(FuzzedDataProvider& in, velnor_VideoDenoiser* h, int32_t width, int32_t height, int32_t format,
               bool feed) {
  int frames = 0;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    uint32_t v = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
      case 0:
        velnor_VideoDenoiser_setSpatialNRLevel(h, fuzzed_ulevel(in, 4));
        velnor_VideoDenoiser_getSpatialNRLevel(h, &v);
        break;
      case 1:
        velnor_VideoDenoiser_setTemporalNRLevel(h, fuzzed_ulevel(in, 4));
        velnor_VideoDenoiser_getTemporalNRLevel(h, &v);
        break;
      case 2:
        velnor_VideoDenoiser_setLumaEnhanceLevel(h, fuzzed_ulevel(in, 10));
        velnor_VideoDenoiser_getLumaEnhanceLevel(h, &v);
        break;
      case 3:
        velnor_VideoDenoiser_setChromaEnhanceLevel(h, fuzzed_ulevel(in, 10));
        velnor_VideoDenoiser_getChromaEnhanceLevel(h, &v);
        break;
      case 4: {
        const CString f(fuzzed_format(in));
        velnor_VideoDenoiser_setImageFormat(h, in.ConsumeIntegralInRange<int>(0, 15) ? f.s : nullptr);
        break;
      }
      case 5: {
        // A name buffer of exactly the size passed (a negative or zero size with a one-byte buffer).
        const int32_t size = in.ConsumeIntegralInRange<int32_t>(-2, 24);
        std::vector<char> name(size > 0 ? size_t(size) : 1);
        velnor_VideoDenoiser_getImageFormat(h, in.ConsumeIntegralInRange<int>(0, 15) ? name.data() : nullptr,
                                            size);
        break;
      }
      case 6:
        velnor_VideoDenoiser_getSpatialNRLevel(h, nullptr);
        velnor_VideoDenoiser_getTemporalNRLevel(h, nullptr);
        velnor_VideoDenoiser_getLumaEnhanceLevel(h, nullptr);
        velnor_VideoDenoiser_getChromaEnhanceLevel(h, nullptr);
        velnor_VideoDenoiser_reduceNoise(h, nullptr, nullptr);
        break;
      case 7:
        velnor_VideoDenoiser_finalize(h);
        break;
      default: {
        if (!feed || ++frames > kMaxFrames) break;
        Frame a(in, width, height, format, kMaxFedSide);
        if (in.ConsumeBool()) {
          if (debug()) std::fprintf(stderr, "reduceNoise in place %dx%d\n", a.get()->width, a.get()->height);
          velnor_VideoDenoiser_reduceNoise(h, a.get(), a.get());
        } else {
          Frame o(in, width, height, format, kMaxFedSide);
          if (debug())
            std::fprintf(stderr, "reduceNoise %dx%d -> %dx%d\n", a.get()->width, a.get()->height,
                         o.get()->width, o.get()->height);
          velnor_VideoDenoiser_reduceNoise(h, a.get(), o.get());
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_VideoDenoiser_getVersion();
  velnor_VideoDenoiser handles[2] = {{nullptr}, {nullptr}};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    int32_t format = -1, engine_w = 0, engine_h = 0;
    // The second engine gets a handle of its own, or the first handle once its engine is finalised: an
    // engine left running (its worker threads wait inside its buffer) is never overwritten.
    int use = round;
    if (round == 1 && in.ConsumeBool()) {
      velnor_VideoDenoiser_finalize(&handles[0]);
      use = 0;
    }
    velnor_VideoDenoiser& handle = handles[use];
    const int32_t width = fuzzed_side(in, kMinFedSide, kMaxFedSide);
    const int32_t height = fuzzed_side(in, kMinFedSide, kMaxFedSide);
    const CString name(fuzzed_format(in));
    const uint32_t asked = velnor_VideoDenoiser_getBufferSize(width, height, name.s);
    const bool fits = width > 0 && height > 0 && width <= kMaxFedSide && height <= kMaxFedSide;
    int32_t bytes = fuzzed_buffer_bytes(in, asked, fits);
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_VideoDenoiser_initialize(nullptr, buffer, bytes, width, height, name.s);
      velnor_VideoDenoiser_initialize(&handle, nullptr, bytes, width, height, name.s);
      velnor_VideoDenoiser_initialize(&handle, buffer, bytes, width, height, nullptr);
    }
    const ErrorCode st = velnor_VideoDenoiser_initialize(&handle, buffer, bytes, width, height, name.s);
    if (debug())
      std::fprintf(stderr, "initialize %dx%d %s, %d of %u bytes: %#x\n", width, height, name.s, bytes, asked,
                   unsigned(st));
    // A failed initialisation leaves the engine the handle holds (and its layout) as it was.
    if (st == VNR_OK) {
      format = format_id(name.s);
      engine_w = width;
      engine_h = height;
    }
    run_calls(in, &handle, engine_w, engine_h, format, format >= 0 && engine_w > 0);
  }
  for (velnor_VideoDenoiser& h : handles) {
    if (h.context != nullptr) velnor_VideoDenoiser_finalize(&h);
  }
  give_back_buffers();
  return 0;
}
