// The photo facade (ZvPhotoProcess) driven as a careless host would: engine numbers inside and outside
// the list, selected again and in turn, string parameters of known and unknown keys with any values
// (numbers out of range, NaN, empty, long, null), frames of fuzzed sizes (odd, zero, negative, larger
// than the planes) added beyond what the engine takes, and doProcess with output planes of sizes that
// disagree with the frames, before any frame and again after one. Every caller plane holds exactly the
// bytes the facade reads or writes for its size: width x height of luma and half of that of chroma (the
// output planes of the super-resolution engines twice the frame's sides).
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "fuzz/host_inputs.h"
#include "zv_process.h"

using namespace fuzzhost;

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxProcess = 2;
constexpr int32_t kMaxFedSide = 160;

const char* const kKeys[] = {"zoom_ratio",
                             "yuv_format",
                             "zv_stillvane_chroma_nl_level",
                             "zv_stillvane_gamma",
                             "zv_stillvane_luma_nl_level",
                             "zv_stillvane_saturation",
                             "zv_stillvane_shadowratio",
                             "zv_stillvane_unsharp_level",
                             "zv_fix_level",
                             ""};
const char* const kValues[] = {"nv12", "nv21", "0",   "1",    "2.0", "-1",  "7",   "100", "1e40",
                               "nan",  "inf",  "-inf", "",    "8",   "1.5", "3",   "16",  "4.01"};

// Host planes of one NV12 / NV21 frame: exactly width x height bytes of luma and half of that of chroma.
struct Shot {
  Plane y, uv;
  bool usable = true;
  Shot(FuzzedDataProvider& in, int w, int h) {
    const int64_t aw = w > 0 ? w : 0, ah = h > 0 ? h : 0;
    usable = aw * ah <= (int64_t(1) << 20);
    if (!usable) return;
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    y.reset(size_t(aw * ah), seed);
    uv.reset(size_t(aw * ah / 2), seed + 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ZvPhotoProcess photo;
  int width = 2 * in.ConsumeIntegralInRange<int>(50, kMaxFedSide / 2);
  int height = 2 * in.ConsumeIntegralInRange<int>(50, kMaxFedSide / 2);
  int processed = 0;
  int current = -1;  // the engine selected
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1: {
        // Every number the engine enumeration can hold (its values are 0..7: a number outside them is
        // no enumPhotoType a host can pass).
        const int type = in.ConsumeIntegralInRange<int>(0, 7);
        const int st = photo.setProcessType(static_cast<enumPhotoType>(type));
        if (st == 0) current = type;
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr) std::fprintf(stderr, "setProcessType %d: %d\n", type, st);
        break;
      }
      case 2:
      case 3: {
        const size_t k = in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys));
        const size_t v = in.ConsumeIntegralInRange<size_t>(0, std::size(kValues));
        const CString key(k < std::size(kKeys) ? std::string(kKeys[k]) : in.ConsumeRandomLengthString(32));
        const CString value(v < std::size(kValues) ? std::string(kValues[v]) : in.ConsumeRandomLengthString(32));
        const int nulls = in.ConsumeIntegralInRange<int>(0, 15);
        photo.setParam(nulls == 0 ? nullptr : key.s, nulls == 1 ? nullptr : value.s);
        break;
      }
      case 4:
        // A new shot size now and then: odd, zero, negative or beyond the planes' limit too.
        width = fuzzed_side(in, 100, kMaxFedSide);
        height = fuzzed_side(in, 100, kMaxFedSide);
        break;
      case 5:
      case 6: {
        if (++processed > kMaxProcess) break;
        int w = width, h = height;
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
          w = fuzzed_side(in, 100, kMaxFedSide);
          h = fuzzed_side(in, 100, kMaxFedSide);
        }
        // The super-resolution engines make a photo of twice the frame's sides.
        const int scale = current == ZV_PHOTO_SUPER_RESOLUTION || current == ZV_PHOTO_SUPER_RESOLUTION_FAST ? 2 : 1;
        Shot out(in, w > 0 && w < (1 << 20) ? scale * w : w, h > 0 && h < (1 << 20) ? scale * h : h);
        if (!out.usable) break;
        const int nulls = in.ConsumeIntegralInRange<int>(0, 31);
        const int st = photo.doProcess(nulls == 0 ? nullptr : out.y.p, nulls == 1 ? nullptr : out.uv.p, w, h);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr) std::fprintf(stderr, "doProcess %dx%d: %d\n", w, h, st);
        break;
      }
      default: {
        int w = width, h = height;
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
          w = fuzzed_side(in, 100, kMaxFedSide);
          h = fuzzed_side(in, 100, kMaxFedSide);
        }
        Shot frame(in, w, h);
        if (!frame.usable) break;
        const int nulls = in.ConsumeIntegralInRange<int>(0, 31);
        const int st = photo.addYuvBuf(nulls == 0 ? nullptr : frame.y.p, nulls == 1 ? nullptr : frame.uv.p, w, h);
        if (std::getenv("VNR_FUZZ_DEBUG") != nullptr) std::fprintf(stderr, "addYuvBuf %dx%d: %d\n", w, h, st);
        break;
      }
    }
  }
  return 0;
}
