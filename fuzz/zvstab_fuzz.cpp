// The software stabiliser's public interface (ZvStab_*) driven as a careless host would: fuzzed frame
// records (formats known and unknown, sizes odd, zero, negative or beyond what the module works on, row
// pitches shorter or longer than a row, missing planes), set-up again with another geometry, frames
// before set-up and after destroy, and frames whose records disagree with the set-up geometry.
//
// Every plane is allocated on its own with exactly the bytes its pitch and rows promise.
#include <cstdio>

#include "engine_fuzz_support.h"
#include "zvstab.h"

using namespace fuzz_support;

namespace {

constexpr int32_t kMaxFedSide = 160;
constexpr int kMaxCalls = 16;
constexpr int kMaxFrames = 6;

uint32_t fuzzed_format(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return in.ConsumeIntegral<uint32_t>();
    case 1:
    case 2:
    case 3:
      return ZVOFFSCREEN_FORMAT_BGR24;
    default:
      return ZVOFFSCREEN_FORMAT_NV;
  }
}

class Record {
 public:
  // A record of the geometry given, now and then with a disagreeing size or another format.
  Record(FuzzedDataProvider& in, uint32_t format, int32_t width, int32_t height) {
    rec_ = ZVOFFSCREEN{};
    rec_.format = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? fuzzed_format(in) : format;
    rec_.width = width;
    rec_.height = height;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      rec_.width = in.ConsumeBool()
                       ? fuzzed_side(in, 2, kMaxFedSide)
                       : int32_t(uint32_t(width) + uint32_t(in.ConsumeIntegralInRange<int32_t>(-3, 3)));
      rec_.height = in.ConsumeBool()
                        ? fuzzed_side(in, 2, kMaxFedSide)
                        : int32_t(uint32_t(height) + uint32_t(in.ConsumeIntegralInRange<int32_t>(-3, 3)));
    }
    const bool real = rec_.width > 0 && rec_.height > 0 && int64_t(rec_.width) * rec_.height <= (1 << 20);
    const int64_t w = real ? rec_.width : 0, h = real ? rec_.height : 0;
    const bool nv = rec_.format == ZVOFFSCREEN_FORMAT_NV;
    const int planes = nv ? 2 : 1;
    const int missing = in.ConsumeIntegralInRange<int>(0, 31);
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    for (int i = 0; i < planes; ++i) {
      const int64_t row = nv ? w : 3 * w;
      const int64_t rows = i == 0 ? h : (h + 1) / 2;
      const int32_t pad = in.ConsumeIntegralInRange<int>(0, 15) == 0
                              ? in.ConsumeIntegralInRange<int32_t>(-8, -1)
                              : in.ConsumeIntegralInRange<int32_t>(0, 9);
      const int64_t pitch = row + pad;
      rec_.pitch[i] = int32_t(pitch);
      if (missing == i) continue;
      const int64_t bytes = pitch > 0 && rows > 0 ? pitch * rows : 0;
      planes_[i] = alloc_filled(size_t(bytes), seed + uint32_t(i));
      rec_.plane[i] = planes_[i];
    }
  }
  ~Record() {
    for (uint8_t* p : planes_) std::free(p);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ZVOFFSCREEN* get() { return &rec_; }

 private:
  ZVOFFSCREEN rec_;
  uint8_t* planes_[2] = {nullptr, nullptr};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  void* handle = nullptr;
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
    // Before create: nothing to set up, stabilise or destroy.
    ZvStab_setup(&handle, nullptr);
    ZvStab_processFrame(&handle, nullptr);
    ZvStab_destroy(&handle);
    ZvStab_destroy(nullptr);
  }
  if (ZvStab_create(&handle, in.ConsumeIntegral<int>()) != 0) return 0;
  uint32_t format = ZVOFFSCREEN_FORMAT_NV;
  int32_t width = 0, height = 0;
  bool set_up = false, destroyed = false;
  int frames = 0;
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1: {
        const uint32_t f = fuzzed_format(in);
        const int32_t w = fuzzed_side(in, 64, kMaxFedSide), h = fuzzed_side(in, 64, kMaxFedSide);
        Record r(in, f, w, h);
        const int st = ZvStab_setup(&handle, in.ConsumeIntegralInRange<int>(0, 31) ? r.get() : nullptr);
        if (debug())
          std::fprintf(stderr, "setup %u %dx%d: %d\n", r.get()->format, r.get()->width, r.get()->height, st);
        // A failed set-up may leave the state half made; frames then follow the record last tried.
        if (st == 0) {
          format = r.get()->format;
          width = r.get()->width;
          height = r.get()->height;
          set_up = true;
        }
        break;
      }
      case 2:
        ZvStab_processFrame(&handle, nullptr);
        ZvStab_setup(&handle, nullptr);
        break;
      case 3:
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
          ZvStab_destroy(&handle);
          destroyed = true;
        }
        break;
      default: {
        if (!set_up || ++frames > kMaxFrames) break;
        if (width > kMaxFedSide || height > kMaxFedSide) break;
        Record r(in, format, width, height);
        const int st = ZvStab_processFrame(&handle, r.get());
        if (debug())
          std::fprintf(stderr, "processFrame %u %dx%d: %d\n", r.get()->format, r.get()->width,
                       r.get()->height, st);
        break;
      }
    }
    if (destroyed) break;
  }
  ZvStab_destroy(&handle);
  return 0;
}
