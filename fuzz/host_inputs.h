// Helpers of the engine-interface harnesses: fuzzed sizes, levels and doubles, C strings and planes
// allocated to exactly the bytes they hold (so that the sanitizer reports the first byte read or written
// past them), and work buffers at the tail of long-lived blocks.
#ifndef VNR_FUZZ_HOST_INPUTS_H
#define VNR_FUZZ_HOST_INPUTS_H

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#ifdef VNR_INSTANCE
#include "image/image_if.h"
#endif
#include "velnor_image.h"
#include "engine_fuzz_support.h"

namespace fuzzhost {

using fuzz_support::CString;
using fuzz_support::fuzzed_level;

// A side: mostly even and within [lo, hi], now and then odd, zero, negative, huge or any value.
inline int32_t fuzzed_side(FuzzedDataProvider& in, int32_t lo, int32_t hi) {
  if (hi < lo) hi = lo;
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return in.ConsumeIntegralInRange<int32_t>(-4, 1);
    case 1:
      return in.ConsumeIntegralInRange<int32_t>(8000, 8300);
    case 2:
      return in.ConsumeIntegral<int32_t>();
    case 3:
      return in.ConsumeIntegralInRange<int32_t>(lo > 4 ? lo - 4 : 0,
                                                hi < 8192 ? hi + 4 : hi);  // odd ones too
    default:
      return 2 * in.ConsumeIntegralInRange<int32_t>(lo / 2, hi / 2);
  }
}

inline int32_t wrap_add(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) + uint32_t(b));
}

inline uint32_t fuzzed_ulevel(FuzzedDataProvider& in, uint32_t lo, uint32_t hi) {
  return uint32_t(fuzzed_level(in, int32_t(lo), int32_t(hi)));
}

template <typename T>
T fuzzed_real(FuzzedDataProvider& in, T lo, T hi) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return std::numeric_limits<T>::quiet_NaN();
    case 1:
      return in.ConsumeBool() ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
    case 2:
      return in.ConsumeBool() ? std::numeric_limits<T>::denorm_min() : T(-0.0);
    case 3: {
      T d;
      if constexpr (sizeof(T) == 8) {
        const uint64_t bits = in.ConsumeIntegral<uint64_t>();
        std::memcpy(&d, &bits, sizeof d);
      } else {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        std::memcpy(&d, &bits, sizeof d);
      }
      return d;
    }
    default:
      return in.ConsumeFloatingPointInRange<T>(lo, hi);
  }
}

// Textured bytes, so that detectors and aligners find features. No coverage tracing here.
__attribute__((no_sanitize("coverage"))) inline void fill(uint8_t* p, size_t n, uint32_t seed) {
  uint32_t x = seed | 1u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = uint8_t(x >> 24);
  }
}

// One plane of exactly n bytes (n = 0 still gets a pointer to a one-byte block).
struct Plane {
  uint8_t* p = nullptr;
  size_t n = 0;
  Plane() = default;
  Plane(size_t bytes, uint32_t seed) { reset(bytes, seed); }
  void reset(size_t bytes, uint32_t seed) {
    std::free(p);
    n = bytes;
    p = static_cast<uint8_t*>(std::malloc(bytes + (bytes == 0)));
    fill(p, bytes, seed);
  }
  ~Plane() { std::free(p); }
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
};

// The planes of a frame of w x h pixels in the named layout: how many, each one's least row bytes and
// its rows, and the bytes a caller's plane holds. In an engine instance the bytes are those of the
// instance's image size queries (whose image model rounds the luma of odd 4:2:0 frames up to even sizes
// where its planes are padded, and so do a host's planes); elsewhere the exact rows. Layouts the
// harnesses do not know are one plane of w x h bytes.
struct Geometry {
  int planes = 1;
  int64_t row[3] = {};
  int64_t rows[3] = {};
  int64_t bytes[3] = {};
};

inline Geometry geometry_of(const char* name, int64_t w, int64_t h) {
  Geometry g;
  const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const std::string f = name != nullptr ? name : "";
  g.row[0] = w;
  g.rows[0] = h;
  if (f == "YUV420_PLANAR") {
    g.planes = 3;
    g.row[1] = g.row[2] = cw;
    g.rows[1] = g.rows[2] = ch;
  } else if (f == "YUV420_SEMIPLANAR" || f == "YVU420_SEMIPLANAR") {
    g.planes = 2;
    g.row[1] = 2 * cw;
    g.rows[1] = ch;
  } else if (f == "YUV422_SEMIPLANAR" || f == "YVU422_SEMIPLANAR") {
    g.planes = 2;
    g.row[1] = 2 * cw;
    g.rows[1] = h;
  } else if (f.rfind("YUV422_", 0) == 0) {
    g.row[0] = 4 * cw;
  } else if (f == "RGB888" || f == "BGR888") {
    g.row[0] = 3 * w;
  }
  for (int i = 0; i < g.planes; ++i) g.bytes[i] = g.row[i] * g.rows[i];
#ifdef VNR_INSTANCE
  namespace img = vnr::VNR_INSTANCE;
  const bool padded = img::IF_getImageSizeY(3, 3, "YUV420_SEMIPLANAR") == 16;
  const bool i420 = f == "YUV420_PLANAR" || f == "YUV420_SEMIPLANAR" || f == "YVU420_SEMIPLANAR";
  if (padded && i420) g.rows[0] = h + (h & 1);
  if (w > 0 && h > 0 && w * h <= (int64_t(1) << 24)) {
    const int32_t W = int32_t(w), H = int32_t(h);
    if (f == "YUV420_PLANAR") {
      g.bytes[0] = img::IF_getImageSizeY(W, H, name);
      g.bytes[1] = img::IF_getImageSizeU(W, H, name);
      g.bytes[2] = img::IF_getImageSizeV(W, H, name);
    } else if (g.planes == 2) {
      g.bytes[0] = img::IF_getImageSizeY(W, H, name);
      g.bytes[1] = img::IF_getImageSizeUV(W, H, name);
    } else if (img::IF_getImageSize(W, H, name) > 0) {
      g.bytes[0] = img::IF_getImageSize(W, H, name);
    }
    for (int i = 0; i < g.planes; ++i)
      if (g.bytes[i] < g.row[i] * g.rows[i]) g.bytes[i] = g.row[i] * g.rows[i];
  }
#endif
  return g;
}

// The planes of a caller frame of geometry g, filled with seeded bytes, into d. With `ex` each plane's row
// pitch is fuzzed (zero, negative, short, long) and the plane holds exactly pitch x rows bytes (nothing for
// a pitch below 1); otherwise the bytes of the size query. One plane may be missing (a null pointer).
// `planes` has room for g.planes planes.
inline void fuzzed_planes(FuzzedDataProvider& in, const Geometry& g, bool ex, velnor_ImageDataEx& d,
                          Plane* planes) {
  const int missing = in.ConsumeIntegralInRange<int>(0, 31);
  const uint32_t seed = in.ConsumeIntegral<uint32_t>();
  for (int i = 0; i < g.planes; ++i) {
    int64_t pitch = g.row[i];
    if (ex) {
      switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
          pitch = in.ConsumeIntegralInRange<int32_t>(-2, 2);
          break;
        case 1:
          pitch = g.row[i] - in.ConsumeIntegralInRange<int32_t>(1, 8);
          break;
        case 2:
          pitch = g.row[i] + in.ConsumeIntegralInRange<int32_t>(1, 64);
          break;
        default:
          break;
      }
      d.pitch[i] = int32_t(pitch);
    }
    const int64_t bytes = !ex ? g.bytes[i] : pitch > 0 ? pitch * g.rows[i] : 0;
    planes[i].reset(size_t(bytes > 0 ? bytes : 0), seed + uint32_t(i) * 77u);
    d.data.planes.plane[i] = missing == i ? nullptr : planes[i].p;
  }
}

// A YUV 4:2:0 semi-planar caller frame for the interfaces that take velnor_ImageDataEx descriptors. One
// time in `reshape_odds` the descriptor's size leaves the asked one (a fresh side up to `max_side`, or a
// few pixels off); frames beyond `max_bytes` are not made (`usable` false). With `ex` the row pitches are
// fuzzed too (zero, negative, short, long) and each plane holds exactly pitch x rows bytes. One of the
// planes may be missing.
struct SemiPlanarFrame {
  velnor_ImageDataEx d{};
  Plane planes[2];
  bool usable = true;
  SemiPlanarFrame(FuzzedDataProvider& in, int32_t w, int32_t h, bool ex, int reshape_odds, int32_t max_side,
                  int64_t max_bytes) {
    if (in.ConsumeIntegralInRange<int>(0, reshape_odds - 1) == 0) {
      w = in.ConsumeBool() ? fuzzed_side(in, 2, max_side)
                           : wrap_add(w, in.ConsumeIntegralInRange<int32_t>(-3, 3));
      h = in.ConsumeBool() ? fuzzed_side(in, 2, max_side)
                           : wrap_add(h, in.ConsumeIntegralInRange<int32_t>(-3, 3));
    }
    d.data.width = w;
    d.data.height = h;
    const int64_t aw = w > 0 ? w : 0, ah = h > 0 ? h : 0;
    usable = aw * ah <= max_bytes && aw <= (1 << 16) && ah <= (1 << 16);
    if (!usable) return;
    const Geometry g = geometry_of("YUV420_SEMIPLANAR", aw, ah);
    fuzzed_planes(in, g, ex, d, planes);
  }
};

// Work buffers are the tails of long-lived blocks, every byte outside them poisoned for the run. A buffer
// larger than a block is allocated on its own.
constexpr size_t kPoolBytes = size_t(4) << 20;
constexpr int kPoolBlocks = 3;

struct Pool {
  uint8_t* blocks[kPoolBlocks] = {};
  uint8_t* own[kPoolBlocks] = {};
  Pool() {
    for (auto& b : blocks) b = static_cast<uint8_t*>(std::aligned_alloc(64, kPoolBytes));
  }
};

inline Pool& pool() {
  static Pool p;
  return p;
}

inline uint8_t* take_buffer(int i, size_t n) {
  Pool& p = pool();
  uint8_t* b = nullptr;
  if (n > kPoolBytes) {
    std::free(p.own[i]);
    b = p.own[i] = static_cast<uint8_t*>(std::malloc(n));
  } else {
    // A host's buffer comes from its allocator: it starts 16-byte aligned, and the bytes between its end
    // and the block's are poisoned too.
    const size_t start = (kPoolBytes - n) & ~size_t(15);
    ASAN_UNPOISON_MEMORY_REGION(p.blocks[i], kPoolBytes);
    ASAN_POISON_MEMORY_REGION(p.blocks[i], start);
    ASAN_POISON_MEMORY_REGION(p.blocks[i] + start + n, kPoolBytes - start - n);
    b = p.blocks[i] + start;
  }
  std::memset(b, 0xbe, n);
  return b;
}

inline void give_back_buffers() {
  Pool& p = pool();
  for (int i = 0; i < kPoolBlocks; ++i) {
    ASAN_UNPOISON_MEMORY_REGION(p.blocks[i], kPoolBytes);
    std::free(p.own[i]);
    p.own[i] = nullptr;
  }
}

// A work-buffer length: mostly what was asked, now and then shorter, zero, negative or any.
inline int32_t fuzzed_bytes(FuzzedDataProvider& in, int32_t asked, int32_t cap) {
  int32_t bytes;
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      bytes = in.ConsumeIntegralInRange<int32_t>(-2, 4096);
      break;
    case 1:
      bytes = asked > 1 ? in.ConsumeIntegralInRange<int32_t>(1, asked - 1) : 64;
      break;
    default:
      bytes = asked > 0 ? asked : in.ConsumeIntegralInRange<int32_t>(0, 1 << 16);
      break;
  }
  return bytes > cap ? cap : bytes;
}

}  // namespace fuzzhost

#endif
