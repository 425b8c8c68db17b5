/*
 * Implements a C interface that runs a denoiser and a sharpening step on caller images, with all
 * state in one context block carved from the buffer given to initialize. Calls must run in order:
 * initialize, setImageFormat, start with the output image, reduceNoise on an input image, then
 * enhanceImage, which writes from that working image into the target. Status bits record the
 * progress and a shared guard refuses calls made too early. Settings are held in the context and
 * reach the denoiser only through a separate copying step, which start triggers.
 */
#include "engines/noisereduction/noise_reduction.h"

#include "image/image_if.h"
#include "runtime/context_guard.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Formats accepted by the size query, setImageFormat and start: the packed, planar and semi-planar 4:2:2
// and 4:2:0 layouts and the unpacked Bayer layouts.
bool format_accepted(int32_t f) {
  // The ranges rest on the order of the format ids, so an id inserted inside one of them becomes
  // accepted here without further change.
  return (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YVU420_SEMIPLANAR) ||
         (f >= IMAGE_FORMAT_BAYER8_RGGB && f <= IMAGE_FORMAT_BAYER10_UNPACKED_BGGR) ||
         (f >= IMAGE_FORMAT_BAYER12_UNPACKED_RGGB && f <= IMAGE_FORMAT_BAYER16_BGGR);
}

// Checks only the size and the first plane; further planes of planar layouts are not looked at
// here.
bool image_ok(const velnor_ImageData* d) {
  return d != nullptr && d->width > 0 && d->height > 0 && d->planes.plane[0] != nullptr;
}

// The handle, the context guard and the status bits a call needs.
ErrorCode guard(velnor_NoiseReduction* h, uint32_t bits, NoiseReductionContext** out) {
  // The context is dereferenced only after this test. The marker and the check word computed from
  // the handle then have to match before any other field is used.
  if (h == nullptr || h->context == nullptr) return VNR_ERROR_PARAM;
  NoiseReductionContext* c = static_cast<NoiseReductionContext*>(h->context);
  if (c->marker != kContextMarker || c->check != context_check_word(h)) return VNR_ERROR_STATE;
  // All requested bits must be set, not just one of them.
  if ((c->status & bits) != bits) return VNR_ERROR_STATE;
  *out = c;
  return VNR_OK;
}

// Turns the record into an empty image without planes. The format becomes NONE as well, so a
// caller that needs it must set it again.
void reset(Image* im) {
  (void)Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

// Takes the context's heap back into a temporary record, clears and frees the context block and tears
// the heap down.
ErrorCode release_context(NoiseReductionContext* c) {
  Environment env;
  // The context block lies inside the heap that its own env manages. Without this copy, clearing
  // the block would destroy the record needed to free it.
  mem_copy(&env, &c->env, uint32_t(sizeof(env)));
  mem_set(c, 0, uint32_t(sizeof(*c)));
  ErrorCode st = env_release(&env, c);
  st |= destruct_Environment(&env);
  return st;
}

// Shared setter for values in 0..hi. It changes only the context's setting, not the denoiser's
// copy.
template <typename T>
ErrorCode set_value(velnor_NoiseReduction* h, T NoiseReductionContext::*field, int32_t value, uint32_t hi) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(h, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  // The unsigned comparison also rejects negatives: -1 becomes 4294967295, which is above any
  // limit used here.
  if (uint32_t(value) > hi) return VNR_ERROR_PARAM;
  c->*field = T(value);
  return VNR_OK;
}

// Shared getter. It reads the context's setting, which can differ from what the denoiser currently
// uses if it was set after the last copy.
template <typename T>
ErrorCode get_value(velnor_NoiseReduction* h, T NoiseReductionContext::*field, int32_t* out) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(h, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  if (out == nullptr) return VNR_ERROR_PARAM;
  *out = int32_t(c->*field);
  return VNR_OK;
}

}  // namespace

// Copies the five settings into the denoiser, but only while the low three status bits equal
// kNrInitialised exactly. In any other state it changes nothing and still returns VNR_OK.
ErrorCode NoiseReduction_reflectParams(NoiseReductionContext* c) {
  if (c == nullptr) return VNR_ERROR_PARAM;
  if ((c->status & 7) != kNrInitialised) return VNR_OK;
  c->status |= kNrSettingsCopied;
  c->denoise.lumaLevel = c->lumaLevel;
  c->denoise.chromaLevel = c->chromaLevel;
  c->denoise.removeSpikeNoise = c->removeSpikeNoise;
  c->denoise.unSharpMaskThreshold = c->unSharpMaskThreshold;
  c->denoise.unSharpMaskWeight = c->unSharpMaskWeight;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::VNR_INSTANCE;
using vnr::context_check_word;
using vnr::kContextMarker;

extern "C" {

const char* velnor_NoiseReduction_getVersion(void) {
  return "Velnor NoiseReduction 1.2 2014/06/20";
}

int32_t velnor_NoiseReduction_getBufferSize(int32_t width, int32_t height, const char* formatName) {
  if (width < 1 || height < 1 || formatName == nullptr) return 0;
  if (!format_accepted(Image_getImageFormat(formatName))) return 0;
  // Width and height are only checked for being positive; the result is the same for every
  // accepted size and format.
  return DeNoise_getBufferSize() + kNrContextBytes;
}

ErrorCode velnor_NoiseReduction_initialize(velnor_NoiseReduction* handle, void* buffer, int32_t size) {
  if (handle == nullptr || buffer == nullptr || size < 1) return VNR_ERROR_PARAM;
  // The heap is first built in a local record, because the context that will own it must itself be
  // allocated from that heap.
  Environment tmp;
  NoiseReductionContext* c = nullptr;
  if (static_cast<int32_t>(construct_Environment(&tmp, buffer, size)) >= 0)
    c = static_cast<NoiseReductionContext*>(env_alloc(&tmp, kNrContextBytes));
  // Reached both when the heap could not be built and when the buffer is too small for the context
  // block.
  if (c == nullptr) {
    (void)destruct_Environment(&tmp);
    return VNR_ERROR_MALLOC;
  }
  mem_set(c, 0, uint32_t(sizeof(*c)));
  (void)construct_Environment(&c->env, nullptr, 0);
  // Moves the heap into the context, leaving the empty environment in tmp. This comes before the
  // constructions below, which are given the address of c->env.
  swap_Environment(&tmp, &c->env);
  ErrorCode st = construct_DeNoise(&c->denoise, &c->env);
  // Remembers whether the denoiser exists, since st may later hold an image failure and the
  // cleanup must destroy only what was built.
  const bool denoiseBuilt = st == VNR_OK;
  if (denoiseBuilt) st |= construct_Image(&c->target, &c->env);
  if (st == VNR_OK) st |= construct_Image(&c->working, &c->env);
  if (st != VNR_OK) {
    reset(&c->working);
    reset(&c->target);
    if (denoiseBuilt) (void)destruct_DeNoise(&c->denoise);
    (void)release_context(c);
    return VNR_ERROR_GENERIC;
  }
  // With no format chosen yet, start returns VNR_ERROR_UNSUPPORTED until setImageFormat succeeds.
  c->target.format = c->formatSetting = IMAGE_FORMAT_NONE;
  c->lumaLevel = 1;
  c->chromaLevel = 1;
  c->removeSpikeNoise = 0;
  c->unSharpMaskThreshold = 10;
  // The weight has 8 fraction bits: 655 is what the setter stores for 256 percent, (65536 + 50) /
  // 100.
  c->unSharpMaskWeight = 655;
  c->status = kNrInitialised;
  c->check = context_check_word(handle);
  c->marker = kContextMarker;
  // The handle is written only here, so a failed initialize leaves it as it was.
  handle->context = c;
  return VNR_OK;
}

ErrorCode velnor_NoiseReduction_finalize(velnor_NoiseReduction* handle) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  // The order matters: images and denoiser are taken down while their heap still exists, and
  // release_context then frees the block that holds them.
  reset(&c->working);
  reset(&c->target);
  (void)destruct_DeNoise(&c->denoise);
  (void)release_context(c);
  // Later calls on this handle now fail with VNR_ERROR_PARAM instead of following a freed pointer.
  handle->context = nullptr;
  return VNR_OK;
}

ErrorCode velnor_NoiseReduction_setImageFormat(velnor_NoiseReduction* handle, const char* formatName) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  if (formatName == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = Image_getImageFormat(formatName);
  if (!format_accepted(f)) return VNR_ERROR_UNSUPPORTED;
  c->formatSetting = f;
  // A started target keeps its layout: its planes were handed over in it.
  if ((c->status & kNrStarted) == 0) c->target.format = f;
  return VNR_OK;
}

ErrorCode velnor_NoiseReduction_getImageFormat(velnor_NoiseReduction* handle, char* buffer, int32_t size) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  if (buffer == nullptr) return VNR_ERROR_PARAM;
  // Below one byte there is no room even for the terminator: nothing is written.
  if (size < 1) return VNR_ERROR_PARAM;
  const char* name = Image_getImageFormatStr(c->formatSetting);
  if (name == nullptr) return VNR_ERROR_SYSTEM;
  int32_t n = 0;
  // A name that does not fit is cut and still reported as VNR_OK: with size 4, three characters
  // and the terminator are written.
  while (n < size - 1 && name[n] != '\0') {
    buffer[n] = name[n];
    ++n;
  }
  buffer[n] = '\0';
  return VNR_OK;
}

ErrorCode velnor_NoiseReduction_setLumaNoiseReductionLevel(velnor_NoiseReduction* handle, int32_t level) {
  return set_value(handle, &NoiseReductionContext::lumaLevel, level, 4);
}
ErrorCode velnor_NoiseReduction_getLumaNoiseReductionLevel(velnor_NoiseReduction* handle, int32_t* level) {
  return get_value(handle, &NoiseReductionContext::lumaLevel, level);
}
ErrorCode velnor_NoiseReduction_setChromaNoiseReductionLevel(velnor_NoiseReduction* handle, int32_t level) {
  return set_value(handle, &NoiseReductionContext::chromaLevel, level, 1);
}
ErrorCode velnor_NoiseReduction_getChromaNoiseReductionLevel(velnor_NoiseReduction* handle, int32_t* level) {
  return get_value(handle, &NoiseReductionContext::chromaLevel, level);
}
ErrorCode velnor_NoiseReduction_setRemoveSpikeNoise(velnor_NoiseReduction* handle, int32_t on) {
  return set_value(handle, &NoiseReductionContext::removeSpikeNoise, on, 1);
}
ErrorCode velnor_NoiseReduction_getRemoveSpikeNoise(velnor_NoiseReduction* handle, int32_t* on) {
  return get_value(handle, &NoiseReductionContext::removeSpikeNoise, on);
}
ErrorCode velnor_NoiseReduction_setUnSharpMaskThreshold(velnor_NoiseReduction* handle, int32_t threshold) {
  return set_value(handle, &NoiseReductionContext::unSharpMaskThreshold, threshold, 255);
}
ErrorCode velnor_NoiseReduction_getUnSharpMaskThreshold(velnor_NoiseReduction* handle, int32_t* threshold) {
  return get_value(handle, &NoiseReductionContext::unSharpMaskThreshold, threshold);
}
ErrorCode velnor_NoiseReduction_setUnSharpMaskWeight(velnor_NoiseReduction* handle, int32_t percent) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  // Accepts 100..500 in one test: 99 wraps round to 4294967295 and fails, 500 gives 400 and
  // passes.
  if (uint32_t(percent) - 100u > 400u) return VNR_ERROR_PARAM;
  // Converts percent to a fixed-point weight where 256 means 100 percent, rounding to nearest: 150
  // gives (38400 + 50) / 100 = 384.
  c->unSharpMaskWeight = ((percent << 8) + 50) / 100;
  return VNR_OK;
}
// Returns the stored fixed-point weight, not the percentage: after setting 150 it yields 384.
ErrorCode velnor_NoiseReduction_getUnSharpMaskWeight(velnor_NoiseReduction* handle, int32_t* weight) {
  return get_value(handle, &NoiseReductionContext::unSharpMaskWeight, weight);
}

ErrorCode velnor_NoiseReduction_start(velnor_NoiseReduction* handle, const velnor_ImageData* image) {
  // Arguments are tested before the state, so an unusable image gives VNR_ERROR_PARAM even on a
  // context the guard would refuse.
  if (handle == nullptr || handle->context == nullptr || !image_ok(image)) return VNR_ERROR_PARAM;
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrInitialised, &c);
  if (g != VNR_OK) return g;
  const int32_t f = c->formatSetting;
  if (!format_accepted(f)) return VNR_ERROR_UNSUPPORTED;
  if (IF_initImage(&c->target, image, f) != VNR_OK) {
    // The record keeps the format of this start.
    reset(&c->target);
    // reset has just put NONE here, so the format must be restored after it.
    c->target.format = f;
    return VNR_ERROR_GENERIC;
  }
  (void)NoiseReduction_reflectParams(c);
  c->status |= kNrStarted;
  return VNR_OK;
}

ErrorCode velnor_NoiseReduction_reduceNoise(velnor_NoiseReduction* handle, const velnor_ImageData* image) {
  if (handle == nullptr || handle->context == nullptr || !image_ok(image)) return VNR_ERROR_PARAM;
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrStarted, &c);
  if (g != VNR_OK) return g;
  // The image is read in the layout start bound, whatever format was set since.
  if (IF_initImage(&c->working, image, c->target.format) != VNR_OK) return VNR_ERROR_GENERIC;
  // Tests the denoiser's copies of the levels, not the context's settings. With both at 0 the
  // pixels stay untouched, yet the call succeeds and the image remains bound for enhanceImage.
  if (c->denoise.lumaLevel > 0 || c->denoise.chromaLevel > 0) {
    // Source and destination are the same record, so the caller's image is denoised in place.
    if (DeNoise_reduceNoise(&c->denoise, &c->working, &c->working) != VNR_OK) return VNR_ERROR_GENERIC;
  }
  c->status |= kNrNoiseReduced;
  return VNR_OK;
}

ErrorCode velnor_NoiseReduction_enhanceImage(velnor_NoiseReduction* handle) {
  NoiseReductionContext* c;
  const ErrorCode g = guard(handle, kNrStarted, &c);
  if (g != VNR_OK) return g;
  // The setter's lowest value, 100 percent, is stored as 256 and just passes this test.
  if (c->denoise.unSharpMaskWeight <= 255) return VNR_ERROR_GENERIC;
  // Before any reduceNoise there is no working image to read.
  if (c->working.dat0 == nullptr) return VNR_ERROR_GENERIC;
  // The enhancement reads the working image over the target's size: they must agree.
  if (c->working.width != c->target.width || c->working.height != c->target.height ||
      c->working.format != c->target.format)
    return VNR_ERROR_PARAM;
  if (Denoise_enhanceImage(&c->denoise, &c->target, &c->working) != VNR_OK) return VNR_ERROR_GENERIC;
  c->status |= kNrEnhanced;
  return VNR_OK;
}

}  // extern "C"
