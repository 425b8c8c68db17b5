// Mvec8Real: the projective motion model (homography) in doubles, with the camera-rotation angles it
// stands for.
//
// The 3x3 matrix m0 ... m8 row by row maps x' = (m0·x + m1·y + m2) / (m6·x + m7·y + m8) and
// y' = (m3·x + m4·y + m5) / (m6·x + m7·y + m8); it is meaningful up to a common factor. yaw, pitch and
// roll (radians) are written by users; no operation here reads them. The rotation operations use a
// pinhole camera whose focal length follows from the image size and the diagonal field of view.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

#if VNR_HAS_PROJECTIVE_MODEL

#define Mvec8Real_setIdentity VNR_RENAME(Mvec8Real_setIdentity)
#define Mvec8Real_trans2D VNR_RENAME(Mvec8Real_trans2D)
#define Mvec8Real_trans2DF32 VNR_RENAME(Mvec8Real_trans2DF32)
#define Mvec8Real_trans2DReal VNR_RENAME(Mvec8Real_trans2DReal)
#define Mvec8Real_trans3DReal VNR_RENAME(Mvec8Real_trans3DReal)
#define Mvec8Real_inv VNR_RENAME(Mvec8Real_inv)
#define Mvec8Real_mult VNR_RENAME(Mvec8Real_mult)
#define Mvec8Real_normalize VNR_RENAME(Mvec8Real_normalize)
#define Mvec8Real_estimateRotationAngle VNR_RENAME(Mvec8Real_estimateRotationAngle)
#define Mvec8Real_estimateRotationMatrix VNR_RENAME(Mvec8Real_estimateRotationMatrix)
#define Mvec8Real_setRotationAngle VNR_RENAME(Mvec8Real_setRotationAngle)
#define Mvec8Real_setRotationMatrix VNR_RENAME(Mvec8Real_setRotationMatrix)

namespace vnr::VNR_INSTANCE {

struct Mvec8Real {
  double m[9];   // m0 ... m8, row by row
  double yaw;    // rotation about the vertical image axis, radians
  double pitch;  // rotation about the horizontal image axis, radians
  double roll;   // rotation about the optical axis, radians
};
static_assert(sizeof(Mvec8Real) == 96);

// Identity matrix, angles 0. Every operation returns VNR_ERROR_PARAM for a null pointer it checks.
VNR_API ErrorCode Mvec8Real_setIdentity(Mvec8Real* m);
// Integer point mapped, rounded half away from zero.
VNR_API ErrorCode Mvec8Real_trans2D(const Mvec8Real* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
// Q15 point mapped, rounded half away from zero.
VNR_API ErrorCode Mvec8Real_trans2DF32(const Mvec8Real* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
VNR_API ErrorCode Mvec8Real_trans2DReal(const Mvec8Real* m, double* xo, double* yo, double x, double y);
// The matrix times the vector (x, y, z).
VNR_API ErrorCode Mvec8Real_trans3DReal(const Mvec8Real* m, double* xo, double* yo, double* zo, double x,
                                        double y, double z);
// Inverse matrix; out may be in. A singular matrix gives VNR_ERROR_GENERIC and out = identity.
VNR_API ErrorCode Mvec8Real_inv(Mvec8Real* out, const Mvec8Real* in);
// out = A·B (B applied first); out may be an operand. The angle fields of out are not written.
VNR_API ErrorCode Mvec8Real_mult(Mvec8Real* out, const Mvec8Real* A, const Mvec8Real* B);
// The matrix divided by √(m0² + m4² + m8²); out may be in.
VNR_API ErrorCode Mvec8Real_normalize(Mvec8Real* out, const Mvec8Real* in);
// The camera-rotation angles equivalent to m; the status of the internal inversion.
VNR_API ErrorCode Mvec8Real_estimateRotationAngle(double* yaw, double* pitch, double* roll,
                                                  const Mvec8Real* m, int32_t w, int32_t h, double fov);
// The rotation matrix K⁻¹·m·K scaled to a unit third column, row by row into out[9]; always VNR_OK.
VNR_API ErrorCode Mvec8Real_estimateRotationMatrix(double* out, const Mvec8Real* m, int32_t w, int32_t h,
                                                   double fov);
// m = the homography of the camera rotation (or of its inverse form when inverse is non-zero); the angle
// fields of m are not written.
VNR_API ErrorCode Mvec8Real_setRotationAngle(Mvec8Real* m, double yaw, double pitch, double roll, int32_t w,
                                             int32_t h, double fov, int32_t inverse);
// m = the homography of the rotation matrix R (nine doubles, row by row); m and R must be distinct.
VNR_API ErrorCode Mvec8Real_setRotationMatrix(Mvec8Real* m, const double* R, int32_t w, int32_t h, double fov,
                                              int32_t inverse);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_PROJECTIVE_MODEL
