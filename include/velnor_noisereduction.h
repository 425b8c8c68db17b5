/* Single-image noise reduction: denoises one photo in place and can then sharpen its luma with an
 * unsharp mask.
 *
 * Order of calls: getBufferSize, initialize, setImageFormat, any setters and getters, start with the
 * target image, reduceNoise with the image to denoise (normally the same planes), optionally
 * enhanceImage, finalize. The settings take effect at the first start of a context. The format takes
 * effect at each start: the target given to it and every image given to reduceNoise after it are read in
 * the format set before that start; a format set after start is reported by getImageFormat and waits for
 * the next start. The filter works on "YUV420_PLANAR", "YUV420_SEMIPLANAR" and "YVU420_SEMIPLANAR"; the
 * other accepted names (the 4:2:2 layouts and the unpacked Bayer layouts) pass only with both levels 0.
 * One handle must be driven from one thread at a time. Every function returns a status word
 * (vnr_error.h) unless said otherwise. */
#ifndef VELNOR_NOISEREDUCTION_H
#define VELNOR_NOISEREDUCTION_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_NR_API __attribute__((visibility("default")))

/* The caller's handle word: initialize stores the context's address into it, finalize clears it. Every
 * call takes its address; a copy of the word at another address is refused. */
typedef struct velnor_NoiseReduction {
  void* context;
} velnor_NoiseReduction;

VNR_NR_API const char* velnor_NoiseReduction_getVersion(void);
/* Work-buffer bytes; 0 for a size below 1, a null name or a format not accepted. */
VNR_NR_API int32_t velnor_NoiseReduction_getBufferSize(int32_t width, int32_t height, const char* formatName);
VNR_NR_API ErrorCode velnor_NoiseReduction_initialize(velnor_NoiseReduction* handle, void* buffer,
                                                      int32_t size);
VNR_NR_API ErrorCode velnor_NoiseReduction_finalize(velnor_NoiseReduction* handle);

VNR_NR_API ErrorCode velnor_NoiseReduction_setImageFormat(velnor_NoiseReduction* handle,
                                                          const char* formatName);
/* Copies the format name, cut to size - 1 characters and terminated. */
VNR_NR_API ErrorCode velnor_NoiseReduction_getImageFormat(velnor_NoiseReduction* handle, char* buffer,
                                                          int32_t size);
/* Luma level 0..4, chroma level 0..1, spike removal 0..1, threshold 0..255; the weight is set in percent
 * (100..500) and read back in Q8 (256 = 1.0). */
VNR_NR_API ErrorCode velnor_NoiseReduction_setLumaNoiseReductionLevel(velnor_NoiseReduction* handle,
                                                                      int32_t level);
VNR_NR_API ErrorCode velnor_NoiseReduction_getLumaNoiseReductionLevel(velnor_NoiseReduction* handle,
                                                                      int32_t* level);
VNR_NR_API ErrorCode velnor_NoiseReduction_setChromaNoiseReductionLevel(velnor_NoiseReduction* handle,
                                                                        int32_t level);
VNR_NR_API ErrorCode velnor_NoiseReduction_getChromaNoiseReductionLevel(velnor_NoiseReduction* handle,
                                                                        int32_t* level);
VNR_NR_API ErrorCode velnor_NoiseReduction_setRemoveSpikeNoise(velnor_NoiseReduction* handle, int32_t on);
VNR_NR_API ErrorCode velnor_NoiseReduction_getRemoveSpikeNoise(velnor_NoiseReduction* handle, int32_t* on);
VNR_NR_API ErrorCode velnor_NoiseReduction_setUnSharpMaskThreshold(velnor_NoiseReduction* handle,
                                                                   int32_t threshold);
VNR_NR_API ErrorCode velnor_NoiseReduction_getUnSharpMaskThreshold(velnor_NoiseReduction* handle,
                                                                   int32_t* threshold);
VNR_NR_API ErrorCode velnor_NoiseReduction_setUnSharpMaskWeight(velnor_NoiseReduction* handle,
                                                                int32_t percent);
VNR_NR_API ErrorCode velnor_NoiseReduction_getUnSharpMaskWeight(velnor_NoiseReduction* handle,
                                                                int32_t* weight);

/* Binds the target image (the one the enhancement writes). */
VNR_NR_API ErrorCode velnor_NoiseReduction_start(velnor_NoiseReduction* handle,
                                                 const velnor_ImageData* image);
/* Denoises the image in place. */
VNR_NR_API ErrorCode velnor_NoiseReduction_reduceNoise(velnor_NoiseReduction* handle,
                                                       const velnor_ImageData* image);
/* Unsharp mask from the denoised image into the target image, which must have its size. */
VNR_NR_API ErrorCode velnor_NoiseReduction_enhanceImage(velnor_NoiseReduction* handle);

#ifdef __cplusplus
}
#endif

#endif
