/* The super-resolution engine: builds one enlarged photo from 1 to 8 frames of one shot in
 * "YUV420_SEMIPLANAR" or "YVU420_SEMIPLANAR". With one frame a centred part of it is enlarged by the
 * learned expander (or table interpolation) and sharpened; with several, each frame is tracked against
 * the first, warped onto the output grid and accumulated, and the accumulation is deconvolved, normalised
 * and sharpened. The work buffer holds only the context; images come from the system allocator.
 * Statuses are those of vnr_error.h. */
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
VNR_SR_API int32_t velnor_SuperResolution_getBufferSize(int32_t inWidth, int32_t inHeight, int32_t outWidth,
                                                        int32_t outHeight, int32_t frames, float zoom,
                                                        float threshold, const char* format);
VNR_SR_API uint32_t velnor_SuperResolution_initialize(velnor_SuperResolution* handle, void* buffer,
                                                      int32_t size, int32_t inWidth, int32_t inHeight,
                                                      int32_t outWidth, int32_t outHeight, int32_t frames,
                                                      float zoom, float threshold, const char* format);
/* With a frame count of 1 the engine keeps a view of the caller's frame and reads it only when
 * getOutputImage makes the output: the frame's planes must stay valid and unchanged until then. With
 * several frames each frame is read during its own addImage call only. */
VNR_SR_API uint32_t velnor_SuperResolution_addImage(velnor_SuperResolution* handle,
                                                    const velnor_ImageData* frame);
VNR_SR_API uint32_t velnor_SuperResolution_addImageEx(velnor_SuperResolution* handle,
                                                      const velnor_ImageDataEx* frame);
VNR_SR_API uint32_t velnor_SuperResolution_getOutputImage(velnor_SuperResolution* handle,
                                                          const velnor_ImageData* output);
VNR_SR_API uint32_t velnor_SuperResolution_getOutputImageEx(velnor_SuperResolution* handle,
                                                            const velnor_ImageDataEx* output);
VNR_SR_API uint32_t velnor_SuperResolution_setZoomRatio(velnor_SuperResolution* handle, float ratio);
VNR_SR_API uint32_t velnor_SuperResolution_getZoomRatio(velnor_SuperResolution* handle, float* ratio);
VNR_SR_API uint32_t velnor_SuperResolution_setSharpness(velnor_SuperResolution* handle, int32_t sharpness);
VNR_SR_API uint32_t velnor_SuperResolution_expand(velnor_SuperResolution* handle,
                                                  const velnor_ImageData* source,
                                                  const velnor_ImageData* destination, int32_t method,
                                                  const char* format);
VNR_SR_API uint32_t velnor_SuperResolution_finalize(velnor_SuperResolution* handle);

#ifdef __cplusplus
}
#endif

#endif
