// Exported names of the number conversions and the integer square root: vnr_<instance>_<operation>.
// The conversions exist only in the builds that carry Double; isqrt in every build.
#pragma once

#include "runtime/instance.h"

#if VNR_HAS_INTEGER_DOUBLE
#define Int32ToDouble VNR_RENAME(Int32ToDouble)
#define Uint32ToDouble VNR_RENAME(Uint32ToDouble)
#define Int64ToDouble VNR_RENAME(Int64ToDouble)
#define Uint64ToDouble VNR_RENAME(Uint64ToDouble)
#define DoubleToInt32 VNR_RENAME(DoubleToInt32)
#define DoubleToUint32 VNR_RENAME(DoubleToUint32)
#define DoubleToInt64 VNR_RENAME(DoubleToInt64)
#define DoubleToUint64 VNR_RENAME(DoubleToUint64)
#define F32ToDouble VNR_RENAME(F32ToDouble)
#define DoubleToF32 VNR_RENAME(DoubleToF32)
#endif
#define isqrt VNR_RENAME(isqrt)
