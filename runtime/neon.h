// NEON intrinsics on every target: the processor's own on ARM, SIMDe's portable forms elsewhere, so a
// NEON kernel gives the same bytes on the native and the ARM build. Kernels include only this header.
#pragma once

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define VNR_NEON_NATIVE 1
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#define VNR_NEON_NATIVE 0
#endif
