// MILsm: one entry point to the multi-image weighted least-squares solvers.
//
// N images are numbered 0 to N-1; image 0 is the reference with the identity motion. Correspondences
// (a point of image i, the point of image j showing the same scene point, a weight) are reduced on
// arrival to fixed-size sums, and a solve fits the motions of images 1 to N-1 together. The kind given
// to MILsm_init chooses the model and the solver:
//   0 MILsm3R            rotation angle and translation
//   1 MILsm4             rotation with scale, and translation
//   2 MILsm8             homography
//   3 MILsm8St           homography held near a prior
//   4 MILsm8R            pure camera rotation (pinhole camera from setCameraParam)
//   5 MILsm8RFixedPoint  the kind-4 model in fixed point
// The outputs map a position of image 0 to the position in image k; initial motions are given in the
// same direction. Every operation returns a status; how a fit ended is the failure code
// (MILsm_getFailureCode): 0 normal, 1 and 2 a singular or indefinite system, 3 no convergence,
// 4 never solved, 5 no work memory for the last solve.
#pragma once

#include <cstdint>

#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define construct_MILsm VNR_RENAME(construct_MILsm)
#define destruct_MILsm VNR_RENAME(destruct_MILsm)
#define MILsm_memClear VNR_RENAME(MILsm_memClear)
#define MILsm_init VNR_RENAME(MILsm_init)
#define MILsm_clear VNR_RENAME(MILsm_clear)
#define MILsm_changeImageNum VNR_RENAME(MILsm_changeImageNum)
#define MILsm_copy VNR_RENAME(MILsm_copy)
#define MILsm_add VNR_RENAME(MILsm_add)
#define MILsm_addF32 VNR_RENAME(MILsm_addF32)
#define MILsm_addReal VNR_RENAME(MILsm_addReal)
#define MILsm_solve VNR_RENAME(MILsm_solve)
#define MILsm_outputMvec VNR_RENAME(MILsm_outputMvec)
#define MILsm_outputMvecReal VNR_RENAME(MILsm_outputMvecReal)
#define MILsm_setInitialMvec VNR_RENAME(MILsm_setInitialMvec)
#define MILsm_setInitialMvecReal VNR_RENAME(MILsm_setInitialMvecReal)
#define MILsm_setCameraParam VNR_RENAME(MILsm_setCameraParam)
#define MILsm_getFailureCode VNR_RENAME(MILsm_getFailureCode)
#define MILsm_clearBlock VNR_RENAME(MILsm_clearBlock)

namespace vnr::VNR_INSTANCE {

// The seventeen operations of a solver kind, in slot order; an empty slot is null. Every operation takes
// the solver record first.
struct MILsmOps {
  ErrorCode (*construct)(void* solver, Environment* heap);
  ErrorCode (*destruct)(void* solver);
  ErrorCode (*init)(void* solver, int32_t n);
  ErrorCode (*clear)(void* solver);
  ErrorCode (*changeImageNum)(void* solver, int32_t n);
  ErrorCode (*copy)(void* solver, const void* source);
  ErrorCode (*add)(void* solver, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                   int32_t w);
  ErrorCode (*addF32)(void* solver, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                      int32_t w);
  ErrorCode (*addReal)(void* solver, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                       double w);
  ErrorCode (*solve)(void* solver);
  ErrorCode (*outputMvec)(void* solver, Mvec8F32* out, int32_t k);
  ErrorCode (*outputMvecReal)(void* solver, Mvec8Real* out, int32_t k);
  ErrorCode (*setInitialMvec)(void* solver, const Mvec8F32* m, int32_t k);
  ErrorCode (*setInitialMvecReal)(void* solver, const Mvec8Real* m, int32_t k);
  ErrorCode (*setCameraParam)(void* solver, int32_t width, int32_t height, double fov);
  ErrorCode (*getFailureCode)(void* solver, int32_t* code);
  ErrorCode (*clearBlock)(void* solver, int32_t i, int32_t j);
};

struct MILsm {
  void* solver;         // the record of the selected kind, owned; null while there is none
  MILsmOps ops;         // the kind's operations
  uint32_t kind;        // kind given to the last MILsm_init
  int32_t image_count;  // N of the last MILsm_init or MILsm_changeImageNum
  Environment* heap;    // source of the solver record and of all of the solver's memory
};

VNR_API ErrorCode construct_MILsm(MILsm* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm(MILsm* lsm);
// Releases the solver, if any; kind and image count stay.
VNR_API ErrorCode MILsm_memClear(MILsm* lsm);
// Replaces the solver by a new one of the kind for n images. A kind above 5 gives VNR_ERROR_PARAM and
// no solver; a solver whose own init fails is kept and its status returned.
VNR_API ErrorCode MILsm_init(MILsm* lsm, uint32_t kind, int32_t n);
VNR_API ErrorCode MILsm_clear(MILsm* lsm);
VNR_API ErrorCode MILsm_changeImageNum(MILsm* lsm, int32_t n);
// Makes lsm a copy of source (kind, image count and sums).
VNR_API ErrorCode MILsm_copy(MILsm* lsm, const MILsm* source);
// Integer coordinates and weight.
VNR_API ErrorCode MILsm_add(MILsm* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                            int32_t w);
// Q15 coordinates and weight (a weight of 32768 counts as 1.0).
VNR_API ErrorCode MILsm_addF32(MILsm* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                               int32_t yj, int32_t w);
VNR_API ErrorCode MILsm_addReal(MILsm* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                                double w);
VNR_API ErrorCode MILsm_solve(MILsm* lsm);
VNR_API ErrorCode MILsm_outputMvec(MILsm* lsm, Mvec8F32* out, int32_t k);
VNR_API ErrorCode MILsm_outputMvecReal(MILsm* lsm, Mvec8Real* out, int32_t k);
VNR_API ErrorCode MILsm_setInitialMvec(MILsm* lsm, const Mvec8F32* m, int32_t k);
VNR_API ErrorCode MILsm_setInitialMvecReal(MILsm* lsm, const Mvec8Real* m, int32_t k);
VNR_API ErrorCode MILsm_setCameraParam(MILsm* lsm, int32_t width, int32_t height, double fov);
VNR_API ErrorCode MILsm_getFailureCode(MILsm* lsm, int32_t* code);
VNR_API ErrorCode MILsm_clearBlock(MILsm* lsm, int32_t i, int32_t j);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
