// Pairwise least-squares fitters: weighted point correspondences to an affine motion model.
//
// Each fitter is a record of running integer sums with init, add, solve and solveLowerDOF. add folds
// in one correspondence (x, y) -> (x', y') with its weight in wrap-around integer arithmetic; solve
// builds and solves the normal equations in the software double arithmetic and writes an Mvec6F32
// restricted to the fitter's degrees of freedom, falling back to solveLowerDOF's model (a translation
// or the identity) whenever the system is degenerate. No operation reports a status.
#pragma once

#include <cstdint>

#include "motion/mvec6f32.h"
#include "runtime/double.h"
#include "runtime/instance.h"

#if VNR_HAS_AFFINE_MODEL

#define Lsm0_init VNR_RENAME(Lsm0_init)
#define Lsm0_add VNR_RENAME(Lsm0_add)
#define Lsm0_solve VNR_RENAME(Lsm0_solve)
#define Lsm0_solveLowerDOF VNR_RENAME(Lsm0_solveLowerDOF)
#define Lsm2_init VNR_RENAME(Lsm2_init)
#define Lsm2_add VNR_RENAME(Lsm2_add)
#define Lsm2_solve VNR_RENAME(Lsm2_solve)
#define Lsm2_solveLowerDOF VNR_RENAME(Lsm2_solveLowerDOF)
#define Lsm4_init VNR_RENAME(Lsm4_init)
#define Lsm4_add VNR_RENAME(Lsm4_add)
#define Lsm4_solve VNR_RENAME(Lsm4_solve)
#define Lsm4_solveLowerDOF VNR_RENAME(Lsm4_solveLowerDOF)
#define Lsm6_init VNR_RENAME(Lsm6_init)
#define Lsm6_add VNR_RENAME(Lsm6_add)
#define Lsm6_solve VNR_RENAME(Lsm6_solve)
#define Lsm6_solveLowerDOF VNR_RENAME(Lsm6_solveLowerDOF)
#if VNR_HAS_ROTATION_SCALE_FITTERS
#define Lsm3R_init VNR_RENAME(Lsm3R_init)
#define Lsm3R_add VNR_RENAME(Lsm3R_add)
#define Lsm3R_solve VNR_RENAME(Lsm3R_solve)
#define Lsm3R_solveLowerDOF VNR_RENAME(Lsm3R_solveLowerDOF)
#define Lsm3S_init VNR_RENAME(Lsm3S_init)
#define Lsm3S_add VNR_RENAME(Lsm3S_add)
#define Lsm3S_solve VNR_RENAME(Lsm3S_solve)
#define Lsm3S_solveLowerDOF VNR_RENAME(Lsm3S_solveLowerDOF)
#endif

namespace vnr::VNR_INSTANCE {

// No motion: the record has no contents.
struct Lsm0 {};

// Translation: the weighted mean displacement.
struct Lsm2 {
  int32_t Sw, Sx, Sy, Sxp, Syp;  // Σw, Σw·x, Σw·y, Σw·x', Σw·y'
};

// Similarity (Lsm4) and uniform scale with translation (Lsm3S), one layout.
struct Lsm4 {
  int32_t Sr;     // Σw·(x² + y²)
  int32_t Sx;     // Σw·x
  int32_t Sy;     // Σw·y
  int32_t Sw;     // Σw
  int32_t Sp;     // Σw·(x·x' + y·y')
  int32_t Sq;     // Σw·(x'·y − x·y'), not used by Lsm3S
  int32_t Sxp;    // Σw·x'
  int32_t Syp;    // Σw·y'
  int32_t count;  // correspondences added with a positive weight
  Double lower;   // pivot bounds: pivots strictly between them are rejected
  Double upper;
};
using Lsm3S = Lsm4;

// Rotation with translation: the similarity's sums, plus the unweighted centroid sums of the
// correspondences added with a positive weight.
struct Lsm3R {
  int32_t Sr, Sx, Sy, Sw, Sp, Sq, Sxp, Syp;  // as in Lsm4
  int32_t sumX;                              // Σx over positive weights
  int32_t sumY;                              // Σy over positive weights
  int32_t count;                             // correspondences added with a positive weight
  Double lower;
  Double upper;
};

// Affine: 64-bit sums.
struct Lsm6 {
  int64_t Sxx, Syy, Sw, Sxy, Sy, Sx;  // Σw·x², Σw·y², Σw, Σw·x·y, Σw·y, Σw·x
  int64_t Sxpx, Sxpy, Sxp;            // Σw·x'·x, Σw·x'·y, Σw·x'
  int64_t Sypx, Sypy, Syp;            // Σw·y'·x, Σw·y'·y, Σw·y'
  Double lower;
  Double upper;
};

VNR_API void Lsm0_init(Lsm0* s);
VNR_API void Lsm0_add(Lsm0* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void Lsm0_solve(const Lsm0* s, Mvec6F32* model);
VNR_API void Lsm0_solveLowerDOF(const Lsm0* s, Mvec6F32* model);

VNR_API void Lsm2_init(Lsm2* s);
VNR_API void Lsm2_add(Lsm2* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void Lsm2_solve(const Lsm2* s, Mvec6F32* model);
VNR_API void Lsm2_solveLowerDOF(const Lsm2* s, Mvec6F32* model);

VNR_API void Lsm4_init(Lsm4* s);
VNR_API void Lsm4_add(Lsm4* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void Lsm4_solve(const Lsm4* s, Mvec6F32* model);
VNR_API void Lsm4_solveLowerDOF(const Lsm4* s, Mvec6F32* model);

VNR_API void Lsm6_init(Lsm6* s);
VNR_API void Lsm6_add(Lsm6* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void Lsm6_solve(const Lsm6* s, Mvec6F32* model);
VNR_API void Lsm6_solveLowerDOF(const Lsm6* s, Mvec6F32* model);

#if VNR_HAS_ROTATION_SCALE_FITTERS
VNR_API void Lsm3R_init(Lsm3R* s);
VNR_API void Lsm3R_add(Lsm3R* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void Lsm3R_solve(const Lsm3R* s, Mvec6F32* model);
VNR_API void Lsm3R_solveLowerDOF(const Lsm3R* s, Mvec6F32* model);

VNR_API void Lsm3S_init(Lsm3S* s);
VNR_API void Lsm3S_add(Lsm3S* s, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
VNR_API void Lsm3S_solve(const Lsm3S* s, Mvec6F32* model);
VNR_API void Lsm3S_solveLowerDOF(const Lsm3S* s, Mvec6F32* model);
#endif

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_AFFINE_MODEL
