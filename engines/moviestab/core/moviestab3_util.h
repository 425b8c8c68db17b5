// MovieStab3_Util: the motion routines that the stabiliser variants share. Most come twice: on the
// double homography Mvec8Real (no suffix) and on the Q15 affine model Mvec6F32 (suffix F). Products
// apply their second operand first. Every operation returns VNR_ERROR_PARAM for a null required pointer
// or an argument outside its range. Stability tests probe the four frame corners in centred coordinates,
// (-w/2, -h/2), (w/2, -h/2), (-w/2, h/2), (w/2, h/2), against T = max(w, h)·ratio.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/instance.h"

#define MovieStab3_Util_Mvec6F32_toMvec8Real VNR_RENAME(MovieStab3_Util_Mvec6F32_toMvec8Real)
#define MovieStab3_Util_Mvec8Real_toMvec6F32 VNR_RENAME(MovieStab3_Util_Mvec8Real_toMvec6F32)
#define MovieStab3_Util_changeOriginMvecF VNR_RENAME(MovieStab3_Util_changeOriginMvecF)
#define MovieStab3_Util_changeOriginMvec VNR_RENAME(MovieStab3_Util_changeOriginMvec)
#define MovieStab3_Util_div VNR_RENAME(MovieStab3_Util_div)
#define MovieStab3_Util_divF VNR_RENAME(MovieStab3_Util_divF)
#define MovieStab3_Util_approachRefF VNR_RENAME(MovieStab3_Util_approachRefF)
#define MovieStab3_Util_approachRef VNR_RENAME(MovieStab3_Util_approachRef)
#define MovieStab3_Util_calcPseudoMvecF VNR_RENAME(MovieStab3_Util_calcPseudoMvecF)
#define MovieStab3_Util_calcPseudoMvec VNR_RENAME(MovieStab3_Util_calcPseudoMvec)
#define MovieStab3_Util_isStableF VNR_RENAME(MovieStab3_Util_isStableF)
#define MovieStab3_Util_isFixedF VNR_RENAME(MovieStab3_Util_isFixedF)
#define MovieStab3_Util_isShakingF VNR_RENAME(MovieStab3_Util_isShakingF)
#define MovieStab3_Util_isStable VNR_RENAME(MovieStab3_Util_isStable)
#define MovieStab3_Util_isFixed VNR_RENAME(MovieStab3_Util_isFixed)
#define MovieStab3_Util_isShaking VNR_RENAME(MovieStab3_Util_isShaking)
#define MovieStab3_Util_calcClippingQuadr VNR_RENAME(MovieStab3_Util_calcClippingQuadr)
#define MovieStab3_Util_checkOutputRange VNR_RENAME(MovieStab3_Util_checkOutputRange)
#define MovieStab3_Util_calcMaxClippingRect VNR_RENAME(MovieStab3_Util_calcMaxClippingRect)
#define MovieStab3_Util_getAffineMvec VNR_RENAME(MovieStab3_Util_getAffineMvec)
#define MovieStab3_Util_calcRSTransform VNR_RENAME(MovieStab3_Util_calcRSTransform)

namespace vnr::VNR_INSTANCE {

// Conversions. toMvec8Real scales the six terms by 1/32768; toMvec6F32 divides by m8 and refuses a term
// beyond ±2^30 (out = identity, VNR_ERROR_PARAM).
VNR_API ErrorCode MovieStab3_Util_Mvec6F32_toMvec8Real(Mvec8Real* out, const Mvec6F32* in);
VNR_API ErrorCode MovieStab3_Util_Mvec8Real_toMvec6F32(Mvec6F32* out, const Mvec8Real* in);

// out = T(-o)·in·T(o): the motion for coordinates whose origin is moved to o (Q15 pixels in the F form);
// out may be in.
VNR_API ErrorCode MovieStab3_Util_changeOriginMvecF(Mvec6F32* out, const Mvec6F32* in, int32_t ox,
                                                    int32_t oy);
VNR_API ErrorCode MovieStab3_Util_changeOriginMvec(Mvec8Real* out, const Mvec8Real* in, double ox, double oy);
// out = a·b⁻¹; a b that cannot be inverted counts as the identity, silently.
VNR_API ErrorCode MovieStab3_Util_div(Mvec8Real* out, const Mvec8Real* a, const Mvec8Real* b);
VNR_API ErrorCode MovieStab3_Util_divF(Mvec6F32* out, const Mvec6F32* a, const Mvec6F32* b);

// out = src + (ref − src)·weight; weight 0..32768 (Q15) or 0.0..1.0; a null ref or src is the identity.
VNR_API ErrorCode MovieStab3_Util_approachRefF(Mvec6F32* out, const Mvec6F32* ref, const Mvec6F32* src,
                                               int32_t weight);
VNR_API ErrorCode MovieStab3_Util_approachRef(Mvec8Real* out, const Mvec8Real* ref, const Mvec8Real* src,
                                              double weight);
// The mean of the first n >= 1 motions of the ring, pulled toward the identity by weight.
VNR_API ErrorCode MovieStab3_Util_calcPseudoMvecF(const Mvec6F32* ring, int32_t n, Mvec6F32* out,
                                                  int32_t weight);
VNR_API ErrorCode MovieStab3_Util_calcPseudoMvec(const Mvec8Real* ring, int32_t n, Mvec8Real* out,
                                                 double weight);

// Stability tests; the flag is written 1 or 0. ratio is Q15 in the F forms.
VNR_API ErrorCode MovieStab3_Util_isStableF(const Mvec6F32* ring, int32_t n, int32_t* flag, int32_t w,
                                            int32_t h, int32_t ratio);
VNR_API ErrorCode MovieStab3_Util_isFixedF(const Mvec6F32* m, int32_t* flag, int32_t w, int32_t h,
                                           int32_t ratio);
VNR_API ErrorCode MovieStab3_Util_isShakingF(const Mvec6F32* ring, int32_t n, int32_t* flag, int32_t w,
                                             int32_t h, int32_t ratio);
VNR_API ErrorCode MovieStab3_Util_isStable(const Mvec8Real* ring, int32_t n, int32_t* flag, int32_t w,
                                           int32_t h, double ratio);
VNR_API ErrorCode MovieStab3_Util_isFixed(const Mvec8Real* m, int32_t* flag, int32_t w, int32_t h,
                                          double ratio);
VNR_API ErrorCode MovieStab3_Util_isShaking(const Mvec8Real* ring, int32_t n, int32_t* flag, int32_t w,
                                            int32_t h, double ratio);

// Clipping geometry. calcClippingQuadr maps the corners of out through m into quad (eight doubles) and
// gives in margin (optional) the smallest inside distance from bound (right and bottom at x1 − 2, y1 − 2;
// a null bound counts as all zeros).
VNR_API ErrorCode MovieStab3_Util_calcClippingQuadr(const Mvec8Real* m, double* quad, const Rect* bound,
                                                    const Rect* out, int32_t* margin);
// flag 1 when the corners of r1 carried through m⁻¹ lie inside r2 (right and bottom exclusive).
VNR_API ErrorCode MovieStab3_Util_checkOutputRange(const Mvec8Real* m, const Rect* r1, const Rect* r2,
                                                   int32_t* flag);
// Shrinks rect to the part inside bound carried through m⁻¹; flag (optional) 0 when a side moved; the
// width and height are left even.
VNR_API ErrorCode MovieStab3_Util_calcMaxClippingRect(const Mvec8Real* m, Rect* rect, const Rect* bound,
                                                      const Rect* spare, int32_t* flag);
// The homography with its two perspective tilts removed for focal length f.
VNR_API ErrorCode MovieStab3_Util_getAffineMvec(Mvec8Real* out, const Mvec8Real* in, int32_t w, int32_t h,
                                                double f);
// The rolling-shutter model of the motion about (ox, oy), coefficient c; orientation 0 or 1.
VNR_API ErrorCode MovieStab3_Util_calcRSTransform(Mvec8Real* out, const Mvec8Real* in, double ox, double oy,
                                                  int32_t w, int32_t h, double c, int32_t orientation);

}  // namespace vnr::VNR_INSTANCE
