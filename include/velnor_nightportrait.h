/* Night portrait: merges two frames of one scene into one output image. Frame 1 is the reference; frame
 * 2 is aligned to it by the measured motion, a blend mask is built from the two luma planes, and the
 * output is frame 1 with the aligned frame 2 blended in where frame 2 is clearly brighter than a
 * tone-mapped frame 1.
 *
 * Order of calls: getBufferSize, initialize, setImageFormat and any setters, then either merge or the steps
 * start, detectMotion, align, createBlendMask and blend; finalize. The work buffer needs no particular
 * alignment: the sizes the two size queries report serve at any address. A context serves one merge.
 * Everything runs on the calling thread; one handle must be driven from one thread at a time. Every function
 * returns a status word (vnr_error.h) unless said otherwise.
 *
 * Formats (names and layouts in velnor_image.h): "YUV420_SEMIPLANAR" (NV12), "YVU420_SEMIPLANAR"
 * (NV21), "YUV420_PLANAR" (I420), "YUV422_SEMIPLANAR" (NV16), "YVU422_SEMIPLANAR" (NV61),
 * "YUV422_PLANAR" and the eight packed 4:2:2 names ("YUV422_YUYV" ...). Any other name ("NV21", a Bayer
 * layout, ...) gives 0 from the size queries and VNR_ERROR_UNSUPPORTED from setImageFormat, and start
 * without a format set answers VNR_ERROR_UNSUPPORTED. Frames have rows of exactly their width; output,
 * frames and caller buffers have one size.
 *
 * Settings after initialize: rotation level 0, featureless level 0, merge smoothness level 3, foreground
 * detection level 3, motion-search finest and coarsest sizes 1440 and 128, multi-resolution finest and
 * coarsest sizes 800 and 128, no detection or margin rectangle, no caller buffers (the engine takes the
 * blend mask and the aligned frame 2 from the work buffer). start hands the settings to the engine.
 * After start the level, rectangle, format and caller-buffer setters answer VNR_ERROR_STATE; the four
 * size setters are accepted and store the value, which no later step reads. A second start answers
 * VNR_ERROR_STATE: a merge again needs finalize and initialize. */
#ifndef VELNOR_NIGHTPORTRAIT_H
#define VELNOR_NIGHTPORTRAIT_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_NP_API __attribute__((visibility("default")))

/* The caller's handle word: initialize stores the context's address into it, finalize clears it. Every
 * call takes its address; a copy of the word at another address is refused. */
typedef struct velnor_NightPortrait {
  void* context;
} velnor_NightPortrait;

/* Bits of getMergeStatus. */
#define VELNOR_NP_MERGE_MOTION_FAILED 1u /* motion detection failed or the motion was rejected */
#define VELNOR_NP_MERGE_BLEND_FAILED 2u  /* alignment, mask building or blending failed */

/* Bits of the custom buffer-size query: the caller supplies the aligned-image / the blend-mask buffer. */
#define VELNOR_NP_CALLER_ALIGNED 1
#define VELNOR_NP_CALLER_MASK 2

VNR_NP_API const char* velnor_NightPortrait_getVersion(void);
/* Work-buffer bytes; 0 for a size below 1, a null or unknown name, a format outside 15..28 or a total
 * beyond 32 bits. */
VNR_NP_API int32_t velnor_NightPortrait_getBufferSize(int32_t width, int32_t height, const char* formatName);
VNR_NP_API int32_t velnor_NightPortrait_getBufferSizeCustom(int32_t width, int32_t height,
                                                            const char* formatName, int32_t flags);

VNR_NP_API ErrorCode velnor_NightPortrait_initialize(velnor_NightPortrait* handle, void* buffer,
                                                     int32_t size);
VNR_NP_API ErrorCode velnor_NightPortrait_finalize(velnor_NightPortrait* handle);

VNR_NP_API ErrorCode velnor_NightPortrait_setImageFormat(velnor_NightPortrait* handle,
                                                         const char* formatName);
/* Copies the format name, cut to length - 1 characters and terminated. */
VNR_NP_API ErrorCode velnor_NightPortrait_getImageFormat(velnor_NightPortrait* handle, char* buffer,
                                                         int32_t length);
/* Rectangles are rounded inward (left to a multiple of 4, top to even, right down to a multiple of 4,
 * bottom down to even); NULL clears the stored one (the whole image). */
VNR_NP_API ErrorCode velnor_NightPortrait_setDetectionRect(velnor_NightPortrait* handle,
                                                           const velnor_Rect* rect);
VNR_NP_API ErrorCode velnor_NightPortrait_getDetectionRect(velnor_NightPortrait* handle, velnor_Rect* rect);
VNR_NP_API ErrorCode velnor_NightPortrait_setMarginOfMotion(velnor_NightPortrait* handle,
                                                            const velnor_Rect* rect);
VNR_NP_API ErrorCode velnor_NightPortrait_getMarginOfMotion(velnor_NightPortrait* handle, velnor_Rect* rect);
/* Levels 0..7, VNR_ERROR_PARAM above. Rotation (default 0, no test) and featureless (default 0, no
 * test): the higher, the stricter the motion tests. Merge smoothness (default 3, the mask as built):
 * higher levels give frame 2 more weight. Foreground detection (default 3): lower levels keep frame 1 in
 * more of the picture. */
VNR_NP_API ErrorCode velnor_NightPortrait_setRotationLevel(velnor_NightPortrait* handle, uint32_t level);
VNR_NP_API ErrorCode velnor_NightPortrait_getRotationLevel(velnor_NightPortrait* handle, uint32_t* level);
VNR_NP_API ErrorCode velnor_NightPortrait_setFeaturelessLevel(velnor_NightPortrait* handle, uint32_t level);
VNR_NP_API ErrorCode velnor_NightPortrait_getFeaturelessLevel(velnor_NightPortrait* handle, uint32_t* level);
VNR_NP_API ErrorCode velnor_NightPortrait_setMergeSmoothnessLevel(velnor_NightPortrait* handle,
                                                                  uint32_t level);
VNR_NP_API ErrorCode velnor_NightPortrait_getMergeSmoothnessLevel(velnor_NightPortrait* handle,
                                                                  uint32_t* level);
VNR_NP_API ErrorCode velnor_NightPortrait_setForegroundDetectionLevel(velnor_NightPortrait* handle,
                                                                      uint32_t level);
VNR_NP_API ErrorCode velnor_NightPortrait_getForegroundDetectionLevel(velnor_NightPortrait* handle,
                                                                      uint32_t* level);
/* Sizes >= 0 (VNR_ERROR_PARAM below), defaults 1440, 128, 800 and 128; there are no getters. start
 * refuses with VNR_ERROR_PARAM a motion-search finest size of 0, a multi-resolution size of 0, and
 * multi-resolution sizes that would need more than 16 mask levels for the frame. */
VNR_NP_API ErrorCode velnor_NightPortrait_setMvecFinestSize(velnor_NightPortrait* handle, int32_t size);
VNR_NP_API ErrorCode velnor_NightPortrait_setMvecCoarsestSize(velnor_NightPortrait* handle, int32_t size);
VNR_NP_API ErrorCode velnor_NightPortrait_setMultiResoFinestSize(velnor_NightPortrait* handle, int32_t size);
VNR_NP_API ErrorCode velnor_NightPortrait_setMultiResoCoarsestSize(velnor_NightPortrait* handle,
                                                                   int32_t size);
/* Caller buffers for the blend mask (one byte a pixel) and the aligned frame 2 (the frame format); the
 * descriptors are read by start. */
VNR_NP_API ErrorCode velnor_NightPortrait_setBlendMaskBuffer(velnor_NightPortrait* handle,
                                                             const velnor_ImageData* mask);
VNR_NP_API ErrorCode velnor_NightPortrait_setAlignedImageBuffer(velnor_NightPortrait* handle,
                                                                const velnor_ImageData* image);

VNR_NP_API ErrorCode velnor_NightPortrait_start(velnor_NightPortrait* handle, const velnor_ImageData* output,
                                                const velnor_ImageData* frame1,
                                                const velnor_ImageData* frame2);
VNR_NP_API ErrorCode velnor_NightPortrait_detectMotion(velnor_NightPortrait* handle);
VNR_NP_API ErrorCode velnor_NightPortrait_align(velnor_NightPortrait* handle);
VNR_NP_API ErrorCode velnor_NightPortrait_createBlendMask(velnor_NightPortrait* handle);
VNR_NP_API ErrorCode velnor_NightPortrait_blend(velnor_NightPortrait* handle);
VNR_NP_API ErrorCode velnor_NightPortrait_merge(velnor_NightPortrait* handle, const velnor_ImageData* output,
                                                const velnor_ImageData* frame1,
                                                const velnor_ImageData* frame2);
/* The merge status bits (0..3) once motion has been detected. */
VNR_NP_API ErrorCode velnor_NightPortrait_getMergeStatus(velnor_NightPortrait* handle);
/* After blending: the part of the output where frame 2 was aligned and blended in. */
VNR_NP_API ErrorCode velnor_NightPortrait_getValidRect(velnor_NightPortrait* handle, velnor_Rect* rect);

#ifdef __cplusplus
}
#endif

#endif
