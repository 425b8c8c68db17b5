// Contrast and tone enhancement of a finished YUV image (the photo stabiliser's last colour stage), and
// the detail-filter kernels of the 4:2:2 semi-planar and planar layouts.
#pragma once

#include <cstdint>

#include "engines/imagestab/core/imagestab3_enhance_rename.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

// Tone and colour parameters; each Q15 factor is floor((v x 65536 + 100) / 200) of its percentage.
struct ImageProcEnhanceParams {
  int32_t gain;
  int32_t saturationU;
  int32_t saturationV;
  int32_t gamma;  // percent; 0 or less: no tone curve, the gain serves
  int32_t gainQ15;
  int32_t saturationUQ15;
  int32_t saturationVQ15;
  uint8_t shadowRatio;
  uint8_t highlightRatio;
};

// Kernel of a layout: (dst, src, luma table, U table, V table, Q28 reciprocal table, strip {left, top,
// right, bottom}, mode 0 copy / 1 tone and colour / 2 tables alone).
using EnhanceKernel = int32_t (*)(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                                  const uint8_t* lutV, const uint32_t* recip, const int32_t* strip,
                                  int32_t mode);

struct ImageProcEnhanceTask {
  int32_t taskIndex;
  Image* dst;
  const Image* src;
  const uint8_t* lutY;
  const uint8_t* lutU;
  const uint8_t* lutV;
  const uint32_t* recip;
  const int32_t* rect;
  int32_t mode;
  EnhanceKernel kernel;
};

// Maps src into dst (which may be src itself). VNR_ERROR_UNSUPPORTED for a layout outside 15..22, 25, 26,
// 28, or a destination of another layout or size (nothing allocated or written); VNR_ERROR_MALLOC when a
// table does not fit; the status of the shrunk image's set-up; a failed fork's status after the join.
VNR_API ErrorCode ImageProc_enhanceImage_process(ImageProc* proc, Image* dst, const Image* src,
                                                 const ImageProcEnhanceParams* params);
// 256 bytes from the heap, entry i = offset + floor(((i - offset) x slope + 16384) / 32768) limited to
// 0..255; null when the heap has no room.
VNR_API uint8_t* ImageProc_enhanceImage_createLinearTable(Environment* env, int32_t offset, int32_t slopeQ15);
VNR_API int32_t ImageProc_enhanceImage_process_worker1(void* task);
VNR_API int32_t enhaceImage_Yuv420P(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                                    const uint8_t* lutV, const uint32_t* recip, const int32_t* strip,
                                    int32_t mode);
VNR_API int32_t enhaceImage_Yuv420SP(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                                     const uint8_t* lutV, const uint32_t* recip, const int32_t* strip,
                                     int32_t mode);
VNR_API int32_t enhaceImage_Yuv422I(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                                    const uint8_t* lutV, const uint32_t* recip, const int32_t* strip,
                                    int32_t mode);
// The shrink factor of the histogram's luma copy for a width x height source.
int32_t enhance_shrink_factor(int32_t width, int32_t height);

// Strip kernels of the 4:2:2 semi-planar (24, 27) and planar (23) layouts: modes 1 to 4 map or copy the
// planes, any other mode runs the 5 x 5 luma detail filter (threshold, weight in Q8).
VNR_API int32_t ImageStab3Accum_enhaceImage_Ycc422SP(Image* dst, Image* src, const uint8_t* lutY,
                                                     const uint8_t* lutC, int32_t threshold,
                                                     uint32_t weightQ8, const int32_t* strip, int32_t mode);
VNR_API int32_t ImageStab3Accum_enhaceImage_Yuv422P(Image* dst, Image* src, const uint8_t* lutY,
                                                    const uint8_t* lutC, int32_t threshold, uint32_t weightQ8,
                                                    const int32_t* strip, int32_t mode);

}  // namespace vnr::VNR_INSTANCE
