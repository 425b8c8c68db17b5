/*
 * Draws a frame by cutting the bands between neighbouring lattice rows into ranges and handing
 * each range to a kernel. Init picks the kernel from the image format and records the executor;
 * render checks both images against that kernel, then draws everything itself or forks the ranges
 * and joins them. A null kernel pointer is the sign that render must refuse.
 */
#include "engines/moviestab/render/moviestab3_renderer.h"

namespace vnr::VNR_INSTANCE {

namespace {

bool format_fits(MovieStab3_DrawKernel k, int32_t format) {
  if (k == MovieStab3_Yuv420Planar_draw) return format == IMAGE_FORMAT_YUV420_PLANAR;
  return format == IMAGE_FORMAT_YUV420_SEMIPLANAR || format == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

}  // namespace

ErrorCode construct_MovieStab3_Renderer(MovieStab3_Renderer* r, Environment* heap) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->heap = heap;
  r->executor = nullptr;
  r->width = r->height = 0;
  r->draw = MovieStab3_Yuv420Semiplanar_draw;
  return VNR_OK;
}

ErrorCode destruct_MovieStab3_Renderer(MovieStab3_Renderer* r) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode MovieStab3_Renderer_init(MovieStab3_Renderer* r, int32_t width, int32_t height, int32_t format,
                                   int32_t /*spare*/, ParallelExecutor* executor) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  // The size is stored before the checks, so a refused init has already changed it, while the
  // executor stays as it was.
  r->width = width;
  r->height = height;
  MovieStab3_DrawKernel k;
  switch (format) {
    case IMAGE_FORMAT_YUV420_PLANAR:
      k = MovieStab3_Yuv420Planar_draw;
      break;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      k = MovieStab3_Yuv420Semiplanar_draw;
      break;
    default:
      r->draw = nullptr;
      return VNR_ERROR_UNSUPPORTED;
  }
  // The kernels write the chroma of each even output column as a whole pair (one byte past the chroma
  // row of an odd width); a last single row of an odd height is drawn alone.
  if (width < 0 || height < 0 || (width & 1) != 0) {
    r->draw = nullptr;
    return VNR_ERROR_PARAM;
  }
  r->draw = k;
  r->executor = executor;
  return VNR_OK;
}

ErrorCode MovieStab3_Renderer_render(MovieStab3_Renderer* r, Image* output, const Image* source,
                                     const MovieStab3_RendererParams* lattice) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  if (r->draw == nullptr) return VNR_ERROR_STATE;
  if (output == nullptr || source == nullptr || lattice == nullptr) return VNR_ERROR_PARAM;
  // The installed kernels draw one layout family; the test identifies the renderer's own kernels only.
  if ((r->draw == MovieStab3_Yuv420Planar_draw || r->draw == MovieStab3_Yuv420Semiplanar_draw) &&
      (!format_fits(r->draw, output->format) || !format_fits(r->draw, source->format))) {
    return VNR_ERROR_PARAM;
  }
  const int32_t bands = lattice->rows - 1;
  MovieStab3_RenderTask task{output, output, source, lattice, 0, bands};
  const int32_t workers = r->executor != nullptr ? ParallelExecutor_getNumberOfWorkers(r->executor) : 1;
  if (workers <= 1) return ErrorCode(r->draw(&task));
  ErrorCode st = VNR_OK;
  // Three or more workers get four parts. With 34 bands q is 8, the parts cover 0 to 32 and the
  // remainder task draws 32 to 34. With fewer bands than parts q is 0, so the remainder task draws
  // everything.
  const int32_t parts = workers == 2 ? 2 : 4;
  const int32_t q = bands / parts;
  for (int32_t i = 0; i < parts; ++i) {
    // One task record is rewritten for each fork, so fork has to take its own copy of the bytes.
    task.firstBand = i * q;
    task.endBand = (i + 1) * q;
    st |= ParallelExecutor_fork(r->executor, r->draw, &task, sizeof task);
  }
  if (parts * q < bands) {
    task.firstBand = parts * q;
    task.endBand = bands;
    st |= ParallelExecutor_fork(r->executor, r->draw, &task, sizeof task);
  }
  // Join runs even after a failed fork, since tasks forked earlier may still be using the images
  // and the lattice.
  return st | ParallelExecutor_join(r->executor);
}

}  // namespace vnr::VNR_INSTANCE
