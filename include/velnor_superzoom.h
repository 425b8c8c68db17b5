/* The zoom engine: enlarges a rectangle of one YUV 4:2:0 semi-planar photo ("YUV420_SEMIPLANAR" or
 * "YVU420_SEMIPLANAR") into an output of the caller's size with the learned 2x expander or one of its
 * interpolating expanders, then sharpens, denoises and enhances fine luma detail.
 *
 * Two builds with identical behaviour, which can run side by side: velnor_SuperZoom_* and
 * velnor_SuperZoom2_*. Everything lives in the caller's work buffer; one handle is driven by one thread at
 * a time. Statuses are those of vnr_error.h; getBufferSize returns -1 for refused arguments. */
#ifndef VELNOR_SUPERZOOM_H
#define VELNOR_SUPERZOOM_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_SZ_API __attribute__((visibility("default")))

/* The caller's handle word: the context inside the work buffer, NULL before initialize and after
 * finalize. */
typedef struct velnor_SuperZoom {
  void* context;
} velnor_SuperZoom;
typedef velnor_SuperZoom velnor_SuperZoom2;

/* mode 0 learned 2x then two-lobe Lanczos, 1 three-lobe Lanczos, 2 cubic (B 0, C 0.5), 3 bilinear;
 * sharpness Q12 (4096 = 1.0, 0 off, at most 16384); deblurLevel 0..50 in mode 0 (hundredths of the blend
 * toward the deblurring coefficient set). */
typedef struct velnor_SuperZoomParam {
  int32_t mode;
  int32_t sharpness;
  int32_t deblurLevel;
} velnor_SuperZoomParam;
typedef velnor_SuperZoomParam velnor_SuperZoom2Param;

/* Fit modes of getRectByParam and process. */
#define VELNOR_SUPERZOOM_FIT_INSIDE 0 /* keep the aspect ratio, borders where it differs */
#define VELNOR_SUPERZOOM_FIT_FILL 1   /* keep the aspect ratio, the source is cropped */
#define VELNOR_SUPERZOOM_FIT_STRETCH 2

#define VNR_SZ_DECLARE(P, Param)                                                                              \
  VNR_SZ_API const char* P##_getVersion(void);                                                               \
  VNR_SZ_API int32_t P##_getBufferSize(int32_t outWidth, int32_t outHeight, int32_t inWidth, int32_t inHeight, \
                                       int32_t maxRectWidth, int32_t maxRectHeight, const char* format);      \
  VNR_SZ_API uint32_t P##_initialize(velnor_SuperZoom* handle, void* buffer, int32_t size, int32_t outWidth,   \
                                     int32_t outHeight, int32_t inWidth, int32_t inHeight,                    \
                                     int32_t maxRectWidth, int32_t maxRectHeight, const char* format);        \
  VNR_SZ_API uint32_t P##_finalize(velnor_SuperZoom* handle);                                                \
  VNR_SZ_API uint32_t Param##_setDefault(velnor_SuperZoomParam* param, int32_t mode);                        \
  VNR_SZ_API uint32_t P##_setParam(velnor_SuperZoom* handle, const velnor_SuperZoomParam* param);            \
  VNR_SZ_API uint32_t P##_getParam(velnor_SuperZoom* handle, velnor_SuperZoomParam* param);                  \
  VNR_SZ_API uint32_t P##_getRectByParam(velnor_SuperZoom* handle, velnor_Rect* rect, float centerX,          \
                                         float centerY, float zoomX, float zoomY, int32_t fitMode);           \
  VNR_SZ_API uint32_t P##_process(velnor_SuperZoom* handle, const velnor_ImageData* out,                     \
                                  const velnor_ImageData* in, const velnor_Rect* rect, int32_t fitMode);     \
  VNR_SZ_API uint32_t P##_reflectParams(void* context);

VNR_SZ_DECLARE(velnor_SuperZoom, velnor_SuperZoomParam)
VNR_SZ_DECLARE(velnor_SuperZoom2, velnor_SuperZoom2Param)

#undef VNR_SZ_DECLARE

#ifdef __cplusplus
}
#endif

#endif
