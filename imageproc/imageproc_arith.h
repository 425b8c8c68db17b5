// Pixel arithmetic of the toolbox: image-by-image operations (with the colour difference of two YUV
// 4:2:0 semi-planar frames), image-by-constant operations and shifts, the masked blend of two images,
// and the linear mapping of INT32 and FLOAT images onto 8 bits.
//
// Every operation checks its caller images before it writes anything: a pair it does not serve, or
// images whose sizes, sample types or planes do not fit the operation, give VNR_ERROR_PARAM. Rows are
// addressed through each plane's row pitch. A destination may be one of the sources (the colour
// difference excepted). Operations that run in strips return VNR_OK with the executor's own failures.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_arith_rename.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode ImageProc_abs(ImageProc* proc, Image* dst, const Image* src);
VNR_API ErrorCode ImageProc_add(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
// dst + src1 x src2, the product rounded before the addition.
VNR_API ErrorCode ImageProc_mla(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
VNR_API ErrorCode ImageProc_sub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
// |src1 - src2|; for a UINT8 destination from semi-planar sources the largest RGB difference.
VNR_API ErrorCode ImageProc_abssub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
VNR_API ErrorCode ImageProc_mul(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
// src1 / src2; INT32: truncated, a zero divisor gives 0, -2^31 / -1 gives -2^31.
VNR_API ErrorCode ImageProc_div(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
VNR_API ErrorCode ImageProc_max(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);
VNR_API ErrorCode ImageProc_min(ImageProc* proc, Image* dst, const Image* src1, const Image* src2);

// Element and constant. Integer forms take k = the constant plus a small bias, truncated toward zero
// and saturated to 32 bits (NaN: 0).
VNR_API ErrorCode ImageProc_n_sub(ImageProc* proc, Image* dst, const Image* src, float value);
VNR_API ErrorCode ImageProc_n_subr(ImageProc* proc, Image* dst, const Image* src, float value);
VNR_API ErrorCode ImageProc_n_add(ImageProc* proc, Image* dst, const Image* src, float value);
VNR_API ErrorCode ImageProc_n_mul(ImageProc* proc, Image* dst, const Image* src, float value);
VNR_API ErrorCode ImageProc_n_max(ImageProc* proc, Image* dst, const Image* src, float value);
VNR_API ErrorCode ImageProc_n_min(ImageProc* proc, Image* dst, const Image* src, float value);
// Right shift by count (0 or more), left shift by -count where the pair has a 16-bit side; counts are
// taken modulo 256 and 32 to 255 shift every bit out.
VNR_API ErrorCode ImageProc_n_shift(ImageProc* proc, Image* dst, const Image* src, int32_t count);

// One blend job: the images, then the strip rectangle {left, top, right, bottom} that the wrapper
// fills for each strip.
struct ImageProcBlendTask {
  ImageProc* proc;
  Image* dst;
  const Image* a;
  const Image* b;
  const Image* mask;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// dst = (m a + (128 - m) b) / 128 under the Q7 weight mask (one byte per pixel; per byte when the
// wrapper is called directly with an RGB888 destination).
VNR_API ErrorCode ImageProc_blend(ImageProc* proc, Image* dst, const Image* a, const Image* b,
                                  const Image* mask);
// The strip form for YUV 4:2:0 semi-planar and RGB888 destinations: the OR of the forks' and the join's
// statuses.
VNR_API ErrorCode ImageProc_blendImageWrapper(ImageProcBlendTask* task);

// Linear maps onto 0..255 over [lo, hi], or over the source's own range when hi <= lo; the destination's
// width and height are walked.
VNR_API ErrorCode ImageProc_ImageInt32_toUint8(ImageProc* proc, Image* dst, const Image* src, int32_t lo,
                                               int32_t hi);
VNR_API ErrorCode ImageProc_ImageFloat_toUint8(ImageProc* proc, Image* dst, const Image* src, int32_t lo,
                                               int32_t hi);

namespace detail {
// Row kernels of the vector forms and their scalar models, for the equality tests.
// YUV blend bytes [0, n) of one row (n a multiple of 16) by the saturating vector rule.
void blend_row_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t n);
// Colour difference of one row pair over columns [0, n), n a multiple of 8, in Q6.
void colour_diff_q6_neon(uint8_t* d0, uint8_t* d1, const uint8_t* y10, const uint8_t* y11, const uint8_t* c1,
                         const uint8_t* y20, const uint8_t* y21, const uint8_t* c2, bool vu_order, int32_t n);
// FLOAT products of [0, n), n a multiple of 4, with subnormal operands and products flushed to zero.
void mul_f32_flush_neon(float* d, const float* a, const float* b, int32_t n);
void min_u8_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n);
void min_u16_neon(uint16_t* d, const uint16_t* a, const uint16_t* b, int32_t n);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
