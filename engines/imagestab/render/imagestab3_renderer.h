// ImageStab3_Renderer: warps a frame onto the base geometry cell by cell. It walks the grid of an
// ImageStab3_RendererParams and hands each cell to one of three warp kernels of the layout's family:
// drawRect for a general quadrilateral, drawRectParallel for a rotated parallelogram, drawRectNoRot for
// a parallelogram with a level top edge. Cell rows are split over the core's executor.
#pragma once

#include <cstdint>

#include "engines/imagestab/render/imagestab3_render_rename.h"
#include "engines/imagestab/render/imagestab3_renderer_params.h"
#include "engines/imagestab/render/imagestab3_warp_common.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

struct ImageStab3_Renderer {
  Environment* env;
  ParallelExecutor* executor;  // null until a successful init
  int32_t width;
  int32_t height;
  ImageStab3WarpKernel drawRect;  // null until a successful init
  ImageStab3WarpKernel drawRectParallel;
  ImageStab3WarpKernel drawRectNoRot;
};

// One forked task: cell rows first .. last (inclusive; clipped to the grid's rows by the worker).
struct ImageStab3_RenderTask {
  ImageStab3WarpKernel drawRect;
  ImageStab3WarpKernel drawRectParallel;
  ImageStab3WarpKernel drawRectNoRot;
  Image* dst;
  const Image* src;
  const ImageStab3_RendererParams* params;
  int32_t firstRow;
  int32_t lastRow;
};

VNR_API ErrorCode construct_ImageStab3_Renderer(ImageStab3_Renderer* r, Environment* env);
VNR_API ErrorCode destruct_ImageStab3_Renderer(ImageStab3_Renderer* r);
// Chooses the kernel family of the format (15/16 and 19/20 interleaved 4:2:2, 25 planar and 26/28
// semi-planar 4:2:0) and stores the executor. Any other format: VNR_ERROR_UNSUPPORTED, with the size
// stored and the kernels and executor unchanged. The fifth argument is not used.
VNR_API ErrorCode ImageStab3_Renderer_init(ImageStab3_Renderer* r, int32_t width, int32_t height,
                                           int32_t format, int32_t unused, ParallelExecutor* executor);
// Renders every cell of the grid's vertex content from src into dst. VNR_ERROR_STATE without kernels;
// a fork that fails is reported after the join.
VNR_API ErrorCode ImageStab3_Renderer_render(ImageStab3_Renderer* r, Image* dst, const Image* src,
                                             const ImageStab3_RendererParams* params);
// Task body: the cell rows of one ImageStab3_RenderTask; the OR of the kernels' statuses.
VNR_API int32_t ImageStab3_Renderer_renderRows(void* task);

}  // namespace vnr::VNR_INSTANCE
