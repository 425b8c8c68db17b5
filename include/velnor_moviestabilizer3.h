/* The video stabiliser: a host hands over one work buffer, initialises the engine for a frame size,
 * output size, pixel format and detection mode, adjusts settings, starts it and then feeds frames one by
 * one. For each frame the engine measures the camera motion against the previous frame, smooths the
 * camera path and renders the frame moved onto the smoothed path, clipped to the output size and
 * corrected for rolling shutter; by default the output lags the input by one frame.
 *
 * Everything the engine owns lives inside the caller's buffer. The buffer needs no particular alignment: the
 * size getBufferSize reports serves at any address. One handle must be driven from one thread at a time.
 * Every function returns a status word (vnr_error.h); where a call runs several steps their statuses are
 * combined by bitwise OR.
 *
 * Frames: rows without padding, input frames of even width and height, at most 2400 pixels on the longer
 * side and 1350 on the shorter. The output size given to initialize is the clipped view, the part of the
 * input (around the centre of the rendering rectangle) that the output shows, at most 1920 and 1080; it
 * may be odd. The output frames have the output image size (by default the clipped view, or the one
 * setOutputImageSize gives), which needs an even width and takes any height: the chroma of every even
 * output column is written as a whole pair, which an odd width's chroma rows have no room for. So a
 * clipped view of odd width needs an even output image size set before start; otherwise start answers
 * VNR_ERROR_PARAM and render draws nothing. Frames are in "YUV420_SEMIPLANAR" (NV12),
 * "YVU420_SEMIPLANAR" (NV21) or "YUV420_PLANAR" (I420) (names and layouts in velnor_image.h). initialize
 * refuses any other name ("NV21", a 4:2:2 layout, ...) with VNR_ERROR_UNSUPPORTED; getBufferSize takes no
 * name (its figure holds a copy of one frame in any of the three).
 *
 * Settings after initialize: frame rate 30, view angle 45.0 degrees across the width (dimension 0),
 * image-gyro time lag 0, delay frame number 1, fix level 4, error-suppression level 2, moving-subject
 * level 2, no-movement level 1, featureless level 2, rolling-shutter coefficient 80, scanline orientation
 * 0, no detection or rendering rectangle (the getters report the whole frame), output image size as given
 * to initialize. A setter checks its value first (VNR_ERROR_PARAM, nothing changed), then the state. */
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
/* Work-buffer bytes for frames of width x height at mode 0..2 (the detection resolution class); 0x80000001
 * (as the value) for sizes or a mode out of range. Odd sizes get a figure, but initialize refuses odd input
 * sizes. */
VNR_MS3_API int32_t velnor_MovieStabilizer3_getBufferSize(int32_t width, int32_t height, int32_t mode);
/* Bytes of one frame of that size and format name (0 for a name that is no format, such as "NV21"). */
VNR_MS3_API int32_t velnor_MovieStabilizer3_getImageSize(int32_t width, int32_t height,
                                                         const char* formatName);

VNR_MS3_API ErrorCode velnor_MovieStabilizer3_initialize(velnor_MovieStabilizer3* handle, void* buffer,
                                                         int32_t bufferSize, int32_t width, int32_t height,
                                                         int32_t outWidth, int32_t outHeight,
                                                         const char* formatName, int32_t mode);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_finalize(velnor_MovieStabilizer3* handle);

/* Settings. The rectangles and the output image size may be set in any state and are reported by their
 * getters, but only start hands them to the engine: set after start they change nothing, and render and
 * process keep taking output frames of the size start bound. Every other setter is accepted only between
 * initialize and start and answers VNR_ERROR_STATE after it; its getter answers in every state. A second
 * start is refused with VNR_ERROR_STATE. Rectangles must lie inside the input frame (an empty one, the
 * default, means the whole frame); the output image size needs an even width and a height of at least 1. */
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
/* Frames per second 1..120 (default 30). */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setFrameRate(velnor_MovieStabilizer3* handle, int32_t fps);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getFrameRate(velnor_MovieStabilizer3* handle, int32_t* fps);
/* dimension: what the angle spans, 0 width, 1 height, 2 diagonal; angle in degrees, above 0 and at most
 * 90 (default 45.0 across the width). */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setViewAngle(velnor_MovieStabilizer3* handle, int32_t dimension,
                                                           double angle);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getViewAngle(velnor_MovieStabilizer3* handle,
                                                           int32_t* dimension, double* angle);
/* Microseconds 0..2000000 (default 0); stored and reported only. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setImageGyroTimeLag(velnor_MovieStabilizer3* handle,
                                                                  int32_t lag);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getImageGyroTimeLag(velnor_MovieStabilizer3* handle,
                                                                  int32_t* lag);
/* 0: process renders each frame itself; 1 (default): process renders the previous frame. */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setDelayFrameNum(velnor_MovieStabilizer3* handle, int32_t n);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getDelayFrameNum(velnor_MovieStabilizer3* handle, int32_t* n);
/* Levels 0..7: fix level (path smoothing strength, default 4), error suppression (default 2), moving
 * subject (default 2), no movement (default 1), featureless (default 2). */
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
/* Percent of the frame time spent reading the rows out, -100..100 (default 80). */
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_setRollingShutterCoeff(velnor_MovieStabilizer3* handle,
                                                                     int32_t coeff);
VNR_MS3_API ErrorCode velnor_MovieStabilizer3_getRollingShutterCoeff(velnor_MovieStabilizer3* handle,
                                                                     int32_t* coeff);
/* 0 (default) rows read out top to bottom, 1 columns read out left to right. */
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
