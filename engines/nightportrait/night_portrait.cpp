/*
 * Merges a later frame into a first one by motion alignment and a per-pixel weight mask.
 * NightPortrait_begin derives divisors, level count and lookup tables from the first image and
 * keeps the caller's image array. NightPortrait_detectMotion then leaves a Q15 affine transform in
 * the detector, which NightPortrait_align uses to warp a frame and to set validRect.
 * NightPortrait_createBlendMask works on that rectangle, so align has to come first: its first
 * call stores the reference luma, and the next compares a second luma with it. NightPortrait_blend
 * starts the output with one frame and mixes later ones into it through the mask, counting its
 * successes.
 */
#include <initializer_list>

#include "engines/nightportrait/night_portrait.h"

#include "hdrutil/hdrutil_boxblur.h"
#include "image/image_copy.h"
#include "image/image_if.h"
#include "image/image_shrink_dispatcher.h"
#include "image/image_simple.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Heap bytes of the core beside the detector's working images: the detector's pyramids and lists, the
// mask pyramid, the luma and work images at 1/r of full size.
constexpr int64_t kNpFixedBytes = 3462144;
constexpr int32_t kNpBufferSizeSide = 1440;  // the detector's input size the buffer-size rule assumes

// The differences are taken in 64 bits so that extreme edges cannot overflow. Inverted rectangles
// count as empty too, which matters because align can produce one when the frames hardly overlap.
bool rect_empty(const velnor_Rect& r) {
  return int64_t(r.right) - r.left <= 0 || int64_t(r.bottom) - r.top <= 0;
}
bool rect_outside(const velnor_Rect& r, int32_t w, int32_t h) {
  return r.left < 0 || r.right > w || r.top < 0 || r.bottom > h;
}

void reset(Image* im) {
  (void)Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

// Q15 of a double, rounded half away from zero, kept inside 32 bits.
int32_t to_q15(double v) {
  const double s = v * 32768.0 + (v < 0 ? -0.5 : 0.5);
  // The negated comparison also catches NaN, which would otherwise reach the integer conversion;
  // it ends as INT32_MIN.
  if (!(s > -2147483648.0)) return INT32_MIN;
  if (!(s < 2147483647.0)) return INT32_MAX;
  return int32_t(s);
}

// A Q15 value rounded to an integer, to nearest with ties to even.
int64_t round_q15_even(int64_t v) {
  // An exact half above an even integer stays at that integer; every other value goes through the
  // usual add-half shift. So 0.5 (16384) gives 0, while 1.5 (49152) gives 65536 >> 15 = 2.
  if ((v & 0x7FFF) == 0x4000 && ((v >> 15) & 1) == 0) return v >> 15;
  return (v + 0x4000) >> 15;
}

int64_t abs64(int64_t v) {
  return v < 0 ? -v : v;
}

// The first plane of a frame shrunk by r over rect into dst. Planar and semi-planar frames are read as
// 8-bit samples of their luma plane; packed 4:2:2 frames through their own luma extraction, since their
// first plane interleaves luma and chroma.
ErrorCode luma_shrink(Image* dst, const Image* frame, const velnor_Rect& rect, int32_t r) {
  const Rect rc{rect.left, rect.top, rect.right, rect.bottom};
  if (image_is_yuv422_interleaved(frame->format)) return Image_toYUint8Shrink(dst, frame, &rc, r);
  return ImageUint8_toYUint8Shrink(dst, frame, &rc, r);
}

// Shrinks im by 2 over its whole area, through spare; the two records exchange roles.
ErrorCode halve(Image* im, Image* spare) {
  const Rect whole{0, 0, im->width, im->height};
  const ErrorCode st = ImageUint8_toYUint8Shrink(spare, im, &whole, 2);
  if (st != VNR_OK) return st;
  // The whole records are swapped, not the pixels: im now describes the half-size image and spare
  // the former full-size one. On a failed shrink the swap is not reached and im keeps its level.
  const Image t = *im;
  *im = *spare;
  *spare = t;
  return VNR_OK;
}

ErrorCode copy_plane(uint8_t* d, const uint8_t* s, int32_t bytes) {
  if (bytes < 0) return VNR_ERROR_PARAM;
  // Zero bytes succeed before the pointers are looked at, so an empty plane may be null.
  if (bytes == 0) return VNR_OK;
  if (d == nullptr || s == nullptr) return VNR_ERROR_PARAM;
  mem_copy(d, s, uint32_t(bytes));
  return VNR_OK;
}

// frame into out, plane by plane with the plane sizes of out's size. The packed orders whose two luma
// bytes are adjacent (17, 18, 21, 22) are copied only when adjacent_packed is set.
ErrorCode copy_frame(Image* out, const Image* frame, bool adjacent_packed) {
  // The plane is copied as one run of bytes sized from width, height and format. Pitches are not
  // consulted, so both images need the same row layout. With several planes, a failure in one does
  // not stop the others, and the statuses are combined.
  const int32_t f = out->format, w = out->width, h = out->height;
  const char* name = Image_getImageFormatStr(f);
  if (frame->format != f || frame->width != w || frame->height != h) return VNR_ERROR_PARAM;
  if (adjacent_packed && image_is_yuv422_interleaved(f))
    return copy_plane(out->dat0, frame->dat0, IF_getImageSize(w, h, name));
  switch (f) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      return copy_plane(out->dat0, frame->dat0, IF_getImageSize(w, h, name));
    case IMAGE_FORMAT_YUV422_PLANAR:
    case IMAGE_FORMAT_YUV420_PLANAR:
      return copy_plane(out->dat0, frame->dat0, IF_getImageSizeY(w, h, name)) |
             copy_plane(out->dat1, frame->dat1, IF_getImageSizeU(w, h, name)) |
             copy_plane(out->dat2, frame->dat2, IF_getImageSizeV(w, h, name));
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return copy_plane(out->dat0, frame->dat0, IF_getImageSizeY(w, h, name)) |
             copy_plane(out->dat1, frame->dat1, IF_getImageSizeUV(w, h, name));
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
}

// A view of the UINT8 mask restricted to the valid rectangle.
void mask_view(Image* view, const Image* mask, const velnor_Rect& v) {
  *view = *mask;
  // The view aliases the mask's pixels and keeps its pitch, so writes through it land in the mask,
  // and mask pixels outside the rectangle stay as they were. The rectangle must already be known
  // to lie inside the mask.
  view->external = 1;
  view->width = v.right - v.left;
  view->height = v.bottom - v.top;
  view->dat0 = mask->dat0 + int64_t(v.top) * mask->pitch0 + v.left;
}

}  // namespace

// Picks the luma divisor r and the number of mask levels; the outputs are written only on success.
// For 4000 x 3000 with finest 1000 and coarsest 100, div is 4 and m is 1000. L then grows past the
// limits 300, 500 and 900 and stops at 5, because 1000 is below 1700.
bool night_portrait_levels(int32_t width, int32_t height, int32_t finest, int32_t coarsest, int32_t* r,
                           int32_t* levels) {
  if (width < 1 || height < 1 || finest < 1 || coarsest < 1) return false;
  const int32_t longer = width > height ? width : height;
  int32_t div = longer / finest;
  if (div < 1) div = 1;
  const int64_t m = (width / div) > (height / div) ? (width / div) : (height / div);
  int32_t L = 1;
  // Below twice the coarsest size a single level is used. From there L is the smallest count, from
  // 2 up, with m < (2^(L-1) + 1) * coarsest; the 64-bit shift keeps the product from overflowing.
  if (m >= 2 * int64_t(coarsest)) {
    L = 2;
    while (m >= ((int64_t(1) << (L - 1)) + 1) * coarsest) {
      ++L;
      if (L > kNightPortraitMaskLevels) return false;
    }
  }
  *r = div;
  *levels = L;
  return true;
}

// Estimates the heap need by running the detector's own sizing rule on a throwaway record in a
// small stack environment. The last two arguments are ignored. A work size of 1440 x 1080 would
// give 4 * 1440 * 1080 + 3462144 = 9682944 bytes. The result is 0 when the environment or the
// sizing fails, or when the total exceeds 32 bits.
int32_t NightPortrait_getBufferSize(int32_t width, int32_t height, int32_t, int32_t) {
  alignas(16) uint8_t local[256];
  Environment env;
  if (static_cast<int32_t>(construct_Environment(&env, local, int32_t(sizeof(local)))) < 0) return 0;
  MvecDetect md;
  (void)construct_MvecDetect(&md, &env);
  md.minShrink = 1;
  int32_t ww = 0, wh = 0;
  if (MvecDetect_setInputImageParam(&md, kNpBufferSizeSide, width, height) > 0) {
    ww = md.workWidth;
    wh = md.workHeight;
  }
  (void)MvecDetect_end(&md);
  (void)destruct_Environment(&env);
  if (ww < 1 || wh < 1) return 0;
  const int64_t total = 4 * int64_t(ww) * wh + kNpFixedBytes;
  return total > INT32_MAX ? 0 : int32_t(total);
}

// Zeroes the record, so settings have to be filled in after this call and before begin, which
// rejects the size settings while they are still 0. Statuses are combined rather than returned
// early, so every image has been constructed by the time the failure path resets them.
ErrorCode construct_NightPortrait(NightPortrait* np, Environment* env) {
  if (np == nullptr) return VNR_ERROR_PARAM;
  mem_set(np, 0, uint32_t(sizeof(*np)));
  np->env = env;
  ErrorCode st = construct_MvecDetect(&np->detector, env);
  np->detector.blockSize = 5;
  np->detector.modelType = 6;
  np->detector.normalize = 1;
  np->detector.rejectWeak = 1;
  np->detector.strengthScale = 32768;
  st |= Mvec6F32_setIdentity(&np->detector.result);
  st |= construct_NightPortraitRenderer(&np->renderer, env);
  st |= construct_Image(&np->lumaA, env);
  st |= construct_Image(&np->lumaB, env);
  st |= construct_Image(&np->temporary, env);
  for (Image& im : np->pyramid) st |= construct_Image(&im, env);
  if (st != VNR_OK) {
    st |= NightPortrait_resetImages(np);
    st |= MvecDetect_end(&np->detector);
    return st;
  }
  np->maxFeatures = 128;
  np->minFeatures = 32;
  np->searchRange = 2;
  np->searchPercent = 10;
  return VNR_OK;
}

// Each step runs even if an earlier one fails, and the combined status is returned. The images
// passed to begin belong to the caller and are not touched.
ErrorCode destruct_NightPortrait(NightPortrait* np) {
  if (np == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = NightPortrait_resetImages(np);
  st |= destruct_NightPortraitRenderer(&np->renderer);
  st |= MvecDetect_end(&np->detector);
  return st;
}

// Empties the work images only; settings, tables, counters and the valid rectangle keep their
// values.
ErrorCode NightPortrait_resetImages(NightPortrait* np) {
  if (np == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = VNR_OK;
  for (Image& im : np->pyramid) st |= Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  st |= Image_init(&np->lumaA, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  st |= Image_init(&np->lumaB, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  st |= Image_init(&np->temporary, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

// Writes the pixel-wise minimum of src and a second plane over the area common to src and dst. dst
// may be src, as in the mask code, since each pixel is read before it is written. The second plane
// comes without a size, so the caller must make sure it covers that area.
ErrorCode NightPortrait_maskHelper(Image* dst, const Image* src, uint8_t* const* otherPlane,
                                   const int32_t* otherPitch) {
  if (dst == nullptr || src == nullptr || otherPlane == nullptr || otherPitch == nullptr)
    return VNR_ERROR_PARAM;
  const int32_t w = src->width < dst->width ? src->width : dst->width;
  const int32_t h = src->height < dst->height ? src->height : dst->height;
  if (w < 1 || h < 1) return VNR_OK;
  if (dst->dat0 == nullptr || src->dat0 == nullptr || *otherPlane == nullptr) return VNR_ERROR_PARAM;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst->dat0 + int64_t(y) * dst->pitch0;
    const uint8_t* s = src->dat0 + int64_t(y) * src->pitch0;
    const uint8_t* o = *otherPlane + int64_t(y) * *otherPitch;
    for (int32_t x = 0; x < w; ++x) d[x] = s[x] < o[x] ? s[x] : o[x];
  }
  return VNR_OK;
}

ErrorCode NightPortrait_begin(NightPortrait* np, Image* images, int32_t imageCount) {
  if (np == nullptr || images == nullptr) return VNR_ERROR_PARAM;
  // The array is kept by pointer and must outlive the later calls. align reads images[1], so it
  // needs at least two entries.
  np->images = images;
  np->imageCount = imageCount;
  const int32_t W = images[0].width, H = images[0].height;
  if (rect_empty(np->detectionRect)) {
    np->detectionRect = velnor_Rect{0, 0, W, H};
  } else if (rect_outside(np->detectionRect, W, H)) {
    return VNR_ERROR_GENERIC;
  }
  if (!rect_empty(np->marginRect) && rect_outside(np->marginRect, W, H)) return VNR_ERROR_GENERIC;
  // Sizes of 0 would make the level and divisor rules (and the detector's) run without end, and more
  // than 16 levels would pass the pyramid.
  int32_t r = 0, L = 0;
  if (np->mvecFinestSize < 1 ||
      !night_portrait_levels(W, H, np->multiResoFinestSize, np->multiResoCoarsestSize, &r, &L)) {
    return VNR_ERROR_PARAM;
  }
  np->detector.minShrink = 1;
  // The returned shrink factor is kept because detectMotion must reduce each frame by the same
  // factor the detector was sized for.
  np->motionShrink = MvecDetect_setInputImageParam(&np->detector, np->mvecFinestSize, W, H);
  np->lumaDivisor = r;
  np->levelCount = L;

  // Rounded up so that a partial last column or row still gets a sample: 4001 pixels at r = 4 give
  // 1001.
  const int32_t aw = int32_t((int64_t(W) + r - 1) / r), ah = int32_t((int64_t(H) + r - 1) / r);
  ErrorCode st = Image_init(&np->lumaA, aw, ah, nullptr, IMAGE_FORMAT_UINT8);
  st |= Image_init(&np->lumaB, aw, ah, nullptr, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK) return st;

  // The table raises weight / 127 to a Q15 exponent and scales back to 0 .. 127. An exponent of
  // 32768 leaves weights unchanged; 65536 squares them, so 64 becomes 32. Zero bypasses the power
  // function and stays 0.
  const double g = double(np->smoothnessExponent) / 32768.0;
  double x = 0.0;
  for (int32_t i = 0; i < 128; ++i) {
    const double p = x > 0.0 ? RawDouble_incomplete_pow(x, g) : 0.0;
    np->powerTable[i] = uint8_t(int32_t(0.5 + 127.0 * p));
    x += 0.007874015748031496;
  }
  // Gives the second-frame luma at which a first-frame luma v reaches the middle of the weight
  // ramp, saturated to 8 bits. With a coefficient of 0, v = 0 gives 20 and v = 100 gives 115.
  const double fc = double(np->foregroundCoefficient) / 32768.0;
  for (int32_t v = 0; v < 256; ++v) {
    const double t = 20.0 + 0.95 * v + fc * v * v + 0.5;
    np->toneTable[v] = t >= 255.0 ? uint8_t(255) : t <= 0.0 ? uint8_t(0) : uint8_t(int32_t(t));
  }
  // Indexed by 255 + second luma - toned first luma, so entry 255 means equality. The weight is
  // 127 up to a difference of -16, falls linearly and reaches 0 at +16: entry 255 gives (4161536 -
  // 2080768 + 16384) >> 15 = 64. The index ends at 510, inside the table.
  for (int32_t i = 0; i < 512; ++i) {
    int32_t w = 0;
    if (i <= 239) {
      w = 127;
    } else if (i <= 271) {
      w = (127 * 32768 - 130048 * (i - 239) + 16384) >> 15;
    }
    np->weightTable[i] = uint8_t(w);
  }
  (void)MvecDetect_setResoParam(&np->detector, np->mvecCoarsestSize, np->maxFeatures, np->minFeatures,
                                np->searchRange, np->searchPercent);
  st = np->renderer.init(&np->renderer, &images[0]);
  if (st != VNR_OK) return st;
  return MvecDetect_begin(&np->detector);
}

// Shrinks the detector's crop of the frame into its pyramid base, runs the detection and turns the
// result into flags. A suspicious motion is not an error: the call returns VNR_OK, and the caller
// has to read motionFlags, which stay 0 if the detection fails.
ErrorCode NightPortrait_detectMotion(NightPortrait* np, const Image* frame) {
  if (np == nullptr || frame == nullptr || np->images == nullptr) return VNR_ERROR_PARAM;
  np->motionFlags = 0;
  MvecDetect* md = &np->detector;
  if (md->curPyramid == nullptr) return VNR_ERROR_STATE;
  const Rect crop{md->cropLeft, md->cropTop, md->cropRight, md->cropBottom};
  ErrorCode st = Image_toYUint8Shrink(&md->curPyramid[0], frame, &crop, np->motionShrink);
  if (st != VNR_OK) return st;
  st = MvecDetect_detectMvec(md, nullptr, nullptr);
  if (st != VNR_OK) return st;
  // Copied before the feature test below, so a frame found featureless shows in motionFlags from
  // the next detection on. A negative threshold turns the test off, and it is skipped until one
  // frame has been blended.
  np->motionFlags = np->carriedFlags;
  if (np->blendedCount != 0 && np->featurelessThreshold >= 0 &&
      MvecDetect_calcFeatRelSum(md) < uint32_t(np->featurelessThreshold)) {
    np->carriedFlags |= kNpFlagFeatureless;
  }
  const Mvec6F32& m = md->result;
  if (np->rotationThreshold >= 0) {
    const int64_t a = m.a, b = m.b, c = m.c, d = m.d;
    // The largest of the four sums equals the greater of |a - 1| + |b| and |d - 1| + |c| in Q15,
    // so scale and shear count as well as rotation. A turn of 1 degree (a = 32763, b = 572) gives
    // 577. A negative threshold disables the test.
    int64_t dev = abs64(a + b - 32768);
    for (const int64_t t : {abs64(a - b - 32768), abs64(d + c - 32768), abs64(d - c - 32768)})
      if (t > dev) dev = t;
    if (dev > np->rotationThreshold) np->motionFlags |= kNpFlagRotation;
  }
  if (!rect_empty(np->marginRect)) {
    const velnor_Rect& r = np->marginRect;
    const int32_t W = np->images[0].width, H = np->images[0].height;
    const int32_t cx[4] = {r.left, r.right, r.left, r.right};
    const int32_t cy[4] = {r.top, r.top, r.bottom, r.bottom};
    for (int32_t i = 0; i < 4; ++i) {
      int64_t X = round_q15_even(int64_t(m.a) * cx[i] + int64_t(m.b) * cy[i] + m.tx);
      int64_t Y = round_q15_even(int64_t(m.c) * cx[i] + int64_t(m.d) * cy[i] + m.ty);
      // The right and bottom edges are exclusive, so the last pixel inside is one less. Without
      // this, a margin reaching to W would be flagged even under the identity transform.
      if (i & 1) X -= 1;
      if (i & 2) Y -= 1;
      if (X < 0 || X >= W || Y < 0 || Y >= H) np->motionFlags |= kNpFlagMargin;
    }
  }
  return VNR_OK;
}

ErrorCode NightPortrait_align(NightPortrait* np, Image* dst, const Image* src) {
  if (np == nullptr || dst == nullptr || src == nullptr || np->images == nullptr) return VNR_ERROR_PARAM;
  if (np->renderer.warp == nullptr) return VNR_ERROR_STATE;
  const int32_t W = src->width, H = src->height;
  // The transform takes output positions to source positions. Its inverse therefore carries the
  // corners of src into the output, where they bound the area that src can fill.
  np->validRect = velnor_Rect{0, 0, W, H};
  const Mvec6F32& m = np->detector.result;
  const double a = m.a / 32768.0, b = m.b / 32768.0, tx = m.tx / 32768.0;
  const double c = m.c / 32768.0, d = m.d / 32768.0, ty = m.ty / 32768.0;
  const double det = a * d - b * c;
  if (det == 0.0 || det != det) return VNR_ERROR_GENERIC;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  const double itx = -(tx * ia + ty * ib), ity = -(tx * ic + ty * id);
  const int64_t qa = to_q15(ia), qb = to_q15(ib), qc = to_q15(ic), qd = to_q15(id);
  const int64_t qtx = to_q15(itx), qty = to_q15(ity);
  auto ceil15 = [](int64_t v) { return (v + 32767) >> 15; };
  auto floor15 = [](int64_t v) { return v >> 15; };
  const int64_t X00 = qtx, X0H = qb * H + qtx, XW0 = qa * W + qtx, XWH = qa * W + qb * H + qtx;
  const int64_t Y00 = qty, YW0 = qc * W + qty, Y0H = qd * H + qty, YWH = qc * W + qd * H + qty;
  int64_t left = 0, top = 0, right = W, bottom = H;
  // Each side takes the more inward of its two corners, rounded inward and limited to the frame.
  // With a pure shift tx of 2.5 and W = 640, the right corners land at 637.5, which floors to 637.
  for (const int64_t v : {ceil15(X00), ceil15(X0H)}) left = v > left ? v : left;
  for (const int64_t v : {floor15(XW0), floor15(XWH)}) right = v < right ? v : right;
  for (const int64_t v : {ceil15(Y00), ceil15(YW0)}) top = v > top ? v : top;
  for (const int64_t v : {floor15(Y0H), floor15(YWH)}) bottom = v < bottom ? v : bottom;
  // The edges move inward to even values, so that subsampled chroma pairs are not split; 637
  // becomes 636. Little overlap can leave left beyond right, which the mask code treats as empty.
  if (left & 1) ++left;
  if (top & 1) ++top;
  if (right & 1) --right;
  if (bottom & 1) --bottom;
  auto clamp32 = [](int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
  np->validRect = velnor_Rect{clamp32(left), clamp32(top), clamp32(right), clamp32(bottom)};
  // Blocks the warp skips are read by the blend: they hold frame 1, which blends to frame 1 exactly.
  const Image* frame1 = &np->images[1];
  if (dst->dat0 != frame1->dat0) {
    if (dst->width != frame1->width || dst->height != frame1->height || dst->format != frame1->format)
      return VNR_ERROR_PARAM;
    // The fill has to come before the warp, which overwrites the part that src covers. When dst
    // already shares frame 1's pixels there is nothing to fill.
    const ErrorCode st = copy_frame(dst, frame1, true);
    if (st != VNR_OK) return st;
  }
  return np->renderer.warp(&np->renderer, dst, src, &m, &np->validRect, np->validRect.left,
                           np->validRect.top);
}

// Builds the weight mask in three passes: weights per level from fine to coarse, a merge from
// coarse to fine, then the power curve and enlargement to full size. The first call only stores
// its frame's luma as reference. Both calls must see the same validRect, or the two lumas cover
// different areas.
ErrorCode NightPortrait_createBlendMask(NightPortrait* np, Image* mask, const Image* frame) {
  if (np == nullptr || mask == nullptr || frame == nullptr) return VNR_ERROR_PARAM;
  const velnor_Rect v = np->validRect;
  const int32_t r = np->lumaDivisor;
  const bool empty = rect_empty(v);
  if (np->maskCount == 0) {
    ++np->maskCount;
    // An empty valid rectangle leaves the mask unwritten and the output frame 1.
    return empty ? VNR_OK : luma_shrink(&np->lumaA, frame, v, r);
  }
  ++np->maskCount;
  if (empty) return VNR_OK;
  if (mask->dat0 == nullptr || mask->format != IMAGE_FORMAT_UINT8 || v.left < 0 || v.top < 0 ||
      v.right > mask->width || v.bottom > mask->height)
    return VNR_ERROR_PARAM;
  Image* A = &np->lumaA;
  Image* B = &np->lumaB;
  Image* T = &np->temporary;
  ErrorCode st = luma_shrink(B, frame, v, r);
  if (st != VNR_OK) return st;
  // The weight loop reads B with A's coordinates, so their sizes must agree.
  if (A->width != B->width || A->height != B->height) return VNR_ERROR_PARAM;
  Environment* env = mask->env != nullptr ? mask->env : np->env;
  st = Image_init(T, A->width, A->height, nullptr, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK) return st;
  Image E;
  construct_Image(&E, np->env);
  for (int32_t i = 0; i < np->levelCount; ++i) {
    Image* D = &np->pyramid[i];
    st = Image_init(D, A->width, A->height, nullptr, IMAGE_FORMAT_UINT8);
    if (st != VNR_OK) break;
    for (int32_t y = 0; y < A->height; ++y) {
      const uint8_t* a = A->dat0 + int64_t(y) * A->pitch0;
      const uint8_t* b = B->dat0 + int64_t(y) * B->pitch0;
      uint8_t* d = D->dat0 + int64_t(y) * D->pitch0;
      for (int32_t x = 0; x < A->width; ++x) d[x] = np->weightTable[255 + b[x] - np->toneTable[a[x]]];
    }
    // Minimum then maximum is a morphological opening: high-weight specks narrower than 3 pixels
    // vanish while larger areas keep their extent. Swapping the two would fill small holes
    // instead.
    st = HDRUtil_filter_min3x3(D, D, env);
    if (st == VNR_OK) st = HDRUtil_filter_max3x3(D, D, env);
    // E keeps the opened weights from before the blur. The minimum taken after the three box
    // passes lets the blur lower weights near an edge but never raise them, so high weights do not
    // spread into areas that had low ones.
    if (st == VNR_OK) st = Image_copy(&E, D);
    const int32_t radius = i == 0 ? 1 : 4;
    for (int32_t k = 0; k < 3 && st == VNR_OK; ++k) st = HDRUtil_boxblur(nullptr, D, D, T, radius, env);
    if (st == VNR_OK) st = NightPortrait_maskHelper(D, D, &E.dat0, &E.pitch0);
    if (st != VNR_OK) break;
    // The lumas are halved only when another level follows. T serves as the spare for both, so
    // afterwards it holds a former luma image, not blur data.
    if (i + 1 < np->levelCount) {
      st = halve(A, T);
      if (st == VNR_OK) st = halve(B, T);
      if (st != VNR_OK) break;
    }
  }
  // Reached on success and failure alike, because the loop leaves by break. The reference luma has
  // been halved along the way, so it is used up by this mask.
  reset(&E);
  reset(A);
  reset(B);
  if (st != VNR_OK) return st;
  // Runs from the second coarsest level to the finest, because each step needs the level below it
  // already merged. A low weight found at a coarse level thus lowers the same area in level 0.
  // With one level the loop does not run.
  for (int32_t i = np->levelCount - 2; i >= 0; --i) {
    Image* D = &np->pyramid[i];
    st = Image_init(T, D->width, D->height, nullptr, IMAGE_FORMAT_UINT8);
    if (st == VNR_OK) st = NightPortrait_stretch(nullptr, T, &np->pyramid[i + 1], 2);
    if (st == VNR_OK) st = NightPortrait_maskHelper(D, D, &T->dat0, &T->pitch0);
    if (st != VNR_OK) return st;
  }
  Image* D0 = &np->pyramid[0];
  for (int32_t y = 0; y < D0->height; ++y) {
    uint8_t* d = D0->dat0 + int64_t(y) * D0->pitch0;
    // Weights are at most 127 and the filters do not raise that, so the bit mask changes no value;
    // it keeps the index inside the 128 entries.
    for (int32_t x = 0; x < D0->width; ++x) d[x] = np->powerTable[d[x] & 127];
  }
  Image view;
  mask_view(&view, mask, v);
  return NightPortrait_stretch(nullptr, &view, D0, r);
}

// The first call starts the output and each later one mixes its frame into what out already holds,
// inside validRect. The counter moves only on success, so a failed call does not use up one of the
// imageCount turns.
ErrorCode NightPortrait_blend(NightPortrait* np, Image* out, const Image* frame, const Image* mask) {
  if (np == nullptr || out == nullptr || frame == nullptr || mask == nullptr || np->images == nullptr)
    return VNR_ERROR_PARAM;
  if (np->blendedCount >= np->imageCount) return VNR_ERROR_STATE;
  if (np->blendedCount == 0) {
    // Nothing is written when the frame shares the first image's pixels, so in that case out must
    // already hold them.
    if (frame->dat0 != np->images[0].dat0) {
      const ErrorCode st = copy_frame(out, frame, false);
      if (st != VNR_OK) return st;
    }
  } else {
    if (np->renderer.blend == nullptr) return VNR_ERROR_STATE;
    const ErrorCode st = np->renderer.blend(&np->renderer, out, out, frame, &np->validRect, mask);
    if (st != VNR_OK) return st;
  }
  ++np->blendedCount;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
