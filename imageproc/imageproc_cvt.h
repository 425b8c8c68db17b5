// Format conversion between images of one size (sample types, luma planes, YUV 4:2:0 <-> RGB, gray to
// RGB, plain copies), the split of a semi-planar frame into R, G and B planes, and clearing.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_cvt_rename.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

// dst from src by the pair code. VNR_ERROR_GENERIC for a zero width or height; VNR_ERROR_PARAM for a pair
// it does not convert, images of different sizes or planes that cannot hold them (nothing written);
// otherwise VNR_OK with the executor's own failures.
VNR_API ErrorCode ImageProc_cvt(ImageProc* proc, Image* dst, const Image* src);
// The colour converters: YUV420_SEMIPLANAR to RGB888, BGR888 (and the four-byte layouts where the
// instance has them), YVU420_SEMIPLANAR to RGB888, RGB888 to YUV420_SEMIPLANAR. VNR_ERROR_UNSUPPORTED for a
// destination format they do not serve, VNR_ERROR_PARAM for images of different sizes or short planes
// (nothing written); otherwise the OR of the forks' and the join's statuses.
VNR_API ErrorCode ImageProc_cvtImageYuv420(ImageProc* proc, Image* dst, const Image* src);
VNR_API ErrorCode ImageProc_cvtImageYvu420(ImageProc* proc, Image* dst, const Image* src);
VNR_API ErrorCode ImageProc_cvtImageRgb888(ImageProc* proc, Image* dst, const Image* src);
#if VNR_HAS_IMAGEPROC_SPLIT
// A YUV420_SEMIPLANAR frame into three 8-bit planes. VNR_ERROR_UNSUPPORTED for another source format,
// VNR_ERROR_PARAM for planes smaller than the source; otherwise the first failing fork's status, else
// the join's.
VNR_API ErrorCode ImageProc_split2rgb888(ImageProc* proc, Image* r, Image* g, Image* b, const Image* src);
VNR_API ErrorCode ImageProc_split2rgb888_yuv420semiplanar(ImageProc* proc, Image* r, Image* g, Image* b,
                                                          const Image* src);
#endif

// Fills every plane with (c0, c1, c2) (luma and the two chroma bytes; one value for one-plane images).
// VNR_ERROR_PARAM for another format or planes that cannot hold the image.
VNR_API ErrorCode ImageProc_clear(ImageProc* proc, Image* image, uint32_t c0, uint32_t c1, uint32_t c2);
// Fills the luma (or only) plane with value, a semi-planar chroma with 128.
VNR_API ErrorCode ImageProc_clearY(ImageProc* proc, Image* image, int32_t value);
// Fills a FLOAT or INT32 image with the bits of value; VNR_ERROR_PARAM for other formats.
VNR_API ErrorCode ImageProc_ImageFloat_clearY(ImageProc* proc, Image* image, float value);

namespace detail {
// Scalar and NEON forms of the sample conversions and the split's blocks, for the equality tests.
void cvt_row_u16_from_u8(uint16_t* d, const uint8_t* s, int32_t n, bool neon);
void cvt_row_f32_from_u8(float* d, const uint8_t* s, int32_t n, bool neon);
void cvt_row_u8_from_f32(uint8_t* d, const float* s, int32_t n, bool neon);
// One row pair of the split over columns [0, n), n a multiple of 8, by the rounded 16-bit rule.
void split_rows_neon(uint8_t* r0, uint8_t* r1, uint8_t* g0, uint8_t* g1, uint8_t* b0, uint8_t* b1,
                     const uint8_t* y0, const uint8_t* y1, const uint8_t* uv, int32_t n);
// One row pair of the YUV 4:2:0 to RGB conversion into the byte layout of dst_format (RGB888 for any
// format outside the other four), columns [0, w): rows y0 and y1 (null for a lone last row) with the
// chroma row c (U first when u_first), their pixels written to out0 and out1. With `vector` the leading
// sixteen-pixel groups run the vector form, without it every pixel runs the scalar loop; the bytes agree.
void yuv_to_rgb_rows(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const uint8_t* c,
                     bool u_first, int32_t w, int32_t dst_format, bool vector);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
