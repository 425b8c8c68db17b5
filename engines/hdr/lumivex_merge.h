// Exposure merging of the HDR engine: the root merge step, the pairwise merge with its plain or fine
// weight mask, the edge-aware mask pyramid and the final blend with its level stretch.
#pragma once

#include "engines/hdr/lumivex_core.h"

#define Lumivex_merge VNR_RENAME(Lumivex_merge)
#define Lumivexma2_VM_merge VNR_RENAME(Lumivexma2_VM_merge)
#define Lumivex_VM_merge2 VNR_RENAME(Lumivex_VM_merge2)
#define Lumivexma2_stepMerge VNR_RENAME(Lumivexma2_stepMerge)
#define Lumivex_stepMerge2 VNR_RENAME(Lumivex_stepMerge2)
#define Lumivexma2_makeMask VNR_RENAME(Lumivexma2_makeMask)
#define Lumivexma2_makeMaskRecursive VNR_RENAME(Lumivexma2_makeMaskRecursive)
#define Lumivex_doBlend VNR_RENAME(Lumivex_doBlend)
#define Lumivex_makeRampLut VNR_RENAME(Lumivex_makeRampLut)
#define Lumivex_getPercentile VNR_RENAME(Lumivex_getPercentile)
#define Lumivex_maskShrinkFactor VNR_RENAME(Lumivex_maskShrinkFactor)
#define Lumivex_stretchLimits VNR_RENAME(Lumivex_stretchLimits)

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode Lumivex_merge(Lumivex* core, Image* output, Image** frames, int32_t n);
VNR_API ErrorCode Lumivexma2_VM_merge(Lumivex* core);
VNR_API ErrorCode Lumivex_VM_merge2(Lumivex* core, Image* dst, Image* a, Image* b, int32_t last,
                                    int32_t index);
VNR_API ErrorCode Lumivexma2_stepMerge(Lumivex* core, void* args);
VNR_API ErrorCode Lumivex_stepMerge2(Lumivex* core, void* args);
VNR_API ErrorCode Lumivexma2_makeMask(Lumivex* core, Image* mask, const Image* source, int32_t factor,
                                      const uint8_t* lut);
VNR_API ErrorCode Lumivexma2_makeMaskRecursive(Lumivex* core, Image* level, int32_t minSize,
                                               const uint8_t* table, const uint8_t* lut);
VNR_API ErrorCode Lumivex_doBlend(Lumivex* core, Image* dst, const Image* a, const Image* b,
                                  const Image* mask, int32_t stretch);
VNR_API void Lumivex_makeRampLut(uint8_t* lut, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
VNR_API int32_t Lumivex_getPercentile(const int32_t* histogram, int32_t perMille);
// The pairwise mask shrink factor s of a frame size and smoothness (per mille).
int32_t Lumivex_maskShrinkFactor(int32_t width, int32_t height, int32_t smoothness);
// The stretch limits (luma low, high, chroma low, high) from a 1025-word statistics block and levels.
void Lumivex_stretchLimits(uint8_t* limits, const uint32_t* stats, int32_t lumaLevel, int32_t chromaLevel);

}  // namespace vnr::VNR_INSTANCE
