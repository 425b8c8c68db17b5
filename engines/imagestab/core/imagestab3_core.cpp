// The photo stabiliser core: work-buffer size, construction, destruction and the run set-up.
#include "engines/imagestab/core/imagestab3_core.h"

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Works out the heap a merge run needs, builds a core from its parts, and prepares that core for
// each run. Construction comes once and sets the defaults; settings may then be changed before a
// begin, which turns them and the base image's size and layout into block counts, maps, weights
// and kernels. The three per-block maps and the frame weights belong to a run, so both a new begin
// and destruction release them through the same helper. Status codes are OR-ed during clean-up, so
// one failing part does not keep the others from being released.
constexpr int32_t kMaxGhostBlocks = 119999;

// Rounds up for a non-negative a and a positive b: 1001 pixels in blocks of 4 give (1001 + 3) / 4
// = 251. The 64-bit type keeps the addition from overflowing for any 32-bit size.
int64_t ceil_div(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

// Widening to 64 bits before subtracting keeps extreme coordinates from overflowing. Reversed
// edges count as empty too.
bool rect_empty(const Rect& r) {
  return int64_t(r.right) - r.left <= 0 || int64_t(r.bottom) - r.top <= 0;
}

// Right and bottom are exclusive, so they may equal W and H. The order of the edges is not tested
// here, which is why callers deal with empty rectangles first.
bool rect_inside(const Rect& r, int32_t W, int32_t H) {
  return r.left >= 0 && r.right <= W && r.top >= 0 && r.bottom <= H;
}

// Bytes of the amplification table the accumulation object builds for the layout.
int64_t amp_table_bytes(int32_t format) {
  const bool interleaved = format >= IMAGE_FORMAT_YUV422_YUYV && format <= IMAGE_FORMAT_YUV422_UVYY;
  if constexpr (kImageStabProfile.buffer_amp_table_by_sample_width) {
    int32_t bits = 16;
    if (interleaved)
      bits = 8;
    else if (format >= 40 && format <= 43)
      bits = 10;
    else if (format >= 48 && format <= 51)
      bits = 12;
    // Up to 8 bits an entry takes one byte, above that two: 8 bits give 256 bytes, 10 bits give 2
    // << 10 = 2048, and 16 bits give 131072.
    return bits <= 8 ? int64_t(1) << bits : int64_t(2) << bits;
  } else {
    return interleaved ? 256 : 131072;
  }
}

// Releases the per-block maps and the frame weights (a map that was never given planes is left alone).
ErrorCode release_run_blocks(ImageStab3* core) {
  ErrorCode st = VNR_OK;
  Image* maps[3] = {&core->ghostMap, &core->coarseDiffMap, &core->accumCountMap};
  for (Image* m : maps) {
    if (m->env != nullptr || m->dat0 != nullptr) st |= Image_init(m, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  }
  st |= env_release(core->env, core->frameWeights);
  // Cleared so that a later begin or the destructor does not release the same weights twice.
  core->frameWeights = nullptr;
  return st;
}

ErrorCode fill_named_kernels(ImageStab3NamedKernels& k, int32_t format) {
  // Resetting the whole table first leaves the ghost, blend and noise entries null and drops any
  // kernel kept from an earlier run with another layout.
  k = ImageStab3NamedKernels{};
  if (format >= IMAGE_FORMAT_YUV422_YUYV && format <= IMAGE_FORMAT_YUV422_UVYY) {
    k.draw = ImageStab3Accum_draw_Yuv422I;
  } else if (format == IMAGE_FORMAT_YUV422_PLANAR) {
    k.draw = ImageStab3Accum_draw_Yuv422P;
  } else if (format == IMAGE_FORMAT_YUV422_SEMIPLANAR || format == IMAGE_FORMAT_YVU422_SEMIPLANAR) {
    k.draw = ImageStab3Accum_draw_Ycc422SP;
  } else if (format == IMAGE_FORMAT_YUV420_PLANAR || format == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
             format == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
    k.draw = nullptr;  // warped through the grid renderer
  } else {
    return VNR_ERROR_UNSUPPORTED;
  }
  return VNR_OK;
}

}  // namespace

int32_t ImageStab3_getBufferSize(int32_t width, int32_t height, int32_t n, int32_t format) {
  const int64_t w = width, h = height;
  const int64_t M = w > h ? w : h;
  int64_t S = 0;
  if (M > 0) {
    // S is the area of the frame shrunk so that its longer side is at most 1440 and at most half
    // the original. For 4000 x 3000, f = 2 and m = min(2000, 1440) = 1440, so S = 1440 * 1080 =
    // 1555200. Multiplying before dividing keeps the precision.
    const int64_t f = M / 1440 > 2 ? M / 1440 : 2;
    const int64_t m = M / f < 1440 ? M / f : 1440;
    S = (w * m / M) * (h * m / M);
  }
  // Counts blocks of 4 pixels, the smallest ghost block size, so 3 * B covers the three one-byte
  // maps for the larger sizes as well.
  const int64_t B = ceil_div(w, 4) * ceil_div(h, 4);
  // The two 16s must match those passed to ParallelExecutor_init in the constructor, or the
  // estimate no longer fits the pool that is built.
  const int64_t executor = ParallelExecutor_getBufferSize(16, 16, int32_t(sizeof(ImageStab3_AlignTask)), 16);
  const int64_t size = executor + 5 * S + 3 * B + 5 * w + 513 * int64_t(n) + 262288 + amp_table_bytes(format);
  return size < 0 || size > INT32_MAX ? -1 : int32_t(size);
}

ErrorCode construct_ImageStab3BlockMap(ImageStab3BlockMap* map, Environment* env) {
  if (map == nullptr) return VNR_ERROR_PARAM;
  *map = ImageStab3BlockMap{};
  map->env = env;
  map->blockShift = 6;
  return VNR_OK;
}

ErrorCode destruct_ImageStab3BlockMap(ImageStab3BlockMap* map) {
  if (map == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode st = env_release(map->env, map->records);
  map->records = nullptr;
  return st;
}

ErrorCode construct_ImageStab3(ImageStab3* core, Environment* env) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  // Zero is meaningful for several settings: a ghostBlockSize of 0 lets begin choose the size, and
  // all-zero rectangles count as empty, which begin replaces with the full frame, except for
  // marginRect.
  custom_memset(core, 0, uint32_t(sizeof *core));
  core->env = env;
  ErrorCode st = construct_MvecDetect(&core->detector, env);
  if (st != VNR_OK) return st;
  Mvec6F32_setIdentity(&core->detector.result);
  core->detector.modelType = 6;
  core->detector.blockSize = 5;
  core->detector.rejectWeak = 1;
  core->detector.strengthScale = 32768;
  st = construct_ImageStab3BlockMap(&core->blockMap, env);
  if (st != VNR_OK) return st | MvecDetect_end(&core->detector);
  core->blockMap.blockShift = 6;
  st = construct_ImageStab3Accum(&core->accum, env);
  if (st != VNR_OK)
    return st | destruct_ImageStab3BlockMap(&core->blockMap) | MvecDetect_end(&core->detector);
  st = construct_ParallelExecutor(&core->executor, env);
  if (st == VNR_OK) {
    // Set before ParallelExecutor_init, so that the pool is started with the setting in place.
    core->executor.settings.callerParticipates = 1;
    st = ParallelExecutor_init(&core->executor, 16, 16);
  }
  if (st != VNR_OK) {
    return st | destruct_ParallelExecutor(&core->executor) | destruct_ImageStab3Accum(&core->accum) |
           destruct_ImageStab3BlockMap(&core->blockMap) | MvecDetect_end(&core->detector);
  }
  construct_ImageStab3_Renderer(&core->renderer, env);
  construct_ImageStab3_RendererParams(&core->rendererParams, env);
  construct_Image(&core->ghostMap, env);
  construct_Image(&core->coarseDiffMap, env);
  construct_Image(&core->accumCountMap, env);

  core->finestLimit = 1440;
  core->detectorMinSize = 32;
  core->detectorMaxFeatures = 128;
  core->detectorMinFeatures = 32;
  core->detectorSearchRange = 2;
  core->detectorPercent = 25;
  core->rotationThreshold = -1;
  core->highFreqThreshold = -1;
  core->featurelessThreshold = -1;
  core->ghostCorrectionStrength = 256;
  core->blockNoiseLevel = 32;
  core->accumGain = 32768;
  core->ghostLumaSamples = 8;
  core->ghostChromaSamples = 4;
  core->ghostLumaThreshold = 60;
  core->ghostChromaThreshold = 5;
  core->lumaNoiseStrength = 32;
  core->chromaNoiseStrength = 32;
  return VNR_OK;
}

ErrorCode destruct_ImageStab3(ImageStab3* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = destruct_ParallelExecutor(&core->executor);
  st |= destruct_ImageStab3Accum(&core->accum);
  st |= destruct_ImageStab3BlockMap(&core->blockMap);
  st |= MvecDetect_end(&core->detector);
  st |= destruct_ImageStab3_Renderer(&core->renderer);
  st |= destruct_ImageStab3_RendererParams(&core->rendererParams);
  st |= release_run_blocks(core);
  return st;
}

// A failure part way leaves what was already allocated in the core; the next begin or the
// destructor releases it. The detector is begun last, so no earlier refusal leaves it started.
ErrorCode ImageStab3_begin(ImageStab3* core, Image* base, int32_t n) {
  if (core == nullptr || base == nullptr) return VNR_ERROR_PARAM;
  const int32_t W = base->width, H = base->height, F = base->format;
  // The kernels write pixel and row pairs and the 4:2:0 chroma planes cover pixel pairs: a run needs an
  // even frame size.
  if (W <= 0 || H <= 0 || (W & 1) != 0 || (H & 1) != 0) return VNR_ERROR_PARAM;
  // A retried start must not lose the maps and weights of the failed one.
  ErrorCode st = release_run_blocks(core);
  if (st != VNR_OK) return st;

  core->frameCount = n;
  Rect* rects[3] = {&core->detectionRect, &core->accumRect, &core->validRect};
  for (Rect* r : rects) {
    if (rect_empty(*r)) *r = Rect{0, 0, W, H};
    if (!rect_inside(*r, W, H)) return VNR_ERROR_GENERIC;
  }
  // An empty margin rectangle is accepted and stays empty, unlike the three above.
  if (!rect_empty(core->marginRect) && !rect_inside(core->marginRect, W, H)) return VNR_ERROR_GENERIC;

  const Rect& d = core->detectionRect;
  core->shrinkRatio =
      MvecDetect_setInputImageParam(&core->detector, core->finestLimit, d.right - d.left, d.bottom - d.top);
  // The crop is centred in the detection rectangle, wherever that lies in the frame.
  core->detector.cropLeft += d.left;
  core->detector.cropRight += d.left;
  core->detector.cropTop += d.top;
  core->detector.cropBottom += d.top;
  MvecDetect_setResoParam(&core->detector, core->detectorMinSize, core->detectorMaxFeatures,
                          core->detectorMinFeatures, core->detectorSearchRange, core->detectorPercent);

  if (core->accum.initFn == nullptr) return VNR_ERROR_STATE;
  st = core->accum.initFn(&core->accum, base, core->blockMap.blockShift, n, core->blockNoiseLevel);
  if (st != VNR_OK) return st;

  if (core->ghostBlockSize == 0) {
    int32_t size = 4;
    // Picks 4 whenever blocks of 6 pixels would stay within the limit, otherwise 8. At 1920 x
    // 1080, blocks of 4 give 480 * 270 = 129600, over the limit, but s = 6 gives 320 * 180 =
    // 57600, so the size is 4. At 4000 x 3000 the loop runs on to s = 12 and the size is 8. A size
    // of 16 comes only from the caller.
    if (ceil_div(W, 4) * ceil_div(H, 4) > kMaxGhostBlocks) {
      int32_t s = 6;
      while (ceil_div(W, s) * ceil_div(H, s) > kMaxGhostBlocks) s += 2;
      size = s == 6 ? 4 : 8;
    }
    core->ghostBlockSize = size;
  }
  // Luma samples are half the block's pixels (4 x 4 gives 8), chroma samples half of that, and the
  // shift is the base-2 logarithm of the size. These overwrite the constructor's sample counts on
  // every begin, so the 4:2:0 halving further down starts from fresh values and does not build up
  // over runs.
  switch (core->ghostBlockSize) {
    case 4:
      core->ghostLumaSamples = 8, core->ghostChromaSamples = 4, core->ghostBlockShift = 2;
      break;
    case 8:
      core->ghostLumaSamples = 32, core->ghostChromaSamples = 16, core->ghostBlockShift = 3;
      break;
    case 16:
      core->ghostLumaSamples = 128, core->ghostChromaSamples = 64, core->ghostBlockShift = 4;
      break;
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
  // The last block of a row or column is aligned to the frame's edge: the frame must hold one block.
  if (W < core->ghostBlockSize || H < core->ghostBlockSize) return VNR_ERROR_PARAM;
  core->blocksX = int32_t(ceil_div(W, core->ghostBlockSize));
  core->blocksY = int32_t(ceil_div(H, core->ghostBlockSize));
  if (F == IMAGE_FORMAT_YUV420_PLANAR || F == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
      F == IMAGE_FORMAT_YVU420_SEMIPLANAR)
    core->ghostChromaSamples /= 2;

  Image* maps[3] = {&core->ghostMap, &core->coarseDiffMap, &core->accumCountMap};
  for (Image* m : maps) {
    // Construction starts each image record afresh, which is sound only because release_run_blocks
    // has already given up the planes of an earlier run.
    construct_Image(m, core->env);
    st = Image_init(m, core->blocksX, core->blocksY, nullptr, IMAGE_FORMAT_UINT8);
    if (st != VNR_OK) return st;
  }
  // One byte per block, with the planes taken as rows without padding. Only the difference and
  // count maps are cleared here; the ghost map is not.
  const uint32_t mapBytes = uint32_t(core->blocksX) * uint32_t(core->blocksY);
  custom_memset(core->coarseDiffMap.dat0, 0, mapBytes);
  custom_memset(core->accumCountMap.dat0, 0, mapBytes);

  core->frameWeights = static_cast<uint8_t*>(env_alloc(core->env, n));
  if (core->frameWeights == nullptr) return VNR_ERROR_MALLOC;
  if (n > 0) core->frameWeights[0] = 128;
  // Approximates k / (k + 1) in 1/128 units, the share of k earlier frames in an equal average of
  // k + 1: k = 1 gives 64, k = 2 gives 128 - 42 = 86, k = 3 gives 96. From k = 128 the quotient is
  // 0 and the weight stays at 128, so it always fits the byte.
  for (int32_t k = 1; k < n; ++k) core->frameWeights[k] = uint8_t(128 - 128 / (k + 1));

  // The full frame is the neutral start for an intersection that each merged frame can only
  // narrow.
  core->coveredRect = Rect{0, 0, W, H};
  core->firstFrame = 1;
  core->gridRect = Rect{0, 0, W, H};

  // The renderer is handed the core's own executor by address, so the core must not be moved in
  // memory while the renderer is in use.
  ImageStab3_Renderer_init(&core->renderer, W, H, F, 0, &core->executor);
  const int32_t grid[4] = {0, 0, W, H};
  st = ImageStab3_RendererParams_initVertical(&core->rendererParams, grid, W, H, 8);
  if (st != VNR_OK) return st;
  st = fill_named_kernels(core->namedKernels, F);
  if (st != VNR_OK) return st;
  return MvecDetect_begin(&core->detector);
}

}  // namespace vnr::VNR_INSTANCE
