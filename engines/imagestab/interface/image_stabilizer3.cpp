// The public interface of the multi-frame photo stabiliser: work-buffer size, context and guard, settings,
// the run calls and the parameter reflection into the core.
#include "engines/imagestab/interface/image_stabilizer3.h"

#if defined(VNR_INSTANCE_istab3)

#include "engines/imagestab/core/imagestab3_blockpath.h"
#include "engines/imagestab/core/imagestab3_merge.h"
#include "engines/imagestab/core/imagestab3_noise.h"
#include "image/image_if.h"
#include "imageproc/imageproc_adasharp.h"
#include "runtime/context_place.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

// Each row is one parameter, picked by the kRow constants, and each column a level 0..7. Level 0
// yields -1, except in the coarse threshold row, where it yields 255. The block, luma and chroma
// noise strengths share one row. Example: objBlurCorrectionLevel 3, the default, reads ghost
// strength 256, ghost luma 18 and ghost chroma 36. The look-ups have no bounds check, so the
// setters' ranges must stay within the eight columns.
const int32_t ImageStabilizer3LevelTable[9][8] = {
    {-1, 4192, 2048, 1024, 768, 512, 256, 0},    // rotation
    {-1, 2048, 1536, 1024, 768, 512, 386, 256},  // high frequency
    {-1, 50, 100, 150, 200, 300, 500, 2000},     // featureless
    {-1, 4096, 1024, 256, 128, 64, 32, 16},      // ghost strength
    {-1, 8, 32, 64, 96, 128, 192, 256},          // noise strength
    {-1, 26, 22, 18, 16, 12, 8, 4},              // ghost luma
    {-1, 50, 42, 36, 32, 26, 20, 16},            // ghost chroma
    {255, 12, 10, 8, 7, 5, 5, 5},                // coarse threshold
    {-1, 1, 1, 1, 1, 1, 0, 0},                   // coarse level
};

namespace {

constexpr uint32_t kMarker = 0x49533352u;  // "IS3R"
// Mixed with the handle's own address at initialize, so a handle struct copied to another address
// fails the guard although its context word still points at a live context.
constexpr uintptr_t kGuardKey = uintptr_t(0x5AC3E1F7u);

using Ctx = ImageStabilizer3Context;

// A range test on the enumerators, so it depends on their order: an id inserted between these two
// becomes a run format here and in every entry point that asks.
bool run_format(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YVU420_SEMIPLANAR;
}
// Layouts that the denoise filter and the enhancement serve.
bool full_format(int32_t f) {
  // The three excluded 4:2:2 layouts can still be merged. start then demands a core noise kernel
  // instead of type 3, and enhance_into copies the samples instead of tone mapping them.
  return run_format(f) && f != IMAGE_FORMAT_YUV422_PLANAR && f != IMAGE_FORMAT_YUV422_SEMIPLANAR &&
         f != IMAGE_FORMAT_YVU422_SEMIPLANAR;
}

// Percent to Q15 with 100 % as 32768: v * 32768 / 100 is written as v * 65536 / 200, and the added
// 100 is half the divisor, which rounds to nearest for v >= 0. Example: 100 gives 6553700 / 200 =
// 32768, and 1 gives 65636 / 200 = 328, where plain truncation would give 327.
int32_t q15_percent(int32_t v) {
  return int32_t((int64_t(v) * 65536 + 100) / 200);
}

// The context of a handle; null for a null handle or handle word.
Ctx* context_of(velnor_ImageStabilizer3* h) {
  return h == nullptr ? nullptr : static_cast<Ctx*>(h->context);
}
// Both halves are needed: the marker shows that initialize completed, the guard ties the context
// to one handle address. finalize zeroes the context, so a stale copy of the handle fails on the
// marker while the buffer is left alone.
bool guarded(const Ctx* c, const velnor_ImageStabilizer3* h) {
  return c->marker == kMarker && c->guard == (reinterpret_cast<uintptr_t>(h) ^ kGuardKey);
}
// The common entry test: bad argument for a null handle or word, bad state for a failed guard or a
// status without the required bits or with a forbidden one.
ErrorCode enter(velnor_ImageStabilizer3* h, Ctx*& c, uint32_t need, uint32_t forbid) {
  // c is assigned before any test and is set even when a bad state is returned, so callers may use
  // it only after VNR_OK.
  c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if (!guarded(c, h)) return VNR_ERROR_STATE;
  // All bits of need must be set, while a single bit of forbid is enough to refuse. Passing forbid
  // as 0 leaves a call open during the run as well.
  if ((c->status & need) != need || (c->status & forbid) != 0) return VNR_ERROR_STATE;
  return VNR_OK;
}

// A descriptor of the layout: its size at least 1 and every plane the layout uses present.
bool good_descriptor(const velnor_ImageData* d, int32_t format) {
  if (d == nullptr || d->width < 1 || d->height < 1 || d->planes.plane[0] == nullptr) return false;
  // Before a format is chosen the plane count is unknown, so only plane 0 is required. That lets
  // start answer a sound descriptor with VNR_ERROR_UNSUPPORTED for the unset format rather than
  // with a parameter error.
  const int n = run_format(format) ? image_plane_count(format) : 1;
  for (int p = 1; p < n; ++p)
    if (d->planes.plane[p] == nullptr) return false;
  return true;
}

// The mask and the aligned image are sized once, from the base given to start, so every later
// frame and the output must have exactly that size.
bool same_size(const velnor_ImageData* d, const Image* base) {
  return d->width == base->width && d->height == base->height;
}

// Runs on a context that was just zeroed. Some of these values lie outside what the setters
// accept, such as objBlurBlockSize 0 or shrinkRatio 0, so a caller who changes them cannot set
// them back.
void write_defaults(Ctx* c) {
  // The result image's format field also holds the caller's chosen layout before any image is
  // attached. NONE here is what makes start refuse until setImageFormat was called.
  c->resultImage.format = IMAGE_FORMAT_NONE;
  c->detectionRect = c->marginRect = c->accumRect = c->validRect = Rect{0, 0, 0, 0};
  c->gain = 100;
  c->dof = 6;
  // Level 0 selects the first table column: -1 for rotation, high frequency, featureless and the
  // coarse level, 255 for the coarse threshold.
  c->objBlurLevel = c->rotationLevel = c->highFreqLevel = c->featurelessLevel = 0;
  c->objBlurCorrectionLevel = 3;
  c->blockNoiseLevelIndex = 3;
  c->blockNoiseTypeIndex = 0;
  c->gamma = 0;
  c->objBlurBlockSize = 0;
  c->finestWidth = c->finestHeight = 0;
  c->unsharpWeight = 100;
  c->autoScaling = 0;
  c->saturation = 100;
  c->shrinkRatio = 0;
  c->lumaNoiseLevel = 1;
  c->chromaNoiseLevel = 1;
  c->lumaNoiseType = 3;
  c->chromaNoiseType = 3;
  c->removeSpikeNoise = 0;
  c->shadowRatio = 0;
  c->highlightRatio = 100;
}

// Copies the planes of src into dst (same layout and size), nothing when they are one image.
void copy_image(Image* dst, const Image* src) {
  // Only the first plane's address is compared, so two images sharing plane 0 are taken as one.
  if (dst->dat0 == src->dat0) return;
  const int32_t F = src->format;
  for (int p = 0; p < image_plane_count(F); ++p) {
    // Rows and bytes are asked for per plane because chroma planes can be smaller than luma. The
    // copy goes row by row since the two images may have different pitches, and the 64-bit y keeps
    // y * pitch from wrapping.
    const int64_t rows = image_plane_rows(src->height, F, p), bytes = image_row_bytes(src->width, F, p);
    const int32_t pd = image_pitch(dst, p), ps = image_pitch(src, p);
    for (int64_t y = 0; y < rows; ++y)
      custom_memcpy(image_plane(dst, p) + y * pd, image_plane(src, p) + y * ps, uint32_t(bytes));
  }
}

// The enhancement of src into the output: the tone mapping where the layout has it, a copy otherwise.
ErrorCode enhance_into(Ctx* c, Image* out, const Image* src) {
  // start has already refused a gain or saturation other than 100 for these layouts, and the
  // setters are closed during the run, so the plain copy drops no such correction.
  if (!full_format(src->format)) {
    copy_image(out, src);
    return VNR_OK;
  }
  return ImageProc_enhanceImage_process(&c->imageProc, out, src, &c->enhanceParams);
}

// Shared setter for the rectangles, usable only between initialize and start. A null rectangle
// resets the field to all zeros, and a refused one leaves the stored value as it was.
ErrorCode set_rect(velnor_ImageStabilizer3* h, const velnor_Rect* r, Rect Ctx::*field) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  if (r == nullptr) {
    c->*field = Rect{0, 0, 0, 0};
    return VNR_OK;
  }
  // Edges move inwards, horizontally to multiples of 4 and vertically to multiples of 2. Example:
  // {5, 3, 639, 479} becomes {8, 4, 636, 478}. The sums are 64-bit so that an edge near INT32_MAX
  // does not wrap.
  const int64_t l = (int64_t(r->left) + 3) & ~int64_t(3), t = (int64_t(r->top) + 1) & ~int64_t(1);
  const int64_t rt = int64_t(r->right) & ~int64_t(3), b = int64_t(r->bottom) & ~int64_t(1);
  // Tested after rounding, so a narrow rectangle can vanish: left 5 and right 11 become 8 and 8
  // and are refused. A left of -3..-1 or a top of -1 rounds up to 0 and passes.
  if (l < 0 || t < 0 || rt - l < 1 || b - t < 1) return VNR_ERROR_PARAM;
  c->*field = Rect{int32_t(l), int32_t(t), int32_t(rt), int32_t(b)};
  return VNR_OK;
}
// Returns the rounded edges that set_rect stored, which may differ from what the caller passed in.
// It also works during the run.
ErrorCode get_rect(velnor_ImageStabilizer3* h, velnor_Rect* r, Rect Ctx::*field) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, 0);
  if (st != VNR_OK) return st;
  if (r == nullptr) return VNR_ERROR_PARAM;
  const Rect& s = c->*field;
  *r = velnor_Rect{s.left, s.top, s.right, s.bottom};
  return VNR_OK;
}

// Common body of the single-value setters. The range test runs on the full int32_t before the cast
// to T, so a field narrower than 32 bits cannot receive a silently wrapped value as long as the
// test fits the field.
template <typename T>
ErrorCode set_value(velnor_ImageStabilizer3* h, int32_t v, T Ctx::*field, bool (*ok)(int32_t)) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  if (!ok(v)) return VNR_ERROR_PARAM;
  c->*field = T(v);
  return VNR_OK;
}
template <typename T>
ErrorCode get_value(velnor_ImageStabilizer3* h, int32_t* v, T Ctx::*field) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, 0);
  if (st != VNR_OK) return st;
  if (v == nullptr) return VNR_ERROR_PARAM;
  *v = int32_t(c->*field);
  return VNR_OK;
}

}  // namespace

// Turns the caller's levels and percentages into the core's thresholds and the enhancement
// parameters. start calls it ahead of ImageStab3_begin, so that the core begins with these values
// in place.
void ImageStabilizer3_reflectParams(Ctx* c) {
  if ((c->status & kIs3Initialised) == 0 || (c->status & (kIs3Reflected | kIs3Started)) != 0) return;
  ImageStab3& k = c->core;
  const auto& T = ImageStabilizer3LevelTable;
  k.detector.modelType = c->dof;
  k.detectionRect = c->detectionRect;
  k.marginRect = c->marginRect;
  k.accumRect = c->accumRect;
  k.validRect = c->validRect;
  // One gain serves three places: the motion detector's strength scale, the accumulation gain and
  // the enhancement. The default 100 arrives as 32768.
  const int32_t gainQ15 = q15_percent(c->gain);
  k.detector.strengthScale = gainQ15;
  k.accumGain = gainQ15;
  k.rotationThreshold = T[kRowRotation][c->rotationLevel];
  k.highFreqThreshold = T[kRowHighFreq][c->highFreqLevel];
  k.featurelessThreshold = T[kRowFeatureless][c->featurelessLevel];
  k.ghostCorrectionStrength = T[kRowGhostStrength][c->objBlurCorrectionLevel];
  k.ghostLumaThreshold = T[kRowGhostLuma][c->objBlurCorrectionLevel];
  k.ghostChromaThreshold = T[kRowGhostChroma][c->objBlurCorrectionLevel];
  k.coarseDiffThreshold = T[kRowCoarseThreshold][c->objBlurLevel];
  k.coarseDiffLevel = T[kRowCoarseLevel][c->objBlurLevel];
  // Example with the defaults: block index 3 gives 64, luma and chroma level 1 give 8 each. Level
  // 0 gives -1, the negative strength for which the core's noise calls only copy the samples.
  k.blockNoiseLevel = T[kRowNoiseStrength][c->blockNoiseLevelIndex];
  k.lumaNoiseStrength = T[kRowNoiseStrength][c->lumaNoiseLevel];
  k.chromaNoiseStrength = T[kRowNoiseStrength][c->chromaNoiseLevel];
  k.blockNoiseType = c->blockNoiseTypeIndex;
  // Type 3 is passed on as well although the core's kernels cover only 0..2. It does no harm
  // because reduceNoise sends type 3 to the DeNoise filter and does not call the core for it.
  k.lumaNoiseKernelMode = c->lumaNoiseType;
  k.chromaNoiseKernelMode = c->chromaNoiseType;
  k.ghostBlockSize = c->objBlurBlockSize;
  // The core keeps a pointer into this context, so the context must stay at its address for as
  // long as the core is in use.
  k.imageProc = &c->imageProc;
  ImageProcEnhanceParams& e = c->enhanceParams;
  e.gain = c->gain;
  e.saturationU = e.saturationV = c->saturation;
  e.gamma = c->gamma;
  e.gainQ15 = gainQ15;
  e.saturationUQ15 = e.saturationVQ15 = q15_percent(c->saturation);
  e.shadowRatio = c->shadowRatio;
  e.highlightRatio = c->highlightRatio;
  c->status |= kIs3Reflected;
}

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::istab3;

extern "C" {

VNR_IS3_API const char* velnor_ImageStabilizer3_getVersion(void) {
  return "velnor ImageStabilizer3 3.1.0 (built " __DATE__ ")";
}

// Adds up the context, the core's needs, the mask, one image, the denoise filter and the
// enhancement. Every refusal is reported as 0, including odd sizes, which start would reject too.
VNR_IS3_API int32_t velnor_ImageStabilizer3_getBufferSize(int32_t width, int32_t height, int32_t n,
                                                          const char* formatName) {
  if (width < 1 || height < 1 || (width & 1) != 0 || (height & 1) != 0 || n < 1 || n > 16 ||
      formatName == nullptr)
    return 0;
  const int32_t id = Image_getImageFormat(formatName);
  if (!run_format(id)) return 0;
  const int64_t w = width, h = height;
  const int64_t core = ImageStab3_getBufferSize(width, height, n, id);
  // One byte per pixel, matching the allocation in start. For 4000 x 3000 that is 12000000 bytes,
  // and the denoise term below is 3000 * 6000 + 6400 = 18006400.
  const int64_t mask = w * h;
  const int64_t image = Image_getSize(width, height, id, 0);
  const int64_t denoise = h * (w + w / 2) + 6400;  // the filter's own count, formed without wrapping
  const int64_t proc = ImageProc_getBufferSize(width, height, id);
  const int64_t terms[6] = {int64_t(sizeof(Ctx)), core, mask, image, denoise, proc};
  int64_t sum = 0;
  for (int64_t t : terms) {
    // Each term is bounded before it is added, so the 64-bit sum of six terms cannot overflow. The
    // products above fit 64 bits as well, since both sides are below 2^31.
    if (t < 0 || t > INT32_MAX) return 0;
    sum += t;
  }
  // An image size of 0 is treated as a refusal. The total must also fit int32_t, the type in which
  // initialize takes the buffer size.
  if (image == 0 || sum > INT32_MAX) return 0;
  return int32_t(sum);
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_initialize(velnor_ImageStabilizer3* handle, void* buffer,
                                                         int32_t size) {
  if (handle == nullptr || buffer == nullptr || size < 1) return VNR_ERROR_PARAM;
  // Cleared first, so that after any later failure the handle has a null word and the other calls
  // answer with a parameter error instead of reading a half-built context.
  handle->context = nullptr;
  // The context at the buffer's first address that suits it, the heap over the bytes behind it (which
  // leaves the heap's region where a context at the buffer's first byte would).
  const uint32_t pad = vnr::context_pad<Ctx>(buffer);
  // Must come before the heap size is formed: without it, size - (pad + sizeof(Ctx)) could go
  // negative for a small buffer.
  if (size_t(size) < pad + sizeof(Ctx)) return VNR_ERROR_SYSTEM;
  Ctx* c = vnr::context_in_buffer<Ctx>(buffer);
  // Start and finalize rely on this zeroing: maskBuffer must be null and executorStarted 0 until
  // something sets them.
  custom_memset(c, 0, uint32_t(sizeof(Ctx)));
  if (int32_t(construct_Environment(&c->env, c + 1, size - int32_t(pad + sizeof(Ctx)))) < 0)
    return VNR_ERROR_SYSTEM;
  // Built in order; a failure undoes the built parts in reverse.
  int built = 0;
  // The counter built records finished stages: 1 core, 2 result and frame images, 3 ImageProc, 4
  // denoiser, 5 aligned and output images. A new stage shifts these numbers, and the thresholds in
  // the failure branch must follow.
  ErrorCode st = construct_ImageStab3(&c->core, &c->env);
  if (st == VNR_OK) {
    ++built;
    // Both constructors run even if one fails. The combined status is only compared with VNR_OK
    // and is not returned, so its exact value does not matter.
    st = construct_Image(&c->resultImage, &c->env) | construct_Image(&c->frameImage, &c->env);
  }
  if (st == VNR_OK) {
    ++built;
    st = construct_ImageProc(&c->imageProc, &c->env);
  }
  if (st == VNR_OK) {
    ++built;
    st = construct_DeNoise(&c->denoiser, &c->env);
  }
  if (st == VNR_OK) {
    ++built;
    st = construct_Image(&c->alignedImage, &c->env) | construct_Image(&c->outputImage, &c->env);
  }
  if (st == VNR_OK) {
    ++built;
    st = construct_ParallelExecutor(&c->executor, &c->env);
  }
  if (st != VNR_OK) {
    if (built >= 4) destruct_DeNoise(&c->denoiser);
    if (built >= 3) destruct_ImageProc(&c->imageProc);
    if (built >= 1) destruct_ImageStab3(&c->core);
    // The environment lives inside the context that is about to be zeroed, so it is copied out
    // first and destroyed through the copy.
    Environment env = c->env;
    custom_memset(c, 0, uint32_t(sizeof(Ctx)));
    destruct_Environment(&env);
    return VNR_ERROR_GENERIC;
  }
  write_defaults(c);
  // The status, marker and guard are written only after every part is built, and the handle
  // receives the context last.
  c->status = kIs3Initialised;
  c->marker = kMarker;
  c->guard = reinterpret_cast<uintptr_t>(handle) ^ kGuardKey;
  handle->context = c;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_finalize(velnor_ImageStabilizer3* handle) {
  Ctx* c;
  // No forbidden bits, so a run may be abandoned at any point.
  const ErrorCode st = enter(handle, c, kIs3Initialised, 0);
  if (st != VNR_OK) return st;
  Image* images[4] = {&c->resultImage, &c->frameImage, &c->alignedImage, &c->outputImage};
  // The images and the mask are dealt with while the environment is still alive. It is destroyed
  // last, because the parts were constructed on it.
  for (Image* im : images) Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  env_release(&c->env, c->maskBuffer);
  c->maskBuffer = nullptr;
  destruct_DeNoise(&c->denoiser);
  destruct_ImageProc(&c->imageProc);
  destruct_ImageStab3(&c->core);
  destruct_ParallelExecutor(&c->executor);
  Environment env = c->env;
  custom_memset(c, 0, uint32_t(sizeof(Ctx)));
  destruct_Environment(&env);
  // A second finalize on this handle then returns a parameter error.
  handle->context = nullptr;
  return VNR_OK;
}

// Opens a run of up to 16 frames over the given base. The layout must have been chosen before, and
// the settings are frozen once the call succeeds.
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_start(velnor_ImageStabilizer3* handle,
                                                    const velnor_ImageData* base, int32_t n) {
  Ctx* c = context_of(handle);
  if (c == nullptr) return VNR_ERROR_PARAM;
  const int32_t F = c->resultImage.format;
  if (!good_descriptor(base, F) || n < 1 || n > 16) return VNR_ERROR_PARAM;
  // Comes after the descriptor test, so a bad base is reported as a parameter error even while a
  // run is already open.
  ErrorCode st = enter(handle, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  if (!run_format(F)) return VNR_ERROR_UNSUPPORTED;
  // Every refusal before anything is allocated.
  if ((base->width & 1) != 0 || (base->height & 1) != 0) return VNR_ERROR_PARAM;
  if (!full_format(F)) {
    // Type 3 is the DeNoise filter, which does not serve these layouts. It is the default for both
    // luma and chroma, so a caller must choose a type 0..2 for both, even where the noise level is
    // 0.
    if (c->lumaNoiseType == 3 || c->chromaNoiseType == 3) return VNR_ERROR_UNSUPPORTED;
    if (c->gain != 100 || c->saturation != 100 || c->gamma != 100) return VNR_ERROR_UNSUPPORTED;
  }
  st = IF_initImage(&c->resultImage, base, F);
  if (st != VNR_OK) return VNR_ERROR_GENERIC;
  const int64_t maskBytes = int64_t(base->width) * base->height;
  if (maskBytes > INT32_MAX) return VNR_ERROR_GENERIC;
  // The mask covers this start's base. A failed earlier start may have left one for another base size:
  // it is given back first (keeping both would not fit the heap).
  env_release(&c->env, c->maskBuffer);
  c->maskBuffer = static_cast<uint8_t*>(env_alloc(&c->env, int32_t(maskBytes)));
  if (c->maskBuffer == nullptr) return VNR_ERROR_GENERIC;
  st = Image_init(&c->alignedImage, base->width, base->height, nullptr, F);
  if (st != VNR_OK) return VNR_ERROR_GENERIC;
  st = ImageProc_init(&c->imageProc);
  if (st != VNR_OK) return VNR_ERROR_GENERIC;
  // Has to precede setting kIs3Started, since the function returns at once when that bit is set.
  ImageStabilizer3_reflectParams(c);
  st = ImageStab3_begin(&c->core, &c->resultImage, n);
  if (st != VNR_OK) return VNR_ERROR_GENERIC;
  // Set only when everything has succeeded. After a failure the setters stay open and start may be
  // called again.
  c->status |= kIs3Started;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_detectMotion(velnor_ImageStabilizer3* handle,
                                                           const velnor_ImageData* frame,
                                                           velnor_ImageStabilizer3MotionInfo* motion) {
  Ctx* c = context_of(handle);
  if (c == nullptr || motion == nullptr || !good_descriptor(frame, c->resultImage.format))
    return VNR_ERROR_PARAM;
  ErrorCode st = enter(handle, c, kIs3Started, kIs3NoiseReduced);
  if (st != VNR_OK) return st;
  if (!same_size(frame, &c->resultImage)) return VNR_ERROR_PARAM;
  if (IF_initImage(&c->frameImage, frame, c->resultImage.format) != VNR_OK) return VNR_ERROR_GENERIC;
  if (ImageStab3_detectMotion(&c->core, &c->frameImage) != VNR_OK) return VNR_ERROR_GENERIC;
  for (int i = 0; i < 6; ++i) motion->reserved[i] = 0;
  // The caller passes this structure on to render, which leaves a frame out when the flags are not
  // 0.
  motion->flags = int32_t(c->core.motionFlags);
  c->status |= kIs3Detected;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_render(velnor_ImageStabilizer3* handle,
                                                     const velnor_ImageData* frame,
                                                     const velnor_ImageStabilizer3MotionInfo* motion) {
  Ctx* c = context_of(handle);
  if (c == nullptr || motion == nullptr || !good_descriptor(frame, c->resultImage.format))
    return VNR_ERROR_PARAM;
  ErrorCode st = enter(handle, c, kIs3Started, kIs3NoiseReduced);
  if (st != VNR_OK) return st;
  if (!same_size(frame, &c->resultImage)) return VNR_ERROR_PARAM;
  // A flagged frame is skipped with success and without setting kIs3Rendered. If every frame of a
  // run is skipped, reduceNoise and enhanceImage therefore answer with a bad state.
  if (motion->flags != 0) return VNR_OK;
  ImageStab3& k = c->core;
  // Every frame of the run is merged: a further one has no weight and no row of the noise table.
  if (k.frameIndex >= k.frameCount) return VNR_ERROR_STATE;
  if (IF_initImage(&c->frameImage, frame, c->resultImage.format) != VNR_OK) return VNR_ERROR_GENERIC;
  Rect rect{0, 0, 0, 0};
  // The first frame has nothing merged before it to align with, so it goes straight to the blend
  // with an all-zero rectangle.
  if (k.frameIndex == 0) {
    st = ImageStab3_blend(&k, &c->resultImage, &c->frameImage, c->maskBuffer, &rect);
  } else {
    // Each step feeds the next: the rectangle steers the alignment, the aligned image is compared
    // with the result for ghosts, and the mask is calculated after that comparison and consumed by
    // the blend. Reordering them would use data left from the previous frame.
    st = ImageStab3_calcRelRect(&k, &c->frameImage, &rect);
    if (st == VNR_OK) st = ImageStab3_alignImage(&k, &c->alignedImage, &c->frameImage, &rect);
    if (st == VNR_OK) st = ImageStab3_detectGhost(&k, &c->resultImage, &c->alignedImage, &rect);
    if (st == VNR_OK) st = ImageStab3_calcBlendMask(&k, c->maskBuffer);
    if (st == VNR_OK) st = ImageStab3_blend(&k, &c->resultImage, &c->alignedImage, c->maskBuffer, &rect);
  }
  if (st != VNR_OK) return VNR_ERROR_GENERIC;
  c->status |= kIs3Rendered;
  return VNR_OK;
}

// Type 3 goes to the DeNoise filter and types 0..2 to the core's kernels, separately for luma and
// chroma. All of them work in place on the result image, and a level of 0 skips that part.
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_reduceNoise(velnor_ImageStabilizer3* handle) {
  Ctx* c;
  ErrorCode st = enter(handle, c, kIs3Rendered, 0);
  if (st != VNR_OK) return st;
  ImageStab3& k = c->core;
  Image* r = &c->resultImage;
  DeNoise& d = c->denoiser;
  // A level of 0 marks the part that this pass should leave out. The merge counts and the block
  // shifts come from the core, so the filter can take into account how many frames were merged in
  // each block.
  auto configure = [&](int32_t luma, int32_t chroma) {
    d.lumaLevel = luma;
    d.chromaLevel = chroma;
    d.removeSpikeNoise = c->removeSpikeNoise;
    d.accumMap = &k.accumCountMap;
    d.accumShift = k.ghostBlockShift;
    d.accumFrames = k.frameCount;
  };
  bool chromaDone = false;
  if (c->lumaNoiseLevel != 0) {
    if (c->lumaNoiseType == 3) {
      // When both parts use type 3 with a level above 0, a single pass does both and chromaDone
      // stops a second one. With the defaults that is one pass with levels 1 and 1. With luma type
      // 0 and chroma type 3, the core filters luma and DeNoise then runs with levels 0 and 1.
      const bool withChroma = c->chromaNoiseLevel != 0 && c->chromaNoiseType == 3;
      configure(c->lumaNoiseLevel, withChroma ? c->chromaNoiseLevel : 0);
      st = DeNoise_reduceNoise(&d, r, r);
      chromaDone = withChroma;
    } else {
      st = ImageStab3_reduceNoiseLuma(&k, r, r);
    }
    if (st != VNR_OK) return VNR_ERROR_GENERIC;
  }
  if (c->chromaNoiseLevel != 0 && !chromaDone) {
    if (c->chromaNoiseType == 3) {
      configure(0, c->chromaNoiseLevel);
      st = DeNoise_reduceNoise(&d, r, r);
    } else {
      st = ImageStab3_reduceNoiseChroma(&k, r, r);
    }
    if (st != VNR_OK) return VNR_ERROR_GENERIC;
  }
  // Closes detectMotion and render: a new frame must not be blended into an image that has already
  // been filtered.
  c->status |= kIs3NoiseReduced;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_enhanceImage(velnor_ImageStabilizer3* handle,
                                                           const velnor_ImageData* output) {
  Ctx* c = context_of(handle);
  if (c == nullptr || !good_descriptor(output, c->resultImage.format)) return VNR_ERROR_PARAM;
  // Only a rendered frame is required, so noise reduction may be left out.
  ErrorCode st = enter(handle, c, kIs3Rendered, 0);
  if (st != VNR_OK) return st;
  if (!same_size(output, &c->resultImage)) return VNR_ERROR_PARAM;
  if (IF_initImage(&c->outputImage, output, c->resultImage.format) != VNR_OK) return VNR_ERROR_GENERIC;
  // The executor is started on the first call and kept for later ones. callerParticipates is set
  // before the init so that it is in place when the executor starts, and after a failed init the
  // flag stays 0 and the next call tries again.
  if (!c->executorStarted) {
    c->executor.settings.callerParticipates = 1;
    if (ParallelExecutor_init(&c->executor, 16, 16) != VNR_OK) return VNR_ERROR_GENERIC;
    c->executorStarted = 1;
  }
  ImageProc_setParallelExecutor(&c->imageProc, &c->executor);
  Image* out = &c->outputImage;
  Image* res = &c->resultImage;
  const bool neutral = c->gain == 100 && c->gamma == 0 && c->saturation == 100;
  const bool sharpen = c->unsharpWeight != 100;
  // Three routes: without scaling the result is enhanced straight into the output; with scaling
  // and nothing to correct or sharpen it is scaled straight into the output; otherwise it is
  // scaled into the aligned image first, which is free to serve as scratch because render rewrites
  // it for each frame it aligns.
  if (c->autoScaling == 0) {
    st = enhance_into(c, out, res);
  } else if (neutral && !sharpen) {
    st = ImageStab3_autoScaling(&c->core, out, res);
  } else {
    st = ImageStab3_autoScaling(&c->core, &c->alignedImage, res);
    if (st == VNR_OK) st = enhance_into(c, out, &c->alignedImage);
  }
  if (st != VNR_OK) return VNR_ERROR_GENERIC;
  // Sharpening comes last and works in place on the output, so the merged result stays
  // unsharpened. The weight is a percentage: 150 is passed as 1.5, and 100 skips the step.
  if (sharpen) ImageProc_filterAdaSharp7x7_uint8(&c->imageProc, out, out, 0.9, 0.7, c->unsharpWeight / 100.0);
  c->status |= kIs3Enhanced;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_shrinkImage(velnor_ImageStabilizer3* handle,
                                                          const velnor_ImageData* small,
                                                          const velnor_ImageData* large) {
  Ctx* c = context_of(handle);
  if (c == nullptr) return VNR_ERROR_PARAM;
  const int32_t F = c->resultImage.format;
  // The large image must be exactly twice the small one in both directions. The doubling is done
  // in 64 bits so that a huge width cannot wrap into a match.
  if (!good_descriptor(small, F) || !good_descriptor(large, F) ||
      int64_t(large->width) != 2 * int64_t(small->width) ||
      int64_t(large->height) != 2 * int64_t(small->height))
    return VNR_ERROR_PARAM;
  // Allowed only before start, because the call attaches the result and frame images to the
  // caller's buffers and would otherwise displace the image being merged.
  ErrorCode st = enter(handle, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  if (!run_format(F)) return VNR_ERROR_GENERIC;
  if (IF_initImage(&c->resultImage, small, F) != VNR_OK || IF_initImage(&c->frameImage, large, F) != VNR_OK)
    return VNR_ERROR_GENERIC;
  st = ImageStab3_shrink2(&c->core, &c->resultImage, &c->frameImage);
  return st == VNR_OK ? VNR_OK : VNR_ERROR_GENERIC;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getSharpness(velnor_ImageStabilizer3*, const velnor_ImageData*,
                                                           int32_t*) {
  return VNR_ERROR_UNSUPPORTED;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getAccumBlockSizeAndNum(velnor_ImageStabilizer3* handle,
                                                                      int32_t* blockSize, int32_t* blocksX,
                                                                      int32_t* blocksY) {
  Ctx* c = context_of(handle);
  if (c == nullptr || blockSize == nullptr || blocksX == nullptr || blocksY == nullptr)
    return VNR_ERROR_PARAM;
  // Block counts round up so that a partial block at the right or bottom edge is counted: width
  // 1002 with block size 16 gives (1002 + 15) / 16 = 63.
  const int32_t s = c->core.ghostBlockSize;
  // Before start no block size is settled.
  if (s <= 0) return VNR_ERROR_STATE;
  *blockSize = s;
  *blocksX = int32_t((int64_t(c->resultImage.width) + s - 1) / s);
  *blocksY = int32_t((int64_t(c->resultImage.height) + s - 1) / s);
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_outputAccumMap(velnor_ImageStabilizer3* handle,
                                                             uint8_t* buffer) {
  Ctx* c = context_of(handle);
  if (c == nullptr) return VNR_ERROR_PARAM;
  return ImageStab3_outputAccumMap(buffer, &c->core) == VNR_OK ? VNR_OK : VNR_ERROR_GENERIC;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setImageFormat(velnor_ImageStabilizer3* handle,
                                                             const char* formatName) {
  Ctx* c;
  const ErrorCode st = enter(handle, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  if (formatName == nullptr) return VNR_ERROR_PARAM;
  const int32_t id = Image_getImageFormat(formatName);
  if (!run_format(id)) return VNR_ERROR_UNSUPPORTED;
  // Only the format field changes here. start and shrinkImage read it to interpret the caller's
  // planes, so it must be set before either of them.
  c->resultImage.format = id;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getImageFormat(velnor_ImageStabilizer3* handle, char* buffer,
                                                             int32_t size) {
  Ctx* c;
  const ErrorCode st = enter(handle, c, kIs3Initialised, 0);
  if (st != VNR_OK) return st;
  if (buffer == nullptr || size < 1) return VNR_ERROR_PARAM;
  const char* name =
      c->resultImage.format == IMAGE_FORMAT_NONE ? nullptr : Image_getImageFormatStr(c->resultImage.format);
  if (name == nullptr) return VNR_ERROR_SYSTEM;
  int32_t i = 0;
  // Copies at most size - 1 characters to leave room for the terminator, so a long name is cut
  // short without an error. A size of 1 yields an empty string.
  for (; i < size - 1 && name[i] != '\0'; ++i) buffer[i] = name[i];
  buffer[i] = '\0';
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setDetectionRect(velnor_ImageStabilizer3* h,
                                                               const velnor_Rect* r) {
  return set_rect(h, r, &Ctx::detectionRect);
}
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getDetectionRect(velnor_ImageStabilizer3* h, velnor_Rect* r) {
  return get_rect(h, r, &Ctx::detectionRect);
}
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setMarginOfMotion(velnor_ImageStabilizer3* h,
                                                                const velnor_Rect* r) {
  // Margins pass through the same rounding and the same test as a real rectangle, so {16, 16, 16,
  // 16} is refused because right must exceed left and bottom must exceed top.
  return set_rect(h, r, &Ctx::marginRect);
}
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getMarginOfMotion(velnor_ImageStabilizer3* h, velnor_Rect* r) {
  return get_rect(h, r, &Ctx::marginRect);
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setGammaCorrection(velnor_ImageStabilizer3* h, int32_t gamma,
                                                                 int32_t shadow, int32_t highlight) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  // Shadow must lie strictly below highlight and both within 0..100, which also makes the
  // narrowing to uint8_t lossless. A refused call changes none of the three values.
  if (gamma < 0 || gamma > 500 || shadow < 0 || shadow >= highlight || highlight > 100)
    return VNR_ERROR_PARAM;
  c->gamma = gamma;
  c->shadowRatio = uint8_t(shadow);
  c->highlightRatio = uint8_t(highlight);
  return VNR_OK;
}
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getGammaCorrection(velnor_ImageStabilizer3* h, int32_t* gamma,
                                                                 int32_t* shadow, int32_t* highlight) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, 0);
  if (st != VNR_OK) return st;
  if (gamma == nullptr || shadow == nullptr || highlight == nullptr) return VNR_ERROR_PARAM;
  *gamma = c->gamma;
  *shadow = c->shadowRatio;
  *highlight = c->highlightRatio;
  return VNR_OK;
}

VNR_IS3_API ErrorCode velnor_ImageStabilizer3_setFinestSize(velnor_ImageStabilizer3* h, int32_t width,
                                                            int32_t height) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, kIs3Started);
  if (st != VNR_OK) return st;
  if (width < 1 || height < 1) return VNR_ERROR_PARAM;
  c->finestWidth = width;
  c->finestHeight = height;
  return VNR_OK;
}
VNR_IS3_API ErrorCode velnor_ImageStabilizer3_getFinestSize(velnor_ImageStabilizer3* h, int32_t* width,
                                                            int32_t* height) {
  Ctx* c;
  const ErrorCode st = enter(h, c, kIs3Initialised, 0);
  if (st != VNR_OK) return st;
  if (width == nullptr || height == nullptr) return VNR_ERROR_PARAM;
  *width = c->finestWidth;
  *height = c->finestHeight;
  return VNR_OK;
}

// Generates a setter and getter pair for one context field. The test is an expression in x, and
// the unary plus turns the lambda into the plain function pointer that set_value takes.
#define VNR_IS3_SETTING(Name, field, test)                                                          \
  VNR_IS3_API ErrorCode velnor_ImageStabilizer3_set##Name(velnor_ImageStabilizer3* h, int32_t v) {  \
    return set_value(                                                                               \
        h, v, &Ctx::field, +[](int32_t x) -> bool { return test; });                                \
  }                                                                                                 \
  VNR_IS3_API ErrorCode velnor_ImageStabilizer3_get##Name(velnor_ImageStabilizer3* h, int32_t* v) { \
    return get_value(h, v, &Ctx::field);                                                            \
  }
// These ranges protect the table look-ups in reflectParams: levels 0..7 fit the eight columns, and
// the luma and chroma noise levels stop earlier, at 4 and 3. The largest gain, 25500 percent,
// becomes 8355840 in Q15, well inside int32_t.
VNR_IS3_SETTING(DoF, dof, x == 2 || x == 4 || x == 6)
VNR_IS3_SETTING(ObjBlurLevel, objBlurLevel, x >= 0 && x <= 7)
VNR_IS3_SETTING(RotationLevel, rotationLevel, x >= 0 && x <= 7)
VNR_IS3_SETTING(HighFreqLevel, highFreqLevel, x >= 0 && x <= 7)
VNR_IS3_SETTING(FeaturelessLevel, featurelessLevel, x >= 0 && x <= 7)
VNR_IS3_SETTING(Gain, gain, x >= 0 && x <= 25500)
VNR_IS3_SETTING(SaturationCorrection, saturation, x >= 1 && x <= 25500)
VNR_IS3_SETTING(ObjBlurCorrectionLevel, objBlurCorrectionLevel, x >= 0 && x <= 7)
VNR_IS3_SETTING(ObjBlurBlockSize, objBlurBlockSize, x == 4 || x == 8 || x == 16)
VNR_IS3_SETTING(ShrinkRatio, shrinkRatio, x >= 1 && x <= 254)
VNR_IS3_SETTING(LumaNoiseReductionLevel, lumaNoiseLevel, x >= 0 && x <= 4)
VNR_IS3_SETTING(ChromaNoiseReductionLevel, chromaNoiseLevel, x >= 0 && x <= 3)
VNR_IS3_SETTING(LumaNoiseReductionType, lumaNoiseType, x >= 0 && x <= 3)
VNR_IS3_SETTING(ChromaNoiseReductionType, chromaNoiseType, x >= 0 && x <= 3)
VNR_IS3_SETTING(RemoveSpikeNoise, removeSpikeNoise, x == 0 || x == 1)
VNR_IS3_SETTING(UnSharpMaskWeight, unsharpWeight, x >= 0 && x <= 1200)
VNR_IS3_SETTING(AutoScaling, autoScaling, x == 0 || x == 1)
#undef VNR_IS3_SETTING

}  // extern "C"

#endif
