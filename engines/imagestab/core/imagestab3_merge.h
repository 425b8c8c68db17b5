// The per-frame merge of the photo stabiliser core: ghost detection, blend mask and blending.
//
// For every frame after the first, after its alignment: ImageStab3_detectGhost writes the ghost map (one
// byte per block: 128 where the frame is rejected, else the frame's running-average weight) and counts
// the accepted blocks, ImageStab3_calcBlendMask interpolates the per-pixel mask from it, and
// ImageStab3_blend mixes the aligned frame into the result under the mask. The first frame is only
// copied into the result by ImageStab3_blend.
#pragma once

#include <cstdint>

#include "engines/imagestab/core/imagestab3_core.h"
#include "engines/imagestab/core/imagestab3_merge_rename.h"

namespace vnr::VNR_INSTANCE {

struct ImageStab3_GhostTask {
  ImageStab3* core;
  int32_t half;  // 0: block rows below half, 1: the rest
  const Image* base;
  const Image* aligned;
  int32_t lumaThreshold;    // per block
  int32_t chromaThreshold;  // per block and chroma component
  uint8_t weight;
};

using ImageStab3MaskFunction = int32_t (*)(Image* mask, const Image* map, int32_t blockSize,
                                           int32_t taskIndex, int32_t taskCount);
struct ImageStab3_MaskTask {
  ImageStab3MaskFunction function;
  Image* mask;
  const Image* map;
  int32_t blockSize;
  int32_t taskIndex;
  int32_t taskCount;
};

struct ImageStab3_BlendTask {
  ImageStab3* core;
  int32_t half;
  Image* result;
  const Image* frame;
  const int32_t* rect;
  const uint8_t* mask;
};

// Writes the ghost map of the aligned frame against the base inside the relative rectangle and adds the
// accepted blocks to accumCountMap. VNR_ERROR_STATE for a frame past the run (frameIndex not below
// frameCount) or before begin, VNR_ERROR_PARAM for images of another geometry than the run's or a
// rectangle outside them, VNR_ERROR_MALLOC when the fill's row buffers do not fit (the map is then
// complete but unfilled), a failed fork's status after the join.
VNR_API ErrorCode ImageStab3_detectGhost(ImageStab3* core, const Image* base, const Image* aligned,
                                         const Rect* rect);
VNR_API int32_t ImageStab3_detectGhost_worker(void* task);
// Interpolates the W x H blend mask (values 0..128) from the ghost map into the buffer.
VNR_API ErrorCode ImageStab3_calcBlendMask(ImageStab3* core, uint8_t* buffer);
VNR_API int32_t ImageStab3_calcBlendMask_worker(Image* mask, const Image* map, int32_t blockSize,
                                                int32_t taskIndex, int32_t taskCount);
VNR_API int32_t ImageStab3_runTask(void* task);
// The first frame of a run is copied into the result (nothing when they share plane 0); later frames are
// mixed in under the mask inside the rectangle. Raises frameIndex on success. VNR_ERROR_STATE once
// frameIndex reached frameCount, VNR_ERROR_UNSUPPORTED for a first frame of a layout outside 15..28.
VNR_API ErrorCode ImageStab3_blend(ImageStab3* core, Image* result, const Image* frame, const uint8_t* mask,
                                   const Rect* rect);
VNR_API int32_t ImageStab3_blend_worker(void* task);

// The blend mask of every pixel by the interpolation formula, pixel by pixel, which the worker's cell
// runs reproduce; tests compare the two.
void imagestab3_blend_mask_formula(Image* mask, const Image* map, int32_t blockSize);

// The per-pair loops of the blend kernels that have vector groups (the kernel itself elsewhere); tests
// compare the two.
ImageStab3BlendKernel imagestab3_blend_kernel_scalar(int32_t format);
ImageStab3GhostKernel imagestab3_ghost_kernel_scalar(int32_t format);

// The per-layout kernels of the named kernel table.
VNR_API ErrorCode ImageStab3Accum_detectGhost_Yuv422I(const Image*, const Image*, Image*, int32_t, int32_t,
                                                      int32_t, int32_t, int32_t, uint8_t);
VNR_API ErrorCode ImageStab3Accum_detectGhost_Yuv422P(const Image*, const Image*, Image*, int32_t, int32_t,
                                                      int32_t, int32_t, int32_t, uint8_t);
VNR_API ErrorCode ImageStab3Accum_detectGhost_Ycc422SP(const Image*, const Image*, Image*, int32_t, int32_t,
                                                       int32_t, int32_t, int32_t, uint8_t);
VNR_API ErrorCode ImageStab3Accum_detectGhost_Yuv420P(const Image*, const Image*, Image*, int32_t, int32_t,
                                                      int32_t, int32_t, int32_t, uint8_t);
VNR_API ErrorCode ImageStab3Accum_detectGhost_Ycc420SP(const Image*, const Image*, Image*, int32_t, int32_t,
                                                       int32_t, int32_t, int32_t, uint8_t);
VNR_API ErrorCode ImageStab3Accum_blend_Ycc420SP(Image*, const Image*, const Image*, const int32_t*,
                                                 const uint8_t*);
VNR_API ErrorCode ImageStab3Accum_blend_Ycc422SP(Image*, const Image*, const Image*, const int32_t*,
                                                 const uint8_t*);
VNR_API ErrorCode ImageStab3Accum_blend_Yuv420P(Image*, const Image*, const Image*, const int32_t*,
                                                const uint8_t*);
VNR_API ErrorCode ImageStab3Accum_blend_Yuv422I(Image*, const Image*, const Image*, const int32_t*,
                                                const uint8_t*);
VNR_API ErrorCode ImageStab3Accum_blend_Yuv422P(Image*, const Image*, const Image*, const int32_t*,
                                                const uint8_t*);

}  // namespace vnr::VNR_INSTANCE
