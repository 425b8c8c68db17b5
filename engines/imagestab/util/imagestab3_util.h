// ImageStab3_Util: motion and clipping utilities of the photo stabiliser core.
//
// Most operations exist on the double-precision homography Mvec8Real and, with the suffix F, on the Q15
// affine Mvec6F32: quotient, change of origin, damping towards a reference, the damped average of a set,
// stability tests of a set (stable, shaking, fixed), the geometry of a clipping window under a motion,
// a rolling-shutter correction, an affine approximation of a homography, the conversions between the
// two models, and a block-average luma shrink that reads the two diagonal samples of every 2x2 cell.
//
// Rectangles are {left, top, right, bottom} and valid when left < right and top < bottom. Results are
// VNR_OK, VNR_ERROR_PARAM for a null pointer (optional arguments excepted) or an argument out of range,
// or the OR of the statuses of the motion services used.
#pragma once

#include <cstdint>

#include "engines/imagestab/util/imagestab3_util_rename.h"
#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

// out = a · b⁻¹; a singular b counts as the identity.
VNR_API ErrorCode ImageStab3_Util_div(Mvec8Real* out, const Mvec8Real* a, const Mvec8Real* b);
// out = ref + (target − ref) · t entry by entry, t in 0..1; a null target or ref is the identity.
VNR_API ErrorCode ImageStab3_Util_approachRef(Mvec8Real* out, const Mvec8Real* target, const Mvec8Real* ref,
                                              double t);
// in re-expressed about the origin (x, y): T(−x, −y) · in · T(x, y).
VNR_API ErrorCode ImageStab3_Util_changeOriginMvec(Mvec8Real* out, const Mvec8Real* in, double x, double y);
// Rolling-shutter correction of the motion about (cx, cy) for a width x height frame read row by row
// (scan order 0) or column by column (1), strength k.
VNR_API ErrorCode ImageStab3_Util_calcRSTransform(Mvec8Real* out, const Mvec8Real* in, double cx, double cy,
                                                  int32_t width, int32_t height, double k, int32_t scanOrder);
// Affine approximation of the homography for focal length focal (pixels).
VNR_API ErrorCode ImageStab3_Util_getAffineMvec(Mvec8Real* out, const Mvec8Real* in, int32_t width,
                                                int32_t height, int32_t focal);
// Mean of n motions pulled towards the identity by t.
VNR_API ErrorCode ImageStab3_Util_calcPseudoMvec(const Mvec8Real* motions, int32_t n, Mvec8Real* out,
                                                 double t);
// Tests of a set of motions by the displacement of the four corners of a centred width x height window
// against limit = max(width, height) x ratio.
VNR_API ErrorCode ImageStab3_Util_isStable(const Mvec8Real* motions, int32_t n, int32_t* result,
                                           int32_t width, int32_t height, double ratio);
VNR_API ErrorCode ImageStab3_Util_isShaking(const Mvec8Real* motions, int32_t n, int32_t* result,
                                            int32_t width, int32_t height, double ratio);
VNR_API ErrorCode ImageStab3_Util_isFixed(const Mvec8Real* motion, int32_t* result, int32_t width,
                                          int32_t height, double ratio);
// The clipping rectangle's corners mapped by the motion (x before y, order TL, TR, BL, BR) and, when
// asked, the smallest distance of a mapped corner to the image rectangle's edges.
VNR_API ErrorCode ImageStab3_Util_calcClippingQuadr(const Mvec8Real* motion, double* quadr,
                                                    const Rect* imageRect, const Rect* clipRect,
                                                    int32_t* margin);
// Narrows the rectangle to the largest part inside the image rectangle mapped by the inverse motion, and
// makes its width and height even; unchanged (optional) is 1 when the narrowing changed nothing.
VNR_API ErrorCode ImageStab3_Util_calcMaxClippingRect(const Mvec8Real* motion, Rect* rect,
                                                      const Rect* imageRect, const Rect* boundsRect,
                                                      int32_t* unchanged);
// result = 1 when the output rectangle, mapped by the inverse motion, lies inside the image rectangle.
VNR_API ErrorCode ImageStab3_Util_checkOutputRange(const Mvec8Real* motion, const Rect* outputRect,
                                                   const Rect* imageRect, int32_t* result);
VNR_API ErrorCode ImageStab3_Util_Mvec6F32_toMvec8Real(Mvec8Real* out, const Mvec6F32* in);
// The affine part divided by m8 in Q15; out of the Q15 range: identity and VNR_ERROR_PARAM.
VNR_API ErrorCode ImageStab3_Util_Mvec8Real_toMvec6F32(Mvec6F32* out, const Mvec8Real* in);

VNR_API ErrorCode ImageStab3_Util_divF(Mvec6F32* out, const Mvec6F32* a, const Mvec6F32* b);
// x, y in Q15 pixels.
VNR_API ErrorCode ImageStab3_Util_changeOriginMvecF(Mvec6F32* out, const Mvec6F32* in, int32_t x, int32_t y);
// t in 0..32768.
VNR_API ErrorCode ImageStab3_Util_approachRefF(Mvec6F32* out, const Mvec6F32* target, const Mvec6F32* ref,
                                               uint32_t t);
VNR_API ErrorCode ImageStab3_Util_calcPseudoMvecF(const Mvec6F32* motions, int32_t n, Mvec6F32* out,
                                                  uint32_t t);
// ratio in Q15.
VNR_API ErrorCode ImageStab3_Util_isStableF(const Mvec6F32* motions, int32_t n, int32_t* result,
                                            int32_t width, int32_t height, int32_t ratio);
VNR_API ErrorCode ImageStab3_Util_isShakingF(const Mvec6F32* motions, int32_t n, int32_t* result,
                                             int32_t width, int32_t height, int32_t ratio);
VNR_API ErrorCode ImageStab3_Util_isFixedF(const Mvec6F32* motion, int32_t* result, int32_t width,
                                           int32_t height, int32_t ratio);

// Rows [firstRow, endRow) of the "UINT8" destination from the source's luma, one sample per factor x
// factor block (4, 8 or 16, else VNR_ERROR_PARAM); source formats 15 to 28, else VNR_ERROR_UNSUPPORTED.
VNR_API ErrorCode ImageStab3_Util_block_shrink_Y(Image* dst, const Image* src, int32_t factor,
                                                 int32_t firstRow, int32_t endRow);
// One output row: count blocks of a luma plane whose rows are pitch bytes apart.
VNR_API void ImageStab3_Util_shrinkRowY(uint8_t* out, const uint8_t* src, int32_t pitch, int32_t count,
                                        int32_t factor);
// The same over packed 4:2:2 rows whose groups carry the two luma bytes at offsets y0 and y1.
VNR_API void ImageStab3_Util_shrinkRowYPacked(uint8_t* out, const uint8_t* src, int32_t pitch, int32_t count,
                                              int32_t factor, int32_t y0, int32_t y1);

}  // namespace vnr::VNR_INSTANCE
