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

}  // namespace vnr::VNR_INSTANCE
