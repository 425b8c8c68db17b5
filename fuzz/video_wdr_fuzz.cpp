// The video WDR engine's public interface (velnor_video_wdr_*) driven as a careless host would: fuzzed
// frame sizes (odd, zero, negative, beyond the limits), format names, work buffers shorter than
// getBufferSize asks, every setter inside and outside its range, calls in any order (frames before start,
// a second start, setters after start, calls after finalize, initialising again), frames with and
// without row pitches whose descriptors disagree with the initialised size, and in-place frames.
#include <cstdio>
#include <iterator>

#include "engine_fuzz_frame.h"
#include "velnor_video_wdr.h"

using namespace fuzz_support;

namespace {

constexpr int32_t kMinFedSide = 120;  // the engine's shortest side
constexpr int32_t kMaxFedSide = 168;
constexpr int kMaxCalls = 24;
constexpr int kMaxFrames = 4;

const char* const kFormatNames[] = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR",
                                    "YUV420_PLANAR",     "YUV422_YUYV",
                                    "YUV422_UYVY",       "RGB888",
                                    "yvu420_semiplanar", ""};

std::string fuzzed_format(FuzzedDataProvider& in) {
  const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
  return pick < std::size(kFormatNames) ? std::string(kFormatNames[pick]) : in.ConsumeRandomLengthString(24);
}

void run_calls(FuzzedDataProvider& in, velnor_video_wdr* h, int32_t width, int32_t height, int32_t format,
               bool feed) {
  int frames = 0;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    int32_t v = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
      case 0:
        velnor_video_wdr_setWdrStrength_value(h, fuzzed_level(in, 0, 7));
        velnor_video_wdr_getWdrStrength_value(h, &v);
        break;
      case 1:
        velnor_video_wdr_setWdr_mode(h, fuzzed_level(in, 0, 1));
        velnor_video_wdr_getWdr_mode(h, &v);
        break;
      case 2:
        velnor_video_wdr_setGamma_value(h, fuzzed_level(in, 0, 256));
        velnor_video_wdr_getGamma_value(h, &v);
        break;
      case 3:
        velnor_video_wdr_setColorEnhance_value(h, fuzzed_level(in, 0, 256));
        velnor_video_wdr_getColorEnhance_value(h, &v);
        break;
      case 4:
        velnor_video_wdr_setYDenoiseLevel(h, fuzzed_level(in, 0, 4));
        velnor_video_wdr_getYDenoiseLevel(h, &v);
        break;
      case 5:
        velnor_video_wdr_setCDenoiseLevel(h, fuzzed_level(in, 0, 3));
        velnor_video_wdr_getCDenoiseLevel(h, &v);
        break;
      case 6:
        velnor_video_wdr_setImageDivNumber(h, fuzzed_level(in, 2, 17));
        velnor_video_wdr_getImageDivNumber(h, &v);
        break;
      case 7:
      case 8:
        if (in.ConsumeBool()) {
          velnor_video_wdr_start(h);
        } else {
          velnor_video_wdr_startEx(h);
        }
        break;
      case 9:
        velnor_video_wdr_getWdrStrength_value(h, nullptr);
        velnor_video_wdr_getWdr_mode(h, nullptr);
        velnor_video_wdr_getGamma_value(h, nullptr);
        velnor_video_wdr_getColorEnhance_value(h, nullptr);
        velnor_video_wdr_getYDenoiseLevel(h, nullptr);
        velnor_video_wdr_getCDenoiseLevel(h, nullptr);
        velnor_video_wdr_getImageDivNumber(h, nullptr);
        velnor_video_wdr_process(h, nullptr, nullptr);
        velnor_video_wdr_processEx(h, nullptr, nullptr);
        break;
      case 10:
        velnor_video_wdr_finalize(h);
        break;
      case 11:
      case 12: {
        if (!feed || ++frames > kMaxFrames) break;
        FrameEx a(in, width, height, format, kMaxFedSide);
        if (in.ConsumeBool()) {
          velnor_video_wdr_processEx(h, a.get(), a.get());
        } else {
          FrameEx o(in, width, height, format, kMaxFedSide);
          velnor_video_wdr_processEx(h, a.get(), o.get());
        }
        break;
      }
      default: {
        if (!feed || ++frames > kMaxFrames) break;
        Frame a(in, width, height, format, kMaxFedSide);
        if (in.ConsumeBool()) {
          velnor_video_wdr_process(h, a.get(), a.get());
        } else {
          Frame o(in, width, height, format, kMaxFedSide);
          if (debug())
            std::fprintf(stderr, "process %dx%d -> %dx%d\n", a.get()->width, a.get()->height, o.get()->width,
                         o.get()->height);
          velnor_video_wdr_process(h, a.get(), o.get());
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_video_wdr_getVersion();
  velnor_video_wdr handles[2] = {nullptr, nullptr};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    int32_t format = -1, engine_w = 0, engine_h = 0;
    // The second engine gets a handle of its own, or the first handle once its engine is finalised: an
    // engine left running (its worker threads wait inside its buffer) is never overwritten.
    int use = round;
    if (round == 1 && in.ConsumeBool()) {
      velnor_video_wdr_finalize(&handles[0]);
      use = 0;
    }
    velnor_video_wdr& handle = handles[use];
    const int32_t width = fuzzed_side(in, kMinFedSide, kMaxFedSide);
    const int32_t height = fuzzed_side(in, kMinFedSide, kMaxFedSide);
    const CString name(fuzzed_format(in));
    const uint32_t asked = velnor_video_wdr_getBufferSize(width, height, name.s);
    const bool fits = width > 0 && height > 0 && width <= kMaxFedSide && height <= kMaxFedSide;
    int32_t bytes = fuzzed_buffer_bytes(in, asked < 0x80000000u ? asked : 0, fits);
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_video_wdr_initialize(nullptr, buffer, bytes, width, height, name.s);
      velnor_video_wdr_initialize(&handle, nullptr, bytes, width, height, name.s);
      velnor_video_wdr_initialize(&handle, buffer, bytes, width, height, nullptr);
    }
    const ErrorCode st = velnor_video_wdr_initialize(&handle, buffer, bytes, width, height, name.s);
    if (debug())
      std::fprintf(stderr, "initialize %dx%d %s, %d of %u bytes: %#x\n", width, height, name.s, bytes, asked,
                   unsigned(st));
    // A failed initialisation leaves the engine the handle holds (and its layout) as it was.
    if (st == VNR_OK) {
      format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
      engine_w = width;
      engine_h = height;
    }
    run_calls(in, &handle, engine_w, engine_h, format, format >= 0 && engine_w > 0);
  }
  for (velnor_video_wdr& h : handles) {
    if (h != nullptr) velnor_video_wdr_finalize(&h);
  }
  give_back_buffers();
  return 0;
}
