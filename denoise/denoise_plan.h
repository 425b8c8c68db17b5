// What the levels of a denoise object select for one call: kernel, thresholds, chroma passes and margin.
// Levels above the range are clamped in place where the instance stores them back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "denoise/profile.h"

namespace vnr::VNR_INSTANCE {

// The settings words the call reads, whatever the record form.
struct DenoiseSettings {
  int32_t spike, luma, chroma, lumaThreshold, lumaShift, chromaThreshold;
};

// What the levels select for one call.
struct DenoisePlan {
  int32_t kernel;  // 0, 3 or 5
  int32_t T, S, Tc;
  bool chroma;
  int32_t borderPasses, interiorPasses;
  int32_t margin;
  int32_t lumaLevel, chromaLevel;  // after clamping
};

inline DenoisePlan denoise_plan(DenoiseSettings* s) {
  constexpr DenoiseProfile P = kDenoiseProfile;
  DenoisePlan p{};
  if (P.clamps_levels) {
    if (s->luma > 4) s->luma = 4;
    if (s->chroma > 3) s->chroma = 3;
  }
  p.lumaLevel = s->luma;
  p.chromaLevel = s->chroma;
  if (s->luma >= 1 && s->luma <= 4) {
    const DenoiseLevel l = P.luma[s->luma - 1];
    p.kernel = l.kernel;
    p.T = l.T;
    p.S = l.S;
  }
  p.chroma = P.chroma_only_level_one ? s->chroma == 1 : (s->chroma >= 1 && s->chroma <= 3);
  if (p.chroma) {
    p.Tc = P.chroma_threshold[s->chroma - 1];
    p.interiorPasses = s->chroma + 1;
    p.borderPasses =
        (P.chroma_only_level_one || (P.border_once_at_level_one && s->chroma == 1)) ? 1 : s->chroma + 1;
  }
  if (p.chroma) {
    p.margin = 20;
  } else if (p.kernel != 0) {
    p.margin = P.margin_luma;
  } else if (s->spike != 0) {
    p.margin = P.margin_spike;
  } else {
    p.margin = P.margin_none;
  }
  return p;
}

// R[n] = 32768 / max(n, 1), truncated: the reciprocals by which the kernels normalise a weighted sum of n
// units.
constexpr int32_t denoise_reciprocal(int32_t n) {
  return 32768 / (n > 1 ? n : 1);
}

// W[d] = clamp((T - d) >> S, 0, 3) for d = 0 to 255, with an arithmetic shift.
inline void denoise_weight_table(int32_t T, int32_t S, int32_t* W) {
  const int32_t s = S < 0 ? 0 : S > 31 ? 31 : S;
  for (int32_t d = 0; d < 256; ++d) {
    const int32_t v = (T - d) >> s;
    W[d] = v < 0 ? 0 : v > 3 ? 3 : v;
  }
}

// The photo stabiliser's threshold maps: for each group of four luma pixels of a row, e = frames - 1 -
// the accumulation byte of its block; luma thresholds T + ((gain * e) >> 2) for the group's pixels and
// chroma thresholds Tc + ((gain * e) >> 2) for its two chroma columns, clamped to 0..255. The luma map
// has rows of w bytes, the chroma map rows of w >> 1.
inline void denoise_threshold_maps(const uint8_t* acc, ptrdiff_t accPitch, int32_t shift, int32_t frames,
                                   int32_t w, int32_t h, int32_t T, int32_t Tc, int32_t lumaLevel,
                                   int32_t chromaLevel, uint8_t* lumaMap, uint8_t* chromaMap) {
  static constexpr int32_t kLumaMapGain[5] = {0, 6, 8, 10, 12};
  static constexpr int32_t kChromaMapGain[4] = {0, 6, 9, 12};
  const int32_t lg = kLumaMapGain[lumaLevel < 0 ? 0 : lumaLevel > 4 ? 4 : lumaLevel];
  const int32_t cg = kChromaMapGain[chromaLevel < 0 ? 0 : chromaLevel > 3 ? 3 : chromaLevel];
  const int32_t cw = w >> 1;
  auto clamp255 = [](int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* lrow = lumaMap + ptrdiff_t(y) * w;
    uint8_t* crow = chromaMap + ptrdiff_t(y) * cw;
    for (int32_t x = 0; x < w; x += 4) {
      const int32_t e = frames - 1 - acc[ptrdiff_t(y >> shift) * accPitch + (x >> shift)];
      const uint8_t lv = clamp255(T + ((lg * e) >> 2));
      const uint8_t cv = clamp255(Tc + ((cg * e) >> 2));
      for (int32_t i = x; i < x + 4 && i < w; ++i) lrow[i] = lv;
      for (int32_t i = x >> 1; i < (x >> 1) + 2 && i < cw; ++i) crow[i] = cv;
    }
  }
}

}  // namespace vnr::VNR_INSTANCE
