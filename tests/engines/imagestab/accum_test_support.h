// Fixtures of the accumulation-object tests: an Environment over a test heap, an installed object, and
// frames whose planes are allocated separately with exactly the bytes their layout needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/accum/accum_kernels.h"
#include "engines/imagestab/accum/imagestab3_accum.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE::accum_test {

using accum::AccumSet;

// Bytes of plane p of a w x h image of a format, as the accumulation kernels address it.
inline size_t plane_bytes(int32_t f, int32_t w, int32_t h, int p) {
  const size_t W = size_t(w), H = size_t(h);
  if (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) return p == 0 ? 2 * W * H : 0;
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
      return p == 0 ? W * H : (W / 2) * H;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return p < 2 ? W * H : 0;
    case IMAGE_FORMAT_YUV420_PLANAR:
      return p == 0 ? W * H : (W / 2) * (H / 2);
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return p == 0 ? W * H : p == 1 ? W * (H / 2) : 0;
    default:
      break;
  }
  if (f >= IMAGE_FORMAT_BAYER8_RGGB && f <= IMAGE_FORMAT_BAYER8_BGGR) return p == 0 ? W * H : 0;
  if (f >= IMAGE_FORMAT_BAYER10_UNPACKED_RGGB && f <= IMAGE_FORMAT_BAYER16_BGGR)
    return p == 0 ? 2 * W * H : 0;
  return p == 0 ? W * H : 0;
}

inline bool is_wide(int32_t f) {
  return f >= IMAGE_FORMAT_BAYER10_UNPACKED_RGGB && f <= IMAGE_FORMAT_BAYER16_BGGR;
}

struct Frame {
  Image im{};
  std::vector<uint8_t> plane[3];

  Frame(int32_t format, int32_t w, int32_t h) {
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      plane[p].assign(plane_bytes(format, w, h, p), 0);
      *dat[p] = plane[p].empty() ? nullptr : plane[p].data();
    }
#if VNR_IMAGE_HAS_PITCHES
    im.pitch0 = w;
#endif
  }
  Frame(const Frame& o) : im(o.im) {
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      plane[p] = o.plane[p];
      *dat[p] = plane[p].empty() ? nullptr : plane[p].data();
    }
  }
  Frame& operator=(const Frame&) = delete;

  void fill_random(uint32_t seed, uint32_t maxValue = 255) {
    std::mt19937 rng(seed);
    for (auto& pl : plane) {
      if (is_wide(im.format)) {
        for (size_t i = 0; i + 1 < pl.size(); i += 2) set16(pl, i / 2, uint16_t(rng() % (maxValue + 1)));
      } else {
        for (auto& b : pl) b = uint8_t(rng() % (maxValue + 1));
      }
    }
  }
  static void set16(std::vector<uint8_t>& pl, size_t i, uint16_t v) {
    std::memcpy(&pl[2 * i], &v, 2);
  }
  static uint16_t get16(const std::vector<uint8_t>& pl, size_t i) {
    uint16_t v;
    std::memcpy(&v, &pl[2 * i], 2);
    return v;
  }
  // Plane-0 sample (8-bit, or 16-bit for the wide Bayer formats) at element index i.
  uint32_t s0(size_t i) const {
    return is_wide(im.format) ? get16(plane[0], i) : plane[0][i];
  }
  void set_s0(size_t i, uint32_t v) {
    if (is_wide(im.format)) {
      set16(plane[0], i, uint16_t(v));
    } else {
      plane[0][i] = uint8_t(v);
    }
  }
};

struct AccumFixture {
  std::vector<uint8_t> heap;
  Environment env{};
  ImageStab3Accum acc{};

  explicit AccumFixture(size_t heapBytes = size_t(2) << 20) : heap(heapBytes) {
    EXPECT_EQ(construct_Environment(&env, heap.data(), int32_t(heapBytes)), VNR_OK);
    EXPECT_EQ(construct_ImageStab3Accum(&acc, &env), VNR_OK);
  }
  ~AccumFixture() {
    destruct_ImageStab3Accum(&acc);
    destruct_Environment(&env);
  }
  ErrorCode install(Frame& f, uint32_t blockShift = 6, int32_t noiseLevel = 32) {
    return ImageStab3Accum_init(&acc, &f.im, blockShift, 1, noiseLevel);
  }
};

// The set's kernels in their scalar forms (the reference the vector forms are checked against).
inline ImageStab3AccumKernels scalar_set(int32_t format) {
  return accum::accum_scalar_kernel_set(accum::accum_set_of_format(format));
}

// Bytes a Heap2 block occupies for a request of n bytes (read from the block header).
inline uint32_t heap_block_size(const void* p) {
  uint32_t size;
  std::memcpy(&size, static_cast<const uint8_t*>(p) - 8, 4);
  return size & ~1u;
}

// Q15 blend with ties to even, as the accumulation kernels round it.
inline uint32_t blend_even(uint32_t a, uint32_t n, uint32_t c) {
  const uint64_t t = uint64_t(a) * n + uint64_t(32768 - a) * c;
  const uint64_t q = t >> 15, r = t & 32767;
  return uint32_t((r > 16384 || (r == 16384 && (q & 1))) ? q + 1 : q);
}

}  // namespace vnr::VNR_INSTANCE::accum_test

namespace vnr::VNR_INSTANCE::accum_test {

struct SampleRef {
  int plane;
  size_t off;  // element offset in the plane
  bool chroma;
};

// Byte positions (first luma, second luma, chroma, chroma) of a packed 4:2:2 group.
inline void packed_positions(int32_t f, int pos[4]) {
  static const int kPos[4][4] = {{0, 2, 1, 3}, {0, 1, 2, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
  const int k = (f - IMAGE_FORMAT_YUV422_YUYV) / 2;
  for (int i = 0; i < 4; ++i) pos[i] = kPos[k][i];
}

// The samples of pixel (x, y) of a w-wide image: its luma (or Bayer sample), then the chroma samples it
// shares with its neighbours.
inline std::vector<SampleRef> pixel_samples(int32_t f, int32_t w, int32_t x, int32_t y) {
  const size_t W = size_t(w), X = size_t(x), Y = size_t(y);
  std::vector<SampleRef> s{{0, Y * W + X, false}};
  switch (f) {
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      s.push_back({1, (Y / 2) * W + (X & ~size_t(1)), true});
      s.push_back({1, (Y / 2) * W + (X & ~size_t(1)) + 1, true});
      break;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      s.push_back({1, Y * W + (X & ~size_t(1)), true});
      s.push_back({1, Y * W + (X & ~size_t(1)) + 1, true});
      break;
    case IMAGE_FORMAT_YUV420_PLANAR:
      s.push_back({1, (Y / 2) * (W / 2) + X / 2, true});
      s.push_back({2, (Y / 2) * (W / 2) + X / 2, true});
      break;
    default:
      if (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) {
        int pos[4];
        packed_positions(f, pos);
        const size_t g = Y * 2 * W + (X & ~size_t(1)) * 2;
        s[0].off = g + size_t(pos[x & 1]);
        s.push_back({0, g + size_t(pos[2]), true});
        s.push_back({0, g + size_t(pos[3]), true});
      }
      break;
  }
  return s;
}

inline uint32_t get_sample(const Frame& f, const SampleRef& r) {
  if (r.plane == 0) return f.s0(r.off);
  return f.plane[r.plane][r.off];
}
inline void put_sample(Frame& f, const SampleRef& r, uint32_t v) {
  if (r.plane == 0) {
    f.set_s0(r.off, v);
  } else {
    f.plane[r.plane][r.off] = uint8_t(v);
  }
}

inline const int32_t kYuvFormats[] = {
    IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR,
    IMAGE_FORMAT_YVU422_SEMIPLANAR, IMAGE_FORMAT_YUV420_PLANAR,     IMAGE_FORMAT_YUV422_YUYV,
    IMAGE_FORMAT_YUV422_YVYU,       IMAGE_FORMAT_YUV422_YYUV,       IMAGE_FORMAT_YUV422_YYVU,
    IMAGE_FORMAT_YUV422_VYUY,       IMAGE_FORMAT_YUV422_UYVY,       IMAGE_FORMAT_YUV422_VUYY,
    IMAGE_FORMAT_YUV422_UVYY,
};

// The difference-weight table the core builds: row l from strength s, t = s / (l + 1) rounded to even,
// weight 255 (t^2 - d^2) / t^2 rounded to even for d < t.
inline std::vector<uint8_t> weight_table(int32_t s, int32_t rows) {
  std::vector<uint8_t> t(size_t(512) * rows, 0);
  for (int32_t l = 0; l < rows; ++l) {
    const int32_t q = s / (l + 1), r = s % (l + 1);
    const int32_t th = (2 * r > l + 1 || (2 * r == l + 1 && (q & 1))) ? q + 1 : q;
    for (int32_t d = 0; d < 256 && d < th; ++d) {
      const int64_t num = 255 * int64_t(th * th - d * d), den = int64_t(th) * th;
      const int64_t qq = num / den, rr = num % den;
      const int64_t v = (2 * rr > den || (2 * rr == den && (qq & 1))) ? qq + 1 : qq;
      t[size_t(512) * l + 256 + d] = uint8_t(v);
      t[size_t(512) * l + 256 - d] = uint8_t(v);
    }
  }
  return t;
}

}  // namespace vnr::VNR_INSTANCE::accum_test
