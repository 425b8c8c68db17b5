// Shared records of the HDR utilities: the point-transform function and the tagged motion record.
//
// Coordinates of a point-transform function: the point is given in half-pixel units (the centre of
// pixel column c is 2c + 1, of row r is 2r + 1) and the result is written in Q15 pixel units (the
// centre of column c is c * 32768 + 16384).
#pragma once

#include <cstdint>

#include "hdrutil/profile.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/instance.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

namespace vnr::VNR_INSTANCE {

// fn(context, outX, outY, x, y). It only reads its context: the warp calls it from several threads
// at once with one context.
typedef void (*HDRUtilPointTransform)(const void* context, int32_t* outX, int32_t* outY, int32_t x,
                                      int32_t y);

// Kinds of model an HDRUtilMvec carries.
inline constexpr int32_t kHDRUtilMvecAffine = 0;      // Mvec6F32, Q15
inline constexpr int32_t kHDRUtilMvecProjective = 1;  // Mvec8Real, doubles

// A motion model with its kind and the point-transform function of that kind. Plain data owned by the
// caller; a zeroed record has kind 0 and no transform function.
struct HDRUtilMvec {
  union {
    Mvec6F32 affine;
    Mvec8Real projective;
  } model;
  int32_t kind;
  HDRUtilPointTransform transform;  // called with the record itself as context
};

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
