// The super-resolution interface: one frame enlarged in place from the caller's buffer, or several
// accumulated by the core.
#include <cstdio>
#include <cstring>

#include "engines/superres/super_resolution.h"
#include "image/image_if.h"
#include "imageproc/imageproc_sharpen.h"
#include "runtime/context_place.h"
#include "runtime/rawdouble.h"
#include "velnor_superresolution.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// Serves a C interface that builds an enlarger inside a caller-supplied work buffer, takes in
// frames and writes one enlarged picture. Initialisation places a context record in the buffer,
// constructs the engine objects in it and hands it to the handle once all steps have succeeded;
// later calls fetch it from there. A single frame is cropped, expanded and sharpened when the
// output is requested, while several frames go to the core, which deconvolves and writes the
// result. State bits and a frame count keep the order: frames first, then one output, and finalize
// to tear everything down.
constexpr uint32_t kMarker = 0x564E5352u;
constexpr uintptr_t kCheck = uintptr_t(0x5AC3A55Cu);

struct SrContext {
  uint32_t marker;
  Environment env;
  SuperResolution core;
  SuperResolutionExpander expander;
  ImageProc imageProc;
  ParallelExecutor executor;
  Image input;
  Image output;
  int32_t frames;
  int32_t format;
  int32_t zoom;       // Q15
  int32_t threshold;  // Q15
  int32_t inW, inH, outW, outH;
  int32_t halfW, halfH;
  // Nonzero until the core has been given its first frame, which becomes the base image; later
  // frames go to addImage.
  int32_t firstPending;
  uint32_t state;  // bit 0 initialised, 2 set up, 4 a frame added, 6 output made
  // The handle's address XORed with kCheck, so finalize accepts just the handle this context was
  // initialised for.
  uintptr_t check;
  int32_t added;  // frames accepted by addImage
};

// The work buffer holds the context alone, at the buffer's first address that suits it: 59,208 bytes on
// the 32-bit target, the record and its alignment padding rounded up to 16 where pointers are wider.
constexpr int32_t kSrContextBytes = vnr::context_reserve<SrContext>(59208);
#if VNR_POINTER_IS_32BIT
static_assert(kSrContextBytes == 59208);
#endif

// Ids 26 and 28 pass and 27 is refused; the range test comes first so that the table index stays
// within 0..2.
bool accepted(int32_t id) {
  static constexpr int8_t kTable[3] = {1, 0, 1};
  return id >= 26 && id < 29 && kTable[id - 26] != 0;
}

SrContext* context_of(velnor_SuperResolution* h) {
  return h == nullptr ? nullptr : static_cast<SrContext*>(h->context);
}

// A 4:2:0 frame of w x h whose bytes the engine can count in 32 bits (the tracker and the images count
// pixels in int32).
bool frame_fits(int32_t w, int32_t h) {
  // The product is taken in 64 bits and held to 1431655764, so that luma plus half as much chroma,
  // 2147483646 bytes, still fits an int32.
  return int64_t(w) * h <= int64_t(INT32_MAX) / 3 * 2;
}

bool in_range(float v, float lo, float hi) {
  return v >= lo && v <= hi;  // NaN fails
}

// Saturates where a plain cast would be undefined: 2147483520 is the largest float below 2^31, and
// NaN fails the comparisons and gives 0.
int32_t trunc_f(float v) {
  return v >= 2147483520.0f    ? 2147483647
         : v <= -2147483648.0f ? int32_t(-2147483647 - 1)
         : v == v              ? int32_t(v)
                               : 0;
}

// Releases what initialise built; the status of the environment's teardown.
ErrorCode tear_down(SrContext* c) {
  Image_init(&c->input, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&c->output, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_SuperResolutionExpander(&c->expander);
  destruct_ParallelExecutor(&c->executor);
  destruct_ImageProc(&c->imageProc);
  // The core is constructed only for several frames, so c->frames must be stored before a teardown
  // can run, and the record may be zeroed only afterwards.
  if (c->frames > 1) destruct_SuperResolution(&c->core);
  // The environment goes last because the other objects were constructed on it.
  return destruct_Environment(&c->env);
}

// The handle is cleared so that later calls see no context; the result tells a failed setup
// (GENERIC) from one whose teardown failed too (SYSTEM).
uint32_t fail_after_setup(SrContext* c, velnor_SuperResolution* h) {
  const ErrorCode t = tear_down(c);
  std::memset(c, 0, sizeof *c);
  h->context = nullptr;
  return t == VNR_OK ? VNR_ERROR_GENERIC : VNR_ERROR_SYSTEM;
}

uint32_t add_frame(SrContext* c, ErrorCode view) {
  if (view != VNR_OK) return VNR_ERROR_GENERIC;
  // The frame must have the initialised size.
  if (c->input.width != c->inW || c->input.height != c->inH) return VNR_ERROR_PARAM;
  ErrorCode s = VNR_OK;
  // A single frame is not accumulated: c->input simply keeps describing it until output_stage
  // reads it.
  if (c->frames > 1) {
    if (c->firstPending != 0) {
      s = SuperResolution_setBaseImage(&c->core, &c->input);
      c->firstPending = 0;
    } else {
      s = SuperResolution_addImage(&c->core, &c->input);
    }
  }
  // Count and bit 4 advance whatever status the core gave, whereas the early returns above leave
  // both as they were.
  ++c->added;
  c->state |= 1u << 4;
  return s;
}

uint32_t output_stage(SrContext* c) {
  if (c->output.width != c->outW || c->output.height != c->outH) return VNR_ERROR_PARAM;
  ErrorCode s;
  if (c->frames == 1) {
    // q is the zoom in Q10, and the two shifts by 5 divide the product by 1024. At zoom 2.0, q is
    // 2048 and an input width of 640 gives 2048 * 20 >> 5 = 1280; an output 1000 wide is narrower,
    // so that axis is cropped.
    const int32_t Z = c->zoom, q = Z >> 5;
    const bool cropX = int64_t(c->outW) < ((int64_t(q) * (c->inW >> 5)) >> 5);
    const bool cropY = int64_t(c->outH) < ((int64_t(q) * (c->inH >> 5)) >> 5);
    int64_t mx = 0, my = 0, cy = 0;
    if ((cropX || cropY) && q > 0) {
      // k is 1 - 1/zoom in Q10, and half that share of the input is cut from either side. At zoom
      // 2.0, k is 512 and a width of 640 gives mx = 160, leaving 320 columns, the input width
      // divided by the zoom.
      const int64_t k = (int64_t(Z - 32768) << 5) / q;
      if (cropX) mx = (k * (int64_t(c->inW) << 9)) >> 20;
      if (cropY) {
        my = (k * (int64_t(c->inH) << 9)) >> 20;
        cy = (k * (int64_t(c->inH) << 9)) >> 21;
      }
    }
    Image whole = c->input;
    // The chroma row offset is half the luma one, and the column offset is made even so that an
    // interleaved chroma pair is not split.
    ImageSemiplanarPlanes p{
        {whole.dat0 + size_t(my) * whole.pitch0 + mx, whole.dat1 + size_t(cy) * whole.pitch1 + (mx & ~1)},
        {whole.pitch0, whole.pitch1}};
    if (Image_initWithPitch(&c->input, int32_t(whole.width - 2 * mx), int32_t(whole.height - 2 * my), &p,
                            c->format) != VNR_OK)
      return VNR_ERROR_GENERIC;
    s = SuperResolutionExpander_expandUV(&c->expander, &c->output, &c->input);
    if (Z > c->threshold) {
      s |= SuperResolutionExpander_expand(&c->expander, &c->output, &c->input);
    } else {
      s |= SuperResolutionExpander_bicexpand(&c->expander, &c->output, &c->input);
    }
    // The strength is 512 per whole zoom step: 2.7 counts as 2 and gives 1024. The largest
    // accepted zoom, 8.0, gives 4096, below the cap.
    const int32_t strength = ((Z >> 15) << 9) < 8192 ? (Z >> 15) << 9 : 8192;
    s |= ImageProc_filterSharpen(&c->imageProc, &c->output, &c->output, strength);
  } else {
    // The blur grows with the input diagonal: 3200 x 2400 has a diagonal of 4000 and gets sigma
    // 1.2. The squares are summed in 64 bits.
    const double sigma =
        RawDouble_sqrt(double(int64_t(c->inW) * c->inW + int64_t(c->inH) * c->inH)) * 1.2 / 4000.0;
    s = SuperResolution_deconvolution(&c->core, sigma);
    s |= SuperResolution_outputImage(&c->core, &c->output);
  }
  // Set even if a step above reported an error, so there is one output attempt per context; the
  // early returns leave it clear.
  c->state |= 1u << 6;
  return s;
}

// Frames beyond the count or after the output, and an output before any frame or a second one, would
// index past the core's slots or read released images.
uint32_t frame_order_check(const SrContext* c) {
  return (c->added >= c->frames || (c->state & (1u << 6)) != 0) ? VNR_ERROR_STATE : VNR_OK;
}
uint32_t output_order_check(const SrContext* c) {
  return ((c->state & (1u << 4)) == 0 || (c->state & (1u << 6)) != 0) ? VNR_ERROR_STATE : VNR_OK;
}

}  // namespace

extern "C" {

const char* velnor_SuperResolution_getVersion(void) {
  return "Velnor Labs SuperResolution 1.4.2 (Zv integration) 2014/07/18";
}

// The size arguments play no part and the format lookup is discarded, so the answer is the same
// for any picture.
int32_t velnor_SuperResolution_getBufferSize(int32_t, int32_t, int32_t, int32_t, int32_t, float, float,
                                             const char* format) {
  (void)Image_getImageFormat(format);
  return kSrContextBytes;
}

uint32_t velnor_SuperResolution_initialize(velnor_SuperResolution* h, void* buffer, int32_t size, int32_t inW,
                                           int32_t inH, int32_t outW, int32_t outH, int32_t frames,
                                           float zoom, float threshold, const char* format) {
  // The format is judged before the pointers, so an unsupported one is reported as such even with
  // a null handle.
  const int32_t id = Image_getImageFormat(format);
  if (!accepted(id)) return VNR_ERROR_UNSUPPORTED;
  // Sizes must be even for the half-resolution chroma, and the output may not exceed the truncated
  // zoomed input: 640 at zoom 1.5 allows up to 960.
  if (h == nullptr || buffer == nullptr || size <= 0 || inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0 ||
      ((inW | inH | outW | outH) & 1) != 0 || frames < 1 || frames > 8 || !in_range(zoom, 1.0f, 8.0f) ||
      !in_range(threshold, 1.0f, 2.0f) || outW > trunc_f(float(inW) * zoom) ||
      outH > trunc_f(float(inH) * zoom) || !frame_fits(inW, inH) || !frame_fits(outW, outH))
    return VNR_ERROR_PARAM;
  // Cleared before the first step that can fail, so a handle reused after an earlier context does
  // not keep the old pointer.
  h->context = nullptr;
  if (size < kSrContextBytes) return VNR_ERROR_SYSTEM;
  std::memset(buffer, 0, size_t(kSrContextBytes));
  SrContext* c = vnr::context_in_buffer<SrContext>(buffer);
  // The environment gets whatever the buffer holds beyond the context, which may be nothing when
  // size is exactly kSrContextBytes.
  if (int32_t(construct_Environment(&c->env, static_cast<uint8_t*>(buffer) + kSrContextBytes,
                                    size - kSrContextBytes)) < 0)
    return VNR_ERROR_SYSTEM;
  c->frames = frames;
  ErrorCode s = VNR_OK;
  // Statuses are ORed rather than tested one by one, so every constructor has run by the time
  // tear_down destroys the objects.
  if (frames != 1) s |= construct_SuperResolution(&c->core, &c->env);
  s |= construct_SuperResolutionExpander(&c->expander, &c->env);
  s |= construct_ImageProc(&c->imageProc, &c->env);
  s |= construct_ParallelExecutor(&c->executor, &c->env);
  s |= construct_Image(&c->input, &c->env);
  s |= construct_Image(&c->output, &c->env);
  if (s != VNR_OK) {
    const ErrorCode t = tear_down(c);
    std::memset(c, 0, sizeof *c);
    return int32_t(t) < 0 && t != VNR_OK ? VNR_ERROR_SYSTEM : VNR_ERROR_GENERIC;
  }
  c->marker = kMarker;
  c->check = reinterpret_cast<uintptr_t>(h) ^ kCheck;
  c->format = id;
  c->input.format = id;
  c->output.format = id;
  c->inW = inW;
  c->inH = inH;
  c->outW = outW;
  c->outH = outH;
  c->halfW = inW >> 1;
  c->halfH = inH >> 1;
  // Zoom and threshold are truncated to Q15: 1.5 becomes 49152.
  c->zoom = trunc_f(zoom * 32768.0f);
  c->threshold = trunc_f(threshold * 32768.0f);
  c->firstPending = 1;
  SuperResolution_setNumberOfThreads(&c->core, 2);
  s = SuperResolutionExpander_init(&c->expander);
  s |= ParallelExecutor_init(&c->executor, 16, 16);
  c->executor.settings.requestedWorkers = 2;
  // The expander and the image processor share one executor, so both queue their work on the same
  // two requested workers.
  s |= SuperResolutionExpander_setParallelExecutor(&c->expander, &c->executor);
  s |= ImageProc_setParallelExecutor(&c->imageProc, &c->executor);
  const SuperResolutionExpanderParam table{3, 0.0f, 0.0f};
  SuperResolutionExpander_setParam(&c->expander, &table);
  // A failure from here on tears down what was built, worker threads included.
  if (s != VNR_OK) return fail_after_setup(c, h);
  if (frames != 1 && SuperResolution_init(&c->core, inW, inH, c->zoom, 0) != VNR_OK)
    return fail_after_setup(c, h);
  c->state = 1u;
  if (frames > 1) {
    if (SuperResolution_setZoomParam(&c->core, outW, outH, c->halfW, c->halfH, c->zoom) != VNR_OK ||
        SuperResolution_setInterpolationType(&c->core, 3, 1) != VNR_OK)
      return fail_after_setup(c, h);
    c->core.sharpness = 4096;
  }
  c->state |= 1u << 2;
  // The handle receives the context only here; each failure above leaves it null.
  h->context = c;
  return VNR_OK;
}

uint32_t velnor_SuperResolution_addImage(velnor_SuperResolution* h, const velnor_ImageData* frame) {
  SrContext* c = context_of(h);
  if (c == nullptr || frame == nullptr || frame->width <= 0 || frame->height <= 0 ||
      frame->planes.plane[0] == nullptr)
    return VNR_ERROR_PARAM;
  if (!accepted(c->format)) return VNR_ERROR_UNSUPPORTED;
  // Tested before the input image is set, so a surplus frame cannot replace the one that a
  // single-frame output will read.
  if (const uint32_t o = frame_order_check(c)) return o;
  return add_frame(c, IF_initImage(&c->input, frame, c->format));
}

uint32_t velnor_SuperResolution_addImageEx(velnor_SuperResolution* h, const velnor_ImageDataEx* frame) {
  SrContext* c = context_of(h);
  if (c == nullptr || frame == nullptr || frame->data.width <= 0 || frame->data.height <= 0 ||
      frame->data.planes.plane[0] == nullptr)
    return VNR_ERROR_PARAM;
  if (!accepted(c->format)) return VNR_ERROR_UNSUPPORTED;
  if (const uint32_t o = frame_order_check(c)) return o;
  return add_frame(c, IF_initImageEx(&c->input, frame, c->format));
}

uint32_t velnor_SuperResolution_getOutputImage(velnor_SuperResolution* h, const velnor_ImageData* out) {
  SrContext* c = context_of(h);
  if (c == nullptr || out == nullptr || out->planes.plane[0] == nullptr) return VNR_ERROR_PARAM;
  if (!accepted(c->format)) return VNR_ERROR_UNSUPPORTED;
  if (out->width != c->outW || out->height != c->outH) return VNR_ERROR_PARAM;
  if (const uint32_t o = output_order_check(c)) return o;
  if (IF_initImage(&c->output, out, c->format) != VNR_OK) return VNR_ERROR_GENERIC;
  return output_stage(c);
}

uint32_t velnor_SuperResolution_getOutputImageEx(velnor_SuperResolution* h, const velnor_ImageDataEx* out) {
  SrContext* c = context_of(h);
  if (c == nullptr || out == nullptr || out->data.planes.plane[0] == nullptr) return VNR_ERROR_PARAM;
  if (!accepted(c->format)) return VNR_ERROR_UNSUPPORTED;
  if (out->data.width != c->outW || out->data.height != c->outH) return VNR_ERROR_PARAM;
  if (const uint32_t o = output_order_check(c)) return o;
  if (IF_initImageEx(&c->output, out, c->format) != VNR_OK) return VNR_ERROR_GENERIC;
  return output_stage(c);
}

uint32_t velnor_SuperResolution_setZoomRatio(velnor_SuperResolution* h, float ratio) {
  SrContext* c = context_of(h);
  if (c == nullptr || !in_range(ratio, 1.0f, 8.0f)) return VNR_ERROR_PARAM;
  // Only the zoom changes; the output size stays as initialised. For a single frame the new value
  // moves the crop window, the sharpening strength and the choice of expansion at output time.
  c->zoom = trunc_f(ratio * 32768.0f);
  return SuperResolution_setZoomParam(&c->core, c->outW, c->outH, c->halfW, c->halfH, c->zoom) != VNR_OK
             ? VNR_ERROR_GENERIC
             : VNR_OK;
}

// Returns the stored Q15 value, which can lie just under the ratio that was set: 1.1 is kept as
// 36044 and read back as about 1.09998.
uint32_t velnor_SuperResolution_getZoomRatio(velnor_SuperResolution* h, float* ratio) {
  SrContext* c = context_of(h);
  if (c == nullptr || ratio == nullptr) return VNR_ERROR_PARAM;
  *ratio = float(c->zoom / 32768.0);
  return VNR_OK;
}

uint32_t velnor_SuperResolution_setSharpness(velnor_SuperResolution* h, int32_t sharpness) {
  SrContext* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  c->core.sharpness = sharpness;
  return VNR_OK;
}

// Works on two local images and leaves the accumulated frames and the state bits alone; from the
// context it takes the zoom, the sizes and the expander with its executor.
uint32_t velnor_SuperResolution_expand(velnor_SuperResolution* h, const velnor_ImageData* src,
                                       const velnor_ImageData* dst, int32_t method, const char* format) {
  SrContext* c = context_of(h);
  if (c == nullptr || src == nullptr || dst == nullptr || src->width <= 0 || src->height <= 0 ||
      src->planes.plane[0] == nullptr || dst->width <= 0 || dst->height <= 0 ||
      dst->planes.plane[0] == nullptr || (method != 0 && method != 1))
    return VNR_ERROR_PARAM;
  const int32_t id = Image_getImageFormat(format);
  if (!accepted(id)) return VNR_ERROR_UNSUPPORTED;
  Image sv, dv;
  construct_Image(&sv, &c->env);
  construct_Image(&dv, &c->env);
  if (IF_initImage(&sv, src, id) != VNR_OK || IF_initImage(&dv, dst, id) != VNR_OK) return VNR_ERROR_GENERIC;
  const float s = float(c->zoom * (1.0 / 32768.0));
  const int32_t zq = trunc_f(s * 32768.0f);
  // Adding 16384 rounds the enlarged size to the nearest pixel, and a shift by 16 instead of 15
  // yields half of it. The window is half the enlarged source where that falls short of the output
  // on either axis, otherwise half the output.
  const int64_t zw = int64_t(zq) * src->width + 16384, zh = int64_t(zq) * src->height + 16384;
  int32_t hw, hh;
  if ((zw >> 15) < c->outW || (zh >> 15) < c->outH) {
    hw = int32_t(zw >> 16);
    hh = int32_t(zh >> 16);
  } else {
    hw = c->outW >> 1;
    hh = c->outH >> 1;
  }
  // The window is centred on the initialised input's middle in enlarged coordinates, then divided
  // back to source pixels. With zoom 2, halfW 320 and an output 1000 wide, cx is 640, hw is 500,
  // and the source columns run from 70 to 570.
  const int32_t cx = trunc_f(s * float(c->halfW)), cy = trunc_f(s * float(c->halfH));
  int32_t l = trunc_f(float(cx - hw) / s), t = trunc_f(float(cy - hh) / s);
  int32_t r = trunc_f(float(cx + hw) / s), b = trunc_f(float(cy + hh) / s);
  // Edges move outward to even positions to match the chroma grid, and are clamped to the source
  // only afterwards.
  if (l & 1) --l;
  if (t & 1) --t;
  if (r & 1) ++r;
  if (b & 1) ++b;
  if (r > src->width) r = src->width;
  if (b > src->height) b = src->height;
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  // A window that ends up empty falls back to the whole source.
  if (r <= 0 || b <= 0 || r <= l || b <= t) {
    l = t = 0;
    r = src->width;
    b = src->height;
  }
  // On an axis where the enlarged source does not exceed the output, nothing is cut at the near
  // edge.
  if (!(float(c->outW) < s * float(src->width))) l = 0;
  if (!(float(c->outH) < s * float(src->height))) t = 0;
  std::printf("target_rect(l, t, w, h) = (%d, %d, %d, %d)\n", l, t, r - l, b - t);
  ImageSemiplanarPlanes p{
      {sv.dat0 + size_t(t) * sv.pitch0 + l, sv.dat1 + size_t(t / 2) * sv.pitch1 + (l & ~1)},
      {sv.pitch0, sv.pitch1}};
  const Image whole = sv;
  ErrorCode st = Image_initWithPitch(&sv, r - l, b - t, &p, whole.format);
  if (st == VNR_OK) {
    st |= method == 1 ? SuperResolutionExpander_bicexpand(&c->expander, &dv, &sv)
                      : SuperResolutionExpander_bilexpand(&c->expander, &dv, &sv);
    st |= SuperResolutionExpander_expandUV(&c->expander, &dv, &sv);
    // The queued rows must finish before the two image records are emptied below.
    st |= ParallelExecutor_join(&c->executor);
  }
  Image_init(&sv, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&dv, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

uint32_t velnor_SuperResolution_finalize(velnor_SuperResolution* h) {
  SrContext* c = context_of(h);
  if (c == nullptr) return VNR_ERROR_PARAM;
  // The marker, the handle's address and bit 0 must all match before anything is destroyed.
  if (c->marker != kMarker || c->check != (reinterpret_cast<uintptr_t>(h) ^ kCheck) || (c->state & 1u) == 0)
    return VNR_ERROR_STATE;
  const ErrorCode t = tear_down(c);
  std::memset(c, 0, sizeof *c);
  // After a failed teardown the handle still points at the zeroed record, so another finalize
  // stops at the marker test with VNR_ERROR_STATE.
  if (t != VNR_OK) return VNR_ERROR_SYSTEM;
  h->context = nullptr;
  return VNR_OK;
}

}  // extern "C"
