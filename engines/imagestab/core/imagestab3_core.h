// ImageStab3: the state of one merge run of a burst in the photo stabiliser core.
//
// It embeds the motion detector, the block map, the accumulation object, the grid renderer with its
// vertex grid and a worker pool (the calling thread takes part), and holds the run's settings, the
// per-frame state, three per-block maps (ghost map, coarse difference, accepted-frame counts), the frame
// weights and the named per-layout kernel table. All memory comes from the environment's heap.
//
// A run: ImageStab3_begin over the base image, then per frame ImageStab3_detectMotion, and for every
// frame after the first whose flags are 0, ImageStab3_calcRelRect and ImageStab3_alignImage before the
// merge steps. Every step that touches pixels forks its row halves on the core's executor and joins
// before it returns.
#pragma once

#include <cstdint>

#include "engines/imagestab/accum/imagestab3_accum.h"
#include "engines/imagestab/core/imagestab3_core_rename.h"
#include "engines/imagestab/profile.h"
#include "engines/imagestab/render/imagestab3_renderer.h"
#include "engines/imagestab/render/imagestab3_renderer_params.h"
#include "engines/imagestab/render/imagestab3_warp422.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "motion/mvec6f32.h"
#include "motion/mvec_detect.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// Block grid of the accumulation path: blocks of 2^blockShift pixels over a borrowed rectangle.
struct ImageStab3BlockMap {
  Environment* env;
  uint32_t blockShift;  // 6 after construction
  const Rect* rect;     // the rectangle the grid covers (the core's accumulation rectangle)
  uint32_t value;       // kept and handed on by copy; nothing reads it
  uint32_t blocksX;
  uint32_t blocksY;
  BlockRecord* records;  // blocksX x blocksY, row by row
};

// The named per-layout kernel table: the direct warp kernel of the 4:2:2 layouts without a renderer
// family, then the ghost, blend and three noise-reduction kernels (normal, fine, light) of the merge.
using ImageStab3NamedKernel = void (*)();
struct ImageStab3NamedKernels {
  ImageStab3DirectKernel draw;
  ImageStab3NamedKernel detectGhost;
  ImageStab3NamedKernel blend;
  ImageStab3NamedKernel reduceNoise[3];
};

// Rejection flags of a frame (motionFlags); 4 and 16 are kept over the run in runFlags.
inline constexpr uint32_t kImageStab3FlagRotation = 2;
inline constexpr uint32_t kImageStab3FlagFeatureless = 4;
inline constexpr uint32_t kImageStab3FlagMargin = 8;
inline constexpr uint32_t kImageStab3FlagHighFrequency = 16;

struct ImageStab3 {
  Environment* env;
  MvecDetect detector;
  ImageStab3BlockMap blockMap;
  ImageStab3Accum accum;
  ImageStab3_Renderer renderer;
  ImageStab3_RendererParams rendererParams;
  int32_t frameCount;
  int32_t frameIndex;  // frames merged so far; raised by the blend
  int32_t shrinkRatio;
  uint32_t motionFlags;
  uint32_t runFlags;
  Rect gridRect;
  Rect detectionRect;
  Rect marginRect;
  Rect accumRect;
  Rect validRect;
  int32_t finestLimit;
  int32_t detectorMinSize;
  int32_t detectorMaxFeatures;
  int32_t detectorMinFeatures;
  int32_t detectorSearchRange;
  int32_t detectorPercent;
  int32_t rotationThreshold;     // Q15; negative: no test
  int32_t highFreqThreshold;     // negative: no test
  int32_t featurelessThreshold;  // negative: no test
  int32_t ghostCorrectionStrength;
  int32_t blockNoiseLevel;
  int32_t accumGain;
  int32_t blockNoiseType;
  int32_t halfResInput;  // kept for the record's layout; the half-resolution path is not built
  Rect halfResCropRect;
  Image ghostMap;
  Image coarseDiffMap;
  Image accumCountMap;
  uint8_t* frameWeights;   // one byte per frame, 1/128
  int32_t ghostBlockSize;  // 4, 8 or 16; 0 = chosen by begin
  int32_t blocksX;
  int32_t blocksY;
  int32_t ghostLumaSamples;
  int32_t ghostChromaSamples;
  int32_t ghostBlockShift;
  int32_t ghostLumaThreshold;
  int32_t ghostChromaThreshold;
  int32_t lumaNoiseStrength;
  int32_t chromaNoiseStrength;
  int32_t firstFrame;
  int32_t coarseDiffThreshold;
  int32_t coarseDiffLevel;  // pyramid level of the coarse difference; negative: none
  int32_t lumaNoiseKernelMode;
  int32_t chromaNoiseKernelMode;
  Rect coveredRect;  // intersection of the relative rectangles of the merged frames
  ImageProc* imageProc;
  ImageStab3NamedKernels namedKernels;
  ParallelExecutor executor;
};

// One task of the alignment's direct-warp path.
struct ImageStab3_AlignTask {
  ImageStab3* core;
  int32_t half;  // 0: upper half, 1: lower half
  Image* dst;
  const Image* src;
  const Mvec6F32* model;
  const int32_t* rect;  // left, top, right, bottom
};

// Heap bytes a run needs for a w x h image of the format and n frames; -1 when that does not fit a
// signed 32-bit count. The arguments are not checked.
VNR_API int32_t ImageStab3_getBufferSize(int32_t width, int32_t height, int32_t n, int32_t format);
// Clears the record and builds its parts, the executor started with the calling thread taking part.
// A failure undoes what was built and returns the failing status OR-ed with the undoing statuses.
VNR_API ErrorCode construct_ImageStab3(ImageStab3* core, Environment* env);
VNR_API ErrorCode destruct_ImageStab3(ImageStab3* core);
// Prepares a run over n frames of the base image's size and layout; the base image receives the merged
// result. VNR_ERROR_PARAM for an odd width or height or a frame smaller than its ghost block,
// VNR_ERROR_GENERIC for a rectangle outside the frame, VNR_ERROR_UNSUPPORTED for a layout outside 15 to
// 28 (or the accumulation object's refusal), VNR_ERROR_MALLOC when the heap has no room. A repeated
// begin releases the maps and weights of the earlier one first.
VNR_API ErrorCode ImageStab3_begin(ImageStab3* core, Image* base, int32_t n);

VNR_API ErrorCode construct_ImageStab3BlockMap(ImageStab3BlockMap* map, Environment* env);
VNR_API ErrorCode destruct_ImageStab3BlockMap(ImageStab3BlockMap* map);

// Measures the frame's motion against the base frame (the first frame detected after begin) and sets
// motionFlags, the detector's result model and coarseDiffMap. VNR_ERROR_PARAM for a frame whose size or
// layout differs from the base image's, VNR_ERROR_STATE before a successful begin.
VNR_API ErrorCode ImageStab3_detectMotion(ImageStab3* core, const Image* frame);
// The part of the base that the frame, warped by its motion, covers, inset so that every sample the warp
// kernels read for it lies inside the frame; narrows coveredRect. VNR_ERROR_SYSTEM when it is empty.
VNR_API ErrorCode ImageStab3_calcRelRect(ImageStab3* core, const Image* frame, Rect* rect);
// Warps src by the current motion into the work image dst inside rect (the relative rectangle). The
// second merged frame clears dst first. VNR_ERROR_PARAM for images whose size or layout differ from the
// base image's or a rectangle outside the frame, VNR_ERROR_UNSUPPORTED for another layout.
VNR_API ErrorCode ImageStab3_alignImage(ImageStab3* core, Image* dst, const Image* src, const Rect* rect);
// Task body of the direct-warp path (an ImageStab3_AlignTask).
VNR_API int32_t ImageStab3_alignImage_worker(void* task);
// Writes into dst the image src zoomed about the covered rectangle (aspect ratio kept); VNR_ERROR_SYSTEM
// when the covered rectangle is empty.
VNR_API ErrorCode ImageStab3_autoScaling(ImageStab3* core, Image* dst, const Image* src);

}  // namespace vnr::VNR_INSTANCE
