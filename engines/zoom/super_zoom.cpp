// The zoom engine interface (both builds): buffer size, initialise, parameters, the source rectangle of a
// zoom, processing and finalise.
#include "engines/zoom/super_zoom.h"

#include <cstring>

#include "image/image_if.h"
#include "image/image_yuv420_semiplanar.h"
#include "imageproc/imageproc_gauss.h"
#include "imageproc/imageproc_sharpen.h"
#include "runtime/context_place.h"

using namespace vnr::VNR_INSTANCE;

namespace vnr::VNR_INSTANCE {

namespace {

// The range test comes first because it guards the table index.
bool format_supported(int32_t id) {
  static constexpr int8_t kAccepted[3] = {1, 0, 1};  // 26, 27 (refused), 28
  return id >= 26 && id < 29 && kAccepted[id - 26] != 0;
}

bool size_ok(int32_t v) {
  return v >= 32 && v <= 10000;
}

// The largest source rectangle may be odd but must fit inside the input, while the input and
// output sizes must be even, as 4:2:0 chroma needs.
bool sizes_ok(int32_t outW, int32_t outH, int32_t inW, int32_t inH, int32_t maxW, int32_t maxH) {
  return size_ok(inW) && size_ok(inH) && maxW >= 32 && maxW <= inW && maxH >= 32 && maxH <= inH &&
         size_ok(outW) && size_ok(outH) && (inW & 1) == 0 && (inH & 1) == 0 && (outW & 1) == 0 &&
         (outH & 1) == 0;
}

// A null handle and a handle without a context both give null, so callers need a single test.
SuperZoomContext* context_of(velnor_SuperZoom* handle) {
  return handle == nullptr ? nullptr : static_cast<SuperZoomContext*>(handle->context);
}

// A float truncated toward zero into int32, saturating (NaN gives 0).
int32_t trunc_i32(float v) {
  // Only NaN differs from itself.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. Anything above it would overflow the cast, which
  // is undefined in C++, so this value and those above it become the int32 maximum.
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return int32_t(-2147483647 - 1);
  return int32_t(v);
}

// The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
int32_t clamp64(int64_t v) {
  return v > 2147483647 ? 2147483647 : v < -2147483647 - 1 ? int32_t(-2147483647 - 1) : int32_t(v);
}

// Odd edges move outward to even ones; an edge at the end of the int32 range stays where it is.
void widen_even(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = clamp64(int64_t(*left) - (*left & 1));
  *top = clamp64(int64_t(*top) - (*top & 1));
  *right = clamp64(int64_t(*right) + (*right & 1));
  *bottom = clamp64(int64_t(*bottom) + (*bottom & 1));
}

// Releases what initialise built, in the order of finalise; the status of the environment's teardown.
ErrorCode tear_down(SuperZoomContext* ctx) {
  // The environment goes last, since the other parts were constructed on it. Its status is the one
  // returned; those of the other destructors are dropped.
  Image_init(&ctx->input, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&ctx->output, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  destruct_SuperResolutionExpander(&ctx->expander);
  destruct_ImageProc(&ctx->imageProc);
  destruct_ParallelExecutor(&ctx->executor);
  destruct_Denoiser(&ctx->denoiser);
  return destruct_Environment(&ctx->env);
}

// A view of a rectangle of a semi-planar image, keeping its pitches.
ErrorCode view_of(Image* view, const Image* whole, int32_t left, int32_t top, int32_t width, int32_t height) {
  // Chroma has half the rows but as many bytes per row as luma, one pair for two pixels. For left
  // 10 and top 6 the luma starts at row 6, byte 10, and the chroma at row 3, byte 10. Clearing the
  // low bit of left keeps the chroma pointer on the first byte of a pair.
  ImageSemiplanarPlanes p{{whole->dat0 + size_t(top) * whole->pitch0 + left,
                           whole->dat1 + size_t(top >> 1) * whole->pitch1 + (left & ~1)},
                          {whole->pitch0, whole->pitch1}};
  return Image_initWithPitch(view, width, height, &p, whole->format);
}

}  // namespace

// Stores the parameters and passes on to the expander just what changed. A non-zero force skips
// the comparison with the stored mode, which initialise needs: its zeroed context already reads as
// mode 0, so the expander's table would not be set.
ErrorCode SuperZoom_applyParam(SuperZoomContext* ctx, const velnor_SuperZoomParam* param, int32_t force) {
  // The unsigned cast refuses negative levels too. Other modes store the level untested, and a
  // refusal here leaves the stored parameters untouched.
  if (param->mode == 0 && uint32_t(param->deblurLevel) > 50u) return VNR_ERROR_PARAM;
  // Stored before any early return, because process reads the sharpness per frame and the expander
  // has no part in it.
  ctx->param.sharpness = param->sharpness;
  if (force == 0 && param->mode == ctx->param.mode) {
    if (param->mode == 0) {
      if (param->deblurLevel == ctx->param.deblurLevel) return VNR_OK;
      ctx->param.deblurLevel = param->deblurLevel;
      // The level is a percentage of the PSF value: 30 gives 0.3.
      return SuperResolutionExpander_setPSF(&ctx->expander, param->deblurLevel / 100.0);
    }
    ctx->param.deblurLevel = param->deblurLevel;
    return VNR_OK;
  }
  ctx->param.mode = param->mode;
  ctx->param.deblurLevel = param->deblurLevel;
  ErrorCode s = VNR_OK;
  SuperResolutionExpanderParam table{0, 0.0f, 0.0f};
  switch (param->mode) {
    case 0:
      s |= SuperResolutionExpander_setPSF(&ctx->expander, param->deblurLevel / 100.0);
      table = {2, 0.0f, 0.0f};
      break;
    case 1:
      table = {3, 0.0f, 0.0f};
      break;
    case 2:
      table = {0, 0.0f, 0.5f};
      break;
    default:
      table = {0, 0.0f, 0.0f};
      break;
  }
  return s | SuperResolutionExpander_setParam(&ctx->expander, &table);
}

// Finds a window in zoomed coordinates around (cx, cy). The aspects a and b, of the zoomed frame
// and of the output, are width over height in Q15. A zoomed frame covering the output gives a
// window of the output's size; otherwise one side is taken whole and the other follows from b.
void SuperZoom_fitRect(int32_t w, int32_t h, int32_t outW, int32_t outH, int32_t cx, int32_t cy, int64_t a,
                       int64_t b, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  // The edges are found in 64 bits: a centre far outside the frame saturates rather than wraps.
  const int64_t x = cx, y = cy;
  if (w >= outW && h >= outH) {
    *left = clamp64(x - (outW >> 1));
    *right = clamp64(x + (outW >> 1));
    *top = clamp64(y - (outH >> 1));
    *bottom = clamp64(y + (outH >> 1));
    return;
  }
  // If one side is short and the other long, the short side decides. In the remaining cases the
  // aspects decide: a frame no wider in shape than the output keeps its full width.
  const bool wide = w < outW && h > outH, tall = w > outW && h < outH;
  if (wide || (!tall && a <= b)) {
    *left = clamp64(x - (w >> 1));
    *right = clamp64(x + (w >> 1));
    // For w = 800, h = 1200 and an output of 1920 x 1080, b is 58254 and hh is 26230784 / 58254 =
    // 450, so the window is 800 x 450. A b of zero gives no height instead of a division by zero.
    const int32_t hh = b > 0 ? clamp64(((int64_t(2 * (w >> 1)) << 15) + 16384) / b) : 0;
    *top = clamp64(y - (hh >> 1));
    *bottom = clamp64(y + (hh >> 1));
  } else {
    *top = clamp64(y - (h >> 1));
    *bottom = clamp64(y + (h >> 1));
    // Shifting by 16 instead of 15 removes the Q15 scale and halves the width in one step. For h =
    // 600 and b = 58254 this gives 533, a window 1066 wide.
    const int32_t w2 = clamp64((b * (2 * (h >> 1)) + 16384) >> 16);
    *left = clamp64(x - w2);
    *right = clamp64(x + w2);
  }
}

// Enhances one strip by pushing each sample away from its blurred value. Source and destination
// may be the same image: each output depends on the sample at its own position and on the separate
// blurred plane, so strips do not affect each other.
int32_t SuperZoom_enhanceDetail_worker1(void* task) {
  const SuperZoomDetailTask* t = static_cast<const SuperZoomDetailTask*>(task);
  // The push t / 1024 depends only on the difference s - b, so it is found once per difference. For an
  // integer s the output, s + t / 1024 truncated and limited to 0..255, is s plus the push rounded down,
  // limited to 0..255: the same bytes without the per-pixel arithmetic.
  int32_t push[511];
  for (int32_t diff = -255; diff <= 255; ++diff) {
    const float d = float(double(diff) / 3.0);
    const float c = d * d * d;
    // Differences below 3 are cubed after the division by 3, which shrinks them so that faint
    // noise is barely amplified. At d = 1 the cube equals d, so the two forms meet without a jump.
    const float f = (d < 1.0f && d > -1.0f) ? c : d;
    const float tt = float(f * 3.0f) * float(t->gain);
    const double p = double(tt) / 1024.0;
    // A push beyond a whole range leaves the output at an end whatever s is.
    const double q = p < -512.0 ? -512.0 : p > 512.0 ? 512.0 : p;
    // The cast truncates toward zero, so negative fractions are stepped down to get the floor.
    // With a gain of 150, a difference of 30 gives 4.39 and a push of 4, while -30 gives -4.39 and
    // a push of -5.
    const int32_t fl = int32_t(q);
    push[diff + 255] = double(fl) > q ? fl - 1 : fl;
  }
  for (int32_t y = t->y0; y < t->y1; ++y) {
    const uint8_t* s = t->src->dat0 + size_t(y) * t->src->pitch0;
    const uint8_t* b = t->blurred->dat0 + size_t(y) * t->blurred->pitch0;
    uint8_t* o = t->dst->dat0 + size_t(y) * t->dst->pitch0;
    for (int32_t x = t->x0; x < t->x1; ++x) {
      // Two bytes differ by -255..255, so the index stays within 0..510.
      const int32_t v = int32_t(s[x]) + push[int32_t(s[x]) - int32_t(b[x]) + 255];
      o[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

extern "C" {

const char* VNR_ZOOM_API(getVersion)(void) {
  return VNR_ZOOM_VERSION;
}

// Adds up an 8-bit plane of twice the largest rectangle in each direction, a fixed 3 MiB, and the
// needs of the denoiser and image processor at output size. Failure is -1, not an error code.
// Initialise does not compare its buffer with this sum, so callers should pass at least this much.
int32_t VNR_ZOOM_API(getBufferSize)(int32_t outW, int32_t outH, int32_t inW, int32_t inH, int32_t maxW,
                                    int32_t maxH, const char* format) {
  if (!sizes_ok(outW, outH, inW, inH, maxW, maxH)) return -1;
  const int32_t id = Image_getImageFormat(format);
  if (!format_supported(id)) return -1;
  return IF_getImageSize(2 * maxW, 2 * maxH, "UINT8") + 0x300000 + Denoiser_getBufferSize(outW, outH) +
         int32_t(ImageProc_getBufferSize(outW, outH, id));
}

uint32_t VNR_ZOOM_API(initialize)(velnor_SuperZoom* handle, void* buffer, int32_t size, int32_t outW,
                                  int32_t outH, int32_t inW, int32_t inH, int32_t maxW, int32_t maxH,
                                  const char* format) {
  // The format is judged before the handle, so an unsupported format is reported first and leaves
  // the handle untouched.
  const int32_t id = Image_getImageFormat(format);
  if (!format_supported(id)) return VNR_ERROR_UNSUPPORTED;
  if (handle == nullptr || buffer == nullptr || size <= 0 || !sizes_ok(outW, outH, inW, inH, maxW, maxH))
    return VNR_ERROR_PARAM;
  handle->context = nullptr;
  // The context at the buffer's first address that suits it (runtime/context_place.h), in a head that
  // holds it at any buffer address; the heap behind the head.
  constexpr int32_t head = vnr::context_reserve<SuperZoomContext>();
  if (size < head) return VNR_ERROR_SYSTEM;
  SuperZoomContext* ctx = vnr::context_in_buffer<SuperZoomContext>(buffer);
  // The zeroed record also gives the state bit and stored parameters their starting values.
  std::memset(ctx, 0, sizeof *ctx);
  if (construct_Environment(&ctx->env, static_cast<uint8_t*>(buffer) + head, size - head) != VNR_OK)
    return VNR_ERROR_SYSTEM;
  // The constructors run on after a failure, so tear_down finds each part constructed. The
  // executor comes before the expander, denoiser and image processor because they are given a
  // pointer to it.
  ErrorCode s = construct_Image(&ctx->input, &ctx->env);
  s |= construct_Image(&ctx->output, &ctx->env);
  s |= construct_ParallelExecutor(&ctx->executor, &ctx->env);
  if (s == VNR_OK) s |= ParallelExecutor_init(&ctx->executor, 16, 16);
  s |= construct_SuperResolutionExpander(&ctx->expander, &ctx->env);
  s |= SuperResolutionExpander_init(&ctx->expander);
  s |= SuperResolutionExpander_setParallelExecutor(&ctx->expander, &ctx->executor);
  s |= construct_Denoiser(&ctx->denoiser, &ctx->env);
  s |= Denoiser_setParallelExecutor(&ctx->denoiser, &ctx->executor);
  s |= construct_ImageProc(&ctx->imageProc, &ctx->env);
  s |= ImageProc_init(&ctx->imageProc);
  s |= ImageProc_setParallelExecutor(&ctx->imageProc, &ctx->executor);
  if (s == VNR_OK) {
    ctx->marker = kZoomMarker;
    // Ties the context to the address of the handle: finalize computes the same value again, so a
    // copy of the handle struct at another address is refused.
    ctx->check = reinterpret_cast<uintptr_t>(handle) ^ kZoomCheck;
    ctx->format = id;
    ctx->input.format = id;
    ctx->output.format = id;
    ctx->inWidth = inW;
    ctx->inHeight = inH;
    ctx->maxRectWidth = maxW;
    ctx->maxRectHeight = maxH;
    ctx->outWidth = outW;
    ctx->outHeight = outH;
    const velnor_SuperZoomParam initial{0, 4096, 30};
    s |= SuperZoom_applyParam(ctx, &initial, 1);
  }
  // The first failure's own code is not kept. The caller sees VNR_ERROR_GENERIC after a good
  // teardown and VNR_ERROR_SYSTEM after a bad one, with the handle's context still null.
  if (s != VNR_OK) {
    const ErrorCode t = tear_down(ctx);
    std::memset(ctx, 0, sizeof *ctx);
    return t == VNR_OK ? VNR_ERROR_GENERIC : VNR_ERROR_SYSTEM;
  }
  ctx->state |= 1u;
  handle->context = ctx;
  // Process copies these into the denoiser through reflectParams before each denoising pass.
  ctx->nrLumaLevel = 1;
  ctx->nrChromaLevel = 1;
  ctx->nrSpikeRemoval = 0;
  return VNR_OK;
}

uint32_t VNR_ZOOM_API(finalize)(velnor_SuperZoom* handle) {
  SuperZoomContext* ctx = context_of(handle);
  if (ctx == nullptr) return VNR_ERROR_PARAM;
  if (ctx->marker != kZoomMarker || ctx->check != (reinterpret_cast<uintptr_t>(handle) ^ kZoomCheck) ||
      (ctx->state & 1u) == 0)
    return VNR_ERROR_STATE;
  // A failed teardown returns before the clearing, so the handle keeps its context.
  if (tear_down(ctx) != VNR_OK) return VNR_ERROR_SYSTEM;
  std::memset(ctx, 0, sizeof *ctx);
  handle->context = nullptr;
  return VNR_OK;
}

// The defaults for mode 0 are the same values that initialise applies.
uint32_t VNR_ZOOM_PARAM_SET_DEFAULT(velnor_SuperZoomParam* param, int32_t mode) {
  if (param == nullptr || uint32_t(mode) > 3u) return VNR_ERROR_PARAM;
  param->mode = mode;
  param->sharpness = 4096;
  param->deblurLevel = mode == 0 ? 30 : 0;
  return VNR_OK;
}

// Tests the mode and sharpness here and leaves the deblur level to SuperZoom_applyParam, where its
// range depends on the mode.
uint32_t VNR_ZOOM_API(setParam)(velnor_SuperZoom* handle, const velnor_SuperZoomParam* param) {
  SuperZoomContext* ctx = context_of(handle);
  if (ctx == nullptr || param == nullptr || uint32_t(param->mode) > 3u || uint32_t(param->sharpness) > 16384u)
    return VNR_ERROR_PARAM;
  return SuperZoom_applyParam(ctx, param, 0);
}

uint32_t VNR_ZOOM_API(getParam)(velnor_SuperZoom* handle, velnor_SuperZoomParam* param) {
  SuperZoomContext* ctx = context_of(handle);
  if (ctx == nullptr || param == nullptr) return VNR_ERROR_PARAM;
  *param = ctx->param;
  return VNR_OK;
}

// Works out the window in zoomed coordinates and divides it back to input pixels. With 1920 x 1080
// in and out, zoom 2, centre (960, 540) and fitMode 0, the zoomed frame is 3840 x 2160, the window
// 960..2880 by 540..1620, and the result 480..1440 by 270..810.
uint32_t VNR_ZOOM_API(getRectByParam)(velnor_SuperZoom* handle, velnor_Rect* rect, float centerX,
                                      float centerY, float zoomX, float zoomY, int32_t fitMode) {
  SuperZoomContext* ctx = context_of(handle);
  if (ctx == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(zoomX >= 1.0f && zoomX <= 16.0f) || !(zoomY >= 1.0f && zoomY <= 16.0f)) return VNR_ERROR_PARAM;
  if (fitMode < 0 || fitMode > 2) return VNR_ERROR_PARAM;
  // The zooms become Q15, at most 524288. A side of 10000 times that exceeds int32, hence the
  // 64-bit products below.
  const int32_t zx = int32_t(zoomX * 32768.0f), zy = int32_t(zoomY * 32768.0f);
  const int32_t W = int32_t((int64_t(ctx->inWidth) * zx + 16384) >> 15);
  const int32_t H = int32_t((int64_t(ctx->inHeight) * zy + 16384) >> 15);
  const int32_t cx = trunc_i32(centerX * zoomX), cy = trunc_i32(centerY * zoomY);
  const int32_t oW = ctx->outWidth, oH = ctx->outHeight;
  int32_t l, t, r, b;
  if (fitMode == 0) {
    // Takes the output's size if the zoomed frame covers it on both axes, and the whole zoomed
    // frame otherwise. The last mode differs by limiting each axis separately.
    const bool covers = W >= oW && H >= oH;
    const int32_t hw = covers ? oW >> 1 : W >> 1, hh = covers ? oH >> 1 : H >> 1;
    l = clamp64(int64_t(cx) - hw);
    r = clamp64(int64_t(cx) + hw);
    t = clamp64(int64_t(cy) - hh);
    b = clamp64(int64_t(cy) + hh);
  } else if (fitMode == 1) {
    SuperZoom_fitRect(W, H, oW, oH, cx, cy, (int64_t(W) << 15) / H, (int64_t(oW) << 15) / oH, &l, &t, &r, &b);
  } else {
    const int32_t hw = (W < oW ? W : oW) >> 1, hh = (H < oH ? H : oH) >> 1;
    l = clamp64(int64_t(cx) - hw);
    r = clamp64(int64_t(cx) + hw);
    t = clamp64(int64_t(cy) - hh);
    b = clamp64(int64_t(cy) + hh);
  }
  l = trunc_i32(float(l) / zoomX);
  r = trunc_i32(float(r) / zoomX);
  t = trunc_i32(float(t) / zoomY);
  b = trunc_i32(float(b) / zoomY);
  widen_even(&l, &t, &r, &b);
  // The input sides are even, so limiting to them keeps the edges even. Left and top can still be
  // negative for a centre near the edge; process raises them to 0.
  if (r > ctx->inWidth) r = ctx->inWidth;
  if (b > ctx->inHeight) b = ctx->inHeight;
  *rect = {l, t, r, b};
  return VNR_OK;
}

// Takes the context itself, not the handle. A null or uninitialised context is ignored and still
// gives VNR_OK.
uint32_t VNR_ZOOM_API(reflectParams)(void* context) {
  SuperZoomContext* ctx = static_cast<SuperZoomContext*>(context);
  if (ctx != nullptr && (ctx->state & 1u) != 0) {
    ctx->denoiser.spikeRemoval = ctx->nrSpikeRemoval;
    ctx->denoiser.lumaLevel = ctx->nrLumaLevel;
    ctx->denoiser.chromaLevel = ctx->nrChromaLevel;
  }
  return VNR_OK;
}

uint32_t VNR_ZOOM_API(process)(velnor_SuperZoom* handle, const velnor_ImageData* out,
                               const velnor_ImageData* in, const velnor_Rect* rect, int32_t fitMode) {
  SuperZoomContext* ctx = context_of(handle);
  if (ctx == nullptr || out == nullptr || in == nullptr || out->planes.plane[0] == nullptr ||
      in->planes.plane[0] == nullptr)
    return VNR_ERROR_PARAM;
  // The frames are held to the general limits, not to the sizes given to initialise. ORing the
  // four sizes tests them all for evenness at once.
  if (!size_ok(in->width) || !size_ok(in->height) || !size_ok(out->width) || !size_ok(out->height) ||
      ((in->width | in->height | out->width | out->height) & 1) != 0)
    return VNR_ERROR_PARAM;
  if (!format_supported(ctx->format)) return VNR_ERROR_UNSUPPORTED;
  const int32_t inW = in->width, inH = in->height, oW = out->width, oH = out->height;
  // Source rectangle, limited to the input given.
  int32_t left = 0, top = 0, right = inW, bottom = inH;
  // A rectangle whose right or bottom is not positive, such as an all-zero one, selects the whole
  // input, like a null pointer.
  if (rect != nullptr && rect->right > 0 && rect->bottom > 0) {
    left = rect->left > 0 ? rect->left : 0;
    top = rect->top > 0 ? rect->top : 0;
    right = rect->right < inW ? rect->right : inW;
    bottom = rect->bottom < inH ? rect->bottom : inH;
  }
  int32_t rw = right - left, rh = bottom - top;
  if (rw > ctx->maxRectWidth || rh > ctx->maxRectHeight) return VNR_ERROR_PARAM;
  // An empty rectangle, or one too narrow for the learned filter's window, is refused.
  if (rw < 4 || rh <= 0) return VNR_ERROR_PARAM;
  // Scales from source to output in Q15, rounded to nearest: 640 to 1920 gives 98304, which is
  // 3.0.
  const int64_t sx = ((int64_t(oW) << 15) + rw / 2) / rw, sy = ((int64_t(oH) << 15) + rh / 2) / rh;
  int32_t dl = 0, dt = 0, dr = oW, db = oH;
  // The smaller scale fits the whole rectangle and leaves bars. For 640 x 480 into 1920 x 1080 the
  // scales are 3.0 and 2.25, so the picture is 1440 x 1080 and spans columns 240 to 1680.
  if (fitMode == 0) {
    const int64_t s = sx < sy ? sx : sy;
    const int32_t pw = int32_t((s * rw + 16384) >> 15), ph = int32_t((s * rh + 16384) >> 15);
    dl = (oW - pw) >> 1;
    dt = (oH - ph) >> 1;
    dr = pw + dl;
    db = ph + dt;
    widen_even(&dl, &dt, &dr, &db);
    if (dl < 0) dl = 0;
    if (dt < 0) dt = 0;
  } else if (fitMode == 1) {
    // The larger scale fills the output and trims the source. For a 640 x 480 rectangle at the
    // origin into 1920 x 1080, the scaled centre is (960, 720) and the output window covers rows
    // 180 to 1260, which map back to source rows 60 to 420.
    const int64_t s = sx > sy ? sx : sy;
    const int64_t ccx = ((s * rw + 16384) >> 16) + ((int64_t(left) * s + 16384) >> 15);
    const int64_t ccy = ((s * rh + 16384) >> 16) + ((int64_t(top) * s + 16384) >> 15);
    const int64_t v[4] = {ccx - (oW >> 1), ccy - (oH >> 1), ccx + (oW >> 1), ccy + (oH >> 1)};
    int32_t w4[4];
    for (int i = 0; i < 4; ++i) w4[i] = clamp64(((v[i] << 15) + 16384) / s);
    left = w4[0];
    top = w4[1];
    right = w4[2];
    bottom = w4[3];
    widen_even(&left, &top, &right, &bottom);
    // The recomputed window stays inside the input.
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > inW) right = inW;
    if (bottom > inH) bottom = inH;
    rw = right - left;
    rh = bottom - top;
    // Limiting the window to the input can shrink it, so the earlier size test is repeated.
    if (rw < 4 || rh <= 0) return VNR_ERROR_PARAM;
  } else if (fitMode != 2) {
    return VNR_ERROR_PARAM;
  }
  if (IF_initImage(&ctx->input, in, ctx->format) != VNR_OK ||
      IF_initImage(&ctx->output, out, ctx->format) != VNR_OK)
    return VNR_ERROR_GENERIC;
  // Widening to even edges may have moved these past the output.
  if (dr > oW) dr = oW;
  if (db > oH) db = oH;
  // Paints the bars black, luma 0 and neutral chroma 128. It must come while ctx->output still
  // covers the whole frame, before it is narrowed to the picture.
  if (dl > 0 || dt > 0 || dr < oW || db < oH) ImageYuv420Semiplanar_clear(&ctx->output, 0, 128, 128);
  // Copies are needed because view_of rewrites the context's images while reading plane pointers
  // and pitches from the whole ones.
  Image whole_in = ctx->input, whole_out = ctx->output;
  if (view_of(&ctx->input, &whole_in, left, top, rw, rh) != VNR_OK ||
      view_of(&ctx->output, &whole_out, dl, dt, dr - dl, db - dt) != VNR_OK)
    return VNR_ERROR_GENERIC;
  Image* o = &ctx->output;
  const Image* i = &ctx->input;
  ErrorCode s;
  switch (ctx->param.mode) {
    case 1:
      s = SuperResolutionExpander_bicexpand(&ctx->expander, o, i);
      break;
    case 2:
      s = SuperResolutionExpander_bicexpand2(&ctx->expander, o, i);
      break;
    case 3:
      s = SuperResolutionExpander_bilexpand(&ctx->expander, o, i);
      break;
    default:
      s = SuperResolutionExpander_expand(&ctx->expander, o, i);
      break;
  }
  s |= SuperResolutionExpander_expandUV(&ctx->expander, o, i);
  // The expansion has to be finished before the next passes read and rewrite the same output.
  s |= ParallelExecutor_join(&ctx->executor);
  const int32_t format = o->format;
  if (ctx->param.sharpness > 0) {
    // Relabelled as a single 8-bit plane so that sharpening works on luma alone; the real format
    // is put back for the denoiser, which takes the semi-planar image.
    o->format = IMAGE_FORMAT_UINT8;
    s |= ImageProc_filterSharpen(&ctx->imageProc, o, o, ctx->param.sharpness >> 2);
    o->format = format;
  }
  VNR_ZOOM_API(reflectParams)(ctx);
  s |= Denoiser_reduceNoise(&ctx->denoiser, o, o);
  if (s != VNR_OK) return VNR_ERROR_GENERIC;
  // Detail enhancement of the luma.
  Image blurred;
  construct_Image(&blurred, &ctx->env);
  // With no data pointer given, the image gets its own memory, so each exit from here on resets it
  // to release that memory.
  if (Image_init(&blurred, o->width, o->height, nullptr, IMAGE_FORMAT_UINT8) != VNR_OK) {
    Image_init(&blurred, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return VNR_ERROR_MALLOC;
  }
  o->format = IMAGE_FORMAT_UINT8;
  const ErrorCode b = ImageProc_pgaussBlur(&ctx->imageProc, &blurred, o, 1.25);
  if (b != VNR_OK) {
    o->format = format;
    Image_init(&blurred, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return VNR_ERROR_GENERIC;
  }
  const int32_t strip = fixed_strip_rows(o->height);
  for (int32_t y = 0; y < o->height; y += strip) {
    SuperZoomDetailTask t{
        &ctx->imageProc, o, o, &blurred, 150, 0, y, o->width, y + strip < o->height ? y + strip : o->height};
    // A strip the executor does not take is enhanced here rather than skipped.
    fork_or_run_on_caller(ctx->imageProc.executor, SuperZoom_enhanceDetail_worker1, &t, int32_t(sizeof t));
  }
  // The workers read the blurred plane and the output view, so they must finish before the format
  // is restored and the plane released.
  ParallelExecutor_join(ctx->imageProc.executor);
  o->format = format;
  Image_init(&blurred, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return VNR_OK;
}

}  // extern "C"
