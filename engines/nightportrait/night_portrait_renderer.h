// NightPortraitRenderer: the warp and blend kernels of the night-portrait merge, one pair per layout
// family (4:2:0 planar and semi-planar, 4:2:2 planar, semi-planar and packed).
//
// Warp: the destination is walked in 2x2 blocks over the valid rectangle; each block takes the source
// position of its top-left pixel through the Q15 affine model and copies the four luma pixels from there
// with one quarter-pixel bilinear phase (16 fixed weight forms), the chroma from the nearest source
// chroma sample. A block whose 3x3 source footprint leaves the source is skipped: the destination keeps
// what it held there.
//
// Blend: inside the valid rectangle each sample becomes (m s1 + (128 - m) s2 + 64) >> 7 with the mask
// value m of its pixel (the mean of the pixels a chroma sample covers), 255 when the sum reaches 32768.
// The weight of s2 is taken modulo 256, so a mask value above 128 cannot make the sum negative.
//
// Every kernel walks only the part of the valid rectangle that lies inside all of its images, in whole
// blocks (pixel pairs for the 4:2:2 blends), and addresses every row through its plane's pitch.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "velnor_image.h"

#define construct_NightPortraitRenderer VNR_RENAME(construct_NightPortraitRenderer)
#define destruct_NightPortraitRenderer VNR_RENAME(destruct_NightPortraitRenderer)
#define NightPortraitRenderer_init VNR_RENAME(NightPortraitRenderer_init)
#define NightPortraitRenderer_initYuv422I VNR_RENAME(NightPortraitRenderer_initYuv422I)
#define NightPortraitRenderer_initYuv422P VNR_RENAME(NightPortraitRenderer_initYuv422P)
#define NightPortraitRenderer_initYuv422SP VNR_RENAME(NightPortraitRenderer_initYuv422SP)
#define NightPortraitRenderer_initYuv420P VNR_RENAME(NightPortraitRenderer_initYuv420P)
#define NightPortraitRenderer_initYuv420SP VNR_RENAME(NightPortraitRenderer_initYuv420SP)
#define NightPortraitRenderer_warp_Yuv420P VNR_RENAME(NightPortraitRenderer_warp_Yuv420P)
#define NightPortraitRenderer_warp_Yuv420SP VNR_RENAME(NightPortraitRenderer_warp_Yuv420SP)
#define NightPortraitRenderer_warp_Yuv422P VNR_RENAME(NightPortraitRenderer_warp_Yuv422P)
#define NightPortraitRenderer_warp_Yuv422SP VNR_RENAME(NightPortraitRenderer_warp_Yuv422SP)
#define NightPortraitRenderer_warp_Yuv422I VNR_RENAME(NightPortraitRenderer_warp_Yuv422I)
#define NightPortraitRenderer_blend_Yuv420P VNR_RENAME(NightPortraitRenderer_blend_Yuv420P)
#define NightPortraitRenderer_blend_Yuv420SP VNR_RENAME(NightPortraitRenderer_blend_Yuv420SP)
#define NightPortraitRenderer_blend_Yuv422P VNR_RENAME(NightPortraitRenderer_blend_Yuv422P)
#define NightPortraitRenderer_blend_Yuv422SP VNR_RENAME(NightPortraitRenderer_blend_Yuv422SP)
#define NightPortraitRenderer_blend_Yuv422I VNR_RENAME(NightPortraitRenderer_blend_Yuv422I)

namespace vnr::VNR_INSTANCE {

struct NightPortraitRenderer;

using NightPortraitRendererInitFn = ErrorCode (*)(NightPortraitRenderer* renderer, const Image* image);
using NightPortraitBlendFn = ErrorCode (*)(NightPortraitRenderer* renderer, Image* dst, const Image* src1,
                                           const Image* src2, const velnor_Rect* valid, const Image* mask);
using NightPortraitWarpFn = ErrorCode (*)(NightPortraitRenderer* renderer, Image* dst, const Image* src,
                                          const Mvec6F32* model, const velnor_Rect* valid, int32_t left,
                                          int32_t top);

struct NightPortraitRenderer {
  Environment* env;
  NightPortraitRendererInitFn init;  // the format dispatch
  NightPortraitBlendFn blend;        // null until init succeeds
  NightPortraitWarpFn warp;
};

VNR_API ErrorCode construct_NightPortraitRenderer(NightPortraitRenderer* renderer, Environment* env);
VNR_API ErrorCode destruct_NightPortraitRenderer(NightPortraitRenderer* renderer);
// Installs the kernels of the image's format (15..28); VNR_ERROR_UNSUPPORTED for any other id (and from
// each family's init for an id outside the family), VNR_ERROR_PARAM for null arguments.
VNR_API ErrorCode NightPortraitRenderer_init(NightPortraitRenderer* renderer, const Image* image);
VNR_API ErrorCode NightPortraitRenderer_initYuv422I(NightPortraitRenderer* renderer, const Image* image);
VNR_API ErrorCode NightPortraitRenderer_initYuv422P(NightPortraitRenderer* renderer, const Image* image);
VNR_API ErrorCode NightPortraitRenderer_initYuv422SP(NightPortraitRenderer* renderer, const Image* image);
VNR_API ErrorCode NightPortraitRenderer_initYuv420P(NightPortraitRenderer* renderer, const Image* image);
VNR_API ErrorCode NightPortraitRenderer_initYuv420SP(NightPortraitRenderer* renderer, const Image* image);

// Warp kernels: VNR_OK (VNR_ERROR_PARAM for null arguments or missing planes; the packed kernel passes on
// the failure of the byte-position query).
VNR_API ErrorCode NightPortraitRenderer_warp_Yuv420P(NightPortraitRenderer* renderer, Image* dst,
                                                     const Image* src, const Mvec6F32* model,
                                                     const velnor_Rect* valid, int32_t left, int32_t top);
VNR_API ErrorCode NightPortraitRenderer_warp_Yuv420SP(NightPortraitRenderer* renderer, Image* dst,
                                                      const Image* src, const Mvec6F32* model,
                                                      const velnor_Rect* valid, int32_t left, int32_t top);
VNR_API ErrorCode NightPortraitRenderer_warp_Yuv422P(NightPortraitRenderer* renderer, Image* dst,
                                                     const Image* src, const Mvec6F32* model,
                                                     const velnor_Rect* valid, int32_t left, int32_t top);
VNR_API ErrorCode NightPortraitRenderer_warp_Yuv422SP(NightPortraitRenderer* renderer, Image* dst,
                                                      const Image* src, const Mvec6F32* model,
                                                      const velnor_Rect* valid, int32_t left, int32_t top);
VNR_API ErrorCode NightPortraitRenderer_warp_Yuv422I(NightPortraitRenderer* renderer, Image* dst,
                                                     const Image* src, const Mvec6F32* model,
                                                     const velnor_Rect* valid, int32_t left, int32_t top);

// Blend kernels: VNR_OK (VNR_ERROR_PARAM for null arguments or missing planes; the packed kernel passes
// on the failure of the byte-position query).
VNR_API ErrorCode NightPortraitRenderer_blend_Yuv420P(NightPortraitRenderer* renderer, Image* dst,
                                                      const Image* src1, const Image* src2,
                                                      const velnor_Rect* valid, const Image* mask);
VNR_API ErrorCode NightPortraitRenderer_blend_Yuv420SP(NightPortraitRenderer* renderer, Image* dst,
                                                       const Image* src1, const Image* src2,
                                                       const velnor_Rect* valid, const Image* mask);
VNR_API ErrorCode NightPortraitRenderer_blend_Yuv422P(NightPortraitRenderer* renderer, Image* dst,
                                                      const Image* src1, const Image* src2,
                                                      const velnor_Rect* valid, const Image* mask);
VNR_API ErrorCode NightPortraitRenderer_blend_Yuv422SP(NightPortraitRenderer* renderer, Image* dst,
                                                       const Image* src1, const Image* src2,
                                                       const velnor_Rect* valid, const Image* mask);
VNR_API ErrorCode NightPortraitRenderer_blend_Yuv422I(NightPortraitRenderer* renderer, Image* dst,
                                                      const Image* src1, const Image* src2,
                                                      const velnor_Rect* valid, const Image* mask);

namespace detail {
// The blend of a layout with a luma plane (ids 23 to 28; VNR_ERROR_UNSUPPORTED for others): rows in
// steps of 16 pixels (vec), as the kernels do, or sample by sample; both give the same bytes.
ErrorCode np_blend_planes(Image* dst, const Image* src1, const Image* src2, const velnor_Rect* valid,
                          const Image* mask, bool vec);
// The warp of a layout with a luma plane (ids 23 to 28; VNR_ERROR_UNSUPPORTED for others): with runs of
// eight blocks of one source position drawn at once (vec), as the kernels do, or block by block; both
// give the same bytes.
ErrorCode np_warp_planes(Image* dst, const Image* src, const Mvec6F32* model, const velnor_Rect* valid,
                         int32_t left, int32_t top, bool vec);
// One row of the packed 4:2:2 blend over `groups` 4-byte groups: the bytes at positions y0 and y1 of a
// group take the mask values of its two pixels, those at u and v their rounded mean. The scalar form
// does every group; the vector form does groups in steps of eight and returns how many it did (the rest
// is the scalar form's). Both give the same bytes.
void np_blend_packed_row_scalar(uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* m,
                                int32_t groups, const int32_t pos[4]);
int32_t np_blend_packed_row_neon(uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* m,
                                 int32_t groups, const int32_t pos[4]);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE
