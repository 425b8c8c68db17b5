// The luma filters of the denoise kernels, written once over a luma view (a plane of its own, or the
// luma bytes of an interleaved 4:2:2 row) and used by both layouts' kernels.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "denoise/denoise_planes.h"

namespace vnr::VNR_INSTANCE {

// Luma of a plane of its own.
struct PlaneLuma {
  uint8_t* base;
  ptrdiff_t pitch;
  int32_t get(int32_t x, int32_t y) const { return base[ptrdiff_t(y) * pitch + x]; }
  void set(int32_t x, int32_t y, int32_t v) const { base[ptrdiff_t(y) * pitch + x] = uint8_t(v); }
};

// Luma of interleaved 4:2:2 groups: pixel x of a row at byte 4 (x >> 1) plus the Y0 or Y1 position.
struct InterleavedLuma {
  uint8_t* base;
  ptrdiff_t pitch;
  int32_t y0, y1;
  ptrdiff_t offset(int32_t x, int32_t y) const {
    return ptrdiff_t(y) * pitch + 4 * ptrdiff_t(x >> 1) + ((x & 1) != 0 ? y1 : y0);
  }
  int32_t get(int32_t x, int32_t y) const { return base[offset(x, y)]; }
  void set(int32_t x, int32_t y, int32_t v) const { base[offset(x, y)] = uint8_t(v); }
};

inline PlaneLuma plane_luma(const Image* im) {
  const DenoisePlane p = denoise_plane(im, 0);
  return {p.base, p.pitch};
}

// w(d) against a threshold: clamp((thr - d) >> S, 0, 3), arithmetic shift.
inline int32_t luma_weight(int32_t thr, int32_t d, int32_t S) {
  const int32_t s = S < 0 ? 0 : S > 31 ? 31 : S;
  return denoise_clamp((thr - d) >> s, 0, 3);
}

inline int32_t luma_normalise(const int32_t* R, int32_t n, int32_t s) {
  const int32_t v = (R[n] * s + 16384) >> 15;
  return v > 255 ? 255 : v;
}

// Mean of the three middle values of the five-point cross.
template <class V>
int32_t spike_sample(const V& v, int32_t x, int32_t y) {
  const int32_t a[5] = {v.get(x, y - 1), v.get(x - 1, y), v.get(x, y), v.get(x + 1, y), v.get(x, y + 1)};
  int32_t sum = 0, lo = 255, hi = 0;
  for (int32_t e : a) {
    sum += e;
    lo = e < lo ? e : lo;
    hi = e > hi ? e : hi;
  }
  const int32_t m = ((sum - lo - hi) * 10922 + 16384) >> 15;
  return m > 255 ? 255 : m;
}

struct LumaWeights {
  const int32_t* W;  // table of the call's threshold, or NULL: per-pixel threshold thr
  int32_t thr, S;
  int32_t operator()(int32_t d) const { return W != nullptr ? W[d] : luma_weight(thr, d, S); }
};

inline constexpr int8_t kK3Taps[8][2] = {{-3, -3}, {0, -3}, {3, -3}, {-3, 0},
                                         {3, 0},   {-3, 2}, {0, 2},  {3, 2}};
inline constexpr int8_t kK5Taps[8][2] = {{-5, -5}, {0, -5}, {5, -5}, {-2, 0},
                                         {3, 0},   {-3, 4}, {1, 4},  {4, 4}};
inline constexpr int8_t kK5Guide[6][2] = {{-2, 0}, {2, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// The range-weighted average of one sample over a tap list, against the reference r.
template <class V>
int32_t range_sample(const V& v, int32_t x, int32_t y, int32_t c, int32_t r, const int8_t (*taps)[2],
                     int32_t ntaps, const LumaWeights& weight, const int32_t* R, int32_t* n_out = nullptr,
                     int32_t* s_out = nullptr) {
  int32_t n = 3, s = 3 * c;
  for (int32_t i = 0; i < ntaps; ++i) {
    const int32_t t = v.get(x + taps[i][0], y + taps[i][1]);
    const int32_t w = weight(denoise_abs(t - r));
    n += w;
    s += w * t;
  }
  if (n_out != nullptr) *n_out = n;
  if (s_out != nullptr) *s_out = s;
  return luma_normalise(R, n, s);
}

template <int K, class V>
int32_t kernel_sample(const V& v, int32_t x, int32_t y, const LumaWeights& weight, const int32_t* R) {
  const int32_t c = v.get(x, y);
  if constexpr (K == 3) {
    return range_sample(v, x, y, c, c, kK3Taps, 8, weight, R);
  } else {
    int32_t g = 2 * c + 4;
    for (const auto& d : kK5Guide) g += v.get(x + d[0], y + d[1]);
    return range_sample(v, x, y, c, g >> 3, kK5Taps, 8, weight, R);
  }
}

// Visits [x0, x1) x [y0, y1) row by row from the left and stores f(x, y) at each sample. With Run > 0,
// runs of Run samples are all read before any is stored while at least Run (Strict: more than Run)
// samples of the row remain; the rest of a row goes one sample at a time.
template <int Run, bool Strict, class V, class F>
void luma_visit(const V& v, int32_t x0, int32_t y0, int32_t x1, int32_t y1, F&& f) {
  for (int32_t y = y0; y < y1; ++y) {
    int32_t x = x0;
    if constexpr (Run > 0) {
      for (; Strict ? x1 - x > Run : x1 - x >= Run; x += Run) {
        int32_t r[Run];
        for (int32_t l = 0; l < Run; ++l) r[l] = f(x + l, y);
        for (int32_t l = 0; l < Run; ++l) v.set(x + l, y, r[l]);
      }
    }
    for (; x < x1; ++x) v.set(x, y, f(x, y));
  }
}

// The run of the 4:2:0 luma kernels: eight samples while eight remain, in the vector instances.
inline constexpr int kRun420 = kDenoiseProfile.vector_order ? 8 : 0;

// The interior K3 or K5 over a rectangle: the call's weight table, or the pixel's map threshold.
template <int K, int Run, bool Strict, class V>
void luma_interior(const DenoiseLumaTask* t, const V& v, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int32_t* R = t->reciprocalTable;
#if VNR_DENOISE_THRESHOLD_MAPS
  const uint8_t* map = t->lumaThresholdMap;
  const ptrdiff_t mp = denoise_target(t)->width;
  luma_visit<Run, Strict>(v, x0, y0, x1, y1, [&](int32_t x, int32_t y) {
    return kernel_sample<K>(v, x, y, LumaWeights{nullptr, map[ptrdiff_t(y) * mp + x], t->S}, R);
  });
#else
  const LumaWeights weight{t->weightTable, t->T, t->S};
  luma_visit<Run, Strict>(v, x0, y0, x1, y1,
                          [&](int32_t x, int32_t y) { return kernel_sample<K>(v, x, y, weight, R); });
#endif
}

// One zone of the border frame: a tap list and, for K5, the six guide samples besides 2c.
struct FrameZone {
  int8_t taps[8][2];
  int32_t ntaps;
  int8_t guide[6][2];
};

// Zones of the five-pixel frame, in the order TL, TM, TR, ML, MR, BL, BM, BR.
inline constexpr FrameZone kK3Frame[8] = {
    {{{1, 0}, {3, 0}, {0, 2}, {1, 2}, {2, 2}}, 5, {}},
    {{{-3, 0}, {3, 0}, {-3, 2}, {0, 2}, {3, 2}}, 5, {}},
    {{{-3, 0}, {-1, 0}, {-2, 2}, {-1, 2}, {0, 2}}, 5, {}},
    {{{0, -3}, {1, -3}, {3, -3}, {1, 0}, {2, 0}, {0, 2}, {2, 2}, {4, 2}}, 8, {}},
    {{{-3, -3}, {-1, -3}, {0, -3}, {-2, 0}, {-1, 0}, {-4, 2}, {-2, 2}, {0, 2}}, 8, {}},
    {{{1, -3}, {2, -3}, {3, -3}, {1, 0}, {2, 0}}, 5, {}},
    {{{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {3, 0}}, 5, {}},
    {{{-3, -3}, {-1, -3}, {0, -3}, {-2, 0}, {-1, 0}}, 5, {}},
};
inline constexpr FrameZone kK5Frame[8] = {
    {{{1, 0}, {3, 0}, {1, 4}, {2, 4}, {4, 4}}, 5, {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {0, 2}}},
    {{{-2, 0}, {3, 0}, {-3, 4}, {1, 4}, {4, 4}}, 5, {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-1, 1}, {1, 1}}},
    {{{-2, 0}, {-1, 0}, {-4, 4}, {-3, 4}, {-1, 4}}, 5, {{-2, 0}, {-1, 0}, {-2, 1}, {-1, 1}, {0, 1}, {0, 2}}},
    {{{0, -5}, {1, -5}, {3, -5}, {1, 0}, {3, 0}, {0, 4}, {2, 4}, {4, 4}},
     8,
     {{0, -1}, {1, -1}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
    {{{-3, -5}, {-1, -5}, {0, -5}, {-3, 0}, {-1, 0}, {-4, 4}, {-2, 4}, {0, 4}},
     8,
     {{-1, -1}, {0, -1}, {-2, 0}, {-1, 0}, {-1, 1}, {0, 1}}},
    {{{1, -5}, {2, -5}, {4, -5}, {1, 0}, {3, 0}}, 5, {{0, -2}, {0, -1}, {1, -1}, {1, 0}, {2, 0}, {3, 0}}},
    {{{-3, -5}, {1, -5}, {4, -5}, {-2, 0}, {3, 0}}, 5, {{-1, -1}, {1, -1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}}},
    {{{-4, -5}, {-3, -5}, {-1, -5}, {-2, 0}, {-1, 0}},
     5,
     {{-2, -1}, {-1, -1}, {0, -2}, {0, -1}, {-2, 0}, {-1, 0}}},
};

// The 16-bit copy of the frame's results (video WDR build, only when a second image is given).
struct Frame16 {
  uint8_t* base;
  ptrdiff_t pitch;
};

inline Frame16 luma_frame_out16(const DenoiseLumaTask* t) {
#if defined(VNR_INSTANCE_wdr)
  if (t->second != nullptr && t->second->dat0 != nullptr) return {t->second->dat0, t->second->pitch0};
#else
  (void)t;
#endif
  return {nullptr, 0};
}

// The frame along the image edges, one sample at a time with fresh values, with the call's weight table:
// the top rows through TL, TM, TR; the middle rows through ML then MR; the bottom rows through BL, BM,
// BR. The side zones are `side` pixels wide; in the rows of the inner rectangle they stop at its edges,
// which its own stage filters.
template <int K, class V>
void luma_frame(const DenoiseLumaTask* t, const V& v, int32_t w, int32_t h, Frame16 out16, int32_t top,
                int32_t bottom, int32_t side) {
  const FrameZone* zones = K == 3 ? kK3Frame : kK5Frame;
  const LumaWeights weight{t->weightTable, t->T, t->S};
  const int32_t* R = t->reciprocalTable;
  auto one = [&](int32_t x, int32_t y, const FrameZone& z) {
    const int32_t c = v.get(x, y);
    int32_t r = c;
    if constexpr (K == 5) {
      int32_t g = 2 * c + 4;
      for (const auto& d : z.guide) g += v.get(x + d[0], y + d[1]);
      r = g >> 3;
    }
    int32_t n = 0, s = 0;
    v.set(x, y, range_sample(v, x, y, c, r, z.taps, z.ntaps, weight, R, &n, &s));
    if (out16.base != nullptr) {
      const int64_t wide = (int64_t(R[n]) * s + 64) >> 7;
      const uint16_t o = uint16_t(wide > 65535 ? 65535 : wide);
      __builtin_memcpy(out16.base + ptrdiff_t(y) * out16.pitch + 2 * ptrdiff_t(x), &o, 2);
    }
  };
  auto three = [&](int32_t y, const FrameZone* z3) {
    for (int32_t x = 0; x < side; ++x) one(x, y, z3[0]);
    for (int32_t x = side; x < w - side; ++x) one(x, y, z3[1]);
    for (int32_t x = w - side; x < w; ++x) one(x, y, z3[2]);
  };
  for (int32_t y = 0; y < top; ++y) three(y, zones);
  for (int32_t y = top; y < h - bottom; ++y) {
    const bool inner = y >= t->y0 && y < t->y1;
    const int32_t left = inner && t->x0 < side ? t->x0 : side;
    const int32_t right = inner && t->x1 > w - side ? t->x1 : w - side;
    for (int32_t x = 0; x < left; ++x) one(x, y, zones[3]);
    for (int32_t x = right; x < w; ++x) one(x, y, zones[4]);
  }
  for (int32_t y = h - bottom; y < h; ++y) three(y, zones + 5);
}

// The scalar luma kernel `kind` (1 spike removal, 3 K3, 5 K5) at sample (x, y) of view v, with the task's
// weight table or, with threshold maps, the sample's own threshold.
template <class V>
inline int32_t luma_sample(int32_t kind, const DenoiseLumaTask* t, const V& v, int32_t x, int32_t y) {
  if (kind == 1) return spike_sample(v, x, y);
  const int32_t* R = t->reciprocalTable;
#if VNR_DENOISE_THRESHOLD_MAPS
  const LumaWeights w{nullptr, t->lumaThresholdMap[ptrdiff_t(y) * denoise_target(t)->width + x], t->S};
#else
  const LumaWeights w{t->weightTable, t->T, t->S};
#endif
  return kind == 3 ? kernel_sample<3>(v, x, y, w, R) : kernel_sample<5>(v, x, y, w, R);
}

// Runs an interior-form luma kernel over the four bands between the inner rectangle and a margin of m
// samples along the image edges: above, below, left and right of the rectangle, in that order.
template <class Run>
inline void luma_border_bands(const DenoiseLumaTask* t, int32_t w, int32_t h, int32_t m, Run run) {
  run(m, m, w - m, t->y0);
  run(m, t->y1, w - m, h - m);
  run(m, t->y0, t->x0, t->y1);
  run(t->x1, t->y0, w - m, t->y1);
}

}  // namespace vnr::VNR_INSTANCE
