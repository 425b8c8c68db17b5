// The multi-frame super-resolution core: frames tracked against the first, warped onto the enlarged output
// grid and accumulated, with a blend mask that lets a reference stand in where a frame disagrees with it
// or does not cover the output.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "engines/expander/expander.h"
#include "engines/superres/super_resolution_deconvolution.h"
#include "engines/superres/super_resolution_rename.h"
#include "engines/superres/super_resolution_renderer.h"
#include "engines/superres/super_resolution_warp.h"
#include "imageproc/imageproc.h"
#include "motion/mvec8real.h"
#include "motion/softgyro/softgyro.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// Bounds the accepted frames, base included; rejected frames take no slot, so more may be offered.
constexpr int32_t kSuperResolutionSlots = 16;

// State of one sequence. The order is construct, settings, init, optionally setZoomParam, addImage
// for each frame, optionally deconvolution, then output. After init, members hold pointers to the
// executor and expander inside this record, so it must not be moved or copied.
struct SuperResolution {
  SoftGyro tracker;
  ParallelExecutor executor;
  int32_t threadCount;
  SuperResolutionRenderer renderer;
  SuperResolutionExpander expander;
  // Frames summed in A, and also the slot index of the next one; zero makes the next frame the
  // base.
  int32_t frameCount;
  // Q15: 65536 is 2x.
  int32_t zoom;
  int32_t cx, cy;
  int32_t outW, outH;
  // Even size of the source area behind the output.
  int32_t w0, h0;
  // Share of the frame diagonal that a corner may stray outside the frame.
  double maxMoveRatio;
  int32_t sharpness;
  Image A;  // accumulator: outW x 2 outH
  Image B;  // reference
  int32_t ghostSuppression;
  // Takes effect only with ghostSuppression on, as the comparison needs D.
  int32_t referenceSelection;
  // Even size at which frames are compared, at most w0 x h0.
  int32_t sw, sh;
  Image D;  // small reference
  Image C;  // rendered frame
  Image frames[kSuperResolutionSlots];
  Mvec8Real motions[kSuperResolutionSlots];
  Mvec8Real P;  // output grid -> base frame
  DeNoise denoiser;
  ImageProc imageProc;
  Image small[kSuperResolutionSlots];
  Environment* env;
};

// One strip of work: columns x0 to x1 and rows y0 to y1, ends exclusive. run_strips fills in the
// rows; an input the worker does not read may be null.
struct SuperResolutionStripTask {
  ImageProc* proc;
  Image* dst;
  const Image* a;
  const Image* b;
  int32_t x0, y0, x1, y1;
};

VNR_API ErrorCode construct_SuperResolution(SuperResolution* core, Environment* env);
VNR_API ErrorCode destruct_SuperResolution(SuperResolution* core);
VNR_API ErrorCode SuperResolution_setNumberOfThreads(SuperResolution* core, int32_t count);
VNR_API ErrorCode SuperResolution_setMaxMoveRatio(SuperResolution* core, int32_t permille);
VNR_API ErrorCode SuperResolution_init(SuperResolution* core, int32_t w, int32_t h, int32_t zoom,
                                       int32_t flag);
VNR_API ErrorCode SuperResolution_setZoomParam(SuperResolution* core, int32_t outW, int32_t outH, int32_t cx,
                                               int32_t cy, int32_t zoom);
VNR_API ErrorCode SuperResolution_setInterpolationType(SuperResolution* core, int32_t luma, int32_t chroma);
VNR_API ErrorCode SuperResolution_setBaseImage(SuperResolution* core, const Image* frame);
// VNR_OK does not mean the frame was used: one that moved too far or is clearly less sharp is
// skipped, and frameCount stays as it was.
VNR_API ErrorCode SuperResolution_addImage(SuperResolution* core, const Image* frame);
VNR_API ErrorCode SuperResolution_outputImage(SuperResolution* core, Image* output);
VNR_API ErrorCode SuperResolution_outputImageGamma(SuperResolution* core, Image* output);
VNR_API ErrorCode SuperResolution_deconvolution(SuperResolution* core, double sigma);
VNR_API int32_t SuperResolution_getBufferSize(int32_t w, int32_t h, int32_t outW, int32_t outH,
                                              int32_t frames);
// Overwrites g as well as t.
VNR_API ErrorCode SuperResolution_makeBlendMask(SuperResolution* core, Image* t, const Image* d,
                                                const Image* x, Image* g);
VNR_API int32_t SuperResolution_makeBlendMask_worker1(void* task);
VNR_API int32_t SuperResolution_addClampTask(void* task);

}  // namespace vnr::VNR_INSTANCE
