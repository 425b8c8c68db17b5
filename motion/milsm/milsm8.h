// MILsm8 (MILsm kind 2): one homography per image fitted jointly, and MILsm8St (kind 3): the same model
// held near a prior by a per-parameter restraint.
//
// Image k (1 to N-1) has eight parameters p0..p7 of P = [[p0, p1, p2], [p3, p4, p5], [p6, p7, 1]], which
// maps a point of image k into image 0; the motions handed out and taken in are the inverse of P, from
// image 0 into image k. Each correspondence adds 36 weighted moments to the block of its pair. MILsm8
// solves two images directly and three or more by Gauss-Newton; MILsm8St always takes restrained
// Newton steps. Image indices are checked: an index outside 0..N-1, or two equal indices in an add or
// clearBlock, give VNR_ERROR_PARAM and change nothing.
#pragma once

#include <cstdint>

#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define construct_MILsm8 VNR_RENAME(construct_MILsm8)
#define destruct_MILsm8 VNR_RENAME(destruct_MILsm8)
#define MILsm8_memClear VNR_RENAME(MILsm8_memClear)
#define MILsm8_init VNR_RENAME(MILsm8_init)
#define MILsm8_clear VNR_RENAME(MILsm8_clear)
#define MILsm8_changeImageNum VNR_RENAME(MILsm8_changeImageNum)
#define MILsm8_copy VNR_RENAME(MILsm8_copy)
#define MILsm8_add VNR_RENAME(MILsm8_add)
#define MILsm8_addReal VNR_RENAME(MILsm8_addReal)
#define MILsm8_addF32 VNR_RENAME(MILsm8_addF32)
#define MILsm8_solve VNR_RENAME(MILsm8_solve)
#define MILsm8_outputMvec VNR_RENAME(MILsm8_outputMvec)
#define MILsm8_outputMvecReal VNR_RENAME(MILsm8_outputMvecReal)
#define MILsm8_setInitialMvec VNR_RENAME(MILsm8_setInitialMvec)
#define MILsm8_setInitialMvecReal VNR_RENAME(MILsm8_setInitialMvecReal)
#define MILsm8_getFailureCode VNR_RENAME(MILsm8_getFailureCode)
#define MILsm8_clearBlock VNR_RENAME(MILsm8_clearBlock)
#define construct_MILsm8St VNR_RENAME(construct_MILsm8St)
#define destruct_MILsm8St VNR_RENAME(destruct_MILsm8St)
#define MILsm8St_memClear VNR_RENAME(MILsm8St_memClear)
#define MILsm8St_init VNR_RENAME(MILsm8St_init)
#define MILsm8St_clear VNR_RENAME(MILsm8St_clear)
#define MILsm8St_changeImageNum VNR_RENAME(MILsm8St_changeImageNum)
#define MILsm8St_copy VNR_RENAME(MILsm8St_copy)
#define MILsm8St_add VNR_RENAME(MILsm8St_add)
#define MILsm8St_addReal VNR_RENAME(MILsm8St_addReal)
#define MILsm8St_addF32 VNR_RENAME(MILsm8St_addF32)
#define MILsm8St_clearBlock VNR_RENAME(MILsm8St_clearBlock)
#define MILsm8St_setInitialMvec VNR_RENAME(MILsm8St_setInitialMvec)
#define MILsm8St_setInitialMvecReal VNR_RENAME(MILsm8St_setInitialMvecReal)
#define MILsm8St_setRestraint VNR_RENAME(MILsm8St_setRestraint)
#define MILsm8St_solve VNR_RENAME(MILsm8St_solve)
#define MILsm8St_outputMvec VNR_RENAME(MILsm8St_outputMvec)
#define MILsm8St_outputMvecReal VNR_RENAME(MILsm8St_outputMvecReal)
#define MILsm8St_getFailureCode VNR_RENAME(MILsm8St_getFailureCode)

namespace vnr::VNR_INSTANCE {

// Moment block of a pair, first point (x, y), second (u, v), weight w: position MILsm8 moment table.
inline constexpr int kMILsm8Moments = 36;

struct MILsm8 {
  int32_t image_count;   // N, image 0 included
  int32_t failure_code;  // outcome of the last solve; 4 before any
  double* moments;  // (N-1)² blocks of 36 moments; pair (0, j): block (j-1)·N, pair (i, j): (i-1)(N-1)+j-1
  double* params;   // N-1 vectors of 8 parameters, image k at k-1
  Environment* heap;
};

// The first four fields are those of MILsm8, and the shared routines work on them alike.
struct MILsm8St {
  int32_t image_count;
  int32_t failure_code;
  double* moments;
  double* params;
  double* prior;      // N-1 vectors of 8: the values the restraint pulls toward
  double* restraint;  // N-1 vectors of 8 scales, default (1, 1, 1e10, 1, 1, 1e10, 0.001, 0.001)
  Environment* heap;
};

VNR_API ErrorCode construct_MILsm8(MILsm8* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm8(MILsm8* lsm);
VNR_API ErrorCode MILsm8_memClear(MILsm8* lsm);
// n >= 1; VNR_ERROR_PARAM below, VNR_ERROR_MALLOC when the tables cannot be obtained.
VNR_API ErrorCode MILsm8_init(MILsm8* lsm, int32_t n);
// Moments 0, parameters the identity; VNR_ERROR_STATE without tables.
VNR_API ErrorCode MILsm8_clear(MILsm8* lsm);
VNR_API ErrorCode MILsm8_changeImageNum(MILsm8* lsm, int32_t n);
VNR_API ErrorCode MILsm8_copy(MILsm8* lsm, const MILsm8* source);
VNR_API ErrorCode MILsm8_add(MILsm8* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                             int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8_addReal(MILsm8* lsm, int32_t i, double xi, double yi, int32_t j, double xj,
                                 double yj, double w);
VNR_API ErrorCode MILsm8_addF32(MILsm8* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                                int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8_solve(MILsm8* lsm);
VNR_API ErrorCode MILsm8_outputMvec(MILsm8* lsm, Mvec8F32* out, int32_t k);
VNR_API ErrorCode MILsm8_outputMvecReal(MILsm8* lsm, Mvec8Real* out, int32_t k);
VNR_API ErrorCode MILsm8_setInitialMvec(MILsm8* lsm, const Mvec8F32* m, int32_t k);
VNR_API ErrorCode MILsm8_setInitialMvecReal(MILsm8* lsm, const Mvec8Real* m, int32_t k);
VNR_API ErrorCode MILsm8_getFailureCode(MILsm8* lsm, int32_t* code);
VNR_API ErrorCode MILsm8_clearBlock(MILsm8* lsm, int32_t i, int32_t j);

VNR_API ErrorCode construct_MILsm8St(MILsm8St* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm8St(MILsm8St* lsm);
VNR_API ErrorCode MILsm8St_memClear(MILsm8St* lsm);
VNR_API ErrorCode MILsm8St_init(MILsm8St* lsm, int32_t n);
// Moments 0, parameters and priors the identity, restraints the default.
VNR_API ErrorCode MILsm8St_clear(MILsm8St* lsm);
VNR_API ErrorCode MILsm8St_changeImageNum(MILsm8St* lsm, int32_t n);
VNR_API ErrorCode MILsm8St_copy(MILsm8St* lsm, const MILsm8St* source);
VNR_API ErrorCode MILsm8St_add(MILsm8St* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                               int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8St_addReal(MILsm8St* lsm, int32_t i, double xi, double yi, int32_t j, double xj,
                                   double yj, double w);
VNR_API ErrorCode MILsm8St_addF32(MILsm8St* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                                  int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8St_clearBlock(MILsm8St* lsm, int32_t i, int32_t j);
// Image k (1..N-1) starts from the inverse of m, which also becomes its prior.
VNR_API ErrorCode MILsm8St_setInitialMvec(MILsm8St* lsm, const Mvec8F32* m, int32_t k);
VNR_API ErrorCode MILsm8St_setInitialMvecReal(MILsm8St* lsm, const Mvec8Real* m, int32_t k);
// Eight finite non-zero scales for image k (1..N-1); restored to the default by clear.
VNR_API ErrorCode MILsm8St_setRestraint(MILsm8St* lsm, const double* scales, int32_t k);
VNR_API ErrorCode MILsm8St_solve(MILsm8St* lsm);
VNR_API ErrorCode MILsm8St_outputMvec(MILsm8St* lsm, Mvec8F32* out, int32_t k);
VNR_API ErrorCode MILsm8St_outputMvecReal(MILsm8St* lsm, Mvec8Real* out, int32_t k);
VNR_API ErrorCode MILsm8St_getFailureCode(MILsm8St* lsm, int32_t* code);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
