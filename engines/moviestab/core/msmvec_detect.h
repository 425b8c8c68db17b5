// MSMvecDetect: motion detection on a MvecDetect record that starts from a predicted motion.
//
// Where the detector's own detectMvec searches the coarsest pyramid level for a whole-image
// translation, this one maps the prediction (the gyro's, in the stabiliser) onto the second-coarsest
// level and refines it level by level to the finest: each level searches its feature blocks a small
// range around the predicted positions and fits the model twice, the second time with weights that
// fall with the distance to the first fit. The result is left in the record's result model, as
// MvecDetect_detectMvec leaves it.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/msmvec_detect_rename.h"
#include "image/image.h"
#include "motion/mvec_detect.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

// prediction: motion from the reference to the newest frame in input coordinates (the installed model
// kind), or null to start from the identity; second: motion from the second reference image to the
// reference, or null. VNR_ERROR_PARAM for a null detector, VNR_ERROR_STATE when the newest level-0
// image is not an 8-bit luma image of the working size; the first call only installs the reference.
VNR_API ErrorCode MSMvecDetect_detectMvec(MvecDetect* md, const void* prediction, const void* second);

// The block search around (*x, *y) in cur for the block of ref at (refX, refY): the best position is
// written back and *cost receives its cost per pixel. -1 (cost 0x40000000, position kept) when the
// search window leaves the reference image or the reference block leaves it.
VNR_API int32_t MSMvecDetect_searchBlock(int32_t* x, int32_t* y, int32_t* cost, const Image* ref,
                                         const Image* cur, int32_t refX, int32_t refY, int32_t refMean,
                                         int32_t range, int32_t size);

// Mean-removed sum of absolute differences of two size x size blocks (the current block's mean
// subtracted, refMean added); 0 for a size other than 4, 5, 7, 15; 0x40000000 for a block outside its
// image, and for size 15 as soon as a row's running sum exceeds bound.
VNR_API int32_t MSMvecDetect_calcBlockSad(const Image* ref, int32_t x, int32_t y, int32_t refMean,
                                          const Image* cur, int32_t cx, int32_t cy, int32_t bound,
                                          int32_t size);

}  // namespace vnr::VNR_INSTANCE
