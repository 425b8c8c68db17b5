/*
 * Wraps the night-portrait core in a C interface whose whole state lives in one buffer supplied by
 * the caller. Initialising lays a context record at the front of that buffer and gives the
 * remaining bytes to the memory environment used by the core and its images. Settings collect in
 * the context and are copied into the core by start, which also attaches the images. From there
 * the steps run as start, detectMotion, align, createBlendMask and blend; a step that succeeds
 * sets a status bit, and the next step refuses to run without it. Failures from detectMotion
 * onwards also gather in a separate merge status, and merge runs the whole chain in one call.
 */
#include <initializer_list>

#include "engines/nightportrait/night_portrait_interface.h"

#include "image/image_if.h"
#include "runtime/context_guard.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Level tables, by level 0..7.
constexpr int32_t kRotationThreshold[8] = {-1, 4192, 2048, 1024, 768, 512, 256, 0};
// Level 0 holds -1, which turns the test off. Initialising leaves this level and the rotation
// level at 0, so both tests stay off until a caller raises them.
constexpr int32_t kFeaturelessThreshold[8] = {-1, 50, 100, 150, 200, 300, 500, 2000};
// Q15 values: level 3, the default, is 32768 or exactly 1.0. Neighbouring levels differ by a
// factor of about 1.37, from 0.39 at level 0 to 3.5 at level 7.
constexpr int32_t kSmoothnessExponent[8] = {12805, 17515, 23957, 32768, 44819, 61303, 83849, 114687};
// Q15 values that fall as the level rises: 49152 is 1.5 at level 0, and the default level 3 gives
// 1035, about 0.03. From level 1 on, each entry is roughly a third of the one before.
constexpr int32_t kForegroundCoefficient[8] = {49152, 10354, 3276, 1035, 327, 103, 32, 10};

// Fixed allowance added to every reported buffer size. It lies past the context bytes, so it
// becomes part of the memory handed to the environment.
constexpr int32_t kNpExtraBytes = 262144;

// A range test, so it depends on the order of the format enumerators: a format added between these
// two bounds is accepted here without further change.
bool format_ok(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

// Does no checking of its own; guard tests both pointers before calling it.
NightPortraitContext* context_of(velnor_NightPortrait* h) {
  return static_cast<NightPortraitContext*>(h->context);
}

// VNR_OK when the context carries the marker and the check word of this handle's address.
ErrorCode guard(velnor_NightPortrait* h, NightPortraitContext** out) {
  // A finalised handle ends here too, because finalize clears its context pointer.
  if (h == nullptr || h->context == nullptr) return VNR_ERROR_PARAM;
  NightPortraitContext* c = context_of(h);
  // The check word depends on the address of the handle, so a handle structure copied to another
  // place in memory is refused even though its context pointer is still good. The output pointer
  // is written only on success, so callers must not use it after an error.
  if (c->marker != kContextMarker || c->check != context_check_word(h)) return VNR_ERROR_STATE;
  *out = c;
  return VNR_OK;
}

// True only when all the requested bits are set, which lets callers test several steps at once by
// combining their bits.
bool has(const NightPortraitContext* c, uint32_t bits) {
  return (c->status & bits) == bits;
}
// kNpStarted is set by a successful start and stays set until finalize clears the record. Settings
// guarded by this are therefore frozen after start, and a second start needs a new initialise. A
// start that fails leaves the bit clear and may be repeated.
bool before_start(const NightPortraitContext* c) {
  return has(c, kNpInitialised) && !has(c, kNpStarted);
}

// Checks the first plane only; the number of further planes depends on the format, which is not
// known here.
bool frame_ok(const velnor_ImageData* d) {
  return d != nullptr && d->width > 0 && d->height > 0 && d->planes.plane[0] != nullptr;
}

// Re-initialises an image to size zero with no data and no format. The status is dropped because
// the callers are already cleaning up.
void reset(Image* im) {
  (void)Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

// Rounds a rectangle inward as the rectangle setters store it.
ErrorCode round_rect(const velnor_Rect* in, velnor_Rect* out) {
  // A null rectangle is the way to clear the setting. An explicit all-zero rectangle is refused
  // below, since its right edge does not exceed its left.
  if (in == nullptr) {
    *out = velnor_Rect{0, 0, 0, 0};
    return VNR_OK;
  }
  // Left and top round up, right and bottom round down, horizontally to multiples of 4 and
  // vertically to even numbers, so the result never grows beyond the input. For example {5, 3, 18,
  // 9} becomes {8, 4, 16, 8}. The 64-bit arithmetic keeps the additions from overflowing near
  // INT32_MAX.
  const int64_t l = (int64_t(in->left) + 3) & ~int64_t(3), t = (int64_t(in->top) + 1) & ~int64_t(1);
  const int64_t r = int64_t(in->right) & ~int64_t(3), b = int64_t(in->bottom) & ~int64_t(1);
  // Tested after rounding, so a narrow rectangle can vanish: left 5 and right 11 both become 8 and
  // are refused. A left edge of -3 rounds up to 0 and passes, while -4 stays negative and fails.
  if (l < 0 || t < 0 || r <= l || b <= t || l > INT32_MAX || t > INT32_MAX) return VNR_ERROR_PARAM;
  *out = velnor_Rect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
  return VNR_OK;
}

using LevelField = uint8_t NightPortraitContext::*;
using SizeField = int32_t NightPortraitContext::*;
using RectField = velnor_Rect NightPortraitContext::*;

// The context of a handle for a setting that may change only before the first frame.
ErrorCode guard_before_start(velnor_NightPortrait* h, NightPortraitContext** c) {
  const ErrorCode g = guard(h, c);
  if (g != VNR_OK) return g;
  return before_start(*c) ? VNR_OK : VNR_ERROR_STATE;
}

// The context of a handle for a value that exists once the handle is initialised.
ErrorCode guard_initialised(velnor_NightPortrait* h, NightPortraitContext** c) {
  const ErrorCode g = guard(h, c);
  if (g != VNR_OK) return g;
  return has(*c, kNpInitialised) ? VNR_OK : VNR_ERROR_STATE;
}

// Reads a field of an initialised handle's context.
template <class F, class Out>
ErrorCode get_field(velnor_NightPortrait* h, F NightPortraitContext::*field, Out* out) {
  // Null pointers are reported as a parameter error before the state of the handle is looked at.
  if (h == nullptr || h->context == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  NightPortraitContext* c;
  const ErrorCode g = guard_initialised(h, &c);
  if (g != VNR_OK) return g;
  *out = c->*field;
  return VNR_OK;
}

// The state is checked before the level, so an out-of-range level after start yields
// VNR_ERROR_STATE. The limit of 7 matches the last index of the level tables and also makes the
// narrowing to uint8_t lossless.
ErrorCode set_level(velnor_NightPortrait* h, LevelField field, uint32_t level) {
  NightPortraitContext* c;
  const ErrorCode g = guard_before_start(h, &c);
  if (g != VNR_OK) return g;
  if (level > 7) return VNR_ERROR_PARAM;
  c->*field = uint8_t(level);
  return VNR_OK;
}

// Unlike levels and rectangles, sizes are accepted after start as well, where only the context's
// value changes.
ErrorCode set_size(velnor_NightPortrait* h, SizeField field, int32_t size) {
  NightPortraitContext* c;
  const ErrorCode g = guard_initialised(h, &c);
  if (g != VNR_OK) return g;
  // Zero is stored without complaint here; start is where it is refused.
  if (size < 0) return VNR_ERROR_PARAM;
  c->*field = size;
  return VNR_OK;
}

// Stores the rounded rectangle, so the getter may return something smaller than the caller passed.
// When rounding fails the earlier rectangle is kept.
ErrorCode set_rect(velnor_NightPortrait* h, RectField field, const velnor_Rect* rect) {
  NightPortraitContext* c;
  const ErrorCode g = guard_before_start(h, &c);
  if (g != VNR_OK) return g;
  velnor_Rect r;
  const ErrorCode st = round_rect(rect, &r);
  if (st != VNR_OK) return st;
  c->*field = r;
  return VNR_OK;
}

// Keeps the pointer and copies nothing, so the caller's structure must still exist when start
// reads it. The dimensions are compared in start, because the output size is unknown until then.
ErrorCode set_buffer(velnor_NightPortrait* h, const velnor_ImageData* NightPortraitContext::*field,
                     const velnor_ImageData* d) {
  if (h == nullptr || h->context == nullptr || d == nullptr) return VNR_ERROR_PARAM;
  NightPortraitContext* c;
  const ErrorCode g = guard_before_start(h, &c);
  if (g != VNR_OK) return g;
  if (d->planes.plane[0] == nullptr) return VNR_ERROR_PARAM;
  c->*field = d;
  return VNR_OK;
}

// Byte count of the work buffer in 64 bits: 0 when it does not fit a signed 32-bit count.
int32_t buffer_size(int32_t width, int32_t height, const char* name, int32_t flags) {
  if (width < 1 || height < 1 || name == nullptr) return 0;
  const int32_t f = Image_getImageFormat(name);
  if (!format_ok(f)) return 0;
  // The core returns 0 for a size its detector cannot take, and that 0 is passed on as the result.
  const int64_t core = NightPortrait_getBufferSize(width, height, 2, f);
  if (core < 1) return 0;
  int64_t total = core + kNpContextBytes + kNpExtraBytes;
  // Bit 0 leaves out the aligned image, for callers that supply it through setAlignedImageBuffer.
  // It has the same size and format as a frame.
  if ((flags & 1) == 0) {
    const int64_t frame = image_size(width, height, f, IMAGE_SIZE_BYTES);
    if (frame >= kImageSizeTooBig) return 0;
    total += frame;
  }
  // Bit 1 leaves out the blend mask, for callers that supply it through setBlendMaskBuffer. The
  // mask takes one byte per pixel, so a 4000 x 3000 frame adds 12000000 bytes.
  if ((flags & 2) == 0) total += int64_t(width) * height;
  return total > INT32_MAX ? 0 : int32_t(total);
}

// The values start copies into the core: the core's own once copied, else the context's.
void sizes_in_use(const NightPortraitContext* c, int32_t* mvecFinest, int32_t* finest, int32_t* coarsest) {
  // Start must validate the same numbers that the core is going to use, and it copies the settings
  // only after that validation.
  if (has(c, kNpSettingsCopied)) {
    *mvecFinest = c->core.mvecFinestSize;
    *finest = c->core.multiResoFinestSize;
    *coarsest = c->core.multiResoCoarsestSize;
  } else {
    *mvecFinest = c->mvecFinestSize;
    *finest = c->multiResoFinestSize;
    *coarsest = c->multiResoCoarsestSize;
  }
}

// The levels become table values here, so the core never sees a level. Masking with 7 keeps the
// index inside the eight entries.
void copy_settings(NightPortraitContext* c) {
  NightPortrait& np = c->core;
  np.detectionRect = c->detectionRect;
  np.marginRect = c->marginRect;
  np.mvecFinestSize = c->mvecFinestSize;
  np.mvecCoarsestSize = c->mvecCoarsestSize;
  np.multiResoFinestSize = c->multiResoFinestSize;
  np.multiResoCoarsestSize = c->multiResoCoarsestSize;
  np.rotationThreshold = kRotationThreshold[c->rotationLevel & 7];
  np.featurelessThreshold = kFeaturelessThreshold[c->featurelessLevel & 7];
  np.smoothnessExponent = kSmoothnessExponent[c->smoothnessLevel & 7];
  np.foregroundCoefficient = kForegroundCoefficient[c->foregroundLevel & 7];
}

// Adds kNpInitialised to whatever is needed, so passing 0 asks for an initialised handle only.
ErrorCode step_guard(velnor_NightPortrait* h, NightPortraitContext** c, uint32_t needed) {
  const ErrorCode g = guard(h, c);
  if (g != VNR_OK) return g;
  if (!has(*c, kNpInitialised | needed)) return VNR_ERROR_STATE;
  return VNR_OK;
}

}  // namespace

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::VNR_INSTANCE;
using vnr::context_check_word;
using vnr::kContextMarker;

extern "C" {

const char* velnor_NightPortrait_getVersion(void) {
  return "Velnor NightPortrait 1.4 2014/06/20";
}

// The flags say which images the caller will supply: 1 for the aligned image, 2 for the mask, 3
// for both. Set a flag only if the matching buffer is really attached before start.
int32_t velnor_NightPortrait_getBufferSizeCustom(int32_t width, int32_t height, const char* formatName,
                                                 int32_t flags) {
  return buffer_size(width, height, formatName, flags);
}

// Flags of 0 count both the aligned image and the mask, which suits a caller that attaches
// neither.
int32_t velnor_NightPortrait_getBufferSize(int32_t width, int32_t height, const char* formatName) {
  return buffer_size(width, height, formatName, 0);
}

// The caller owns the buffer and must keep it until finalize, since the context and the
// environment's memory both lie inside it.
ErrorCode velnor_NightPortrait_initialize(velnor_NightPortrait* handle, void* buffer, int32_t size) {
  if (handle == nullptr) return VNR_ERROR_PARAM;
  // Cleared first, so after any failure below the handle holds no context and later calls return
  // VNR_ERROR_PARAM.
  handle->context = nullptr;
  if (buffer == nullptr || size < 1) return VNR_ERROR_PARAM;
  if (size < kNpContextBytes) return VNR_ERROR_SYSTEM;
  uint8_t* base = static_cast<uint8_t*>(buffer);
  // The cleared bytes supply the defaults not set below: null image buffers, empty rectangles, and
  // level 0 for the rotation and featureless tests.
  mem_set(base, 0, uint32_t(kNpContextBytes));
  NightPortraitContext* c = vnr::context_in_buffer<NightPortraitContext>(base);
  if (static_cast<int32_t>(construct_Environment(&c->env, base + kNpContextBytes, size - kNpContextBytes)) <
      0)
    return VNR_ERROR_SYSTEM;
  ErrorCode st = construct_NightPortrait(&c->core, &c->env);
  // Combining the codes shows only whether something failed, which is why the failure is returned
  // as VNR_ERROR_GENERIC and not as one of the individual codes.
  for (Image& im : c->images) st |= construct_Image(&im, &c->env);
  if (st != VNR_OK) {
    // Undone in reverse order of construction, with the environment last because the images and
    // the core were constructed on it.
    for (Image& im : c->images) reset(&im);
    (void)destruct_NightPortrait(&c->core);
    (void)destruct_Environment(&c->env);
    mem_set(base, 0, uint32_t(kNpContextBytes));
    return VNR_ERROR_GENERIC;
  }
  c->images[kNpOutput].format = IMAGE_FORMAT_NONE;
  c->smoothnessLevel = 3;
  c->foregroundLevel = 3;
  c->mvecFinestSize = 1440;
  c->mvecCoarsestSize = 128;
  c->multiResoFinestSize = 800;
  c->multiResoCoarsestSize = 128;
  c->check = context_check_word(handle);
  c->status = kNpInitialised;
  c->mergeStatus = 0;
  // The marker and the handle's pointer come last, so guard can accept the handle only once
  // everything else is in place.
  c->marker = kContextMarker;
  handle->context = c;
  return VNR_OK;
}

// Allowed at any stage after initialise, whether or not a merge was started. The buffer itself is
// not freed.
ErrorCode velnor_NightPortrait_finalize(velnor_NightPortrait* handle) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, 0);
  if (g != VNR_OK) return g;
  // The images and the core must go before the environment they were constructed with.
  for (int32_t i : {kNpFrame1, kNpFrame2, kNpAlignedImage, kNpMask}) reset(&c->images[i]);
  (void)destruct_NightPortrait(&c->core);
  if (static_cast<int32_t>(destruct_Environment(&c->env)) < 0) return VNR_ERROR_SYSTEM;
  // The record only: the reserved bytes around it stay as initialise cleared them.
  mem_set(c, 0, uint32_t(sizeof *c));
  handle->context = nullptr;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_setImageFormat(velnor_NightPortrait* handle, const char* formatName) {
  if (handle == nullptr || handle->context == nullptr || formatName == nullptr) return VNR_ERROR_PARAM;
  NightPortraitContext* c;
  const ErrorCode g = guard_before_start(handle, &c);
  if (g != VNR_OK) return g;
  const int32_t f = Image_getImageFormat(formatName);
  if (!format_ok(f)) return VNR_ERROR_UNSUPPORTED;
  // The output image's format field doubles as storage for this setting. Start reads it back and
  // uses it for the output, both frames and the aligned image.
  c->images[kNpOutput].format = f;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_getImageFormat(velnor_NightPortrait* handle, char* buffer, int32_t length) {
  if (handle == nullptr || handle->context == nullptr || buffer == nullptr) return VNR_ERROR_PARAM;
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, 0);
  if (g != VNR_OK) return g;
  // A length below 1 leaves no room even for the terminator.
  if (length < 1) return VNR_ERROR_PARAM;
  const char* name = Image_getImageFormatStr(c->images[kNpOutput].format);
  if (name == nullptr) return VNR_ERROR_SYSTEM;
  int32_t n = 0;
  // A name that does not fit is cut short and still reported as VNR_OK: a length of 4 yields at
  // most three characters and the terminator.
  while (n < length - 1 && name[n] != '\0') {
    buffer[n] = name[n];
    ++n;
  }
  buffer[n] = '\0';
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_setDetectionRect(velnor_NightPortrait* handle, const velnor_Rect* rect) {
  return set_rect(handle, &NightPortraitContext::detectionRect, rect);
}
ErrorCode velnor_NightPortrait_getDetectionRect(velnor_NightPortrait* handle, velnor_Rect* rect) {
  return get_field(handle, &NightPortraitContext::detectionRect, rect);
}
ErrorCode velnor_NightPortrait_setMarginOfMotion(velnor_NightPortrait* handle, const velnor_Rect* rect) {
  return set_rect(handle, &NightPortraitContext::marginRect, rect);
}
ErrorCode velnor_NightPortrait_getMarginOfMotion(velnor_NightPortrait* handle, velnor_Rect* rect) {
  return get_field(handle, &NightPortraitContext::marginRect, rect);
}

ErrorCode velnor_NightPortrait_setRotationLevel(velnor_NightPortrait* handle, uint32_t level) {
  return set_level(handle, &NightPortraitContext::rotationLevel, level);
}
ErrorCode velnor_NightPortrait_getRotationLevel(velnor_NightPortrait* handle, uint32_t* level) {
  return get_field(handle, &NightPortraitContext::rotationLevel, level);
}
ErrorCode velnor_NightPortrait_setFeaturelessLevel(velnor_NightPortrait* handle, uint32_t level) {
  return set_level(handle, &NightPortraitContext::featurelessLevel, level);
}
ErrorCode velnor_NightPortrait_getFeaturelessLevel(velnor_NightPortrait* handle, uint32_t* level) {
  return get_field(handle, &NightPortraitContext::featurelessLevel, level);
}
ErrorCode velnor_NightPortrait_setMergeSmoothnessLevel(velnor_NightPortrait* handle, uint32_t level) {
  return set_level(handle, &NightPortraitContext::smoothnessLevel, level);
}
ErrorCode velnor_NightPortrait_getMergeSmoothnessLevel(velnor_NightPortrait* handle, uint32_t* level) {
  return get_field(handle, &NightPortraitContext::smoothnessLevel, level);
}
ErrorCode velnor_NightPortrait_setForegroundDetectionLevel(velnor_NightPortrait* handle, uint32_t level) {
  return set_level(handle, &NightPortraitContext::foregroundLevel, level);
}
ErrorCode velnor_NightPortrait_getForegroundDetectionLevel(velnor_NightPortrait* handle, uint32_t* level) {
  return get_field(handle, &NightPortraitContext::foregroundLevel, level);
}

ErrorCode velnor_NightPortrait_setMvecFinestSize(velnor_NightPortrait* handle, int32_t size) {
  return set_size(handle, &NightPortraitContext::mvecFinestSize, size);
}
ErrorCode velnor_NightPortrait_setMvecCoarsestSize(velnor_NightPortrait* handle, int32_t size) {
  return set_size(handle, &NightPortraitContext::mvecCoarsestSize, size);
}
ErrorCode velnor_NightPortrait_setMultiResoFinestSize(velnor_NightPortrait* handle, int32_t size) {
  return set_size(handle, &NightPortraitContext::multiResoFinestSize, size);
}
ErrorCode velnor_NightPortrait_setMultiResoCoarsestSize(velnor_NightPortrait* handle, int32_t size) {
  return set_size(handle, &NightPortraitContext::multiResoCoarsestSize, size);
}

ErrorCode velnor_NightPortrait_setBlendMaskBuffer(velnor_NightPortrait* handle,
                                                  const velnor_ImageData* mask) {
  return set_buffer(handle, &NightPortraitContext::maskBuffer, mask);
}
ErrorCode velnor_NightPortrait_setAlignedImageBuffer(velnor_NightPortrait* handle,
                                                     const velnor_ImageData* image) {
  return set_buffer(handle, &NightPortraitContext::alignedBuffer, image);
}

// Checks everything it can before touching an image, so those early errors leave nothing to undo.
ErrorCode velnor_NightPortrait_start(velnor_NightPortrait* handle, const velnor_ImageData* output,
                                     const velnor_ImageData* frame1, const velnor_ImageData* frame2) {
  if (handle == nullptr || handle->context == nullptr) return VNR_ERROR_PARAM;
  if (!frame_ok(output) || !frame_ok(frame1) || !frame_ok(frame2)) return VNR_ERROR_PARAM;
  NightPortraitContext* c;
  const ErrorCode g = guard_before_start(handle, &c);
  if (g != VNR_OK) return g;
  // The core reads both frames over the output's size.
  const int32_t W = output->width, H = output->height;
  if (frame1->width != W || frame1->height != H || frame2->width != W || frame2->height != H)
    return VNR_ERROR_PARAM;
  Image* im = c->images;
  const int32_t f = im[kNpOutput].format;
  if (!format_ok(f)) return VNR_ERROR_UNSUPPORTED;
  // Sizes of 0 and sizes that need more than 16 mask levels cannot be processed.
  int32_t mvecFinest, finest, coarsest, r, levels;
  sizes_in_use(c, &mvecFinest, &finest, &coarsest);
  // The divisor and the level count are only by-products here; the call is made for its verdict on
  // the sizes.
  if (mvecFinest < 1 || !night_portrait_levels(W, H, finest, coarsest, &r, &levels)) return VNR_ERROR_PARAM;

  // Attach the images; on a failure detach what this call attached, in reverse order.
  int32_t attached = 0;
  // The attached count is the index, in the order output, frame 1, frame 2, mask, of the image
  // being worked on; at 4 it is the aligned image's turn. The clean-up below relies on this order.
  ErrorCode st = IF_initImage(&im[kNpOutput], output, f);
  if (st == VNR_OK) {
    ++attached;
    st = IF_initImage(&im[kNpFrame1], frame1, f);
  }
  if (st == VNR_OK) {
    ++attached;
    st = IF_initImage(&im[kNpFrame2], frame2, f);
  }
  if (st == VNR_OK) {
    ++attached;
    const velnor_ImageData* m = c->maskBuffer;
    if (m != nullptr) {
      // A supplied mask must match the output size exactly; without one, the image is set up with
      // no data pointer.
      st = (m->width == W && m->height == H) ? IF_initImage(&im[kNpMask], m, IMAGE_FORMAT_UINT8)
                                             : VNR_ERROR_PARAM;
    } else {
      st = Image_init(&im[kNpMask], W, H, nullptr, IMAGE_FORMAT_UINT8);
    }
  }
  if (st == VNR_OK) {
    ++attached;
    const velnor_ImageData* a = c->alignedBuffer;
    if (a != nullptr) {
      st = (a->width == W && a->height == H) ? IF_initImage(&im[kNpAlignedImage], a, f) : VNR_ERROR_PARAM;
    } else {
      st = Image_init(&im[kNpAlignedImage], W, H, nullptr, f);
    }
  }
  if (st != VNR_OK) {
    const int32_t order[4] = {kNpOutput, kNpFrame1, kNpFrame2, kNpMask};
    reset(&im[kNpAlignedImage]);
    // Starts at the image that failed, so a partly set up one is reset too. If frame 2 fails, the
    // count is 2 and the loop resets frame 2, frame 1 and the output. A count of 4 means the
    // aligned image failed; it was reset just above, and the inner test skips that index.
    for (int32_t i = attached; i >= 0; --i)
      if (i < 4) reset(&im[order[i]]);
    // Replaces the specific code, so a supplied mask or aligned image of the wrong size is
    // reported as VNR_ERROR_GENERIC too.
    return VNR_ERROR_GENERIC;
  }
  // Must come before NightPortrait_begin, which works from the core's own values.
  if ((c->status & 7) == kNpInitialised) {
    copy_settings(c);
    c->status |= kNpSettingsCopied;
  }
  // The core's status is replaced by VNR_ERROR_GENERIC, and since kNpStarted is not set, start can
  // be called again.
  if (NightPortrait_begin(&c->core, im, 2) != VNR_OK) {
    for (int32_t i : {kNpAlignedImage, kNpMask, kNpFrame2, kNpFrame1, kNpOutput}) reset(&im[i]);
    return VNR_ERROR_GENERIC;
  }
  c->status |= kNpStarted;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_detectMotion(velnor_NightPortrait* handle) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, kNpStarted);
  if (g != VNR_OK) return g;
  // Frame 1 goes first because it is the reference against which the motion of frame 2 is
  // measured.
  ErrorCode st = NightPortrait_detectMotion(&c->core, &c->images[kNpFrame1]);
  if (st == VNR_OK) st = NightPortrait_detectMotion(&c->core, &c->images[kNpFrame2]);
  if (st != VNR_OK) {
    c->mergeStatus |= VELNOR_NP_MERGE_MOTION_FAILED;
    return st;
  }
  // The detector can finish normally and still find the motion unusable. Any flag, be it rotation,
  // too few features or the margin, ends the merge here, and align stays locked because
  // kNpMotionDetected is not set.
  if (c->core.motionFlags != 0) {
    c->mergeStatus |= VELNOR_NP_MERGE_MOTION_FAILED;
    return VNR_ERROR_GENERIC;
  }
  c->status |= kNpMotionDetected;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_align(velnor_NightPortrait* handle) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, kNpMotionDetected);
  if (g != VNR_OK) return g;
  // Frame 2 is only read; the warped result goes into the separate aligned image, which the mask
  // and blend steps use in its place.
  const ErrorCode st = NightPortrait_align(&c->core, &c->images[kNpAlignedImage], &c->images[kNpFrame2]);
  if (st != VNR_OK) {
    c->mergeStatus |= VELNOR_NP_MERGE_BLEND_FAILED;
    return st;
  }
  c->status |= kNpAligned;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_createBlendMask(velnor_NightPortrait* handle) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, kNpAligned);
  if (g != VNR_OK) return g;
  // The merge status is cleared only by initialise, so one earlier failure blocks the mask even
  // when a repeat of the failed step succeeded.
  if (c->mergeStatus != 0) return VNR_ERROR_STATE;
  // The core compares the lumas of two calls, frame 1 first. The second call takes the aligned
  // image, since differences against the unwarped frame 2 would show camera motion too.
  ErrorCode st = NightPortrait_createBlendMask(&c->core, &c->images[kNpMask], &c->images[kNpFrame1]);
  if (st == VNR_OK)
    st = NightPortrait_createBlendMask(&c->core, &c->images[kNpMask], &c->images[kNpAlignedImage]);
  if (st != VNR_OK) {
    c->mergeStatus |= VELNOR_NP_MERGE_BLEND_FAILED;
    return st;
  }
  c->status |= kNpMaskBuilt;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_blend(velnor_NightPortrait* handle) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, kNpMaskBuilt);
  if (g != VNR_OK) return g;
  Image* im = c->images;
  // Two calls with the same mask, in the order the core expects: frame 1 first, then the aligned
  // frame 2 on top of it.
  ErrorCode st = NightPortrait_blend(&c->core, &im[kNpOutput], &im[kNpFrame1], &im[kNpMask]);
  if (st == VNR_OK) st = NightPortrait_blend(&c->core, &im[kNpOutput], &im[kNpAlignedImage], &im[kNpMask]);
  if (st != VNR_OK) {
    c->mergeStatus |= VELNOR_NP_MERGE_BLEND_FAILED;
    return st;
  }
  c->status |= kNpBlended;
  return VNR_OK;
}

ErrorCode velnor_NightPortrait_merge(velnor_NightPortrait* handle, const velnor_ImageData* output,
                                     const velnor_ImageData* frame1, const velnor_ImageData* frame2) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, 0);
  if (g != VNR_OK) return g;
  // Start repeats this test, but before its state check. Here it follows the guard, so a handle in
  // a bad state is reported ahead of a bad image.
  if (!frame_ok(output) || !frame_ok(frame1) || !frame_ok(frame2)) return VNR_ERROR_PARAM;
  // The steps stop at the first failure and its code is returned. Because start works once per
  // initialise, so does a successful merge.
  ErrorCode st = velnor_NightPortrait_start(handle, output, frame1, frame2);
  if (st == VNR_OK) st = velnor_NightPortrait_detectMotion(handle);
  if (st == VNR_OK) st = velnor_NightPortrait_align(handle);
  if (st == VNR_OK) st = velnor_NightPortrait_createBlendMask(handle);
  if (st == VNR_OK) st = velnor_NightPortrait_blend(handle);
  return st;
}

ErrorCode velnor_NightPortrait_getMergeStatus(velnor_NightPortrait* handle) {
  NightPortraitContext* c;
  const ErrorCode g = step_guard(handle, &c, kNpMotionDetected);
  if (g != VNR_OK) return g;
  // Shares the return value with the error codes: past the guard, the result is the set of failure
  // bits, and 0 means that no step has failed.
  return c->mergeStatus;
}

ErrorCode velnor_NightPortrait_getValidRect(velnor_NightPortrait* handle, velnor_Rect* rect) {
  if (handle == nullptr || handle->context == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  NightPortraitContext* c;
  // The rectangle is handed out only after a completed blend, although it already exists inside
  // the core by then.
  const ErrorCode g = step_guard(handle, &c, kNpBlended);
  if (g != VNR_OK) return g;
  *rect = c->core.validRect;
  return VNR_OK;
}

}  // extern "C"
