/* The video stabiliser: a host hands over one work buffer, initialises the engine for a frame size,
 * output size, pixel format and detection mode, adjusts settings, starts it and then feeds frames one by
 * one. For each frame the engine measures the camera motion against the previous frame, smooths the
 * camera path and renders the frame moved onto the smoothed path, clipped to the output size and
 * corrected for rolling shutter; by default the output lags the input by one frame.
 *
 * Everything the engine owns lives inside the caller's buffer. One handle must be driven from one thread
 * at a time. Every function returns a status word (vnr_error.h); where a call runs several steps their
 * statuses are combined by bitwise OR.
 *
 * Frames are YUV 4:2:0 ("YUV420_PLANAR", "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR") with even widths and
 * heights and rows without padding. */
#ifndef VELNOR_MOVIESTABILIZER3_H
#define VELNOR_MOVIESTABILIZER3_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_MS3_API __attribute__((visibility("default")))

/* The caller's handle: its first word points to the engine context inside the work buffer, NULL before
 * initialize and after finalize. Zero it before initialize. */
typedef struct velnor_MovieStabilizer3 {
  void* context;
} velnor_MovieStabilizer3;

/* Status flags of the last detectMotion (getFcode, getMotionData, process). */
#define VELNOR_MS3_FLAG_SMOOTHER_LIMITED 1u /* the correction had to be limited to keep the crop inside */
#define VELNOR_MS3_FLAG_NO_MOVEMENT 2u      /* the camera was judged fixed */
#define VELNOR_MS3_FLAG_MOVING_SUBJECT 4u   /* the residual after motion compensation was too large */
#define VELNOR_MS3_FLAG_NOT_TRUSTED 8u      /* featureless picture or measurement not trusted */
#define VELNOR_MS3_FLAG_TRACKER 16u         /* set by no variant this interface builds */

/* The motion of the last detectMotion: the status flags, then the six terms a, b, tx, c, d, ty of the
 * transform that maps output pixels to input pixels, as Q15 numbers stored unscaled in doubles (1.0 is
 * 32768.0, a translation of one pixel 32768.0); the last three values are always 0. */
typedef struct velnor_MotionData {
  uint32_t flags;
  double motion[9];
} velnor_MotionData;

VNR_MS3_API const char* velnor_MovieStabilizer3_getVersion(void);
/* Work-buffer bytes for frames of width x height at mode 0..2; 0x80000001 (as the value) for sizes or a
 * mode out of range. */
VNR_MS3_API int32_t velnor_MovieStabilizer3_getBufferSize(int32_t width, int32_t height, int32_t mode);
/* Bytes of one frame of that size and format name (0 for an unknown name). */
VNR_MS3_API int32_t velnor_MovieStabilizer3_getImageSize(int32_t width, int32_t height,
                                                         const char* formatName);

VNR_MS3_API ErrorCode velnor_MovieStabilizer3_initialize(velnor_MovieStabilizer3* handle, void* buffer,
                                                         int32_t bufferSize, int32_t width, int32_t height,
                                                         int32_t outWidth, int32_t outHeight,
                                                         const char* formatName, int32_t mode);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_finalize(velnor_MovieStabilizer3* handle);

/* Settings. The rectangles and the output image size may be set in any state and reach the engine at
 * start; every other setter is accepted only between initialize and start. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setDetectionRect(velnor_MovieStabilizer3* handle,
                                                               const velnor_Rect* rect);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getDetectionRect(velnor_MovieStabilizer3* handle,
                                                               velnor_Rect* rect);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setRenderingRect(velnor_MovieStabilizer3* handle,
                                                               const velnor_Rect* rect);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getRenderingRect(velnor_MovieStabilizer3* handle,
                                                               velnor_Rect* rect);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setOutputImageSize(velnor_MovieStabilizer3* handle,
                                                                 int32_t width, int32_t height);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getOutputImageSize(velnor_MovieStabilizer3* handle,
                                                                 int32_t* width, int32_t* height);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setFrameRate(velnor_MovieStabilizer3* handle, int32_t fps);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getFrameRate(velnor_MovieStabilizer3* handle, int32_t* fps);
/* dimension: what the angle spans, 0 width, 1 height, 2 diagonal; angle in degrees, (0, 90]. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setViewAngle(velnor_MovieStabilizer3* handle, int32_t dimension,
                                                           double angle);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getViewAngle(velnor_MovieStabilizer3* handle,
                                                           int32_t* dimension, double* angle);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setImageGyroTimeLag(velnor_MovieStabilizer3* handle,
                                                                  int32_t lag);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getImageGyroTimeLag(velnor_MovieStabilizer3* handle,
                                                                  int32_t* lag);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setDelayFrameNum(velnor_MovieStabilizer3* handle, int32_t n);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getDelayFrameNum(velnor_MovieStabilizer3* handle, int32_t* n);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setFixLevel(velnor_MovieStabilizer3* handle, int32_t level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getFixLevel(velnor_MovieStabilizer3* handle, int32_t* level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setErrorSuppressionLevel(velnor_MovieStabilizer3* handle,
                                                                       int32_t level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getErrorSuppressionLevel(velnor_MovieStabilizer3* handle,
                                                                       int32_t* level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setMovingSubjectLevel(velnor_MovieStabilizer3* handle,
                                                                    int32_t level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getMovingSubjectLevel(velnor_MovieStabilizer3* handle,
                                                                    int32_t* level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setNoMovementLevel(velnor_MovieStabilizer3* handle,
                                                                 int32_t level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getNoMovementLevel(velnor_MovieStabilizer3* handle,
                                                                 int32_t* level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setFeaturelessLevel(velnor_MovieStabilizer3* handle,
                                                                  int32_t level);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getFeaturelessLevel(velnor_MovieStabilizer3* handle,
                                                                  int32_t* level);
/* Percent of the frame time spent reading the rows out, -100..100. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setRollingShutterCoeff(velnor_MovieStabilizer3* handle,
                                                                     int32_t coeff);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getRollingShutterCoeff(velnor_MovieStabilizer3* handle,
                                                                     int32_t* coeff);
/* 0 rows read out top to bottom, 1 columns read out left to right. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setScanlineOrientation(velnor_MovieStabilizer3* handle,
                                                                     int32_t orientation);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getScanlineOrientation(velnor_MovieStabilizer3* handle,
                                                                     int32_t* orientation);

VNR_MS3_API ErrorCode velnor_MovieStabilizer3_start(velnor_MovieStabilizer3* handle);

/* Per-frame calls, after start. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setVerticalDirection(velnor_MovieStabilizer3* handle, double x,
                                                                   double y);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_addImageTimestamp(velnor_MovieStabilizer3* handle,
                                                                int32_t timestamp);
/* Angular rates about the three camera axes (radians per second) and their times (microseconds) of the
 * samples since the last frame, 0..256 of them; 0 tells that the frame has none. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_updateGyroData(velnor_MovieStabilizer3* handle, const double* x,
                                                             const double* y, const double* z,
                                                             const int32_t* timestamps, int32_t count);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_detectMotion(velnor_MovieStabilizer3* handle,
                                                           const velnor_ImageData* image);
/* Draws output (the output image size) from input (the input size) with the last correction. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_render(velnor_MovieStabilizer3* handle,
                                                     const velnor_ImageData* input,
                                                     const velnor_ImageData* output);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getFcode(velnor_MovieStabilizer3* handle, uint32_t* flags);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getMotionData(velnor_MovieStabilizer3* handle,
                                                            velnor_MotionData* data);
/* quad: x and y of the top-left, top-right, bottom-left and bottom-right corners of the input region that
 * the output shows, each on the inner side of the region. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getClippingQuadr(velnor_MovieStabilizer3* handle,
                                                               int32_t* quad);
/* detectMotion and render in one call, keeping the one-frame delay with a copy of the previous frame. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_process(velnor_MovieStabilizer3* handle,
                                                      const velnor_ImageData* input,
                                                      const velnor_ImageData* output, uint32_t* flags);
/* As process, with the previous frame kept by the caller. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_process_2frameBuffer(velnor_MovieStabilizer3* handle,
                                                                   const velnor_ImageData* previous,
                                                                   const velnor_ImageData* current,
                                                                   const velnor_ImageData* output,
                                                                   uint32_t* flags);

#ifdef __cplusplus
}
#endif

#endif
