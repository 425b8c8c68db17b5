// How the builds of the learned 2x expander (szo, sz2, sr and hsw) differ.
#pragma once

#include "runtime/instance.h"

// The zoom and super-resolution builds filter in the vector unit's 16-bit arithmetic (rounded per term,
// wrapping sums) and run eight source pixels at once; the multi-frame noise-reduction build computes every
// expansion in plain 32-bit scalar arithmetic and has no eight-pixel forms.
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2) || defined(VNR_INSTANCE_sr)
#define VNR_EXPANDER_VECTOR_FORMS 1
#else
#define VNR_EXPANDER_VECTOR_FORMS 0
#endif
