/* The multi-frame photo stabiliser: a host hands over a burst of up to 16 frames of one shot and receives,
 * in the first frame's buffers, one merged, denoised and enhanced photo.
 *
 * A run: getBufferSize, initialize over a buffer of that size, setters (setImageFormat first), start with
 * the base frame (frame 0, which receives the result) and the frame count, then for every frame in burst
 * order, frame 0 first, detectMotion followed by render with the motion record detection filled; then
 * reduceNoise, enhanceImage with the output image (frame 0 again is allowed) and finalize.
 *
 * Formats (names and layouts in velnor_image.h): "YUV420_SEMIPLANAR" (NV12), "YVU420_SEMIPLANAR" (NV21),
 * "YUV420_PLANAR" (I420) and the eight packed 4:2:2 names ("YUV422_YUYV" ...) run every step;
 * "YUV422_SEMIPLANAR" (NV16), "YVU422_SEMIPLANAR" (NV61) and "YUV422_PLANAR" have neither the denoise
 * filter nor the tone mapping, so start refuses them with VNR_ERROR_UNSUPPORTED unless both noise
 * reduction types are 0..2 and gain, saturation and gamma are all 100 (enhanceImage then copies the
 * result). Any other name ("NV21", a Bayer layout, ...) gives 0 from getBufferSize and
 * VNR_ERROR_UNSUPPORTED from setImageFormat, and start without a format set answers
 * VNR_ERROR_UNSUPPORTED.
 *
 * Everything the engine owns lives inside the caller's buffer. The buffer needs no particular alignment: the
 * size getBufferSize reports serves at any address. One handle must be driven from one thread at a time, and
 * only through the handle word that initialize filled (a copy elsewhere is refused with VNR_ERROR_STATE).
 * Frames have even widths and heights and rows without padding. Every function returns a status word
 * (vnr_error.h). */
#ifndef VELNOR_IMAGESTABILIZER3_H
#define VELNOR_IMAGESTABILIZER3_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_IS3_API __attribute__((visibility("default")))

/* The caller's handle word: the engine context, NULL before initialize and after finalize. */
typedef struct velnor_ImageStabilizer3 {
  void* context;
} velnor_ImageStabilizer3;

/* Rejection flags of a frame (the last word of the motion record). */
#define VELNOR_IS3_FLAG_ROTATION 2u        /* rotation too large */
#define VELNOR_IS3_FLAG_FEATURELESS 4u     /* too little texture to measure */
#define VELNOR_IS3_FLAG_MARGIN 8u          /* the motion leaves the margin rectangle */
#define VELNOR_IS3_FLAG_HIGH_FREQUENCY 16u /* too much high-frequency content */

/* Filled by detectMotion, read by render: six words set to 0, then the frame's rejection flags; render
 * merges the frame only when the flags are 0. */
typedef struct velnor_ImageStabilizer3MotionInfo {
  int32_t reserved[6];
  int32_t flags;
} velnor_ImageStabilizer3MotionInfo;

VNR_IS3_API const char* velnor_ImageStabilizer3_getVersion(void);
/* Work-buffer bytes for n (1..16) frames of width x height in the named layout; 0 for odd or
 * non-positive sizes, n out of range, a layout outside the accepted ones or a size beyond 2^31 - 1. */
VNR_IS3_API int32_t velnor_ImageStabilizer3_getBufferSize(int32_t width, int32_t height, int32_t n,
                                                          const char* formatName);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_initialize(velnor_ImageStabilizer3* handle, void* buffer,
                                                         int32_t size);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_finalize(velnor_ImageStabilizer3* handle);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_start(velnor_ImageStabilizer3* handle,
                                                    const velnor_ImageData* base, int32_t n);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_detectMotion(velnor_ImageStabilizer3* handle,
                                                           const velnor_ImageData* frame,
                                                           velnor_ImageStabilizer3MotionInfo* motion);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_render(velnor_ImageStabilizer3* handle,
                                                     const velnor_ImageData* frame,
                                                     const velnor_ImageStabilizer3MotionInfo* motion);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_reduceNoise(velnor_ImageStabilizer3* handle);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_enhanceImage(velnor_ImageStabilizer3* handle,
                                                           const velnor_ImageData* output);
/* Before start: writes the 2x2 box shrink of large (exactly twice small's size) into small. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_shrinkImage(velnor_ImageStabilizer3* handle,
                                                          const velnor_ImageData* small,
                                                          const velnor_ImageData* large);
/* Not supported: returns VNR_ERROR_UNSUPPORTED and writes nothing. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getSharpness(velnor_ImageStabilizer3* handle,
                                                           const velnor_ImageData* image, int32_t* sharpness);
/* After start: the ghost block size and the blocks across and down of the accumulation map. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getAccumBlockSizeAndNum(velnor_ImageStabilizer3* handle,
                                                                      int32_t* blockSize, int32_t* blocksX,
                                                                      int32_t* blocksY);
/* One byte per block: the frames merged into it, the base included. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_outputAccumMap(velnor_ImageStabilizer3* handle,
                                                             uint8_t* buffer);

/* Settings: accepted between initialize and start; after start every setter, setImageFormat included,
 * answers VNR_ERROR_STATE and the run keeps the settings start mapped. Getters answer whenever
 * initialized. A value outside its range answers VNR_ERROR_PARAM and changes nothing. Ranges and the
 * values after initialize:
 *   ImageFormat                 none (getImageFormat answers VNR_ERROR_SYSTEM until set)
 *   DetectionRect               empty: the whole frame
 *   MarginOfMotion              empty: no margin test
 *   GammaCorrection             gamma 0..500 (0, no curve), 0 <= shadow < highlight <= 100; 0, 0, 100
 *   FinestSize                  width and height at least 1; 0, 0 (stored and reported only)
 *   DoF                         2, 4 or 6 degrees of freedom of the motion model; 6
 *   ObjBlurLevel                0..7; 0
 *   RotationLevel               0..7 (0, no rotation test); 0
 *   HighFreqLevel               0..7 (0, no high-frequency test); 0
 *   FeaturelessLevel            0..7 (0, no texture test); 0
 *   Gain                        luma gain in percent, 0..25500; 100
 *   SaturationCorrection        chroma saturation in percent, 1..25500; 100
 *   ObjBlurCorrectionLevel      ghost detection 0..7 (0, off); 3
 *   ObjBlurBlockSize            ghost block edge 4, 8 or 16; 0 (the engine picks 4 or 8)
 *   ShrinkRatio                 1..254; 0 (stored and reported only)
 *   LumaNoiseReductionLevel     0..4 (0, off); 1
 *   ChromaNoiseReductionLevel   0..3 (0, off); 1
 *   LumaNoiseReductionType      0 normal, 1 fine, 2 light (the engine's own kernels), 3 the denoise
 *                               filter; 3
 *   ChromaNoiseReductionType    as the luma type; 3
 *   RemoveSpikeNoise            0..1 (spike removal of the denoise filter); 0
 *   UnSharpMaskWeight           sharpening in percent 0..1200 (100, none); 100
 *   AutoScaling                 0..1 (1 zooms the result onto the part every frame covers); 0 */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setImageFormat(velnor_ImageStabilizer3* handle,
                                                             const char* formatName);
/* Copies at most size - 1 characters and a terminating zero. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getImageFormat(velnor_ImageStabilizer3* handle, char* buffer,
                                                             int32_t size);
/* Snapped inwards (left and right to multiples of 4, top and bottom to even); NULL empties it. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setDetectionRect(velnor_ImageStabilizer3* handle,
                                                               const velnor_Rect* rect);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getDetectionRect(velnor_ImageStabilizer3* handle,
                                                               velnor_Rect* rect);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setMarginOfMotion(velnor_ImageStabilizer3* handle,
                                                                const velnor_Rect* rect);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getMarginOfMotion(velnor_ImageStabilizer3* handle,
                                                                velnor_Rect* rect);
/* gamma 0..500 (0: no curve), 0 <= shadowRatio < highlightRatio <= 100. */
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setGammaCorrection(velnor_ImageStabilizer3* handle,
                                                                 int32_t gamma, int32_t shadowRatio,
                                                                 int32_t highlightRatio);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getGammaCorrection(velnor_ImageStabilizer3* handle,
                                                                 int32_t* gamma, int32_t* shadowRatio,
                                                                 int32_t* highlightRatio);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setFinestSize(velnor_ImageStabilizer3* handle, int32_t width,
                                                            int32_t height);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getFinestSize(velnor_ImageStabilizer3* handle, int32_t* width,
                                                            int32_t* height);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setDoF(velnor_ImageStabilizer3* handle, int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getDoF(velnor_ImageStabilizer3* handle, int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setObjBlurLevel(velnor_ImageStabilizer3* handle, int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getObjBlurLevel(velnor_ImageStabilizer3* handle,
                                                              int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setRotationLevel(velnor_ImageStabilizer3* handle,
                                                               int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getRotationLevel(velnor_ImageStabilizer3* handle,
                                                               int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setHighFreqLevel(velnor_ImageStabilizer3* handle,
                                                               int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getHighFreqLevel(velnor_ImageStabilizer3* handle,
                                                               int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setFeaturelessLevel(velnor_ImageStabilizer3* handle,
                                                                  int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getFeaturelessLevel(velnor_ImageStabilizer3* handle,
                                                                  int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setGain(velnor_ImageStabilizer3* handle, int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getGain(velnor_ImageStabilizer3* handle, int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setSaturationCorrection(velnor_ImageStabilizer3* handle,
                                                                      int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getSaturationCorrection(velnor_ImageStabilizer3* handle,
                                                                      int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setObjBlurCorrectionLevel(velnor_ImageStabilizer3* handle,
                                                                        int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getObjBlurCorrectionLevel(velnor_ImageStabilizer3* handle,
                                                                        int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setObjBlurBlockSize(velnor_ImageStabilizer3* handle,
                                                                  int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getObjBlurBlockSize(velnor_ImageStabilizer3* handle,
                                                                  int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setShrinkRatio(velnor_ImageStabilizer3* handle, int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getShrinkRatio(velnor_ImageStabilizer3* handle, int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setLumaNoiseReductionLevel(velnor_ImageStabilizer3* handle,
                                                                         int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getLumaNoiseReductionLevel(velnor_ImageStabilizer3* handle,
                                                                         int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setChromaNoiseReductionLevel(velnor_ImageStabilizer3* handle,
                                                                           int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getChromaNoiseReductionLevel(velnor_ImageStabilizer3* handle,
                                                                           int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setLumaNoiseReductionType(velnor_ImageStabilizer3* handle,
                                                                        int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getLumaNoiseReductionType(velnor_ImageStabilizer3* handle,
                                                                        int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setChromaNoiseReductionType(velnor_ImageStabilizer3* handle,
                                                                          int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getChromaNoiseReductionType(velnor_ImageStabilizer3* handle,
                                                                          int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setRemoveSpikeNoise(velnor_ImageStabilizer3* handle,
                                                                  int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getRemoveSpikeNoise(velnor_ImageStabilizer3* handle,
                                                                  int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setUnSharpMaskWeight(velnor_ImageStabilizer3* handle,
                                                                   int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getUnSharpMaskWeight(velnor_ImageStabilizer3* handle,
                                                                   int32_t* value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setAutoScaling(velnor_ImageStabilizer3* handle, int32_t value);
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getAutoScaling(velnor_ImageStabilizer3* handle, int32_t* value);

#ifdef __cplusplus
}
#endif

#endif
