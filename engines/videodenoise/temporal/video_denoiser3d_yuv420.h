// The per-layout objects of the temporal filter: VideoDenoiser3D_Yuv420Planar (separate U and V planes)
// and VideoDenoiser3D_Yuv420Semiplanar (one plane of chroma pairs, either order). For each frame the
// object maps the source through the luma and chroma tone tables and, from the second frame on, blends
// it with its motion-compensated previous result block by block: each block's corners are mapped into
// the previous result through the inverse motion, the positions inside are interpolated, and each pixel
// becomes a weighted mean whose source weight grows with the difference. The result becomes the next
// frame's previous result.
#pragma once

#include <cstdint>

#include "engines/videodenoise/temporal/video_denoiser3d_yuv420_rename.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// Maps a point in 1/32768 pixel units through the motion model into the previous result.
using VideoDenoiser3DTransform = ErrorCode (*)(const void* model, int32_t* outX, int32_t* outY, int32_t x,
                                               int32_t y);

struct VideoDenoiser3DBlock {
  int32_t x0, y0, x1, y1;  // luma pixels, x1 and y1 exclusive
};

// The record of both layouts.
struct VideoDenoiser3DBlend {
  Environment* environment;
  Image ownPrevious;
  Image* externalPrevious;
  int32_t width, height;
  int32_t levelY, levelUV;
  ParallelExecutor* executor;
  const void* model;
  VideoDenoiser3DTransform transform;
  int32_t blendY, blendUV;
  uint8_t tableY[256];
  int32_t tableYEnabled;
  uint8_t tableUV[256];
  int32_t tableUVEnabled;
  int32_t mode;
  VideoDenoiser3DBlock* blocks;
  int32_t blockCount;
  int32_t rect[4];  // left, top, right, bottom
  int32_t frameCount;
  int32_t planar;          // the layout of this object
  int32_t previousStored;  // the own previous result holds a frame
};
using VideoDenoiser3D_Yuv420Planar = VideoDenoiser3DBlend;
using VideoDenoiser3D_Yuv420Semiplanar = VideoDenoiser3DBlend;

struct VideoDenoiser3DLutTask {
  Image* image;
  const uint8_t* table;
  int32_t firstRow, endRow;
};
struct VideoDenoiser3DBlendTask {
  VideoDenoiser3DBlend* record;
  int32_t firstBlock, endBlock;
  Image* source;
  Image* previous;
  Image* result;
};

#define VNR_VD3D_DECLARE(P)                                                                                  \
  VNR_API ErrorCode construct_VideoDenoiser3D_##P(VideoDenoiser3DBlend* o, Environment* env);                \
  VNR_API ErrorCode destruct_VideoDenoiser3D_##P(VideoDenoiser3DBlend* o);                                   \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setMode(VideoDenoiser3DBlend* o, int32_t mode);                    \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setParallelExecutor(VideoDenoiser3DBlend* o, ParallelExecutor* e); \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setTrans(VideoDenoiser3DBlend* o, VideoDenoiser3DTransform t);     \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setDenoiseLevelY(VideoDenoiser3DBlend* o, int32_t level);          \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setDenoiseLevelUV(VideoDenoiser3DBlend* o, int32_t level);         \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setNormalizeTableY(VideoDenoiser3DBlend* o, const uint8_t* t);     \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setNormalizeTableUV(VideoDenoiser3DBlend* o, const uint8_t* t);    \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setRect(VideoDenoiser3DBlend* o, const int32_t* rect);             \
  VNR_API ErrorCode VideoDenoiser3D_##P##_setPreviousResult(VideoDenoiser3DBlend* o, Image* previous);       \
  VNR_API ErrorCode VideoDenoiser3D_##P##_init(VideoDenoiser3DBlend* o, int32_t width, int32_t height,       \
                                               VideoDenoiser3DTransform t);                                  \
  VNR_API ErrorCode VideoDenoiser3D_##P##_process(VideoDenoiser3DBlend* o, Image* result, Image* source,     \
                                                  const void* model);                                        \
  VNR_API int32_t VideoDenoiser3D_##P##_applyLutYTask(void* task);                                           \
  VNR_API int32_t VideoDenoiser3D_##P##_applyLutUVTask(void* task);                                          \
  VNR_API int32_t VideoDenoiser3D_##P##_blendTask(void* task);

VNR_VD3D_DECLARE(Yuv420Planar)
VNR_VD3D_DECLARE(Yuv420Semiplanar)
VNR_API ErrorCode VideoDenoiser3D_Yuv420Planar_copyImage(Image* destination, const Image* source);

// The eight-column steps of the blend, in NEON and scalar forms that give the same bytes. Luma: rows y
// and y + 1 of the source (s0, s1) and of the previous result (p0, p1) into the two output rows, with
// the per-column difference d. Chroma (semi-planar): eight bytes of the previous and the source chroma
// row, paired with the luma differences.
void vd3d_luma_group_scalar(const uint8_t* s0, const uint8_t* s1, const uint8_t* p0, const uint8_t* p1,
                            int32_t level, uint8_t* o0, uint8_t* o1, uint8_t* d);
void vd3d_luma_group_neon(const uint8_t* s0, const uint8_t* s1, const uint8_t* p0, const uint8_t* p1,
                          int32_t level, uint8_t* o0, uint8_t* o1, uint8_t* d);
void vd3d_chroma_group_scalar(const uint8_t* prev, const uint8_t* src, const uint8_t* d, int32_t level,
                              uint8_t* out);
void vd3d_chroma_group_neon(const uint8_t* prev, const uint8_t* src, const uint8_t* d, int32_t level,
                            uint8_t* out);

}  // namespace vnr::VNR_INSTANCE
