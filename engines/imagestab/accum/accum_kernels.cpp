// The per-layout accumulation kernels and the kernel sets that hold them.
//
// Every plane is taken as tightly packed: row strides come from the image width, never from pitches.
// A kernel is written once over a layout description (where the samples of a 2x2 unit lie, which table
// they go through, where their work-buffer words are, how a half-resolution input is enlarged for them)
// and instantiated per layout; layouts that compute alike share one instantiation.
#include "engines/imagestab/accum/accum_kernels.h"

#include <cstring>

#include <iterator>
#include <type_traits>
#include <utility>

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::accum {
namespace {

// ---- Arithmetic shared by the kernels.

// v / 32768 rounded to nearest, ties to the even result.
inline uint32_t q15_even(uint64_t v) {
  return uint32_t((v & 0xFFFF) == 16384 ? v >> 15 : (v + 16384) >> 15);
}

// v / 2^k rounded to nearest, ties to the even result.
inline uint64_t div_pow2_even(uint64_t v, unsigned k) {
  if (k == 0) return v;
  const uint64_t q = v >> k;
  const uint64_t r = v & ((uint64_t(1) << k) - 1);
  const uint64_t h = uint64_t(1) << (k - 1);
  return (r > h || (r == h && (q & 1))) ? q + 1 : q;
}

// Sum of the 2x enlargement filter divided by 16, ties to even.
inline uint32_t enlarge_round(uint32_t v) {
  return (v & 31) == 8 ? v >> 4 : (v + 8) >> 4;
}

// Bilinear interpolation of four Q15 corner values at unit (i, j) of a block with T = 2^s units a side.
inline uint32_t interp(uint32_t s, uint32_t i, uint32_t j, const int32_t* w) {
  const uint32_t t = 1u << s;
  uint32_t v = (t - j) * ((t - i) * uint32_t(w[0]) + i * uint32_t(w[1])) +
               j * ((t - i) * uint32_t(w[2]) + i * uint32_t(w[3]));
  if (s > 0) v += 1u << (2 * s - 1);
  return v >> (2 * s);
}

// Samples are 8 or 16 bits; 16-bit planes are read and written bytewise so that caller rows need no
// alignment.
template <class T>
inline uint32_t ld(const uint8_t* p, int64_t idx) {
  if constexpr (sizeof(T) == 1) {
    return p[idx];
  } else {
    uint16_t v;
    std::memcpy(&v, p + 2 * idx, 2);
    return v;
  }
}
template <class T>
inline void st(uint8_t* p, int64_t idx, uint32_t v) {
  if constexpr (sizeof(T) == 1) {
    p[idx] = uint8_t(v);
  } else {
    const uint16_t w = uint16_t(v);
    std::memcpy(p + 2 * idx, &w, 2);
  }
}

inline uint8_t* plane_of(const Image* im, int p) {
  return p == 0 ? im->dat0 : p == 1 ? im->dat1 : im->dat2;
}

// Amplification: luma table (index limited to its last entry) and chroma table.
template <class T>
inline uint32_t amp_luma(const ImageStab3Accum* a, uint32_t v) {
  const uint32_t last = a->ampTableLumaEntries - 1;
  if (v > last) v = last;
  if constexpr (sizeof(T) == 1) {
    return static_cast<const uint8_t*>(a->ampTableLuma)[v];
  } else {
    return static_cast<const uint16_t*>(a->ampTableLuma)[v];
  }
}
inline uint32_t amp_chroma(const ImageStab3Accum* a, uint32_t v) {
  return a->ampTableChroma[v > 255 ? 255 : v];
}

// One value of the 2x enlargement: quadrant (dx, dy) of grid sample (c, r); a neighbour outside the
// nc x nr grid is replaced by the sample's own column or row.
template <class T, class Off>
inline uint32_t enlarge(const uint8_t* p, Off off, int32_t c, int32_t r, int32_t nc, int32_t nr, int dx,
                        int dy) {
  int32_t cn = c + (dx ? 1 : -1);
  if (cn < 0 || cn >= nc) cn = c;
  int32_t rn = r + (dy ? 1 : -1);
  if (rn < 0 || rn >= nr) rn = r;
  const uint32_t v =
      9 * ld<T>(p, off(c, r)) + 3 * (ld<T>(p, off(cn, r)) + ld<T>(p, off(c, rn))) + ld<T>(p, off(cn, rn));
  return enlarge_round(v);
}

// ---- Layout descriptions.
//
// For unit (i, j) of a block (pixels 2i, 2i + 1 of rows 2j, 2j + 1) a layout lists kSamples samples k:
// plane(k), chroma(k) (which table), off(k, ...) the element offset in the plane for a block whose
// top-left pixel is (ox, oy) in an image of width w, word(k, ...) the work-buffer word, and half(...) the
// enlarged value for a half-resolution input whose mapped top-left sample is (xh, yh).
//
// kRuns cuts a unit row into runs of samples that lie one after the other in their plane and in the
// work buffer: run {k, n} holds samples k to k + n - 1 of unit 0, then those of unit 1, and so on (the
// two bytes of a luma row pair, a chroma pair, the four bytes of a packed group). The row kernels walk
// a unit row run by run.

struct AccumRun {
  int k;      // first sample of the run
  int width;  // samples per unit
};

struct LumaPlane {
  static constexpr int64_t off(int k, int64_t i, int64_t j, int64_t ox, int64_t oy, int64_t w) {
    return (oy + 2 * j + (k >> 1)) * w + ox + 2 * i + (k & 1);
  }
  static constexpr int64_t word(int k, int64_t i, int64_t j, int64_t bw) {
    return (2 * j + (k >> 1)) * bw + 2 * i + (k & 1);
  }
  static uint32_t half(const Image* in, int k, int32_t i, int32_t j, int32_t xh, int32_t yh) {
    const int64_t f = in->width;
    return enlarge<uint8_t>(
        in->dat0, [f](int32_t c, int32_t r) { return int64_t(r) * f + c; }, xh + i, yh + j, in->width,
        in->height, k & 1, k >> 1);
  }
};

struct Ycc420SP {
  using T = uint8_t;
  static constexpr int kSamples = 6;
  static constexpr AccumRun kRuns[] = {{0, 2}, {2, 2}, {4, 2}};
  static constexpr bool kHalfRowPairs = true;
  static constexpr bool kHasChroma = true;
  static constexpr int plane(int k) { return k < 4 ? 0 : 1; }
  static constexpr bool chroma(int k) { return k >= 4; }
  static constexpr int64_t off(int k, int64_t i, int64_t j, int64_t ox, int64_t oy, int64_t w) {
    if (k < 4) return LumaPlane::off(k, i, j, ox, oy, w);
    return ((oy + 2 * j) >> 1) * w + (ox & ~int64_t(1)) + 2 * i + (k - 4);
  }
  static constexpr int64_t word(int k, int64_t i, int64_t j, int64_t bw, int64_t bh) {
    if (k < 4) return LumaPlane::word(k, i, j, bw);
    return bw * bh + j * bw + 2 * i + (k - 4);
  }
  static uint32_t half(const Image* in, int k, int32_t i, int32_t j, int32_t xh, int32_t yh) {
    if (k < 4) return LumaPlane::half(in, k, i, j, xh, yh);
    const int64_t f = in->width;
    const int b = k - 4;
    return enlarge<uint8_t>(
        in->dat1, [f, b](int32_t c, int32_t r) { return int64_t(r) * f + 2 * int64_t(c) + b; },
        (xh >> 1) + (i >> 1), (yh >> 1) + (j >> 1), in->width >> 1, in->height >> 1, i & 1, j & 1);
  }
  static void ghost(const Image* im, int64_t x, int64_t y, uint32_t v[3]) {
    const int64_t w = im->width;
    v[0] = im->dat0[y * w + x];
    const uint8_t* c = im->dat1 + (y >> 1) * w + (x & ~int64_t(1));
    v[1] = c[0];
    v[2] = c[1];
  }
};

struct Ycc422SP {
  using T = uint8_t;
  static constexpr int kSamples = 8;
  static constexpr AccumRun kRuns[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}};
  static constexpr bool kHalfRowPairs = false;
  static constexpr bool kHasChroma = true;
  static constexpr int plane(int k) { return k < 4 ? 0 : 1; }
  static constexpr bool chroma(int k) { return k >= 4; }
  static constexpr int64_t off(int k, int64_t i, int64_t j, int64_t ox, int64_t oy, int64_t w) {
    if (k < 4) return LumaPlane::off(k, i, j, ox, oy, w);
    const int dy = (k - 4) >> 1, b = (k - 4) & 1;
    return (oy + 2 * j + dy) * w + (ox & ~int64_t(1)) + 2 * i + b;
  }
  static constexpr int64_t word(int k, int64_t i, int64_t j, int64_t bw, int64_t bh) {
    if (k < 4) return LumaPlane::word(k, i, j, bw);
    const int dy = (k - 4) >> 1, b = (k - 4) & 1;
    return bw * bh + (2 * j + dy) * bw + 2 * i + b;
  }
  static uint32_t half(const Image* in, int k, int32_t i, int32_t j, int32_t xh, int32_t yh) {
    if (k < 4) return LumaPlane::half(in, k, i, j, xh, yh);
    const int64_t f = in->width;
    const int dy = (k - 4) >> 1, b = (k - 4) & 1;
    return enlarge<uint8_t>(
        in->dat1, [f, b](int32_t c, int32_t r) { return int64_t(r) * f + 2 * int64_t(c) + b; },
        (xh >> 1) + (i >> 1), yh + j, in->width >> 1, in->height, i & 1, dy);
  }
  static void ghost(const Image* im, int64_t x, int64_t y, uint32_t v[3]) {
    const int64_t w = im->width;
    v[0] = im->dat0[y * w + x];
    const uint8_t* c = im->dat1 + y * w + (x & ~int64_t(1));
    v[1] = c[0];
    v[2] = c[1];
  }
};

struct Yuv420P {
  using T = uint8_t;
  static constexpr int kSamples = 6;
  static constexpr AccumRun kRuns[] = {{0, 2}, {2, 2}, {4, 1}, {5, 1}};
  static constexpr bool kHalfRowPairs = true;
  static constexpr bool kHasChroma = true;
  static constexpr int plane(int k) { return k < 4 ? 0 : k - 3; }
  static constexpr bool chroma(int k) { return k >= 4; }
  static constexpr int64_t off(int k, int64_t i, int64_t j, int64_t ox, int64_t oy, int64_t w) {
    if (k < 4) return LumaPlane::off(k, i, j, ox, oy, w);
    return ((oy + 2 * j) >> 1) * (w >> 1) + (ox >> 1) + i;
  }
  static constexpr int64_t word(int k, int64_t i, int64_t j, int64_t bw, int64_t bh) {
    if (k < 4) return LumaPlane::word(k, i, j, bw);
    return bw * bh + (k == 5 ? (bw * bh) / 4 : 0) + j * (bw >> 1) + i;
  }
  static uint32_t half(const Image* in, int k, int32_t i, int32_t j, int32_t xh, int32_t yh) {
    if (k < 4) return LumaPlane::half(in, k, i, j, xh, yh);
    const int64_t fc = in->width >> 1;
    return enlarge<uint8_t>(
        k == 4 ? in->dat1 : in->dat2, [fc](int32_t c, int32_t r) { return int64_t(r) * fc + c; },
        (xh >> 1) + (i >> 1), (yh >> 1) + (j >> 1), in->width >> 1, in->height >> 1, i & 1, j & 1);
  }
  static void ghost(const Image* im, int64_t x, int64_t y, uint32_t v[3]) {
    const int64_t w = im->width;
    v[0] = im->dat0[y * w + x];
    const int64_t c = (y >> 1) * (w >> 1) + (x >> 1);
    v[1] = im->dat1[c];
    v[2] = im->dat2[c];
  }
};

// Packed 4:2:2: byte positions of the first luma, the second luma and the two chroma bytes of a group.
template <int Y0, int Y1, int C0, int C1>
struct Yuv422I {
  using T = uint8_t;
  static constexpr int kSamples = 8;
  static constexpr AccumRun kRuns[] = {{0, 4}, {4, 4}};
  static constexpr bool kHalfRowPairs = false;
  static constexpr bool kHasChroma = true;
  static constexpr int kY0 = Y0, kY1 = Y1, kC0 = C0, kC1 = C1;
  static constexpr int plane(int) { return 0; }
  static constexpr bool chroma(int k) { return (k & 3) != Y0 && (k & 3) != Y1; }
  static constexpr int64_t off(int k, int64_t i, int64_t j, int64_t ox, int64_t oy, int64_t w) {
    return ((oy + 2 * j + (k >> 2)) * w + ox) * 2 + 4 * i + (k & 3);
  }
  static constexpr int64_t word(int k, int64_t i, int64_t j, int64_t bw, int64_t) {
    return (2 * j + (k >> 2)) * 2 * bw + 4 * i + (k & 3);
  }
  static uint32_t half(const Image* in, int k, int32_t i, int32_t j, int32_t xh, int32_t yh) {
    const int64_t row = 2 * int64_t(in->width);
    const int b = k & 3;
    const int dy = k >> 2;
    if (b == Y0 || b == Y1) {
      return enlarge<uint8_t>(
          in->dat0,
          [row](int32_t n, int32_t r) {
            return int64_t(r) * row + int64_t(n >> 1) * 4 + ((n & 1) ? Y1 : Y0);
          },
          xh + i, yh + j, in->width, in->height, b == Y1 ? 1 : 0, dy);
    }
    return enlarge<uint8_t>(
        in->dat0, [row, b](int32_t g, int32_t r) { return int64_t(r) * row + 4 * int64_t(g) + b; },
        (xh >> 1) + (i >> 1), yh + j, in->width >> 1, in->height, i & 1, dy);
  }
  static void ghost(const Image* im, int64_t x, int64_t y, uint32_t v[3]) {
    const uint8_t* g = im->dat0 + 2 * (y * im->width + x);
    v[0] = g[Y0];
    v[1] = g[C0];
    v[2] = g[C1];
  }
};
using Yuv422I_YUYV = Yuv422I<0, 2, 1, 3>;
using Yuv422I_YYUV = Yuv422I<0, 1, 2, 3>;
using Yuv422I_VYUY = Yuv422I<1, 3, 0, 2>;
using Yuv422I_VUYY = Yuv422I<2, 3, 0, 1>;

// Bayer mosaics; GreenFirst: the green sample of a quad's top row is its top-left (GRBG order) rather
// than its top-right (RGGB order).
template <class S, bool GreenFirst>
struct Bayer {
  using T = S;
  static constexpr int kSamples = 4;
  static constexpr AccumRun kRuns[] = {{0, 2}, {2, 2}};
  static constexpr bool kHalfRowPairs = false;
  static constexpr bool kHasChroma = false;
  static constexpr int plane(int) { return 0; }
  static constexpr bool chroma(int) { return false; }
  static constexpr int64_t off(int k, int64_t i, int64_t j, int64_t ox, int64_t oy, int64_t w) {
    return LumaPlane::off(k, i, j, ox, oy, w);
  }
  static constexpr int64_t word(int k, int64_t i, int64_t j, int64_t bw, int64_t) {
    return LumaPlane::word(k, i, j, bw);
  }
  static uint32_t half(const Image* in, int k, int32_t i, int32_t j, int32_t xh, int32_t yh) {
    const int64_t f = in->width;
    const int dx = k & 1, dy = k >> 1;
    return enlarge<T>(
        in->dat0,
        [f, dx, dy](int32_t c, int32_t r) { return (2 * int64_t(r) + dy) * f + 2 * int64_t(c) + dx; },
        (xh >> 1) + (i >> 1), (yh >> 1) + (j >> 1), (in->width - dx + 1) >> 1, (in->height - dy + 1) >> 1,
        i & 1, j & 1);
  }
  static void ghost(const Image* im, int64_t x, int64_t y, uint32_t v[3]) {
    const int64_t w = im->width;
    const uint8_t* p = im->dat0;
    if constexpr (GreenFirst) {
      v[0] = ld<T>(p, y * w + x);
      v[1] = ld<T>(p, y * w + x + 1);
      v[2] = ld<T>(p, (y + 1) * w + x);
    } else {
      v[0] = ld<T>(p, y * w + x + 1);
      v[1] = ld<T>(p, y * w + x);
      v[2] = ld<T>(p, (y + 1) * w + x + 1);
    }
  }
};
using Bayer8_RGGB = Bayer<uint8_t, false>;
using Bayer8_GRBG = Bayer<uint8_t, true>;
using Bayer16_RGGB = Bayer<uint16_t, false>;
using Bayer16_GRBG = Bayer<uint16_t, true>;

template <class L>
inline bool tables_ready(const ImageStab3Accum* a) {
  return a->ampTableLuma != nullptr && a->ampTableLumaEntries > 0 &&
         (!L::kHasChroma || a->ampTableChroma != nullptr);
}

template <class L>
inline uint32_t amp(const ImageStab3Accum* a, int k, uint32_t v) {
  if (L::chroma(k)) return amp_chroma(a, v);
  return amp_luma<typename L::T>(a, v);
}

// The work buffer of a worker index; the kernels clip the block to the buffer's block size.
inline uint32_t* work_buffer(const ImageStab3Accum* a, int32_t worker) {
  return a->workBuffer[worker == 1 ? 1 : 0];
}
inline int32_t clip_extent(const ImageStab3Accum* a, int32_t v) {
  const int32_t m = int32_t(1) << a->blockShift;
  return v > m ? m : v;
}

// ---- Vector forms of the 4:2:0 kernels (NEON; SIMDe's portable forms off ARM).

// The largest gain whose 32-bit lanes cannot overflow (255.0 in Q15); other gains take the scalar step.
constexpr int32_t kVectorMaxGain = 8355840;

// 8 luma bytes through the gain: (v x g + 16384) >> 15, saturated to 255.
inline uint8x8_t neon_gain_luma(uint8x8_t v, uint32x4_t g) {
  const uint16x8_t w = vmovl_u8(v);
  const uint32x4_t r = vdupq_n_u32(16384);
  const uint32x4_t lo = vshrq_n_u32(vmlaq_u32(r, vmovl_u16(vget_low_u16(w)), g), 15);
  const uint32x4_t hi = vshrq_n_u32(vmlaq_u32(r, vmovl_u16(vget_high_u16(w)), g), 15);
  return vqmovn_u16(vcombine_u16(vqmovn_u32(lo), vqmovn_u32(hi)));
}
// 8 chroma bytes through the gain: 128 + (((v - 128) x g + 16384) >> 15), limited to 0..255.
inline uint8x8_t neon_gain_chroma(uint8x8_t v, int32x4_t g) {
  const int16x8_t w = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(v)), vdupq_n_s16(128));
  const int32x4_t r = vdupq_n_s32(16384);
  const int32x4_t c = vdupq_n_s32(128);
  const int32x4_t lo = vaddq_s32(vshrq_n_s32(vmlaq_s32(r, vmovl_s16(vget_low_s16(w)), g), 15), c);
  const int32x4_t hi = vaddq_s32(vshrq_n_s32(vmlaq_s32(r, vmovl_s16(vget_high_s16(w)), g), 15), c);
  return vqmovun_s16(vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}

// First-frame copy of a row pair of the semi-planar 4:2:0 layout, 8 pixels a step while more than 8
// remain; returns the first column left to the scalar step.
[[maybe_unused]] int64_t neon_copy_rows_sp420(uint8_t* l0, uint8_t* l1, uint8_t* c, const uint8_t* m0,
                                              const uint8_t* m1, const uint8_t* mc, int64_t w, int32_t gain) {
  if (gain < 0 || gain > kVectorMaxGain) return 0;
  const uint32x4_t gu = vdupq_n_u32(uint32_t(gain));
  const int32x4_t gs = vdupq_n_s32(gain);
  int64_t x = 0;
  for (; w - x > 8; x += 8) {
    uint8x8_t a0 = vld1_u8(m0 + x), a1 = vld1_u8(m1 + x), ch = vld1_u8(mc + x);
    if (gain != kAccumUnitGain) {
      a0 = neon_gain_luma(a0, gu);
      a1 = neon_gain_luma(a1, gu);
      ch = neon_gain_chroma(ch, gs);
    }
    vst1_u8(l0 + x, a0);
    vst1_u8(l1 + x, a1);
    vst1_u8(c + x, ch);
  }
  return x;
}

// The same for the planar 4:2:0 layout, 16 pixels (8 U, 8 V) a step while more than 16 remain.
[[maybe_unused]] int64_t neon_copy_rows_p420(uint8_t* l0, uint8_t* l1, uint8_t* u, uint8_t* v,
                                             const uint8_t* m0, const uint8_t* m1, const uint8_t* mu,
                                             const uint8_t* mv, int64_t w, int32_t gain) {
  if (gain < 0 || gain > kVectorMaxGain) return 0;
  const uint32x4_t gu = vdupq_n_u32(uint32_t(gain));
  const int32x4_t gs = vdupq_n_s32(gain);
  int64_t x = 0;
  for (; w - x > 16; x += 16) {
    uint8x8_t a[4] = {vld1_u8(m0 + x), vld1_u8(m0 + x + 8), vld1_u8(m1 + x), vld1_u8(m1 + x + 8)};
    uint8x8_t cu = vld1_u8(mu + x / 2), cv = vld1_u8(mv + x / 2);
    if (gain != kAccumUnitGain) {
      for (uint8x8_t& q : a) q = neon_gain_luma(q, gu);
      cu = neon_gain_chroma(cu, gs);
      cv = neon_gain_chroma(cv, gs);
    }
    vst1_u8(l0 + x, a[0]);
    vst1_u8(l0 + x + 8, a[1]);
    vst1_u8(l1 + x, a[2]);
    vst1_u8(l1 + x + 8, a[3]);
    vst1_u8(u + x / 2, cu);
    vst1_u8(v + x / 2, cv);
  }
  return x;
}

// ---- Gain (slot 36).

enum class GainKind { yuv, bayer8, bayer10, bayer12, bayer16 };

template <GainKind K>
ErrorCode set_gain(ImageStab3Accum* a, int32_t gain) {
  a->gain = gain;
  env_release(a->env, a->ampTableLuma);
  a->ampTableLuma = nullptr;
  a->ampTableLumaEntries = 0;
  if constexpr (K == GainKind::yuv) {
    env_release(a->env, a->ampTableChroma);
    a->ampTableChroma = nullptr;
    uint8_t* luma = ImageStab3Accum_createAmpTable8(a, 0, gain);
    uint8_t* chroma = luma != nullptr ? ImageStab3Accum_createAmpTable8(a, 128, gain) : nullptr;
    if (chroma == nullptr) {
      env_release(a->env, luma);
      return VNR_ERROR_MALLOC;
    }
    a->ampTableLuma = luma;
    a->ampTableChroma = chroma;
    a->ampTableLumaEntries = 256;
    return VNR_OK;
  } else {
    void* t = nullptr;
    uint32_t entries = 256;
    if constexpr (K == GainKind::bayer8) {
      t = ImageStab3Accum_createAmpTable8(a, 0, gain);
    } else {
      constexpr int32_t bits = K == GainKind::bayer10 ? 10 : K == GainKind::bayer12 ? 12 : 16;
      t = ImageStab3Accum_createAmpTable16(a, bits, 0, gain);
      entries = 1u << bits;
    }
    if (t == nullptr) {
      env_release(a->env, a->ampTableChroma);
      a->ampTableChroma = nullptr;
      return VNR_ERROR_MALLOC;
    }
    a->ampTableLuma = t;
    a->ampTableLumaEntries = entries;
    return VNR_OK;
  }
}

// ---- 2x2 shrink (slot 37).

inline uint32_t avg4(uint32_t s) {
  return (s & 5) ? (s + 2) >> 2 : s >> 2;
}

enum class ShrinkKind { sp420, sp422, p420, packed, bayer };

template <ShrinkKind K, class T = uint8_t, int Y0 = 0, int Y1 = 0, int C0 = 0, int C1 = 0>
ErrorCode shrink2(ImageStab3Accum* a, Image* dst, const Image* src) {
  const int64_t w = dst->width, h = dst->height;
  if (w < 0 || h < 0 || int64_t(src->width) != 2 * w || int64_t(src->height) != 2 * h ||
      (w & ~int64_t(a->alignMaskX)) != 0 || (h & ~int64_t(a->alignMaskY)) != 0) {
    return VNR_ERROR_UNSUPPORTED;
  }
  // The 4:2:0 layouts work in row pairs: an odd height would reach past the planes.
  if ((K == ShrinkKind::sp420 || K == ShrinkKind::p420) && (h & 1) != 0) return VNR_ERROR_UNSUPPORTED;
  if (w == 0 || h == 0) return VNR_OK;
  const int64_t sw = 2 * w;
  // Halves one grid: destination (i, j) of cols x rows from the source grid at element offsets
  // so(2i + p, 2j + q), destination offset dof(i, j).
  auto halve = [](const uint8_t* s, uint8_t* d, int64_t cols, int64_t rows, auto so, auto dof) {
    for (int64_t j = 0; j < rows; ++j) {
      for (int64_t i = 0; i < cols; ++i) {
        const uint32_t sum = ld<T>(s, so(2 * i, 2 * j)) + ld<T>(s, so(2 * i + 1, 2 * j)) +
                             ld<T>(s, so(2 * i, 2 * j + 1)) + ld<T>(s, so(2 * i + 1, 2 * j + 1));
        st<T>(d, dof(i, j), avg4(sum));
      }
    }
  };
  if constexpr (K == ShrinkKind::bayer) {
    // Destination (x, y) of colour (x & 1, y & 1) from the same colour of the 4x4 source tile.
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        const int64_t bx = 2 * x - (x & 1), by = 2 * y - (y & 1);
        const uint32_t sum = ld<T>(src->dat0, by * sw + bx) + ld<T>(src->dat0, by * sw + bx + 2) +
                             ld<T>(src->dat0, (by + 2) * sw + bx) + ld<T>(src->dat0, (by + 2) * sw + bx + 2);
        st<T>(dst->dat0, y * w + x, avg4(sum));
      }
    }
  } else if constexpr (K == ShrinkKind::packed) {
    const int64_t srow = 4 * w, drow = 2 * w;
    for (int64_t y = 0; y < h; ++y) {
      const uint8_t* s0 = src->dat0 + 2 * y * srow;
      const uint8_t* s1 = s0 + srow;
      uint8_t* d = dst->dat0 + y * drow;
      for (int64_t g = 0; g < w / 2; ++g) {
        const uint8_t* a0 = s0 + 8 * g;
        const uint8_t* a1 = s1 + 8 * g;
        d[4 * g + Y0] = uint8_t(avg4(a0[Y0] + a0[Y1] + a1[Y0] + a1[Y1]));
        d[4 * g + Y1] = uint8_t(avg4(a0[4 + Y0] + a0[4 + Y1] + a1[4 + Y0] + a1[4 + Y1]));
        d[4 * g + C0] = uint8_t(avg4(a0[C0] + a0[4 + C0] + a1[C0] + a1[4 + C0]));
        d[4 * g + C1] = uint8_t(avg4(a0[C1] + a0[4 + C1] + a1[C1] + a1[4 + C1]));
      }
    }
  } else {
    halve(
        src->dat0, dst->dat0, w, h, [sw](int64_t x, int64_t y) { return y * sw + x; },
        [w](int64_t x, int64_t y) { return y * w + x; });
    if constexpr (K == ShrinkKind::p420) {
      const int64_t sc = w, dc = w / 2;
      for (int pl = 1; pl <= 2; ++pl) {
        halve(
            plane_of(src, pl), plane_of(dst, pl), w / 2, h / 2,
            [sc](int64_t x, int64_t y) { return y * sc + x; },
            [dc](int64_t x, int64_t y) { return y * dc + x; });
      }
    } else {
      // Interleaved chroma pairs: each byte of the pair as its own grid.
      const int64_t rows = K == ShrinkKind::sp420 ? h / 2 : h;
      for (int b = 0; b < 2; ++b) {
        halve(
            src->dat1, dst->dat1, w / 2, rows, [sw, b](int64_t x, int64_t y) { return y * sw + 2 * x + b; },
            [w, b](int64_t x, int64_t y) { return y * w + 2 * x + b; });
      }
    }
  }
  return VNR_OK;
}

// ---- Ghost-block test (slots 38, 39).

template <class L, bool Half>
int32_t is_ghost_block(ImageStab3Accum* a, const Image* nf, int32_t accX, int32_t accY, int32_t newX,
                       int32_t newY, int32_t w, int32_t h, int32_t threshold) {
  using T = typename L::T;
  const uint32_t bs = a->blockShift, cs = a->ghostCellShift;
  const uint32_t n = (bs >= cs && bs - cs <= 31) ? (1u << (bs - cs)) : 0;
  uint32_t* cells = a->workBuffer[0];
  int64_t best = 0;
  if (n > 0 && cells != nullptr && tables_ready<L>(a)) {
    w = clip_extent(a, w);
    h = clip_extent(a, h);
    std::memset(cells, 0, size_t(12) * n * sizeof(uint32_t));
    uint32_t v[3];
    auto add = [&](uint32_t c, uint32_t r, int base) {
      uint32_t* cr = cells + 6 * (c >> cs);
      uint32_t* rr = cells + 6 * (n + (r >> cs));
      for (int q = 0; q < 3; ++q) {
        cr[base + q] += v[q];
        rr[base + q] += v[q];
      }
    };
    for (int32_t r = 0; r < h; r += 2) {
      for (int32_t c = 0; c < w; c += 2) {
        L::ghost(a->image, int64_t(accX) + c, int64_t(accY) + r, v);
        add(uint32_t(c), uint32_t(r), 0);
        if constexpr (!Half) {
          L::ghost(nf, int64_t(newX) + c, int64_t(newY) + r, v);
          add(uint32_t(c), uint32_t(r), 3);
        }
      }
    }
    if constexpr (Half) {
      const int32_t hx = (newX >> 1) & a->alignMaskX, hy = (newY >> 1) & a->alignMaskY;
      for (int32_t r = 0; r < h; r += 4) {
        for (int32_t c = 0; c < w; c += 4) {
          L::ghost(nf, int64_t(hx) + c / 2, int64_t(hy) + r / 2, v);
          add(uint32_t(c), uint32_t(r), 3);
        }
      }
    }
    const unsigned k = bs + cs - 2;
    const uint32_t scale = Half ? 4 : 1;
    for (uint32_t q = 0; q < 12 * n; ++q) cells[q] = uint32_t(div_pow2_even(cells[q], k));
    for (uint32_t rec = 0; rec < 2 * n; ++rec) {
      const uint32_t* c = cells + 6 * rec;
      int64_t d[3];
      d[0] = int64_t(c[0]) - amp_luma<T>(a, scale * c[3]);
      for (int q = 1; q < 3; ++q) {
        const uint32_t idx = scale * c[3 + q];
        d[q] = int64_t(c[q]) - (L::kHasChroma ? amp_chroma(a, idx) : amp_luma<T>(a, idx));
      }
      const int64_t dist = 2 * d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (dist > best) best = dist;
    }
  }
  return best >= 8 * int64_t(threshold) ? 1 : 0;
}

// ---- First-frame copy with gain (slot 40).

enum class CopyKind { sp420, sp422, p420, packed, bayer };

template <CopyKind K, bool Vec, class T = uint8_t, int Y0 = 0, int Y1 = 0, int C0 = 0, int C1 = 0>
void copy_with_gain(ImageStab3Accum* a, const Image* nf, uint32_t y0, uint32_t y1) {
  const Image* acc = a->image;
  if (acc == nullptr || a->ampTableLuma == nullptr || a->ampTableLumaEntries == 0) return;
  if (K != CopyKind::bayer && a->ampTableChroma == nullptr) return;
  const uint32_t h2 = uint32_t(acc->height) & ~1u;
  const uint32_t lo = y0 & ~1u, hi = y1 & ~1u;
  const uint32_t first = lo < h2 ? lo : h2;
  if (first > hi) return;
  const uint32_t end = hi < h2 ? hi : h2;
  if (first >= end) return;
  const int64_t w = acc->width, f = nf->width;
  const uint8_t* lt = static_cast<const uint8_t*>(a->ampTableLuma);
  const uint8_t* ct = a->ampTableChroma;
  for (int64_t y = first; y < end; y += 2) {
    if constexpr (K == CopyKind::bayer) {
      for (int64_t r = y; r < y + 2; ++r) {
        for (int64_t x = 0; x < w; ++x) {
          st<T>(acc->dat0, r * w + x, amp_luma<T>(a, ld<T>(nf->dat0, r * f + x)));
        }
      }
    } else if constexpr (K == CopyKind::packed) {
      uint8_t* d0 = acc->dat0 + y * 2 * w;
      uint8_t* d1 = d0 + 2 * w;
      const uint8_t* s0 = nf->dat0 + y * 2 * f;
      const uint8_t* s1 = s0 + 2 * f;
      for (int64_t g = 0; g < 4 * (w / 2); g += 4) {
        d0[g + Y0] = lt[s0[g + Y0]];
        d0[g + Y1] = lt[s0[g + Y1]];
        d0[g + C0] = ct[s0[g + C0]];
        d0[g + C1] = ct[s0[g + C1]];
        d1[g + Y0] = lt[s1[g + Y0]];
        d1[g + Y1] = lt[s1[g + Y1]];
        d1[g + C0] = d0[g + C0];
        d1[g + C1] = d0[g + C1];
      }
    } else {
      uint8_t* l0 = acc->dat0 + y * w;
      uint8_t* l1 = l0 + w;
      const uint8_t* m0 = nf->dat0 + y * f;
      const uint8_t* m1 = m0 + f;
      int64_t x = 0;
      if constexpr (Vec) {
        if constexpr (K == CopyKind::sp420) {
          x = neon_copy_rows_sp420(l0, l1, acc->dat1 + (y >> 1) * w, m0, m1, nf->dat1 + (y >> 1) * f, w,
                                   a->gain);
        } else {
          x = neon_copy_rows_p420(l0, l1, acc->dat1 + (y >> 1) * (w >> 1), acc->dat2 + (y >> 1) * (w >> 1),
                                  m0, m1, nf->dat1 + (y >> 1) * (f >> 1), nf->dat2 + (y >> 1) * (f >> 1), w,
                                  a->gain);
        }
      }
      for (; x < w; x += 2) {
        l0[x] = lt[m0[x]];
        l0[x + 1] = lt[m0[x + 1]];
        if constexpr (K == CopyKind::sp420) {
          uint8_t* c = acc->dat1 + (y >> 1) * w + x;
          const uint8_t* s = nf->dat1 + (y >> 1) * f + x;
          c[0] = ct[s[0]];
          c[1] = ct[s[1]];
        } else if constexpr (K == CopyKind::sp422) {
          uint8_t* c0 = acc->dat1 + y * w + x;
          const uint8_t* s = nf->dat1 + y * f + x;
          c0[0] = ct[s[0]];
          c0[1] = ct[s[1]];
          c0[w] = c0[0];
          c0[w + 1] = c0[1];
        } else {
          const int64_t ci = (y >> 1) * (w >> 1) + (x >> 1), si = (y >> 1) * (f >> 1) + (x >> 1);
          acc->dat1[ci] = ct[nf->dat1[si]];
          acc->dat2[ci] = ct[nf->dat2[si]];
        }
        l1[x] = lt[m1[x]];
        l1[x + 1] = lt[m1[x + 1]];
      }
    }
  }
}

// ---- Block accumulation (slots 43 to 50), as the rules are written.
//
// Unit by unit and sample by sample, with the 4:2:0 vector rule (Rule) on the unit columns the vector
// steps of the photo stabiliser build cover. These give every byte and word the kernels write; the row
// kernels further down, which the sets install, compute the same and hand inputs they are not written
// for (weights or gains out of range, oversized blocks) back to these.

// The 4:2:0 vector forms cover the first unit columns of a row: luma and semi-planar chroma in steps of
// four units, planar chroma in steps of eight.
template <class L>
inline uint32_t vector_extent(int k, uint32_t units) {
  if (std::is_same_v<L, Yuv420P> && k >= 4) return units & ~7u;
  return units & ~3u;
}

// The vector forms' gain: by arithmetic, no upper limit; chroma raised to 0.
// In 32-bit lanes: luma unsigned, chroma two's complement with an arithmetic shift.
inline uint32_t vector_gain(bool chroma, uint32_t v, int32_t g) {
  if (!chroma) return (v * uint32_t(g) + 16384) >> 15;
  const int32_t u = 128 + (int32_t((v - 128u) * uint32_t(g) + 16384u) >> 15);
  return u < 0 ? 0 : uint32_t(u);
}

template <class L, bool Half, bool Rule>
void accum_uniform_rules(ImageStab3Accum* a, const Image* nf, const int32_t* origin, const int32_t* vectors,
                         int32_t w, int32_t h, const int32_t* weights) {
  using T = typename L::T;
  if (h < 2 || !tables_ready<L>(a)) return;
  const Image* acc = a->image;
  const uint32_t s = a->blockShift - 1;
  const int64_t aw = acc->width, fw = nf->width;
  const int32_t x0 = origin[0], y0 = origin[1], x = vectors[0], y = vectors[1];
  const int32_t xh = (x >> 1) & a->alignMaskX, yh = (y >> 1) & a->alignMaskY;
  const uint32_t nu = uint32_t(w) >> 1, nv = uint32_t(h) >> 1;
  const int32_t g = a->gain;
  for (uint32_t j = 0; j < nv; ++j) {
    for (uint32_t i = 0; i < nu; ++i) {
      const uint32_t wt = interp(s, i, (Half && L::kHalfRowPairs) ? (j & ~1u) : j, weights);
      for (int k = 0; k < L::kSamples; ++k) {
        uint8_t* ap = plane_of(acc, L::plane(k));
        const int64_t ao = L::off(k, i, j, x0, y0, aw);
        const uint32_t c = ld<T>(ap, ao);
        const uint32_t v = Half ? L::half(nf, k, int32_t(i), int32_t(j), xh, yh)
                                : ld<T>(plane_of(nf, L::plane(k)), L::off(k, i, j, x, y, fw));
        uint32_t out;
        if (Rule && i < vector_extent<L>(k, nu)) {
          const uint32_t nvv = vector_gain(L::chroma(k), v, g);
          const uint32_t t = wt * nvv + (32768 - wt) * c;
          const uint32_t r = ((t + 16384) >> 15) & 0xFFFF;
          out = r > 255 ? 255 : r;
        } else {
          out = q15_even(uint64_t(wt) * amp<L>(a, k, v) + uint64_t(32768 - wt) * c);
        }
        st<T>(ap, ao, out);
      }
    }
  }
}

template <class L, bool Half, bool Add>
void accum_vector_rules(ImageStab3Accum* a, const Image* nf, const int32_t* vec, int32_t w, int32_t h,
                        const int32_t* masks, int32_t worker) {
  using T = typename L::T;
  uint32_t* wb = work_buffer(a, worker);
  if (h < 2 || wb == nullptr) return;
  w = clip_extent(a, w);
  h = clip_extent(a, h);
  const uint32_t s = a->blockShift - 1;
  const int64_t fw = nf->width;
  const int32_t x = vec[0], y = vec[1];
  const int32_t xh = (x >> 1) & a->alignMaskX, yh = (y >> 1) & a->alignMaskY;
  const uint32_t nu = uint32_t(w) >> 1, nv = uint32_t(h) >> 1;
  for (uint32_t j = 0; j < nv; ++j) {
    for (uint32_t i = 0; i < nu; ++i) {
      const uint32_t m = interp(s, i, (Half && L::kHalfRowPairs) ? (j & ~1u) : j, masks);
      for (int k = 0; k < L::kSamples; ++k) {
        const uint32_t v = Half ? L::half(nf, k, int32_t(i), int32_t(j), xh, yh)
                                : ld<T>(plane_of(nf, L::plane(k)), L::off(k, i, j, x, y, fw));
        uint32_t& word = wb[L::word(k, i, j, w, h)];
        word = Add ? word + m * v : m * v;
      }
    }
  }
}

template <class L, bool Rule, int Variant = 0>
void accum_finish_rules(ImageStab3Accum* a, const int32_t* origin, int32_t w, int32_t h,
                        const int32_t* weights, int32_t worker) {
  using T = typename L::T;
  const uint32_t* wb = work_buffer(a, worker);
  if (h < 2 || wb == nullptr || !tables_ready<L>(a)) return;
  w = clip_extent(a, w);
  h = clip_extent(a, h);
  const Image* acc = a->image;
  const uint32_t s = a->blockShift - 1;
  const int64_t aw = acc->width;
  const int32_t x0 = origin[0], y0 = origin[1];
  const uint32_t nu = uint32_t(w) >> 1, nv = uint32_t(h) >> 1;
  const int32_t g = a->gain;
  for (uint32_t j = 0; j < nv; ++j) {
    for (uint32_t i = 0; i < nu; ++i) {
      const uint32_t wt = interp(s, i, j, weights);
      const uint32_t b = 32768 - wt;
      for (int k = 0; k < L::kSamples; ++k) {
        uint8_t* ap = plane_of(acc, L::plane(k));
        const int64_t ao = L::off(k, i, j, x0, y0, aw);
        const uint32_t p = ld<T>(ap, ao);
        const uint32_t sw = wb[L::word(k, i, j, w, h)];
        uint32_t out;
        if (Rule && i < vector_extent<L>(k, nu)) {
          const uint32_t v = vector_gain(L::chroma(k), uint32_t((uint64_t(sw) + 16384) >> 15), g);
          const uint32_t r = (wt * v + b * p + 16384) >> 15;
          out = r > 255 ? 255 : r;
        } else {
          out = q15_even(uint64_t(b) * p + uint64_t(wt) * amp<L>(a, k, q15_even(sw)));
        }
        st<T>(ap, ao, out);
      }
    }
  }
}

// ---- The vector rules on 32-bit lanes, for the gains of 64.0 and more that the row kernels' 16-bit
// lanes do not take. The products stay within 31 bits for new samples and for work values up to 256, as
// the portable forms, which multiply in signed lanes, need.

// The vector forms' gain on four lanes.
inline uint32x4_t neon_vector_gain(bool chroma, uint32x4_t v, uint32x4_t g) {
  if (!chroma) return vshrq_n_u32(vmlaq_u32(vdupq_n_u32(16384), v, g), 15);
  const uint32x4_t t = vmlaq_u32(vdupq_n_u32(16384), vsubq_u32(v, vdupq_n_u32(128)), g);
  const int32x4_t u = vaddq_s32(vshrq_n_s32(vreinterpretq_s32_u32(t), 15), vdupq_n_s32(128));
  return vreinterpretq_u32_s32(vmaxq_s32(u, vdupq_n_s32(0)));
}

inline uint32x4_t widen_lo(uint8x8_t b) {
  return vmovl_u16(vget_low_u16(vmovl_u8(b)));
}
inline uint32x4_t widen_hi(uint8x8_t b) {
  return vmovl_u16(vget_high_u16(vmovl_u8(b)));
}

// Uniform vector rule on 8 bytes: t = a n + (32768 - a) c, ((t + 16384) >> 15) cut to 16 bits, limited
// to 255.
[[maybe_unused]] inline uint8x8_t neon_uniform8(uint8x8_t cur, uint8x8_t nv, bool chroma, uint32x4_t g,
                                                uint32x4_t alo, uint32x4_t ahi) {
  const uint32x4_t k = vdupq_n_u32(32768), r = vdupq_n_u32(16384);
  const uint32x4_t nlo = neon_vector_gain(chroma, widen_lo(nv), g),
                   nhi = neon_vector_gain(chroma, widen_hi(nv), g);
  const uint32x4_t tlo = vmlaq_u32(vmulq_u32(alo, nlo), vsubq_u32(k, alo), widen_lo(cur));
  const uint32x4_t thi = vmlaq_u32(vmulq_u32(ahi, nhi), vsubq_u32(k, ahi), widen_hi(cur));
  const uint16x4_t lo = vmovn_u32(vshrq_n_u32(vaddq_u32(tlo, r), 15));
  const uint16x4_t hi = vmovn_u32(vshrq_n_u32(vaddq_u32(thi, r), 15));
  return vqmovn_u16(vcombine_u16(lo, hi));
}

// Finish vector rule on 8 samples with work words w[0..7]: v = (s + 16384) >> 15 (no carry out of 32
// bits), the gain by arithmetic, ((a v + b p + 16384) >> 15) limited to 255.
[[maybe_unused]] inline uint8x8_t neon_finish8(uint8x8_t cur, const uint32_t* w, bool chroma, uint32x4_t g,
                                               uint32x4_t alo, uint32x4_t ahi) {
  const uint32x4_t k = vdupq_n_u32(32768), r = vdupq_n_u32(16384), low = vdupq_n_u32(32767);
  auto work = [&](uint32x4_t s) {
    return vaddq_u32(vshrq_n_u32(s, 15), vshrq_n_u32(vaddq_u32(vandq_u32(s, low), r), 15));
  };
  const uint32x4_t vlo = neon_vector_gain(chroma, work(vld1q_u32(w)), g);
  const uint32x4_t vhi = neon_vector_gain(chroma, work(vld1q_u32(w + 4)), g);
  const uint32x4_t tlo = vaddq_u32(vmlaq_u32(vmulq_u32(alo, vlo), vsubq_u32(k, alo), widen_lo(cur)), r);
  const uint32x4_t thi = vaddq_u32(vmlaq_u32(vmulq_u32(ahi, vhi), vsubq_u32(k, ahi), widen_hi(cur)), r);
  return vqmovn_u16(vcombine_u16(vqmovn_u32(vshrq_n_u32(tlo, 15)), vqmovn_u32(vshrq_n_u32(thi, 15))));
}

// ---- Block accumulation (slots 43, 45, 47, 49, 50): the row kernels.
//
// A unit row is interpolated once and then walked run by run (kRuns): 8-sample vector steps over the
// leading samples of a run, one sample at a time over the rest. The per-vector sums multiply 16-bit
// samples and masks into 32-bit words. The 4:2:0 vector rule and the blend through unit-gain tables work
// in 16-bit lanes: for a weight a of 0 to 32768, a sample c of 0 to 255 and a new value n of 0 to 16384,
//   (a n + (32768 - a) c + 16384) >> 15 = c + ((a (n - c) + 16384) >> 15),
// and the right-hand term is the rounding doubling multiply high of n - c by a, 32767 standing in for
// 32768 (which gives the same for |n - c| <= 16384). The blend rule's ties to even differ from it only
// where a (n - c) mod 32768 = 16384 and the rounded-up result is odd. The vector rule's gain is such a
// multiply too (gain_lanes). Inputs outside these ranges go to 32-bit lanes or to the rules as written.

// Units a unit row of the largest block holds (block shift 8).
constexpr uint32_t kMaxUnits = 128;

// Weights and masks of 0 to 32768: the interpolated unit values then stay within 0 to 32768, and the
// blends within 32 bits.
inline bool q15_range(const int32_t* w) {
  return uint32_t(w[0]) <= 32768 && uint32_t(w[1]) <= 32768 && uint32_t(w[2]) <= 32768 &&
         uint32_t(w[3]) <= 32768;
}

// Unit values of unit row j (interp for i = 0 .. nu - 1, as T a + i (b - a) with the same wrap-around).
inline void row_units(uint32_t* out, uint32_t nu, uint32_t s, uint32_t j, const int32_t* w) {
  const uint32_t t = 1u << s;
  const uint32_t left = (t - j) * uint32_t(w[0]) + j * uint32_t(w[2]);
  const uint32_t right = (t - j) * uint32_t(w[1]) + j * uint32_t(w[3]);
  const uint32_t step = right - left;
  const unsigned sh = 2 * s;
  uint32_t r = t * left + (s > 0 ? 1u << (sh - 1) : 0);
  for (uint32_t i = 0; i < nu; ++i, r += step) out[i] = r >> sh;
}

// The run widths a layout uses, as a bit set (bit n for width n).
template <class L>
constexpr unsigned run_widths() {
  unsigned m = 0;
  for (const AccumRun& r : L::kRuns) m |= 1u << r.width;
  return m;
}

// Whether the runs of a layout cover each of its samples once, each run within one plane and one table,
// and lie one after the other in the plane and in the work buffer as kRuns says (checked over a few
// block positions and sizes).
template <class L>
constexpr bool runs_fit() {
  bool seen[8] = {};
  for (const AccumRun& r : L::kRuns) {
    for (int q = 0; q < r.width; ++q) {
      const int k = r.k + q;
      if (k >= L::kSamples || seen[k] || L::plane(k) != L::plane(r.k)) return false;
      if (r.width < 4 && L::chroma(k) != L::chroma(r.k)) return false;
      seen[k] = true;
      for (int64_t o : {0, 1, 2, 5, 6})
        for (int64_t i = 0; i < 3; ++i)
          for (int64_t j = 0; j < 3; ++j) {
            if (L::off(k, i, j, o, o + 1, 40) != L::off(r.k, 0, j, o, o + 1, 40) + i * r.width + q)
              return false;
            if (L::word(k, i, j, 16, 12) != L::word(r.k, 0, j, 16, 12) + i * r.width + q) return false;
          }
    }
  }
  for (int k = 0; k < L::kSamples; ++k)
    if (!seen[k]) return false;
  return true;
}

// The kernels' tables, read once per call (stores into the image may alias the object's fields).
template <class L>
struct RowTables {
  using T = typename L::T;
  const T* luma;
  uint32_t last;
  const uint8_t* chroma;
  explicit RowTables(const ImageStab3Accum* a)
      : luma(static_cast<const T*>(a->ampTableLuma)),
        last(a->ampTableLumaEntries - 1),
        chroma(a->ampTableChroma) {}
  uint32_t operator()(bool c, uint32_t v) const {
    if (L::kHasChroma && c) return chroma[v > 255 ? 255 : v];
    return luma[v > last ? last : v];
  }
};

// v / 32768 rounded to nearest, ties to even, for every 32-bit v.
inline uint32_t q15_even32(uint32_t v) {
  return (v & 0xFFFF) == 16384 ? v >> 15 : (v >> 15) + (((v & 0x7FFF) + 16384) >> 15);
}

// Calls f.template operator()<k, width>() for each run of the layout, in order.
template <class L, class F, size_t... R>
inline void each_run(F& f, std::index_sequence<R...>) {
  (f.template operator()<L::kRuns[R].k, L::kRuns[R].width>(), ...);
}
template <class L, class F>
inline void each_run(F&& f) {
  static_assert(runs_fit<L>(), "the runs of the layout do not match its samples");
  each_run<L>(f, std::make_index_sequence<std::size(L::kRuns)>{});
}

// Whether sample q of a run of width W from sample K goes through the chroma table.
template <class L, int K, int W>
inline bool run_chroma(int q) {
  constexpr unsigned mask = [] {
    unsigned m = 0;
    for (int i = 0; i < W; ++i) m |= (L::chroma(K + i) ? 1u : 0u) << i;
    return m;
  }();
  return ((mask >> q) & 1) != 0;
}

// The samples of a run of width W one at a time, units i to end - 1: f(element, sample within the unit,
// unit value).
template <int W, class F>
inline void each_sample(uint32_t i, uint32_t end, const uint32_t* unit, F&& f) {
  for (; i < end; ++i)
    for (int q = 0; q < W; ++q) f(int64_t(W) * i + q, q, unit[i]);
}

inline uint16x8_t widen8(const uint8_t* p) {
  return vmovl_u8(vld1_u8(p));
}
// 16-bit lanes of 0 to 32767 as bytes, limited to 255.
[[maybe_unused]] inline uint8x8_t narrow8(uint16x8_t v) {
  return vmovn_u16(vreinterpretq_u16_s16(vminq_s16(vreinterpretq_s16_u16(v), vdupq_n_s16(255))));
}
// c + ((a (n - c) + 16384) >> 15) on 16-bit lanes, c of 0 to 255, n of 0 to 16384, a the weight with
// 32767 standing in for 32768: the vector rule's blend.
[[maybe_unused]] inline uint16x8_t blend_up(uint16x8_t c, uint16x8_t n, int16x8_t a) {
  const int16x8_t d = vsubq_s16(vreinterpretq_s16_u16(n), vreinterpretq_s16_u16(c));
  return vreinterpretq_u16_s16(vaddq_s16(vreinterpretq_s16_u16(c), vqrdmulhq_s16(d, a)));
}
// The same with ties to even for n of 0 to 255: the blend rule.
inline uint16x8_t blend_even(uint16x8_t c, uint16x8_t n, int16x8_t a) {
  const int16x8_t d = vsubq_s16(vreinterpretq_s16_u16(n), vreinterpretq_s16_u16(c));
  const uint16x8_t r = vreinterpretq_u16_s16(vaddq_s16(vreinterpretq_s16_u16(c), vqrdmulhq_s16(d, a)));
  const uint16x8_t low = vandq_u16(vreinterpretq_u16_s16(vmulq_s16(d, a)), vdupq_n_u16(0x7FFF));
  const uint16x8_t tie = vceqq_u16(low, vdupq_n_u16(0x4000));
  return vsubq_u16(r, vandq_u16(vandq_u16(tie, r), vdupq_n_u16(1)));
}
// The vector rule's gain on 16-bit lanes: with g = 32768 h + l, (v g + 16384) >> 15 = v h plus the
// rounding multiply of v by l, exact for values up to 16384 at gains up to 1.0 and for values up to 256
// at gains below 64.0 (kLaneGainLimit); the sums stay within 16384.
constexpr int32_t kLaneGainLimit = 64 * 32768;
struct LaneGain {
  int16x8_t whole, part;
  explicit LaneGain(int32_t g)
      : whole(vdupq_n_s16(int16_t(g >> 15))), part(vdupq_n_s16(int16_t(g & 32767))) {}
};
[[maybe_unused]] inline uint16x8_t gain_lanes(uint16x8_t v, const LaneGain& g, bool chroma) {
  const int16x8_t s = vreinterpretq_s16_u16(v);
  if (!chroma) return vreinterpretq_u16_s16(vmlaq_s16(vqrdmulhq_s16(s, g.part), s, g.whole));
  // Chroma about 128, raised to 0.
  const int16x8_t c = vdupq_n_s16(128), d = vsubq_s16(s, c);
  const int16x8_t u = vaddq_s16(vmlaq_s16(vqrdmulhq_s16(d, g.part), d, g.whole), c);
  return vreinterpretq_u16_s16(vmaxq_s16(u, vdupq_n_s16(0)));
}
// (s + 16384) >> 15 of 8 work words below 2^29.
inline uint16x8_t work_values(const uint32_t* w) {
  const uint32x4_t r = vdupq_n_u32(16384);
  return vcombine_u16(vshrn_n_u32(vaddq_u32(vld1q_u32(w), r), 15),
                      vshrn_n_u32(vaddq_u32(vld1q_u32(w + 4), r), 15));
}
// Whether all of n work words (a multiple of 4) lie below 2^bits.
inline bool words_below(const uint32_t* w, uint32_t n, unsigned bits) {
  uint32x4_t m = vdupq_n_u32(0);
  for (uint32_t e = 0; e < n; e += 4) m = vorrq_u32(m, vld1q_u32(w + e));
  const uint32x2_t h = vorr_u32(vget_low_u32(m), vget_high_u32(m));
  return ((vget_lane_u32(h, 0) | vget_lane_u32(h, 1)) >> bits) == 0;
}
// Weights of 8 samples of a run of width W (1 or 2) from element e, as 32-bit lanes.
template <int W>
inline uint32x4x2_t weights32(const uint32_t* unit, uint32_t e) {
  if constexpr (W == 1) {
    return uint32x4x2_t{{vld1q_u32(unit + e), vld1q_u32(unit + e + 4)}};
  } else {
    static_assert(W == 2);
    const uint32x4_t u = vld1q_u32(unit + e / 2);
    return vzipq_u32(u, u);
  }
}

// The vector rule's uniform blend of the first n samples (a multiple of 8) of a run of width W, for a
// gain g of 0 to 8355840; wv holds the run's 16-bit blend weights, unit the unit weights.
template <int W>
void uniform_rule_steps(uint8_t* ap, const uint8_t* np, const int16_t* wv, const uint32_t* unit, uint32_t n,
                        bool chroma, int32_t g) {
  if (g < kLaneGainLimit) {
    const LaneGain gl(g);
    for (uint32_t e = 0; e < n; e += 8) {
      uint16x8_t v = widen8(np + e);
      if (g != kAccumUnitGain) v = gain_lanes(v, gl, chroma);
      vst1_u8(ap + e, narrow8(blend_up(widen8(ap + e), v, vld1q_s16(wv + e))));
    }
    return;
  }
  const uint32x4_t gu = vdupq_n_u32(uint32_t(g));
  for (uint32_t e = 0; e < n; e += 8) {
    const uint32x4x2_t a = weights32<W>(unit, e);
    vst1_u8(ap + e, neon_uniform8(vld1_u8(ap + e), vld1_u8(np + e), chroma, gu, a.val[0], a.val[1]));
  }
}

// The blend rule's uniform blend of the first n samples of a run through unit-gain tables.
inline void uniform_even_steps(uint8_t* ap, const uint8_t* np, const int16_t* wv, uint32_t n) {
  for (uint32_t e = 0; e < n; e += 8)
    vst1_u8(ap + e, vmovn_u16(blend_even(widen8(ap + e), widen8(np + e), vld1q_s16(wv + e))));
}

// The vector rule's finish of the first n samples of a run of width W, for a gain g of 0 to 8355840;
// false, with nothing written, for work words beyond the lanes' reach: 16-bit lanes take words below
// 2^29 at gains up to 1.0 and words below 2^23 (all a block leaves) at gains below 64.0, 32-bit lanes
// words below 2^23 at every gain.
template <int W>
bool finish_rule_steps(uint8_t* ap, const uint32_t* wp, const int16_t* wv, const uint32_t* unit, uint32_t n,
                       bool chroma, int32_t g) {
  const bool small = words_below(wp, n, 23);
  if (g <= kAccumUnitGain ? small || words_below(wp, n, 29) : small && g < kLaneGainLimit) {
    const LaneGain gl(g);
    for (uint32_t e = 0; e < n; e += 8) {
      uint16x8_t v = work_values(wp + e);
      if (g != kAccumUnitGain) v = gain_lanes(v, gl, chroma);
      vst1_u8(ap + e, narrow8(blend_up(widen8(ap + e), v, vld1q_s16(wv + e))));
    }
    return true;
  }
  if (!small) return false;
  const uint32x4_t gu = vdupq_n_u32(uint32_t(g));
  for (uint32_t e = 0; e < n; e += 8) {
    const uint32x4x2_t a = weights32<W>(unit, e);
    vst1_u8(ap + e, neon_finish8(vld1_u8(ap + e), wp + e, chroma, gu, a.val[0], a.val[1]));
  }
  return true;
}

// The blend rule's finish of the first n samples of a run through unit-gain tables: the table value is
// the work value rounded to even and limited to 255. A tie's value rounded up is odd (its integer part is
// even), and the value rounded to even one less.
inline void finish_even_steps(uint8_t* ap, const uint32_t* wp, const int16_t* wv, uint32_t n) {
  if (words_below(wp, n, 29)) {
    for (uint32_t e = 0; e < n; e += 8) {
      const uint16x8_t low = vcombine_u16(vmovn_u32(vld1q_u32(wp + e)), vmovn_u32(vld1q_u32(wp + e + 4)));
      const uint16x8_t v = vaddq_u16(work_values(wp + e), vceqq_u16(low, vdupq_n_u16(0x4000)));
      const uint16x8_t t = vreinterpretq_u16_s16(vminq_s16(vreinterpretq_s16_u16(v), vdupq_n_s16(255)));
      vst1_u8(ap + e, vmovn_u16(blend_even(widen8(ap + e), t, vld1q_s16(wv + e))));
    }
    return;
  }
  const uint32x4_t low16 = vdupq_n_u32(0xFFFF), half = vdupq_n_u32(16384);
  for (uint32_t e = 0; e < n; e += 8) {
    const uint32x4_t s0 = vld1q_u32(wp + e), s1 = vld1q_u32(wp + e + 4);
    const uint16x8_t tie = vcombine_u16(vmovn_u32(vceqq_u32(vandq_u32(s0, low16), half)),
                                        vmovn_u32(vceqq_u32(vandq_u32(s1, low16), half)));
    // The value rounded up, limited to 65535.
    uint16x8_t v = vcombine_u16(vqrshrn_n_u32(s0, 15), vqrshrn_n_u32(s1, 15));
    v = vminq_u16(vaddq_u16(v, tie), vdupq_n_u16(255));
    vst1_u8(ap + e, vmovn_u16(blend_even(widen8(ap + e), v, vld1q_s16(wv + e))));
  }
}

// m x sample into (or added to) 8 words, for masks of at most 65535.
template <class T, bool Add>
inline void weigh_steps(uint32_t* dst, const uint8_t* src, const uint16_t* wv, uint32_t n) {
  for (uint32_t e = 0; e < n; e += 8) {
    uint16x8_t v;
    if constexpr (sizeof(T) == 1) {
      v = widen8(src + e);
    } else {
      v = vreinterpretq_u16_u8(vld1q_u8(src + 2 * e));
    }
    const uint16x8_t m = vld1q_u16(wv + e);
    uint32x4_t lo, hi;
    if constexpr (Add) {
      lo = vmlal_u16(vld1q_u32(dst + e), vget_low_u16(v), vget_low_u16(m));
      hi = vmlal_u16(vld1q_u32(dst + e + 4), vget_high_u16(v), vget_high_u16(m));
    } else {
      lo = vmull_u16(vget_low_u16(v), vget_low_u16(m));
      hi = vmull_u16(vget_high_u16(v), vget_high_u16(m));
    }
    vst1q_u32(dst + e, lo);
    vst1q_u32(dst + e + 4, hi);
  }
}

// Asks for the accumulator samples of a run of unit row j ahead of their use: the rows of a block lie
// a frame width apart, beyond what the loads of one row let the processor fetch in time.
template <class L, int K, int W>
inline void prefetch_run(const Image* acc, uint32_t j, int32_t x0, int32_t y0, int64_t aw, uint32_t nu) {
  const uint8_t* p =
      plane_of(acc, L::plane(K)) + int64_t(sizeof(typename L::T)) * L::off(K, 0, j, x0, y0, aw);
  const uint32_t bytes = uint32_t(sizeof(typename L::T)) * W * nu;
  for (uint32_t o = 0; o < bytes; o += 64) __builtin_prefetch(p + o, 1);
  if (bytes > 0) __builtin_prefetch(p + bytes - 1, 1);
}

// The unit values of a row, and their 16-bit spreads for the run widths of the layout: the masks
// themselves (Exact), or blend weights with 32767 standing in for 32768.
template <class L, bool Exact>
struct RowUnits {
  using S = std::conditional_t<Exact, uint16_t, int16_t>;
  uint32_t unit[kMaxUnits];
  S spread1[run_widths<L>() & 2 ? kMaxUnits : 1];
  S spread2[run_widths<L>() & 4 ? 2 * kMaxUnits : 1];
  S spread4[run_widths<L>() & 16 ? 4 * kMaxUnits : 1];
  void fill(uint32_t nu, uint32_t s, uint32_t j, const int32_t* w, bool spread) {
    row_units(unit, nu, s, j, w);
    if (!spread) return;
    if constexpr ((run_widths<L>() & 2) != 0) spread_units<1>(spread1, unit, nu);
    if constexpr ((run_widths<L>() & 4) != 0) spread_units<2>(spread2, unit, nu);
    if constexpr ((run_widths<L>() & 16) != 0) spread_units<4>(spread4, unit, nu);
  }
  template <int W>
  const S* spread() const {
    if constexpr (W == 1) {
      return spread1;
    } else if constexpr (W == 2) {
      return spread2;
    } else {
      static_assert(W == 4);
      return spread4;
    }
  }

 private:
  template <int W>
  static void spread_units(S* out, const uint32_t* units, uint32_t nu) {
    for (uint32_t i = 0; i < nu; ++i) {
      const S v = S(Exact || units[i] < 32767 ? units[i] : 32767);
      for (int q = 0; q < W; ++q) out[W * i + q] = v;
    }
  }
};

template <class L, bool Rule>
void accum_uniform(ImageStab3Accum* a, const Image* nf, const int32_t* origin, const int32_t* vectors,
                   int32_t w, int32_t h, const int32_t* weights) {
  using T = typename L::T;
  if (h < 2 || !tables_ready<L>(a)) return;
  const uint32_t nu = uint32_t(w) >> 1, nv = uint32_t(h) >> 1;
  const int32_t g = a->gain;
  if (nu > kMaxUnits || !q15_range(weights) || (Rule && (g < 0 || g > kVectorMaxGain))) {
    accum_uniform_rules<L, false, Rule>(a, nf, origin, vectors, w, h, weights);
    return;
  }
  const Image* acc = a->image;
  const RowTables<L> tables(a);
  // Unit-gain tables of 8-bit samples give each sample back (indexes past 255 do not occur).
  const bool unitTables = sizeof(T) == 1 && g == kAccumUnitGain;
  const bool steps = sizeof(T) == 1 && (Rule || unitTables);
  const uint32_t s = a->blockShift - 1;
  const int64_t aw = acc->width, fw = nf->width;
  const int32_t x0 = origin[0], y0 = origin[1], x = vectors[0], y = vectors[1];
  RowUnits<L, false> units;
  for (uint32_t j = 0; j < nv; ++j) {
    units.fill(nu, s, j, weights, steps);
    each_run<L>([&]<int K, int W>() {
      uint8_t* ap = plane_of(acc, L::plane(K)) + int64_t(sizeof(T)) * L::off(K, 0, j, x0, y0, aw);
      const uint8_t* np = plane_of(nf, L::plane(K)) + int64_t(sizeof(T)) * L::off(K, 0, j, x, y, fw);
      if (j + 1 < nv) {
        prefetch_run<L, K, W>(acc, j + 1, x0, y0, aw, nu);
        prefetch_run<L, K, W>(nf, j + 1, x, y, fw, nu);
      }
      uint32_t i = 0;
      if constexpr (sizeof(T) == 1) {
        const uint32_t n = (W * nu) & ~7u;
        if constexpr (Rule) {
          uniform_rule_steps<W>(ap, np, units.template spread<W>(), units.unit, n, L::chroma(K), g);
          i = n / W;
        } else {
          if (unitTables) {
            uniform_even_steps(ap, np, units.template spread<W>(), n);
            i = n / W;
          }
        }
      }
      each_sample<W>(i, nu, units.unit, [&](int64_t e, int q, uint32_t wt) {
        const uint32_t n = tables(run_chroma<L, K, W>(q), ld<T>(np, e));
        st<T>(ap, e, q15_even32(wt * n + (32768 - wt) * ld<T>(ap, e)));
      });
    });
  }
}

template <class L, bool Add>
void accum_vector(ImageStab3Accum* a, const Image* nf, const int32_t* vec, int32_t w, int32_t h,
                  const int32_t* masks, int32_t worker) {
  using T = typename L::T;
  uint32_t* wb = work_buffer(a, worker);
  if (h < 2 || wb == nullptr) return;
  w = clip_extent(a, w);
  h = clip_extent(a, h);
  const uint32_t nu = uint32_t(w) >> 1, nv = uint32_t(h) >> 1;
  if (nu > kMaxUnits) {
    accum_vector_rules<L, false, Add>(a, nf, vec, w, h, masks, worker);
    return;
  }
  // Masks of 0 to 32768 keep the interpolated masks within 16 bits.
  const bool steps = q15_range(masks);
  const uint32_t s = a->blockShift - 1;
  const int64_t fw = nf->width;
  const int32_t x = vec[0], y = vec[1];
  RowUnits<L, true> units;
  for (uint32_t j = 0; j < nv; ++j) {
    units.fill(nu, s, j, masks, steps);
    each_run<L>([&]<int K, int W>() {
      const uint8_t* src = plane_of(nf, L::plane(K)) + int64_t(sizeof(T)) * L::off(K, 0, j, x, y, fw);
      uint32_t* dst = wb + L::word(K, 0, j, w, h);
      uint32_t i = 0;
      if (steps) {
        const uint32_t n = (W * nu) & ~7u;
        weigh_steps<T, Add>(dst, src, units.template spread<W>(), n);
        i = n / W;
      }
      each_sample<W>(i, nu, units.unit,
                     [&](int64_t e, int, uint32_t m) { dst[e] = (Add ? dst[e] : 0) + m * ld<T>(src, e); });
    });
  }
}

template <class L, bool Rule, int Variant = 0>
void accum_finish(ImageStab3Accum* a, const int32_t* origin, int32_t w, int32_t h, const int32_t* weights,
                  int32_t worker) {
  using T = typename L::T;
  const uint32_t* wb = work_buffer(a, worker);
  if (h < 2 || wb == nullptr || !tables_ready<L>(a)) return;
  w = clip_extent(a, w);
  h = clip_extent(a, h);
  const uint32_t nu = uint32_t(w) >> 1, nv = uint32_t(h) >> 1;
  const int32_t g = a->gain;
  if (nu > kMaxUnits || !q15_range(weights) || (Rule && (g < 0 || g > kVectorMaxGain))) {
    accum_finish_rules<L, Rule, Variant>(a, origin, w, h, weights, worker);
    return;
  }
  const Image* acc = a->image;
  const RowTables<L> tables(a);
  const bool unitTables = sizeof(T) == 1 && g == kAccumUnitGain;
  const bool steps = sizeof(T) == 1 && (Rule || unitTables);
  const uint32_t s = a->blockShift - 1;
  const int64_t aw = acc->width;
  const int32_t x0 = origin[0], y0 = origin[1];
  RowUnits<L, false> units;
  for (uint32_t j = 0; j < nv; ++j) {
    units.fill(nu, s, j, weights, steps);
    each_run<L>([&]<int K, int W>() {
      uint8_t* ap = plane_of(acc, L::plane(K)) + int64_t(sizeof(T)) * L::off(K, 0, j, x0, y0, aw);
      if (j + 1 < nv) prefetch_run<L, K, W>(acc, j + 1, x0, y0, aw, nu);
      const uint32_t* wp = wb + L::word(K, 0, j, w, h);
      uint32_t i = 0;
      if constexpr (sizeof(T) == 1) {
        const uint32_t n = (W * nu) & ~7u;
        if constexpr (Rule) {
          if (!finish_rule_steps<W>(ap, wp, units.template spread<W>(), units.unit, n, L::chroma(K), g)) {
            // Words no block leaves: the vector rule one sample at a time, in 32-bit arithmetic.
            each_sample<W>(i, n / W, units.unit, [&](int64_t e, int, uint32_t wt) {
              const uint32_t v = vector_gain(L::chroma(K), uint32_t((uint64_t(wp[e]) + 16384) >> 15), g);
              const uint32_t r = (wt * v + (32768 - wt) * ld<T>(ap, e) + 16384) >> 15;
              st<T>(ap, e, r > 255 ? 255 : r);
            });
          }
          i = n / W;
        } else {
          if (unitTables) {
            finish_even_steps(ap, wp, units.template spread<W>(), n);
            i = n / W;
          }
        }
      }
      each_sample<W>(i, nu, units.unit, [&](int64_t e, int q, uint32_t wt) {
        const uint32_t n = tables(run_chroma<L, K, W>(q), q15_even32(wp[e]));
        st<T>(ap, e, q15_even32((32768 - wt) * ld<T>(ap, e) + wt * n));
      });
    });
  }
}

// ---- Block noise filter (slot 51).

enum class NoiseKind { luma_plane, packed, bayer };

template <NoiseKind K, bool HalfUp, class T = uint8_t, unsigned Bits = 8, int Y0 = 0, int Y1 = 0>
ErrorCode reduce_noise_block(ImageStab3Accum* a, const int32_t* rect, uint32_t level) {
  const Image* acc = a->image;
  if (acc == nullptr || a->diffWeightTable == nullptr || a->diffWeightRows == 0) return VNR_OK;
  if (level >= a->diffWeightRows) level = a->diffWeightRows - 1;
  const uint8_t* row = a->diffWeightTable + size_t(512) * level;
  const int32_t w = acc->width, h = acc->height;
  const int32_t ax = a->alignMaskX, ay = a->alignMaskY;
  auto mn = [](int32_t p, int32_t q) { return p < q ? p : q; };
  auto mx = [](int32_t p, int32_t q) { return p > q ? p : q; };
  const int32_t xs = ax & mn(mx(rect[0], 2) + ~ax, w - 2);
  const int32_t xe = ax & mn(mx(rect[0], rect[2]), w - 2);
  const int32_t ys = ay & mn(mx(rect[1], 2) + ~ay, h - 2);
  const int32_t ye = ay & mn(mx(rect[1], rect[3]), h - 2);
  if (ys >= ye) return VNR_OK;
  constexpr int32_t kd = K == NoiseKind::bayer ? 2 : 1;
  uint8_t* p = acc->dat0;
  auto at = [w](int32_t x, int32_t y) -> int64_t {
    if constexpr (K == NoiseKind::packed) {
      return int64_t(y) * 2 * w + int64_t(x >> 1) * 4 + ((x & 1) ? Y1 : Y0);
    } else {
      return int64_t(y) * w + x;
    }
  };
  auto filter = [&](int32_t x, int32_t y) {
    const int64_t o = at(x, y);
    const uint32_t c = ld<T>(p, o);
    const uint32_t nb[4] = {ld<T>(p, at(x - kd, y)), ld<T>(p, at(x, y - kd)), ld<T>(p, at(x + kd, y)),
                            ld<T>(p, at(x, y + kd))};
    uint32_t n = 256, sum = 256 * c;
    for (uint32_t q : nb) {
      const int32_t d = int32_t(q) - int32_t(c);
      const uint32_t wt = (d < -255 || d > 255) ? 0 : row[256 + d];
      n += wt;
      sum += wt * q;
    }
    uint32_t out;
    if constexpr (Bits == 8) {
      const uint64_t prod = uint64_t(sum) * a->recipTable[n];
      out = HalfUp ? uint32_t((prod + (1u << 23)) >> 24) : uint32_t(div_pow2_even(prod, 24));
    } else {
      // The product is formed in 64 bits; near full scale the quotient can round past the 16-bit
      // range (65536 or more), so it is limited to the largest sample.
      const uint64_t prod = uint64_t(sum >> (Bits - 8)) * a->recipTable[n];
      const uint64_t q = div_pow2_even(prod, 32 - Bits);
      out = uint32_t(q > 0xFFFF ? 0xFFFF : q);
    }
    st<T>(p, o, out);
  };
  for (int32_t y = ys; y < ye; y += 2) {
    for (int32_t x = xs; x < xe; x += 2) {
      filter(x, y);
      filter(x + 1, y);
      filter(x, y + 1);
      filter(x + 1, y + 1);
    }
  }
  return VNR_OK;
}

// ---- Kernel sets.

constexpr bool kVec420 = kImageStabProfile.accum_vector_forms_420;
constexpr bool kHalfUp420 = kImageStabProfile.accum_noise_half_up_420;

// The forms of a set: the row kernels (what the sets install), the rules as written (the same samples
// and words), and the rules with the vector forms of the photo stabiliser build replaced by the scalar
// rules.
enum class Form { rows, rules, scalar };

// Slots shared by every layout description: ghost tests, uniform, per-vector and finish kernels. Vec:
// the layout has the vector forms.
template <class L, Form F, bool Vec>
constexpr void fill_block_slots(ImageStab3AccumKernels& k) {
  constexpr bool rule = Vec && F != Form::scalar;
  k.isGhostBlock = &is_ghost_block<L, false>;
  k.isGhostBlockHalf = &is_ghost_block<L, true>;
  if constexpr (F == Form::rows) {
    k.accumBlockUniform = &accum_uniform<L, rule>;
    k.accumBlockFirst = &accum_vector<L, false>;
    k.accumBlockAdd = &accum_vector<L, true>;
    k.accumBlockFinish = &accum_finish<L, rule>;
  } else {
    k.accumBlockUniform = &accum_uniform_rules<L, false, rule>;
    k.accumBlockFirst = &accum_vector_rules<L, false, false>;
    k.accumBlockAdd = &accum_vector_rules<L, false, true>;
    k.accumBlockFinish = &accum_finish_rules<L, rule>;
  }
  k.accumBlockUniformHalf = &accum_uniform_rules<L, true, false>;
  k.accumBlockFirstHalf = &accum_vector_rules<L, true, false>;
  k.accumBlockAddHalf = &accum_vector_rules<L, true, true>;
  k.accumBlockFinishHalf = k.accumBlockFinish;
}

template <class L, Form F>
constexpr void fill_packed(ImageStab3AccumKernels& k) {
  fill_block_slots<L, F, false>(k);
  // Full-resolution sums treat the four bytes of a group alike: one kernel for every order.
  if constexpr (F == Form::rows) {
    k.accumBlockFirst = &accum_vector<Yuv422I_YUYV, false>;
    k.accumBlockAdd = &accum_vector<Yuv422I_YUYV, true>;
  } else {
    k.accumBlockFirst = &accum_vector_rules<Yuv422I_YUYV, false, false>;
    k.accumBlockAdd = &accum_vector_rules<Yuv422I_YUYV, false, true>;
  }
  k.shrink2 = &shrink2<ShrinkKind::packed, uint8_t, L::kY0, L::kY1, L::kC0, L::kC1>;
  k.copyWithGain = &copy_with_gain<CopyKind::packed, false, uint8_t, L::kY0, L::kY1, L::kC0, L::kC1>;
  k.reduceNoiseBlock[0] = &reduce_noise_block<NoiseKind::packed, false, uint8_t, 8, L::kY0, L::kY1>;
}

template <class L, Form F, GainKind G, unsigned Bits>
constexpr void fill_bayer(ImageStab3AccumKernels& k) {
  using T = typename L::T;
  // The colour order plays no part outside the ghost test.
  using R = Bayer<T, false>;
  fill_block_slots<R, F, false>(k);
  k.isGhostBlock = &is_ghost_block<L, false>;
  k.isGhostBlockHalf = &is_ghost_block<L, true>;
  k.setGain = &set_gain<G>;
  k.shrink2 = &shrink2<ShrinkKind::bayer, T>;
  k.copyWithGain = &copy_with_gain<CopyKind::bayer, false, T>;
  // Slot 50 holds a kernel of its own that computes what slot 49 computes.
  if constexpr (F == Form::rows) {
    k.accumBlockFinishHalf = &accum_finish<R, false, 1>;
  } else {
    k.accumBlockFinishHalf = &accum_finish_rules<R, false, 1>;
  }
  k.reduceNoiseBlock[0] = &reduce_noise_block<NoiseKind::bayer, false, T, Bits>;
}

template <Form F>
constexpr ImageStab3AccumKernels make_set(AccumSet set) {
  // The first-frame copy's vector form gives the scalar bytes; the rule forms keep it.
  constexpr bool v = F != Form::scalar && kVec420;
  ImageStab3AccumKernels k{};
  k.setGain = &set_gain<GainKind::yuv>;
  switch (set) {
    case AccumSet::Ycc420SP:
    case AccumSet::Ycc420SP_VU:
      fill_block_slots<Ycc420SP, F, kVec420>(k);
      k.shrink2 = &shrink2<ShrinkKind::sp420>;
      k.copyWithGain = &copy_with_gain<CopyKind::sp420, v>;
      k.reduceNoiseBlock[0] = &reduce_noise_block<NoiseKind::luma_plane, kHalfUp420>;
      break;
    case AccumSet::Ycc422SP:
    case AccumSet::Ycc422SP_VU:
      fill_block_slots<Ycc422SP, F, false>(k);
      k.shrink2 = &shrink2<ShrinkKind::sp422>;
      k.copyWithGain = &copy_with_gain<CopyKind::sp422, false>;
      k.reduceNoiseBlock[0] = &reduce_noise_block<NoiseKind::luma_plane, false>;
      break;
    case AccumSet::Yuv420P:
      fill_block_slots<Yuv420P, F, kVec420>(k);
      k.shrink2 = &shrink2<ShrinkKind::p420>;
      k.copyWithGain = &copy_with_gain<CopyKind::p420, v>;
      k.reduceNoiseBlock[0] = &reduce_noise_block<NoiseKind::luma_plane, kHalfUp420>;
      break;
    case AccumSet::Yuv422I_YUYV:
      fill_packed<Yuv422I_YUYV, F>(k);
      break;
    case AccumSet::Yuv422I_YYUV:
      fill_packed<Yuv422I_YYUV, F>(k);
      break;
    case AccumSet::Yuv422I_VYUY:
      fill_packed<Yuv422I_VYUY, F>(k);
      break;
    case AccumSet::Yuv422I_VUYY:
      fill_packed<Yuv422I_VUYY, F>(k);
      break;
#if VNR_ISTAB_HAS_BAYER_SETS
    case AccumSet::Bayer8_RGGB:
      fill_bayer<Bayer8_RGGB, F, GainKind::bayer8, 8>(k);
      break;
    case AccumSet::Bayer8_GRBG:
      fill_bayer<Bayer8_GRBG, F, GainKind::bayer8, 8>(k);
      break;
    case AccumSet::Bayer10_RGGB:
      fill_bayer<Bayer16_RGGB, F, GainKind::bayer10, 10>(k);
      break;
    case AccumSet::Bayer10_GRBG:
      fill_bayer<Bayer16_GRBG, F, GainKind::bayer10, 10>(k);
      break;
    case AccumSet::Bayer12_RGGB:
      fill_bayer<Bayer16_RGGB, F, GainKind::bayer12, 12>(k);
      break;
    case AccumSet::Bayer12_GRBG:
      fill_bayer<Bayer16_GRBG, F, GainKind::bayer12, 12>(k);
      break;
    case AccumSet::Bayer16_RGGB:
      fill_bayer<Bayer16_RGGB, F, GainKind::bayer16, 16>(k);
      break;
    case AccumSet::Bayer16_GRBG:
      fill_bayer<Bayer16_GRBG, F, GainKind::bayer16, 16>(k);
      break;
#endif
    default:
      return ImageStab3AccumKernels{};
  }
  return k;
}

// The kernels of a set, as written: what its exported names are.
template <AccumSet S>
constexpr ImageStab3AccumKernels kSetKernels = make_set<Form::rows>(S);

}  // namespace

AccumSet accum_set_of_format(int32_t format) {
  switch (format) {
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
      return AccumSet::Ycc420SP;
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return AccumSet::Ycc420SP_VU;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
      return AccumSet::Ycc422SP;
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return AccumSet::Ycc422SP_VU;
    case IMAGE_FORMAT_YUV420_PLANAR:
      return AccumSet::Yuv420P;
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      return AccumSet::Yuv422I_YUYV;
    case IMAGE_FORMAT_YUV422_YYUV:
    case IMAGE_FORMAT_YUV422_YYVU:
      return AccumSet::Yuv422I_YYUV;
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      return AccumSet::Yuv422I_VYUY;
    case IMAGE_FORMAT_YUV422_VUYY:
    case IMAGE_FORMAT_YUV422_UVYY:
      return AccumSet::Yuv422I_VUYY;
#if VNR_ISTAB_HAS_BAYER_SETS
    case IMAGE_FORMAT_BAYER8_RGGB:
    case IMAGE_FORMAT_BAYER8_BGGR:
      return AccumSet::Bayer8_RGGB;
    case IMAGE_FORMAT_BAYER8_GRBG:
    case IMAGE_FORMAT_BAYER8_GBRG:
      return AccumSet::Bayer8_GRBG;
    case IMAGE_FORMAT_BAYER10_UNPACKED_RGGB:
    case IMAGE_FORMAT_BAYER10_UNPACKED_BGGR:
      return AccumSet::Bayer10_RGGB;
    case IMAGE_FORMAT_BAYER10_UNPACKED_GRBG:
    case IMAGE_FORMAT_BAYER10_UNPACKED_GBRG:
      return AccumSet::Bayer10_GRBG;
    case IMAGE_FORMAT_BAYER12_UNPACKED_RGGB:
    case IMAGE_FORMAT_BAYER12_UNPACKED_BGGR:
      return AccumSet::Bayer12_RGGB;
    case IMAGE_FORMAT_BAYER12_UNPACKED_GRBG:
    case IMAGE_FORMAT_BAYER12_UNPACKED_GBRG:
      return AccumSet::Bayer12_GRBG;
    case IMAGE_FORMAT_BAYER16_RGGB:
    case IMAGE_FORMAT_BAYER16_BGGR:
      return AccumSet::Bayer16_RGGB;
    case IMAGE_FORMAT_BAYER16_GRBG:
    case IMAGE_FORMAT_BAYER16_GBRG:
      return AccumSet::Bayer16_GRBG;
#endif
    default:
      return AccumSet::none;
  }
}

ImageStab3AccumKernels accum_kernel_set(AccumSet set) {
  // Slot 50 of a YUV set holds its slot-49 kernel, a Bayer set's its own.
#define VNR_ACCUM_EXPORTED_SET(set, finishHalf)                                 \
  case AccumSet::set:                                                           \
    return ImageStab3AccumKernels{&ImageStab3Accum_setGain_##set,               \
                                  &ImageStab3Accum_shrink2_##set,               \
                                  &ImageStab3Accum_isGhostBlock_##set,          \
                                  &ImageStab3Accum_isGhostBlockHalf_##set,      \
                                  &ImageStab3Accum_copyWithGain_##set,          \
                                  nullptr,                                      \
                                  nullptr,                                      \
                                  &ImageStab3Accum_accumBlockUniform_##set,     \
                                  &ImageStab3Accum_accumBlockUniformHalf_##set, \
                                  &ImageStab3Accum_accumBlockFirst_##set,       \
                                  &ImageStab3Accum_accumBlockFirstHalf_##set,   \
                                  &ImageStab3Accum_accumBlockAdd_##set,         \
                                  &ImageStab3Accum_accumBlockAddHalf_##set,     \
                                  &ImageStab3Accum_accumBlockFinish_##set,      \
                                  &ImageStab3Accum_##finishHalf##_##set,        \
                                  {&ImageStab3Accum_reduceNoiseBlock_##set, nullptr, nullptr, nullptr}};
#define VNR_ACCUM_EXPORTED_YUV_SET(set) VNR_ACCUM_EXPORTED_SET(set, accumBlockFinish)
#define VNR_ACCUM_EXPORTED_BAYER_SET(set) VNR_ACCUM_EXPORTED_SET(set, accumBlockFinishHalf)
  switch (set) {
    VNR_ACCUM_YUV_SETS(VNR_ACCUM_EXPORTED_YUV_SET)
    VNR_ACCUM_BAYER_SETS(VNR_ACCUM_EXPORTED_BAYER_SET)
    default:
      return ImageStab3AccumKernels{};
  }
#undef VNR_ACCUM_EXPORTED_BAYER_SET
#undef VNR_ACCUM_EXPORTED_YUV_SET
#undef VNR_ACCUM_EXPORTED_SET
}

ImageStab3AccumKernels accum_rules_kernel_set(AccumSet set) {
  return make_set<Form::rules>(set);
}

ImageStab3AccumKernels accum_scalar_kernel_set(AccumSet set) {
  return make_set<Form::scalar>(set);
}

}  // namespace vnr::VNR_INSTANCE::accum

// ---- The exported kernels.
//
// A kernel is defined once, under the name of the first set (in the order of AccumSet) that has it; the
// names of the other sets that share it are aliases of that symbol, so that each name is the very
// function its set's slot holds. Each alias checks at compile time that its set has the kernel of the set
// it names.

namespace vnr::VNR_INSTANCE {

// The 4:2:0 block noise filters of a build that rounds them half up are kernels apart from the 4:2:2
// ones; elsewhere the five planar-luma layouts share one.
static_assert(kImageStabProfile.accum_noise_half_up_420 == bool(VNR_ISTAB_NOISE_HALF_UP_420));

// A role: its result, its slot, its parameters and the arguments it hands on.
#define VNR_ACCUM_ROLE_setGain ErrorCode, setGain, (ImageStab3Accum * a, int32_t gain), (a, gain)
#define VNR_ACCUM_ROLE_shrink2 \
  ErrorCode, shrink2, (ImageStab3Accum * a, Image * dst, const Image* src), (a, dst, src)
#define VNR_ACCUM_GHOST_ROLE(slot)                                                                   \
  int32_t, slot,                                                                                     \
      (ImageStab3Accum * a, const Image* nf, int32_t accX, int32_t accY, int32_t newX, int32_t newY, \
       int32_t w, int32_t h, int32_t threshold),                                                     \
      (a, nf, accX, accY, newX, newY, w, h, threshold)
#define VNR_ACCUM_ROLE_isGhostBlock VNR_ACCUM_GHOST_ROLE(isGhostBlock)
#define VNR_ACCUM_ROLE_isGhostBlockHalf VNR_ACCUM_GHOST_ROLE(isGhostBlockHalf)
#define VNR_ACCUM_ROLE_copyWithGain \
  void, copyWithGain, (ImageStab3Accum * a, const Image* nf, uint32_t y0, uint32_t y1), (a, nf, y0, y1)
#define VNR_ACCUM_UNIFORM_ROLE(slot)                                                                   \
  void, slot,                                                                                          \
      (ImageStab3Accum * a, const Image* nf, const int32_t* origin, const int32_t* vectors, int32_t w, \
       int32_t h, const int32_t* weights),                                                             \
      (a, nf, origin, vectors, w, h, weights)
#define VNR_ACCUM_ROLE_accumBlockUniform VNR_ACCUM_UNIFORM_ROLE(accumBlockUniform)
#define VNR_ACCUM_ROLE_accumBlockUniformHalf VNR_ACCUM_UNIFORM_ROLE(accumBlockUniformHalf)
#define VNR_ACCUM_VECTOR_ROLE(slot)                                                                          \
  void, slot,                                                                                                \
      (ImageStab3Accum * a, const Image* nf, const int32_t* vec, int32_t w, int32_t h, const int32_t* masks, \
       int32_t worker),                                                                                      \
      (a, nf, vec, w, h, masks, worker)
#define VNR_ACCUM_ROLE_accumBlockFirst VNR_ACCUM_VECTOR_ROLE(accumBlockFirst)
#define VNR_ACCUM_ROLE_accumBlockFirstHalf VNR_ACCUM_VECTOR_ROLE(accumBlockFirstHalf)
#define VNR_ACCUM_ROLE_accumBlockAdd VNR_ACCUM_VECTOR_ROLE(accumBlockAdd)
#define VNR_ACCUM_ROLE_accumBlockAddHalf VNR_ACCUM_VECTOR_ROLE(accumBlockAddHalf)
#define VNR_ACCUM_FINISH_ROLE(slot)                                                              \
  void, slot,                                                                                    \
      (ImageStab3Accum * a, const int32_t* origin, int32_t w, int32_t h, const int32_t* weights, \
       int32_t worker),                                                                          \
      (a, origin, w, h, weights, worker)
#define VNR_ACCUM_ROLE_accumBlockFinish VNR_ACCUM_FINISH_ROLE(accumBlockFinish)
#define VNR_ACCUM_ROLE_accumBlockFinishHalf VNR_ACCUM_FINISH_ROLE(accumBlockFinishHalf)
#define VNR_ACCUM_ROLE_reduceNoiseBlock \
  ErrorCode, reduceNoiseBlock[0], (ImageStab3Accum * a, const int32_t* rect, uint32_t level), (a, rect, level)

#define VNR_ACCUM_CALL(m, ...) m(__VA_ARGS__)
#define VNR_ACCUM_SYMBOL(role, set) "vnr_" VNR_STR(VNR_INSTANCE) "_ImageStab3Accum_" #role "_" #set
#define VNR_ACCUM_SLOT(set, slot) accum::kSetKernels<accum::AccumSet::set>.slot

#define VNR_ACCUM_KERNEL_(role, set, R, slot, params, args) \
  R ImageStab3Accum_##role##_##set params {                 \
    return VNR_ACCUM_SLOT(set, slot) args;                  \
  }
#define VNR_ACCUM_ALIAS_(role, set, of, R, slot, params, args)                   \
  static_assert(VNR_ACCUM_SLOT(set, slot) == VNR_ACCUM_SLOT(of, slot),           \
                "ImageStab3Accum_" #role "_" #set " is not the kernel of " #of); \
  R ImageStab3Accum_##role##_##set params __attribute__((alias(VNR_ACCUM_SYMBOL(role, of))));
// The kernel of `set` in `role`, defined under its name.
#define VNR_ACCUM_KERNEL(role, set) VNR_ACCUM_CALL(VNR_ACCUM_KERNEL_, role, set, VNR_ACCUM_ROLE_##role)
// The name of `set` in `role` for the kernel defined under the name of `of`.
#define VNR_ACCUM_ALIAS(role, set, of) VNR_ACCUM_CALL(VNR_ACCUM_ALIAS_, role, set, of, VNR_ACCUM_ROLE_##role)

// clang-format off

// One gain kernel serves every YUV set.
VNR_ACCUM_KERNEL(setGain, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Ycc420SP_VU, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Ycc422SP, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Ycc422SP_VU, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Yuv420P, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Yuv422I_YUYV, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Yuv422I_YYUV, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Yuv422I_VYUY, Ycc420SP)
VNR_ACCUM_ALIAS(setGain, Yuv422I_VUYY, Ycc420SP)

// The planar and semi-planar layouts have a kernel each, the _VU twins sharing their U-V set's.
#define VNR_ACCUM_PLANAR_ROLE(role)                 \
  VNR_ACCUM_KERNEL(role, Ycc420SP)                  \
  VNR_ACCUM_ALIAS(role, Ycc420SP_VU, Ycc420SP)      \
  VNR_ACCUM_KERNEL(role, Ycc422SP)                  \
  VNR_ACCUM_ALIAS(role, Ycc422SP_VU, Ycc422SP)      \
  VNR_ACCUM_KERNEL(role, Yuv420P)

// The roles in which each packed order has a kernel of its own.
#define VNR_ACCUM_YUV_ROLE(role)                    \
  VNR_ACCUM_PLANAR_ROLE(role)                       \
  VNR_ACCUM_KERNEL(role, Yuv422I_YUYV)              \
  VNR_ACCUM_KERNEL(role, Yuv422I_YYUV)              \
  VNR_ACCUM_KERNEL(role, Yuv422I_VYUY)              \
  VNR_ACCUM_KERNEL(role, Yuv422I_VUYY)
VNR_ACCUM_YUV_ROLE(shrink2)
VNR_ACCUM_YUV_ROLE(isGhostBlock)
VNR_ACCUM_YUV_ROLE(isGhostBlockHalf)
VNR_ACCUM_YUV_ROLE(copyWithGain)
VNR_ACCUM_YUV_ROLE(accumBlockUniform)
VNR_ACCUM_YUV_ROLE(accumBlockUniformHalf)
VNR_ACCUM_YUV_ROLE(accumBlockFirstHalf)
VNR_ACCUM_YUV_ROLE(accumBlockAddHalf)
VNR_ACCUM_YUV_ROLE(accumBlockFinish)
#undef VNR_ACCUM_YUV_ROLE

// The full-resolution sums of the packed layouts treat the four bytes of a group alike.
#define VNR_ACCUM_YUV_SUM_ROLE(role)                \
  VNR_ACCUM_PLANAR_ROLE(role)                       \
  VNR_ACCUM_KERNEL(role, Yuv422I_YUYV)              \
  VNR_ACCUM_ALIAS(role, Yuv422I_YYUV, Yuv422I_YUYV) \
  VNR_ACCUM_ALIAS(role, Yuv422I_VYUY, Yuv422I_YUYV) \
  VNR_ACCUM_ALIAS(role, Yuv422I_VUYY, Yuv422I_YUYV)
VNR_ACCUM_YUV_SUM_ROLE(accumBlockFirst)
VNR_ACCUM_YUV_SUM_ROLE(accumBlockAdd)
#undef VNR_ACCUM_YUV_SUM_ROLE
#undef VNR_ACCUM_PLANAR_ROLE

// The block noise filter of the planar luma layouts, and of each packed order.
VNR_ACCUM_KERNEL(reduceNoiseBlock, Ycc420SP)
VNR_ACCUM_ALIAS(reduceNoiseBlock, Ycc420SP_VU, Ycc420SP)
#if VNR_ISTAB_NOISE_HALF_UP_420
VNR_ACCUM_KERNEL(reduceNoiseBlock, Ycc422SP)
VNR_ACCUM_ALIAS(reduceNoiseBlock, Ycc422SP_VU, Ycc422SP)
#else
VNR_ACCUM_ALIAS(reduceNoiseBlock, Ycc422SP, Ycc420SP)
VNR_ACCUM_ALIAS(reduceNoiseBlock, Ycc422SP_VU, Ycc420SP)
#endif
VNR_ACCUM_ALIAS(reduceNoiseBlock, Yuv420P, Ycc420SP)
VNR_ACCUM_KERNEL(reduceNoiseBlock, Yuv422I_YUYV)
VNR_ACCUM_KERNEL(reduceNoiseBlock, Yuv422I_YYUV)
VNR_ACCUM_KERNEL(reduceNoiseBlock, Yuv422I_VYUY)
VNR_ACCUM_KERNEL(reduceNoiseBlock, Yuv422I_VUYY)

#if VNR_ISTAB_HAS_BAYER_SETS
// The roles that follow the sample width alone: one kernel for the 8-bit sets, one for the 16-bit ones.
#define VNR_ACCUM_BAYER_WIDTH_ROLE(role)            \
  VNR_ACCUM_KERNEL(role, Bayer8_RGGB)               \
  VNR_ACCUM_ALIAS(role, Bayer8_GRBG, Bayer8_RGGB)   \
  VNR_ACCUM_KERNEL(role, Bayer10_RGGB)              \
  VNR_ACCUM_ALIAS(role, Bayer10_GRBG, Bayer10_RGGB) \
  VNR_ACCUM_ALIAS(role, Bayer12_RGGB, Bayer10_RGGB) \
  VNR_ACCUM_ALIAS(role, Bayer12_GRBG, Bayer10_RGGB) \
  VNR_ACCUM_ALIAS(role, Bayer16_RGGB, Bayer10_RGGB) \
  VNR_ACCUM_ALIAS(role, Bayer16_GRBG, Bayer10_RGGB)
VNR_ACCUM_BAYER_WIDTH_ROLE(shrink2)
VNR_ACCUM_BAYER_WIDTH_ROLE(copyWithGain)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockUniform)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockUniformHalf)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockFirst)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockFirstHalf)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockAdd)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockAddHalf)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockFinish)
VNR_ACCUM_BAYER_WIDTH_ROLE(accumBlockFinishHalf)
#undef VNR_ACCUM_BAYER_WIDTH_ROLE

// The ghost test follows the sample width and the colour order.
#define VNR_ACCUM_BAYER_ORDER_ROLE(role)            \
  VNR_ACCUM_KERNEL(role, Bayer8_RGGB)               \
  VNR_ACCUM_KERNEL(role, Bayer8_GRBG)               \
  VNR_ACCUM_KERNEL(role, Bayer10_RGGB)              \
  VNR_ACCUM_KERNEL(role, Bayer10_GRBG)              \
  VNR_ACCUM_ALIAS(role, Bayer12_RGGB, Bayer10_RGGB) \
  VNR_ACCUM_ALIAS(role, Bayer12_GRBG, Bayer10_GRBG) \
  VNR_ACCUM_ALIAS(role, Bayer16_RGGB, Bayer10_RGGB) \
  VNR_ACCUM_ALIAS(role, Bayer16_GRBG, Bayer10_GRBG)
VNR_ACCUM_BAYER_ORDER_ROLE(isGhostBlock)
VNR_ACCUM_BAYER_ORDER_ROLE(isGhostBlockHalf)
#undef VNR_ACCUM_BAYER_ORDER_ROLE

// The gain and the noise filter follow the bit depth.
#define VNR_ACCUM_BAYER_DEPTH_ROLE(role)            \
  VNR_ACCUM_KERNEL(role, Bayer8_RGGB)               \
  VNR_ACCUM_ALIAS(role, Bayer8_GRBG, Bayer8_RGGB)   \
  VNR_ACCUM_KERNEL(role, Bayer10_RGGB)              \
  VNR_ACCUM_ALIAS(role, Bayer10_GRBG, Bayer10_RGGB) \
  VNR_ACCUM_KERNEL(role, Bayer12_RGGB)              \
  VNR_ACCUM_ALIAS(role, Bayer12_GRBG, Bayer12_RGGB) \
  VNR_ACCUM_KERNEL(role, Bayer16_RGGB)              \
  VNR_ACCUM_ALIAS(role, Bayer16_GRBG, Bayer16_RGGB)
VNR_ACCUM_BAYER_DEPTH_ROLE(setGain)
VNR_ACCUM_BAYER_DEPTH_ROLE(reduceNoiseBlock)
#undef VNR_ACCUM_BAYER_DEPTH_ROLE
#endif

// clang-format on

}  // namespace vnr::VNR_INSTANCE
