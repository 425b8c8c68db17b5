// Deshaker_Util: the homography routines that the camera-path smoothers share. None keeps state; every
// operation returns VNR_ERROR_PARAM for a null pointer or a bad argument, OR-ed with the statuses of the
// motion-model operations it calls. Rectangles are x0, y0, x1, y1 (Rect: left, top, right, bottom).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/instance.h"

#define Deshaker_Util_div VNR_RENAME(Deshaker_Util_div)
#define Deshaker_Util_normalizeMvec VNR_RENAME(Deshaker_Util_normalizeMvec)
#define Deshaker_Util_approachRef VNR_RENAME(Deshaker_Util_approachRef)
#define Deshaker_Util_calcRSTransform VNR_RENAME(Deshaker_Util_calcRSTransform)
#define Deshaker_Util_changeOriginMvec VNR_RENAME(Deshaker_Util_changeOriginMvec)
#define Deshaker_Util_setRotation VNR_RENAME(Deshaker_Util_setRotation)
#define Deshaker_Util_calcZRotSin VNR_RENAME(Deshaker_Util_calcZRotSin)
#define Deshaker_Util_getAffineMvec VNR_RENAME(Deshaker_Util_getAffineMvec)
#define Deshaker_Util_calcMargin VNR_RENAME(Deshaker_Util_calcMargin)
#define Deshaker_Util_calcOutOfRangeX VNR_RENAME(Deshaker_Util_calcOutOfRangeX)
#define Deshaker_Util_calcOutOfRangeY VNR_RENAME(Deshaker_Util_calcOutOfRangeY)
#define Deshaker_Util_Mvec6F32_toMvec8Real VNR_RENAME(Deshaker_Util_Mvec6F32_toMvec8Real)
#define Deshaker_Util_Mvec8Real_toMvec6F32 VNR_RENAME(Deshaker_Util_Mvec8Real_toMvec6F32)
#define Deshaker_Util_constrainScale VNR_RENAME(Deshaker_Util_constrainScale)

namespace vnr::VNR_INSTANCE {

// out = A·B⁻¹; a singular B counts as the identity and its VNR_ERROR_GENERIC is reported.
VNR_API ErrorCode Deshaker_Util_div(Mvec8Real* out, const Mvec8Real* A, const Mvec8Real* B);
// m0..m7 of m times 1 / ref.m8, m8 = 1; VNR_ERROR_PARAM when ref.m8 is 0.
VNR_API ErrorCode Deshaker_Util_normalizeMvec(Mvec8Real* m, const Mvec8Real* ref);
// out = cur + t·(ref − cur) over the nine entries, t in [0, 1]; a null ref or cur is the identity.
VNR_API ErrorCode Deshaker_Util_approachRef(Mvec8Real* out, const Mvec8Real* ref, const Mvec8Real* cur,
                                            double t);
// The rolling-shutter model of a motion about the point to which centre carries the origin.
// orientation 0: rows read out top to bottom, 1: columns left to right.
VNR_API ErrorCode Deshaker_Util_calcRSTransform(Mvec8Real* out, const Mvec8Real* motion,
                                                const Mvec8Real* centre, int32_t width, int32_t height,
                                                double k, int32_t orientation);
// out(p) = m(p + o) − o; out may be m.
VNR_API ErrorCode Deshaker_Util_changeOriginMvec(Mvec8Real* out, const Mvec8Real* m, double ox, double oy);
// The camera rotation of the three sines for focal length f (Ry·Rx·Rz), or its inverse form.
VNR_API ErrorCode Deshaker_Util_setRotation(Mvec8Real* out, double sx, double sy, double sz, int32_t f,
                                            int32_t inverse);
// The sine of the in-plane roll of m, measured along axis 0 (x) or 1 (y).
VNR_API ErrorCode Deshaker_Util_calcZRotSin(const Mvec8Real* m, double* out, int32_t axis);
// m with its two perspective tilts about m(0, 0) removed, for focal length f >= 1.
VNR_API ErrorCode Deshaker_Util_getAffineMvec(Mvec8Real* out, const Mvec8Real* m, int32_t f);
// The smallest inside distance of the crop corners carried through m from the bounds (right and bottom
// borders at x1 − 2 and y1 − 2); negative when a corner falls outside.
VNR_API ErrorCode Deshaker_Util_calcMargin(const Mvec8Real* m, const Rect* bounds, const Rect* crop,
                                           int32_t* out);
// The signed overflow of the carried crop on one axis: 0 inside or over both sides, far side + 1, near
// side − 1.
VNR_API ErrorCode Deshaker_Util_calcOutOfRangeX(const Mvec8Real* m, const Rect* bounds, const Rect* crop,
                                                int32_t* out);
VNR_API ErrorCode Deshaker_Util_calcOutOfRangeY(const Mvec8Real* m, const Rect* bounds, const Rect* crop,
                                                int32_t* out);
VNR_API ErrorCode Deshaker_Util_Mvec6F32_toMvec8Real(Mvec8Real* out, const Mvec6F32* in);
// The first two rows times 32768, truncated (saturating); the third row is ignored.
VNR_API ErrorCode Deshaker_Util_Mvec8Real_toMvec6F32(Mvec6F32* out, const Mvec8Real* in);
// Limits the column scales of m to [smin, smax]; out is written only when a limit applies.
VNR_API ErrorCode Deshaker_Util_constrainScale(Mvec8Real* out, const Mvec8Real* m, double smin, double smax);

}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE {

// Engine-internal: removes the two perspective tilts of M for focal length f (the x tilt through m6,
// then the y tilt through m7) and divides the first two rows by m8, leaving an affine matrix.
// VNR_ERROR_PARAM, with M partly changed, when a tilt sine leaves [-1, 1] or m8 ends at 0.
ErrorCode homography_remove_tilts(Mvec8Real* M, double f);
// Engine-internal: the corners of r (top-left, top-right, bottom-left, bottom-right) carried through m,
// as x, y pairs.
ErrorCode homography_map_corners(const Mvec8Real* m, const Rect* r, double (&p)[8]);
// Engine-internal: the translation by (tx, ty) as a homography.
void homography_translation(Mvec8Real* m, double tx, double ty);

}  // namespace vnr::VNR_INSTANCE
