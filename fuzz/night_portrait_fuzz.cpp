// The night portrait's public interface (velnor_NightPortrait_*) driven as a careless host would: fuzzed
// sizes (odd, zero, negative, beyond the limits), format names, work buffers shorter than the size
// queries ask (with and without caller mask and aligned-image buffers), every setter inside and outside
// its range, rectangles of any corners, calls in any order (steps before start, out of order or twice,
// a second start, merge after the steps, calls after finalize) and frames, masks and aligned buffers
// whose descriptors disagree with the output's size.
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "engine_fuzz_frame.h"
#include "velnor_nightportrait.h"

using namespace fuzz_support;

namespace {

constexpr int32_t kMaxFedSide = 96;
constexpr int kMaxCalls = 32;
constexpr int kMaxMerges = 3;

const char* const kFormatNames[] = {"YUV420_SEMIPLANAR",
                                    "YVU420_SEMIPLANAR",
                                    "YUV420_PLANAR",
                                    "YUV422_YUYV",
                                    "YUV422_VYUY",
                                    "YUV422_UVYY",
                                    "YUV422_PLANAR",
                                    "YUV422_SEMIPLANAR",
                                    "YVU422_SEMIPLANAR",
                                    "RGB888",
                                    "UINT8",
                                    ""};

std::string fuzzed_format(FuzzedDataProvider& in) {
  const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatNames));
  return pick < std::size(kFormatNames) ? std::string(kFormatNames[pick]) : in.ConsumeRandomLengthString(24);
}

velnor_Rect fuzzed_rect(FuzzedDataProvider& in, int32_t w, int32_t h) {
  velnor_Rect r;
  r.left = fuzzed_level(in, 0, w);
  r.top = fuzzed_level(in, 0, h);
  r.right = fuzzed_level(in, 0, w);
  r.bottom = fuzzed_level(in, 0, h);
  return r;
}

struct State {
  int32_t format = -1;          // the layout last set
  int32_t aligned_format = -1;  // the layout of the caller's aligned-image buffer
  // Every descriptor and plane handed to the engine lives until the end of the input: the buffer
  // setters keep the descriptor, start keeps the planes.
  std::vector<std::unique_ptr<Frame>> kept;
};

const velnor_ImageData* keep(State& s, FuzzedDataProvider& in, int32_t w, int32_t h, int32_t format) {
  s.kept.push_back(std::make_unique<Frame>(in, w, h, format, kMaxFedSide));
  return s.kept.back()->get();
}

void run_calls(FuzzedDataProvider& in, velnor_NightPortrait* h, int32_t width, int32_t height, bool feed,
               State& s) {
  // Frames only of sizes that are fed (the output's size is the run's size).
  int merges = feed ? 0 : kMaxMerges;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    uint32_t v = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 21)) {
      case 0:
        velnor_NightPortrait_setRotationLevel(h, uint32_t(fuzzed_level(in, 0, 7)));
        velnor_NightPortrait_getRotationLevel(h, &v);
        break;
      case 1:
        velnor_NightPortrait_setFeaturelessLevel(h, uint32_t(fuzzed_level(in, 0, 7)));
        velnor_NightPortrait_getFeaturelessLevel(h, &v);
        break;
      case 2:
        velnor_NightPortrait_setMergeSmoothnessLevel(h, uint32_t(fuzzed_level(in, 0, 7)));
        velnor_NightPortrait_getMergeSmoothnessLevel(h, &v);
        break;
      case 3:
        velnor_NightPortrait_setForegroundDetectionLevel(h, uint32_t(fuzzed_level(in, 0, 7)));
        velnor_NightPortrait_getForegroundDetectionLevel(h, &v);
        break;
      case 4:
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
          case 0:
            velnor_NightPortrait_setMvecFinestSize(h, fuzzed_level(in, 0, 512));
            break;
          case 1:
            velnor_NightPortrait_setMvecCoarsestSize(h, fuzzed_level(in, 0, 512));
            break;
          case 2:
            velnor_NightPortrait_setMultiResoFinestSize(h, fuzzed_level(in, 0, 512));
            break;
          default:
            velnor_NightPortrait_setMultiResoCoarsestSize(h, fuzzed_level(in, 0, 512));
            break;
        }
        break;
      case 5: {
        const CString name(fuzzed_format(in));
        if (velnor_NightPortrait_setImageFormat(
                h, in.ConsumeIntegralInRange<int>(0, 15) ? name.s : nullptr) == VNR_OK) {
          s.format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
          // The aligned-image buffer is laid out in the format it was made for (and cannot be withdrawn): a
          // host that changes the format hands over a buffer of the new layout. Until one is taken, no
          // merge starts.
          if (s.aligned_format >= 0 && s.aligned_format != s.format &&
              velnor_NightPortrait_setAlignedImageBuffer(h, keep(s, in, width, height, s.format)) == VNR_OK)
            s.aligned_format = s.format;
        }
        break;
      }
      case 6: {
        const int32_t size = in.ConsumeIntegralInRange<int32_t>(-2, 24);
        std::vector<char> name(size > 0 ? size_t(size) : 1);
        velnor_NightPortrait_getImageFormat(h, in.ConsumeIntegralInRange<int>(0, 15) ? name.data() : nullptr,
                                            size);
        break;
      }
      case 7: {
        velnor_Rect r = fuzzed_rect(in, width, height);
        if (in.ConsumeBool()) {
          velnor_NightPortrait_setDetectionRect(h, in.ConsumeIntegralInRange<int>(0, 7) ? &r : nullptr);
        } else {
          velnor_NightPortrait_setMarginOfMotion(h, in.ConsumeIntegralInRange<int>(0, 7) ? &r : nullptr);
        }
        velnor_NightPortrait_getDetectionRect(h, &r);
        velnor_NightPortrait_getMarginOfMotion(h, &r);
        velnor_NightPortrait_getValidRect(h, &r);
        break;
      }
      case 8:
        if (!feed) break;
        // The mask is one byte a pixel.
        velnor_NightPortrait_setBlendMaskBuffer(
            h, in.ConsumeIntegralInRange<int>(0, 7)
                   ? keep(s, in, width, height, vnr::VNR_INSTANCE::IMAGE_FORMAT_UINT8)
                   : nullptr);
        break;
      case 9:
        if (s.format < 0 || !feed) break;
        if (in.ConsumeIntegralInRange<int>(0, 7)) {
          if (velnor_NightPortrait_setAlignedImageBuffer(h, keep(s, in, width, height, s.format)) == VNR_OK)
            s.aligned_format = s.format;
        } else {
          velnor_NightPortrait_setAlignedImageBuffer(h, nullptr);  // refused: a buffer cannot be withdrawn
        }
        break;
      case 10:
      case 11:
      case 12: {
        if (s.format < 0 || (s.aligned_format >= 0 && s.aligned_format != s.format) || ++merges > kMaxMerges)
          break;
        const velnor_ImageData* out = keep(s, in, width, height, s.format);
        const velnor_ImageData* f1 = keep(s, in, width, height, s.format);
        const velnor_ImageData* f2 =
            in.ConsumeIntegralInRange<int>(0, 7) ? keep(s, in, width, height, s.format) : f1;
        const bool whole = in.ConsumeBool();
        if (debug())
          std::fprintf(stderr, "%s out %dx%d frame1 %dx%d frame2 %dx%d\n", whole ? "merge" : "start",
                       out->width, out->height, f1->width, f1->height, f2->width, f2->height);
        const ErrorCode st =
            whole ? velnor_NightPortrait_merge(h, out, f1, f2) : velnor_NightPortrait_start(h, out, f1, f2);
        if (debug())
          std::fprintf(stderr, "%s %dx%d: %#x\n", whole ? "merge" : "start", out->width, out->height,
                       unsigned(st));
        break;
      }
      case 13:
      case 14:
        // The steps in order, now and then one left out.
        for (int step = 0; step < 4; ++step) {
          if (in.ConsumeIntegralInRange<int>(0, 15) == 0) continue;
          if (step == 0) velnor_NightPortrait_detectMotion(h);
          if (step == 1) velnor_NightPortrait_align(h);
          if (step == 2) velnor_NightPortrait_createBlendMask(h);
          if (step == 3) velnor_NightPortrait_blend(h);
        }
        velnor_NightPortrait_getMergeStatus(h);
        break;
      case 15:
        velnor_NightPortrait_detectMotion(h);
        break;
      case 16:
        velnor_NightPortrait_align(h);
        break;
      case 17:
        velnor_NightPortrait_createBlendMask(h);
        break;
      case 18:
        velnor_NightPortrait_blend(h);
        break;
      case 19:
        velnor_NightPortrait_getRotationLevel(h, nullptr);
        velnor_NightPortrait_getDetectionRect(h, nullptr);
        velnor_NightPortrait_getValidRect(h, nullptr);
        velnor_NightPortrait_start(h, nullptr, nullptr, nullptr);
        velnor_NightPortrait_merge(h, nullptr, nullptr, nullptr);
        velnor_NightPortrait_getMergeStatus(h);
        break;
      case 20:
        velnor_NightPortrait_finalize(h);
        break;
      default: {
        if (s.format < 0 || (s.aligned_format >= 0 && s.aligned_format != s.format) || ++merges > kMaxMerges)
          break;
        const velnor_ImageData* out = keep(s, in, width, height, s.format);
        const velnor_ImageData* f1 = keep(s, in, width, height, s.format);
        const velnor_ImageData* f2 = keep(s, in, width, height, s.format);
        velnor_NightPortrait_merge(h, out, f1, f2);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  velnor_NightPortrait_getVersion();
  velnor_NightPortrait handles[2] = {{nullptr}, {nullptr}};
  const int inits = in.ConsumeIntegralInRange<int>(1, 2);
  State s;
  for (int round = 0; round < inits && in.remaining_bytes() > 0; ++round) {
    // The second engine gets a handle of its own, or the first handle once its engine is finalised: an
    // engine left running (its worker threads wait inside its buffer) is never overwritten.
    int use = round;
    if (round == 1 && in.ConsumeBool()) {
      velnor_NightPortrait_finalize(&handles[0]);
      use = 0;
    }
    velnor_NightPortrait& handle = handles[use];
    s.format = s.aligned_format = -1;
    const int32_t width = fuzzed_side(in, 8, kMaxFedSide);
    const int32_t height = fuzzed_side(in, 8, kMaxFedSide);
    const CString name(fuzzed_format(in));
    const int32_t flags = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int32_t>(-1, 4);
    const int32_t asked = flags == 0 ? velnor_NightPortrait_getBufferSize(width, height, name.s)
                                     : velnor_NightPortrait_getBufferSizeCustom(width, height, name.s, flags);
    const bool fits = width > 0 && height > 0 && width <= kMaxFedSide && height <= kMaxFedSide;
    int32_t bytes = fuzzed_buffer_bytes(in, asked, fits);
    if (!fits && bytes > (1 << 16)) bytes = 1 << 16;
    uint8_t* buffer = take_buffer(round, bytes > 0 ? size_t(bytes) : 1);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      velnor_NightPortrait_initialize(nullptr, buffer, bytes);
      velnor_NightPortrait_initialize(&handle, nullptr, bytes);
    }
    const ErrorCode st = velnor_NightPortrait_initialize(&handle, buffer, bytes);
    if (debug())
      std::fprintf(stderr, "initialize for %dx%d %s flags %d, %d of %d bytes: %#x\n", width, height, name.s,
                   flags, bytes, asked, unsigned(st));
    if (st == VNR_OK) {
      s.format = -1;
      if (in.ConsumeIntegralInRange<int>(0, 3) != 0 &&
          velnor_NightPortrait_setImageFormat(&handle, name.s) == VNR_OK)
        s.format = vnr::VNR_INSTANCE::Image_getImageFormat(name.s);
    }
    run_calls(in, &handle, width, height, fits, s);
  }
  for (velnor_NightPortrait& h : handles) {
    if (h.context != nullptr) velnor_NightPortrait_finalize(&h);
  }
  give_back_buffers();
  return 0;
}
