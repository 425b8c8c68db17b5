// Render of the super-resolution renderer: a frame warped onto the output grid through the motion, in
// 64 x 64 blocks whose corners alone go through the homography, each row cut into zones by its distance
// from the source border and sampled by nearest neighbour, bilinear or four-tap interpolation.
#pragma once

#include <cstdint>

#include "engines/superres/super_resolution_renderer.h"
#include "engines/superres/super_resolution_warp_rename.h"

namespace vnr::VNR_INSTANCE {

struct SuperResolutionRenderTask {
  const SuperResolutionRenderer* renderer;
  Image* target;
  const Image* source;  // the frame, or the expanded region of it
  Mvec8Real S;
  Mvec8Real T;
  int32_t lumaType;
  int32_t chromaType;
  int32_t first, end;
  int16_t* scratch;
};

VNR_API ErrorCode SuperResolutionRenderer_render(SuperResolutionRenderer* r, Image* target,
                                                 const Image* source);
VNR_API int32_t SuperResolutionRenderer_render_worker1(void* task);
VNR_API ErrorCode SuperResolutionRenderer_transformPointQ15(int32_t out[2], const int32_t in[2],
                                                            const double h[9]);
VNR_API ErrorCode SuperResolutionRenderer_renderBlock(Image* target, const int32_t targetCorners[8],
                                                      const Image* source, const int32_t sourceCorners[8],
                                                      int32_t lumaType, int32_t chromaType,
                                                      const int16_t* weights, int16_t* scratch);
// Four-tap filter over count target pixels from *dst: *src points at the integer part of the first
// position, *fx and *fy hold its fractions, (dx, dy) the Q15 step. Without columns each pixel filters its
// 4 x 4 source neighbourhood (rows pitch apart); with columns it filters horizontally over vertical-pass
// values, columns[o - 1 .. o + 2] for a pixel o source columns right of the first. Groups of eight round
// the result, the last count mod 8 pixels truncate. Advances *dst, *src and *fx, and without columns *fy
// and the source row.
VNR_API ErrorCode SuperResolutionRenderer_renderSpan4Tap(uint8_t** dst, int32_t count, const uint8_t** src,
                                                         int32_t pitch, int32_t* fx, int32_t* fy, int32_t dx,
                                                         int32_t dy, const int16_t* weights,
                                                         const int16_t* columns);

namespace detail {
// The scalar forms the vector kernels reproduce: the four-tap span, and the block render with every
// eight-pixel group computed lane by lane (vec false) or by the vector kernels (vec true).
void render_span4tap_scalar(uint8_t** dst, int32_t count, const uint8_t** src, int32_t pitch, int32_t* fx,
                            int32_t* fy, int32_t dx, int32_t dy, const int16_t* weights,
                            const int16_t* columns);
ErrorCode render_block_form(Image* target, const int32_t targetCorners[8], const Image* source,
                            const int32_t sourceCorners[8], int32_t lumaType, int32_t chromaType,
                            const int16_t* weights, int16_t* scratch, bool vec);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE
