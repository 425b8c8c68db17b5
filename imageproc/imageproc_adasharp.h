// Adaptive 7x7 sharpening of 8-bit luma: every luma sample becomes blurA + gain (blurB - blurA), blurA and
// blurB being separable 7x7 Gaussians of the luma (sigma1, sigma2), gain = strength in Q8. Only luma
// bytes of plane 0 are written; the image may be sharpened in place, in two-stage worker strips.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_adasharp_rename.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

// Formats 15 .. 28 (interleaved 4:2:2, planar and semi-planar 4:2:2 and 4:2:0); else
// VNR_ERROR_UNSUPPORTED. dst must have src's width, height and format (VNR_ERROR_PARAM); interleaved rows
// need an even width. VNR_ERROR_MALLOC (dst untouched) without scratch; executor failures are ORed in.
VNR_API ErrorCode ImageProc_filterAdaSharp7x7_uint8(ImageProc* proc, Image* dst, Image* src, double sigma1,
                                                    double sigma2, double strength);
// The same over plane 0 as plain 8-bit luma: formats 23 .. 28 only (else VNR_ERROR_UNSUPPORTED).
VNR_API ErrorCode ImageProc_filterAdaSharp7x7_uint8Ycyc(ImageProc* proc, Image* dst, Image* src,
                                                        double sigma1, double sigma2, double strength);

// Q8 gain of a strength: trunc(strength x 256), saturated to 32 bits, NaN giving 0.
int32_t adasharp_gain(double strength);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
