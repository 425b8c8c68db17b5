// The public interface of the video WDR engine: settings, states, the strength table and the per-frame
// calls over the adaptive tile equaliser.
#include "engines/videowdr/interface/video_wdr.h"

#include "image/image_if.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Indexed by strengthLevel, which its setter keeps within 0..7, one index per entry. Start looks
// the entry up and hands it to the equaliser, so the default level 4 means a strength of 2000. A
// table of another length needs the setter's upper limit changed with it.
constexpr int32_t kClipStrength[8] = {0, 500, 1000, 1500, 2000, 3000, 5000, 10000};

// Relies on the ids of the packed 4:2:2 layouts being contiguous from YUYV to UVYY.
bool packed422(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY;
}
// The packed layouts pass here, and so pass the size query and initialise; it is start that turns
// them down.
bool supported(int32_t f) {
  return packed422(f) || f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

// The handle itself must not be null, so callers test it first. The result is null once initialise
// has cleared the handle without completing, or after a successful finalise.
VideoWdrContext* context_of(velnor_video_wdr* h) {
  return static_cast<VideoWdrContext*>(*h);
}

// The size tests of the size query, in its order; VNR_OK when the size and format pass.
ErrorCode size_status(int32_t w, int32_t h, const char* name) {
  // A negative odd width skips this test and, if the height is even, ends as VNR_ERROR_PARAM at
  // the minimum below. A negative odd height is reported as unsupported.
  if (w >= 0 && (w & 1)) return VNR_ERROR_UNSUPPORTED;
  if (h & 1) return VNR_ERROR_UNSUPPORTED;
  // The limits go by shorter and longer side, so 1080 x 1920 passes just as 1920 x 1080 does.
  const int32_t shorter = w < h ? w : h, longer = w < h ? h : w;
  if (shorter < 120) return VNR_ERROR_PARAM;
  // Null is caught here so that the format lookup below is not handed a null name.
  if (name == nullptr || longer > 1920) return VNR_ERROR_PARAM;
  if (!supported(Image_getImageFormat(name))) return VNR_ERROR_UNSUPPORTED;
  return VNR_OK;
}

// Stores a setting in the context, where it waits until start passes it on. The state must be
// initialised and not started: a running equaliser would not see the change, so the setters refuse
// it with VNR_ERROR_STATE. The range is tested first, so a bad value gives VNR_ERROR_PARAM
// whatever the state.
template <typename T>
ErrorCode set_value(velnor_video_wdr* handle, int32_t value, int32_t lo, int32_t hi,
                    T VideoWdrContext::*field) {
  if (handle == nullptr || value < lo || value > hi) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr || (c->state & 3u) != kWdrInitialised) return VNR_ERROR_STATE;
  c->*field = value;
  return VNR_OK;
}

// Unlike the setters, this also works after start, because it tests the initialised bit alone.
ErrorCode get_value(velnor_video_wdr* handle, int32_t* out, int32_t VideoWdrContext::*field) {
  if (handle == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr || (c->state & kWdrInitialised) == 0) return VNR_ERROR_STATE;
  *out = c->*field;
  return VNR_OK;
}

// Packed layouts interleave luma and chroma in plane 0; the semi-planar ones need the second
// pointer as well.
bool planes_present(const velnor_ImageData* d, int32_t format) {
  if (d->planes.plane[0] == nullptr) return false;
  return packed422(format) || d->planes.plane[1] != nullptr;
}

// Runs one frame over the views the caller has just set in the context. The histograms are taken
// before equalize because the tile curves come from them. Later steps run even when an earlier one
// fails, and the statuses are ORed, so a failure may come back as a mix of codes.
ErrorCode frame_step(VideoWdrContext* c) {
  if ((c->state & kWdrStarted) == 0) return VNR_ERROR_STATE;
  ErrorCode s = AdaEqualizer_setInputImage(&c->equalizer, &c->input, c->format);
  s |= AdaEqualizer_setOutputImage(&c->equalizer, &c->output, c->format);
  s |= AdaEqualizer_calcHistogram(&c->equalizer);
  s |= AdaEqualizer_equalize(&c->equalizer);
  return s;
}

// The tests of both processing calls up to the views, in the interface's order.
ErrorCode frame_tests(velnor_video_wdr* handle, const velnor_ImageData* in, const velnor_ImageData* out) {
  if (handle == nullptr) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr) return VNR_ERROR_STATE;
  if (in == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  // The size tests look at the output alone; the equality test further down extends them to the
  // input.
  if ((out->width & 1) || (out->height & 1)) return VNR_ERROR_UNSUPPORTED;
  const int32_t shorter = out->width < out->height ? out->width : out->height;
  const int32_t longer = out->width < out->height ? out->height : out->width;
  if (shorter < 120 || longer > 1920) return VNR_ERROR_UNSUPPORTED;
  if (in->width != out->width || in->height != out->height) return VNR_ERROR_PARAM;
  // The equaliser's buffers have the initialised size; frames of another size, or without their planes,
  // are refused.
  if (out->width != c->width || out->height != c->height) return VNR_ERROR_PARAM;
  if (!planes_present(in, c->format) || !planes_present(out, c->format)) return VNR_ERROR_PARAM;
  return VNR_OK;
}

}  // namespace

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::VNR_INSTANCE;

extern "C" {

const char* velnor_video_wdr_getVersion(void) {
  return "Velnor VideoWDR 1.0 2014/06/20";
}

uint32_t velnor_video_wdr_getBufferSize(int32_t width, int32_t height, const char* formatName) {
  const ErrorCode s = size_status(width, height, formatName);
  if (s != VNR_OK) return s;
  const uint32_t eq = AdaEqualizer_getBufferSize(width, height, Image_getImageFormat(formatName));
  // Sizes and error codes share the return type; values with the top bit set are errors and are
  // passed through unchanged.
  if (eq >= 0x80000000u) return eq;
  // The sum is made in 64 bits so that it cannot wrap, and is held to INT32_MAX because initialize
  // takes the buffer size as a signed 32-bit number.
  const uint64_t total = uint64_t(eq) + uint32_t(kWdrContextBytes);
  return total > uint64_t(INT32_MAX) ? VNR_ERROR_PARAM : uint32_t(total);
}

ErrorCode velnor_video_wdr_initialize(velnor_video_wdr* handle, void* buffer, int32_t bufferSize,
                                      int32_t width, int32_t height, const char* formatName) {
  if (handle == nullptr) return VNR_ERROR_PARAM;
  *handle = nullptr;
  // A buffer of exactly kWdrContextBytes passes with a heap of zero bytes; a smaller one would
  // make the heap size below negative.
  if (buffer == nullptr || bufferSize < kWdrContextBytes) return VNR_ERROR_SYSTEM;
  // Clears the whole block, not just the record, since alignment may place the record a little way
  // into it.
  mem_set(buffer, 0, uint32_t(kWdrContextBytes));
  auto* c = vnr::context_in_buffer<VideoWdrContext>(buffer);
  if (int32_t(construct_Environment(&c->environment, static_cast<uint8_t*>(buffer) + kWdrContextBytes,
                                    bufferSize - kWdrContextBytes)) < 0) {
    return VNR_ERROR_SYSTEM;
  }
  c->format = Image_getImageFormat(formatName);
  if (!supported(c->format)) return VNR_ERROR_UNSUPPORTED;
  // The size query's tests, with its statuses: the equaliser is sized for frames that pass them.
  const ErrorCode sizes = size_status(width, height, formatName);
  if (sizes != VNR_OK) return sizes;
  ErrorCode s = construct_Image(&c->input, &c->environment);
  s |= construct_Image(&c->output, &c->environment);
  s |= construct_AdaEqualizer(&c->equalizer, &c->environment);
  c->width = width;
  c->height = height;
  // These defaults hold until a setter changes them. The tile division number is kept in the
  // equaliser, not among them.
  c->strengthLevel = 4;
  c->mode = 1;
  c->gamma = 0;
  c->colourEnhance = 0;
  c->yDenoiseLevel = 0;
  c->cDenoiseLevel = 0;
  // Kept so that start can compare it with the size query before the equaliser allocates anything.
  c->bufferSize = bufferSize;
  c->state = kWdrInitialised;
  *handle = c;
  return s;
}

// Accepts an engine that was started as well as one that was not; there is no separate stop. The
// equaliser goes before the environment because it was constructed on it.
ErrorCode velnor_video_wdr_finalize(velnor_video_wdr* handle) {
  if (handle == nullptr) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr || (c->state & kWdrInitialised) == 0) return VNR_ERROR_STATE;
  const ErrorCode s = destruct_AdaEqualizer(&c->equalizer);
  Image_init(&c->input, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&c->output, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  const ErrorCode env = destruct_Environment(&c->environment);
  // A negative status leaves the record and handle as they are, with the state still initialised.
  // With any other failure the record is cleared but the handle kept, so a later start or finalize
  // fails the state test.
  if (int32_t(env) < 0) return VNR_ERROR_SYSTEM;
  // The record only: the bytes of the block around it stay as initialise cleared them.
  mem_set(c, 0, uint32_t(sizeof *c));
  if (env != VNR_OK) return VNR_ERROR_SYSTEM;
  *handle = nullptr;
  return s;
}

ErrorCode velnor_video_wdr_start(velnor_video_wdr* handle) {
  if (handle == nullptr) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr || (c->state & kWdrInitialised) == 0) return VNR_ERROR_STATE;
  // A second start would build the equaliser over the running one.
  if (c->state & kWdrStarted) return VNR_ERROR_STATE;
  // The pixel passes read a 4:2:0 chroma plane that the packed 4:2:2 layouts do not have.
  if (packed422(c->format)) return VNR_ERROR_UNSUPPORTED;
  // The requirement is worked out again from the stored size and format. A buffer that is too
  // small ends as VNR_ERROR_MALLOC without calling AdaEqualizer_init.
  const uint32_t wanted =
      velnor_video_wdr_getBufferSize(c->width, c->height, Image_getImageFormatStr(c->format));
  ErrorCode s = wanted >= 0x80000000u || uint32_t(c->bufferSize) < wanted ? VNR_ERROR_MALLOC : VNR_OK;
  if (s == VNR_OK) s = AdaEqualizer_init(&c->equalizer, c->width, c->height, c->format);
  if (s != VNR_OK) {
    // Release what was built; the engine stays initialised with its settings.
    const int32_t division = c->equalizer.divisionNumber;
    destruct_AdaEqualizer(&c->equalizer);
    construct_AdaEqualizer(&c->equalizer, &c->environment);
    c->equalizer.divisionNumber = division;
    return VNR_ERROR_MALLOC;
  }
  // Follows init, and is where the stored settings reach the equaliser, with the strength level
  // turned into its table value.
  s |= AdaEqualizer_setParams(&c->equalizer, kClipStrength[c->strengthLevel], c->mode, c->gamma,
                              c->colourEnhance, c->yDenoiseLevel, c->cDenoiseLevel);
  c->state |= kWdrStarted;
  return s;
}

ErrorCode velnor_video_wdr_startEx(velnor_video_wdr* handle) {
  return velnor_video_wdr_start(handle);
}

ErrorCode velnor_video_wdr_process(velnor_video_wdr* handle, const velnor_ImageData* in,
                                   const velnor_ImageData* out) {
  ErrorCode s = frame_tests(handle, in, out);
  if (s != VNR_OK) return s;
  // The views are set again for each frame, so the caller may pass different buffers every time,
  // provided the size stays the same.
  VideoWdrContext* c = context_of(handle);
  s = IF_initImage(&c->input, in, c->format);
  s |= IF_initImage(&c->output, out, c->format);
  return s | frame_step(c);
}

ErrorCode velnor_video_wdr_processEx(velnor_video_wdr* handle, const velnor_ImageDataEx* in,
                                     const velnor_ImageDataEx* out) {
  // A null argument is passed on as null instead of forming a member address from it, so
  // frame_tests reports it just as it does for process.
  ErrorCode s =
      frame_tests(handle, in != nullptr ? &in->data : nullptr, out != nullptr ? &out->data : nullptr);
  if (s != VNR_OK) return s;
  VideoWdrContext* c = context_of(handle);
  // Rows shorter than the frame's row bytes would be read past their ends.
  if (!IF_isAvailableImageEx(in, c->format) || !IF_isAvailableImageEx(out, c->format)) return VNR_ERROR_PARAM;
  s = IF_initImageEx(&c->input, in, c->format);
  s |= IF_initImageEx(&c->output, out, c->format);
  return s | frame_step(c);
}

ErrorCode velnor_video_wdr_setWdrStrength_value(velnor_video_wdr* handle, int32_t value) {
  return set_value(handle, value, 0, 7, &VideoWdrContext::strengthLevel);
}
ErrorCode velnor_video_wdr_setWdr_mode(velnor_video_wdr* handle, int32_t value) {
  return set_value(handle, value, 0, 1, &VideoWdrContext::mode);
}
ErrorCode velnor_video_wdr_setGamma_value(velnor_video_wdr* handle, int32_t value) {
  return set_value(handle, value, 0, 256, &VideoWdrContext::gamma);
}
ErrorCode velnor_video_wdr_setColorEnhance_value(velnor_video_wdr* handle, int32_t value) {
  return set_value(handle, value, 0, 256, &VideoWdrContext::colourEnhance);
}
ErrorCode velnor_video_wdr_setYDenoiseLevel(velnor_video_wdr* handle, int32_t value) {
  return set_value(handle, value, 0, 4, &VideoWdrContext::yDenoiseLevel);
}
ErrorCode velnor_video_wdr_setCDenoiseLevel(velnor_video_wdr* handle, int32_t value) {
  return set_value(handle, value, 0, 3, &VideoWdrContext::cDenoiseLevel);
}

// Odd values are rounded down before the range test: 3 is stored as 2 and 17 as 16, while 1
// becomes 0 and is refused. The getter returns the rounded number. It does not use set_value
// because the field belongs to the equaliser, not the context.
ErrorCode velnor_video_wdr_setImageDivNumber(velnor_video_wdr* handle, int32_t value) {
  const int32_t even = value & ~1;
  if (handle == nullptr || even < 2 || even > 16) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr || (c->state & 3u) != kWdrInitialised) return VNR_ERROR_STATE;
  c->equalizer.divisionNumber = even;
  return VNR_OK;
}

ErrorCode velnor_video_wdr_getWdrStrength_value(velnor_video_wdr* handle, int32_t* value) {
  return get_value(handle, value, &VideoWdrContext::strengthLevel);
}
ErrorCode velnor_video_wdr_getWdr_mode(velnor_video_wdr* handle, int32_t* value) {
  return get_value(handle, value, &VideoWdrContext::mode);
}
ErrorCode velnor_video_wdr_getGamma_value(velnor_video_wdr* handle, int32_t* value) {
  return get_value(handle, value, &VideoWdrContext::gamma);
}
ErrorCode velnor_video_wdr_getColorEnhance_value(velnor_video_wdr* handle, int32_t* value) {
  return get_value(handle, value, &VideoWdrContext::colourEnhance);
}
ErrorCode velnor_video_wdr_getYDenoiseLevel(velnor_video_wdr* handle, int32_t* value) {
  return get_value(handle, value, &VideoWdrContext::yDenoiseLevel);
}
ErrorCode velnor_video_wdr_getCDenoiseLevel(velnor_video_wdr* handle, int32_t* value) {
  return get_value(handle, value, &VideoWdrContext::cDenoiseLevel);
}
ErrorCode velnor_video_wdr_getImageDivNumber(velnor_video_wdr* handle, int32_t* value) {
  if (handle == nullptr || value == nullptr) return VNR_ERROR_PARAM;
  VideoWdrContext* c = context_of(handle);
  if (c == nullptr || (c->state & kWdrInitialised) == 0) return VNR_ERROR_STATE;
  *value = c->equalizer.divisionNumber;
  return VNR_OK;
}

}  // extern "C"
