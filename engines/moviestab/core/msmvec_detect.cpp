// The prediction-driven detector: it drives the detector's per-level step from the second-coarsest level
// down, with the prediction mapped onto the first level it matches.
#include "engines/moviestab/core/msmvec_detect.h"

namespace vnr::VNR_INSTANCE {

namespace {

bool block_inside(const Image* im, int32_t x, int32_t y, int32_t size) {
  const int64_t h = size >> 1;
  return im->dat0 != nullptr && x - h >= 0 && y - h >= 0 && int64_t(x) - h + size <= im->width &&
         int64_t(y) - h + size <= im->height;
}

}  // namespace

int32_t MSMvecDetect_calcBlockSad(const Image* ref, int32_t x, int32_t y, int32_t refMean, const Image* cur,
                                  int32_t cx, int32_t cy, int32_t bound, int32_t size) {
  return MvecDetect_calcBlockSad(ref, x, y, refMean, cur, cx, cy, bound, size);
}

int32_t MSMvecDetect_searchBlock(int32_t* x, int32_t* y, int32_t* cost, const Image* ref, const Image* cur,
                                 int32_t refX, int32_t refY, int32_t refMean, int32_t range, int32_t size) {
  if (cost != nullptr) *cost = kMvecNoMatch;
  if (x == nullptr || y == nullptr || cost == nullptr || ref == nullptr || cur == nullptr) return -1;
  // A reference block outside its image has nothing to compare: refused like a window that leaves it.
  if (!block_inside(ref, refX, refY, size)) return -1;
  const int32_t r = MvecDetect_searchBlock(x, y, cost, ref, cur, refX, refY, refMean, range, size);
  // The per-pixel costs of the larger blocks are 16-bit values.
  if (r == 0 && *cost != kMvecNoMatch && (size == 7 || size == 15)) *cost = int16_t(*cost);
  return r;
}

ErrorCode MSMvecDetect_detectMvec(MvecDetect* md, const void* prediction, const void* second) {
  if (md == nullptr) return VNR_ERROR_PARAM;
  if (md->curPyramid == nullptr || md->curModel == nullptr || md->outModel == nullptr) return VNR_ERROR_STATE;
  // Level 0 must be an 8-bit luma image of the working size: the levels below are halved from it.
  const Image& c0 = md->curPyramid[0];
  if (c0.format != IMAGE_FORMAT_UINT8 || c0.width != md->workWidth || c0.height != md->workHeight) {
    return VNR_ERROR_STATE;
  }
  if (md->cropRight - int64_t(md->cropLeft) < 1 || md->cropBottom - int64_t(md->cropTop) < 1) {
    return VNR_ERROR_STATE;
  }
  ErrorCode st = MvecDetect_createMultiResoImages(md, 0);
  if (st == VNR_OK && second != nullptr) {
    const Image& s0 = md->subPyramid[0];
    if (s0.format != IMAGE_FORMAT_UINT8 || s0.width != md->workWidth || s0.height != md->workHeight) {
      return VNR_ERROR_STATE;
    }
    st = MvecDetect_createMultiResoImages(md, 2);
    st |= MvecDetect_createFeatPntList(md, 2);
  }
  if (st != VNR_OK) return st;
  if (md->basePyramid[0].format == IMAGE_FORMAT_NONE) {
    st = MvecDetect_setBaseImage(md);
    md->mvSetIdentity(md->outModel);
    Mvec6F32_setIdentity(&md->result);
    return st;
  }
  // Without a prediction the refinement starts from the identity rather than from the model the last
  // call left at the finest level's scale.
  if (prediction == nullptr) md->mvSetIdentity(md->curModel);
  // The coarsest level is not matched: the prediction is the coarse estimate.
  for (int32_t level = md->levelNum - 2; level >= 0; --level) {
    st = MvecDetect_detectMvecAtEachResolution(md, level, level == md->levelNum - 2 ? prediction : nullptr,
                                               second);
    if (st != VNR_OK) return st;
  }
  return MvecDetect_outputMvec(md);
}

}  // namespace vnr::VNR_INSTANCE
