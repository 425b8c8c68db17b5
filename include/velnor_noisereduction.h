/* Single-image noise reduction: denoises one photo in place and can then sharpen its luma with an
 * unsharp mask.
 *
 * Order of calls: getBufferSize, initialize, setImageFormat, any setters and getters, start with the
 * target image, reduceNoise with the image to denoise (normally the same planes), optionally
 * enhanceImage, finalize. One handle must be driven from one thread at a time, and only through the
 * handle word that initialize filled (a copy of it elsewhere is refused with VNR_ERROR_STATE). Every
 * function returns a status word (vnr_error.h) unless said otherwise.
 *
 * Formats (names and layouts in velnor_image.h):
 * - denoised and sharpened: "YUV420_SEMIPLANAR" (NV12), "YVU420_SEMIPLANAR" (NV21), "YUV420_PLANAR"
 *   (I420);
 * - accepted by getBufferSize, setImageFormat and start, but reduceNoise passes them only with both
 *   levels 0 (it fails with VNR_ERROR_GENERIC otherwise) and enhanceImage always fails: the eight packed
 *   4:2:2 names, "YUV422_PLANAR", "YUV422_SEMIPLANAR", "YVU422_SEMIPLANAR", "BAYER8_<cell>",
 *   "BAYER10_UNPACKED_<cell>", "BAYER12_UNPACKED_<cell>" and "BAYER16_<cell>";
 * - every other name ("BAYER10_M8L2PACKED_<cell>", "NV21", ...) is refused: getBufferSize returns 0,
 *   setImageFormat VNR_ERROR_UNSUPPORTED, and start without an accepted format VNR_ERROR_UNSUPPORTED.
 *   A 0 from getBufferSize given to initialize as the size comes back as VNR_ERROR_PARAM.
 *
 * Settings after initialize: luma level 1, chroma level 1, spike removal 0, unsharp-mask threshold 10,
 * unsharp-mask weight 655 in Q8 (2.56), no format (getImageFormat answers VNR_ERROR_SYSTEM until one is
 * set). Setters are accepted in every state after initialize and their getters report the new value, but
 * the levels, the spike removal, the threshold and the weight reach the filter once, at the first start of
 * a context: set after that start they change nothing for the rest of the context. The format takes
 * effect at each start: the target given to it and every image given to reduceNoise after it are read in
 * the format set before that start; a format set after start is reported by getImageFormat and waits for
 * the next start.
 *
 * Memory. The engine never copies a picture: reduceNoise filters the caller's planes in place and
 * enhanceImage writes the target's planes, so the picture memory is the caller's own. The work buffer
 * holds the context, the filter's worker pools and the tables and tile grid of one call, none of which
 * grows with the picture: getBufferSize gives one figure for every frame size and accepted format. One
 * need does grow with the picture: when enhanceImage sharpens in place (the denoised image has the
 * target's luma plane, as in the usual order, and the weight is not 256) it borrows 24 rows of the
 * image's width from the work buffer, which the fixed size holds for images up to 8112 pixels wide
 * (somewhat more on 64-bit builds); a wider image fails enhanceImage with VNR_ERROR_GENERIC and is left
 * as it was. Sharpening into a separate target image borrows nothing. The buffer needs no particular
 * alignment: the engine aligns its heap itself (skipping up to 15 bytes at the start), and the size
 * getBufferSize reports serves at any address. The buffer must stay untouched until finalize, after
 * which the caller frees it. */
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
/* Work-buffer bytes, the same for every size and accepted format (see Memory above); 0 for a width or
 * height below 1, a null name or a format not accepted. */
VNR_NR_API int32_t velnor_NoiseReduction_getBufferSize(int32_t width, int32_t height, const char* formatName);
VNR_NR_API ErrorCode velnor_NoiseReduction_initialize(velnor_NoiseReduction* handle, void* buffer,
                                                      int32_t size);
VNR_NR_API ErrorCode velnor_NoiseReduction_finalize(velnor_NoiseReduction* handle);

VNR_NR_API ErrorCode velnor_NoiseReduction_setImageFormat(velnor_NoiseReduction* handle,
                                                          const char* formatName);
/* Copies the format name, cut to size - 1 characters and terminated. */
VNR_NR_API ErrorCode velnor_NoiseReduction_getImageFormat(velnor_NoiseReduction* handle, char* buffer,
                                                          int32_t size);
/* Luma level 0..4 (0 off), chroma level 0..1, spike removal 0..1, threshold 0..255; the weight is set
 * in percent (100..500, 100 leaves the luma as it is) and read back in Q8 (256 = 1.0). A value outside
 * its range (negative values included) is refused with VNR_ERROR_PARAM and changes nothing. */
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

/* Binds the target image (the one the enhancement writes) in the format set before this call; the first
 * start also hands the settings to the filter. */
VNR_NR_API ErrorCode velnor_NoiseReduction_start(velnor_NoiseReduction* handle,
                                                 const velnor_ImageData* image);
/* Denoises the image in place, read in the layout start bound. */
VNR_NR_API ErrorCode velnor_NoiseReduction_reduceNoise(velnor_NoiseReduction* handle,
                                                       const velnor_ImageData* image);
/* Unsharp mask from the denoised image into the target image, which must have its size and layout
 * (VNR_ERROR_PARAM otherwise); chroma is copied. Fails with VNR_ERROR_GENERIC before any reduceNoise. */
VNR_NR_API ErrorCode velnor_NoiseReduction_enhanceImage(velnor_NoiseReduction* handle);

#ifdef __cplusplus
}
#endif

#endif
