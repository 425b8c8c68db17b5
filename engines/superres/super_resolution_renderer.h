// The super-resolution renderer's weight table and its accumulation: append and blend-append of rendered
// frames into the accumulator (16-bit luma sums in the rows of a double-height 8-bit image, a running
// average of the chroma) and the normalising, optionally sharpening output. Band tasks on the core's
// executor.
#pragma once

#include <cstdint>

#include "engines/expander/expander.h"
#include "engines/superres/super_resolution_renderer_rename.h"
#include "image/image.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

constexpr int32_t kRendererTableBytes = 98304;  // 4096 x 4 floats, then 4096 x 4 Q14 weights

struct SuperResolutionRenderer {
  ParallelExecutor* executor;  // not owned; null: every band on the calling thread
  Mvec8Real motion;            // output grid -> source frame
  Environment* env;
  int32_t lumaType;
  int32_t chromaType;
  int32_t frameCount;
  uint8_t* table;                     // owned weight-table block
  SuperResolutionExpander* expander;  // the core's, for interpolation types 3 and above
  int32_t expansionScale;             // Q15
};

// The Q14 weights of phase p for the taps at offsets -1, 0, +1, +2.
inline const int16_t* SuperResolutionRenderer_weights(const SuperResolutionRenderer* r, int32_t phase) {
  return reinterpret_cast<const int16_t*>(r->table + 65536) + 4 * phase;
}

struct SuperResolutionRendererBand {
  const SuperResolutionRenderer* renderer;
  Image* accumulator;
  const Image* reference;
  const Image* frame;  // the rendered frame (append) or the output (output)
  const Image* mask;
  int32_t weight;  // append weight, or the sharpness of output
  int32_t count;
  int32_t first, end;
  int16_t* work;
};

VNR_API ErrorCode construct_SuperResolutionRenderer(SuperResolutionRenderer* r, Environment* env);
VNR_API ErrorCode destruct_SuperResolutionRenderer(SuperResolutionRenderer* r);
VNR_API ErrorCode SuperResolutionRenderer_init(SuperResolutionRenderer* r);
VNR_API ErrorCode SuperResolutionRenderer_setInterpolationType(SuperResolutionRenderer* r, int32_t luma,
                                                               int32_t chroma);
VNR_API ErrorCode SuperResolutionRenderer_setBicubicParam(SuperResolutionRenderer* r, float b, float c);
VNR_API ErrorCode SuperResolutionRenderer_setLanczosParam(SuperResolutionRenderer* r);
VNR_API ErrorCode SuperResolutionRenderer_setMotionVector(SuperResolutionRenderer* r, const Mvec8Real* motion,
                                                          int32_t slot);
VNR_API ErrorCode SuperResolutionRenderer_append(SuperResolutionRenderer* r, Image* accumulator,
                                                 const Image* frame, int32_t weight);
VNR_API ErrorCode SuperResolutionRenderer_blendappend(SuperResolutionRenderer* r, Image* accumulator,
                                                      const Image* reference, const Image* frame,
                                                      const Image* mask, int32_t weight);
VNR_API ErrorCode SuperResolutionRenderer_output(SuperResolutionRenderer* r, Image* output,
                                                 const Image* accumulator, int32_t sharpness);
VNR_API ErrorCode SuperResolutionRenderer_outputTBL(SuperResolutionRenderer* r, Image* output,
                                                    const Image* accumulator, int32_t sharpness);
VNR_API int32_t SuperResolutionRenderer_append_worker1(void* task);
VNR_API int32_t SuperResolutionRenderer_blendappend_worker1(void* task);
VNR_API int32_t SuperResolutionRenderer_output_worker1(void* task);
VNR_API int32_t SuperResolutionRenderer_output_worker2(void* task);

namespace detail {
// The rows of an output band: plain normalisation or normalisation with sharpening, every group of
// eight pixels in the vector form (vec) or in the scalar form it reproduces. The vector sharpening keeps
// its blurred rows in the band's work area (5 W 16-bit values); a band without one sharpens in the
// scalar form.
int32_t output_rows(const SuperResolutionRendererBand* band, bool sharpen, bool vec);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE
