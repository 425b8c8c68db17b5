// The spatial denoise filter: one YUV image denoised in place by spike removal, a range-weighted luma
// average (kernel K3 or the wider K5) and one to four luma-guided chroma passes.
//
// The object maps its levels to a kernel and thresholds, builds the tables its kernels share, filters
// the frame around an inner rectangle with the border kernels one after another and the inner rectangle
// with the interior kernels: tile by tile through NRBlockFilter, in row bands on an executor, or on the
// calling thread, as the instance's profile says.
//
// Three record forms (denoise/profile.h): the photo engines' DeNoise (single-image noise reduction with
// its sharpening settings and executor, or the photo stabiliser with its accumulation map), Denoiser
// (borrows its owner's executor) and the banded DeNoise (owns an executor, level setter).
#pragma once

#include <cstdint>

#include "denoise/denoise_rename.h"
#include "denoise/nr_block_filter.h"
#include "denoise/profile.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_DENOISE

#if VNR_DENOISE_EXPORTS_RECIPROCALS
// The reciprocal table R[n] = 32768 / max(n, 1) (n = 0 to 255), the values of the table each call builds
// for its kernels; exported once, without an instance prefix.
VNR_API const int32_t tbl_InvUint8[256];
#endif

namespace vnr::VNR_INSTANCE {

#if VNR_DENOISE_PHOTO_FORM
struct DeNoise {
  Environment* heap;
  int32_t removeSpikeNoise;
  int32_t lumaLevel;
  int32_t chromaLevel;
  int32_t lumaThresholdOverride;  // non-zero: replaces T of the level, with lumaShiftOverride as S
  int32_t lumaShiftOverride;
  int32_t chromaThresholdOverride;  // non-zero: replaces the chroma threshold
#if VNR_DENOISE_ENHANCE_EXECUTOR
  int32_t unSharpMaskThreshold;
  int32_t unSharpMaskWeight;  // Q8, 256 = 1.0
  ParallelExecutor executor;  // serves the sharpening only
#else
  int32_t accumShift;   // log2 of the accumulation map's block size in luma pixels
  int32_t accumFrames;  // frames merged into the image
  Image* accumMap;      // one byte per block: frames merged there minus one, rows width bytes apart
#endif
};
#elif VNR_DENOISE_NAMED_DENOISER
struct Denoiser {
  Environment* environment;
  ParallelExecutor* executor;  // the owner's; the multi-frame build does not use it
  int32_t spikeRemoval;
  int32_t lumaLevel;
  int32_t chromaLevel;
  int32_t lumaThreshold;  // non-zero: replaces T of the level, with lumaShift as S
  int32_t lumaShift;
  int32_t chromaThreshold;
};
#else
struct DeNoise {
  Environment* environment;
  int32_t spikeRemoval;
  int32_t lumaLevel;
  int32_t chromaLevel;
  int32_t lumaThreshold;
  int32_t lumaShift;
  int32_t chromaThreshold;
  // Enhancement settings.
  int32_t unsharpMaskThreshold;
  int32_t unsharpMaskWeight;
  int32_t lumaPercent;
  int32_t chromaPercent;
  int32_t gamma;
  int32_t lumaGain;
  int32_t chromaGain;
  uint8_t lowPercentile;
  uint8_t highPercentile;
  ParallelExecutor executor;  // runs the band tasks
};
#endif

// The record of the spike and luma kernels.
struct DenoiseLumaTask {
  Image* first;  // the photo engines' source
#if VNR_DENOISE_TASK_HAS_SECOND
  Image* second;  // the photo engines' destination; the video WDR build's 16-bit border copy or NULL
#endif
  int32_t x0, y0, x1, y1;  // inner rectangle
  int32_t T, S;
  const int32_t* weightTable;      // W[d] = clamp((T - d) >> S, 0, 3)
  const int32_t* reciprocalTable;  // R[n] = 32768 / max(n, 1)
#if VNR_DENOISE_THRESHOLD_MAPS
  const uint8_t* lumaThresholdMap;  // one threshold per luma pixel, rows width bytes apart
#endif
#if VNR_DENOISE_TASK_HAS_SPLIT
  uint8_t hi7[32];  // (R[n] >> 7) & 255
  uint8_t lo7[32];  // R[n] & 127
#endif
};

// The record of the chroma kernels.
struct DenoiseChromaTask {
  Image* first;
#if VNR_DENOISE_TASK_HAS_SECOND
  Image* second;
#endif
  int32_t x0, y0, x1, y1;
  int32_t Tc;
  const int32_t* table;  // current offset table: eight (dx, dy) pairs in luma pixels
  const int32_t* bandLeft;
  const int32_t* bandTop;
  const int32_t* bandRight;
  const int32_t* bandBottom;
  const int32_t* reciprocalTable;
#if VNR_DENOISE_THRESHOLD_MAPS
  const uint8_t* chromaThresholdMap;  // one threshold per pair of luma columns on every luma row
#endif
#if VNR_DENOISE_TASK_HAS_SPLIT
  uint8_t hi8[8];  // R[5 + i] >> 8
  uint8_t lo8[8];  // R[5 + i] & 255
#endif
};

typedef int32_t (*DenoiseRectKernel)(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// One row band of a stage. The band filters a private copy of its rows and of the rows around it taken
// when the stage began, so neighbouring bands never read rows that another band is rewriting.
struct DenoiseBandTask {
  int32_t part;
  void* task;
  const Rect* rect;
  DenoiseRectKernel kernel;
  int32_t parts;
  int32_t chroma;    // 1: the stage writes chroma (planes 1 and 2), 0: luma (plane 0)
  uint8_t* scratch;  // this band's copy of the planes it writes, rows [copyTop, copyBottom)
  int32_t copyTop, copyBottom;
};

// The chroma offset tables T0 to T7.
extern const int32_t kDenoiseOffsetTables[8][16];

// Kernels. The interior forms filter [x0, x1) x [y0, y1) and serve as NRBlockFilter stages; the border
// forms filter everything outside the task's inner rectangle that their kernel reaches.
VNR_API int32_t DeNoiseYPacked_processRemoveSpikeNoise(void* task, int32_t x0, int32_t y0, int32_t x1,
                                                       int32_t y1);
VNR_API int32_t DeNoiseYPacked_processK3(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYPacked_processK5(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYPacked_processPaddingRemoveSpikeNoise(void* task);
VNR_API int32_t DeNoiseYPacked_processPaddingK3(void* task);
VNR_API int32_t DeNoiseYPacked_processPaddingK5(void* task);
VNR_API int32_t DeNoiseYcc420P_process(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYcc420P_processPadding(void* task);
VNR_API int32_t DeNoiseYcc420Sp_process(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYcc420Sp_processPadding(void* task);
#if VNR_DENOISE_HAS_422
// Interleaved 4:2:2 (formats 15 to 22): VNR_ERROR_PARAM for another format, nothing written (the spike
// border form reports 0 whatever its bands report).
VNR_API int32_t DeNoiseYuv422I_processRemoveSpikeNoise(void* task, int32_t x0, int32_t y0, int32_t x1,
                                                       int32_t y1);
VNR_API int32_t DeNoiseYuv422I_processK3(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYuv422I_processK5(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYuv422I_processPaddingRemoveSpikeNoise(void* task);
VNR_API int32_t DeNoiseYuv422I_processPaddingK3(void* task);
VNR_API int32_t DeNoiseYuv422I_processPaddingK5(void* task);
VNR_API int32_t DeNoiseYuv422I_process(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
VNR_API int32_t DeNoiseYuv422I_processPadding(void* task);
#endif

#if VNR_DENOISE_HAS_SHARPEN
// Thresholded sharpening of the luma of a 4:2:0 image: a luma sample whose detail lies beyond the
// threshold becomes its blurred value plus the weighted detail, others keep their value; chroma is
// copied. The workers do one strip {left, top, right, bottom} of rows; they read only the source, whose
// luma plane must be separate from the destination's.
VNR_API int32_t Denoise_enhaceImage_Yuv420SP(Image* dst, Image* src, int32_t threshold, uint32_t weight,
                                             const Rect* strip);
#if VNR_DENOISE_HAS_SHARPEN_PLANAR
VNR_API int32_t Denoise_enhaceImage_Yuv420P(Image* dst, Image* src, int32_t threshold, uint32_t weight,
                                            const Rect* strip);
// Sharpens src into dst (same size and format) in four strips on the object's executor with its
// unsharp-mask threshold and weight. A destination plane may be the source's plane itself (same address
// and pitch): the result is the same as into separate planes; in place, the source rows that the
// strips still need after rewriting them are saved in a block of 24 rows (3 below 16 rows) from the
// object's heap. 0; VNR_ERROR_UNSUPPORTED for a source format other than 25, 26, 28; VNR_ERROR_PARAM
// for a destination of another size or format, or with a plane that overlaps a source plane otherwise;
// VNR_ERROR_MALLOC in place without heap room for the saved rows. Nothing is written on failure.
VNR_API ErrorCode Denoise_enhanceImage(DeNoise* object, Image* dst, Image* src);
#endif
#endif

#if VNR_DENOISE_BANDED_FORM
// Contrast, gamma and detail enhancement of a 4:2:0 source into a destination of the same size and
// format (separate planes): a tone pass through a luma and a chroma curve (or a copy when the tone
// settings are neutral), then, unless the weight is 256, a detail pass that writes the smoothed luma plus
// the weighted part of the detail beyond the threshold. Row bands on the object's executor.
// 0; VNR_ERROR_UNSUPPORTED for a source format other than 25, 26, 28; VNR_ERROR_PARAM for a destination
// of another size or format; VNR_ERROR_MALLOC, or the measuring shrink's status, with nothing changed.
VNR_API ErrorCode Denoise_enhanceImage(DeNoise* object, Image* dst, Image* src);
// 256-entry curve min(max(centre + (((i - centre) gain + 16384) >> 15), 0), 255) from the object's heap.
#if defined(VNR_INSTANCE_sr)
VNR_API uint8_t* Denoise_makeLinearLut(int32_t centre, int32_t gain);
#else
VNR_API uint8_t* Denoise_makeLinearLut(DeNoise* object, int32_t centre, int32_t gain);
#endif
// One kind of band work (1 curves into dst, 2 luma curve in place and chroma curve into dst, 3 copy,
// 4 copy chroma, 0 detail pass) on the rows of band.
VNR_API int32_t Denoise_enhaceImage_Yuv420P(Image* dst, Image* src, const uint8_t* lumaCurve,
                                            const uint8_t* chromaCurve, int32_t threshold, int32_t weight,
                                            const Rect* band, int32_t kind);
VNR_API int32_t Denoise_enhaceImage_Yuv420SP(Image* dst, Image* src, const uint8_t* lumaCurve,
                                             const uint8_t* chromaCurve, int32_t threshold, int32_t weight,
                                             const Rect* band, int32_t kind);
// The band task record and its task function.
struct Denoise_enhanceImage_record {
  int32_t part;
  Image* dst;
  Image* src;
  const uint8_t* lumaCurve;
  const uint8_t* chromaCurve;
  int32_t threshold;
  int32_t weight;
  const Rect* rect;
  int32_t kind;
  int32_t (*worker)(Image*, Image*, const uint8_t*, const uint8_t*, int32_t, int32_t, const Rect*, int32_t);
  int32_t parts;  // bands of the pass (1 for small images)
};
VNR_API int32_t Denoise_enhanceImage_task(void* record);
#endif

#if VNR_DENOISE_PHOTO_FORM
#if VNR_DENOISE_ENHANCE_EXECUTOR
VNR_API int32_t DeNoise_getBufferSize();
#else
VNR_API int32_t DeNoise_getBufferSize(int32_t width, int32_t height);
#endif
VNR_API ErrorCode construct_DeNoise(DeNoise* object, Environment* env);
VNR_API ErrorCode destruct_DeNoise(DeNoise* object);
VNR_API ErrorCode DeNoise_reduceNoise(DeNoise* object, Image* src, Image* dst);
#elif VNR_DENOISE_NAMED_DENOISER
VNR_API int32_t Denoiser_getBufferSize(int32_t width, int32_t height);
VNR_API ErrorCode construct_Denoiser(Denoiser* object, Environment* env);
VNR_API ErrorCode destruct_Denoiser(Denoiser* object);
VNR_API ErrorCode Denoiser_setParallelExecutor(Denoiser* object, ParallelExecutor* executor);
VNR_API ErrorCode Denoiser_reduceNoise(Denoiser* object, Image* first, Image* second);
VNR_API int32_t Denoiser_runQuarterTask(void* bandTask);
#else
VNR_API int32_t DeNoise_getBufferSize(int32_t width, int32_t height);
VNR_API ErrorCode construct_DeNoise(DeNoise* object, Environment* env);
VNR_API ErrorCode destruct_DeNoise(DeNoise* object);
VNR_API ErrorCode DeNoise_setDenoiseLevel(DeNoise* object, int32_t lumaLevel, int32_t chromaLevel);
VNR_API ErrorCode DeNoise_getDenoiseLevel(DeNoise* object, int32_t* lumaLevel, int32_t* chromaLevel);
VNR_API ErrorCode DeNoise_reduceNoise(DeNoise* object, Image* first, Image* second);
#if VNR_DENOISE_HAS_16BIT
// Denoises frame in place as reduceNoise does (luma level 3: K5 with T 8), with the inner rectangle of
// sizeImage's size, and stores the luma border frame's results with eight more fraction bits into the
// UINT16 image16. VNR_ERROR_PARAM for an image16 smaller than the frame or a sizeImage larger than it.
VNR_API ErrorCode DeNoise_reduceNoise_16bit(DeNoise* object, Image* frame, Image* image16, Image* sizeImage);
#endif
VNR_API int32_t DeNoise_runBandTask(void* bandTask);
#endif

}  // namespace vnr::VNR_INSTANCE

#endif
