// Exported names of the pixel arithmetic, the blend and the conversions to 8 bits:
// vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Redirects the arithmetic, blend and conversion names to instance-specific ones through
// VNR_RENAME. Being object-like macros, they rewrite each later use of a name, in declarations,
// definitions and calls alike, so they have to come before the first declaration. A macro's own
// name is not expanded again inside its replacement, so the definitions do not recurse.
#define ImageProc_abs VNR_RENAME(ImageProc_abs)
#define ImageProc_add VNR_RENAME(ImageProc_add)
#define ImageProc_mla VNR_RENAME(ImageProc_mla)
#define ImageProc_sub VNR_RENAME(ImageProc_sub)
#define ImageProc_abssub VNR_RENAME(ImageProc_abssub)
#define ImageProc_mul VNR_RENAME(ImageProc_mul)
#define ImageProc_div VNR_RENAME(ImageProc_div)
#define ImageProc_max VNR_RENAME(ImageProc_max)
#define ImageProc_min VNR_RENAME(ImageProc_min)
#define ImageProc_n_sub VNR_RENAME(ImageProc_n_sub)
#define ImageProc_n_subr VNR_RENAME(ImageProc_n_subr)
#define ImageProc_n_add VNR_RENAME(ImageProc_n_add)
#define ImageProc_n_mul VNR_RENAME(ImageProc_n_mul)
#define ImageProc_n_max VNR_RENAME(ImageProc_n_max)
#define ImageProc_n_min VNR_RENAME(ImageProc_n_min)
#define ImageProc_n_shift VNR_RENAME(ImageProc_n_shift)
#define ImageProc_blend VNR_RENAME(ImageProc_blend)
#define ImageProc_blendImageWrapper VNR_RENAME(ImageProc_blendImageWrapper)
#define ImageProc_ImageInt32_toUint8 VNR_RENAME(ImageProc_ImageInt32_toUint8)
#define ImageProc_ImageFloat_toUint8 VNR_RENAME(ImageProc_ImageFloat_toUint8)
