// Deconvolution of the super-resolution accumulator's 16-bit luma sums: two relaxed Van Cittert passes
// x <- x + (y - G * x) / 2 against a Gaussian blur G whose width grows with the output.
#pragma once

#include <cstdint>

#include "engines/superres/super_resolution_deconvolution_rename.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

struct SuperResolutionDeconvolution {
  int32_t ceiling;  // the largest sum after a pass: 255 x frame count
  Environment* env;
  ImageProc* imageProc;  // its executor runs the row tasks; its resize and 3x3 Gaussian the wide blur
  void* core;            // the back-projection solver's link; not used by the passes
};

// Seven Q15 taps (centre index 3) summing to 32768; half width 2 leaves taps 0 and 6 at 0. A spread so
// small that every side tap rounds to 0 gives the centre 32768: the identity (taps are kept in 32 bits).
struct SuperResolutionDeconvolutionKernel {
  int32_t tap[7];
};

struct SuperResolutionDeconvolutionTask {
  Image* out;
  const Image* estimate;
  const Image* observation;
  const Image* blurSource;  // the estimate (seven taps) or its shrunk and re-enlarged blur (five taps)
  const SuperResolutionDeconvolutionKernel* kernel;
  int32_t ceiling;
  int32_t first, end;
  int32_t* scratch;  // eight rows of the image width
};

VNR_API ErrorCode construct_SuperResolutionDeconvolution(SuperResolutionDeconvolution* d, Environment* env);
VNR_API ErrorCode destruct_SuperResolutionDeconvolution(SuperResolutionDeconvolution* d);
VNR_API ErrorCode SuperResolutionDeconvolution_init(SuperResolutionDeconvolution* d);
VNR_API ErrorCode SuperResolutionDeconvolution_setImageProc(SuperResolutionDeconvolution* d, ImageProc* proc);
// Two passes on the luma sums of the accumulator (an 8-bit image of the output's width and twice its
// height whose luma row 2y holds output row y as 16-bit values). VNR_ERROR_MALLOC, with the sums
// unchanged, when a working image or the scratch cannot be had.
VNR_API ErrorCode SuperResolutionDeconvolution_solveBlur(SuperResolutionDeconvolution* d, Image* accumulator,
                                                         double sigma);
// out = clamp(x + ((y - G * x + 1) >> 1), 0, ceiling) over UINT16 images of one size.
VNR_API ErrorCode SuperResolutionDeconvolution_blurPass(SuperResolutionDeconvolution* d, Image* out,
                                                        const Image* estimate, const Image* observation,
                                                        double sigma);
VNR_API void SuperResolutionDeconvolution_gaussianKernel(SuperResolutionDeconvolutionKernel* k, int32_t half,
                                                         double sigma);
VNR_API int32_t SuperResolutionDeconvolution_solveBlur_worker1(void* task);
VNR_API int32_t SuperResolutionDeconvolution_solveBlur_worker2(void* task);

}  // namespace vnr::VNR_INSTANCE
