// The public interface of the video denoiser: context guard, level tables, initialise, finalise and the
// per-frame call over the spatial and the temporal filter.
#include "engines/videodenoise/interface/video_denoiser_if.h"

#include "image/image_if.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Once finalise has zeroed the record, this comparison fails in guard, so a context that was torn
// down is answered with VNR_ERROR_STATE.
constexpr uint32_t kMarker = 0x56444E52u;     // the context of a video denoiser
// The context stores the handle's address XOR this value, which binds it to one handle struct: a
// copy of the struct at another address reaches the same context but fails guard.
constexpr uintptr_t kCheckMix = 0x3D3D5A5Au;  // mixed into the handle address

// Indexed by the temporal level 0..4; the same entry goes to the luma and the chroma setter of the
// temporal filter. At level 0 reduceNoise skips that filter altogether.
constexpr int32_t kTemporalLevel[5] = {-1, 32, 24, 16, 8};
// Indexed by the enhance level 0..10, in steps of 0.05. The setters pass the inverse as gamma:
// level 4 gives 1 / 1.20, about 0.833.
constexpr double kEnhanceDivisor[11] = {1.0, 1.05, 1.10, 1.15, 1.20, 1.25, 1.30, 1.35, 1.40, 1.45, 1.50};

// Each accepted format is 4:2:0, which the chroma sizes in reduceNoise and the halved coordinates
// of the spatial filter rely on.
bool supported(int32_t f) {
  return f == IMAGE_FORMAT_YUV420_PLANAR || f == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
         f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

VideoDenoiserContext* context_of(velnor_VideoDenoiser* h) {
  return static_cast<VideoDenoiserContext*>(h->context);
}

// The guard of every call but the size queries and reduceNoise.
ErrorCode guard(velnor_VideoDenoiser* h) {
  // A missing context is a parameter error; a context that is present but fails the tests below is
  // a state error.
  if (h == nullptr || h->context == nullptr) return VNR_ERROR_PARAM;
  const VideoDenoiserContext* c = context_of(h);
  if (c->marker != kMarker || c->check != (reinterpret_cast<uintptr_t>(h) ^ kCheckMix) ||
      (c->state & kVdnInitialised) == 0) {
    return VNR_ERROR_STATE;
  }
  return VNR_OK;
}

// Tears down what initialise built; returns the environment's status.
ErrorCode tear_down(VideoDenoiserContext* c) {
  // After a frame the working image refers to the caller's output planes, so it is emptied here.
  Image_init(&c->working, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  // The executor goes before the two filters that hold a pointer to it. The environment goes last,
  // because the spatial filter still releases its tables into it.
  destruct_ParallelExecutor(&c->executor);
  destruct_VideoDenoiser(&c->spatial);
  destruct_VideoDenoiser3D(&c->temporal);
  return destruct_Environment(&c->environment);
}

// Semi-planar frames carry both chroma components in plane 1, so a third plane is required for the
// planar format alone.
bool frame_planes(const velnor_ImageData* d, int32_t format) {
  if (d->planes.plane[0] == nullptr || d->planes.plane[1] == nullptr) return false;
  return format != IMAGE_FORMAT_YUV420_PLANAR || d->planes.plane[2] != nullptr;
}

// The member pointer picks the field to read. It fits the two 32-bit enhance levels; the spatial
// and temporal levels are uint8_t, so their getters have bodies of their own.
ErrorCode get_level(velnor_VideoDenoiser* h, uint32_t* out, uint32_t VideoDenoiserContext::*field) {
  if (h == nullptr || h->context == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode g = guard(h);
  if (g != VNR_OK) return g;
  *out = context_of(h)->*field;
  return VNR_OK;
}

}  // namespace

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::VNR_INSTANCE;

extern "C" {

const char* velnor_VideoDenoiser_getVersion(void) {
  return "Velnor VideoDenoiser 1.0 2014/06/20";
}

// Twice the luma size plus 1 MiB, worked out in 64 bits: 1280 x 720 gives 1843200 + 1048576 =
// 2891776. The result 0 stands for bad arguments and for sizes above INT32_MAX, which the int32_t
// bufferSize of initialise could not carry.
uint32_t velnor_VideoDenoiser_getBufferSize(int32_t width, int32_t height, const char* formatName) {
  if (width < 1 || height < 1 || formatName == nullptr) return 0;
  if (!supported(Image_getImageFormat(formatName))) return 0;
  const uint64_t size = 2ull * uint64_t(width) * uint64_t(height) + 1048576u;
  return size > uint64_t(INT32_MAX) ? 0 : uint32_t(size);
}

// Builds the context at the start of the caller's buffer and the engine heap behind it, then sets
// up the executor and both filters. The handle receives the context as the last step, so a
// half-built one is not reachable through it. The buffer has to outlive the handle's use.
ErrorCode velnor_VideoDenoiser_initialize(velnor_VideoDenoiser* handle, void* buffer, int32_t bufferSize,
                                          int32_t width, int32_t height, const char* formatName) {
  // A null name becomes IMAGE_FORMAT_NONE and is reported as unsupported, ahead of the checks on
  // handle and buffer.
  const int32_t format = formatName != nullptr ? Image_getImageFormat(formatName) : IMAGE_FORMAT_NONE;
  if (!supported(format)) return VNR_ERROR_UNSUPPORTED;
  if (handle == nullptr || buffer == nullptr || bufferSize < 1) return VNR_ERROR_PARAM;
  // From here on a failure leaves the handle without a context. The two returns above leave it as
  // it was.
  handle->context = nullptr;
  // Odd sizes would lose the last chroma row or column; a smaller side below 128 pixels gives the
  // temporal blend no block size.
  if ((width | height) & 1) return VNR_ERROR_PARAM;
  if ((width < height ? width : height) < 128) return VNR_ERROR_PARAM;
  if (bufferSize < kVdnContextBytes) return VNR_ERROR_SYSTEM;

  // The constructors and tear_down start from a zeroed record.
  mem_set(buffer, 0, uint32_t(kVdnContextBytes));
  auto* c = vnr::context_in_buffer<VideoDenoiserContext>(buffer);
  if (construct_Environment(&c->environment, static_cast<uint8_t*>(buffer) + kVdnContextBytes,
                            bufferSize - kVdnContextBytes) != VNR_OK) {
    return VNR_ERROR_SYSTEM;
  }
  Environment* env = &c->environment;
  // All four constructors run and their codes are OR-ed together, so tear_down finds each part
  // constructed or at least zeroed, whichever one failed.
  ErrorCode s = construct_ParallelExecutor(&c->executor, env);
  s |= construct_VideoDenoiser(&c->spatial, env);
  s |= construct_VideoDenoiser3D(&c->temporal, env);
  s |= construct_Image(&c->working, env);
  if (s != VNR_OK) {
    tear_down(c);
    mem_set(buffer, 0, uint32_t(kVdnContextBytes));
    return VNR_ERROR_GENERIC;
  }
  c->marker = kMarker;
  c->state = kVdnInitialised;
  c->spatialLevel = 2;
  c->temporalLevel = 2;
  c->lumaEnhanceLevel = 0;
  c->chromaEnhanceLevel = 0;
  c->width = width;
  c->height = height;
  c->format = format;
  // reduceNoise takes the format from the working image, so it has to be set before the first
  // frame.
  c->working.format = format;
  c->check = reinterpret_cast<uintptr_t>(handle) ^ kCheckMix;
  // The executor settings are filled in before ParallelExecutor_init is called.
  c->executor.settings.requestedWorkers = -1;
  c->executor.settings.callerParticipates = 0;
  c->executor.settings.pin = 1;

  // A buffer below the reported size would run out part way through a stream.
  const uint32_t wanted = velnor_VideoDenoiser_getBufferSize(width, height, formatName);
  // bufferSize is at least 1 here, so the cast keeps its value. For 1280 x 720 a buffer of 2000000
  // bytes holds the context but is refused, being below 2891776.
  s = wanted == 0 || uint32_t(bufferSize) < wanted ? VNR_ERROR_MALLOC : VNR_OK;
  // Each step runs only while the status is still VNR_OK, so the first failure skips the rest of
  // the chain.
  if (s == VNR_OK) s |= ParallelExecutor_init(&c->executor, 16, 16);
  if (s == VNR_OK) s |= VideoDenoiser3D_setParallelExecutor(&c->temporal, &c->executor);
  if (s == VNR_OK) s |= VideoDenoiser3D_setNormalizeTableY(&c->temporal, nullptr);
  if (s == VNR_OK) s |= VideoDenoiser3D_setNormalizeTableUV(&c->temporal, nullptr);
  // The spatial filter takes its executor and level through plain fields, and its reduceNoise
  // reads both on every frame.
  c->spatial.executor = &c->executor;
  c->spatial.level = c->spatialLevel;
  if (s == VNR_OK) s |= VideoDenoiser_init(&c->spatial);
  if (s == VNR_OK) s |= VideoDenoiser3D_init(&c->temporal, width, height, format);
  if (s != VNR_OK) {
    // Nothing of a failed initialise stays behind: workers stopped, heap released, context cleared.
    tear_down(c);
    mem_set(buffer, 0, uint32_t(kVdnContextBytes));
    return VNR_ERROR_GENERIC;
  }
  // Marks the filters as set up for this format; setImageFormat refuses a change while the flag is
  // set.
  c->state |= kVdnTemporalReady;
  handle->context = c;
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_finalize(velnor_VideoDenoiser* handle) {
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  VideoDenoiserContext* c = context_of(handle);
  const ErrorCode env = tear_down(c);
  // A negative status returns with the record still in place. A positive one clears the record but
  // keeps the handle's pointer, so later guarded calls fail on the marker.
  if (int32_t(env) < 0) return VNR_ERROR_SYSTEM;
  // The record only: the bytes of the block around it stay as initialise cleared them.
  mem_set(c, 0, uint32_t(sizeof *c));
  if (env != VNR_OK) return VNR_ERROR_SYSTEM;
  // Guarded calls now return VNR_ERROR_PARAM until the handle is initialised again.
  handle->context = nullptr;
  return VNR_OK;
}

// Copies the input to the output and filters there in place, so the input planes are only read
// when they are separate memory. An error from one of the filters can leave the output copied or
// partly filtered.
ErrorCode velnor_VideoDenoiser_reduceNoise(velnor_VideoDenoiser* handle, const velnor_ImageData* in,
                                           const velnor_ImageData* out) {
  if (handle == nullptr || handle->context == nullptr || in == nullptr || out == nullptr)
    return VNR_ERROR_PARAM;
  if (in->width < 1 || in->height < 1 || out->width < 1 || out->height < 1) return VNR_ERROR_PARAM;
  if (in->planes.plane[0] == nullptr || out->planes.plane[0] == nullptr) return VNR_ERROR_PARAM;
  VideoDenoiserContext* c = context_of(handle);
  const int32_t format = c->working.format;
  if (!supported(format)) return VNR_ERROR_UNSUPPORTED;
  // The filters hold buffers of the initialised size: other frames, or frames without their chroma
  // planes, are refused.
  if (in->width != c->width || in->height != c->height || out->width != c->width || out->height != c->height)
    return VNR_ERROR_PARAM;
  if (!frame_planes(in, format) || !frame_planes(out, format)) return VNR_ERROR_PARAM;

  const uint32_t w = uint32_t(c->width), h = uint32_t(c->height);
  // The same descriptor for both means filtering in place, with nothing to copy.
  if (in != out) {
    // Planes are taken as packed, with no padding between rows. For 1280 x 720 that is 921600 luma
    // bytes and either 230400 per chroma plane or 460800 of pairs; both divisions are exact
    // because initialise refuses odd sizes.
    mem_copy(out->planes.plane[0], in->planes.plane[0], w * h);
    if (format == IMAGE_FORMAT_YUV420_PLANAR) {
      mem_copy(out->planes.planar.u, in->planes.planar.u, (w * h) / 4);
      mem_copy(out->planes.planar.v, in->planes.planar.v, (w * h) / 4);
    } else {
      mem_copy(out->planes.semiplanar.uv, in->planes.semiplanar.uv, (w * h) / 2);
    }
  }
  if (IF_initImage(&c->working, out, format) != VNR_OK) return VNR_ERROR_GENERIC;
  // The spatial filter comes first, so the temporal filter works on its result. Level 0 skips a
  // filter.
  if (c->spatialLevel != 0) {
    if (VideoDenoiser_reduceNoise(&c->spatial, &c->working) != VNR_OK) return VNR_ERROR_GENERIC;
  }
  if (c->temporalLevel != 0) {
    if (VideoDenoiser3D_process(&c->temporal, &c->working, &c->working) != VNR_OK) return VNR_ERROR_GENERIC;
  }
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_getImageFormat(velnor_VideoDenoiser* handle, char* name, int32_t size) {
  if (handle == nullptr || handle->context == nullptr || name == nullptr || size < 1) return VNR_ERROR_PARAM;
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  const char* s = Image_getImageFormatStr(context_of(handle)->working.format);
  if (s == nullptr) return VNR_ERROR_SYSTEM;
  int32_t i = 0;
  // Stops one short of size to leave room for the terminator: a longer name is cut, and size 1
  // yields an empty string.
  for (; i < size - 1 && s[i] != '\0'; ++i) name[i] = s[i];
  name[i] = '\0';
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_setImageFormat(velnor_VideoDenoiser* handle, const char* formatName) {
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  VideoDenoiserContext* c = context_of(handle);
  // The filters were initialised for one format and chroma layout, so the format is fixed once
  // they are ready.
  if (c->state & kVdnTemporalReady) return VNR_ERROR_STATE;
  if (formatName == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = Image_getImageFormat(formatName);
  if (!supported(f)) return VNR_ERROR_UNSUPPORTED;
  c->working.format = f;
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_getSpatialNRLevel(velnor_VideoDenoiser* handle, uint32_t* level) {
  if (handle == nullptr || handle->context == nullptr || level == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  *level = context_of(handle)->spatialLevel;
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_getTemporalNRLevel(velnor_VideoDenoiser* handle, uint32_t* level) {
  if (handle == nullptr || handle->context == nullptr || level == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  *level = context_of(handle)->temporalLevel;
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_getLumaEnhanceLevel(velnor_VideoDenoiser* handle, uint32_t* level) {
  return get_level(handle, level, &VideoDenoiserContext::lumaEnhanceLevel);
}

ErrorCode velnor_VideoDenoiser_getChromaEnhanceLevel(velnor_VideoDenoiser* handle, uint32_t* level) {
  return get_level(handle, level, &VideoDenoiserContext::chromaEnhanceLevel);
}

// The level is kept twice: the context's copy decides whether the filter runs at all, the filter's
// own copy sets its threshold and number of passes. Both have to change together.
ErrorCode velnor_VideoDenoiser_setSpatialNRLevel(velnor_VideoDenoiser* handle, uint32_t level) {
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  if (level > 4) return VNR_ERROR_PARAM;
  VideoDenoiserContext* c = context_of(handle);
  c->spatialLevel = uint8_t(level);
  c->spatial.level = int32_t(level);
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_setTemporalNRLevel(velnor_VideoDenoiser* handle, uint32_t level) {
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  // The bound also keeps the index inside the five entries of kTemporalLevel.
  if (level > 4) return VNR_ERROR_PARAM;
  VideoDenoiserContext* c = context_of(handle);
  c->temporalLevel = uint8_t(level);
  VideoDenoiser3D_setDenoiseLevelY(&c->temporal, kTemporalLevel[level]);
  VideoDenoiser3D_setDenoiseLevelUV(&c->temporal, kTemporalLevel[level]);
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_setLumaEnhanceLevel(velnor_VideoDenoiser* handle, uint32_t level) {
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  // The bound also keeps the index inside the eleven entries of kEnhanceDivisor.
  if (level > 10) return VNR_ERROR_PARAM;
  VideoDenoiserContext* c = context_of(handle);
  c->lumaEnhanceLevel = level;
  if (level >= 1) VideoDenoiser3D_setNormalizeGammaY(&c->temporal, 1.0 / kEnhanceDivisor[level]);
  return VNR_OK;
}

ErrorCode velnor_VideoDenoiser_setChromaEnhanceLevel(velnor_VideoDenoiser* handle, uint32_t level) {
  const ErrorCode g = guard(handle);
  if (g != VNR_OK) return g;
  if (level > 10) return VNR_ERROR_PARAM;
  VideoDenoiserContext* c = context_of(handle);
  c->chromaEnhanceLevel = level;
  // The inverse of the divisor: level 10 gives 1 / 1.50, about 0.667.
  if (level >= 1) VideoDenoiser3D_setNormalizeGammaUV(&c->temporal, 1.0 / kEnhanceDivisor[level]);
  return VNR_OK;
}

}  // extern "C"
