// The grid-warp draw kernels of the renderer for YUV 4:2:0 frames: planar (Y, U, V planes) and
// semi-planar (Y plane and one plane of interleaved chroma pairs, either order, copied as pairs).
//
// Inside every lattice cell the source position of each output pixel is interpolated bilinearly from the
// cell's four mapped corners in Q15 (1/32768 pixel). Luma is sampled bilinearly with 4-bit weights, two
// output rows at a time, the second one source row below the first; chroma is copied from the nearest
// chroma sample once per row pair and even column. Rows are drawn eight pixels at a time where the eight
// source positions are close together (offsets in 1/16 pixel from the first pixel, one table look-up
// per row, or plain row loads where the eight pixels sample consecutive columns), pixel by pixel
// elsewhere.
//
// Every read stays inside the source planes: a block is drawn in the eight-pixel form only when its
// whole read window (16 columns from its first column, one row above to three rows below) lies inside,
// and the pixel-by-pixel form replicates the edge samples for neighbours beyond the planes. Writes are
// limited to the output image. Row pitches are those of the images.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#define MovieStab3_Yuv420Planar_draw VNR_RENAME(MovieStab3_Yuv420Planar_draw)
#define MovieStab3_Yuv420Semiplanar_draw VNR_RENAME(MovieStab3_Yuv420Semiplanar_draw)

namespace vnr::VNR_INSTANCE {

struct MovieStab3_RendererParams;

// The argument of a draw kernel; each fork copies it.
struct MovieStab3_RenderTask {
  Image* lumaOutput;    // its Y plane is written
  Image* chromaOutput;  // its chroma plane or planes are written
  const Image* source;  // sampled
  const MovieStab3_RendererParams* lattice;
  int32_t firstBand;
  int32_t endBand;  // one past the last band; lowered to rows - 1 when larger
};

typedef int32_t (*MovieStab3_DrawKernel)(void* task);

// The kernels the renderer installs (the NEON forms). The task is a MovieStab3_RenderTask. VNR_OK, or
// VNR_ERROR_PARAM for a task without images, planes or lattice.
VNR_API int32_t MovieStab3_Yuv420Planar_draw(void* task);
VNR_API int32_t MovieStab3_Yuv420Semiplanar_draw(void* task);

// Engine-internal: the same kernels with the eight-pixel blocks in scalar code; they give the same bytes.
int32_t MovieStab3_Yuv420Planar_drawScalar(void* task);
int32_t MovieStab3_Yuv420Semiplanar_drawScalar(void* task);

}  // namespace vnr::VNR_INSTANCE
