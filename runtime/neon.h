// NEON intrinsics on every target: the processor's own on ARM, SIMDe's portable forms elsewhere, so a
// NEON kernel gives the same bytes on the native and the ARM build. Kernels include only this header.
#pragma once

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define VNR_NEON_NATIVE 1
#else
// No MMX forms: MMX registers alias the x87 stack and SIMDe's 64-bit forms leave them in use (no EMMS),
// so the next x87 instruction on the caller's thread (long double arithmetic, as in the standard random
// distributions) would compute NaN. The SSE2 and portable forms give the same lanes.
#define SIMDE_X86_MMX_NO_NATIVE
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#if defined(SIMDE_X86_MMX_NATIVE)
#error "the NEON forms must not compile to MMX"
#endif
#define VNR_NEON_NATIVE 0
#endif

#include <cstdint>

// Eight bytes taken from the sixteen at p by the byte indices of idx (an index above 15 gives 0): the
// gather of the table-driven row kernels.
inline uint8x8_t vnr_lookup16_u8(const uint8_t* p, uint8x8_t idx) {
  const uint8x16_t q = vld1q_u8(p);
  uint8x8x2_t t;
  t.val[0] = vget_low_u8(q);
  t.val[1] = vget_high_u8(q);
  return vtbl2_u8(t, idx);
}
