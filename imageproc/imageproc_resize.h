// Bilinear resize (centre-aligned positions, edges replicated) and the area-average shrinks.
//
// Positions are Q15 (32768 = one source pixel). The resize cuts the destination rows into worker
// strips (twice the worker count) with two row buffers per strip; the shrinks use fixed strips. Every
// plane is addressed through its own row pitch.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_resize_rename.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

// The record of one resize strip. The argument setters store the object, the destination and the
// source into the first three fields; the workers do not read the object.
struct ImageProcResizeTask {
  ImageProc* proc;
  Image* dst;
  Image* src;
  void* bufA;  // one destination row of resampled source samples each
  void* bufB;
  int32_t left;  // 0
  int32_t top;
  int32_t right;  // destination width
  int32_t bottom;
};

// The record of one shrink strip.
struct ImageProcShrinkTask {
  ImageProc* proc;
  Image* dst;
  Image* src;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Resizes src to dst's size. Equal sizes convert (ImageProc_cvt). VNR_ERROR_PARAM for a source of
// another format, odd YUV 4:2:0 sizes or planes that cannot hold the images; the profile's unsupported
// status for a destination format without a path; VNR_ERROR_MALLOC without row buffers; otherwise
// VNR_OK with the executor's own failures.
VNR_API ErrorCode ImageProc_resizeImage(ImageProc* proc, Image* dst, const Image* src);
// The 8-bit strip driver over plane 0 of both images.
VNR_API ErrorCode ImageProc_resizeImageUint8(ImageProc* proc, Image* dst, const Image* src);

// Strip workers: an ImageProcResizeTask over plane 0 of its images (the UV worker over UINT16 views of
// chroma pairs). VNR_ERROR_GENERIC when a size is 0 (nothing written).
VNR_API int32_t ImageProc_resizerImageUint8(void* task);
VNR_API int32_t ImageProc_resizerImageUint16(void* task);
VNR_API int32_t ImageProc_resizerImageInt32(void* task);
VNR_API int32_t ImageProc_resizerImageFloat(void* task);

// Horizontal resampling of source row `row` into n samples from position start by step. limit: the
// first column past the enlargement's groups of 8 (where the instance has them).
VNR_API void ImageProc_resizerImageUint8_resampleRow(uint8_t* out, int32_t n, const Image* src, int32_t row,
                                                     int32_t step, int32_t start, int32_t limit);
VNR_API void ImageProc_resizerImageUint16_resampleRow(uint16_t* out, int32_t n, const Image* src, int32_t row,
                                                      int32_t step, int32_t start, int32_t limit);
VNR_API void ImageProc_resizerImageInt32_resampleRow(int32_t* out, int32_t n, const Image* src, int32_t row,
                                                     int32_t step, int32_t start);
VNR_API void ImageProc_resizerImageFloat_resampleRow(float* out, int32_t n, const Image* src, int32_t row,
                                                     int32_t step, int32_t start);

VNR_API ErrorCode ImageProc_resizerImageUint8_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                                      Image* src);
VNR_API ErrorCode ImageProc_resizerImageUint16_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                                       Image* src);
VNR_API ErrorCode ImageProc_resizerImageInt32_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                                      Image* src);
VNR_API ErrorCode ImageProc_resizerImageFloat_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                                      Image* src);
#if VNR_HAS_IMAGEPROC_RESIZE_UV
VNR_API int32_t ImageProc_resizerImageUV(void* task);
// n chroma pairs (2 n bytes).
VNR_API void ImageProc_resizerImageUV_resampleRow(uint8_t* out, int32_t n, const Image* src, int32_t row,
                                                  int32_t step, int32_t start);
VNR_API ErrorCode ImageProc_resizerImageUV_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                                   Image* src);
#endif

// Area-average shrink of src to dst's size. VNR_ERROR_GENERIC for an unsupported pair of formats;
// VNR_ERROR_PARAM for a zero size, a destination larger than the source, planes that cannot hold the
// images, a box-average source shorter than factor x destination height, or footprints so large that
// their reciprocal weight is 0; otherwise VNR_OK with the executor's own failures.
VNR_API ErrorCode ImageProc_shrinkImage(ImageProc* proc, Image* dst, const Image* src);
// Strip drivers over plane 0 (8-bit samples; 32-bit integer or float samples by dst's format).
VNR_API ErrorCode ImageProc_shrinkImageUint8(ImageProc* proc, Image* dst, const Image* src);
VNR_API ErrorCode ImageProc_shrinkImageInt32(ImageProc* proc, Image* dst, const Image* src);
// Strip kernels over an ImageProcShrinkTask; VNR_OK.
VNR_API int32_t ImageProc_shrinkaverageImageUint8(void* task);
VNR_API int32_t ImageProc_shrinkaverageImageInt32(void* task);
VNR_API int32_t ImageProc_shrinkaverageImageUV(void* task);
VNR_API ErrorCode ImageProc_shrinkaverageImageUint8_setArgs(ImageProcShrinkTask* task, ImageProc* proc,
                                                            Image* dst, Image* src);
VNR_API ErrorCode ImageProc_shrinkaverageImageInt32_setArgs(ImageProcShrinkTask* task, ImageProc* proc,
                                                            Image* dst, Image* src);
VNR_API ErrorCode ImageProc_shrinkaverageImageUV_setArgs(ImageProcShrinkTask* task, ImageProc* proc,
                                                         Image* dst, Image* src);

#if VNR_HAS_IMAGEPROC_SHRINK2
// Halves a semi-planar frame: luma by 2 x 2 means, chroma by every second pair of every second row.
// VNR_OK (nothing written) for a source that is not semi-planar 4:2:0; VNR_ERROR_PARAM unless dst has
// the source's format, 2 dst <= src in both directions and both images' planes hold them.
VNR_API ErrorCode ImageProc_shrink2(ImageProc* proc, Image* dst, const Image* src);
#endif

namespace detail {
// The NEON forms of the resize (instances with the 7-bit groups), exposed for the equality tests:
// eight enlargement samples from position x (x >= 0) by step, reading at most s[x >> 15 .. + 8] of a
// row of ws samples; and the 7-bit vertical blend of n samples (n a multiple of 8).
void resize_group8_u8(uint8_t* out, const uint8_t* s, int32_t ws, int64_t x, int32_t step);
void resize_group8_u16(uint16_t* out, const uint16_t* s, int32_t ws, int64_t x, int32_t step);
// The same from the lanes' offsets (128 + j step) >> 8, j = 0..7, which a row finds once.
void resize_group8_u8_lanes(uint8_t* out, const uint8_t* s, int32_t ws, int64_t x, const uint16_t* offsets);
void resize_group8_u16_lanes(uint16_t* out, const uint16_t* s, int32_t ws, int64_t x,
                             const uint16_t* offsets);
void resize_blend7_u8(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t n, int32_t fy);
// The area average of destination rows [y0, y1) of an 8-bit plane (channels 1) or of a plane of byte
// pairs (channels 2, each byte averaged alone), by the fast line-sum form or, without `fast`, by the
// per-cell reference loop; the bytes agree.
void shrink_average_bytes(const PlaneRef& d, const PlaneRef& s, int32_t channels, int32_t y0, int32_t y1,
                          bool fast);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
