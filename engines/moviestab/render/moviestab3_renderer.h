// MovieStab3_Renderer: produces the stabilised frame by running the YUV 4:2:0 draw kernel of the frame
// format over the bands of the warp lattice, split into band ranges over the variant's executor. It owns
// no buffers.
#pragma once

#include <cstdint>

#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "engines/moviestab/render/moviestab3_yuv420_draw.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#define construct_MovieStab3_Renderer VNR_RENAME(construct_MovieStab3_Renderer)
#define destruct_MovieStab3_Renderer VNR_RENAME(destruct_MovieStab3_Renderer)
#define MovieStab3_Renderer_init VNR_RENAME(MovieStab3_Renderer_init)
#define MovieStab3_Renderer_render VNR_RENAME(MovieStab3_Renderer_render)

namespace vnr::VNR_INSTANCE {

struct MovieStab3_Renderer {
  Environment* heap;           // recorded, not used
  ParallelExecutor* executor;  // null: the caller draws everything itself
  int32_t width, height;       // output size given at init
  MovieStab3_DrawKernel draw;  // null until a format is accepted
};

// Records the heap and installs the semi-planar kernel.
VNR_API ErrorCode construct_MovieStab3_Renderer(MovieStab3_Renderer* r, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_Renderer(MovieStab3_Renderer* r);
// Format 25 installs the planar kernel, 26 and 28 the semi-planar one, each with the executor. Any other
// format gives VNR_ERROR_UNSUPPORTED and an odd width or height (the kernels draw row and column pairs)
// VNR_ERROR_PARAM; both clear the kernel, so that render refuses until a later init succeeds. spare is
// ignored.
VNR_API ErrorCode MovieStab3_Renderer_init(MovieStab3_Renderer* r, int32_t width, int32_t height,
                                           int32_t format, int32_t spare, ParallelExecutor* executor);
// Draws output from source through the lattice; the bands go to 1, 2 or 4 (and a remainder) tasks by the
// executor's workers. VNR_ERROR_STATE without a kernel, VNR_ERROR_PARAM for a missing image or lattice or
// a format the kernel does not draw; otherwise the OR of the kernel, fork and join statuses.
VNR_API ErrorCode MovieStab3_Renderer_render(MovieStab3_Renderer* r, Image* output, const Image* source,
                                             const MovieStab3_RendererParams* lattice);

}  // namespace vnr::VNR_INSTANCE
