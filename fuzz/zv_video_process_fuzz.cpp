// The video facade (ZvVideoProcess) driven as a careless host would: engine numbers inside and outside
// the list, selected again and in turn, with or without allocation callbacks (an allocator that fails
// now and then), integer parameters of known and unknown keys with any values, frames of fuzzed sizes
// (odd, zero, negative, changing between frames), and finishProcess at any point (before the first
// frame, twice, frames after it). Every caller plane holds exactly the bytes the facade's frame of that
// size has: width x height of luma and half of that of chroma; every block the facade asks the host
// for holds exactly the bytes asked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/host_inputs.h"
#include "zv_process.h"

using namespace fuzzhost;

namespace {

constexpr int kMaxCalls = 20;
constexpr int kMaxFrames = 6;
constexpr int32_t kMaxFedSide = 128;

const char* const kKeys[] = {"zv_fix_level", "zv_moving_subject_level", "zv_clip_ratio", "zoom_ratio", ""};

// The host's allocator: every block it hands out is released by the deallocation callback.
struct Host {
  std::vector<void*> blocks;
  bool failing = false;
};

void host_alloc(void** buffer, int size, void* caller) {
  Host* host = static_cast<Host*>(caller);
  if (buffer == nullptr) return;
  if (host == nullptr || host->failing || size <= 0 || size > (64 << 20)) {
    *buffer = nullptr;
    return;
  }
  *buffer = std::malloc(size_t(size));
  if (*buffer != nullptr) host->blocks.push_back(*buffer);
}

void host_dealloc(void* caller) {
  Host* host = static_cast<Host*>(caller);
  if (host == nullptr) return;
  for (void* b : host->blocks) std::free(b);
  host->blocks.clear();
}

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
  Host host;
  {
    ZvVideoProcess video;
    int width = 2 * in.ConsumeIntegralInRange<int>(16, kMaxFedSide / 2);
    int height = 2 * in.ConsumeIntegralInRange<int>(16, kMaxFedSide / 2);
    int frames = 0;
    for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
      switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: {
          const int type = in.ConsumeIntegralInRange<int>(0, 7) ? in.ConsumeIntegralInRange<int>(0, 3)
                                                                : in.ConsumeIntegral<int>();
          const int callbacks = in.ConsumeIntegralInRange<int>(0, 7);
          const int st = video.setProcessType(static_cast<enumVideoType>(type), callbacks == 0 ? nullptr : host_alloc,
                                              callbacks == 1 ? nullptr : host_dealloc);
          if (std::getenv("VNR_FUZZ_DEBUG") != nullptr) std::fprintf(stderr, "setProcessType %d: %d\n", type, st);
          break;
        }
        case 1:
        case 2: {
          const size_t k = in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys));
          const CString key(k < std::size(kKeys) ? std::string(kKeys[k]) : in.ConsumeRandomLengthString(32));
          video.setParam(in.ConsumeIntegralInRange<int>(0, 15) ? key.s : nullptr, fuzzed_level(in, 0, 100));
          break;
        }
        case 3:
          video.finishProcess();
          break;
        case 4:
          width = fuzzed_side(in, 16, kMaxFedSide);
          height = fuzzed_side(in, 16, kMaxFedSide);
          break;
        case 5:
          host.failing = in.ConsumeIntegralInRange<int>(0, 3) == 0;
          break;
        default: {
          if (++frames > kMaxFrames) break;
          int w = width, h = height;
          if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            w = fuzzed_side(in, 16, kMaxFedSide);
            h = fuzzed_side(in, 16, kMaxFedSide);
          }
          Shot shot(in, w, h);
          if (!shot.usable) break;
          const int nulls = in.ConsumeIntegralInRange<int>(0, 31);
          const int st = video.doProcess(nulls == 0 ? nullptr : shot.y.p, nulls == 1 ? nullptr : shot.uv.p, w, h,
                                         nulls == 2 ? nullptr : &host);
          if (std::getenv("VNR_FUZZ_DEBUG") != nullptr) std::fprintf(stderr, "doProcess %dx%d: %d\n", w, h, st);
          break;
        }
      }
    }
    video.finishProcess();
  }
  host_dealloc(&host);
  return 0;
}
