/* The video WDR engine: a host hands over one work buffer, initialises the engine for one frame size and
 * layout, may change the settings, starts it and then passes every frame to process, which writes the
 * tone-equalised frame into the output frame. With a luma or chroma denoise level above 0 the input
 * frame's planes are denoised in place as well.
 *
 * Frames: "YUV420_SEMIPLANAR" or "YVU420_SEMIPLANAR", even sizes, the shorter side at least 120 and the
 * longer at most 1920 pixels (the packed 4:2:2 names are accepted by the size query and initialise, but
 * start refuses them). One handle must be driven from one thread at a time. Every function but getVersion
 * and getBufferSize returns a status word (vnr_error.h). */
#ifndef VELNOR_VIDEO_WDR_H
#define VELNOR_VIDEO_WDR_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_WDR_API __attribute__((visibility("default")))

/* The caller's handle word: the context address inside the work buffer, NULL before initialize and after
 * finalize. */
typedef void* velnor_video_wdr;

VNR_WDR_API const char* velnor_video_wdr_getVersion(void);
/* Work-buffer bytes, or a failure value (0x80000001 or 0x80000010, both at or above 2^31) in their place. */
VNR_WDR_API uint32_t velnor_video_wdr_getBufferSize(int32_t width, int32_t height, const char* formatName);
VNR_WDR_API ErrorCode velnor_video_wdr_initialize(velnor_video_wdr* handle, void* buffer, int32_t bufferSize,
                                                  int32_t width, int32_t height, const char* formatName);
VNR_WDR_API ErrorCode velnor_video_wdr_finalize(velnor_video_wdr* handle);
VNR_WDR_API ErrorCode velnor_video_wdr_start(velnor_video_wdr* handle);
VNR_WDR_API ErrorCode velnor_video_wdr_startEx(velnor_video_wdr* handle);
VNR_WDR_API ErrorCode velnor_video_wdr_process(velnor_video_wdr* handle, const velnor_ImageData* in,
                                               const velnor_ImageData* out);
VNR_WDR_API ErrorCode velnor_video_wdr_processEx(velnor_video_wdr* handle, const velnor_ImageDataEx* in,
                                                 const velnor_ImageDataEx* out);
/* Settings, accepted between initialize and start: strength level 0..7 (default 4), mode 0..1 (1: curves
 * kept near the identity), gamma 0..256 (weight of the square-root curve), colour enhance 0..256, luma
 * denoise 0..4, chroma denoise 0..3, tile division number 2..17 (rounded down to even, default 16). */
VNR_WDR_API ErrorCode velnor_video_wdr_setWdrStrength_value(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_setWdr_mode(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_setGamma_value(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_setColorEnhance_value(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_setYDenoiseLevel(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_setCDenoiseLevel(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_setImageDivNumber(velnor_video_wdr* handle, int32_t value);
VNR_WDR_API ErrorCode velnor_video_wdr_getWdrStrength_value(velnor_video_wdr* handle, int32_t* value);
VNR_WDR_API ErrorCode velnor_video_wdr_getWdr_mode(velnor_video_wdr* handle, int32_t* value);
VNR_WDR_API ErrorCode velnor_video_wdr_getGamma_value(velnor_video_wdr* handle, int32_t* value);
VNR_WDR_API ErrorCode velnor_video_wdr_getColorEnhance_value(velnor_video_wdr* handle, int32_t* value);
VNR_WDR_API ErrorCode velnor_video_wdr_getYDenoiseLevel(velnor_video_wdr* handle, int32_t* value);
VNR_WDR_API ErrorCode velnor_video_wdr_getCDenoiseLevel(velnor_video_wdr* handle, int32_t* value);
VNR_WDR_API ErrorCode velnor_video_wdr_getImageDivNumber(velnor_video_wdr* handle, int32_t* value);

#ifdef __cplusplus
}
#endif

#endif
