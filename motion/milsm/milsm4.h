// MILsm4 (MILsm kind 1): a similarity (rotation with uniform scale, and translation) per image, fitted
// jointly in one linear solve.
//
// Image k (1 to N-1) maps a point (x, y) into image 0 as X = a·x − b·y + tx, Y = b·x + a·y + ty. The
// sums are kept per image (a diagonal block and a right-hand side from the correspondences with
// image 0) and per pair of other images (a cross block); clearBlock is therefore not supported.
#pragma once

#include <cstdint>

#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define construct_MILsm4 VNR_RENAME(construct_MILsm4)
#define destruct_MILsm4 VNR_RENAME(destruct_MILsm4)
#define MILsm4_memClear VNR_RENAME(MILsm4_memClear)
#define MILsm4_init VNR_RENAME(MILsm4_init)
#define MILsm4_clear VNR_RENAME(MILsm4_clear)
#define MILsm4_changeImageNum VNR_RENAME(MILsm4_changeImageNum)
#define MILsm4_copy VNR_RENAME(MILsm4_copy)
#define MILsm4_add VNR_RENAME(MILsm4_add)
#define MILsm4_addReal VNR_RENAME(MILsm4_addReal)
#define MILsm4_addF32 VNR_RENAME(MILsm4_addF32)
#define MILsm4_solve VNR_RENAME(MILsm4_solve)
#define MILsm4_outputMvec8Real VNR_RENAME(MILsm4_outputMvec8Real)
#define MILsm4_outputMvec8 VNR_RENAME(MILsm4_outputMvec8)
#define MILsm4_outputMvec VNR_RENAME(MILsm4_outputMvec)
#define MILsm4_getFailureCode VNR_RENAME(MILsm4_getFailureCode)
#define MILsm4_clearBlock VNR_RENAME(MILsm4_clearBlock)

namespace vnr::VNR_INSTANCE {

inline constexpr int kMILsm4Sums = 7;

struct MILsm4 {
  int32_t image_count;    // N
  int32_t unknown_count;  // N-1
  int32_t failure_code;   // 0 normal, 2 singular, 4 never solved, 5 no work memory
  double* blocks;         // (N-1)² blocks of 7: diagonal blocks per image, cross blocks above them
  double* rhs;            // N-1 vectors of 4 from the correspondences with image 0
  double* results;        // N-1 vectors (a, b, tx, ty)
  Environment* heap;
};

VNR_API ErrorCode construct_MILsm4(MILsm4* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm4(MILsm4* lsm);
VNR_API ErrorCode MILsm4_memClear(MILsm4* lsm);
VNR_API ErrorCode MILsm4_init(MILsm4* lsm, int32_t n);
VNR_API ErrorCode MILsm4_clear(MILsm4* lsm);
VNR_API ErrorCode MILsm4_changeImageNum(MILsm4* lsm, int32_t n);
VNR_API ErrorCode MILsm4_copy(MILsm4* lsm, const MILsm4* source);
VNR_API ErrorCode MILsm4_add(MILsm4* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                             int32_t yj, int32_t w);
VNR_API ErrorCode MILsm4_addReal(MILsm4* lsm, int32_t i, double xi, double yi, int32_t j, double xj,
                                 double yj, double w);
VNR_API ErrorCode MILsm4_addF32(MILsm4* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                                int32_t yj, int32_t w);
VNR_API ErrorCode MILsm4_solve(MILsm4* lsm);
// VNR_ERROR_GENERIC, nothing written, for an image whose a² + b² is below 1e-8.
VNR_API ErrorCode MILsm4_outputMvec8Real(MILsm4* lsm, Mvec8Real* out, int32_t k);
VNR_API ErrorCode MILsm4_outputMvec8(MILsm4* lsm, Mvec8F32* out, int32_t k);
// The first two rows of the Q15 motion, six words.
VNR_API ErrorCode MILsm4_outputMvec(MILsm4* lsm, int32_t* out, int32_t k);
VNR_API ErrorCode MILsm4_getFailureCode(MILsm4* lsm, int32_t* code);
// Not supported: VNR_ERROR_UNSUPPORTED.
VNR_API ErrorCode MILsm4_clearBlock(MILsm4* lsm, int32_t i, int32_t j);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
