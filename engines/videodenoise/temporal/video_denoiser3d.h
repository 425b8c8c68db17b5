// VideoDenoiser3D: the temporal pass of the video denoiser. For every frame it measures the global
// motion from the previous frame on a shrunk luma image, inverts it, and hands the frame with the
// inverse motion to its per-layout blend object, which applies the tone tables and blends the frame with
// the motion-compensated previous result. It owns the motion detector, the tone tables built from their
// gammas and the per-plane levels, and forwards them through a table of thirteen operations.
#pragma once

#include <cstdint>

#include "engines/videodenoise/temporal/video_denoiser3d_rename.h"
#include "engines/videodenoise/temporal/video_denoiser3d_yuv420.h"
#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "motion/mvec_detect.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// The operations of a per-layout object, in table order.
struct VideoDenoiser3DOperations {
  ErrorCode (*construct)(VideoDenoiser3DBlend*, Environment*);
  ErrorCode (*destruct)(VideoDenoiser3DBlend*);
  ErrorCode (*setParallelExecutor)(VideoDenoiser3DBlend*, ParallelExecutor*);
  ErrorCode (*setMode)(VideoDenoiser3DBlend*, int32_t);
  ErrorCode (*setDenoiseLevelY)(VideoDenoiser3DBlend*, int32_t);
  ErrorCode (*setDenoiseLevelUV)(VideoDenoiser3DBlend*, int32_t);
  ErrorCode (*setRect)(VideoDenoiser3DBlend*, const int32_t*);
  ErrorCode (*setNormalizeTableY)(VideoDenoiser3DBlend*, const uint8_t*);
  ErrorCode (*setNormalizeTableUV)(VideoDenoiser3DBlend*, const uint8_t*);
  ErrorCode (*init)(VideoDenoiser3DBlend*, int32_t, int32_t, VideoDenoiser3DTransform);
  ErrorCode (*setTrans)(VideoDenoiser3DBlend*, VideoDenoiser3DTransform);
  ErrorCode (*setPreviousResult)(VideoDenoiser3DBlend*, Image*);
  ErrorCode (*process)(VideoDenoiser3DBlend*, Image*, Image*, const void*);
};

struct VideoDenoiser3D {
  Environment* environment;
  int32_t width, height, format;
  MvecDetect detector;
  int32_t shrinkFactor;
  ParallelExecutor* executor;
  int32_t levelY, levelUV;
  int32_t mode;
  int32_t rect[4];
  int32_t frameCount;
  uint8_t tableY[256];
  int32_t tableYEnabled;
  uint8_t tableUV[256];
  int32_t tableUVEnabled;
  VideoDenoiser3DBlend* object;
  VideoDenoiser3DOperations ops;
};

VNR_API ErrorCode construct_VideoDenoiser3D(VideoDenoiser3D* vd, Environment* env);
VNR_API ErrorCode destruct_VideoDenoiser3D(VideoDenoiser3D* vd);
VNR_API ErrorCode VideoDenoiser3D_setParallelExecutor(VideoDenoiser3D* vd, ParallelExecutor* executor);
VNR_API ErrorCode VideoDenoiser3D_setMode(VideoDenoiser3D* vd, int32_t mode);
VNR_API ErrorCode VideoDenoiser3D_setDenoiseLevelY(VideoDenoiser3D* vd, int32_t level);
VNR_API ErrorCode VideoDenoiser3D_setDenoiseLevelUV(VideoDenoiser3D* vd, int32_t level);
VNR_API ErrorCode VideoDenoiser3D_setRect(VideoDenoiser3D* vd, const int32_t* rect);
VNR_API ErrorCode VideoDenoiser3D_setNormalizeTableY(VideoDenoiser3D* vd, const uint8_t* table);
VNR_API ErrorCode VideoDenoiser3D_setNormalizeTableUV(VideoDenoiser3D* vd, const uint8_t* table);
VNR_API ErrorCode VideoDenoiser3D_setNormalizeGammaY(VideoDenoiser3D* vd, double gamma);
VNR_API ErrorCode VideoDenoiser3D_setNormalizeGammaUV(VideoDenoiser3D* vd, double gamma);
VNR_API ErrorCode VideoDenoiser3D_init(VideoDenoiser3D* vd, int32_t width, int32_t height, int32_t format);
VNR_API ErrorCode VideoDenoiser3D_setPreviousResult(VideoDenoiser3D* vd, Image* previous);
VNR_API ErrorCode VideoDenoiser3D_process(VideoDenoiser3D* vd, Image* result, Image* source);
// kind 0: an Mvec6F32; kind 1: an Mvec8Real; the motion from the previous frame to this one.
VNR_API ErrorCode VideoDenoiser3D_processWithMvec(VideoDenoiser3D* vd, Image* result, Image* source,
                                                  const void* model, int32_t kind);
VNR_API ErrorCode VideoDenoiser3D_transAffine(const void* model, int32_t* outX, int32_t* outY, int32_t x,
                                              int32_t y);
VNR_API ErrorCode VideoDenoiser3D_transHomography(const void* model, int32_t* outX, int32_t* outY, int32_t x,
                                                  int32_t y);

// The tone tables of a gamma: luma, and chroma symmetric about 128.
void video_denoiser3d_luma_table(double gamma, uint8_t* table);
void video_denoiser3d_chroma_table(double gamma, uint8_t* table);

}  // namespace vnr::VNR_INSTANCE
