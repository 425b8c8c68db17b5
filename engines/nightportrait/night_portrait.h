// NightPortrait: the processing object of the night-portrait merge. For a reference frame and a second
// frame of one scene it measures the motion between them with its block-matching detector, warps the
// second frame onto the first, builds a blend mask from the two luma planes through a pyramid of mask
// images, and blends the warped frame into the output. Everything runs on the calling thread.
//
// Order of use: construct; begin; detectMotion (frame 1, then frame 2); align; createBlendMask (frame 1,
// then the aligned frame 2); blend (frame 1, then the aligned frame 2); destruct. One object serves one
// merge.
#pragma once

#include <cstdint>

#include "engines/nightportrait/night_portrait_renderer.h"
#include "engines/nightportrait/night_portrait_stretch.h"
#include "image/image.h"
#include "motion/mvec_detect.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "velnor_image.h"

#define NightPortrait_getBufferSize VNR_RENAME(NightPortrait_getBufferSize)
#define construct_NightPortrait VNR_RENAME(construct_NightPortrait)
#define destruct_NightPortrait VNR_RENAME(destruct_NightPortrait)
#define NightPortrait_begin VNR_RENAME(NightPortrait_begin)
#define NightPortrait_detectMotion VNR_RENAME(NightPortrait_detectMotion)
#define NightPortrait_align VNR_RENAME(NightPortrait_align)
#define NightPortrait_createBlendMask VNR_RENAME(NightPortrait_createBlendMask)
#define NightPortrait_blend VNR_RENAME(NightPortrait_blend)
#define NightPortrait_resetImages VNR_RENAME(NightPortrait_resetImages)
#define NightPortrait_maskHelper VNR_RENAME(NightPortrait_maskHelper)

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kNightPortraitMaskLevels = 16;

// Motion flags of a detectMotion call.
inline constexpr uint32_t kNpFlagRotation = 1;     // rotation or scale beyond the rotation threshold
inline constexpr uint32_t kNpFlagFeatureless = 2;  // too few features in the reference
inline constexpr uint32_t kNpFlagMargin = 4;       // the margin rectangle leaves the image

struct NightPortrait {
  Environment* env;
  MvecDetect detector;  // its result model maps output coordinates to the current frame's
  NightPortraitRenderer renderer;
  Image* images;  // output, frame 1, frame 2, aligned frame 2, mask
  int32_t imageCount;
  int32_t blendedCount;
  int32_t maskCount;
  int32_t motionShrink;   // k of the detector's input shrink
  uint32_t motionFlags;   // of the last detectMotion
  uint32_t carriedFlags;  // raised by one detectMotion for the following ones
  velnor_Rect validRect;
  uint8_t powerTable[128];        // mask value to shaped mask value
  uint8_t toneTable[256];         // frame-1 luma to the level frame 2 is compared with
  uint8_t weightTable[512];       // luma difference + 255 to mask value 0..127
  int32_t foregroundCoefficient;  // Q15
  Image lumaA;
  Image lumaB;
  Image temporary;
  Image pyramid[kNightPortraitMaskLevels];  // level 0 finest
  int32_t levelCount;
  int32_t lumaDivisor;  // r: full size to pyramid level 0
  velnor_Rect detectionRect;
  velnor_Rect marginRect;
  int32_t mvecFinestSize;
  int32_t mvecCoarsestSize;
  int32_t multiResoFinestSize;
  int32_t multiResoCoarsestSize;
  int32_t maxFeatures;  // detector resolution settings
  int32_t minFeatures;
  int32_t searchRange;
  int32_t searchPercent;
  int32_t rotationThreshold;     // Q15; -1 switches the test off
  int32_t featurelessThreshold;  // -1 switches the test off
  int32_t smoothnessExponent;    // Q15
};

// Heap bytes of the core for a width x height frame (the image count and the format do not matter); 0 for
// a size the detector cannot take.
VNR_API int32_t NightPortrait_getBufferSize(int32_t width, int32_t height, int32_t imageCount,
                                            int32_t format);
VNR_API ErrorCode construct_NightPortrait(NightPortrait* np, Environment* env);
VNR_API ErrorCode destruct_NightPortrait(NightPortrait* np);
// images: output, frame 1, frame 2, aligned frame 2, mask. VNR_ERROR_GENERIC for a detection or margin
// rectangle outside the output; VNR_ERROR_PARAM for a finest or coarsest size below 1 or sizes that would
// need more than 16 mask levels; otherwise the renderer's and the detector's statuses.
VNR_API ErrorCode NightPortrait_begin(NightPortrait* np, Image* images, int32_t imageCount);
VNR_API ErrorCode NightPortrait_detectMotion(NightPortrait* np, const Image* frame);
// Copies frame 1 into dst, then warps src onto it inside the valid rectangle.
VNR_API ErrorCode NightPortrait_align(NightPortrait* np, Image* dst, const Image* src);
VNR_API ErrorCode NightPortrait_createBlendMask(NightPortrait* np, Image* mask, const Image* frame);
VNR_API ErrorCode NightPortrait_blend(NightPortrait* np, Image* out, const Image* frame, const Image* mask);
VNR_API ErrorCode NightPortrait_resetImages(NightPortrait* np);
VNR_API ErrorCode NightPortrait_maskHelper(Image* dst, const Image* src, uint8_t* const* otherPlane,
                                           const int32_t* otherPitch);

// The luma divisor r and the mask level count L for an output of width x height; false when a size is
// below 1 or L would pass the 16 mask levels.
bool night_portrait_levels(int32_t width, int32_t height, int32_t finest, int32_t coarsest, int32_t* r,
                           int32_t* levels);

}  // namespace vnr::VNR_INSTANCE
