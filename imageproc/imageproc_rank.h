// Rank filters: the 3 x 3 maximum and minimum (grey dilation and erosion) and the 5 x 5 maximum, each
// over the window clipped to the image (the border replicated). Separable: every source row is filtered
// along the row once into a ring of row buffers, and each destination row combines the ring's rows, so
// a destination that is the source is filtered correctly in place.
//
// With an executor the 3 x 3 filters cut the rows into one strip per worker, all reading a temporary
// copy of the source; without one, and always for the 5 x 5 maximum, the calling thread filters the
// source directly. VNR_ERROR_PARAM for a pair the filter does not serve or a destination of another size
// (nothing written), VNR_ERROR_MALLOC when scratch cannot be had (nothing written); otherwise VNR_OK with
// the executor's own failures.
#pragma once

#include <cstdint>

#include "imageproc/imageproc.h"
#include "imageproc/imageproc_rank_rename.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

// One strip of a 3 x 3 filter. Rectangles are inclusive; the strip reads rows srcTop - 1 .. srcBottom + 1
// (clamped) of `copy` and writes destination rows srcTop .. srcBottom. `ring` holds 3 x (width + 2)
// samples.
struct ImageProcRankTask {
  int32_t index;
  const Image* src;
  Image* dst;
  int32_t srcLeft;
  int32_t srcTop;
  int32_t srcRight;
  int32_t srcBottom;
  int32_t dstLeft;
  int32_t dstTop;
  int32_t dstRight;
  int32_t dstBottom;
  void* ring;
  const Image* copy;
};

VNR_API ErrorCode ImageProc_filterRankMax3x3(ImageProc* proc, Image* dst, const Image* src);
VNR_API ErrorCode ImageProc_filterRankMin3x3(ImageProc* proc, Image* dst, const Image* src);
VNR_API ErrorCode ImageProc_filterRankMax5x5(ImageProc* proc, Image* dst, const Image* src);

// Strip workers (an ImageProcRankTask); the element type comes from the destination's format (UINT8 or
// FLOAT; nothing is done for another). Always VNR_OK.
VNR_API int32_t ImageProc_filterRankMax3x3Strip(void* task);
VNR_API int32_t ImageProc_filterRankMin3x3Strip(void* task);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
