// How the builds of the learned 2x expander (szo, sz2, sr and hsw) differ.
#pragma once

#include "runtime/instance.h"

// The zoom and super-resolution builds filter in the vector unit's 16-bit arithmetic (rounded per term,
// wrapping sums); the multi-frame noise-reduction build computes every expansion in the 32-bit arithmetic
// of the scalar form, its eight-pixel runs in 32-bit vector lanes that give the same values.
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2) || defined(VNR_INSTANCE_sr)
#define VNR_EXPANDER_VECTOR_FORMS 1
#else
#define VNR_EXPANDER_VECTOR_FORMS 0
#endif
