/* The zoom engine: enlarges a rectangle of one YUV 4:2:0 semi-planar photo into an output of the caller's
 * size with the learned 2x expander or one of its interpolating expanders, then sharpens, denoises and
 * enhances fine luma detail.
 *
 * Formats (names and layouts in velnor_image.h): "YUV420_SEMIPLANAR" (NV12) and "YVU420_SEMIPLANAR"
 * (NV21). Any other name ("NV21", "YVU422_SEMIPLANAR", ...) gives -1 from getBufferSize and
 * VNR_ERROR_UNSUPPORTED from initialize, before its other tests. Input and output sides are even and
 * 32..10000 pixels; the largest source rectangle is 32 pixels up to the input's size on each side (odd
 * allowed). getBufferSize returns -1 for refused arguments.
 *
 * Parameters after initialize: mode 0, sharpness 4096, deblur level 30 (what setDefault gives for mode
 * 0). setParam is accepted at any time after initialize; each process uses the parameters in effect. The
 * noise reduction after the enlargement is fixed (luma and chroma level 1, no spike removal).
 *
 * Two builds with identical behaviour, which can run side by side: velnor_SuperZoom_* and
 * velnor_SuperZoom2_*. Everything lives in the caller's work buffer; the pictures are read and written in the
 * caller's planes. The buffer needs no particular alignment: the size getBufferSize reports serves at any
 * address. One handle is driven by one thread at a time. Statuses are those of vnr_error.h. */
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
 * toward the deblurring coefficient set; not checked and without effect in the other modes). setParam
 * refuses values out of range with VNR_ERROR_PARAM; setDefault(mode) fills sharpness 4096 and deblur
 * level 30 for mode 0, 0 for the others. */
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

#define VNR_SZ_DECLARE(P, Param)                                                                             \
  VNR_SZ_API const char* P##_getVersion(void);                                                               \
  VNR_SZ_API int32_t P##_getBufferSize(int32_t outWidth, int32_t outHeight, int32_t inWidth,                 \
                                       int32_t inHeight, int32_t maxRectWidth, int32_t maxRectHeight,        \
                                       const char* format);                                                  \
  VNR_SZ_API uint32_t P##_initialize(velnor_SuperZoom* handle, void* buffer, int32_t size, int32_t outWidth, \
                                     int32_t outHeight, int32_t inWidth, int32_t inHeight,                   \
                                     int32_t maxRectWidth, int32_t maxRectHeight, const char* format);       \
  VNR_SZ_API uint32_t P##_finalize(velnor_SuperZoom* handle);                                                \
  VNR_SZ_API uint32_t Param##_setDefault(velnor_SuperZoomParam* param, int32_t mode);                        \
  VNR_SZ_API uint32_t P##_setParam(velnor_SuperZoom* handle, const velnor_SuperZoomParam* param);            \
  VNR_SZ_API uint32_t P##_getParam(velnor_SuperZoom* handle, velnor_SuperZoomParam* param);                  \
  VNR_SZ_API uint32_t P##_getRectByParam(velnor_SuperZoom* handle, velnor_Rect* rect, float centerX,         \
                                         float centerY, float zoomX, float zoomY, int32_t fitMode);          \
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
