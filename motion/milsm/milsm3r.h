// MILsm3R (MILsm kind 0): a rotation angle and a translation per image, fitted jointly.
//
// Image k (1 to N-1) maps a point (x, y) into image 0 as X = cos θ·x − sin θ·y + tx,
// Y = sin θ·x + cos θ·y + ty. Each correspondence adds 13 weighted sums to the block of its pair; a solve
// runs Gauss-Newton iterations from zero motion. Initial motions are accepted and have no effect.
#pragma once

#include <cstdint>

#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define construct_MILsm3R VNR_RENAME(construct_MILsm3R)
#define destruct_MILsm3R VNR_RENAME(destruct_MILsm3R)
#define MILsm3R_memClear VNR_RENAME(MILsm3R_memClear)
#define MILsm3R_init VNR_RENAME(MILsm3R_init)
#define MILsm3R_clear VNR_RENAME(MILsm3R_clear)
#define MILsm3R_changeImageNum VNR_RENAME(MILsm3R_changeImageNum)
#define MILsm3R_copy VNR_RENAME(MILsm3R_copy)
#define MILsm3R_add VNR_RENAME(MILsm3R_add)
#define MILsm3R_addReal VNR_RENAME(MILsm3R_addReal)
#define MILsm3R_addF32 VNR_RENAME(MILsm3R_addF32)
#define MILsm3R_solve VNR_RENAME(MILsm3R_solve)
#define MILsm3R_outputMvec8Real VNR_RENAME(MILsm3R_outputMvec8Real)
#define MILsm3R_outputMvec8 VNR_RENAME(MILsm3R_outputMvec8)
#define MILsm3R_outputMvec VNR_RENAME(MILsm3R_outputMvec)
#define MILsm3R_setInitialMvec VNR_RENAME(MILsm3R_setInitialMvec)
#define MILsm3R_setInitialMvecReal VNR_RENAME(MILsm3R_setInitialMvecReal)
#define MILsm3R_getFailureCode VNR_RENAME(MILsm3R_getFailureCode)
#define MILsm3R_clearBlock VNR_RENAME(MILsm3R_clearBlock)

namespace vnr::VNR_INSTANCE {

inline constexpr int kMILsm3RSums = 13;

struct MILsm3R {
  int32_t table_count;   // image count the tables were made for
  int32_t image_count;   // N, image 0 included
  int32_t failure_code;  // 0 converged, 1 singular, 3 no convergence, 4 never solved, 5 no work memory
  double* sums;          // N·N blocks of 13; pair i < j in block i·N + j
  double* params;        // N triples (θ, tx, ty); image 0's stays 0
  Environment* heap;
};

VNR_API ErrorCode construct_MILsm3R(MILsm3R* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm3R(MILsm3R* lsm);
VNR_API ErrorCode MILsm3R_memClear(MILsm3R* lsm);
VNR_API ErrorCode MILsm3R_init(MILsm3R* lsm, int32_t n);
VNR_API ErrorCode MILsm3R_clear(MILsm3R* lsm);
VNR_API ErrorCode MILsm3R_changeImageNum(MILsm3R* lsm, int32_t n);
VNR_API ErrorCode MILsm3R_copy(MILsm3R* lsm, const MILsm3R* source);
VNR_API ErrorCode MILsm3R_add(MILsm3R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                              int32_t yj, int32_t w);
VNR_API ErrorCode MILsm3R_addReal(MILsm3R* lsm, int32_t i, double xi, double yi, int32_t j, double xj,
                                  double yj, double w);
VNR_API ErrorCode MILsm3R_addF32(MILsm3R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                                 int32_t yj, int32_t w);
VNR_API ErrorCode MILsm3R_solve(MILsm3R* lsm);
VNR_API ErrorCode MILsm3R_outputMvec8Real(MILsm3R* lsm, Mvec8Real* out, int32_t k);
VNR_API ErrorCode MILsm3R_outputMvec8(MILsm3R* lsm, Mvec8F32* out, int32_t k);
// The first two rows of the Q15 motion, six words.
VNR_API ErrorCode MILsm3R_outputMvec(MILsm3R* lsm, int32_t* out, int32_t k);
VNR_API ErrorCode MILsm3R_setInitialMvec(MILsm3R* lsm, const Mvec8F32* m, int32_t k);
VNR_API ErrorCode MILsm3R_setInitialMvecReal(MILsm3R* lsm, const Mvec8Real* m, int32_t k);
VNR_API ErrorCode MILsm3R_getFailureCode(MILsm3R* lsm, int32_t* code);
VNR_API ErrorCode MILsm3R_clearBlock(MILsm3R* lsm, int32_t i, int32_t j);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
