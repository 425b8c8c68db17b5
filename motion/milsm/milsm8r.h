// MILsm8R (MILsm kind 4): the motion of every image as a pure rotation of one pinhole camera, all
// angles fitted jointly by Gauss-Newton.
//
// Image k (1 to N-1) has the angles p0, p1, p2 and the rotation R_k = Ry(p0)·Rx(p1)·Rz(p2), which maps a
// viewing ray of image k into the frame of image 0. Points become unit rays through the camera of
// setCameraParam (focal length half the image diagonal over the tangent of half the diagonal field of
// view, principal point the image centre). The motion handed out for image k is K·R_kᵀ·K⁻¹ (normalised
// as Mvec8Real_setRotationAngle does) with the angles (-p0, -p1, -p2). Outputs for k >= 1 and initial
// motions for k >= 1 need the camera: VNR_ERROR_STATE until it is set.
#pragma once

#include <cstdint>

#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define construct_MILsm8R VNR_RENAME(construct_MILsm8R)
#define destruct_MILsm8R VNR_RENAME(destruct_MILsm8R)
#define MILsm8R_memClear VNR_RENAME(MILsm8R_memClear)
#define MILsm8R_init VNR_RENAME(MILsm8R_init)
#define MILsm8R_clear VNR_RENAME(MILsm8R_clear)
#define MILsm8R_changeImageNum VNR_RENAME(MILsm8R_changeImageNum)
#define MILsm8R_copy VNR_RENAME(MILsm8R_copy)
#define MILsm8R_addReal VNR_RENAME(MILsm8R_addReal)
#define MILsm8R_add VNR_RENAME(MILsm8R_add)
#define MILsm8R_addF32 VNR_RENAME(MILsm8R_addF32)
#define MILsm8R_solve VNR_RENAME(MILsm8R_solve)
#define MILsm8R_outputMvecReal VNR_RENAME(MILsm8R_outputMvecReal)
#define MILsm8R_outputMvec VNR_RENAME(MILsm8R_outputMvec)
#define MILsm8R_setInitialMvec VNR_RENAME(MILsm8R_setInitialMvec)
#define MILsm8R_setInitialMvecReal VNR_RENAME(MILsm8R_setInitialMvecReal)
#define MILsm8R_setCameraParam VNR_RENAME(MILsm8R_setCameraParam)
#define MILsm8R_calcRotMat VNR_RENAME(MILsm8R_calcRotMat)
#define MILsm8R_getFailureCode VNR_RENAME(MILsm8R_getFailureCode)
#define MILsm8R_clearBlock VNR_RENAME(MILsm8R_clearBlock)

namespace vnr::VNR_INSTANCE {

inline constexpr int kMILsm8RImageSums = 15;

// Sums of one pair of images s < l, both other than image 0: Σw·a·bᵀ row by row (a in s, b in l).
struct MILsm8RPairBlock {
  int32_t count;  // correspondences added to the pair
  double t[9];
};

struct MILsm8R {
  int32_t image_count;      // N
  int32_t failure_code;     // 0 converged, 1 pivot, 2 two-image determinant, 3 no convergence, 4, 5
  int32_t width, height;    // camera of setCameraParam; 0 until it is set
  double fov;               // degrees, across the diagonal
  double focal;             // pixels; 250 until the camera is set
  double cx, cy;            // principal point; 160, 160 until the camera is set
  double threshold;         // relative step below which the iteration ends, 1e-12
  double* angles;           // 3 per image k >= 1, at 3(k-1)
  double* image_sums;       // N-1 blocks of 15: ray moments of image k, cross moments with image 0
  MILsm8RPairBlock* pairs;  // (N-1)(N-2)/2 blocks, pairs (1, 2), (1, 3), ..., (N-2, N-1)
  Mvec8Real reference;      // the motion last given for image 0
  Environment* heap;
};

VNR_API ErrorCode construct_MILsm8R(MILsm8R* lsm, Environment* heap);
VNR_API ErrorCode destruct_MILsm8R(MILsm8R* lsm);
VNR_API ErrorCode MILsm8R_memClear(MILsm8R* lsm);
// n >= 2.
VNR_API ErrorCode MILsm8R_init(MILsm8R* lsm, int32_t n);
VNR_API ErrorCode MILsm8R_clear(MILsm8R* lsm);
VNR_API ErrorCode MILsm8R_changeImageNum(MILsm8R* lsm, int32_t n);
// Records of equal image counts only (VNR_ERROR_STATE otherwise).
VNR_API ErrorCode MILsm8R_copy(MILsm8R* lsm, const MILsm8R* source);
VNR_API ErrorCode MILsm8R_addReal(MILsm8R* lsm, int32_t i, double xi, double yi, int32_t j, double xj,
                                  double yj, double w);
VNR_API ErrorCode MILsm8R_add(MILsm8R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                              int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8R_addF32(MILsm8R* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                                 int32_t yj, int32_t w);
VNR_API ErrorCode MILsm8R_solve(MILsm8R* lsm);
VNR_API ErrorCode MILsm8R_outputMvecReal(MILsm8R* lsm, Mvec8Real* out, int32_t k);
VNR_API ErrorCode MILsm8R_outputMvec(MILsm8R* lsm, Mvec8F32* out, int32_t k);
VNR_API ErrorCode MILsm8R_setInitialMvec(MILsm8R* lsm, const Mvec8F32* m, int32_t k);
// k = 0: m becomes the reference motion; k >= 1: image k's angles from m · reference⁻¹.
VNR_API ErrorCode MILsm8R_setInitialMvecReal(MILsm8R* lsm, const Mvec8Real* m, int32_t k);
// width, height >= 1 and 0 < fov < 180, else VNR_ERROR_PARAM.
VNR_API ErrorCode MILsm8R_setCameraParam(MILsm8R* lsm, int32_t width, int32_t height, double fov);
// out = K⁻¹·h·K / f for the record's camera (3x3, row by row).
VNR_API ErrorCode MILsm8R_calcRotMat(MILsm8R* lsm, double* out, const double* h);
VNR_API ErrorCode MILsm8R_getFailureCode(MILsm8R* lsm, int32_t* code);
// Not supported: VNR_ERROR_UNSUPPORTED.
VNR_API ErrorCode MILsm8R_clearBlock(MILsm8R* lsm, int32_t i, int32_t j);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
