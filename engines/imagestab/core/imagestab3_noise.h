// Noise reduction of the merged image: luma and chroma calls, each building its difference-weight table
// from the strength and the frames merged per block, filtering in two row halves with the layout's normal
// (3 x 3), fine (13-point diamond) or light (5-point cross) kernel.
#pragma once

#include <cstdint>

#include "engines/imagestab/core/imagestab3_core.h"
#include "engines/imagestab/core/imagestab3_noise_rename.h"

namespace vnr::VNR_INSTANCE {

struct ImageStab3_NoiseTask {
  int32_t taskIndex;  // 0: upper half, 1: lower half
  Image* dst;
  const Image* src;
  const Image* map;       // accumulation-count map
  const uint8_t* shifts;  // column shift, row shift
  const uint8_t* weights;
  const uint32_t* recip;
  const int32_t* range;  // {0, 0, W, H} of the source
  int32_t plane;         // 0 luma, 1 chroma
  ImageStab3NoiseKernel kernel;
  const ImageStab3NoiseSeam* seam;  // the rows around the seam as they were before the call
  uint32_t weightRows;
};

// Filters the luma (chroma) of src into dst (in place when they are one image). A negative strength only
// copies the samples. VNR_ERROR_MALLOC without heap for the tables (nothing written),
// VNR_ERROR_UNSUPPORTED for a kernel mode outside 0..2 or a layout outside 15..28, VNR_ERROR_STATE before
// begin, a failed fork's status after the join.
VNR_API ErrorCode ImageStab3_reduceNoiseLuma(ImageStab3* core, Image* dst, Image* src);
VNR_API ErrorCode ImageStab3_reduceNoiseChroma(ImageStab3* core, Image* dst, Image* src);
VNR_API int32_t ImageStab3_reduceNoiseYuv_worker(void* task);

// Rows r = 0..n-1 of 512 bytes for r + 1 merged frames at strength S >= 0.
void imagestab3_build_weight_rows(uint8_t* table, int32_t n, int32_t S);

#define VNR_NOISE_DECL(name)                                                                              \
  VNR_API int32_t name(Image* dst, const Image* src, const Image* map, const uint8_t* shifts,             \
                       const uint8_t* weights, const uint32_t* recip, const int32_t* rows, int32_t plane, \
                       uint32_t weightRows, const ImageStab3NoiseSeam* seam);
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Ycc420SP_normal)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Ycc420SP_fine)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Ycc420SP_light)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Ycc422SP_normal)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Ycc422SP_fine)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Ycc422SP_light)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv420P_normal)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv420P_fine)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv420P_light)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv422P_normal)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv422P_fine)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv422P_light)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv422I_normal)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv422I_fine)
VNR_NOISE_DECL(ImageStab3Accum_reduceNoise_Yuv422I_light)
#undef VNR_NOISE_DECL

}  // namespace vnr::VNR_INSTANCE
