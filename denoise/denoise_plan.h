// What the levels of a denoise object select for one call: kernel, thresholds, chroma passes and margin.
// Levels above the range are clamped in place where the instance stores them back.
#pragma once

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

}  // namespace vnr::VNR_INSTANCE
