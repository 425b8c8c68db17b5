/* The video WDR engine: a host hands over one work buffer, initialises the engine for one frame size and
 * layout, may change the settings, starts it and then passes every frame to process, which writes the
 * tone-equalised frame into the output frame. With a luma or chroma denoise level above 0 the input
 * frame's planes are denoised in place as well.
 *
 * Frames: even sizes, the shorter side at least 120 and the longer at most 1920 pixels, in
 * "YUV420_SEMIPLANAR" (NV12) or "YVU420_SEMIPLANAR" (NV21) (names and layouts in velnor_image.h). The
 * eight packed 4:2:2 names ("YUV422_YUYV" ...) pass getBufferSize and initialize, but start refuses them
 * with VNR_ERROR_UNSUPPORTED. Any other name ("NV21", "YUV420_PLANAR", ...) gives 0x80000010 from
 * getBufferSize in place of a size and VNR_ERROR_UNSUPPORTED from initialize.
 *
 * Settings after initialize: strength level 4, mode 1, gamma 0, colour enhance 0, luma and chroma denoise
 * 0, tile division number 16. They are accepted between initialize and start; after start every setter
 * answers VNR_ERROR_STATE (a value out of range VNR_ERROR_PARAM first) and the frames keep the settings
 * start used. The getters answer in every state after initialize.
 *
 * One handle must be driven from one thread at a time; the worker threads run from start to finalize. The
 * buffer needs no particular alignment: the size getBufferSize reports serves at any address. Every function
 * but getVersion and getBufferSize returns a status word (vnr_error.h). */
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
/* Work-buffer bytes, or a failure value in their place, both at or above 2^31: 0x80000010 for an odd
 * width or height or a name not accepted, 0x80000001 for a size out of range or a null name. */
VNR_WDR_API uint32_t velnor_video_wdr_getBufferSize(int32_t width, int32_t height, const char* formatName);
/* Refuses a null handle with VNR_ERROR_PARAM, a null buffer or one smaller than the context with
 * VNR_ERROR_SYSTEM, a name not accepted with VNR_ERROR_UNSUPPORTED and sizes with getBufferSize's value. */
VNR_WDR_API ErrorCode velnor_video_wdr_initialize(velnor_video_wdr* handle, void* buffer, int32_t bufferSize,
                                                  int32_t width, int32_t height, const char* formatName);
VNR_WDR_API ErrorCode velnor_video_wdr_finalize(velnor_video_wdr* handle);
/* Builds the equaliser with the settings made since initialize; a buffer smaller than getBufferSize
 * reported fails with VNR_ERROR_MALLOC and leaves the engine initialised, a second start is refused with
 * VNR_ERROR_STATE. startEx is the same call. */
VNR_WDR_API ErrorCode velnor_video_wdr_start(velnor_video_wdr* handle);
VNR_WDR_API ErrorCode velnor_video_wdr_startEx(velnor_video_wdr* handle);
/* One frame of the initialised size (input and output alike; the same planes may be both): the output
 * receives the equalised frame. Before start VNR_ERROR_STATE. */
VNR_WDR_API ErrorCode velnor_video_wdr_process(velnor_video_wdr* handle, const velnor_ImageData* in,
                                               const velnor_ImageData* out);
VNR_WDR_API ErrorCode velnor_video_wdr_processEx(velnor_video_wdr* handle, const velnor_ImageDataEx* in,
                                                 const velnor_ImageDataEx* out);
/* Settings, accepted between initialize and start, with the values after initialize:
 *   strength level 0..7 (4): the clip limit of the tile histograms, 0 flattening them into straight
 *     curves and 7 equalising most;
 *   mode 0..1 (1: curves kept near the identity);
 *   gamma 0..256 (0): weight in 1/256 of the square-root curve blended into every curve;
 *   colour enhance 0..256 (0): extra chroma gain in 1/256;
 *   luma denoise 0..4 and chroma denoise 0..3 (0, off);
 *   tile division number 2..17 (16), rounded down to even. */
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
