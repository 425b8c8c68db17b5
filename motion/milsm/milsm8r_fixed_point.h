// MILsm8RFixedPoint (MILsm kind 5): the camera-rotation model of MILsm8R with Q15 rotation matrices.
//
// Image k (1 to N-1) has the angles θ0, θ1, θ2 and the rotation R = Rz(θ2)·Rx(θ1)·Ry(θ0), formed in Q15
// from the table sine; a solve makes one Gauss-Newton step on all angles (normal equations in doubles,
// factorised inside the envelope of linked images). For a camera of at most 80 x 80 pixels observations
// are accumulated in 32-bit integers from Q15 input (addF32 only; add and addReal then refuse with
// VNR_ERROR_UNSUPPORTED); a larger camera switches to doubles for good and clears the sums.
#pragma once

#include <cstdint>

#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define construct_MILsm8RFixedPoint VNR_RENAME(construct_MILsm8RFixedPoint)
#define destruct_MILsm8RFixedPoint VNR_RENAME(destruct_MILsm8RFixedPoint)
#define MILsm8RFixedPoint_memClear VNR_RENAME(MILsm8RFixedPoint_memClear)
#define MILsm8RFixedPoint_init VNR_RENAME(MILsm8RFixedPoint_init)
#define MILsm8RFixedPoint_clear VNR_RENAME(MILsm8RFixedPoint_clear)
#define MILsm8RFixedPoint_changeImageNum VNR_RENAME(MILsm8RFixedPoint_changeImageNum)
#define MILsm8RFixedPoint_copy VNR_RENAME(MILsm8RFixedPoint_copy)
#define MILsm8RFixedPoint_addReal VNR_RENAME(MILsm8RFixedPoint_addReal)
#define MILsm8RFixedPoint_add VNR_RENAME(MILsm8RFixedPoint_add)
#define MILsm8RFixedPoint_addF32 VNR_RENAME(MILsm8RFixedPoint_addF32)
#define MILsm8RFixedPoint_solve VNR_RENAME(MILsm8RFixedPoint_solve)
#define MILsm8RFixedPoint_outputMvecReal VNR_RENAME(MILsm8RFixedPoint_outputMvecReal)
#define MILsm8RFixedPoint_outputMvec VNR_RENAME(MILsm8RFixedPoint_outputMvec)
#define MILsm8RFixedPoint_setInitialMvec VNR_RENAME(MILsm8RFixedPoint_setInitialMvec)
#define MILsm8RFixedPoint_setInitialMvecReal VNR_RENAME(MILsm8RFixedPoint_setInitialMvecReal)
#define MILsm8RFixedPoint_setCameraParam VNR_RENAME(MILsm8RFixedPoint_setCameraParam)
#define MILsm8RFixedPoint_getFailureCode VNR_RENAME(MILsm8RFixedPoint_getFailureCode)
#define MILsm8RFixedPoint_clearBlock VNR_RENAME(MILsm8RFixedPoint_clearBlock)
#define MILsm8RFixedPoint_calcRotMat VNR_RENAME(MILsm8RFixedPoint_calcRotMat)
#define MILsm8RFixedPoint_accumDiagF32 VNR_RENAME(MILsm8RFixedPoint_accumDiagF32)

namespace vnr::VNR_INSTANCE {

// One accumulator: a double, or a Q7 integer while integer accumulation is on (zero is zero in both).
union MILsm8RFixedPointSlot {
  double d;
  int32_t i;
};

inline constexpr int kMILsm8RFixedPointImageSlots = 15;  // 0-5 Σw·r·rᵀ packed, 6-14 Σw·a·bᵀ with image 0
inline constexpr int kMILsm8RFixedPointPairSlots = 10;  // 0 count (integer), 1-9 Σw·a·bᵀ

struct MILsm8RFixedPoint {
  int32_t image_count;
  int32_t failure_code;  // 0 step made, 1 pivot, 2 two-image determinant, 4 never solved, 5 no memory
  int32_t width, height;
  double fov;
  double focal;
  double cx, cy;
  double* angles;            // 3 per image k >= 1
  int32_t integer_mode;      // observations in 32-bit integers (set at construction)
  int32_t focal5, cx5, cy5;  // the camera in Q5
  MILsm8RFixedPointSlot* image_blocks;
  MILsm8RFixedPointSlot* pair_blocks;  // pairs (1, 2), (1, 3), ..., (N-2, N-1)
  Environment* heap;
};

VNR_API ErrorCode construct_MILsm8RFixedPoint(MILsm8RFixedPoint* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm8RFixedPoint(MILsm8RFixedPoint* lsm);
VNR_API ErrorCode MILsm8RFixedPoint_memClear(MILsm8RFixedPoint* lsm);
VNR_API ErrorCode MILsm8RFixedPoint_init(MILsm8RFixedPoint* lsm, int32_t n);
VNR_API ErrorCode MILsm8RFixedPoint_clear(MILsm8RFixedPoint* lsm);
VNR_API ErrorCode MILsm8RFixedPoint_changeImageNum(MILsm8RFixedPoint* lsm, int32_t n);
VNR_API ErrorCode MILsm8RFixedPoint_copy(MILsm8RFixedPoint* lsm, const MILsm8RFixedPoint* source);
VNR_API ErrorCode MILsm8RFixedPoint_addReal(MILsm8RFixedPoint* lsm, int32_t i, double xi, double yi,
                                            int32_t j, double xj, double yj, double w);
VNR_API ErrorCode MILsm8RFixedPoint_add(MILsm8RFixedPoint* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                        int32_t xj, int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8RFixedPoint_addF32(MILsm8RFixedPoint* lsm, int32_t i, int32_t xi, int32_t yi,
                                           int32_t j, int32_t xj, int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8RFixedPoint_solve(MILsm8RFixedPoint* lsm);
VNR_API ErrorCode MILsm8RFixedPoint_outputMvecReal(MILsm8RFixedPoint* lsm, Mvec8Real* out, int32_t k);
// Nine Q15 words, row by row.
VNR_API ErrorCode MILsm8RFixedPoint_outputMvec(MILsm8RFixedPoint* lsm, int32_t* out, int32_t k);
VNR_API ErrorCode MILsm8RFixedPoint_setInitialMvec(MILsm8RFixedPoint* lsm, const Mvec8F32* m, int32_t k);
VNR_API ErrorCode MILsm8RFixedPoint_setInitialMvecReal(MILsm8RFixedPoint* lsm, const Mvec8Real* m, int32_t k);
VNR_API ErrorCode MILsm8RFixedPoint_setCameraParam(MILsm8RFixedPoint* lsm, int32_t width, int32_t height,
                                                   double fov);
VNR_API ErrorCode MILsm8RFixedPoint_getFailureCode(MILsm8RFixedPoint* lsm, int32_t* code);
VNR_API ErrorCode MILsm8RFixedPoint_clearBlock(MILsm8RFixedPoint* lsm, int32_t i, int32_t j);
VNR_API ErrorCode MILsm8RFixedPoint_calcRotMat(MILsm8RFixedPoint* lsm, double* out, const double* h);
// Adds the packed integer terms of w5·v·vᵀ for the Q5 ray v of the Q15 point (x, y) to acc[0..5].
VNR_API ErrorCode MILsm8RFixedPoint_accumDiagF32(MILsm8RFixedPoint* lsm, int32_t* acc, int32_t x, int32_t y,
                                                 int32_t w);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
