// The denoise runs of the benchmark, one function per instance, each compiled in its own instance.
#pragma once

#include <cstdint>

namespace denoise_bench {

// Denoises an NV21 frame (luma w x h, chroma pairs below) in place; workers -1 = all.
void nightportrait_reduce(uint8_t* y, uint8_t* vu, int w, int h, int lumaLevel, int chromaLevel);
void hsw_reduce(uint8_t* y, uint8_t* vu, int w, int h);  // the multi-frame engine's settings
void szo_reduce(uint8_t* y, uint8_t* vu, int w, int h, int workers);

}  // namespace denoise_bench
