// The flat interface of the HDR merge engine: the context inside the caller's work buffer, settings,
// the merge and step calls, suspend and resume, status queries and the thumbnail enlarger.
#include "velnor_lumivex.h"

#include "engines/hdr/lumivex_core.h"
#include "engines/hdr/lumivex_merge.h"
#include "hdrutil/image_size_expander.h"
#include "image/image.h"
#include "image/image_if.h"
#include "runtime/context_place.h"
#include "runtime/environment.h"
#include "runtime/memory.h"
#include "runtime/parallel_executor.h"
#include "runtime/syscall.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Places one merge context at the start of a buffer the caller owns and drives the merge core
// through plain C calls. The rest of that buffer becomes the environment handed to the images, the
// executor and the core. Later calls that touch the record test the handle first; setters store
// into the settings, and a merge copies these into the core's parameters just before it runs.
// Status bits decide which call may follow: initialise, choose a format, merge, then process or
// resume while that merge is still open, and finalise last.
constexpr uint32_t kMarker = 0x4C4D5658u;     // context marker word
// The XOR ties a context to one handle variable: a handle copied to another variable has another
// address, gives another check word and is turned away with VNR_ERROR_STATE.
constexpr uint32_t kCheckSalt = 0x9E3779B9u;  // mixed with the handle's address into the check word

// The values as the public setters store them, kept apart from the core's parameters.
// reflect_params translates them at the start of a merge, so a setter called while a merge is open
// acts on the next one. Levels stay in their public 0 to 10 form, and the getters give back
// exactly what was set.
struct Settings {
  uint32_t alignment;
  uint32_t ghostRemoval;
  uint32_t autoScaling;
  uint32_t ghostSensitivity;
  uint32_t ghostStrength;
  uint32_t failSoft;
  uint32_t smoothness;
  uint32_t mp[4];
  uint32_t reliableRate;
  uint32_t ghostRate;
  uint32_t fineMerging;
  int32_t fm[4];
  uint32_t fmSigma;
  uint32_t fmXSize;
  uint32_t fmColor[2];
  uint32_t singleColor[2];
};

}  // namespace

// The whole state of one handle, living inside the caller's buffer. It holds pointers into itself
// (inputPtrs, the core's executor, the callback record registered with env), so it must not be
// moved or copied to another address.
struct LumivexContext {
  uint32_t marker;
  Environment env;
  uint32_t status;       // bits 1, 2, 4, 8; written atomically (suspend reads it from another thread)
  uint32_t mergeStatus;  // public merge status
  int32_t format;
  Image output;
  Image inputs[10];
  Image* inputPtrs[10];
  ParallelExecutor executor;
  Lumivex core;
  ImageSizeExpander expander;
  Image thumbSrc;
  Image thumbDst;
  Settings settings;
  double zoom;
  uintptr_t check;
  velnor_SyscallCallback callback;  // the host's record, copied
};

namespace {

// The reserved context area at the start of the work buffer, which holds the record at its first address
// that suits it (runtime/context_place.h): 2216 bytes on the 32-bit target, the record and its alignment
// padding (rounded to 16) where pointers are wider.
constexpr int32_t kContextBytes = vnr::context_reserve<LumivexContext>(2216);
#if VNR_POINTER_IS_32BIT
static_assert(kContextBytes == 2216);
#endif

// Indexed by the sensitivity level. A higher level gives a lower ghost threshold, so smaller
// differences count as ghosts.
const int32_t kTabGhostSensitivity[11] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
// Q15 gains indexed by the strength level, each about 2^(1/5) times the one before: level 0 is
// 0.5, level 5 is 1.0 (32768) and level 10 is 2.0.
const int32_t kTabGhostStrength[11] = {16384, 18820, 21619, 24834, 28526, 32768,
                                       37641, 43238, 49667, 57052, 65536};
// Indexed by the smoothness level, in thousandths of an image's shorter side. The merge derives
// both the mask shrink factor and the blur radius from it.
const int32_t kTabMergeSmoothness[11] = {0, 4, 7, 15, 30, 60, 120, 250, 500, 1000, 2000};

// Both getBufferSize and setImageFormat refuse ids outside this set, so the context's format is
// one of these or IMAGE_FORMAT_NONE.
bool supported(int32_t id) {
  return id == 15 || id == 16 || id == 19 || id == 20 || (id >= 24 && id <= 28) || (id >= 36 && id <= 39);
}

// Tells the descriptor checks how many plane pointers and pitches must be filled in; entries past
// that count are not looked at.
int32_t planes_of(int32_t f) {
  return (f == 23 || f == 25 || f == 35) ? 3 : (f == 24 || f == 26 || f == 27 || f == 28) ? 2 : 1;
}

// The acquire load pairs with the releasing writes below: a thread that sees kRunning also sees
// what was written before that bit was set.
uint32_t load_status(const LumivexContext* c) {
  return __atomic_load_n(&c->status, __ATOMIC_ACQUIRE);
}
void set_bits(LumivexContext* c, uint32_t b) {
  __atomic_fetch_or(&c->status, b, __ATOMIC_ACQ_REL);
}
void clear_bits(LumivexContext* c, uint32_t b) {
  __atomic_fetch_and(&c->status, ~b, __ATOMIC_ACQ_REL);
}

// kRunning stays set for as long as a merge is open, also between steps and while it is suspended.
// kStepMode marks a merge the caller drives through process, and kSuspended one that waits for
// resume.
constexpr uint32_t kInit = 1, kRunning = 2, kSuspended = 4, kStepMode = 8;

// The handle test: a null handle pointer VNR_ERROR_PARAM; no context, no marker or a check word of
// another handle VNR_ERROR_STATE.
ErrorCode context_of(velnor_Lumivex* handle, LumivexContext** out) {
  if (handle == nullptr) return VNR_ERROR_PARAM;
  LumivexContext* c = reinterpret_cast<LumivexContext*>(*handle);
  // The marker is read only once the context pointer is known not to be null. Finalise clears the
  // record and the handle, so a finalised handle fails here too.
  if (c == nullptr || c->marker != kMarker || c->check != (reinterpret_cast<uintptr_t>(handle) ^ kCheckSalt))
    return VNR_ERROR_STATE;
  *out = c;
  return VNR_OK;
}

ErrorCode initialised(velnor_Lumivex* handle, LumivexContext** out) {
  const ErrorCode s = context_of(handle, out);
  if (s != VNR_OK) return s;
  return (load_status(*out) & kInit) ? VNR_OK : VNR_ERROR_STATE;
}

// Adapts the host's function to the environment's callback form. The context is the record copied
// into LumivexContext, not the host's own, and any non-zero result is reported as 1.
uint32_t trampoline(void* context, uint32_t mask) {
  const auto* cb = static_cast<const velnor_SyscallCallback*>(context);
  return cb->setThreadAffinityMask(cb->context, mask) != 0 ? 1u : 0u;
}

// Defaults in public units. Through the tables they become a ghost threshold of 6, a ghost gain of
// 37641 and a merge smoothness of 120.
void initial_settings(LumivexContext* c) {
  Settings& s = c->settings;
  s = Settings{};
  s.alignment = 1;
  s.ghostRemoval = 1;
  s.autoScaling = 1;
  s.ghostSensitivity = 4;
  s.ghostStrength = 6;
  s.failSoft = 1;
  s.smoothness = 6;
  s.mp[0] = 0, s.mp[1] = 128, s.mp[2] = 0, s.mp[3] = 255;
  s.reliableRate = 85;
  s.ghostRate = 50;
  s.fineMerging = 1;
  s.fm[0] = 144, s.fm[1] = 224, s.fm[2] = 32, s.fm[3] = 112;
  s.fmSigma = 100;
  s.fmXSize = 0;
  s.fmColor[0] = 8, s.fmColor[1] = 2;
  s.singleColor[0] = 8, s.singleColor[1] = 2;
  c->zoom = 1.0;
}

// 32768 / zoom rounded half to even; false when there is no usable step.
bool zoom_step(double zoom, int32_t* step) {
  // The first test already catches NaN, since a comparison with NaN is false. Zero and negative
  // zooms fail it as well.
  if (!(zoom > 0.0) || zoom != zoom || zoom > 1e300) return false;
  const double t = 32768.0 / zoom;
  // Checked before the cast, because converting a double outside the integer's range is undefined.
  // It also leaves room for the rounding increment below.
  if (!(t < 2147483647.0)) return false;
  int64_t i = int64_t(t);
  const double frac = t - double(i);
  // Zoom 3 gives 10922.67 and so 10923. Zoom 65536 gives exactly 0.5, which rounds to the even 0
  // and is then rejected as no step at all.
  if (frac > 0.5 || (frac == 0.5 && (i & 1))) ++i;
  if (i < 1 || i > INT32_MAX) return false;
  *step = int32_t(i);
  return true;
}

// Copies the settings into the core in the core's own units. It must run before Lumivex_merge,
// which already reads mergeSmoothness when it picks the mask shrink factor. The levels index the
// tables unchecked here; the setters keep them within 0 to 10.
void reflect_params(LumivexContext* c) {
  const Settings& s = c->settings;
  LumivexParams& p = c->core.params;
  p.alignment = s.alignment != 0;
  p.ghostRemoval = s.ghostRemoval != 0;
  p.ghostThreshold = kTabGhostSensitivity[s.ghostSensitivity];
  p.ghostGain = kTabGhostStrength[s.ghostStrength];
  p.mergeSmoothness = kTabMergeSmoothness[s.smoothness];
  for (int i = 0; i < 4; ++i) p.mp[i] = int32_t(s.mp[i]);
  p.fineMerging = s.fineMerging != 0;
  for (int i = 0; i < 4; ++i) p.fm[i] = s.fm[i];
  p.fmSigma = int32_t(s.fmSigma);
  p.fmXSize = int32_t(s.fmXSize);
  p.fmColorLuma = int32_t(s.fmColor[0]);
  p.fmColorChroma = int32_t(s.fmColor[1]);
  p.singleColorLuma = int32_t(s.singleColor[0]);
  p.singleColorChroma = int32_t(s.singleColor[1]);
  p.autoScaling = s.autoScaling != 0;
  p.failSoft = s.failSoft != 0;
  p.reliableRectRate = int32_t(s.reliableRate);
  p.ghostRate = int32_t(s.ghostRate);
  // The value used if zoom_step leaves step alone: 32768 is a zoom of 1.
  int32_t step = 32768;
  zoom_step(c->zoom, &step);  // the setter admits only zooms with a step
  p.zoomStep = step;
}

// Folds the core's failure bits into the public word. Bits 1, 2 and 4 pass through, bit 8 is left
// out, and anything higher collapses into the top bit: 0x12 becomes 0x80000002.
void update_merge_status(LumivexContext* c) {
  const uint32_t f = c->core.failure;
  uint32_t m = f & 7u;
  if (f & ~0xFu) m |= 0x80000000u;
  c->mergeStatus = m;
}

bool plane_ok(const velnor_ImageData* d, int32_t format) {
  for (int i = 0; i < planes_of(format); ++i)
    if (d->planes.plane[i] == nullptr) return false;
  return true;
}

bool check_merge_image(const velnor_ImageData* d, int32_t format) {
  return plane_ok(d, format);
}

// Adds the pitch test to the plane test. It asks for a pitch of at least 1 per plane and does not
// compare it with the width.
bool check_image_ex(const velnor_ImageDataEx* d, int32_t format) {
  if (!plane_ok(&d->data, format)) return false;
  for (int i = 0; i < planes_of(format); ++i)
    if (d->pitch[i] < 1) return false;
  return true;
}

// The limits match those in Lumivex_merge, so a size refused there is already refused here and
// when the buffer size is asked for.
bool size_ok(int32_t w, int32_t h) {
  return w >= 100 && w <= 8192 && h >= 100 && h <= 8192;
}

// Turns the core's result into status bits and a public code. 0 closes the merge; 1 and 8 leave
// kRunning set, since the caller must go on with process or resume. Any other code closes the
// merge and comes back with its top bit set, which keeps it apart from 0, 1 and 8.
ErrorCode finish_merge(LumivexContext* c, ErrorCode r) {
  update_merge_status(c);
  if (r == 0) {
    clear_bits(c, kRunning);
    return 0;
  }
  if (r == 1) {
    set_bits(c, kStepMode);
    return 1;
  }
  if (r == 8) {
    set_bits(c, kSuspended);
    return 8;
  }
  clear_bits(c, kRunning);
  return r | 0x80000000u;
}

// One body for both descriptor types. Everything is validated before an image is attached, so
// VNR_ERROR_PARAM leaves the images, the core and the status bits as they were.
template <typename Desc>
ErrorCode merge_common(velnor_Lumivex* handle, const Desc* output, Desc* const* frames, uint32_t count) {
  LumivexContext* c = nullptr;
  ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (c->format == IMAGE_FORMAT_NONE) return VNR_ERROR_STATE;
  // The descriptor type is told apart by its size, which works because the template is used with
  // just the two public types and they differ in size.
  constexpr bool ex = sizeof(Desc) == sizeof(velnor_ImageDataEx);
  const auto data = [](const Desc* d) -> const velnor_ImageData* {
    if constexpr (ex)
      return &d->data;
    else
      return d;
  };
  const auto check = [&](const Desc* d) {
    if constexpr (ex)
      return check_image_ex(d, c->format);
    else
      return check_merge_image(d, c->format);
  };
  if (output == nullptr) return VNR_ERROR_PARAM;
  const int32_t w = data(output)->width, h = data(output)->height;
  if (!size_ok(w, h) || !check(output)) return VNR_ERROR_PARAM;
  if (frames == nullptr || count < 1 || count > 10) return VNR_ERROR_PARAM;
  for (uint32_t i = 0; i < count; ++i) {
    const Desc* f = frames[i];
    // Frames must have exactly the output's size. The null test comes first because the others
    // read through the pointer.
    if (f == nullptr || data(f)->width != w || data(f)->height != h || !check(f)) return VNR_ERROR_PARAM;
  }
  const auto attach = [&](Image* im, const Desc* d) {
    if constexpr (ex)
      return IF_initImageEx(im, d, c->format);
    else
      return IF_initImage(im, d, c->format);
  };
  s = attach(&c->output, output);
  for (uint32_t i = 0; i < count && s == VNR_OK; ++i) {
    s = attach(&c->inputs[i], frames[i]);
    c->inputPtrs[i] = &c->inputs[i];
  }
  if (s == VNR_OK) {
    reflect_params(c);
    s = Lumivex_cleanup(&c->core);
  }
  // 1 and 8 mean "more steps" and "suspended" to finish_merge. From the setup calls they are plain
  // errors, so they are replaced before they could open a merge that never started.
  if (s != VNR_OK) return finish_merge(c, s == 1 || s == 8 ? VNR_ERROR_GENERIC : s);
  // Set before the core runs, so that a suspend from another thread is accepted during the call.
  set_bits(c, kRunning);
  const ErrorCode r = Lumivex_merge(&c->core, &c->output, c->inputPtrs, int32_t(count));
  return finish_merge(c, r);
}

// Stores one setting after a range test with both ends included. The field argument is no real
// pointer: VNR_FIELD passes an offset from the start of the context in pointer form, so it must
// not be dereferenced before the context's address is added.
template <typename T>
ErrorCode set_value(velnor_Lumivex* handle, T* field, T value, T lo, T hi) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (value < lo || value > hi) return VNR_ERROR_PARAM;
  *reinterpret_cast<T*>(reinterpret_cast<char*>(c) + reinterpret_cast<uintptr_t>(field)) = value;
  return VNR_OK;
}

// The counterpart of set_value, with the same offset in pointer form. The handle is judged before
// the out pointer, so a bad handle with a null out reports the handle's error.
template <typename T>
ErrorCode get_value(velnor_Lumivex* handle, T* field, T* out) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (out == nullptr) return VNR_ERROR_PARAM;
  *out = *reinterpret_cast<T*>(reinterpret_cast<char*>(c) + reinterpret_cast<uintptr_t>(field));
  return VNR_OK;
}

// Offset of a settings field, carried as a pointer-typed value for set_value / get_value.
#define VNR_FIELD(T, member) \
  reinterpret_cast<T*>(offsetof(LumivexContext, settings) + offsetof(Settings, member))

}  // namespace

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::VNR_INSTANCE;

extern "C" {

const char* velnor_Lumivex_getVersion(void) {
  return "Lumivex HDR merge 3.2.0 (built " __DATE__ ")";
}

// Gives the bytes that initialise needs for the context, the executor and the core at this size
// and format, or -1 for bad arguments, an unsupported format or a total that does not fit int32_t.
int32_t velnor_Lumivex_getBufferSize(int32_t width, int32_t height, const char* formatName) {
  if (!size_ok(width, height) || formatName == nullptr) return -1;
  const int32_t id = Image_getImageFormat(formatName);
  if (!supported(id)) return -1;
  // The leading 16, 16 are the same values initialise passes to ParallelExecutor_init; change them
  // together.
  const int32_t ex = ParallelExecutor_getBufferSize(16, 16, 64, 16);
  const int32_t core = Lumivex_getBufferSize(width, height, id);
  if (ex < 0 || core < 0) return -1;
  // Added in 64 bits, since the three parts can exceed INT32_MAX together even when each one fits.
  const int64_t total = int64_t(kContextBytes) + ex + core;
  return total > INT32_MAX ? -1 : int32_t(total);
}

// Builds the context from the inside out: environment, images and expander, executor, core, then
// settings. The handle is cleared early and filled in last, so after a failure past the argument
// test it is null and later calls refuse it.
ErrorCode velnor_Lumivex_initialize(velnor_Lumivex* handle, void* buffer, int32_t size, int32_t threads,
                                    const velnor_SyscallCallback* callback) {
  if (handle == nullptr || buffer == nullptr || size < 0 || threads < 0) return VNR_ERROR_PARAM;
  *handle = nullptr;
  if (size < kContextBytes) return VNR_ERROR_SYSTEM;
  // Clears the reserved area only. Fields not set below start as zero, among them mergeStatus and
  // the callback record.
  mem_set(buffer, 0, uint32_t(kContextBytes));
  auto* c = vnr::context_in_buffer<LumivexContext>(buffer);
  if (int32_t(construct_Environment(&c->env, static_cast<uint8_t*>(buffer) + kContextBytes,
                                    size - kContextBytes)) < 0)
    return VNR_ERROR_SYSTEM;
  if (callback != nullptr) {
    // A record without a function pins nothing.
    c->callback = *callback;
    if (c->callback.setThreadAffinityMask != nullptr &&
        IF_SyscallCallback_register_setThreadAffinityMask(&c->env, trampoline, &c->callback) != VNR_OK)
      return VNR_ERROR_SYSTEM;
  }
  c->format = IMAGE_FORMAT_NONE;
  // Errors are OR-ed together and tested once after the last constructor.
  ErrorCode s = construct_Image(&c->output, &c->env);
  for (int i = 0; i < 10; ++i) {
    s |= construct_Image(&c->inputs[i], &c->env);
    c->inputPtrs[i] = &c->inputs[i];
  }
  s |= construct_ImageSizeExpander(&c->expander, &c->env);
  s |= construct_Image(&c->thumbSrc, &c->env);
  s |= construct_Image(&c->thumbDst, &c->env);
  s |= construct_ParallelExecutor(&c->executor, &c->env);
  s |= construct_Lumivex(&c->core, &c->env, threads);
  if (s != VNR_OK) return VNR_ERROR_SYSTEM;
  c->executor.settings.requestedWorkers = threads;
  // With 0 or 1 threads the calling thread takes part in the work itself.
  c->executor.settings.callerParticipates = threads < 2 ? 1 : 0;
  c->executor.settings.pin = 1;
  if (ParallelExecutor_init(&c->executor, 16, 16) != VNR_OK) return VNR_ERROR_SYSTEM;
  // Must be set before Lumivex_init, so that the core has a started executor from the beginning.
  c->core.executor = &c->executor;
  if (Lumivex_init(&c->core) != VNR_OK) {
    destruct_ParallelExecutor(&c->executor);
    return VNR_ERROR_SYSTEM;
  }
  initial_settings(c);
  c->check = reinterpret_cast<uintptr_t>(handle) ^ kCheckSalt;
  __atomic_store_n(&c->status, kInit, __ATOMIC_RELEASE);
  c->marker = kMarker;
  *handle = reinterpret_cast<velnor_Lumivex>(c);
  return VNR_OK;
}

// Tears down in the reverse of the building order: the core before the executor it points to, and
// the environment last, because the other parts were constructed on it.
ErrorCode velnor_Lumivex_finalize(velnor_Lumivex* handle) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  Lumivex_cleanup(&c->core);
  destruct_Lumivex(&c->core);
  destruct_ParallelExecutor(&c->executor);
  // Detaches the images from the caller's planes: no data, no size, no format.
  for (int i = 0; i < 10; ++i) Image_init(&c->inputs[i], 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&c->output, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&c->thumbSrc, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&c->thumbDst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_ImageSizeExpander(&c->expander);
  if (destruct_Environment(&c->env) != VNR_OK) return VNR_ERROR_SYSTEM;
  // The record only: the bytes of the reserved area around it stay as initialise cleared them.
  mem_set(c, 0, uint32_t(sizeof *c));
  *handle = nullptr;
  return VNR_OK;
}

// The choice holds until the next call. merge and makeThumbnail refuse to run before it has been
// made.
ErrorCode velnor_Lumivex_setImageFormat(velnor_Lumivex* handle, const char* formatName) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (formatName == nullptr) return VNR_ERROR_PARAM;
  const int32_t id = Image_getImageFormat(formatName);
  if (!supported(id)) return VNR_ERROR_UNSUPPORTED;
  c->format = id;
  return VNR_OK;
}

ErrorCode velnor_Lumivex_getImageFormat(velnor_Lumivex* handle, char* buffer, int32_t length) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (c->format == IMAGE_FORMAT_NONE) return VNR_ERROR_STATE;
  if (buffer == nullptr || length < 1) return VNR_ERROR_PARAM;
  const char* name = Image_getImageFormatStr(c->format);
  if (name == nullptr) return VNR_ERROR_SYSTEM;
  int32_t i = 0;
  // Copies at most length - 1 characters and leaves room for the terminator. A buffer of 4 gets
  // the first three characters, and a length of 1 gives an empty string.
  for (; i < length - 1 && name[i] != '\0'; ++i) buffer[i] = name[i];
  buffer[i] = '\0';
  return VNR_OK;
}

ErrorCode velnor_Lumivex_merge(velnor_Lumivex* handle, const velnor_ImageData* output,
                               velnor_ImageData* const* frames, uint32_t count) {
  return merge_common(handle, output, frames, count);
}

ErrorCode velnor_Lumivex_mergeEx(velnor_Lumivex* handle, const velnor_ImageDataEx* output,
                                 velnor_ImageDataEx* const* frames, uint32_t count) {
  return merge_common(handle, output, frames, count);
}

// Continues a merge that returned 1. It returns 1 while more calls are needed, 0 when the merge is
// complete and 8 when it was suspended; other core errors come back as VNR_ERROR_GENERIC and close
// the merge.
ErrorCode velnor_Lumivex_process(velnor_Lumivex* handle) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  // Both bits are needed: kRunning alone is also set while a threaded merge is inside its call.
  if ((load_status(c) & (kRunning | kStepMode)) != (kRunning | kStepMode)) return VNR_ERROR_STATE;
  const ErrorCode r = Lumivex_process(&c->core);
  update_merge_status(c);
  if (r == 1) return 1;
  if (r == 8) {
    set_bits(c, kSuspended);
    return 8;
  }
  clear_bits(c, kRunning | kStepMode);
  return r == 0 ? 0 : VNR_ERROR_GENERIC;
}

// Meant to be called from a thread other than the merging one. It only reads the status atomically
// and passes the request on; kSuspended is set later by the merging thread, once the core returns
// 8.
ErrorCode velnor_Lumivex_suspend(velnor_Lumivex* handle) {
  LumivexContext* c = nullptr;
  const ErrorCode s = context_of(handle, &c);
  if (s != VNR_OK) return s;
  if (!(load_status(c) & kRunning)) return VNR_ERROR_STATE;
  return Lumivex_suspend(&c->core);
}

ErrorCode velnor_Lumivex_resume(velnor_Lumivex* handle) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if ((load_status(c) & (kRunning | kSuspended)) != (kRunning | kSuspended)) return VNR_ERROR_STATE;
  // Cleared before the core goes on, and set again only if the core reports another suspension.
  clear_bits(c, kSuspended);
  const ErrorCode r = Lumivex_resume(&c->core);
  if (r == 0) {
    clear_bits(c, kRunning);
    return 0;
  }
  if (r == 8) {
    set_bits(c, kSuspended);
    return 8;
  }
  clear_bits(c, kRunning);
  return VNR_ERROR_GENERIC;
}

// A rejected handle's error code comes back through the same return value as the status word.
uint32_t velnor_Lumivex_getMergeStatus(velnor_Lumivex* handle) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  return c->mergeStatus;
}

// Reports the rectangle in the core. Each merge starts it as 0, 0, width, height, so right and
// bottom then hold the size, not the last pixel's index.
ErrorCode velnor_Lumivex_getReliableRect(velnor_Lumivex* handle, velnor_Rect* rect) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (rect == nullptr) return VNR_ERROR_PARAM;
  rect->left = c->core.reliableRect[0];
  rect->top = c->core.reliableRect[1];
  rect->right = c->core.reliableRect[2];
  rect->bottom = c->core.reliableRect[3];
  return VNR_OK;
}

// Enlarges the source into the destination with its proportions kept. It uses the chosen format
// and its own two images, so the merge's output and input images are not touched.
ErrorCode velnor_Lumivex_makeThumbnail(velnor_Lumivex* handle, const velnor_ImageData* source,
                                       const velnor_ImageData* destination) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (c->format == IMAGE_FORMAT_NONE) return VNR_ERROR_STATE;
  if (source == nullptr || destination == nullptr) return VNR_ERROR_PARAM;
  const int32_t sw = source->width, sh = source->height, dw = destination->width, dh = destination->height;
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || !plane_ok(source, c->format) ||
      !plane_ok(destination, c->format))
    return VNR_ERROR_PARAM;
  // Enlarging only: with neither side shrinking, step is at most 32768 and scale lies between
  // 32768 and 2^30, which fits int32_t.
  if (sw > dw || sh > dh) return VNR_ERROR_PARAM;
  if (IF_initImage(&c->thumbSrc, source, c->format) != VNR_OK ||
      IF_initImage(&c->thumbDst, destination, c->format) != VNR_OK)
    return VNR_ERROR_GENERIC;
  // Step: source pixels per destination pixel (Q15), the larger of the two ratios, so the whole
  // source fits and is centred.
  const int64_t step = int64_t(sw) * dh < int64_t(dw) * sh ? (int64_t(sh) * 32768 + dh - 1) / dh
                                                           : (int64_t(sw) * 32768 + dw - 1) / dw;
  // The expander takes its scale as destination pixels per source pixel and the source's top-left
  // corner in destination units.
  const int32_t scale = int32_t((int64_t(32768) * 32768 + step - 1) / step);
  // Half of the space left over on each axis, in Q15. For 100x100 into 200x150, step is 21846 and
  // scale 49151; offX becomes 819250, about 25 pixels on the left, and offY becomes 50,
  // practically none.
  const int64_t offX = (int64_t(dw) * 32768 - int64_t(sw) * scale + 1) >> 1;
  const int64_t offY = (int64_t(dh) * 32768 - int64_t(sh) * scale + 1) >> 1;
  if (ImageSizeExpander_init(&c->expander, c->format, 1, 0) != VNR_OK) return VNR_ERROR_GENERIC;
  c->expander.srcWidth = sw;
  c->expander.srcHeight = sh;
  const Rect all{0, 0, dw, dh};
  if (ImageSizeExpander_expand(&c->expander, &c->thumbDst, &c->thumbSrc, &all, scale, offX, offY, 1) !=
      VNR_OK)
    return VNR_ERROR_GENERIC;
  return VNR_OK;
}

// Makes a setter and getter pair for one uint32_t setting with an inclusive range.
#define VNR_U32_SETTING(Name, member, lo, hi)                                       \
  ErrorCode velnor_Lumivex_set##Name(velnor_Lumivex* handle, uint32_t value) {      \
    return set_value<uint32_t>(handle, VNR_FIELD(uint32_t, member), value, lo, hi); \
  }                                                                                 \
  ErrorCode velnor_Lumivex_get##Name(velnor_Lumivex* handle, uint32_t* value) {     \
    return get_value<uint32_t>(handle, VNR_FIELD(uint32_t, member), value);         \
  }

// The on/off settings take any value, and non-zero means on. The 0 to 10 limits guard the 11-entry
// tables. FMSigma starts at 1 because the edge table divides by its square.
VNR_U32_SETTING(ImageAlignmentStatus, alignment, 0u, 0xFFFFFFFFu)
VNR_U32_SETTING(GhostRemovalStatus, ghostRemoval, 0u, 0xFFFFFFFFu)
VNR_U32_SETTING(AutoScalingStatus, autoScaling, 0u, 0xFFFFFFFFu)
VNR_U32_SETTING(GhostDetectionSensitivityLevel, ghostSensitivity, 0u, 10u)
VNR_U32_SETTING(GhostRemovalStrengthLevel, ghostStrength, 0u, 10u)
VNR_U32_SETTING(FailSoftMergingStatus, failSoft, 0u, 0xFFFFFFFFu)
VNR_U32_SETTING(MergeSmoothnessLevel, smoothness, 0u, 10u)
VNR_U32_SETTING(ReliableRectRateThreshold, reliableRate, 0u, 100u)
VNR_U32_SETTING(GhostRateThreshold, ghostRate, 0u, 100u)
VNR_U32_SETTING(FineMergingStatus, fineMerging, 0u, 0xFFFFFFFFu)
VNR_U32_SETTING(FMSigma, fmSigma, 1u, 300u)
VNR_U32_SETTING(FMXSizePermil, fmXSize, 0u, 1000u)
#undef VNR_U32_SETTING

ErrorCode velnor_Lumivex_setMergeParameters(velnor_Lumivex* handle, uint32_t p0, uint32_t p1, uint32_t p2,
                                            uint32_t p3) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  // All four are tested before the first is stored, so a refused call changes nothing. The first
  // two are the ramp positions for a frame darker than or equal to frame 0, the last two those for
  // a brighter one.
  if (p0 > 255 || p1 > 255 || p2 > 255 || p3 > 255) return VNR_ERROR_PARAM;
  c->settings.mp[0] = p0, c->settings.mp[1] = p1, c->settings.mp[2] = p2, c->settings.mp[3] = p3;
  return VNR_OK;
}

ErrorCode velnor_Lumivex_getMergeParameters(velnor_Lumivex* handle, uint32_t* p0, uint32_t* p1, uint32_t* p2,
                                            uint32_t* p3) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) return VNR_ERROR_PARAM;
  *p0 = c->settings.mp[0], *p1 = c->settings.mp[1], *p2 = c->settings.mp[2], *p3 = c->settings.mp[3];
  return VNR_OK;
}

ErrorCode velnor_Lumivex_setFMParameters(velnor_Lumivex* handle, int32_t p0, int32_t p1, int32_t p2,
                                         int32_t p3) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  const int32_t v[4] = {p0, p1, p2, p3};
  // Positions may lie outside 0 to 255, so a ramp can be cut off before its ends. With -255 and
  // 511 the rising mask runs only from 85 at level 0 to 170 at level 255.
  for (int32_t x : v)
    if (x < -255 || x > 511) return VNR_ERROR_PARAM;
  for (int i = 0; i < 4; ++i) c->settings.fm[i] = v[i];
  return VNR_OK;
}

ErrorCode velnor_Lumivex_getFMParameters(velnor_Lumivex* handle, int32_t* p0, int32_t* p1, int32_t* p2,
                                         int32_t* p3) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) return VNR_ERROR_PARAM;
  *p0 = c->settings.fm[0], *p1 = c->settings.fm[1], *p2 = c->settings.fm[2], *p3 = c->settings.fm[3];
  return VNR_OK;
}

namespace {

// Shared by the two luma and chroma pairs; the accessor picks the array. Either both values are
// stored or neither.
ErrorCode set_pair(velnor_Lumivex* handle, uint32_t* (*field)(LumivexContext*), uint32_t a, uint32_t b) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  // The levels serve as thousandths from each end of a histogram. Above 500 the lower and upper
  // percentile would cross.
  if (a > 500 || b > 500) return VNR_ERROR_PARAM;
  uint32_t* f = field(c);
  f[0] = a, f[1] = b;
  return VNR_OK;
}

ErrorCode get_pair(velnor_Lumivex* handle, uint32_t* (*field)(LumivexContext*), uint32_t* a, uint32_t* b) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  const uint32_t* f = field(c);
  *a = f[0], *b = f[1];
  return VNR_OK;
}

uint32_t* fm_color(LumivexContext* c) {
  return c->settings.fmColor;
}
uint32_t* single_color(LumivexContext* c) {
  return c->settings.singleColor;
}

}  // namespace

ErrorCode velnor_Lumivex_setFMColorCorrectionLevels(velnor_Lumivex* handle, uint32_t luma, uint32_t chroma) {
  return set_pair(handle, fm_color, luma, chroma);
}
ErrorCode velnor_Lumivex_getFMColorCorrectionLevels(velnor_Lumivex* handle, uint32_t* luma,
                                                    uint32_t* chroma) {
  return get_pair(handle, fm_color, luma, chroma);
}
ErrorCode velnor_Lumivex_setSingleColorCorrectionLevels(velnor_Lumivex* handle, uint32_t luma,
                                                        uint32_t chroma) {
  return set_pair(handle, single_color, luma, chroma);
}
ErrorCode velnor_Lumivex_getSingleColorCorrectionLevels(velnor_Lumivex* handle, uint32_t* luma,
                                                        uint32_t* chroma) {
  return get_pair(handle, single_color, luma, chroma);
}

// Runs the conversion only as a test and stores the zoom as given, so getZoom returns the exact
// value. reflect_params repeats the conversion for the merge.
ErrorCode velnor_Lumivex_setZoom(velnor_Lumivex* handle, double zoom) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  int32_t step = 0;
  if (!zoom_step(zoom, &step)) return VNR_ERROR_PARAM;
  c->zoom = zoom;
  return VNR_OK;
}

ErrorCode velnor_Lumivex_getZoom(velnor_Lumivex* handle, double* zoom) {
  LumivexContext* c = nullptr;
  const ErrorCode s = initialised(handle, &c);
  if (s != VNR_OK) return s;
  if (zoom == nullptr) return VNR_ERROR_PARAM;
  *zoom = c->zoom;
  return VNR_OK;
}

// Answers without looking at the handle, so even a null one gets VNR_ERROR_UNSUPPORTED.
ErrorCode velnor_Lumivex_setColorCorrectionParameters(velnor_Lumivex*, const void*) {
  return VNR_ERROR_UNSUPPORTED;
}
ErrorCode velnor_Lumivex_getColorCorrectionParameters(velnor_Lumivex*, void*) {
  return VNR_ERROR_UNSUPPORTED;
}

}  // extern "C"
