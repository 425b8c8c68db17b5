// Tagged motion records and the Q15 affine inverse and product.
//
// Every setter stores the kind and its point-transform function with the model. Products apply their
// second operand first (dst = A x B maps a point by B, then by A). The destination of every operation may
// be a source: all inputs are read before the first output is written.
//
// The Q15 affine functions compute in doubles and round each result back to Q15 halves away from zero,
// saturating at the 32-bit limits.
#pragma once

#include <cstdint>

#include "hdrutil/hdrutil.h"
#include "runtime/instance.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

#define HDRUtilMvec6F32_setIdentity VNR_RENAME(HDRUtilMvec6F32_setIdentity)
#define HDRUtilMvec6F32_initByMvec VNR_RENAME(HDRUtilMvec6F32_initByMvec)
#define HDRUtilMvec6F32_set VNR_RENAME(HDRUtilMvec6F32_set)
#define HDRUtilMvec6F32_translate VNR_RENAME(HDRUtilMvec6F32_translate)
#define HDRUtilMvec6F32_expand VNR_RENAME(HDRUtilMvec6F32_expand)
#define HDRUtilMvec8Real_setIdentity VNR_RENAME(HDRUtilMvec8Real_setIdentity)
#define HDRUtilMvec8Real_initByMvec VNR_RENAME(HDRUtilMvec8Real_initByMvec)
#define HDRUtilMvec8Real_set VNR_RENAME(HDRUtilMvec8Real_set)
#define HDRUtilMvec8Real_translate VNR_RENAME(HDRUtilMvec8Real_translate)
#define HDRUtilMvec8Real_expand VNR_RENAME(HDRUtilMvec8Real_expand)
#define HDRUtilMvec_setIdentity VNR_RENAME(HDRUtilMvec_setIdentity)
#define HDRUtilMvec_inv VNR_RENAME(HDRUtilMvec_inv)
#define HDRUtilMvec_mul VNR_RENAME(HDRUtilMvec_mul)
#define HDRUtilMvec_isIdentity VNR_RENAME(HDRUtilMvec_isIdentity)
#define HDRUtilMvec_transform VNR_RENAME(HDRUtilMvec_transform)
#define HDRUtil_Mvec6F32_inv VNR_RENAME(HDRUtil_Mvec6F32_inv)
#define HDRUtil_Mvec6F32_mul VNR_RENAME(HDRUtil_Mvec6F32_mul)

namespace vnr::VNR_INSTANCE {

// Affine kind. VNR_ERROR_PARAM for a null record (or model); translate and expand also for a record of
// the other kind (record unchanged). translate: model := T x model, T = (32768, 0, tx, 0, 32768, ty);
// expand: model := S x model, S = (sx, 0, 0, 0, sy, 0).
VNR_API ErrorCode HDRUtilMvec6F32_setIdentity(HDRUtilMvec* r);
VNR_API ErrorCode HDRUtilMvec6F32_initByMvec(HDRUtilMvec* r, const Mvec6F32* m);
VNR_API ErrorCode HDRUtilMvec6F32_set(HDRUtilMvec* r, int32_t a, int32_t b, int32_t tx, int32_t c, int32_t d,
                                      int32_t ty);
VNR_API ErrorCode HDRUtilMvec6F32_translate(HDRUtilMvec* r, int32_t tx, int32_t ty);
VNR_API ErrorCode HDRUtilMvec6F32_expand(HDRUtilMvec* r, int32_t sx, int32_t sy);

// Projective kind; the same rules with the 3x3 product of Mvec8Real. set keeps the angle fields.
VNR_API ErrorCode HDRUtilMvec8Real_setIdentity(HDRUtilMvec* r);
VNR_API ErrorCode HDRUtilMvec8Real_initByMvec(HDRUtilMvec* r, const Mvec8Real* m);
VNR_API ErrorCode HDRUtilMvec8Real_set(HDRUtilMvec* r, double h0, double h1, double h2, double h3, double h4,
                                       double h5, double h6, double h7, double h8);
VNR_API ErrorCode HDRUtilMvec8Real_translate(HDRUtilMvec* r, double tx, double ty);
VNR_API ErrorCode HDRUtilMvec8Real_expand(HDRUtilMvec* r, double sx, double sy);

// Either kind. setIdentity: VNR_ERROR_UNSUPPORTED for a kind other than 0 and 1 (record untouched).
// inv and mul copy the kind and function of the (first) source into dst before anything else, then
// VNR_ERROR_UNSUPPORTED for an unknown kind, VNR_ERROR_GENERIC for a singular model. mul refuses
// operands of different kinds with VNR_ERROR_PARAM (dst untouched).
VNR_API ErrorCode HDRUtilMvec_setIdentity(HDRUtilMvec* r, int32_t kind);
VNR_API ErrorCode HDRUtilMvec_inv(HDRUtilMvec* dst, const HDRUtilMvec* src);
VNR_API ErrorCode HDRUtilMvec_mul(HDRUtilMvec* dst, const HDRUtilMvec* a, const HDRUtilMvec* b);
// 1 for an exact identity of its kind (angles not compared), else 0 (also for null).
VNR_API int32_t HDRUtilMvec_isIdentity(const HDRUtilMvec* r);
// Maps the half-pixel point (x, y) to Q15 pixels. VNR_ERROR_PARAM for a null pointer, VNR_ERROR_STATE
// for a record without a transform function.
VNR_API ErrorCode HDRUtilMvec_transform(const HDRUtilMvec* r, int32_t* outX, int32_t* outY, int32_t x,
                                        int32_t y);

// dst = src^-1; VNR_ERROR_GENERIC for a zero determinant (dst untouched).
VNR_API ErrorCode HDRUtil_Mvec6F32_inv(Mvec6F32* dst, const Mvec6F32* src);
// dst = A x B.
VNR_API ErrorCode HDRUtil_Mvec6F32_mul(Mvec6F32* dst, const Mvec6F32* A, const Mvec6F32* B);

namespace detail {
// The two point-transform functions that the setters install (not exported).
void hdrutil_affine_transform_point(const void* record, int32_t* outX, int32_t* outY, int32_t x, int32_t y);
void hdrutil_projective_transform_point(const void* record, int32_t* outX, int32_t* outY, int32_t x,
                                        int32_t y);
// Q15 rounding of a double: halves away from zero, saturating, NaN to 0.
int32_t hdrutil_q15_round(double v);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
