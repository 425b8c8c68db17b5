// The public interface of the video stabiliser: settings, state rules, and the per-frame calls over the
// stabiliser core built for the live variant.
#include "engines/moviestab/interface/movie_stabilizer3.h"

#include "engines/moviestab/moviestab_numeric.h"
#include "image/image_if.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// The same variant must reach both the size query and the constructor, otherwise the buffer size
// the caller was told need not match the core built in it.
constexpr int32_t kVariant = MOVIESTAB3_VER3;
// Used by the size query and, through the context, by the core's init, so the two agree on how
// many images the memory must hold.
constexpr int32_t kImageCount = 3;
constexpr int32_t kMaxInputLong = 2400, kMaxInputShort = 1350;
constexpr int32_t kMaxOutputLong = 1920, kMaxOutputShort = 1080;
// The smoother keeps its crop 7 pixels inside each half of the rendering rectangle.
constexpr int32_t kCropMargin = 7;

// Thresholds by level for start.
constexpr double kMovingSubjectThresh[8] = {0.0, 0.4, 0.6, 0.8, 0.85, 0.9, 0.95, 1.0};
// Eight entries in each table, because the level setters admit 0 to 7 and start indexes them
// without a further check.
constexpr double kNoMovementThresh[8] = {0.0, 0.001, 0.003, 0.005, 0.007, 0.01, 0.02, 0.03};
constexpr double kFeaturelessThresh[8] = {0.0, 0.02, 0.04, 0.1, 0.2, 0.4, 0.6, 1.0};

// Kept in step with the cases of storeFrameToBuffer and the plane layout in initialize; a format
// added here needs both.
bool format_drawn(int32_t f) {
  return f == IMAGE_FORMAT_YUV420_PLANAR || f == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
         f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

// The semiplanar size serves the planar format too, since both hold width x height luma bytes and
// half as many chroma bytes. A 1920 x 1080 frame has 2073600 and 1036800.
int32_t frame_bytes(int32_t width, int32_t height) {
  return Image_getSize(width, height, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0);
}

// The limits apply to the longer and shorter sides, so orientation does not matter: 1080 x 1920
// passes 2400 and 1350, while 1400 x 1400 fails because its shorter side exceeds 1350.
bool sizes_in_range(int32_t w, int32_t h, int32_t longMax, int32_t shortMax) {
  const int32_t longer = w > h ? w : h;
  const int32_t shorter = w > h ? h : w;
  return w >= 1 && h >= 1 && longer <= longMax && shorter <= shortMax;
}

// An all-zero rectangle, as left by initialize, is empty and stands for the whole frame; so does
// one with its sides swapped.
bool rect_empty(const velnor_Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// The caller's frame has the given size and every plane its format reads.
bool frame_matches(const velnor_ImageData* d, int32_t width, int32_t height, int32_t format) {
  if (d->width != width || d->height != height || d->planes.plane[0] == nullptr) return false;
  const int planes = image_plane_count(format);
  for (int i = 1; i < planes; ++i) {
    if (d->planes.plane[i] == nullptr) return false;
  }
  return true;
}

// Yields null after finalize, which MS3_CONTEXT turns into VNR_ERROR_STATE.
MovieStabilizer3Context* context_of(velnor_MovieStabilizer3* h) {
  return static_cast<MovieStabilizer3Context*>(h->context);
}

// Compares two state bits at once, unlike the single-flag tests below, so it turns false as soon
// as start adds its flag.
bool before_start(const MovieStabilizer3Context* c) {
  return (c->state & 3u) == kMs3Initialised;
}
bool initialised(const MovieStabilizer3Context* c) {
  return (c->state & kMs3Initialised) != 0;
}
bool started(const MovieStabilizer3Context* c) {
  return (c->state & kMs3Started) != 0;
}

// Translates the core's failure bits into the public flags. Several can be set together, and a bit
// with no counterpart here is dropped.
uint32_t flags_of(uint32_t bits) {
  uint32_t f = 0;
  if (bits & kMovieStab3FailSmoother) f |= VELNOR_MS3_FLAG_SMOOTHER_LIMITED;
  if (bits & kMovieStab3FailNoMovement) f |= VELNOR_MS3_FLAG_NO_MOVEMENT;
  if (bits & kMovieStab3FailMovingSubject) f |= VELNOR_MS3_FLAG_MOVING_SUBJECT;
  if (bits & kMovieStab3FailFeatureless) f |= VELNOR_MS3_FLAG_NOT_TRUSTED;
  if (bits & kMovieStab3FailTracker) f |= VELNOR_MS3_FLAG_TRACKER;
  return f;
}

}  // namespace

// Copies the input into the frame copy held by the context, so that process can draw it on the
// next call, when the caller may have reused its own frame. Planes are copied as unbroken runs, so
// rows must be packed with no padding between them.
ErrorCode storeFrameToBuffer(MovieStabilizer3Context* ctx, const velnor_ImageData* image) {
  if (ctx == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  // For 1920 x 1080 this is 2073600, so the interleaved chroma takes 1036800 bytes and each planar
  // chroma plane 518400.
  const uint32_t luma = uint32_t(ctx->width) * uint32_t(ctx->height);
  switch (ctx->format) {
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      if (ctx->frameBuffer == nullptr) return VNR_ERROR_MALLOC;
      if (image->planes.semiplanar.y == nullptr || image->planes.semiplanar.uv == nullptr)
        return VNR_ERROR_PARAM;
      mem_copy(ctx->frameCopy.planes.semiplanar.y, image->planes.semiplanar.y, luma);
      mem_copy(ctx->frameCopy.planes.semiplanar.uv, image->planes.semiplanar.uv, luma / 2);
      return VNR_OK;
    case IMAGE_FORMAT_YUV420_PLANAR:
      if (ctx->frameBuffer == nullptr) return VNR_ERROR_MALLOC;
      if (image->planes.planar.y == nullptr || image->planes.planar.u == nullptr ||
          image->planes.planar.v == nullptr)
        return VNR_ERROR_PARAM;
      mem_copy(ctx->frameCopy.planes.planar.y, image->planes.planar.y, luma);
      mem_copy(ctx->frameCopy.planes.planar.u, image->planes.planar.u, luma / 4);
      mem_copy(ctx->frameCopy.planes.planar.v, image->planes.planar.v, luma / 4);
      return VNR_OK;
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
}

namespace {

// Feeds one frame to the core, runs the stabilisation and records the resulting motion and flags
// in the context, where getMotionData and getFcode read them. Steps are not cut short on error;
// their statuses are OR-ed, so the stored results are refreshed on every call.
ErrorCode detect_motion(MovieStabilizer3Context* c, const velnor_ImageData* image) {
  Image view;
  construct_Image(&view, &c->environment);
  ErrorCode s = IF_initImage(&view, image, c->format);
  s |= MovieStab3_addImage(&c->stabiliser, &view);
  s |= MovieStab3_stabilize(&c->stabiliser);
  Mvec6F32 m;
  // Starts from the identity so that m holds a defined motion even if the output call below leaves
  // it alone.
  Mvec6F32_setIdentity(&m);
  s |= MovieStab3_outputMvec6F32(&c->stabiliser, &m);
  uint32_t bits = 0;
  s |= MovieStab3_getFailureCode(&c->stabiliser, &bits);
  c->statusFlags = flags_of(bits);
  // cropFits is fixed at start, so a crop that cannot fit raises this flag on every frame,
  // whatever the core reports.
  if (!c->cropFits) c->statusFlags |= VELNOR_MS3_FLAG_SMOOTHER_LIMITED;
  c->motion[0] = m.a;
  c->motion[1] = m.b;
  c->motion[2] = m.tx;
  c->motion[3] = m.c;
  c->motion[4] = m.d;
  c->motion[5] = m.ty;
  s |= Image_init(&view, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return s;
}

// Draws with the state the core has kept since the last detect_motion, which is why process
// detects before it renders.
ErrorCode render_frame(MovieStabilizer3Context* c, const velnor_ImageData* input,
                       const velnor_ImageData* output) {
  Image in, out;
  construct_Image(&in, &c->environment);
  construct_Image(&out, &c->environment);
  ErrorCode s = IF_initImage(&in, input, c->format);
  s |= IF_initImage(&out, output, c->format);
  s |= MovieStab3_render(&c->stabiliser, &out, &in, nullptr);
  s |= Image_init(&in, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  s |= Image_init(&out, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return s;
}

bool input_ok(const MovieStabilizer3Context* c, const velnor_ImageData* d) {
  return frame_matches(d, c->width, c->height, c->format);
}
// The expected output size is the one start recorded, so a later setOutputImageSize does not
// change what a frame must measure.
bool output_ok(const MovieStabilizer3Context* c, const velnor_ImageData* d) {
  return frame_matches(d, c->renderWidth, c->renderHeight, c->format);
}

}  // namespace

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::VNR_INSTANCE;

// The checks every call opens with: the handle (and the call's own pointer arguments) first, then the
// context, then the state rule.
#define MS3_CONTEXT(handle)                        \
  if ((handle) == nullptr) return VNR_ERROR_PARAM; \
  MovieStabilizer3Context* c = context_of(handle); \
  if (c == nullptr) return VNR_ERROR_STATE

// Expands to a bare if, so use it as a statement of its own and not in front of an else.
#define MS3_REQUIRE(condition) \
  if (!(condition)) return VNR_ERROR_STATE

extern "C" {

const char* velnor_MovieStabilizer3_getVersion(void) {
  return "Velnor Rollvane 3.2 2014/04/15";
}

// Adds up the core, the context block and the frame copy, which the caller's buffer has to hold
// together. The sum is formed in 64 bits and refused above INT32_MAX, because the return type is
// 32 bits wide.
int32_t velnor_MovieStabilizer3_getBufferSize(int32_t width, int32_t height, int32_t mode) {
  const int32_t bad = int32_t(VNR_ERROR_PARAM);
  if (!sizes_in_range(width, height, kMaxInputLong, kMaxInputShort)) return bad;
  if (mode < 0 || mode > 2) return bad;
  const int64_t core = MovieStab3_getBufferSize(width, height, kImageCount, mode, kVariant);
  if (core < 0) return bad;
  const int64_t total = core + kMs3ContextBytes + frame_bytes(width, height);
  return total > INT32_MAX ? bad : int32_t(total);
}

int32_t velnor_MovieStabilizer3_getImageSize(int32_t width, int32_t height, const char* formatName) {
  return IF_getImageSize(width, height, formatName);
}

// Builds the whole stabiliser inside the caller's buffer: an allocator over it, then the context
// block, then the executor, the core and the frame copy on that allocator. The arguments are
// checked before the buffer is touched. The handle is connected last, so an early return leaves it
// as it was.
ErrorCode velnor_MovieStabilizer3_initialize(velnor_MovieStabilizer3* handle, void* buffer,
                                             int32_t bufferSize, int32_t width, int32_t height,
                                             int32_t outWidth, int32_t outHeight, const char* formatName,
                                             int32_t mode) {
  if (handle == nullptr || buffer == nullptr || bufferSize < 1 || formatName == nullptr)
    return VNR_ERROR_PARAM;
  if (!sizes_in_range(width, height, kMaxInputLong, kMaxInputShort)) return VNR_ERROR_PARAM;
  if (!sizes_in_range(outWidth, outHeight, kMaxOutputLong, kMaxOutputShort)) return VNR_ERROR_PARAM;
  // Input frames have even sides: a 4:2:0 chroma row of this layout holds width bytes, one short of the
  // last chroma pair of an odd width, and the frame copy places its chroma planes at width x height / 2
  // and / 4, which hold every chroma row only for an even height. The output size is the clipped view
  // (the crop of the input that the output shows), which may be odd: it only scales the rendering.
  if ((width | height) & 1) return VNR_ERROR_PARAM;
  if (mode < 0 || mode > 2) return VNR_ERROR_PARAM;
  const int32_t format = Image_getImageFormat(formatName);
  if (!format_drawn(format)) return VNR_ERROR_UNSUPPORTED;

  // The allocator starts on the stack because the block that will hold it has yet to be allocated
  // from it.
  Environment env;
  mem_set(&env, 0, sizeof env);
  if (construct_Environment(&env, buffer, bufferSize) != VNR_OK) return VNR_ERROR_ENVIRONMENT;
  void* block = env_alloc(&env, kMs3ContextBytes);
  if (block == nullptr) return VNR_ERROR_MALLOC;
  mem_set(block, 0, uint32_t(kMs3ContextBytes));
  auto* c = static_cast<MovieStabilizer3Context*>(block);
  // Moves the allocator's record into the block it has just handed out. Everything later takes its
  // address from the context, since env vanishes when this function returns.
  swap_Environment(&c->environment, &env);
  Environment* heap = &c->environment;

  c->width = width;
  c->height = height;
  c->imageCount = kImageCount;
  // The init pair keeps the clipped view size for the smoother's crop, while the outputImage pair
  // is the size drawn, which setOutputImageSize can replace.
  c->initOutputWidth = c->outputImageWidth = outWidth;
  c->initOutputHeight = c->outputImageHeight = outHeight;
  c->format = format;
  c->mode = mode;
  ErrorCode s = construct_ParallelExecutor(&c->executor, heap);
  c->variant = kVariant;
  s |= construct_MovieStab3(&c->stabiliser, heap, kVariant);

  c->frameRate = 30;
  c->viewAngle = 45.0;
  c->viewAngleDimension = 0;
  c->imageGyroTimeLag = 0;
  // With this default of 1, process shows each frame one call late. The setters may replace these
  // defaults until start reads them.
  c->delayFrameNum = 1;
  c->fixLevel = 4;
  c->errorSuppressionLevel = 2;
  c->movingSubjectLevel = 2;
  c->noMovementLevel = 1;
  c->featurelessLevel = 2;
  c->rollingShutterCoeff = 80;
  c->scanlineOrientation = 0;
  c->firstFrame = 1;
  c->frameCopy.width = width;
  c->frameCopy.height = height;
  const int32_t bytes = frame_bytes(width, height);
  void* frame = env_alloc(heap, bytes);
  if (frame == nullptr) {
    s |= VNR_ERROR_MALLOC;  // the frame copy keeps null planes; process refuses to store into it
  } else {
    uint8_t* f = static_cast<uint8_t*>(frame);
    const int64_t luma = int64_t(width) * height;
    c->frameBuffer = f;
    // The planes lie back to back: for 1920 x 1080, u begins at offset 2073600 and v at 2592000,
    // ending at 3110400. Even sides make luma divisible by 4, so the quarter planes lose no byte.
    if (format == IMAGE_FORMAT_YUV420_PLANAR) {
      c->frameCopy.planes.planar.y = f;
      c->frameCopy.planes.planar.u = f + luma;
      c->frameCopy.planes.planar.v = f + luma + luma / 4;
    } else {
      c->frameCopy.planes.semiplanar.y = f;
      c->frameCopy.planes.semiplanar.uv = f + luma;
    }
  }
  // The gyro staging arrays and the rectangles are zero from the clearing of the block.
  c->state = kMs3Initialised;
  // Set even when s carries an error, so that finalize can still release what was built.
  handle->context = c;
  return s;
}

ErrorCode velnor_MovieStabilizer3_finalize(velnor_MovieStabilizer3* handle) {
  MS3_CONTEXT(handle);
  MS3_REQUIRE(initialised(c));
  ErrorCode s = destruct_ParallelExecutor(&c->executor);
  s |= destruct_MovieStab3(&c->stabiliser);
  env_release(&c->environment, c->frameBuffer);
  c->frameBuffer = nullptr;
  Environment env;
  mem_set(&env, 0, sizeof env);
  // The allocator's record lives inside the block about to be released, so it is moved to the
  // stack first; otherwise the release would work from a record within the memory it gives back.
  swap_Environment(&env, &c->environment);
  // This must follow the swap, or it would wipe the allocator record needed below.
  mem_set(c, 0, uint32_t(kMs3ContextBytes));
  if (env_release(&env, c) != VNR_OK) return VNR_ERROR_ENVIRONMENT;
  if (destruct_Environment(&env) != VNR_OK) return VNR_ERROR_ENVIRONMENT;
  handle->context = nullptr;
  return s;
}

// Rectangles and the output image size: any state.

namespace {

// Serves both rectangles through a pointer to member. Each coordinate is checked against the
// frame, edges included, but their order is not: an empty or swapped rectangle is stored and later
// read as the whole frame.
ErrorCode set_rect(velnor_MovieStabilizer3* handle, const velnor_Rect* rect,
                   velnor_Rect MovieStabilizer3Context::*field) {
  if (rect == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  const velnor_Rect r = *rect;
  if (r.left < 0 || r.left > c->width || r.right < 0 || r.right > c->width || r.top < 0 ||
      r.top > c->height || r.bottom < 0 || r.bottom > c->height) {
    return VNR_ERROR_PARAM;
  }
  c->*field = r;
  return VNR_OK;
}

ErrorCode get_rect(velnor_MovieStabilizer3* handle, velnor_Rect* rect,
                   velnor_Rect MovieStabilizer3Context::*field) {
  if (rect == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  const velnor_Rect& r = c->*field;
  *rect = rect_empty(r) ? velnor_Rect{0, 0, c->width, c->height} : r;
  return VNR_OK;
}

// An int32 setting: its range, accepted only before start.
ErrorCode set_level(velnor_MovieStabilizer3* handle, int32_t v, int32_t lo, int32_t hi,
                    int32_t MovieStabilizer3Context::*field) {
  // The range is tested ahead of the state, so a value out of range gives VNR_ERROR_PARAM even
  // after start.
  if (v < lo || v > hi) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  // Refused after start because the stored values are handed to the core there and not again.
  MS3_REQUIRE(before_start(c));
  c->*field = v;
  return VNR_OK;
}

// An int32 setting read back: any state after initialize.
ErrorCode get_level(velnor_MovieStabilizer3* handle, int32_t* out, int32_t MovieStabilizer3Context::*field) {
  if (out == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(initialised(c));
  *out = c->*field;
  return VNR_OK;
}

}  // namespace

ErrorCode velnor_MovieStabilizer3_setDetectionRect(velnor_MovieStabilizer3* handle, const velnor_Rect* rect) {
  return set_rect(handle, rect, &MovieStabilizer3Context::detectionRect);
}
ErrorCode velnor_MovieStabilizer3_getDetectionRect(velnor_MovieStabilizer3* handle, velnor_Rect* rect) {
  return get_rect(handle, rect, &MovieStabilizer3Context::detectionRect);
}
ErrorCode velnor_MovieStabilizer3_setRenderingRect(velnor_MovieStabilizer3* handle, const velnor_Rect* rect) {
  return set_rect(handle, rect, &MovieStabilizer3Context::renderingRect);
}
ErrorCode velnor_MovieStabilizer3_getRenderingRect(velnor_MovieStabilizer3* handle, velnor_Rect* rect) {
  return get_rect(handle, rect, &MovieStabilizer3Context::renderingRect);
}

ErrorCode velnor_MovieStabilizer3_setOutputImageSize(velnor_MovieStabilizer3* handle, int32_t width,
                                                     int32_t height) {
  // Even widths only: the draw kernels write the chroma of each even column as a whole pair, which for
  // an odd width would reach one byte past the chroma row. The row pairs stop at the last row, so any
  // height serves.
  if (width < 1 || height < 1 || (width & 1) != 0) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  // Changes only the drawn size; the clipped view given to initialize stays. start copies both
  // values, and output frames are checked against that copy.
  c->outputImageWidth = width;
  c->outputImageHeight = height;
  return VNR_OK;
}
ErrorCode velnor_MovieStabilizer3_getOutputImageSize(velnor_MovieStabilizer3* handle, int32_t* width,
                                                     int32_t* height) {
  if (width == nullptr || height == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  *width = c->outputImageWidth;
  *height = c->outputImageHeight;
  return VNR_OK;
}

// Settings accepted before start only.

ErrorCode velnor_MovieStabilizer3_setFrameRate(velnor_MovieStabilizer3* handle, int32_t fps) {
  return set_level(handle, fps, 1, 120, &MovieStabilizer3Context::frameRate);
}
ErrorCode velnor_MovieStabilizer3_getFrameRate(velnor_MovieStabilizer3* handle, int32_t* fps) {
  return get_level(handle, fps, &MovieStabilizer3Context::frameRate);
}

ErrorCode velnor_MovieStabilizer3_setViewAngle(velnor_MovieStabilizer3* handle, int32_t dimension,
                                               double angle) {
  // The negated test also rejects NaN, and the angle may be 90 but not 0.
  if (!(angle > 0.0 && angle <= 90.0) || dimension < 0 || dimension > 2) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(before_start(c));
  c->viewAngle = angle;
  c->viewAngleDimension = dimension;
  return VNR_OK;
}
ErrorCode velnor_MovieStabilizer3_getViewAngle(velnor_MovieStabilizer3* handle, int32_t* dimension,
                                               double* angle) {
  if (dimension == nullptr || angle == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(initialised(c));
  *dimension = c->viewAngleDimension;
  *angle = c->viewAngle;
  return VNR_OK;
}

ErrorCode velnor_MovieStabilizer3_setImageGyroTimeLag(velnor_MovieStabilizer3* handle, int32_t lag) {
  return set_level(handle, lag, 0, 2000000, &MovieStabilizer3Context::imageGyroTimeLag);
}
ErrorCode velnor_MovieStabilizer3_getImageGyroTimeLag(velnor_MovieStabilizer3* handle, int32_t* lag) {
  return get_level(handle, lag, &MovieStabilizer3Context::imageGyroTimeLag);
}
ErrorCode velnor_MovieStabilizer3_setDelayFrameNum(velnor_MovieStabilizer3* handle, int32_t n) {
  // 0 draws the current frame and 1 the previous one, so that the core has already seen the next
  // frame when a frame is drawn.
  return set_level(handle, n, 0, 1, &MovieStabilizer3Context::delayFrameNum);
}
ErrorCode velnor_MovieStabilizer3_getDelayFrameNum(velnor_MovieStabilizer3* handle, int32_t* n) {
  return get_level(handle, n, &MovieStabilizer3Context::delayFrameNum);
}
ErrorCode velnor_MovieStabilizer3_setFixLevel(velnor_MovieStabilizer3* handle, int32_t level) {
  return set_level(handle, level, 0, 7, &MovieStabilizer3Context::fixLevel);
}
ErrorCode velnor_MovieStabilizer3_getFixLevel(velnor_MovieStabilizer3* handle, int32_t* level) {
  return get_level(handle, level, &MovieStabilizer3Context::fixLevel);
}
ErrorCode velnor_MovieStabilizer3_setErrorSuppressionLevel(velnor_MovieStabilizer3* handle, int32_t level) {
  return set_level(handle, level, 0, 7, &MovieStabilizer3Context::errorSuppressionLevel);
}
ErrorCode velnor_MovieStabilizer3_getErrorSuppressionLevel(velnor_MovieStabilizer3* handle, int32_t* level) {
  return get_level(handle, level, &MovieStabilizer3Context::errorSuppressionLevel);
}
ErrorCode velnor_MovieStabilizer3_setMovingSubjectLevel(velnor_MovieStabilizer3* handle, int32_t level) {
  return set_level(handle, level, 0, 7, &MovieStabilizer3Context::movingSubjectLevel);
}
ErrorCode velnor_MovieStabilizer3_getMovingSubjectLevel(velnor_MovieStabilizer3* handle, int32_t* level) {
  return get_level(handle, level, &MovieStabilizer3Context::movingSubjectLevel);
}
ErrorCode velnor_MovieStabilizer3_setNoMovementLevel(velnor_MovieStabilizer3* handle, int32_t level) {
  return set_level(handle, level, 0, 7, &MovieStabilizer3Context::noMovementLevel);
}
ErrorCode velnor_MovieStabilizer3_getNoMovementLevel(velnor_MovieStabilizer3* handle, int32_t* level) {
  return get_level(handle, level, &MovieStabilizer3Context::noMovementLevel);
}
ErrorCode velnor_MovieStabilizer3_setFeaturelessLevel(velnor_MovieStabilizer3* handle, int32_t level) {
  return set_level(handle, level, 0, 7, &MovieStabilizer3Context::featurelessLevel);
}
ErrorCode velnor_MovieStabilizer3_getFeaturelessLevel(velnor_MovieStabilizer3* handle, int32_t* level) {
  return get_level(handle, level, &MovieStabilizer3Context::featurelessLevel);
}
ErrorCode velnor_MovieStabilizer3_setRollingShutterCoeff(velnor_MovieStabilizer3* handle, int32_t coeff) {
  // A signed percentage: start divides it by 100, so 80 becomes 0.8.
  return set_level(handle, coeff, -100, 100, &MovieStabilizer3Context::rollingShutterCoeff);
}
ErrorCode velnor_MovieStabilizer3_getRollingShutterCoeff(velnor_MovieStabilizer3* handle, int32_t* coeff) {
  return get_level(handle, coeff, &MovieStabilizer3Context::rollingShutterCoeff);
}
ErrorCode velnor_MovieStabilizer3_setScanlineOrientation(velnor_MovieStabilizer3* handle,
                                                         int32_t orientation) {
  return set_level(handle, orientation, 0, 1, &MovieStabilizer3Context::scanlineOrientation);
}
ErrorCode velnor_MovieStabilizer3_getScanlineOrientation(velnor_MovieStabilizer3* handle,
                                                         int32_t* orientation) {
  if (orientation == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(initialised(c));
  // Reports a state error rather than hand out a value that the setter could not have stored.
  if (c->scanlineOrientation != 0 && c->scanlineOrientation != 1) return VNR_ERROR_STATE;
  *orientation = c->scanlineOrientation;
  return VNR_OK;
}

// Readies the worker pool, passes stored settings to the core and initialises it, then opens the
// per-frame calls. Statuses are OR-ed through the sequence, so one failing step does not skip the
// rest.
ErrorCode velnor_MovieStabilizer3_start(velnor_MovieStabilizer3* handle) {
  MS3_CONTEXT(handle);
  // A second start would initialise the running worker pool again: refused.
  MS3_REQUIRE(before_start(c));
  // With the image count of 3 this gives 8; only a count above 9 would raise it.
  const int32_t n = c->imageCount > 8 ? c->imageCount - 1 : 8;
  ErrorCode s = ParallelExecutor_init(&c->executor, n, n);
  MovieStab3* ms = &c->stabiliser;
  s |= MovieStab3_setParallelExecutor(ms, &c->executor);
  s |= MovieStab3_setFrameRate(ms, c->frameRate);
  s |= MovieStab3_setFixLevel(ms, c->fixLevel);
  s |= MovieStab3_setErrorSuppressionLevel(ms, c->errorSuppressionLevel);
  // The default levels 2, 1 and 2 select 0.6, 0.001 and 0.04 here and in the next two calls.
  s |= MovieStab3_setMovingSubjectThresh(ms, kMovingSubjectThresh[c->movingSubjectLevel]);
  s |= MovieStab3_setNoMovementThresh(ms, kNoMovementThresh[c->noMovementLevel]);
  s |= MovieStab3_setFeaturelessThresh(ms, kFeaturelessThresh[c->featurelessLevel]);
  s |= MovieStab3_setRollingShutterCoeff(ms, c->rollingShutterCoeff / 100.0);
  s |= MovieStab3_setScanlineOrientation(ms, c->scanlineOrientation);
  s |= MovieStab3_setDelayFrameNum(ms, c->delayFrameNum);
  s |= MovieStab3_setOutputImageSize(ms, c->outputImageWidth, c->outputImageHeight);
  s |= MovieStab3_setViewAngle(ms, c->viewAngle, c->viewAngleDimension);
  // An unset rectangle is not passed at all, so the core keeps its own choice.
  if (!rect_empty(c->detectionRect)) s |= MovieStab3_setDetectionRect(ms, &c->detectionRect);
  if (!rect_empty(c->renderingRect)) s |= MovieStab3_setRenderingRect(ms, &c->renderingRect);
  // The core is given the clipped view size here and the drawn size through setOutputImageSize
  // above; the two differ when the view is scaled on output.
  s |= MovieStab3_init(ms, c->width, c->height, c->initOutputWidth, c->initOutputHeight, c->format,
                       c->imageCount, c->mode);
  c->renderWidth = c->outputImageWidth;
  c->renderHeight = c->outputImageHeight;
  // The smoother's crop must fit inside the rendering rectangle with its margins even at rest; when it
  // does not, it pulls every correction back (bounded) and each frame reports the limited correction.
  const velnor_Rect r =
      rect_empty(c->renderingRect) ? velnor_Rect{0, 0, c->width, c->height} : c->renderingRect;
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  // For a 1920-wide view the test is 960 <= rw / 2 - 7, so rw must be at least 1934; on a
  // 1920-wide input with no rendering rectangle it fails. Height follows the same rule.
  c->cropFits =
      (c->initOutputWidth / 2 <= rw / 2 - kCropMargin) && (c->initOutputHeight / 2 <= rh / 2 - kCropMargin);
  c->state |= kMs3Started;
  return s;
}

// Per-frame calls.

ErrorCode velnor_MovieStabilizer3_setVerticalDirection(velnor_MovieStabilizer3* handle, double x, double y) {
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  return MovieStab3_setVerticalDirection(&c->stabiliser, x, y);
}

ErrorCode velnor_MovieStabilizer3_addImageTimestamp(velnor_MovieStabilizer3* handle, int32_t timestamp) {
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  return MovieStab3_addImageTimestamp(&c->stabiliser, timestamp);
}

ErrorCode velnor_MovieStabilizer3_updateGyroData(velnor_MovieStabilizer3* handle, const double* x,
                                                 const double* y, const double* z, const int32_t* timestamps,
                                                 int32_t count) {
  // count may be 0. Its upper limit keeps the copies below inside the staging arrays of the
  // context.
  if (x == nullptr || y == nullptr || z == nullptr || timestamps == nullptr || count < 0 ||
      count > kMs3GyroSamples) {
    return VNR_ERROR_PARAM;
  }
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  const uint32_t nd = uint32_t(count) * uint32_t(sizeof(double));
  mem_copy(c->gyroX, x, nd);
  mem_copy(c->gyroY, y, nd);
  mem_copy(c->gyroZ, z, nd);
  mem_copy(c->gyroTimestamps, timestamps, uint32_t(count) * uint32_t(sizeof(int32_t)));
  // The core receives the context's own arrays, so the caller may reuse its arrays once the call
  // returns.
  return MovieStab3_updateGyroData(&c->stabiliser, c->gyroX, c->gyroY, c->gyroZ, c->gyroTimestamps, count);
}

ErrorCode velnor_MovieStabilizer3_detectMotion(velnor_MovieStabilizer3* handle,
                                               const velnor_ImageData* image) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  // The frame is judged only once started; before that the call reports the state error whatever
  // the frame holds.
  if (started(c) && !input_ok(c, image)) return VNR_ERROR_PARAM;
  MS3_REQUIRE(started(c));
  return detect_motion(c, image);
}

// Lets a caller that uses detectMotion choose the frame to draw itself; unlike process, it neither
// stores the input nor touches firstFrame.
ErrorCode velnor_MovieStabilizer3_render(velnor_MovieStabilizer3* handle, const velnor_ImageData* input,
                                         const velnor_ImageData* output) {
  if (input == nullptr || output == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  if (!input_ok(c, input) || !output_ok(c, output)) return VNR_ERROR_PARAM;
  return render_frame(c, input, output);
}

ErrorCode velnor_MovieStabilizer3_getFcode(velnor_MovieStabilizer3* handle, uint32_t* flags) {
  if (flags == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  // The flags belong to the most recent detection and are zero before the first.
  MS3_REQUIRE(started(c));
  *flags = c->statusFlags;
  return VNR_OK;
}

ErrorCode velnor_MovieStabilizer3_getMotionData(velnor_MovieStabilizer3* handle, velnor_MotionData* data) {
  if (data == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  data->flags = c->statusFlags;
  for (int i = 0; i < 9; ++i) data->motion[i] = c->motion[i];
  return VNR_OK;
}

ErrorCode velnor_MovieStabilizer3_getClippingQuadr(velnor_MovieStabilizer3* handle, int32_t* quad) {
  if (quad == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  double q[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const ErrorCode s = MovieStab3_getClippingQuadr(&c->stabiliser, q);
  // Fractions are dropped before the inward step, so a left edge at 10.7 becomes 10 and then 11.
  // For a right or bottom edge at 100.7, truncation to 100 already moves inwards, so those need no
  // step.
  for (int i = 0; i < 8; ++i) quad[i] = vnr::moviestab::trunc_i32(q[i]);
  // Every corner moves to the inner side of the region: top-left x and y, top-right y, bottom-left x.
  quad[0] += quad[0] < INT32_MAX ? 1 : 0;
  // The test against INT32_MAX keeps a coordinate already at the limit from overflowing.
  quad[1] += quad[1] < INT32_MAX ? 1 : 0;
  quad[3] += quad[3] < INT32_MAX ? 1 : 0;
  quad[4] += quad[4] < INT32_MAX ? 1 : 0;
  return s;
}

// Detects motion on the new frame and then draws, one frame late when the delay is 1: inputs A, B,
// C give outputs A, A, B. With a delay of 0 they give A, B, C and the frame copy is not used.
ErrorCode velnor_MovieStabilizer3_process(velnor_MovieStabilizer3* handle, const velnor_ImageData* input,
                                          const velnor_ImageData* output, uint32_t* flags) {
  if (input == nullptr || output == nullptr || flags == nullptr) return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  if (!input_ok(c, input) || !output_ok(c, output)) return VNR_ERROR_PARAM;
  ErrorCode s = detect_motion(c, input);
  *flags = c->statusFlags;
  // Without a frame buffer (its allocation failed at initialize) there is no previous frame to show.
  if (c->delayFrameNum == 1 && c->frameBuffer == nullptr) return s | VNR_ERROR_MALLOC;
  if (c->delayFrameNum == 1) {
    // No earlier frame exists on the first call, so the input is stored first and drawn from the
    // copy.
    if (c->firstFrame) {
      s |= storeFrameToBuffer(c, input);
      s |= render_frame(c, &c->frameCopy, output);
      c->firstFrame = 0;
    } else {
      // Drawing must come before storing, or the copy would already hold the new frame and the
      // delay would vanish.
      s |= render_frame(c, &c->frameCopy, output);
      s |= storeFrameToBuffer(c, input);
    }
  } else {
    s |= render_frame(c, input, output);
  }
  return s;
}

// Gives the same sequence as process, but the caller keeps the previous frame, so no copy is made
// and no frame buffer is needed. previous must be a valid frame even on the first call, where it
// is not drawn.
ErrorCode velnor_MovieStabilizer3_process_2frameBuffer(velnor_MovieStabilizer3* handle,
                                                       const velnor_ImageData* previous,
                                                       const velnor_ImageData* current,
                                                       const velnor_ImageData* output, uint32_t* flags) {
  if (previous == nullptr || current == nullptr || output == nullptr || flags == nullptr)
    return VNR_ERROR_PARAM;
  MS3_CONTEXT(handle);
  MS3_REQUIRE(started(c));
  if (!input_ok(c, previous) || !input_ok(c, current) || !output_ok(c, output)) return VNR_ERROR_PARAM;
  ErrorCode s = detect_motion(c, current);
  *flags = c->statusFlags;
  if (c->delayFrameNum == 1 && !c->firstFrame) {
    s |= render_frame(c, previous, output);
  } else {
    s |= render_frame(c, current, output);
    // This flag is shared with process, so a first frame taken by either call counts for both.
    if (c->delayFrameNum == 1) c->firstFrame = 0;
  }
  return s;
}

}  // extern "C"
