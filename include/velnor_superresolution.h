/* The super-resolution engine: builds one enlarged photo from 1 to 8 frames of one shot. With one frame a
 * centred part of it is enlarged by the learned expander (or table interpolation) and sharpened; with
 * several, each frame is tracked against the first, warped onto the output grid and accumulated, and the
 * accumulation is deconvolved, normalised and sharpened.
 *
 * A run: getBufferSize, initialize with the input and output sizes, the frame count, the zoom ratio and
 * the format, addImage once per frame, getOutputImage once, finalize.
 *
 * Formats (names and layouts in velnor_image.h): "YUV420_SEMIPLANAR" (NV12) and "YVU420_SEMIPLANAR"
 * (NV21). getBufferSize does not look at its arguments: it reports the same size for any of them, so a
 * name that is no accepted format ("NV21", "YVU422_SEMIPLANAR", ...) is first refused by initialize, with
 * VNR_ERROR_UNSUPPORTED before any other test.
 *
 * Memory: the work buffer holds only the context; everything else the engine needs (images, tables, its
 * worker pool) comes from the system allocator and is given back at the latest by finalize. The buffer needs
 * no particular alignment: the size getBufferSize reports serves at any address. With one frame the picture
 * is read in place from the caller's frame at getOutputImage, so that frame must stay valid until then; with
 * several, each frame is read during its addImage only.
 *
 * Settings: the zoom ratio given to initialize (getZoomRatio reports it) and an output sharpness of 4096
 * for several frames. setZoomRatio and setSharpness are accepted at any time after initialize and act on
 * the frames added and the output made after them; the sizes and the frame count stay those of
 * initialize. Statuses are those of vnr_error.h. */
#ifndef VELNOR_SUPERRESOLUTION_H
#define VELNOR_SUPERRESOLUTION_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_SR_API __attribute__((visibility("default")))

typedef struct velnor_SuperResolution {
  void* context;
} velnor_SuperResolution;

VNR_SR_API const char* velnor_SuperResolution_getVersion(void);
/* The bytes of the context with room to align it at any address, whatever the arguments. */
VNR_SR_API int32_t velnor_SuperResolution_getBufferSize(int32_t inWidth, int32_t inHeight, int32_t outWidth,
                                                        int32_t outHeight, int32_t frames, float zoom,
                                                        float threshold, const char* format);
/* Sizes even and positive, frames 1..8, zoom 1.0..8.0, threshold 1.0..2.0 (a zoom above the threshold
 * uses the learned expander, else table interpolation), output at most the zoomed input on each side;
 * VNR_ERROR_PARAM otherwise, VNR_ERROR_SYSTEM for a buffer smaller than getBufferSize reports. */
VNR_SR_API uint32_t velnor_SuperResolution_initialize(velnor_SuperResolution* handle, void* buffer,
                                                      int32_t size, int32_t inWidth, int32_t inHeight,
                                                      int32_t outWidth, int32_t outHeight, int32_t frames,
                                                      float zoom, float threshold, const char* format);
/* One frame of the initialised input size (VNR_ERROR_PARAM otherwise), the first being the reference;
 * more frames than initialize named, or a frame after the output, answer VNR_ERROR_STATE. With a frame
 * count of 1 the engine keeps a view of the caller's frame and reads it only when getOutputImage makes
 * the output: the frame's planes must stay valid and unchanged until then. With several frames each
 * frame is read during its own addImage call only. */
VNR_SR_API uint32_t velnor_SuperResolution_addImage(velnor_SuperResolution* handle,
                                                    const velnor_ImageData* frame);
VNR_SR_API uint32_t velnor_SuperResolution_addImageEx(velnor_SuperResolution* handle,
                                                      const velnor_ImageDataEx* frame);
/* Writes the photo into the caller's output of the initialised output size; once per initialize, after
 * at least one frame (VNR_ERROR_STATE otherwise). */
VNR_SR_API uint32_t velnor_SuperResolution_getOutputImage(velnor_SuperResolution* handle,
                                                          const velnor_ImageData* output);
VNR_SR_API uint32_t velnor_SuperResolution_getOutputImageEx(velnor_SuperResolution* handle,
                                                            const velnor_ImageDataEx* output);
/* 1.0..8.0 (VNR_ERROR_PARAM otherwise). */
VNR_SR_API uint32_t velnor_SuperResolution_setZoomRatio(velnor_SuperResolution* handle, float ratio);
VNR_SR_API uint32_t velnor_SuperResolution_getZoomRatio(velnor_SuperResolution* handle, float* ratio);
/* The output sharpness of the several-frame road, stored without a check (4096 after initialize). */
VNR_SR_API uint32_t velnor_SuperResolution_setSharpness(velnor_SuperResolution* handle, int32_t sharpness);
/* Enlarges the centred part of one image (the part the zoom ratio and the output size of initialize
 * select) into destination, method 0 bilinear or 1 table interpolation, without touching the frames; it
 * prints one line "target_rect(l, t, w, h) = (...)" with that part to standard output. */
VNR_SR_API uint32_t velnor_SuperResolution_expand(velnor_SuperResolution* handle,
                                                  const velnor_ImageData* source,
                                                  const velnor_ImageData* destination, int32_t method,
                                                  const char* format);
VNR_SR_API uint32_t velnor_SuperResolution_finalize(velnor_SuperResolution* handle);

#ifdef __cplusplus
}
#endif

#endif
