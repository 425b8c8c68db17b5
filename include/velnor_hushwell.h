/* Multi-frame noise reduction: merges a burst of 1 to 15 frames of one scene into one low-noise photo of
 * the frames' size. The burst is merged at half resolution (aligned to the first frame, blended with
 * ghost rejection), denoised, sharpened and tone-enhanced, then enlarged back to the full size by the
 * learned 2x expander and its luma sharpened once more.
 *
 * Frames and the output are "YUV420_SEMIPLANAR" or "YVU420_SEMIPLANAR". A run: getBufferSize,
 * initialize over a buffer of that size, setters, start (or startEx) with the output planes, process (or
 * processEx) with all frames of the burst, finalize. Frames may be given at the full size W x H or at
 * the half size W/2 x H/2 (shrink2 makes the half-size copy); all frames of one call have one size.
 *
 * Everything the engine owns lives in the caller's buffer; its worker threads run from start to
 * finalize. One handle is driven by one thread at a time. Statuses are those of vnr_error.h. */
#ifndef VELNOR_HUSHWELL_H
#define VELNOR_HUSHWELL_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_HSW_API __attribute__((visibility("default")))

/* The caller's handle word: the context inside the work buffer, NULL before initialize and after a
 * successful finalize. */
typedef struct velnor_Hushwell {
  void* context;
} velnor_Hushwell;

VNR_HSW_API const char* velnor_Hushwell_getVersion(void);
/* Work-buffer bytes for n frames of width x height in the named layout; 0 for a width below 8 or a size
 * above 8192, odd sizes, n outside 1..16 or another layout. (16 frames get a size that initialize
 * refuses.) */
VNR_HSW_API int32_t velnor_Hushwell_getBufferSize(int32_t width, int32_t height, int32_t n,
                                                  const char* formatName);
/* width 8..8192 and height 1..8192, both even; n 1..15; threads at least 1 (the workers of the run). */
VNR_HSW_API ErrorCode velnor_Hushwell_initialize(velnor_Hushwell* handle, void* buffer, int32_t size,
                                                 int32_t width, int32_t height, int32_t n,
                                                 const char* formatName, int32_t threads);
VNR_HSW_API ErrorCode velnor_Hushwell_finalize(velnor_Hushwell* handle);
/* The output (W x H, rows without padding / with the descriptor's pitches) receives the photo. Admitted
 * once per initialize. */
VNR_HSW_API ErrorCode velnor_Hushwell_start(velnor_Hushwell* handle, const velnor_ImageData* output);
VNR_HSW_API ErrorCode velnor_Hushwell_startEx(velnor_Hushwell* handle, const velnor_ImageDataEx* output);
/* The n frames of the burst, the first being the reference. With n = 1, process filters a half-size
 * frame in the caller's planes; processEx never writes the frames. */
VNR_HSW_API ErrorCode velnor_Hushwell_process(velnor_Hushwell* handle, const velnor_ImageData* frames);
VNR_HSW_API ErrorCode velnor_Hushwell_processEx(velnor_Hushwell* handle, const velnor_ImageDataEx* frames);
/* The half-size copy of a full-size frame (luma 2x2 means truncated, every second chroma pair of every
 * second chroma row); admitted after start. */
VNR_HSW_API ErrorCode velnor_Hushwell_shrink2(velnor_Hushwell* handle, const velnor_ImageData* dst,
                                              const velnor_ImageData* src);

/* Settings, admitted between initialize and start; the value is tested first. */
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurLevel(velnor_Hushwell* handle, uint32_t value); /* 0..7 */
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurCorrectionLevel(velnor_Hushwell* handle,
                                                                uint32_t value); /* 0..7 */
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurBlockSize(velnor_Hushwell* handle,
                                                          uint32_t value); /* 4, 8, 16 */
VNR_HSW_API ErrorCode velnor_Hushwell_setLumaNoiseReductionLevel(velnor_Hushwell* handle,
                                                                 uint32_t value); /* 0..4 */
VNR_HSW_API ErrorCode velnor_Hushwell_setChromaNoiseReductionLevel(velnor_Hushwell* handle,
                                                                   uint32_t value);             /* 0..3 */
VNR_HSW_API ErrorCode velnor_Hushwell_setSharpenLevel(velnor_Hushwell* handle, uint32_t value); /* 0..16 */
VNR_HSW_API ErrorCode velnor_Hushwell_setGain(velnor_Hushwell* handle, uint32_t value);         /* 0..25500 */
VNR_HSW_API ErrorCode velnor_Hushwell_setSaturationCorrection(velnor_Hushwell* handle,
                                                              uint32_t value); /* 0..25500 */
/* gamma 0..500, 0 <= low < high <= 100 */
VNR_HSW_API ErrorCode velnor_Hushwell_setGammaCorrection(velnor_Hushwell* handle, uint32_t gamma, int32_t low,
                                                         int32_t high);
VNR_HSW_API ErrorCode velnor_Hushwell_getObjBlurLevel(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getObjBlurCorrectionLevel(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getObjBlurBlockSize(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getLumaNoiseReductionLevel(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getChromaNoiseReductionLevel(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getSharpenLevel(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getGain(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getSaturationCorrection(velnor_Hushwell* handle, uint32_t* value);
VNR_HSW_API ErrorCode velnor_Hushwell_getGammaCorrection(velnor_Hushwell* handle, uint32_t* gamma,
                                                         int32_t* low, int32_t* high);

#ifdef __cplusplus
}
#endif

#endif
