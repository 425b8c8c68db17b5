/* Multi-frame noise reduction: merges a burst of 1 to 15 frames of one scene into one low-noise photo of
 * the frames' size. The burst is merged at half resolution (aligned to the first frame, blended with
 * ghost rejection), denoised, sharpened and tone-enhanced, then enlarged back to the full size by the
 * learned 2x expander and its luma sharpened once more.
 *
 * Formats (names and layouts in velnor_image.h): frames and the output are "YUV420_SEMIPLANAR" (NV12) or
 * "YVU420_SEMIPLANAR" (NV21). Any other name ("NV21", "YVU422_SEMIPLANAR", ...) gives 0 from
 * getBufferSize and VNR_ERROR_UNSUPPORTED from initialize.
 *
 * A run: getBufferSize, initialize over a buffer of that size, setters, start (or startEx) with the
 * output planes, process (or processEx) with all frames of the burst, finalize. Frames may be given at
 * the full size W x H or at the half size W/2 x H/2 (shrink2 makes the half-size copy); all frames of one
 * call have one size.
 *
 * Settings after initialize: object-blur level 0, object-blur correction level 3, object-blur block size
 * 0 (the engine picks one), luma noise reduction 2, chroma noise reduction 1, sharpen level 8, gain 100,
 * saturation 100, gamma correction 0 with ratios 0 and 0. Setters and getters are accepted between
 * initialize and start only: after start both answer VNR_ERROR_STATE (a setter's value out of range
 * VNR_ERROR_PARAM first), and the burst keeps the settings start used.
 *
 * Everything the engine owns lives in the caller's buffer; its worker threads run from start to finalize. The
 * buffer needs no particular alignment: the size getBufferSize reports serves at any address. One handle is
 * driven by one thread at a time. Statuses are those of vnr_error.h. */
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

/* Settings, admitted between initialize and start; the value is tested first. Ranges and the values
 * after initialize:
 *   ObjBlurLevel                 0..7; 0
 *   ObjBlurCorrectionLevel       ghost rejection 0..7 (0, off); 3
 *   ObjBlurBlockSize             ghost block edge 4, 8 or 16; 0 (the engine picks one)
 *   LumaNoiseReductionLevel      0..4 (0, off); 2
 *   ChromaNoiseReductionLevel    0..3 (0, off); 1
 *   SharpenLevel                 0..16; 8. Level L sharpens the merged half-size image with strength
 *                                100 + 30 L and the enlarged luma with strength 1000 L (0: not at all)
 *   Gain, SaturationCorrection   percent, 0..25500; 100
 *   GammaCorrection              gamma 0..500 (0, no curve), 0 <= low < high <= 100; 0, 0, 0 */
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurLevel(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurCorrectionLevel(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurBlockSize(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setLumaNoiseReductionLevel(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setChromaNoiseReductionLevel(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setSharpenLevel(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setGain(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setSaturationCorrection(velnor_Hushwell* handle, uint32_t value);
VNR_HSW_API ErrorCode velnor_Hushwell_setGammaCorrection(velnor_Hushwell* handle, uint32_t gamma, int32_t low,
                                                         int32_t high);
/* Getters, admitted between initialize and start like the setters. */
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
