/* The video denoiser: a host hands over one work buffer, initialises the engine for one frame size and
 * one YUV 4:2:0 layout, sets four levels and then passes every frame of the stream to reduceNoise. Each
 * frame is filtered in the output frame: first a spatial chroma filter, then a motion-compensated
 * temporal filter that also applies the luma and chroma tone curves of the two enhance levels. The
 * temporal state carries over from frame to frame until finalize; the first frame is passed through
 * unblended.
 *
 * Formats (names and layouts in velnor_image.h): "YUV420_SEMIPLANAR" (NV12), "YVU420_SEMIPLANAR" (NV21)
 * and "YUV420_PLANAR" (I420). Any other name ("NV21", a 4:2:2 layout, ...) gives 0 from getBufferSize
 * and VNR_ERROR_UNSUPPORTED from initialize, before its other tests.
 *
 * Levels after initialize: spatial 2, temporal 2, luma enhance 0, chroma enhance 0. Initialize does not
 * hand the temporal level to the temporal filter, which blends nothing until setTemporalNRLevel has been
 * called with 1..4: a host sets all four levels once after initialize. Levels may change between any two
 * frames and act from the next frame on; the layout is fixed by initialize (setImageFormat is refused).
 *
 * Everything the engine owns lives inside the caller's buffer; its worker threads run from initialize to
 * finalize. The buffer needs no particular alignment: the size getBufferSize reports serves at any address.
 * One handle must be driven from one thread at a time. Every function but getVersion and getBufferSize
 * returns a status word (vnr_error.h). */
#ifndef VELNOR_VIDEODENOISER_H
#define VELNOR_VIDEODENOISER_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_VDN_API __attribute__((visibility("default")))

/* The caller's handle: its first word points to the engine context inside the work buffer, NULL before
 * initialize and after finalize. A handle is tied to its own address: a copy elsewhere is refused. */
typedef struct velnor_VideoDenoiser {
  void* context;
} velnor_VideoDenoiser;

VNR_VDN_API const char* velnor_VideoDenoiser_getVersion(void);
/* Work-buffer bytes for frames of width x height in the named layout: 2 x width x height + 1048576; 0 for
 * an unsupported layout, a size below 1 or a size that does not fit a signed 32-bit count. */
VNR_VDN_API uint32_t velnor_VideoDenoiser_getBufferSize(int32_t width, int32_t height,
                                                        const char* formatName);
/* Frames must have even sizes with the shorter side at least 128 pixels (VNR_ERROR_PARAM otherwise); a
 * buffer smaller than getBufferSize reports is refused (VNR_ERROR_GENERIC, VNR_ERROR_SYSTEM below the
 * context's own size). */
VNR_VDN_API ErrorCode velnor_VideoDenoiser_initialize(velnor_VideoDenoiser* handle, void* buffer,
                                                      int32_t bufferSize, int32_t width, int32_t height,
                                                      const char* formatName);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_finalize(velnor_VideoDenoiser* handle);
/* Filters one frame of the initialised size and layout into out; in is copied into out first unless both
 * are the same descriptor (then the frame is filtered in place). A frame of another size, or without the
 * planes its layout uses, is refused with VNR_ERROR_PARAM. */
VNR_VDN_API ErrorCode velnor_VideoDenoiser_reduceNoise(velnor_VideoDenoiser* handle,
                                                       const velnor_ImageData* in,
                                                       const velnor_ImageData* out);
/* The layout's name, at most size - 1 characters and a NUL. */
VNR_VDN_API ErrorCode velnor_VideoDenoiser_getImageFormat(velnor_VideoDenoiser* handle, char* name,
                                                          int32_t size);
/* The layout is chosen by initialize: every initialised engine refuses this call with VNR_ERROR_STATE,
 * before and between frames alike. */
VNR_VDN_API ErrorCode velnor_VideoDenoiser_setImageFormat(velnor_VideoDenoiser* handle,
                                                          const char* formatName);
/* Levels: spatial and temporal 0 (off) to 4, default 2 (see above for the temporal default); luma and
 * chroma enhance 0 to 10, default 0 (level n brightens the luma, or strengthens the chroma, by the curve
 * of gamma 1 / (1 + 0.05 n)). A level outside its range is refused with VNR_ERROR_PARAM and changes
 * nothing. Accepted in every state after initialize, they act from the next frame on. An enhance level of
 * 0 leaves the last curve in force. The enhance curves act only with a temporal level above 0, and a frame
 * processed with temporal level 0 does not advance the temporal state. */
VNR_VDN_API ErrorCode velnor_VideoDenoiser_getSpatialNRLevel(velnor_VideoDenoiser* handle, uint32_t* level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_getTemporalNRLevel(velnor_VideoDenoiser* handle, uint32_t* level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_getLumaEnhanceLevel(velnor_VideoDenoiser* handle, uint32_t* level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_getChromaEnhanceLevel(velnor_VideoDenoiser* handle,
                                                                 uint32_t* level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_setSpatialNRLevel(velnor_VideoDenoiser* handle, uint32_t level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_setTemporalNRLevel(velnor_VideoDenoiser* handle, uint32_t level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_setLumaEnhanceLevel(velnor_VideoDenoiser* handle, uint32_t level);
VNR_VDN_API ErrorCode velnor_VideoDenoiser_setChromaEnhanceLevel(velnor_VideoDenoiser* handle,
                                                                 uint32_t level);

#ifdef __cplusplus
}
#endif

#endif
