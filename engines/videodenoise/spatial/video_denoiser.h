// VideoDenoiser: the spatial pass of the video denoiser. It removes chroma noise from one YUV 4:2:0
// frame in place; luma is never touched. Each computed chroma sample becomes the mean of itself, a
// fixed cross of four samples two chroma pixels away and up to four far neighbours that are similar to
// it in both components; the level (1..4) sets the similarity threshold and the number of passes. Only
// every other chroma row is computed, the rows between are interpolated. The inner rectangle runs in
// vertical bands on the executor; the border regions and a smoothing of the two outermost chroma rings
// run on the calling thread.
#pragma once

#include <cstdint>

#include "engines/videodenoise/spatial/video_denoiser_rename.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// Five (dx, dy) pairs in luma pixels; entry 0 is the centre (0, 0).
struct VideoDenoiserOffsets {
  int32_t d[5][2];
};

struct VideoDenoiser {
  Environment* environment;
  int32_t level;        // 0..4
  uint8_t* gainTable;   // 256 entries; identity after init, not read by the kernels
  int32_t* reciprocal;  // 256 entries: 32768 / max(i, 1)
  ParallelExecutor* executor;
};

// Samples of the chroma columns around each boundary between two bands, as they were when a pass
// began, so that no band reads what its neighbour rewrites during the same pass.
inline constexpr int32_t kVideoDenoiserEdgeMargin = 12;  // chroma columns on each side of a boundary
struct VideoDenoiserBandEdges {
  int32_t count;       // boundaries
  int32_t rows;        // chroma rows held
  int32_t column[16];  // boundary chroma column (first column of the band on its right)
  uint8_t* data;       // count x 2 components x rows x 2 x margin bytes
};

struct VideoDenoiserKernelParam {
  Image* input;
  Image* output;
  int32_t left, top, right, bottom;  // inner rectangle, luma pixels
  int32_t threshold;
  const VideoDenoiserOffsets* active;
  const VideoDenoiserOffsets* leftStrip;
  const VideoDenoiserOffsets* topStrip;
  const VideoDenoiserOffsets* rightStrip;
  const VideoDenoiserOffsets* bottomStrip;
  const int32_t* reciprocal;
  const uint8_t* gainTable;
  uint8_t reciprocalHigh[8];  // entries 5..12
  uint8_t reciprocalLow[8];
  const VideoDenoiserBandEdges* edges;  // set during the banded passes only
};

using VideoDenoiserKernel = int32_t (*)(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

struct VideoDenoiserBandTask {
  int32_t band;
  int32_t bands;
  VideoDenoiserKernelParam* param;
  const int32_t* rect;  // left, top, right, bottom
  VideoDenoiserKernel kernel;
};

VNR_API ErrorCode construct_VideoDenoiser(VideoDenoiser* vd, Environment* env);
VNR_API ErrorCode VideoDenoiser_init(VideoDenoiser* vd);
VNR_API ErrorCode destruct_VideoDenoiser(VideoDenoiser* vd);
VNR_API ErrorCode VideoDenoiser_setGainupLevelUV(VideoDenoiser* vd, double gain);
VNR_API int32_t VideoDenoiser_getBufferSize();
VNR_API ErrorCode VideoDenoiser_reduceNoise(VideoDenoiser* vd, Image* frame);
VNR_API int32_t VideoDenoiser_bandTask(void* task);
VNR_API int32_t VideoDenoiserYcc420P_process(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t VideoDenoiserYcc420Sp_process(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Engine-internal: the kernels with every sample read through the clamped reader, the reference the
// two above match byte for byte.
int32_t VideoDenoiserYcc420P_processReference(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t VideoDenoiserYcc420Sp_processReference(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t VideoDenoiserYcc420P_processPadding(void* param);
VNR_API int32_t VideoDenoiserYcc420Sp_processPadding(void* param);
VNR_API int32_t VideoDenoiserYcc420P_processPaddingBottom(void* param);
VNR_API int32_t VideoDenoiserYcc420Sp_processPaddingBottom(void* param);

// The eight-column step of the kernel: all inputs of eight computed columns, gathered before any of
// them is stored, and their results. The NEON form and the scalar form give the same bytes.
struct VideoDenoiserGroup {
  uint8_t centre[2][8];
  uint8_t neighbour[4][2][8];
  uint16_t cross[2][8];  // sum of the four cross samples
  uint8_t above[2][8];   // the computed row two chroma rows up, for the interpolated row
};
struct VideoDenoiserGroupResult {
  uint8_t value[2][8];
  uint8_t between[2][8];
};
void video_denoiser_group_scalar(const VideoDenoiserGroup& g, int32_t threshold, const int32_t* reciprocal,
                                 VideoDenoiserGroupResult* out);
void video_denoiser_group_neon(const VideoDenoiserGroup& g, int32_t threshold, const uint8_t* reciprocalHigh,
                               const uint8_t* reciprocalLow, VideoDenoiserGroupResult* out);

}  // namespace vnr::VNR_INSTANCE
