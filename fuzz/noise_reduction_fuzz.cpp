// The single-photo noise reduction's public interface (velnor_NoiseReduction_*) driven as a careless host
// would: fuzzed sizes (odd, zero, negative, beyond the limits), format names, work buffers shorter than
// getBufferSize asks, every setter inside and outside its range, calls in any order (denoising before
// start, a second start, enhancing before denoising, setters after start and the started target denoised
// again after them, calls after finalize) and images whose size disagrees with the size the buffer was
// asked for or with the target's.
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "engine_fuzz_frame.h"
#include "velnor_noisereduction.h"

using namespace fuzz_support;

namespace {

constexpr int32_t kMaxFedSide = 96;
constexpr int kMaxCalls = 24;
constexpr int kMaxImages = 5;

const char* const kFormatNames[] = {
    "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR",       "YUV420_PLANAR", "YUV422_YUYV",
    "YUV422_PLANAR",     "YUV422_SEMIPLANAR",       "BAYER8_RGGB",   "BAYER10_UNPACKED_GBRG",
    "BAYER16_BGGR",      "BAYER10_M8L2PACKED_RGGB", "RGB888",        ""};

std::string fuzzed_format(FuzzedDataProvider& in) {
  const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
  return pick < std::size(kFormatNames) ? std::string(kFormatNames[pick]) : in.ConsumeRandomLengthString(24);
}

struct State {
  int32_t format = -1;
  // The layout reduceNoise reads: the one the last start bound the target in (a format set after start
  // waits for the next start), and that target's descriptor while it is bound.
  int32_t bound = -1;
  const velnor_ImageData* target = nullptr;
  // The engine keeps the target's and the denoised image's planes: every image handed over lives until
  // the end of the input.
  std::vector<std::unique_ptr<Frame>> kept;
};

// An image of the given layout; nullptr when its descriptor promises more than the harness allocates
// (the engine has no size of its own to hold a descriptor against).
const velnor_ImageData* image(State& s, FuzzedDataProvider& in, int32_t w, int32_t h, int32_t format) {
  s.kept.push_back(std::make_unique<Frame>(in, w, h, format, kMaxFedSide));
  const velnor_ImageData* d = s.kept.back()->get();
  if (d->width > 0 && d->height > 0 && !allocatable(d->width, d->height)) return nullptr;
  return d;
}

// start with the harness's record of what it binds: a start that gets as far as making the target's
// view binds the layout of the format setting (a failed view leaves the target unbound).
ErrorCode start(velnor_NoiseReduction* h, const velnor_ImageData* t, State& s) {
  const ErrorCode st = velnor_NoiseReduction_start(h, t);
  if (st == VNR_OK || st == VNR_ERROR_GENERIC) {
    s.bound = s.format;
    s.target = st == VNR_OK ? t : nullptr;
  }
  return st;
}

void run_calls(FuzzedDataProvider& in, velnor_NoiseReduction* h, int32_t width, int32_t height, bool feed,
               State& s) {
  int images = feed ? 0 : kMaxImages;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    int32_t v = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
      case 0:
        velnor_NoiseReduction_setLumaNoiseReductionLevel(h, fuzzed_level(in, 0, 4));
        velnor_NoiseReduction_getLumaNoiseReductionLevel(h, &v);
        break;
      case 1:
        velnor_NoiseReduction_setChromaNoiseReductionLevel(h, fuzzed_level(in, 0, 1));
        velnor_NoiseReduction_getChromaNoiseReductionLevel(h, &v);
        break;
      case 2:
        velnor_NoiseReduction_setRemoveSpikeNoise(h, fuzzed_level(in, 0, 1));
        velnor_NoiseReduction_getRemoveSpikeNoise(h, &v);
        break;
      case 3:
        velnor_NoiseReduction_setUnSharpMaskThreshold(h, fuzzed_level(in, 0, 255));
        velnor_NoiseReduction_getUnSharpMaskThreshold(h, &v);
        break;
      case 4:
        velnor_NoiseReduction_setUnSharpMaskWeight(h, fuzzed_level(in, 100, 500));
        velnor_NoiseReduction_getUnSharpMaskWeight(h, &v);
        break;
      case 5: {
        const CString name(fuzzed_format(in));
        if (velnor_NoiseReduction_setImageFormat(
                h, in.ConsumeIntegralInRange<int>(0, 15) ? name.s : nullptr) == VNR_OK)
          s.format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
        break;
      }
      case 6: {
        const int32_t size = in.ConsumeIntegralInRange<int32_t>(-2, 24);
        std::vector<char> name(size > 0 ? size_t(size) : 1);
        velnor_NoiseReduction_getImageFormat(h, in.ConsumeIntegralInRange<int>(0, 15) ? name.data() : nullptr,
                                             size);
        break;
      }
      case 7:
      case 8: {
        if (s.format < 0 || ++images > kMaxImages) break;
        const velnor_ImageData* t = image(s, in, width, height, s.format);
        if (t == nullptr) break;
        const ErrorCode st = start(h, t, s);
        if (debug()) std::fprintf(stderr, "start %dx%d: %#x\n", t->width, t->height, unsigned(st));
        if (st == VNR_OK && in.ConsumeBool()) {
          // Normally the same planes are denoised.
          velnor_NoiseReduction_reduceNoise(h, t);
          velnor_NoiseReduction_enhanceImage(h);
        }
        break;
      }
      case 9: {
        // Before any start the engine refuses the call whatever the image.
        const int32_t layout = s.bound >= 0 ? s.bound : s.format;
        if (layout < 0 || ++images > kMaxImages) break;
        const velnor_ImageData* d = image(s, in, width, height, layout);
        if (d == nullptr) break;
        const ErrorCode st = velnor_NoiseReduction_reduceNoise(h, d);
        if (debug()) std::fprintf(stderr, "reduceNoise %dx%d: %#x\n", d->width, d->height, unsigned(st));
        break;
      }
      case 10: {
        // The bound target's own planes again, after whatever settings came since start.
        if (s.target == nullptr) break;
        const ErrorCode st = velnor_NoiseReduction_reduceNoise(h, s.target);
        if (debug())
          std::fprintf(stderr, "reduceNoise target %dx%d: %#x\n", s.target->width, s.target->height,
                       unsigned(st));
        if (in.ConsumeBool()) velnor_NoiseReduction_enhanceImage(h);
        break;
      }
      case 11:
        velnor_NoiseReduction_enhanceImage(h);
        break;
      case 12:
        velnor_NoiseReduction_getLumaNoiseReductionLevel(h, nullptr);
        velnor_NoiseReduction_getUnSharpMaskWeight(h, nullptr);
        velnor_NoiseReduction_start(h, nullptr);
        velnor_NoiseReduction_reduceNoise(h, nullptr);
        break;
      case 13:
        velnor_NoiseReduction_finalize(h);
        break;
      default: {
        if (s.format < 0 || ++images > kMaxImages) break;
        const velnor_ImageData* t = image(s, in, width, height, s.format);
        if (t == nullptr) break;
        if (start(h, t, s) != VNR_OK) break;
        velnor_NoiseReduction_reduceNoise(h, t);
        velnor_NoiseReduction_enhanceImage(h);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_NoiseReduction_getVersion();
  velnor_NoiseReduction handles[2] = {{nullptr}, {nullptr}};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  State s;
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    // The second engine gets a handle of its own, or the first handle once its engine is finalised.
    int use = round;
    if (round == 1 && in.ConsumeBool()) {
      velnor_NoiseReduction_finalize(&handles[0]);
      use = 0;
    }
    velnor_NoiseReduction& handle = handles[use];
    s.format = s.bound = -1;
    s.target = nullptr;
    const int32_t width = fuzzed_side(in, 8, kMaxFedSide);
    const int32_t height = fuzzed_side(in, 8, kMaxFedSide);
    const CString name(fuzzed_format(in));
    const int32_t asked = velnor_NoiseReduction_getBufferSize(width, height, name.s);
    const bool fits = width > 0 && height > 0 && width <= kMaxFedSide && height <= kMaxFedSide;
    int32_t bytes = fuzzed_buffer_bytes(in, asked, fits);
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_NoiseReduction_initialize(nullptr, buffer, bytes);
      velnor_NoiseReduction_initialize(&handle, nullptr, bytes);
    }
    const ErrorCode st = velnor_NoiseReduction_initialize(&handle, buffer, bytes);
    if (debug())
      std::fprintf(stderr, "initialize for %dx%d %s, %d of %d bytes: %#x\n", width, height, name.s, bytes,
                   asked, unsigned(st));
    if (st == VNR_OK && in.ConsumeIntegralInRange<int>(0, 3) != 0 &&
        velnor_NoiseReduction_setImageFormat(&handle, name.s) == VNR_OK)
      s.format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
    run_calls(in, &handle, width, height, fits, s);
  }
  for (velnor_NoiseReduction& h : handles) {
    if (h.context != nullptr) velnor_NoiseReduction_finalize(&h);
  }
  give_back_buffers();
  return 0;
}
