// Motion of a series of exposures of one scene, and the area that all of them cover.
//
// HDRUtil_detectMvecs measures one affine model per frame relative to frame 0: each frame's luma is
// normalised by its mean and spread and shrunk, frames that are neighbours in brightness order are
// matched with the caller's detector, and the pairwise models are chained to frame 0. The models are
// in the pixel coordinates of the shrunk crop. HDRUtil_calcReliableRect gives the rectangle of the
// w x h frame that every frame covers under its model, with even bounds; HDRUtil_clipMvecs changes the
// models so that this rectangle, scaled to keep the frame's shape, fills the frame.
#pragma once

#include <cstdint>

#include "hdrutil/profile.h"
#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec_detect.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

#define HDRUtil_detectMvecs VNR_RENAME(HDRUtil_detectMvecs)
#define HDRUtil_calcReliableRect VNR_RENAME(HDRUtil_calcReliableRect)
#define HDRUtil_clipMvecs VNR_RENAME(HDRUtil_clipMvecs)

namespace vnr::VNR_INSTANCE {

// The detector is set up by the caller for images of the shrunk crop size (its crop rectangle in frame
// pixels, width and height multiples of factor) with its normalisation off. means[i] is the luma that
// frame i's normalisation maps to 128, spreads[i] the luma difference it maps to 128 levels.
// VNR_ERROR_PARAM for null arrays or detector, factor < 1, count < 0 or a normalising detector; count 0
// returns VNR_OK at once; VNR_ERROR_MALLOC when the scratch cannot be had; otherwise the first failing
// shrink, detection, product or inverse, with the statuses of the clean-up OR-ed in.
VNR_API ErrorCode HDRUtil_detectMvecs(ParallelExecutor* executor, Mvec6F32* out, MvecDetect* detector,
                                      int32_t factor, const Image* const* frames, const int32_t* means,
                                      const int32_t* spreads, int32_t count, Environment* env);
// VNR_ERROR_PARAM for a null rectangle, null models with count >= 1, w or h below 1; the inverse's
// VNR_ERROR_GENERIC for a singular model (rect as computed so far).
VNR_API ErrorCode HDRUtil_calcReliableRect(Rect* rect, const Mvec6F32* models, int32_t w, int32_t h,
                                           int32_t count);
// rect is read, then becomes {0, 0, w, h}; every model becomes model x C. The same refusals.
VNR_API ErrorCode HDRUtil_clipMvecs(Rect* rect, Mvec6F32* models, int32_t w, int32_t h, int32_t count);

namespace detail {
// The 256-entry normalising table of a frame with the given luma mean and spread.
void hdrutil_exposure_table(uint8_t* table, int32_t mean, int32_t spread);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
