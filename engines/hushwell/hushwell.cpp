// The public interface of the multi-frame noise reduction: buffer size, initialise, settings, start,
// process, shrink and finalise with their state rules, the engine table and the parameter reflection
// into the photo stabiliser core.
#include "engines/hushwell/hushwell.h"

#if defined(VNR_INSTANCE_hsw)

#include "image/image_if.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

// Laid out as ten rows of eight words, so the format flags start at word 80 and the two 17-entry
// sharpness rows at words 83 and 100. Adding or removing a word shifts everything behind it, and
// the named offsets must then change as well. Within a row the column is the level the caller set,
// so column 0 is what a level of 0 selects.
const int32_t HushwellTable[kHswTableWords] = {
    -1,    4192, 2048, 1024, 768,  512,  256,  0,     // rotation
    -1,    2048, 1536, 1024, 768,  512,  386,  256,   // high frequency
    -1,    50,   100,  150,  200,  300,  500,  2000,  // featureless
    -1,    4096, 1024, 256,  128,  64,   32,   16,    // ghost strength
    -1,    8,    32,   64,   96,   128,  192,  256,   // noise strength
    -1,    26,   22,   18,   16,   12,   8,    4,     // ghost luma
    -1,    50,   42,   36,   32,   26,   20,   16,    // ghost chroma
    255,   12,   10,   8,    7,    5,    5,    5,     // coarse threshold
    -1,    1,    1,    1,    1,    1,    0,    0,     // coarse level
    0,     0,    0,    0,    0,    0,    0,    0,     // unused
    1,     0,    1,                                   // format flags of ids 26, 27, 28
    100,   130,  160,  190,  220,  250,  280,  310,  340,  370,  400,   430,   460,   490,   520,   550,
    580,  // 100 + 30 L
    0,     1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000,
    16000,  // 1000 L
};

namespace {

using Ctx = HushwellContext;

// Does no range check: the setters keep levels within the eight columns, and a larger index would
// silently read from the next row.
int32_t level(HushwellLevelRow row, int32_t index) {
  return HushwellTable[8 * int32_t(row) + index];
}

// Turns a percentage into a factor with 15 fractional bits, rounding to nearest: 65536/200 equals
// 32768/100, and the added 100 is half the divisor. 100 gives 6553700/200 = 32768, which is 1.0; 1
// gives 65636/200 = 328.
int32_t q15_percent(int32_t v) {
  return int32_t((int64_t(v) * 65536 + 100) / 200);
}

// The accepted layouts by the table's format flags.
int32_t accepted_format(const char* name) {
  // A null name, an unknown layout and a known layout whose flag is 0 all end as
  // IMAGE_FORMAT_NONE, so callers have one value to test.
  if (name == nullptr) return IMAGE_FORMAT_NONE;
  const int32_t id = Image_getImageFormat(name);
  // The range test must come before the table lookup, because the id is used as an index into just
  // three flags.
  if (id < IMAGE_FORMAT_YUV420_SEMIPLANAR || id > IMAGE_FORMAT_YVU420_SEMIPLANAR) return IMAGE_FORMAT_NONE;
  // With flags 1, 0, 1 the first and third ids of the range are accepted and the middle one is
  // refused.
  return HushwellTable[kHswFormatFlags + id - IMAGE_FORMAT_YUV420_SEMIPLANAR] != 0 ? id : IMAGE_FORMAT_NONE;
}

// Widths below 8 leave a half-size frame narrower than the expander's 4-pixel window.
bool size_ok(int32_t w, int32_t h) {
  // Both sides must be even because the engine works at exactly half size. Evenness also raises
  // the smallest height to 2, so the smallest half-size frame is 4 by 1.
  return w >= 8 && w <= 8192 && h >= 1 && h <= 8192 && (w & 1) == 0 && (h & 1) == 0;
}

// A null handle and a handle without a context both come back as null, so one test in the caller
// covers both.
Ctx* context_of(velnor_Hushwell* h) {
  return h == nullptr ? nullptr : static_cast<Ctx*>(h->context);
}

// Settings may change only in this window: start copies them into the core and the denoiser, so a
// later change would not reach the run.
bool initialised_not_started(const Ctx* c) {
  return (c->state & kHswInitialised) != 0 && (c->state & kHswStarted) == 0;
}

// Releases what initialise and start built; the status of the environment's teardown.
ErrorCode tear_down(Ctx* c) {
  // The mask buffer came from the environment, so it goes back before the environment is
  // destructed. The environment is last because the other objects were constructed on it, and the
  // executor follows the objects that were given a pointer to it.
  env_release(&c->env, c->settings.maskBuffer);
  c->settings.maskBuffer = nullptr;
  Image* images[4] = {&c->workImage, &c->accumulator, &c->shrinkTarget, &c->output};
  // Zero size, no memory and no format leave each image empty while the environment still exists.
  for (Image* im : images) Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_SuperResolutionExpander(&c->expander);
  destruct_ImageProc(&c->imageProc);
  destruct_Denoiser(&c->denoiser);
  destruct_ImageStab3(&c->core);
  destruct_ParallelExecutor(&c->executor);
  return destruct_Environment(&c->env);
}

// Fills the settings with values that hold until a setter replaces them. Needs halfWidth and
// halfHeight to be set already, since the detection rectangle is derived from them.
void write_defaults(Ctx* c) {
  HushwellSettings& s = c->settings;
  const int32_t w = c->halfWidth, h = c->halfHeight;
  // Leaves out a twentieth of the frame on each side: a half size of 2000 by 1500 gives 100, 75,
  // 1900, 1425. The division truncates, so a side below 20 has no border left out.
  s.detectionRect = Rect{w / 20, h / 20, w - w / 20, h - h / 20};
  s.marginRect = Rect{0, 0, 0, 0};
  s.gain = 100;
  s.dof = 6;
  s.objBlurLevel = 0;
  s.rotationLevel = s.highFreqLevel = s.featurelessLevel = 0;
  s.objBlurCorrectionLevel = 3;
  s.blockNoiseLevelIndex = 3;
  s.blockNoiseTypeIndex = 0;
  s.gamma = 0;
  // The setter accepts only 4, 8 or 16, so once changed this 0 cannot be set again through it.
  s.objBlurBlockSize = 0;
  s.saturation = 100;
  s.lumaNoiseLevel = 2;
  s.chromaNoiseLevel = 1;
  s.lumaNoiseType = s.chromaNoiseType = 0;
  // Equal ratios are a pair that the gamma setter refuses, so this state too exists only until
  // that setter is first used.
  s.shadowRatio = s.highlightRatio = 0;
  // Index 8 matches the sharpen level that initialise stores; start looks the value up again from
  // the level then in force.
  c->adaSharpStrength = HushwellTable[kHswAdaSharpStrength + 8];
}

// Setters: the value first, then the handle, then the state.
template <typename T>
ErrorCode set_value(velnor_Hushwell* h, uint32_t v, bool ok, T HushwellSettings::*field) {
  // The caller evaluates the range test on the full 32-bit value, before the cast to T could cut
  // it down to a narrower field.
  if (!ok) return VNR_ERROR_PARAM;
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  c->settings.*field = T(v);
  return VNR_OK;
}
// Getters: the result pointer first, then the handle, then the state.
template <typename T>
ErrorCode get_value(velnor_Hushwell* h, uint32_t* v, T HushwellSettings::*field) {
  if (v == nullptr) return VNR_ERROR_PARAM;
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  // Reading is refused after start just as writing is, so a caller that needs the values during a
  // run must fetch them earlier.
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  *v = uint32_t(c->settings.*field);
  return VNR_OK;
}

// Tells full size from half size and writes `half` only on a match. Both dimensions must fit the
// same size; a full width with a half height is refused.
bool same_size(int32_t w, int32_t h, const Ctx* c, bool& half) {
  if (w == c->frameWidth && h == c->frameHeight) {
    half = false;
    return true;
  }
  if (w == c->halfWidth && h == c->halfHeight) {
    half = true;
    return true;
  }
  return false;
}

// Row pitches of a caller's descriptor below its rows' bytes would make the engine write outside them.
bool pitches_ok(const velnor_ImageData&, int32_t) {
  // Plain descriptors get no pitch test; this overload exists so that check_frames can make the
  // same call for both descriptor types.
  return true;
}
// Needs the layout id as well as the descriptor, because the bytes in a row depend on the format.
bool pitches_ok(const velnor_ImageDataEx& d, int32_t format) {
  return IF_isAvailableImageEx(&d, format) != 0;
}

// The frame tests of process: every frame present, full or half size, all of the first frame's size.
template <typename D>
ErrorCode check_frames(const Ctx* c, const D* frames, const velnor_ImageData& (*data)(const D&), bool& half) {
  // The array must hold frameCount descriptors, the count given to initialise; a shorter one would
  // be read past its end.
  if (frames == nullptr) return VNR_ERROR_PARAM;
  for (int32_t i = 0; i < c->frameCount; ++i) {
    const velnor_ImageData& d = data(frames[i]);
    bool h = false;
    // The plane pointers are tested first and the pitch test last, so the latter only sees
    // descriptors whose planes and size have passed.
    if (d.planes.plane[0] == nullptr || d.planes.plane[1] == nullptr || !same_size(d.width, d.height, c, h) ||
        !pitches_ok(frames[i], c->format))
      return VNR_ERROR_PARAM;
    // The first frame decides between full and half size and later frames are compared with it, so
    // a burst that mixes the two sizes is refused.
    if (i == 0) half = h;
    if (h != half) return VNR_ERROR_PARAM;
  }
  return VNR_OK;
}

// Together with `extended` this gives check_frames one way to reach the common descriptor fields,
// whichever type the caller passed.
const velnor_ImageData& plain(const velnor_ImageData& d) {
  return d;
}
const velnor_ImageData& extended(const velnor_ImageDataEx& d) {
  return d.data;
}

// Start and startEx: the output view comes from the caller's descriptor (`view`).
template <typename D>
ErrorCode start_with(velnor_Hushwell* h, const D* out, bool ex) {
  // `ex` must agree with D. It is a run-time flag, so both branches are compiled for both types,
  // which is why the casts are needed; a wrong flag would read the descriptor as the other type.
  Ctx* c = context_of(h);
  if (c == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  // One run per initialise: a second start would set the executor up again over running workers.
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  const velnor_ImageData& d = ex ? extended(*reinterpret_cast<const velnor_ImageDataEx*>(out))
                                 : plain(*reinterpret_cast<const velnor_ImageData*>(out));
  // The output must have the full frame size even when the frames will come in at half size.
  if (d.width != c->outputWidth || d.height != c->outputHeight || d.planes.plane[0] == nullptr ||
      d.planes.plane[1] == nullptr ||
      (ex && !pitches_ok(*reinterpret_cast<const velnor_ImageDataEx*>(out), c->format)))
    return VNR_ERROR_PARAM;
  ErrorCode st = VNR_OK;
  // The started flag is set only at the very end, so a start that failed may be called again.
  // executorReady keeps such a second attempt from initialising the executor twice.
  if (c->executorReady == 0) {
    st = ParallelExecutor_init(&c->executor, 16, 16);
    if (st != VNR_OK) return st;
    c->executorReady = 1;
  }
  // More workers, up to 16, start with the next task when the thread count asks for them; startEx keeps
  // the workers already running.
  c->executor.settings.requestedWorkers = ex ? c->executor.threadsStarted : c->threads;
  Denoiser_setParallelExecutor(&c->denoiser, &c->executor);
  ImageProc_init(&c->imageProc);
  ImageProc_setParallelExecutor(&c->imageProc, &c->executor);
  // Looked up here and not in the setter, so the last sharpen level set before start counts.
  c->finalSharpenStrength = HushwellTable[kHswFinalSharpStrength + c->sharpenLevel];
  st = SuperResolutionExpander_init(&c->expander);
  if (st != VNR_OK) return st;
  SuperResolutionExpander_setParallelExecutor(&c->expander, &c->executor);
  const SuperResolutionExpanderParam lanczos2{2, 0.0f, 0.0f};
  st = SuperResolutionExpander_setParam(&c->expander, &lanczos2);
  if (st != VNR_OK) return st;
  st = ex ? IF_initImageEx(&c->output, reinterpret_cast<const velnor_ImageDataEx*>(out), c->format)
          : IF_initImage(&c->output, reinterpret_cast<const velnor_ImageData*>(out), c->format);
  if (st != VNR_OK) return st;
  // The three working images have half the frame size and get no caller memory, unlike the output
  // image above.
  Image* halves[3] = {&c->workImage, &c->accumulator, &c->shrinkTarget};
  for (Image* im : halves) {
    st = Image_init(im, c->halfWidth, c->halfHeight, nullptr, c->format);
    if (st != VNR_OK) return st;
  }
  // One byte for each half-size pixel, at most 4096 * 4096 = 16777216. A buffer left from an
  // earlier failed start is used again, so a retry does not allocate a second one.
  if (c->settings.maskBuffer == nullptr)
    c->settings.maskBuffer = static_cast<uint8_t*>(env_alloc(&c->env, c->halfWidth * c->halfHeight));
  if (c->settings.maskBuffer == nullptr) return VNR_ERROR_MALLOC;
  c->adaSharpStrength = HushwellTable[kHswAdaSharpStrength + c->sharpenLevel];
  // The core must have its parameters before it begins, and the accumulator passed to begin must
  // already have its size.
  ImageStabilizer3_reflectParams(c);
  st = ImageStab3_begin(&c->core, &c->accumulator, c->frameCount);
  if (st != VNR_OK) return st;
  // From here on the setters, the getters and a further start answer with a state error, while
  // process and shrink2 become available.
  c->state |= kHswStarted;
  return VNR_OK;
}

template <typename D>
ErrorCode process_with(velnor_Hushwell* h, const D* frames, bool ex) {
  // Checks the arguments before the state, so bad frames passed before start give a parameter
  // error and not a state error.
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  bool half = false;
  const ErrorCode bad =
      ex ? check_frames(c, reinterpret_cast<const velnor_ImageDataEx*>(frames), extended, half)
         : check_frames(c, reinterpret_cast<const velnor_ImageData*>(frames), plain, half);
  if (bad != VNR_OK) return bad;
  if ((c->state & kHswStarted) == 0) return VNR_ERROR_STATE;
  ErrorCode st;
  // A single plain frame has nothing to be merged with and takes its own path; a single extended
  // frame still goes through runProcess.
  if (!ex && c->frameCount == 1)
    st = processSingle(c, reinterpret_cast<const velnor_ImageData*>(frames));
  else
    st = runProcess(c, frames, ex ? 1 : 0, half ? 1 : 0);
  if (st != VNR_OK) return st;
  // Reached only when processing succeeded; after an error the expansion into the output is
  // skipped.
  return expandOutput(c);
}

}  // namespace

// Translates the caller's levels and percentages into the numbers the core, the denoiser and the
// enhancement step work with. Start calls it once all settings are final and before the core
// begins; it only reads the settings, so calling it again gives the same result.
void ImageStabilizer3_reflectParams(Ctx* c) {
  ImageStab3& k = c->core;
  const HushwellSettings& s = c->settings;
  k.detector.modelType = 6;
  k.detectionRect = s.detectionRect;
  k.marginRect = s.marginRect;
  k.accumRect = k.validRect = Rect{0, 0, 0, 0};
  // One converted gain serves the detector, the accumulation and the enhancement, so the three
  // cannot drift apart. The default of 100 becomes 32768.
  const int32_t gainQ15 = q15_percent(s.gain);
  k.detector.strengthScale = gainQ15;
  k.accumGain = gainQ15;
  k.rotationThreshold = level(kHswRowRotation, s.rotationLevel);
  k.highFreqThreshold = level(kHswRowHighFreq, s.highFreqLevel);
  k.featurelessThreshold = level(kHswRowFeatureless, s.featurelessLevel);
  // One level picks the strength and both thresholds from the same column, so they change
  // together: the default level 3 gives 256, 18 and 36.
  k.ghostCorrectionStrength = level(kHswRowGhostStrength, s.objBlurCorrectionLevel);
  k.ghostLumaThreshold = level(kHswRowGhostLuma, s.objBlurCorrectionLevel);
  k.ghostChromaThreshold = level(kHswRowGhostChroma, s.objBlurCorrectionLevel);
  // At the default level 0 the pair is 255 and -1; levels 1 to 5 have 1 in the second row, and 6
  // and 7 have 0.
  k.coarseDiffThreshold = level(kHswRowCoarseThreshold, s.objBlurLevel);
  k.coarseDiffLevel = level(kHswRowCoarseLevel, s.objBlurLevel);
  // Block, luma and chroma noise share one row with separate indexes: the defaults 3, 2 and 1 give
  // 64, 32 and 8.
  k.blockNoiseLevel = level(kHswRowNoiseStrength, s.blockNoiseLevelIndex);
  k.lumaNoiseStrength = level(kHswRowNoiseStrength, s.lumaNoiseLevel);
  k.chromaNoiseStrength = level(kHswRowNoiseStrength, s.chromaNoiseLevel);
  k.blockNoiseType = s.blockNoiseTypeIndex;
  k.lumaNoiseKernelMode = s.lumaNoiseType;
  k.chromaNoiseKernelMode = s.chromaNoiseType;
  k.ghostBlockSize = s.objBlurBlockSize;
  // The core holds a pointer into the same context, so the context must not be moved or copied
  // after this.
  k.imageProc = &c->imageProc;
  c->denoiser.lumaLevel = s.lumaNoiseLevel;
  c->denoiser.chromaLevel = s.chromaNoiseLevel;
  // Only level 1 overrides the threshold and shift; at other levels the denoiser keeps the values
  // it already has.
  if (s.lumaNoiseLevel == 1) {
    c->denoiser.lumaThreshold = 7;
    c->denoiser.lumaShift = 2;
  }
  ImageProcEnhanceParams& e = c->enhanceParams;
  // The percentages are kept next to their converted forms, so both must be updated together if a
  // field is ever changed elsewhere.
  e.gain = s.gain;
  e.saturationU = e.saturationV = s.saturation;
  e.gamma = s.gamma;
  e.gainQ15 = gainQ15;
  e.saturationUQ15 = e.saturationVQ15 = q15_percent(s.saturation);
  e.shadowRatio = s.shadowRatio;
  e.highlightRatio = s.highlightRatio;
}

}  // namespace vnr::VNR_INSTANCE

using namespace vnr::hsw;

extern "C" {

// The text is a string literal with static lifetime, so the caller must not free it.
VNR_HSW_API const char* velnor_Hushwell_getVersion(void) {
  return "velnor Hushwell multi-frame noise reduction 1.0.0, integrated in libzvvideoprocess (built " __DATE__
         ")";
}

// Returns the bytes to hand to initialise, or 0 when the arguments are refused or the total does
// not fit. A caller must test for 0 before allocating.
VNR_HSW_API int32_t velnor_Hushwell_getBufferSize(int32_t width, int32_t height, int32_t n,
                                                  const char* formatName) {
  if (!size_ok(width, height) || n < 1 || n > 16) return 0;
  const int32_t id = accepted_format(formatName);
  if (id == IMAGE_FORMAT_NONE) return 0;
  const int32_t w = width / 2, h = height / 2;
  // Everything but the context is sized for half-width, half-height frames. The sum is kept in 64
  // bits so that a total above the 32-bit limit is noticed and reported as 0 instead of wrapping.
  const int64_t terms[5] = {kHswContextBytes, ImageStab3_getBufferSize(w, h, n, id),
                            Denoiser_getBufferSize(w, h), int64_t(ImageProc_getBufferSize(w, h, id)),
                            Image_getSize(w, h, id, 0)};
  int64_t sum = 0;
  for (int64_t t : terms) {
    if (t < 0) return 0;
    sum += t;
  }
  return sum > INT32_MAX ? 0 : int32_t(sum);
}

// Builds the whole engine inside the caller's buffer: the context takes the front and the
// environment gets the rest for its allocations. The buffer stays the caller's and must outlive
// the handle's use, as finalise does not free it.
VNR_HSW_API ErrorCode velnor_Hushwell_initialize(velnor_Hushwell* handle, void* buffer, int32_t size,
                                                 int32_t width, int32_t height, int32_t n,
                                                 const char* formatName, int32_t threads) {
  if (handle == nullptr || buffer == nullptr || size < 1 || !size_ok(width, height) || n < 1 || n > 15 ||
      threads < 1)
    return VNR_ERROR_PARAM;
  const int32_t id = accepted_format(formatName);
  if (id == IMAGE_FORMAT_NONE) return VNR_ERROR_UNSUPPORTED;
  if (size < kHswContextBytes) return VNR_ERROR_SYSTEM;
  // Clears just the context part. The zero fill gives a null mask buffer and executorReady 0,
  // which start and the teardown rely on.
  mem_set(buffer, 0, uint32_t(kHswContextBytes));
  Ctx* c = vnr::context_in_buffer<Ctx>(buffer);
  if (construct_Environment(&c->env, static_cast<uint8_t*>(buffer) + kHswContextBytes,
                            size - kHswContextBytes) != VNR_OK)
    return VNR_ERROR_SYSTEM;
  handle->context = c;
  c->frameWidth = c->outputWidth = width;
  c->frameHeight = c->outputHeight = height;
  c->halfWidth = width / 2;
  c->halfHeight = height / 2;
  c->frameCount = n;
  c->format = id;
  c->threads = threads;
  // Assigned and not or-ed in, so the state begins with no started flag.
  c->state = kHswInitialised;
  c->sigma1 = 0.9;
  c->sigma2 = 0.7;
  c->sharpenLevel = 8;
  c->finalSharpenStrength = 8000;
  Image* images[4] = {&c->workImage, &c->accumulator, &c->shrinkTarget, &c->output};
  ErrorCode st = VNR_OK;
  // Statuses are or-ed because only success or failure matters: the combined value is never
  // returned, and the failure branch below picks its own code.
  for (Image* im : images) st |= construct_Image(im, &c->env);
  st |= construct_ParallelExecutor(&c->executor, &c->env);
  // From here each construction runs only if the ones before it succeeded.
  if (st == VNR_OK) st = construct_ImageStab3(&c->core, &c->env);
  if (st == VNR_OK) st = construct_Denoiser(&c->denoiser, &c->env);
  if (st == VNR_OK) {
    c->denoiser.spikeRemoval = 1;
    c->denoiser.lumaLevel = 2;
    c->denoiser.chromaLevel = 1;
    st = construct_ImageProc(&c->imageProc, &c->env);
  }
  if (st == VNR_OK) st = construct_SuperResolutionExpander(&c->expander, &c->env);
  if (st != VNR_OK) {
    // Some objects may not have been constructed yet when this runs. The teardown status is taken
    // before the context is cleared, and the handle is then detached so that later calls see no
    // context.
    const ErrorCode t = tear_down(c);
    mem_set(buffer, 0, uint32_t(kHswContextBytes));
    handle->context = nullptr;
    return t != VNR_OK ? VNR_ERROR_SYSTEM : VNR_ERROR_GENERIC;
  }
  // Comes last, as it needs the half size, and a failed initialise never gets this far.
  write_defaults(c);
  return VNR_OK;
}

VNR_HSW_API ErrorCode velnor_Hushwell_finalize(velnor_Hushwell* handle) {
  Ctx* c = context_of(handle);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if ((c->state & kHswInitialised) == 0) return VNR_ERROR_STATE;
  const ErrorCode t = tear_down(c);
  // Everything is destructed either way: the zeroed context refuses further calls.
  mem_set(c, 0, uint32_t(sizeof *c));
  // After a failed teardown the handle still points at the zeroed context, so finalising again
  // gives a state error; after a successful one the context is null and the answer is a parameter
  // error.
  if (t != VNR_OK) return VNR_ERROR_SYSTEM;
  handle->context = nullptr;
  return VNR_OK;
}

VNR_HSW_API ErrorCode velnor_Hushwell_start(velnor_Hushwell* handle, const velnor_ImageData* output) {
  return start_with(handle, output, false);
}

VNR_HSW_API ErrorCode velnor_Hushwell_startEx(velnor_Hushwell* handle, const velnor_ImageDataEx* output) {
  // The extended descriptor is also tested for its pitches, which the plain start does not do.
  return start_with(handle, output, true);
}

VNR_HSW_API ErrorCode velnor_Hushwell_process(velnor_Hushwell* handle, const velnor_ImageData* frames) {
  return process_with(handle, frames, false);
}

VNR_HSW_API ErrorCode velnor_Hushwell_processEx(velnor_Hushwell* handle, const velnor_ImageDataEx* frames) {
  return process_with(handle, frames, true);
}

// Halves one full-size frame into the caller's half-size descriptor, for example to prepare
// half-size input for process. It needs a started engine because start is what initialises the
// image processor and gives it the executor.
VNR_HSW_API ErrorCode velnor_Hushwell_shrink2(velnor_Hushwell* handle, const velnor_ImageData* dst,
                                              const velnor_ImageData* src) {
  Ctx* c = context_of(handle);
  if (dst == nullptr || src == nullptr || c == nullptr) return VNR_ERROR_PARAM;
  if ((c->state & kHswStarted) == 0) return VNR_ERROR_STATE;
  if (dst->width != c->halfWidth || dst->height != c->halfHeight || src->width != c->frameWidth ||
      src->height != c->frameHeight || dst->planes.plane[0] == nullptr || dst->planes.plane[1] == nullptr ||
      src->planes.plane[0] == nullptr || src->planes.plane[1] == nullptr)
    return VNR_ERROR_PARAM;
  Image d, s;
  construct_Image(&d, &c->env);
  construct_Image(&s, &c->env);
  ErrorCode st = IF_initImage(&d, dst, c->format);
  if (st == VNR_OK) st = IF_initImage(&s, src, c->format);
  if (st == VNR_OK) st = ImageProc_shrink2(&c->imageProc, &d, &s);
  // Both local images are emptied on success and on failure alike, before they go out of scope;
  // the status returned is that of the work above.
  Image_init(&d, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&s, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurLevel(velnor_Hushwell* h, uint32_t v) {
  // The argument is unsigned, so a negative number from the caller arrives as a huge value and
  // fails the test. The limit 7 is the last column of the table rows.
  return set_value(h, v, v <= 7, &HushwellSettings::objBlurLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurCorrectionLevel(velnor_Hushwell* h, uint32_t v) {
  return set_value(h, v, v <= 7, &HushwellSettings::objBlurCorrectionLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_setObjBlurBlockSize(velnor_Hushwell* h, uint32_t v) {
  return set_value(h, v, v == 4 || v == 8 || v == 16, &HushwellSettings::objBlurBlockSize);
}
VNR_HSW_API ErrorCode velnor_Hushwell_setLumaNoiseReductionLevel(velnor_Hushwell* h, uint32_t v) {
  // Stops at 4, so the strongest luma value that can be chosen is 96; the chroma setter stops at
  // 3, which gives 64.
  return set_value(h, v, v <= 4, &HushwellSettings::lumaNoiseLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_setChromaNoiseReductionLevel(velnor_Hushwell* h, uint32_t v) {
  return set_value(h, v, v <= 3, &HushwellSettings::chromaNoiseLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_setGain(velnor_Hushwell* h, uint32_t v) {
  // A percentage: 100 leaves the level unchanged and 25500 is a factor of 255, which converts to
  // 8355840.
  return set_value(h, v, v <= 25500, &HushwellSettings::gain);
}
VNR_HSW_API ErrorCode velnor_Hushwell_setSaturationCorrection(velnor_Hushwell* h, uint32_t v) {
  return set_value(h, v, v <= 25500, &HushwellSettings::saturation);
}
// The level is kept in the context and not in the settings, so the shared setter cannot be used;
// the order of checks is repeated by hand. The limit 16 is the last index of the 17-entry
// sharpness rows.
VNR_HSW_API ErrorCode velnor_Hushwell_setSharpenLevel(velnor_Hushwell* h, uint32_t v) {
  if (v > 16) return VNR_ERROR_PARAM;
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  c->sharpenLevel = int32_t(v);
  return VNR_OK;
}
VNR_HSW_API ErrorCode velnor_Hushwell_setGammaCorrection(velnor_Hushwell* h, uint32_t gamma, int32_t low,
                                                         int32_t high) {
  // The ratios must satisfy 0 <= low < high <= 100, which also makes the casts to a byte lossless.
  // The three values are tested together, so a refused call changes none of them.
  if (gamma > 500 || low < 0 || low >= high || high > 100) return VNR_ERROR_PARAM;
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  c->settings.gamma = int32_t(gamma);
  c->settings.shadowRatio = uint8_t(low);
  c->settings.highlightRatio = uint8_t(high);
  return VNR_OK;
}

VNR_HSW_API ErrorCode velnor_Hushwell_getObjBlurLevel(velnor_Hushwell* h, uint32_t* v) {
  return get_value(h, v, &HushwellSettings::objBlurLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getObjBlurCorrectionLevel(velnor_Hushwell* h, uint32_t* v) {
  return get_value(h, v, &HushwellSettings::objBlurCorrectionLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getObjBlurBlockSize(velnor_Hushwell* h, uint32_t* v) {
  // Gives 0 until a block size has been set, a value the matching setter does not accept.
  return get_value(h, v, &HushwellSettings::objBlurBlockSize);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getLumaNoiseReductionLevel(velnor_Hushwell* h, uint32_t* v) {
  return get_value(h, v, &HushwellSettings::lumaNoiseLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getChromaNoiseReductionLevel(velnor_Hushwell* h, uint32_t* v) {
  return get_value(h, v, &HushwellSettings::chromaNoiseLevel);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getGain(velnor_Hushwell* h, uint32_t* v) {
  return get_value(h, v, &HushwellSettings::gain);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getSaturationCorrection(velnor_Hushwell* h, uint32_t* v) {
  return get_value(h, v, &HushwellSettings::saturation);
}
VNR_HSW_API ErrorCode velnor_Hushwell_getSharpenLevel(velnor_Hushwell* h, uint32_t* v) {
  if (v == nullptr) return VNR_ERROR_PARAM;
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  *v = uint32_t(c->sharpenLevel);
  return VNR_OK;
}
VNR_HSW_API ErrorCode velnor_Hushwell_getGammaCorrection(velnor_Hushwell* h, uint32_t* gamma, int32_t* low,
                                                         int32_t* high) {
  // All three pointers are required, and nothing is written unless every check passes. Before the
  // first set the ratios read 0 and 0, so passing the result straight back to the setter fails.
  if (gamma == nullptr || low == nullptr || high == nullptr) return VNR_ERROR_PARAM;
  Ctx* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  if (!initialised_not_started(c)) return VNR_ERROR_STATE;
  *gamma = uint32_t(c->settings.gamma);
  *low = c->settings.shadowRatio;
  *high = c->settings.highlightRatio;
  return VNR_OK;
}

}  // extern "C"

#endif
